// The methods of MovieClip.prototype (and the few of TextField), which act on the display list.
#include <algorithm>
#include <cmath>

#include "player.h"

namespace nxr::timeline {

using avm1::Activation;
using avm1::arg;
using avm1::Object;
using avm1::Value;

namespace {

// The cast is unchecked, so every caller relies on the engine's stage being the Player.
Player* thePlayer(Activation& act) { return static_cast<Player*>(act.engine.stage()); }

// A null pointer, or any object that is not a Clip, gives null, and each method below then does
// nothing and returns its default value.
Clip* self(Object* o) { return dynamic_cast<Clip*>(o); }

// A null clip becomes the default Value, the same value methods return when they do nothing.
Value clipValue(Clip* c) { return c ? Value(static_cast<Object*>(c)) : Value(); }

// A string "path:frame" first moves to the clip the path names. A string that is not a finite
// number after that is a label. Anything else is a 1-based frame number, truncated. For example,
// 3.7 goes to index 2; 0.5 or -4 goes to index 0; NaN does nothing.
void gotoValue(Activation& act, Clip* c, const Value& frameIn, bool play) {
  if (!c) return;
  Value frame = frameIn;
  if (frame.isString()) {
    // "path:frame" names a frame of another clip.
    const String& s = frame.asString();
    // The last colon splits the string, so in "a:b:5" the path is "a:b" and the frame is "5".
    const size_t colon = s.rfind(':');
    if (colon != String::npos) {
      c = dynamic_cast<Clip*>(act.engine.resolveTarget(act, c, StringView(s).substr(0, colon)));
      // A path that names no clip cancels the jump; it does not fall back to this clip.
      if (!c) return;
      frame = Value(s.substr(colon + 1));
    }
    // The string is parsed with the activation's version rules only to decide between a number and
    // a label.
    const double n = avm1::stringToNumber(frame.asString(), act.version);
    if (!std::isfinite(n)) {
      c->gotoLabel(frame.asString(), play);
      return;
    }
  }
  // Numeric strings reach here too and are converted again by the engine's own toNumber.
  const double n = act.engine.toNumber(act, frame);
  if (!std::isfinite(n)) return;
  const double f = std::trunc(n);
  if (f < 1) {
    c->gotoFrame(0, play);
    return;
  }
  // The cap keeps the conversion to uint32_t in range before the 1-based number becomes a 0-based
  // index; 5 becomes index 4.
  c->gotoFrame(uint32_t(std::min(f, 4294967295.0)) - 1, play);
}

Value gotoAndPlay(Activation& act, Object* o, std::span<const Value> args) {
  // Without an argument the call is ignored rather than treated as frame 0.
  if (!args.empty()) gotoValue(act, self(o), args[0], true);
  return Value();
}

Value gotoAndStop(Activation& act, Object* o, std::span<const Value> args) {
  if (!args.empty()) gotoValue(act, self(o), args[0], false);
  return Value();
}

// Only the flag changes; no frame is entered or run here.
Value play(Activation&, Object* o, std::span<const Value>) {
  if (Clip* c = self(o)) c->playing = true;
  return Value();
}

Value stop(Activation&, Object* o, std::span<const Value>) {
  if (Clip* c = self(o)) c->playing = false;
  return Value();
}

Value nextFrame(Activation&, Object* o, std::span<const Value>) {
  // No upper bound is checked here; the next index goes straight to gotoFrame with play false.
  if (Clip* c = self(o)) c->gotoFrame(c->frame + 1, false);
  return Value();
}

Value prevFrame(Activation&, Object* o, std::span<const Value>) {
  // At index 0 nothing happens, so the index never goes below zero.
  if (Clip* c = self(o); c && c->frame > 0) c->gotoFrame(c->frame - 1, false);
  return Value();
}

// Returns false and leaves depth untouched when the argument is absent; any present value is
// converted with toInt32.
bool depthArg(Activation& act, std::span<const Value> args, size_t i, int& depth) {
  if (i >= args.size()) return false;
  depth = act.engine.toInt32(act, args[i]);
  return true;
}

// Depths scripts may move a clip to.
constexpr int kLowestDepth = -16384, kHighestDepth = 2130690044;

// Arguments are export id, instance name, depth and an optional init object. The id is looked up
// in the movie this clip came from, and only sprite characters can be attached.
Value attachMovie(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = self(o);
  int depth;
  if (!c || args.size() < 3 || !depthArg(act, args, 2, depth)) return Value();
  const String id = act.engine.toString(act, args[0]);
  const String name = act.engine.toString(act, args[1]);
  const Character* ch = c->movie->exported(id);
  if (!ch || ch->kind != CharacterKind::sprite) return Value();
  Player* p = thePlayer(act);
  Clip* child = p->attach(c, c->movie, ch, name, depth, arg(args, 3).asObject(), true);
  if (!child) return Value();
  // The new clip's first frame is marked as run and executed at once, before the clip is handed
  // back to the script.
  child->framesRun = true;
  p->runFrameNow(child);
  return clipValue(child);
}

Value createEmptyMovieClip(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = self(o);
  int depth;
  // A name and a depth are both required; fewer arguments create nothing.
  if (!c || args.size() < 2 || !depthArg(act, args, 1, depth)) return Value();
  Clip* child = thePlayer(act)->createEmpty(c, act.engine.toString(act, args[0]), depth);
  return clipValue(child);
}

Value duplicateMovieClip(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = self(o);
  int depth;
  if (!c || args.size() < 2 || !depthArg(act, args, 1, depth)) return Value();
  // The result of cloneSprite is not used. The copy is found again by looking up the new depth in
  // the parent, so a clip without a parent always returns the default value.
  thePlayer(act)->cloneSprite(c, act.engine.toString(act, args[0]), depth);
  Clip* copy = c->parent ? c->parent->childAtDepth(depth) : nullptr;
  // Only the enumerable own properties of the init object are copied onto the copy; DontEnum ones
  // are skipped.
  if (copy && arg(args, 2).asObject()) {
    arg(args, 2).asObject()->forEachOwn([&](avm1::Property& p) {
      if (!(p.flags & avm1::attr::DontEnum)) copy->defineOwn(p.name, p.value);
    });
  }
  return clipValue(copy);
}

Value removeMovieClip(Activation& act, Object* o, std::span<const Value>) {
  if (Clip* c = self(o)) thePlayer(act)->removeSprite(c);
  return Value();
}

Value getDepth(Activation&, Object* o, std::span<const Value>) {
  Clip* c = self(o);
  if (!c) return Value();
  // A level's root sits below every depth scripts can use.
  if (!c->parent && c->level >= 0) return Value(double(c->level) - 16384);
  return Value(double(c->depth));
}

// Returns one more than the highest child depth, starting from 0. Negative depths and depths from
// 2130690045 up are ignored. For example, children at -5, 3 and 7 give 8, and a clip with no
// children gives 0.
Value getNextHighestDepth(Activation&, Object* o, std::span<const Value>) {
  Clip* c = self(o);
  if (!c) return Value();
  int next = 0;
  for (auto& [d, child] : c->children) {
    if (d >= next && d < 2130690045) next = d + 1;
  }
  return Value(double(next));
}

Value getInstanceAtDepth(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = self(o);
  int depth;
  if (!c || !depthArg(act, args, 0, depth)) return Value();
  // A missing depth argument returns the default value before this lookup; an empty depth gives
  // the default value through clipValue.
  Clip* child = c->childAtDepth(depth);
  // Shapes and static texts are not objects of their own: their clip stands for them.
  if (child && child->character &&
      (child->character->kind == CharacterKind::shape ||
       child->character->kind == CharacterKind::text)) {
    return clipValue(c);
  }
  return clipValue(child);
}

// The argument may be a clip, a path resolved from this clip, or a depth. Only siblings swap, and
// a numeric depth must lie within kLowestDepth..kHighestDepth. The root of a level, which has no
// parent, never moves.
Value swapDepths(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = self(o);
  if (!c || !c->parent || args.empty()) return Value();
  Clip* parent = c->parent;
  int depth;
  // A clip, or a path naming one, swaps with that clip; undefined changes nothing.
  Clip* target = self(args[0].asObject());
  if (!target && args[0].isString()) {
    target = dynamic_cast<Clip*>(act.engine.resolveTarget(act, c, args[0].asString()));
  }
  // The undefined check comes after the target lookup and before any conversion, so undefined
  // never reaches toInt32 as a depth.
  if (args[0].isUndefined()) return Value();
  if (Clip* other = target) {
    if (other->parent != parent) return Value();
    depth = other->depth;
  } else if (!depthArg(act, args, 0, depth) || depth < kLowestDepth || depth > kHighestDepth) {
    return Value();
  }
  if (depth == c->depth) return Value();
  Clip* other = parent->childAtDepth(depth);
  // The old slot is erased before the other clip is written into it. Erasing afterwards would
  // remove the other clip. With no clip at the target depth, the old slot stays empty.
  parent->children.erase(c->depth);
  if (other) {
    other->depth = c->depth;
    parent->children[other->depth] = other;
    // Both clips are marked as placed by script once either of them moves.
    other->placedByScript = true;
  }
  c->depth = depth;
  c->placedByScript = true;
  parent->children[depth] = c;
  return Value();
}

Value getBounds(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = self(o);
  if (!c) return Value();
  // With no argument, the bounds are in the clip's own coordinates. Otherwise they are in the
  // coordinates of the given clip, or of the clip a path resolves to from this clip.
  Clip* space = args.empty() ? c : self(args[0].asObject());
  if (!args.empty() && !space) {
    if (avm1::StageObject* s =
            act.engine.resolveTarget(act, c, act.engine.toString(act, args[0]))) {
      space = dynamic_cast<Clip*>(s);
    }
  }
  if (!space) return Value();
  Rect r = c->boundsIn(space);
  Object* out = act.engine.makeObject();
  // Empty bounds are reported as the largest coordinate; version 8 rounds it up to 2^27 twips.
  const double kNone = c->movie->version >= 8 ? 134217728.0 : 134217727.0;
  if (!r.valid) r = Rect{kNone, kNone, kNone, kNone, true};
  // Bounds are kept in twips and reported in pixels, so the value is divided by 20.
  act.engine.setMember(act, out, u"xMin", Value(r.xMin / 20));
  act.engine.setMember(act, out, u"xMax", Value(r.xMax / 20));
  act.engine.setMember(act, out, u"yMin", Value(r.yMin / 20));
  act.engine.setMember(act, out, u"yMax", Value(r.yMax / 20));
  return Value(out);
}

Value hitTest(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = self(o);
  // Without arguments the result is false, not undefined.
  if (!c || args.empty()) return Value(false);
  // Points are in the coordinates of the clip's root; two clips meet by their bounds on the
  // stage.
  Clip* root = dynamic_cast<Clip*>(c->movieRoot());
  Rect a = c->boundsIn(nullptr);
  if (args.size() >= 2) {
    const double x = act.engine.toNumber(act, args[0]) * 20;
    const double y = act.engine.toNumber(act, args[1]) * 20;
    const bool shape = args.size() >= 3 && act.engine.toBool(act, args[2]);
    // The point is mapped from the root's coordinates to stage coordinates, the same space in
    // which boundsIn(nullptr) measures this clip.
    const Matrix m = root ? root->concatenatedMatrix() : Matrix();
    // The third argument decides whether the clip's shape is tested, rather than only its bounds.
    return Value(c->hitsPoint(m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty, shape));
  }
  Clip* other = self(args[0].asObject());
  if (!other) {
    // A path names the other clip; an empty one names none.
    const String path = act.engine.toString(act, args[0]);
    // The path is resolved from this clip; a path that names no clip gives false below.
    avm1::StageObject* s = path.empty() ? nullptr : act.engine.resolveTarget(act, c, path);
    other = dynamic_cast<Clip*>(s);
  }
  if (!other) return Value(false);
  Rect b = other->boundsIn(nullptr);
  // Edges that only touch count as a hit. For example, a.xMax = 100 and b.xMin = 100 overlap. An
  // empty bounds on either side gives false.
  return Value(a.valid && b.valid && a.xMin <= b.xMax && b.xMin <= a.xMax && a.yMin <= b.yMax &&
               b.yMin <= a.yMax);
}

// ---- drawing ----

// A coordinate in pixels as the drawing keeps it: whole twips; what is no number is 0.
double twips(Activation& act, std::span<const Value> args, size_t i) {
  // For example, 1.234 px becomes 24.68 twips and rounds to 25; NaN or Infinity becomes 0.
  const double v = act.engine.toNumber(act, arg(args, i)) * 20;
  return std::isfinite(v) ? std::round(v) : 0;
}

Drawing* drawingOf(Object* o) {
  Clip* c = self(o);
  if (!c || !c->isClip()) return nullptr;
  // The drawing is created on first use and stays with the clip, so clear() on a clip that never
  // drew still creates one.
  if (!c->drawing) c->drawing = std::make_shared<Drawing>();
  return c->drawing.get();
}

Value drawClear(Activation&, Object* o, std::span<const Value>) {
  if (Drawing* d = drawingOf(o)) d->clear();
  return Value();
}

Value drawLineStyle(Activation& act, Object* o, std::span<const Value> args) {
  Drawing* d = drawingOf(o);
  if (!d) return Value();
  // No thickness: no line. Thickness is 0 to 255 pixels.
  if (args.empty() || args[0].isUndefined()) {
    d->lineStyle(-1);
    return Value();
  }
  double w = act.engine.toNumber(act, args[0]);
  // The width is clamped to 0..255 px, and a non-number becomes a 0-width hairline. For example,
  // 300 becomes 5100 twips and 1.5 becomes 30 twips; -1 above means no line.
  w = std::isfinite(w) ? std::clamp(w, 0.0, 255.0) : 0;
  d->lineStyle(std::round(w * 20));
  return Value();
}

Value drawBeginFill(Activation&, Object* o, std::span<const Value> args) {
  Drawing* d = drawingOf(o);
  if (!d) return Value();
  // A fill without a colour ends the fill instead.
  if (args.empty() || args[0].isUndefined()) {
    d->endFill();
  } else {
    d->beginFill();
  }
  return Value();
}

Value drawEndFill(Activation&, Object* o, std::span<const Value>) {
  if (Drawing* d = drawingOf(o)) d->endFill();
  return Value();
}

Value drawMoveTo(Activation& act, Object* o, std::span<const Value> args) {
  Drawing* d = drawingOf(o);
  // Fewer than two arguments move nothing, even though twips() would read missing values as 0.
  if (d && args.size() >= 2) d->moveTo({twips(act, args, 0), twips(act, args, 1)});
  return Value();
}

Value drawLineTo(Activation& act, Object* o, std::span<const Value> args) {
  Drawing* d = drawingOf(o);
  if (d && args.size() >= 2) d->lineTo({twips(act, args, 0), twips(act, args, 1)});
  return Value();
}

Value drawCurveTo(Activation& act, Object* o, std::span<const Value> args) {
  Drawing* d = drawingOf(o);
  if (d && args.size() >= 4) {
    // The control point comes first, then the anchor; fewer than four arguments draw nothing.
    d->curveTo({twips(act, args, 0), twips(act, args, 1)},
               {twips(act, args, 2), twips(act, args, 3)});
  }
  return Value();
}

// Reads pt.x and pt.y in pixels, maps them through the clip's concatenated matrix or its inverse
// in twips, and writes the results back onto the same object. For example, with a = d = 1 and tx =
// 200 twips, x = 5 px goes to global 15 px.
void convertPoint(Activation& act, Object* o, std::span<const Value> args, bool toGlobal) {
  Clip* c = self(o);
  Object* pt = arg(args, 0).asObject();
  if (!c || !pt) return;
  const double x = act.engine.toNumber(act, act.engine.getMember(act, pt, u"x")) * 20;
  const double y = act.engine.toNumber(act, act.engine.getMember(act, pt, u"y")) * 20;
  const Matrix m = c->concatenatedMatrix();
  double nx, ny;
  if (toGlobal) {
    nx = m.a * x + m.c * y + m.tx;
    ny = m.b * x + m.d * y + m.ty;
  } else {
    const double det = m.a * m.d - m.b * m.c;
    // A singular matrix, such as one with a zero scale, has no inverse, so the point is left
    // unchanged.
    if (det == 0) return;
    const double dx = x - m.tx, dy = y - m.ty;
    nx = (m.d * dx - m.c * dy) / det;
    ny = (-m.b * dx + m.a * dy) / det;
  }
  act.engine.setMember(act, pt, u"x", Value(nx / 20));
  act.engine.setMember(act, pt, u"y", Value(ny / 20));
}

Value localToGlobal(Activation& act, Object* o, std::span<const Value> args) {
  convertPoint(act, o, args, true);
  return Value();
}

Value globalToLocal(Activation& act, Object* o, std::span<const Value> args) {
  convertPoint(act, o, args, false);
  return Value();
}

Value getBytesLoaded(Activation&, Object* o, std::span<const Value>) {
  Clip* c = self(o);
  if (!c) return Value();
  // A sprite of a movie counts its own tags; a movie's root counts the whole file.
  if (c->character && c->sprite) return Value(double(c->sprite->byteLength));
  return Value(double(c->movie->bytes->size() + 8));
}

Value getSWFVersion(Activation&, Object* o, std::span<const Value>) {
  Clip* c = self(o);
  return c ? Value(double(c->movie->version)) : Value();
}

Value createTextField(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = self(o);
  int depth;
  // Arguments are name, depth, x, y, width and height; fewer than six create nothing.
  if (!c || args.size() < 6 || !depthArg(act, args, 1, depth)) return Value();
  // A text field made by script: an edit text character of its own with the given size.
  auto ch = std::make_shared<Character>();
  ch->kind = CharacterKind::editText;
  ch->editText = std::make_shared<EditTextDefinition>();
  ch->editText->readOnly = true;
  const double w = act.engine.toNumber(act, args[4]), h = act.engine.toNumber(act, args[5]);
  // Non-finite width or height becomes 0; sizes are stored in twips.
  ch->bounds = Rect{0, 0, std::isfinite(w) ? w * 20 : 0, std::isfinite(h) ? h * 20 : 0, true};
  Player* p = thePlayer(act);
  Clip* t =
      p->attach(c, c->movie, ch.get(), act.engine.toString(act, args[0]), depth, nullptr, true);
  if (!t) return Value();
  // The clip takes a share of the character, so the character outlives the local ch, whose raw
  // pointer was passed to attach.
  t->ownedCharacter = ch;
  const double x = act.engine.toNumber(act, args[2]), y = act.engine.toNumber(act, args[3]);
  // The position is rounded to whole twips; a non-finite coordinate leaves that axis where attach
  // put it.
  if (std::isfinite(x)) t->matrix.tx = std::round(x * 20);
  if (std::isfinite(y)) t->matrix.ty = std::round(y * 20);
  // Before version 8 the field is still created, but the call returns the default value.
  return act.version >= 8 ? clipValue(t) : Value();
}

// This is also installed as stopDrag, and both do nothing.
Value startDrag(Activation&, Object*, std::span<const Value>) { return Value(); }

Value clipToString(Activation&, Object* o, std::span<const Value>) {
  if (Clip* c = self(o)) return Value(c->dotPath());
  return Value(u"[object Object]");
}

Value loadMovie(Activation& act, Object* o, std::span<const Value> args) {
  if (Clip* c = self(o); c && !args.empty()) {
    // Level -1 tells the player to load into this clip rather than into a level.
    thePlayer(act)->loadMovie(c, -1, act.engine.toString(act, args[0]));
  }
  return Value();
}

Value loadVariables(Activation& act, Object* o, std::span<const Value> args) {
  if (Clip* c = self(o); c && !args.empty()) {
    avm1::PendingLoad load{c, act.engine.toString(act, args[0]),
                           avm1::PendingLoad::Kind::variables};
    // "GET" sends the clip's variables in the address, "POST" as the body.
    if (args.size() > 1) {
      const String method = act.engine.toString(act, args[1]);
      const String vars = avm1::equalsIgnoreCase(method, u"GET") ||
                                  avm1::equalsIgnoreCase(method, u"POST")
                              ? avm1::encodeVariables(act, c)
                              : String();
      if (avm1::equalsIgnoreCase(method, u"GET") && !vars.empty()) {
        // The query joins with "?" or with "&" if the URL already has one, so "a.txt?x=1" plus
        // "y=2" gives "a.txt?x=1&y=2".
        load.url += (load.url.find(u'?') == String::npos ? u"?" : u"&") + vars;
      } else if (avm1::equalsIgnoreCase(method, u"POST")) {
        // POST is set even when there are no variables, which sends an empty form body.
        load.method = u"POST";
        load.contentType = u"application/x-www-form-urlencoded";
        load.body = avm1::toUtf8(vars);
      }
    }
    // The load is only queued on the engine here; nothing is fetched during the call.
    act.engine.pendingLoads.push_back(std::move(load));
  }
  return Value();
}

Value getUrl(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = self(o);
  if (!c || args.empty()) return Value();
  avm1::Engine& e = act.engine;
  const String url = e.toString(act, args[0]);
  const String target = args.size() > 1 ? e.toString(act, args[1]) : String();
  // The prefix is matched without regard to case. The host receives the command without it, and
  // the target argument goes along as the command's parameter.
  if (url.size() >= 10 && avm1::equalsIgnoreCase(StringView(url).substr(0, 10), u"FSCommand:")) {
    // "quit" also stops the player, but the command still goes on to the host.
    if (avm1::equalsIgnoreCase(StringView(url).substr(10), u"quit")) thePlayer(act)->quit();
    e.host().fsCommand(url.substr(10), target);
    return Value();
  }
  int method = 0;
  if (args.size() > 2) {
    const String m = e.toString(act, args[2]);
    // Method is 0 for none, 1 for GET and 2 for POST; any other string counts as none.
    method = avm1::equalsIgnoreCase(m, u"GET") ? 1 : avm1::equalsIgnoreCase(m, u"POST") ? 2 : 0;
  }
  avm1::navigateToUrl(act, c, url, target, method);
  return Value();
}

Value unloadMovie(Activation& act, Object* o, std::span<const Value>) {
  if (Clip* c = self(o)) thePlayer(act)->unloadMovie(c, -1);
  return Value();
}

// MovieClipLoader: loads into a clip or level, telling its listeners (itself first).
Value loaderCtor(Activation& act, Object* o, std::span<const Value>) {
  if (!o) return Value();
  avm1::Engine& e = act.engine;
  // The loader is its own first listener, so its own handlers are told before any added ones.
  avm1::ArrayObject* listeners = e.makeArray({Value(o)});
  o->defineOwn(u"_listeners", Value(static_cast<Object*>(listeners)), avm1::attr::DontEnum);
  return Value(o);
}

// Returns the clip to load into. A number or a "_levelN" string sets level and returns null
// instead. For example, "_level3" gives level 3, while "_level" alone or "_level-1" is resolved as
// a path. A null result with level -1 means no target.
Clip* loaderTarget(Activation& act, const Value& v, int& level) {
  level = -1;
  if (Clip* c = self(v.asObject())) return c;
  if (v.isNumber()) {
    level = act.engine.toInt32(act, v);
    return nullptr;
  }
  const String path = act.engine.toString(act, v);
  if (path.size() > 6 && avm1::equalsIgnoreCase(StringView(path).substr(0, 6), u"_level")) {
    // The digits after "_level" are parsed with version 8 rules, whatever the movie's version.
    const double n = avm1::stringToNumber(StringView(path).substr(6), 8);
    if (std::isfinite(n) && n >= 0) {
      level = int(n);
      return nullptr;
    }
  }
  // Paths resolve from the current tellTarget target if there is one, otherwise from the
  // activation's base clip.
  avm1::StageObject* base = act.target ? act.target : act.baseClip;
  return dynamic_cast<Clip*>(act.engine.resolveTarget(act, base, path));
}

Value loadClip(Activation& act, Object* o, std::span<const Value> args) {
  if (!o || args.size() < 2) return Value(false);
  int level;
  Clip* target = loaderTarget(act, args[1], level);
  if (!target && level < 0) return Value(false);
  // The loader object goes with the request, and true only means the load was queued.
  thePlayer(act)->queueMovieLoad(target, level, act.engine.toString(act, args[0]), o);
  return Value(true);
}

Value unloadClip(Activation& act, Object*, std::span<const Value> args) {
  int level;
  Clip* target = loaderTarget(act, arg(args, 0), level);
  if (!target && level < 0) return Value(false);
  thePlayer(act)->unloadMovie(target, level);
  return Value(true);
}

Value getProgress(Activation& act, Object*, std::span<const Value> args) {
  int level;
  Clip* target = loaderTarget(act, arg(args, 0), level);
  // A level number is looked up among loaded levels; an unloaded level gives the default value.
  if (!target && level >= 0) target = dynamic_cast<Clip*>(thePlayer(act)->level(level));
  if (!target) return Value();
  Object* out = act.engine.makeObject();
  // Loaded and total are both eight more than the movie's byte count, so progress always reads as
  // complete.
  const double size = double(target->movie->bytes->size() + 8);
  act.engine.setMember(act, out, u"bytesLoaded", Value(size));
  act.engine.setMember(act, out, u"bytesTotal", Value(size));
  return Value(out);
}

}  // namespace

void installClipMethods(Player& player) {
  avm1::Engine& e = player.engine();
  Object* p = e.movieClipProto;
  // Several names share one function: getRect with getBounds, getBytesTotal with getBytesLoaded,
  // stopDrag with startDrag, and the gradient and bitmap fills with beginFill.
  const struct {
    const char16_t* name;
    avm1::NativeFunction f;
  } methods[] = {
      {u"gotoAndPlay", gotoAndPlay},
      {u"gotoAndStop", gotoAndStop},
      {u"play", play},
      {u"stop", stop},
      {u"nextFrame", nextFrame},
      {u"prevFrame", prevFrame},
      {u"attachMovie", attachMovie},
      {u"createEmptyMovieClip", createEmptyMovieClip},
      {u"duplicateMovieClip", duplicateMovieClip},
      {u"removeMovieClip", removeMovieClip},
      {u"getDepth", getDepth},
      {u"getNextHighestDepth", getNextHighestDepth},
      {u"getInstanceAtDepth", getInstanceAtDepth},
      {u"swapDepths", swapDepths},
      {u"getBounds", getBounds},
      {u"getRect", getBounds},
      {u"hitTest", hitTest},
      {u"localToGlobal", localToGlobal},
      {u"globalToLocal", globalToLocal},
      {u"getBytesLoaded", getBytesLoaded},
      {u"getBytesTotal", getBytesLoaded},
      {u"getSWFVersion", getSWFVersion},
      {u"createTextField", createTextField},
      {u"startDrag", startDrag},
      {u"stopDrag", startDrag},
      {u"loadMovie", loadMovie},
      {u"unloadMovie", unloadMovie},
      {u"loadVariables", loadVariables},
      {u"getURL", getUrl},
      {u"clear", drawClear},
      {u"lineStyle", drawLineStyle},
      {u"beginFill", drawBeginFill},
      {u"beginGradientFill", drawBeginFill},
      {u"beginBitmapFill", drawBeginFill},
      {u"endFill", drawEndFill},
      {u"moveTo", drawMoveTo},
      {u"lineTo", drawLineTo},
      {u"curveTo", drawCurveTo},
  };
  for (const auto& m : methods) e.defineMethod(p, m.name, m.f);
  // Text fields and buttons get only the methods added here, not the whole MovieClip table.
  e.defineMethod(e.textFieldProto, u"toString", clipToString);
  e.defineMethod(e.buttonProto, u"getDepth", getDepth);
  e.defineMethod(e.buttonProto, u"toString", clipToString);

  Object* loaderProto = e.makeObject();
  avm1::FunctionObject* loader = e.makeNative(loaderCtor, nullptr, loaderProto);
  e.global->defineOwn(u"MovieClipLoader", Value(static_cast<Object*>(loader)),
                      avm1::attr::DontEnum);
  e.defineMethod(loaderProto, u"loadClip", loadClip);
  e.defineMethod(loaderProto, u"unloadClip", unloadClip);
  e.defineMethod(loaderProto, u"getProgress", getProgress);
  // The listener methods are read from the broadcaster object through a version-8 activation and
  // copied onto the loader prototype as non-enumerable members.
  for (const char16_t* n : {u"addListener", u"removeListener", u"broadcastMessage"}) {
    avm1::Activation act(e, 8);
    loaderProto->defineOwn(n, e.getMember(act, e.asBroadcaster, n), avm1::attr::DontEnum);
  }
  (void)clipToString;
  // This adds the blendMode accessor to MovieClip.prototype after the methods.
  installClipProperties(player);
}

}  // namespace nxr::timeline
