// The fades of one form, pass by pass: the fade-in when the form is shown and the fade-out when
// the main form closes. Time comes in as milliseconds from the caller, so the steps are portable;
// fade_worker runs the passes on a thread.
#pragma once

#include <cstdint>

namespace nxr {

// The form's side of its fades. Called on the fade thread.
class FadeClient {
 public:
  // The form's windows exist (creation has succeeded).
  virtual bool fadeReady() = 0;
  // Closing the main form has asked for the fade-out.
  virtual bool fadeOutRequested() = 0;
  // Applies one alpha to the form; false when it could not be applied.
  virtual bool applyFadeAlpha(int32_t alpha) = 0;
  // The fade-out has run below 0: the frame is hidden before the target alpha is applied again.
  virtual void hideForFadeOut() = 0;
  // The fade-out has ended (after the target alpha was applied): the main form reports itself
  // closed.
  virtual void fadeOutFinished() = 0;

 protected:
  ~FadeClient() = default;
};

struct FadeSettings {
  bool fadeIn = false;
  bool fadeOut = false;
  uint32_t step = 0;  // milliseconds per alpha unit; 0 applies the end alpha at once
  int32_t targetAlpha = 255;
};

// Milliseconds gathered between passes; whole steps are taken out and the rest stays.
class FadeAccumulator {
 public:
  void start(uint32_t now, bool clear);
  // Adds the time since the last pass and returns the count of whole steps in the total,
  // keeping what is left over. A step of 0 gives 0.
  uint32_t advance(uint32_t now, uint32_t step);
  uint32_t remainder() const { return accumulated_; }

 private:
  uint32_t mark_ = 0;
  uint32_t accumulated_ = 0;
};

class FadeRun {
 public:
  FadeRun(FadeClient& client, const FadeSettings& settings);

  // One pass of the fade loop at the time now (milliseconds, wrapping like timeGetTime).
  void pass(uint32_t now);

  // The fades are being stopped: a fade-out that was asked for ends at once (hidden, target alpha,
  // finished), so that the closing it stands for still completes; anything else stays as it is.
  void stop();

  int32_t currentAlpha() const { return currentAlpha_; }
  bool fadeInDone() const { return fadeInDone_; }
  bool fadeOutDone() const { return fadeOutDone_; }
  uint32_t fadeInRemainder() const { return fadeIn_.remainder(); }

 private:
  void passFadeIn(uint32_t now);
  void passFadeOut(uint32_t now);

  FadeClient& client_;
  FadeSettings settings_;
  int32_t currentAlpha_;
  bool fadeInStarted_ = false;
  bool fadeInDone_ = false;
  bool fadeOutStarted_ = false;
  bool fadeOutDone_ = false;
  FadeAccumulator fadeIn_;
  FadeAccumulator fadeOut_;
};

}  // namespace nxr
