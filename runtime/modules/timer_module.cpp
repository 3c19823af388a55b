#include "modules/timer_module.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include <utility>
#include <vector>

#include "base/lock.h"
#include "base/text.h"
#include "bridge/event_texts.h"
#include "modules/builtin_registration.h"

namespace nxr {

namespace {

// The running timers by a serial number that is never reused. The timer service hands the
// serial to the callback, which passes it on to the timer's tick window only while the timer is
// still entered here; the window's thread looks it up again before it ticks, so a timer stopped
// meanwhile never ticks. A timer leaves the table before it is killed.
struct RunningTimer {
  std::weak_ptr<AppTimer> timer;
  HWND tickWindow;
};

struct RunningTimers {
  CriticalSection lock;
  std::map<uintptr_t, RunningTimer> timers;
  uintptr_t lastSerial = 0;
};

RunningTimers& runningTimers() {
  static RunningTimers* running = new RunningTimers;  // outlives every timer thread
  return *running;
}

// Sent by the timer service's thread to a tick window: WPARAM is the serial of the timer.
constexpr UINT kTickMessage = WM_APP + 1;
constexpr wchar_t kTickWindowClass[] = L"NXRTimerTicks";

LRESULT CALLBACK tickWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kTickMessage) return DefWindowProcW(window, message, wParam, lParam);
  std::shared_ptr<AppTimer> timer;
  {
    RunningTimers& running = runningTimers();
    SectionGuard guard(running.lock);
    auto found = running.timers.find(static_cast<uintptr_t>(wParam));
    if (found != running.timers.end()) timer = found->second.timer.lock();
  }
  // Held here, the timer outlives its tick even when the movie replaces it or the module
  // releases it meanwhile.
  if (timer) timer->tick();
  return 0;
}

HWND createTickWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  static const bool registered = [instance] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = tickWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kTickWindowClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, kTickWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                         nullptr);
}

const std::u16string& argument(const std::vector<std::u16string>& args, size_t index) {
  static const std::u16string kEmpty;
  return index < args.size() ? args[index] : kEmpty;
}

class TimerMethod : public ModuleMethod {
 public:
  enum class Kind { start, stop, stopAll };
  TimerMethod(TimerModule& module, std::u16string name, Kind kind)
      : ModuleMethod(std::move(name)), module_(module), kind_(kind) {}

 protected:
  std::u16string call(FormInterface& form, const std::vector<std::u16string>& args) override {
    switch (kind_) {
      case Kind::start:
        if (args.size() >= 3) {
          module_.startTimer(form.getIndex(), parseDecimal(args[0]),
                             static_cast<uint32_t>(parseDecimal(args[1])), args[2] != u"false");
        }
        break;
      case Kind::stop:
        if (!args.empty()) module_.stopTimer(parseDecimal(argument(args, 0)));
        break;
      case Kind::stopAll:
        module_.stopAllTimers();
        break;
    }
    return {};
  }

 private:
  TimerModule& module_;
  Kind kind_;
};

}  // namespace

struct TimerExpiry {
  static void CALLBACK expired(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    HWND window = nullptr;
    {
      RunningTimers& running = runningTimers();
      SectionGuard guard(running.lock);
      auto found = running.timers.find(static_cast<uintptr_t>(user));
      if (found == running.timers.end()) return;
      window = found->second.tickWindow;
    }
    // Waits until the movie has taken the tick: a slow handler delays the next expiry.
    SendMessageW(window, kTickMessage, static_cast<WPARAM>(user), 0);
  }
};

AppTimer::AppTimer(ModuleRegistry& registry, int32_t formIndex, sdk::WindowHandle tickWindow)
    : registry_(registry), formIndex_(formIndex), tickWindow_(tickWindow) {
  TIMECAPS caps{};
  if (timeGetDevCaps(&caps, sizeof(caps)) == MMSYSERR_NOERROR) {
    resolution_ = caps.wPeriodMin < caps.wPeriodMax ? caps.wPeriodMin : caps.wPeriodMax;
  }
  timeBeginPeriod(resolution_);
}

