/*
 * Packs bytes by LZW into a stream of 12-bit codes behind a fixed header, and expands them again.
 * The encoder sends a code whenever the current string stops matching its dictionary; the decoder
 * rebuilds that dictionary from the codes alone, one entry behind. Both must therefore number,
 * stop at the limit and reset at the same points of the stream. Output gathers in chunks, and a
 * sink that returns false makes the run fail.
 */
#include "files/zqr_codec.h"

#include <array>
#include <cstdint>
#include <memory>

namespace {

// Codes 0 to 255 are the bytes themselves and 258 to 4095 the strings learnt, so 12 bits hold
// every code.
constexpr unsigned kEndCode = 256;
constexpr unsigned kResetCode = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kCodeLimit = 4096;  // also marks an empty encoder slot
// At most 3838 strings (258 to 4095) share these slots, so an empty one remains and the search in
// Find ends.
constexpr unsigned kSlots = 5021;
constexpr std::size_t kChunk = 65536;

// Output in pieces: bytes gather here and go to the sink a chunk at a time.
class ChunkedOut {
 public:
  explicit ChunkedOut(const ZqrSink& sink) : sink_(sink) { buffer_.reserve(kChunk); }
  bool Put(char c) {
    buffer_.push_back(c);
    return buffer_.size() < kChunk || Flush();
  }
  bool Put(std::string_view bytes) {
    buffer_.append(bytes);
    return buffer_.size() < kChunk || Flush();
  }
  bool Flush() {
    if (buffer_.empty()) return true;
    bool ok = sink_(buffer_);
    // Emptied even when the sink failed, so a refused piece is not offered again.
    buffer_.clear();
    return ok;
  }

 private:
  // Only a reference is kept: the sink must outlive the coder.
  const ZqrSink& sink_;
  std::string buffer_;
};

// A string is the string of code `parent` followed by the byte `c`.
struct CDictionary {
  std::uint8_t c = 0;
  std::uint16_t code = kCodeLimit;
  std::uint16_t parent = 0;
};

class Encoder {
 public:
  explicit Encoder(const ZqrSink& sink) : out_(sink) {}

  // "aaa" gives 97, 258, 256: sending the first byte defines 258 as "aa", which then matches the
  // rest.
  int Run(std::string_view in) {
    ok_ = out_.Put(kZqrHeader);
    Clear();
    if (in.empty()) {
      Emit(kEndCode);
      Emit(kEndCode);
      Flush();
      return ok_ ? 0 : -1;
    }
    unsigned current = static_cast<std::uint8_t>(in[0]);
    for (std::size_t i = 1; i < in.size() && ok_; ++i) {
      auto byte = static_cast<std::uint8_t>(in[i]);
      ++bytes_in_;
      unsigned slot = Find(current, byte);
      if (dict_[slot].code != kCodeLimit) {
        current = dict_[slot].code;
        continue;
      }
      Emit(current);
      // Once the dictionary is full, its strings stay in use until CheckRatio resets it.
      if (next_code_ < kCodeLimit) {
        // The new string is the current one followed by this byte.
        dict_[slot] = {byte, static_cast<std::uint16_t>(next_code_++), static_cast<std::uint16_t>(current)};
      }
      // Must stand between Emit and the new `current`: after a reset the decoder accepts only a
      // single byte, and a string's code would mean nothing in the cleared table.
      CheckRatio();
      current = byte;
    }
    Emit(current);
    Emit(kEndCode);
    Flush();
    return ok_ ? 0 : -1;
  }

 private:
  void Clear() {
    dict_.fill(CDictionary{});
    next_code_ = kFirstFree;
  }

  unsigned Find(unsigned prefix, std::uint8_t byte) const {
    unsigned slot = (((prefix << 7) ^ byte) & 0xFFFF) % kSlots;
    // A collision moves 11 slots on; from the sixth wrap the step is 1, so every slot is reached
    // in the end.
    unsigned step = 11;
    int wraps = 0;
    for (;;) {
      const CDictionary& d = dict_[slot];
      if (d.code == kCodeLimit || (d.parent == prefix && d.c == byte)) return slot;
      slot += step;
      if (slot >= kSlots) {
        slot -= kSlots;
        if (++wraps > 5) step = 1;
      }
    }
  }

