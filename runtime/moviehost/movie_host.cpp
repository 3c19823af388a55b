/*
 * Hosts the player control inside a window: on WM_CREATE a MovieHost subclasses the window,
 * creates the control through the loader's DllGetClassObject, and serves as its client site,
 * in-place site (windowed or windowless), frame, container and event sink. Host window messages
 * pass through HostSubclass to windowProcedure, which handles focus, sizing and painting, then
 * private messages, then forwards mouse and keyboard input to a windowless control; a message hook
 * offers keystrokes to the control's TranslateAccelerator. The window owns the host: WM_DESTROY
 * tears down the control, WM_NCDESTROY deletes the host, and COM reference counts never free it.
 * The free functions at the end are library entry points that create host windows and reach a
 * host's control.
 */
#include "moviehost/movie_host.h"

#include <mmsystem.h>

#include <new>

#include "moviehost/control_loader.h"
#include "moviehost/movie_registry.h"

namespace nxr {
namespace {

// Host style bit that, like WS_EX_LAYERED, selects the "Transparent" window mode in createControl.
constexpr DWORD kTransparentStyle = 0x1;
// Host style bit that makes WM_GETDLGCODE answer DLGC_WANTALLKEYS, so a dialog passes every key to
// the host.
constexpr DWORD kWantAllKeysStyle = 0x2;
// Full synchronous repaint: invalidate, erase, paint the frame, and process it now
// (RDW_UPDATENOW).
constexpr UINT kRedrawAll =
    RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME;

// Falls back to 96 when there is no screen DC or the reported value is not positive, so the
// HIMETRIC conversions never divide by zero in MulDiv.
int screenDpi(int index) {
  ScopedGetDc screen(nullptr);
  const int dpi = screen.get() ? GetDeviceCaps(screen.get(), index) : 96;
  return dpi > 0 ? dpi : 96;
}

// Lists the one hosted control for IOleContainer::EnumObjects.
class SingleControlEnumerator final : public IEnumUnknown {
 public:
  // position_ is 0 before the single item is handed out and 1 or more after; Clone passes it on so
  // a copy resumes at the same point.
  explicit SingleControlEnumerator(IUnknown* control, ULONG position = 0)
      : control_(control), position_(position) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumUnknown) {
      *object = static_cast<IEnumUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // Hands out the control at most once per reset, AddRef'd for the caller. Example: Next(1) at
  // position 0 yields 1 item and S_OK; a second Next(1) yields 0 and S_FALSE; Next(2) at position
  // 0 yields 1 and S_FALSE. Without a control, any count above zero gives S_FALSE.
  STDMETHODIMP Next(ULONG count, IUnknown** items, ULONG* fetched) override {
    ULONG given = 0;
    if (count > 0 && position_ == 0 && control_) {
      items[0] = control_.get();
      items[0]->AddRef();
      given = 1;
      position_ = 1;
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  // Skip(1) from 0 gives position 1 and S_OK; Skip(2) gives 2 and S_FALSE. Any position other than
  // 0 makes Next return nothing.
  STDMETHODIMP Skip(ULONG count) override {
    position_ += count;
    return position_ <= 1 ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  // The clone starts with one reference, owned by the caller.
  STDMETHODIMP Clone(IEnumUnknown** copy) override {
    if (!copy) return E_POINTER;
    *copy = new (std::nothrow) SingleControlEnumerator(control_.get(), position_);
    return *copy ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // Starts at 1 so the creator holds the first reference; the last Release deletes the enumerator.
  std::atomic<ULONG> references_{1};
  // Keeps the control referenced for as long as the enumerator lives.
  ComPtr<IUnknown> control_;
  ULONG position_;
};

}  // namespace

// The host window's subclass: every message after WM_CREATE; deletes the host on WM_NCDESTROY.
class MovieHost::HostSubclass final : public WindowSubclass {
 public:
  explicit HostSubclass(MovieHost* host) : host_(host) {}
  LRESULT windowProcedure(HWND, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NCDESTROY) {
      // Default processing must run before the delete, because it goes through host_ and its
      // subclass; nothing of this object may be touched after the delete.
      const LRESULT result = defaultProcessing(host_->window_, message, wParam, lParam);
      delete host_;  // deletes this subclass too; its thunk is retired until the call returns
      return result;
    }
    // Every other message goes to the host's own procedure.
    return host_->windowProcedure(message, wParam, lParam);
  }

 private:
  MovieHost* host_;
};

// The control's own window in windowed mode: swallows context-menu input while it is disabled.
class MovieHost::ControlSubclass final : public WindowSubclass {
 public:
  explicit ControlSubclass(MovieHost* host) : host_(host) {}
  LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    // Passes itself so default processing reaches the control window's previous procedure, not the
    // host window's.
    return host_->controlWindowProcedure(this, window, message, wParam, lParam);
  }

 private:
  MovieHost* host_;
};

LRESULT MovieHost::createForWindow(ControlLoader* loader, HWND window,
                                   const CREATESTRUCTW* create) {
  // The host is created and subclasses the window before any control exists, so it stays attached
  // even when control creation fails.
  auto* host = new (std::nothrow) MovieHost(loader, window);
  if (!host) return -1;  // the window is not created
  return host->createControl(create);
}

MovieHost::MovieHost(ControlLoader* loader, HWND window) : loader_(loader), window_(window) {
  // Subclassing comes first so every later message, including those the control sends while it is
  // created, reaches windowProcedure.
  hostSubclass_ = std::make_unique<HostSubclass>(this);
  hostSubclass_->subclass(window);
  messageHook_ = std::make_unique<MessageHook>(&MovieHost::filterMessage, this);
  // Names are turned into registered numbers, so every module that registers the same name gets
  // the same message number.
  setEventListenerMessage_ = RegisterClipboardFormatA(kSetEventListenerMessage);
  callLoadExternalResourceMessage_ = RegisterClipboardFormatA(kCallLoadExternalResourceMessage);
  getObjectPointerMessage_ = RegisterClipboardFormatA(kGetObjectPointerMessage);
  // UpdateLayeredWindow is looked up at run time; the pointer stays null when it is missing, and
  // tests may replace it.
  if (user32_.load(u"user32.dll")) {
    updateLayeredWindow_ =
        procedureCast<UpdateLayeredWindowProc>(user32_.entryPoint("UpdateLayeredWindow"));
  }
  // Requests the finest timer period the system reports; timerPeriod_ stays 0 when the request
  // fails, so the destructor only calls timeEndPeriod for a period actually begun.
  TIMECAPS caps{};
  if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR) {
    timerPeriod_ = std::min(caps.wPeriodMin, caps.wPeriodMax);
    if (timeBeginPeriod(timerPeriod_) != TIMERR_NOERROR) timerPeriod_ = 0;
  }
}

MovieHost::~MovieHost() {
  // tearDown comes first so the control closes while the subclasses and the message hook still
  // route its messages; the explicit resets then fix the release order of the DC, hook and
  // subclasses.
  tearDown();
  if (timerPeriod_) timeEndPeriod(timerPeriod_);
  handedOutDc_.reset();
  messageHook_.reset();
  controlSubclass_.reset();
  hostSubclass_.reset();
}

int MovieHost::controlMajorVersion() const {
  long version = 0;
  if (!flash() || FAILED(flash()->FlashVersion(&version))) return 0;
  // The major version sits in bits 16 to 23: a value of 0x000A0000 gives 10.
  return (version >> 16) & 0xFF;
}

LRESULT MovieHost::createControl(const CREATESTRUCTW* create) {
  // A null CREATESTRUCTW means windowed mode.
  transparent_ =
      create && ((create->dwExStyle & WS_EX_LAYERED) || (create->style & kTransparentStyle));
  using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  // Without a control the host stays, red; the cause goes to the debugger output.
  auto getClassObject = procedureCast<GetClassObject>(loader_->getProcAddress("DllGetClassObject"));
  if (!getClassObject) {
    logFailure(u"finding the control's DllGetClassObject",
               HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
    // Returning 0 keeps the window without a control; hasControl then reports false.
    return 0;
  }
  ComPtr<IClassFactory> factory;
  HRESULT hr = getClassObject(player::kClsidShockwaveFlash, IID_IClassFactory, factory.putVoid());
  // A factory that reports success yet returns no pointer is treated as a failure, so later code
  // never dereferences null.
  if (SUCCEEDED(hr) && !factory) hr = E_NOINTERFACE;
  if (FAILED(hr)) {
    logFailure(u"getting the control's class factory", hr);
    return 0;
  }
  hr = factory->CreateInstance(nullptr, IID_IUnknown, control_.putVoid());
  if (SUCCEEDED(hr) && !control_) hr = E_NOINTERFACE;
  if (FAILED(hr)) {
    // Cleared so hasControl reports false after a failed creation.
    control_.reset();
    logFailure(u"creating the control", hr);
    return 0;
  }
  factory.reset();
  // Every family slot is queried with kIidShockwaveFlash; flash() reads the last slot.
  for (auto& family : flash_) control_.as(player::kIidShockwaveFlash, family);

  if (flash()) {
    // The window mode is set before in-place activation.
    ScopedBstr mode(SysAllocString(transparent_ ? L"Transparent" : L"Window"));
    flash()->put_WMode(mode.get());
  }

  // The host's IDispatch becomes the event sink (QueryInterface answers the events DIID); advised_
  // is set only when both lookup and Advise succeed, and cookie_ is kept for Unadvise in tearDown.
  ComPtr<IConnectionPointContainer> points;
  if (SUCCEEDED(control_.as(IID_IConnectionPointContainer, points))) {
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(points->FindConnectionPoint(player::kDiidShockwaveFlashEvents, point.put())) &&
        SUCCEEDED(point->Advise(static_cast<IOleClientSite*>(this), &cookie_))) {
      advised_ = true;
    }
  }

  if (SUCCEEDED(control_.as(IID_IOleObject, oleObject_))) {
    oleObject_->GetMiscStatus(DVASPECT_CONTENT, &miscStatus_);
    oleObject_->SetClientSite(static_cast<IOleClientSite*>(this));
    control_.as(IID_IViewObject, viewObject_);
    if (SUCCEEDED(control_.as(IID_IViewObjectEx, viewObjectEx_))) {
      // viewLevel_ records the richest view interface: 7 for IViewObjectEx, 3 for IViewObject2, 1
      // for plain IViewObject, 0 for none.
      viewLevel_ = 7;
    } else {
      ComPtr<IViewObject2> view2;
      viewLevel_ = SUCCEEDED(control_.as(IID_IViewObject2, view2)) ? 3 : (viewObject_ ? 1 : 0);
    }
    // Controls that are invisible at run time are neither sized nor activated.
    if (!(miscStatus_ & OLEMISC_INVISIBLEATRUNTIME)) {
      // Extent negotiation: the client size goes out in HIMETRIC, the extent the control accepts
      // is read back and position_ is resized to it. At 96 dpi, 400 px becomes MulDiv(2540, 400,
      // 96) = 10583 and comes back as 400.
      GetClientRect(window_, &position_);
      extentPixels_ = {position_.right - position_.left, position_.bottom - position_.top};
      convertToHimetric();
      oleObject_->SetExtent(DVASPECT_CONTENT, &extentHimetric_);
      oleObject_->GetExtent(DVASPECT_CONTENT, &extentHimetric_);
      convertFromHimetric();
      position_.right = position_.left + extentPixels_.cx;
      position_.bottom = position_.top + extentPixels_.cy;
      // In-place activation calls back OnInPlaceActivate or OnInPlaceActivateEx, which decide
      // windowless_ and inPlaceObject_.
      oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0,
                         window_, &position_);
      RedrawWindow(window_, nullptr, nullptr, kRedrawAll);
    }
  }

