// User input reaching the player: keys (Key listeners, key clip events, Tab focus order, text
// editing in the focused field), typed text and the mouse (position, listeners, mouse clip
// events, focus by clicking a text field).
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "avm1/globals/builtins.h"
#include "player.h"
#include "text_field.h"
#include "text_layout.h"

namespace nxr::timeline {

using avm1::Object;
using avm1::Value;

namespace {

// The characters a field's `restrict` lets through: ranges in and out ("^" switches), with "\"
// quoting the next character.
class Restriction {
 public:
  // A range needs an end: "a-" is "a", runs of "-" count as one, a range without a start
  // begins at the first character ("-b"), and a reversed range adds nothing to its start.
  explicit Restriction(StringView pattern) {
    // exclude says whether the characters read now go to the excluded ranges; each '^' flips it.
    bool exclude = false;
    int previous = -1;  // the character a range would start at
    // A pattern starting with '^' lets every character through that no exclusion names, so
    // "^0-9^5" allows 'a' but not '5'. An empty pattern allows nothing.
    allowByDefault_ = !pattern.empty() && pattern[0] == '^';
    auto add = [&](char16_t first, char16_t last) {
      if (first <= last) (exclude ? excluded_ : included_).push_back({first, last});
    };
    for (size_t i = 0; i < pattern.size(); ++i) {
      char16_t c = pattern[i];
      if (c == '^') {
        exclude = !exclude;
        previous = -1;
        continue;
      }
      if (c == '-') {
        while (i + 1 < pattern.size() && pattern[i + 1] == '-') ++i;
        if (i + 1 >= pattern.size()) break;
        char16_t last = pattern[++i];
        if (last == '\\') {
          if (i + 1 >= pattern.size()) break;
          last = pattern[++i];
        }
        add(previous < 0 ? u'\0' : char16_t(previous), last);
        // previous is reset, so "a-c-e" adds a-c and then a range from the first character to 'e'.
        previous = -1;
        continue;
      }
      // A '\' quotes the next character, which is then added like any other. A trailing '\' ends
      // the pattern.
      if (c == '\\') {
        if (++i >= pattern.size()) break;
        c = pattern[i];
      }
      add(c, c);
      // Remembered as the start of a range in case a '-' follows.
      previous = c;
    }
  }
  bool allows(char16_t c) const {
    auto in = [&](const std::vector<std::pair<char16_t, char16_t>>& ranges) {
      for (auto& [a, b] : ranges) {
        if (c >= a && c <= b) return true;
      }
      return false;
    };
    // Excluded ranges are checked first, so they override both inclusions and the '^' default.
    if (in(excluded_)) return false;
    return allowByDefault_ || in(included_);
  }
  // The character as typed, in the other case when only that is allowed, or 0.
  char16_t filter(char16_t c) const {
    if (allows(c)) return c;
    char16_t other = 0;
    if (c >= 'a' && c <= 'z') other = char16_t(c - 32);
    if (c >= 'A' && c <= 'Z') other = char16_t(c + 32);
    // With restrict "A-Z", typing 'a' gives 'A', and typing '1' gives 0.
    return other && allows(other) ? other : 0;
  }

