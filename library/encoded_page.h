// Encoded pages: a marker, a scrambled header naming the product and the encoding installation,
// and a body scrambled in 4-byte groups with codes derived from those two names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t kEncodedMarkerSize = 4;
constexpr std::size_t kEncodedLengthFieldSize = 8;
constexpr std::size_t kEncodedBlockSize = 1000;

using EncodeCodes = std::array<int, 10>;

struct EncodedHeader {
  std::string productname;
  std::string message;
  std::string identity;  // the installation that encoded the file
  std::string enctype;
};

// Bit primitives; bits of a byte are numbered 1 (lowest) to 8.
int GetBitValue(const std::uint8_t* byteptr, int bitnum);
void PutBitValue(std::uint8_t* byteptr, int bitnum, int val);
void SwitchBitsTwoBytes(std::uint8_t* byte1, std::uint8_t* byte2, int bit1, int bit2);
void FlipBit(std::uint8_t* byte, int bit);
void InvertByte(std::uint8_t* byte);
void RotateBitsLeft(std::uint8_t* byteptr);
void RotateBitsRight(std::uint8_t* byteptr);
void SwitchBytes(std::uint8_t* bytes, int number);
void RotateBytesLeft(std::uint8_t* bytes, int number, int shiftnumber);
void RotateBytesRight(std::uint8_t* bytes, int number, int shiftnumber);

void WriteEncryptedHeader(std::string& out);
// 1 when the first four bytes are the marker.
short IsEncrypted(std::string_view bytes);
// Appends the length field and the scrambled header; false when the header is too long to encode.
bool EncryptHeader(std::string& out, std::string_view productname, std::string_view message, std::string_view identity,
                   std::string_view enctype);
// Reads the length field and header that start at `offset` (just after the marker); on success
// *body_offset is where the body starts. A damaged header answers nothing.
std::optional<EncodedHeader> UnencryptHeader(std::string_view file, std::size_t offset, std::size_t* body_offset);

void GenDevEncrypt(EncodeCodes& encnumbers, std::string_view productname, std::string_view devnum);
void ChangeToUnencrypt(EncodeCodes& whichones);
void EncryptBuffer(std::uint8_t* bytes, std::size_t length, const EncodeCodes& whichones);
void UnencryptBuffer(std::uint8_t* bytes, std::size_t length, const EncodeCodes& whichones);
int checkalnum(std::string_view name);

// The whole encoded file for a plain file's bytes; nothing when the header cannot be encoded.
std::optional<std::string> EncodeFileBytes(std::string_view plain, std::string_view productname,
                                           std::string_view message, std::string_view identity);
// The plain bytes of an encoded file, decoded with the codes of its own header (any installation
// runs an encoded page). Nothing when the file is not encoded or its header is damaged.
std::optional<std::string> UnencryptInputBuffer(std::string_view file);