  ComPtr<IObjectWithSite> withSite;
  if (SUCCEEDED(control_.as(IID_IObjectWithSite, withSite))) {
    withSite->SetSite(static_cast<IOleClientSite*>(this));
  }

  // Only a windowed control owns a window; subclassing it lets controlWindowProcedure swallow
  // context-menu input. This needs the activation above to have made the window.
  if (!transparent_) {
    ComPtr<IOleWindow> oleWindow;
    HWND controlWindow = nullptr;
    if (SUCCEEDED(control_.as(IID_IOleWindow, oleWindow)) &&
        SUCCEEDED(oleWindow->GetWindow(&controlWindow)) && controlWindow) {
      controlSubclass_ = std::make_unique<ControlSubclass>(this);
      controlSubclass_->subclass(controlWindow);
    }
  }
  // 1 once a control exists, even when later optional steps failed.
  return 1;
}

void MovieHost::convertToHimetric() {
  // 2540 HIMETRIC units (hundredths of a millimetre) make one inch; at 120 dpi, 300 px becomes
  // 6350.
  extentHimetric_.cx = MulDiv(2540, extentPixels_.cx, screenDpi(LOGPIXELSX));
  extentHimetric_.cy = MulDiv(2540, extentPixels_.cy, screenDpi(LOGPIXELSY));
}

void MovieHost::convertFromHimetric() {
  extentPixels_.cx = MulDiv(extentHimetric_.cx, screenDpi(LOGPIXELSX), 2540);
  extentPixels_.cy = MulDiv(extentHimetric_.cy, screenDpi(LOGPIXELSY), 2540);
}

void MovieHost::tearDown() {
  // Both WM_DESTROY and the destructor call this; the flag makes the second call a no-op and also
  // stops activate from reactivating a closing control.
  if (tearingDown_) return;
  tearingDown_ = true;
  // The view advise is cleared and the object closed without saving before its client site is
  // dropped and any interface released.
  if (viewObject_) viewObject_->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
  if (oleObject_) {
    oleObject_->Close(OLECLOSE_NOSAVE);
    oleObject_->SetClientSite(nullptr);
  }
  ComPtr<IObjectWithSite> withSite;
  if (control_ && SUCCEEDED(control_.as(IID_IObjectWithSite, withSite))) withSite->SetSite(nullptr);
  site_.reset();
  // Cleared so onSize, activate and forwardWindowlessInput stop talking to the control.
  inPlaceActive_ = windowless_ = uiActive_ = false;
  if (accelerators_) {
    DestroyAcceleratorTable(accelerators_);
    accelerators_ = nullptr;
  }
  // The connection point is not kept, so it is looked up again; control_ must still be alive here,
  // which is why it is released last.
  if (advised_) {
    ComPtr<IConnectionPointContainer> points;
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(control_.as(IID_IConnectionPointContainer, points)) &&
        SUCCEEDED(points->FindConnectionPoint(player::kDiidShockwaveFlashEvents, point.put()))) {
      point->Unadvise(cookie_);
    }
    advised_ = false;
  }
  for (auto& family : flash_) family.reset();
  windowlessObject_.reset();
  inPlaceObject_.reset();
  viewObjectEx_.reset();
  viewObject_.reset();
  oleObject_.reset();
  control_.reset();
}

