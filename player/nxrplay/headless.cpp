/*
 * Plays a movie without a window and gathers what it reports. runMovie reads the file and builds a
 * HeadlessHost that appends trace and diagnostic lines to the RunResult it holds by reference,
 * hands ExternalInterface calls to an optional ExternalPeer, serves fetches from files beside the
 * movie and keeps shared objects under a storage folder. Each frame the player ticks, then the
 * host's frame clock and the engine's timers advance by one frame's time, queued work runs, the
 * peer calls the callbacks registered so far, and scripted input is fed through feed up to the
 * next wait.
 */
#include "headless.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "avm1/sol.h"
#include "external_peer.h"
#include "timeline/player.h"

namespace nxr::nxrplay {

namespace {

// Turns one scripted event into the matching Player call; a wait does nothing here, because
// runMovie treats it as the end of a frame's input before it would reach this switch.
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
      // x carries the preedit cursor: any negative value becomes -1 (no cursor), others are capped
      // at 1e6 before the int conversion so a huge number cannot overflow it; 3.7 gives 3.
      player.imePreedit(e.text, e.x >= 0 ? int(std::min(e.x, 1e6)) : -1);
      break;
    case K::wait:
      break;
  }
}

class HeadlessHost : public avm1::Host {
 public:
  HeadlessHost(RunResult& result, bool echo, bool wallClock, std::filesystem::path base,
               ExternalPeer* peer, std::filesystem::path storage)
      : result_(result),
        echo_(echo),
        wallClock_(wallClock),
        base_(std::move(base)),
        peer_(peer),
        storage_(std::move(storage)) {}

  void trace(const avm1::String& line) override {
    result_.lines.push_back(avm1::toUtf8(line));
    if (echo_) std::printf("%s\n", result_.lines.back().c_str());
  }
  void diagnostic(const avm1::String& message) override {
    result_.diagnostics.push_back(avm1::toUtf8(message));
    if (echo_) std::fprintf(stderr, "nxrplay: %s\n", result_.diagnostics.back().c_str());
  }
  void fsCommand(const avm1::String&, const avm1::String&) override {}
  // With no peer every call fails; with one, the peer matches the request against its list and
  // fills the reply.
  bool externalCall(const avm1::String& request, avm1::String& reply) override {
    return peer_ && peer_->answer(request, reply);
  }
  bool externalAvailable() override { return peer_ != nullptr; }
  // Without wall clock, getTimer sees `now`, which runMovie raises by one frame's time per frame:
  // at 24 fps, after 3 frames it reads 125 ms. With wall clock, time counts from the host's
  // construction.
  double timerMilliseconds() override {
    if (!wallClock_) return now;
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - started_;
    return elapsed.count();
  }
  // The requests the movie makes, written among the trace lines when asked for.
  void navigate(const Request& r) override {
    if (!logRequests) return;
    trace(u"Navigator::navigate_to_url:");
    trace(u"  URL: " + r.url);
    trace(u"  Target: " + r.target);
    if (r.method.empty()) return;
    trace(u"  Method: " + r.method);
    for (const auto& [name, value] : r.variables) trace(u"  Param: " + name + u"=" + value);
  }
  FetchStatus fetchRequest(const Request& r, std::vector<uint8_t>& bytes) override {
    if (logRequests) logFetch(r);
    return fetchStatus(r.url, bytes);
  }
  bool logRequests = false;
  std::string version;
  avm1::String playerVersion() override {
    return version.empty() ? Host::playerVersion() : avm1::fromUtf8(version);
  }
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
  bool readStored(const avm1::String& key, std::vector<uint8_t>& bytes) override {
    std::filesystem::path file;
    if (!storedFile(key, file)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
  }
  // Writes a temporary file beside the stored one, then renames it over the old: a crash
  // leaves one or the other whole.
  bool writeStored(const avm1::String& key, std::span<const uint8_t> bytes) override {
    std::filesystem::path file;
    if (!storedFile(key, file)) return false;
    std::error_code ec;
    // Keys can name nested folders; if they cannot be made, nothing is written.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return false;
    std::filesystem::path temp = file;
    temp += ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      out.flush();
      // Checked after flush so buffered write errors count too; the partial temporary file is
      // removed rather than left behind.
      if (!out) {
        out.close();
        std::filesystem::remove(temp, ec);
        return false;
      }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
  }
  // Errors are ignored; with no storage folder, or a key storageParts refuses, nothing is removed.
  void removeStored(const avm1::String& key) override {
    std::filesystem::path file;
    std::error_code ec;
    if (storedFile(key, file)) std::filesystem::remove(file, ec);
  }
  // Milliseconds of frame time played so far; only runMovie advances it.
  double now = 0;

 private:
  // The method defaults to GET and a body is written only for POST; a non-form body of bytes 0x0A,
  // 0xFF is written as "  Body: [0A, FF]".
  void logFetch(const Request& r) {
    trace(u"Navigator::fetch:");
    trace(u"  URL: " + r.url);
    trace(u"  Method: " + (r.method.empty() ? avm1::String(u"GET") : r.method));
    if (r.method != u"POST") return;
    trace(u"  Mime-Type: " + r.contentType);
    // Form data as text, anything else as its bytes.
    if (r.contentType == u"application/x-www-form-urlencoded") {
      trace(u"  Body: " + avm1::fromUtf8(r.body));
      return;
    }
    std::string list = "  Body: [";
    static const char* hex = "0123456789ABCDEF";
    for (size_t i = 0; i < r.body.size(); ++i) {
      const uint8_t b = uint8_t(r.body[i]);
      if (i) list += ", ";
      list += hex[b >> 4];
      list += hex[b & 15];
    }
    trace(avm1::fromUtf8(list + "]"));
  }

  // Fails when no storage folder was given or storageParts refuses the key, which makes reads and
  // writes fail; each part becomes one path component, passed as UTF-8 through std::u8string so
  // the system locale does not reinterpret it.
  bool storedFile(const avm1::String& key, std::filesystem::path& file) {
    std::vector<std::string> parts;
    if (storage_.empty() || !avm1::storageParts(key, parts)) return false;
    file = storage_;
    for (const std::string& p : parts)
      file /= std::filesystem::path(std::u8string(p.begin(), p.end()));
    return true;
  }

  RunResult& result_;
  bool echo_;
  bool wallClock_;
  std::filesystem::path base_;
  ExternalPeer* peer_;
  std::filesystem::path storage_;
  using Clock = std::chrono::steady_clock;
  Clock::time_point started_ = Clock::now();
};

}  // namespace

