/*
 * Runs movie timelines on top of the script engine: Player::load parses a movie, creates the
 * engine, installs the stage classes and makes level 0, and tick then advances every level once
 * per frame. parsePlacement turns frame tags into Placement values, which applyPlacement and
 * attach turn into Clip objects on the engine heap. gotoFrame rebuilds a clip's children by
 * replaying placements instead of running each skipped frame. Frame actions, clip events and
 * loader notifications wait in queue_ and run in order in runQueue, while init actions run at
 * once. New sprites wait in pendingFirstFrames_ so their first frame runs after the tags placed
 * before them, and movie loads pass through pendingMovies_ across ticks.
 */
#include "player.h"

#include <algorithm>
#include <cmath>

#include "text_field.h"

namespace nxr::timeline {

using avm1::Object;
using avm1::Value;

namespace {

// Timeline placements therefore get negative script depths: a tag depth of 1 becomes 1 - 16384 =
// -16383, which is why gotoFrame treats depths below 0 as the timeline's own children.
constexpr int kDepthOffset = 16384;  // timeline depth 16384 is depth 0 for scripts

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads a colour transform record: multipliers in 8.8 fixed point, offsets whole.
avm1::ColorTransformData readColorTransform(BitReader& r, bool withAlpha) {
  avm1::ColorTransformData ct;
  // The add flag comes before the multiply flag in the record, and one 4-bit field gives the bit
  // width of every value that follows.
  const bool add = r.bits(1), mult = r.bits(1);
  const unsigned n = r.bits(4);
  if (mult) {
    // A stored multiplier of 256 reads as 1.0 (unchanged) and 128 reads as 0.5.
    ct.redMultiplier = r.sbits(n) / 256.0;
    ct.greenMultiplier = r.sbits(n) / 256.0;
    ct.blueMultiplier = r.sbits(n) / 256.0;
    if (withAlpha) ct.alphaMultiplier = r.sbits(n) / 256.0;
  }
  if (add) {
    ct.redOffset = r.sbits(n);
    ct.greenOffset = r.sbits(n);
    ct.blueOffset = r.sbits(n);
    if (withAlpha) ct.alphaOffset = r.sbits(n);
  }
  // The record ends on a byte boundary, so bytePos afterwards gives the offset of the next field.
  r.align();
  return ct;
}

// Collects the clip event handlers of a PlaceObject2/3 tag, where p points at the clip actions.
// The layout is a reserved u16 and the union of all event flags, then records of flags, a u32 size
// and action bytes, ending at a record whose flags are 0. Flags are 4 bytes from version 6 on and
// 2 bytes before that.
void readClipActions(const uint8_t* p, size_t n, size_t tagOffset, int version,
                     std::vector<ClipEventHandler>& out) {
  size_t pos = 2;  // reserved
  const size_t flagSize = version >= 6 ? 4 : 2;
  pos += flagSize;  // all flags
  // Stops when too few bytes remain for another flags field, so a record list without its
  // terminator still ends at the tag's end.
  while (pos + flagSize <= n) {
    const uint32_t flags = flagSize == 4 ? u32(p + pos) : u16(p + pos);
    pos += flagSize;
    if (flags == 0 || pos + 4 > n) break;
    size_t size = u32(p + pos);
    pos += 4;
    // A size running past the tag is cut to the bytes that remain.
    if (size > n - pos) size = n - pos;
    ClipEventHandler h;
    h.flags = flags;
    size_t start = pos;
    // A key-press handler starts with its key code byte. That byte counts in the record size, so
    // it is left out of the action range: a size of 10 gives 9 action bytes.
    if ((flags & clipEvent::KeyPress) && size > 0) {
      h.keyCode = p[pos];
      ++start;
    }
    // Offsets are made absolute in the movie's bytes, so runQueue can run the handler straight
    // from the movie buffer.
    h.offset = tagOffset + start;
    h.length = pos + size - start;
    out.push_back(h);
    pos += size;
  }
}

}  // namespace

// Fills out from a PlaceObject, PlaceObject2 or PlaceObject3 tag, resetting it first. It returns
// false only when the depth or a required character id cannot be read. Fields after a truncated
// ratio or an unreadable filter list are left unread, but true is still returned.
bool parsePlacement(const MovieDefinition& movie, const Tag& t, Placement& out) {
  const uint8_t* p = movie.bytes->data() + t.offset;
  const size_t n = t.length;
  out = Placement{};
  // The original PlaceObject always names a character and never moves one; any colour transform
  // after its matrix is not read.
  if (t.code == tag::PlaceObject) {
    if (n < 4) return false;
    out.hasCharacter = true;
    out.characterId = u16(p);
    out.depth = int(u16(p + 2)) - kDepthOffset;
    BitReader r(p + 4, n - 4);
    out.matrix = readMatrix(r);
    // The matrix counts as present only if the bit reader stayed inside the tag.
    out.hasMatrix = r.ok();
    return true;
  }
  if (n < 3) return false;
  const uint8_t flags = p[0];
  size_t pos = 1;
  uint8_t flags2 = 0;
  if (t.code == tag::PlaceObject3) {
    flags2 = p[1];
    pos = 2;
  }
  if (pos + 2 > n) return false;
  out.depth = int(u16(p + pos)) - kDepthOffset;
  pos += 2;
  // Flag byte bits: 0x01 move, 0x02 character, 0x04 matrix, 0x08 colour transform, 0x10 ratio,
  // 0x20 name, 0x40 clip depth, 0x80 clip actions.
  out.move = flags & 0x01;
  // Under these flag combinations a null-terminated class name string comes before the character
  // id; it is skipped without being stored.
  if (t.code == tag::PlaceObject3 && ((flags2 & 0x08) || ((flags2 & 0x10) && (flags & 0x02)))) {
    while (pos < n && p[pos]) ++pos;
    ++pos;
  }
  if (flags & 0x02) {
    if (pos + 2 > n) return false;
    out.hasCharacter = true;
    out.characterId = u16(p + pos);
    pos += 2;
  }
  if (flags & 0x04) {
    BitReader r(p + pos, n - pos);
    out.matrix = readMatrix(r);
    out.hasMatrix = true;
    pos += r.bytePos();
  }
  if (flags & 0x08) {
    BitReader r(p + pos, n - pos);
    out.color = readColorTransform(r, true);
    out.hasColor = true;
    out.hasAlpha = true;
    // Alpha is kept as a percentage: a multiplier of 0.5 gives 50.
    out.alpha = out.color.alphaMultiplier * 100;
    pos += r.bytePos();
  }
  if (flags & 0x10) {
    if (pos + 2 > n) return true;
    out.hasRatio = true;
    out.ratio = u16(p + pos);
    pos += 2;
  }
  if (flags & 0x20) {
    size_t end = pos;
    while (end < n && p[end]) ++end;
    out.hasName = true;
    out.name = avm1::decodeMovieString(
        std::string_view(reinterpret_cast<const char*>(p + pos), end - pos), movie.version);
    pos = end + 1;
  }
  if (flags & 0x40) pos += 2;  // clip depth
  if (t.code == tag::PlaceObject3) {
    if (flags2 & 0x01) {
      // A filter list that cannot be measured ends the parse, because the offsets of later fields
      // would be unknown.
      const size_t len = pos < n ? filterListBytes(p + pos, n - pos) : 0;
      if (len == 0) return true;
      pos += len;
    }
    if (flags2 & 0x02) ++pos;  // blend mode
    if (flags2 & 0x04) ++pos;  // bitmap cache
    if (flags2 & 0x20) {
      if (pos < n) {
        out.hasVisible = true;
        out.visible = p[pos] != 0;
      }
      // Moves past the visible byte and the four bytes that follow it.
      pos += 5;
    }
  }
  if ((flags & 0x80) && pos < n) {
    // The absolute offset t.offset + pos lets each handler's offset point into the movie's bytes.
    readClipActions(p + pos, n - pos, t.offset + pos, movie.version, out.events);
  }
  return true;
}

Player::Player(avm1::Host& host) : host_(host) {}

Player::~Player() {
  // The engine owns every clip; it goes first.
  engine_.reset();
}

bool Player::load(std::span<const uint8_t> bytes, const String& url) {
  movie_ = timeline::loadMovie(bytes, url);
  if (!movie_) return false;
  // The engine is recreated for each loaded movie and takes its version from that movie.
  engine_ = std::make_unique<avm1::Engine>(host_, movie_->version);
  engine_->setStage(this);
  engine_->movieUrl = url;
  // A local movie plays in the sandbox its FileAttributes choose: network or local files.
  avm1::setSandboxType(*engine_,
                       movie_->fileAttributes & 1 ? u"localWithNetwork" : u"localWithFile");
  // The frame size is in twips, 20 to a pixel: a width of 11000 twips gives a 550-pixel stage.
  engine_->stageWidth = (movie_->frameSize.xMax - movie_->frameSize.xMin) / 20;
  engine_->stageHeight = (movie_->frameSize.yMax - movie_->frameSize.yMin) / 20;
  // Marks everything the player holds outside the script heap: levels, queued items, pending
  // loads, focus, the hovered and pressed objects, and local connections. Without this, the
  // collector could free clips that are still referenced.
  engine_->markStageRoots = [this](avm1::Marker& m) {
    for (auto& [n, c] : levels_) m.mark(c);
    for (auto& q : queue_) {
      m.mark(q.clip);
      m.mark(q.constructor);
      m.mark(q.loader);
    }
    for (auto& p : pendingMovies_) {
      m.mark(p.target);
      m.mark(p.loader);
    }
    m.mark(focus);
    m.mark(hovered_);
    m.mark(pressed_);
    for (auto& [name, receiver] : localConnections) m.mark(receiver);
    for (auto& lm : localMessages) {
      m.mark(lm.sender);
      for (auto& a : lm.args) m.mark(a);
    }
  };
  // The stage classes are installed before level 0 exists, so the root clip is made with their
  // prototypes in place.
  timeline::installClipMethods(*this);
  installTextField(*this);
  installSelection(*this);
  installTextSnapshot(*this);
  installTransform(*this);
  installLocalConnection(*this);
  makeRoot(movie_, 0);
  return true;
}

Clip* Player::makeRoot(std::shared_ptr<const MovieDefinition> movie, int levelNumber) {
  Clip* root = engine_->heap().make<Clip>(*this, movie, nullptr, engine_->movieClipProto);
  root->level = levelNumber;
  // Serials only grow, and tick uses them to run newer clips' frames first.
  root->serial = ++clipSerial_;
  root->name = u"";
  // Level 0 holds the player's version as a variable.
  if (levelNumber == 0) root->defineOwn(u"$version", Value(host_.playerVersion()));
  levels_[levelNumber] = root;
  return root;
}

avm1::StageObject* Player::level(int number) {
  auto it = levels_.find(number);
  return it == levels_.end() ? nullptr : it->second;
}

// Depth-first, with the parent before its children and the highest depth first. Only sprites and
// buttons are collected, plus the clip the walk starts from, so shapes and text fields never enter
// a frame.
void Player::collectClips(Clip* clip, std::vector<Clip*>& out) {
  out.push_back(clip);
  for (auto it = clip->children.rbegin(); it != clip->children.rend(); ++it) {
    if (it->second->isSprite() || it->second->isButton()) collectClips(it->second, out);
  }
}

void Player::tick() {
  if (!engine_) return;
  engine_->beginFrame();
  // A clip created since the last tick is in this set and skips the coming enterFrame pass.
  placedThisTick_.clear();
  processMovieLoads();
  engine_->processLoads();
  runQueue();
  // The first tick runs frame 0 of every level instead of advancing them.
  if (!started_) {
    started_ = true;
    for (auto& [n, root] : levels_) {
      root->framesRun = true;
      runFrame(root, 0, true);
    }
    runQueue();
  } else {
    // Every clip runs its frame, the most recently created first.
    std::vector<Clip*> clips;
    // The list is built before any frame runs, so clips created during the pass are not entered
    // until the next tick.
    for (auto& [n, root] : levels_) collectClips(root, clips);
    // Sorting by serial descending puts the newest clip first, whatever its place in the tree.
    std::stable_sort(clips.begin(), clips.end(),
                     [](const Clip* a, const Clip* b) { return a->serial > b->serial; });
    for (Clip* c : clips) {
      if (!c->removed) enterFrame(c, placedThisTick_);
    }
    runQueue();
  }
  // Local messages, a new poll of movie fetches and a last queue run follow the frame, and bound
  // text fields are then refreshed from their variables.
  deliverLocalMessages();
  fetchMovieLoads();
  runQueue();
  for (auto& [n, root] : levels_) updateBoundFields(*this, root);
  // Values left on the stack are shared by the frame's action lists, not by the next frame.
  engine_->stack.clear();
  engine_->maybeCollect();
}

void Player::enterFrame(Clip* clip, std::set<Clip*>& placed) {
  // A clip placed during this tick gets neither an enterFrame event nor a frame advance.
  if (placed.count(clip)) return;
  // The event is queued even for stopped clips and single-frame clips; only the frame advance
  // depends on playing.
  queueEvent(clip, clipEvent::EnterFrame, u"onEnterFrame");
  if (!clip->sprite || !clip->playing) return;
  const uint32_t count = clip->sprite->frameCount;
  if (count <= 1) return;
  if (clip->frame + 1 < count) {
    clip->frame += 1;
    runFrame(clip, clip->frame, true);
  } else {
    // Going back to frame 0 from the last frame is a rewind through gotoFrame, which removes
    // children placed after frame 0.
    gotoFrame(clip, 0);
  }
}

void Player::queueEvent(Clip* clip, uint32_t flag, const char16_t* method) {
  // Handlers from the placement tag are queued before the clip's onEnterFrame-style method, so
  // both can run for one event.
  for (auto& h : clip->events) {
    if (h.flags & flag) queue_.push_back(Queued{clip, h.offset, h.length, {}, nullptr});
  }
  if (method && clip->isClip()) queue_.push_back(Queued{clip, 0, 0, method, nullptr});
}

void Player::runPendingFirstFrames() {
  // Running a first frame can place further sprites, which append to pendingFirstFrames_ again.
  // The swap keeps the vector being walked stable, and the loop repeats until no clip is waiting.
  while (!pendingFirstFrames_.empty()) {
    std::vector<Clip*> pending;
    pending.swap(pendingFirstFrames_);
    for (Clip* c : pending) {
      if (c->removed) continue;
      c->framesRun = true;
      runFrame(c, 0, true);
      // onLoad is queued after the first frame's tags, behind that frame's own queued actions.
      queueEvent(c, clipEvent::Load, u"onLoad");
    }
  }
}

void Player::runFrame(Clip* clip, uint32_t frameIndex, bool actions) {
  runFrameTags(clip, frameIndex, actions);
  runPendingFirstFrames();
}

void Player::runFrameTags(Clip* clip, uint32_t frameIndex, bool actions) {
  if (!clip->sprite || frameIndex >= clip->sprite->frames.size()) return;
  const auto& tags = clip->sprite->frames[frameIndex];
  for (const Tag& t : tags) {
    // An init action run by an earlier tag can remove the clip, and its remaining tags are then
    // skipped.
    if (clip->removed) return;
    switch (t.code) {
      case tag::PlaceObject:
      case tag::PlaceObject2:
      case tag::PlaceObject3: {
        // A new child's first frame runs where its placement stands among the frame's tags.
        Placement p;
        if (parsePlacement(*clip->movie, t, p)) applyPlacement(clip, p, false);
        runPendingFirstFrames();
        break;
      }
      case tag::RemoveObject:
      case tag::RemoveObject2: {
        const uint8_t* d = clip->movie->bytes->data() + t.offset;
        int depth;
        if (t.code == tag::RemoveObject) {
          if (t.length < 4) break;
          // RemoveObject holds a character id before the depth; RemoveObject2 holds only the
          // depth.
          depth = u16(d + 2);
        } else {
          if (t.length < 2) break;
          depth = u16(d);
        }
        if (Clip* c = clip->childAtDepth(depth - kDepthOffset)) removeChild(c);
        break;
      }
      case tag::DoAction:
        // Frame actions are only queued here; they run later in runQueue, after the tags of the
        // frame have been applied.
        if (actions) queue_.push_back(Queued{clip, t.offset, t.length, {}, nullptr});
        break;
      case tag::DoInitAction: {
        if (t.length < 2) break;
        const uint16_t id = u16(clip->movie->bytes->data() + t.offset);
        // Init actions run once per movie and sprite, as soon as the frame is reached.
        if (initDone_.insert({clip->movie.get(), id}).second) {
          engine_->runActions(clip->movie->bytes, t.offset + 2, t.length - 2, clip,
                              clip->movie->version);
        }
        break;
      }
      default:
        break;
    }
  }
}

// Queues only the DoAction lists of a frame, without applying its placements or removals.
void Player::queueFrameActions(Clip* clip, uint32_t frameIndex) {
  if (!clip->sprite || frameIndex >= clip->sprite->frames.size()) return;
  for (const Tag& t : clip->sprite->frames[frameIndex]) {
    if (t.code == tag::DoAction) queue_.push_back(Queued{clip, t.offset, t.length, {}, nullptr});
  }
}

void Player::applyPlacement(Clip* clip, const Placement& p, bool) {
  Clip* existing = clip->childAtDepth(p.depth);
  // A move changes the instance already at the depth and never creates one; with no instance
  // there, the tag does nothing.
  if (p.move) {
    if (!existing) return;
    if (p.hasCharacter && existing->characterId != p.characterId) {
      // Replaces the character at the depth, keeping the instance's place.
      const Character* ch = clip->movie->character(p.characterId);
      if (!ch) return;
      // The character is swapped only when neither the old nor the new one is a sprite, so a
      // sprite instance keeps its timeline and state.
      if (!existing->isSprite() && ch->kind != CharacterKind::sprite) {
        existing->character = ch;
        existing->characterId = ch->id;
      }
    }
    // Once a script has set a clip's transform, timeline matrices and colours no longer override
    // it. Names and visibility are still applied.
    if (p.hasMatrix && !existing->transformedByScript) {
      existing->matrix = p.matrix;
      existing->readMatrix();
    }
    if (p.hasAlpha && !existing->transformedByScript) existing->alpha = p.alpha;
    if (p.hasColor && !existing->transformedByScript) existing->color = p.color;
    if (p.hasName) existing->name = p.name;
    if (p.hasVisible) existing->visible = p.visible;
    return;
  }
  if (!p.hasCharacter) return;
  // A new placement on an occupied depth keeps the existing instance.
  if (existing) return;
  const Character* ch = clip->movie->character(p.characterId);
  if (!ch) return;
  String name = p.hasName ? p.name : String();
  Clip* child = nullptr;
  {
    // Registered classes and events are set up by attach; placement data first.
    child = attach(clip, clip->movie, ch, name, p.depth, nullptr, false);
  }
  if (!child) return;
  if (p.hasMatrix) {
    child->matrix = p.matrix;
    child->readMatrix();
  }
  if (p.hasAlpha) child->alpha = p.alpha;
  if (p.hasColor) child->color = p.color;
  if (p.hasVisible) child->visible = p.visible;
  child->events = p.events;
  // placeFrame records the frame that created the child; gotoFrame compares it on rewinds to
  // decide whether the instance survives.
  child->placeFrame = clip->frame;
  // Its first frame runs after the parent's frame: the parent's actions come first.
  if (child->isSprite()) pendingFirstFrames_.push_back(child);
}

// Creates a clip for a character, or an empty clip when ch is null, and puts it at depth in
// parent, replacing whatever was there. byScript marks clips that gotoFrame must leave alone.
// init's enumerable own properties are copied before a registered class constructor runs, so the
// constructor can see them.
Clip* Player::attach(Clip* parent, const std::shared_ptr<const MovieDefinition>& movie,
                     const Character* ch, StringView name, int depth, avm1::Object* init,
                     bool byScript) {
  avm1::Engine& e = *engine_;
  avm1::Object* proto = e.movieClipProto;
  avm1::Object* ctor = nullptr;
  if (ch && ch->kind == CharacterKind::editText) proto = e.textFieldProto;
  if (ch && ch->kind == CharacterKind::button) proto = e.buttonProto;
  if (ch && ch->kind == CharacterKind::sprite) {
    // A sprite gets a class when one of its export names matches a registered class name, ignoring
    // case. If several match, the last match wins.
    for (auto& [exportName, id] : movie->exports) {
      if (id != ch->id) continue;
      for (auto& [regName, regCtor] : e.registeredClasses) {
        if (avm1::equalsIgnoreCase(regName, exportName)) ctor = regCtor;
      }
    }
    if (ctor) {
      avm1::Activation act(e, movie->version);
      Value pv = e.getMember(act, ctor, u"prototype");
      // The class's prototype property becomes the clip's prototype only if it is an object;
      // otherwise the MovieClip prototype stays.
      if (pv.asObject()) proto = pv.asObject();
    }
  }
  if (Clip* old = parent->childAtDepth(depth)) removeChild(old);
  Clip* child = e.heap().make<Clip>(*this, movie, ch, proto);
  child->serial = ++clipSerial_;
  child->parent = parent;
  child->depth = depth;
  child->placedByScript = byScript;
  // Unnamed scriptable objects get "instanceN"; shapes take no number.
  if (!name.empty()) {
    child->name = String(name);
  } else if (!ch || ch->kind == CharacterKind::sprite || ch->kind == CharacterKind::button ||
             ch->kind == CharacterKind::editText) {
    child->name = u"instance" + avm1::numberToString(nextInstanceNumber());
  }
  parent->children[depth] = child;
  if (ch && ch->kind == CharacterKind::editText) initTextField(*this, child, ch->editText.get());
  // Marking the child here keeps it out of the current tick's enterFrame pass.
  placedThisTick_.insert(child);
  if (init) {
    avm1::Activation act(e, movie->version);
    init->forEachOwn([&](avm1::Property& p) {
      if (!(p.flags & avm1::attr::DontEnum)) child->defineOwn(p.name, p.value);
    });
  }
  if (ctor) {
    // A registered class constructs the clip as it is placed.
    child->defineOwn(u"__constructor__", Value(ctor), avm1::attr::DontEnum);
    // Movies before version 6 also see the class through a constructor property.
    if (movie->version < 6) child->defineOwn(u"constructor", Value(ctor), avm1::attr::DontEnum);
    engine_->callFunctionFromHost(Value(ctor), Value(static_cast<Object*>(child)), {}, nullptr);
  }
  // Buttons get their state children only after the clip is in its parent.
  if (child->isButton()) placeButton(child);
  return child;
}

namespace {

const SpriteDefinition& emptySprite() {
  // Built once and shared by every clip that uses it; it has a single frame with no tags.
  static const SpriteDefinition empty = [] {
    SpriteDefinition s;
    s.frames.assign(1, {});
    s.frameCount = 1;
    return s;
  }();
  return empty;
}

}  // namespace

Clip* Player::createEmpty(Clip* parent, StringView name, int depth) {
  Clip* c = attach(parent, parent->movie, nullptr, name, depth, nullptr, true);
  // An empty clip has one empty frame of its own, not its movie's timeline.
  c->sprite = &emptySprite();
  c->characterId = 0;
  return c;
}

void Player::removeChild(Clip* child) {
  Clip* parent = child->parent;
  if (!parent) return;
  auto it = parent->children.find(child->depth);
  // The depth entry is erased only if it still holds this child.
  if (it != parent->children.end() && it->second == child) parent->children.erase(it);
  std::vector<Clip*> all;
  // Unload events are queued for the whole subtree, parent first, and only then is every clip in
  // it marked removed. runQueue therefore still delivers these onUnload calls but drops the other
  // pending work of these clips.
  collectClips(child, all);
  for (Clip* c : all) {
    if (!c->events.empty() || c->isClip()) queueEvent(c, clipEvent::Unload, u"onUnload");
  }
  for (Clip* c : all) c->removed = true;
}

// Moves a clip to target, clamped to the last frame, by working out which timeline children should
// exist there instead of running the frames in between. Only DoAction lists of the target frame
// are queued. Init actions of frames passed over run at once.
void Player::gotoFrame(Clip* clip, uint32_t target) {
  if (!clip->sprite) return;
  if (target >= clip->sprite->frameCount) target = clip->sprite->frameCount - 1;
  if (target == clip->frame && clip->framesRun) return;
  const bool rewind = target < clip->frame;
  struct State {
    Placement place;
    bool changed = false;
    bool fresh = false;  // placed by a tag of the scanned frames
    uint32_t frame = 0;
  };
  std::map<int, State> state;
  // Going forward starts from the current children, seeded as unchanged placements, and scans only
  // the frames after the current one. A rewind scans from frame 0 with nothing seeded.
  uint32_t from = clip->frame + 1;
  if (rewind) {
    from = 0;
  } else {
    for (auto& [d, c] : clip->children) {
      // Script-placed clips and clips at script depths are outside the timeline's control and are
      // never removed here.
      if (d >= 0 || c->placedByScript) continue;
      State s;
      s.place.depth = d;
      s.place.hasCharacter = true;
      s.place.characterId = c->characterId;
      state[d] = s;
    }
  }
  for (uint32_t f = from; f <= target && f < clip->sprite->frames.size(); ++f) {
    for (const Tag& t : clip->sprite->frames[f]) {
      if (t.code == tag::PlaceObject || t.code == tag::PlaceObject2 ||
          t.code == tag::PlaceObject3) {
        Placement p;
        if (!parsePlacement(*clip->movie, t, p)) continue;
        auto it = state.find(p.depth);
        if (p.move) {
          // A move at a depth that holds nothing in the scanned state is ignored, just as
          // applyPlacement ignores it.
          if (it == state.end()) continue;
          Placement& q = it->second.place;
          if (p.hasCharacter) q.characterId = p.characterId;
          if (p.hasMatrix) q.hasMatrix = true, q.matrix = p.matrix;
          if (p.hasAlpha) q.hasAlpha = true, q.alpha = p.alpha;
          if (p.hasColor) q.hasColor = true, q.color = p.color;
          if (p.hasName) q.hasName = true, q.name = p.name;
          it->second.changed = true;
        } else if (p.hasCharacter && it == state.end()) {
          State s;
          s.place = p;
          s.changed = true;
          s.fresh = true;
          s.frame = f;
          state[p.depth] = s;
        }
      } else if (t.code == tag::RemoveObject || t.code == tag::RemoveObject2) {
        const uint8_t* d = clip->movie->bytes->data() + t.offset;
        if (t.code == tag::RemoveObject && t.length >= 4)
          state.erase(int(u16(d + 2)) - kDepthOffset);
        if (t.code == tag::RemoveObject2 && t.length >= 2) state.erase(int(u16(d)) - kDepthOffset);
      } else if (t.code == tag::DoInitAction && f < target) {
        const uint16_t id = u16(clip->movie->bytes->data() + t.offset);
        if (t.length >= 2 && initDone_.insert({clip->movie.get(), id}).second) {
          engine_->runActions(clip->movie->bytes, t.offset + 2, t.length - 2, clip,
                              clip->movie->version);
        }
      }
    }
  }
  // Keep the children that stay, remove the others, place the new ones.
  std::vector<Clip*> current;
  for (auto& [d, c] : clip->children) {
    if (d < 0 && !c->placedByScript) current.push_back(c);
  }
  for (Clip* c : current) {
    auto it = state.find(c->depth);
    // An instance stays when the same placement still holds it.
    const bool same = it != state.end() && it->second.place.characterId == c->characterId &&
                      (!it->second.fresh || (rewind && it->second.frame == c->placeFrame));
    if (!same) {
      removeChild(c);
      continue;
    }
    const Placement& p = it->second.place;
    // Only properties that a scanned move actually set are applied to a kept child.
    if (it->second.changed && p.hasMatrix) {
      c->matrix = p.matrix;
      c->readMatrix();
    }
    if (it->second.changed && p.hasAlpha) c->alpha = p.alpha;
    if (it->second.changed && p.hasColor) c->color = p.color;
    // Entries still in state afterwards are the ones that need new instances, including a seeded
    // depth whose character a move changed, since its old child was removed above.
    state.erase(it);
  }
  clip->frame = target;
  clip->framesRun = true;
  // Children of the frames passed over are placed first; those of the target frame where
  // their tags stand among its actions.
  auto place = [&](int d, State& s) {
    Placement p = s.place;
    p.move = false;
    applyPlacement(clip, p, true);
    // This overrides the placeFrame that applyPlacement set from the clip's frame, which is
    // already the target, with the frame the tag stands in.
    if (Clip* c = clip->childAtDepth(d)) c->placeFrame = s.frame;
    runPendingFirstFrames();
  };
  std::map<int, State*> atTarget;
  for (auto& [d, s] : state) {
    if (s.fresh && s.frame == target) {
      atTarget[d] = &s;
    } else {
      place(d, s);
    }
  }
  // Target-frame children are placed when their tag is reached. DoAction lists before a tag are
  // queued ahead of the actions of the child's first frame, and the lists after it come behind
  // them.
  for (const Tag& t : clip->sprite->frames[target]) {
    if (t.code == tag::PlaceObject || t.code == tag::PlaceObject2 || t.code == tag::PlaceObject3) {
      Placement p;
      if (!parsePlacement(*clip->movie, t, p)) continue;
      auto it = atTarget.find(p.depth);
      if (it != atTarget.end()) {
        place(it->first, *it->second);
        atTarget.erase(it);
      }
    } else if (t.code == tag::DoAction) {
      queue_.push_back(Queued{clip, t.offset, t.length, {}, nullptr});
    } else if (t.code == tag::DoInitAction && t.length >= 2) {
      const uint16_t id = u16(clip->movie->bytes->data() + t.offset);
      if (initDone_.insert({clip->movie.get(), id}).second) {
        engine_->runActions(clip->movie->bytes, t.offset + 2, t.length - 2, clip,
                            clip->movie->version);
      }
    }
  }
  // Entries that no PlaceObject of the target frame matched are placed at the end.
  for (auto& [d, s] : atTarget) place(d, *s);
  runPendingFirstFrames();
}

// Runs a frame's DoAction lists at once, in the clip's context, without applying placements or
// moving the clip's frame.
void Player::callFrame(Clip* clip, uint32_t frameIndex) {
  if (!clip->sprite || frameIndex >= clip->sprite->frames.size()) return;
  for (const Tag& t : clip->sprite->frames[frameIndex]) {
    if (t.code == tag::DoAction) {
      engine_->runActions(clip->movie->bytes, t.offset, t.length, clip, clip->movie->version);
    }
  }
}

void Player::runFrameNow(Clip* clip) {
  runFrame(clip, 0, true);
  queueEvent(clip, clipEvent::Load, u"onLoad");
}

void Player::runQueue() {
  // Actions may queue more (gotos, placements); every item runs once, in order.
  size_t guard = 0;
  // Each item is popped before it runs, so an item that queues more work does not run twice. The
  // guard caps one call at a million items.
  while (!queue_.empty() && guard++ < 1000000) {
    Queued q = queue_.front();
    queue_.pop_front();
    if (!q.clip) continue;
    // Constructor items run even for removed clips.
    if (q.constructor) {
      avm1::Activation act(*engine_, q.clip->movie->version);
      engine_->callFunctionFromHost(Value(q.constructor), Value(static_cast<avm1::Object*>(q.clip)),
                                    {}, nullptr);
      continue;
    }
    const bool unload = q.method == u"onUnload";
    // Items for a removed clip that carry no action bytes are dropped unless they are onUnload,
    // and loader items are among them.
    if (q.clip->removed && !unload && q.length == 0) continue;
    if (q.clip->removed && q.length > 0 && !unload) {
      // Frame actions of a clip removed before they ran are dropped.
      bool isUnloadEvent = false;
      for (auto& h : q.clip->events) {
        if (h.offset == q.offset && (h.flags & clipEvent::Unload)) isUnloadEvent = true;
      }
      if (!isUnloadEvent) continue;
    }
    if (q.loader) {
      // The loader's listeners receive the clip as the first argument after the event name.
      broadcast(q.loader, q.method.c_str(), {Value(static_cast<Object*>(q.clip))});
    } else if (!q.method.empty()) {
      engine_->callHandler(q.clip, q.method);
    } else {
      engine_->runActions(q.clip->movie->bytes, q.offset, q.length, q.clip, q.clip->movie->version);
    }
  }
}

void Player::cloneSprite(avm1::StageObject* source, StringView name, int depth) {
  auto* src = dynamic_cast<Clip*>(source);
  // Only sprites and text fields can be copied, and only when they have a parent to receive the
  // copy.
  if (!src || !src->parent || (!src->isSprite() && !src->edit)) return;
  Clip* c = attach(src->parent, src->movie, src->character, name, depth, nullptr, true);
  if (!c) return;
  if (src->edit) {
    // A text field's copy starts from the field's definition, where the original is placed.
    c->ownedCharacter = src->ownedCharacter;
    c->matrix = src->matrix;
    c->xscale = src->xscale, c->yscale = src->yscale, c->rotation = src->rotation;
    c->alpha = src->alpha;
    c->color = src->color;
    c->visible = src->visible;
    return;
  }
  // A clip without a character, such as an empty clip, shares its source's timeline.
  if (!src->character) c->sprite = src->sprite;
  // The copy shows what was drawn into the original, and draws on its own from there.
  if (src->drawing) c->drawing = std::make_shared<Drawing>(*src->drawing);
  c->matrix = src->matrix;
  c->xscale = src->xscale, c->yscale = src->yscale, c->rotation = src->rotation;
  c->alpha = src->alpha;
  c->color = src->color;
  c->visible = src->visible;
  c->events = src->events;
  c->framesRun = true;
  // The copy runs frame 0 at once instead of waiting in pendingFirstFrames_, and queues its
  // onLoad.
  runFrame(c, 0, true);
  queueEvent(c, clipEvent::Load, u"onLoad");
}

void Player::removeSprite(avm1::StageObject* clip) {
  auto* c = dynamic_cast<Clip*>(clip);
  // Only clips at the depths scripts use (0 up to 2130690031) can be removed by scripts.
  if (!c || !c->parent || c->depth < 0 || c->depth >= 2130690032) return;
  removeChild(c);
}

void Player::loadMovie(avm1::StageObject* target, int levelNumber, const String& url) {
  // target may be null when a level is loaded; processMovieLoads then finds the target through the
  // level number.
  queueMovieLoad(dynamic_cast<Clip*>(target), levelNumber, url, nullptr);
}

void Player::queueMovieLoad(Clip* target, int levelNumber, const String& url,
                            avm1::Object* loader) {
  pendingMovies_.push_back(PendingMovie{target, levelNumber, url, loader});
}

void Player::broadcast(avm1::Object* loader, const char16_t* event, std::vector<Value> args) {
  // The loader tells its listeners through its own broadcastMessage.
  if (!loader) return;
  // The call becomes broadcastMessage(event, args...).
  args.insert(args.begin(), Value(String(event)));
  engine_->callHandler(loader, u"broadcastMessage", args);
}

void Player::processMovieLoads() {
  std::vector<PendingMovie> pending;
  // Loads queued while this batch runs, and fetches that are still pending, wait for the next
  // tick.
  pending.swap(pendingMovies_);
  for (auto& p : pending) {
    if (p.unload) {
      if (auto it = levels_.find(p.level); it != levels_.end()) {
        // Only the level's root is marked removed; it leaves levels_, so later ticks no longer
        // walk its tree.
        it->second->removed = true;
        levels_.erase(it);
      }
      continue;
    }
    Clip* target = p.target;
    // A level number of 0 or more means the level's clip is the target; when that level does not
    // exist yet, target stays null and a new root is made below.
    if (p.level >= 0) {
      auto it = levels_.find(p.level);
      target = it == levels_.end() ? nullptr : it->second;
    }
    const Value targetValue = target ? Value(static_cast<Object*>(target)) : Value();
    std::vector<uint8_t> bytes = std::move(p.bytes);
    std::shared_ptr<MovieDefinition> movie;
    const avm1::Host::FetchStatus status =
        p.fetched ? avm1::Host::FetchStatus::done : host_.fetchStatus(p.url, bytes);
    if (status == avm1::Host::FetchStatus::pending) {
      pendingMovies_.push_back(p);  // asked again next frame
      continue;
    }
    if (status == avm1::Host::FetchStatus::done) {
      movie = timeline::loadMovie(bytes, host_.resolveUrl(p.url));
    }
    // A failed fetch and bytes that are not a movie give the same URLNotFound error.
    if (!movie) {
      broadcast(p.loader, u"onLoadError", {targetValue, Value(u"URLNotFound")});
      continue;
    }
    // The whole movie arrived at once, so progress reports the loaded and total sizes as equal.
    const double size = double(bytes.size());
    broadcast(p.loader, u"onLoadStart", {targetValue});
    broadcast(p.loader, u"onLoadProgress", {targetValue, Value(size), Value(size)});
    broadcast(p.loader, u"onLoadComplete", {targetValue, Value(0.0)});
    if (!target) {
      // A load into a clip that no longer resolves is dropped after its events.
      if (p.level < 0) continue;
      target = makeRoot(movie, p.level);
    } else {
      replaceMovie(target, movie);
    }
    // The stage takes the size of a movie loaded into level 0.
    if (p.level == 0 || (target->level == 0 && !target->parent)) {
      engine_->stageWidth = (movie->frameSize.xMax - movie->frameSize.xMin) / 20;
      engine_->stageHeight = (movie->frameSize.yMax - movie->frameSize.yMin) / 20;
    }
    // Variables after "?" in the URL land on the loaded movie's root.
    if (const size_t q = p.url.find(u'?'); q != String::npos) {
      avm1::Activation act(*engine_, movie->version);
      avm1::decodeVariables(act, target, StringView(p.url).substr(q + 1));
    }
    target->framesRun = true;
    // The new movie's first frame runs at once. onLoadInit is queued after it, behind the actions
    // that frame queued.
    runFrame(target, 0, true);
    if (p.loader) {
      Queued q;
      q.clip = target;
      q.loader = p.loader;
      q.method = u"onLoadInit";
      queue_.push_back(q);
    }
  }
}

// Polls the host for each unfetched load at the end of a tick. Failed loads are reported and
// dropped. Finished ones are flagged so the next tick's processMovieLoads uses the stored bytes
// without asking again.
void Player::fetchMovieLoads() {
  std::vector<PendingMovie> pending;
  pending.swap(pendingMovies_);
  for (auto& p : pending) {
    if (!p.unload && !p.fetched) {
      const auto status = host_.fetchStatus(p.url, p.bytes);
      if (status == avm1::Host::FetchStatus::failed) {
        Clip* target = p.target;
        if (p.level >= 0) {
          auto it = levels_.find(p.level);
          target = it == levels_.end() ? nullptr : it->second;
        }
        broadcast(p.loader, u"onLoadError",
                  {target ? Value(static_cast<Object*>(target)) : Value(), Value(u"URLNotFound")});
        continue;
      }
      p.fetched = status == avm1::Host::FetchStatus::done;
    }
    pendingMovies_.push_back(std::move(p));
  }
}

void Player::replaceMovie(Clip* c, const std::shared_ptr<const MovieDefinition>& movie) {
  // The iterator moves on before removeChild erases the entry it points at.
  for (auto it = c->children.begin(); it != c->children.end();) {
    Clip* child = it->second;
    ++it;
    removeChild(child);
  }
  std::vector<String> names;
  c->forEachOwn([&](avm1::Property& p) { names.push_back(p.name); });
  // All own properties of the clip go, so the new movie starts without the old variables.
  for (auto& n : names) c->removeOwn(n, true);
  c->movie = movie;
  c->character = nullptr;
  c->characterId = 0;
  // The clip now plays the root timeline of the new movie from frame 0, with no placement events
  // of its own.
  c->sprite = &movie->root;
  c->frame = 0;
  c->playing = true;
  c->events.clear();
}

void Player::variablesLoaded(avm1::StageObject* clip) {
  if (auto* c = dynamic_cast<Clip*>(clip)) queueEvent(c, clipEvent::Data, u"onData");
}

void Player::unloadMovie(avm1::StageObject* target, int levelNumber) {
  if (levelNumber >= 0) {
    // A level stays until loads are processed, in order with the loads asked before.
    PendingMovie unload;
    unload.level = levelNumber;
    unload.unload = true;
    pendingMovies_.push_back(std::move(unload));
    return;
  }
  if (auto* t = dynamic_cast<Clip*>(target)) {
    for (auto it = t->children.begin(); it != t->children.end();) {
      Clip* c = it->second;
      ++it;
      removeChild(c);
    }
    // What stays is an empty clip: no frames of the unloaded movie run any more.
    t->sprite = &emptySprite();
    t->frame = 0;
    t->drawing.reset();
  }
}

}  // namespace nxr::timeline