// --- window procedure -------------------------------------------------------------------------

LRESULT MovieHost::defaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) {
  // Passes the message to the host window's previous procedure through its subclass.
  return hostSubclass_->defaultProcessing(window_, message, wParam, lParam);
}

LRESULT MovieHost::windowProcedure(UINT message, WPARAM wParam, LPARAM lParam) {
  // Order of handling: built-in messages, host operations in handleHostMessage, registered
  // messages, windowless input, then default processing.
  switch (message) {
    case WM_GETDLGCODE:
      if (GetWindowLongA(window_, GWL_STYLE) & kWantAllKeysStyle) return DLGC_WANTALLKEYS;
      return defaultProcessing(message, wParam, lParam);
    case WM_ERASEBKGND:
      // Reports the background as erased so default processing never erases the client area.
      return 1;
    case WM_PAINT:
      return onPaint();
    case WM_SIZE:
      onSize(lParam);
      return defaultProcessing(message, wParam, lParam);
    case WM_MOUSEACTIVATE:
      return onMouseActivate(wParam, lParam);
    case WM_SETFOCUS:
      activate();
      return defaultProcessing(message, wParam, lParam);
    case WM_KILLFOCUS:
      hasFocus_ = false;
      return defaultProcessing(message, wParam, lParam);
    case WM_RBUTTONUP:
      // With the context menu disabled the release is swallowed; otherwise it falls through and
      // may reach a windowless control.
      if (!contextMenuEnabled_) return 0;
      break;
    default:
      break;
  }
  LRESULT result = 0;
  if (handleHostMessage(message, lParam, &result)) return result;
  if (message == setEventListenerMessage_) {
    const auto* block = reinterpret_cast<const EventListenerBlock*>(lParam);
    // Both fields change together under lock_; a null block clears the listener.
    SectionGuard guard(lock_);
    listener_ = block ? block->procedure : nullptr;
    listenerUser_ = block ? block->user : nullptr;
    return 1;
  }
  if (message == callLoadExternalResourceMessage_) {
    return onLoadExternalResource(reinterpret_cast<LoadExternalResourceRequest*>(lParam));
  }
  if (message == getObjectPointerMessage_) {
    // A null lParam is allowed and only gets 1.
    if (lParam) *reinterpret_cast<MovieHost**>(lParam) = this;
    return 1;
  }
  if (forwardWindowlessInput(message, wParam, lParam, &result)) return result;
  if (message == WM_DESTROY) {
    // The control goes away here, while the window still exists; the host object itself lives
    // until WM_NCDESTROY.
    tearDown();
    return defaultProcessing(message, wParam, lParam);
  }
  return defaultProcessing(message, wParam, lParam);
}

