/*
 * Builds minimal BMP files in memory and checks bitmapFileLayout against them. Well-formed files
 * in several pixel formats must give the expected offsets and sizes. A good file with a single
 * changed byte, or cut short, must be refused.
 */
#include "forms/bitmap_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace nxr {
namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A file of the given pixel format with a colour table of `colours` entries; the pixel bytes
// follow the table at once.
std::vector<uint8_t> bmp(int32_t width, int32_t height, uint16_t bits, uint32_t colours = 0) {
  // An explicit colour count wins. Otherwise 8 bits or fewer get 2^bits entries and deeper formats
  // none, at 4 bytes each. For example, 1 bit gives an 8-byte table, so the pixels start at 14 +
  // 40 + 8 = 62.
  const uint32_t table = (colours ? colours : (bits <= 8 ? 1u << bits : 0)) * 4;
  const uint32_t row = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
  std::vector<uint8_t> b(14 + 40 + table + row * rows, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, 14 + 40 + table);
  put32(b, 14, 40);
  put32(b, 18, static_cast<uint32_t>(width));
  put32(b, 22, static_cast<uint32_t>(height));
  put16(b, 26, 1);
  put16(b, 28, bits);
  put32(b, 46, colours);
  return b;
}

TEST(BitmapFile, WholeFilesGiveTheirLayout) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    size_t infoSize, dataOffset, dataSize;
  };
  // 9 pixels at 1 bit are 9 bits, padded to one 4-byte row. With 16 colours at 8 bits the table is
  // 64 bytes, so the information block is 104 bytes and the data starts at 14 + 104 = 118.
  const Case cases[] = {
      {"24-bit 3x2, rows padded to 12 bytes", bmp(3, 2, 24), 40, 54, 24},
      {"32-bit top-down", bmp(2, -3, 32), 40, 54, 24},
      {"1-bit with its two colours", bmp(9, 1, 1), 48, 62, 4},
      {"8-bit with 16 colours used", bmp(4, 1, 8, 16), 104, 118, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto layout = bitmapFileLayout(c.file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->infoOffset, 14u);
    EXPECT_EQ(layout->infoSize, c.infoSize);
    EXPECT_EQ(layout->dataOffset, c.dataOffset);
    EXPECT_EQ(layout->dataSize, c.dataSize);
  }
}

TEST(BitmapFile, AnythingShortOrInconsistentIsRefused) {
  const std::vector<uint8_t> good = bmp(3, 2, 24);
  ASSERT_TRUE(bitmapFileLayout(good));
  struct Case {
    const char* name;
    size_t at;  // a byte changed, or the file cut at this length when set to SIZE_MAX
    int value;
    size_t cutTo;
  };
  // Byte 12 set to 1 adds 65536 to the data offset. Byte 25 set to 0x7F makes the height far too
  // large for the file's bytes. Byte 15 set to 0x10 makes the header size 4136 bytes.
  const Case cases[] = {
      {"not BM", 0, 'X', 0},
      {"one pixel byte short", 0, -1, good.size() - 1},
      {"header only", 0, -1, 20},
      {"empty", 0, -1, 0},
      {"data offset past the end", 12, 0x01, 0},
      {"data offset inside the header", 10, 20, 0},
      {"information header too small", 14, 12, 0},
      {"information header larger than the file", 15, 0x10, 0},
      {"width 0", 18, 0, 0},
      {"height 0", 22, 0, 0},
      {"huge height", 25, 0x7F, 0},
      {"two planes", 26, 2, 0},
      {"no bits", 28, 0, 0},
      {"64 bits", 28, 64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = good;
    // A negative value means truncation to cutTo. Otherwise only the byte at `at` changes, and the
    // rest of the good file is left intact.
    if (c.value < 0) {
      file.resize(c.cutTo);
    } else {
      file[c.at] = static_cast<uint8_t>(c.value);
    }
    EXPECT_FALSE(bitmapFileLayout(file));
  }
  // A colour table that does not fit.
  std::vector<uint8_t> paletted = bmp(4, 1, 8, 16);
  // 200 entries need an 800-byte table, far beyond the 64 table bytes and 4 pixel bytes that the
  // file holds.
  put32(paletted, 46, 200);
  EXPECT_FALSE(bitmapFileLayout(paletted));
}

}  // namespace
}  // namespace nxr
