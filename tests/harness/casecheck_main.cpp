// Runs page cases through the real karvis binary.
//
// A case file holds one or more cases:
//
//   # a comment (outside sections)
//   === setup                     files every case of the file starts with
//   --- file system/conf/home.conf
//   index.html
//   === case greeting             one case; its sections follow
//   --- file index.html
//   <<x = 1 + 2>>
//   --- args index.html           command line (split on blanks)
//   --- env PATH_INFO=/x.html     one environment variable (repeatable)
//   --- stdin                     request body
//   --- stdout                    expected standard output, exactly
//   --- stdout-contains           text the output must contain
//   --- stdout-lacks              text the output must not contain
//   --- capture NAME regex        group 1 of the regex in the output becomes ${NAME}
//   --- capture-file NAME path regex   the same from a file of the installation
//   --- exit 0                    expected exit code (default 0)
//   --- file-size-limit 20000     the request runs under that file-size limit (ulimit -f), with
//                                 SIGXFSZ at its default action
//   --- under                     the request runs under the program its words name (a full
//                                 path, its arguments after it), e.g. strace injecting faults
//   --- memory-limit 300000000    the request runs under that address-space limit in bytes
//                                 (ulimit -v); only a karvis built without the sanitizers
//                                 starts under one
//   --- expect-file path          expected contents of a file after the run
//   --- file-contains path        text a file must contain after the run
//   --- no-file path              a file that must not exist after the run
//   --- mode path                 the permission bits (octal, its one line) a file or folder has
//                                 after the run
//   --- link path                 a symbolic link to the target its one line names
//   --- step                      ends one request; the next sections make the next request
//   --- dbcheck stem              the database checker (dbcheck beside karvis) accepts the
//                                 database at that path stem after the run
//   --- patched-karvis dir        runs a copy of karvis installed in ${ROOT}/dir as karvis.cgi,
//                                 its CGI-directory field patched to that directory by the
//                                 karvis-patch tool beside the karvis binary (patched once per
//                                 file and linked into each case: every case of a file runs in
//                                 the same directory, so the field stays right)
//
// Options after a content section's header: "noeol" drops the last newline, "escaped" reads
// \n \r \t \\ and \xNN; after a file's name, "subst" replaces ${NAME} in its contents too. ${NAME} in args, env, stdin
// and expected texts is replaced by captures;
// ${ROOT} is the installation directory. Each case runs in an empty directory with a clean
// environment; the working directory is the installation. The cases of a file share one
// directory, emptied between them; a failed case's installation is kept and the cases after it
// get a new directory.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct Section {
  std::string kind;
  std::string arg;
  std::vector<std::string> options;
  std::string content;
  int line = 0;
};

struct Case {
  std::string name;
  int line = 0;
  std::vector<Section> sections;
};

static std::string Unescape(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\' || i + 1 >= in.size()) {
      out += in[i];
      continue;
    }
    char c = in[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      case '\\': out += '\\'; break;
      case 'x':
        if (i + 2 < in.size() + 0 && i + 2 <= in.size() - 1) {
          out += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
          i += 2;
        }
        break;
      default: out += '\\'; out += c;
    }
  }
  return out;
}

static bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

static bool Parse(const std::string& path, std::vector<Section>& setup, std::vector<Case>& cases) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    return false;
  }
  std::string line;
  int lineno = 0;
  std::vector<Section>* target = nullptr;
  Section* current = nullptr;
  auto finish = [&]() {
    if (!current) return;
    bool noeol = false, escaped = false;
    for (auto& o : current->options) {
      if (o == "noeol") noeol = true;
      if (o == "escaped") escaped = true;
    }
    if (noeol && !current->content.empty() && current->content.back() == '\n') current->content.pop_back();
    if (escaped) current->content = Unescape(current->content);
    current = nullptr;
  };
  while (std::getline(in, line)) {
    ++lineno;
    if (StartsWith(line, "=== ")) {
      finish();
      std::string rest = line.substr(4);
      if (rest == "setup") {
        target = &setup;
      } else if (StartsWith(rest, "case")) {
        cases.push_back(Case{rest.size() > 5 ? rest.substr(5) : "", lineno, {}});
        target = &cases.back().sections;
      } else {
        std::cerr << path << ":" << lineno << ": unknown block " << rest << "\n";
        return false;
      }
      continue;
    }
    if (StartsWith(line, "--- ")) {
      finish();
      if (!target) {
        std::cerr << path << ":" << lineno << ": section outside a case\n";
        return false;
      }
      std::istringstream words(line.substr(4));
      Section s;
      s.line = lineno;
      words >> s.kind;
      if (s.kind == "args" || s.kind == "env" || s.kind == "capture" || s.kind == "capture-file") {
        std::string rest;
        std::getline(words, rest);
        std::size_t b = rest.find_first_not_of(' ');
        s.arg = b == std::string::npos ? "" : rest.substr(b);
      } else {
        std::string w;
        bool first = true;
        while (words >> w) {
          bool is_option = (w == "noeol" || w == "escaped" || w == "subst");
          if (first && !is_option &&
              (s.kind == "file" || s.kind == "link" || s.kind == "expect-file" || s.kind == "no-file" ||
               s.kind == "exit" || s.kind == "file-contains" || s.kind == "patched-karvis" || s.kind == "dbcheck" ||
               s.kind == "mode" || s.kind == "file-size-limit" || s.kind == "memory-limit")) {
            s.arg = w;
          } else {
            s.options.push_back(w);
          }
          first = false;
        }
      }
      target->push_back(s);
      current = &target->back();
      continue;
    }
    if (current) {
      current->content += line;
      current->content += '\n';
    } else if (!line.empty() && line[0] != '#' && line.find_first_not_of(" \t") != std::string::npos) {
      std::cerr << path << ":" << lineno << ": text outside a section\n";
      return false;
    }
  }
  finish();
  return true;
}

