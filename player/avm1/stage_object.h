// The script's view of the display list: clips are objects whose display properties, children
// and timeline the engine reaches through this interface, which the timeline implements.
#pragma once

#include "object.h"

namespace nxr::avm1 {

// Display properties in the order of the GetProperty/SetProperty action's index.
enum class DisplayProperty : int {
  x,
  y,
  xscale,
  yscale,
  currentframe,
  totalframes,
  alpha,
  visible,
  width,
  height,
  rotation,
  target,
  framesloaded,
  name,
  droptarget,
  url,
  highquality,
  focusrect,
  soundbuftime,
  quality,
  xmouse,
  ymouse,
  count
};
// "_x" -> DisplayProperty::x (case-insensitive), or -1.
int displayPropertyIndex(StringView name);
const char16_t* displayPropertyName(int index);

class StageObject : public Object {
 public:
  explicit StageObject(Object* proto) : Object(proto) {}
  StageObject* asStage() override { return this; }

  virtual StageObject* parentClip() = 0;
  virtual StageObject* childByName(StringView name, bool caseSensitive) = 0;
  virtual String instanceName() = 0;
  // "_level0.a.b"
  virtual String dotPath() = 0;
  // "/a/b"
  virtual String slashPath() = 0;
  virtual bool getDisplayProperty(Activation& act, int index, Value& out) = 0;
  virtual void setDisplayProperty(Activation& act, int index, const Value& v) = 0;
  virtual bool isRemoved() = 0;
  virtual int movieVersion() = 0;
  // The root clip of this clip's movie (what _root means in its scripts).
  virtual StageObject* movieRoot() = 0;
  virtual bool isClip() { return true; }

  // Volume and channel mix that Sound objects targeting this clip set.
  struct SoundTransform {
    double volume = 100, ll = 100, lr = 0, rl = 0, rr = 100;
  } sound;

  // Timeline control; frames are 0-based.
  virtual void gotoFrame(uint32_t frame, bool play) { (void)frame, (void)play; }
  virtual bool gotoLabel(StringView label, bool play) { return (void)label, (void)play, false; }
  virtual void setPlaying(bool play) { (void)play; }
  virtual uint32_t currentFrame() { return 0; }
  virtual uint32_t framesLoaded() { return 0; }
  virtual uint32_t totalFrames() { return 0; }
  // Runs the actions of a frame (a number or label) now, for the Call action.
  virtual void callFrame(const Value& frame, int version) { (void)frame, (void)version; }
};

// Player-level operations the engine needs: levels, clip creation and removal, dragging.
class Stage {
 public:
  virtual ~Stage() = default;
  virtual StageObject* level(int number) = 0;
  virtual void cloneSprite(StageObject* source, StringView name, int depth) = 0;
  virtual void removeSprite(StageObject* clip) = 0;
  virtual void startDrag(StageObject* clip, bool lockCenter) { (void)clip, (void)lockCenter; }
  virtual void stopDrag() {}
  virtual void loadMovie(StageObject* target, int level, const String& url) {
    (void)target, (void)level, (void)url;
  }
  virtual void unloadMovie(StageObject* target, int level) { (void)target, (void)level; }
  // Variables from loadVariables arrived on a clip.
  virtual void variablesLoaded(StageObject* clip) { (void)clip; }
  virtual void quit() {}
};

}  // namespace nxr::avm1
