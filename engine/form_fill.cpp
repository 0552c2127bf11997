/*
 * Puts the values of the run's variables into a page's form tags while the page is copied: text
 * goes into VALUE or behind a TEXTAREA tag, a choice becomes a CHECKED or SELECTED mark. A handler
 * that rewrites its tag sets *cout to the tag's end and returns 2; kPlainCopy leaves the tag as
 * the page wrote it. A SELECT spans several calls: its handler keeps the cells in EngineForms, the
 * OPTION tags compare against them, and the end tag stops that. The form store counts repeated
 * names to pick rows, so tags must be handled once each and in page order.
 */
#include "engine/form_fill.h"

#include <climits>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "engine/form_state.h"
#include "engine/link_rewrite.h"
#include "engine/tag_tools.h"
#include "language/run.h"
#include "settings/config.h"

namespace {

// Frees a value the filling read unless a variable owns it.
class ReadValue {
 public:
  explicit ReadValue(Data* data) : data_(data) {}
  ~ReadValue() { DataFreeIfNecessary(data_); }
  // Two guards on one value would both release it, so copying is ruled out.
  ReadValue(const ReadValue&) = delete;
  ReadValue& operator=(const ReadValue&) = delete;
  const Data* get() const { return data_; }
  // The reference points into the held value and must not outlive the guard.
  const std::string& first() const { return data_->first(); }

