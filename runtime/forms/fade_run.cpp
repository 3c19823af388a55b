/*
 * Turns milliseconds from the caller into alpha steps for a form's fades. FadeAccumulator sums the
 * time between calls and hands out whole steps, keeping the rest; FadeRun keeps one accumulator
 * per fade and, on each pass once the client is ready, raises the alpha for the fade-in and, after
 * a fade-out request, lowers it, sending every change through the client. A fade-in ends past the
 * target, a fade-out below 0, after which the frame is hidden and the target alpha restored.
 */
#include "forms/fade_run.h"

#include <algorithm>

namespace nxr {

namespace {
// More steps than this finish any fade; larger counts are cut so the alpha cannot overflow.
constexpr uint32_t kMostStepsPerPass = 512;
}  // namespace

void FadeAccumulator::start(uint32_t now, bool clear) {
  mark_ = now;
  if (clear) accumulated_ = 0;
}

uint32_t FadeAccumulator::advance(uint32_t now, uint32_t step) {
  // Unsigned subtraction keeps the interval right across the counter's wrap: a mark of 0xFFFFFFF0
  // and now of 0x14 give 36 ms.
  accumulated_ += now - mark_;
  mark_ = now;
  if (step == 0 || accumulated_ < step) return 0;
  // Example: 25 ms with a step of 10 gives 2 steps and carries 5 ms to the next call.
  const uint32_t steps = accumulated_ / step;
  accumulated_ -= steps * step;
  return steps;
}

FadeRun::FadeRun(FadeClient& client, const FadeSettings& settings)
    : client_(client),
      settings_(settings),
      currentAlpha_(settings.fadeIn ? 0 : settings.targetAlpha) {}

void FadeRun::pass(uint32_t now) {
  if (!client_.fadeReady()) return;
  if (settings_.fadeIn && !fadeInDone_) passFadeIn(now);
  if (settings_.fadeOut && !fadeOutDone_ && client_.fadeOutRequested()) passFadeOut(now);
}

void FadeRun::stop() {
  // Only a fade-out that is enabled, unfinished, ready and requested is ended here, so a second
  // call does nothing.
  if (!settings_.fadeOut || fadeOutDone_ || !client_.fadeReady() || !client_.fadeOutRequested()) {
    return;
  }
  currentAlpha_ = settings_.targetAlpha;
  fadeOutDone_ = true;
  client_.hideForFadeOut();
  client_.applyFadeAlpha(currentAlpha_);
  client_.fadeOutFinished();
}

void FadeRun::passFadeIn(uint32_t now) {
  if (!fadeInStarted_) {
    fadeInStarted_ = true;
    fadeIn_.start(now, false);
  }
  if (settings_.step == 0) {
    currentAlpha_ = settings_.targetAlpha;
    fadeInDone_ = true;
    client_.applyFadeAlpha(currentAlpha_);
    return;
  }
  const uint32_t steps = fadeIn_.advance(now, settings_.step);
  if (steps == 0) return;
  currentAlpha_ += static_cast<int32_t>(std::min(steps, kMostStepsPerPass));
  // The fade ends only once the alpha passes the target, so a fade-in takes target + 1 steps; the
  // cap on steps keeps a long gap from overflowing before this clamp.
  if (currentAlpha_ > settings_.targetAlpha) {
    currentAlpha_ = settings_.targetAlpha;
    fadeInDone_ = true;
  }
  client_.applyFadeAlpha(currentAlpha_);
}

void FadeRun::passFadeOut(uint32_t now) {
  if (!fadeOutStarted_) {
    fadeOutStarted_ = true;
    fadeOut_.start(now, true);
  }
  uint32_t steps = 0;
  if (settings_.step == 0) {
    currentAlpha_ = -1;  // the end at once
  } else {
    steps = fadeOut_.advance(now, settings_.step);
    if (steps == 0) return;
    currentAlpha_ -= static_cast<int32_t>(std::min(steps, kMostStepsPerPass));
  }
  // Reached both by the immediate end (-1) and by stepping past 0; an alpha of exactly 0 is still
  // applied and the fade goes on.
  if (currentAlpha_ < 0) {
    currentAlpha_ = settings_.targetAlpha;
    fadeOutDone_ = true;
    client_.hideForFadeOut();
  }
  client_.applyFadeAlpha(currentAlpha_);
  if (fadeOutDone_) client_.fadeOutFinished();
}

}  // namespace nxr
