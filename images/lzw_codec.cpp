#include "images/lzw_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kTableSize = 4096;  // 2^12 codes
constexpr int kMaxBits = 12;
constexpr int kStringSlotBits = 13;
constexpr unsigned kStringSlots = 1u << kStringSlotBits;

// Codes least significant bit first, read straight from the sub-blocks: the data ends at the
// terminator, at the end of the buffer, or before a sub-block that is not there whole.
class CodeReader {
 public:
  explicit CodeReader(std::string_view subblocks) : in_(subblocks) {}
  int Get(int nbits) {  // -1 when the data ends inside the code
    if (held_ < nbits) {
      Refill();
      if (held_ < nbits) return -1;
    }
    int code = static_cast<int>(bits_ & ((1u << nbits) - 1));
    bits_ >>= nbits;
    held_ -= nbits;
    return code;
  }

 private:
  void Refill() {
    while (held_ <= 56) {
      if (pos_ == block_end_ && !NextBlock()) return;
      if constexpr (std::endian::native == std::endian::little) {
        if (block_end_ - pos_ >= 8) {  // as many whole bytes of one word as fit
          std::uint64_t word;
          std::memcpy(&word, in_.data() + pos_, 8);
          // Bytes past those taken land above the held bits; they are the next bytes of the
          // block, so the next refill puts the same bits there again.
          bits_ |= word << held_;
          int taken = (63 - held_) >> 3;
          pos_ += static_cast<std::size_t>(taken);
          held_ += 8 * taken;
          return;
        }
      }
      bits_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(in_[pos_++])) << held_;
      held_ += 8;
    }
  }
  bool NextBlock() {
    if (ended_ || pos_ >= in_.size()) return false;
    std::size_t length = static_cast<unsigned char>(in_[pos_]);
    if (length == 0 || pos_ + 1 + length > in_.size()) {
      ended_ = true;
      return false;
    }
    pos_ += 1;
    block_end_ = pos_ + length;
    return true;
  }

  std::string_view in_;
  std::size_t pos_ = 0, block_end_ = 0;
  bool ended_ = false;
  std::uint64_t bits_ = 0;
  int held_ = 0;
};

class CodeWriter {
 public:
  explicit CodeWriter(std::size_t expected) { out_.reserve(expected); }
  void Put(int code, int nbits) {
    bits_ |= static_cast<std::uint32_t>(code) << held_;
    held_ += nbits;
    while (held_ >= 8) {
      PutByte(static_cast<unsigned char>(bits_ & 0xFF));
      bits_ >>= 8;
      held_ -= 8;
    }
  }
  std::string Flush() {
    if (held_ > 0) PutByte(static_cast<unsigned char>(bits_ & 0xFF));
    held_ = 0;
    bits_ = 0;
    if (nbytes_ > 0) WriteBlock();
    out_ += '\0';
    return std::move(out_);
  }

 private:
  void PutByte(unsigned char byte) {
    block_[nbytes_++] = byte;
    if (nbytes_ == 255) WriteBlock();
  }
  void WriteBlock() {
    out_ += static_cast<char>(nbytes_);
    out_.append(reinterpret_cast<const char*>(block_.data()), nbytes_);
    nbytes_ = 0;
  }
  std::string out_;
  std::array<unsigned char, 255> block_{};
  int nbytes_ = 0;
  std::uint32_t bits_ = 0;
  int held_ = 0;
};

}  // namespace

