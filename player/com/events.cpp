/*
 * Keeps the connection point's sinks as IDispatch pointers paired with cookies in a vector guarded
 * by lock_. Advise adds a sink and hands out the next cookie, Unadvise removes the sink with that
 * cookie, and fire calls every sink. fire copies the list under the lock and invokes outside it,
 * so a sink may Advise or Unadvise from its callback. The connection point's own QueryInterface
 * answers only for itself, while its references are counted on the container.
 */
#include "events.h"

#include <algorithm>
#include <new>

#include "interfaces/shockwave_flash.h"

namespace nxr::player {

// The copied ComPtrs hold their own references, so a sink unadvised during the loop stays alive
// until fire returns. When the copy cannot be allocated, the event is dropped.
void EventPoint::fire(DISPID id, VARIANT* args, UINT count) {
  std::vector<ComPtr<IDispatch>> targets;
  {
    SectionGuard locked(lock_);
    try {
      targets.reserve(sinks_.size());
    } catch (const std::bad_alloc&) {
      return;  // no memory to call the sinks with
    }
    for (const auto& sink : sinks_) targets.push_back(sink.dispatch);
  }
  // No named arguments. Each sink's Invoke result is ignored, so a failing sink does not stop the
  // others.
  DISPPARAMS params{args, nullptr, count, 0};
  for (const auto& target : targets) {
    target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                   nullptr);
  }
}

// Reference counting goes to the container through AddRef, keeping the control alive while the
// point is held.
HRESULT EventPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IConnectionPoint) return E_NOINTERFACE;
  *out = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

HRESULT EventPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = kDiidShockwaveFlashEvents;
  return S_OK;
}

HRESULT EventPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = &container_;
  container_.AddRef();
  return S_OK;
}

// The events dispinterface is asked for first and plain IDispatch second. Cookies start at 1, and
// *cookie stays 0 on failure. The cookie is taken only after push_back succeeds, so a failed push
// uses no number.
HRESULT EventPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  ComPtr<IDispatch> dispatch;
  if (FAILED(sink->QueryInterface(kDiidShockwaveFlashEvents, dispatch.putVoid())) &&
      FAILED(sink->QueryInterface(IID_IDispatch, dispatch.putVoid()))) {
    return CONNECT_E_CANNOTCONNECT;
  }
  {
    SectionGuard locked(lock_);
    try {
      sinks_.push_back(Sink{nextCookie_, dispatch});
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    *cookie = nextCookie_++;
  }
  log_.record("Advise", *cookie);
  return S_OK;
}

HRESULT EventPoint::Unadvise(DWORD cookie) {
  log_.record("Unadvise", cookie);
  // Declared before the guard, it is destroyed after the lock is left, so the sink's final Release
  // never runs inside the critical section.
  ComPtr<IDispatch> released;  // released after the lock is left
  SectionGuard locked(lock_);
  const auto it =
      std::find_if(sinks_.begin(), sinks_.end(), [&](const Sink& s) { return s.cookie == cookie; });
  if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
  released = it->dispatch;
  sinks_.erase(it);
  return S_OK;
}

HRESULT EventPoint::EnumConnections(IEnumConnections** connections) {
  if (connections) *connections = nullptr;
  return E_NOTIMPL;
}

}  // namespace nxr::player
