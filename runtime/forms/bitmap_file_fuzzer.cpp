// Shape bitmap files from anywhere: the layout must never point outside the bytes.
#include <cstdint>
#include <cstdlib>

#include "forms/bitmap_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  if (auto layout = nxr::bitmapFileLayout(file)) {
    if (layout->infoOffset + layout->infoSize > size ||
        layout->dataOffset + layout->dataSize > size) {
      std::abort();
    }
  }
  return 0;
}