 private:
  Data* data_;
};

// The defaults matter for a name without an index, where ParseNameString leaves col and row
// untouched.
struct FieldName {
  std::string name;  // without its index part
  bool indexed = false;
  long col = 1;
  long row = 1;
};

[[noreturn]] void BadName(const char* format, std::string_view name) {
  exit_message(Fmt(format, FileNameInMessage(name).c_str()));
}

// Checks the field's name, adds it to the form's names and splits off its index part.
FieldName TakeFieldName(EngineState& engine, std::string_view full) {
  // The check ends the run on a bad name, so it comes before the name joins the form's list. The
  // list gets the full name, the variable lookup the short one: "QTY[2,5]" is listed whole, then
  // split into "QTY", column 2, row 5.
  CheckFormVariableName(full);
  AddToVnameList(engine, full);
  FieldName field;
  field.indexed = ParseNameString(full, &field.col, &field.row) != 0;
  field.name = std::string(full.substr(0, full.find('[')));
  return field;
}

// ParseNameString can return LONG_MAX; a plain cast could turn such an index into a small or
// negative one and read another cell.
int ClampIndex(long n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

Data* CellOf(Variables& vars, const FieldName& field, long row) {
  return GetDataIndex(vars, field.name, ClampIndex(field.col), ClampIndex(row));
}

// The value of a text field or text area: the cell it names, or, without an index, the first
// cell outside a form and the row of its turn inside one.
Data* TextFieldValue(Run& run, const FieldName& field) {
  if (field.indexed) return CellOf(run.vars, field, field.row);
  FormStore* store = CurrentFormStore(*run.engine);
  // Asking for the turn also counts it, so call this once per tag. The third unindexed field of a
  // name shows row 3, matching FormDecoding, which stores repeated posted fields as successive
  // rows.
  long row = store ? store->repeated_variable_value(field.name) : 1;
  return GetDataIndex(run.vars, field.name, 1, ClampIndex(row));
}

bool AnyCellEquals(std::string_view w, const std::vector<std::string>& cells) {
  for (const std::string& cell : cells)
    if (mystrcasecmp(cell, w) == 0) return true;
  return false;
}

// Character references for a filled value: & < > always; in a VALUE attribute also both
// quotes, so that the value cannot leave the attribute whichever quotes the page used.
std::string FilledText(std::string_view text, bool in_attribute) {
  // One pass over the source: references already written are not scanned again, so their own
  // ampersands are not escaped twice.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (in_attribute && c == '"') out += "&quot;";
    else if (in_attribute && c == '\'') out += "&#39;";
    else out += c;
  }
  return out;
}

// The flag, not an empty result, tells the caller that the attribute is missing.
std::string AttributeValue(EngineState& engine, const TagContext& tag, std::string_view name, bool* found) {
  FoundValue value;
  *found = findval(engine, name, tag.after_name, &value) != 0;
  return *found ? value.value : std::string();
}

// The comparison text of a checkbox or radio button: its VALUE, else its NAME without index.
std::string ButtonText(EngineState& engine, const TagContext& tag, std::string_view full_name) {
  // A button named "FRUIT[1,2]" without VALUE is compared as "FRUIT".
  bool has = false;
  std::string value = AttributeValue(engine, tag, "VALUE", &has);
  return has ? value : std::string(full_name.substr(0, full_name.find('[')));
}

// 1 when the tag's last word ends in `word` (any case); its first and last position.
int FindLastWord(EngineState& engine, const TagContext& tag, std::string_view word, long* vbeg, long* vend) {
  const ScanText& istring = engine.copy.istring;
  // tag.end is the position of the '>'. With '>' at 30, a blank at 29 and CHECKED at 22 to 28, k
  // stops at 28 and first is 28 - 7 + 1 = 22.
  long k = tag.end - 1;
  while (k > tag.cbeg && IsTagSpace(istring[k])) --k;
  long first = k - static_cast<long>(word.size()) + 1;
  if (first <= tag.cbeg) return 0;
  if (!EqualsIgnoreCase(istring.Slice(first, k + 1), word)) return 0;
  *vbeg = first;
  *vend = k;
  return 1;
}

// Marks or unmarks the tag: removes a final `word` or adds `addition` before the '>'.
int SetMark(EngineState& engine, const TagContext& tag, bool marked, std::string_view word, std::string_view addition,
            long* cout) {
  long vbeg = 0, vend = 0;
  bool has = FindLastWord(engine, tag, word, &vbeg, &vend) != 0;
  // The variable overrides the page's default: a mark the page wrote is removed when the value
  // does not match, and a tag already in the right state is copied unchanged.
  if (marked == has) return kPlainCopy;
  if (has) {
    repstring(engine, tag.cbeg, vbeg, vend, "");
  } else {
    // No range is replaced here, and the additions passed in bring their own closing '>'.
    repstring(engine, tag.cbeg, 0, 0, addition);
  }
  *cout = tag.end;
  return 2;
}

int FillTextInput(Run& run, const TagContext& tag, std::string_view full_name, long* cout) {
  EngineState& engine = *run.engine;
  // The name is taken before the value is looked at, so the field is listed for posting even when
  // the tag stays as written.
  FieldName field = TakeFieldName(engine, full_name);
  ReadValue value(TextFieldValue(run, field));
  if (value.first() == "ERROR") return kPlainCopy;
  std::string text = FilledText(value.first(), true);
  FoundValue found;
  if (findval(engine, "VALUE", tag.after_name, &found)) {
    // Quotes already in the page are kept; an unquoted value gets a pair, since a blank in the new
    // text would otherwise end the attribute.
    repstring(engine, tag.cbeg, found.vbeg, found.vend, found.quote ? text : "\"" + text + "\"");
  } else {
    repstring(engine, tag.cbeg, 0, 0, " VALUE=\"" + text + "\">");
  }
  *cout = tag.end;
  return 2;
}

int FillCheckbox(Run& run, const TagContext& tag, std::string_view full_name, long* cout) {
  EngineState& engine = *run.engine;
  FieldName field = TakeFieldName(engine, full_name);
  Data* data = nullptr;
  if (field.indexed) {
    // A browser posts nothing for an unticked box, so cell checkboxes are recorded by full name,
    // apart from the ordinary fields.
    AddIndexCheckbox(engine, full_name);
    data = CellOf(run.vars, field, field.row);
  } else {
    data = GetData(run.vars, field.name);
    if (FormStore* store = CurrentFormStore(engine)) {
      // The turn is counted but its row ignored: a checkbox is compared with the variable's whole
      // table, not with one row.
      store->repeated_variable_value(field.name);
      store->var_is_checkbox(field.name);
    }
  }
  ReadValue value(data);
  // Unlike text fields and radio buttons, "ERROR" has no early return here: it is compared like
  // other text, so a box the page checked normally loses its mark when the variable is missing.
  bool checked = valexists(ButtonText(engine, tag, full_name), value.get()) != 0;
  return SetMark(engine, tag, checked, "CHECKED", " checked>", cout);
}

int FillRadio(Run& run, const TagContext& tag, std::string_view full_name, long* cout) {
  EngineState& engine = *run.engine;
  FieldName field = TakeFieldName(engine, full_name);
  // No turn is taken from the store: the buttons of a group share one name and are not successive
  // rows.
  ReadValue value(field.indexed ? CellOf(run.vars, field, field.row) : GetData(run.vars, field.name));
  if (value.first() == "ERROR") return kPlainCopy;
  std::string w = ButtonText(engine, tag, full_name);
  // Inside a form an unindexed button may match any cell, ignoring case. Otherwise only the first
  // cell counts and case matters: "Yes" does not match "yes".
  bool checked = (CurrentFormStore(engine) && !field.indexed) ? valexists(w, value.get()) != 0 : value.first() == w;
  return SetMark(engine, tag, checked, "CHECKED", " checked>", cout);
}

// The text that follows the tag in the page: leading white space skipped, up to the first
// '<', NUL or line feed, trailing white space removed.
std::string TextAfter(std::string_view text) {
  std::size_t k = 0;
  while (k < text.size() && IsTagSpace(text[k])) ++k;
  std::size_t e = k;
  while (e < text.size() && text[e] != '<' && text[e] != '\0' && text[e] != '\n') ++e;
  while (e > k && IsTagSpace(text[e - 1])) --e;
  return std::string(text.substr(k, e - k));
}

}  // namespace

