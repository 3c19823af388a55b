// In-place activation (windowed with the stage window, or windowless through the site),
// drawing, hit testing, input and the context menu.
#include <windowsx.h>

#include "control.h"
#include "module.h"

namespace nxr::player {
namespace {

// Filters the messages that onStageMessage logs: keyboard, mouse and context menu.
bool isInputMessage(UINT msg) {
  return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
         (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_CONTEXTMENU;
}

// Rearranges 0xRRGGBB into a COLORREF. For example, 0x336699 becomes RGB(0x33, 0x66, 0x99), stored
// as 0x996633.
COLORREF colorRef(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The device context of a windowless site, given back with the site's ReleaseDC.
class SiteDc {
 public:
  // A null rectangle asks for the whole object. On failure dc_ is kept null, so the destructor
  // releases nothing.
  SiteDc(IOleInPlaceSiteWindowless* site, DWORD flags) : site_(site) {
    result_ = site_->GetDC(nullptr, flags, &dc_);
    if (FAILED(result_)) dc_ = nullptr;
  }
  SiteDc(const SiteDc&) = delete;
  SiteDc& operator=(const SiteDc&) = delete;
  ~SiteDc() {
    if (dc_) site_->ReleaseDC(dc_);
  }
  HRESULT result() const { return result_; }
  HDC get() const { return dc_; }
  // Exchanging dc_ for null means the destructor will not release the same DC a second time.
  HRESULT release() {  // ReleaseDC's result
    return site_->ReleaseDC(std::exchange(dc_, nullptr));
  }

 private:
  IOleInPlaceSiteWindowless* site_;
  HDC dc_ = nullptr;
  HRESULT result_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Activation

HRESULT FlashControl::activate(bool uiActivate, IOleClientSite* site, HWND parent,
                               LPCRECT position) {
  // Without a site argument, the stored client site is used. The in-place work runs only on the
  // first activation; UI activation below runs on every call.
  if (!site) site = site_.client.get();
  if (!site) return E_UNEXPECTED;
  if (!site_.inPlaceActive) {
    ComPtr<IOleInPlaceSite> inPlace;
    if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, inPlace.putVoid()))) return E_NOINTERFACE;
    if (inPlace->CanInPlaceActivate() != S_OK) return E_FAIL;

    // Windowless when the mode asks for it and the site can host such a control.
    ComPtr<IOleInPlaceSiteWindowless> windowless;
    // If the site lacks IOleInPlaceSiteWindowless, or declines windowless activation, windowless
    // ends up null and the control activates windowed.
    if (properties_.windowlessMode() &&
        SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSiteWindowless, windowless.putVoid())) &&
        windowless->CanWindowlessActivate() != S_OK) {
      windowless.reset();
    }
    ComPtr<IOleInPlaceSiteEx> siteEx;
    // IOleInPlaceSiteEx is optional; a failed query just leaves siteEx null.
    site->QueryInterface(IID_IOleInPlaceSiteEx, siteEx.putVoid());

    site_.inPlace = inPlace;
    site_.windowless = windowless;
    site_.inPlaceActive = true;  // the site may call back (SetObjectRects) from the notification
    BOOL noRedraw = FALSE;
    HRESULT hr;
    // The site is told through the richest interface it offers: windowless activation, then
    // IOleInPlaceSiteEx, then plain OnInPlaceActivate.
    if (windowless) {
      hr = windowless->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS);
    } else if (siteEx) {
      hr = siteEx->OnInPlaceActivateEx(&noRedraw, 0);
    } else {
      hr = inPlace->OnInPlaceActivate();
    }
    // Roll back the state stored above, so the control stays inactive and a later call can try
    // again.
    if (FAILED(hr)) {
      site_.inPlaceActive = false;
      site_.windowless.reset();
      site_.inPlace.reset();
      return hr;
    }

    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleInPlaceUIWindow> document;
    RECT pos{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof info;
    // The site's window context gives the starting position; an explicit position argument
    // overrides it. frame and document are not used further.
    if (SUCCEEDED(inPlace->GetWindowContext(frame.put(), document.put(), &pos, &clip, &info))) {
      site_.position = pos;
    }
    if (position) site_.position = *position;
    if (!site_.windowless) {
      HWND owner = parent;
      if (!owner) inPlace->GetWindow(&owner);
      // The stage window goes under the given parent, or else under the site's window. On failure
      // deactivate runs while inPlaceActive is true, so the site hears OnInPlaceDeactivate.
      if (!stage_.create(owner, site_.position)) {
        deactivate();
        return E_FAIL;
      }
    }
    invalidate();
  }
  // UI activation happens once and can be added on a later call to an object that is already
  // in-place active.
  if (uiActivate && !site_.uiActive) {
    site_.uiActive = true;
    if (site_.inPlace) site_.inPlace->OnUIActivate();
  }
  return S_OK;
}

