/*
 * Builds a complete PNG file in memory and writes it in one call. WritePng puts a zero filter byte
 * before every pixel row. StoredZlib wraps those bytes in a zlib stream of uncompressed deflate
 * blocks. PutChunk then frames the header, the image data and the end chunk, in that order, each
 * with a big-endian length and a CRC from Crc32. Because nothing is compressed, the file is a
 * little larger than the raw RGB bytes.
 */
#include "png_file.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace ravlen {

namespace {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  // The lookup table is built once, on the first call; a static local is initialised only once
  // even if threads race.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      }
      t[n] = c;
    }
    return t;
  }();
  // Inverting before and after lets a caller pass an earlier result as `crc` to continue over more
  // data; 0 starts a fresh sum.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  }
  return ~crc;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              const std::vector<std::uint8_t>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so `start` is taken after the length
  // is written.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out{0x78, 0x01};
  std::size_t at = 0;
  // A do-while, so that an empty `raw` still yields one final block of length 0. Each block holds
  // at most 65535 bytes: 70000 bytes give one block of 65535 and a last one of 4465. The length
  // follows in little-endian order, then its ones' complement.
  do {
    const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(~length));
    out.push_back(static_cast<std::uint8_t>(~length >> 8));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < raw.size());
  // The Adler-32 sum of the uncompressed bytes, stored big-endian, which ends a zlib stream.
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(out, (b << 16) | a);
  return out;
}

}  // namespace

bool WritePng(const std::string& path, const RgbPicture& picture) {
  std::vector<std::uint8_t> raw;
  // Each row is width*3 bytes plus its filter byte, so a 2x1 picture gives 7 raw bytes.
  const std::size_t row = static_cast<std::size_t>(picture.width) * 3;
  raw.reserve((row + 1) * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    raw.push_back(0);  // no filter
    const auto first = picture.rgb.begin() + static_cast<std::ptrdiff_t>(row * y);
    raw.insert(raw.end(), first, first + static_cast<std::ptrdiff_t>(row));
  }
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(picture.width));
  PutBigEndian(header, static_cast<std::uint32_t>(picture.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace

  std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  PutChunk(file, "IHDR", header);
  PutChunk(file, "IDAT", StoredZlib(raw));
  PutChunk(file, "IEND", {});
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // A file that could not be opened makes the write fail, so the state of the flushed stream
  // reports both cases.
  return static_cast<bool>(out.flush());
}

}  // namespace ravlen
