// The splash window: a picture shown for the project's splash time before the main form's frame
// is made.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "support/resources.h"

namespace nxr {

class FormInterface;

// The class of the splash window.
inline constexpr char16_t kSplashWindowClass[] = u"NXRBRIX3SPLASHWINDOW";

class SplashWindow {
 public:
  SplashWindow() = default;
  ~SplashWindow() { destroy(); }
  SplashWindow(const SplashWindow&) = delete;
  SplashWindow& operator=(const SplashWindow&) = delete;

  // Shows the picture (the bytes of a bitmap file) stretched to the rectangle, topmost, and starts
  // counting the duration; false when the picture or the window cannot be made.
  bool create(const std::vector<uint8_t>& image, int32_t durationMs, HWND owner, HINSTANCE instance,
              int32_t x, int32_t y, int32_t width, int32_t height, FormInterface* ownerForm);
  // Runs the thread's messages until the duration has passed.
  void runUntilDone();
  void destroy();

  bool done() const { return done_; }
  HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void onTimer();
  void onPaint();

  Bitmap bitmap_;
  HWND window_ = nullptr;
  int32_t duration_ = 0;
  int32_t elapsed_ = 0;
  DWORD lastTick_ = 0;
  FormInterface* ownerForm_ = nullptr;
  bool done_ = false;
};

}  // namespace nxr
