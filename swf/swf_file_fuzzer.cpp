/*
 * Hands each input from a libFuzzer-style engine to parseSwf and ignores the status.
 */
#include <cstddef>
#include <cstdint>

#include "swf/swf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nxr::swf::SwfMovie movie;
  nxr::swf::parseSwf(std::span(data, size), movie);
  return 0;
}
