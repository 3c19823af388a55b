// The control's identity and lifetime, and the glue between its members: events, the owner
// thread's work and the frame timer.
#include "control.h"

#include <new>

#include "module.h"

namespace nxr::player {

FlashControl* FlashControl::create() {
  try {
    return new FlashControl();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

FlashControl::FlashControl()
    : channel_(std::make_shared<LoadChannel>(static_cast<LoadTarget*>(this))) {}

FlashControl::~FlashControl() {
  channel_->close();
  stage_.destroy();  // while every member its messages reach is whole
}

bool FlashControl::tryAddRef() {
  LONG current = refs_;
  while (current > 0) {
    const LONG seen = InterlockedCompareExchange(&refs_, current + 1, current);
    if (seen == current) return true;
    current = seen;
  }
  return false;
}

STDMETHODIMP FlashControl::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIidShockwaveFlash) {
    *out = static_cast<IShockwaveFlash*>(this);
  } else if (iid == IID_IOleObject) {
    *out = static_cast<IOleObject*>(this);
  } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject ||
             iid == IID_IOleInPlaceObjectWindowless) {
    *out = static_cast<IOleInPlaceObjectWindowless*>(this);
  } else if (iid == IID_IOleInPlaceActiveObject) {
    *out = static_cast<IOleInPlaceActiveObject*>(this);
  } else if (iid == IID_IViewObject || iid == IID_IViewObject2 || iid == IID_IViewObjectEx) {
    *out = static_cast<IViewObjectEx*>(this);
  } else if (iid == IID_IObjectWithSite) {
    *out = static_cast<IObjectWithSite*>(this);
  } else if (iid == IID_IConnectionPointContainer) {
    *out = static_cast<IConnectionPointContainer*>(this);
  } else if (iid == IID_IPersist || iid == IID_IPersistStreamInit) {
    *out = static_cast<IPersistStreamInit*>(this);
  } else if (iid == IID_IPersistPropertyBag) {
    *out = static_cast<IPersistPropertyBag*>(this);
  } else if (iid == kIidPlayerTest) {
    *out = static_cast<IPlayerTest*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) FlashControl::AddRef() { return InterlockedIncrement(&refs_); }

// The control's windows belong to the thread that created it and can be destroyed only there.
// When the last reference goes on another thread (a transfer's callback holding the control),
// the owner thread destroys the control when it next runs its messages.
STDMETHODIMP_(ULONG) FlashControl::Release() {
  const LONG count = InterlockedDecrement(&refs_);
  if (count == 0 && InterlockedExchange(&going_, 1) == 0) {
    channel_->close();  // transfers stop reaching the control
    if (owner_.onOwnerThread() || !owner_.postDestroy()) delete this;
  }
  return count;
}

void FlashControl::destroyOnOwnerThread() { delete this; }

bool FlashControl::tryAcquire() { return tryAddRef(); }
void FlashControl::releaseAcquired() { Release(); }

void FlashControl::onQueuedWork() {
  if (!tryAddRef()) {  // going: the work has nobody left to report to
    owner_.dropQueued();
    return;
  }
  owner_.runQueued();
  Release();
}

void FlashControl::onFrameTimer() {
  if (!tryAddRef()) return;
  if (script_) {
    // A frame's scripts may wait for the container (FlashCall), which may run this thread's
    // messages meanwhile: the frames that fall due then are skipped, not nested.
    if (scriptDepth_ == 0) {
      ScriptEntry entry(*this);
      if (!properties_.loop && script_->rootFrame() + 1 >= script_->rootFrameCount()) {
        script_->setRootPlaying(false);
      }
      const long frame = playhead_.frame();
      const bool playing = playhead_.playing();
      script_->tick();
      if (script_) {
        syncPlayhead();
        updateTimer();  // the root may hold a movie of another rate now
      }
      // What the stage shows follows the main timeline: a frame that left it where it was
      // needs no new drawing.
      if (playhead_.frame() != frame || playhead_.playing() != playing) invalidate();
    }
    Release();
    return;
  }
  switch (playhead_.tick(levels_.frameCount(), properties_.loop)) {
    case Playhead::Tick::advanced:
      invalidate();
      break;
    case Playhead::Tick::stopped:
      updateTimer();
      break;
    case Playhead::Tick::idle:
      break;
  }
  Release();
}

// ---------------------------------------------------------------------------------------------
// Loading: transfers report on any thread; what the container sees happens on the owner thread.

void FlashControl::startLoad(int slot, const std::u16string& url) {
  const uint32_t generation = levels_.start(slot, url);
  if (slot == 0) {
    owner_.run([this, generation, empty = url.empty()] {
      if (!levels_.isCurrentMovie(generation)) return;
      stopScript();
      playhead_.rewind();  // on the owner thread, like the timer that moves it
      setPlaying(false);
      fireReadyState(empty ? kReadyStateUninitialized : kReadyStateLoading);
      invalidate();
    });
  }
  if (url.empty()) return;  // unloads the level
  if (!hasScheme(url) && readFile(*this, slot, generation, url)) return;
  bindUrl(channel_, *this, slot, generation, url);
}

void FlashControl::onLoadData(int slot, uint32_t generation, const uint8_t* data, size_t size) {
  const MovieLevels::Delivery delivery = levels_.deliver(slot, generation, data, size);
  if (slot != 0 || !delivery.accepted) return;
  owner_.run([this, generation, delivery] {
    if (!levels_.isCurrentMovie(generation)) return;
    if (delivery.firstData) fireReadyState(kReadyStateInteractive);
    if (delivery.percent >= 0) fireProgress(delivery.percent);
  });
}

void FlashControl::onLoadDone(int slot, uint32_t generation, HRESULT result) {
  if (!levels_.finish(slot, generation, FAILED(result))) return;
  owner_.run([this, generation] {
    if (levels_.isCurrentMovie(generation)) movieCompleted();
  });
}

void FlashControl::movieCompleted() {
  variables_.setAll(parseFlashVars(properties_.flashVars));  // FlashVars become variables
  playhead_.rewind();
  startScript();
  fireProgress(100);
  fireReadyState(kReadyStateComplete);
  if (script_) {
    updateTimer();  // the first frame's scripts had their say on playing
  } else {
    setPlaying(playhead_.playRequested());
  }
  invalidate();
}

// ---------------------------------------------------------------------------------------------
// Scripts

void FlashControl::startScript() {
  stopScript();
  std::vector<uint8_t> bytes;
  levels_.inspect(0, [&](const Level* level) {
    if (level && level->parsed) bytes = level->bytes;
  });
  if (bytes.empty()) return;
  ScriptEntry entry(*this);
  script_ = std::make_unique<MovieScript>(static_cast<MovieScript::Client&>(*this));
  if (!script_->start(bytes, properties_.movieUrl, parseFlashVars(properties_.flashVars))) {
    script_.reset();
    return;
  }
  // The first frame runs as the movie completes, so its scripts are ready for the container.
  script_->setRootPlaying(playhead_.playRequested());
  script_->tick();
  if (script_) syncPlayhead();
}

void FlashControl::stopScript() {
  if (scriptDepth_ > 0) {
    if (script_) retiredScripts_.push_back(std::move(script_));
  } else {
    script_.reset();
  }
}

void FlashControl::syncPlayhead() {
  // The root may hold another movie by now (loaded into level 0 by a script).
  const long frames = frameCount();
  playhead_.seek(script_->rootFrame(), frames);
  playhead_.setPlaying(script_->rootPlaying(), frames);
}

void FlashControl::scriptFsCommand(const std::u16string& command, const std::u16string& args) {
  ScopedBstr commandText(SysAllocStringLen(asWcstr(command), UINT(command.size())));
  ScopedBstr argsText(SysAllocStringLen(asWcstr(args), UINT(args.size())));
  VARIANT params[2];
  params[0].vt = VT_BSTR;  // arguments in reverse order
  params[0].bstrVal = argsText.get();
  params[1].vt = VT_BSTR;
  params[1].bstrVal = commandText.get();
  fireEvent(kDispidFSCommand, params, 2);
}

std::u16string FlashControl::scriptFlashCall(const std::u16string& request) {
  // A call the container makes into the movie while it answers may raise a call of its own.
  std::u16string outer = std::move(returnValue_);
  returnValue_.clear();
  ScopedBstr text(SysAllocStringLen(asWcstr(request), UINT(request.size())));
  VARIANT arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = text.get();
  fireEvent(kDispidFlashCall, &arg, 1);
  std::u16string reply = std::move(returnValue_);
  returnValue_ = std::move(outer);
  return reply;
}

// ---------------------------------------------------------------------------------------------
// Events

void FlashControl::fireEvent(DISPID id, VARIANT* args, UINT count) {
  if (!tryAddRef()) return;  // a sink may release the control while it runs
  events_.fire(id, args, count);
  Release();
}

void FlashControl::fireReadyState(long state) {
  readyState_ = state;
  VARIANT arg;
  arg.vt = VT_I4;
  arg.lVal = state;
  fireEvent(kDispidOnReadyStateChange, &arg, 1);
}

void FlashControl::fireProgress(long percent) {
  VARIANT arg;
  arg.vt = VT_I4;
  arg.lVal = percent;
  fireEvent(kDispidOnProgress, &arg, 1);
}

STDMETHODIMP FlashControl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points) *points = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP FlashControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (iid != kDiidShockwaveFlashEvents) return CONNECT_E_NOCONNECTION;
  *point = &events_;
  AddRef();
  return S_OK;
}

}  // namespace nxr::player
