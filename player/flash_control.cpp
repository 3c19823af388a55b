/*
 * Implements a scriptable movie-player control as a COM object that answers the IShockwaveFlash
 * calls, supports the usual OLE embedding interfaces, and offers a test interface for driving and
 * inspecting it. Nearly every IShockwaveFlash call first appends a readable text such as
 * "GotoFrame(5)" to a bounded call log, which the test interface reads back and clears. Movie
 * facts such as frame count, labels and load progress come from the transfer kept in slot 0 of
 * transfers_, read under lock_, while playback state lives in plain members. Events are sent to
 * the sinks registered through the single connection point. A shared LoadChannel lets outside
 * holders reach the control only while it is still alive.
 */
#include "flash_control.h"

#include <algorithm>
#include <charconv>
#include <cwctype>

#include "base/text.h"

namespace nxr::player {
namespace {

// Maximum number of entries the call log holds; once it is reached, logCall drops the oldest
// quarter before adding.
constexpr size_t kLogLimit = 4096;

// Texts of the call log: the method's name and its arguments, comma separated.
std::u16string argText(long value) { return toDecimal(value); }
// Integers print in decimal, so callText("Zoom", 3) yields "Zoom(3)".
std::u16string argText(int value) { return toDecimal(value); }
// A null BSTR prints as nothing, so put_Movie(null) logs "put_Movie()".
std::u16string argText(BSTR text) { return text ? fromWide(text) : std::u16string(); }
std::u16string argText(double value) {
  char buffer[32];
  // to_chars without a format gives the shortest text that reads back to the same double, for
  // example 2.5 gives "2.5"; 32 bytes hold any such text.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return asU16(std::string_view(buffer, result.ptr - buffer));
}

// Builds "Name(a,b,c)" with a fold expression that writes a comma before every argument except the
// first; with no arguments the result is "Name()". For example callText("Pan", 1L, 2L, 3) gives
// "Pan(1,2,3)".
template <typename... Args>
std::u16string callText(const char* name, const Args&... args) {
  std::u16string text = asU16(name) + u"(";
  bool first = true;
  ((text += (first ? u"" : u","), text += argText(args), first = false), ...);
  return text + u")";
}

// Allocates with an explicit length, so zero characters inside the text are kept; the result is
// null when allocation fails.
BSTR makeBstr(const std::u16string& text) {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), UINT(text.size()));
}
// Uses the BSTR's stored length rather than a terminator, and maps a null BSTR to the empty
// string.
std::u16string fromBstr(BSTR text) {
  return text ? fromWide(text, SysStringLen(text)) : std::u16string();
}
VARIANT_BOOL variantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Lower-cases one UTF-16 unit at a time; used for case-insensitive names such as scale modes,
// targets and property keys.
std::u16string lower(std::u16string text) {
  for (auto& c : text) c = char16_t(std::towlower(c));
  return text;
}

// Hands a newly allocated BSTR to the caller, who then owns it. Returns E_POINTER for a null
// destination and E_OUTOFMEMORY when allocation fails.
HRESULT putText(BSTR* out, const std::u16string& text) {
  if (!out) return E_POINTER;
  *out = makeBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}
// Converts value to the destination type with a functional cast and stores it; a null destination
// gives E_POINTER.
template <typename T, typename U>
HRESULT putValue(T* out, U value) {
  if (!out) return E_POINTER;
  *out = T(value);
  return S_OK;
}

// Scale names by ScaleMode value, and the letters of SAlign by AlignMode bit.
constexpr const char16_t* kScaleNames[] = {u"ShowAll", u"NoBorder", u"ExactFit", u"NoScale"};
// Each bit of alignMode_ maps to one letter; for example mode 5 (1|4) reads back as "LT", always
// in table order.
constexpr struct {
  char16_t letter;
  int bit;
} kAlignLetters[] = {{u'L', 1}, {u'R', 2}, {u'T', 4}, {u'B', 8}};

