#include "engine/link_rewrite.h"

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "language/run.h"
#include "settings/config.h"
#include "settings/current_directory.h"
#include "engine/form_state.h"
#include "engine/html_copy.h"
#include "engine/link_tag.h"
#include "engine/history.h"
#include "engine/link_prefixes.h"
#include "engine/session_link.h"
#include "engine/tag_tools.h"
#include "files/file_tests.h"

namespace {

constexpr std::size_t kMaxDirectory = 255;

std::string_view BeforeSpace(std::string_view text) {
  std::size_t k = 0;
  while (k < text.size() && !IsTagSpace(text[k])) ++k;
  return text.substr(0, k);
}

bool IsOutsideScheme(std::string_view prefix) {
  for (std::string_view scheme : {"http", "mailto", "javascript", "https"})
    if (EqualsIgnoreCase(prefix, scheme)) return true;
  return false;
}

// A member-host prefix ("host:page"): exactly one ':' in `scope`, not as its first character,
// before a name that is no outside scheme. Answers the text after the ':' of `value`.
bool DropMemberPrefix(std::string_view scope, std::string& value) {
  std::size_t colon = scope.find(':');
  if (colon == std::string_view::npos || colon == 0 || scope.find(':', colon + 1) != std::string_view::npos) return false;
  if (IsOutsideScheme(scope.substr(0, colon))) return false;
  value.erase(0, colon + 1);
  return true;
}

// The engine's own entry URL written into a page becomes a link within the session.
bool DropEnginePrefix(std::string& value) {
  for (const std::string* prefix : {&startstring, &karvisstring})
    if (!prefix->empty() && value.compare(0, prefix->size(), *prefix) == 0) {
      value.erase(0, prefix->size());
      return true;
    }
  return false;
}

// Keeps the attribute's value; only its name is written as `name`.
int RenameAttribute(const TagContext& tag, const FoundValue& found, std::string_view name, long* cout) {
  repstring(tag.cbeg, found.xbeg, found.xend, name);
  *cout = tag.end;
  return 2;
}

// The tag of a minted link: the TAG attribute ("AUTO" for the target), else restart.conf's.
void AppendLinkTag(std::string& link, std::string_view target, const TagContext& tag, std::string* tagvalue) {
  std::string_view first = target.substr(0, target.find(' '));
  // The tag source is the target's page, without an anchor.
  std::string source = first.find('.') == std::string_view::npos ? std::string() : std::string(first.substr(0, first.find('#')));
  FoundValue found;
  std::string t;
  if (findval("TAG", tag.after_name, &found) && !found.value.empty()) {
    *tagvalue = found.value;
    t = EqualsIgnoreCase(found.value, "AUTO") ? source : found.value;
  }
  if (t.empty()) {
    if (CurrentRun().settings.config.doautoexpire == 1) t = source;
    if (CurrentRun().settings.config.doautoexpire == 2) t = CurrentRun().settings.config.autoexpiretag;
  }
  if (badtag(t)) exit_message(Fmt("Bad HREF TAG: %s", FileNameInMessage(t).c_str()));
  if (t.empty()) return;
  if (t[0] != '/') link += '/';
  link += t;
}

std::string PathValue(const TagContext& tag) {
  FoundValue path;
  return findval("PATH", tag.after_name, &path) ? path.value : std::string();
}

// Removes the engine's own attributes from the rewritten tag.
void FreeHrefTags(const TagContext& tag, bool with_tag_and_path, const std::string& tagvalue, const std::string& path) {
  FoundValue found;
  for (std::string_view flag : {"SECURE", "AUDIO", "VIDEO"})
    if (findval(flag, tag.after_name, &found)) RemoveFlagFromCommandBuffer(flag);
  if (!with_tag_and_path) return;
  if (!tagvalue.empty()) RemoveValueFromCommandBuffer("TAG");
  if (!path.empty()) RemoveValueFromCommandBuffer("PATH");
}

// Rewrites a link attribute (HREF of A and AREA, ACTION of FORM) with a minted session link.
// `whole_value` looks for a member-host prefix over the whole value rather than up to a blank.
int MintAttributeLink(const TagContext& tag, std::string_view attribute, bool whole_value, long* cout) {
  FoundValue first;
  findval(attribute, tag.after_name, &first);
  const bool has_argument = hrefvalueflag != 0;
  std::string v = first.value;
  std::string_view scope = whole_value ? std::string_view(v) : std::string_view(v).substr(0, v.find(' '));
  const bool prefixed = DropMemberPrefix(scope, v);
  if (!whole_value && http_check(v)) {
    return RenameAttribute(tag, first, "HREF", cout);
  }
  const bool engine_prefix = DropEnginePrefix(v);
  std::string target = v;
  AddCurrentDirectory(CurrentRun().settings, v);

  const long code = make_rand();
  const std::string path = PathValue(tag);
  std::string link = SessionLinkText(code, path);
  std::string tagvalue;
  AppendLinkTag(link, v, tag, &tagvalue);

  FoundValue again;
  findval(attribute, tag.after_name, &again);
  std::string value = again.value;
  std::string anchor;
  if (prefixed) {
    DropMemberPrefix(whole_value ? std::string_view(again.value) : BeforeSpace(again.value), value);
  } else {
    if (HTMLFilename(value)) AddCurrentDirectory(CurrentRun().settings, value);
    anchor = FindNameTag(value);
  }
  addurltail(link);
  if (!anchor.empty()) link += "#" + anchor;
  repstring(tag.cbeg, again.vbeg, again.vend, link);
  AddBranch(extnum, code, engine_prefix ? target : value);
  ++extnum;
  FreeHrefTags(tag, true, tagvalue, path);
  if (has_argument && !whole_value) {
    RemoveValueFromCommandBuffer("NAME");
    RemoveValueFromCommandBuffer("VALUE");
  }
  *cout = tag.end;
  return 2;
}

// A sub-application link: the attribute becomes an HREF to a minted link whose target is the
// descriptor (or "kudreturn.kud") as written.
int MintKudLink(const TagContext& tag, const FoundValue& found, bool kudreturn, long* cout) {
  const bool has_argument = hrefvalueflag != 0;
  const long code = make_rand();
  const std::string path = PathValue(tag);
  std::string link = SessionLinkText(code, path);
  std::string tagvalue;
  AppendLinkTag(link, found.value, tag, &tagvalue);
  addurltail(link);
  if (kudreturn) {
    repstring(tag.cbeg, found.xbeg, found.xend, "HREF=" + link);
  } else {
    const std::string quote = found.quote ? std::string(1, found.quote) : std::string();
    repstring(tag.cbeg, found.xbeg, found.vend, "HREF=" + quote + link);
  }
  AddBranch(extnum, code, found.value);
  ++extnum;
  FreeHrefTags(tag, true, tagvalue, path);
  if (has_argument) {
    RemoveValueFromCommandBuffer("NAME");
    RemoveValueFromCommandBuffer("VALUE");
  }
  *cout = tag.end;
  return 2;
}

// A URL of the public tree for a page-relative source.
std::string PublicUrl(std::string value) {
  AddCurrentDirectory(CurrentRun().settings, value);
  if (!value.empty() && value[0] == '/') value.erase(0, 1);
  const std::string& prefix = CurrentRun().settings.config.virpathpublic;
  if (prefix.empty()) return "/" + value;
  if (prefix[0] == '/') return prefix + "/" + value;
  return "/" + prefix + "/" + value;
}

int RewriteSource(const TagContext& tag, const FoundValue& found, std::string_view name, long* cout) {
  if (http_check(found.value)) return RenameAttribute(tag, found, name, cout);
  repstring(tag.cbeg, found.vbeg, found.vend, PublicUrl(found.value));
  *cout = tag.end;
  return 2;
}

bool IsScriptDirectory(const std::string& dir) {
  Data* answer = f_isdir(CurrentRun().settings, dir);
  bool yes = answer->first() == "TRUE";
  DataFreeIfNecessary(answer, "BASE");
  return yes;
}

}  // namespace

