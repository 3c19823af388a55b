/*
 * Registers the stage class, creates and destroys the stage child window, and routes its messages
 * to the client. The StageWindow pointer travels as CreateWindowExA's creation parameter and is
 * stored in the window at WM_NCCREATE, so every message from then on reaches the client.
 */
#include "stage_window.h"

#include "module.h"

namespace nxr::player {
namespace {

constexpr char kClassName[] = "NxrPlayerStage";
ATOM windowClass = 0;
HCURSOR stageCursor = nullptr;

}  // namespace

HCURSOR StageWindow::cursor() {
  // Loaded once and cached for the module, whether create or a caller asks first.
  if (!stageCursor) stageCursor = LoadCursorA(moduleHandle(), MAKEINTRESOURCEA(kStageCursorId));
  return stageCursor;
}

LRESULT CALLBACK StageWindow::windowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<StageWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Messages sent before WM_NCCREATE carry no pointer and go to the default procedure.
  if (msg == WM_NCCREATE) {
    self = static_cast<StageWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (!self) return DefWindowProcA(window, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    // Released only when the handle matches, so a window that dies before create stored it leaves
    // window_ alone.
    if (self->window_.get() == window) self->window_.release();
    return DefWindowProcA(window, msg, wParam, lParam);
  }
  return self->client_.onStageMessage(window, msg, wParam, lParam);
}

bool StageWindow::create(HWND parent, const RECT& position) {
  if (!windowClass) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = moduleHandle();
    wc.hCursor = cursor();
    wc.lpszClassName = kClassName;
    windowClass = RegisterClassExA(&wc);
    if (!windowClass) return false;
  }
  // One window per object: the old one goes before the next is made. window_ is set only after
  // CreateWindowExA returns, so during creation the client gets messages while get() still returns
  // null.
  destroy();
  HWND window =
      CreateWindowExA(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, position.left,
                      position.top, position.right - position.left, position.bottom - position.top,
                      parent, nullptr, moduleHandle(), this);
  window_.reset(window);
  return window_.valid();
}

void StageWindow::destroy() {
  if (!window_) return;
  if (GetWindowThreadProcessId(window_.get(), nullptr) != GetCurrentThreadId()) {
    // Another thread's window cannot be destroyed from here; it must never reach this object.
    SetWindowLongPtrA(window_.get(), GWLP_USERDATA, 0);
    window_.release();
    return;
  }
  window_.reset();
}

void StageWindow::unregisterClass() {
  if (windowClass) UnregisterClassA(kClassName, moduleHandle());
  windowClass = 0;
}

}  // namespace nxr::player
