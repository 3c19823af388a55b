/*
 * Reads a BMP file's little-endian headers and works out where the information block and the pixel
 * data lie. The file is refused when a field is out of range or when a computed span would pass
 * the end of the bytes. Sizes are widened to 64 bits before they are added, so a huge field cannot
 * wrap past the bound checks.
 */
#include "forms/bitmap_file.h"

namespace nxr {

namespace {

constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kRgb = 0, kBitfields = 3;

uint16_t u16At(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t u32At(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

std::optional<BitmapFileLayout> bitmapFileLayout(std::span<const uint8_t> file) {
  const size_t info = kBitmapFileHeaderSize;
  // Reading any header field needs the 14-byte file header plus the 40-byte information header, so
  // files shorter than 54 bytes stop here.
  if (file.size() < info + kInfoHeaderSize || file[0] != 'B' || file[1] != 'M') return {};
  const uint64_t size = file.size();
  const uint32_t dataOffset = u32At(file, 10);
  const uint32_t headerSize = u32At(file, info);
  const auto width = static_cast<int32_t>(u32At(file, info + 4));
  const auto height = static_cast<int32_t>(u32At(file, info + 8));
  const uint16_t planes = u16At(file, info + 12);
  const uint16_t bitCount = u16At(file, info + 14);
  const uint32_t compression = u32At(file, info + 16);
  const uint32_t imageSize = u32At(file, info + 20);
  const uint32_t coloursUsed = u32At(file, info + 32);
  if (headerSize < kInfoHeaderSize || info + uint64_t{headerSize} > size) return {};
  if (planes != 1 || bitCount == 0 || bitCount > 32 || width <= 0 || height == 0) return {};
  if (coloursUsed > 256 && bitCount <= 8) return {};

  uint64_t colours = coloursUsed;
  // A count of 0 means the full table for the bit depth: 2 entries at 1 bit, 256 at 8 bits. Deeper
  // formats have no table unless they declare one.
  if (colours == 0 && bitCount <= 8) colours = uint64_t{1} << bitCount;
  // With BI_BITFIELDS and a bare 40-byte header, three 4-byte masks follow the header. Larger
  // headers hold the masks inside themselves.
  const uint64_t masks = compression == kBitfields && headerSize == kInfoHeaderSize ? 12 : 0;
  const uint64_t infoSize = uint64_t{headerSize} + masks + colours * 4;
  if (info + infoSize > size || dataOffset < info + uint64_t{headerSize}) return {};

  uint64_t dataSize = 0;
  if (compression == kRgb || compression == kBitfields) {
    // Rows are padded to whole 32-bit words. For example, 3 pixels at 24 bits are 72 bits, and (72
    // + 31) / 32 * 4 gives 12 bytes.
    const uint64_t row = (uint64_t{static_cast<uint32_t>(width)} * bitCount + 31) / 32 * 4;
    const int64_t signedRows = height;
    // A negative height means the rows run top-down. The magnitude is taken in 64 bits, so even
    // the most negative int32 negates without overflow.
    const uint64_t rows = static_cast<uint64_t>(signedRows < 0 ? -signedRows : signedRows);
    dataSize = row * rows;
  } else {
    dataSize = imageSize;
  }
  // A compressed file whose image-size field is 0 is refused here, as is pixel data that runs past
  // the end.
  if (dataSize == 0 || dataOffset + dataSize > size) return {};

  BitmapFileLayout layout;
  layout.infoSize = static_cast<size_t>(infoSize);
  layout.dataOffset = dataOffset;
  layout.dataSize = static_cast<size_t>(dataSize);
  layout.width = width;
  layout.height = height;
  layout.bitCount = bitCount;
  return layout;
}

}  // namespace nxr
