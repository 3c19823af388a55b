// Painting of host windows: the red area of a host without a control, windowless composition
// for child hosts, per-pixel alpha for layered hosts, the windowless site's DCs and
// invalidations, and frame snapshots.
#include <algorithm>
#include <cstring>
#include <new>

#include "moviehost/alpha_combine.h"
#include "moviehost/movie_host.h"

namespace nxr {
namespace {

// COLORREF keeps red in its lowest byte, so 0x000000FF is pure red; onPaint fills the whole client
// area with it while no control is attached.
constexpr COLORREF kNoControlColour = 0x000000FF;  // red

// Raised twice per opaque paint: stage 0 after the background fill and before the control draws,
// stage 1 after the control draws. The dc is the off-screen memory DC, not the window DC.
struct PaintStage {
  NMHDR header;
  int32_t stage;
  HDC dc;
};
// The rect is the invalidated rectangle, or the client area when no rectangle or usable region box
// was given.
struct InvalidateNotification {
  NMHDR header;
  RECT rect;
};
// The pixels point to the host's whole 32-bit bottom-up frame, not to the updated part, and stay
// owned by the host.
struct FrameBitsNotification {
  NMHDR header;
  uint32_t* pixels;
};

// Builds a 32-bit bottom-up DIB section. At 32 bits each row is exactly width*4 bytes, so the row
// stride equals width in uint32_t units. On failure *pixels is set to null.
HBITMAP createFrame(int width, int height, uint32_t** pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  *pixels = bitmap ? static_cast<uint32_t*>(bits) : nullptr;
  return bitmap;
}

// Draws nothing if the brush cannot be created; ScopedBrush deletes the brush afterwards.
void fill(HDC dc, const RECT& rect, COLORREF colour) {
  ScopedBrush brush(CreateSolidBrush(colour));
  if (brush) FillRect(dc, &rect, brush.get());
}

// Zero or negative extent counts as empty, e.g. {0,0,0,10} is empty.
bool emptyRect(const RECT& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

}  // namespace

bool MovieHost::ensureFrames(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (output_.bitmap && white_.bitmap && black_.bitmap && frameSize_.cx == width &&
      frameSize_.cy == height) {
    return true;
  }
  for (Frame* frame : {&output_, &white_, &black_}) {
    frame->bitmap.reset(createFrame(width, height, &frame->pixels));
    if (!frame->bitmap) return false;
  }
  frameSize_ = {width, height};
  return true;
}

// Draws the control over white and over black into the frames and combines the update rectangle
// into the output frame; with `updateWindow`, hands the output to UpdateLayeredWindow.
bool MovieHost::renderLayered(const RECT& requested, bool updateWindow) {
  RECT client;
  GetClientRect(window_, &client);
  RECT update = requested;
  // An empty request means the whole client area; the result is then clipped to it.
  if (emptyRect(update)) update = client;
  IntersectRect(&update, &update, &client);
  // The client rect starts at 0,0, so right and bottom are the frame's width and height.
  if (!ensureFrames(client.right, client.bottom) || emptyRect(update)) return false;

  ScopedCreateDc screen(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
  ScopedCreateDc memoryDc(CreateCompatibleDC(screen.get()));
  if (!memoryDc) return false;
  HDC memory = memoryDc.get();
  ScopedRegion clip(CreateRectRgnIndirect(&update));
  SelectClipRgn(memory, clip.get());  // the DC keeps a copy of the region
  RECTL bounds{client.left, client.top, client.right, client.bottom};

  ScopedSelectObject selection(memory, white_.bitmap.get());
  // The control is rendered once over white and once over black, and combineAlphaRect is given
  // both renderings of the same rectangle.
  fill(memory, update, RGB(255, 255, 255));
  viewObject_->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &bounds, nullptr,
                    nullptr, 0);
  SelectObject(memory, black_.bitmap.get());
  fill(memory, update, RGB(0, 0, 0));
  viewObject_->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &bounds, nullptr,
                    nullptr, 0);
  // Makes queued GDI drawing reach the DIB memory before the pixels are read directly.
  GdiFlush();

  // Rows are stored bottom-up: the lowest row of the update comes first in memory.
  const size_t width = static_cast<size_t>(frameSize_.cx);
  // Example: frame 100x50 with update top 10, bottom 30, left 5 gives (50-30)*100+5 = 2005, which
  // is the start of client row 29, the lowest row of the update. The frame width is passed as the
  // stride.
  const size_t first = static_cast<size_t>(frameSize_.cy - update.bottom) * width + update.left;
  combineAlphaRect(white_.pixels + first, black_.pixels + first, output_.pixels + first, width,
                   static_cast<size_t>(update.right - update.left),
                   static_cast<size_t>(update.bottom - update.top));
  FrameBitsNotification bits{{}, output_.pixels};
  raiseNotification(&bits.header, MHN_FRAME_BITS);

