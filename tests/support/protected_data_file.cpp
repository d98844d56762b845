/*
 * Writes a copy of a sample data file in which the message store carries the checksum of a given
 * password. The file must use the permute encoding; the single encoded property entry with a zero
 * checksum is then found, and the block around it is found by testing the trailers at 64-byte
 * boundaries after it. The encoded checksum is written into the entry and the block's CRC is
 * recomputed, so the block still checks. Every condition that is not met ends in a
 * std::runtime_error, and no copy is written.
 */
#include "tests/support/protected_data_file.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "sources/data_files/data_file.h"

namespace ravlen::test {
namespace {

// The byte substitution of the file format's "compressible encryption" (the encoding direction).
constexpr std::array<std::uint8_t, 256> kEncode = {
    65,  54,  19,  98,  168, 33,  110, 187, 244, 22,  204, 4,   127, 100, 232, 93,  30,  242, 203,
    42,  116, 197, 94,  53,  210, 149, 71,  158, 150, 45,  154, 136, 76,  125, 132, 63,  219, 172,
    49,  182, 72,  95,  246, 196, 216, 57,  139, 231, 35,  59,  56,  142, 200, 193, 223, 37,  177,
    32,  165, 70,  96,  78,  156, 251, 170, 211, 86,  81,  69,  124, 85,  0,   7,   201, 43,  157,
    133, 155, 9,   160, 143, 173, 179, 15,  99,  171, 137, 75,  215, 167, 21,  90,  113, 102, 66,
    191, 38,  74,  107, 152, 250, 234, 119, 83,  178, 112, 5,   44,  253, 89,  58,  134, 126, 206,
    6,   235, 130, 120, 87,  199, 141, 67,  175, 180, 28,  212, 91,  205, 226, 233, 39,  79,  195,
    8,   114, 128, 207, 176, 239, 245, 40,  109, 190, 48,  77,  52,  146, 213, 14,  60,  34,  50,
    229, 228, 249, 159, 194, 209, 10,  129, 18,  225, 238, 145, 131, 118, 227, 151, 230, 97,  138,
    23,  121, 164, 183, 220, 144, 122, 92,  140, 2,   166, 202, 105, 222, 80,  26,  17,  147, 185,
    82,  135, 88,  252, 237, 29,  55,  73,  27,  106, 224, 41,  51,  153, 189, 108, 217, 148, 243,
    64,  84,  111, 240, 198, 115, 184, 214, 62,  101, 24,  68,  31,  221, 103, 16,  241, 12,  25,
    236, 174, 3,   161, 20,  123, 169, 11,  255, 248, 163, 192, 162, 1,   247, 46,  188, 36,  104,
    117, 13,  254, 186, 47,  181, 208, 218, 61};

// Files whose byte here is not kCryptPermute are rejected before any search.
constexpr std::size_t kCryptMethodOffset = 513;  // in a Unicode file's header
constexpr std::uint8_t kCryptPermute = 1;
constexpr std::size_t kBlockAlignment = 64;
constexpr std::size_t kTrailerSize = 16;  // cb, wSig, dwCRC, bid
constexpr std::size_t kLargestBlock = 8192;

// The file format's CRC-32, which the password's checksum uses too.
std::uint32_t FormatCrc(const std::string& bytes, std::size_t begin, std::size_t size) {
  return data_files::PasswordChecksum(bytes.substr(begin, size));
}

// Reads four bytes little-endian: bytes 01 02 03 04 give 0x04030201.
std::uint32_t Read32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// Stores the value little-endian, the inverse of Read32.
void Write32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

}  // namespace

void WriteProtectedCopy(const std::filesystem::path& sample, const std::filesystem::path& copy,
                        const std::string& password) {
  std::ifstream in(sample, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() <= kCryptMethodOffset ||
      static_cast<std::uint8_t>(bytes[kCryptMethodOffset]) != kCryptPermute) {
    throw std::runtime_error(sample.string() + " is no Unicode PST with encoded blocks");
  }
  // The message store's entry: tag 0x67FF, type 3 (a 32-bit integer), the value inline.
  std::string entry;
  // Each plain byte goes through kEncode because the block data is stored encoded; the last four
  // bytes are a zero checksum.
  for (const std::uint8_t b : {0xFF, 0x67, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00}) {
    entry += static_cast<char>(kEncode[b]);
  }
  const std::size_t at = bytes.find(entry);
  // No match and more than one match both throw, so only one unambiguous place is ever changed.
  if (at == std::string::npos || bytes.find(entry, at + 1) != std::string::npos) {
    throw std::runtime_error(sample.string() + " has no single unset password checksum");
  }
  // The block around it: the one whose trailer's CRC holds for the data before it.
  std::size_t blockBegin = 0, blockSize = 0, trailer = 0;
  // Each 64-byte boundary after the entry is tried as a block end, up to the largest block plus
  // one alignment and never beyond the file; the loop stops at the first match.
  for (std::size_t end = (at / kBlockAlignment + 1) * kBlockAlignment;
       end <= bytes.size() && end <= at + kLargestBlock + kBlockAlignment && blockSize == 0;
       end += kBlockAlignment) {
    const std::size_t t = end - kTrailerSize;
    // cb is the block's data size, read little-endian from the first two bytes of the trailer.
    const std::size_t cb = static_cast<std::uint8_t>(bytes[t]) |
                           (static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[t + 1])) << 8);
    // The data plus its trailer, rounded up to the alignment: cb 100 gives 116 and so a span of
    // 128.
    const std::size_t span =
        (cb + kTrailerSize + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    // Skips candidates whose block would start before the file or after the entry, or whose data
    // ends before the entry's last byte.
    if (cb == 0 || span > end || end - span > at || at + entry.size() > end - span + cb) {
      continue;
    }
    // The stored CRC at trailer offset 4 must match the data, so a chance value taken for cb does
    // not pass.
    if (FormatCrc(bytes, end - span, cb) == Read32(bytes, t + 4)) {
      blockBegin = end - span;
      blockSize = cb;
      trailer = t;
    }
  }
  if (blockSize == 0) {
    throw std::runtime_error("no block holds the password checksum of " + sample.string());
  }

  const std::uint32_t checksum = data_files::PasswordChecksum(password);
  for (std::size_t i = 0; i < 4; ++i) {
    // The checksum's four bytes go little-endian into the value, after the four bytes of tag and
    // type, each encoded the same way.
    bytes[at + 4 + i] = static_cast<char>(kEncode[(checksum >> (8 * i)) & 0xFF]);
  }
  // Only the data changed, so only the trailer's CRC is rewritten; cb and the other trailer fields
  // stay as they were.
  Write32(bytes, trailer + 4, FormatCrc(bytes, blockBegin, blockSize));
  std::ofstream out(copy, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Catches a failure to open the copy as well as a failed write.
  if (!out) {
    throw std::runtime_error("cannot write " + copy.string());
  }
}

}  // namespace ravlen::test
