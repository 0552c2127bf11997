#include "files/wordlist_index.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/data.h"
#include "core/memory.h"
#include "core/mystring.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/tag_results.h"
#include "platform/files.h"
#include "platform/replacing_file.h"

namespace {

constexpr std::size_t kWordMax = 63;
constexpr std::size_t kTagNameMax = 62;
constexpr std::size_t kTitleMax = 1023;
constexpr long kBuckets = 4999;

constexpr std::array<bool, 256> MakeWordLetters() {
  std::array<bool, 256> is{};
  auto range = [&is](int from, int to) {
    for (int c = from; c <= to; ++c) is[static_cast<std::size_t>(c)] = true;
  };
  range(39, 39), range(45, 45), range(47, 57), range(65, 90), range(95, 95), range(97, 122);
  for (int c : {140, 150, 151, 154, 156, 159}) range(c, c);
  range(192, 214), range(216, 246), range(248, 255);
  return is;
}
constexpr std::array<bool, 256> kWordLetter = MakeWordLetters();

bool iswordletter(unsigned char ch) { return kWordLetter[ch]; }

// The Latin-1 letters from 192 to 255 by their entity names (215 and 247 are no letters).
constexpr std::array<const char*, 64> kLatin1Letters = {
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",
    "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   nullptr,  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave",
    "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",
    "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",
    nullptr,  "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// The character an entity's name (the text between '&' and ';') stands for, or -1.
int EntityValue(std::string_view name) {
  if (name == "nbsp" || name == "amp" || name == "gt" || name == "lt") return ' ';
  if (name.size() == 4 && name[0] == '#' && IsAsciiDigit(name[1]) && IsAsciiDigit(name[2]) && IsAsciiDigit(name[3]))
    return ((name[1] - '0') * 100 + (name[2] - '0') * 10 + (name[3] - '0')) & 0xFF;
  for (std::size_t i = 0; i < kLatin1Letters.size(); ++i)
    if (kLatin1Letters[i] != nullptr && name == kLatin1Letters[i]) return static_cast<int>(192 + i);
  return -1;
}

unsigned char FromFile(char byte) {
  auto c = static_cast<unsigned char>(byte);
  return c < 32 || c >= 128 ? ' ' : c;
}

// The characters of the file as the word rules read them: control and high bytes as blanks,
// and in HTML mode the entities decoded.
std::string ReadCharacters(std::string_view file, bool ishtml) {
  std::string out;
  out.reserve(file.size());
  for (std::size_t i = 0; i < file.size(); ++i) {
    unsigned char c = FromFile(file[i]);
    if (!ishtml || c != '&') {
      out += static_cast<char>(c);
      continue;
    }
    std::string_view ahead = file.substr(i + 1, 9);
    std::size_t semicolon = ahead.find(';');
    int value = semicolon == std::string_view::npos ? -1 : EntityValue(ahead.substr(0, semicolon));
    if (value >= 0) {
      out += static_cast<char>(value);
      i += semicolon + 1;
      continue;
    }
    // No entity: the '&', then the characters read after it, as they are.
    std::string_view collected = ahead.substr(0, semicolon == std::string_view::npos ? ahead.size() : semicolon + 1);
    out += '&';
    for (char b : collected) out += static_cast<char>(FromFile(b));
    i += collected.size();
  }
  return out;
}

long Bucket(std::string_view word) {
  long sum = 1;
  long multiplier = 10741;
  for (std::size_t i = 0; i < word.size() && i < 4; ++i) {
    sum += (static_cast<unsigned char>(word[i]) - 32L) * multiplier;
    multiplier /= 13;
    if (multiplier < 27) multiplier += 4397;
  }
  return sum % kBuckets;
}

// The word file as it is written: in blocks, and no longer than its bound, which the lines of
// many short words could pass many times over.
class WordFile {
 public:
  explicit WordFile(std::size_t bound) : bound_(bound) {}

  bool Open(const std::string& path) {
    if (!path.empty()) file_ = std::make_unique<ReplacingFile>(path);
    return file_ && file_->is_open();
  }
  bool too_large() const { return written_ > bound_; }

  void Add(std::string_view line) {
    written_ += line.size();
    if (too_large()) return;
    block_ += line;
    if (block_.size() >= kBlock) Flush();
  }

  bool Commit() {
    Flush();
    return !failed_ && file_->Commit();
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;

  void Flush() {
    if (!file_->Write(block_)) failed_ = true;
    block_.clear();
  }

  std::size_t bound_;
  std::size_t written_ = 0;
  bool failed_ = false;
  std::string block_;
  std::unique_ptr<ReplacingFile> file_;
};

// One run over a file: the words found, and where they go.
class WordRun {
 public:
  WordRun(bool dounique, std::string_view filetag, WordFile& out) : dounique_(dounique), filetag_(filetag), out_(out) {
    if (dounique_) buckets_.resize(kBuckets);
  }

  void Run(std::string_view chars, bool ishtml) {
    if (ishtml) {
      Html(chars);
    } else {
      for (std::size_t i = 0; i < chars.size(); ++i) Text(static_cast<unsigned char>(chars[i]), i);
    }
    EndWord();
  }

  const std::string& title() const { return title_; }

  // The lines of UNIQUE mode, bucket by bucket, the words of a bucket from the last found.
  void UniqueLines() const {
    for (const auto& bucket : buckets_)
      for (auto w = bucket.rbegin(); w != bucket.rend() && !out_.too_large(); ++w)
        out_.Add(Fmt("\"%s\",\"%ld\",\"%s\"\n", (*w)->first.c_str(), (*w)->second, filetag_.c_str()));
  }

 private:
  void Text(unsigned char c, std::size_t where) {
    if (!iswordletter(c)) {
      EndWord();
      return;
    }
    if (word_.empty()) word_start_ = where;
    if (word_.size() < kWordMax) word_ += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }

  void EndWord() {
    if (word_.empty()) return;
    if (dounique_) {
      add_to_hash();
    } else {
      out_.Add(Fmt("\"%s\",\"%ld\",\"%s\",\"%ld\"\n", word_.c_str(), weight_, filetag_.c_str(),
                   static_cast<long>(word_start_)));
    }
    word_.clear();
  }

  // The first weight of each word is kept. The buckets give the file's order of lines, which
  // the bucket's few leading letters decide; the words are found by a hash of the whole word, so
  // that words sharing those letters cost no walk of their bucket.
  void add_to_hash() {
    auto [word, added] = words_.try_emplace(word_, weight_);
    if (added) buckets_[static_cast<std::size_t>(Bucket(word_))].push_back(&*word);
  }

  void Html(std::string_view chars) {
    bool intag = false, incode = false;
    char quote = 0;
    char previous = 0;
    std::string tagname;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      char c = chars[i];
      if (incode) {
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>' && previous == '>') {
          incode = false;
          c = 0;  // this '>' begins no other pair
        }
      } else if (intag) {
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '<' && previous == '<' && tagname.empty()) {
          intag = false;
          incode = true;
          c = 0;
        } else if (c == '>') {
          intag = false;
          SetWeight(tagname);
        } else if (c != ' ') {
          if (tagname.size() == kTagNameMax) tagname.pop_back();
          tagname += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
      } else if (c == '<') {
        EndWord();
        intag = true;
        tagname.clear();
      } else {
        if (weight_ == 2 && title_.size() < kTitleMax) title_ += c;
        Text(static_cast<unsigned char>(c), i);
      }
      previous = c;
    }
  }

  void SetWeight(const std::string& tag) {
    auto heading = [](std::string_view t) { return t.size() >= 2 && t[0] == 'H' && t[1] >= '0' && t[1] <= '6'; };
    if (tag == "TITLE") weight_ = 2;
    else if (tag == "/TITLE" || tag == "/HEAD") weight_ = 0;
    else if (tag == "HEAD") weight_ = 1;
    else if (heading(tag)) weight_ = 1;
    else if (tag.size() >= 3 && tag[0] == '/' && heading(std::string_view(tag).substr(1))) weight_ = 0;
  }

  bool dounique_;
  std::string filetag_;
  long weight_ = 0;
  std::string word_;
  std::size_t word_start_ = 0;
  std::string title_;
  WordFile& out_;
  std::unordered_map<std::string, long> words_;                                  // each word and its weight
  std::vector<std::vector<const std::pair<const std::string, long>*>> buckets_;  // in the order found
};

Data* Failure(std::string_view message) { return StatusTable("FALSE", message); }

}  // namespace

