/*
 * Runs the POP3 dialogue over a script's socket slot and stores fetched messages as new files. The
 * steps build a PopSlot, which sends a command, reads the reply line and turns a failure into the
 * status table that is returned. Opening comes first and leaves the slot connected and logged in;
 * the list, fetch and delete calls work on that slot, and closing sends QUIT. GetList, GetMessage
 * and DeleteMessage take a Budget, so that fetching everything can chain them under one deadline.
 * Tables belong to whoever receives them, so a step frees those it does not return.
 */
#include "net/pop3_read.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "core/data.h"
#include "core/memory.h"
#include "core/mystring.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "net/net_context.h"
#include "net/net_state.h"
#include "net/socket_builtins.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr std::size_t kGreetingMax = 1024;
constexpr std::size_t kShortReplyMax = 256;
constexpr std::size_t kMessageReplyMax = 1000;
constexpr std::size_t kMaxLogin = 60;
constexpr long kDefaultMaxFiles = 40000000;

// A reply that accepts: "+OK" alone or followed by a blank.
bool checkPopOk(std::string_view reply) { return reply == "+OK" || reply.substr(0, 4) == "+OK "; }

Data* False(std::string_view message) { return NetStatusTable(false, message); }

// Checked on values that are spliced into a command line: a CR or LF inside would end the command
// early and make the rest a second one.
bool HasBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Whether a POP3 step starts the slot's budget (a built-in's call) or runs under the one of the
// call it is part of: the budget bounds the whole call.
enum class Budget { kFresh, kRunning };

// The slot of one POP3 built-in; a failure leaves the socket built-in's table in error().
class PopSlot {
 public:
  // An index out of bounds leaves slot_ null and error_ set, so ok() has to hold before slot() is
  // used.
  PopSlot(NetState& net, const Data* socketindex, Budget budget) : net_(net), slot_(SlotOf(net, socketindex)) {
    if (!slot_) error_ = False("Socket Index Out of Bounds");
    else if (budget == Budget::kFresh) StartBudget(net_, slot_->waitmax);
  }
  ~PopSlot() {
    if (error_) DataFree(error_);
  }
  PopSlot(const PopSlot&) = delete;
  PopSlot& operator=(const PopSlot&) = delete;

  bool ok() const { return error_ == nullptr; }
  // The failure table, now the caller's.
  Data* error() { return std::exchange(error_, nullptr); }
  SocketSlot& slot() { return *slot_; }

  // Usable() comes first in Write and Read, so once an error is pending further steps do nothing
  // and the first failure is the one reported.
  bool Write(const std::string& command) {
    if (!Usable()) return false;
    if (mywrite(net_, slot_->socket, command) == 0) return true;
    error_ = False("Error Writing To Socket");
    return false;
  }

  bool Read(std::size_t maxsize, std::string* line) {
    if (!Usable()) return false;
    const SlotRead read = ReadSlotLine(net_, *slot_, maxsize, line);
    if (read == SlotRead::kLine) return true;
    error_ = False(SlotReadFailure(read));
    return false;
  }

  // A command and its one-line reply; false when it failed or was refused (the table then holds
  // the reply).
  bool Command(const std::string& command, std::size_t maxsize, std::string* reply) {
    // The reply is read only after the command went out. A refusal such as "-ERR no such message"
    // becomes the message of the failure table.
    if (!Write(command) || !Read(maxsize, reply)) return false;
    if (checkPopOk(*reply)) return true;
    error_ = False(*reply);
    return false;
  }

 private:
  bool Usable() {
    if (!ok()) return false;
    if (slot_->open) return true;
    error_ = False("Socket Not Open");
    return false;
  }

  NetState& net_;
  SocketSlot* slot_;
  Data* error_ = nullptr;
};