 private:
  std::vector<std::pair<char16_t, char16_t>> included_, excluded_;
  bool allowByDefault_ = false;  // a restriction that starts with "^" lists exclusions
};

// Sends an event to the listeners of Key or Mouse. Removed clips among them hear nothing.
void broadcastInput(avm1::Activation& act, const char16_t* object, const char16_t* event) {
  avm1::Engine& e = act.engine;
  // Key and Mouse are looked up as globals. Without the object or its _listeners array, nothing is
  // sent.
  Object* source = e.getMember(act, e.global, object).asObject();
  if (!source) return;
  Object* list = e.getMember(act, source, u"_listeners").asObject();
  if (!list) return;
  // The listeners are copied before any call, so listeners added or removed by a handler count
  // only from the next event.
  std::vector<Value> listeners;
  // At most 65536 listeners are read.
  const double n = std::min(avm1::lengthOf(act, list), 65536.0);
  for (size_t i = 0; i < size_t(n); ++i) listeners.push_back(avm1::elementOf(act, list, i));
  // The copies are added to the activation's valueRoots, so they stay referenced while the
  // handlers run.
  act.valueRoots.insert(act.valueRoots.end(), listeners.begin(), listeners.end());
  for (const Value& l : listeners) {
    Object* o = l.asObject();
    if (!o) continue;
    if (avm1::StageObject* clip = o->asStage(); clip && clip->isRemoved()) continue;
    // Each listener is called with itself as this and no arguments.
    e.call(act, e.getMember(act, o, event), l, {});
  }
}

bool visibleChain(Clip* c) {
  // A clip counts as visible only if it and every ancestor are visible and not removed.
  for (; c; c = c->parent) {
    if (!c->visible || c->removed) return false;
  }
  return true;
}

}  // namespace

// ---- keys ----

bool Player::focusHandlesKeys() const {
  // Text fields are left out here, because their keys go to editKey instead.
  return focus && !focus->removed && !focus->edit &&
         (focus->isClip() || (focus->isButton() && focus->scriptableButton()));
}

namespace {

// The code a key has in key-press conditions: special keys have small codes of their own,
// others their character.
int keyPressCode(int keyCode, char16_t character) {
  // A key code in the table takes the listed code. Any other key takes its character if it is
  // printable ASCII (32 to 126), so 'a' gives 97; otherwise it gets 0, which means no key-press
  // code.
  static constexpr std::pair<int, int> special[] = {
      {37, 1},  {39, 2},  {36, 3},  {35, 4},  {45, 5},  {46, 6},  {8, 8},
      {13, 13}, {38, 14}, {40, 15}, {33, 16}, {34, 17}, {9, 18},  {27, 19}};
  for (auto [key, code] : special) {
    if (key == keyCode) return code;
  }
  return character >= 32 && character < 127 ? character : 0;
}

}  // namespace

bool Player::keyPress(const std::vector<Clip*>& clips, int keyCode, char16_t character) {
  const int code = keyPressCode(keyCode, character);
  // A key with no code runs no key-press actions.
  if (code == 0) return false;
  bool ran = false, buttonRan = false;
  for (Clip* c : clips) {
    if (c->removed) continue;
    // The first button in display order with an action for the key takes it.
    if (c->isButton() && c->character->button && c->parent && !buttonRan) {
      for (const ButtonAction& a : c->character->button->actions) {
        if (a.keyCode != code) continue;
        queue_.push_back(Queued{c->parent, a.offset, a.length, {}, nullptr});
        ran = buttonRan = true;
      }
    }
    // Clip key-press handlers have no such limit: every matching handler of every clip is queued.
    for (const ClipEventHandler& h : c->events) {
      if (!(h.flags & clipEvent::KeyPress) || h.keyCode != code) continue;
      queue_.push_back(Queued{c, h.offset, h.length, {}, nullptr});
      ran = true;
    }
  }
  // The result tells keyDown, and through it textInput, whether the key was used.
  return ran;
}

void Player::keyDown(int keyCode, char16_t character) {
  if (!engine_) return;
  avm1::Engine& e = *engine_;
  e.beginFrame();
  // Only codes 1 to 255 are tracked. toggled flips on each press and is left alone on release.
  if (keyCode > 0 && keyCode < 256) {
    e.input.keysDown[keyCode] = true;
    e.input.toggled[keyCode] = !e.input.toggled[keyCode];
  }
  e.input.lastKeyCode = keyCode;
  e.input.lastAscii = character;
  avm1::Activation act(e, version());
  // Reset for every key, so textInput drops only a character whose own key ran an action.
  keyConsumed_ = false;
  try {
    // The focused object hears of the key first, then the Key listeners and clip events.
    if (focusHandlesKeys()) e.callHandler(focus, u"onKeyDown");
    broadcastInput(act, u"Key", u"onKeyDown");
    std::vector<Clip*> clips;
    for (auto& [n, root] : levels_) collectClips(root, clips);
    for (Clip* c : clips) queueEvent(c, clipEvent::KeyDown, nullptr);
    runQueue();
    // The KeyDown clip events have already run, so key-press actions are queued after those
    // handlers.
    keyConsumed_ = keyPress(clips, keyCode, character);
    // Space presses and releases the focused button.
    if (keyCode == 32 && !keyConsumed_ && focusHandlesKeys() && focus->isButton()) {
      // Both transitions happen for one Space, so the button goes down and back up at once.
      buttonTransition(focus, buttonCondition::OverUpToOverDown, u"onPress");
      buttonTransition(focus, buttonCondition::OverDownToOverUp, u"onRelease");
    }
    // Key-press actions and the button's handlers run before focus moves or the field is edited.
    runQueue();
    if (keyCode == 9) {
      // Focus moves backwards while key code 16 is marked down.
      moveFocus(act, e.input.keysDown[16]);
    } else if (focus && focus->edit) {
      editKey(act, keyCode);
    }
  } catch (const avm1::ScriptThrow&) {
  } catch (const avm1::ScriptAbort&) {
  }
  // A script throw or abort ends the key's handling, but whatever was queued still runs here.
  runQueue();
}

void Player::keyUp(int keyCode, char16_t character) {
  if (!engine_) return;
  avm1::Engine& e = *engine_;
  e.beginFrame();
  // Release clears the key but leaves its toggled state.
  if (keyCode > 0 && keyCode < 256) e.input.keysDown[keyCode] = false;
  e.input.lastKeyCode = keyCode;
  e.input.lastAscii = character;
  avm1::Activation act(e, version());
  try {
    broadcastInput(act, u"Key", u"onKeyUp");
    std::vector<Clip*> clips;
    for (auto& [n, root] : levels_) collectClips(root, clips);
    for (Clip* c : clips) queueEvent(c, clipEvent::KeyUp, nullptr);
    // Unlike keyDown, the focused object's onKeyUp is queued after the clips' KeyUp events instead
    // of being called first.
    if (focusHandlesKeys()) queue_.push_back(Queued{focus, 0, 0, u"onKeyUp", nullptr});
  } catch (const avm1::ScriptThrow&) {
  } catch (const avm1::ScriptAbort&) {
  }
  runQueue();
}

// Tab order: the tabbable objects with a tabIndex in its order when any has one, otherwise
// every tabbable object by its position on the stage (top to bottom, left to right).
void Player::moveFocus(avm1::Activation& act, bool backwards) {
  avm1::Engine& e = *engine_;
  struct Candidate {
    Clip* clip;
    double index;
    double x, y;
  };
  std::vector<Candidate> all;
  bool anyIndex = false;
  std::vector<Clip*> stack;
  // Levels are pushed in reverse, and children below also in reverse, so objects are popped in
  // display order, lowest level and depth first.
  for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) stack.push_back(it->second);
  size_t visited = 0;
  // At most 100000 objects are visited.
  while (!stack.empty() && visited < 100000) {
    Clip* c = stack.back();
    stack.pop_back();
    ++visited;
    // A removed or invisible clip hides its whole subtree, since its children are never pushed.
    if (c->removed || !c->visible) continue;
    const Value enabled = e.getMember(act, c, u"tabEnabled");
    bool tabbable;
    // An explicit tabEnabled overrides the other rules. Without it, text fields take part only
    // when they are input and selectable.
    if (!enabled.isUndefined()) {
      tabbable = e.toBool(act, enabled);
    } else if (c->edit) {
      tabbable = c->edit->input && c->edit->selectable;
    } else {
      tabbable = c->parent && focusable(act, c) &&
                 (c->character && c->character->kind == CharacterKind::button
                      ? true
                      : e.getMember(act, c, u"focusEnabled").isUndefined());
    }
    // The root of a level has no parent, so it is never a candidate.
    if (c->parent && tabbable) {
      // A text field's index comes from the clip's own tabIndex value; other objects' index comes
      // from the member.
      Value ti = c->edit ? c->tabIndex : e.getMember(act, c, u"tabIndex");
      double index = -1;
      // A non-number, a non-finite value and -1 all mean no index.
      if (ti.isNumber() && std::isfinite(ti.asNumber()) && ti.asNumber() != -1) {
        index = ti.asNumber();
        anyIndex = true;
      }
      // Objects are placed by the top-left corner of their bounds, or by their registration point
      // when they have no bounds.
      const Rect r = c->boundsIn(nullptr);
      const Matrix m = c->concatenatedMatrix();
      all.push_back({c, index, r.valid ? r.xMin : m.tx, r.valid ? r.yMin : m.ty});
    }
    const Value children = e.getMember(act, c, u"tabChildren");
    // tabChildren false keeps the clip's descendants out, though the clip itself has already been
    // counted.
    if (!children.isUndefined() && !e.toBool(act, children)) continue;
    std::vector<Clip*> kids;
    for (auto& [d, k] : c->children) kids.push_back(k);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  if (anyIndex) {
    // Once any object has an index, the objects without one (index -1) leave the order. Other
    // negative indexes stay and sort first.
    std::erase_if(all, [](const Candidate& c) { return c.index < 0 && c.index == -1; });
    // Stable sorting keeps objects with equal indexes in display order.
    std::stable_sort(all.begin(), all.end(),
                     [](const Candidate& a, const Candidate& b) { return a.index < b.index; });
  } else {
    std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
      return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    // Of objects at the same place only the first in display order takes part.
    all.erase(std::unique(
                  all.begin(), all.end(),
                  [](const Candidate& a, const Candidate& b) { return a.x == b.x && a.y == b.y; }),
              all.end());
  }
  if (all.empty()) return;
  Clip* current = focus && !focus->removed ? focus : nullptr;
  // When the focus is not among the candidates, forward starts at the first one and backwards at
  // the last.
  size_t next = backwards ? all.size() - 1 : 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].clip != current) continue;
    // The order wraps: with three candidates and the focus on the last, forward goes to the first.
    next = backwards ? (i + all.size() - 1) % all.size() : (i + 1) % all.size();
    break;
  }
  // The rollover handlers run before setFocus is called.
  highlightFocus(all[next].clip);
  runQueue();
  setFocus(*this, act, all[next].clip, true);
}

