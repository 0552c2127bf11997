/*
 * Rewrites one tag of the page at a time: a function looks up its attribute with findval, replaces
 * it with repstring, sets *cout to the tag's end and returns 2, or returns kPlainCopy to leave the
 * tag alone. A minted link takes a random code and the counter links.extnum; AddBranch records the
 * real target under the same pair, and only then does the counter move on. Forms also keep state
 * in engine.forms from their opening tag to /FORM or the page's end. BASE changes the current
 * directory that later relative targets are resolved against.
 */
#include "engine/link_rewrite.h"

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "engine/engine_state.h"
#include "engine/form_state.h"
#include "engine/history.h"
#include "engine/link_prefixes.h"
#include "engine/link_tag.h"
#include "engine/session_link.h"
#include "engine/tag_tools.h"
#include "files/file_tests.h"
#include "language/run.h"
#include "settings/config.h"
#include "settings/current_directory.h"

namespace {

constexpr std::size_t kMaxDirectory = 255;

std::string_view BeforeSpace(std::string_view text) {
  std::size_t k = 0;
  while (k < text.size() && !IsTagSpace(text[k])) ++k;
  return text.substr(0, k);
}

// The whole prefix has to match, in any case: "HTTPS" is outside, "http2" is not.
bool IsOutsideScheme(std::string_view prefix) {
  for (std::string_view scheme : {"http", "mailto", "javascript", "https"})
    if (EqualsIgnoreCase(prefix, scheme)) return true;
  return false;
}

// A member-host prefix ("host:page"): exactly one ':' in `scope`, not as its first character,
// before a name that is no outside scheme. Answers the text after the ':' of `value`.
bool DropMemberPrefix(std::string_view scope, std::string& value) {
  std::size_t colon = scope.find(':');
  if (colon == std::string_view::npos || colon == 0 || scope.find(':', colon + 1) != std::string_view::npos)
    return false;
  if (IsOutsideScheme(scope.substr(0, colon))) return false;
  // `scope` may be a view into `value` itself, so the erase comes after its last use. It has to be
  // the beginning of the same text, or the colon's index would not fit: "b:page.html" becomes
  // "page.html".
  value.erase(0, colon + 1);
  return true;
}

// The engine's own entry URL written into a page becomes a link within the session.
bool DropEnginePrefix(EngineState& engine, std::string& value) {
  // An empty prefix is passed over because it would match every value. With cgidir "/cgi-bin" and
  // no program extension, "/cgi-bin/start/page.html" becomes "/page.html".
  for (const std::string* prefix : {&engine.links.startstring, &engine.links.karvisstring})
    if (!prefix->empty() && value.compare(0, prefix->size(), *prefix) == 0) {
      value.erase(0, prefix->size());
      return true;
    }
  return false;
}

// Keeps the attribute's value; only its name is written as `name`.
int RenameAttribute(EngineState& engine, const TagContext& tag, const FoundValue& found, std::string_view name,
                    long* cout) {
  repstring(engine, tag.cbeg, found.xbeg, found.xend, name);
  *cout = tag.end;
  return 2;
}

// The tag of a minted link: the TAG attribute ("AUTO" for the target), else restart.conf's.
void AppendLinkTag(Run& run, std::string& link, std::string_view target, const TagContext& tag, std::string* tagvalue) {
  EngineState& engine = *run.engine;
  std::string_view first = target.substr(0, target.find(' '));
  // The tag source is the target's page, without an anchor.
  std::string source =
      first.find('.') == std::string_view::npos ? std::string() : std::string(first.substr(0, first.find('#')));
  FoundValue found;
  std::string t;
  // The attribute's text as written goes to *tagvalue even for "AUTO", since FreeHrefTags later
  // removes TAG only when that text is not empty.
  if (findval(engine, "TAG", tag.after_name, &found) && !found.value.empty()) {
    *tagvalue = found.value;
    t = EqualsIgnoreCase(found.value, "AUTO") ? source : found.value;
  }
  // Also reached when "AUTO" found no '.' in the target and so has no source; the configured tag
  // then applies.
  if (t.empty()) {
    const EngineConfig& c = run.settings.config;
    if (c.doautoexpire == 1) t = source;
    if (c.doautoexpire == 2) t = c.autoexpiretag;
  }
  // Checked after every way of choosing the tag, so a configured tag and one made from a page name
  // meet the same rule as a written one: the source "a~b.html" fails on its '~'.
  if (badtag(t)) exit_message(Fmt("Bad HREF TAG: %s", FileNameInMessage(t).c_str()));
  if (t.empty()) return;
  if (t[0] != '/') link += '/';
  link += t;
}

std::string PathValue(EngineState& engine, const TagContext& tag) {
  FoundValue path;
  return findval(engine, "PATH", tag.after_name, &path) ? path.value : std::string();
}

// Removes the engine's own attributes from the rewritten tag.
void FreeHrefTags(EngineState& engine, const TagContext& tag, bool with_tag_and_path, const std::string& tagvalue,
                  const std::string& path) {
  FoundValue found;
  // These removals work on the command buffer, so callers come here after repstring.
  for (std::string_view flag : {"SECURE", "AUDIO", "VIDEO"})
    if (findval(engine, flag, tag.after_name, &found)) RemoveFlagFromCommandBuffer(engine, flag);
  if (!with_tag_and_path) return;
  if (!tagvalue.empty()) RemoveValueFromCommandBuffer(engine, "TAG");
  if (!path.empty()) RemoveValueFromCommandBuffer(engine, "PATH");
}

// Rewrites a link attribute (HREF of A and AREA, ACTION of FORM) with a minted session link.
// `whole_value` looks for a member-host prefix over the whole value rather than up to a blank.
int MintAttributeLink(Run& run, const TagContext& tag, std::string_view attribute, bool whole_value, long* cout) {
  EngineState& engine = *run.engine;
  FoundValue first;
  findval(engine, attribute, tag.after_name, &first);
  // hrefvalueflag is shared engine state, so it is kept right after this lookup, ahead of the
  // lookups of PATH and TAG.
  const bool has_argument = engine.copy.hrefvalueflag != 0;
  std::string v = first.value;
  // The blank ends the search so that a ':' in the link argument does not count: "b:page.html
  // 10:30" has the scope "b:page.html" and loses its "b:", while over the whole value its two
  // colons would keep it.
  std::string_view scope = whole_value ? std::string_view(v) : std::string_view(v).substr(0, v.find(' '));
  const bool prefixed = DropMemberPrefix(scope, v);
  // What still holds a ':' or starts with '#' after the member prefix is gone stays as written in
  // `first`. ACTION skips this test, as RewriteFormTag has already sorted out the outside schemes.
  if (!whole_value && http_check(v)) { return RenameAttribute(engine, tag, first, "HREF", cout); }
  const bool engine_prefix = DropEnginePrefix(engine, v);
  // Kept before the current directory goes in: a link that named the engine's entry URL is
  // recorded by this text.
  std::string target = v;
  AddCurrentDirectory(run.settings, v);

  const long code = make_rand();
  const std::string path = PathValue(engine, tag);
  std::string link = SessionLinkText(engine.links, run.session, code, path);
  std::string tagvalue;
  AppendLinkTag(run, link, v, tag, &tagvalue);

  FoundValue again;
  // The recorded target starts again from the attribute as written, since `v` has already been
  // through the prefix removal and AddCurrentDirectory.
  findval(engine, attribute, tag.after_name, &again);
  std::string value = again.value;
  std::string anchor;
  if (prefixed) {
    // A member-host target gets no current directory and keeps its anchor: "b:page.html#top" is
    // recorded as "page.html#top", and the link itself ends without "#top".
    DropMemberPrefix(whole_value ? std::string_view(again.value) : BeforeSpace(again.value), value);
  } else {
    if (HTMLFilename(value)) AddCurrentDirectory(run.settings, value);
    // The anchor moves from the recorded target to the link, where the browser needs it.
    anchor = FindNameTag(value);
  }
  // The tail has to go in before the anchor, because a browser takes everything after '#' as the
  // fragment.
  addurltail(engine.links, run.vars, link);
  if (!anchor.empty()) link += "#" + anchor;
  repstring(engine, tag.cbeg, again.vbeg, again.vend, link);
  AddBranch(run, engine.links.extnum, code, engine_prefix ? target : value);
  // Moved on only now, so that the link text and the branch record are made with the same number.
  ++engine.links.extnum;
  FreeHrefTags(engine, tag, true, tagvalue, path);
  // NAME and VALUE carry the link's argument here and have no place in the finished link; a FORM
  // keeps them.
  if (has_argument && !whole_value) {
    RemoveValueFromCommandBuffer(engine, "NAME");
    RemoveValueFromCommandBuffer(engine, "VALUE");
  }
  *cout = tag.end;
  return 2;
}

// A sub-application link: the attribute becomes an HREF to a minted link whose target is the
// descriptor (or "kudreturn.kud") as written.
int MintKudLink(Run& run, const TagContext& tag, const FoundValue& found, bool kudreturn, long* cout) {
  EngineState& engine = *run.engine;
  const bool has_argument = engine.copy.hrefvalueflag != 0;
  const long code = make_rand();
  const std::string path = PathValue(engine, tag);
  std::string link = SessionLinkText(engine.links, run.session, code, path);
  std::string tagvalue;
  AppendLinkTag(run, link, found.value, tag, &tagvalue);
  addurltail(engine.links, run.vars, link);
  if (kudreturn) {
    repstring(engine, tag.cbeg, found.xbeg, found.xend, "HREF=" + link);
  } else {
    // The replaced span stops before the closing quote, so only the opening one is written again:
    // KUD="a.kud" becomes HREF="link". KUDRETURN has just its name replaced.
    const std::string quote = found.quote ? std::string(1, found.quote) : std::string();
    repstring(engine, tag.cbeg, found.xbeg, found.vend, "HREF=" + quote + link);
  }
  AddBranch(run, engine.links.extnum, code, found.value);
  ++engine.links.extnum;
  FreeHrefTags(engine, tag, true, tagvalue, path);
  if (has_argument) {
    RemoveValueFromCommandBuffer(engine, "NAME");
    RemoveValueFromCommandBuffer(engine, "VALUE");
  }
  *cout = tag.end;
  return 2;
}

// A URL of the public tree for a page-relative source.
std::string PublicUrl(const Settings& settings, std::string value) {
  AddCurrentDirectory(settings, value);
  // One leading slash goes because each return below puts its own in front: for "img/a.gif" the
  // prefixes "/pub" and "pub" both give "/pub/img/a.gif", and an empty prefix gives "/img/a.gif".
  if (!value.empty() && value[0] == '/') value.erase(0, 1);
  const std::string& prefix = settings.config.virpathpublic;
  if (prefix.empty()) return "/" + value;
  if (prefix[0] == '/') return prefix + "/" + value;
  return "/" + prefix + "/" + value;
}

// `name` is used only for an outside source; for a page-relative one just the value is replaced,
// and the attribute's name and quotes stay as written.
int RewriteSource(Run& run, const TagContext& tag, const FoundValue& found, std::string_view name, long* cout) {
  EngineState& engine = *run.engine;
  if (http_check(found.value)) return RenameAttribute(engine, tag, found, name, cout);
  repstring(engine, tag.cbeg, found.vbeg, found.vend, PublicUrl(run.settings, found.value));
  *cout = tag.end;
  return 2;
}

bool IsScriptDirectory(Run& run, const std::string& dir) {
  Data* answer = f_isdir(FileContext{run.vars, run.settings, run.files, run.errors}, dir);
  bool yes = answer->first() == "TRUE";
  DataFreeIfNecessary(answer);
  return yes;
}

}  // namespace

