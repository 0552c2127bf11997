/*
 * Scans page or DISPLAY text, sends plain characters straight to the output and passes a tag
 * through three stages. fixhtml writes the '<' and calls myfixcom, which builds a working copy of
 * the tag with its code blocks replaced by what they displayed; fixcom then reads the tag's name
 * and picks a handler from a table, or PlainCopy. Handlers find the tag through the shared
 * engine->copy.istring, which points at the working copy during fixcom and is set back to the page
 * afterwards. Their int results travel back up to fixhtml, which decides whether to go on, write
 * commandbuffer or stop.
 */
#include "engine/html_copy.h"

#include <algorithm>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/output.h"
#include "core/variables.h"
#include "core/version.h"
#include "engine/display_buffer.h"
#include "engine/engine_state.h"
#include "engine/form_fill.h"
#include "engine/form_state.h"
#include "engine/link_rewrite.h"
#include "engine/page_file.h"
#include "engine/tag_tools.h"
#include "language/block_reader.h"
#include "language/run.h"

namespace {

bool SpellsName(const ScanText& text, long from) {
  static constexpr std::string_view kName = "NAME";
  for (long k = 0; k < 4; ++k)
    if (AsciiUpper(text[from + k]) != kName[static_cast<std::size_t>(k)]) return false;
  return true;
}

// The variable a tag's NAME names, held across the tag's code so that the field filling sees it
// as it stood at the NAME, while what the code assigned stays.
class NameHold {
 public:
  explicit NameHold(Variables& vars) : vars_(vars) {}
  ~NameHold() {
    if (held_) DataUnsetTempPointer(held_);
    if (later_) DataUnsetTempPointer(later_);
  }
  bool active() const { return held_ != nullptr; }
  // Must run at most once per hold, since a second call would overwrite held_ without releasing
  // it; myfixcom's name_found sees to that. A refused name leaves held_ null, so active() stays
  // false.
  void Take(const std::string& name) {
    if (!VarTableNameOK(name)) return;
    name_ = name;
    held_ = GetData(vars_, name_);
    DataSetTempPointer(held_);
  }
  // Sets the variable back to its value at the NAME; false when nothing is to be done.
  bool Rewind() {
    // Kept even when the result is false, so the destructor releases it; Restore is meaningful
    // only after a true result.
    later_ = GetData(vars_, name_);
    DataSetTempPointer(later_);
    if (later_ == held_ || (!held_->variablepointer && !later_->variablepointer)) return false;
    PutData(vars_, name_, held_);
    return true;
  }
  void Restore() { PutData(vars_, name_, later_); }

 private:
  Variables& vars_;
  std::string name_;
  Data* held_ = nullptr;
  Data* later_ = nullptr;
};

int CommentBeforeHtml(Run& run, const TagContext& tag, long* cout) {
  if (run.errors.doing_command_line) return kPlainCopy;
  std::string& commandbuffer = run.engine->copy.commandbuffer;
  // fixhtml has already written the '<', so the text starts at "!--" and ends with a new '<' that
  // opens the real HTML tag.
  commandbuffer = Fmt("!-- Engine: Velmora Karvis Version %s -->\r\n<", std::string(karvisversion).c_str());
  commandbuffer += run.engine->copy.istring.Slice(tag.cbeg, tag.end);
  commandbuffer += '>';
  *cout = tag.end;
  return 2;
}

// The closing HTML tag is held back: the page run writes it after everything else. A form
// still open ends here, with its hidden fields.
int EndOfPage(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  engine.copy.foundslashhtml = true;
  std::string fields;
  if (CurrentFormStore(engine)) fields = EndFormFields(engine);
  engine.copy.foundend = true;
  if (!fields.empty()) {
    fields.pop_back();  // the '<' that would open the held-back tag
    WriteOutput(run.output, fields);
  } else if (std::string& outputbuffer = run.output.outputbuffer; !outputbuffer.empty()) {
    // Without fields, the '<' that fixhtml wrote for this tag is taken back out of the buffer.
    // With fields it stays, and they continue from it.
    outputbuffer.pop_back();
  }
  *cout = tag.end + 1;
  // On this result fixhtml passes the position on unchanged, so it was set one past the '>'
  // instead of on it.
  return 1;
}

using TagHandler = int (*)(Run&, const TagContext&, long*);

struct TagRoute {
  std::string_view name;
  TagHandler handler;
};

constexpr TagRoute kRoutes[] = {
    {"HTML", CommentBeforeHtml},   {"/HTML", EndOfPage},      {"/FORM", RewriteFormEnd}, {"IMG", RewriteImageTag},
    {"BODY", RewriteBodyTag},      {"BASE", RewriteBaseTag},  {"A", RewriteLinkTag},     {"AREA", RewriteLinkTag},
    {"FRAME", RewriteFrameTag},    {"FORM", RewriteFormTag},  {"INPUT", FillInputTag},   {"TEXTAREA", FillTextareaTag},
    {"/TEXTAREA", EndTextareaTag}, {"SELECT", FillSelectTag}, {"OPTION", FillOptionTag}, {"/SELECT", EndSelectTag},
};

// Names are compared exactly, and fixcom supplies them in upper case, so a route must be spelled
// in upper case. A handler may also return kPlainCopy itself to decline a tag.
int Dispatch(Run& run, const TagContext& tag, long* cout) {
  for (const TagRoute& route : kRoutes)
    if (route.name == tag.name) return route.handler(run, tag, cout);
  return kPlainCopy;
}

// Where a tag left open stands: the page and its line (a tag that a DISPLAY wrote, the page
// alone).
std::string UnclosedTagNote(const Run& run, long cbeg, CopySource source) {
  const EngineHtmlCopy& copy = run.engine->copy;
  std::string place = SitePageName(run.settings, run.session.ifile);
  if (source == CopySource::kPage) {
    std::string_view before =
        std::string_view(copy.inputbuffer).substr(0, static_cast<std::size_t>(std::max(0L, cbeg)));
    place += Fmt(", line %zu", static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1);
  }
  return place;
}

}  // namespace

