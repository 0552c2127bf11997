// Sending mail over SMTP (port 25 of the server the mail configuration names): NETMAILSEND,
// the full sender on the internal socket slot; NETMAIL, the older one-recipient sender with
// attachments; the MAIL statement; and the placeholder MAILFILELIST.
#pragma once

#include "net/net_context.h"

struct Data;

// The class of a reply code in a dialogue state: 0 accepted, 1 command error, 2 temporary or
// mailbox error, 4 unexpected.
int process_message(int state, int imcode);

// TRUE over the transcript; or FALSE, the error code beside it, over the message or the
// transcript with "ERROR:" and the message.
Data* do_netmailsend(const NetContext& cx, Data* fromwhostruct, Data* towhostruct, Data* subjectstruct, Data* msgstruct,
                     Data* maxtimestruct, Data* locheaderstruct, Data* ctypestruct, Data* boundstruct);
// TRUE or FALSE over the transcript or the message. attachstruct: file names in column 0 and
// content types in column 1; one empty cell for none.
Data* do_tcpsmtp(const NetContext& cx, Data* fromwhostruct, Data* towhostruct, Data* subjectstruct, Data* msgstruct,
                 Data* maxtimestruct, Data* attachstruct, Data* locheaderstruct);

// The MAIL statement: sends the message value, or the file body the caller read for the FILE=
// form (taken over; "ERROR" when the file could not be read). The results go into
// karvis.errormessage, and ismail gets TRUE or ERROR.
void send_mail(const NetContext& cx, Data* messageString, Data* filebody, Data* toString, Data* subjectString);

Data* send_mail_attach(Data* ImessageString, Data* ItoString, Data* IsubjectString, Data* IattachFile);  // "ERROR"