int http_check(std::string_view word) {
  // A bare anchor moves within the page the browser already shows, so callers count it as an
  // outside address and mint nothing for it.
  if (!word.empty() && word[0] == '#') return 1;
  return BeforeSpace(word).find(':') != std::string_view::npos ? 1 : 0;
}

int HTMLFilename(std::string_view file) {
  std::size_t end = 0;
  while (end < file.size() && !IsTagSpace(file[end]) && file[end] != '#') ++end;
  std::size_t dot = file.substr(0, end).rfind('.');
  if (dot == std::string_view::npos) return 0;
  // Taken from the uncut text so that the character after the extension can be tested. For
  // "dir/a.HTML#top" the dot is at 5, `ext` is "HTML#top", k goes from 3 to 4 and ext[4] is '#',
  // so the answer is 1; "a.htmx" stops at the 'x' and gives 0.
  std::string_view ext = file.substr(dot + 1);
  if (ext.size() < 3 || !EqualsIgnoreCase(ext.substr(0, 3), "htm")) return 0;
  std::size_t k = 3;
  if (k < ext.size() && AsciiUpper(ext[k]) == 'L') ++k;
  return (k == ext.size() || ext[k] == '#' || ext[k] == ' ') ? 1 : 0;
}

std::string FindNameTag(std::string& valuestring) {
  std::size_t blank = valuestring.find(' ');
  std::size_t hash = valuestring.find('#');
  // A '#' behind the first blank belongs to the link argument and is no anchor.
  if (hash == std::string::npos || (blank != std::string::npos && hash > blank)) return {};
  std::size_t name_end = blank == std::string::npos ? valuestring.size() : blank;
  // A '#' with no name after it gives no anchor and stays in the value.
  if (hash + 1 >= name_end) return {};
  std::string name = valuestring.substr(hash + 1, name_end - hash - 1);
  // "page.html#top x=1" has its '#' at 9 and its blank at 13: four characters go, leaving
  // "page.html x=1" and the name "top".
  valuestring.erase(hash, name_end - hash);
  return name;
}

