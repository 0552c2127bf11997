// The outgoing-mail settings of /system/conf/netmail.conf, read afresh for every send, and the
// value of the mail Date header.
#pragma once

#include <string>
#include <vector>

struct ClockContext;
struct Settings;
struct Files;

struct MailConfig {
  std::string toserver;                  // MAILSERVEROUT: the SMTP server every send connects to
  std::string inserver;                  // MAILSERVERIN: kept, used by no sender
  std::string locname;                   // MAILSERVERFROM: the HELO name
  std::string addheader;                 // ADDHEADER: 'Y' or 'y' first puts the header lines into every message
  std::string fromname;                  // FROMNAME: the sender when a send names none
  std::vector<std::string> headerlines;  // HEADERLINE, in file order
  bool dotoheader = false;
  bool dofromheader = false;
  bool dodateheader = false;
  bool dobusywait = true;
};

// Fills the settings (defaults first): -1 when the file cannot be opened, 1 when a line was too
// long (the lines before it count), else 0.
int read_sendmail_conf(const Settings& settings, Files& files, MailConfig* config);

// The Date header's value for now, on the engine's clock: "Fri, 05 Mar 2004 14:05:00 +0100".
std::string setdatepointer(const ClockContext& cx);
