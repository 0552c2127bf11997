#include "images/lzw_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kTableSize = 4096;  // 2^12 codes
constexpr int kMaxBits = 12;
constexpr int kStringSlotBits = 14;
constexpr unsigned kStringSlots = 1u << kStringSlotBits;
constexpr std::size_t kCopySlack = 16;  // a short string is copied in one piece of this size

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

// Codes least significant bit first, gathered into one run of bytes; the sub-blocks are cut
// from it at the end. The run starts small and doubles: a raster of few colours codes to a small
// part of its size, and room reserved by that size would cost half a raster beside it.
class CodeWriter {
 public:
  void Put(unsigned code, int nbits) {
    bits_ |= static_cast<std::uint64_t>(code) << held_;
    held_ += nbits;
    if (held_ >= 32) {
      if (size_ + 4 > bytes_.size()) bytes_.resize(2 * bytes_.size());
      for (int i = 0; i < 4; ++i) bytes_[size_ + i] = static_cast<char>(bits_ >> (8 * i));
      size_ += 4;
      bits_ >>= 32;
      held_ -= 32;
    }
  }
  std::string Flush() {
    for (; held_ > 0; held_ -= 8, bits_ >>= 8) {
      if (size_ == bytes_.size()) bytes_.resize(2 * bytes_.size());
      bytes_[size_++] = static_cast<char>(bits_);
    }
    std::string out;
    out.reserve(size_ + size_ / 255 + 2);
    for (std::size_t pos = 0; pos < size_; pos += 255) {
      std::size_t length = std::min<std::size_t>(255, size_ - pos);
      out += static_cast<char>(length);
      out.append(bytes_, pos, length);
    }
    out += '\0';
    return out;
  }

 private:
  std::string bytes_ = std::string(4096, '\0');
  std::size_t size_ = 0;
  std::uint64_t bits_ = 0;
  int held_ = 0;
};

// The pixel of each root code, with room past the last to read a short string's piece.
constexpr auto kRootPixels = [] {
  std::array<unsigned char, (1 << kMinCodeSizeHigh) + kCopySlack> pixels{};
  for (std::size_t code = 0; code < pixels.size(); ++code) pixels[code] = static_cast<unsigned char>(code);
  return pixels;
}();

}  // namespace

std::vector<unsigned char> GifDecodePixels(std::string_view subblocks, int cobits, std::size_t npixels, int* status) {
  *status = kLzwGood;
  if (cobits < kMinCodeSizeLow || cobits > kMinCodeSizeHigh) {
    *status = kLzwBadCode;
    return {};
  }
  CodeReader reader(subblocks);
  const int nroots = 1 << cobits, clrc = nroots, endc = nroots + 1, minsize = cobits + 1;
  // Every string of the table but a root has been written out once, whole: its entry is where
  // it starts and how long it is, and decoding its code copies those pixels again, in one
  // piece when it is short. Length 0 marks the codes that are no string: clear, end, and those
  // past the table. The output grows with what the data gives, kCopySlack bytes past the string
  // being written: a short string's piece runs past its end (what follows is written over, or
  // cut off at the end).
  const std::size_t most = npixels + kCopySlack;
  std::vector<unsigned char> out(std::min(most, std::max<std::size_t>(4096, 4 * subblocks.size())));
  std::array<std::uint32_t, kTableSize> position;
  std::array<std::uint16_t, kTableSize> length{};
  for (int code = 0; code < nroots; ++code) position[code] = static_cast<std::uint32_t>(code), length[code] = 1;
  // At the start and after a clear code the next data code must be a root, and adds no entry:
  // until then the table counts as full.
  int cursize = minsize, curcode = kTableSize, maxcode = 1 << cursize;
  bool fresh = true;
  std::size_t n = 0, lastlen = 0;  // the previous string ends at n
  // The previous string and the first pixel of the one after it.
  auto extend = [&] {
    if (curcode == kTableSize) {  // full: it takes no more (a valid file sends its clear code when it likes)
      if (fresh) curcode = endc + 1, fresh = false;
      return;
    }
    position[curcode] = static_cast<std::uint32_t>(n - lastlen);
    length[curcode] = static_cast<std::uint16_t>(lastlen + 1);
    if (++curcode == maxcode && cursize < kMaxBits) {
      ++cursize;
      maxcode <<= 1;
    }
  };
  // Whether len more pixels fit in the image; the output grows to hold them with a piece's
  // slack, or up to the end of the image.
  auto room = [&](std::size_t len) {
    if (n + len + kCopySlack <= out.size()) return true;
    out.resize(std::min(most, std::max(n + len + kCopySlack, 2 * out.size())));
    return n + len <= npixels;
  };
  while (n < npixels) {
    int code = reader.Get(cursize);
    if (code < 0) {
      *status = kLzwInputUsed;
      break;
    }
    std::size_t len = length[code];
    if (len == 0) {
      if (code == clrc) {
        std::fill(length.begin() + endc + 1, length.begin() + curcode, std::uint16_t{0});
        cursize = minsize, curcode = kTableSize, maxcode = 1 << cursize;
        fresh = true;
        continue;
      }
      if (code == endc) break;
      if (code != curcode) {
        *status = kLzwBadCode;
        break;
      }
      len = lastlen + 1;  // the next free code: extend() makes it the previous string and its own first pixel
    }
    extend();
    bool whole = room(len);
    const unsigned char* from = (code < nroots ? kRootPixels.data() : out.data()) + position[code];
    unsigned char* to = out.data() + n;
    if (!whole) {  // it fills the image
      std::memcpy(to, from, npixels - n);
      n = npixels;
      break;
    }
    if (len <= kCopySlack) {
      std::array<unsigned char, kCopySlack> piece;  // read whole before it is written: they may overlap
      std::memcpy(piece.data(), from, kCopySlack);
      std::memcpy(to, piece.data(), kCopySlack);
    } else {
      std::memcpy(to, from, len - 1);
    }
    // The next free code's last pixel is its first, only just written.
    to[len - 1] = from[len - 1];
    lastlen = len;
    n += len;
  }
  out.resize(n);
  return out;
}