int RewriteLinkTag(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  FoundValue found;
  // The order decides when a tag has several of these: HREF wins over KUD, KUD over KUDRETURN, and
  // EXITHREF counts only when none of the others is there.
  if (findval(engine, "HREF", tag.after_name, &found)) return MintAttributeLink(run, tag, "HREF", false, cout);
  if (findval(engine, "KUD", tag.after_name, &found)) return MintKudLink(run, tag, found, false, cout);
  if (findval(engine, "KUDRETURN", tag.after_name, &found)) return MintKudLink(run, tag, found, true, cout);
  if (!findval(engine, "EXITHREF", tag.after_name, &found)) return kPlainCopy;
  return RenameAttribute(engine, tag, found, "HREF", cout);
}

int RewriteFrameTag(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  FoundValue src;
  if (!findval(engine, "SRC", tag.after_name, &src)) return kPlainCopy;
  if (http_check(src.value)) { return RenameAttribute(engine, tag, src, "SRC", cout); }
  const long code = make_rand();
  // No PATH is looked up and no TAG appended for a frame, hence the FreeHrefTags call below that
  // removes only the flags.
  std::string link = SessionLinkText(engine.links, run.session, code, {});
  std::string value = src.value;
  AddCurrentDirectory(run.settings, value);
  std::string anchor = FindNameTag(value);
  addurltail(engine.links, run.vars, link);
  if (!anchor.empty()) link += "#" + anchor;
  repstring(engine, tag.cbeg, src.vbeg, src.vend, link);
  AddBranch(run, engine.links.extnum, code, value);
  ++engine.links.extnum;
  FreeHrefTags(engine, tag, false, {}, {});
  *cout = tag.end;
  return 2;
}

