// The control's outgoing events: the connection point for _IShockwaveFlashEvents, a separate COM
// identity whose references are the control's, and the sinks containers connected to it.
#pragma once

#include <ocidl.h>
#include <olectl.h>
#include <windows.h>

#include <vector>

#include "base/lock.h"
#include "base/win.h"
#include "call_log.h"

namespace nxr::player {

class EventPoint final : public IConnectionPoint {
 public:
  EventPoint(IConnectionPointContainer& container, CallLog& log)
      : container_(container), log_(log) {}
  EventPoint(const EventPoint&) = delete;
  EventPoint& operator=(const EventPoint&) = delete;

  // Calls every connected sink; the caller keeps the control alive meanwhile.
  void fire(DISPID id, VARIANT* args, UINT count);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return container_.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return container_.Release(); }
  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

 private:
  struct Sink {
    DWORD cookie;
    ComPtr<IDispatch> dispatch;
  };

  IConnectionPointContainer& container_;
  CallLog& log_;
  CriticalSection lock_;  // guards sinks_ and nextCookie_
  std::vector<Sink> sinks_;
  DWORD nextCookie_ = 1;
};

}  // namespace nxr::player
