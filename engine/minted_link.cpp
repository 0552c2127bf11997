/*
 * Builds the links a page creates while its code runs and stores where each one leads. A link's
 * text is made first, from the current link counters and a fresh random code; the branch is then
 * stored under the current number with that code, and the number moves on. No other link may
 * therefore be recorded between the two steps.
 */
#include "engine/minted_link.h"

#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "engine/engine_state.h"
#include "engine/history.h"
#include "engine/link_tag.h"
#include "engine/session_link.h"
#include "language/run.h"
#include "settings/config.h"
#include "settings/current_directory.h"

namespace {
bool Given(const char* text) { return text && *text; }
}  // namespace

PendingLink NewPendingLink(Run& run) {
  PendingLink link;
  link.code = make_rand();
  link.text = SessionLinkText(run.engine->links, run.session, link.code, {});
  return link;
}

void RecordPendingLink(Run& run, const PendingLink& link, std::string page, const char* argname, const char* argvalue) {
  EngineState& engine = *run.engine;
  AddCurrentDirectory(run.settings, page);
  if (argname && *argname) {
    // The argument follows the path in the same string: page /a.html with name X and value 5 is
    // stored as /a.html, a space, \x04, X, \x04, 5. A null value leaves the second \x04 last. The
    // directory was added above, while the text was still a bare path.
    page += " \x04";
    page += argname;
    page += '\x04';
    if (argvalue) page += argvalue;
  }
  AddBranch(run, engine.links.extnum, link.code, page);
  ++engine.links.extnum;
}

std::string GetLinkNameList(std::string_view namelist) {
  std::string joined;
  std::size_t k = 0;
  while (k < namelist.size() && namelist[k] == ' ') ++k;
  while (k < namelist.size()) {
    std::size_t start = k;
    // A digit cannot start a name, but the letters after it still can: "a, 9b" gives "a|b".
    if (IsAsciiAlpha(static_cast<unsigned char>(namelist[k]))) {
      while (k < namelist.size() &&
             (IsAsciiAlnum(static_cast<unsigned char>(namelist[k])) || namelist[k] == '_' || namelist[k] == '.'))
        ++k;
      if (!joined.empty()) joined += '|';
      joined += namelist.substr(start, k - start);
    } else if (namelist[k] != ' ' && namelist[k] != ',') {
      ++k;  // not a name: skipped
    }
    while (k < namelist.size() && (namelist[k] == ' ' || namelist[k] == ',')) ++k;
  }
  return joined;
}

Data* GetLink(Run& run, const char* mypagename, const char* varname, const char* varvalue, const char* tagstring,
              const char*, const char* namelist) {
  if (!mypagename) return DataCreateFalse();
  EngineState& engine = *run.engine;
  std::string page = mypagename;
  AddCurrentDirectory(run.settings, page);
  PendingLink link = NewPendingLink(run);
  if (tagstring && *tagstring) {
    std::string tag = EqualsIgnoreCase(tagstring, "AUTO") ? page : std::string(tagstring);
    if (badtag(tag)) exit_message(Fmt("Bad GETLINK HREF: %s", FileNameInMessage(tag).c_str()));
    link.text += '/';
    link.text += tag;
  }
  // The entry takes the link number before RecordPendingLink raises it, so the name list stays
  // tied to this link's own branch.
  if (namelist && *namelist)
    engine.links.formlist.push_back(FormListStruct{GetLinkNameList(namelist), engine.links.extnum});
  RecordPendingLink(run, link, std::move(page), varname, varvalue);
  return DataCreateString(link.text);
}

Data* do_filepushlink(Run& run, const char* mypagename, const char* varname, const char* varvalue,
                      const char* extension) {
  if (!Given(mypagename) || !Given(extension)) return DataCreateFalse();
  PendingLink link = NewPendingLink(run);
  // An extension of "pdf" ends the link in /push.pdf, one of "a.pdf" in /push/a.pdf.
  link.text += std::string_view(extension).find('.') == std::string_view::npos ? "/push." : "/push/";
  link.text += extension;
  RecordPendingLink(run, link, mypagename, varname, varvalue);
  return DataCreateString(link.text);
}
