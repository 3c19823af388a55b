/*
 * Builds a form from its FormRecord and serves the operations a script calls on it.
 * createFormWindow copies the record's settings into fields and makes a FadeWorker. It then makes
 * either a normal frame with a child movie host or a transparent pair, starts the worker,
 * subclasses the movie window and loads the movie; the destructor undoes these steps in reverse.
 * Each NXR_CALL operation either calls Win32 on frame_, sends a request block to host_ through
 * sendHost, or forwards to the application menus that all forms share. Getters return pointers
 * into member strings that stay valid until the same getter runs again.
 */
#include "forms/form_window.h"

#include <windows.h>
// (the system headers below need windows.h first)
#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <map>
#include <utility>

#include "base/text.h"
#include "base/win.h"
#include "bridge/module_registry.h"
#include "forms/application_menus.h"
#include "forms/form_alpha.h"
#include "forms/menu_clicks.h"
#include "interfaces/host_messages.h"
#include "moviehost/movie_host.h"
#include "support/common_controls.h"

namespace nxr {

namespace {

// The class menu id of the frame class; the executable carries no menu of that id.
constexpr int kFormClassMenuId = 142;
// Icon resource loaded into the frame class by registerFormWindowClass.
constexpr int kApplicationIconId = 107;
// Child id of the status bar, passed as its HMENU when showStatusBar creates it.
constexpr UINT kStatusBarId = 100;
// Request codes that sendHost hands to the movie host, each paired with a block of its own shape:
// one value, one text, two texts, or text in and text out.
constexpr UINT kHostStop = 0x1504;
constexpr UINT kHostGotoFrame = 0x1509;
constexpr UINT kHostLoadMovie = 0x1510;
constexpr UINT kHostGotoLabel = 0x1514;
constexpr UINT kHostSetVariable = 0x151E;
constexpr UINT kHostGetVariable = 0x1520;
constexpr UINT kHostScaleMode = 0x1535;
constexpr UINT kHostAlignMode = 0x1537;
constexpr UINT kHostBase = 0x154E;
constexpr UINT kHostBgColor = 0x155A;
// The response buffer of a request handed to the movie; the response is dropped.
constexpr int kInvokeResponseLength = 1024;

// Null becomes an empty string. The cast relies on wchar_t being 16 bits wide, as it is on
// Windows.
const wchar_t* wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text ? text : u"");
}
// The pointer is valid only while the given string lives and is unchanged.
const wchar_t* wide(const std::u16string& text) { return asWcstr(text); }

// Writes the length in char16_t units when a length pointer is given. The returned pointer lives
// only as long as the member string it came from, which is why each getter keeps a member of its
// own.
const char16_t* give(const std::u16string& text, int32_t* length) {
  if (length) *length = static_cast<int32_t>(text.size());
  return text.c_str();
}

// Null becomes empty, so parseDecimal and the text comparisons below never see a null pointer.
std::u16string textOf(const char16_t* text) { return text ? std::u16string(text) : u""; }

}  // namespace

// Every frame gets frameProcedure as its class procedure. With CS_HREDRAW and CS_VREDRAW the whole
// client area is repainted after any resize, and COLOR_WINDOW + 1 is the Win32 way to name a
// system colour as a class brush.
ATOM registerFormWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &FormWindow::frameProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kApplicationIconId));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszMenuName = MAKEINTRESOURCEW(kFormClassMenuId);
  windowClass.lpszClassName = reinterpret_cast<const wchar_t*>(kFormFrameClass);
  return RegisterClassExW(&windowClass);
}

// The id returned for the resource handler is kept in resourceHandlerId_.
FormWindow::FormWindow(FormContext& context, int32_t index, HWND owner, HINSTANCE instance)
    : context_(context), index_(index), instance_(instance), owner_(owner) {
  // The handler reads no state of the form, so requests that arrive after the form is gone are
  // still served safely.
  resourceHandlerId_ =
      addExternalResourceHandler(context_.formControlLoader(), &loadExternalResource, nullptr);
}

FormWindow::~FormWindow() {
  // The worker calls into the form: it ends first. Stopping it ends every form's fades.
  if (fadeWorker_) fadeWorker_->stop();
  context_.applicationMenus().detachMainForm(this);
  // Nothing may find the form once its memory is going.
  ModuleRegistry& registry = context_.formRegistry();
  if (registry.findForm(index_) == this) registry.unregisterForm(index_);
  // The movie window gets its saved procedure back and leaves the shared map before the host is
  // destroyed. After that, no message can route through movieWindowProcedure to this freed object.
  unsubclassMovieWindow();
  // IsWindow guards handles that are already gone; close() on a secondary form destroys its host
  // and sets host_ to null.
  if (host_ && IsWindow(host_)) DestroyWindow(host_);
  host_ = nullptr;
  if (frame_ && IsWindow(frame_)) {
    HWND frame = frame_;
    DestroyWindow(frame);
  }
  frame_ = nullptr;
}

// Deletes the object itself, so the caller must not touch the form after this call.
void NXR_CALL FormWindow::destroy() { delete this; }