  if (updateWindow && updateLayeredWindow_) {
    SelectObject(memory, output_.bitmap.get());
    RECT windowRect;
    GetWindowRect(window_, &windowRect);
    POINT position{windowRect.left, windowRect.top};
    SIZE size = frameSize_;
    POINT origin{0, 0};
    // AC_SRC_ALPHA applies the per-pixel alpha, and opacity_ scales the whole window on top of it.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity_, AC_SRC_ALPHA};
    updateLayeredWindow_(window_, screen.get(), &position, &size, memory, &origin, 0, &blend,
                         ULW_ALPHA);
  }
  return true;
}

LRESULT MovieHost::onPaint() {
  if (!viewObject_) {
    ScopedPaint paint(window_);
    RECT client;
    GetClientRect(window_, &client);
    fill(paint.get(), client, kNoControlColour);
    return 0;
  }
  if (!windowless_) return defaultProcessing(WM_PAINT, 0, 0);

  const bool child = (GetWindowLongA(window_, GWL_STYLE) & WS_CHILD) != 0;
  // Top-level windowless hosts with layered support take the alpha path; child hosts, and hosts
  // without the function pointer, are composed opaquely below.
  if (!child && updateLayeredWindow_) {
    RECT update{};
    // Must come before BeginPaint inside ScopedPaint, which validates the window and would leave
    // the update rect empty.
    GetUpdateRect(window_, &update, FALSE);
    ScopedPaint paint(window_);
    renderLayered(update, true);
    return 0;
  }

  // Opaque composition over the movie's background colour.
  ScopedPaint paint(window_);
  HDC dc = paint.get();
  RECT client;
  GetClientRect(window_, &client);
  ScopedCreateDc memoryDc(CreateCompatibleDC(dc));
  if (!memoryDc) return 0;
  HDC memory = memoryDc.get();
  ScopedBitmap ownBitmap;  // declared before the selection, so that it is deleted after it
  HBITMAP target = nullptr;
  uint32_t* pixels = nullptr;
  // With layered support the paint goes into the output_ DIB so its pixels can be reported.
  // Otherwise it uses a device bitmap of at least 1x1, because the client area may have zero size.
  if (updateLayeredWindow_ && ensureFrames(client.right, client.bottom)) {
    target = output_.bitmap.get();
    pixels = output_.pixels;
  } else {
    ownBitmap.reset(CreateCompatibleBitmap(dc, std::max<LONG>(client.right, 1),
                                           std::max<LONG>(client.bottom, 1)));
    target = ownBitmap.get();
  }
  ScopedSelectObject selection(memory, target);
  // The value starts at 0, so the background stays black unless the message handler writes a
  // colour.
  ValueBlock colour{0, E_FAIL};
  SendMessageW(window_, MHM_GET_BACKGROUND_COLOR, 0, reinterpret_cast<LPARAM>(&colour));
  const uint32_t rgb = static_cast<uint32_t>(colour.value);
  // The value is laid out 0xRRGGBB and RGB reorders it into a COLORREF, e.g. 0x336699 becomes
  // RGB(0x33,0x66,0x99).
  fill(memory, client, RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  PaintStage before{{}, 0, memory};
  raiseNotification(&before.header, MHN_PAINT_STAGE);
  // The control draws at position_, not across the client rect.
  RECTL bounds{position_.left, position_.top, position_.right, position_.bottom};
  viewObject_->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &bounds, nullptr,
                    nullptr, 0);
  if (pixels) {
    GdiFlush();
    FrameBitsNotification bits{{}, pixels};
    raiseNotification(&bits.header, MHN_FRAME_BITS);
  }
  PaintStage after{{}, 1, memory};
  raiseNotification(&after.header, MHN_PAINT_STAGE);
  // The finished frame reaches the screen in a single blit.
  BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  return 0;
}

// The caller owns the returned bitmap. Windowless controls are rendered fresh and copied out, so
// later paints cannot change the result.
HBITMAP MovieHost::frameBitmap() {
  RECT client;
  GetClientRect(window_, &client);
  if (windowless_ && viewObject_) {
    if (!renderLayered(client, false)) return nullptr;
    uint32_t* pixels = nullptr;
    HBITMAP copy = createFrame(frameSize_.cx, frameSize_.cy, &pixels);
    if (copy) {
      GdiFlush();
      // Byte count is cx*cy*4, e.g. 640x480 gives 1,228,800 bytes.
      std::memcpy(pixels, output_.pixels,
                  static_cast<size_t>(frameSize_.cx) * frameSize_.cy * sizeof(uint32_t));
    }
    return copy;
  }
  // Windowed controls are the host's first child window. They are asked to paint into the memory
  // DC passed as WM_PAINT's wParam.
  HWND controlWindow = ::GetWindow(window_, GW_CHILD);
  if (!controlWindow) return nullptr;
  RECT area;
  GetClientRect(controlWindow, &area);
  ScopedGetDc screen(nullptr);
  ScopedBitmap bitmap(CreateCompatibleBitmap(screen.get(), std::max<LONG>(area.right, 1),
                                             std::max<LONG>(area.bottom, 1)));
  ScopedCreateDc memory(CreateCompatibleDC(screen.get()));
  if (!bitmap || !memory) return nullptr;
  {
    ScopedSelectObject selection(memory.get(), bitmap.get());
    SendMessageW(controlWindow, WM_PAINT, reinterpret_cast<WPARAM>(memory.get()), 0);
  }
  return bitmap.release();
}

// --- windowless site drawing ------------------------------------------------------------------

STDMETHODIMP MovieHost::GetDC(LPCRECT, DWORD flags, HDC* dc) {
  // Only one DC may be handed out at a time; a second request fails until ReleaseDC.
  if (!dc) return E_POINTER;
  *dc = nullptr;
  if (handedOutDc_) return E_FAIL;
  // On any early return the unique_ptr destroys the partly built object, so handedOutDc_ is only
  // set on success.
  auto handedOut = std::unique_ptr<HandedOutDc>(new (std::nothrow) HandedOutDc(window_));
  if (!handedOut) return E_OUTOFMEMORY;
  if (!handedOut->windowDc.get()) return E_FAIL;
  RECT client;
  GetClientRect(window_, &client);
  // Off-screen requests get a client-sized memory bitmap, which ReleaseDC copies to the window.
  if (flags & OLEDC_OFFSCREEN) {
    HDC windowDc = handedOut->windowDc.get();
    handedOut->bitmap.reset(CreateCompatibleBitmap(windowDc, std::max<LONG>(client.right, 1),
                                                   std::max<LONG>(client.bottom, 1)));
    handedOut->memory.reset(CreateCompatibleDC(windowDc));
    if (!handedOut->bitmap || !handedOut->memory) return E_FAIL;
    handedOut->selection.emplace(handedOut->memory.get(), handedOut->bitmap.get());
  }
  if ((flags & OLEDC_PAINTBKGND) && !(flags & OLEDC_NODRAW)) {
    // A system colour index plus one is accepted by FillRect in place of a brush.
    FillRect(handedOut->get(), &client, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  }
  *dc = handedOut->get();
  handedOutDc_ = std::move(handedOut);
  return S_OK;
}

STDMETHODIMP MovieHost::ReleaseDC(HDC dc) {
  // The DC must be the one handed out; any other handle is refused and nothing is released.
  if (!handedOutDc_ || dc != handedOutDc_->get()) return E_FAIL;
  if (handedOutDc_->memory) {
    RECT client;
    GetClientRect(window_, &client);
    BitBlt(handedOutDc_->windowDc.get(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  }
  handedOutDc_.reset();
  return S_OK;
}

STDMETHODIMP MovieHost::InvalidateRect(LPCRECT rect, BOOL erase) {
  ::InvalidateRect(window_, rect, erase);
  InvalidateNotification block{};
  // The notification is always raised; a null rect reports the whole client area.
  if (rect) {
    block.rect = *rect;
  } else {
    GetClientRect(window_, &block.rect);
  }
  raiseNotification(&block.header, MHN_INVALIDATE);
  return S_OK;
}

STDMETHODIMP MovieHost::InvalidateRgn(HRGN region, BOOL erase) {
  ::InvalidateRgn(window_, region, erase);
  InvalidateNotification block{};
  // A null region, or one whose box cannot be read, is reported as the whole client area.
  if (!region || GetRgnBox(region, &block.rect) == ERROR) GetClientRect(window_, &block.rect);
  raiseNotification(&block.header, MHN_INVALIDATE);
  return S_OK;
}

bool isLayeredRenderingSupported() {
  ScopedCreateDc display(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
  const int bits = display ? GetDeviceCaps(display.get(), BITSPIXEL) : 0;
  HMODULE user32 = GetModuleHandleA("user32.dll");
  // Requires at least 16 bits per pixel on the display and an UpdateLayeredWindow export in
  // user32.
  return bits > 15 && user32 && GetProcAddress(user32, "UpdateLayeredWindow");
}

}  // namespace nxr
