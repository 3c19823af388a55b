// Buttons: the records each state shows, and the mouse transitions that run their actions and
// handlers.
#include "player.h"

namespace nxr::timeline {

namespace {

// Whether a button or one of its ancestors is an instance of `ch`: a button showing itself
// would make instances without end.
bool holdsButton(Clip* c, const Character* ch) {
  if (ch->kind != CharacterKind::button) return false;
  for (int depth = 0; c; c = c->parent, ++depth) {
    if (c->character == ch || depth > 64) return true;
  }
  return false;
}

}  // namespace

void Player::setButtonState(Clip* button, uint8_t state) {
  if (!button->isButton() || !button->character->button || button->removed) return;
  button->buttonState = state;
  const auto& records = button->character->button->records;
  auto shown = [&](int depth, uint16_t id) {
    for (const ButtonRecord& r : records) {
      if ((r.states & state) && r.depth == depth && r.characterId == id) return true;
    }
    return false;
  };
  // Characters of the old state that the new one also shows stay as they are.
  for (auto it = button->children.begin(); it != button->children.end();) {
    Clip* c = it->second;
    ++it;
    if (!shown(c->depth, c->characterId)) removeChild(c);
  }
  for (const ButtonRecord& r : records) {
    if (!(r.states & state) || button->childAtDepth(r.depth)) continue;
    const Character* ch = button->movie->character(r.characterId);
    if (!ch || holdsButton(button, ch)) continue;
    Clip* child = attach(button, button->movie, ch, {}, r.depth, nullptr, false);
    if (!child) continue;
    child->matrix = r.matrix;
    child->readMatrix();
    if (child->isSprite()) pendingFirstFrames_.push_back(child);
  }
}

void Player::placeButton(Clip* button) {
  auto samePlace = [&](Clip* old) {
    return old && old != button && old->removed && old->isButton() &&
           old->parent == button->parent && old->depth == button->depth &&
           old->characterId == button->characterId;
  };
  bool adopted = false;
  if (samePlace(hovered_)) {
    hovered_ = button;
    adopted = true;
  }
  if (samePlace(pressed_)) {
    pressed_ = button;
    adopted = true;
  }
  setButtonState(button, ButtonRecord::Up);
  if (adopted) refreshButtonState(button);
}

void Player::refreshButtonState(Clip* c) {
  if (!c || !c->isButton() || c->removed) return;
  uint8_t state = ButtonRecord::Up;
  if (c == hovered_) state = c == pressed_ ? ButtonRecord::Down : ButtonRecord::Over;
  if (state != c->buttonState) {
    setButtonState(c, state);
    runPendingFirstFrames();
  }
}

void Player::buttonTransition(Clip* c, uint16_t condition, const char16_t* handler) {
  if (!c || c->removed) return;
  if (!c->isButton()) {
    // A clip in button mode: its clip events for the transition, then its handler.
    uint32_t flag = 0;
    namespace bc = buttonCondition;
    if (condition & bc::IdleToOverUp) flag = clipEvent::RollOver;
    if (condition & bc::OverUpToIdle) flag = clipEvent::RollOut;
    if (condition & bc::OverUpToOverDown) flag = clipEvent::Press;
    if (condition & bc::OverDownToOverUp) flag = clipEvent::Release;
    if (condition & bc::OverDownToOutDown) flag = clipEvent::DragOut;
    if (condition & bc::OutDownToOverDown) flag = clipEvent::DragOver;
    if (condition & bc::OutDownToIdle) flag = clipEvent::ReleaseOutside;
    queueEvent(c, flag, nullptr);
    if (handler) queue_.push_back(Queued{c, 0, 0, handler, nullptr});
    return;
  }
  // A button's actions run on the timeline that holds it.
  if (c->character->button && c->parent) {
    for (const ButtonAction& a : c->character->button->actions) {
      if (a.conditions & condition) queue_.push_back(Queued{c->parent, a.offset, a.length, {}, nullptr});
    }
  }
  // Buttons are objects of their own from version 6, with handlers.
  if (handler && c->movie->version >= 6) queue_.push_back(Queued{c, 0, 0, handler, nullptr});
}

}  // namespace nxr::timeline