// Editing keys in the focused text field.
void Player::editKey(avm1::Activation& act, int keyCode) {
  EditText& t = *focus->edit;
  t.selectionPending = false;
  const size_t len = t.text.size();
  // b and en put the selection in order, since it may run backwards.
  size_t b = std::min(t.selBegin, t.selEnd), en = std::max(t.selBegin, t.selEnd);
  switch (keyCode) {
    case 37:  // left
      // Left collapses a selection to its start, or else moves the caret one back, stopping at 0.
      // Right does the same towards the end.
      t.selBegin = t.selEnd = b < en ? b : (b > 0 ? b - 1 : 0);
      break;
    case 39:  // right
      t.selBegin = t.selEnd = b < en ? en : std::min(en + 1, len);
      break;
    case 36:  // home
      // Home and end go to the ends of the whole text, not of the line.
      t.selBegin = t.selEnd = 0;
      break;
    case 35:  // end
      t.selBegin = t.selEnd = len;
      break;
    case 8:   // backspace
    case 46:  // delete
      // Fields that are not input allow caret moves but no deletion.
      if (!t.input) break;
      if (b == en) {
        // With no selection, backspace takes the character before the caret and delete the one
        // after it. With the caret at 3, backspace removes [2, 3).
        if (keyCode == 8 && b > 0) --b;
        if (keyCode == 46 && en < len) ++en;
      }
      if (b < en) editText(act, b, en, u"");
      break;
    case 13:  // enter
      // Enter inserts a line break only in multiline input fields.
      if (t.input && t.multiline) editText(act, b, en, u"\r");
      break;
    default:
      break;
  }
}

