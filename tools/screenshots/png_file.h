#pragma once

// Writes a picture as a PNG file without an image library: 8-bit RGB, the image data in
// uncompressed deflate blocks. Pictures of windows are small; a size of a few hundred kilobytes
// is fine for them.

#include <cstdint>
#include <string>
#include <vector>

namespace ravlen {

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
};

// False when the file cannot be written.
bool WritePng(const std::string& path, const RgbPicture& picture);

}  // namespace ravlen