void MovieHost::onSize(LPARAM lParam) {
  // Width and height are signed 16-bit values; position_ keeps its left and top corner.
  const int width = static_cast<short>(LOWORD(lParam));
  const int height = static_cast<short>(HIWORD(lParam));
  position_.right = position_.left + width;
  position_.bottom = position_.top + height;
  extentPixels_ = {width, height};
  convertToHimetric();
  if (oleObject_) oleObject_->SetExtent(DVASPECT_CONTENT, &extentHimetric_);
  // The same rectangle serves as position and clip.
  if (inPlaceObject_) inPlaceObject_->SetObjectRects(&position_, &position_);
  // Unqualified, this calls the site's own InvalidateRect member, not the Win32 function.
  if (windowless_) InvalidateRect(nullptr, TRUE);
}

void MovieHost::activate() {
  // Focus is recorded even during teardown, before the early return.
  hasFocus_ = true;
  if (tearingDown_) return;
  if (oleObject_ && !uiActive_) {
    oleObject_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0, window_,
                       &position_);
  }
  if (windowless_) {
    ::SetFocus(window_);
  } else {
    HWND focused = ::GetFocus();
    // A windowed control gets focus on the host's first child unless focus is already inside one
    // of the host's children.
    if (!focused || !IsChild(window_, focused)) {
      HWND child = ::GetWindow(window_, GW_CHILD);
      if (child) ::SetFocus(child);
    }
  }
}

