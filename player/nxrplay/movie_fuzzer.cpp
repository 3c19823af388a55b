// Fuzzes whole movies: parses the bytes as a movie and plays a few frames through the
// timeline and the interpreter, with small execution limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "avm1/globals/external_interface.h"
#include "timeline/player.h"

namespace {

class QuietHost : public nxr::avm1::Host {
 public:
  void trace(const nxr::avm1::String&) override {}
  void diagnostic(const nxr::avm1::String&) override {}
  void fsCommand(const nxr::avm1::String&, const nxr::avm1::String&) override {}
  // A container that answers a call with the text of its first argument, so the movie's own
  // strings reach the reply reader.
  bool externalCall(const nxr::avm1::String& request, nxr::avm1::String& reply) override {
    nxr::avm1::ExternalNode invoke;
    if (!nxr::avm1::parseExternalXml(request, invoke) || invoke.children.empty()) return true;
    const auto& args = invoke.children.front().children;
    if (!args.empty()) reply = args.front().text;
    return true;
  }
  bool externalAvailable() override { return true; }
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
    // The container calls every callback the movie registered.
    std::vector<nxr::avm1::String> names;
    for (const auto& [name, callback] : player.engine().externalCallbacks) names.push_back(name);
    for (const auto& name : names) {
      nxr::avm1::String request = u"<invoke name=\"";
      nxr::avm1::appendExternalEscaped(request, name);
      request +=
          u"\" returntype=\"xml\"><arguments><string>x</string><number>1</number>"
          u"</arguments></invoke>";
      nxr::avm1::String reply;
      nxr::avm1::callExternalCallback(player.engine(), request, reply);
    }
  }
  return 0;
}
