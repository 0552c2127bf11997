// Interim stand-ins; see interim_deps.h.
#include "core/interim_deps.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "core/errors.h"
#include "core/mystring.h"

// ---------------------------------------------------------------- variables and scopes

namespace {

// Owns one level of variables and functions. Each Data in vars was marked with DataSetVarPointer
// when Assign stored it, so the destructor gives back exactly one hold per entry; the functions go
// with their unique_ptr.
struct Scope {
  std::unordered_map<std::string, Data*> vars;
  std::unordered_map<std::string, std::unique_ptr<Function>> functions;
  ~Scope() {
    for (auto& [name, data] : vars) DataUnsetVarPointer(data, "Scope");
  }
};

std::vector<std::unique_ptr<Scope>> scopes;  // back() is the innermost; front() the global one

// Turns a name as written into the key used in the maps. A leading '@' means indirection: if X
// holds "total", "@x" gives "TOTAL". X is looked up in the innermost scope first and then in the
// global one, and the result is empty when it is unset. Only one level is followed, so a value
// that itself starts with '@' comes back as plain text.
std::string UpperName(std::string_view name) {
  std::string upper = GetUpperString(name);
  if (!upper.empty() && upper[0] == '@') {
    std::string target = "";
    auto* scope = scopes.empty() ? nullptr : scopes.front().get();
    std::string inner = upper.substr(1);
    if (scope) {
      if (!scopes.empty() && scopes.back()->vars.count(inner)) scope = scopes.back().get();
      auto it = scope->vars.find(inner);
      if (it != scope->vars.end()) target = GetUpperString(it->second->first());
    }
    return target;
  }
  return upper;
}

// Only two scopes are ever considered: the innermost if it already holds the name, otherwise the
// global one. Scopes in between are not seen, and writing a name that is not local therefore
// creates or changes a global. Null means that no scope has been pushed.
Scope* SelectScope(const std::string& name) {
  if (scopes.empty()) return nullptr;
  if (scopes.back()->vars.count(name)) return scopes.back().get();
  return scopes.front().get();
}

void Assign(Scope* scope, const std::string& name, Data* newdata) {
  auto it = scope->vars.find(name);
  // Storing a variable's own value back must stop here; further down it would be copied and the
  // original released while the caller may still use it.
  if (it != scope->vars.end() && it->second == newdata) return;
  // A value with variablepointer set is copied, so that two variables do not end up sharing one
  // Data and a later change or release of one leaves the other alone.
  if (newdata->variablepointer) newdata = DataCopy(newdata);
  DataSetVarPointer(newdata);
  if (it != scope->vars.end()) {
    Data* old = it->second;
    it->second = newdata;
    DataUnsetVarPointer(old, "Assign");
  } else {
    scope->vars.emplace(name, newdata);
  }
}

// Accepts spaces, a sign, digits with an optional point, an exponent and trailing spaces, and
// nothing else. The scan runs before strtod so that forms strtod would take, such as hex, "inf"
// and "nan", are refused. "5." and ".5" pass; "." and empty text fail. Use *out only when the
// result is true.
bool ParseNumber(const std::string& text, double* out) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  std::size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < n && IsAsciiDigit(text[i])) { ++i; digits = true; }
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsAsciiDigit(text[i])) { ++i; digits = true; }
  }
  if (!digits) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
    // The exponent is consumed only if a digit follows. For "1e" the scan stays at the 'e', and
    // the check for leftover text then rejects the whole string.
    if (e < n && IsAsciiDigit(text[e])) {
      while (e < n && IsAsciiDigit(text[e])) ++e;
      i = e;
    }
  }
  std::size_t end = i;
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return false;
  *out = std::strtod(text.substr(start, end - start).c_str(), nullptr);
  // A well-formed number too large for a double, such as "1e999", becomes infinity in strtod and
  // is refused here.
  return std::isfinite(*out);
}

