// spawn: runs one outside command for the engine and catches its standard output.
//   spawn EXCHANGE-FILE [PROGRAM]
// The exchange file's first line (at most 998 characters) is the command line; its words are the
// argument vector (no shell). PROGRAM, or else the command line's first word, names the program.
// Afterwards the file holds the command's standard output and one 0 byte, or "ERROR" alone.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kCommandLimit = 998;

[[noreturn]] void ErrorExit(const char* exchange) {
  if (std::FILE* f = std::fopen(exchange, "wb")) {
    std::fputs("ERROR", f);
    std::fclose(f);
  }
  std::exit(0);
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  // Never a CGI program: a web server must not be able to start commands through it. A
  // request gets a page saying no, and the server's log no failure.
  if (std::getenv("GATEWAY_INTERFACE")) {
    std::fputs("Status: 403 Forbidden\nContent-type: text/plain\n\nspawn runs commands for the engine only.\n", stdout);
    return 0;
  }
  if (argc < 2 || argv[1][0] == '\0') {
    std::fputs("usage: spawn EXCHANGE-FILE [PROGRAM]\n", stderr);
    return 2;
  }
  // A write of the exchange file past the file-size limit fails, and "ERROR" answers, instead
  // of ending spawn with the file cut short.
  signal(SIGXFSZ, SIG_IGN);
  const char* exchange = argv[1];
  std::string line;
  {
    std::FILE* in = std::fopen(exchange, "rb");
    if (!in) ErrorExit(exchange);
    int c;
    while (line.size() < kCommandLimit && (c = std::fgetc(in)) != EOF) {
      line += static_cast<char>(c);
      if (c == '\n') break;
    }
    std::fclose(in);
  }
  std::vector<std::string> words = Words(line);
  std::string program;
  if (argc >= 3 && argv[2][0] != '\0') {
    std::vector<std::string> named = Words(argv[2]);
    if (!named.empty()) program = named[0];
  }
  if (program.empty() && !words.empty()) program = words[0];
  if (program.empty()) ErrorExit(exchange);
  if (words.empty()) words.push_back(program);

  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) ErrorExit(exchange);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  // The command gets the default action back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child's standard input is empty and at its end at once.
  close(in[0]);
  close(in[1]);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    ErrorExit(exchange);
  }
  std::string output;
  char block[4096];
  while (true) {
    ssize_t got = read(out[0], block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(block, static_cast<std::size_t>(got));
  }
  close(out[0]);
  // Done once the output has ended; a child that closed it and runs on is left running.
  int status = 0;
  waitpid(pid, &status, WNOHANG);
  std::FILE* f = std::fopen(exchange, "wb");
  if (!f) ErrorExit(exchange);
  output += '\0';
  bool ok = std::fwrite(output.data(), 1, output.size(), f) == output.size();
  if (std::fclose(f) != 0 || !ok) ErrorExit(exchange);
  return 0;
}