int PlainCopy(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  std::string& commandbuffer = engine.copy.commandbuffer;
  commandbuffer.assign(engine.copy.istring.Slice(tag.cbeg, tag.end));
  commandbuffer += '>';
  WriteOutput(run.output, commandbuffer);
  *cout = tag.end;
  // Once foundend is set, the tag is still written, but the result ends the page.
  return engine.copy.foundend ? 1 : 0;
}

int fixcom(Run& run, long cbeg, long* cout, CopySource source) {
  EngineState& engine = *run.engine;
  const ScanText& istring = engine.copy.istring;
  InitCommandBuffer(engine);
  TagContext tag;
  tag.cbeg = cbeg;
  tag.end = TagEnd(engine, cbeg);
  if (istring[tag.end] == '\0') {
    SetErrmsg(run.errors, "Non matching HTML brackets");
    yyerror2(UnclosedTagNote(run, cbeg, source));
  }
  // Blanks after the '<' are skipped for the name only: "< img src=x>" is routed as IMG, while
  // cbeg still includes the blank, so a plain copy keeps it.
  long i = cbeg;
  while (IsTagSpace(istring[i])) ++i;
  long n = i;
  while (!IsTagSpace(istring[n]) && istring[n] != '>' && istring[n] != '\0') ++n;
  tag.name = GetUpperString(istring.Slice(i, n));
  tag.after_name = n;
  int result = Dispatch(run, tag, cout);
  return result == kPlainCopy ? PlainCopy(run, tag, cout) : result;
}

