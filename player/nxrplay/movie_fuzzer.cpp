// Fuzzes whole movies: parses the bytes as a movie and plays a few frames through the
// timeline and the interpreter, with small execution limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "timeline/player.h"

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
  QuietHost host;
  nxr::timeline::Player player(host);
  if (!player.load(std::span<const uint8_t>(data, size), u"fuzz.swf")) return 0;
  auto& limits = player.engine().limits();
  limits.maxActionsPerFrame = 20000;
  limits.maxStringLength = 1u << 16;
  limits.maxCallDepth = 64;
  for (int i = 0; i < 3; ++i) {
    player.tick();
    player.engine().advanceTimers(100);
    player.runQueue();
  }
  return 0;
}