// Replaces [begin, end) of the focused field with typed text and tells its listeners.
void Player::editText(avm1::Activation& act, size_t begin, size_t end, StringView s) {
  Clip* field = focus;
  EditText& t = *field->edit;
  String typed;
  std::optional<Restriction> restriction;
  if (t.restrict) restriction.emplace(*t.restrict);
  for (char16_t c : s) {
    // '\r' bypasses the restriction, so line breaks pass any restrict pattern; characters the
    // restriction rejects are dropped.
    if (restriction && c != '\r') c = restriction->filter(c);
    if (c) typed.push_back(c);
  }
  if (t.maxChars > 0) {
    // maxChars counts the characters left after the replaced range is removed. With 10 characters,
    // maxChars 12 and 2 characters replaced, 8 stay, so 4 of 6 typed characters are kept.
    const size_t kept = t.text.size() - (end - begin);
    const size_t room = size_t(t.maxChars) > kept ? size_t(t.maxChars) - kept : 0;
    if (typed.size() > room) typed.resize(room);
  }
  // When every typed character was dropped but a range was selected, the range is still deleted.
  if (typed.empty() && begin == end) return;
  // The new characters take the format of the character after them, or of the one before when
  // typing at the end. newFormat fills any field that character leaves unset.
  TextFormatData f = t.newFormat;
  if (begin < t.text.size()) {
    f.apply(t.formatOf(begin, begin + 1));
  } else if (begin > 0) {
    f.apply(t.formatOf(begin - 1, begin));
  }
  t.replace(begin, end, typed, f);
  // The caret ends after the inserted text, with no selection.
  t.selBegin = t.selEnd = begin + typed.size();
  avm1::Engine& e = *engine_;
  // The bound variable gets the new text before onChanged listeners run.
  writeBoundVariable(act, field);
  const Value args[] = {Value(u"onChanged"), Value(static_cast<Object*>(field))};
  // onChanged is sent through the field's broadcastMessage, with the field as its argument.
  e.callMethod(act, Value(static_cast<Object*>(field)), u"broadcastMessage", args);
}