  // Two codes fill three bytes: 65 and 258 (0x041, 0x102) become 04 11 02. The low four bits of
  // the first wait in half_.
  void Emit(unsigned code) {
    if (!has_half_) {
      ok_ = out_.Put(static_cast<char>(code >> 4)) && ok_;
      half_ = code & 0xF;
      has_half_ = true;
      bytes_out_ += 1;
    } else {
      ok_ = out_.Put(static_cast<char>((half_ << 4) | (code >> 8))) && ok_;
      ok_ = out_.Put(static_cast<char>(code & 0xFF)) && ok_;
      has_half_ = false;
      bytes_out_ += 2;
    }
  }

  void Flush() {
    if (has_half_) ok_ = out_.Put(static_cast<char>(half_ << 4)) && ok_;
    has_half_ = false;
    ok_ = out_.Flush() && ok_;
  }

  // A fresh dictionary when the ratio of the last stretch of input is worse than before.
  void CheckRatio() {
    if (bytes_in_ < 10000) return;
    long ratio = bytes_out_ * 100 / bytes_in_;
    bytes_in_ = bytes_out_ = 0;
    // With best 40 and last 45, 6000 bytes out for 10000 in give 60, more than 45 + 10, so the
    // dictionary is reset. The best ratio outlives the reset.
    if (ratio <= best_ratio_) {
      best_ratio_ = ratio;
    } else if (ratio > 50 && (ratio >= 91 || ratio > last_ratio_ + 10)) {
      Emit(kResetCode);
      Clear();
    }
    last_ratio_ = ratio;
  }

  ChunkedOut out_;
  std::array<CDictionary, kSlots> dict_{};
  unsigned next_code_ = kFirstFree;
  long bytes_in_ = 0;
  long bytes_out_ = 0;
  long best_ratio_ = 100;
  long last_ratio_ = 100;
  unsigned half_ = 0;
  bool has_half_ = false;
  bool ok_ = true;
};

// The index in the table is the code, so none is stored.
struct UDictionary {
  std::uint8_t c = 0;
  std::uint16_t parent = 0;
};

// Expands a stream into the sink, or (kCount) only adds up the length of the expansion, which
// takes no spelling and no output: a cheap look before writing anything.
template <bool kCount>
class Decoder {
 public:
  Decoder(std::string_view in, const ZqrSink& sink, std::size_t limit) : in_(in), out_(sink), limit_(limit) {}

  std::size_t written() const { return written_; }

  int Run() {
    if (in_.substr(0, kZqrHeader.size()) != kZqrHeader) return -1;
    pos_ = kZqrHeader.size();
    int result = Codes();
    // Flushed after an error too: the sink gets what was expanded before it.
    if (!out_.Flush() && result == 0) return -1;
    return result;
  }

 private:
  int Codes() {
    for (;;) {
      // A fresh dictionary: the first code stands for one byte.
      next_code_ = kFirstFree;
      unsigned code = 0;
      if (!In(&code)) return 1;
      if (code == kEndCode) return 0;
      if (code > 255) return -1;
      char literal = static_cast<char>(code);
      if (!Write(std::string_view(&literal, 1))) return -1;
      unsigned previous = code;
      for (;;) {
        // Running out of codes here is a normal end, even without an end code; running out before
        // a dictionary's first code gives 1.
        if (!In(&code) || code == kEndCode) return 0;
        if (code == kResetCode) break;
        // Beyond the string being defined lies no code: parents could then point anywhere.
        if (code > next_code_) return -1;
        if constexpr (kCount) {
          if (!Count(code == next_code_ ? Length(previous) + 1 : Length(code))) return -1;
          if (next_code_ < kCodeLimit) length_[next_code_++] = static_cast<std::uint16_t>(Length(previous) + 1);
        } else {
          std::string_view spelt;
          if (code == next_code_) {
            // The string being defined: the previous one and its own first byte.
            if (!Load(previous, &spelt)) return -1;
            // For 97, 258 the second code is not defined yet: "a" and its own first byte make
            // "aa".
            stack_[kCodeLimit] = static_cast<std::uint8_t>(spelt[0]);
            spelt = std::string_view(spelt.data(), spelt.size() + 1);
          } else if (!Load(code, &spelt)) {
            return -1;
          }
          if (!Write(spelt)) return -1;
          auto first = static_cast<std::uint8_t>(spelt[0]);
          // Completes the entry the encoder made on sending the previous code; this lag is why a
          // code may equal next_code_.
          if (next_code_ < kCodeLimit) dict_[next_code_++] = {first, static_cast<std::uint16_t>(previous)};
        }
        previous = code;
      }
    }
  }

