#include "headless.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "external_peer.h"
#include "timeline/player.h"

namespace nxr::nxrplay {

namespace {

void feed(timeline::Player& player, const InputEvent& e) {
  using K = InputEvent::Kind;
  switch (e.kind) {
    case K::keyDown:
      player.keyDown(e.keyCode, e.character);
      break;
    case K::keyUp:
      player.keyUp(e.keyCode, e.character);
      break;
    case K::textInput:
      player.textInput(e.character);
      break;
    case K::textControl:
      player.textControl(e.text);
      break;
    case K::mouseMove:
      player.mouseMove(e.x, e.y);
      break;
    case K::mouseDown:
      player.mouseDown(e.x, e.y);
      break;
    case K::mouseUp:
      player.mouseUp(e.x, e.y);
      break;
    case K::setClipboard:
      player.clipboard = e.text;
      break;
    case K::imePreedit:
      player.imePreedit(e.text, e.x >= 0 ? int(std::min(e.x, 1e6)) : -1);
      break;
    case K::wait:
      break;
  }
}

class HeadlessHost : public avm1::Host {
 public:
  HeadlessHost(RunResult& result, bool echo, std::filesystem::path base, ExternalPeer* peer)
      : result_(result), echo_(echo), base_(std::move(base)), peer_(peer) {}

  void trace(const avm1::String& line) override {
    result_.lines.push_back(avm1::toUtf8(line));
    if (echo_) std::printf("%s\n", result_.lines.back().c_str());
  }
  void diagnostic(const avm1::String& message) override {
    result_.diagnostics.push_back(avm1::toUtf8(message));
    if (echo_) std::fprintf(stderr, "nxrplay: %s\n", result_.diagnostics.back().c_str());
  }
  void fsCommand(const avm1::String&, const avm1::String&) override {}
  bool externalCall(const avm1::String& request, avm1::String& reply) override {
    return peer_ && peer_->answer(request, reply);
  }
  bool externalAvailable() override { return peer_ != nullptr; }
  double timerMilliseconds() override { return now; }
  bool fetch(const avm1::String& url, std::vector<uint8_t>& bytes) override {
    std::string u = avm1::toUtf8(url);
    // The movie's own URL is "file:///" and its file name, so what follows is a path beside it.
    if (u.rfind("file:///", 0) == 0) u = u.substr(8);
    if (u.find("://") != std::string::npos) return false;
    const auto q = u.find('?');
    if (q != std::string::npos) u.resize(q);
    std::ifstream in(base_ / u, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
  }
  double now = 0;

 private:
  RunResult& result_;
  bool echo_;
  std::filesystem::path base_;
  ExternalPeer* peer_;
};

}  // namespace

RunResult runMovie(const std::string& path, const RunOptions& options) {
  RunResult result;
  std::ifstream in(path, std::ios::binary);
  if (!in) return result;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  HeadlessHost host(result, options.echo, std::filesystem::path(path).parent_path(),
                    options.externalPeer);
  timeline::Player player(host);
  const std::string name = std::filesystem::path(path).filename().string();
  if (!player.load(bytes, avm1::fromUtf8("file:///" + name))) return result;
  result.loaded = true;
  player.engine().limits().maxActionsPerFrame = options.maxActionsPerFrame;
  player.engine().fixedNow = options.fixedNow;
  player.engine().utcOffsetMinutes = options.utcOffsetMinutes;
  const double frameTime = 1000.0 / player.frameRate();
  size_t nextInput = 0;
  for (int i = 0; i < options.frames; ++i) {
    player.tick();
    if (player.quitRequested()) break;
    host.now += frameTime;
    player.engine().advanceTimers(frameTime);
    player.runQueue();
    if (options.externalPeer) options.externalPeer->invokeRegistered(player.engine());
    while (nextInput < options.input.size() && !player.quitRequested()) {
      const InputEvent& e = options.input[nextInput++];
      if (e.kind == InputEvent::Kind::wait) break;
      feed(player, e);
    }
    if (player.quitRequested()) break;
  }
  return result;
}

}  // namespace nxr::nxrplay
