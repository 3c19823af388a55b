/*
 * Message-only window procedure and class registration behind OwnerWindow. Timer ticks, queue
 * wake-ups and destroy requests, posted from any thread, arrive here on the owner thread and go to
 * the client. queue() appends under the lock and posts; runQueued() takes the whole list under the
 * lock and runs it unlocked, so a task may queue more without deadlock, and those run at the next
 * message.
 */
#include "owner_window.h"

#include "module.h"

namespace nxr::player {
namespace {

constexpr char kClassName[] = "NxrPlayerNotify";
constexpr UINT kRunQueuedMessage = WM_APP + 1;
constexpr UINT kDestroyMessage = WM_APP + 2;
constexpr UINT_PTR kFrameTimerId = 1;
ATOM windowClass = 0;

}  // namespace

LRESULT CALLBACK OwnerWindow::windowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The pointer is stored only after CreateWindowExA returns, so creation messages find none and
  // go to the default procedure.
  auto* self = reinterpret_cast<OwnerWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!self) return DefWindowProcA(window, msg, wParam, lParam);
  switch (msg) {
    case WM_TIMER:
      if (wParam != kFrameTimerId) break;
      self->client_.onFrameTimer();
      return 0;
    case kRunQueuedMessage:
      self->client_.onQueuedWork();
      return 0;
    case kDestroyMessage:
      self->client_.destroyOnOwnerThread();  // this window goes with it
      return 0;
    // Clearing the pointer and releasing the handle keeps the ScopedWindow from destroying a
    // window that is already gone.
    case WM_NCDESTROY:
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      self->window_.release();
      break;
    default:
      break;
  }
  return DefWindowProcA(window, msg, wParam, lParam);
}

OwnerWindow::OwnerWindow(Client& client) : client_(client) {
  // The class is registered once per module; if registration or creation fails, window_ stays
  // empty and run() then runs every task on the calling thread.
  if (!windowClass) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = moduleHandle();
    wc.lpszClassName = kClassName;
    windowClass = RegisterClassExA(&wc);
  }
  window_.reset(CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                moduleHandle(), nullptr));
  if (window_) SetWindowLongPtrA(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

OwnerWindow::~OwnerWindow() {
  if (!window_) return;
  // Off the owner thread the window cannot be destroyed; it must never reach this object again.
  SetWindowLongPtrA(window_.get(), GWLP_USERDATA, 0);
  if (onOwnerThread()) {
    if (timer_) KillTimer(window_.get(), kFrameTimerId);
    window_.reset();  // queued work goes with it
  } else {
    window_.release();
  }
}

void OwnerWindow::queue(std::function<void()> task) {
  {
    SectionGuard locked(lock_);
    queued_.push_back(std::move(task));
  }
  // Posted after the push and outside the lock, so the message always finds the task; extra posts
  // find an empty list and do nothing.
  PostMessageA(window_.get(), kRunQueuedMessage, 0, 0);
}

void OwnerWindow::runQueued() {
  std::vector<std::function<void()>> tasks;
  {
    SectionGuard locked(lock_);
    tasks.swap(queued_);
  }
  for (auto& task : tasks) {
    try {
      task();
    } catch (const std::bad_alloc&) {
      // Out of memory: the task's report is lost, the window procedure goes on.
    }
  }
}

void OwnerWindow::dropQueued() {
  std::vector<std::function<void()>> tasks;
  // locked is declared after tasks and so destroyed first: the dropped tasks are destroyed after
  // the lock is released.
  SectionGuard locked(lock_);
  tasks.swap(queued_);
}

void OwnerWindow::setFrameTimer(unsigned interval) {
  // A running timer at another interval is killed and restarted: at 40, a call with 33 gives a new
  // 33 ms timer, 33 again keeps it, and 0 kills it and starts none.
  if (timer_ && interval != timerInterval_) {
    KillTimer(window_.get(), kFrameTimerId);
    timer_ = 0;
  }
  if (interval && !timer_ && window_) {
    timer_ = SetTimer(window_.get(), kFrameTimerId, interval, nullptr);
    timerInterval_ = interval;
  }
}

bool OwnerWindow::postDestroy() {
  return window_ && PostMessageA(window_.get(), kDestroyMessage, 0, 0);
}

void OwnerWindow::unregisterClass() {
  if (windowClass) UnregisterClassA(kClassName, moduleHandle());
  windowClass = 0;
}

}  // namespace nxr::player