LRESULT MovieHost::onMouseActivate(WPARAM wParam, LPARAM lParam) {
  // Controls marked OLEMISC_NOUIACTIVATE are only in-place activated by a click; all others get
  // the full activate.
  if (miscStatus_ & OLEMISC_NOUIACTIVATE) {
    if (oleObject_ && !inPlaceActive_) {
      oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0,
                         window_, &position_);
    }
  } else {
    activate();
  }
  return defaultProcessing(WM_MOUSEACTIVATE, wParam, lParam);
}

void MovieHost::filterMessage(void* owner, MSG* message) {
  auto* host = static_cast<MovieHost*>(owner);
  // Only messages from WM_KEYDOWN to 0x108, while the host has focus and a control exists, are
  // offered to the control.
  if (!message || message->message < WM_KEYDOWN || message->message > 0x108 || !host->hasFocus_ ||
      !host->control_) {
    return;
  }
  ComPtr<IOleInPlaceActiveObject> active;
  if (SUCCEEDED(host->control_.as(IID_IOleInPlaceActiveObject, active)) &&
      active->TranslateAccelerator(message) == S_OK) {
    // An accepted accelerator becomes WM_NULL so the message loop dispatches nothing for it.
    message->message = WM_NULL;
  }
}

LRESULT MovieHost::controlWindowProcedure(ControlSubclass* subclass, HWND window, UINT message,
                                          WPARAM wParam, LPARAM lParam) {
  // While disabled, right-button, WM_CONTEXTMENU and Apps-key input never reach the control's
  // window.
  if (!controlContextMenuEnabled_ &&
      (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_CONTEXTMENU ||
       (message == WM_KEYDOWN && wParam == VK_APPS))) {
    return 0;
  }
  return subclass->defaultProcessing(window, message, wParam, lParam);
}