// The match is exact and case-sensitive, so "false", "0.0" and empty text all count as true.
bool IsTrueText(const std::string& s) { return s != "FALSE" && s != "0" && s != "ERROR"; }

Data* Number(double value) { return DataSetNumber(DataCreateText(), value, "interim"); }

// Converts a one-cell, 1-based index to the 0-based one that cell() and DataPutIndex take here:
// "3" gives 2 and "2.0" gives 1, while "0", "1.5", a table or null fail. The upper limit keeps the
// cast within int; whether the table has that row or column is left to the caller.
bool IndexOf(const Data* d, int* out) {
  double v;
  if (!d || d->rows * d->cols != 1 || !ParseNumber(d->first(), &v)) return false;
  if (v < 1 || v > 2147483647.0 || v != std::floor(v)) return false;
  *out = static_cast<int>(v) - 1;
  return true;
}

}  // namespace

// Returns the stored Data itself, not a copy, so it stays valid only until the variable is
// reassigned or its scope goes. A missing variable gives a new error Data instead of null, and
// callers here pass either kind to DataFreeIfNecessary.
Data* GetData(std::string_view varname, const char* debug) {
  std::string name = UpperName(varname);
  Scope* scope = SelectScope(name);
  if (!scope) return DataCreateError(debug);
  auto it = scope->vars.find(name);
  if (it == scope->vars.end() || it->second->type != DATA_TEXT) return DataCreateError(debug);
  return it->second;
}

void PutData(std::string_view varname, Data* newdata) {
  std::string name = UpperName(varname);
  Scope* scope = SelectScope(name);
  if (scope && !name.empty()) Assign(scope, name, newdata);
}

// Skips SelectScope and writes to the innermost scope, which is what makes a name local: from then
// on GetData and PutData find it there before the global one. An '@' is not resolved here.
void PutDataLocal(std::string_view varname, Data* newdata) {
  if (scopes.empty()) return;
  Assign(scopes.back().get(), GetUpperString(varname), newdata);
}

Data* GetDataFromDataIndicies(std::string_view varname, Data* whichcolumn, Data* whichrow) {
  int c, r;
  if (!IndexOf(whichcolumn, &c) || !IndexOf(whichrow, &r)) return DataCreateError("GetDataFromDataIndicies");
  Data* value = GetData(varname, "GetDataFromDataIndicies");
  // The cell's text goes into a new Data before the table is released, so the result does not
  // depend on the variable.
  Data* cell = DataCreateString(value->cell(c, r), "GetDataFromDataIndicies");
  DataFreeIfNecessary(value, "GetDataFromDataIndicies");
  return cell;
}

// Adds by way of Plus, so a value that is not a number is extended as text: "AB" with step "1"
// becomes "AB1". The old value is finished with before PutData, which releases it, and the
// variable is read again so that the caller gets what is now stored.
Data* VarTableIncVar(std::string_view varname, Data* step) {
  Data* value = GetData(varname, "VarTableIncVar");
  Data* sum = Plus(value, step);
  DataFreeIfNecessary(value, "VarTableIncVar");
  PutData(varname, sum);
  return GetData(varname, "VarTableIncVar");
}

Data* VarTableIncVarIndex(std::string_view varname, Data* columnindex, Data* rowindex, Data* step) {
  int c, r;
  if (!IndexOf(columnindex, &c) || !IndexOf(rowindex, &r)) return DataCreateError("VarTableIncVarIndex");
  Data* value = GetData(varname, "VarTableIncVarIndex");
  Data* cell = DataCreateString(value->cell(c, r), "VarTableIncVarIndex");
  Data* sum = Plus(cell, step);
  DataFreeIfNecessary(cell, "VarTableIncVarIndex");
  // The change is made in a copy that PutData then swaps in, so the stored table is not altered in
  // place. The returned sum is a separate Data, not part of the table.
  Data* table = DataCopy(value);
  DataFreeIfNecessary(value, "VarTableIncVarIndex");
  DataPutIndex(table, c, r, sum->first(), "VarTableIncVarIndex");
  PutData(varname, table);
  return sum;
}

