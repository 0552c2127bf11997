// The member-host server: answers another member host's request at the path /req.
#pragma once

#include <string_view>

struct Run;

// Serves one request and ends the process.
[[noreturn]] void do_mrequest(Run& run);
// The error reply "vdataERR:" and `msg`; logged in cluster.txt.
[[noreturn]] void cluster_exit(Run& run, std::string_view msg);
