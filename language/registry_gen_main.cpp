// Build-time generator: reads the built-in registry (language/registry.tbl) and the grammar
// (language/grammar.y) and writes the complete bison input with the keyword tokens and the call-form
// rules filled in, the scanner's keyword table, and the call forms that syntax errors name.
//
//   registry_gen registry.tbl grammar.y out_grammar.y out_keywords.inc out_callforms.inc
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Form {
  std::string keyword;
  std::string shape;  // bare, (), (n), (list), (layout)
  int nargs = 0;
  std::vector<std::string> params;
  bool held = false;
  bool r1 = false;
  std::string operation;
  std::string description;  // what the form does, for the reference; may be empty
  std::string comment;      // the text after '#' on the row (an unbound form's future binding)
  std::string section;      // the registry section the row stands in
  int line = 0;
};

struct KeywordRow {
  std::string keyword;
  std::string description;
  std::string section;
  int line = 0;
};

struct Registry {
  std::vector<std::string> includes;
  std::vector<std::string> keywords;          // in first-seen order
  std::map<std::string, std::string> shares;  // keyword -> keyword whose token it uses
  std::vector<KeywordRow> keyword_rows;       // rows without a call form
  std::vector<Form> forms;
  std::map<std::string, std::vector<std::string>> contexts;  // a family's context type -> its parts
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what) {
  std::cerr << file << ":" << line << ": " << what << "\n";
  std::exit(1);
}

std::string TokenName(const std::string& keyword) {
  std::string name = "KW_";
  for (char c : keyword) {
    if (c == '/') name += "END_";
    else name += c;
  }
  return name;
}

// Splits on blanks, keeping a double-quoted run (with its quotes) inside one word.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ' ' || c == '\t')) {
      if (!word.empty()) out.push_back(word);
      word.clear();
      continue;
    }
    if (!quoted && c == '#' && word.empty()) break;
    word += c;
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

std::vector<std::string> SplitParams(const std::string& text, const std::string& file, int line) {
  std::vector<std::string> out;
  if (text == "-") return out;
  std::string item;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  out.push_back(item);
  for (const auto& p : out) {
    bool ok = p == "V" || p == "T" || p == "RUN" ||
              (p.size() > 2 &&
               (p.rfind("K:", 0) == 0 || p.rfind("F:", 0) == 0 || p.rfind("S:", 0) == 0 || p.rfind("C:", 0) == 0));
    if (p.rfind("F:", 0) == 0 && (p.size() < 4 || p[2] != '"' || p.back() != '"')) ok = false;
    if (!ok) Fail(file, line, "bad parameter kind " + p);
  }
  return out;
}

// A row's description opens with the first '"' after a blank (parameter texts such as K:"x"
// follow a ':') and ends with the last '"' of the line; it may hold quotes of its own. What
// follows it may only be a '#' comment. Answers false for a row that ends badly.
bool SplitDescription(std::string& line, std::string* description, std::string* comment) {
  description->clear();
  comment->clear();
  std::size_t open = std::string::npos;
  for (std::size_t i = 1; i < line.size(); ++i)
    if (line[i] == '"' && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
      open = i;
      break;
    }
  std::string tail;
  if (open != std::string::npos) {
    std::size_t close = line.rfind('"');
    if (close == open) return false;
    *description = line.substr(open + 1, close - open - 1);
    tail = line.substr(close + 1);
    line.resize(open);
  } else if (std::size_t hash = line.find(" #"); hash != std::string::npos) {
    tail = line.substr(hash + 1);
    line.resize(hash);
  }
  std::size_t first = tail.find_first_not_of(" \t");
  if (first == std::string::npos) return true;
  if (tail[first] != '#') return false;
  *comment = tail.substr(first + 1);
  comment->erase(0, comment->find_first_not_of(' '));
  return true;
}

bool ValidKeyword(const std::string& k) {
  if (k.empty()) return false;
  for (std::size_t i = 0; i < k.size(); ++i) {
    char c = k[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c == '/' && i == 0);
    if (!ok) return false;
  }
  return true;
}

