/*
 * Shows a bitmap in a topmost popup window and runs the thread's messages until the window's time
 * is up. The call order is create, then runUntilDone, then destroy. The window procedure finds the
 * object through the window's user data, which is stored at WM_CREATE. A 20 ms timer adds up the
 * real time passed between ticks. Once that total exceeds the duration, the timer handler hides
 * the window, raises the splash-closed event on the owner form and sets done_, which ends
 * runUntilDone's loop.
 */
#include "app/splash_window.h"

#include <mmsystem.h>

#include "bridge/event_texts.h"
#include "forms/form_interface.h"
#include "support/win.h"

namespace nxr {

namespace {
constexpr UINT_PTR kSplashTimer = 0x3333;
constexpr UINT kSplashTimerPeriod = 20;
}  // namespace

bool SplashWindow::create(const std::vector<uint8_t>& image, int32_t durationMs, HWND owner,
                          HINSTANCE instance, int32_t x, int32_t y, int32_t width, int32_t height,
                          FormInterface* ownerForm) {
  // Starting with destroy removes any earlier window and resets done_, so the same object can show
  // a splash again.
  destroy();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &SplashWindow::procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = reinterpret_cast<const wchar_t*>(kSplashWindowClass);
  // A class left from an earlier splash of this process serves again.
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return false;
  }
  // Only data that begins with the two bitmap-file signature bytes is accepted; fewer than two
  // bytes fails here.
  if (image.size() < 2 || image[0] != 'B' || image[1] != 'M') return false;
  if (!bitmap_.createFromBmp(image.data(), image.size())) return false;
  // The object itself is passed as the creation parameter, and procedure stores it at WM_CREATE.
  window_ = CreateWindowExW(0, reinterpret_cast<const wchar_t*>(kSplashWindowClass), L"", WS_POPUP,
                            x, y, width, height, owner, nullptr, instance, this);
  if (!window_) {
    bitmap_.clear();
    return false;
  }
  SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ownerForm_ = ownerForm;
  duration_ = durationMs;
  elapsed_ = 0;
  ShowWindow(window_, SW_SHOW);
  SetTimer(window_, kSplashTimer, kSplashTimerPeriod, nullptr);
  lastTick_ = timeGetTime();
  return true;
}

void SplashWindow::runUntilDone() {
  MSG message{};
  while (!done_) {
    // PM_NOREMOVE only checks for a message, and GetMessageW then takes it. When the queue is
    // empty, Sleep(0) gives up the rest of the time slice while waiting for onTimer to set done_.
    if (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      GetMessageW(&message, nullptr, 0, 0);
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(0);
  }
}

void SplashWindow::destroy() {
  bitmap_.clear();
  if (window_) {
    HWND window = window_;
    window_ = nullptr;
    // The user data is cleared first, so any messages sent while the window is destroyed reach
    // only DefWindowProcW and not this object.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
  done_ = false;
}

LRESULT CALLBACK SplashWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (auto* splash =
                 reinterpret_cast<SplashWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    if (message == WM_PAINT) {
      splash->onPaint();
      return 0;
    }
    if (message == WM_TIMER && wParam == kSplashTimer) splash->onTimer();
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void SplashWindow::onPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT client{};
  GetClientRect(window_, &client);
  ScopedMemoryDc memory(CreateCompatibleDC(dc));
  // The bitmap it replaces is put back before the memory DC is freed.
  HGDIOBJ previous = SelectObject(memory.get(), bitmap_.get());
  StretchBlt(dc, 0, 0, client.right, client.bottom, memory.get(), 0, 0, bitmap_.width(),
             bitmap_.height(), SRCCOPY);
  SelectObject(memory.get(), previous);
  EndPaint(window_, &paint);
}

void SplashWindow::onTimer() {
  const DWORD now = timeGetTime();
  // DWORD subtraction survives timeGetTime wrapping: a last tick of 0xFFFFFFF0 and a current time
  // of 0x10 give 32.
  elapsed_ += static_cast<int32_t>(now - lastTick_);
  lastTick_ = now;
  // With a duration of 2000, a total that reaches exactly 2000 still waits, and a tick bringing it
  // to 2020 ends the splash. The done_ check keeps a timer message that was already queued from
  // raising the event a second time.
  if (elapsed_ <= duration_ || done_) return;
  ShowWindow(window_, SW_HIDE);
  KillTimer(window_, kSplashTimer);
  if (ownerForm_) ownerForm_->raiseEvent(splashClosedEvent());
  done_ = true;
}

}  // namespace nxr