void CheckFormVariableName(std::string_view valuestring) {
  // The index part is cut off first, since brackets and commas are no part of the variable's name.
  if (!VarTableNameOK(valuestring.substr(0, valuestring.find('['))))
    BadName("Bad Variable name in form: %s", valuestring);
}

// Returns 0 for a name without '[' and leaves col and row alone; "A[3]" gives column 3, row 1, and
// "A[3,4]" column 3, row 4. A malformed index ends the run.
int ParseNameString(std::string_view valuestring, long* col, long* row) {
  std::size_t open = valuestring.find('[');
  if (open == std::string_view::npos) return 0;
  std::size_t close = valuestring.find(']', open);
  // Looks up to the ']', or to the end when there is none, before parsing, so that a blank gets
  // its own message.
  for (char c : valuestring.substr(open, close == std::string_view::npos ? std::string_view::npos : close - open))
    if (IsTagSpace(c)) exit_message("No Spaces Allowed Inside Indicies In Forms");
  std::size_t k = open + 1;
  auto number = [&](long* out) {
    if (k >= valuestring.size() || !IsAsciiDigit(static_cast<unsigned char>(valuestring[k])))
      BadName("%s is not a correct name.", valuestring);
    // Saturates instead of overflowing: past (LONG_MAX - 9) / 10 another digit might not fit, so n
    // becomes LONG_MAX and stays there for the remaining digits.
    long n = 0;
    for (; k < valuestring.size() && IsAsciiDigit(static_cast<unsigned char>(valuestring[k])); ++k)
      n = n > (LONG_MAX - 9) / 10 ? LONG_MAX : n * 10 + (valuestring[k] - '0');
    *out = n;
  };
  number(col);
  *row = 1;
  if (k < valuestring.size() && valuestring[k] == ',') {
    ++k;
    number(row);
  }
  // Catches a missing bracket as well as a third number: "A[3" and "A[3,4,5]" both end here.
  if (k >= valuestring.size() || valuestring[k] != ']') BadName("%s is not a correct name.", valuestring);
  return 1;
}

int valexists(std::string_view searchval, const Data* value) {
  if (!value || value->type != DATA_TEXT) return 0;
  // The table may have more positions than stored texts; the rest count as empty cells, so an
  // empty search text can match them.
  for (int i = 0; i < value->rows * value->cols; ++i) {
    const std::string& cell = static_cast<std::size_t>(i) < value->text.size()
                                  ? value->text[static_cast<std::size_t>(i)]
                                  : Data::empty_cell();
    if (mystrcasecmp(cell, searchval) == 0) return 1;
  }
  return 0;
}

int FillInputTag(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  bool has_type = false, has_name = false;
  std::string type = AttributeValue(engine, tag, "TYPE", &has_type);
  std::string name = AttributeValue(engine, tag, "NAME", &has_name);
  // A missing TYPE means a text field, as in HTML. Without a NAME there is no variable to read and
  // nothing to list.
  if (!has_type || EqualsIgnoreCase(type, "text") || EqualsIgnoreCase(type, "password") ||
      EqualsIgnoreCase(type, "hidden") || EqualsIgnoreCase(type, "file"))
    return has_name ? FillTextInput(run, tag, name, cout) : kPlainCopy;
  if (EqualsIgnoreCase(type, "checkbox")) return has_name ? FillCheckbox(run, tag, name, cout) : kPlainCopy;
  if (EqualsIgnoreCase(type, "radio")) return has_name ? FillRadio(run, tag, name, cout) : kPlainCopy;
  if (EqualsIgnoreCase(type, "image")) {
    if (has_name) {
      CheckFormVariableName(name);
      // A browser posts the click position of an image button as two fields, name.x and name.y, so
      // these are listed instead of the name itself.
      AddToVnameList(engine, name + ".x");
      AddToVnameList(engine, name + ".y");
    }
    return RewriteInputImageSource(run, tag, cout);
  }
  if (EqualsIgnoreCase(type, "submit") && has_name) {
    CheckFormVariableName(name);
    AddToVnameList(engine, name);
  }
  // A named submit button was only listed above and is copied unchanged; a nameless one may become
  // a sub-application button.
  if (EqualsIgnoreCase(type, "submit") && !has_name) return MintKudButton(run, tag, cout);
  return kPlainCopy;
}

