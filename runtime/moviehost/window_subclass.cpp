/*
 * Routes window messages and thread message hooks to C++ objects through generated thunks, which
 * pass the object as the first argument to a static entry. WindowSubclass::entry counts nested
 * calls in depth_ around the virtual windowProcedure. At depth 0 after WM_NCDESTROY, an
 * auto-delete object deletes itself. The destructor puts the previous procedure back only while
 * the thunk is still installed, and it retires the thunk when deletion happens inside a call.
 */
#include "moviehost/window_subclass.h"

#include <vector>

#include "base/lock.h"

namespace nxr {

void retireThunk(std::unique_ptr<ExecutableCode> thunk) {
  if (!thunk) return;
  // On i386 the thunk's memory is freed at once.
  if (kNativeThunkMachine == ThunkMachine::kI386) return;  // jumps away: nothing returns into it
  static CriticalSection lock;
  // Never cleared, so retired thunks stay valid until the process ends.
  static std::vector<std::unique_ptr<ExecutableCode>> retired;
  SectionGuard guard(lock);
  retired.push_back(std::move(thunk));
}

WindowSubclass::WindowSubclass(bool autoDelete) : autoDelete_(autoDelete) {
  thunk_ = makeWindowThunk(this, procedureCast<FARPROC>(&WindowSubclass::entry), 4);
}

WindowSubclass::~WindowSubclass() {
  // Restored only if the thunk is still the window procedure; otherwise a later subclass layered
  // on top would be cut off.
  if (window_ && IsWindow(window_) &&
      GetWindowLongPtrA(window_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(thunk_->entry())) {
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  }
  // A positive depth means the object is being deleted from inside a call that still returns
  // through the thunk.
  if (depth_ > 0) retireThunk(std::move(thunk_));
}

bool WindowSubclass::subclass(HWND window) {
  if (!thunk_ || !window) return false;
  window_ = window;
  // The previous procedure is read before the thunk is installed, so defaultProcessing can chain
  // to it.
  previous_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(thunk_->entry()));
  return true;
}

LRESULT WindowSubclass::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return defaultProcessing(window, message, wParam, lParam);
}

LRESULT WindowSubclass::defaultProcessing(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Returns -1 when there is no previous procedure.
  return previous_ ? CallWindowProcA(previous_, window, message, wParam, lParam) : -1;
}

LRESULT WINAPI WindowSubclass::entry(WindowSubclass* self, HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
  ++self->depth_;
  const LRESULT result = self->windowProcedure(window, message, wParam, lParam);
  --self->depth_;
  if (message == WM_NCDESTROY && self->autoDelete_ && self->depth_ == 0) {
    self->window_ = nullptr;
    // Raising depth_ makes the destructor see 1 and retire the thunk instead of freeing it.
    ++self->depth_;  // the thunk is still on the way back
    delete self;
  }
  return result;
}

MessageHook::MessageHook(Filter filter, void* owner) : filter_(filter), owner_(owner) {
  thunk_ = makeWindowThunk(this, procedureCast<FARPROC>(&MessageHook::entry), 3);
  if (thunk_) {
    hook_.reset(
        SetWindowsHookExA(WH_GETMESSAGE, thunk_->as<HOOKPROC>(), nullptr, GetCurrentThreadId()));
  }
}

MessageHook::~MessageHook() = default;

LRESULT WINAPI MessageHook::entry(MessageHook* self, int code, WPARAM wParam, LPARAM lParam) {
  // Only messages being removed from the queue reach the filter; every call goes on to the next
  // hook.
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    self->filter_(self->owner_, reinterpret_cast<MSG*>(lParam));
  }
  return CallNextHookEx(self->hook_.get(), code, wParam, lParam);
}

}  // namespace nxr