  std::size_t Length(unsigned code) const { return code > 255 ? length_[code] : 1; }

  bool Count(std::size_t length) {
    // written_ is at most limit_ here, so the subtraction cannot wrap. limit_ + 1 marks an
    // expansion that is too long, and Write tests this before any byte goes out.
    if (length > limit_ - written_) {
      written_ = limit_ + 1;
      return false;
    }
    written_ += length;
    return true;
  }

  // Spells a code's string into the end of the stack (one place stays free behind it).
  bool Load(unsigned code, std::string_view* spelt) {
    if (code >= next_code_ && code > 255) return false;
    std::size_t at = kCodeLimit;
    // A parent is always lower than the code it belongs to, so the walk ends at a byte; the
    // longest string, 3839 bytes, fits the stack.
    while (code > 255) {
      stack_[--at] = dict_[code].c;
      code = dict_[code].parent;
    }
    stack_[--at] = static_cast<std::uint8_t>(code);
    *spelt = std::string_view(reinterpret_cast<const char*>(stack_.data() + at), kCodeLimit - at);
    return true;
  }

  bool In(unsigned* code) {
    if (has_half_) {
      if (pos_ >= in_.size()) return false;
      *code = (half_ << 8) | static_cast<std::uint8_t>(in_[pos_++]);
      has_half_ = false;
      return true;
    }
    // The first code of a pair needs two bytes, the second only one more.
    if (in_.size() - pos_ < 2) return false;
    auto b1 = static_cast<std::uint8_t>(in_[pos_]);
    auto b2 = static_cast<std::uint8_t>(in_[pos_ + 1]);
    pos_ += 2;
    *code = (static_cast<unsigned>(b1) << 4) | (b2 >> 4);
    half_ = b2 & 0xF;
    has_half_ = true;
    return true;
  }

  bool Write(std::string_view bytes) {
    if (!Count(bytes.size())) return false;
    if constexpr (kCount) return true;
    else return out_.Put(bytes);
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  unsigned half_ = 0;
  bool has_half_ = false;
  ChunkedOut out_;
  std::size_t limit_;
  std::size_t written_ = 0;
  unsigned next_code_ = kFirstFree;
  std::array<UDictionary, kCodeLimit> dict_{};
  std::array<std::uint8_t, kCodeLimit + 1> stack_{};
  std::array<std::uint16_t, kCodeLimit> length_{};
};

}  // namespace

int ZQREncode(std::string_view in, const ZqrSink& out) {
  // The tables take some 30 KB, hence the heap.
  auto encoder = std::make_unique<Encoder>(out);
  return encoder->Run(in);
}

int ZQRDecode(std::string_view in, const ZqrSink& out, std::size_t limit) {
  auto decoder = std::make_unique<Decoder<false>>(in, out, limit);
  return decoder->Run();
}

std::size_t ZQRExpandedSize(std::string_view in, std::size_t limit) {
  // Named because the decoder keeps a reference; counting puts nothing out, so it is not called.
  const ZqrSink none = [](std::string_view) { return true; };
  auto counter = std::make_unique<Decoder<true>>(in, none, limit);
  // The result is dropped: a broken stream yields the length up to its error, and a wrong header
  // 0.
  counter->Run();
  return counter->written();
}

int ZQREncode(std::string_view in, std::string* out) {
  out->clear();
  return ZQREncode(in, [out](std::string_view bytes) {
    out->append(bytes);
    return true;
  });
}

int ZQRDecode(std::string_view in, std::string* out, std::size_t limit) {
  out->clear();
  return ZQRDecode(
      in,
      [out](std::string_view bytes) {
        out->append(bytes);
        return true;
      },
      limit);
}