int FillTextareaTag(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  bool has_name = false;
  std::string name = AttributeValue(engine, tag, "NAME", &has_name);
  if (!has_name) return kPlainCopy;
  FieldName field = TakeFieldName(engine, name);
  ReadValue value(TextFieldValue(run, field));
  // Without its variable the text area stays as the page wrote it.
  if (value.first() == "ERROR") return kPlainCopy;
  // Set only after the "ERROR" return, so that a text area without its variable keeps the page's
  // own body.
  engine.copy.intextarea = true;
  std::string& commandbuffer = engine.copy.commandbuffer;
  // The slice stops before the '>', which is therefore added back ahead of the value.
  commandbuffer.assign(engine.copy.istring.Slice(tag.cbeg, tag.end));
  commandbuffer += '>';
  // A browser drops one line end right after the tag: a value that begins with one gets a line
  // feed before it, so that what is posted back is the value.
  const std::string& text = value.first();
  if (!text.empty() && (text[0] == '\n' || text[0] == '\r')) commandbuffer += '\n';
  commandbuffer += FilledText(text, false);
  *cout = tag.end;
  return 2;
}

int EndTextareaTag(Run& run, const TagContext&, long*) {
  run.engine->copy.intextarea = false;
  return kPlainCopy;
}

int FillSelectTag(Run& run, const TagContext& tag, long*) {
  EngineState& engine = *run.engine;
  bool has_name = false;
  std::string name = AttributeValue(engine, tag, "NAME", &has_name);
  if (!has_name) return kPlainCopy;
  FieldName field = TakeFieldName(engine, name);
  FoundValue multiple;
  std::vector<std::string>& select_cells = engine.forms.select_cells;
  // Drops the cells of an earlier SELECT, which stay in place after its end tag.
  select_cells.clear();
  FormStore* store = CurrentFormStore(engine);
  if (field.indexed) {
    ReadValue value(CellOf(run.vars, field, field.row));
    // The text is copied into select_cells because the guard may free the value at the end of this
    // block.
    select_cells.push_back(value.first());
  } else if (!findval(engine, "MULTIPLE", tag.after_name, &multiple)) {
    // A single-choice list shows one row, that of its turn in the form; with MULTIPLE the whole
    // variable is taken, since several options may be selected.
    long row = 1;
    if (store) {
      row = store->repeated_variable_value(field.name);
      store->var_is_checkbox(field.name);
    }
    ReadValue value(GetDataIndex(run.vars, field.name, 1, ClampIndex(row)));
    select_cells.push_back(value.first());
  } else {
    ReadValue value(GetData(run.vars, field.name));
    const Data* data = value.get();
    for (int i = 0; i < data->rows * data->cols; ++i)
      select_cells.push_back(static_cast<std::size_t>(i) < data->text.size() ? data->text[static_cast<std::size_t>(i)]
                                                                             : std::string());
    if (store) {
      store->repeated_variable_value(field.name);
      store->var_is_checkbox(field.name);
    }
  }
  engine.forms.inselectbox = true;
  return kPlainCopy;
}

int FillOptionTag(Run& run, const TagContext& tag, long* cout) {
  EngineState& engine = *run.engine;
  if (!engine.forms.inselectbox) return kPlainCopy;
  bool has_value = false;
  std::string w = AttributeValue(engine, tag, "VALUE", &has_value);
  // An option without VALUE posts its visible text, so that text is compared.
  if (!has_value) w = TextAfter(TextAfterTag(engine));
  return SetMark(engine, tag, AnyCellEquals(w, engine.forms.select_cells), "SELECTED", " selected>", cout);
}

int EndSelectTag(Run& run, const TagContext&, long*) {
  // Only the flag ends the matching; the cells stay until the next named SELECT or
  // ReleaseFormFillValues.
  run.engine->forms.inselectbox = false;
  return kPlainCopy;
}

// Leaves inselectbox alone: if a SELECT were still open, its later options would match nothing and
// lose their marks.
void ReleaseFormFillValues(EngineState& engine) { engine.forms.select_cells.clear(); }