// The number and total size of the plain files of the mailbox directory; false when it cannot
// be listed.
bool netmailgetmboxinfo(const Settings& settings, Files& files, const std::string& mailboxdir, long* filecount,
                        long* bytes) {
  *filecount = *bytes = 0;
  // A folder of either tree, named with or without its closing '/'; the public one first, as
  // the message files are written there when it exists.
  std::string privatedir, path;
  awputdir(settings, files, mailboxdir, &privatedir, &path, kKudRead);
  if (path.empty()) return false;
  if (!IsDirectory(path)) path = privatedir;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  while (dirent* entry = ::readdir(dir)) {
    struct stat st {};
    // Entries that cannot be examined, and directories such as "." and "..", are not counted. The
    // byte total stops at LONG_MAX instead of wrapping.
    if (::stat((path + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      ++*filecount;
      *bytes = static_cast<long>(st.st_size) > LONG_MAX - *bytes ? LONG_MAX : *bytes + static_cast<long>(st.st_size);
    }
  }
  ::closedir(dir);
  return true;
}

Data* TableRow0(std::initializer_list<std::string_view> cells) {
  Data* table = DataSetRowsAndCols(DataCreateText(), static_cast<int>(cells.size()), 1);
  int c = 0;
  for (std::string_view cell : cells) DataPutIndex(table, c++, 0, cell);
  return table;
}

}  // namespace

Data* do_netmailopen(NetState& net, Data* socketindex, Data* servername, Data* login, Data* password,
                     Data* maxtimestruct) {
  const std::string& user = login->first();
  const std::string& pass = password->first();
  if (user.empty()) return False("login name missing");
  if (pass.empty()) return False("password missing");
  if (HasBreak(user)) return False("Bad character in login name");
  if (HasBreak(pass)) return False("Bad character in password");
  Data* port = DataCreateString("110");
  Data* opened = do_netsockopen(net, socketindex, servername, port, maxtimestruct, 1);
  DataFree(port);
  if (opened->first() != "TRUE") return opened;
  DataFree(opened);

  PopSlot pop(net, socketindex, Budget::kRunning);
  std::string reply;
  // error() hands over the table and clears the failure, which makes the slot usable for another
  // read. The first two failures are freed, the third is returned.
  for (int tries = 1; !pop.Read(kGreetingMax, &reply); ++tries) {
    if (tries == 3) return pop.error();
    DataFree(pop.error());
  }
  if (!checkPopOk(reply)) return False(reply);
  if (user.size() > kMaxLogin) return False("login name too long");
  if (!pop.Command("USER " + user + "\r\n", kGreetingMax, &reply)) return pop.error();
  if (pass.size() > kMaxLogin) return False("password too long");
  if (!pop.Command("PASS " + pass + "\r\n", kGreetingMax, &reply)) return pop.error();
  return NetStatusTable(true, "OK");
}

namespace {

Data* GetList(NetState& net, Data* socketindex, Budget budget) {
  PopSlot pop(net, socketindex, budget);
  std::string reply;
  if (!pop.Command("STAT\r\n", kShortReplyMax, &reply)) return pop.error();
  // For "+OK 3 1200" the rest is "3 1200", giving the count "3" and the size "1200". A bare "+OK"
  // has three characters, and the min keeps substr from throwing on it.
  std::string_view rest = std::string_view(reply).substr(std::min<std::size_t>(4, reply.size()));
  std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) {
    if (rest.size() > 78) return False("Number Of Mail Messages Too Long");
    return False("Missing Mail Size");
  }
  if (blank > 78) return False("Number Of Mail Messages Too Long");
  std::string count_text(rest.substr(0, blank));
  long count = std::strtol(count_text.c_str(), nullptr, 10);
  Data* table = TableRow0({"TRUE", count_text, rest.substr(blank + 1)});
  // An empty mailbox is answered without LIST, so the table has row 0 only.
  if (count < 1) return table;
  if (!pop.Command("LIST\r\n", kShortReplyMax, &reply)) {
    DataFree(table);
    return pop.error();
  }
  // Rows for the listed messages, within the bounds of a table.
  long most = std::min<long>(count + 1, kMaxRows - 1);
  // One read more than there are messages, to take the closing "." too: with 2 messages, rows 1
  // and 2 are filled and the third read ends the loop.
  for (long r = 1; r <= most; ++r) {
    std::string line;
    if (!pop.Read(kShortReplyMax, &line)) {
      DataFree(table);
      return pop.error();
    }
    if (line == ".") break;
    int row = static_cast<int>(r);
    DataMakeRowsAndCols(table, 3, row + 1);
    std::size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    DataPutIndex(table, 0, row, line.substr(0, sp));
    DataPutIndex(table, 1, row, line.substr(sp + 1));
  }
  return table;
}

Data* GetMessage(const NetContext& cx, Data* socketindex, Data* getmsgnum, Data* mailboxdir, Data* mboxmaxbytes,
                 Data* mboxmaxfiles, Data* messagesize, Budget budget) {
  const std::string& number = getmsgnum->first();
  if (number.empty()) return False("No Message Number");
  if (HasBreak(number)) return False("Bad character in message number");
  PopSlot pop(cx.net, socketindex, budget);
  std::string size_text;
  // NETMAILGETALL passes the size it already has; a single fetch asks for the list again, under
  // the budget that pop has just started.
  if (messagesize) {
    size_text = messagesize->first();
  } else {
    Data* list = GetList(cx.net, socketindex, Budget::kRunning);
    if (list->first() != "TRUE") return list;
    bool found = false;
    if (std::strtol(DataGetIndex(list, 1, 0).c_str(), nullptr, 10) >= 1) {
      for (int r = 1; r < list->rows && !found; ++r) {
        // Compared as text, so "01" does not find message "1".
        if (list->cell(0, r) == number) {
          size_text = list->cell(1, r);
          found = true;
        }
      }
    }
    DataFree(list);
    if (!found) return False("Requested message not found");
  }
  long size = std::max(0L, std::strtol(size_text.c_str(), nullptr, 10));
  long maxbytes = CellInteger(mboxmaxbytes);
  // An empty file limit becomes the large default, so the folder is still listed and a bad one
  // reported before the message is fetched. With both limits at 0 or below the listing is skipped.
  long maxfiles = mboxmaxfiles->first().empty() ? kDefaultMaxFiles : CellInteger(mboxmaxfiles);
  const std::string& dir = mailboxdir->first();
  if (maxbytes > 0 || maxfiles > 0) {
    long filecount = 0, bytes = 0;
    if (!netmailgetmboxinfo(cx.settings, cx.files, dir, &filecount, &bytes)) return False("Bad Mailbox Directory");
    // The listed size is the peer's claim: compared so that no sum of it can wrap.
    if (maxbytes > 0 && size > maxbytes - bytes) return False("Mailbox Is Full (size)");
    // The new file is counted in: with a limit of 5 and 4 files present it fits, with 5 present it
    // does not.
    if (maxfiles > 0 && maxfiles < filecount + 1) return False("Mailbox Is Full (files)");
  }

  // The message is held whole before it is stored, its last line beside it: a size the run
  // cannot hold is refused before a byte is asked for.
  const std::size_t listed = static_cast<std::size_t>(size);
  // The bound by division comes first, so that 3 * listed + kMessageReplyMax cannot wrap before
  // RunCanHold sees it.
  if (listed > (SIZE_MAX - kMessageReplyMax) / 4 || !RunCanHold(3 * listed + kMessageReplyMax))
    return False("Message larger than the page run can hold");
  std::string line;
  if (!pop.Command("RETR " + number + "\r\n", kMessageReplyMax, &line)) return pop.error();
  std::string from, subject, date, to, kept;
  bool in_header = true;
  // The listed size is the message's exact length, its line ends counted as CR LF: a message that
  // runs past it, or ends before it, is not the message listed.
  for (;;) {
    if (!pop.Read(listed + kMessageReplyMax, &line)) return pop.error();
    // The end mark is tested before the doubled dot is undone; otherwise a message line "." sent
    // as ".." would be taken for the end.
    if (line == ".") break;
    std::string_view text = line;
    if (text.substr(0, 2) == "..") text.remove_prefix(1);
    // The 2 is the CR LF added below. A message of the lines "Hi" and "." has 4 + 3 = 7 bytes, so
    // a listed size of 7 passes and 6 is refused at the second line.
    if (kept.size() + text.size() + 2 > listed) return False("Message larger than its listed size");
    if (in_header) {
      // The first empty line ends the header, so a "From: " in the body is not picked up. A field
      // that is repeated in the header keeps its last value.
      if (text.empty()) in_header = false;
      else if (text.substr(0, 6) == "From: ") from = text.substr(6);
      else if (text.substr(0, 9) == "Subject: ") subject = text.substr(9);
      else if (text.substr(0, 6) == "Date: ") date = text.substr(6);
      else if (text.substr(0, 4) == "To: ") to = text.substr(4);
    }
    kept += text;
    kept += "\r\n";
  }
  if (kept.size() != listed) return False("Message shorter than its listed size");
  // Added after the length check, so the stored file and the size reported are 2 bytes longer than
  // the listed size.
  kept += "\r\n";

  if (dir.size() + 25 > kMaxPhysicalName) return False("Mailbox filename too long");
  long n = static_cast<long>(cx.settings.server_clock());
  // The clock value names the file, and a name that exists moves on by one: if 1000.txt and
  // 1001.txt are there, 1002.txt is written. WriteNewFile itself reports the clash, so there is no
  // separate test beforehand. The search gives up after 1001 names.
  for (int tries = 0;; ++tries, ++n) {
    if (tries > 1000) return False("cannot find unused message file");
    std::string name = Fmt("%ld.txt", n);
    std::string shown = dir + "/" + name;
    std::string path = constructfilename(cx.settings, cx.files, shown, kKudWrite);
    NewFileResult r = path.empty() ? NewFileResult::kOpenFailed : WriteNewFile(path, kept);
    if (r == NewFileResult::kExists) continue;
    if (r == NewFileResult::kOpenFailed) return False("error opening message file " + shown);
    if (r == NewFileResult::kWriteFailed) return False("error writing message file " + shown);
    return TableRow0({"TRUE", name, PutIntegerIntoString(static_cast<long>(kept.size())), from, subject, date, to});
  }
}

// Under POP3 the server only marks the message here; the deletion takes effect at QUIT, so a
// session that ends without NETMAILCLOSE keeps it.
Data* DeleteMessage(NetState& net, Data* socketindex, Data* delmsgnum, Budget budget) {
  const std::string& number = delmsgnum->first();
  if (number.empty()) return False("No Message Number");
  if (HasBreak(number)) return False("Bad character in message number");
  PopSlot pop(net, socketindex, budget);
  std::string reply;
  if (!pop.Command("DELE " + number + "\r\n", kMessageReplyMax, &reply)) return pop.error();
  return DataCreateTrue();
}

}  // namespace