// The order matters. First the settings are copied, then the fade worker is made, the windows are
// created, the worker is started, the main form is attached to the menus, the movie window is
// subclassed, and the movie is loaded last. Any failed step returns false at once.
bool FormWindow::createFormWindow(HINSTANCE instance, const FormRecord& record,
                                  const std::u16string& workFolder) {
  name = record.name;
  flags_ = formFlagsFromRecord(record);
  transparentMode = record.windowKind == kWindowKindTransparent;
  // Fades apply only to layered or transparent forms, and a record value counts only when it is
  // exactly 1.
  const bool fades = (flags_ & form_flags::kLayered) || transparentMode;
  fadeIn_ = fades && record.fadeIn == 1;
  fadeOut_ = fades && record.fadeOut == 1;
  fadeStep_ = record.fadeStep;
  targetAlpha_ = record.alpha;
  buttonModes_[0] = record.leftButtonMode;
  buttonModes_[1] = record.middleButtonMode;
  buttonModes_[2] = record.rightButtonMode;
  escapeCloses_ = record.escapeCloses;
  altF4Closes_ = record.altF4Closes;
  if (record.fixedStage) {
    stageWidth_ = record.stageWidth;
    stageHeight_ = record.stageHeight;
    stageFillColour_ = static_cast<COLORREF>(record.stageFillColour);
  }

  // A negative step is clamped to 0 before the unsigned cast. For example, -5 becomes 0 rather
  // than 4294967291.
  const FadeSettings fadeSettings{fadeIn_, fadeOut_, static_cast<uint32_t>(std::max(fadeStep_, 0)),
                                  targetAlpha_};
  fadeWorker_ = std::make_unique<FadeWorker>(static_cast<FadeClient&>(*this), fadeSettings);
  if (!fadeWorker_->takeQuitEvent()) return false;
  // While every fade is being stopped a new worker runs none: the form shows its target alpha
  // at once instead of staying invisible.
  if (fadeWorker_->quitSignalled()) fadeIn_ = false;

  // owner_ becomes the frame's parent in CreateWindowExW, so the frame is owned by that window.
  const HWND parent = owner_;
  const bool made = transparentMode ? createTransparentWindows(instance, record, parent)
                                    : createNormalWindows(instance, record, parent);
  if (!made) return false;
  // The worker starts once the windows exist: it has nothing to fade before. Its passes read
  // the multimedia clock, whose library the main form's window does not need; the library is
  // loaded by this point, on this thread, so that the worker never loads a library while this
  // thread makes windows.
  timeGetTime();
  if (!fadeWorker_->start()) return false;
  // Only the main form (index 0) drives the shared menus. Both create paths have already emplaced
  // menuBar_, so dereferencing it here is sound.
  if (index_ == 0) context_.applicationMenus().attachMainForm(this, frame_, &menuBar_->ids());
  // Subclassing needs host_ and, for normal forms, the control window inside it, so it can only
  // run once the windows exist.
  subclassMovieWindow();

  // onPaint fills the fixed stage only once created_ is set.
  created_ = true;
  uint16_t allowMenu = 1;
  // A value of 1 is sent to the host with MHM_SET_CONTEXT_MENU.
  SendMessageW(host_, MHM_SET_CONTEXT_MENU, 0, reinterpret_cast<LPARAM>(&allowMenu));
  SetWindowTextW(frame_, wide(record.caption));
  title_ = record.caption;

  if (!loadFormMovie(record, workFolder)) return false;
  startupMark("movie loaded");
  // onPaint draws the shape bitmap only after ready_ is set, which happens once the movie has
  // loaded.
  ready_ = true;
  return true;
}