int http_check(std::string_view word) {
  if (!word.empty() && word[0] == '#') return 1;
  return BeforeSpace(word).find(':') != std::string_view::npos ? 1 : 0;
}

int HTMLFilename(std::string_view file) {
  std::size_t end = 0;
  while (end < file.size() && !IsTagSpace(file[end]) && file[end] != '#') ++end;
  std::size_t dot = file.substr(0, end).rfind('.');
  if (dot == std::string_view::npos) return 0;
  std::string_view ext = file.substr(dot + 1);
  if (ext.size() < 3 || !EqualsIgnoreCase(ext.substr(0, 3), "htm")) return 0;
  std::size_t k = 3;
  if (k < ext.size() && AsciiUpper(ext[k]) == 'L') ++k;
  return (k == ext.size() || ext[k] == '#' || ext[k] == ' ') ? 1 : 0;
}

std::string FindNameTag(std::string& valuestring) {
  std::size_t blank = valuestring.find(' ');
  std::size_t hash = valuestring.find('#');
  if (hash == std::string::npos || (blank != std::string::npos && hash > blank)) return {};
  std::size_t name_end = blank == std::string::npos ? valuestring.size() : blank;
  if (hash + 1 >= name_end) return {};
  std::string name = valuestring.substr(hash + 1, name_end - hash - 1);
  valuestring.erase(hash, name_end - hash);
  return name;
}

int RewriteLinkTag(const TagContext& tag, long* cout) {
  FoundValue found;
  if (findval("HREF", tag.after_name, &found)) return MintAttributeLink(tag, "HREF", false, cout);
  if (findval("KUD", tag.after_name, &found)) return MintKudLink(tag, found, false, cout);
  if (findval("KUDRETURN", tag.after_name, &found)) return MintKudLink(tag, found, true, cout);
  if (!findval("EXITHREF", tag.after_name, &found)) return kPlainCopy;
  return RenameAttribute(tag, found, "HREF", cout);
}