void Player::textInput(char16_t c) {
  if (!engine_) return;
  Clip* field = focus && !focus->removed ? focus : nullptr;
  if (!field || !field->edit || !field->edit->input) return;
  // A character whose key ran a key-press action does not reach the text field.
  if (std::exchange(keyConsumed_, false)) return;
  avm1::Engine& e = *engine_;
  e.beginFrame();
  avm1::Activation act(e, version());
  try {
    // Control characters and DEL are not typed as text; editing keys arrive through keyDown.
    if (c >= 0x20 && c != 0x7F) {
      EditText& t = *field->edit;
      // A typed character replaces the selection.
      editText(act, std::min(t.selBegin, t.selEnd), std::max(t.selBegin, t.selEnd),
               StringView(&c, 1));
    }
  } catch (const avm1::ScriptThrow&) {
  } catch (const avm1::ScriptAbort&) {
  }
  runQueue();
}

void Player::textControl(StringView code) {
  if (!engine_) return;
  Clip* field = focus && !focus->removed ? focus : nullptr;
  if (!field || !field->edit) return;
  avm1::Engine& e = *engine_;
  e.beginFrame();
  avm1::Activation act(e, version());
  EditText& t = *field->edit;
  // The selection is read once, and each action works on it as it was before the action.
  const size_t b = std::min(t.selBegin, t.selEnd), en = std::max(t.selBegin, t.selEnd);
  try {
    if (code == u"Paste") {
      // Pasting goes through editText, so restrict and maxChars apply. Line breaks are turned into
      // '\r' first.
      if (t.input && !clipboard.empty()) editText(act, b, en, normalizeNewlines(clipboard));
    } else if (code == u"SelectAll") {
      t.selBegin = 0, t.selEnd = t.text.size();
      t.selectionPending = false;
    } else if (code == u"Enter") {
      if (t.input && t.multiline) editText(act, b, en, u"\r");
    } else if (code == u"Backspace") {
      // These named actions reuse editKey with the key codes of its switch.
      editKey(act, 8);
    } else if (code == u"Delete") {
      editKey(act, 46);
    } else if (code == u"MoveLeft") {
      editKey(act, 37);
    } else if (code == u"MoveRight") {
      editKey(act, 39);
    } else if (code == u"MoveLeftLine") {
      editKey(act, 36);
    } else if (code == u"MoveRightLine") {
      editKey(act, 35);
    } else if (code == u"Copy" || code == u"Cut") {
      // Copy works in any focused field; Cut deletes only in input fields.
      clipboard = t.text.substr(b, en - b);
      if (code == u"Cut" && t.input && b < en) editText(act, b, en, u"");
    }
  } catch (const avm1::ScriptThrow&) {
  } catch (const avm1::ScriptAbort&) {
  }
  runQueue();
}