// UIDeactivate runs first, while site_.inPlace is still set, so OnUIDeactivate reaches the site.
// The site pointers are moved out before the site is notified, leaving site_ cleared during the
// callback; the local ComPtrs release them on return.
void FlashControl::deactivate() {
  if (!site_.inPlaceActive) return;
  UIDeactivate();
  site_.inPlaceActive = false;
  stage_.destroy();
  ComPtr<IOleInPlaceSite> site = std::move(site_.inPlace);
  ComPtr<IOleInPlaceSiteWindowless> windowless = std::move(site_.windowless);
  if (windowless) {
    windowless->OnInPlaceDeactivateEx(TRUE);
  } else if (site) {
    site->OnInPlaceDeactivate();
  }
}

// A windowless control invalidates its rectangle through the site, and a windowed one invalidates
// its whole stage window. A view sink, when set, is told in both cases.
void FlashControl::invalidate() {
  if (site_.windowless) {
    site_.windowless->InvalidateRect(&site_.position, FALSE);
  } else if (stage_) {
    InvalidateRect(stage_.get(), nullptr, FALSE);
  }
  if (site_.viewSink) site_.viewSink->OnViewChange(DVASPECT_CONTENT, -1);
}

// Only a windowless control in transparent mode counts as transparent; a windowed stage is always
// drawn opaque.
StageLook FlashControl::look() const {
  return StageLook{colorRef(properties_.stageColor(levels_.backgroundColor())),
                   site_.windowless && properties_.transparentMode(), playhead_.frame(),
                   levels_.frameCount()};
}

// ---------------------------------------------------------------------------------------------
// IOleWindow, IOleInPlaceObject, IOleInPlaceObjectWindowless

STDMETHODIMP FlashControl::GetWindow(HWND* window) {
  logCall("GetWindow");
  if (!window) return E_POINTER;
  *window = stage_.get();
  // A windowless control has no stage window, so this returns E_FAIL.
  return *window ? S_OK : E_FAIL;
}
STDMETHODIMP FlashControl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
STDMETHODIMP FlashControl::InPlaceDeactivate() {
  logCall("InPlaceDeactivate");
  deactivate();
  return S_OK;
}
STDMETHODIMP FlashControl::UIDeactivate() {
  if (!site_.uiActive) return S_OK;
  site_.uiActive = false;
  if (site_.inPlace) site_.inPlace->OnUIDeactivate(FALSE);
  return S_OK;
}
// The clip rectangle is ignored. In the windowed case the stage window is moved to the new
// position.
STDMETHODIMP FlashControl::SetObjectRects(LPCRECT position, LPCRECT clip) {
  logCall("SetObjectRects", position, clip);
  if (!position) return E_POINTER;
  site_.position = *position;
  if (stage_) {
    MoveWindow(stage_.get(), position->left, position->top, position->right - position->left,
               position->bottom - position->top, TRUE);
  }
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::ReactivateAndUndo() { return INPLACE_E_NOTUNDOABLE; }

// Returning S_OK claims the message, and S_FALSE lets the site do its default processing. Every
// mouse message is claimed, including those with no case of their own.
STDMETHODIMP FlashControl::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                           LRESULT* result) {
  logCall("OnWindowMessage", msg, wParam, lParam);
  if (!result) return E_POINTER;
  *result = 0;
  IOleInPlaceSiteWindowless* site = site_.windowless.get();
  switch (msg) {
    case WM_SETCURSOR:
      SetCursor(StageWindow::cursor());
      *result = TRUE;
      return S_OK;
    case WM_LBUTTONDOWN:
      // mouseCaptured records whether capture was actually granted, so button-up releases only a
      // capture this control holds.
      if (site && site->SetCapture(TRUE) == S_OK) site_.mouseCaptured = true;
      if (site) site->SetFocus(TRUE);
      return S_OK;
    case WM_LBUTTONUP:
      if (site_.mouseCaptured && site) site->SetCapture(FALSE);
      site_.mouseCaptured = false;
      return S_OK;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU: {
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // WM_RBUTTONUP carries client coordinates of the site's window, which are converted to
      // screen ones; WM_CONTEXTMENU already carries screen coordinates.
      if (msg == WM_RBUTTONUP && site_.inPlace) {  // client point of the site's window
        HWND host = nullptr;
        site_.inPlace->GetWindow(&host);
        ClientToScreen(host, &point);
      }
      showContextMenu(point);
      return S_OK;
    }
    case WM_KEYDOWN:
      // Only the Applications key opens the menu, anchored at the top-left of the object's
      // position; other keys go back to the site.
      if (wParam != VK_APPS) return S_FALSE;
      showContextMenu(POINT{site_.position.left, site_.position.top});
      return S_OK;
    default:
      if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) return S_OK;
      return S_FALSE;  // the site does the default processing
  }
}