// An unreadable file or a movie the player cannot load gives a result with loaded false and no
// frames played.
RunResult runMovie(const std::string& path, const RunOptions& options) {
  RunResult result;
  std::ifstream in(path, std::ios::binary);
  if (!in) return result;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  HeadlessHost host(result, options.echo, options.wallClock,
                    std::filesystem::path(path).parent_path(), options.externalPeer,
                    options.storageDir);
  host.logRequests = options.logRequests;
  host.version = options.playerVersion;
  timeline::Player player(host);
  const std::string name = std::filesystem::path(path).filename().string();
  if (!player.load(bytes, avm1::fromUtf8("file:///" + name))) return result;
  result.loaded = true;
  player.engine().limits().maxActionsPerFrame = options.maxActionsPerFrame;
  player.engine().fixedNow = options.fixedNow;
  player.engine().utcOffsetMinutes = options.utcOffsetMinutes;
  // One frame in milliseconds: at 30 fps, 33.33.
  const double frameTime = 1000.0 / player.frameRate();
  size_t nextInput = 0;
  for (int i = 0; i < options.frames; ++i) {
    player.tick();
    // A quit during the tick ends the run before timers, the queue, callbacks or input of that
    // frame.
    if (player.quitRequested()) break;
    host.now += frameTime;
    player.engine().advanceTimers(frameTime);
    player.runQueue();
    // Called after the queue has run, so callbacks registered during this frame are called in the
    // same frame.
    if (options.externalPeer) options.externalPeer->invokeRegistered(player.engine());
    // Feeds events up to and including the next wait, which is consumed and ends this frame's
    // input: with [KeyDown, Wait, KeyUp], KeyDown goes after frame 1 and KeyUp after frame 2.
    // Events left when the frames run out are never fed.
    while (nextInput < options.input.size() && !player.quitRequested()) {
      const InputEvent& e = options.input[nextInput++];
      if (e.kind == InputEvent::Kind::wait) break;
      feed(player, e);
    }
    // A quit caused by input stops the run before the next tick.
    if (player.quitRequested()) break;
  }
  return result;
}

}  // namespace nxr::nxrplay