void Player::imePreedit(StringView s, int cursor) {
  if (!engine_) return;
  Clip* field = focus && !focus->removed ? focus : nullptr;
  if (!field || !field->edit || !field->edit->input) return;
  EditText& t = *field->edit;
  TextFormatData f = t.newFormat;
  // The previous uncommitted text is removed first, and the caret is put where it began. Its
  // bounds are clamped in case the text has shrunk since.
  if (t.preeditLength > 0) {
    const size_t b = std::min(t.preeditStart, t.text.size());
    t.replace(b, std::min(b + t.preeditLength, t.text.size()), u"", f);
    t.selBegin = t.selEnd = b;
    t.preeditLength = 0;
  }
  // An empty string only clears the uncommitted text.
  if (s.empty()) return;
  const size_t b = std::min(t.selBegin, t.selEnd), e = std::max(t.selBegin, t.selEnd);
  // The new text takes the format of the character after the selection, over newFormat. At the end
  // of the text it takes newFormat alone.
  if (b < t.text.size()) f.apply(t.formatOf(b, b + 1));
  t.replace(b, e, s, f);
  t.preeditStart = b;
  t.preeditLength = s.size();
  // A negative or too large cursor puts the caret at the end of the new text. With "abc" and
  // cursor 1, the caret lands after "a".
  const size_t caret = cursor < 0 ? s.size() : std::min(size_t(cursor), s.size());
  t.selBegin = t.selEnd = b + caret;
}

// ---- mouse ----

Clip* Player::textFieldAt(double x, double y) {
  // Every text field, back to front.
  std::vector<Clip*> fields;
  // Each stack entry carries its depth below a level root. Children of clips deeper than 64 are
  // not visited, and at most 100000 fields are collected.
  std::vector<std::pair<Clip*, int>> stack;
  // Reversed pushes put the lowest level and depth first, so later fields in the list lie in
  // front.
  for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) stack.push_back({it->second, 0});
  while (!stack.empty() && fields.size() < 100000) {
    auto [c, depth] = stack.back();
    stack.pop_back();
    if (c->edit) fields.push_back(c);
    if (depth > 64) continue;
    for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) {
      stack.push_back({it->second, depth + 1});
    }
  }
  Clip* hit = nullptr;
  for (Clip* c : fields) {
    if (!visibleChain(c)) continue;
    const Rect r = c->boundsIn(nullptr);
    // The pointer is in pixels and the bounds in twips, 20 to a pixel. Edges count as inside, and
    // the last hit, which is the frontmost, wins.
    if (r.valid && x * 20 >= r.xMin && x * 20 <= r.xMax && y * 20 >= r.yMin && y * 20 <= r.yMax)
      hit = c;
  }
  return hit;
}

void Player::mouseEvent(const char16_t* listenerEvent, uint32_t clipFlag) {
  avm1::Engine& e = *engine_;
  avm1::Activation act(e, version());
  broadcastInput(act, u"Mouse", listenerEvent);
  std::vector<Clip*> clips;
  for (auto& [n, root] : levels_) collectClips(root, clips);
  // Clip events are only queued here; the callers run the queue.
  for (Clip* c : clips) queueEvent(c, clipFlag, listenerEvent);
}

