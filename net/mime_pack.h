// NETMAILPACK: the body of a multipart message written to a file from a table of parts, for
// NETMAILSEND to send with the boundary it answers.
#pragma once

struct Data;
struct Errors;
struct RandomState;
struct Settings;
struct Files;

// attachstruct: six columns per part: file, content type, name, disposition, file name,
// content id. Answers TRUE over the boundary, or FALSE over the reason.
Data* do_netmailpack(const Settings& settings, RandomState& random, Files& files, Errors& errors, Data* attachstruct,
                     Data* outfile);
