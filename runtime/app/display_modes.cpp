/*
 * Loads the DirectDraw library on first use, creates a DirectDraw object for the default device
 * and asks it for its second interface. Through that interface it enumerates every display mode
 * with its refresh rate; a callback hands each mode to offer, which filters and merges them into
 * the list. build has to succeed before modes() holds anything. release drops the DirectDraw
 * objects but leaves the list in place.
 */
#include "app/display_modes.h"

namespace nxr {

namespace {

// The second DirectDraw interface the list keeps.
const IID kDirectDraw2Iid = {
    0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};

HRESULT WINAPI onMode(DDSURFACEDESC* description, void* context) {
  DisplayMode mode;
  mode.width = static_cast<int>(description->dwWidth);
  mode.height = static_cast<int>(description->dwHeight);
  mode.bitsPerPixel = static_cast<int>(description->ddpfPixelFormat.dwRGBBitCount);
  mode.refreshRate = static_cast<int>(description->dwRefreshRate);
  static_cast<DisplayModeList*>(context)->offer(mode);
  return DDENUMRET_OK;
}

}  // namespace

DisplayModeList& DisplayModeList::instance() {
  static DisplayModeList list;
  return list;
}

bool DisplayModeList::build() {
  using CreateProc = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);
  CreateProc create = nullptr;
  // A library that is already loaded is used again, so a second build does not load it a second
  // time.
  if (ddraw_.get() || ddraw_.loadSystem(u"ddraw.dll")) {
    create = procedureCast<CreateProc>(ddraw_.entryPoint("DirectDrawCreate"));
  }
  if (!create) {
    logFailure(u"loading DirectDraw", lastErrorResult());
    return false;
  }
  // Each step runs only if the one before it succeeded, and the first failing result is the one
  // logged and returned.
  HRESULT hr = create(nullptr, directDraw_.put(), nullptr);
  if (SUCCEEDED(hr)) hr = directDraw_.as(kDirectDraw2Iid, directDraw2_);
  if (SUCCEEDED(hr)) hr = directDraw2_->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, this, onMode);
  if (SUCCEEDED(hr)) hr = directDraw2_->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  if (FAILED(hr)) logFailure(u"listing the display modes", hr);
  return SUCCEEDED(hr);
}

void DisplayModeList::release() {
  directDraw2_.reset();
  directDraw_.reset();
}

void DisplayModeList::offer(const DisplayMode& mode) {
  // For example, 800 x 600 at 8 bits is dropped. If 1024 x 768 at 60 Hz arrives first at 16 bits
  // and then at 32 bits, the entry becomes the 32-bit mode. Any later duplicate, including a
  // 16-bit one after a 32-bit entry, leaves the entry unchanged.
  if (mode.width < 640 || mode.height < 480 || mode.bitsPerPixel < 16) return;
  for (DisplayMode& entry : modes_) {
    if (entry.width == mode.width && entry.height == mode.height &&
        entry.refreshRate == mode.refreshRate) {
      if (entry.bitsPerPixel == 16 && mode.bitsPerPixel == 32) entry = mode;
      return;
    }
  }
  modes_.push_back(mode);
}

}  // namespace nxr
