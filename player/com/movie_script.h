// The running movie inside the control: the player core over the level 0 movie, its frames run
// on the control's thread, what its scripts ask of the outside world turned into the control's
// events (FSCommand, FlashCall), the debugger output (trace) and the control's file reads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "avm1/host.h"
#include "shared_storage.h"

namespace nxr::timeline {
class Player;
class Clip;
}  // namespace nxr::timeline

namespace nxr::avm1 {
class Activation;
class Engine;
class StageObject;
}  // namespace nxr::avm1

namespace nxr::player {

class MovieScript final : private avm1::Host {
 public:
  // What the scripts raise through the control.
  class Client {
   public:
    virtual void scriptFsCommand(const std::u16string& command, const std::u16string& args) = 0;
    // The container's reply (SetReturnValue during the event), empty when it gave none.
    virtual std::u16string scriptFlashCall(const std::u16string& request) = 0;

   protected:
    ~Client() = default;
  };

  explicit MovieScript(Client& client);
  MovieScript(const MovieScript&) = delete;
  MovieScript& operator=(const MovieScript&) = delete;
  ~MovieScript() override;

  // Starts the movie read from `url`, with the container's FlashVars on its root; false when the
  // core cannot play the bytes.
  bool start(std::span<const uint8_t> bytes, const std::u16string& url,
             const std::vector<std::pair<std::u16string, std::u16string>>& flashVars);
  // One frame: loads, clip events, timelines and queued actions, then the intervals that fell
  // due since the last frame.
  void tick();
  bool quitRequested() const;

  // The level 0 timeline as the container sees it; frames 0-based.
  long rootFrame();
  long rootFrameCount();
  // Milliseconds between frames at the rate of the movie the root holds now.
  unsigned frameInterval();
  bool rootPlaying();
  void setRootPlaying(bool playing);

  // The timeline of the clip a target path names ("" and "/" the level 0 movie); false when
  // there is no such clip, frame or label.
  bool gotoFrame(const std::u16string& target, long frame);  // and stops there
  bool gotoLabel(const std::u16string& target, const std::u16string& label);
  bool currentFrame(const std::u16string& target, long& frame);
  // The last label at or before the current frame ("" when there is none).
  bool currentLabel(const std::u16string& target, std::u16string& label);
  bool setPlaying(const std::u16string& target, bool playing);
  // Runs a frame's actions (a 0-based frame number, or a label) without going there.
  bool callFrame(const std::u16string& target, long frame);
  bool callLabel(const std::u16string& target, const std::u16string& label);
  // Loads a movie into a level above 0 at the next frame.
  void loadMovie(int level, const std::u16string& url);

  // The container's calls into the movie.
  bool getVariable(const std::u16string& name, std::u16string& value);
  bool setVariable(const std::u16string& name, const std::u16string& value);
  bool callFunction(const std::u16string& request, std::u16string& reply);
  bool getProperty(const std::u16string& target, int property, std::u16string& value);
  bool setProperty(const std::u16string& target, int property, const std::u16string& value);

 private:
  // avm1::Host
  void trace(const avm1::String& line) override;
  void diagnostic(const avm1::String& message) override;
  void fsCommand(const avm1::String& command, const avm1::String& args) override;
  bool externalCall(const avm1::String& requestXml, avm1::String& replyXml) override;
  bool externalAvailable() override { return true; }
  FetchStatus fetchStatus(const avm1::String& url, std::vector<uint8_t>& bytes) override;
  avm1::String resolveUrl(const avm1::String& url) override;
  double timerMilliseconds() override;
  bool readStored(const avm1::String& key, std::vector<uint8_t>& bytes) override {
    return storage_.read(key, bytes);
  }
  bool writeStored(const avm1::String& key, std::span<const uint8_t> bytes) override {
    return storage_.write(key, bytes);
  }
  void removeStored(const avm1::String& key) override { storage_.remove(key); }

  timeline::Clip* root();
  bool withTarget(const std::u16string& target,
                  const std::function<bool(avm1::Activation&, avm1::StageObject&)>& action);
  // Runs what a container call queued (frame actions of a goto) before it returns.
  void settle();

  Client& client_;
  SharedStorage storage_{SharedStorage::defaultRoot()};
  // Transfers of URLs the scripts asked for, by resolved URL, until a frame collects them.
  class Transfer;
  std::map<std::u16string, Transfer*> transfers_;
  std::unique_ptr<timeline::Player> player_;
  std::u16string url_;
  DWORD started_ = 0;
  DWORD lastTick_ = 0;
};

}  // namespace nxr::player
