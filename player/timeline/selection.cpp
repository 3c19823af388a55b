// Keyboard focus and the text selection as scripts see them: the Selection object with its
// listeners, and the focus events of clips, buttons and text fields.
#include <cmath>

#include "player.h"
#include "text_field.h"

namespace nxr::timeline {

using avm1::Activation;
using avm1::arg;
using avm1::Object;
using avm1::Value;

namespace {

// Casts the engine's stage to Player. The Selection methods below reach the focus only through
// this cast.
Player* thePlayer(Activation& act) { return static_cast<Player*>(act.engine.stage()); }

// Returns the focused clip, but first drops a focus held by a removed clip: Player::focus itself
// is cleared, not just the returned value. Every reader therefore sees null, never a removed
// object.
Clip* focused(Player& p) {
  if (p.focus && p.focus->removed) p.focus = nullptr;
  return p.focus;
}

// A missing clip becomes script null rather than undefined, so focus handlers receive null for "no
// object".
Value clipValue(Clip* c) { return c ? Value(static_cast<Object*>(c)) : Value::null(); }

// Gives the focused object's dot path as a string, not the object itself, or null when nothing has
// the focus.
Value getFocus(Activation& act, Object*, std::span<const Value>) {
  Clip* c = focused(*thePlayer(act));
  return c ? Value(c->dotPath()) : Value::null();
}

// Null or undefined clears both the focus and the highlight and always reports true. A string is
// resolved as a target path from the running target, else from the base clip. Anything that does
// not end up a live clip is refused with false, and the focus stays where it was.
Value setFocusMethod(Activation& act, Object*, std::span<const Value> args) {
  Player& p = *thePlayer(act);
  const Value& v = arg(args, 0);
  if (v.isNullish()) {
    setFocus(p, act, nullptr);
    p.highlightFocus(nullptr);
    return Value(true);
  }
  Object* o = v.asObject();
  if (v.isString()) {
    auto* base = act.target ? act.target : act.baseClip;
    if (base) o = act.engine.resolveTarget(act, base, v.asString());
  }
  auto* c = dynamic_cast<Clip*>(o);
  if (!c || c->removed) return Value(false);
  const bool focused = setFocus(p, act, c);
  // The highlight follows only when the focus actually moved, so a refused target leaves the old
  // highlight.
  if (focused) p.highlightFocus(c);
  return Value(focused);
}

// The selection of the focused text field, or -1.
Value selectionIndex(Activation& act, int which) {
  // Gives -1 when nothing is focused, when the focused object is not a text field, or while
  // selectionPending is set. Otherwise it returns the lower end, the upper end or the caret.
  // Example: selBegin 5, selEnd 2 give begin 2, end 5, caret 2.
  Clip* c = focused(*thePlayer(act));
  if (!c || !c->edit || c->edit->selectionPending) return Value(-1.0);
  const EditText& t = *c->edit;
  switch (which) {
    case 0:
      return Value(double(std::min(t.selBegin, t.selEnd)));
    case 1:
      return Value(double(std::max(t.selBegin, t.selEnd)));
    default:
      return Value(double(t.selEnd));
  }
}

Value getBeginIndex(Activation& act, Object*, std::span<const Value>) {
  return selectionIndex(act, 0);
}
Value getEndIndex(Activation& act, Object*, std::span<const Value>) {
  return selectionIndex(act, 1);
}
Value getCaretIndex(Activation& act, Object*, std::span<const Value>) {
  return selectionIndex(act, 2);
}

// Works only on a focused text field and needs at least one argument; otherwise it changes
// nothing. Each index is truncated and clamped to the text, and non-finite values count as 0.
// Example on 10 characters: setSelection(-3, 99.7) selects 0 to 10.
Value setSelection(Activation& act, Object*, std::span<const Value> args) {
  Clip* c = focused(*thePlayer(act));
  if (!c || !c->edit || args.empty()) return Value();
  EditText& t = *c->edit;
  auto index = [&](size_t i, double fallback) {
    double n = i < args.size() ? act.engine.toNumber(act, args[i]) : fallback;
    if (!std::isfinite(n)) n = 0;
    return size_t(std::clamp(std::trunc(n), 0.0, double(t.text.size())));
  };
  // A missing end keeps the current one.
  const size_t b = index(0, 0);
  // The kept end is clamped too, since the text may have shrunk since the selection was set.
  const size_t e = args.size() > 1 ? index(1, 0) : std::min(t.selEnd, t.text.size());
  // The second index is where the caret is.
  t.selBegin = b;
  t.selEnd = e;
  // Clearing the pending flag lets the index getters report this selection at once instead of -1.
  t.selectionPending = false;
  return Value();
}

}  // namespace

// Objects without a parent, removed or invisible, are never focusable. Text fields and button
// characters always are. Other clips qualify when focusEnabled is truthy or any of the seven
// handlers is an object. The member reads can run script getters.
bool focusable(Activation& act, Clip* c) {
  if (!c || c->removed || !c->parent || !c->visible) return false;
  if (c->edit) return true;
  if (c->character && c->character->kind == CharacterKind::button) return true;
  if (!c->isClip()) return false;
  avm1::Engine& e = act.engine;
  // focusEnabled, or button handlers (whatever focusEnabled says).
  if (e.toBool(act, e.getMember(act, c, u"focusEnabled"))) return true;
  for (const char16_t* h : {u"onPress", u"onRelease", u"onReleaseOutside", u"onRollOver",
                            u"onRollOut", u"onDragOver", u"onDragOut"}) {
    if (e.getMember(act, c, h).asObject()) return true;
  }
  return false;
}

// The whole text is selected before the same-target check, so refocusing a field reselects it. The
// focus is stored before any handler runs, so handlers already see the new focus. Old and new are
// added to the activation's value roots for the calls that follow. The order is: old gets
// onKillFocus(new), then the target gets onSetFocus(old), then Selection listeners get
// onSetFocus(old, new). force skips the focusable test.
bool setFocus(Player& p, Activation& act, Clip* target, bool force) {
  if (target && !force && !focusable(act, target)) return false;
  Clip* old = focused(p);
  // Focusing a text field selects its whole text, even when it had the focus already.
  if (target && target->edit) {
    target->edit->selBegin = 0;
    target->edit->selEnd = target->edit->text.size();
    target->edit->selectionPending = true;
  }
  if (old == target) return true;
  p.focus = target;
  avm1::Engine& e = act.engine;
  // A field losing the focus loses its selection; text an input method was composing in it
  // stays, as a change.
  if (old && old->edit) old->edit->selBegin = old->edit->selEnd = 0;
  if (old && old->edit && old->edit->preeditLength > 0) {
    old->edit->preeditLength = 0;
    const Value args[] = {Value(u"onChanged"), clipValue(old)};
    e.callMethod(act, Value(static_cast<Object*>(old)), u"broadcastMessage", args);
  }
  act.valueRoots.push_back(clipValue(old));
  act.valueRoots.push_back(clipValue(target));
  if (old) {
    const Value args[] = {clipValue(target)};
    e.callMethod(act, Value(static_cast<Object*>(old)), u"onKillFocus", args);
  }
  if (target) {
    const Value args[] = {clipValue(old)};
    e.callMethod(act, Value(static_cast<Object*>(target)), u"onSetFocus", args);
  }
  // Selection is looked up on the global object at call time; if a script removed it, the
  // broadcast is skipped.
  if (Object* sel = e.getMember(act, e.global, u"Selection").asObject()) {
    const Value args[] = {Value(u"onSetFocus"), clipValue(old), clipValue(target)};
    e.callMethod(act, Value(sel), u"broadcastMessage", args);
  }
  return true;
}

// Selection is a plain object on the global, not a constructor. It is made a broadcaster so that
// setFocus can reach its listeners through broadcastMessage.
void installSelection(Player& player) {
  avm1::Engine& e = player.engine();
  Object* s = e.makeObject();
  e.global->defineOwn(u"Selection", Value(s), avm1::attr::DontEnum);
  struct Method {
    const char16_t* name;
    avm1::NativeFunction f;
  };
  static const Method methods[] = {
      {u"getBeginIndex", getBeginIndex}, {u"getEndIndex", getEndIndex},
      {u"getCaretIndex", getCaretIndex}, {u"getFocus", getFocus},
      {u"setFocus", setFocusMethod},     {u"setSelection", setSelection},
  };
  for (const Method& m : methods) e.defineMethod(s, m.name, m.f);
  avm1::makeBroadcaster(e, s);
}

}  // namespace nxr::timeline