// Allows 1 to 99 characters: an optional '@', then a letter or '#', then letters, digits, '_' or
// '.'. "@#a.1" passes; "@" alone and "1A" fail.
int VarTableNameOK(std::string_view varname) {
  if (varname.empty() || varname.size() >= 100) return 0;
  std::size_t i = varname[0] == '@' ? 1 : 0;
  if (i >= varname.size() || !(IsAsciiAlpha(varname[i]) || varname[i] == '#')) return 0;
  for (++i; i < varname.size(); ++i)
    if (!(IsAsciiAlnum(varname[i]) || varname[i] == '_' || varname[i] == '.')) return 0;
  return 1;
}

// The first push creates the global scope, which also holds the functions, so it must come before
// any variable or function is stored. Popping destroys the scope and releases its variables.
void PushVariableTable() { scopes.push_back(std::make_unique<Scope>()); }
void PopVariableTable() {
  if (!scopes.empty()) scopes.pop_back();
}
void FreeAllVariableTables() { scopes.clear(); }

// Each list gives one name per row, read from its first column. The function's own name is
// upper-cased to match the lookup in GetFunction, while parameter and local names keep their
// spelling. The caller owns the result until PutFunction stores it.
Function* FunctionCreate(std::string_view name, Data* params, Data* locals, std::string_view code) {
  auto* f = new Function();
  f->name = GetUpperString(name);
  for (Data* list : {params, locals}) {
    std::vector<std::string>& names = list == params ? f->paramlist : f->locallist;
    // A null list or a single empty cell means no names; without this test the empty cell would
    // count as one parameter with an empty name.
    if (!list || (list->rows * list->cols == 1 && list->first().empty())) continue;
    for (int r = 0; r < list->rows; ++r) names.push_back(list->cell(0, r));
  }
  f->paramnum = static_cast<int>(f->paramlist.size());
  f->localnum = static_cast<int>(f->locallist.size());
  f->code.assign(code);
  return f;
}

// Stores into the global scope whatever the current depth, and takes ownership. A function of the
// same name is deleted, so pointers to it from GetFunction become invalid.
void PutFunction(Function* function) {
  if (scopes.empty()) return;
  scopes.front()->functions[function->name].reset(function);
}