bool Player::inButtonMode(avm1::Activation& act, Clip* c) {
  avm1::Engine& e = *engine_;
  // Only sprites and buttons below a level root can be in button mode, and enabled set to false
  // turns it off.
  if (!(c->isSprite() || c->isButton()) || !c->parent) return false;
  const Value enabled = e.getMember(act, c, u"enabled");
  if (!enabled.isUndefined() && !e.toBool(act, enabled)) return false;
  // A button is always in button mode. A sprite is in it only with a mouse clip event or one of
  // these handlers set to an object.
  if (c->isButton()) return true;
  constexpr uint32_t mouseEvents = clipEvent::Press | clipEvent::Release |
                                   clipEvent::ReleaseOutside | clipEvent::RollOver |
                                   clipEvent::RollOut | clipEvent::DragOver | clipEvent::DragOut;
  for (const ClipEventHandler& h : c->events) {
    if (h.flags & mouseEvents) return true;
  }
  for (const char16_t* h : {u"onPress", u"onRelease", u"onReleaseOutside", u"onRollOver",
                            u"onRollOut", u"onDragOver", u"onDragOut"}) {
    if (e.getMember(act, c, h).asObject()) return true;
  }
  return false;
}

void Player::highlightFocus(Clip* target) {
  avm1::Activation act(*engine_, version());
  // A target not in button mode changes nothing and the old highlight stays. A null target only
  // rolls the old one out.
  if (target && !inButtonMode(act, target)) return;
  Clip* old = hovered_;
  hovered_ = target;
  if (old && !old->removed) {
    buttonTransition(old, buttonCondition::OverUpToIdle, u"onRollOut");
    refreshButtonState(old);
  }
  if (target) {
    buttonTransition(target, buttonCondition::IdleToOverUp, u"onRollOver");
    refreshButtonState(target);
  }
}

Clip* Player::buttonClipAt(avm1::Activation& act, double x, double y) {
  auto buttonMode = [&](Clip* c) { return inButtonMode(act, c); };
  auto hit = [&](Clip* c) {
    // Buttons are hit by their hit area and other clips by their bounds, both in twips against the
    // pointer times 20.
    const Rect r = c->isButton() ? c->buttonHitArea() : c->boundsIn(nullptr);
    return r.valid && x * 20 >= r.xMin && x * 20 <= r.xMax && y * 20 >= r.yMin && y * 20 <= r.yMax;
  };
  // Front to back: higher levels and depths first; a clip in button mode takes the pointer
  // before anything inside it.
  size_t visited = 0;
  std::function<Clip*(Clip*, int)> search = [&](Clip* c, int depth) -> Clip* {
    // Depth is capped at 64 and the whole search at 100000 clips.
    if (c->removed || !c->visible || depth > 64 || ++visited > 100000) return nullptr;
    // A clip in button mode takes the pointer before anything inside it; a button inside a
    // button takes it before the outer one.
    const bool isButton = c->isButton();
    if (!isButton && buttonMode(c) && hit(c)) return c;
    for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) {
      // Inside a button, only nested buttons are searched.
      if (isButton && !it->second->isButton()) continue;
      if (Clip* found = search(it->second, depth + 1)) return found;
    }
    return isButton && buttonMode(c) && hit(c) ? c : nullptr;
  };
  // Levels are searched highest first and children highest depth first, so the frontmost object
  // wins.
  for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
    if (Clip* found = search(it->second, 0)) return found;
  }
  return nullptr;
}

// Rolls the pointer over and out of button-mode clips (drags while the button is down).
void Player::updateHover(double x, double y) {
  avm1::Activation act(*engine_, version());
  Clip* now = buttonClipAt(act, x, y);
  // Nothing happens while the pointer stays over the same object.
  if (now == hovered_) return;
  Clip* old = hovered_;
  hovered_ = now;
  namespace cond = buttonCondition;
  if (old && !old->removed) {
    // The pressed object drags out and back over instead of rolling out and over.
    if (pressed_ == old) {
      buttonTransition(old, cond::OverDownToOutDown, u"onDragOut");
    } else {
      buttonTransition(old, cond::OverUpToIdle, u"onRollOut");
    }
    refreshButtonState(old);
  }
  if (now) {
    if (pressed_ == now) {
      buttonTransition(now, cond::OutDownToOverDown, u"onDragOver");
    } else {
      buttonTransition(now, cond::IdleToOverUp, u"onRollOver");
    }
    refreshButtonState(now);
  }
}

