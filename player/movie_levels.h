// The movies of the control's levels and the resource it fetches: the bytes each transfer has
// delivered and what they hold. Transfers deliver from any thread; every operation takes the
// object's own lock. Portable: no Windows types.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "swf/swf_file.h"

namespace nxr::player {

using swf::parseSwf;
using swf::parseSwfSignature;
using swf::SwfMovie;
using swf::SwfStatus;

// Which transfer the bytes belong to: a level of the movie (0 the main movie) or a fetched
// resource.
inline constexpr int kFetchSlot = -1;

struct Level {
  enum class State { none, loading, done, failed };
  uint32_t generation = 0;
  bool active = false;
  bool failed = false;
  std::u16string url;
  std::vector<uint8_t> bytes;
  SwfMovie movie;
  bool parsed = false;

  State state() const {
    return url.empty() ? State::none
           : failed    ? State::failed
           : active    ? State::loading
                       : State::done;
  }
};

class MovieLevels {
 public:
  // What one delivery changed for the main movie.
  struct Delivery {
    bool accepted = false;  // false for a transfer that was replaced or has finished
    bool firstData = false;
    long percent = -1;  // progress of the main movie, -1 while its length is unknown
  };

  // Starts a new transfer for the slot, forgetting the old one; returns its generation.
  uint32_t start(int slot, std::u16string url);
  Delivery deliver(int slot, uint32_t generation, const uint8_t* data, size_t size);
  // Ends the transfer; true when it completed the main movie.
  bool finish(int slot, uint32_t generation, bool failed);
  bool isCurrentMovie(uint32_t generation) const;

  // The main movie, as far as it is read.
  long frameCount() const;
  long frameRate() const;
  long framesLoaded() const;
  long backgroundColor() const;  // 0x00RRGGBB, -1 when the movie sets none
  long percentLoaded() const;
  long labelFrame(std::u16string_view label) const;  // -1 when there is no such label
  std::u16string labelAt(long frame) const;          // the last label at or before the frame
  // Runs f with the slot's transfer (nullptr when there is none) under the lock.
  void inspect(int slot, const std::function<void(const Level*)>& f) const;

 private:
  const Level* parsedMovie() const;  // with the lock held

  mutable std::mutex lock_;
  std::map<int, Level> levels_;
  uint32_t nextGeneration_ = 1;
};

// "http:", "file:" and the like; a single letter before the colon is a drive.
bool hasScheme(std::u16string_view url);
// A relative URL names a file beside the movie, whether the movie's address is a URL or a path.
std::u16string resolveUrl(const std::u16string& movieUrl, const std::u16string& url);

// Movie variables and the timeline properties a container set by target; any thread may ask.
class MovieVariables {
 public:
  void set(std::u16string name, std::u16string value);
  std::optional<std::u16string> get(const std::u16string& name) const;
  void setAll(const std::vector<std::pair<std::u16string, std::u16string>>& pairs);
  void setProperty(const std::u16string& target, int property, std::u16string value);
  std::optional<std::u16string> property(const std::u16string& target, int property) const;

 private:
  mutable std::mutex lock_;
  std::map<std::u16string, std::u16string> variables_;
  std::map<std::pair<std::u16string, int>, std::u16string> properties_;  // target in lower case
};

}  // namespace nxr::player