std::string GifEncodePixels(const unsigned char* pixels, std::size_t npixels, int cobits) {
  const int nroots = 1 << cobits, clrc = nroots, endc = nroots + 1, minsize = cobits + 1;
  // The string table: open addressing over four times the codes, so that a lookup takes one
  // or two probes. Which strings it holds decides the output, not how it finds them. A slot
  // holds its string (prefix code and pixel, 20 bits) over its code (12 bits); 0 is empty,
  // as no code is 0. A clear empties the slots.
  std::vector<std::uint32_t> slots(kStringSlots, 0);
  int cursize = 0, curcode = 0, maxcode = 0;
  auto clear = [&] {
    cursize = minsize, curcode = endc + 1, maxcode = 1 << cursize;
    std::fill(slots.begin(), slots.end(), 0);
  };
  CodeWriter writer;
  clear();
  writer.Put(clrc, cursize);
  if (npixels > 0) {
    std::uint32_t* table = slots.data();
    std::uint32_t strc = pixels[0];
    for (std::size_t i = 1; i < npixels; ++i) {
      std::uint32_t pixel = pixels[i], key = strc << 8 | pixel;
      // Codes come in order, so the prefix's bits spread well enough; the pixel shifts above.
      std::uint32_t h = ((pixel << (kStringSlotBits - 8)) ^ strc) & (kStringSlots - 1);
      std::uint32_t slot;
      while ((slot = table[h]) != 0 && slot >> 12 != key) h = (h + 1) & (kStringSlots - 1);
      if (slot != 0) {
        strc = slot & 0xFFF;
        continue;
      }
      table[h] = key << 12 | static_cast<std::uint32_t>(curcode);
      writer.Put(strc, cursize);
      strc = pixel;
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

namespace {

// The raster of a block from its pixels in stream order, one for each of its pixels.
ImgStorePtr RasterOf(const GIFIMDESC& imdesc, std::vector<unsigned char> stream) {
  if (!GIFIMDESC_isinterlaced(imdesc)) return ImgStoreFromPixels(imdesc.imheight, imdesc.imwidth, std::move(stream));
  ImgStorePtr raster = ImgStoreCreate(imdesc.imheight, imdesc.imwidth, 8);
  std::vector<int> order = GifRowOrder(imdesc.imheight, true);
  for (std::size_t i = 0; i < order.size(); ++i)
    std::copy_n(stream.begin() + i * raster->rowbytes, raster->rowbytes, raster->row(order[i]));
  return raster;
}

std::size_t PixelsOf(const GIFIMDESC& imdesc) { return static_cast<std::size_t>(imdesc.imwidth) * imdesc.imheight; }

}  // namespace

int GIFIMDESC_uncompress(GIFIMDESC* imdesc) {
  if (imdesc->imgstore) return 0;
  const std::size_t npixels = PixelsOf(*imdesc);
  if (npixels > kMaxImagePixels) return 0;  // stays without
  int status;
  std::vector<unsigned char> stream = GifDecodePixels(imdesc->bytes, imdesc->size, npixels, &status);
  stream.resize(npixels);  // what the data does not reach is black
  imdesc->imgstore = RasterOf(*imdesc, std::move(stream));
  imdesc->changedflag = 0;
  return 1;
}

bool GifDecodeWhole(GIFIMDESC* imdesc) {
  const std::size_t npixels = PixelsOf(*imdesc);
  if (npixels > kMaxImagePixels) return false;
  int status;
  std::vector<unsigned char> stream = GifDecodePixels(imdesc->bytes, imdesc->size, npixels, &status);
  if (stream.size() < npixels) return false;
  imdesc->imgstore = RasterOf(*imdesc, std::move(stream));
  imdesc->changedflag = 0;
  return true;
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
    for (int r : GifRowOrder(raster.rowcnt, true))
      stream.insert(stream.end(), raster.row(r), raster.row(r) + raster.rowbytes);
    imdesc->bytes = GifEncodePixels(stream.data(), stream.size(), cobits);
  }
  imdesc->changedflag = 0;
  return 1;
}

ImgStore* GifRaster(GIFIMDESC* imdesc) {
  GIFIMDESC_uncompress(imdesc);
  return imdesc->imgstore.get();
}
