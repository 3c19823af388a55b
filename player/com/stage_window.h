// The child window of a windowed control. Its class "NxrPlayerStage" is registered once for the
// module through the import table's ANSI functions, with the module's own handle and cursor; the
// window procedure hands every message to the control. A container may destroy the window
// first: the window then forgets it.
#pragma once

#include <windows.h>

#include "base/win.h"

namespace nxr::player {

class StageWindow {
 public:
  class Client {
   public:
    virtual LRESULT onStageMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

   protected:
    ~Client() = default;
  };

  explicit StageWindow(Client& client) : client_(client) {}
  StageWindow(const StageWindow&) = delete;
  StageWindow& operator=(const StageWindow&) = delete;
  ~StageWindow() { destroy(); }

  bool create(HWND parent, const RECT& position);
  void destroy();
  HWND get() const { return window_.get(); }
  explicit operator bool() const { return window_.valid(); }

  static HCURSOR cursor();  // the control's own stage cursor
  static void unregisterClass();

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

  Client& client_;
  ScopedWindow window_;
};

}  // namespace nxr::player