Data* UniqueWords(const FileContext& cx, Data* infile, Data* outfile, Data* filetag, Data* inflag, Data* outflag) {
  if (infile->first().empty()) return Failure("Missing Input File Name");
  if (outfile->first().empty()) return Failure("Missing Output File Name");
  bool ishtml = EqualsIgnoreCase(inflag->first(), "HTML");
  bool dounique = EqualsIgnoreCase(outflag->first(), "UNIQUE");
  std::string inname = constructfilename(cx.settings, cx.files, infile->first(), kKudWrite);
  std::string outname = constructfilename(cx.settings, cx.files, outfile->first(), kKudWrite);
  std::string file;
  if (inname.empty() || !ReadWholeFile(inname, file)) return Failure(Fmt("Error Opening File:%s", inname.c_str()));
  // The word file takes the place of an old one only when it is complete.
  const std::size_t size = file.size();
  WordFile out(InputCostBound(size));
  if (!dounique && !out.Open(outname)) return Failure(Fmt("Error Opening File:%s", outname.c_str()));
  WordRun run(dounique, filetag->first(), out);
  {
    std::string chars = ReadCharacters(file, ishtml);
    std::string().swap(file);
    run.Run(chars, ishtml);
  }
  if (dounique && !out.Open(outname)) return Failure(Fmt("Error Opening File:%s", outname.c_str()));
  if (dounique) run.UniqueLines();
  if (out.too_large())
    return Failure(Fmt("Word file too large: more than %zu bytes for %zu bytes of input", InputCostBound(size), size));
  if (!out.Commit()) return Failure(Fmt("Error Writing File:%s", outname.c_str()));
  return StatusTable("TRUE", run.title());
}
