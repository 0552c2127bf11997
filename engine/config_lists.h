// The small list files under /system/conf that a request reads at its start, and the
// access rows of a member-host file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Data;
struct Files;
struct Settings;

// The configuration's extensionslist from exts.conf.
void read_extslist(Settings& settings, Files& files);
// The configuration's accesshtmllist from access.conf; "login.html" is always admitted.
void read_startlist(Settings& settings, Files& files);
// The pages the JUMP rows of a member-host file (a comma table) admit.
std::vector<std::string> JumpStartList(const Data* mbrfile);
// 1 when the member host that `mbrfile` describes may make a database request of kind
// `atype` ("w" writing, "r" reading) on the database its DB rows name where `names_it` answers
// true for a row's name, else 0.
int check_dreq(const Data* mbrfile, const std::function<bool(std::string_view row_name)>& names_it,
               std::string_view atype);
// The configuration's doautoexpire and autoexpiretag from restart.conf.
void read_expire(Settings& settings, Files& files);
// The home page's name: the first line of home.conf, "index.html" without one.
std::string gethomepage(Settings& settings, Files& files);
