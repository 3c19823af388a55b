// The player core: loads a movie as level 0, runs frames (clip events, timelines, the action
// queue) and carries out what scripts ask of the stage (clone, remove, attach, load).
#pragma once

#include <deque>
#include <set>

#include "avm1/engine.h"
#include "avm1/globals/geom.h"
#include "clip.h"

namespace nxr::timeline {

// One parsed PlaceObject, PlaceObject2 or PlaceObject3 tag.
struct Placement {
  int depth = 0;
  bool move = false;
  bool hasCharacter = false;
  uint16_t characterId = 0;
  bool hasMatrix = false;
  Matrix matrix;
  bool hasAlpha = false;
  double alpha = 100;
  bool hasColor = false;
  avm1::ColorTransformData color;  // the whole colour transform, alpha included
  bool hasName = false;
  String name;
  bool hasRatio = false;
  uint16_t ratio = 0;
  bool hasVisible = false;
  bool visible = true;
  std::vector<ClipEventHandler> events;
};

bool parsePlacement(const MovieDefinition& movie, const Tag& t, Placement& out);

class Player : public avm1::Stage {
 public:
  explicit Player(avm1::Host& host);
  ~Player() override;

  // Loads the movie as level 0. False when the bytes are not a movie.
  bool load(std::span<const uint8_t> bytes, const String& url);
  // Runs one frame: clip events, timelines, queued actions. Timers are advanced separately.
  void tick();
  double frameRate() const { return movie_ ? movie_->frameRate : 12; }
  int version() const { return movie_ ? movie_->version : 0; }
  bool quitRequested() const { return quit_; }
  avm1::Engine& engine() { return *engine_; }

  // Stage
  avm1::StageObject* level(int number) override;
  void cloneSprite(avm1::StageObject* source, StringView name, int depth) override;
  void removeSprite(avm1::StageObject* clip) override;
  void quit() override { quit_ = true; }
  void loadMovie(avm1::StageObject* target, int level, const String& url) override;
  void unloadMovie(avm1::StageObject* target, int level) override;
  void variablesLoaded(avm1::StageObject* clip) override;

  // Timeline operations used by clips and the MovieClip methods.
  void gotoFrame(Clip* clip, uint32_t frame);
  void callFrame(Clip* clip, uint32_t frame);
  Clip* attach(Clip* parent, const std::shared_ptr<const MovieDefinition>& movie,
               const Character* character, StringView name, int depth, avm1::Object* init,
               bool byScript);
  Clip* createEmpty(Clip* parent, StringView name, int depth);
  void removeChild(Clip* child);
  int nextInstanceNumber() { return ++instanceCounter_; }
  void runQueue();
  // Loads a movie into a clip or level when the player next processes loads; a
  // MovieClipLoader's listeners hear of its progress.
  void queueMovieLoad(Clip* target, int level, const String& url, avm1::Object* loader);
  // Runs a clip's first frame now (attachMovie) and queues its load event.
  void runFrameNow(Clip* clip);
  // The object with the keyboard focus (Selection), or null.
  Clip* focus = nullptr;

  // User input: key codes and characters as the Key object reports them, stage pixels.
  void keyDown(int keyCode, char16_t character);
  void keyUp(int keyCode, char16_t character);
  void textInput(char16_t c);
  // Editing commands: "Paste", "SelectAll", "Enter", "Backspace", "Delete", "MoveLeft"...
  void textControl(StringView code);
  // Text being composed by an input method, shown in the focused field until it is committed
  // (by the focus leaving); `cursor` is where the caret sits in it, -1 at its end.
  void imePreedit(StringView text, int cursor);
  // The keyboard focus highlights a button or a clip in button mode as the pointer would: the
  // object the pointer was over rolls out, the new one rolls over (queued). Other targets
  // leave the highlight alone; null removes it.
  void highlightFocus(Clip* target);
  void mouseMove(double x, double y);
  void mouseDown(double x, double y);
  void mouseUp(double x, double y);
  String clipboard;
  double mouseX = 0, mouseY = 0;

  // LocalConnection: receivers by name (case folded), and the calls sent this frame.
  struct LocalMessage {
    avm1::Object* sender = nullptr;
    bool addressed = false;  // someone held the name when the call was sent
    String channel, method;
    std::vector<avm1::Value> args;
  };
  std::map<String, avm1::Object*> localConnections;
  std::vector<LocalMessage> localMessages;
  // At the end of a frame: each sender hears whether its call arrived, then the receiver runs it.
  void deliverLocalMessages();
  bool focusRect = true;  // the player-wide _focusrect

