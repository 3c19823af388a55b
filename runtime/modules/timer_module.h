// "nxr.Application.Timer": multimedia timers that call a function and raise a timer event in
// the movie of the form that started them. Windows only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "bridge/module_registry.h"
#include "bridge/runtime_module.h"

namespace nxr {

// One multimedia timer. Its expiries come on the timer service's thread, which hands each one to
// the window of the thread that made the module (the thread of the forms) and waits for it to be
// taken; the tick itself, the form's look-up and both calls to the movie happen there. So a
// timer stopped on that thread delivers nothing afterwards, not even the rest of a tick under way,
// and the form found is one that still exists.
class AppTimer : public std::enable_shared_from_this<AppTimer> {
 public:
  // Requests the finest timer resolution the machine offers for as long as the timer exists.
  // tickWindow is the module's window that runs the ticks; the timer must be owned by a
  // shared_ptr to tick, since a tick keeps its timer alive while the movie takes its calls.
  AppTimer(ModuleRegistry& registry, int32_t formIndex, sdk::WindowHandle tickWindow);
  // Stops the timer and gives the resolution back.
  virtual ~AppTimer();
  AppTimer(const AppTimer&) = delete;
  AppTimer& operator=(const AppTimer&) = delete;

  // Returns the system timer id, 0 when the system refused the timer.
  virtual uint32_t start(int32_t timerNumber, uint32_t interval, bool periodic);
  // Kills the system timer; nothing reaches the movie afterwards, even from a tick that has
  // already begun. Harmless when not running.
  virtual void stop();
  // Delivers one tick to the form (when it still exists) and returns the new tick count. Each of
  // the tick's two calls goes out only while the timer still runs and the form still exists:
  // the movie may stop the timer or close the form while it takes the first.
  virtual int32_t tick();

  uint32_t systemTimerId() const { return systemTimerId_; }
  int32_t tickCount() const { return tickCount_.load(); }

 private:
  ModuleRegistry& registry_;
  int32_t timerNumber_ = 0;
  int32_t formIndex_;
  sdk::WindowHandle tickWindow_;
  uint32_t systemTimerId_ = 0;
  uint32_t resolution_ = 0;
  std::atomic<int32_t> tickCount_{0};
  // The key under which the timer service finds this timer; 0 while it is not running.
  uintptr_t serial_ = 0;
};

class TimerModule : public RuntimeModule {
 public:
  // Ticks find their forms in registry, which must outlive the module's timers. The module's
  // timers tick on the thread that creates it, which must serve sent messages (any thread with a
  // message loop or a wait that serves them).
  explicit TimerModule(ModuleRegistry& registry);
  ~TimerModule() override;

  bool NXR_CALL registerMethods() override;
  // Releases the methods, then stops and destroys every timer.
  void NXR_CALL releaseMethods() override;

  // Starts a timer for the form under number; a timer already under that number is stopped
  // and destroyed first, so that it can never tick again (a tick of it under way, whose movie
  // call made this one, ends without further calls and frees it).
  void startTimer(int32_t formIndex, int32_t number, uint32_t interval, bool periodic);
  void stopTimer(int32_t number);
  void stopAllTimers();
  const AppTimer* findTimer(int32_t number) const;
  size_t timerCount() const { return timers_.size(); }

 private:
  void destroyTimers();

  ModuleRegistry& registry_;
  // A message-only window of the module's thread that runs the ticks.
  sdk::WindowHandle tickWindow_ = nullptr;
  std::map<int32_t, std::shared_ptr<AppTimer>> timers_;
};

// Creates the module over registry, registers its methods and enters it in the registry. The
// caller owns the result and releases its methods at shutdown, before the forms go; null when
// the module name was already taken (a plug-in registered first).
std::unique_ptr<TimerModule> registerTimerModule(ModuleRegistry& registry);

}  // namespace nxr
