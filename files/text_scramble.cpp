#include "files/text_scramble.h"

#include <array>
#include <optional>

#include "core/data.h"
#include "core/errors.h"
#include "files/zqr_codec.h"
#include "files/zqr_files.h"
#include "library/base64.h"

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Step through the key from one character to the next, and the weight of a position.
constexpr std::size_t kKeyStep = 7;
constexpr unsigned kPositionWeight = 13;

constexpr std::array<int, 256> MakeIndexes() {
  std::array<int, 256> index{};
  index.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    index[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return index;
}
constexpr std::array<int, 256> kIndex = MakeIndexes();

// The shifts of a text under a key: the first character's comes from the key alone, each
// later one's from the key character at its place, its position and the text's first
// character (as it was before scrambling).
class KeyShifts {
 public:
  explicit KeyShifts(std::string_view key) : key_(key) {
    std::size_t weighted = 0;
    for (std::size_t i = 0; i < key.size(); ++i) weighted += static_cast<unsigned char>(key[i]) * (i + 1);
    start_ = weighted % key.size();
  }
  unsigned First() const { return (static_cast<unsigned char>(key_[start_]) + key_.size()) % 64; }
  unsigned At(std::size_t position, unsigned first) const {
    std::size_t place = (start_ + position * kKeyStep) % key_.size();
    return (static_cast<unsigned char>(key_[place]) + position * kPositionWeight + first) % 64;
  }

 private:
  std::string_view key_;
  std::size_t start_ = 0;
};

// Shifts every alphabet character of the text by +shift (scramble) or -shift (unscramble).
void Scramble(std::string& buff, std::string_view passwd, bool forward) {
  if (buff.empty() || passwd.empty()) return;
  KeyShifts shifts(passwd);
  auto shift = [forward](char& c, unsigned by) {
    int index = kIndex[static_cast<unsigned char>(c)];
    if (index < 0) return;
    unsigned moved = forward ? (static_cast<unsigned>(index) + by) % 64 : (static_cast<unsigned>(index) + 64 - by) % 64;
    c = kAlphabet[moved];
  };
  int plain_first = kIndex[static_cast<unsigned char>(buff[0])];
  shift(buff[0], shifts.First());
  if (!forward) plain_first = kIndex[static_cast<unsigned char>(buff[0])];
  unsigned first = plain_first < 0 ? 0 : static_cast<unsigned>(plain_first);
  for (std::size_t i = 1; i < buff.size(); ++i) shift(buff[i], shifts.At(i, first));
}

std::optional<std::string> ScrambleCell(std::string_view cell, std::string_view key) {
  std::string packed;
  if (ZQREncode(cell, &packed) != 0) return std::nullopt;
  std::string text = Encode64(packed, true);
  csc22(text, key);
  return text;
}

// The cell restored, when its text takes at most *left bytes, which it then takes from *left.
std::optional<std::string> RestoreCell(std::string_view cell, std::string_view key, std::size_t* left) {
  std::string text(cell);
  csc22b(text, key);
  // The check character and the groups behind it must be what ENCRYPT writes.
  std::string packed = Decode64(std::string_view(text).substr(1));
  if (Encode64(packed, true) != text) return std::nullopt;
  // The length is found first, so that a few bytes that stand for much more cost nothing.
  std::size_t length = ZQRExpandedSize(packed, *left);
  if (length > *left) return std::nullopt;
  std::string plain;
  plain.reserve(length);
  auto sink = [&plain](std::string_view bytes) {
    plain.append(bytes);
    return true;
  };
  if (ZQRDecode(packed, sink, length) != 0) return std::nullopt;
  *left -= plain.size();
  return plain;
}

// The bytes of all of a table's cells: UNENCRYPT's bound is measured on them.
std::size_t TextBytes(const Data* table) {
  std::size_t bytes = 0;
  for (const std::string& cell : table->text) bytes += cell.size();
  return bytes;
}

}  // namespace

void csc22(std::string& buff, std::string_view passwd) { Scramble(buff, passwd, true); }
void csc22b(std::string& buff, std::string_view passwd) { Scramble(buff, passwd, false); }

Data* do_excr(const Settings& settings, Errors& errors, Data* invbl, Data* inpass) {
  const std::string& key = inpass->first();
  if (key.empty()) return DataCreateError();
  Data* out = DataSetRowsAndCols(DataCreateText(), invbl->cols, invbl->rows);
  std::size_t plain = 0;
  for (std::size_t i = 0; i < invbl->text.size() && i < out->text.size(); ++i) {
    const std::string& cell = invbl->text[i];
    if (cell.empty() || cell == "ERROR") continue;
    std::optional<std::string> scrambled = ScrambleCell(cell, key);
    if (scrambled) plain += cell.size();
    out->text[i] = std::move(scrambled).value_or("ERROR");
  }
  // UNENCRYPT restores the cells of a table within one bound for all of its text, so a table
  // that packs tighter than that (a long run of one byte) is refused whole.
  const std::size_t text = TextBytes(out);
  const std::size_t bound = ExpansionBound(settings, text);
  if (plain > bound) {
    DataFree(out);
    ErrmsgPrintf(errors,
                 "ENCRYPT: the cells hold %zu bytes, more than UNENCRYPT restores from their %zu bytes of text (%zu)",
                 plain, text, bound);
    return DataCreateError();
  }
  return out;
}

Data* do_excrde(const Settings& settings, Data* invbl, Data* inpass) {
  const std::string& key = inpass->first();
  if (key.empty()) return DataCreateError();
  // What the restored cells take together is bounded as one FILEUNCRAM of the table's text.
  std::size_t left = ExpansionBound(settings, TextBytes(invbl));
  Data* out = DataSetRowsAndCols(DataCreateText(), invbl->cols, invbl->rows);
  for (std::size_t i = 0; i < invbl->text.size() && i < out->text.size(); ++i) {
    const std::string& cell = invbl->text[i];
    if (cell.empty() || cell == "ERROR") {
      out->text[i] = cell;
      continue;
    }
    out->text[i] = RestoreCell(cell, key, &left).value_or("ERROR");
  }
  return out;
}