Registry ReadRegistry(const std::string& file) {
  std::ifstream in(file);
  if (!in) Fail(file, 0, "cannot read");
  Registry reg;
  std::set<std::string> known;
  std::set<std::string> form_keys;
  std::string line;
  int lineno = 0;
  auto add_keyword = [&](const std::string& k) {
    if (known.insert(k).second) reg.keywords.push_back(k);
  };
  // A comment line after a blank line opens a section: "# Text call forms".
  std::string section;
  bool after_blank = false;
  while (std::getline(in, line)) {
    ++lineno;
    std::string description, comment;
    std::string raw = line;
    std::size_t lead = line.find_first_not_of(" \t");
    bool plain_row = lead != std::string::npos && line[lead] != '#' && line.compare(lead, 7, "include") != 0;
    if (plain_row && !SplitDescription(line, &description, &comment)) Fail(file, lineno, "text after the description");
    std::vector<std::string> w = Words(line);
    if (w.empty()) {
      line = raw;
      std::size_t first = line.find_first_not_of(" \t");
      bool blank = first == std::string::npos;
      if (!blank && after_blank && line[first] == '#') {
        section = line.substr(first + 1);
        section.erase(0, section.find_first_not_of(' '));
        std::size_t paren = section.find(" (");
        if (paren != std::string::npos) section.resize(paren);
      }
      after_blank = blank;
      continue;
    }
    after_blank = false;
    if (w[0] == "include") {
      if (w.size() != 2) Fail(file, lineno, "include takes one header");
      reg.includes.push_back(w[1]);
      continue;
    }
    if (w[0] == "context") {
      if (w.size() != 3) Fail(file, lineno, "context takes a type and its parts");
      std::vector<std::string> parts = SplitParams(w[2], file, lineno);
      for (auto& part : parts) {
        if (part.rfind("S:", 0) != 0) Fail(file, lineno, "a context is made of parts (S:part)");
        // The database part is reached through its accessor, which takes the lock mode.
        part = part == "S:db" ? "DatabasePart(run)" : "run." + part.substr(2);
      }
      if (!reg.contexts.emplace(w[1], parts).second) Fail(file, lineno, "a second context " + w[1]);
      continue;
    }
    if (!ValidKeyword(w[0])) Fail(file, lineno, "bad keyword " + w[0]);
    if (w.size() >= 2 && w[1] == "keyword") {
      KeywordRow row{w[0], description, section, lineno};
      if (w.size() > 3) Fail(file, lineno, "keyword rows take at most one shared keyword");
      reg.keyword_rows.push_back(row);
      add_keyword(w[0]);
      if (w.size() == 3) reg.shares[w[0]] = w[2];
      continue;
    }
    if (w.size() != 6) Fail(file, lineno, "a call form has 6 columns and an optional description");
    Form f;
    f.keyword = w[0];
    f.shape = w[1];
    f.line = lineno;
    f.params = SplitParams(w[2], file, lineno);
    int script_args = 0;
    for (const auto& p : f.params)
      if (p == "V" || p == "T") ++script_args;
    if (f.shape == "bare" || f.shape == "()") {
      f.nargs = 0;
    } else if (f.shape == "(list)") {
      f.nargs = 1;
    } else if (f.shape == "(layout)") {
      f.nargs = 2;
    } else if (f.shape.size() > 2 && f.shape.front() == '(' && f.shape.back() == ')') {
      f.nargs = std::atoi(f.shape.substr(1, f.shape.size() - 2).c_str());
      if (f.nargs <= 0) Fail(file, lineno, "bad shape " + f.shape);
    } else {
      Fail(file, lineno, "bad shape " + f.shape);
    }
    if (script_args != f.nargs) Fail(file, lineno, "parameters do not match the shape's arguments");
    if (w[3] == "held") f.held = true;
    else if (w[3] != "plain") Fail(file, lineno, "mode is plain or held");
    if (w[4] == "R1") f.r1 = true;
    else if (w[4] != "-") Fail(file, lineno, "R1 column is R1 or -");
    if (f.r1) {
      // The first script argument, after the parts of the run the operation takes.
      auto first =
          std::find_if(f.params.begin(), f.params.end(), [](const std::string& p) { return p == "V" || p == "T"; });
      if (first == f.params.end() || *first != "V") Fail(file, lineno, "R1 needs a first value argument");
    }
    if (f.r1 && f.held) Fail(file, lineno, "R1 with held mode is not supported");
    for (const auto& p : f.params)
      if (p.rfind("C:", 0) == 0 && !reg.contexts.count(p.substr(2))) Fail(file, lineno, "unknown context " + p);
    f.operation = w[5];
    f.description = description;
    f.comment = comment;
    f.section = section;
    std::string key = f.keyword + " " + f.shape;
    if (!form_keys.insert(key).second) Fail(file, lineno, "a second form " + key);
    add_keyword(f.keyword);
    reg.forms.push_back(f);
  }
  for (const auto& [k, target] : reg.shares)
    if (!known.count(target) || reg.shares.count(target)) Fail(file, 0, k + " shares an unknown keyword " + target);
  return reg;
}