STDMETHODIMP FlashControl::GetDropTarget(IDropTarget** target) {
  if (target) *target = nullptr;
  return E_NOTIMPL;
}

// ---------------------------------------------------------------------------------------------
// IOleInPlaceActiveObject

STDMETHODIMP FlashControl::TranslateAccelerator(LPMSG msg) {
  if (!msg) return E_POINTER;
  logCall("TranslateAccelerator", msg->message, msg->wParam);
  // Claiming the key stops the container from treating it as an accelerator. An acceleratorKey_ of
  // zero claims nothing.
  if (acceleratorKey_ && msg->message == WM_KEYDOWN && msg->wParam == acceleratorKey_) return S_OK;
  return S_FALSE;
}
STDMETHODIMP FlashControl::OnFrameWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP FlashControl::OnDocWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP FlashControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
STDMETHODIMP FlashControl::EnableModeless(BOOL) { return S_OK; }

// ---------------------------------------------------------------------------------------------
// IViewObject, IViewObject2, IViewObjectEx

STDMETHODIMP FlashControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawDc,
                                LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                                ULONG_PTR) {
  // The caller's bounds take precedence over the stored position; only the content aspect is
  // drawn.
  RECT stage = site_.position;
  if (bounds) stage = RECT{bounds->left, bounds->top, bounds->right, bounds->bottom};
  logCall("Draw", aspect, &stage);
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!drawDc) return E_INVALIDARG;
  drawStage(drawDc, stage, look());
  return S_OK;
}

STDMETHODIMP FlashControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC,
                                       LOGPALETTE** colors) {
  if (colors) *colors = nullptr;
  return S_FALSE;
}
STDMETHODIMP FlashControl::Freeze(DWORD, LONG, void*, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP FlashControl::Unfreeze(DWORD) { return E_NOTIMPL; }
// A null sink clears the advise; invalidate notifies the stored sink.
STDMETHODIMP FlashControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  logCall("SetAdvise", aspects, flags, sink ? u"sink" : u"null");
  site_.viewSink = sink;
  site_.viewAspects = aspects;
  site_.viewFlags = flags;
  return S_OK;
}
STDMETHODIMP FlashControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects) *aspects = site_.viewAspects;
  if (flags) *flags = site_.viewFlags;
  if (sink) {
    *sink = site_.viewSink.get();
    // The returned sink carries its own reference for the caller.
    if (*sink) (*sink)->AddRef();
  }
  return S_OK;
}
STDMETHODIMP FlashControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  return GetExtent(aspect, size);
}
STDMETHODIMP FlashControl::GetRect(DWORD aspect, LPRECTL rect) {
  if (!rect) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  const RECT& p = site_.position;
  *rect = RECTL{p.left, p.top, p.right, p.bottom};
  return S_OK;
}
// A transparent stage reports no opaque flags, so the container paints what lies behind it.
STDMETHODIMP FlashControl::GetViewStatus(DWORD* status) {
  if (!status) return E_POINTER;
  *status = look().transparent ? 0 : VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
  return S_OK;
}
// Areas of a transparent stage outside the marker report HITRESULT_OUTSIDE, so clicks there fall
// through to what lies behind the stage.
STDMETHODIMP FlashControl::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT point, LONG,
                                         DWORD* hit) {
  logCall("QueryHitPoint", aspect, point.x, point.y);
  if (!bounds || !hit) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  // A transparent stage is hit only where the control draws: on its marker.
  const RECT area = look().transparent ? markerRect(*bounds) : *bounds;
  *hit = PtInRect(&area, point) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}
