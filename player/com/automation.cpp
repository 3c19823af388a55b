// IShockwaveFlash: each method logs its call and hands the work to the member that owns it.
#include <cstdlib>

#include "base/text.h"
#include "control.h"

namespace nxr::player {
namespace {

VARIANT_BOOL variantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

template <typename T, typename U>
HRESULT putValue(T* out, U value) {
  if (!out) return E_POINTER;
  *out = T(value);
  return S_OK;
}

bool isRootTarget(BSTR target) {
  const std::u16string name = lowerCase(fromBstr(target));
  return name.empty() || name == u"/" || name == u"_root" || name == u"_level0";
}

// Timeline properties by index as the timeline-property calls number them.
constexpr int kLastProperty = 21;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings

STDMETHODIMP FlashControl::get_ReadyState(long* state) {
  logCall(callText("get_ReadyState"));
  return putValue(state, readyState_);
}
STDMETHODIMP FlashControl::get_TotalFrames(long* frames) {
  logCall(callText("get_TotalFrames"));
  return putValue(frames, levels_.frameCount());
}
STDMETHODIMP FlashControl::get_Playing(VARIANT_BOOL* playing) {
  logCall(callText("get_Playing"));
  return putValue(playing, variantBool(playhead_.playing()));
}
STDMETHODIMP FlashControl::put_Playing(VARIANT_BOOL playing) {
  logCall(callText("put_Playing", int(playing)));
  requestPlay(playing != VARIANT_FALSE);
  return S_OK;
}
STDMETHODIMP FlashControl::get_Quality(int* quality) {
  logCall(callText("get_Quality"));
  return putValue(quality, properties_.quality);
}
STDMETHODIMP FlashControl::put_Quality(int quality) {
  logCall(callText("put_Quality", quality));
  properties_.quality = quality;
  return S_OK;
}
STDMETHODIMP FlashControl::get_ScaleMode(int* mode) {
  logCall(callText("get_ScaleMode"));
  return putValue(mode, properties_.scaleMode);
}
STDMETHODIMP FlashControl::put_ScaleMode(int mode) {
  logCall(callText("put_ScaleMode", mode));
  if (!properties_.setScaleMode(mode)) return E_INVALIDARG;
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_AlignMode(int* mode) {
  logCall(callText("get_AlignMode"));
  return putValue(mode, properties_.alignMode);
}
STDMETHODIMP FlashControl::put_AlignMode(int mode) {
  logCall(callText("put_AlignMode", mode));
  properties_.alignMode = mode & 0xF;
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_BackgroundColor(long* color) {
  logCall(callText("get_BackgroundColor"));
  return putValue(color, long(properties_.stageColor(levels_.backgroundColor())));
}
STDMETHODIMP FlashControl::put_BackgroundColor(long color) {
  logCall(callText("put_BackgroundColor", color));
  properties_.backgroundColor = color < 0 ? -1 : (color & 0xFFFFFF);
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_Loop(VARIANT_BOOL* loop) {
  logCall(callText("get_Loop"));
  return putValue(loop, variantBool(properties_.loop));
}
STDMETHODIMP FlashControl::put_Loop(VARIANT_BOOL loop) {
  logCall(callText("put_Loop", int(loop)));
  properties_.loop = loop != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_Movie(BSTR* url) {
  logCall(callText("get_Movie"));
  return putBstr(url, properties_.movieUrl);
}
STDMETHODIMP FlashControl::put_Movie(BSTR url) {
  logCall(callText("put_Movie", url));
  properties_.movieUrl = fromBstr(url);
  startLoad(0, properties_.movieUrl);
  return S_OK;
}
STDMETHODIMP FlashControl::get_FrameNum(long* frame) {
  logCall(callText("get_FrameNum"));
  return putValue(frame, playhead_.frame());
}
STDMETHODIMP FlashControl::put_FrameNum(long frame) {
  logCall(callText("put_FrameNum", frame));
  gotoFrame(frame);
  return S_OK;
}
STDMETHODIMP FlashControl::get_WMode(BSTR* mode) {
  logCall(callText("get_WMode"));
  return putBstr(mode, properties_.wmode);
}
STDMETHODIMP FlashControl::put_WMode(BSTR mode) {
  logCall(callText("put_WMode", mode));
  properties_.wmode = fromBstr(mode);
  return S_OK;
}
STDMETHODIMP FlashControl::get_SAlign(BSTR* align) {
  logCall(callText("get_SAlign"));
  return putBstr(align, properties_.salign());
}
STDMETHODIMP FlashControl::put_SAlign(BSTR align) {
  logCall(callText("put_SAlign", align));
  properties_.setSAlign(fromBstr(align));
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_Menu(VARIANT_BOOL* menu) {
  logCall(callText("get_Menu"));
  return putValue(menu, variantBool(properties_.menu));
}
STDMETHODIMP FlashControl::put_Menu(VARIANT_BOOL menu) {
  logCall(callText("put_Menu", int(menu)));
  properties_.menu = menu != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_Base(BSTR* base) {
  logCall(callText("get_Base"));
  return putBstr(base, properties_.base);
}
STDMETHODIMP FlashControl::put_Base(BSTR base) {
  logCall(callText("put_Base", base));
  properties_.base = fromBstr(base);
  return S_OK;
}
STDMETHODIMP FlashControl::get_Scale(BSTR* scale) {
  logCall(callText("get_Scale"));
  return putBstr(scale, properties_.scale());
}
STDMETHODIMP FlashControl::put_Scale(BSTR scale) {
  logCall(callText("put_Scale", scale));
  if (!properties_.setScale(fromBstr(scale))) return E_INVALIDARG;
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_DeviceFont(VARIANT_BOOL* deviceFont) {
  logCall(callText("get_DeviceFont"));
  return putValue(deviceFont, variantBool(properties_.deviceFont));
}
STDMETHODIMP FlashControl::put_DeviceFont(VARIANT_BOOL deviceFont) {
  logCall(callText("put_DeviceFont", int(deviceFont)));
  properties_.deviceFont = deviceFont != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_EmbedMovie(VARIANT_BOOL* embed) {
  logCall(callText("get_EmbedMovie"));
  return putValue(embed, variantBool(properties_.embedMovie));
}
STDMETHODIMP FlashControl::put_EmbedMovie(VARIANT_BOOL embed) {
  logCall(callText("put_EmbedMovie", int(embed)));
  properties_.embedMovie = embed != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_BGColor(BSTR* color) {
  logCall(callText("get_BGColor"));
  return putBstr(color, properties_.bgColor());
}
STDMETHODIMP FlashControl::put_BGColor(BSTR color) {
  logCall(callText("put_BGColor", color));
  if (!properties_.setBgColor(fromBstr(color))) return E_INVALIDARG;
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_Quality2(BSTR* quality) {
  logCall(callText("get_Quality2"));
  return putBstr(quality, properties_.quality2);
}
STDMETHODIMP FlashControl::put_Quality2(BSTR quality) {
  logCall(callText("put_Quality2", quality));
  properties_.quality2 = fromBstr(quality);
  return S_OK;
}
STDMETHODIMP FlashControl::get_SWRemote(BSTR* value) {
  logCall(callText("get_SWRemote"));
  return putBstr(value, properties_.swRemote);
}
STDMETHODIMP FlashControl::put_SWRemote(BSTR value) {
  logCall(callText("put_SWRemote", value));
  properties_.swRemote = fromBstr(value);
  return S_OK;
}
STDMETHODIMP FlashControl::get_FlashVars(BSTR* value) {
  logCall(callText("get_FlashVars"));
  return putBstr(value, properties_.flashVars);
}
STDMETHODIMP FlashControl::put_FlashVars(BSTR value) {
  logCall(callText("put_FlashVars", value));
  properties_.flashVars = fromBstr(value);
  return S_OK;
}
STDMETHODIMP FlashControl::get_AllowScriptAccess(BSTR* value) {
  logCall(callText("get_AllowScriptAccess"));
  return putBstr(value, properties_.allowScriptAccess);
}
STDMETHODIMP FlashControl::put_AllowScriptAccess(BSTR value) {
  logCall(callText("put_AllowScriptAccess", value));
  properties_.allowScriptAccess = fromBstr(value);
  return S_OK;
}
STDMETHODIMP FlashControl::get_MovieData(BSTR* value) {
  logCall(callText("get_MovieData"));
  return putBstr(value, properties_.movieData);
}
STDMETHODIMP FlashControl::put_MovieData(BSTR value) {
  logCall(callText("put_MovieData", value));
  properties_.movieData = fromBstr(value);
  return S_OK;
}
STDMETHODIMP FlashControl::get_SeamlessTabbing(VARIANT_BOOL* value) {
  logCall(callText("get_SeamlessTabbing"));
  return putValue(value, variantBool(properties_.seamlessTabbing));
}
STDMETHODIMP FlashControl::put_SeamlessTabbing(VARIANT_BOOL value) {
  logCall(callText("put_SeamlessTabbing", int(value)));
  properties_.seamlessTabbing = value != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_AllowNetworking(BSTR* value) {
  logCall(callText("get_AllowNetworking"));
  return putBstr(value, properties_.allowNetworking);
}
STDMETHODIMP FlashControl::put_AllowNetworking(BSTR value) {
  logCall(callText("put_AllowNetworking", value));
  properties_.allowNetworking = fromBstr(value);
  return S_OK;
}
STDMETHODIMP FlashControl::get_AllowFullScreen(BSTR* value) {
  logCall(callText("get_AllowFullScreen"));
  return putBstr(value, properties_.allowFullScreen);
}
STDMETHODIMP FlashControl::put_AllowFullScreen(BSTR value) {
  logCall(callText("put_AllowFullScreen", value));
  properties_.allowFullScreen = fromBstr(value);
  return S_OK;
}

// What the player does not offer: zooming and panning, inline movie objects, profiling and
// the local security switches.
STDMETHODIMP FlashControl::SetZoomRect(long left, long top, long right, long bottom) {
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
// Timeline

void FlashControl::gotoFrame(long frame) {
  if (playhead_.seek(frame, levels_.frameCount())) invalidate();
}

void FlashControl::setPlaying(bool playing) {
  playhead_.setPlaying(playing, levels_.frameCount());
  updateTimer();
}

void FlashControl::requestPlay(bool play) {
  playhead_.request(play, levels_.frameCount());
  updateTimer();
}

void FlashControl::updateTimer() {
  const bool wanted = playhead_.playing() && levels_.frameCount() > 1;
  owner_.setFrameTimer(wanted ? frameInterval(levels_.frameRate()) : 0);
}

STDMETHODIMP FlashControl::Play() {
  logCall(callText("Play"));
  requestPlay(true);
  return S_OK;
}
STDMETHODIMP FlashControl::Stop() {
  logCall(callText("Stop"));
  requestPlay(false);
  return S_OK;
}
STDMETHODIMP FlashControl::StopPlay() {
  logCall(callText("StopPlay"));
  requestPlay(false);
  return S_OK;
}
STDMETHODIMP FlashControl::Back() {
  logCall(callText("Back"));
  setPlaying(false);
  gotoFrame(playhead_.frame() - 1);
  return S_OK;
}
STDMETHODIMP FlashControl::Forward() {
  logCall(callText("Forward"));
  setPlaying(false);
  gotoFrame(playhead_.frame() + 1);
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
  return putValue(frame, playhead_.frame());
}
STDMETHODIMP FlashControl::IsPlaying(VARIANT_BOOL* playing) {
  logCall(callText("IsPlaying"));
  return putValue(playing, variantBool(playhead_.playing()));
}
STDMETHODIMP FlashControl::PercentLoaded(long* percent) {
  logCall(callText("PercentLoaded"));
  return putValue(percent, levels_.percentLoaded());
}
STDMETHODIMP FlashControl::FrameLoaded(long frame, VARIANT_BOOL* loaded) {
  logCall(callText("FrameLoaded", frame));
  return putValue(loaded, variantBool(frame >= 0 && frame < levels_.framesLoaded()));
}
STDMETHODIMP FlashControl::FlashVersion(long* version) {
  logCall(callText("FlashVersion"));
  return putValue(version, properties_.reportedVersion);
}

STDMETHODIMP FlashControl::LoadMovie(int layer, BSTR url) {
  logCall(callText("LoadMovie", layer, url));
  if (layer < 0) return E_INVALIDARG;
  const std::u16string target = resolveUrl(properties_.movieUrl, fromBstr(url));
  if (layer == 0) properties_.movieUrl = target;
  startLoad(layer, target);
  return S_OK;
}

STDMETHODIMP FlashControl::TGotoFrame(BSTR target, long frame) {
  logCall(callText("TGotoFrame", target, frame));
  if (!isRootTarget(target) || frame < 0 || frame >= levels_.frameCount()) return E_FAIL;
  setPlaying(false);
  gotoFrame(frame);
  return S_OK;
}
STDMETHODIMP FlashControl::TGotoLabel(BSTR target, BSTR label) {
  logCall(callText("TGotoLabel", target, label));
  if (!isRootTarget(target)) return E_FAIL;
  const long frame = levels_.labelFrame(fromBstr(label));
  if (frame < 0) return E_FAIL;
  setPlaying(false);
  gotoFrame(frame);
  return S_OK;
}
STDMETHODIMP FlashControl::TCurrentFrame(BSTR target, long* frame) {
  logCall(callText("TCurrentFrame", target));
  if (!isRootTarget(target)) return E_FAIL;
  return putValue(frame, playhead_.frame());
}
STDMETHODIMP FlashControl::TCurrentLabel(BSTR target, BSTR* label) {
  logCall(callText("TCurrentLabel", target));
  if (!isRootTarget(target)) return E_FAIL;
  return putBstr(label, levels_.labelAt(playhead_.frame()));
}
STDMETHODIMP FlashControl::TPlay(BSTR target) {
  logCall(callText("TPlay", target));
  if (!isRootTarget(target)) return E_FAIL;
  requestPlay(true);
  return S_OK;
}
STDMETHODIMP FlashControl::TStopPlay(BSTR target) {
  logCall(callText("TStopPlay", target));
  if (!isRootTarget(target)) return E_FAIL;
  requestPlay(false);
  return S_OK;
}
STDMETHODIMP FlashControl::TCallFrame(BSTR target, int frame) {
  logCall(callText("TCallFrame", target, frame));
  // The frame's actions would run here; the frame must exist.
  return isRootTarget(target) && frame >= 0 && frame < levels_.frameCount() ? S_OK : E_FAIL;
}
STDMETHODIMP FlashControl::TCallLabel(BSTR target, BSTR label) {
  logCall(callText("TCallLabel", target, label));
  if (!isRootTarget(target)) return E_FAIL;
  return levels_.labelFrame(fromBstr(label)) >= 0 ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Variables, timeline properties and external calls

STDMETHODIMP FlashControl::SetVariable(BSTR name, BSTR value) {
  logCall(callText("SetVariable", name, value));
  if (fromBstr(name).empty()) return E_INVALIDARG;
  variables_.set(fromBstr(name), fromBstr(value));
  return S_OK;
}

STDMETHODIMP FlashControl::GetVariable(BSTR name, BSTR* value) {
  logCall(callText("GetVariable", name));
  if (!value) return E_POINTER;
  *value = nullptr;
  const std::u16string key = fromBstr(name);
  if (key == u"$version") return putBstr(value, properties_.versionText());
  const auto found = variables_.get(key);
  if (!found) return E_FAIL;  // undefined in the movie
  return putBstr(value, *found);
}

STDMETHODIMP FlashControl::TSetProperty(BSTR target, int property, BSTR value) {
  logCall(callText("TSetProperty", target, property, value));
  if (property < 0 || property > kLastProperty) return E_INVALIDARG;
  variables_.setProperty(fromBstr(target), property, fromBstr(value));
  return S_OK;
}

STDMETHODIMP FlashControl::TGetProperty(BSTR target, int property, BSTR* value) {
  logCall(callText("TGetProperty", target, property));
  if (!value) return E_POINTER;
  *value = nullptr;
  std::u16string text;
  const HRESULT hr = propertyText(target, property, text);
  return FAILED(hr) ? hr : putBstr(value, text);
}

HRESULT FlashControl::propertyText(BSTR target, int property, std::u16string& text) {
  if (property < 0 || property > kLastProperty) return E_INVALIDARG;
  if (auto set = variables_.property(fromBstr(target), property)) {
    text = std::move(*set);
    return S_OK;
  }
  if (!isRootTarget(target)) return E_FAIL;
  const long frames = levels_.frameCount();
  switch (property) {
    case 4:  // _currentframe, 1-based
      text = toDecimal(frames ? playhead_.frame() + 1 : 0);
      break;
    case 5:  // _totalframes
      text = toDecimal(frames);
      break;
    case 12:  // _framesloaded
      text = toDecimal(levels_.framesLoaded());
      break;
    case 11:  // _target
      text = u"/";
      break;
    case 15:  // _url
      text = properties_.movieUrl;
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
  if (property < 0 || property > kLastProperty) return E_INVALIDARG;
  variables_.setProperty(fromBstr(target), property, argText(value));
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

STDMETHODIMP FlashControl::CallFunction(BSTR request, BSTR* response) {
  logCall(callText("CallFunction", request));
  // The movie's answer; without a script engine it is what the test interface set.
  return putBstr(response, callFunctionAnswer_);
}

STDMETHODIMP FlashControl::SetReturnValue(BSTR value) {
  logCall(callText("SetReturnValue", value));
  returnValue_ = fromBstr(value);
  return S_OK;
}

}  // namespace nxr::player