int RewriteFrameTag(const TagContext& tag, long* cout) {
  FoundValue src;
  if (!findval("SRC", tag.after_name, &src)) return kPlainCopy;
  if (http_check(src.value)) {
    return RenameAttribute(tag, src, "SRC", cout);
  }
  const long code = make_rand();
  std::string link = SessionLinkText(code, {});
  std::string value = src.value;
  AddCurrentDirectory(CurrentRun().settings, value);
  std::string anchor = FindNameTag(value);
  addurltail(link);
  if (!anchor.empty()) link += "#" + anchor;
  repstring(tag.cbeg, src.vbeg, src.vend, link);
  AddBranch(extnum, code, value);
  ++extnum;
  FreeHrefTags(tag, false, {}, {});
  *cout = tag.end;
  return 2;
}

int RewriteFormTag(const TagContext& tag, long* cout) {
  StartFormList();
  fixhtml_inform = 1;
  OpenFormStore();
  FoundValue action;
  if (!findval("ACTION", tag.after_name, &action)) {
    if (!findval("EXITACTION", tag.after_name, &action)) return kPlainCopy;
    exitaction = 1;
    return RenameAttribute(tag, action, "ACTION", cout);
  }
  exitaction = 0;
  // An outside address is left as written and, like EXITACTION, stores no variable list.
  std::size_t colon = action.value.find(':');
  if (colon != std::string::npos && IsOutsideScheme(std::string_view(action.value).substr(0, colon))) {
    exitaction = 1;
    return kPlainCopy;
  }
  return MintAttributeLink(tag, "ACTION", true, cout);
}

std::string EndFormFields() {
  std::string fields = FormEndFields();
  SaveFormList();
  CloseFormStore();
  exitaction = 0;
  return fields;
}

int RewriteFormEnd(const TagContext& tag, long* cout) {
  if (!fixhtml_inform) return kPlainCopy;
  commandbuffer = EndFormFields();
  commandbuffer += istring.Slice(tag.cbeg, tag.end);
  commandbuffer += '>';
  WriteOutput(commandbuffer);
  fixhtml_inform = 0;
  *cout = tag.end;
  return 0;
}

void EndFormAtPageEnd() {
  if (!CurrentFormStore()) return;
  std::string fields = EndFormFields();
  if (fields.empty()) return;
  fields.pop_back();
  WriteOutput("<" + fields);
}

int RewriteImageTag(const TagContext& tag, long* cout) {
  FoundValue found;
  for (std::string_view name : {"SRC", "LOWSRC"})
    if (findval(name, tag.after_name, &found)) return RewriteSource(tag, found, name, cout);
  if (!findval("EXITSRC", tag.after_name, &found)) return kPlainCopy;
  return RenameAttribute(tag, found, "SRC", cout);
}

int RewriteBodyTag(const TagContext& tag, long* cout) {
  FoundValue found;
  if (!findval("BACKGROUND", tag.after_name, &found)) return kPlainCopy;
  return RewriteSource(tag, found, "BACKGROUND", cout);
}

// A submit button that starts or ends a sub-application: it gets a minted name, which the form
// input recognises, and its descriptor is recorded under that name's link code.
int MintKudButton(const TagContext& tag, long* cout) {
  FoundValue found;
  if (!findval("KUD", tag.after_name, &found)) return kPlainCopy;
  const std::string target = found.value.substr(0, found.value.find(' '));
  const long code = make_rand();
  AddBranch(extnum, code, target);
  const std::string name = Fmt("KUD %d%ld", extnum, code);
  // The name holds a blank: a value written without quotes gets them, or a browser would post
  // the name "KUD" alone.
  if (found.quote) repstring(tag.cbeg, found.xbeg, found.vend, "NAME=" + std::string(1, found.quote) + name);
  else repstring(tag.cbeg, found.xbeg, found.vend, "NAME=\"" + name + "\"");
  AddToVnameList(name);
  ++extnum;
  *cout = tag.end;
  return 2;
}

int RewriteInputImageSource(const TagContext& tag, long* cout) {
  FoundValue found;
  if (!findval("SRC", tag.after_name, &found)) return kPlainCopy;
  std::string value = found.value;
  AddCurrentDirectory(CurrentRun().settings, value);
  if (!value.empty() && value[0] == '/') value.erase(0, 1);
  if (http_check(value)) return kPlainCopy;
  repstring(tag.cbeg, found.vbeg, found.vend, PublicUrl(found.value));
  *cout = tag.end;
  return 2;
}

int RewriteBaseTag(const TagContext& tag, long* cout) {
  FoundValue href;
  if (!findval("HREF", tag.after_name, &href)) return kPlainCopy;
  std::string dir;
  if (href.value == "..") {
    dir = ParentDirectory(CurrentRun().settings.currentdirectory);
  } else if (!href.value.empty() && href.value[0] == '/') {
    dir = href.value;
  } else {
    dir = CurrentRun().settings.currentdirectory + href.value;
  }
  if (!dir.empty() && dir.size() <= kMaxDirectory && IsScriptDirectory(dir)) {
    if (dir.back() != '/') dir += '/';
    CurrentRun().settings.currentdirectory = dir;
  }
  int result = RenameAttribute(tag, href, "HREF", cout);
  RemoveValueFromCommandBuffer("HREF");
  return result;
}
