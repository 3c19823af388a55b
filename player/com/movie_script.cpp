/*
 * Runs one movie for the control: start loads it into a timeline::Player with this object as its
 * avm1 host, then sets the engine's time-zone offset and the FlashVars. From the container come
 * tick, which advances frames and timers, and goto, call, variable and property requests, which
 * find a target clip and then run the player's queue. From the movie come traces and diagnostics,
 * sent to the debugger output, FSCommands and external calls, passed to the Client, and fetches
 * through fetchStatus. fetchStatus returns pending until a URL's Transfer has finished; transfers
 * are kept by resolved URL and abandoned when collected or when the script goes.
 */
#include "movie_script.h"

#include <algorithm>
#include <new>

#include "avm1/globals/external_interface.h"
#include "base/code_page.h"
#include "base/lock.h"
#include "base/win.h"
#include "movie_loading.h"
#include "player/movie_levels.h"
#include "timeline/player.h"

namespace nxr::player {
namespace {

// Variables after "?" belong to the movie, not to the file name.
std::u16string withoutQuery(const std::u16string& path) { return path.substr(0, path.find(u'?')); }

// The file through CreateFileA, which a container that intercepts the control's imports serves.
bool readWholeFile(const std::u16string& path, std::vector<uint8_t>& bytes) {
  ScopedFileHandle file(CreateFileA(wideToAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  bytes.clear();
  uint8_t chunk[64 * 1024];
  for (;;) {
    DWORD read = 0;
    // A read error returns false like a failed open, so fetchStatus goes on to bind the path as a
    // URL.
    if (!ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr)) return false;
    if (read == 0) return true;
    bytes.insert(bytes.end(), chunk, chunk + read);
  }
}

void debugOutput(const std::u16string& text) {
  const std::u16string line = text + u"\n";
  OutputDebugStringW(asWcstr(line));
}

}  // namespace

// One URL bound through the control's moniker path (which a container that intercepts the
// control's imports serves); the bytes wait here until a frame collects them. Transfers may
// report on any thread and may outlive the script, so the transfer counts its own references.
class MovieScript::Transfer final : public LoadTarget {
 public:
  Transfer() : channel_(std::make_shared<LoadChannel>(this)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  void start(const std::u16string& url) { bindUrl(channel_, *this, kFetchSlot, 0, url); }
  // The script's reference goes: the transfer stops reaching it.
  void abandon() {
    channel_->close();
    // Drops the reference the script has held since construction; a report in progress holds its
    // own through tryAcquire, so the transfer is deleted only after that report ends.
    releaseAcquired();
  }
  bool finished(std::vector<uint8_t>& bytes, bool& failed) {
    SectionGuard locked(lock_);
    if (!finished_) return false;
    bytes = std::move(bytes_);
    failed = failed_;
    return true;
  }

  void onLoadData(int, uint32_t, const uint8_t* data, size_t size) override {
    SectionGuard locked(lock_);
    try {
      bytes_.insert(bytes_.end(), data, data + size);
    } catch (const std::bad_alloc&) {
      // A chunk that cannot be stored marks the transfer failed without ending it; onLoadDone
      // still sets finished, and a later successful result does not clear the failure.
      failed_ = true;
    }
  }
  void onLoadDone(int, uint32_t, HRESULT result) override {
    SectionGuard locked(lock_);
    finished_ = true;
    failed_ = failed_ || FAILED(result);
  }
  bool tryAcquire() override {
    InterlockedIncrement(&refs_);
    // Always succeeds because the channel is closed before the script's reference goes, so no Hold
    // can be taken once the count may reach zero.
    return true;
  }
  void releaseAcquired() override {
    if (InterlockedDecrement(&refs_) == 0) delete this;
  }

 private:
  ~Transfer() = default;

  // Starts at one for the script's reference, kept while the transfer sits in transfers_.
  LONG refs_ = 1;
  std::shared_ptr<LoadChannel> channel_;
  CriticalSection lock_;  // guards what follows
  std::vector<uint8_t> bytes_;
  bool finished_ = false;
  bool failed_ = false;
};

MovieScript::MovieScript(Client& client) : client_(client) {}

MovieScript::~MovieScript() {
  // The player, which calls this object as its host, is destroyed first; then each unfinished
  // transfer is cut off and freed at once, or when a report in progress ends.
  player_.reset();
  for (auto& [url, transfer] : transfers_) transfer->abandon();
}

bool MovieScript::start(std::span<const uint8_t> bytes, const std::u16string& url,
                        const std::vector<std::pair<std::u16string, std::u16string>>& flashVars) {
  url_ = url;
  player_ = std::make_unique<timeline::Player>(static_cast<avm1::Host&>(*this));
  // With the player dropped, the tick, frame, variable and property calls do nothing.
  if (!player_->load(bytes, url)) {
    player_.reset();
    return false;
  }
  avm1::Engine& engine = player_->engine();
  TIME_ZONE_INFORMATION zone{};
  const DWORD zoneState = GetTimeZoneInformation(&zone);
  long bias = zone.Bias;
  if (zoneState == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  if (zoneState == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  // GetTimeZoneInformation's bias is UTC minus local time in minutes, so it is negated: a zone at
  // UTC+1 with a daylight bias of -60 gives -60, or -120 in daylight, and so an offset of 120
  // minutes.
  engine.utcOffsetMinutes = int(-bias);
  // FlashVars are variables of the root by their literal names, as "a.b=1" in a query is.
  avm1::withContainerTarget(engine, u"", [&](avm1::Activation& act, avm1::StageObject& root) {
    for (const auto& [name, value] : flashVars) {
      if (!name.empty()) engine.setMember(act, &root, name, avm1::Value(value));
    }
  });
  started_ = lastTick_ = GetTickCount();
  return true;
}

void MovieScript::tick() {
  if (!player_) return;
  player_->tick();
  const DWORD now = GetTickCount();
  // Unsigned subtraction of tick counts stays right across the wrap: a last tick of 0xFFFFFFF0 and
  // a current one of 0x10 give 32 ms.
  player_->engine().advanceTimers(double(now - lastTick_));
  lastTick_ = now;
  player_->runQueue();
}

bool MovieScript::quitRequested() const { return player_ && player_->quitRequested(); }

timeline::Clip* MovieScript::root() {
  return player_ ? dynamic_cast<timeline::Clip*>(player_->level(0)) : nullptr;
}

void MovieScript::settle() {
  if (player_) player_->runQueue();
}

long MovieScript::rootFrame() {
  timeline::Clip* clip = root();
  return clip ? long(clip->currentFrame()) : 0;
}

long MovieScript::rootFrameCount() {
  timeline::Clip* clip = root();
  return clip ? long(clip->totalFrames()) : 0;
}

unsigned MovieScript::frameInterval() {
  timeline::Clip* clip = root();
  const double rate = clip && clip->movie ? clip->movie->frameRate : 0;
  // Converts frame rate to milliseconds: 24 fps gives 41, 0.01 fps clamps to 60000, and a root
  // without a movie or a rate gives 1000 / 12 = 83.
  return rate > 0 ? unsigned(std::clamp(1000.0 / rate, 1.0, 60000.0)) : 1000 / 12;
}

bool MovieScript::rootPlaying() {
  timeline::Clip* clip = root();
  return clip && clip->playing;
}

void MovieScript::setRootPlaying(bool playing) {
  if (timeline::Clip* clip = root()) clip->setPlaying(playing);
}

bool MovieScript::withTarget(
    const std::u16string& target,
    const std::function<bool(avm1::Activation&, avm1::StageObject&)>& action) {
  bool done = false;
  if (!player_ || !avm1::withContainerTarget(player_->engine(), target,
                                             [&](avm1::Activation& act, avm1::StageObject& clip) {
                                               done = action(act, clip);
                                             })) {
    return false;
  }
  // Once a target is found, settle runs whatever the action returned; only a missing player or
  // target skips it.
  settle();
  return done;
}

bool MovieScript::gotoFrame(const std::u16string& target, long frame) {
  return withTarget(target, [&](avm1::Activation&, avm1::StageObject& clip) {
    // Frames here count from zero: for a clip of 10 frames, 0 to 9 pass and -1 or 10 fail.
    if (frame < 0 || uint32_t(frame) >= clip.totalFrames()) return false;
    clip.gotoFrame(uint32_t(frame), false);
    return true;
  });
}

bool MovieScript::gotoLabel(const std::u16string& target, const std::u16string& label) {
  return withTarget(target, [&](avm1::Activation&, avm1::StageObject& clip) {
    return clip.gotoLabel(label, false);
  });
}

bool MovieScript::currentFrame(const std::u16string& target, long& frame) {
  return withTarget(target, [&](avm1::Activation&, avm1::StageObject& clip) {
    frame = long(clip.currentFrame());
    return true;
  });
}

bool MovieScript::currentLabel(const std::u16string& target, std::u16string& label) {
  return withTarget(target, [&](avm1::Activation&, avm1::StageObject& clip) {
    auto* c = dynamic_cast<timeline::Clip*>(&clip);
    if (!c || !c->sprite) return false;
    label.clear();
    uint32_t best = 0;
    for (const auto& [name, frame] : c->sprite->labels) {
      // Picks the label with the latest frame not after the clip's frame, and a later entry wins a
      // tie: with a at 0 and b at 5, frame 7 gives b and frame 3 gives a. With no label at or
      // before the frame, the result stays empty and true is still returned.
      if (frame <= c->frame && (label.empty() || frame >= best)) {
        label = name;
        best = frame;
      }
    }
    return true;
  });
}

bool MovieScript::setPlaying(const std::u16string& target, bool playing) {
  return withTarget(target, [&](avm1::Activation&, avm1::StageObject& clip) {
    clip.setPlaying(playing);
    return true;
  });
}

bool MovieScript::callFrame(const std::u16string& target, long frame) {
  return withTarget(target, [&](avm1::Activation& act, avm1::StageObject& clip) {
    if (frame < 0 || uint32_t(frame) >= clip.totalFrames()) return false;
    // The zero-based frame is passed one higher, so frame 0 becomes 1 for callFrame.
    clip.callFrame(avm1::Value(double(frame) + 1), act.version);
    return true;
  });
}

bool MovieScript::callLabel(const std::u16string& target, const std::u16string& label) {
  return withTarget(target, [&](avm1::Activation& act, avm1::StageObject& clip) {
    uint32_t frame = 0;
    auto* c = dynamic_cast<timeline::Clip*>(&clip);
    if (!c || !c->sprite || !c->sprite->findLabel(label, frame)) return false;
    clip.callFrame(avm1::Value(double(frame) + 1), act.version);
    return true;
  });
}

void MovieScript::loadMovie(int level, const std::u16string& url) {
  if (player_) player_->queueMovieLoad(nullptr, level, url, nullptr);
}

bool MovieScript::getVariable(const std::u16string& name, std::u16string& value) {
  return player_ && avm1::getVariableForContainer(player_->engine(), name, value);
}

bool MovieScript::setVariable(const std::u16string& name, const std::u16string& value) {
  // Setting a variable and calling a function run the queue at once; the getters and setProperty
  // do not.
  if (!player_ || !avm1::setVariableForContainer(player_->engine(), name, value)) return false;
  settle();
  return true;
}

bool MovieScript::callFunction(const std::u16string& request, std::u16string& reply) {
  if (!player_ || !avm1::callExternalCallback(player_->engine(), request, reply)) return false;
  settle();
  return true;
}

bool MovieScript::getProperty(const std::u16string& target, int property, std::u16string& value) {
  return player_ && avm1::getPropertyForContainer(player_->engine(), target, property, value);
}

bool MovieScript::setProperty(const std::u16string& target, int property,
                              const std::u16string& value) {
  return player_ && avm1::setPropertyForContainer(player_->engine(), target, property, value);
}

void MovieScript::trace(const avm1::String& line) { debugOutput(line); }

void MovieScript::diagnostic(const avm1::String& message) { debugOutput(u"nxrplayer: " + message); }

void MovieScript::fsCommand(const avm1::String& command, const avm1::String& args) {
  client_.scriptFsCommand(command, args);
}

bool MovieScript::externalCall(const avm1::String& requestXml, avm1::String& replyXml) {
  replyXml = client_.scriptFlashCall(requestXml);
  return true;
}

avm1::Host::FetchStatus MovieScript::fetchStatus(const avm1::String& url,
                                                 std::vector<uint8_t>& bytes) {
  // As the control loads its movies: a local path is read at once, everything else (and a path
  // that cannot be read so) is bound through a URL moniker and collected when it has finished.
  std::u16string resolved = player::resolveUrl(url_, url);
  // A resolved URL with no scheme is first read as a local file without its query; if that fails,
  // it is bound like any URL.
  if (!hasScheme(resolved) && readWholeFile(withoutQuery(resolved), bytes)) {
    return FetchStatus::done;
  }
  auto it = transfers_.find(resolved);
  if (it == transfers_.end()) {
    auto* transfer = new (std::nothrow) Transfer();
    if (!transfer) return FetchStatus::failed;
    // Keyed by resolved URL, so repeated fetches of one URL share a transfer instead of starting
    // new bindings.
    it = transfers_.emplace(resolved, transfer).first;
    transfer->start(resolved);  // may finish at once
  }
  bool failed = false;
  if (!it->second->finished(bytes, failed)) return FetchStatus::pending;
  it->second->abandon();
  // Erasing after collection means a later fetch of the same URL starts a fresh transfer.
  transfers_.erase(it);
  return failed ? FetchStatus::failed : FetchStatus::done;
}

avm1::String MovieScript::resolveUrl(const avm1::String& url) {
  return player::resolveUrl(url_, url);
}

double MovieScript::timerMilliseconds() { return double(GetTickCount() - started_); }

}  // namespace nxr::player
