// Loading a page file, plain or encoded, as the page run loop runs it.
#pragma once

#include <string>
#include <string_view>

struct Settings;

// The page text of `ifile` (a physical name); `scriptname` names it in messages, `from` (what
// led to it, or empty) goes in their parentheses. An encoded page gives its decoded body. Fatal
// when the file cannot be opened or read.
std::string LoadPageFile(const std::string& ifile, std::string_view scriptname, std::string_view from);

// The page `ifile` (a physical name) as the site names it: without the root of its tree.
std::string SitePageName(const Settings& settings, const std::string& ifile);
