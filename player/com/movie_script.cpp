#include "movie_script.h"

#include "avm1/globals/external_interface.h"
#include "base/code_page.h"
#include "base/win.h"
#include "player/control_properties.h"
#include "player/movie_levels.h"
#include "timeline/player.h"

namespace nxr::player {
namespace {

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// "file:///C:/a%20b/c.swf" -> "C:\a b\c.swf"; other texts are paths already.
std::u16string localPath(const std::u16string& url) {
  std::u16string path = url;
  if (path.size() >= 5 && lowerCase(path.substr(0, 5)) == u"file:") {
    path.erase(0, 5);
    if (path.rfind(u"///", 0) == 0) {
      path.erase(0, 3);
    } else if (path.rfind(u"//", 0) == 0) {
      path.erase(0, 2);
      if (path.rfind(u"localhost/", 0) == 0) path.erase(0, 10);
    }
    std::u16string decoded;
    for (size_t i = 0; i < path.size(); ++i) {
      if (path[i] == u'%' && i + 2 < path.size() && hexDigit(path[i + 1]) >= 0 &&
          hexDigit(path[i + 2]) >= 0) {
        decoded += char16_t(hexDigit(path[i + 1]) * 16 + hexDigit(path[i + 2]));
        i += 2;
      } else {
        decoded += path[i] == u'/' ? u'\\' : path[i];
      }
    }
    path = decoded;
  }
  if (const size_t query = path.find(u'?'); query != std::u16string::npos) path.resize(query);
  return path;
}

// The file through CreateFileA, which a container that intercepts the control's imports serves.
bool readWholeFile(const std::u16string& path, std::vector<uint8_t>& bytes) {
  ScopedFileHandle file(CreateFileA(wideToAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  bytes.clear();
  uint8_t chunk[64 * 1024];
  for (;;) {
    DWORD read = 0;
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

MovieScript::MovieScript(Client& client) : client_(client) {}

MovieScript::~MovieScript() = default;

bool MovieScript::start(std::span<const uint8_t> bytes, const std::u16string& url,
                        const std::vector<std::pair<std::u16string, std::u16string>>& flashVars) {
  url_ = url;
  player_ = std::make_unique<timeline::Player>(static_cast<avm1::Host&>(*this));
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
  engine.utcOffsetMinutes = int(-bias);
  for (const auto& [name, value] : flashVars) avm1::setVariableForContainer(engine, name, value);
  started_ = lastTick_ = GetTickCount();
  return true;
}

void MovieScript::tick() {
  if (!player_) return;
  player_->tick();
  const DWORD now = GetTickCount();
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

bool MovieScript::rootPlaying() {
  timeline::Clip* clip = root();
  return clip && clip->playing;
}

void MovieScript::setRootPlaying(bool playing) {
  if (timeline::Clip* clip = root()) clip->setPlaying(playing);
}

void MovieScript::gotoRootFrame(long frame) {
  timeline::Clip* clip = root();
  if (!clip || frame < 0) return;
  clip->gotoFrame(uint32_t(frame), false);
  settle();
}

void MovieScript::callRootFrame(long frame) {
  timeline::Clip* clip = root();
  if (!clip || frame < 0) return;
  player_->callFrame(clip, uint32_t(frame));
  settle();
}

bool MovieScript::getVariable(const std::u16string& name, std::u16string& value) {
  return player_ && avm1::getVariableForContainer(player_->engine(), name, value);
}

bool MovieScript::setVariable(const std::u16string& name, const std::u16string& value) {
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

bool MovieScript::fetch(const avm1::String& url, std::vector<uint8_t>& bytes) {
  const std::u16string resolved = resolveUrl(url_, url);
  const bool fileUrl = resolved.size() >= 5 && lowerCase(resolved.substr(0, 5)) == u"file:";
  if (hasScheme(resolved) && !fileUrl) return false;
  return readWholeFile(localPath(resolved), bytes);
}

double MovieScript::timerMilliseconds() { return double(GetTickCount() - started_); }

}  // namespace nxr::player