bool MovieHost::forwardWindowlessInput(UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT* result) {
  // Input is forwarded only to an in-place active windowless control.
  if (!inPlaceActive_ || !windowless_ || !windowlessObject_) return false;
  const bool mouse = (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) ||
                     message == WM_SETCURSOR || message == WM_CONTEXTMENU;
  if (mouse) {
    // While the control holds capture, every mouse message goes to it without a hit test;
    // otherwise a point outside the control, or no IViewObjectEx, leaves the message to default
    // processing.
    bool hit = captured_;
    if (!hit) {
      if (!viewObjectEx_) return false;
      POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      DWORD hitResult = 0;
      hit = SUCCEEDED(
                viewObjectEx_->QueryHitPoint(DVASPECT_CONTENT, &position_, point, 0, &hitResult)) &&
            hitResult == HITRESULT_HIT;
    }
    if (!hit) return false;
    // A disabled menu swallows right-button and WM_CONTEXTMENU input; an enabled menu sends
    // WM_CONTEXTMENU to default processing instead of the control.
    if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_CONTEXTMENU) {
      if (!contextMenuEnabled_) {
        *result = 0;
        return true;
      }
      if (message == WM_CONTEXTMENU) return false;
    }
    LRESULT ignored = 0;
    // A synthetic WM_SETCURSOR precedes each mouse message so the control can set the cursor; its
    // result is discarded.
    windowlessObject_->OnWindowMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(window_),
                                       MAKELPARAM(HTCLIENT, message), &ignored);
    *result = 0;
    windowlessObject_->OnWindowMessage(message, wParam, lParam, result);
    return true;
  }
  const bool keyboard = (message >= WM_KEYDOWN && message <= WM_SYSCHAR) ||
                        message == WM_SYSDEADCHAR || message == WM_HELP ||
                        message == WM_CANCELMODE || (message >= 0x281 && message <= 0x291);
  // Keyboard input is forwarded only while the host has focus.
  if (!keyboard || !hasFocus_) return false;
  if (message == WM_KEYDOWN && wParam == VK_APPS && !contextMenuEnabled_) {
    *result = 0;
    return true;
  }
  LRESULT answer = 0;
  // S_FALSE means the control did not handle the message, so it goes to default processing.
  if (windowlessObject_->OnWindowMessage(message, wParam, lParam, &answer) == S_FALSE) {
    return false;
  }
  *result = answer;
  return true;
}

// --- IUnknown ---------------------------------------------------------------------------------

STDMETHODIMP MovieHost::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  void* answer = nullptr;
  // IUnknown answers with the IOleClientSite base, giving every interface one identity; the events
  // DIID maps to IDispatch so Advise succeeds.
  if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
    answer = static_cast<IOleClientSite*>(this);
  } else if (iid == IID_IOleInPlaceSiteWindowless || iid == IID_IOleInPlaceSiteEx ||
             iid == IID_IOleInPlaceSite || iid == IID_IOleWindow) {
    answer = static_cast<IOleInPlaceSiteWindowless*>(this);
  } else if (iid == IID_IOleControlSite) {
    answer = static_cast<IOleControlSite*>(this);
  } else if (iid == IID_IOleContainer) {
    answer = static_cast<IOleContainer*>(this);
  } else if (iid == IID_IOleInPlaceFrame) {
    answer = static_cast<IOleInPlaceFrame*>(this);
  } else if (iid == IID_IObjectWithSite) {
    answer = static_cast<IObjectWithSite*>(this);
  } else if (iid == IID_IDispatch || iid == player::kDiidShockwaveFlashEvents) {
    answer = static_cast<IDispatch*>(this);
  }
  *object = answer;
  if (!answer) return E_NOINTERFACE;
  // AddRef only counts; it never keeps the host alive.
  AddRef();
  return S_OK;
}

