// Plays a movie without a window: N frames as fast as possible, timers advanced by one frame's
// time after each, trace lines collected. Used by nxrplay and the conformance runner.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input_script.h"

namespace nxr::nxrplay {

class ExternalPeer;

struct RunOptions {
  int frames = 1;
  uint64_t maxActionsPerFrame = 20'000'000;
  bool echo = false;  // print each trace line as it comes
  // getTimer counts real milliseconds since the movie started instead of frame times.
  bool wallClock = false;
  // The clock and time zone Date sees; the system's clock and UTC when unset.
  std::optional<double> fixedNow;
  int utcOffsetMinutes = 0;
  // The container ExternalInterface talks to; without one the movie has no container.
  ExternalPeer* externalPeer = nullptr;
  // The folder shared objects are stored in; without one, nothing is stored and flush fails.
  std::string storageDir;
  // Requests the movie makes (navigations, fetches with what they send) are written among the
  // trace lines.
  bool logRequests = false;
  // The platform and version the player reports; the player's own when empty.
  std::string playerVersion;
  // User input fed after each frame, up to and including the next wait.
  std::vector<InputEvent> input;
};

struct RunResult {
  bool loaded = false;
  std::vector<std::string> lines;        // trace output, UTF-8
  std::vector<std::string> diagnostics;  // what the engine reported
};

RunResult runMovie(const std::string& path, const RunOptions& options);

}  // namespace nxr::nxrplay