STDMETHODIMP FlashControl::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG,
                                        DWORD* hit) {
  if (!bounds || !rect || !hit) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  // Any overlap with the hit area, even one pixel, counts as a hit.
  const RECT area = look().transparent ? markerRect(*bounds) : *bounds;
  RECT overlap;
  *hit = IntersectRect(&overlap, &area, rect) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}
STDMETHODIMP FlashControl::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*,
                                            LPSIZEL) {
  return E_NOTIMPL;
}

// With OLEDC_NODRAW the DC is taken and returned without drawing. The result is that of ReleaseDC,
// and release() leaves the destructor nothing to do.
STDMETHODIMP FlashControl::PaintThroughSite(DWORD flags) {
  if (!site_.windowless) return E_UNEXPECTED;
  SiteDc dc(site_.windowless.get(), flags);
  if (FAILED(dc.result())) return dc.result();
  if (!(flags & OLEDC_NODRAW)) drawStage(dc.get(), site_.position, look());
  return dc.release();
}

// ---------------------------------------------------------------------------------------------
// The stage window of a windowed control, and the context menu

LRESULT FlashControl::onStageMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (isInputMessage(msg)) logCall("WindowMessage", msg, wParam, lParam);
  switch (msg) {
    // Reporting the background as erased leaves all drawing to WM_PAINT.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      // A non-zero wParam is taken as a device context supplied by the sender.
      return onPaint(window, reinterpret_cast<HDC>(wParam));
    case WM_SETCURSOR:
      // Outside the client area the default handling sets the cursor.
      if (LOWORD(lParam) != HTCLIENT) break;
      SetCursor(StageWindow::cursor());
      return TRUE;
    case WM_MOUSEACTIVATE:
      // Clicking a control that is not UI-active activates it; the message still reaches
      // DefWindowProcA below.
      if (!site_.uiActive) activate(true, nullptr, nullptr, nullptr);
      break;
    case WM_SETFOCUS:
      if (!site_.uiActive) activate(true, nullptr, nullptr, nullptr);
      return 0;
    case WM_RBUTTONUP: {
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(window, &point);
      showContextMenu(point);
      return 0;
    }
    case WM_CONTEXTMENU:
      showContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_KEYDOWN:
      // The Applications key opens the menu at the window's client origin; other keys get default
      // handling.
      if (wParam != VK_APPS) break;
      return onContextMenuKey(window);
    default:
      break;
  }
  return DefWindowProcA(window, msg, wParam, lParam);
}

LRESULT FlashControl::onPaint(HWND window, HDC given) {
  RECT client;
  GetClientRect(window, &client);
  // A supplied DC is drawn into directly, without a paint scope.
  if (given) {  // a caller's device context: draw the frame into it
    drawStage(given, client, look());
    return 0;
  }
  ScopedPaint paint(window);
  if (paint.get()) drawStage(paint.get(), client, look());
  return 0;
}

LRESULT FlashControl::onContextMenuKey(HWND window) {
  POINT point{0, 0};
  ClientToScreen(window, &point);
  showContextMenu(point);
  return 0;
}

// The menu is loaded from the module on every call and only when menuPopups_ allows popups. It is
// owned by the stage window or else the site's window. TPM_RETURNCMD makes TrackPopupMenu return
// the chosen command, or 0 when dismissed, instead of posting it. Play toggles the current playing
// state, and Rewind stops playback and goes to frame 0.
void FlashControl::showContextMenu(POINT screenPoint) {
  logCall("ContextMenu");
  if (!menuPopups_) return;
  ScopedMenu menu(LoadMenuA(moduleHandle(), MAKEINTRESOURCEA(kContextMenuId)));
  if (!menu) return;
  HMENU popup = GetSubMenu(menu.get(), 0);
  HWND owner = stage_.get();
  if (!owner && site_.inPlace) site_.inPlace->GetWindow(&owner);
  const bool playing = playhead_.playing();
  CheckMenuItem(popup, kMenuPlayId, MF_BYCOMMAND | (playing ? MF_CHECKED : MF_UNCHECKED));
  const UINT command = UINT(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                           screenPoint.x, screenPoint.y, 0, owner, nullptr));
  if (command == UINT(kMenuPlayId)) {
    requestPlay(!playhead_.playing());
  } else if (command == UINT(kMenuRewindId)) {
    setPlaying(false);
    gotoFrame(0);
  }
}

}  // namespace nxr::player
