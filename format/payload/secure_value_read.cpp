// Reading a protected value in its stored form from the project record.
#include "format/payload/secure_value_read.h"

#include <algorithm>

#include "format/payload/payload_reader.h"

namespace nxr {

bool readSecureValue(PayloadReader& reader, SecureValue& value) {
  int32_t kind = 0;
  if (!reader.readInt(kind)) return false;
  if (kind != 1) {
    std::u16string text;
    if (!reader.readText(text)) return false;
    value.setText(text);
    return true;
  }
  int32_t size = 0;
  if (!reader.readInt(size)) return false;
  if (size <= 0) {
    value.setData({});
    return true;
  }
  // The cipher bytes are read in pieces, so a damaged size cannot make a huge allocation
  // before the file runs out.
  constexpr int32_t kPiece = 64 * 1024;
  std::vector<uint8_t> cipher;
  while (static_cast<int32_t>(cipher.size()) < size) {
    int32_t want = std::min(kPiece, size - static_cast<int32_t>(cipher.size()));
    size_t at = cipher.size();
    cipher.resize(at + want);
    if (reader.readBytes(cipher.data() + at, want) != want) return false;
  }
  value.setData(std::move(cipher));
  return true;
}

}  // namespace nxr
