// The thread that runs a form's fades. Every form's worker in the process watches one manual-reset
// quit event: stopping any worker signals it and so ends the fades of every form. The event has
// no name, so that closing one application never ends the fades of another running beside it.
// Windows only.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "base/win.h"
#include "forms/fade_run.h"

namespace nxr {

class FadeWorker {
 public:
  FadeWorker(FadeClient& client, const FadeSettings& settings);
  // Stops the worker if it runs.
  ~FadeWorker();
  FadeWorker(const FadeWorker&) = delete;
  FadeWorker& operator=(const FadeWorker&) = delete;

  // Takes the process's quit event (made when no worker holds it); false when it cannot be made.
  // start() takes it when this was not called.
  bool takeQuitEvent();
  // Takes the quit event and starts the thread; false when either fails. A worker started while
  // the event is signalled ends at once.
  bool start();
  // Signals the quit event and waits for this worker's thread. Messages sent to the calling
  // thread are served meanwhile, because the worker may be sending one to a window of that
  // thread (the host's opacity, the frame's hiding).
  void stop();
  bool running() const { return thread_.valid(); }
  // Whether the quit event (once taken) is signalled: a worker started now runs no fade.
  bool quitSignalled() const;
  // Waits up to the time-out for the thread to end by itself; true when it has ended.
  bool waitForEnd(DWORD milliseconds) const;

  // The alpha the fades have reached (read on any thread).
  int32_t currentAlpha() const { return currentAlpha_.load(); }

 private:
  static DWORD WINAPI threadProcedure(void* parameter);
  void run();

  FadeClient& client_;
  FadeSettings settings_;
  std::atomic<int32_t> currentAlpha_;
  std::shared_ptr<ScopedHandle> quitEvent_;
  ScopedHandle thread_;
};

}  // namespace nxr