namespace {

constexpr std::size_t kCopySlack = 16;  // a short string is copied in one piece of this size

// The decoder, writing the pixels to out (kWrite) or only counting them; *n receives how many
// the data gives, at most npixels. Every string of the table has already been written out
// once, whole: an entry is where and how long, and decoding a code copies those pixels again.
// A short copy may write past its string's end, never past n + kCopySlack (what follows is
// written over, or cleared at the end).
template <bool kWrite>
int Decode(std::string_view subblocks, int cobits, std::size_t npixels, unsigned char* out, std::size_t* produced) {
  *produced = 0;
  if (cobits < kMinCodeSizeLow || cobits > kMinCodeSizeHigh) return kLzwBadCode;
  CodeReader reader(subblocks);
  const int nroots = 1 << cobits, clrc = nroots, endc = nroots + 1, minsize = cobits + 1;
  std::array<std::size_t, kTableSize> position;
  std::array<std::uint16_t, kTableSize> length;
  int cursize = minsize, curcode = endc + 1, maxcode = 1 << cursize;
  bool fresh = true;  // the next data code starts a string afresh
  std::size_t lastpos = 0, lastlen = 0;  // the previous code's pixels in out
  std::size_t n = 0;
  int status = kLzwGood;
  auto copy = [&](std::size_t from, std::size_t len) {
    if (n + kCopySlack <= npixels && len <= kCopySlack) {
      std::uint64_t low, high;
      std::memcpy(&low, out + from, 8);
      std::memcpy(&high, out + from + 8, 8);
      std::memcpy(out + n, &low, 8);
      std::memcpy(out + n + 8, &high, 8);
    } else {
      std::memcpy(out + n, out + from, std::min(len, npixels - n));
    }
  };
  while (n < npixels) {
    int code = reader.Get(cursize);
    if (code < 0) {
      status = kLzwInputUsed;
      break;
    }
    if (code == clrc) {
      cursize = minsize, curcode = endc + 1, maxcode = 1 << cursize;
      fresh = true;
      continue;
    }
    if (code == endc) break;
    if (fresh) {
      if (code >= nroots) {
        status = kLzwBadCode;
        break;
      }
      lastpos = n, lastlen = 1;
      if constexpr (kWrite) out[n] = static_cast<unsigned char>(code);
      ++n;
      fresh = false;
      continue;
    }
    if (code > curcode || (code == curcode && curcode >= kTableSize)) {
      status = kLzwBadCode;
      break;
    }
    std::size_t at = n, len;
    if (code < nroots) {
      if constexpr (kWrite) out[n] = static_cast<unsigned char>(code);
      len = 1;
    } else if (code < curcode) {
      len = length[code];
      if constexpr (kWrite) copy(position[code], len);
    } else {  // not in the table yet: the previous string and its own first pixel
      len = lastlen + 1;
      if constexpr (kWrite) {
        unsigned char first = out[lastpos];
        copy(lastpos, lastlen);
        if (n + lastlen < npixels) out[n + lastlen] = first;
      }
    }
    n = std::min(n + len, npixels);
    // A full table takes no more entries; a valid file sends its clear code when it likes.
    if (curcode < maxcode && curcode < kTableSize) {
      if constexpr (kWrite) position[curcode] = lastpos;
      length[curcode] = static_cast<std::uint16_t>(lastlen + 1);
      ++curcode;
      if (curcode == maxcode && cursize < kMaxBits) {
        ++cursize;
        maxcode <<= 1;
      }
    }
    lastpos = at, lastlen = len;
  }
  if constexpr (kWrite) std::fill(out + n, out + std::min(n + kCopySlack, npixels), 0);
  *produced = n;
  return status;
}

}  // namespace

int GifDecodePixels(std::string_view subblocks, int cobits, std::size_t npixels, unsigned char* out) {
  std::size_t produced;
  return Decode<true>(subblocks, cobits, npixels, out, &produced);
}

std::size_t GifCountPixels(std::string_view subblocks, int cobits, std::size_t npixels) {
  std::size_t produced;
  Decode<false>(subblocks, cobits, npixels, nullptr, &produced);
  return produced;
}