Data* do_netmailgetlist(NetState& net, Data* socketindex) { return GetList(net, socketindex, Budget::kFresh); }

Data* do_netmailgetmsg(const NetContext& cx, Data* socketindex, Data* getmsgnum, Data* mailboxdir, Data* mboxmaxbytes,
                       Data* mboxmaxfiles) {
  return GetMessage(cx, socketindex, getmsgnum, mailboxdir, mboxmaxbytes, mboxmaxfiles, nullptr, Budget::kFresh);
}

Data* do_netmaildelmsg(NetState& net, Data* socketindex, Data* delmsgnum) {
  return DeleteMessage(net, socketindex, delmsgnum, Budget::kFresh);
}

Data* do_netmailgetall(const NetContext& cx, Data* socketindex, Data* delflag, Data* mailboxdir, Data* maxfilesize,
                       Data* maxmessages) {
  // One budget for the list and every message.
  Data* list = GetList(cx.net, socketindex, Budget::kFresh);
  if (list->first() != "TRUE") return list;
  long count = std::strtol(DataGetIndex(list, 1, 0).c_str(), nullptr, 10);
  if (count < 1) {
    DataFree(list);
    return TableRow0({"TRUE", "0", "0", "0"});
  }
  bool remove = EqualsIgnoreCase(delflag->first(), "Y");
  Data* result = DataSetRowsAndCols(DataCreateText(), 7, 1);
  long fetched = 0, bytes = 0, deleted = 0;
  for (int i = 1; i < list->rows && i <= count; ++i) {
    Data* number = DataCreateString(list->cell(0, i));
    Data* size = DataCreateString(list->cell(1, i));
    Data* got = GetMessage(cx, socketindex, number, mailboxdir, maxfilesize, maxmessages, size, Budget::kRunning);
    DataFree(size);
    bool stored = got->first() == "TRUE";
    // A failure on the first message is the answer itself. A later one ends the loop instead, so
    // that the messages stored so far are still reported.
    if (!stored && i == 1) {
      DataFree(number);
      DataFree(list);
      DataFree(result);
      return got;
    }
    if (stored) {
      ++fetched;
      DataMakeRowsAndCols(result, 7, i + 1);
      // Drops the TRUE flag: columns 1 to 6 (name, size, From, Subject, Date, To) move to 0 to 5.
      for (int c = 0; c < 6; ++c) DataPutIndex(result, c, i, DataGetIndex(got, c + 1, 0));
      bytes += std::strtol(DataGetIndex(got, 2, 0).c_str(), nullptr, 10);
    }
    DataFree(got);
    bool go_on = stored;
    if (stored && remove) {
      Data* del = DeleteMessage(cx.net, socketindex, number, Budget::kRunning);
      bool ok = del->first() == "TRUE";
      if (!ok && i == 1) {
        DataFree(number);
        DataFree(list);
        DataFree(result);
        return del;
      }
      DataFree(del);
      if (ok) ++deleted;
      // A refused delete after the first message stops the loop too; that message counts as
      // fetched, not as deleted.
      go_on = ok;
    }
    DataFree(number);
    if (!go_on) break;
  }
  DataFree(list);
  DataPutIndex(result, 0, 0, "TRUE");
  DataPutIndex(result, 1, 0, PutIntegerIntoString(fetched));
  DataPutIndex(result, 2, 0, PutIntegerIntoString(bytes));
  DataPutIndex(result, 3, 0, PutIntegerIntoString(deleted));
  // What is left follows from the deletions, not the fetches: of 5 messages, 3 stored and 2
  // deleted leave 3.
  DataPutIndex(result, 4, 0, PutIntegerIntoString(count - deleted));
  return result;
}

Data* do_netmailclose(NetState& net, Data* socketindex) {
  PopSlot pop(net, socketindex, Budget::kFresh);
  std::string reply;
  if (!pop.Write("QUIT\r\n")) return pop.error();
  if (!pop.Read(kShortReplyMax, &reply)) return pop.error();
  if (!checkPopOk(reply)) return False(reply);
  // Reached only when the server accepted QUIT; a failed or refused QUIT leaves the slot open.
  pop.slot().Close();
  return NetStatusTable(true, "OK");
}