std::string Numbered(const char* prefix, int n) {
  std::ostringstream s;
  s << prefix << n;
  return s.str();
}

std::string RuleFor(const Registry& reg, const Form& f) {
  std::string tok = TokenName(f.keyword);
  std::ostringstream rule;
  rule << "expr: " << tok;
  std::vector<int> positions;  // $n of each script argument
  if (f.shape == "()") {
    rule << " \"(\" \")\"";
  } else if (f.shape == "(list)") {
    rule << " \"(\" exprlist \")\"";
    positions = {3};
  } else if (f.shape == "(layout)") {
    rule << " \"(\" expr \",\" idxlist \")\"";
    positions = {3, 5};
  } else if (f.shape != "bare") {
    rule << " \"(\"";
    for (int i = 0; i < f.nargs; ++i) {
      rule << (i ? " \",\" expr" : " expr");
      positions.push_back(3 + 2 * i);
    }
    rule << " \")\"";
  }
  rule << "\n    {";
  for (std::size_t i = 0; i < positions.size(); ++i) rule << " Data* a" << i + 1 << " = $" << positions[i] << ";";
  if (f.held)
    for (std::size_t i = 0; i < positions.size(); ++i) rule << " ExprKeep(run.parse, a" << i + 1 << ");";
  int fresh = 0;
  std::vector<std::string> call_args;
  int next_arg = 0;
  for (const auto& p : f.params) {
    if (p == "V") {
      call_args.push_back(Numbered("a", ++next_arg));
    } else if (p == "T") {
      call_args.push_back("CellText(" + Numbered("a", ++next_arg) + ")");
    } else if (p.rfind("K:", 0) == 0) {
      call_args.push_back(p.substr(2));
    } else if (p == "S:db") {
      // The database family is entered through its part's accessor, which takes the lock mode.
      call_args.push_back("DatabasePart(run)");
    } else if (p.rfind("S:", 0) == 0) {
      call_args.push_back("run." + p.substr(2));
    } else if (p.rfind("C:", 0) == 0) {
      std::string made = p.substr(2) + "{";
      const std::vector<std::string>& parts = reg.contexts.at(p.substr(2));
      for (std::size_t i = 0; i < parts.size(); ++i) made += (i ? ", " : "") + parts[i];
      call_args.push_back(made + "}");
    } else if (p == "RUN") {
      call_args.push_back("run");
    } else {
      std::string lit = p.substr(2);
      std::string name = Numbered("f", ++fresh);
      if (lit == "\"\"") rule << " Data* " << name << " = DataCreateText();";
      else rule << " Data* " << name << " = DataCreateString(" << lit << ");";
      call_args.push_back(name);
    }
  }
  rule << "\n      Data* r = " << f.operation << "(";
  for (std::size_t i = 0; i < call_args.size(); ++i) rule << (i ? ", " : "") << call_args[i];
  rule << ");\n     ";
  // The arguments go back through the expression holds; the one the result is passes its hold on.
  for (int i = 1; i <= fresh; ++i) rule << " if (f" << i << " != r) DataFreeIfNecessary(f" << i << ");";
  rule << " $$ = ExprResult(run.parse, r, {";
  for (std::size_t i = 0; i < positions.size(); ++i) rule << (i ? ", " : "") << "a" << i + 1;
  rule << "}); }\n  ;\n";
  return rule.str();
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file, 0, "cannot read");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Replace(std::string& text, const std::string& marker, const std::string& with, const std::string& file) {
  std::size_t at = text.find(marker);
  if (at == std::string::npos) Fail(file, 0, "marker " + marker + " missing");
  text.replace(at, marker.size(), with);
}