std::string GifEncodePixels(const unsigned char* pixels, std::size_t npixels, int cobits) {
  const int nroots = 1 << cobits, clrc = nroots, endc = nroots + 1, minsize = cobits + 1;
  // The string table: open addressing over twice the codes, so that a lookup takes one or two
  // probes. Which strings it holds decides the output, not how it finds them. A slot's tag is
  // its string (prefix code and pixel, 20 bits) under the generation of the table it belongs
  // to; a clear starts a new generation instead of wiping the slots.
  struct Slot {
    std::uint32_t tag;
    std::uint16_t code;
  };
  std::vector<Slot> slots(kStringSlots, Slot{0, 0});
  std::uint32_t generation = 0;
  int cursize = 0, curcode = 0, maxcode = 0;
  auto clear = [&] {
    cursize = minsize, curcode = endc + 1, maxcode = 1 << cursize;
    if (++generation == 1u << 12) {  // the tags ran out: wipe once
      std::fill(slots.begin(), slots.end(), Slot{0, 0});
      generation = 1;
    }
  };
  CodeWriter writer(npixels / 2 + 1000);
  clear();
  writer.Put(clrc, cursize);
  if (npixels > 0) {
    int strc = pixels[0];
    for (std::size_t i = 1; i < npixels; ++i) {
      int chrc = pixels[i];
      std::uint32_t key = static_cast<std::uint32_t>(strc) << 8 | static_cast<std::uint32_t>(chrc);
      std::uint32_t tag = generation << 20 | key;
      std::uint32_t h = (key * 2654435761u) >> (32 - kStringSlotBits);
      while (slots[h].tag != tag && slots[h].tag >> 20 == generation) h = (h + 1) & (kStringSlots - 1);
      if (slots[h].tag == tag) {
        strc = slots[h].code;
        continue;
      }
      slots[h] = {tag, static_cast<std::uint16_t>(curcode)};
      writer.Put(strc, cursize);
      strc = chrc;
      if (++curcode > maxcode) {
        if (++cursize <= kMaxBits) {
          maxcode <<= 1;
          if (cursize == kMaxBits) maxcode = kTableSize - 1;
        } else {
          writer.Put(clrc, kMaxBits);
          clear();
        }
      }
    }
    writer.Put(strc, cursize);
  }
  writer.Put(endc, cursize);
  return writer.Flush();
}

std::vector<int> GifRowOrder(int nrows, bool interlaced) {
  std::vector<int> order;
  order.reserve(std::max(nrows, 0));
  if (!interlaced) {
    for (int r = 0; r < nrows; ++r) order.push_back(r);
    return order;
  }
  static constexpr int kOrigin[4] = {0, 4, 2, 1};
  static constexpr int kDelta[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int r = kOrigin[pass]; r < nrows; r += kDelta[pass]) order.push_back(r);
  return order;
}

int GIFIMDESC_uncompress(GIFIMDESC* imdesc) {
  if (imdesc->imgstore) return 0;
  if (static_cast<std::size_t>(imdesc->imwidth) * imdesc->imheight > kMaxImagePixels) return 0;  // stays without
  ImgStorePtr raster = ImgStoreCreate(imdesc->imheight, imdesc->imwidth, 8);
  std::vector<int> order = GifRowOrder(imdesc->imheight, GIFIMDESC_isinterlaced(*imdesc));
  std::size_t npixels = raster->pixels.size();
  if (!GIFIMDESC_isinterlaced(*imdesc)) {
    GifDecodePixels(imdesc->bytes, imdesc->size, npixels, raster->pixels.data());
  } else {
    std::vector<unsigned char> stream(npixels, 0);
    GifDecodePixels(imdesc->bytes, imdesc->size, npixels, stream.data());
    for (std::size_t i = 0; i < order.size(); ++i)
      std::copy_n(stream.begin() + i * raster->rowbytes, raster->rowbytes, raster->row(order[i]));
  }
  imdesc->imgstore = std::move(raster);
  imdesc->changedflag = 0;
  return 1;
}

int GIFIMDESC_compress(GIFIMDESC* imdesc) {
  if (!imdesc->imgstore || !imdesc->changedflag) return 0;
  const ImgStore& raster = *imdesc->imgstore;
  // A raster edited to pixels the code size cannot carry is written with 8 bits.
  int cobits = imdesc->size;
  unsigned char highest = raster.pixels.empty() ? 0 : *std::max_element(raster.pixels.begin(), raster.pixels.end());
  if (cobits < kMinCodeSizeLow || cobits > kMinCodeSizeHigh || highest >= (1 << cobits)) cobits = 8;
  imdesc->size = static_cast<std::uint8_t>(cobits);
  if (!GIFIMDESC_isinterlaced(*imdesc)) {
    imdesc->bytes = GifEncodePixels(raster.pixels.data(), raster.pixels.size(), cobits);
  } else {
    std::vector<unsigned char> stream;
    stream.reserve(raster.pixels.size());
    for (int r : GifRowOrder(raster.rowcnt, true)) stream.insert(stream.end(), raster.row(r), raster.row(r) + raster.rowbytes);
    imdesc->bytes = GifEncodePixels(stream.data(), stream.size(), cobits);
  }
  imdesc->changedflag = 0;
  return 1;
}

ImgStore* GifRaster(GIFIMDESC* imdesc) {
  GIFIMDESC_uncompress(imdesc);
  return imdesc->imgstore.get();
}
