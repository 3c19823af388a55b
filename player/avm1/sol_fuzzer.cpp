// Fuzzes the reading of .sol files: whatever a file holds, reading ends without a crash, and a
// file that reads is written back and read again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "avm1/engine.h"
#include "avm1/sol.h"

namespace {

class QuietHost : public nxr::avm1::Host {
 public:
  void trace(const nxr::avm1::String&) override {}
  void diagnostic(const nxr::avm1::String&) override {}
  void fsCommand(const nxr::avm1::String&, const nxr::avm1::String&) override {}
  bool externalCall(const nxr::avm1::String&, nxr::avm1::String&) override { return false; }
  double timerMilliseconds() override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nxr::avm1;
  static QuietHost host;
  static Engine engine(host, 8);
  Object* target = engine.makeObject();
  String name;
  if (decodeSol(engine, std::span<const uint8_t>(data, size), target, &name)) {
    std::vector<uint8_t> once, twice;
    if (encodeSol(name, target, once)) {
      Object* again = engine.makeObject();
      if (!decodeSol(engine, once, again) || !encodeSol(name, again, twice) || once != twice)
        std::abort();
    }
  }
  engine.collect();
  return 0;
}