int RewriteFormTag(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  // List, flag and store are set up before ACTION is looked for, so a form without one is also
  // open until RewriteFormEnd or EndFormAtPageEnd ends it.
  StartFormList(engine);
  engine.forms.fixhtml_inform = 1;
  OpenFormStore(engine);
  FoundValue action;
  if (!findval(engine, "ACTION", tag.after_name, &action)) {
    if (!findval(engine, "EXITACTION", tag.after_name, &action)) return kPlainCopy;
    engine.forms.exitaction = 1;
    return RenameAttribute(engine, tag, action, "ACTION", cout);
  }
  engine.forms.exitaction = 0;
  // An outside address is left as written and, like EXITACTION, stores no variable list.
  std::size_t colon = action.value.find(':');
  // Only the text before the first ':' is tested: "mailto:x" is outside, while "b:page.html" goes
  // on to be minted as a member-host link.
  if (colon != std::string::npos && IsOutsideScheme(std::string_view(action.value).substr(0, colon))) {
    engine.forms.exitaction = 1;
    return kPlainCopy;
  }
  return MintAttributeLink(run, tag, "ACTION", true, cout);
}

std::string EndFormFields(EngineState& engine) {
  // The order counts: fields and list are taken while the store is open, and exitaction keeps this
  // form's value until both are done.
  std::string fields = FormEndFields(engine);
  SaveFormList(engine);
  CloseFormStore(engine);
  engine.forms.exitaction = 0;
  return fields;
}

int RewriteFormEnd(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  // A /FORM with no open form is copied as it stands.
  if (!engine.forms.fixhtml_inform) return kPlainCopy;
  std::string& commandbuffer = engine.copy.commandbuffer;
  // The fields lack their first '<' and end in "><", so the closing tag's own text and a '>' fit
  // straight behind them. The result is written here, which is why this function returns 0 and not
  // 2.
  commandbuffer = EndFormFields(engine);
  commandbuffer += engine.copy.istring.Slice(tag.cbeg, tag.end);
  commandbuffer += '>';
  WriteOutput(run.output, commandbuffer);
  engine.forms.fixhtml_inform = 0;
  *cout = tag.end;
  return 0;
}