void Player::mouseMove(double x, double y) {
  if (!engine_) return;
  // The pointer's objects are looked at again only when it moved (the keyboard focus may have
  // highlighted another one meanwhile).
  const bool moved = x != mouseX || y != mouseY;
  mouseX = x, mouseY = y;
  engine_->beginFrame();
  try {
    mouseEvent(u"onMouseMove", clipEvent::MouseMove);
    runQueue();
    // onMouseMove handlers have run before the hover changes.
    if (moved) updateHover(x, y);
  } catch (const avm1::ScriptThrow&) {
  } catch (const avm1::ScriptAbort&) {
  }
  runQueue();
}

void Player::mouseDown(double x, double y) {
  if (!engine_) return;
  mouseX = x, mouseY = y;
  avm1::Engine& e = *engine_;
  e.beginFrame();
  // Slot 1 of keysDown and toggled tracks the mouse button: it is set here, cleared in mouseUp and
  // toggled on each press.
  e.input.keysDown[1] = true;
  e.input.toggled[1] = !e.input.toggled[1];
  try {
    mouseEvent(u"onMouseDown", clipEvent::MouseDown);
    runQueue();
    avm1::Activation act(e, version());
    // Clicking a selectable text field gives it the focus; clicking elsewhere takes it away.
    Clip* field = textFieldAt(x, y);
    // A click that lands on no selectable field takes focus away only when a text field has it;
    // other focused objects keep it.
    if (field && field->edit->selectable) {
      setFocus(*this, act, field);
      // The caret goes to the character boundary nearest the click.
      EditText& t = *field->edit;
      const Matrix m = field->concatenatedMatrix();
      // The pointer, in twips, is mapped into the field by removing the translation and inverting
      // the matrix's 2x2 part. A determinant of 0 can't be inverted, so the caret then goes to the
      // end of the text.
      const double det = m.a * m.d - m.b * m.c;
      size_t caret = t.text.size();
      if (det != 0) {
        const double gx = x * 20 - m.tx, gy = y * 20 - m.ty;
        const Rect box = textFieldBox(field);
        // The coordinates are then taken relative to the field's text box.
        const double lx = (m.d * gx - m.c * gy) / det - box.xMin;
        const double ly = (m.a * gy - m.b * gx) / det - box.yMin;
        // The scroll value is passed as a whole number from 1 to 1e6.
        caret = caretIndexAt(t, *field->movie, box.xMax - box.xMin, lx, ly,
                             int(std::clamp(t.scroll, 1.0, 1e6)));
      }
      // The caret index is clamped to the text in case caretIndexAt returns more.
      t.selBegin = t.selEnd = std::min(caret, t.text.size());
      t.selectionPending = false;
    } else if (focus && focus->edit) {
      setFocus(*this, act, nullptr);
    }
    // Then the clip in button mode under the pointer is pressed.
    updateHover(x, y);
    pressed_ = hovered_;
    if (pressed_) {
      buttonTransition(pressed_, buttonCondition::OverUpToOverDown, u"onPress");
      refreshButtonState(pressed_);
    }
  } catch (const avm1::ScriptThrow&) {
  } catch (const avm1::ScriptAbort&) {
  }
  runQueue();
}

void Player::mouseUp(double x, double y) {
  if (!engine_) return;
  mouseX = x, mouseY = y;
  engine_->beginFrame();
  engine_->input.keysDown[1] = false;
  try {
    mouseEvent(u"onMouseUp", clipEvent::MouseUp);
    runQueue();
    Clip* pressed = pressed_;
    // pressed_ is cleared before updateHover, so leaving the pressed object now rolls it out
    // rather than dragging it out.
    pressed_ = nullptr;
    updateHover(x, y);
    if (pressed && !pressed->removed) {
      // The pressed object gets a release while the pointer is still over it, and a release
      // outside otherwise.
      if (pressed == hovered_) {
        buttonTransition(pressed, buttonCondition::OverDownToOverUp, u"onRelease");
      } else {
        buttonTransition(pressed, buttonCondition::OutDownToIdle, u"onReleaseOutside");
      }
      refreshButtonState(pressed);
    }
  } catch (const avm1::ScriptThrow&) {
  } catch (const avm1::ScriptAbort&) {
  }
  runQueue();
}

}  // namespace nxr::timeline
