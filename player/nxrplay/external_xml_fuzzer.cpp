// Fuzzes the texts a container hands the movie: replies of ExternalInterface.call and CallFunction
// requests, read, turned into script values, run against a callback and written back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "avm1/globals/external_interface.h"

namespace {

class QuietHost : public nxr::avm1::Host {
 public:
  void trace(const nxr::avm1::String&) override {}
  void diagnostic(const nxr::avm1::String&) override {}
  void fsCommand(const nxr::avm1::String&, const nxr::avm1::String&) override {}
  bool externalCall(const nxr::avm1::String&, nxr::avm1::String&) override { return false; }
  bool externalAvailable() override { return true; }
  double timerMilliseconds() override { return 0; }
};

nxr::avm1::Value echo(nxr::avm1::Activation&, nxr::avm1::Object*,
                      std::span<const nxr::avm1::Value> args) {
  return args.empty() ? nxr::avm1::Value() : args[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nxr::avm1;
  const String text = fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  // One engine for every input (making the built-ins is most of an engine's cost); what an
  // input leaves behind is collected after it.
  static QuietHost host;
  static Engine& engine = []() -> Engine& {
    static Engine e(host, 8);
    e.limits().maxActionsPerFrame = 20000;
    e.limits().maxStringLength = 1u << 16;
    e.externalCallbacks[u"f"] = Engine::ExternalCallback{Value(), Value(e.makeNative(echo))};
    return e;
  }();
  engine.beginFrame();
  ExternalNode node;
  if (parseExternalXml(text, node)) {
    Activation act(engine, 8);
    act.scope = engine.heap().make<Scope>(nullptr, engine.global, Scope::Kind::global);
    try {
      const Value v = decodeExternalValue(act, node, true);
      (void)encodeExternalValue(act, v);
    } catch (const ScriptAbort&) {
    }
  }
  String reply;
  callExternalCallback(engine, text, reply);
  engine.collect();
  return 0;
}