// The alternatives of the grammar rule `name`, split at its top-level bars, without comments.
std::vector<std::string> RuleAlternatives(const std::string& grammar, const std::string& name,
                                          const std::string& file) {
  std::size_t at = grammar.find("\n" + name + ":");
  if (at == std::string::npos) Fail(file, 0, "rule " + name + " missing");
  std::vector<std::string> alternatives(1);
  int depth = 0;
  for (std::size_t i = at + name.size() + 2; i < grammar.size(); ++i) {
    char c = grammar[i];
    if (c == '/' && i + 1 < grammar.size() && (grammar[i + 1] == '*' || grammar[i + 1] == '/')) {
      std::size_t end = grammar[i + 1] == '*' ? grammar.find("*/", i + 2) : grammar.find('\n', i + 2);
      if (end == std::string::npos) Fail(file, 0, "unterminated comment in rule " + name);
      i = grammar[i + 1] == '*' ? end + 1 : end - 1;
      continue;
    }
    if (c == '\'' || c == '"') {
      std::size_t end = grammar.find(c, i + 1);
      if (end == std::string::npos) Fail(file, 0, "unterminated quote in rule " + name);
      alternatives.back() += grammar.substr(i, end + 1 - i);
      i = end;
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}') --depth;
    if (depth == 0 && c == ';') {
      for (auto& a : alternatives) {
        std::size_t first = a.find_first_not_of(" \t\n");
        if (first == std::string::npos) Fail(file, 0, "empty alternative in rule " + name);
        a = a.substr(first, a.find_last_not_of(" \t\n") + 1 - first);
      }
      return alternatives;
    }
    if (depth == 0 && c == '|') alternatives.emplace_back();
    else alternatives.back() += c;
  }
  Fail(file, 0, "rule " + name + " has no end");
}

// The alternatives of stmt with stmts in front, for the rule stmts: each $n of an action moves
// up by one.
std::string StatementsAfterFirst(const std::string& grammar, const std::string& file) {
  std::ostringstream rules;
  for (const auto& alternative : RuleAlternatives(grammar, "stmt", file)) {
    std::string shifted;
    std::size_t action = alternative.find('{');
    for (std::size_t i = 0; i < alternative.size(); ++i) {
      bool number = action != std::string::npos && i > action && alternative[i] == '$' && i + 1 < alternative.size() &&
                    std::isdigit(static_cast<unsigned char>(alternative[i + 1]));
      if (!number) {
        shifted += alternative[i];
        continue;
      }
      std::size_t end = i + 1;
      while (end < alternative.size() && std::isdigit(static_cast<unsigned char>(alternative[end]))) ++end;
      shifted += "$" + std::to_string(std::stoi(alternative.substr(i + 1, end - i - 1)) + 1);
      i = end - 1;
    }
    rules << "  | stmts " << shifted << "\n";
  }
  return rules.str();
}

void WriteIfChanged(const std::string& file, const std::string& content) {
  std::ifstream in(file, std::ios::binary);
  if (in) {
    std::ostringstream s;
    s << in.rdbuf();
    if (s.str() == content) return;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) Fail(file, 0, "cannot write");
}

// How the reference writes a form: `LEFT(value, value)`; text arguments are the first cell.
std::string FormSignature(const Form& f) {
  if (f.shape == "bare") return f.keyword;
  if (f.shape == "()") return f.keyword + "()";
  if (f.shape == "(list)") return f.keyword + "(value, ...)";
  if (f.shape == "(layout)") return f.keyword + "(value, index list)";
  std::string s = f.keyword + "(";
  int n = 0;
  for (const auto& p : f.params) {
    if (p != "V" && p != "T") continue;
    s += (n++ ? ", " : "") + std::string(p == "V" ? "value" : "text");
  }
  return s + ")";
}

// The call forms of each keyword that has any, sorted by keyword: their signatures, whether one
// is bare, the counts of arguments in parentheses they take (bit n for n) and the count from
// which a list form takes any.
std::string CallFormsTable(const Registry& reg) {
  std::map<std::string, std::vector<const Form*>> by_keyword;
  for (const auto& f : reg.forms) by_keyword[f.keyword].push_back(&f);
  std::ostringstream table;
  // The texts lie in one block, each ended by a NUL, and the entries hold their offsets: a table
  // without pointers needs no relocation when the program starts.
  std::ostringstream texts;
  std::size_t at = 0;
  auto text = [&](const std::string& t) {
    texts << "    \"" << t << "\\0\"\n";
    std::size_t offset = at;
    at += t.size() + 1;
    return offset;
  };
  table << "constexpr CallFormsEntry kCallForms[] = {\n";
  for (const auto& [keyword, forms] : by_keyword) {
    std::string signatures;
    bool bare = false;
    unsigned long long counts = 0;
    int from = -1;
    for (std::size_t i = 0; i < forms.size(); ++i) {
      const Form& f = *forms[i];
      signatures += (i == 0 ? "" : i + 1 == forms.size() ? " or " : ", ") + FormSignature(f);
      if (f.shape == "bare") bare = true;
      else if (f.shape == "(list)" || f.shape == "(layout)") from = from < 0 ? f.nargs : std::min(from, f.nargs);
      else counts |= 1ull << f.nargs;
    }
    std::size_t keyword_at = text(keyword);
    table << "    {" << keyword_at << ", " << text(signatures) << ", " << (bare ? "true" : "false") << ", " << counts
          << "ull, " << from << "},\n";
  }
  table << "};\n";
  return "// Generated from language/registry.tbl: the call forms of the built-ins, sorted by keyword.\n"
         "constexpr char kCallFormTexts[] =\n" +
         texts.str() + ";\n" + table.str();
}

