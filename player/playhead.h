// Where the main timeline stands and whether it plays. Portable: the caller owns the clock.
#pragma once

#include <algorithm>
#include <cstdint>

namespace nxr::player {

class Playhead {
 public:
  long frame() const { return frame_; }  // 0-based
  bool playing() const { return playing_; }
  // What the container last asked for (Play, Stop, Playing); a movie that completes loading
  // starts playing when asked to.
  bool playRequested() const { return playRequested_; }

  void request(bool play, long frames) {
    playRequested_ = play;
    setPlaying(play, frames);
  }
  void setPlaying(bool play, long frames) { playing_ = play && frames > 0; }
  // Moves to the frame, kept within the movie; false when there are no frames.
  bool seek(long frame, long frames) {
    if (frames <= 0) return false;
    frame_ = std::clamp(frame, 0L, frames - 1);
    return true;
  }
  void rewind() { frame_ = 0; }

  enum class Tick { idle, advanced, stopped };
  // One frame interval passed: the next frame, the first again when looping, or the end.
  Tick tick(long frames, bool loop) {
    if (!playing_ || frames <= 0) return Tick::idle;
    if (frame_ + 1 < frames) {
      frame_ += 1;
    } else if (loop) {
      frame_ = 0;
    } else {
      playing_ = false;
      return Tick::stopped;
    }
    return Tick::advanced;
  }

 private:
  long frame_ = 0;
  bool playing_ = false;
  bool playRequested_ = true;
};

// The frame interval in milliseconds for a rate in 8.8 fixed point (12 frames a second when the
// movie gives none).
inline unsigned frameInterval(long rate) {
  return rate > 0 ? unsigned(std::clamp(256L * 1000 / rate, 1L, 60000L)) : 1000 / 12;
}

}  // namespace nxr::player