 private:
  struct Queued {
    Clip* clip = nullptr;
    size_t offset = 0, length = 0;        // actions, or
    String method;                        // a handler to call by name
    avm1::Object* constructor = nullptr;  // a registered class to construct the clip with
    avm1::Object* loader = nullptr;       // a MovieClipLoader whose listeners hear `method`
  };
  struct PendingMovie {
    Clip* target = nullptr;
    int level = -1;
    String url;
    avm1::Object* loader = nullptr;
    bool unload = false;  // unloadMovieNum: the level goes when loads are processed
    bool fetched = false;  // the bytes came at the end of the frame that asked
    std::vector<uint8_t> bytes = {};
  };
  void processMovieLoads();
  // At the end of a frame: fetches what the frame asked to load; a load that cannot be had
  // fails now, one that arrived is shown at the next frame.
  void fetchMovieLoads();
  void replaceMovie(Clip* clip, const std::shared_ptr<const MovieDefinition>& movie);
  void broadcast(avm1::Object* loader, const char16_t* event, std::vector<avm1::Value> args);
  std::vector<PendingMovie> pendingMovies_;

  void enterFrame(Clip* clip, std::set<Clip*>& placedThisTick);
  void runFrame(Clip* clip, uint32_t frame, bool actions);
  void runFrameTags(Clip* clip, uint32_t frame, bool actions);
  void runPendingFirstFrames();
  std::vector<Clip*> pendingFirstFrames_;
  void applyPlacement(Clip* clip, const Placement& p, bool newOnly);
  void queueEvent(Clip* clip, uint32_t flag, const char16_t* method);
  void queueFrameActions(Clip* clip, uint32_t frame);
  Clip* makeRoot(std::shared_ptr<const MovieDefinition> movie, int level);
  void collectClips(Clip* clip, std::vector<Clip*>& out);
  void moveFocus(avm1::Activation& act, bool backwards);
  void editKey(avm1::Activation& act, int keyCode);
  void editText(avm1::Activation& act, size_t begin, size_t end, StringView s);
  Clip* textFieldAt(double x, double y);
  // The topmost clip in button mode (with press or roll handlers) under a point, or null.
  Clip* buttonClipAt(avm1::Activation& act, double x, double y);
  bool inButtonMode(avm1::Activation& act, Clip* c);
  void updateHover(double x, double y);
  // Queues the key-press actions of buttons and clips for a key; whether any matched.
  bool keyPress(const std::vector<Clip*>& clips, int keyCode, char16_t character);
  bool focusHandlesKeys() const;
  bool keyConsumed_ = false;  // the last key ran a key-press action: its character is dropped
  // Shows a button's records of a state: children not in it go, new ones are placed.
  void setButtonState(Clip* button, uint8_t state);
  // A mouse transition of a button or of a clip in button mode: a button's actions for the
  // condition are queued (run on its parent), then the handler is called.
  void buttonTransition(Clip* c, uint16_t condition, const char16_t* handler);
  // A new button shows its up state, or, when it replaces a removed button at the same place
  // that the pointer was over or pressed, takes over that role and state without events.
  void placeButton(Clip* button);
  // The state a button shows for the pointer's place and the mouse button.
  void refreshButtonState(Clip* c);
  Clip* hovered_ = nullptr;  // the button-mode clip under the pointer
  Clip* pressed_ = nullptr;  // the one the button went down on
  void mouseEvent(const char16_t* listenerEvent, uint32_t clipFlag);

  avm1::Host& host_;
  std::unique_ptr<avm1::Engine> engine_;
  std::shared_ptr<MovieDefinition> movie_;
  std::map<int, Clip*> levels_;
  std::deque<Queued> queue_;
  std::set<std::pair<const MovieDefinition*, uint16_t>> initDone_;
  std::set<Clip*> placedThisTick_;
  int instanceCounter_ = 0;
  uint64_t clipSerial_ = 0;
  bool quit_ = false;
  bool started_ = false;

  friend class Clip;
  friend void installClipMethods(Player& player);
  void installClipProperties(Player& player);
};

void installClipMethods(Player& player);
void installClipProperties(Player& player);
void installLocalConnection(Player& player);
// flash.geom.Transform, MovieClip.prototype.transform and Color.
void installTransform(Player& player);

}  // namespace nxr::timeline