AppTimer::~AppTimer() {
  stop();
  timeEndPeriod(resolution_);
}

uint32_t AppTimer::start(int32_t timerNumber, uint32_t interval, bool periodic) {
  stop();
  timerNumber_ = timerNumber;
  RunningTimers& running = runningTimers();
  {
    // Entered before the system timer exists, so that even the first expiry finds it.
    SectionGuard guard(running.lock);
    serial_ = ++running.lastSerial;
    running.timers[serial_] = RunningTimer{weak_from_this(), tickWindow_};
  }
  UINT type = (periodic ? TIME_PERIODIC : TIME_ONESHOT) | TIME_CALLBACK_FUNCTION;
  systemTimerId_ = timeSetEvent(interval, resolution_, &TimerExpiry::expired, serial_, type);
  if (systemTimerId_ == 0) {
    SectionGuard guard(running.lock);
    running.timers.erase(serial_);
    serial_ = 0;
  }
  return systemTimerId_;
}

void AppTimer::stop() {
  if (serial_ != 0) {
    RunningTimers& running = runningTimers();
    SectionGuard guard(running.lock);
    running.timers.erase(serial_);
    serial_ = 0;
  }
  if (systemTimerId_ != 0) {
    timeKillEvent(systemTimerId_);
    systemTimerId_ = 0;
  }
}

int32_t AppTimer::tick() {
  int32_t count = tickCount_.load();
  FormEvent event = timerEvent(timerNumber_, count);
  for (const EventCall* call : {&event.legacy, &event.dispatched}) {
    if (serial_ == 0) break;
    FormInterface* form = registry_.findForm(formIndex_);
    if (!form) break;
    form->sendEvent(*call);
  }
  tickCount_.store(count + 1);
  return count + 1;
}

TimerModule::TimerModule(ModuleRegistry& registry)
    : RuntimeModule(u"nxr runtime", u"1.0.0", u"nxr.Application.Timer"),
      registry_(registry),
      tickWindow_(createTickWindow()) {}

TimerModule::~TimerModule() {
  destroyTimers();
  if (tickWindow_) DestroyWindow(tickWindow_);
}

bool TimerModule::registerMethods() {
  addMethod(std::make_unique<TimerMethod>(*this, u"start", TimerMethod::Kind::start));
  addMethod(std::make_unique<TimerMethod>(*this, u"stop", TimerMethod::Kind::stop));
  addMethod(std::make_unique<TimerMethod>(*this, u"stopAll", TimerMethod::Kind::stopAll));
  return true;
}

void TimerModule::releaseMethods() {
  RuntimeModule::releaseMethods();
  destroyTimers();
}

void TimerModule::startTimer(int32_t formIndex, int32_t number, uint32_t interval, bool periodic) {
  // The timer it replaces would otherwise run on unreachable, past the module's end. It is
  // stopped here in any case: a tick of it under way may still hold it.
  auto replaced = timers_.find(number);
  if (replaced != timers_.end()) {
    replaced->second->stop();
    timers_.erase(replaced);
  }
  auto timer = std::make_shared<AppTimer>(registry_, formIndex, tickWindow_);
  timers_[number] = timer;
  timer->start(number, interval, periodic);
}

void TimerModule::stopTimer(int32_t number) {
  auto found = timers_.find(number);
  if (found != timers_.end()) found->second->stop();
}

void TimerModule::stopAllTimers() {
  for (auto& entry : timers_) entry.second->stop();
}

const AppTimer* TimerModule::findTimer(int32_t number) const {
  auto found = timers_.find(number);
  return found == timers_.end() ? nullptr : found->second.get();
}

void TimerModule::destroyTimers() {
  for (auto& entry : timers_) entry.second->stop();
  timers_.clear();
}

std::unique_ptr<TimerModule> registerTimerModule(ModuleRegistry& registry) {
  return enterBuiltinModule(registry, std::make_unique<TimerModule>(registry));
}

}  // namespace nxr