// The main form shows its splash before its frame is made.
bool FormWindow::createNormalWindows(HINSTANCE instance, const FormRecord& record, HWND parent) {
  if (index_ == 0) context_.showSplash(*this);
  const int32_t screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int32_t screenHeight = GetSystemMetrics(SM_CYSCREEN);
  const FormGeometry geometry = formGeometry(record, screenWidth, screenHeight);
  const FrameStyle style = frameStyle(record, index_ == 0 && context_.formKioskMode());
  // Without adjustToClient the frame takes the full screen size from the metrics, for example 1920
  // by 1080. With it, the record's rectangle is treated as a client area and grown to the outer
  // size for the chosen styles.
  int32_t outerWidth = screenWidth, outerHeight = screenHeight;
  if (style.adjustToClient) {
    RECT outer{geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height};
    AdjustWindowRectEx(&outer, style.style, FALSE, style.exStyle);
    outerWidth = outer.right - outer.left;
    outerHeight = outer.bottom - outer.top;
  }
  startupMark("frame creating");
  // `this` travels as lpCreateParams, and frameProcedure's WM_CREATE sets frame_ from it. That is
  // why frame_ is tested below instead of the return value.
  CreateWindowExW(style.exStyle, reinterpret_cast<const wchar_t*>(kFormFrameClass), L"",
                  style.style, geometry.x, geometry.y, outerWidth, outerHeight, parent, nullptr,
                  instance, this);
  if (!frame_) return false;
  startupMark("frame created");
  // The menu bar is bound to the new frame, so the menu operations start working only from here.
  menuBar_.emplace(frame_);
  if (flags_ & form_flags::kStartMaximized) {
    ShowWindow(frame_, SW_MAXIMIZE);
  } else if (flags_ & form_flags::kStartMinimized) {
    ShowWindow(frame_, SW_SHOWMINIMIZED);
  }
  // A layered frame that fades in starts invisible; the fade worker raises its alpha.
  if (flags_ & form_flags::kLayered) applyAlpha(fadeIn_ ? 0 : targetAlpha_);
  // A shaped record whose image cannot be unpacked or applied makes the whole creation fail.
  if ((flags_ & form_flags::kShaped) && !createShape(record)) return false;
  UpdateWindow(frame_);
  if (flags_ & form_flags::kTopmost) {
    SetWindowPos(frame_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  RECT client{};
  GetClientRect(frame_, &client);
  // The host is a child filling the frame's client area. onSize keeps it that way later, except on
  // fixed-stage forms.
  host_ = createHostWindow(0, context_.formControlLoader(), L"",
                           WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right,
                           client.bottom, frame_, nullptr, instance, nullptr);
  if (!host_) return false;
  startupMark("host created");
  putWMode(host_, L"opaque");
  // A fixed-stage host has the stage size and sits in the middle of the client area instead.
  if (flags_ & form_flags::kFixedStage) centreHost();
  return true;
}

bool FormWindow::createTransparentWindows(HINSTANCE instance, const FormRecord& record,
                                          HWND parent) {
  // Without layered rendering no transparent form can be made, and creation fails.
  if (!isLayeredRenderingSupported()) return false;
  const FormGeometry g =
      formGeometry(record, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  CreateWindowExW(WS_EX_LAYERED, reinterpret_cast<const wchar_t*>(kFormFrameClass), L"",
                  WS_VISIBLE | WS_OVERLAPPEDWINDOW, g.x, g.y, g.width, g.height, parent, nullptr,
                  instance, this);
  if (!frame_) return false;
  menuBar_.emplace(frame_);
  SetWindowLongW(frame_, GWL_EXSTYLE, GetWindowLongW(frame_, GWL_EXSTYLE) | WS_EX_LAYERED);
  // The frame itself is held at alpha 0 so it is never seen. The form is seen only through its
  // host, a layered popup owned by the frame at the same place and size.
  SetLayeredWindowAttributes(frame_, 0, 0, LWA_ALPHA);
  host_ = createHostWindow(WS_EX_LAYERED, context_.formControlLoader(), L"", WS_POPUP | 0x1, g.x,
                           g.y, g.width, g.height, frame_, nullptr, instance, nullptr);
  if (!host_) return false;
  if (index_ == 0) context_.showSplash(*this);
  UpdateWindow(host_);
  // The show state goes to the host, since that is the window the user sees.
  if (flags_ & form_flags::kVisibleAtStart) {
    int show = SW_SHOW;
    if (flags_ & form_flags::kStartMinimized) {
      show = SW_MINIMIZE;
    } else if (flags_ & form_flags::kStartMaximized) {
      show = SW_MAXIMIZE;
    }
    ShowWindow(host_, show);
  } else {
    ShowWindow(host_, SW_HIDE);
  }
  if (flags_ & form_flags::kTopmost) {
    SetWindowPos(host_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  // applyAlpha routes to the host here because transparentMode is set. The clamp keeps the value
  // in 0..255; for example, 300 becomes 255.
  applyAlpha(std::clamp(targetAlpha_, 0, 255));
  // Keyboard focus starts in the frame, whose procedure handles Escape and Alt+F4.
  SetFocus(frame_);
  return true;
}

namespace {
// One map is shared by every form. It is built on first use and keyed by the subclassed movie
// window.
std::map<HWND, FormWindow*>& movieWindowMap() {
  static std::map<HWND, FormWindow*> map;
  return map;
}
}  // namespace

// An unknown window yields null, and movieWindowProcedure then falls back to DefWindowProcW.
FormWindow* FormWindow::formOfMovieWindow(HWND window) {
  auto found = movieWindowMap().find(window);
  return found == movieWindowMap().end() ? nullptr : found->second;
}

void FormWindow::subclassMovieWindow() {
  // The control's own window takes the movie's input only when it lies inside the host; a
  // windowless control's input arrives at the host window itself.
  HWND control = transparentMode ? nullptr : getControlWindow(host_);
  movieWindow_ = control && IsChild(host_, control) ? control : host_;
  // The map entry is added before the procedure is swapped, so the very first subclassed message
  // already finds its form.
  movieWindowMap()[movieWindow_] = this;
  // passOn sends every message it does not consume to the procedure saved here.
  savedMovieProcedure_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      movieWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FormWindow::movieWindowProcedure)));
}

// Only this form's own map entry is erased. The old procedure is put back only while ours is still
// installed, because restoring over a later subclass would drop that one.
void FormWindow::unsubclassMovieWindow() {
  if (!movieWindow_) return;
  auto found = movieWindowMap().find(movieWindow_);
  if (found != movieWindowMap().end() && found->second == this) movieWindowMap().erase(found);
  if (IsWindow(movieWindow_) && savedMovieProcedure_ &&
      GetWindowLongPtrW(movieWindow_, GWLP_WNDPROC) ==
          reinterpret_cast<LONG_PTR>(&FormWindow::movieWindowProcedure)) {
    SetWindowLongPtrW(movieWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedMovieProcedure_));
  }
  movieWindow_ = nullptr;
}

// Integer halves place the stage in the middle. For a client area of 800 by 600 and a stage of 550
// by 400, the host goes to 125, 100. A stage wider than the client area gives a negative x; with a
// 400-pixel client width, x is -75.
void FormWindow::centreHost() {
  RECT client{};
  GetClientRect(frame_, &client);
  MoveWindow(host_, client.right / 2 - stageWidth_ / 2, client.bottom / 2 - stageHeight_ / 2,
             stageWidth_, stageHeight_, TRUE);
}

// Screen coordinates of the whole frame, borders and caption included.
RECT FormWindow::frameRect() const {
  RECT rect{};
  GetWindowRect(frame_, &rect);
  return rect;
}

// Client width and height come first, then the outer width and height.
FormSize FormWindow::sizes() const {
  RECT client{};
  GetClientRect(frame_, &client);
  const RECT outer = frameRect();
  return FormSize{client.right - client.left, client.bottom - client.top, outer.right - outer.left,
                  outer.bottom - outer.top};
}

void FormWindow::moveFrame(int32_t x, int32_t y, int32_t width, int32_t height) {
  MoveWindow(frame_, x, y, width, height, TRUE);
}

// --- operations ---------------------------------------------------------------------------

bool NXR_CALL FormWindow::isTopmost() { return (flags_ & form_flags::kTopmost) != 0; }

// Returns the caption stored from the record, not the live text; getTitle reads the live window
// text.
const char16_t* NXR_CALL FormWindow::getTitleText(int32_t* length) { return give(title_, length); }

// Fails when the record has no shape image or when the image cannot be applied to the frame.
bool FormWindow::createShape(const FormRecord& record) {
  const std::optional<std::vector<uint8_t>> image = record.unpackShapeImage();
  return image && shape_.setFromBytes(frame_, *image, 0, 0);
}

void FormWindow::setShape(const char16_t* path, int32_t x, int32_t y) {
  // The form paints its shape bitmap from now on, even when no region could be cut from it.
  if (shape_.setFromFile(frame_, textOf(path), x, y)) flags_ |= form_flags::kShaped;
}

// The coordinates arrive as decimal text.
void NXR_CALL FormWindow::setShapeFromFileAt(const char16_t* path, const char16_t* x,
                                             const char16_t* y) {
  setShape(path, parseDecimal(textOf(x)), parseDecimal(textOf(y)));
}

// Both call variants hand the same three texts to deliverMovieCall.
void NXR_CALL FormWindow::callMovieFunction(const char16_t* functionName,
                                            const char16_t* argumentText,
                                            const char16_t* separator) {
  deliverMovieCall(textOf(functionName), textOf(argumentText), textOf(separator));
}

void NXR_CALL FormWindow::callMovieFunction2(const char16_t* functionName,
                                             const char16_t* argumentText,
                                             const char16_t* separator) {
  deliverMovieCall(textOf(functionName), textOf(argumentText), textOf(separator));
}

// The parameters come maximum first. Once sizeLimits_ is set, WM_GETMINMAXINFO and onSize enforce
// these values until they are set again.
void NXR_CALL FormWindow::setSizeLimits(const char16_t* maxWidth, const char16_t* maxHeight,
                                        const char16_t* minWidth, const char16_t* minHeight) {
  maxWidth_ = parseDecimal(textOf(maxWidth));
  maxHeight_ = parseDecimal(textOf(maxHeight));
  minWidth_ = parseDecimal(textOf(minWidth));
  minHeight_ = parseDecimal(textOf(minHeight));
  sizeLimits_ = true;
}

// DragAcceptFiles switches the WM_DROPFILES messages that onDropFiles turns into a drag-drop
// event.
void NXR_CALL FormWindow::disableDragDrop() { DragAcceptFiles(frame_, FALSE); }
void NXR_CALL FormWindow::enableDragDrop() { DragAcceptFiles(frame_, TRUE); }

void NXR_CALL FormWindow::gotoFrame(const char16_t* frameNumber) {
  ValueBlock block{parseDecimal(textOf(frameNumber)), E_FAIL};
  sendHost(kHostGotoFrame, block);
}

// The block carries "/" as its first text and the label as its second.
void NXR_CALL FormWindow::gotoLabel(const char16_t* label) {
  TwoTextBlock<wchar_t> block{L"/", wide(label), E_FAIL};
  sendHost(kHostGotoLabel, block);
}

// Both windows are hidden because a transparent form's host is a window of its own.
void NXR_CALL FormWindow::hide() {
  ShowWindow(frame_, SW_HIDE);
  if (host_) ShowWindow(host_, SW_HIDE);
}

// With kShaped cleared, onPaint stops drawing the shape bitmap.
void NXR_CALL FormWindow::removeShape() {
  flags_ &= ~form_flags::kShaped;
  FormShape::remove(frame_);
}

// Only the exact text "false" hides the caption; any other text, empty included, shows it.
void NXR_CALL FormWindow::showTitleBar(const char16_t* show) {
  const LONG style = GetWindowLongW(frame_, GWL_STYLE);
  if (textOf(show) == u"false") {
    if (!(style & WS_CAPTION)) return;
    SetWindowLongW(frame_, GWL_STYLE, style & ~WS_CAPTION);
    InvalidateRect(frame_, nullptr, TRUE);
    UpdateWindow(frame_);
    return;
  }
  SetWindowLongW(frame_, GWL_STYLE, style | WS_CAPTION);
  const RECT r = frameRect();
  // Moving one pixel and back makes the frame lay itself out again with its new caption.
  moveFrame(r.left - 1, r.top, r.right - r.left, r.bottom - r.top);
  moveFrame(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void NXR_CALL FormWindow::maximize() {
  ShowWindow(frame_, SW_MAXIMIZE);
  raise(formMaximizeEvent(name, sizes()));
}

void NXR_CALL FormWindow::minimize() {
  // The events are raised straight after ShowWindow, so their sizes describe the new state.
  ShowWindow(frame_, SW_SHOWMINIMIZED);
  raise(formMinimizeEvent(name, sizes()));
  if (index_ == 0) raise(appMinimizeEvent());
}

void NXR_CALL FormWindow::restore() {
  ShowWindow(frame_, SW_RESTORE);
  raise(formRestoreEvent(name, sizes()));
  if (index_ == 0) raise(appRestoreEvent());
}

void NXR_CALL FormWindow::setFocus() { SetFocus(frame_); }

// Does nothing until showStatusBar has made the bar.
void NXR_CALL FormWindow::setStatusText(const char16_t* text) {
  if (statusBarCreated_) {
    SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide(text)));
  }
}

// This blocks the thread. Each round moves the frame 2 pixels down-right, then 2 up-left from the
// start, with a 10 ms pause after each move; a count of 3 makes six moves over about 60 ms. A
// zero, negative or unparsable count leaves only the final move back.
void NXR_CALL FormWindow::shake(const char16_t* count) {
  const RECT r = frameRect();
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  const int32_t times = parseDecimal(textOf(count));
  for (int32_t i = 0; i < times; ++i) {
    moveFrame(r.left + 2, r.top + 2, width, height);
    Sleep(10);
    moveFrame(r.left - 2, r.top - 2, width, height);
    Sleep(10);
  }
  moveFrame(r.left, r.top, width, height);
}

void NXR_CALL FormWindow::show() {
  ShowWindow(frame_, SW_SHOW);
  if (host_) ShowWindow(host_, SW_SHOW);
}

void NXR_CALL FormWindow::setShapeFromFile(const char16_t* path) { setShape(path, 0, 0); }

// The loop runs until something hides the frame. The result is whatever was stored in the context
// during the loop, and it is copied to modalOut_ before being returned.
const char16_t* NXR_CALL FormWindow::runModal(int32_t* length) {
  context_.clearModalResult();
  show();
  // Only the form's hiding ends the run; a quit message is taken like any other.
  MSG message{};
  while (IsWindowVisible(frame_)) {
    GetMessageW(&message, nullptr, 0, 0);
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  modalOut_ = context_.modalResult();
  return give(modalOut_, length);
}

// The bar is created once, after the common controls are initialised; later calls only show it
// again.
void NXR_CALL FormWindow::showStatusBar() {
  if (!statusBarCreated_) {
    initCommonControls();
    statusBar_ =
        CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 1, 1, 100, 1,
                        frame_, reinterpret_cast<HMENU>(kStatusBarId), instance_, nullptr);
    statusBarCreated_ = true;
  }
  ShowWindow(statusBar_, SW_SHOW);
}

// Drag mode in onMouseButton calls these on button press and release, so both flags change
// together.
void NXR_CALL FormWindow::enableDrag() { dragEnabled_ = dragOnLeftPress_ = true; }
void NXR_CALL FormWindow::disableDrag() { dragEnabled_ = dragOnLeftPress_ = false; }

// A transparent form sets its host's opacity. Otherwise alpha_ is updated only when the frame
// accepts the value, through the stored copy.
bool FormWindow::applyAlpha(int32_t value) {
  if (transparentMode) return applyHostOpacity(host_, value);
  int32_t stored = alpha_;
  const bool applied = applyFrameAlpha(frame_, value, stored);
  if (applied) alpha_ = stored;
  return applied;
}

int32_t NXR_CALL FormWindow::getAlpha() {
  // alpha_ is read with load().
  return transparentMode ? hostOpacity(host_) : alpha_.load();
}

void NXR_CALL FormWindow::setAlpha(const char16_t* alpha) {
  applyAlpha(parseDecimal(textOf(alpha)));
}

// Called for the fade-out.
void FormWindow::hideForFadeOut() {
  ShowWindow(frame_, SW_HIDE);
  // A transparent form is seen through its host, which an owner's hiding does not hide.
  if (transparentMode && host_) ShowWindow(host_, SW_HIDE);
}

// closedFlag is set before the post. kFadeOutEndedMessage then runs onMainFormClosed in the
// frame's procedure, on the thread that owns the window.
void FormWindow::fadeOutFinished() {
  closedFlag = true;
  PostMessageW(frame_, kFadeOutEndedMessage, 0, 0);
}

void NXR_CALL FormWindow::setBaseUrl(const char16_t* url) { setBaseUrlChecked(url); }

void NXR_CALL FormWindow::setBgColor(const char16_t* color) {
  TextInBlock<wchar_t> block{wide(color), E_FAIL};
  sendHost(kHostBgColor, block);
}

// This is the outer height, border included.
int32_t NXR_CALL FormWindow::getHeight() {
  const RECT r = frameRect();
  return r.bottom - r.top;
}

// The other three values are read back from the current frame. For example, setHeight("300") keeps
// x, y and width and changes only the height.
void NXR_CALL FormWindow::setHeight(const char16_t* height) {
  moveFrame(getX(), getY(), getWidth(), parseDecimal(textOf(height)));
}

void NXR_CALL FormWindow::setTitle(const char16_t* title) { SetWindowTextW(frame_, wide(title)); }
void NXR_CALL FormWindow::setTitleUnicode(const char16_t* title) { setTitle(title); }

const char16_t* NXR_CALL FormWindow::getTitle(int32_t* length) {
  // The whole text, however long: a fixed buffer would cut it.
  const int size = GetWindowTextLengthW(frame_);
  std::wstring buffer(static_cast<size_t>(std::max(size, 0)) + 1, L'\0');
  const int got = GetWindowTextW(frame_, buffer.data(), static_cast<int>(buffer.size()));
  titleOut_ = fromWide(buffer.c_str(), static_cast<size_t>(std::max(got, 0)));
  return give(titleOut_, length);
}

bool NXR_CALL FormWindow::isVisible() { return IsWindowVisible(frame_) != FALSE; }

// Only the exact text "false" hides the form.
void NXR_CALL FormWindow::setVisible(const char16_t* visible) {
  if (textOf(visible) == u"false") {
    hide();
  } else {
    show();
  }
}

int32_t NXR_CALL FormWindow::getWidth() {
  const RECT r = frameRect();
  return r.right - r.left;
}

void NXR_CALL FormWindow::setWidth(const char16_t* width) {
  moveFrame(getX(), getY(), parseDecimal(textOf(width)), getHeight());
}

// WS_MAXIMIZE is tested first, and a form with neither bit reports "nor".
const char16_t* NXR_CALL FormWindow::getWindowState(int32_t* length) {
  const LONG style = GetWindowLongW(frame_, GWL_STYLE);
  stateOut_ = (style & WS_MAXIMIZE) ? u"max" : (style & WS_MINIMIZE) ? u"min" : u"nor";
  return give(stateOut_, length);
}

int32_t NXR_CALL FormWindow::getX() { return frameRect().left; }

void NXR_CALL FormWindow::setX(const char16_t* x) {
  moveFrame(parseDecimal(textOf(x)), getY(), getWidth(), getHeight());
}

int32_t NXR_CALL FormWindow::getY() { return frameRect().top; }

void NXR_CALL FormWindow::setY(const char16_t* y) {
  moveFrame(getX(), parseDecimal(textOf(y)), getWidth(), getHeight());
}

// RDW_FRAME repaints the non-client area, where the caption buttons changed by these bits are
// drawn.
void FormWindow::updateStyleBit(uint32_t bit, bool on) {
  const LONG style = GetWindowLongW(frame_, GWL_STYLE);
  SetWindowLongW(frame_, GWL_STYLE, on ? (style | bit) : (style & ~bit));
  RedrawWindow(frame_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void NXR_CALL FormWindow::showMaxButton(bool on) { updateStyleBit(WS_MAXIMIZEBOX, on); }
void NXR_CALL FormWindow::showMinButton(bool on) { updateStyleBit(WS_MINIMIZEBOX, on); }
void NXR_CALL FormWindow::showSysButton(bool on) { updateStyleBit(WS_SYSMENU, on); }

// The main form with fade-out only records the request; the worker then hides it and reports it
// closed. A secondary form stops its movie, drops its subclass before destroying its host, and
// leaves the registry. Its frame stays alive but hidden.
void NXR_CALL FormWindow::close() {
  if (index_ == 0) {
    // The worker fades the form out and reports it closed; a worker that every fade's stop has
    // ended could never do so, and the form closes at once instead.
    if (fadeOut_ && fadeWorker_ && !fadeWorker_->quitSignalled()) {
      fadeOutRequested_ = true;
      return;
    }
    ShowWindow(frame_, SW_HIDE);
    closedFlag = true;
    context_.onMainFormClosed();
    return;
  }
  ShowWindow(frame_, SW_HIDE);
  if (host_) {
    HrBlock stop{E_FAIL};
    sendHost(kHostStop, stop);
    unsubclassMovieWindow();
    DestroyWindow(host_);
    host_ = nullptr;
  }
  ModuleRegistry& registry = context_.formRegistry();
  if (registry.findForm(index_) == this) registry.unregisterForm(index_);
}

// Used by Escape and by WM_CLOSE without an exit handler. A secondary form is only hidden and
// keeps its host and movie.
void FormWindow::dismiss() {
  if (index_ == 0) {
    close();
  } else {
    ShowWindow(frame_, SW_HIDE);
  }
}

// An unknown name leaves the styles as they are. The closing SetWindowPos still runs on every
// call: it applies the changed frame and also takes the frame out of the topmost band.
void NXR_CALL FormWindow::setStyle(const char16_t* styleName) {
  const std::u16string name = textOf(styleName);
  struct Rule {
    const char16_t* name;
    bool toolWindow, thickFrame, dialogFrame, border;
  };
  static constexpr Rule kRules[] = {
      {u"standard", false, false, false, true}, {u"sizeablestandard", false, true, false, true},
      {u"tool", true, false, false, true},      {u"sizeabletool", true, true, false, true},
      {u"dialog", false, false, true, true},    {u"noborder", false, false, false, false},
  };
  for (const Rule& rule : kRules) {
    if (name != rule.name) continue;
    LONG exStyle = GetWindowLongW(frame_, GWL_EXSTYLE);
    exStyle = rule.toolWindow ? (exStyle | WS_EX_TOOLWINDOW) : (exStyle & ~WS_EX_TOOLWINDOW);
    LONG style = GetWindowLongW(frame_, GWL_STYLE);
    style = rule.thickFrame ? (style | WS_THICKFRAME) : (style & ~WS_THICKFRAME);
    // Only the "dialog" rule adds WS_DLGFRAME, and no rule removes it. For example, "tool" sets
    // WS_EX_TOOLWINDOW, clears WS_THICKFRAME and keeps WS_BORDER.
    if (rule.dialogFrame) style |= WS_DLGFRAME;
    style = rule.border ? (style | WS_BORDER) : (style & ~WS_BORDER);
    SetWindowLongW(frame_, GWL_EXSTYLE, exStyle);
    SetWindowLongW(frame_, GWL_STYLE, style);
    break;
  }
  SetWindowPos(frame_, HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void NXR_CALL FormWindow::setLeftMouseMode(const char16_t* mode) {
  // Stored only: the button modes in effect are those of the form's record.
  const std::u16string text = textOf(mode);
  // "send" maps to 0, "drag" to 1 and "ignore" to 2; any other text keeps the old value.
  if (text == u"send") leftMouseModeValue_ = 0;
  if (text == u"drag") leftMouseModeValue_ = 1;
  if (text == u"ignore") leftMouseModeValue_ = 2;
}

// The button modes in effect are those of the form's record; these change nothing.
void NXR_CALL FormWindow::setMiddleMouseMode(const char16_t*) {}
void NXR_CALL FormWindow::setRightMouseMode(const char16_t*) {}

void NXR_CALL FormWindow::setVariable(const char16_t* variable, const char16_t* value) {
  setVariableChecked(variable, value);
}

// The result reports whether sendHost succeeded; the same holds for the align, load, base and
// variable requests below.
bool NXR_CALL FormWindow::setScaleMode(int32_t mode) {
  ValueBlock block{mode, E_FAIL};
  return SUCCEEDED(sendHost(kHostScaleMode, block));
}

bool NXR_CALL FormWindow::setAlignMode(int32_t mode) {
  ValueBlock block{mode, E_FAIL};
  return SUCCEEDED(sendHost(kHostAlignMode, block));
}

const char16_t* NXR_CALL FormWindow::getVariable(const char16_t* variable, int32_t* length) {
  variableOut_.clear();
  // The first request has no buffer and asks only for the length. Failure or a length of 0 leaves
  // the result empty.
  TextTextOutBlock<wchar_t> sizeBlock{wide(variable), nullptr, 0, E_FAIL};
  if (SUCCEEDED(sendHost(kHostGetVariable, sizeBlock)) && sizeBlock.length > 0) {
    std::wstring buffer(static_cast<size_t>(sizeBlock.length), L'\0');
    TextTextOutBlock<wchar_t> valueBlock{wide(variable), buffer.data(), sizeBlock.length, E_FAIL};
    if (SUCCEEDED(sendHost(kHostGetVariable, valueBlock))) {
      // The control may have changed the value between the two questions: never past the buffer.
      const size_t size = std::min<size_t>(wcsnlen(buffer.c_str(), buffer.size()), buffer.size());
      variableOut_ = fromWide(buffer.c_str(), size);
    }
  }
  return give(variableOut_, length);
}

// The layer number goes to the host with the URL.
bool NXR_CALL FormWindow::loadMovie(int32_t layer, const char16_t* url) {
  LoadMovieBlock<wchar_t> block{layer, wide(url), E_FAIL};
  return SUCCEEDED(sendHost(kHostLoadMovie, block));
}

bool NXR_CALL FormWindow::setBaseUrlChecked(const char16_t* url) {
  TextInBlock<wchar_t> block{wide(url), E_FAIL};
  return SUCCEEDED(sendHost(kHostBase, block));
}

bool NXR_CALL FormWindow::setVariableChecked(const char16_t* variable, const char16_t* value) {
  TwoTextBlock<wchar_t> block{wide(variable), wide(value), E_FAIL};
  return SUCCEEDED(sendHost(kHostSetVariable, block));
}

// The form's menu bar; the operations do nothing before the frame exists.
void NXR_CALL FormWindow::addMenuSeparator(const char16_t* menu) {
  if (menuBar_) menuBar_->addMenuSeparator(textOf(menu));
}
void NXR_CALL FormWindow::addMenu(const char16_t* menu) {
  if (menuBar_) menuBar_->addMenu(textOf(menu));
}
void NXR_CALL FormWindow::addMenuItem(const char16_t* menu, const char16_t* item) {
  if (menuBar_) menuBar_->addMenuItem(textOf(menu), textOf(item));
}
void NXR_CALL FormWindow::checkMenuItem(const char16_t* menu, const char16_t* item, bool on) {
  if (menuBar_) menuBar_->checkMenuItem(textOf(menu), textOf(item), on);
}
void NXR_CALL FormWindow::enableMenuItem(const char16_t* menu, const char16_t* item, bool on) {
  if (menuBar_) menuBar_->enableMenuItem(textOf(menu), textOf(item), on);
}
void NXR_CALL FormWindow::showMenuItem(const char16_t* menu, const char16_t* item, bool on) {
  if (menuBar_) menuBar_->showMenuItem(textOf(menu), textOf(item), on);
}
void NXR_CALL FormWindow::removeMenu(const char16_t* menu) {
  if (menuBar_) menuBar_->removeMenu(textOf(menu));
}
void NXR_CALL FormWindow::removeMenuItem(const char16_t* menu, const char16_t* item) {
  if (menuBar_) menuBar_->removeMenuItem(textOf(menu), textOf(item));
}
// onMenuCommand uses this mode for clicks on the form's own menu items.
void NXR_CALL FormWindow::setMenuClickMode(const char16_t* mode) {
  mainMenuClickMode = textOf(mode);
}

// The application's tray icon and menu, and its context menu: the same for every form.
void NXR_CALL FormWindow::hideTrayIcon() { context_.applicationMenus().trayIcon.hide(); }
// Item ids are drawn from the shared menus.ids(), the same source that the context menu's items
// use.
void NXR_CALL FormWindow::addTraySeparator() {
  ApplicationMenus& menus = context_.applicationMenus();
  menus.trayMenu.addSeparator(menus.ids());
}
void NXR_CALL FormWindow::addTrayItem(const char16_t* item) {
  ApplicationMenus& menus = context_.applicationMenus();
  menus.trayMenu.addItem(textOf(item), menus.ids());
}
void NXR_CALL FormWindow::checkTrayItem(const char16_t* item, bool on) {
  context_.applicationMenus().trayMenu.checkItem(textOf(item), on);
}
void NXR_CALL FormWindow::enableTrayItem(const char16_t* item, bool on) {
  context_.applicationMenus().trayMenu.enableItem(textOf(item), on);
}
void NXR_CALL FormWindow::showTrayItem(const char16_t* item, bool on) {
  context_.applicationMenus().trayMenu.showItem(textOf(item), on);
}
void NXR_CALL FormWindow::removeTrayItem(const char16_t* item) {
  context_.applicationMenus().trayMenu.removeItem(textOf(item));
}
void NXR_CALL FormWindow::setTrayIcon(const char16_t* iconPath) {
  context_.applicationMenus().trayIcon.setIcon(textOf(iconPath));
}
void NXR_CALL FormWindow::showBalloon(const char16_t* title, const char16_t* message,
                                      const char16_t* icon, int32_t timeout,
                                      const char16_t* callbackName) {
  context_.applicationMenus().trayIcon.showBalloon(textOf(title), textOf(message), textOf(icon),
                                                   timeout, textOf(callbackName));
}
void NXR_CALL FormWindow::showTrayIcon() { context_.applicationMenus().showTrayIcon(); }
// This is per form: onMenuCommand reads it when a tray item's id reaches this form.
void NXR_CALL FormWindow::setTrayClickMode(const char16_t* mode) { trayClickMode_ = textOf(mode); }
void NXR_CALL FormWindow::setTrayTip(const char16_t* tip) {
  context_.applicationMenus().trayIcon.setTip(textOf(tip));
}
void NXR_CALL FormWindow::disableContextMenu() {
  context_.applicationMenus().contextMenu.setEnabled(false);
}
void NXR_CALL FormWindow::enableContextMenu() {
  context_.applicationMenus().contextMenu.setEnabled(true);
}
void NXR_CALL FormWindow::addContextSeparator() {
  ApplicationMenus& menus = context_.applicationMenus();
  menus.contextMenu.addSeparator(menus.ids());
}
void NXR_CALL FormWindow::addContextItem(const char16_t* item) {
  ApplicationMenus& menus = context_.applicationMenus();
  menus.contextMenu.addItem(textOf(item), menus.ids());
}
void NXR_CALL FormWindow::checkContextItem(const char16_t* item, bool on) {
  context_.applicationMenus().contextMenu.checkItem(textOf(item), on);
}
void NXR_CALL FormWindow::enableContextItem(const char16_t* item, bool on) {
  context_.applicationMenus().contextMenu.enableItem(textOf(item), on);
}
void NXR_CALL FormWindow::showContextItem(const char16_t* item, bool on) {
  context_.applicationMenus().contextMenu.showItem(textOf(item), on);
}
void NXR_CALL FormWindow::removeContextItem(const char16_t* item) {
  context_.applicationMenus().contextMenu.removeItem(textOf(item));
}
void NXR_CALL FormWindow::setContextClickMode(const char16_t* mode) {
  contextClickMode_ = textOf(mode);
}

// Both mode getters share modeOut_, so a pointer from one is invalidated by a call to the other.
const char16_t* NXR_CALL FormWindow::getAppTrayMode(int32_t* length) {
  modeOut_ = context_.appTrayMode();
  return give(modeOut_, length);
}
void NXR_CALL FormWindow::setAppTrayMode(const char16_t* mode) {
  context_.appTrayMode() = textOf(mode);
}
const char16_t* NXR_CALL FormWindow::getAppContextMode(int32_t* length) {
  modeOut_ = context_.appContextMode();
  return give(modeOut_, length);
}
void NXR_CALL FormWindow::setAppContextMode(const char16_t* mode) {
  context_.appContextMode() = textOf(mode);
}

// The response buffer holds 1024 wide characters and is discarded; its length goes in and out
// through length. Returns true whether or not a host exists.
bool NXR_CALL FormWindow::sendInvokeRequest(const char16_t* request) {
  if (host_) {
    wchar_t response[kInvokeResponseLength];
    int length = kInvokeResponseLength;
    callFunction(host_, wide(request), response, &length);
  }
  return true;
}

// The text built by callVariableValue is stored in the movie variable named kCallVariable.
bool NXR_CALL FormWindow::setCallVariable(const char16_t* functionName,
                                          const char16_t* argumentText) {
  const std::u16string value = callVariableValue(textOf(functionName), textOf(argumentText));
  const std::u16string variable(kCallVariable);
  TwoTextBlock<wchar_t> block{wide(variable), wide(value), E_FAIL};
  return SUCCEEDED(sendHost(kHostSetVariable, block));
}

}  // namespace nxr
