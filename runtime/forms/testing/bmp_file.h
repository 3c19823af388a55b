// Bitmap files made in memory for the shape tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace nxr::testing {

// A 24-bit BMP file of the pixels (0xRRGGBB, rows from the top).
inline std::vector<uint8_t> bmpFile(int width, int height, const std::vector<uint32_t>& pixels) {
  const int row = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> file(14 + 40 + row * height);
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = width;
  header.biHeight = height;  // bottom-up
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  file[0] = 'B';
  file[1] = 'M';
  const uint32_t size = static_cast<uint32_t>(file.size()), offset = 54;
  std::memcpy(&file[2], &size, 4);
  std::memcpy(&file[10], &offset, 4);
  std::memcpy(&file[14], &header, 40);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = &file[54 + (height - 1 - y) * row];
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[y * width + x];
      out[x * 3] = p & 0xFF;
      out[x * 3 + 1] = (p >> 8) & 0xFF;
      out[x * 3 + 2] = (p >> 16) & 0xFF;
    }
  }
  return file;
}

}  // namespace nxr::testing