static std::string Substitute(std::string text, const std::map<std::string, std::string>& vars) {
  for (const auto& [name, value] : vars) {
    std::string key = "${" + name + "}";
    std::size_t pos = 0;
    while ((pos = text.find(key, pos)) != std::string::npos) {
      text.replace(pos, key.size(), value);
      pos += value.size();
    }
  }
  return text;
}

static void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

static bool ReadFile(const fs::path& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  content = s.str();
  return true;
}

// The resource limits a request runs under.
struct Limits {
  rlim_t file_size = RLIM_INFINITY;
  rlim_t address_space = RLIM_INFINITY;
};

struct RunResult {
  std::string out;
  std::string err;
  int code = -1;
};

static RunResult Run(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& input, const fs::path& dir,
                     const Limits& limits = {}) {
  RunResult result;
  fs::path in_file = dir / ".case-stdin", out_file = dir / ".case-stdout", err_file = dir / ".case-stderr";
  WriteFile(in_file, input);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    FILE* i = std::freopen(in_file.c_str(), "rb", stdin);
    FILE* o = std::freopen(out_file.c_str(), "wb", stdout);
    FILE* e = std::freopen(err_file.c_str(), "wb", stderr);
    if (!i || !o || !e) _exit(127);
    if (limits.file_size != RLIM_INFINITY) {
      // The engine must ignore the signal itself: it starts with the action a shell gives it.
      signal(SIGXFSZ, SIG_DFL);
      struct rlimit limit {
        limits.file_size, limits.file_size
      };
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    struct rlimit space {
      limits.address_space, limits.address_space
    };
    if (limits.address_space != RLIM_INFINITY && setrlimit(RLIMIT_AS, &space) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ReadFile(out_file, result.out);
  ReadFile(err_file, result.err);
  fs::remove(in_file);
  fs::remove(out_file);
  fs::remove(err_file);
  return result;
}

// The programs patched so far, by the CGI directory written into them. A patched copy is as large
// as the engine, and writing one per case made a file of many cases wait on the disk.
struct PatchedPrograms {
  fs::path store;  // where the patched copies are kept
  std::map<std::string, fs::path> by_directory;
};

// Installs karvis as dir/karvis.cgi with its CGI directory patched to dir, as the installer does:
// a link to the copy patched for that directory, made the first time it is asked for.
static bool PatchedProgram(const std::string& program, const fs::path& dir, PatchedPrograms& patched,
                           std::string& installed) {
  fs::create_directories(dir);
  auto [entry, added] = patched.by_directory.try_emplace(dir.string());
  if (added) {
    entry->second = patched.store / ("karvis-" + std::to_string(patched.by_directory.size()) + ".cgi");
    fs::path tool = fs::path(program).parent_path() / "karvis-patch";
    pid_t pid = fork();
    if (pid == 0) {
      execl(tool.c_str(), tool.c_str(), program.c_str(), entry->second.c_str(), dir.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      patched.by_directory.erase(entry);
      return false;
    }
  }
  fs::path target = dir / "karvis.cgi";
  std::error_code ec;
  fs::create_hard_link(entry->second, target, ec);
  if (ec) return false;
  installed = target.string();
  return true;
}

static std::string Show(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\n') out += "\\n\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 32 || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else out += static_cast<char>(c);
  }
  return out;
}

// A new directory from a mkdtemp template; empty when none could be made.
static fs::path MadeDirectory(std::string name) { return mkdtemp(name.data()) ? fs::path(name) : fs::path(); }

static bool RunCase(const std::string& program, const std::string& file, const std::vector<Section>& setup,
                    const Case& c, const fs::path& dir, PatchedPrograms& patched) {
  // What the case before left goes; the directory itself, and so its name, stays.
  std::error_code left;
  for (const auto& entry : fs::directory_iterator(dir, left)) fs::remove_all(entry.path(), left);
  std::map<std::string, std::string> vars{{"ROOT", dir.string()}};
  bool ok = true;
  auto fail = [&](const Section& s, const std::string& what) {
    std::cerr << file << ":" << s.line << ": case '" << c.name << "': " << what << "\n";
    ok = false;
  };

  std::vector<Section> all = setup;
  all.insert(all.end(), c.sections.begin(), c.sections.end());

  std::vector<std::string> args, env;
  std::string input;
  std::string run_program = program;
  std::vector<const Section*> checks;
  bool have_request = false;
  int expected_exit = 0;
  const Section* exit_section = nullptr;
  Limits limits;
  std::string under;

  auto run_step = [&]() {
    if (!have_request) return;
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    // The leak check stops the threads with ptrace, which a tracer the case runs under holds.
    if (!under.empty()) environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    else if (const char* asan = std::getenv("ASAN_OPTIONS")) environment.push_back(std::string("ASAN_OPTIONS=") + asan);
    for (const auto& e : env) environment.push_back(Substitute(e, vars));
    std::vector<std::string> argv;
    std::string started = run_program;
    std::istringstream wrapper(Substitute(under, vars));
    if (wrapper >> started) {
      for (std::string w; wrapper >> w;) argv.push_back(w);
      argv.push_back(run_program);
    }
    for (const auto& a : args) argv.push_back(Substitute(a, vars));
    RunResult r = Run(started, argv, environment, Substitute(input, vars), dir, limits);
    bool step_ok = true;
    if (r.code != expected_exit) {
      if (exit_section)
        fail(*exit_section, "exit code " + std::to_string(r.code) + ", expected " + std::to_string(expected_exit));
      else {
        std::cerr << file << ":" << c.line << ": case '" << c.name << "': exit code " << r.code << ", expected 0\n";
        ok = false;
      }
      step_ok = false;
    }
    for (const Section* s : checks) {
      std::string want = Substitute(s->content, vars);
      if (s->kind == "stdout" && r.out != want) {
        fail(*s, "output differs\n--- expected:\n" + Show(want) + "\n--- got:\n" + Show(r.out));
        step_ok = false;
      } else if (s->kind == "stdout-contains" && r.out.find(want) == std::string::npos) {
        fail(*s, "output lacks\n" + Show(want) + "\n--- got:\n" + Show(r.out));
        step_ok = false;
      } else if (s->kind == "stdout-lacks" && r.out.find(want) != std::string::npos) {
        fail(*s, "output holds\n" + Show(want) + "\n--- got:\n" + Show(r.out));
        step_ok = false;
      } else if (s->kind == "capture") {
        std::size_t sp = s->arg.find(' ');
        std::string name = s->arg.substr(0, sp);
        std::string pattern = sp == std::string::npos ? "" : s->arg.substr(sp + 1);
        std::smatch m;
        if (std::regex_search(r.out, m, std::regex(pattern)) && m.size() > 1) {
          vars[name] = m[1].str();
        } else {
          fail(*s, "capture " + name + " found nothing in\n" + Show(r.out));
          step_ok = false;
        }
      } else if (s->kind == "capture-file") {
        std::istringstream words(s->arg);
        std::string name, path, pattern;
        words >> name >> path;
        std::getline(words, pattern);
        pattern.erase(0, std::min(pattern.find_first_not_of(' '), pattern.size()));
        std::string got;
        std::smatch m;
        if (ReadFile(dir / Substitute(path, vars), got) && std::regex_search(got, m, std::regex(pattern)) &&
            m.size() > 1) {
          vars[name] = m[1].str();
        } else {
          fail(*s, "capture " + name + " found nothing in file " + path);
          step_ok = false;
        }
      } else if (s->kind == "file-contains") {
        std::string got;
        if (!ReadFile(dir / Substitute(s->arg, vars), got)) fail(*s, "missing file " + s->arg);
        else if (got.find(want) == std::string::npos)
          fail(*s, "file " + s->arg + " lacks\n" + Show(want) + "\n--- got:\n" + Show(got));
      } else if (s->kind == "expect-file") {
        std::string got;
        if (!ReadFile(dir / Substitute(s->arg, vars), got)) fail(*s, "missing file " + s->arg);
        else if (got != want)
          fail(*s, "file " + s->arg + " differs\n--- expected:\n" + Show(want) + "\n--- got:\n" + Show(got));
      } else if (s->kind == "no-file") {
        if (fs::exists(dir / Substitute(s->arg, vars))) fail(*s, "file " + s->arg + " exists");
      } else if (s->kind == "mode") {
        struct stat st {};
        unsigned expected = static_cast<unsigned>(std::strtoul(want.c_str(), nullptr, 8));
        if (lstat((dir / Substitute(s->arg, vars)).c_str(), &st) != 0) fail(*s, "missing file " + s->arg);
        else if ((st.st_mode & 07777) != expected) {
          char got[16];
          std::snprintf(got, sizeof got, "%04o", static_cast<unsigned>(st.st_mode & 07777));
          fail(*s, "file " + s->arg + " has mode " + got + ", expected " + want);
        }
      } else if (s->kind == "dbcheck") {
        std::string checker = (fs::path(program).parent_path() / "dbcheck").string();
        std::vector<std::string> checker_env;
        if (const char* asan = std::getenv("ASAN_OPTIONS")) checker_env.push_back(std::string("ASAN_OPTIONS=") + asan);
        RunResult checked = Run(checker, {(dir / Substitute(s->arg, vars)).string()}, checker_env, "", dir);
        if (checked.code != 0) fail(*s, "dbcheck refuses " + s->arg + ":\n" + checked.out + checked.err);
      }
    }
    if (!step_ok && !r.err.empty()) std::cerr << "--- stderr:\n" << r.err << "\n";
    args.clear();
    env.clear();
    input.clear();
    checks.clear();
    have_request = false;
    expected_exit = 0;
    exit_section = nullptr;
    limits = Limits();
    under.clear();
  };

  for (const Section& s : all) {
    if (s.kind == "file") {
      bool subst = std::find(s.options.begin(), s.options.end(), "subst") != s.options.end();
      WriteFile(dir / s.arg, subst ? Substitute(s.content, vars) : s.content);
    } else if (s.kind == "link") {
      bool subst = std::find(s.options.begin(), s.options.end(), "subst") != s.options.end();
      std::string target = subst ? Substitute(s.content, vars) : s.content;
      while (!target.empty() && target.back() == '\n') target.pop_back();
      fs::create_directories((dir / s.arg).parent_path());
      std::error_code link_error;
      fs::create_symlink(target, dir / s.arg, link_error);
      if (link_error) fail(s, "cannot make the link " + s.arg + ": " + link_error.message());
    } else if (s.kind == "args") {
      have_request = true;
      std::istringstream words(s.arg);
      std::string w;
      while (words >> w) args.push_back(w);
    } else if (s.kind == "env") {
      have_request = true;
      env.push_back(s.arg);
    } else if (s.kind == "stdin") {
      have_request = true;
      input = s.content;
    } else if (s.kind == "exit") {
      expected_exit = std::atoi(s.arg.c_str());
      exit_section = &s;
    } else if (s.kind == "under") {
      under = s.content;
    } else if (s.kind == "file-size-limit") {
      limits.file_size = static_cast<rlim_t>(std::stoull(s.arg));
    } else if (s.kind == "memory-limit") {
      limits.address_space = static_cast<rlim_t>(std::stoull(s.arg));
    } else if (s.kind == "patched-karvis") {
      if (!PatchedProgram(program, dir / s.arg, patched, run_program))
        fail(s, "cannot install a patched karvis in " + s.arg);
    } else if (s.kind == "stdout" || s.kind == "stdout-contains" || s.kind == "stdout-lacks" || s.kind == "capture" ||
               s.kind == "capture-file" || s.kind == "expect-file" || s.kind == "file-contains" ||
               s.kind == "no-file" || s.kind == "mode" || s.kind == "dbcheck") {
      checks.push_back(&s);
    } else if (s.kind == "step") {
      run_step();
    } else {
      fail(s, "unknown section " + s.kind);
    }
  }
  run_step();
  if (!ok) std::cerr << "  (installation kept in " << dir << ")\n";
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: casecheck karvis-binary file.case\n";
    return 2;
  }
  std::string program = fs::absolute(argv[1]).string();
  std::vector<Section> setup;
  std::vector<Case> cases;
  if (!Parse(argv[2], setup, cases)) return 2;
  PatchedPrograms patched{MadeDirectory("/tmp/karvis-patched-XXXXXX"), {}};
  fs::path dir = MadeDirectory("/tmp/karvis-case-XXXXXX");
  if (patched.store.empty() || dir.empty()) {
    std::cerr << "cannot make a directory in /tmp\n";
    return 2;
  }
  int failed = 0;
  for (const auto& c : cases) {
    if (RunCase(program, argv[2], setup, c, dir, patched)) continue;
    // A failed case keeps its installation; the cases after it run under a new name.
    ++failed;
    dir = MadeDirectory("/tmp/karvis-case-XXXXXX");
    if (dir.empty()) return 2;
  }
  // A kept installation's program is a link of its own.
  std::error_code ec;
  fs::remove_all(patched.store, ec);
  fs::remove_all(dir, ec);
  std::cout << cases.size() - failed << " of " << cases.size() << " cases passed\n";
  return failed ? 1 : 0;
}
