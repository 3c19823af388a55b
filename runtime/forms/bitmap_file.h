// The layout of a BMP file image as a window shape comes: the 14-byte file header ("BM", the
// pixel data's offset at bytes 10..13), the bitmap information after it and the pixel data.
// Every size is checked against the bytes before anything reads them. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace nxr {

inline constexpr size_t kBitmapFileHeaderSize = 14;

struct BitmapFileLayout {
  size_t infoOffset = kBitmapFileHeaderSize;
  size_t infoSize = 0;    // header, masks and colour table
  size_t dataOffset = 0;  // the pixel data
  size_t dataSize = 0;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows from the top
  uint16_t bitCount = 0;
};

// The layout when the bytes hold a whole bitmap: "BM", an information header of at least 40
// bytes with one plane and at most 32 bits per pixel, a positive width and a non-zero height, its
// masks and colour table, and the pixel data (uncompressed: whole rows of 4-byte multiples;
// compressed: the header's image size) inside the bytes. Otherwise none.
std::optional<BitmapFileLayout> bitmapFileLayout(std::span<const uint8_t> file);

}  // namespace nxr
