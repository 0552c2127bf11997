// Reading a POP3 mailbox (port 110) through a socket slot of the script: NETMAILOPEN logs in,
// NETMAILGETLIST lists, NETMAILGETMSG stores one message as a numbered file of a mailbox
// directory, NETMAILDELMSG deletes one, NETMAILGETALL fetches (and deletes) them all,
// NETMAILCLOSE quits. Failures answer the status table of the socket built-ins.
#pragma once

#include "net/net_context.h"

struct Data;
struct NetState;

Data* do_netmailopen(NetState& net, Data* socketindex, Data* servername, Data* login, Data* password,
                     Data* maxtimestruct);
// Row 0: TRUE, the message count and the total size; then one row per message: number, size.
Data* do_netmailgetlist(NetState& net, Data* socketindex);
// Row 0: TRUE, file name, stored size, From, Subject, Date, To; the size is taken from the
// message list.
Data* do_netmailgetmsg(const NetContext& cx, Data* socketindex, Data* getmsgnum, Data* mailboxdir, Data* mboxmaxbytes,
                       Data* mboxmaxfiles);
Data* do_netmaildelmsg(NetState& net, Data* socketindex, Data* delmsgnum);
// Row 0: TRUE, fetched, bytes, deleted, left; then one row per stored message.
Data* do_netmailgetall(const NetContext& cx, Data* socketindex, Data* delflag, Data* mailboxdir, Data* maxfilesize,
                       Data* maxmessages);
Data* do_netmailclose(NetState& net, Data* socketindex);
