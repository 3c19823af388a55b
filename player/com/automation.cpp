// IShockwaveFlash: each method logs its call and hands the work to the member that owns it.
#include <cstdlib>
#include <functional>

#include "base/text.h"
#include "control.h"

namespace nxr::player {
namespace {

// COM booleans are VARIANT_TRUE (all bits set, -1) or VARIANT_FALSE (0), not 1 and 0. Every
// boolean getter here converts through this before handing the value to putValue.
VARIANT_BOOL variantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Converts the value to the out type, so get_Playing's VARIANT_BOOL or get_TotalFrames' long is
// written as is. A null out pointer gives E_POINTER and nothing is written.
template <typename T, typename U>
HRESULT putValue(T* out, U value) {
  if (!out) return E_POINTER;
  *out = T(value);
  return S_OK;
}

// The string setters that only store text use this: the BSTR is converted inside guarded and the
// result replaces the field. Nothing is redrawn, unlike put_SAlign, put_Scale and put_BGColor.
HRESULT assign(std::u16string& to, BSTR from) noexcept {
  return guarded([&] {
    to = fromBstr(from);
    return S_OK;
  });
}

// Lowercasing first makes "_ROOT" or "_Level0" match too. An empty target also counts as the main
// timeline, but "_level1" or "/a" do not. The target "_Level0" becomes "_level0" and is true.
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
  logCall("get_ReadyState");
  return putValue(state, readyState_);
}
STDMETHODIMP FlashControl::get_TotalFrames(long* frames) {
  logCall("get_TotalFrames");
  return putValue(frames, frameCount());
}
STDMETHODIMP FlashControl::get_Playing(VARIANT_BOOL* playing) {
  logCall("get_Playing");
  return putValue(playing, variantBool(playhead_.playing()));
}
STDMETHODIMP FlashControl::put_Playing(VARIANT_BOOL playing) {
  logCall("put_Playing", int(playing));
  // Any nonzero VARIANT_BOOL means play, so a caller passing 1 instead of VARIANT_TRUE still
  // starts playback.
  requestPlay(playing != VARIANT_FALSE);
  return S_OK;
}
STDMETHODIMP FlashControl::get_Quality(int* quality) {
  logCall("get_Quality");
  return putValue(quality, properties_.quality);
}
STDMETHODIMP FlashControl::put_Quality(int quality) {
  logCall("put_Quality", quality);
  properties_.quality = quality;
  return S_OK;
}
STDMETHODIMP FlashControl::get_ScaleMode(int* mode) {
  logCall("get_ScaleMode");
  return putValue(mode, properties_.scaleMode);
}
STDMETHODIMP FlashControl::put_ScaleMode(int mode) {
  logCall("put_ScaleMode", mode);
  // properties_ decides which modes are valid. On a rejected mode the call returns before
  // invalidate, so nothing is redrawn and the old mode stays.
  if (!properties_.setScaleMode(mode)) return E_INVALIDARG;
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_AlignMode(int* mode) {
  logCall("get_AlignMode");
  return putValue(mode, properties_.alignMode);
}
STDMETHODIMP FlashControl::put_AlignMode(int mode) {
  logCall("put_AlignMode", mode);
  // Only the low four bits are kept: 0x13 is stored as 3.
  properties_.alignMode = mode & 0xF;
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_BackgroundColor(long* color) {
  logCall("get_BackgroundColor");
  // The stored background setting is not returned directly; stageColor also gets the loaded
  // movie's background color to choose from.
  return putValue(color, long(properties_.stageColor(levels_.backgroundColor())));
}
STDMETHODIMP FlashControl::put_BackgroundColor(long color) {
  logCall("put_BackgroundColor", color);
  // Every negative value is stored as -1. Other values keep only their low 24 bits, so 0x12FF8800
  // becomes 0xFF8800.
  properties_.backgroundColor = color < 0 ? -1 : (color & 0xFFFFFF);
  invalidate();
  return S_OK;
}
STDMETHODIMP FlashControl::get_Loop(VARIANT_BOOL* loop) {
  logCall("get_Loop");
  return putValue(loop, variantBool(properties_.loop));
}
STDMETHODIMP FlashControl::put_Loop(VARIANT_BOOL loop) {
  logCall("put_Loop", int(loop));
  properties_.loop = loop != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_Movie(BSTR* url) {
  logCall("get_Movie");
  return putBstr(url, properties_.movieUrl);
}
STDMETHODIMP FlashControl::put_Movie(BSTR url) {
  logCall("put_Movie", url);
  // The URL is stored before the load starts at level 0, so get_Movie reports the new URL even
  // while it loads.
  return guarded([&] {
    properties_.movieUrl = fromBstr(url);
    startLoad(0, properties_.movieUrl);
    return S_OK;
  });
}
STDMETHODIMP FlashControl::get_FrameNum(long* frame) {
  logCall("get_FrameNum");
  return putValue(frame, playhead_.frame());
}
STDMETHODIMP FlashControl::put_FrameNum(long frame) {
  logCall("put_FrameNum", frame);
  // Unlike GotoFrame, this moves the playhead without stopping playback.
  gotoFrame(frame);
  return S_OK;
}
STDMETHODIMP FlashControl::get_WMode(BSTR* mode) {
  logCall("get_WMode");
  return putBstr(mode, properties_.wmode);
}
STDMETHODIMP FlashControl::put_WMode(BSTR mode) {
  logCall("put_WMode", mode);
  return assign(properties_.wmode, mode);
}
STDMETHODIMP FlashControl::get_SAlign(BSTR* align) {
  logCall("get_SAlign");
  return putBstr(align, properties_.salign());
}
STDMETHODIMP FlashControl::put_SAlign(BSTR align) {
  logCall("put_SAlign", align);
  return guarded([&] {
    properties_.setSAlign(fromBstr(align));
    invalidate();
    return S_OK;
  });
}
STDMETHODIMP FlashControl::get_Menu(VARIANT_BOOL* menu) {
  logCall("get_Menu");
  return putValue(menu, variantBool(properties_.menu));
}
STDMETHODIMP FlashControl::put_Menu(VARIANT_BOOL menu) {
  logCall("put_Menu", int(menu));
  properties_.menu = menu != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_Base(BSTR* base) {
  logCall("get_Base");
  return putBstr(base, properties_.base);
}
STDMETHODIMP FlashControl::put_Base(BSTR base) {
  logCall("put_Base", base);
  return assign(properties_.base, base);
}
STDMETHODIMP FlashControl::get_Scale(BSTR* scale) {
  logCall("get_Scale");
  return putBstr(scale, properties_.scale());
}
STDMETHODIMP FlashControl::put_Scale(BSTR scale) {
  logCall("put_Scale", scale);
  return guarded([&] {
    // A scale text that setScale rejects returns E_INVALIDARG before invalidate, so the old scale
    // stays on screen.
    if (!properties_.setScale(fromBstr(scale))) return E_INVALIDARG;
    invalidate();
    return S_OK;
  });
}
STDMETHODIMP FlashControl::get_DeviceFont(VARIANT_BOOL* deviceFont) {
  logCall("get_DeviceFont");
  return putValue(deviceFont, variantBool(properties_.deviceFont));
}
STDMETHODIMP FlashControl::put_DeviceFont(VARIANT_BOOL deviceFont) {
  logCall("put_DeviceFont", int(deviceFont));
  properties_.deviceFont = deviceFont != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_EmbedMovie(VARIANT_BOOL* embed) {
  logCall("get_EmbedMovie");
  return putValue(embed, variantBool(properties_.embedMovie));
}
STDMETHODIMP FlashControl::put_EmbedMovie(VARIANT_BOOL embed) {
  logCall("put_EmbedMovie", int(embed));
  properties_.embedMovie = embed != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_BGColor(BSTR* color) {
  logCall("get_BGColor");
  return putBstr(color, properties_.bgColor());
}
STDMETHODIMP FlashControl::put_BGColor(BSTR color) {
  logCall("put_BGColor", color);
  return guarded([&] {
    // Same rule as put_Scale: only a color text that setBgColor accepts is stored and redrawn.
    if (!properties_.setBgColor(fromBstr(color))) return E_INVALIDARG;
    invalidate();
    return S_OK;
  });
}
STDMETHODIMP FlashControl::get_Quality2(BSTR* quality) {
  logCall("get_Quality2");
  return putBstr(quality, properties_.quality2);
}
STDMETHODIMP FlashControl::put_Quality2(BSTR quality) {
  logCall("put_Quality2", quality);
  return assign(properties_.quality2, quality);
}
STDMETHODIMP FlashControl::get_SWRemote(BSTR* value) {
  logCall("get_SWRemote");
  return putBstr(value, properties_.swRemote);
}
STDMETHODIMP FlashControl::put_SWRemote(BSTR value) {
  logCall("put_SWRemote", value);
  return assign(properties_.swRemote, value);
}
STDMETHODIMP FlashControl::get_FlashVars(BSTR* value) {
  logCall("get_FlashVars");
  return putBstr(value, properties_.flashVars);
}
STDMETHODIMP FlashControl::put_FlashVars(BSTR value) {
  logCall("put_FlashVars", value);
  return assign(properties_.flashVars, value);
}
STDMETHODIMP FlashControl::get_AllowScriptAccess(BSTR* value) {
  logCall("get_AllowScriptAccess");
  return putBstr(value, properties_.allowScriptAccess);
}
STDMETHODIMP FlashControl::put_AllowScriptAccess(BSTR value) {
  logCall("put_AllowScriptAccess", value);
  return assign(properties_.allowScriptAccess, value);
}
STDMETHODIMP FlashControl::get_MovieData(BSTR* value) {
  logCall("get_MovieData");
  return putBstr(value, properties_.movieData);
}
STDMETHODIMP FlashControl::put_MovieData(BSTR value) {
  logCall("put_MovieData", value);
  return assign(properties_.movieData, value);
}
STDMETHODIMP FlashControl::get_SeamlessTabbing(VARIANT_BOOL* value) {
  logCall("get_SeamlessTabbing");
  return putValue(value, variantBool(properties_.seamlessTabbing));
}
STDMETHODIMP FlashControl::put_SeamlessTabbing(VARIANT_BOOL value) {
  logCall("put_SeamlessTabbing", int(value));
  properties_.seamlessTabbing = value != VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP FlashControl::get_AllowNetworking(BSTR* value) {
  logCall("get_AllowNetworking");
  return putBstr(value, properties_.allowNetworking);
}
STDMETHODIMP FlashControl::put_AllowNetworking(BSTR value) {
  logCall("put_AllowNetworking", value);
  return assign(properties_.allowNetworking, value);
}
STDMETHODIMP FlashControl::get_AllowFullScreen(BSTR* value) {
  logCall("get_AllowFullScreen");
  return putBstr(value, properties_.allowFullScreen);
}
STDMETHODIMP FlashControl::put_AllowFullScreen(BSTR value) {
  logCall("put_AllowFullScreen", value);
  return assign(properties_.allowFullScreen, value);
}

// What the player does not offer: zooming and panning, inline movie objects, profiling and
// the local security switches.
STDMETHODIMP FlashControl::SetZoomRect(long left, long top, long right, long bottom) {
  logCall("SetZoomRect", left, top, right, bottom);
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::Zoom(int factor) {
  logCall("Zoom", factor);
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::Pan(long x, long y, int mode) {
  logCall("Pan", x, y, mode);
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::get_InlineData(IUnknown** value) {
  logCall("get_InlineData");
  // The out pointer is cleared when given, so a caller that ignores the E_NOTIMPL still reads no
  // stale interface.
  if (value) *value = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::put_InlineData(IUnknown*) {
  logCall("put_InlineData");
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::EnforceLocalSecurity() {
  logCall("EnforceLocalSecurity");
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::DisableLocalSecurity() {
  logCall("DisableLocalSecurity");
  return E_NOTIMPL;
}
// The out parameter is left untouched here, unlike get_InlineData and get_ProfileAddress.
STDMETHODIMP FlashControl::get_Profile(VARIANT_BOOL*) {
  logCall("get_Profile");
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::put_Profile(VARIANT_BOOL value) {
  logCall("put_Profile", int(value));
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::get_ProfileAddress(BSTR* value) {
  logCall("get_ProfileAddress");
  if (value) *value = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::put_ProfileAddress(BSTR value) {
  logCall("put_ProfileAddress", value);
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::get_ProfilePort(long*) {
  logCall("get_ProfilePort");
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::put_ProfilePort(long value) {
  logCall("put_ProfilePort", value);
  return E_NOTIMPL;
}

// ---------------------------------------------------------------------------------------------
// Timeline

long FlashControl::frameCount() {
  // Every seek and play request measures against this count. With scripts it is the script's root
  // timeline; without them it is the loaded levels' count.
  return script_ ? script_->rootFrameCount() : levels_.frameCount();
}

// A seek the playhead refuses ends the call with no redraw. The script is told only on the owner
// thread, and it gets the frame the playhead settled on, not the argument. script_ is tested again
// because it can be null once gotoFrame returns.
void FlashControl::gotoFrame(long frame) {
  if (!playhead_.seek(frame, frameCount())) return;
  if (script_ && owner_.onOwnerThread()) {
    ScriptEntry entry(*this);
    script_->gotoFrame(u"", playhead_.frame());
    if (script_) syncPlayhead();
  }
  invalidate();
}

// The script gets playhead_.playing() rather than the argument, so it sees whatever state the
// playhead accepted for this frame count.
void FlashControl::setPlaying(bool playing) {
  playhead_.setPlaying(playing, frameCount());
  if (script_) script_->setRootPlaying(playhead_.playing());
  updateTimer();
}

// The same as setPlaying, but through the playhead's request path. All plain play and stop calls
// use this one.
void FlashControl::requestPlay(bool play) {
  playhead_.request(play, frameCount());
  if (script_) script_->setRootPlaying(playhead_.playing());
  updateTimer();
}

// A movie with scripts runs every frame, playing or not (its clips and intervals go on); one
// without runs the timer only while it plays.
void FlashControl::updateTimer() {
  if (script_) {
    owner_.setFrameTimer(script_->frameInterval());
    return;
  }
  // A movie with no scripts and at most one frame never gets a timer even while playing. Passing 0
  // stops the timer.
  const bool wanted = playhead_.playing() && levels_.frameCount() > 1;
  owner_.setFrameTimer(wanted ? frameInterval(levels_.frameRate()) : 0);
}

STDMETHODIMP FlashControl::Play() {
  logCall("Play");
  requestPlay(true);
  return S_OK;
}
STDMETHODIMP FlashControl::Stop() {
  logCall("Stop");
  requestPlay(false);
  return S_OK;
}
// Behaves exactly like Stop.
STDMETHODIMP FlashControl::StopPlay() {
  logCall("StopPlay");
  requestPlay(false);
  return S_OK;
}
STDMETHODIMP FlashControl::Back() {
  logCall("Back");
  setPlaying(false);
  // Playback stops first, then the frame moves back one. From frame 0 the target is -1, and seek
  // decides what happens.
  gotoFrame(playhead_.frame() - 1);
  return S_OK;
}
STDMETHODIMP FlashControl::Forward() {
  logCall("Forward");
  setPlaying(false);
  gotoFrame(playhead_.frame() + 1);
  return S_OK;
}
STDMETHODIMP FlashControl::Rewind() {
  logCall("Rewind");
  setPlaying(false);
  // Frames are zero-based here; propertyText adds one when reporting _currentframe.
  gotoFrame(0);
  return S_OK;
}
STDMETHODIMP FlashControl::GotoFrame(long frame) {
  logCall("GotoFrame", frame);
  setPlaying(false);
  gotoFrame(frame);
  return S_OK;
}
STDMETHODIMP FlashControl::CurrentFrame(long* frame) {
  logCall("CurrentFrame");
  return putValue(frame, playhead_.frame());
}
STDMETHODIMP FlashControl::IsPlaying(VARIANT_BOOL* playing) {
  logCall("IsPlaying");
  return putValue(playing, variantBool(playhead_.playing()));
}
STDMETHODIMP FlashControl::PercentLoaded(long* percent) {
  logCall("PercentLoaded");
  return putValue(percent, levels_.percentLoaded());
}
STDMETHODIMP FlashControl::FrameLoaded(long frame, VARIANT_BOOL* loaded) {
  logCall("FrameLoaded", frame);
  // Frames are zero-based: with 3 frames loaded, frames 0 to 2 are true and 3 is false. Negative
  // frames are always false.
  return putValue(loaded, variantBool(frame >= 0 && frame < levels_.framesLoaded()));
}
STDMETHODIMP FlashControl::FlashVersion(long* version) {
  logCall("FlashVersion");
  return putValue(version, properties_.reportedVersion);
}

STDMETHODIMP FlashControl::LoadMovie(int layer, BSTR url) {
  logCall("LoadMovie", layer, url);
  return guarded([&] {
    // Negative levels are rejected before the URL is even resolved.
    if (layer < 0) return E_INVALIDARG;
    // A relative URL resolves against the current movie's URL.
    const std::u16string target = resolveUrl(properties_.movieUrl, fromBstr(url));
    // With scripts running, a level above 0 goes to the script and needs the owner thread. Level
    // 0, or any level without scripts, goes through startLoad.
    if (layer > 0 && script_) {
      // A level above the movie: its scripts join the running ones.
      if (!owner_.onOwnerThread()) return RPC_E_WRONG_THREAD;
      script_->loadMovie(layer, target);
      return S_OK;
    }
    // Only a level-0 load replaces movieUrl, so later relative URLs resolve against the new main
    // movie.
    if (layer == 0) properties_.movieUrl = target;
    startLoad(layer, target);
    return S_OK;
  });
}

// With a movie's scripts running, a target names any clip ("/", "_level0.a", "/a/b"); without
// them only the main timeline exists.
HRESULT FlashControl::onScriptTimeline(const std::function<bool(MovieScript&)>& call) {
  // Callers test script_ before calling. After the call the playhead is synced only if a script
  // remains. The timer and a redraw follow even when the call returned false, since the script may
  // have changed state before failing.
  if (!owner_.onOwnerThread()) return RPC_E_WRONG_THREAD;
  ScriptEntry entry(*this);
  const bool done = call(*script_);
  if (script_) syncPlayhead();
  updateTimer();
  invalidate();
  return done ? S_OK : E_FAIL;
}

STDMETHODIMP FlashControl::TGotoFrame(BSTR target, long frame) {
  logCall("TGotoFrame", target, frame);
  return guarded([&] {
    // With scripts, the root target goes through the script too. Without them only the root
    // timeline and an in-range frame succeed, and playback stops first.
    if (script_) {
      return onScriptTimeline([&](MovieScript& s) { return s.gotoFrame(fromBstr(target), frame); });
    }
    if (!isRootTarget(target) || frame < 0 || frame >= levels_.frameCount()) return E_FAIL;
    setPlaying(false);
    gotoFrame(frame);
    return S_OK;
  });
}
STDMETHODIMP FlashControl::TGotoLabel(BSTR target, BSTR label) {
  logCall("TGotoLabel", target, label);
  return guarded([&] {
    if (script_) {
      return onScriptTimeline(
          [&](MovieScript& s) { return s.gotoLabel(fromBstr(target), fromBstr(label)); });
    }
    if (!isRootTarget(target)) return E_FAIL;
    const long frame = levels_.labelFrame(fromBstr(label));
    // labelFrame returns a negative frame for a label it does not know, and the call fails without
    // moving.
    if (frame < 0) return E_FAIL;
    setPlaying(false);
    gotoFrame(frame);
    return S_OK;
  });
}
STDMETHODIMP FlashControl::TCurrentFrame(BSTR target, long* frame) {
  logCall("TCurrentFrame", target);
  return guarded([&] {
    if (!frame) return E_POINTER;
    // A root target reads the playhead directly even with scripts running. Other targets let the
    // script write the frame straight into *frame.
    if (script_ && !isRootTarget(target)) {
      return onScriptTimeline(
          [&](MovieScript& s) { return s.currentFrame(fromBstr(target), *frame); });
    }
    if (!isRootTarget(target)) return E_FAIL;
    return putValue(frame, playhead_.frame());
  });
}
STDMETHODIMP FlashControl::TCurrentLabel(BSTR target, BSTR* label) {
  logCall("TCurrentLabel", target);
  return guarded([&] {
    // The out string is cleared first, so every failing path leaves it null.
    if (!label) return E_POINTER;
    *label = nullptr;
    if (script_ && !isRootTarget(target)) {
      std::u16string text;
      const HRESULT hr =
          onScriptTimeline([&](MovieScript& s) { return s.currentLabel(fromBstr(target), text); });
      // The label text is handed out only when the script call succeeded.
      return FAILED(hr) ? hr : putBstr(label, text);
    }
    if (!isRootTarget(target)) return E_FAIL;
    return putBstr(label, levels_.labelAt(playhead_.frame()));
  });
}
STDMETHODIMP FlashControl::TPlay(BSTR target) {
  logCall("TPlay", target);
  return guarded([&] {
    // The root target plays through requestPlay whether or not scripts run. Any other target needs
    // scripts, and fails without them.
    if (isRootTarget(target)) {
      requestPlay(true);
      return S_OK;
    }
    if (!script_) return E_FAIL;
    return onScriptTimeline([&](MovieScript& s) { return s.setPlaying(fromBstr(target), true); });
  });
}
STDMETHODIMP FlashControl::TStopPlay(BSTR target) {
  logCall("TStopPlay", target);
  return guarded([&] {
    if (isRootTarget(target)) {
      requestPlay(false);
      return S_OK;
    }
    if (!script_) return E_FAIL;
    return onScriptTimeline([&](MovieScript& s) { return s.setPlaying(fromBstr(target), false); });
  });
}
STDMETHODIMP FlashControl::TCallFrame(BSTR target, int frame) {
  logCall("TCallFrame", target, frame);
  return guarded([&] {
    if (script_) {
      return onScriptTimeline([&](MovieScript& s) { return s.callFrame(fromBstr(target), frame); });
    }
    // Without scripts no frame actions run. The call only reports whether the target and frame are
    // valid.
    return isRootTarget(target) && frame >= 0 && frame < levels_.frameCount() ? S_OK : E_FAIL;
  });
}
STDMETHODIMP FlashControl::TCallLabel(BSTR target, BSTR label) {
  logCall("TCallLabel", target, label);
  return guarded([&] {
    if (script_) {
      return onScriptTimeline(
          [&](MovieScript& s) { return s.callLabel(fromBstr(target), fromBstr(label)); });
    }
    if (!isRootTarget(target)) return E_FAIL;
    // As with TCallFrame, this only checks that the label exists on the main timeline.
    return levels_.labelFrame(fromBstr(label)) >= 0 ? S_OK : E_FAIL;
  });
}

// ---------------------------------------------------------------------------------------------
// Variables, timeline properties and external calls

STDMETHODIMP FlashControl::SetVariable(BSTR name, BSTR value) {
  logCall("SetVariable", name, value);
  return guarded([&] {
    // An empty name is rejected before either path runs.
    if (fromBstr(name).empty()) return E_INVALIDARG;
    if (script_) {
      if (!owner_.onOwnerThread()) return RPC_E_WRONG_THREAD;
      ScriptEntry entry(*this);
      return script_->setVariable(fromBstr(name), fromBstr(value)) ? S_OK : E_FAIL;
    }
    // Without scripts the pair is only kept in variables_, where GetVariable reads it back.
    variables_.set(fromBstr(name), fromBstr(value));
    return S_OK;
  });
}

STDMETHODIMP FlashControl::GetVariable(BSTR name, BSTR* value) {
  logCall("GetVariable", name);
  return guarded([&] {
    if (!value) return E_POINTER;
    *value = nullptr;
    const std::u16string key = fromBstr(name);
    // "$version" is answered from the properties before any script runs, and even with no movie.
    // The match is exact and case-sensitive.
    if (key == u"$version") return putBstr(value, properties_.versionText());
    if (script_) {
      if (!owner_.onOwnerThread()) return RPC_E_WRONG_THREAD;
      ScriptEntry entry(*this);
      std::u16string text;
      if (!script_->getVariable(key, text)) return E_FAIL;  // undefined in the movie
      return putBstr(value, text);
    }
    const auto found = variables_.get(key);
    // Only names set earlier through SetVariable exist without scripts.
    if (!found) return E_FAIL;  // undefined in the movie
    return putBstr(value, *found);
  });
}

STDMETHODIMP FlashControl::TSetProperty(BSTR target, int property, BSTR value) {
  logCall("TSetProperty", target, property, value);
  return guarded([&] {
    // Property indexes run from 0 to kLastProperty (21); anything else is an invalid argument.
    if (property < 0 || property > kLastProperty) return E_INVALIDARG;
    return setPropertyText(target, property, fromBstr(value));
  });
}

HRESULT FlashControl::setPropertyText(BSTR target, int property, const std::u16string& text) {
  if (script_) {
    if (!owner_.onOwnerThread()) return RPC_E_WRONG_THREAD;
    ScriptEntry entry(*this);
    // A failed set returns E_FAIL before syncing, so neither the playhead nor the screen changes.
    if (!script_->setProperty(fromBstr(target), property, text)) return E_FAIL;
    syncPlayhead();
    invalidate();
    return S_OK;
  }
  // Stored values come back from propertyText before its defaults, for any target.
  variables_.setProperty(fromBstr(target), property, text);
  return S_OK;
}

STDMETHODIMP FlashControl::TGetProperty(BSTR target, int property, BSTR* value) {
  logCall("TGetProperty", target, property);
  return guarded([&] {
    if (!value) return E_POINTER;
    *value = nullptr;
    std::u16string text;
    const HRESULT hr = propertyText(target, property, text);
    return FAILED(hr) ? hr : putBstr(value, text);
  });
}

HRESULT FlashControl::propertyText(BSTR target, int property, std::u16string& text) {
  // The range check sits here as well, so TGetProperty and both numeric getters reject bad indexes
  // the same way.
  if (property < 0 || property > kLastProperty) return E_INVALIDARG;
  if (script_) {
    if (!owner_.onOwnerThread()) return RPC_E_WRONG_THREAD;
    ScriptEntry entry(*this);
    return script_->getProperty(fromBstr(target), property, text) ? S_OK : E_FAIL;
  }
  // A value set earlier wins, even for a target that is not the root.
  if (auto set = variables_.property(fromBstr(target), property)) {
    text = std::move(*set);
    return S_OK;
  }
  if (!isRootTarget(target)) return E_FAIL;
  const long frames = levels_.frameCount();
  switch (property) {
    case 4:  // _currentframe, 1-based
      // Reported 1-based: playhead frame 2 gives "3". A movie with no frames gives "0".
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
      // Scales and alpha are full, 100, since nothing without scripts can change them.
      text = u"100";
      break;
    case 7:  // _visible
      text = u"1";
      break;
    default:
      // Every other property of the root without scripts reads as "0".
      text = u"0";
      break;
  }
  return S_OK;
}

STDMETHODIMP FlashControl::TSetPropertyNum(BSTR target, int property, double value) {
  logCall("TSetPropertyNum", target, property, value);
  return guarded([&] {
    if (property < 0 || property > kLastProperty) return E_INVALIDARG;
    // The number is turned into text by argText and then follows the same path as TSetProperty.
    return setPropertyText(target, property, argText(value));
  });
}

STDMETHODIMP FlashControl::TGetPropertyNum(BSTR target, int property, double* value) {
  logCall("TGetPropertyNum", target, property);
  // Both numeric getters share propertyNumber, so they return the same results.
  return guarded([&] { return propertyNumber(target, property, value); });
}

STDMETHODIMP FlashControl::TGetPropertyAsNumber(BSTR target, int property, double* value) {
  logCall("TGetPropertyAsNumber", target, property);
  return guarded([&] { return propertyNumber(target, property, value); });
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
  logCall("CallFunction", request);
  return guarded([&] {
    if (!response) return E_POINTER;
    *response = nullptr;
    // With scripts, the script decides the reply, and an unknown callback or malformed request
    // fails. Without scripts, the answer is callFunctionAnswer_.
    if (script_) {
      if (!owner_.onOwnerThread()) return RPC_E_WRONG_THREAD;
      ScriptEntry entry(*this);
      std::u16string reply;
      // A name the movie registered no callback for, or a request that is not an invoke.
      if (!script_->callFunction(fromBstr(request), reply)) return E_FAIL;
      return putBstr(response, reply);
    }
    // Without a movie the answer is what the test interface set.
    return putBstr(response, callFunctionAnswer_);
  });
}

STDMETHODIMP FlashControl::SetReturnValue(BSTR value) {
  logCall("SetReturnValue", value);
  return guarded([&] {
    // This call only stores the text; it has no other effect.
    returnValue_ = fromBstr(value);
    return S_OK;
  });
}

}  // namespace nxr::player