// Walks the tag in the page with cur while tagstring grows beside it, then lets fixcom work on
// tagstring and translates the resulting position back to the page. Results are those of fixcom.
int myfixcom(Run& run, long cbeg, long* cout, CopySource source) {
  EngineHtmlCopy& copy = run.engine->copy;
  std::string& tagstring = copy.tagstring;
  const ScanText page = copy.istring;
  tagstring.clear();
  long cur = cbeg;
  long value_start = -1;
  bool name_noted = false, name_found = false, ran_code = false;
  long quoted_until = -1;  // the closing quote of the value being copied: a '>' before it is text
  NameHold hold(run.vars);
  for (;;) {
    char c = page[cur];
    // Tried before the end test below, so the search also runs with cur on the closing '>', and
    // before a block at cur runs, so the value is held as it was before that code.
    if (value_start >= 0 && !name_found) {
      std::string name = FindVarName(page, value_start, cur);
      if (!name.empty()) {
        name_found = true;
        hold.Take(name);
      }
    }
    if ((c == '>' && cur > quoted_until) || c == '\0') break;
    // An '=' inside a quoted value starts no new value: in alt="a=b>c" the second '=' and the '>'
    // are both plain text.
    if (c == '=' && cur > quoted_until) quoted_until = QuotedValueEnd(page, cur, source == CopySource::kPage);
    if (source == CopySource::kPage && c == '<' && page[cur + 1] == '<') {
      const std::string name = SitePageName(run.settings, run.session.ifile);
      call_parser_from_fixcom(run, page.Slice(cur + 2, page.end()), {name, page.Slice(page.base(), cur + 2)});
      long blocklength = run.parse.overlayend + 5;
      // The block's output takes the place of its source, so from here on positions in tagstring
      // and in the page no longer match.
      tagstring += copy.tempbuff;
      copy.tempbuff.clear();
      cur += blocklength;
      ran_code = true;
      continue;
    }
    // Checked when cur is on the last letter of NAME. In "<input name=x>" that is index 10: index
    // 6 is the blank, 7 to 10 spell the word, 11 is '=', and value_start becomes 12. The cur > 3
    // test keeps cur - 4 from going negative.
    if (!name_noted && cur > 3 && IsTagSpace(page[cur - 4]) && SpellsName(page, cur - 3) &&
        (IsTagSpace(page[cur + 1]) || page[cur + 1] == '=')) {
      name_noted = true;
    } else if (name_noted && value_start < 0 && c == '=') {
      value_start = cur + 1;
    }
    tagstring += c;
    ++cur;
  }
  // If the scan stopped at a NUL, nothing is added, so fixcom can notice that the tag has no end.
  if (page[cur] == '>') tagstring += '>';

  copy.after_tag = page.Slice(cur + 1, page.end());
  // Based at cbeg, so the same index names the tag's first character in the page and in the
  // working copy.
  copy.istring = ScanText(tagstring, cbeg);
  // The order matters: Rewind dereferences held_, which is null unless the hold is active.
  bool rewound = hold.active() && ran_code && hold.Rewind();
  long work_cout = cbeg;
  int result = fixcom(run, cbeg, &work_cout, source);
  if (rewound) hold.Restore();

  // A '>' that the tag's code displayed ends the tag for the rewriter; the rest of the tag
  // follows as text, and the copy goes on after the tag's own end in the page.
  long work_end = TagEnd(*run.engine, cbeg);
  // Only the distance from the tag's end carries over to the page. With work_end 8 and the page's
  // '>' at 20, PlainCopy leaves work_cout at 8 and the copy resumes at 21; EndOfPage leaves 9,
  // which gives 21 directly. This needs istring to be still the working copy.
  std::string rest(copy.istring.Slice(work_end + 1, copy.istring.end()));
  *cout = cur + (work_cout - work_end);
  if (result == 2) copy.commandbuffer += rest;
  if (result == 0) WriteOutput(run.output, rest);
  copy.istring = page;
  copy.after_tag = {};
  return result;
}

int fixhtml(Run& run, std::string_view fixstring, long fixbeginindex, long fixendindex, long* ccur, CopySource source) {
  EngineHtmlCopy& copy = run.engine->copy;
  // Kept in the shared state, so it carries over from one call to the next: 0 while only white
  // space was seen, 1 during the step that meets the first other character, 2 after it. For "  <<"
  // the '<' itself raises it to 1 and 1 is returned; for "a<<" the 'a' has already moved it to 2.
  int& iinlay = copy.iinlay;
  // A reference, so a change made while a tag is handled counts from the next character on. While
  // it is set, literal text is dropped, but tags and \x03 stretches are still written.
  const bool& intextarea = copy.intextarea;
  const ScanText text(fixstring, 0);
  copy.istring = text;
  const bool page = source == CopySource::kPage;
  std::string& outputbuffer = run.output.outputbuffer;
  long i = fixbeginindex;
  while (i < fixendindex) {
    char c = text[i];
    // Text between two \x03 marks is written without looking for tags or brackets, and leaves
    // iinlay alone. In "\x03a<b\x03c" the output gets "a<b" and scanning resumes at 'c'; without a
    // second mark the stretch runs to fixendindex.
    if (c == '\x03') {
      long j = ++i;
      while (j < fixendindex && text[j] != '\x03') ++j;
      WriteOutput(run.output, text.Slice(i, j));
      i = j < fixendindex ? j + 1 : j;
      continue;
    }
    if (iinlay == 0 && !IsTagSpace(c)) iinlay = 1;
    if (c == '<' && text[i + 1] == '<') {
      if (page) {
        *ccur = i + 2;
        return iinlay;
      }
      if (!intextarea) WriteOutput(run.output, "<<");
      i += 2;
    } else if (c == '<') {
      iinlay = 2;
      // Written before the tag is examined, so PlainCopy and the handlers' commandbuffer begin
      // after the '<'.
      WriteOutput(run.output, "<");
      long cout = i;
      int result = myfixcom(run, i + 1, &cout, source);
      i = cout + 1;
      if (result == 1) {
        *ccur = cout;
        return 5;
      }
      if (result == 2) WriteOutput(run.output, copy.commandbuffer);
    } else if (c == '\0') {
      *ccur = i;
      return 0;
    } else if (c == '>' && text[i + 1] == '>') {
      if (page) exit_message("Non-matching &gt;&gt; Brackets");
      if (!intextarea) WriteOutput(run.output, ">>");
      i += 2;
    } else {
      if (!intextarea) outputbuffer += c;
      ++i;
    }
    if (iinlay == 1) iinlay = 2;
  }
  return 0;
}
