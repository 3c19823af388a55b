// The message-only window of a control, made on the thread that creates the control (its owner
// thread). It carries the frame timer, the work that transfers on other threads hand to the
// owner thread, and the control's destruction when its last reference goes on another thread:
// the control's windows belong to the owner thread and can be destroyed only there.
#pragma once

#include <windows.h>

#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "base/lock.h"
#include "base/win.h"

namespace nxr::player {

class OwnerWindow {
 public:
  class Client {
   public:
    virtual void onFrameTimer() = 0;
    virtual void onQueuedWork() = 0;
    // The last reference went on another thread; the client is destroyed here, on its own.
    virtual void destroyOnOwnerThread() = 0;

   protected:
    ~Client() = default;
  };

  explicit OwnerWindow(Client& client);  // on the owner thread
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  ~OwnerWindow();

  bool onOwnerThread() const { return GetCurrentThreadId() == thread_; }
  // Runs the task now on the owner thread, else queues it there (dropped when memory runs out:
  // the callers are COM methods and transfer callbacks, which must not throw).
  template <typename Task>
  void run(Task&& task) {
    if (onOwnerThread() || !window_) {
      task();
      return;
    }
    try {
      queue(std::function<void()>(std::forward<Task>(task)));
    } catch (const std::bad_alloc&) {
    }
  }
  void runQueued();   // the queued tasks, in order
  void dropQueued();  // forgets them
  // Ticks every interval milliseconds; 0 stops the timer.
  void setFrameTimer(unsigned interval);
  // Asks the owner thread to destroy the client; false when the window cannot be reached.
  bool postDestroy();

  static void unregisterClass();

 private:
  void queue(std::function<void()> task);
  static LRESULT CALLBACK windowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

  Client& client_;
  const DWORD thread_ = GetCurrentThreadId();
  ScopedWindow window_;
  CriticalSection lock_;  // guards queued_
  std::vector<std::function<void()>> queued_;
  UINT_PTR timer_ = 0;
  unsigned timerInterval_ = 0;
};

}  // namespace nxr::player