// "a=1&b=x%20y" into name/value pairs, as FlashVars are given.
std::u16string urlDecode(std::u16string_view text) {
  // Turns '+' into a space and a valid "%XX" into the unit with that value; a '%' without two hex
  // digits after it is copied unchanged.
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'+') {
      out += u' ';
    } else if (text[i] == u'%' && i + 2 < text.size() + 0 && std::iswxdigit(text[i + 1]) &&
               std::iswxdigit(text[i + 2])) {
      // Digits map to 0..9; OR with 0x20 lower-cases a letter so 'A'..'F' and 'a'..'f' both map to
      // 10..15. For "%41", 4*16+1 gives 65.
      auto hex = [](char16_t c) { return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10; };
      out += char16_t(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      // Skips the two hex digits just consumed; the loop's ++i then moves past the '%' sequence.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifetime and identity

FlashControl::FlashControl() : channel_(std::make_shared<LoadChannel>(this)) {
  // The LoadChannel is built first so it can already refer back to this object when the notify
  // window is created.
  objectCreated();
  notifyWindow_ = createNotifyWindow(this);
}

// Teardown order matters: the channel is closed first so other holders of it can no longer reach
// this object while it is being destroyed.
FlashControl::~FlashControl() {
  channel_->close();
  // playing_ is cleared before updateTimer so the timer is stopped rather than restarted.
  playing_ = false;
  updateTimer();  // stops the frame timer and forgets it
  if (window_) DestroyWindow(window_);
  if (notifyWindow_) DestroyWindow(notifyWindow_);  // queued work goes with it
  objectDestroyed();
}

// Adds a reference only while the count is above zero, so an object whose count already reached
// zero and is being deleted is never revived. The compare-exchange loop retries with the value it
// saw whenever another thread changed the count in between.
bool FlashControl::tryAddRef() {
  LONG current = refs_;
  while (current > 0) {
    const LONG seen = InterlockedCompareExchange(&refs_, current + 1, current);
    if (seen == current) return true;
    current = seen;
  }
  return false;
}

// IUnknown, IDispatch and the player interface all map to the same IShockwaveFlash pointer,
// keeping one identity for the object. Every success adds a reference; a failure leaves *out null.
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

// Returns the new count from the atomic increment.
STDMETHODIMP_(ULONG) FlashControl::AddRef() { return InterlockedIncrement(&refs_); }

STDMETHODIMP_(ULONG) FlashControl::Release() {
  // The count returned is the decrement's result, not a read of refs_, since the object may
  // already be deleted.
  const LONG count = InterlockedDecrement(&refs_);
  if (count == 0) delete this;
  return count;
}

// Returns null once the control is closed or its count has reached zero; otherwise the reference
// added by tryAddRef is handed to the returned pointer through attach.
ComPtr<IShockwaveFlash> LoadChannel::control() {
  SectionGuard locked(lock_);
  if (!control_ || !control_->tryAddRef()) return nullptr;
  return ComPtr<IShockwaveFlash>::attach(control_);
}
// Returns a raw pointer without adding a reference; it becomes null after close.
FlashControl* LoadChannel::controlObject() {
  SectionGuard locked(lock_);
  return control_;
}
// Called from the control's destructor; afterwards control and controlObject return null.
void LoadChannel::close() {
  SectionGuard locked(lock_);
  control_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Call log and events

void FlashControl::logCall(std::u16string text) {
  SectionGuard locked(lock_);
  // Example: with 4096 entries, the 1024 oldest are erased and 3073 remain after the push, so
  // GetCall indexes shift down by 1024.
  if (log_.size() >= kLogLimit) log_.erase(log_.begin(), log_.begin() + kLogLimit / 4);
  log_.push_back(std::move(text));
}

// Copies the sink list under the lock and invokes the sinks after leaving it, so a sink may call
// Advise or Unadvise on this control from inside its handler.
void FlashControl::fireEvent(DISPID id, VARIANT* args, UINT count) {
  std::vector<ComPtr<IDispatch>> targets;
  {
    SectionGuard locked(lock_);
    for (const auto& sink : sinks_) targets.push_back(sink.dispatch);
  }
  ComPtr<IShockwaveFlash> keepAlive(this);  // a sink may release the control while it runs
  // Positional arguments only, no named ones; callers pass them last-first.
  DISPPARAMS params{args, nullptr, count, 0};
  for (const auto& target : targets) {
    target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                   nullptr);
  }
}

void FlashControl::fireReadyState(long state) {
  // Stored before firing so a sink that reads ReadyState during the event sees the new value.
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

HRESULT FlashControl::EventPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The point answers only IUnknown and IConnectionPoint; the container interface is reached
  // through GetConnectionPointContainer.
  if (iid != IID_IUnknown && iid != IID_IConnectionPoint) return E_NOINTERFACE;
  *out = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}
HRESULT FlashControl::EventPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = kDiidShockwaveFlashEvents;
  return S_OK;
}
HRESULT FlashControl::EventPoint::GetConnectionPointContainer(
    IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = &owner_;
  owner_.AddRef();
  return S_OK;
}
// Accepts a sink that offers either the events dispinterface or plain IDispatch, trying the former
// first. Cookies come from nextCookie_ and grow with each connection; *cookie stays 0 on failure.
HRESULT FlashControl::EventPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  ComPtr<IDispatch> dispatch;
  if (FAILED(sink->QueryInterface(kDiidShockwaveFlashEvents, dispatch.putVoid())) &&
      FAILED(sink->QueryInterface(IID_IDispatch, dispatch.putVoid()))) {
    return CONNECT_E_CANNOTCONNECT;
  }
  SectionGuard locked(owner_.lock_);
  *cookie = owner_.nextCookie_++;
  owner_.sinks_.push_back(Sink{*cookie, dispatch});
  owner_.logCall(callText("Advise", long(*cookie)));
  return S_OK;
}
HRESULT FlashControl::EventPoint::Unadvise(DWORD cookie) {
  // Unknown cookies give CONNECT_E_NOCONNECTION, but the call is still logged.
  ComPtr<IDispatch> released;  // released after the lock is left
  SectionGuard locked(owner_.lock_);
  owner_.logCall(callText("Unadvise", long(cookie)));
  auto& sinks = owner_.sinks_;
  const auto it =
      std::find_if(sinks.begin(), sinks.end(), [&](const Sink& s) { return s.cookie == cookie; });
  if (it == sinks.end()) return CONNECT_E_NOCONNECTION;
  released = it->dispatch;
  sinks.erase(it);
  return S_OK;
}
HRESULT FlashControl::EventPoint::EnumConnections(IEnumConnections**) { return E_NOTIMPL; }

STDMETHODIMP FlashControl::EnumConnectionPoints(IEnumConnectionPoints**) { return E_NOTIMPL; }

// Only the events dispinterface has a connection point; because eventPoint_ is a member, the
// reference added is on the control itself.
STDMETHODIMP FlashControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (iid != kDiidShockwaveFlashEvents) return CONNECT_E_NOCONNECTION;
  *point = &eventPoint_;
  AddRef();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IShockwaveFlash: properties