// The argument names of the call forms, from the side table keyed by keyword and shape:
// "KEYWORD SHAPE name, name, ...". Every form with arguments needs a row, every row a form, and a
// row names as many arguments as its form takes (one for a list form, two for a layout form).
using ArgumentNames = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;

std::size_t NamedArguments(const Form& f) {
  if (f.shape == "(list)") return 1;
  if (f.shape == "(layout)") return 2;
  return static_cast<std::size_t>(f.nargs);
}

// What the table gets wrong goes to `problems`, which the check reports: the build itself goes on,
// writing a form without names as FormSignature does.
ArgumentNames ReadArgumentNames(const std::string& file, const Registry& reg, std::vector<std::string>* problems) {
  std::ifstream in(file);
  if (!in) Fail(file, 0, "cannot read");
  std::map<std::pair<std::string, std::string>, const Form*> forms;
  for (const auto& f : reg.forms)
    if (NamedArguments(f) > 0) forms[{f.keyword, f.shape}] = &f;
  ArgumentNames names;
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    std::istringstream row(line);
    std::string keyword, shape;
    if (!(row >> keyword) || keyword[0] == '#') continue;
    row >> shape;
    std::string at = file + ":" + std::to_string(lineno) + ": " + keyword + " " + shape;
    auto form = forms.find({keyword, shape});
    if (form == forms.end()) {
      problems->push_back(at + " is no call form with arguments");
      continue;
    }
    std::vector<std::string> list;
    std::string name;
    while (std::getline(row >> std::ws, name, ',')) {
      while (!name.empty() && name.back() == ' ') name.pop_back();
      list.push_back(name);
    }
    if (list.size() != NamedArguments(*form->second) || std::count(list.begin(), list.end(), "")) {
      problems->push_back(at + " needs " + std::to_string(NamedArguments(*form->second)) + " names");
      continue;
    }
    if (!names.emplace(form->first, list).second) problems->push_back(at + " is named twice");
  }
  for (const auto& [key, f] : forms)
    if (!names.count(key))
      problems->push_back(file + ": no argument names for " + key.first + " " + key.second + " (registry line " +
                          std::to_string(f->line) + ")");
  return names;
}

// How the reference writes a form with its argument names: `LEFT(text, count)`; an argument read
// as its first cell's text is marked `: text`.
std::string NamedSignature(const Form& f, const ArgumentNames& names) {
  auto found = names.find({f.keyword, f.shape});
  if (found == names.end()) return FormSignature(f);
  const std::vector<std::string>& list = found->second;
  if (f.shape == "(list)") return f.keyword + "(" + list[0] + ", ...)";
  if (f.shape == "(layout)") return f.keyword + "(" + list[0] + ", " + list[1] + ", ...)";
  std::string s = f.keyword + "(";
  std::size_t n = 0;
  for (const auto& p : f.params) {
    if (p != "V" && p != "T") continue;
    s += (n ? ", " : "") + list[n] + (p == "T" ? ": text" : "");
    ++n;
  }
  return s + ")";
}

