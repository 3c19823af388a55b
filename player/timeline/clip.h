// A display object on the stage: a sprite with its timeline and children, or a shape, text,
// edit text or button placed by a timeline. Scripts see it as an object (avm1::StageObject).
#pragma once

#include <map>

#include "avm1/globals/geom.h"
#include "avm1/stage_object.h"
#include "drawing.h"
#include "movie.h"

namespace nxr::timeline {

class Player;
struct EditText;

namespace clipEvent {
constexpr uint32_t Load = 0x1, EnterFrame = 0x2, Unload = 0x4, MouseMove = 0x8, MouseDown = 0x10,
                   MouseUp = 0x20, KeyDown = 0x40, KeyUp = 0x80, Data = 0x100, Initialize = 0x200,
                   Press = 0x400, Release = 0x800, ReleaseOutside = 0x1000, RollOver = 0x2000,
                   RollOut = 0x4000, DragOver = 0x8000, DragOut = 0x10000, KeyPress = 0x20000,
                   Construct = 0x40000;
}

struct ClipEventHandler {
  uint32_t flags = 0;
  uint8_t keyCode = 0;
  size_t offset = 0, length = 0;  // actions in the movie's bytes
};

class Clip : public avm1::StageObject {
 public:
  Clip(Player& player, std::shared_ptr<const MovieDefinition> movie, const Character* character,
       Object* proto);

  // StageObject
  // Before version 6 a button is no object of its own: scripts see its parent instead.
  StageObject* parentClip() override {
    return parent && parent->isButton() && !parent->scriptableButton() ? parent->parent : parent;
  }
  StageObject* childByName(StringView name, bool caseSensitive) override;
  String instanceName() override { return name; }
  String dotPath() override;
  String slashPath() override;
  bool getDisplayProperty(avm1::Activation& act, int index, avm1::Value& out) override;
  void setDisplayProperty(avm1::Activation& act, int index, const avm1::Value& v) override;
  bool isRemoved() override { return removed; }
  int movieVersion() override { return movie->version; }
  StageObject* movieRoot() override;
  bool isClip() override {
    return character == nullptr || character->kind == CharacterKind::sprite;
  }
  void gotoFrame(uint32_t frame, bool play) override;
  bool gotoLabel(StringView label, bool play) override;
  void setPlaying(bool play) override { playing = play; }
  uint32_t currentFrame() override { return frame; }
  uint32_t framesLoaded() override { return totalFrames(); }
  uint32_t totalFrames() override { return sprite ? sprite->frameCount : 1; }
  void callFrame(const avm1::Value& frame, int version) override;

  // Object
  bool getSpecial(avm1::Activation& act, StringView name, avm1::Value& out) override;
  bool setSpecial(avm1::Activation& act, StringView name, const avm1::Value& v) override;
  bool hasSpecial(avm1::Activation& act, StringView name) override;
  void specialKeys(std::vector<String>& keys) override;
  void trace(avm1::Marker& m) override;

  bool isSprite() const { return sprite != nullptr; }
  bool isButton() const { return character && character->kind == CharacterKind::button; }
  bool scriptableButton() const { return movie->version >= 6; }
  // A button's active area on the stage (twips): its hit-test characters.
  Rect buttonHitArea();
  Clip* childAtDepth(int depth);
  // Bounds in this clip's own coordinates (twips), and in its parent's.
  Rect localBounds();
  Rect boundsIn(Clip* space);
  Matrix concatenatedMatrix();
  // Whether a stage point (twips) falls on this clip's content: its shapes, drawings and text
  // boxes (`shape`), or its bounds.
  bool hitsPoint(double x, double y, bool shape);
  void updateMatrix();  // from xscale, yscale, rotation
  void readMatrix();    // the other way

  Player& player;
  std::shared_ptr<const MovieDefinition> movie;
  const Character* character;  // nullptr for a root or a loaded movie
  const SpriteDefinition* sprite = nullptr;
  Clip* parent = nullptr;
  std::map<int, Clip*> children;  // by depth (scripts' numbering: timeline depth - 16384)
  int depth = 0;
  int level = -1;  // a root's level number
  String name;
  bool removed = false;
  bool placedByScript = false;
  bool initialized = false;  // the load event was sent
  uint32_t frame = 0;
  uint32_t placeFrame = 0;
  uint64_t serial = 0;  // creation order; frames run newest clip first  // the parent's frame whose
                        // tags placed this clip
  bool playing = true;
  bool framesRun = false;  // the first frame was entered
  uint16_t characterId = 0;
  Matrix matrix;
  double xscale = 100, yscale = 100, rotation = 0, alpha = 100;
  // The colour transform; its alpha multiplier is `alpha` (percent), kept there.
  avm1::ColorTransformData color;
  bool visible = true;
  uint8_t blendMode = 1;  // "normal"
  // A script set the transform or the colour: the timeline's moves no longer change either.
  bool transformedByScript = false;
  std::vector<ClipEventHandler> events;
  std::shared_ptr<EditText> edit;             // a text field's state
  avm1::Value tabIndex;                       // undefined until a script sets it
  avm1::Value focusRect;                      // _focusrect: undefined until set, or a boolean
  std::shared_ptr<Character> ownedCharacter;  // for text fields made by scripts
  std::shared_ptr<Drawing> drawing;           // what the drawing methods drew
  uint8_t buttonState = 0;                    // the records a button shows (ButtonRecord::Up...)
};

}  // namespace nxr::timeline