Function* GetFunction(std::string_view name) {
  if (scopes.empty()) return nullptr;
  auto it = scopes.front()->functions.find(GetUpperString(name));
  return it == scopes.front()->functions.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------- operators

namespace {

// Shared by Minus, Mult and Div. Text that is not a number gives an error Data, and so does an op
// that returns false, in which case z is never read.
template <typename Op>
Data* Arith(Data* a, Data* b, Op op) {
  double x, y;
  if (!ParseNumber(a->first(), &x) || !ParseNumber(b->first(), &y)) return DataCreateError("Arith");
  double z;
  if (!op(x, y, &z)) return DataCreateError("Arith");
  return Number(z);
}

// -1, 0, 1: numerically when both are numbers, else as text ignoring case.
int Compare(Data* a, Data* b) {
  double x, y;
  // "10" is greater than "9" as a number, but "10" is less than "9a", because one side that is not
  // a number makes the whole comparison textual.
  if (ParseNumber(a->first(), &x) && ParseNumber(b->first(), &y)) return x < y ? -1 : (x > y ? 1 : 0);
  int c = mystrcasecmp(a->first(), b->first());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(GetUpperString(text));
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Tests each word of b against a, upper-cased on both sides. The predicate gets a's words, a's
// whole text and the word from b, and uses what it needs. With a "red green" and b "Green blue",
// any-equal is true and all-equal is false.
template <typename Pred>
Data* WordCompare(Data* a, Data* b, bool all, Pred pred) {
  std::vector<std::string> right = WordsOf(b->first());
  std::vector<std::string> left = WordsOf(a->first());
  std::string lefttext = GetUpperString(a->first());
  bool any = false, every = true;
  for (const auto& r : right) {
    bool hit = pred(left, lefttext, r);
    any = any || hit;
    every = every && hit;
  }
  // The flag for "all" starts as true, so without the extra test a b without words would match
  // everything.
  return DataCreateBool(all ? (every && !right.empty()) : any);
}

}  // namespace

// Unlike the other arithmetic, this falls back to joining the texts: "2" and "3" give 5, "2" and
// "x" give "2x".
Data* Plus(Data* a, Data* b) {
  double x, y;
  if (ParseNumber(a->first(), &x) && ParseNumber(b->first(), &y)) return Number(x + y);
  return DataCreateString(a->first() + b->first(), "Plus");
}
Data* Minus(Data* a, Data* b) {
  return Arith(a, b, [](double x, double y, double* z) { *z = x - y; return true; });
}
Data* Mult(Data* a, Data* b) {
  return Arith(a, b, [](double x, double y, double* z) { *z = x * y; return true; });
}
Data* Div(Data* a, Data* b) {
  return Arith(a, b, [](double x, double y, double* z) {
    // Refusing a zero divisor makes Arith return an error Data, so no infinity or NaN is stored.
    if (y == 0) return false;
    *z = x / y;
    return true;
  });
}
// This and the next five rest on Compare, so "1.0" equals "1" and "abc" equals "ABC".
Data* Equal(Data* a, Data* b) { return DataCreateBool(Compare(a, b) == 0); }
Data* NotEqual(Data* a, Data* b) { return DataCreateBool(Compare(a, b) != 0); }
Data* GreatrTh(Data* a, Data* b) { return DataCreateBool(Compare(a, b) > 0); }
Data* GThEqual(Data* a, Data* b) { return DataCreateBool(Compare(a, b) >= 0); }
Data* LessTh(Data* a, Data* b) { return DataCreateBool(Compare(a, b) < 0); }
Data* LThEqual(Data* a, Data* b) { return DataCreateBool(Compare(a, b) <= 0); }
// Searching backwards from position 0 can match only at the start, so this is a prefix test. An
// empty b is a prefix of anything, even of empty text, whereas CmpAny is false when a is empty.
Data* CmpBegin(Data* a, Data* b) {
  return DataCreateBool(GetUpperString(a->first()).rfind(GetUpperString(b->first()), 0) == 0);
}
Data* CmpAny(Data* a, Data* b) { return DataCreateBool(mycasestrstr(a->first(), b->first()) != std::string::npos); }
static bool HasWord(const std::vector<std::string>& left, const std::string& w) {
  for (const auto& l : left)
    if (l == w) return true;
  return false;
}
static bool BeginsWord(const std::vector<std::string>& left, const std::string& w) {
  for (const auto& l : left)
    if (l.rfind(w, 0) == 0) return true;
  return false;
}
Data* CmpAnyEqual(Data* a, Data* b) {
  return WordCompare(a, b, false, [](auto& l, auto&, auto& r) { return HasWord(l, r); });
}
Data* CmpAllEqual(Data* a, Data* b) {
  return WordCompare(a, b, true, [](auto& l, auto&, auto& r) { return HasWord(l, r); });
}
Data* CmpAnyBegin(Data* a, Data* b) {
  return WordCompare(a, b, false, [](auto& l, auto&, auto& r) { return BeginsWord(l, r); });
}
Data* CmpAllBegin(Data* a, Data* b) {
  return WordCompare(a, b, true, [](auto& l, auto&, auto& r) { return BeginsWord(l, r); });
}
// Looks in a's whole text, not word by word. As b's words contain no whitespace, a hit still lies
// within one word: "ree" is found in "green".
Data* CmpAnySubstring(Data* a, Data* b) {
  return WordCompare(a, b, false, [](auto&, auto& t, auto& r) { return t.find(r) != std::string::npos; });
}
Data* CmpAllSubstring(Data* a, Data* b) {
  return WordCompare(a, b, true, [](auto&, auto& t, auto& r) { return t.find(r) != std::string::npos; });
}
Data* Or(Data* a, Data* b) { return DataCreateBool(IsTrueText(a->first()) || IsTrueText(b->first())); }
Data* And(Data* a, Data* b) { return DataCreateBool(IsTrueText(a->first()) && IsTrueText(b->first())); }
// Judges the value, not the spelling: "3.0" and "1e3" are integers. The && keeps x from being read
// when parsing failed.
Data* IsInt(Data* a) {
  double x;
  return DataCreateBool(ParseNumber(a->first(), &x) && x == std::floor(x));
}
Data* IsNumber(Data* a) {
  double x;
  return DataCreateBool(ParseNumber(a->first(), &x));
}
Data* NumRows(Data* a) { return Number(a->rows); }
Data* NumCols(Data* a) { return Number(a->cols); }
Data* Row(Data* table, Data* whichrow) {
  int r;
  if (!IndexOf(whichrow, &r) || r >= table->rows) return DataCreateError("Row");
  // DataToSubDataNew is given 1-based, inclusive bounds, columns before rows, so the 0-based index
  // goes back up by one.
  return DataToSubDataNew(table, 1, table->cols, r + 1, r + 1);
}
Data* Column(Data* table, Data* whichcolumn) {
  int c;
  if (!IndexOf(whichcolumn, &c) || c >= table->cols) return DataCreateError("Column");
  return DataToSubDataNew(table, c + 1, c + 1, 1, table->rows);
}
Data* PutItem(Data* table, Data* whichcolumn, Data* whichrow, Data* value) {
  int c, r;
  if (!IndexOf(whichcolumn, &c) || !IndexOf(whichrow, &r)) return DataCreateError("PutItem");
  // A locked table is copied first, but an unlocked one is changed in place and returned. The
  // result may therefore be the same pointer as the argument, and must not be released twice.
  Data* out = DataIsLocked(table) ? DataCopy(table) : table;
  DataPutIndex(out, c, r, value->first(), "PutItem");
  return out;
}

// Sets one cell of a named variable. Bad input ends the run through exit_message with a specific
// text, where PutItem would return an error Data.
void PutItemDirect(std::string_view varname, Data* whichcolumn, Data* whichrow, Data* value) {
  std::string name(varname);
  if (whichcolumn->rows * whichcolumn->cols != 1 || whichrow->rows * whichrow->cols != 1) {
    ErrmsgPrintf("Cannot Use a Table As An Index to %s", name.c_str());
    exit_message(errmsg);
  }
  if (value->rows * value->cols != 1) {
    ErrmsgPrintf("Cannot Put a Table into %s", name.c_str());
    exit_message(errmsg);
  }
  double index[2];
  Data* which[2] = {whichcolumn, whichrow};
  // Both indexes are parsed before either is range-checked, so with column "0" and row "x" the
  // message is about the row.
  for (int k = 0; k < 2; ++k) {
    const std::string& text = which[k]->first();
    if (!ParseNumber(text, &index[k])) {
      ErrmsgPrintf("Index %s to Variable Name %s is Invalid - PutItemDirect %s->holds.text[0]", text.c_str(),
                   name.c_str(), k == 0 ? "whichcolumn" : "whichrow");
      exit_message(errmsg);
    }
  }
  for (int k = 0; k < 2; ++k) {
    if (index[k] < 1 || index[k] != std::floor(index[k])) {
      ErrmsgPrintf("Index %f to Variable Name %s is not a positive integer", index[k], name.c_str());
      exit_message(errmsg);
    }
    // Checked while the index is still a double, before the casts to int further down.
    if (index[k] > (k == 0 ? kMaxCols : kMaxRows)) {
      ErrmsgPrintf("Index %f to Variable Name %s is Too Big", index[k], name.c_str());
      exit_message(errmsg);
    }
  }
  Data* old = GetData(varname, "PutItemDirect");
  Data* table = DataCopy(old);
  DataFreeIfNecessary(old, "PutItemDirect");
  DataPutIndex(table, static_cast<int>(index[0]) - 1, static_cast<int>(index[1]) - 1, value->first(), "PutItemDirect");
  PutData(varname, table);
}

// ---------------------------------------------------------------- configuration and files

std::string pathhtml;
std::string physicalpathpublic;
std::string comconffile;

// Uses the current directory for both roots, or "." if getcwd fails. It has to run before
// constructfilename, which would otherwise build paths on an empty root.
void read_perm_file() {
  char buffer[4096];
  std::string cwd = getcwd(buffer, sizeof buffer) ? buffer : ".";
  pathhtml = cwd;
  physicalpathpublic = cwd;
}

// Puts the name under pathhtml with a slash between them. A leading slash does not mean the file
// system's root: "/a.txt" and "a.txt" give the same path.
std::string constructfilename(std::string_view name) {
  std::string out = pathhtml;
  if (name.empty() || name[0] != '/') out += '/';
  out.append(name);
  return out;
}

// Without a delimiter the whole file becomes one cell, bytes unchanged. With one, each line
// becomes a row, split at the delimiter's first character only; quotes have no special meaning. A
// newline at the end of the file adds no row.
Data* GetFile(std::string_view filename, std::string_view delimiter) {
  std::ifstream in(constructfilename(filename), std::ios::binary);
  if (!in) return DataCreateError("GetFile");
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  if (delimiter.empty()) return DataCreateString(text, "GetFile");
  Data* table = DataCreateText();
  int row = 0;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The file is read in binary and getline removes only the '\n', so the '\r' of a CRLF ending
    // would otherwise stay in the last column.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int col = 0;
    std::size_t start = 0;
    // Stores the field before testing for the end, so empty fields keep their column: "a,,b" gives
    // three cells, "a," gives two, and an empty line gives one empty cell.
    while (true) {
      std::size_t at = line.find(delimiter[0], start);
      DataPutIndex(table, col++, row, line.substr(start, at == std::string::npos ? std::string::npos : at - start), "GetFile");
      if (at == std::string::npos) break;
      start = at + 1;
    }
    ++row;
  }
  return table;
}

// ---------------------------------------------------------------- links, pushes and system values

Data* GetLink(const char*, const char*, const char*, const char*, const char*, const char*) {
  return DataCreateError("GetLink");
}
Data* do_filepushlink(const char*, const char*, const char*, const char*) { return DataCreateError("do_filepushlink"); }
Data* do_filepush(const char*, const char*) { return DataCreateFalse(); }
Data* do_webpush(const char*, const char*) { return DataCreateError("do_webpush"); }

// A variable that is set but empty gives empty text; only an unset one gives the error.
Data* GetEnv(Data* name) {
  const char* value = ourGetenv(name->first().c_str());
  return value ? DataCreateString(value, "GetEnv") : DataCreateError("GetEnv");
}

Data* FSleep(Data* milliseconds) {
  const std::string& text = milliseconds->first();
  std::size_t i = text.find_first_not_of(' ');
  std::size_t j = text.find_last_not_of(' ');
  // Empty or blank text must leave here, as i and j are then npos and no positions in the text.
  if (i == std::string::npos) return DataCreateError("FSleep");
  long ms = 0;
  for (std::size_t k = i; k <= j; ++k) {
    if (!IsAsciiDigit(text[k])) return DataCreateError("FSleep");
    ms = ms * 10 + (text[k] - '0');
    // Capping at one hour inside the loop stops a long run of digits from overflowing ms, while
    // later characters are still checked. The cap is 3,600,000,000 microseconds, which fits a
    // 32-bit unsigned value.
    if (ms > 3600000) ms = 3600000;
  }
  usleep(static_cast<useconds_t>(ms) * 1000);
  return DataCreateTrue();
}

Data* sys_ls(const char*) { return DataCreateError("sys_ls"); }
