/*
 * Covers posted input in two steps. The Upload tests hand multipart bodies to parse_upload, which
 * stores fields as variables and files as uploads held for the run, and Uploaded reads those back
 * through the path resolver as a page would. As with queries, a field has to be registered with
 * CreateVnameList first or it is dropped. The RequestInput tests set the request's environment and
 * replace standard input with a pipe, then let ReadRequestInput choose between the query and the
 * body.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/data.h"
#include "core/variables.h"
#include "engine/form_input.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "settings/config.h"
#include "tests/engine/session_fixture.h"
#include "tests/support/child_run.h"
#include "tests/support/expect_fatal.h"

namespace {

// Begins with four dashes of its own, so a separator line in the body begins with six.
constexpr const char* kBoundary = "----WebKitFormBoundaryQ1w2E3r4";

// One part of a browser's multipart body.
std::string Part(const std::string& disposition, const std::string& content, const char* extra = "") {
  // Extra holds whole header lines, each with its line end, and the empty line after it ends the
  // headers. The line end after the content belongs to the next separator, not to the value.
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n" + extra +
         "\r\n" + content + "\r\n";
}
std::string End() { return std::string("--") + kBoundary + "--\r\n"; }

class Upload : public SessionFixture {
 protected:
  // The body arrives in pieces of `piece` bytes, as a slow client's does.
  void Decode(std::string_view body, std::string_view boundary, std::size_t piece = 65536) {
    ::Run& run = CurrentRun();
    // The closure owns its copy of the text and its place in it, so it stays valid after being
    // moved into parse_upload. It appends to the window and leaves what is already there alone,
    // and returns false once nothing is left. A piece has to be at least 1, or it would report
    // progress for ever.
    BodyPieces pieces = [text = std::string(body), at = std::size_t{0}, piece](std::string& window) mutable {
      if (at == text.size()) return false;
      std::size_t n = std::min(piece, text.size() - at);
      window.append(text, at, n);
      at += n;
      return true;
    };
    parse_upload(engine.forms, run.vars, run.settings, run.files, std::move(pieces), boundary);
  }
  // The upload as the run's page finds it under upload/; "none" when there is none.
  std::string Uploaded(const std::string& field) {
    ::Run& run = CurrentRun();
    std::string out;
    // Goes through the resolver because the held file is not stored under this name; see
    // AnUploadIsHeldForItsRunOnly.
    std::string path = constructfilename(run.settings, run.files, "/upload/" + field, kKudRead);
    return ReadWholeFile(path, out) ? out : "none";
  }
};

TEST_F(Upload, AnOldClientsBodyWithBareLineFeeds) {
  CreateVnameList(engine.forms, "f|g");
  std::string body =
      "-----------------------------7d01\n"
      "Content-Disposition: form-data; name=\"f\"; filename=\"c:\\tmp\\a.txt\"\n"
      "Content-Type: text/plain\n"
      "\n"
      "hello\n"
      "-----------------------------7d01\n"
      "Content-Disposition: form-data; name=\"g\"\n"
      "\n"
      "two\nlines\n"
      "-----------------------------7d01--\n";
  Decode(body, "");
  // The line feed before a separator is not part of the content, but the one between "two" and
  // "lines" is.
  EXPECT_EQ(Uploaded("f"), "hello");
  // The variable of a file field holds the file name just as the client sent it, folders included.
  EXPECT_EQ(Shown("F"), "c:\\tmp\\a.txt");
  EXPECT_EQ(Shown("G"), "two\nlines");
}

TEST_F(Upload, ABrowsersBodyByItsBoundary) {
  CreateVnameList(engine.forms, "a|n|t|photo|VELMORACVNLIST|box");
  EnginePutData(CurrentRun().vars, "BOX", DataCreateString("on"));
  // The length is given because the text holds a NUL. The six dashes on a line of their own match
  // the start of a separator and have to be kept as content.
  std::string image("GIF89a\0\r\n------\r\n\xff", 18);
  std::string body = Part("name=\"a\"", "one\r\ntwo") + Part("name=\"n\"", "1") + Part("name=\"n\"", "2") +
                     Part("name=\"t[2,1]\"", "cell") +
                     Part("name=\"photo\"; filename=\"me.gif\"", image, "Content-Type: image/gif\r\n") +
                     Part("name=\"VELMORACVNLIST\"", "box") + End();
  Decode(body, kBoundary);
  // Line ends inside a field stay as sent, whereas a query's %0D%0A becomes a single line feed.
  EXPECT_EQ(Shown("A"), "one\r\ntwo");
  EXPECT_EQ(Shown("N"), "1;2");
  EXPECT_EQ(Shown("T"), "ERROR,cell");
  EXPECT_EQ(Shown("PHOTO"), "me.gif");
  EXPECT_EQ(Uploaded("photo"), image);
  // The list of unchecked boxes works in an upload too: box was on before and was not sent.
  EXPECT_EQ(Shown("BOX"), "");
}

// Separators, header lines and line ends split across reads at every place give what the
// body in one piece gives.
TEST_F(Upload, PiecesOfEverySizeDecodeAsTheWholeBody) {
  CreateVnameList(engine.forms, "a|n|photo");
  // The content ends in a line end and two dashes, so the real separator follows directly after
  // something that looks like its beginning.
  std::string image("GIF89a\0\r\n------\r\n\xff\r\n--", 22);
  std::string body = Part("name=\"a\"", "one\r\ntwo") + Part("name=\"photo\"; filename=\"me.gif\"", image) +
                     Part("name=\"n\"", "") + End();
  // Runs from one byte per read up to the whole body in one read. The variables and the upload are
  // not cleared between rounds, so each decode also has to replace what the round before it left.
  for (std::size_t piece = 1; piece <= body.size(); ++piece) {
    Decode(body, kBoundary, piece);
    ASSERT_EQ(Shown("A") + "|" + Shown("N") + "|" + Shown("PHOTO") + "|" + Uploaded("photo"),
              "one\r\ntwo||me.gif|" + image)
        << "pieces of " << piece;
  }
}

// The run's upload is where its page looks, under any spelling, and nowhere once the run ends:
// the private tree's upload folder itself never holds it.
TEST_F(Upload, AnUploadIsHeldForItsRunOnly) {
  CreateVnameList(engine.forms, "f");
  Decode(Part("name=\"f\"; filename=\"a.txt\"", "mine") + End(), kBoundary);
  EXPECT_FALSE(tree.Exists("private/upload/f"));
  for (const char* name : {"f", "../upload/f", "./f/../f"}) EXPECT_EQ(Uploaded(name), "mine") << name;
  ::Run& run = CurrentRun();
  std::string out;
  // The full path of the file in the private tree leads to the held upload as well, although
  // nothing exists there on disk.
  EXPECT_TRUE(ReadWholeFile(constructfilename(run.settings, run.files, tree.Path("private/upload/f"), kKudRead), out));
  EXPECT_EQ(out, "mine");
  // Dropping the uploads is what makes them unreachable, and it must leave no working file behind
  // in the folder.
  DropHeldUploads(run.files.uploads);
  EXPECT_EQ(Uploaded("f"), "none");
  std::vector<std::string> left;
  ASSERT_TRUE(ReadDirectoryNames(tree.Path("private/upload"), &left));
  // The message is evaluated only when the check fails, so left[0] is not read from an empty list.
  EXPECT_TRUE(left.empty()) << left[0];
}

TEST_F(Upload, OnlyListedFieldsAndPlainUploadNamesAreTaken) {
  // The dot file and the cell file are refused although their names are registered; zz and b are
  // refused because theirs are not. None of this ends the run, and a refused file sets no variable
  // either.
  CreateVnameList(engine.forms, "a|.hidden|c");
  std::string body = Part("name=\"a\"", "1") + Part("name=\"b\"", "unlisted") +
                     Part("name=\"zz\"; filename=\"x.txt\"", "unlisted file") +
                     Part("name=\".hidden\"; filename=\"x.txt\"", "dot file") +
                     Part("name=\"c[1,1]\"; filename=\"y.txt\"", "cell file") + End();
  Decode(body, kBoundary);
  EXPECT_EQ(Shown("A"), "1");
  EXPECT_EQ(Shown("B"), "ERROR");
  EXPECT_EQ(Shown("ZZ"), "ERROR");
  EXPECT_EQ(Shown(".HIDDEN"), "ERROR");
  EXPECT_EQ(Shown("C"), "ERROR");
  for (const char* name : {"zz", ".hidden", "c[1,1]"}) EXPECT_EQ(Uploaded(name), "none") << name;
}

TEST_F(Upload, AHeaderCutShortEndsTheInput) {
  CreateVnameList(engine.forms, "a|b");
  // The body stops inside the quoted name. The part before it is complete and stays stored.
  std::string body =
      Part("name=\"a\"", "1") + std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"b";
  Decode(body, kBoundary);
  EXPECT_EQ(Shown("A"), "1");
  EXPECT_EQ(Shown("B"), "ERROR");
}

TEST_F(Upload, BadBodiesEndTheRun) {
  CreateVnameList(engine.forms, "a b|c|d");
  EXPECT_FATAL(Decode(Part("name=\"a b\"", "1") + End(), kBoundary), "Illegal Name In Upload Form - Name");
  // An upload needs both indices, whereas a query accepts x[4].
  EXPECT_FATAL(Decode(Part("name=\"c[1]\"", "1") + End(), kBoundary), "Illegal Name In Upload Form - Parse Indicies");
  std::string start = std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"c\"";
  // In turn, the separator is absent after the content, stands inside the first header line, and
  // stands after a second header line.
  EXPECT_FATAL(Decode(start + "\r\n\r\nno end", kBoundary), "No separator-parse_upload");
  EXPECT_FATAL(Decode(start + "--" + kBoundary, kBoundary), "No separator break(1) parse_upload");
  EXPECT_FATAL(Decode(start + "\r\nX: y\r\n--" + kBoundary, kBoundary), "No separator break(2) parse_upload");
  EXPECT_FATAL(Decode(std::string(101, '-') + "\nx", ""), "Only Netscape 2.0+ Format for Files Upload is Supported");
  EXPECT_FATAL(Decode("Content-Disposition: form-data; name=\"c\"\r\n\r\n1", ""),
               "Only Netscape 2.0+ Format for Files Upload is Supported");
  // With a plain file in the folder's place, the upload cannot be opened. This comes last because
  // the folder is gone from here on.
  std::filesystem::remove_all(tree.Path("private/upload"));
  tree.Write("private/upload", "a file, not the directory");
  CreateVnameList(engine.forms, "f");
  EXPECT_FATAL(Decode(Part("name=\"f\"; filename=\"x\"", "data") + End(), kBoundary), "Can't Open Upload File");
}

TEST(BoundaryParameter, AsBrowsersSendIt) {
  EXPECT_EQ(BoundaryParameter("multipart/form-data; boundary=----WebKitFormBoundaryX"), "----WebKitFormBoundaryX");
  // The parameter's name is matched in any case, and a quoted value loses its quotes but keeps its
  // blanks.
  EXPECT_EQ(BoundaryParameter("multipart/form-data; BOUNDARY=\"a b\"; charset=x"), "a b");
  EXPECT_EQ(BoundaryParameter("multipart/form-data; boundary=abc; charset=x"), "abc");
  EXPECT_EQ(BoundaryParameter("multipart/form-data"), "");
}

// The request's environment and standard input for one run of the request-input step.
class RequestInput : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // Whatever the test program was started with must not reach ReadRequestInput.
    for (const char* name : {"REQUEST_METHOD", "QUERY_STRING", "CONTENT_LENGTH", "CONTENT_TYPE"}) unsetenv(name);
    saved_stdin_ = dup(0);
  }
  void TearDown() override {
    // Puts the real standard input back on descriptor 0, then closes the copy so that descriptors
    // do not pile up from test to test.
    dup2(saved_stdin_, 0);
    close(saved_stdin_);
    for (const char* name : {"REQUEST_METHOD", "QUERY_STRING", "CONTENT_LENGTH", "CONTENT_TYPE"}) unsetenv(name);
    SessionFixture::TearDown();
  }
  // The length is passed separately so that a test can claim more or less than the body holds.
  void Post(const char* length, const std::string& body) {
    setenv("REQUEST_METHOD", "POST", 1);
    setenv("CONTENT_TYPE", "application/x-www-form-urlencoded", 1);
    setenv("CONTENT_LENGTH", length, 1);
    Body(body);
  }
  void Body(const std::string& body) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Nothing reads the pipe yet, so the body has to fit in the pipe's buffer or this write would
    // block.
    ASSERT_EQ(write(fds[1], body.data(), body.size()), static_cast<ssize_t>(body.size()));
    // With the write end closed, the reader meets the end of input after the last byte instead of
    // waiting.
    close(fds[1]);
    dup2(fds[0], 0);
    close(fds[0]);
  }
  int saved_stdin_ = -1;
};

TEST_F(RequestInput, GetDecodesTheQuery) {
  CreateVnameList(engine.forms, "a");
  setenv("REQUEST_METHOD", "GET", 1);
  setenv("QUERY_STRING", "a=1", 1);
  ReadRequestInput(CurrentRun(), false);
  EXPECT_EQ(Shown("A"), "1");
  EXPECT_EQ(Shown("#FHTML"), "a=1");
}

TEST_F(RequestInput, PostReadsTheBodyItsLengthGives) {
  CreateVnameList(engine.forms, "a|b");
  // Seven bytes cover a=1&b=2, and the rest of the body is left unread.
  Post("7", "a=1&b=2&c=3");
  ReadRequestInput(CurrentRun(), false);
  EXPECT_EQ(Shown("A"), "1");
  EXPECT_EQ(Shown("B"), "2");
  // After a post this variable holds the content type; after GET it holds the query.
  EXPECT_EQ(Shown("#FHTML"), "application/x-www-form-urlencoded");
}

TEST_F(RequestInput, AShortBodyIsDecodedAsFarAsItCame) {
  CreateVnameList(engine.forms, "a");
  Post("100", "a=12");
  ReadRequestInput(CurrentRun(), false);
  EXPECT_EQ(Shown("A"), "12");
}

// A length within the bound that the body does not live up to costs no memory beyond the bytes
// that came.
TEST_F(RequestInput, AClaimedLengthIsNotAllocatedBeforeTheBodyArrives) {
  CreateVnameList(engine.forms, "a");
  Post("200000000", "a=12");
  // The figure measured is a process's peak memory, which never falls, so a child process keeps it
  // apart from the other tests. The limit is raised there so that the claimed length is accepted
  // at all.
  ChildResult r = RunInChild([this] {
    CurrentRun().settings.config.requestbodylimit = 200000000;
    struct rusage before {
    }, after{};
    getrusage(RUSAGE_SELF, &before);
    ReadRequestInput(CurrentRun(), false);
    getrusage(RUSAGE_SELF, &after);
    std::printf("%ld %s", after.ru_maxrss - before.ru_maxrss, Shown("A").c_str());
    // _exit does not flush standard output, so without this the parent would read nothing.
    std::fflush(stdout);
    _exit(0);
  });
  ASSERT_EQ(r.exit_code, 0);
  long grown_kb = std::stol(r.out);
  // Counted in kilobytes on Linux: filling the claimed 200000000 bytes would add about 195000, far
  // over the 51200 allowed.
  EXPECT_LT(grown_kb, 50 * 1024);
  EXPECT_EQ(r.out.substr(r.out.find(' ') + 1), "12");
}

TEST_F(RequestInput, ARestartTakesGet) {
  CreateVnameList(engine.forms, "a");
  setenv("REQUEST_METHOD", "POST", 1);
  setenv("QUERY_STRING", "a=from+query", 1);
  // On a restart the query is used although the method says POST, and no length or type is needed.
  ReadRequestInput(CurrentRun(), true);
  EXPECT_EQ(Shown("A"), "from query");
}

TEST_F(RequestInput, MissingPartsOfTheRequestEndTheRun) {
  // Each step adds or changes one setting, so the order of the checks shows: first the method,
  // then the length, then the type. The method must be in capitals.
  EXPECT_FATAL(ReadRequestInput(CurrentRun(), false), "Request Method return NULL-common");
  setenv("REQUEST_METHOD", "PUT", 1);
  EXPECT_FATAL(ReadRequestInput(CurrentRun(), false), "Only GET Or POST Methods Accepted");
  setenv("REQUEST_METHOD", "post", 1);
  EXPECT_FATAL(ReadRequestInput(CurrentRun(), false), "Only GET Or POST Methods Accepted");
  setenv("REQUEST_METHOD", "POST", 1);
  EXPECT_FATAL(ReadRequestInput(CurrentRun(), false), "CONTENT_LENGTH Is Missing-common.");
  setenv("CONTENT_LENGTH", "0", 1);
  EXPECT_FATAL(ReadRequestInput(CurrentRun(), false), "No CONTENT_TYPE For Post Method-common");
  // A body over the limit is refused before it is read.
  setenv("CONTENT_LENGTH", "16777217", 1);
  EXPECT_FATAL(ReadRequestInput(CurrentRun(), false),
               "Request body of 16777217 bytes is larger than the limit of 16777216 bytes");
  // Twenty nines do not fit in 64 bits. The message repeats the digits as sent, so the number has
  // not wrapped round to something under the limit.
  setenv("CONTENT_LENGTH", "99999999999999999999", 1);
  EXPECT_FATAL(ReadRequestInput(CurrentRun(), false),
               "Request body of 99999999999999999999 bytes is larger than the limit");
}

}  // namespace