// --- site interfaces --------------------------------------------------------------------------

STDMETHODIMP MovieHost::GetContainer(IOleContainer** container) {
  if (!container) return E_POINTER;
  *container = static_cast<IOleContainer*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP MovieHost::ShowObject() {
  // Draws synchronously into the window DC at position_ (lindex -1); fails only when no DC can be
  // had.
  ScopedGetDc dc(window_);
  if (!dc.get()) return E_FAIL;
  if (viewObject_) {
    RECTL bounds{position_.left, position_.top, position_.right, position_.bottom};
    viewObject_->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc.get(), &bounds, &bounds,
                      nullptr, 0);
  }
  return S_OK;
}

STDMETHODIMP MovieHost::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = window_;
  return S_OK;
}

STDMETHODIMP MovieHost::OnInPlaceActivate() {
  inPlaceActive_ = true;
  // OleLockRunning keeps the control in the running state while it is active in place.
  if (control_) OleLockRunning(control_.get(), TRUE, FALSE);
  windowless_ = false;
  // Windowed activation drops any windowless object left from earlier.
  windowlessObject_.reset();
  control_.as(IID_IOleInPlaceObject, inPlaceObject_);
  return S_OK;
}

STDMETHODIMP MovieHost::OnInPlaceActivateEx(BOOL*, DWORD flags) {
  inPlaceActive_ = true;
  if (control_) OleLockRunning(control_.get(), TRUE, FALSE);
  windowless_ = false;
  windowlessObject_.reset();
  // Windowless mode needs both the flag and the interface; inPlaceObject_ then refers to the same
  // windowless object through its base.
  if ((flags & ACTIVATE_WINDOWLESS) &&
      SUCCEEDED(control_.as(IID_IOleInPlaceObjectWindowless, windowlessObject_))) {
    windowless_ = true;
    inPlaceObject_ = windowlessObject_.get();
  } else {
    control_.as(IID_IOleInPlaceObject, inPlaceObject_);
  }
  if (inPlaceObject_) inPlaceObject_->SetObjectRects(&position_, &position_);
  return S_OK;
}

STDMETHODIMP MovieHost::OnUIActivate() {
  uiActive_ = true;
  return S_OK;
}

STDMETHODIMP MovieHost::OnUIDeactivate(BOOL) {
  uiActive_ = false;
  return S_OK;
}

STDMETHODIMP MovieHost::OnInPlaceDeactivate() {
  inPlaceActive_ = false;
  // Both references go, so input forwarding and resizing stop using them.
  inPlaceObject_.reset();
  windowlessObject_.reset();
  return S_OK;
}

STDMETHODIMP MovieHost::OnInPlaceDeactivateEx(BOOL) { return OnInPlaceDeactivate(); }

STDMETHODIMP MovieHost::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                         LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  if (frame) {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
  }
  // No document window is offered; position and clip are both the client area.
  if (document) *document = nullptr;
  if (position) GetClientRect(window_, position);
  if (clip) GetClientRect(window_, clip);
  // A one-entry empty accelerator table is made once, handed out in every frame info and destroyed
  // in tearDown.
  if (!accelerators_) {
    ACCEL empty{};
    accelerators_ = CreateAcceleratorTableW(&empty, 1);
  }
  if (info) {
    info->cb = sizeof *info;
    info->fMDIApp = FALSE;
    info->hwndFrame = GetParent(window_);
    info->haccel = accelerators_;
    info->cAccelEntries = 1;
  }
  return S_OK;
}