STDMETHODIMP FlashControl::get_ReadyState(long* state) {
  // Every property accessor logs before checking its out pointer, so even calls that fail with
  // E_POINTER show up in the log.
  logCall(callText("get_ReadyState"));
  return putValue(state, readyState_);
}
STDMETHODIMP FlashControl::get_TotalFrames(long* frames) {
  logCall(callText("get_TotalFrames"));
  return putValue(frames, frameCount());
}
STDMETHODIMP FlashControl::get_Playing(VARIANT_BOOL* playing) {
  logCall(callText("get_Playing"));
  return putValue(playing, variantBool(playing_));
}
STDMETHODIMP FlashControl::put_Playing(VARIANT_BOOL playing) {
  logCall(callText("put_Playing", int(playing)));
  // playRequested_ keeps what the caller asked for, while setPlaying may leave playing_ false when
  // no frames are loaded yet.
  playRequested_ = playing != VARIANT_FALSE;
  setPlaying(playRequested_);
  return S_OK;
}
STDMETHODIMP FlashControl::get_Quality(int* quality) {
  logCall(callText("get_Quality"));
  return putValue(quality, quality_);
}
STDMETHODIMP FlashControl::put_Quality(int quality) {
  logCall(callText("put_Quality", quality));
  quality_ = quality;
  return S_OK;
}
STDMETHODIMP FlashControl::get_ScaleMode(int* mode) {
  logCall(callText("get_ScaleMode"));
  return putValue(mode, scaleMode_);
}
STDMETHODIMP FlashControl::put_ScaleMode(int mode) {
  logCall(callText("put_ScaleMode", mode));
  // Keeps scaleMode_ within 0..3, which get_Scale relies on when indexing kScaleNames.
  if (mode < 0 || mode > 3) return E_INVALIDARG;
  scaleMode_ = mode;
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_AlignMode(int* mode) {
  logCall(callText("get_AlignMode"));
  return putValue(mode, alignMode_);
}
STDMETHODIMP FlashControl::put_AlignMode(int mode) {
  logCall(callText("put_AlignMode", mode));
  // Only the four alignment bits are kept, for example 0x13 becomes 3.
  alignMode_ = mode & 0xF;
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_BackgroundColor(long* color) {
  logCall(callText("get_BackgroundColor"));
  // -1 means no colour set; the fallback is the background colour of the parsed slot-0 movie, then
  // white (0xFFFFFF).
  if (backgroundColor_ >= 0) return putValue(color, backgroundColor_);
  SectionGuard locked(lock_);
  const auto it = transfers_.find(0);
  const bool known =
      it != transfers_.end() && it->second.parsed && it->second.movie.backgroundColor.has_value();
  return putValue(color, known ? long(*it->second.movie.backgroundColor) : 0xFFFFFFL);
}
STDMETHODIMP FlashControl::put_BackgroundColor(long color) {
  logCall(callText("put_BackgroundColor", color));
  // Any negative value clears the colour; other values keep their low 24 bits, for example
  // 0x1FF0000 becomes 0xFF0000.
  backgroundColor_ = color < 0 ? -1 : (color & 0xFFFFFF);
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_Loop(VARIANT_BOOL* loop) {
  logCall(callText("get_Loop"));
  return putValue(loop, variantBool(loop_));
}
STDMETHODIMP FlashControl::put_Loop(VARIANT_BOOL loop) {
  logCall(callText("put_Loop", int(loop)));
  loop_ = loop != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_Movie(BSTR* url) {
  logCall(callText("get_Movie"));
  return putText(url, movieUrl_);
}
STDMETHODIMP FlashControl::put_Movie(BSTR url) {
  logCall(callText("put_Movie", url));
  movieUrl_ = fromBstr(url);
  // Loading starts in slot 0 for any text, including an empty one.
  startLoad(0, movieUrl_);
  return S_OK;
}
STDMETHODIMP FlashControl::get_FrameNum(long* frame) {
  logCall(callText("get_FrameNum"));
  return putValue(frame, frame_);
}
STDMETHODIMP FlashControl::put_FrameNum(long frame) {
  logCall(callText("put_FrameNum", frame));
  // Goes through gotoFrame, so an out-of-range frame is clamped and nothing changes before a movie
  // is parsed.
  gotoFrame(frame);
  return S_OK;
}
STDMETHODIMP FlashControl::get_WMode(BSTR* mode) {
  logCall(callText("get_WMode"));
  return putText(mode, wmode_);
}
STDMETHODIMP FlashControl::put_WMode(BSTR mode) {
  logCall(callText("put_WMode", mode));
  // Takes effect at the next in-place activation.
  wmode_ = fromBstr(mode);
  return S_OK;
}
STDMETHODIMP FlashControl::get_SAlign(BSTR* align) {
  logCall(callText("get_SAlign"));
  std::u16string text;
  for (const auto& a : kAlignLetters) {
    if (alignMode_ & a.bit) text += a.letter;
  }
  return putText(align, text);
}
STDMETHODIMP FlashControl::put_SAlign(BSTR align) {
  logCall(callText("put_SAlign", align));
  int mode = 0;
  // Letters match case-insensitively and anything else is ignored, so "tlx" gives 1|4 = 5 and an
  // empty string gives 0.
  for (char16_t c : fromBstr(align)) {
    for (const auto& a : kAlignLetters) {
      if (char16_t(std::towupper(c)) == a.letter) mode |= a.bit;
    }
  }
  alignMode_ = mode;
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_Menu(VARIANT_BOOL* menu) {
  logCall(callText("get_Menu"));
  return putValue(menu, variantBool(menu_));
}
STDMETHODIMP FlashControl::put_Menu(VARIANT_BOOL menu) {
  logCall(callText("put_Menu", int(menu)));
  menu_ = menu != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_Base(BSTR* base) {
  logCall(callText("get_Base"));
  return putText(base, base_);
}
STDMETHODIMP FlashControl::put_Base(BSTR base) {
  logCall(callText("put_Base", base));
  base_ = fromBstr(base);
  return S_OK;
}
STDMETHODIMP FlashControl::get_Scale(BSTR* scale) {
  logCall(callText("get_Scale"));
  return putText(scale, kScaleNames[scaleMode_]);
}
STDMETHODIMP FlashControl::put_Scale(BSTR scale) {
  logCall(callText("put_Scale", scale));
  // Matches the four names case-insensitively, for example "noborder" selects mode 1; an unknown
  // name gives E_INVALIDARG and leaves the mode as it was.
  const std::u16string wanted = lower(fromBstr(scale));
  for (int mode = 0; mode < 4; ++mode) {
    if (wanted == lower(kScaleNames[mode])) {
      scaleMode_ = mode;
      invalidate();
      return S_OK;
    }
  }
  return E_INVALIDARG;
}
STDMETHODIMP FlashControl::get_DeviceFont(VARIANT_BOOL* deviceFont) {
  logCall(callText("get_DeviceFont"));
  return putValue(deviceFont, variantBool(deviceFont_));
}
STDMETHODIMP FlashControl::put_DeviceFont(VARIANT_BOOL deviceFont) {
  logCall(callText("put_DeviceFont", int(deviceFont)));
  deviceFont_ = deviceFont != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_EmbedMovie(VARIANT_BOOL* embed) {
  logCall(callText("get_EmbedMovie"));
  return putValue(embed, variantBool(embedMovie_));
}
STDMETHODIMP FlashControl::put_EmbedMovie(VARIANT_BOOL embed) {
  logCall(callText("put_EmbedMovie", int(embed)));
  embedMovie_ = embed != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_BGColor(BSTR* color) {
  logCall(callText("get_BGColor"));
  // An unset colour reads as an empty string rather than a number.
  if (backgroundColor_ < 0) return putText(color, u"");
  std::u16string hex = toHex(uint32_t(backgroundColor_));
  for (auto& c : hex) c = char16_t(std::towupper(c));
  // Upper-cased and zero-padded to six digits, for example 0xFF reads as "0000FF".
  return putText(color, std::u16string(6 - std::min<size_t>(6, hex.size()), u'0') + hex);
}
STDMETHODIMP FlashControl::put_BGColor(BSTR color) {
  logCall(callText("put_BGColor", color));
  std::u16string text = fromBstr(color);
  // A leading '#' is optional, so "#" alone and "" both clear the colour.
  if (!text.empty() && text[0] == u'#') text.erase(0, 1);
  if (text.empty()) {
    backgroundColor_ = -1;
  } else {
    // At most six hex digits are accepted, so the parsed value always fits in 24 bits; for example
    // "#ff" stores 255 and "1234567" is rejected without changing the colour.
    if (text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char16_t c) { return std::iswxdigit(c) != 0; })) {
      return E_INVALIDARG;
    }
    backgroundColor_ = std::stol(std::string(text.begin(), text.end()), nullptr, 16);
  }
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_Quality2(BSTR* quality) {
  logCall(callText("get_Quality2"));
  return putText(quality, quality2_);
}
STDMETHODIMP FlashControl::put_Quality2(BSTR quality) {
  logCall(callText("put_Quality2", quality));
  quality2_ = fromBstr(quality);
  return S_OK;
}
STDMETHODIMP FlashControl::get_SWRemote(BSTR* value) {
  logCall(callText("get_SWRemote"));
  return putText(value, swRemote_);
}
STDMETHODIMP FlashControl::put_SWRemote(BSTR value) {
  logCall(callText("put_SWRemote", value));
  swRemote_ = fromBstr(value);
  return S_OK;
}
STDMETHODIMP FlashControl::get_FlashVars(BSTR* value) {
  logCall(callText("get_FlashVars"));
  return putText(value, flashVars_);
}
STDMETHODIMP FlashControl::put_FlashVars(BSTR value) {
  logCall(callText("put_FlashVars", value));
  flashVars_ = fromBstr(value);
  return S_OK;
}
STDMETHODIMP FlashControl::get_AllowScriptAccess(BSTR* value) {
  logCall(callText("get_AllowScriptAccess"));
  return putText(value, allowScriptAccess_);
}
STDMETHODIMP FlashControl::put_AllowScriptAccess(BSTR value) {
  logCall(callText("put_AllowScriptAccess", value));
  allowScriptAccess_ = fromBstr(value);
  return S_OK;
}
STDMETHODIMP FlashControl::get_MovieData(BSTR* value) {
  logCall(callText("get_MovieData"));
  return putText(value, movieData_);
}
STDMETHODIMP FlashControl::put_MovieData(BSTR value) {
  logCall(callText("put_MovieData", value));
  movieData_ = fromBstr(value);
  return S_OK;
}
STDMETHODIMP FlashControl::get_SeamlessTabbing(VARIANT_BOOL* value) {
  logCall(callText("get_SeamlessTabbing"));
  return putValue(value, variantBool(seamlessTabbing_));
}
STDMETHODIMP FlashControl::put_SeamlessTabbing(VARIANT_BOOL value) {
  logCall(callText("put_SeamlessTabbing", int(value)));
  seamlessTabbing_ = value != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_AllowNetworking(BSTR* value) {
  logCall(callText("get_AllowNetworking"));
  return putText(value, allowNetworking_);
}
STDMETHODIMP FlashControl::put_AllowNetworking(BSTR value) {
  logCall(callText("put_AllowNetworking", value));
  allowNetworking_ = fromBstr(value);
  return S_OK;
}
STDMETHODIMP FlashControl::get_AllowFullScreen(BSTR* value) {
  logCall(callText("get_AllowFullScreen"));
  return putText(value, allowFullScreen_);
}
STDMETHODIMP FlashControl::put_AllowFullScreen(BSTR value) {
  logCall(callText("put_AllowFullScreen", value));
  allowFullScreen_ = fromBstr(value);
  return S_OK;
}

// What the player does not offer: zooming and panning, inline movie objects, profiling and
// the local security switches.
STDMETHODIMP FlashControl::SetZoomRect(long left, long top, long right, long bottom) {
  // The calls below are logged so tests can see them, but they only report E_NOTIMPL.
  logCall(callText("SetZoomRect", left, top, right, bottom));
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::Zoom(int factor) {
  logCall(callText("Zoom", factor));
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::Pan(long x, long y, int mode) {
  logCall(callText("Pan", x, y, mode));
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::get_InlineData(IUnknown** value) {
  logCall(callText("get_InlineData"));
  if (value) *value = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::put_InlineData(IUnknown*) {
  logCall(callText("put_InlineData"));
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::EnforceLocalSecurity() {
  logCall(callText("EnforceLocalSecurity"));
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::DisableLocalSecurity() {
  logCall(callText("DisableLocalSecurity"));
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::get_Profile(VARIANT_BOOL*) {
  logCall(callText("get_Profile"));
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::put_Profile(VARIANT_BOOL value) {
  logCall(callText("put_Profile", int(value)));
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::get_ProfileAddress(BSTR* value) {
  logCall(callText("get_ProfileAddress"));
  if (value) *value = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::put_ProfileAddress(BSTR value) {
  logCall(callText("put_ProfileAddress", value));
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::get_ProfilePort(long*) {
  logCall(callText("get_ProfilePort"));
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::put_ProfilePort(long value) {
  logCall(callText("put_ProfilePort", value));
  return E_NOTIMPL;
}

// ---------------------------------------------------------------------------------------------
// IShockwaveFlash: timeline

long FlashControl::frameCount() const {
  // Counts only the slot-0 movie and gives 0 until it has been parsed.
  SectionGuard locked(lock_);
  const auto it = transfers_.find(0);
  if (it == transfers_.end() || !it->second.parsed) return 0;
  return it->second.movie.frameCount;
}

// Clamps into 0..frames-1; with 10 frames, 12 becomes 9 and -3 becomes 0. Without frames the
// current frame stays unchanged.
void FlashControl::gotoFrame(long frame) {
  const long frames = frameCount();
  if (frames == 0) return;
  frame_ = std::clamp(frame, 0L, frames - 1);
  invalidate();
}

void FlashControl::setPlaying(bool playing) {
  // Playback starts only when frames exist; updateTimer then starts or stops the frame timer to
  // match playing_.
  playing_ = playing && frameCount() > 0;
  updateTimer();
}

// The empty target, "/", "_root" and "_level0" all name the main timeline, compared
// case-insensitively, so "_Root" matches too.
bool FlashControl::isRootTarget(BSTR target) const {
  const std::u16string name = lower(fromBstr(target));
  return name.empty() || name == u"/" || name == u"_root" || name == u"_level0";
}

STDMETHODIMP FlashControl::Play() {
  logCall(callText("Play"));
  playRequested_ = true;
  setPlaying(true);
  return S_OK;
}
STDMETHODIMP FlashControl::Stop() {
  logCall(callText("Stop"));
  playRequested_ = false;
  setPlaying(false);
  return S_OK;
}
// Behaves exactly like Stop.
STDMETHODIMP FlashControl::StopPlay() {
  logCall(callText("StopPlay"));
  playRequested_ = false;
  setPlaying(false);
  return S_OK;
}
// Stepping stops playback without clearing playRequested_; at frame 0 the clamp in gotoFrame keeps
// the frame at 0.
STDMETHODIMP FlashControl::Back() {
  logCall(callText("Back"));
  setPlaying(false);
  gotoFrame(frame_ - 1);
  return S_OK;
}
STDMETHODIMP FlashControl::Forward() {
  logCall(callText("Forward"));
  setPlaying(false);
  gotoFrame(frame_ + 1);
  return S_OK;
}
STDMETHODIMP FlashControl::Rewind() {
  logCall(callText("Rewind"));
  setPlaying(false);
  gotoFrame(0);
  return S_OK;
}
STDMETHODIMP FlashControl::GotoFrame(long frame) {
  logCall(callText("GotoFrame", frame));
  setPlaying(false);
  gotoFrame(frame);
  return S_OK;
}
STDMETHODIMP FlashControl::CurrentFrame(long* frame) {
  logCall(callText("CurrentFrame"));
  return putValue(frame, frame_);
}
STDMETHODIMP FlashControl::IsPlaying(VARIANT_BOOL* playing) {
  logCall(callText("IsPlaying"));
  return putValue(playing, variantBool(playing_));
}
// A parsed movie reports 100; otherwise the share of the declared file length received so far,
// capped at 99. For example 5000 of 20000 bytes gives 25. Without a known length the answer is 0;
// the arithmetic is done in 64 bits so large byte counts do not overflow.
STDMETHODIMP FlashControl::PercentLoaded(long* percent) {
  logCall(callText("PercentLoaded"));
  SectionGuard locked(lock_);
  const auto it = transfers_.find(0);
  long value = 0;
  if (it != transfers_.end()) {
    const Transfer& t = it->second;
    if (t.parsed) {
      value = 100;
    } else if (t.movie.fileLength > 0) {
      value = long(std::min<uint64_t>(99, uint64_t(t.bytes.size()) * 100 / t.movie.fileLength));
    }
  }
  return putValue(percent, value);
}
STDMETHODIMP FlashControl::FrameLoaded(long frame, VARIANT_BOOL* loaded) {
  logCall(callText("FrameLoaded", frame));
  SectionGuard locked(lock_);
  const auto it = transfers_.find(0);
  // Frames are 0-based while framesLoaded is a count, so with framesLoaded 3 only frames 0..2
  // report loaded.
  const bool have = it != transfers_.end() && it->second.parsed && frame >= 0 &&
                    uint32_t(frame) < it->second.movie.framesLoaded;
  return putValue(loaded, variantBool(have));
}
STDMETHODIMP FlashControl::FlashVersion(long* version) {
  logCall(callText("FlashVersion"));
  return putValue(version, reportedVersion_);
}

STDMETHODIMP FlashControl::LoadMovie(int layer, BSTR url) {
  logCall(callText("LoadMovie", layer, url));
  if (layer < 0) return E_INVALIDARG;
  // A relative URL names a file beside the current movie.
  const std::u16string target = resolveUrl(fromBstr(url));
  // Only layer 0 replaces the Movie property; other layers load into their own transfer slot.
  if (layer == 0) movieUrl_ = target;
  startLoad(layer, target);
  return S_OK;
}

STDMETHODIMP FlashControl::TGotoFrame(BSTR target, long frame) {
  logCall(callText("TGotoFrame", target, frame));
  // Unlike GotoFrame, an out-of-range frame fails here instead of being clamped.
  if (!isRootTarget(target) || frame < 0 || frame >= frameCount()) return E_FAIL;
  setPlaying(false);
  gotoFrame(frame);
  return S_OK;
}
STDMETHODIMP FlashControl::TGotoLabel(BSTR target, BSTR label) {
  logCall(callText("TGotoLabel", target, label));
  if (!isRootTarget(target)) return E_FAIL;
  const std::u16string wanted = fromBstr(label);
  long frame = -1;
  {
    SectionGuard locked(lock_);
    const auto it = transfers_.find(0);
    if (it != transfers_.end() && it->second.parsed) {
      // Labels are stored as UTF-8, so the wanted name is converted and compared exactly,
      // including case.
      const auto utf8 = utf16ToUtf8(wanted);
      const auto& labels = it->second.movie.frameLabels;
      if (const auto l = labels.find(utf8); l != labels.end()) frame = long(l->second);
    }
  }
  if (frame < 0) return E_FAIL;
  setPlaying(false);
  gotoFrame(frame);
  return S_OK;
}
STDMETHODIMP FlashControl::TCurrentFrame(BSTR target, long* frame) {
  logCall(callText("TCurrentFrame", target));
  if (!isRootTarget(target)) return E_FAIL;
  return putValue(frame, frame_);
}
STDMETHODIMP FlashControl::TCurrentLabel(BSTR target, BSTR* label) {
  logCall(callText("TCurrentLabel", target));
  if (!isRootTarget(target)) return E_FAIL;
  std::string best;
  uint32_t bestFrame = 0;
  {
    SectionGuard locked(lock_);
    const auto it = transfers_.find(0);
    if (it != transfers_.end() && it->second.parsed) {
      for (const auto& [name, at] : it->second.movie.frameLabels) {
        // Picks the label on the latest frame not after the current one; on equal frames the one
        // met later in iteration wins. With labels a at 0 and b at 5, frame 7 gives "b" and frame
        // 3 gives "a"; no match gives an empty string.
        if (at <= uint32_t(frame_) && (best.empty() || at >= bestFrame)) {
          best = name;
          bestFrame = at;
        }
      }
    }
  }
  return putText(label, utf8ToUtf16(best).value_or(u""));
}
STDMETHODIMP FlashControl::TPlay(BSTR target) {
  logCall(callText("TPlay", target));
  if (!isRootTarget(target)) return E_FAIL;
  playRequested_ = true;
  setPlaying(true);
  return S_OK;
}
STDMETHODIMP FlashControl::TStopPlay(BSTR target) {
  logCall(callText("TStopPlay", target));
  if (!isRootTarget(target)) return E_FAIL;
  playRequested_ = false;
  setPlaying(false);
  return S_OK;
}
STDMETHODIMP FlashControl::TCallFrame(BSTR target, int frame) {
  logCall(callText("TCallFrame", target, frame));
  // The frame's actions would run here; the frame must exist.
  return isRootTarget(target) && frame >= 0 && frame < frameCount() ? S_OK : E_FAIL;
}
STDMETHODIMP FlashControl::TCallLabel(BSTR target, BSTR label) {
  logCall(callText("TCallLabel", target, label));
  if (!isRootTarget(target)) return E_FAIL;
  SectionGuard locked(lock_);
  const auto it = transfers_.find(0);
  if (it == transfers_.end() || !it->second.parsed) return E_FAIL;
  // Succeeds only when the label exists; the lock is held until the return.
  return it->second.movie.frameLabels.count(utf16ToUtf8(fromBstr(label))) ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------------------------
// IShockwaveFlash: variables, properties and external calls

STDMETHODIMP FlashControl::SetVariable(BSTR name, BSTR value) {
  logCall(callText("SetVariable", name, value));
  // An empty name is rejected, while an empty value is stored as given.
  if (fromBstr(name).empty()) return E_INVALIDARG;
  SectionGuard locked(lock_);
  variables_[fromBstr(name)] = fromBstr(value);
  return S_OK;
}

STDMETHODIMP FlashControl::GetVariable(BSTR name, BSTR* value) {
  logCall(callText("GetVariable", name));
  if (!value) return E_POINTER;
  *value = nullptr;
  const std::u16string key = fromBstr(name);
  if (key == u"$version") {
    // Each part is one byte of reportedVersion_; for example 0x0A0100 reads as "WIN 10,1,0,0".
    // Bits above 23 are ignored.
    const long major = (reportedVersion_ >> 16) & 0xFF, minor = (reportedVersion_ >> 8) & 0xFF,
               build = reportedVersion_ & 0xFF;
    return putText(value, u"WIN " + toDecimal(major) + u"," + toDecimal(minor) + u"," +
                              toDecimal(build) + u",0");
  }
  SectionGuard locked(lock_);
  const auto it = variables_.find(key);
  if (it == variables_.end()) return E_FAIL;  // undefined in the movie
  return putText(value, it->second);
}

// Properties by index as the timeline-property calls number them.
STDMETHODIMP FlashControl::TSetProperty(BSTR target, int property, BSTR value) {
  logCall(callText("TSetProperty", target, property, value));
  // Property indexes run from 0 to 21; values are keyed by lower-cased target and index, so
  // "_ROOT" and "_root" share one entry.
  if (property < 0 || property > 21) return E_INVALIDARG;
  SectionGuard locked(lock_);
  properties_[{lower(fromBstr(target)), property}] = fromBstr(value);
  return S_OK;
}

STDMETHODIMP FlashControl::TGetProperty(BSTR target, int property, BSTR* value) {
  logCall(callText("TGetProperty", target, property));
  if (!value) return E_POINTER;
  *value = nullptr;
  std::u16string text;
  const HRESULT hr = propertyText(target, property, text);
  return FAILED(hr) ? hr : putText(value, text);
}

// A stored value wins for any target; otherwise only the main timeline has defaults, and other
// targets fail with E_FAIL.
HRESULT FlashControl::propertyText(BSTR target, int property, std::u16string& text) {
  if (property < 0 || property > 21) return E_INVALIDARG;
  {
    SectionGuard locked(lock_);
    const auto it = properties_.find({lower(fromBstr(target)), property});
    if (it != properties_.end()) {
      text = it->second;
      return S_OK;
    }
  }
  if (!isRootTarget(target)) return E_FAIL;
  switch (property) {
    case 4:  // _currentframe, 1-based
      // With frame_ 0 and a loaded movie this gives "1"; without frames it gives "0".
      text = toDecimal(frameCount() ? frame_ + 1 : 0);
      break;
    case 5:  // _totalframes
      text = toDecimal(frameCount());
      break;
    case 12: {  // _framesloaded
      SectionGuard locked(lock_);
      const auto it = transfers_.find(0);
      text = toDecimal(it != transfers_.end() && it->second.parsed ? it->second.movie.framesLoaded
                                                                   : 0);
      break;
    }
    case 11:  // _target
      text = u"/";
      break;
    case 15:  // _url
      text = movieUrl_;
      break;
    case 2:  // _xscale
    case 3:  // _yscale
    case 6:  // _alpha
      text = u"100";
      break;
    case 7:  // _visible
      text = u"1";
      break;
    default:
      text = u"0";
      break;
  }
  return S_OK;
}

STDMETHODIMP FlashControl::TSetPropertyNum(BSTR target, int property, double value) {
  logCall(callText("TSetPropertyNum", target, property, value));
  if (property < 0 || property > 21) return E_INVALIDARG;
  SectionGuard locked(lock_);
  // Stored as text through argText, so TGetProperty on the same index returns, for example, "2.5".
  properties_[{lower(fromBstr(target)), property}] = argText(value);
  return S_OK;
}

STDMETHODIMP FlashControl::TGetPropertyNum(BSTR target, int property, double* value) {
  logCall(callText("TGetPropertyNum", target, property));
  return propertyNumber(target, property, value);
}

STDMETHODIMP FlashControl::TGetPropertyAsNumber(BSTR target, int property, double* value) {
  logCall(callText("TGetPropertyAsNumber", target, property));
  return propertyNumber(target, property, value);
}

HRESULT FlashControl::propertyNumber(BSTR target, int property, double* value) {
  if (!value) return E_POINTER;
  std::u16string text;
  const HRESULT hr = propertyText(target, property, text);
  if (FAILED(hr)) return hr;
  *value = std::strtod(std::string(text.begin(), text.end()).c_str(), nullptr);
  return S_OK;
}

// Returns callFunctionAnswer_ whatever the request says.
STDMETHODIMP FlashControl::CallFunction(BSTR request, BSTR* response) {
  logCall(callText("CallFunction", request));
  // The movie's answer; without a script engine it is what the test interface set.
  return putText(response, callFunctionAnswer_);
}

STDMETHODIMP FlashControl::SetReturnValue(BSTR value) {
  logCall(callText("SetReturnValue", value));
  // Kept for RaiseFlashCall, which returns it as the reply.
  returnValue_ = fromBstr(value);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IPlayerTest

STDMETHODIMP FlashControl::RaiseFlashCall(BSTR request, BSTR* reply) {
  // Cleared first so the reply is empty unless a sink calls SetReturnValue while handling the
  // event. The request BSTR is passed to sinks as it is and stays owned by the caller; the test
  // methods below do not log themselves.
  returnValue_.clear();
  VARIANT arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = request;
  fireEvent(kDispidFlashCall, &arg, 1);
  return reply ? putText(reply, returnValue_) : S_OK;
}

STDMETHODIMP FlashControl::RaiseFSCommand(BSTR command, BSTR args) {
  VARIANT params[2];
  // Sinks thus receive the command first and its arguments second.
  params[0].vt = VT_BSTR;  // arguments in reverse order
  params[0].bstrVal = args;
  params[1].vt = VT_BSTR;
  params[1].bstrVal = command;
  fireEvent(kDispidFSCommand, params, 2);
  return S_OK;
}

STDMETHODIMP FlashControl::RaiseProgress(long percentDone) {
  fireProgress(percentDone);
  return S_OK;
}

STDMETHODIMP FlashControl::RaiseReadyStateChange(long newState) {
  fireReadyState(newState);
  return S_OK;
}

STDMETHODIMP FlashControl::SetReportedVersion(long version) {
  reportedVersion_ = version;
  return S_OK;
}

STDMETHODIMP FlashControl::SetCallFunctionAnswer(BSTR answer) {
  callFunctionAnswer_ = fromBstr(answer);
  return S_OK;
}

// Counts entries currently held, which never exceeds kLogLimit because logCall trims first.
STDMETHODIMP FlashControl::GetCallCount(long* count) {
  SectionGuard locked(lock_);
  return putValue(count, long(log_.size()));
}

// Index 0 is the oldest entry still held; indexes shift whenever logCall trims.
STDMETHODIMP FlashControl::GetCall(long index, BSTR* text) {
  SectionGuard locked(lock_);
  if (index < 0 || size_t(index) >= log_.size()) return E_INVALIDARG;
  return putText(text, log_[index]);
}

STDMETHODIMP FlashControl::ClearCallLog() {
  SectionGuard locked(lock_);
  log_.clear();
  return S_OK;
}

STDMETHODIMP FlashControl::GetMovieInfo(PlayerMovieInfo* info) {
  if (!info) return E_POINTER;
  SectionGuard locked(lock_);
  *info = PlayerMovieInfo{readyState_, 0, 0, 0, 0, 0, 0, 0, -1, 0, kFetchNone};
  const auto it = transfers_.find(0);
  if (it == transfers_.end()) return S_OK;
  const Transfer& t = it->second;
  info->bytesLoaded = long(t.bytes.size());
  // An empty URL means nothing was requested; a failure is checked before the active flag.
  info->loadState = t.url.empty() ? kFetchNone
                    : t.failed    ? kFetchFailed
                    : t.active    ? kFetchLoading
                                  : kFetchDone;
  if (!t.parsed) return S_OK;
  const SwfMovie& m = t.movie;
  info->swfVersion = m.version;
  info->compressed = m.compressed;
  // The stage size is reported in twips, the difference of the movie's frame bounds.
  info->widthTwips = m.xMax - m.xMin;
  info->heightTwips = m.yMax - m.yMin;
  info->frameRate = m.frameRate;
  info->frameCount = m.frameCount;
  info->framesLoaded = long(m.framesLoaded);
  info->backgroundColor = m.backgroundColor ? long(*m.backgroundColor) : -1;
  return S_OK;
}

STDMETHODIMP FlashControl::LoadLibraryThroughImports(const char* name, HMODULE* module) {
  if (!module) return E_POINTER;
  *module = LoadLibraryA(name);
  // On failure the Win32 error is returned as an HRESULT and *module stays null.
  return *module ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

STDMETHODIMP FlashControl::GetModuleHandleThroughImports(const char* name, HMODULE* module) {
  if (!module) return E_POINTER;
  *module = GetModuleHandleA(name);
  return *module ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

STDMETHODIMP FlashControl::FetchResource(BSTR url) {
  // Uses a slot of its own so a fetch does not disturb the movie in slot 0; results are read
  // through GetFetchedResource.
  startLoad(kFetchSlot, resolveUrl(fromBstr(url)));
  return S_OK;
}

STDMETHODIMP FlashControl::GetFetchedResource(long* state, BSTR* bytes) {
  if (!state || !bytes) return E_POINTER;
  SectionGuard locked(lock_);
  *bytes = nullptr;
  const auto it = transfers_.find(kFetchSlot);
  if (it == transfers_.end()) {
    *state = kFetchNone;
    return S_OK;
  }
  const Transfer& t = it->second;
  *state = t.failed ? kFetchFailed : t.active ? kFetchLoading : kFetchDone;
  // The raw bytes go out as a byte-length BSTR, and only once the fetch is done; otherwise *bytes
  // stays null.
  if (*state == kFetchDone) {
    *bytes =
        SysAllocStringByteLen(reinterpret_cast<const char*>(t.bytes.data()), UINT(t.bytes.size()));
  }
  return S_OK;
}

STDMETHODIMP FlashControl::SetMenuPopups(BOOL enabled) {
  // Only stored here.
  menuPopups_ = enabled != FALSE;
  return S_OK;
}

STDMETHODIMP FlashControl::SetAcceleratorKey(UINT virtualKey) {
  acceleratorKey_ = virtualKey;
  return S_OK;
}

// FlashVars become variables of the movie when it starts.
void FlashControl::applyFlashVars() {
  // Splits on '&' and then on the first '='; for example "a=1&b=x%20y&c" sets a to "1", b to "x y"
  // and c to "". Empty pairs and pairs starting with '=' are skipped.
  const std::u16string& vars = flashVars_;
  auto& into = variables_;
  size_t start = 0;
  // Using <= lets the last segment, including an empty one after a trailing '&', be visited once
  // before start passes the end.
  while (start <= vars.size()) {
    size_t end = vars.find(u'&', start);
    if (end == std::u16string::npos) end = vars.size();
    const std::u16string_view pair(vars.data() + start, end - start);
    const size_t eq = pair.find(u'=');
    // A pair without '=' has eq at npos, so its whole text becomes the name with an empty value.
    if (!pair.empty() && eq != 0) {
      const auto name = urlDecode(pair.substr(0, eq));
      into[name] = eq == std::u16string_view::npos ? u"" : urlDecode(pair.substr(eq + 1));
    }
    start = end + 1;
  }
}

}  // namespace nxr::player
