/*
 * Runs a FadeRun on its own thread, one pass every 10 ms with timeGetTime as the clock, until the
 * shared quit event is signalled. The event comes through a process-wide weak pointer, so workers
 * alive at the same time share it, and once all of them let go the next worker gets a fresh
 * unsignalled one. stop() signals it and waits for the thread while serving sent messages; the
 * thread then calls FadeRun::stop so that a requested fade-out still finishes.
 */
#include "forms/fade_worker.h"

#include <mmsystem.h>

#include "base/lock.h"

namespace nxr {

namespace {
constexpr DWORD kPassInterval = 10;  // milliseconds between passes

// The quit event of this process's workers: one unnamed manual-reset event, alive while a worker
// holds it, so a signalled event is forgotten once every worker of that time has gone.
std::shared_ptr<ScopedHandle> processQuitEvent() {
  static CriticalSection section;
  static std::weak_ptr<ScopedHandle> current;
  SectionGuard guard(section);
  // Another worker still holds the event: the same one is handed out, signalled or not.
  if (std::shared_ptr<ScopedHandle> event = current.lock()) return event;
  auto event = std::make_shared<ScopedHandle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event->valid()) return nullptr;
  current = event;
  return event;
}

}  // namespace

FadeWorker::FadeWorker(FadeClient& client, const FadeSettings& settings)
    : client_(client),
      settings_(settings),
      currentAlpha_(settings.fadeIn ? 0 : settings.targetAlpha) {}

FadeWorker::~FadeWorker() { stop(); }

bool FadeWorker::takeQuitEvent() {
  if (!quitEvent_) quitEvent_ = processQuitEvent();
  return quitEvent_ != nullptr;
}

bool FadeWorker::start() {
  if (thread_) return true;
  if (!takeQuitEvent()) return false;
  thread_.reset(CreateThread(nullptr, 0, &FadeWorker::threadProcedure, this, 0, nullptr));
  return thread_.valid();
}

void FadeWorker::stop() {
  if (!thread_) return;
  SetEvent(quitEvent_->get());
  HANDLE thread = thread_.get();
  for (;;) {
    // WAIT_OBJECT_0 + 1 means a sent message is waiting; serving it lets the worker's SendMessage
    // calls to this thread return, so neither thread waits on the other forever.
    const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
    if (woken != WAIT_OBJECT_0 + 1) break;  // the thread ended (or the wait failed)
    MSG message;
    // Peeking with PM_QS_SENDMESSAGE serves the pending sent messages without taking a posted
    // message off the queue.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  thread_.reset();
}

bool FadeWorker::quitSignalled() const {
  return quitEvent_ && WaitForSingleObject(quitEvent_->get(), 0) == WAIT_OBJECT_0;
}

bool FadeWorker::waitForEnd(DWORD milliseconds) const {
  return thread_ && WaitForSingleObject(thread_.get(), milliseconds) == WAIT_OBJECT_0;
}

DWORD WINAPI FadeWorker::threadProcedure(void* parameter) {
  static_cast<FadeWorker*>(parameter)->run();
  return 0;
}

void FadeWorker::run() {
  HANDLE quit = quitEvent_->get();
  // Already signalled: no pass runs, so no alpha is applied and no fade-out is finished.
  if (WaitForSingleObject(quit, 0) == WAIT_OBJECT_0) return;
  FadeRun fades(client_, settings_);
  do {
    fades.pass(timeGetTime());
    currentAlpha_.store(fades.currentAlpha());
  } while (WaitForSingleObject(quit, kPassInterval) == WAIT_TIMEOUT);
  fades.stop();
}

}  // namespace nxr
