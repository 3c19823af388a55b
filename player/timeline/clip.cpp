/*
 * Implements Clip, the display object scripts see as a StageObject: names and paths, frame
 * navigation handed to Player, geometry, and display properties. Geometry is in twips. localBounds
 * unites a clip's own content with each child's bounds mapped through that child's matrix, and
 * concatenatedMatrix multiplies up through the parents to the stage. boundsIn and hitsPoint invert
 * such matrices. xscale, yscale and rotation mirror the matrix's a, b, c, d through updateMatrix
 * and readMatrix, so code that changes one side must call the matching method.
 */
#include "clip.h"

#include <cmath>
#include <numbers>

#include "avm1/engine.h"
#include "edit_text.h"
#include "player.h"
#include "text_field.h"

namespace nxr::timeline {

using avm1::Value;

Clip::Clip(Player& player, std::shared_ptr<const MovieDefinition> movie, const Character* character,
           Object* proto)
    : StageObject(proto), player(player), movie(std::move(movie)), character(character) {
  // With no character the clip plays the movie's root timeline. A sprite plays its definition, and
  // any other kind leaves sprite null, so frame calls do nothing for it.
  if (!character) {
    sprite = &this->movie->root;
  } else if (character->kind == CharacterKind::sprite) {
    sprite = character->sprite.get();
  }
  if (character) characterId = character->id;
}

avm1::StageObject* Clip::childByName(StringView n, bool caseSensitive) {
  // The lowest depth wins when names repeat. A named shape stands for its parent.
  for (auto& [d, c] : children) {
    if (c->name.empty()) continue;
    if (caseSensitive ? c->name == n : avm1::equalsIgnoreCase(c->name, n)) {
      const bool scriptable = c->isClip() || c->character->kind == CharacterKind::editText ||
                              (c->isButton() && c->scriptableButton());
      return scriptable ? c : this;
    }
  }
  return nullptr;
}

String Clip::dotPath() {
  // A root's level is shown as at least 0, so level -1 gives "_level0".
  if (!parent) return u"_level" + avm1::numberToString(std::max(level, 0));
  return parent->dotPath() + u"." + name;
}

String Clip::slashPath() {
  // A root at level 0 or below is "/", a deeper root "_level2", and children append their names.
  // The "/" check keeps "/a" from becoming "//a".
  if (!parent) return level <= 0 ? String(u"/") : u"_level" + avm1::numberToString(level);
  String p = parent->slashPath();
  if (p != u"/") p += u"/";
  return p + name;
}

avm1::StageObject* Clip::movieRoot() {
  Clip* c = this;
  while (c->parent) c = c->parent;
  return c;
}

void Clip::gotoFrame(uint32_t f, bool play) {
  // playing is set even when the frame is out of range and the clip does not move.
  playing = play;
  // A frame past the end is not loaded: the clip stays where it is.
  if (!sprite || f >= sprite->frameCount) return;
  player.gotoFrame(this, f);
}

bool Clip::gotoLabel(StringView label, bool play) {
  uint32_t f;
  if (!sprite || !sprite->findLabel(label, f)) return false;
  gotoFrame(f, play);
  return true;
}

void Clip::callFrame(const Value& f, int version) {
  if (!sprite) return;
  uint32_t index;
  if (f.isString()) {
    // A numeric string is a 1-based frame number, so "3" gives index 2 and anything below 1 is
    // ignored. A non-numeric string is looked up as a label.
    const double n = avm1::stringToNumber(f.asString(), version);
    if (std::isfinite(n)) {
      if (n < 1) return;
      index = uint32_t(n) - 1;
    } else if (!sprite->findLabel(f.asString(), index)) {
      return;
    }
  } else if (f.isNumber() && f.asNumber() >= 1 && std::isfinite(f.asNumber())) {
    // Numbers are truncated, so 2.7 calls index 1.
    index = uint32_t(f.asNumber()) - 1;
  } else {
    return;
  }
  player.callFrame(this, index);
}

Clip* Clip::childAtDepth(int d) {
  auto it = children.find(d);
  return it == children.end() ? nullptr : it->second;
}

void Clip::trace(avm1::Marker& m) {
  // Marks the parent, the children and the text field's filters and style sheet, so the collector
  // keeps them while this clip is reachable.
  Object::trace(m);
  m.mark(parent);
  for (auto& [d, c] : children) m.mark(c);
  if (edit) {
    m.mark(edit->filters);
    m.mark(edit->styleSheet);
  }
}

// ---- geometry ----

namespace {

Rect transform(const Rect& r, const Matrix& m) {
  // An invalid rect passes through unchanged.
  if (!r.valid) return r;
  Rect out;
  const double xs[] = {r.xMin, r.xMax}, ys[] = {r.yMin, r.yMax};
  bool first = true;
  // All four corners are mapped, because under rotation or a flip any corner can end up the
  // extreme one.
  for (double x : xs) {
    for (double y : ys) {
      // Corners land on whole twips, as the reference player keeps bounds.
      const double tx = std::round(m.a * x + m.c * y + m.tx);
      const double ty = std::round(m.b * x + m.d * y + m.ty);
      if (first) {
        out = Rect{tx, ty, tx, ty, true};
        first = false;
      } else {
        out.xMin = std::min(out.xMin, tx), out.xMax = std::max(out.xMax, tx);
        out.yMin = std::min(out.yMin, ty), out.yMax = std::max(out.yMax, ty);
      }
    }
  }
  return out;
}

void unite(Rect& a, const Rect& b) {
  // An invalid side adds nothing, and an invalid `a` simply takes `b`.
  if (!b.valid) return;
  if (!a.valid) {
    a = b;
    return;
  }
  a.xMin = std::min(a.xMin, b.xMin), a.yMin = std::min(a.yMin, b.yMin);
  a.xMax = std::max(a.xMax, b.xMax), a.yMax = std::max(a.yMax, b.yMax);
}

// The result applies inner first, then outer. For example, inner tx 20 under outer a = 2 gives
// r.tx = 40.
Matrix multiply(const Matrix& outer, const Matrix& inner) {
  Matrix r;
  r.a = outer.a * inner.a + outer.c * inner.b;
  r.b = outer.b * inner.a + outer.d * inner.b;
  r.c = outer.a * inner.c + outer.c * inner.d;
  r.d = outer.b * inner.c + outer.d * inner.d;
  r.tx = outer.a * inner.tx + outer.c * inner.ty + outer.tx;
  r.ty = outer.b * inner.tx + outer.d * inner.ty + outer.ty;
  return r;
}

}  // namespace

Rect Clip::localBounds() {
  Rect r;
  // A text field's box stands in for its character's bounds. Sprites contribute no box of their
  // own, only their drawing and children, each child mapped through its own matrix.
  if (edit) {
    unite(r, textFieldBox(this));
  } else if (character && character->kind != CharacterKind::sprite) {
    unite(r, character->bounds);
  }
  if (drawing) unite(r, drawing->bounds());
  for (auto& [d, c] : children) unite(r, transform(c->localBounds(), c->matrix));
  return r;
}

bool Clip::hitsPoint(double x, double y, bool shape) {
  if (!shape) {
    const Rect r = boundsIn(nullptr);
    return r.valid && x >= r.xMin && x <= r.xMax && y >= r.yMin && y <= r.yMax;
  }
  // Maps the stage point into local coordinates with the inverse of the concatenated matrix: local
  // = M⁻¹(p − t).
  const Matrix m = concatenatedMatrix();
  const double det = m.a * m.d - m.b * m.c;
  // A clip scaled to nothing is not hit, and neither are its children.
  if (det == 0) return false;
  const double dx = x - m.tx, dy = y - m.ty;
  const Point local{(m.d * dx - m.c * dy) / det, (m.a * dy - m.b * dx) / det};
  if (drawing && drawing->contains(local)) return true;
  // Shapes from the movie by their outlines; texts by their boxes.
  Rect own;
  if (edit) {
    own = textFieldBox(this);
  } else if (character && character->kind == CharacterKind::shape &&
             (character->definition.code == tag::DefineShape ||
              character->definition.code == tag::DefineShape2 ||
              character->definition.code == tag::DefineShape3 ||
              character->definition.code == tag::DefineShape4)) {
    // The outline is parsed from the movie's bytes on the first shape hit test, then kept on the
    // character for every later test.
    if (!character->outline) {
      const Tag& t = character->definition;
      character->outline = std::make_shared<const Outline>(
          readShapeOutline(movie->bytes->data() + t.offset, t.length, t.code));
    }
    if (character->outline->contains(local)) return true;
  } else if (character && character->kind != CharacterKind::sprite && !isButton()) {
    own = character->bounds;
  }
  if (own.valid && local.x >= own.xMin && local.x <= own.xMax && local.y >= own.yMin &&
      local.y <= own.yMax) {
    return true;
  }
  // Each child tests the same stage point through its own concatenated matrix.
  for (auto& [d, c] : children) {
    if (c->hitsPoint(x, y, true)) return true;
  }
  return false;
}

Rect Clip::buttonHitArea() {
  Rect r;
  // Returns an invalid rect unless HitTest records exist. Each record's character bounds go
  // through the record's matrix, then through the button's stage matrix.
  if (!isButton() || !character->button) return r;
  for (const ButtonRecord& rec : character->button->records) {
    if (!(rec.states & ButtonRecord::HitTest)) continue;
    if (const Character* ch = movie->character(rec.characterId)) {
      unite(r, transform(ch->bounds, rec.matrix));
    }
  }
  return transform(r, concatenatedMatrix());
}

Matrix Clip::concatenatedMatrix() {
  Matrix m = matrix;
  // Each step puts the parent's matrix outside, so a clip under p under root gets root × (p ×
  // clip).
  for (Clip* p = parent; p; p = p->parent) m = multiply(p->matrix, m);
  return m;
}

Rect Clip::boundsIn(Clip* space) {
  Matrix m = concatenatedMatrix();
  // Without a space the bounds are in stage twips. Otherwise they go through the inverse of the
  // space's stage matrix. If that matrix is singular, the result stays in stage coordinates.
  if (space) {
    const Matrix s = space->concatenatedMatrix();
    const double det = s.a * s.d - s.b * s.c;
    if (det != 0) {
      Matrix inv;
      inv.a = s.d / det, inv.b = -s.b / det, inv.c = -s.c / det, inv.d = s.a / det;
      inv.tx = -(inv.a * s.tx + inv.c * s.ty);
      inv.ty = -(inv.b * s.tx + inv.d * s.ty);
      m = multiply(inv, m);
    }
  }
  return transform(localBounds(), m);
}

// Scales are percent and the translation is untouched. For example, xscale 200 with rotation 90
// gives a ≈ 0 and b = 2.
void Clip::updateMatrix() {
  const double r = rotation * std::numbers::pi / 180;
  matrix.a = xscale / 100 * std::cos(r);
  matrix.b = xscale / 100 * std::sin(r);
  matrix.c = -yscale / 100 * std::sin(r);
  matrix.d = yscale / 100 * std::cos(r);
}

void Clip::readMatrix() {
  xscale = std::sqrt(matrix.a * matrix.a + matrix.b * matrix.b) * 100;
  yscale = std::sqrt(matrix.c * matrix.c + matrix.d * matrix.d) * 100;
  // A flip (negative determinant) is reported on yscale. Rotation comes from a and b, in degrees
  // between -180 and 180.
  if (matrix.a * matrix.d - matrix.b * matrix.c < 0) yscale = -yscale;
  rotation = std::atan2(matrix.b, matrix.a) * 180 / std::numbers::pi;
}

// ---- properties ----

bool Clip::getDisplayProperty(avm1::Activation&, int index, Value& out) {
  using P = avm1::DisplayProperty;
  switch (P(index)) {
    case P::x:
      // A text field's position is where its box starts.
      out = Value((matrix.tx + (edit ? textFieldBox(this).xMin : 0)) / 20);
      return true;
    case P::y:
      out = Value((matrix.ty + (edit ? textFieldBox(this).yMin : 0)) / 20);
      return true;
    case P::xscale:
      out = Value(xscale);
      return true;
    case P::yscale:
      out = Value(yscale);
      return true;
    case P::currentframe:
      // frame is 0-based, and a non-sprite always reports frame 1.
      out = Value(double(sprite ? frame + 1 : 1));
      return true;
    case P::totalframes:
      out = Value(double(totalFrames()));
      return true;
    case P::framesloaded:
      out = Value(double(totalFrames()));
      return true;
    case P::alpha:
      out = Value(alpha);
      return true;
    case P::visible:
      out = Value(visible);
      return true;
    case P::width: {
      const Rect r = transform(localBounds(), matrix);
      // Measured in the parent's space, rounded to whole twips, then converted to pixels. Bounds 0
      // to 2000 twips give 100.
      out = Value(r.valid ? std::round(r.xMax - r.xMin) / 20 : 0.0);
      return true;
    }
    case P::height: {
      const Rect r = transform(localBounds(), matrix);
      out = Value(r.valid ? std::round(r.yMax - r.yMin) / 20 : 0.0);
      return true;
    }
    case P::rotation:
      out = Value(rotation);
      return true;
    case P::target:
      out = Value(slashPath());
      return true;
    case P::name:
      out = Value(name);
      return true;
    case P::droptarget:
      out = Value(String());
      return true;
    case P::url:
      out = Value(movie->url);
      return true;
    case P::highquality:
      out = Value(1.0);
      return true;
    case P::focusrect:
      // A root answers with the player's setting; other objects with their own, null when unset.
      if (!parent) {
        out = Value(player.focusRect);
      } else {
        out = focusRect.isUndefined() ? Value::null() : focusRect;
      }
      return true;
    case P::soundbuftime:
      out = Value(5.0);
      return true;
    case P::quality:
      out = Value(u"HIGH");
      return true;
    case P::xmouse:
    case P::ymouse: {
      // The pointer in this clip's coordinates.
      const Matrix m = concatenatedMatrix();
      const double det = m.a * m.d - m.b * m.c;
      // The translation counts in whole pixels, as the pointer does.
      const double gx = player.mouseX * 20 - std::round(m.tx / 20) * 20;
      const double gy = player.mouseY * 20 - std::round(m.ty / 20) * 20;
      // A clip scaled to nothing has no inverse: the reference player reports the pointer's
      // stage pixels as if they were twips.
      double lx = player.mouseX, ly = player.mouseY;
      if (det != 0) {
        lx = (m.d * gx - m.c * gy) / det;
        ly = (m.a * gy - m.b * gx) / det;
      }
      out = Value(std::round(P(index) == P::xmouse ? lx : ly) / 20);
      return true;
    }
    case P::count:
      break;
  }
  return false;
}

void Clip::setDisplayProperty(avm1::Activation& act, int index, const Value& v) {
  using P = avm1::DisplayProperty;
  // NaN and infinities leave the property unchanged.
  auto number = [&](double& out) {
    const double n = act.engine.toNumber(act, v);
    if (!std::isfinite(n)) return false;
    out = n;
    return true;
  };
  double n;
  // A script that moves, scales or turns the clip (or changes its colour) takes that over
  // from the timeline.
  switch (P(index)) {
    case P::x:
    case P::y:
    case P::xscale:
    case P::yscale:
    case P::rotation:
    case P::width:
    case P::height:
    case P::alpha:
      transformedByScript = true;
      break;
    default:
      break;
  }
  switch (P(index)) {
    case P::x:
      // Stored as whole twips, minus the text box offset, so writing back what _x read keeps the
      // field in place.
      if (number(n)) matrix.tx = std::round(n * 20) - (edit ? textFieldBox(this).xMin : 0);
      break;
    case P::y:
      if (number(n)) matrix.ty = std::round(n * 20) - (edit ? textFieldBox(this).yMin : 0);
      break;
    case P::xscale:
      // Rebuilds a, b, c, d from all three fields, so the rotation and the other scale survive.
      if (number(n)) xscale = n, updateMatrix();
      break;
    case P::yscale:
      if (number(n)) yscale = n, updateMatrix();
      break;
    case P::alpha:
      if (number(n)) alpha = n;
      break;
    case P::visible:
      if (number(n)) {
        visible = n != 0;
        // A hidden object loses the keyboard focus.
        if (!visible && player.focus == this) setFocus(player, act, nullptr);
      }
      break;
    case P::rotation:
      if (number(n)) {
        // fmod keeps the sign, so 270 becomes -90 and -270 becomes 90.
        n = std::fmod(n, 360);
        if (n > 180) n -= 360;
        if (n < -180) n += 360;
        rotation = n;
        updateMatrix();
      }
      break;
    case P::width:
    case P::height: {
      // Negative sizes are ignored.
      if (!number(n) || n < 0) break;
      if (edit) {
        // A text field's box changes size; its scale stays.
        resizeTextField(this, P(index) == P::width, n * 20);
        break;
      }
      const Rect r = localBounds();
      if (!r.valid) break;
      const double size = P(index) == P::width ? r.xMax - r.xMin : r.yMax - r.yMin;
      if (size <= 0) break;
      if (P(index) == P::width) {
        // The target divides by the unscaled local size. For example, content 1000 twips wide set
        // to _width 100 gives 2000/1000 × 100 = 200%. Empty or zero-size content cannot be sized.
        xscale = n * 20 / size * 100;
      } else {
        yscale = n * 20 / size * 100;
      }
      updateMatrix();
      break;
    }
    case P::name:
      name = act.engine.toString(act, v);
      break;
    case P::focusrect:
      if (parent) {
        // On a non-root clip, null and undefined unset the value, and anything else is stored as a
        // boolean.
        focusRect = v.isNullish() ? Value() : Value(act.engine.toBool(act, v));
      } else if (v.isBool()) {
        player.focusRect = v.asBool();
      } else if (v.isNumber() || v.isString()) {
        // The player's setting ignores null, undefined and what is not a number.
        n = v.isNumber() ? v.asNumber() : avm1::stringToNumber(v.asString(), act.version);
        if (!std::isnan(n)) player.focusRect = n != 0;
      } else if (v.isObject()) {
        player.focusRect = false;
      }
      break;
    default:
      break;
  }
}

bool Clip::getSpecial(avm1::Activation& act, StringView n, Value& out) {
  // An own property shadows both children and built-in names.
  if (findOwn(n, act.caseSensitive())) return false;
  // A named child takes precedence over the underscore names below.
  if (auto* c = childByName(n, act.caseSensitive())) {
    out = Value(static_cast<Object*>(c));
    return true;
  }
  if (n.size() > 1 && n[0] == '_') {
    const bool cs = act.caseSensitive();
    auto is = [&](StringView lit) { return cs ? n == lit : avm1::equalsIgnoreCase(n, lit); };
    if (is(u"_parent")) {
      StageObject* p = parentClip();
      out = p ? Value(static_cast<Object*>(p)) : Value();
      return true;
    }
    if (is(u"_root")) {
      out = Value(static_cast<Object*>(movieRoot()));
      return true;
    }
    if (is(u"_global") && act.version >= 6) {
      out = Value(act.engine.global);
      return true;
    }
    if (n.size() > 6 &&
        (cs ? n.substr(0, 6) == u"_level" : avm1::equalsIgnoreCase(n.substr(0, 6), u"_level"))) {
      const double l = avm1::stringToNumber(n.substr(6), 8);
      // The suffix must be a non-negative whole number. "_level0" asks the player for level 0,
      // while "_level1.5" falls through to the property lookup. A missing level returns false, not
      // undefined.
      if (std::isfinite(l) && l >= 0 && l == std::trunc(l)) {
        avm1::StageObject* s = player.level(int(l));
        out = s ? Value(static_cast<Object*>(s)) : Value();
        return s != nullptr;
      }
    }
    // The remaining underscore names are display properties such as "_x".
    const int index = avm1::displayPropertyIndex(n);
    if (index >= 0) return getDisplayProperty(act, index, out);
  }
  return false;
}

bool Clip::setSpecial(avm1::Activation& act, StringView n, const Value& v) {
  // Only display property names are writable here; other names go back to the caller as unhandled.
  const int index = avm1::displayPropertyIndex(n);
  if (index < 0) return false;
  setDisplayProperty(act, index, v);
  return true;
}

bool Clip::hasSpecial(avm1::Activation& act, StringView n) {
  if (childByName(n, act.caseSensitive())) return true;
  if (n.size() > 1 && n[0] == '_') {
    if (avm1::displayPropertyIndex(n) >= 0) return true;
    // Unlike getSpecial, these names match case-insensitively whatever the activation's setting,
    // and _global and _levelN are not reported.
    if (avm1::equalsIgnoreCase(n, u"_parent") || avm1::equalsIgnoreCase(n, u"_root")) return true;
  }
  return false;
}

void Clip::specialKeys(std::vector<String>& keys) {
  for (auto& [d, c] : children) {
    // Only named sprite or root children are listed; named shapes, texts and buttons are not.
    if (c->isClip() && !c->name.empty()) keys.push_back(c->name);
  }
}

}  // namespace nxr::timeline
