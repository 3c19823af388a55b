// Answers a thread's menu loop from a second thread, for tests that drive real menus.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

namespace nxr::testing {

// Answers the menu loop of a thread from a second thread, as a user at the keyboard would: waits
// until the thread is in menu mode, then posts the keys to it. A loop still running afterwards is
// cancelled so that a failing test cannot hang.
class MenuAnswer {
 public:
  MenuAnswer(DWORD thread, std::vector<WPARAM> keys)
      : worker_([this, thread, keys] { run(thread, keys); }) {}
  ~MenuAnswer() { join(); }
  void join() {
    if (worker_.joinable()) worker_.join();
  }
  bool answered() const { return answered_; }

 private:
  static bool inMenuMode(DWORD thread, GUITHREADINFO& info) {
    info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) &&
           (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE)) != 0;
  }
  void run(DWORD thread, const std::vector<WPARAM>& keys) {
    GUITHREADINFO info;
    for (int i = 0; i < 500 && !inMenuMode(thread, info); ++i) Sleep(10);
    if (!inMenuMode(thread, info)) return;
    Sleep(50);
    HWND target = info.hwndMenuOwner ? info.hwndMenuOwner : info.hwndCapture;
    for (WPARAM key : keys) {
      PostMessageW(target, WM_KEYDOWN, key, 0);
      PostMessageW(target, WM_KEYUP, key, 0);
      Sleep(50);
    }
    answered_ = true;
    for (int i = 0; i < 200 && inMenuMode(thread, info); ++i) Sleep(10);
    for (int i = 0; i < 5 && inMenuMode(thread, info); ++i) {
      PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0);
      PostMessageW(target, WM_CANCELMODE, 0, 0);
      Sleep(100);
    }
  }

  std::atomic<bool> answered_{false};
  std::thread worker_;
};

}  // namespace nxr::testing