std::string Cell(std::string text) {
  std::string out;
  for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

// The built-in reference in Markdown, grouped by the registry's sections. Rows that are bound
// but carry no description are listed in `missing`.
std::string Reference(const Registry& reg, const ArgumentNames& names, std::vector<std::string>* missing) {
  std::ostringstream md;
  md << "# Built-in reference\n\n"
        "Every keyword of the page language and every call form of its built-ins, made from the\n"
        "registry (`language/registry.tbl`, the argument names from `language/argument_names.tbl`)\n"
        "by the build; the tests fail when this file differs from what the build makes. An argument\n"
        "is a value (any table) unless marked `: text` (its first cell, as text). `name, ...` takes\n"
        "any number of arguments.\n";
  std::string open;
  for (const auto& k : reg.keyword_rows) {
    if (k.section != open) {
      open = k.section;
      md << "\n## " << open << "\n\n| Keyword | What it does |\n|---|---|\n";
    }
    if (k.description.empty()) missing->push_back(std::to_string(k.line) + ": " + k.keyword);
    md << "| `" << k.keyword << "` | " << Cell(k.description) << " |\n";
  }
  for (const auto& f : reg.forms) {
    if (f.section != open) {
      open = f.section;
      md << "\n## " << open << "\n\n| Form | What it does |\n|---|---|\n";
    }
    std::string text = f.description;
    if (text.empty()) missing->push_back(std::to_string(f.line) + ": " + FormSignature(f));
    if (f.held) text += " (arguments held across the call)";
    md << "| `" << NamedSignature(f, names) << "` | " << Cell(text) << " |\n";
  }
  return md.str();
}

}  // namespace

int main(int argc, char** argv) {
  // registry_gen --reference registry.tbl argument_names.tbl out.md [checked-in.md]: writes the
  // reference; with a checked-in copy, fails when a bound row has no description or the copy
  // differs.
  if (argc >= 5 && std::string(argv[1]) == "--reference") {
    Registry reg = ReadRegistry(argv[2]);
    std::vector<std::string> problems;
    ArgumentNames names = ReadArgumentNames(argv[3], reg, &problems);
    std::vector<std::string> missing;
    std::string md = Reference(reg, names, &missing);
    WriteIfChanged(argv[4], md);
    if (argc < 6) return 0;
    int status = 0;
    for (const auto& p : problems) {
      std::cerr << p << "\n";
      status = 1;
    }
    for (const auto& m : missing) {
      std::cerr << argv[2] << ":" << m << ": a bound row without a description\n";
      status = 1;
    }
    std::ifstream in(argv[5], std::ios::binary);
    std::ostringstream s;
    if (in) s << in.rdbuf();
    if (s.str() != md) {
      std::cerr << argv[5] << " differs from what the build makes: cp " << argv[4] << " " << argv[5] << "\n";
      status = 1;
    }
    return status;
  }
  if (argc != 6) {
    std::cerr << "usage: registry_gen registry.tbl grammar.y out_grammar.y out_keywords.inc out_callforms.inc\n"
                 "       registry_gen --reference registry.tbl argument_names.tbl out.md [checked-in.md]\n";
    return 2;
  }
  Registry reg = ReadRegistry(argv[1]);
  std::string grammar = ReadAll(argv[2]);

  std::ostringstream tokens;
  for (const auto& k : reg.keywords)
    if (!reg.shares.count(k)) tokens << "%token " << TokenName(k) << " \"" << k << "\"\n";
  std::ostringstream includes;
  for (const auto& h : reg.includes) includes << "#include " << h << "\n";
  std::ostringstream rules;
  for (const auto& f : reg.forms) rules << RuleFor(reg, f);

  Replace(grammar, "/*@TOKENS@*/", tokens.str(), argv[2]);
  Replace(grammar, "/*@INCLUDES@*/", includes.str(), argv[2]);
  Replace(grammar, "/*@CALLFORMS@*/", rules.str(), argv[2]);
  Replace(grammar, "/*@STATEMENTS_AFTER_FIRST@*/", StatementsAfterFirst(grammar, argv[2]), argv[2]);
  WriteIfChanged(argv[3], grammar);

  std::vector<std::string> sorted = reg.keywords;
  std::sort(sorted.begin(), sorted.end());
  std::ostringstream table;
  table << "// Generated from language/registry.tbl: the keyword table, sorted for binary search.\n";
  table << "constexpr int kKeywordCount = " << sorted.size() << ";\n";
  table << "constexpr KeywordEntry kKeywords[kKeywordCount] = {\n";
  for (const auto& k : sorted) {
    auto it = reg.shares.find(k);
    table << "    {\"" << k << "\", " << k.size() << ", " << TokenName(it == reg.shares.end() ? k : it->second)
          << "},\n";
  }
  table << "};\n";
  WriteIfChanged(argv[4], table.str());
  WriteIfChanged(argv[5], CallFormsTable(reg));
  return 0;
}