void EndFormAtPageEnd(Run& run) {
  EngineState& engine = *run.engine;
  // EndFormFields closes the store, so a form already ended by /FORM is not ended again.
  if (!CurrentFormStore(engine)) return;
  std::string fields = EndFormFields(engine);
  if (fields.empty()) return;
  // No tag follows to use the last '<', so it is dropped and the missing first one is put in
  // front: "A><B><" is written as "<A><B>".
  fields.pop_back();
  WriteOutput(run.output, "<" + fields);
}

int RewriteImageTag(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  FoundValue found;
  for (std::string_view name : {"SRC", "LOWSRC"})
    if (findval(engine, name, tag.after_name, &found)) return RewriteSource(run, tag, found, name, cout);
  if (!findval(engine, "EXITSRC", tag.after_name, &found)) return kPlainCopy;
  return RenameAttribute(engine, tag, found, "SRC", cout);
}

int RewriteBodyTag(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  FoundValue found;
  if (!findval(engine, "BACKGROUND", tag.after_name, &found)) return kPlainCopy;
  return RewriteSource(run, tag, found, "BACKGROUND", cout);
}

// A submit button that starts or ends a sub-application: it gets a minted name, which the form
// input recognises, and its descriptor is recorded under that name's link code.
int MintKudButton(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  FoundValue found;
  if (!findval(engine, "KUD", tag.after_name, &found)) return kPlainCopy;
  // Only the descriptor is recorded; an argument after the blank is dropped, so "a.kud x" gives
  // "a.kud".
  const std::string target = found.value.substr(0, found.value.find(' '));
  const long code = make_rand();
  AddBranch(run, engine.links.extnum, code, target);
  // Number and code run together after the blank, and both are the ones AddBranch got: extnum 3
  // and code 5821 make "KUD 35821".
  const std::string name = Fmt("KUD %d%ld", engine.links.extnum, code);
  // The name holds a blank: a value written without quotes gets them, or a browser would post
  // the name "KUD" alone.
  if (found.quote) repstring(engine, tag.cbeg, found.xbeg, found.vend, "NAME=" + std::string(1, found.quote) + name);
  else repstring(engine, tag.cbeg, found.xbeg, found.vend, "NAME=\"" + name + "\"");
  AddToVnameList(engine, name);
  ++engine.links.extnum;
  *cout = tag.end;
  return 2;
}

int RewriteInputImageSource(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  FoundValue found;
  if (!findval(engine, "SRC", tag.after_name, &found)) return kPlainCopy;
  std::string value = found.value;
  // This copy serves only the test below. PublicUrl gets the value as written, because it adds the
  // current directory itself.
  AddCurrentDirectory(run.settings, value);
  if (!value.empty() && value[0] == '/') value.erase(0, 1);
  if (http_check(value)) return kPlainCopy;
  repstring(engine, tag.cbeg, found.vbeg, found.vend, PublicUrl(run.settings, found.value));
  *cout = tag.end;
  return 2;
}

int RewriteBaseTag(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  FoundValue href;
  if (!findval(engine, "HREF", tag.after_name, &href)) return kPlainCopy;
  std::string dir;
  // Only an exact ".." means the parent. A leading '/' replaces the current directory, and
  // anything else is appended to it: "shop/" and "img" give "shop/img".
  if (href.value == "..") {
    dir = ParentDirectory(run.settings.currentdirectory);
  } else if (!href.value.empty() && href.value[0] == '/') {
    dir = href.value;
  } else {
    dir = run.settings.currentdirectory + href.value;
  }
  // A directory that is empty, over 255 bytes or not there leaves the current one unchanged. The
  // length is measured before the '/' is added.
  if (!dir.empty() && dir.size() <= kMaxDirectory && IsScriptDirectory(run, dir)) {
    // The current directory has to end in '/', since the next relative BASE is joined to it
    // without a separator.
    if (dir.back() != '/') dir += '/';
    run.settings.currentdirectory = dir;
  }
  int result = RenameAttribute(engine, tag, href, "HREF", cout);
  // The engine has used up the HREF, so it is taken out of the rewritten tag, even when the
  // directory was not accepted.
  RemoveValueFromCommandBuffer(engine, "HREF");
  return result;
}