STDMETHODIMP MovieHost::GetCapture() { return captured_ ? S_OK : S_FALSE; }

STDMETHODIMP MovieHost::SetCapture(BOOL capture) {
  // captured_ makes forwardWindowlessInput send every mouse message to the control; the leading ::
  // reaches the Win32 function the member hides.
  captured_ = capture != FALSE;
  if (capture) {
    ::SetCapture(window_);
  } else {
    ReleaseCapture();
  }
  return S_OK;
}

STDMETHODIMP MovieHost::GetFocus() { return hasFocus_ ? S_OK : S_FALSE; }

STDMETHODIMP MovieHost::SetFocus(BOOL focus) {
  hasFocus_ = focus != FALSE;
  return S_OK;
}

STDMETHODIMP MovieHost::OnDefWindowMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT* result) {
  // A windowless control hands messages it does not handle back to the host window's previous
  // procedure.
  const LRESULT answer = defaultProcessing(message, wParam, lParam);
  if (result) *result = answer;
  return S_OK;
}

STDMETHODIMP MovieHost::GetExtendedControl(IDispatch** control) {
  if (!control) return E_POINTER;
  *control = nullptr;
  // After teardown there is no control, so E_NOTIMPL.
  if (!control_) return E_NOTIMPL;
  return control_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(control));
}

STDMETHODIMP MovieHost::OnFocus(BOOL focus) {
  hasFocus_ = focus != FALSE;
  return S_OK;
}

STDMETHODIMP MovieHost::EnumObjects(DWORD, IEnumUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = new (std::nothrow) SingleControlEnumerator(control_.get());
  return *enumerator ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP MovieHost::LockContainer(BOOL lock) {
  // Only recorded; nothing else reads it here.
  containerLocked_ = lock;
  return S_OK;
}

STDMETHODIMP MovieHost::SetSite(IUnknown* site) {
  // site_ holds a reference until tearDown or the next SetSite; GetSite fails with E_FAIL while it
  // is empty.
  site_ = site;
  return S_OK;
}

STDMETHODIMP MovieHost::GetSite(REFIID iid, void** site) {
  if (!site) return E_POINTER;
  *site = nullptr;
  if (!site_) return E_FAIL;
  return site_->QueryInterface(iid, site);
}

// --- entry points -----------------------------------------------------------------------------

HWND createHostWindow(DWORD exStyle, ControlLoader* loader, const wchar_t* windowName, DWORD style,
                      int x, int y, int width, int height, HWND parent, HMENU menu,
                      HINSTANCE instance, void* parameter) {
  using CreateWindowExWProc = decltype(&CreateWindowExW);
  // The window class is the loader's atom; without CreateWindowExW or a loader no window is made.
  auto create = procedureCast<CreateWindowExWProc>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "CreateWindowExW"));
  if (!create || !loader) return nullptr;
  return create(exStyle, reinterpret_cast<LPCWSTR>(MAKEINTATOM(loaderWindowClass(loader))),
                windowName, style, x, y, width, height, parent, menu, instance, parameter);
}

int addExternalResourceHandler(ControlLoader* loader, ExternalResourceHandler handler, void* user) {
  // 0 without a loader.
  return loader ? loader->movieRegistry().addExternalResourceHandler(handler, user) : 0;
}

HWND getControlWindow(HWND host) {
  struct {
    IID iid;
    void* object;
    HRESULT hr;
  } block{IID_IOleWindow, nullptr, E_FAIL};
  SendMessageW(host, MHM_QUERY_INTERFACE, 0, reinterpret_cast<LPARAM>(&block));
  if (FAILED(block.hr) || !block.object) return nullptr;
  auto* oleWindow = static_cast<IOleWindow*>(block.object);
  HWND window = nullptr;
  if (FAILED(oleWindow->GetWindow(&window))) window = nullptr;
  // The queried interface arrives with a reference, released once the window handle is read.
  oleWindow->Release();
  return window;
}

}  // namespace nxr
