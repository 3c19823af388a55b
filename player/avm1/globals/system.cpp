// Key, Mouse, Stage and System: the player's input and environment objects. Input state comes
// from the embedder through Engine::input; without input every key is up.
#include "builtins.h"

namespace nxr::avm1 {

namespace {

Value keyIsDown(Activation& act, Object*, std::span<const Value> args) {
  const int32_t code = act.engine.toInt32(act, arg(args, 0));
  // Codes outside 1..255 give false, 0 included.
  return Value(code > 0 && code < 256 && act.engine.input.keysDown[size_t(code)]);
}

// getCode and getAscii report whatever the embedder last stored in input.
Value keyGetCode(Activation& act, Object*, std::span<const Value>) {
  return Value(double(act.engine.input.lastKeyCode));
}

Value keyGetAscii(Activation& act, Object*, std::span<const Value>) {
  return Value(double(act.engine.input.lastAscii));
}

Value keyIsToggled(Activation& act, Object*, std::span<const Value> args) {
  const int32_t code = act.engine.toInt32(act, arg(args, 0));
  // A set entry in toggled wins. Otherwise code 20 reads the separate capsLock flag and 144 reads
  // numLock; any other code is false.
  if (code >= 0 && code < 256 && act.engine.input.toggled[code]) return Value(true);
  return Value((code == 20 && act.engine.input.capsLock) ||
               (code == 144 && act.engine.input.numLock));
}

Value mouseShow(Activation& act, Object*, std::span<const Value>) {
  // show and hide return the previous visibility as 1 or 0, so hide right after show returns 1.
  const bool was = act.engine.input.mouseVisible;
  act.engine.input.mouseVisible = true;
  return Value(was ? 1.0 : 0.0);
}

Value mouseHide(Activation& act, Object*, std::span<const Value>) {
  const bool was = act.engine.input.mouseVisible;
  act.engine.input.mouseVisible = false;
  return Value(was ? 1.0 : 0.0);
}

// The stage size is read from the engine on each access, so a later resize shows up.
Value stageWidth(Activation& act, Object*, std::span<const Value>) {
  return Value(act.engine.stageWidth);
}

Value stageHeight(Activation& act, Object*, std::span<const Value>) {
  return Value(act.engine.stageHeight);
}

// Stage.displayState: "normal" or "fullScreen" (any case); a change tells the Stage's
// listeners through onFullScreen.
Value stageDisplayState(Activation&, Object* self, std::span<const Value>) {
  // nativeData holds the full-screen flag. Only the setter creates it, so before any successful
  // set the state reads "normal".
  const bool full = self && self->nativeData && *static_cast<bool*>(self->nativeData.get());
  return Value(full ? u"fullScreen" : u"normal");
}

Value setStageDisplayState(Activation& act, Object* self, std::span<const Value> args) {
  if (!self || args.empty()) return Value();
  const String state = act.engine.toString(act, args[0]);
  bool full;
  // Only these two words are accepted, compared without case. Any other text leaves the state
  // unchanged and sends nothing.
  if (equalsIgnoreCase(state, u"normal")) {
    full = false;
  } else if (equalsIgnoreCase(state, u"fullScreen")) {
    full = true;
  } else {
    return Value();
  }
  if (!self->nativeData) self->nativeData = std::make_shared<bool>(false);
  bool& current = *static_cast<bool*>(self->nativeData.get());
  // Setting the current state again sends no onFullScreen.
  if (current == full) return Value();
  // The flag changes before the broadcast, so a listener reading displayState sees the new state.
  current = full;
  const Value message[] = {Value(u"onFullScreen"), Value(full)};
  act.engine.callMethod(act, Value(self), u"broadcastMessage", message);
  return Value();
}

// setClipboard accepts its argument and does nothing.
Value setClipboard(Activation&, Object*, std::span<const Value>) { return Value(); }

Value allowDomain(Activation&, Object*, std::span<const Value>) { return Value(); }

// The property is hidden and has a native getter but no setter.
void addGetter(Engine& e, Object* o, StringView name, NativeFunction getter) {
  Property& p = o->defineOwn(name, Value(), attr::DontEnum | attr::DontDelete);
  p.getter = e.makeNative(getter);
}

}  // namespace

// Replaces System.security.sandboxType after install. Nothing happens when System or security is
// missing or is not an object.
void setSandboxType(Engine& e, StringView type) {
  Property* systemProp = e.global->findOwn(u"System", true);
  Object* system = systemProp ? systemProp->value.asObject() : nullptr;
  Property* security = system ? system->findOwn(u"security", true) : nullptr;
  if (Object* o = security ? security->value.asObject() : nullptr) {
    o->defineOwn(u"sandboxType", Value(String(type)), attr::DontEnum);
  }
}

void installSystem(Engine& e) {
  const uint16_t hidden = attr::DontEnum | attr::DontDelete;
  Object* key = e.makeObject();
  e.global->defineOwn(u"Key", Value(key), attr::DontEnum);
  // Key, Mouse, Stage and IME are each made broadcasters, so scripts can attach listeners to them.
  makeBroadcaster(e, key);
  e.defineMethod(key, u"isDown", keyIsDown);
  e.defineMethod(key, u"getCode", keyGetCode);
  e.defineMethod(key, u"getAscii", keyGetAscii);
  e.defineMethod(key, u"isToggled", keyIsToggled);
  const struct {
    const char16_t* name;
    int code;
  } keys[] = {{u"ALT", 18},       {u"BACKSPACE", 8}, {u"CAPSLOCK", 20}, {u"CONTROL", 17},
              {u"DELETEKEY", 46}, {u"DOWN", 40},     {u"END", 35},      {u"ENTER", 13},
              {u"ESCAPE", 27},    {u"HOME", 36},     {u"INSERT", 45},   {u"LEFT", 37},
              {u"PGDN", 34},      {u"PGUP", 33},     {u"RIGHT", 39},    {u"SHIFT", 16},
              {u"SPACE", 32},     {u"TAB", 9},       {u"UP", 38}};
  // The key constants are ReadOnly as well as hidden and undeletable.
  for (const auto& k : keys) key->defineOwn(k.name, Value(k.code), hidden | attr::ReadOnly);

  Object* mouse = e.makeObject();
  e.global->defineOwn(u"Mouse", Value(mouse), attr::DontEnum);
  makeBroadcaster(e, mouse);
  e.defineMethod(mouse, u"show", mouseShow);
  e.defineMethod(mouse, u"hide", mouseHide);

  Object* stage = e.makeObject();
  e.global->defineOwn(u"Stage", Value(stage), attr::DontEnum);
  makeBroadcaster(e, stage);
  addGetter(e, stage, u"width", stageWidth);
  addGetter(e, stage, u"height", stageHeight);
  // displayState is the one Stage property with both a getter and a setter.
  Property& displayState = stage->defineOwn(u"displayState", Value(), hidden);
  displayState.getter = e.makeNative(stageDisplayState);
  displayState.setter = e.makeNative(setStageDisplayState);
  // scaleMode, align and showMenu are plain data properties with fixed starting values; nothing
  // here reads them back.
  stage->defineOwn(u"scaleMode", Value(u"showAll"), attr::DontEnum);
  stage->defineOwn(u"align", Value(u""), attr::DontEnum);
  stage->defineOwn(u"showMenu", Value(true), attr::DontEnum);

  Object* system = e.makeObject();
  e.global->defineOwn(u"System", Value(system), attr::DontEnum);
  e.defineMethod(system, u"setClipboard", setClipboard);
  system->defineOwn(u"useCodepage", Value(false), attr::DontEnum);
  system->defineOwn(u"exactSettings", Value(true), attr::DontEnum);
  Object* caps = e.makeObject();
  system->defineOwn(u"capabilities", Value(caps), attr::DontEnum);
  // Only version comes from the host; the other capabilities are fixed values.
  caps->defineOwn(u"version", Value(e.host().playerVersion()));
  caps->defineOwn(u"os", Value(u"Windows XP"));
  caps->defineOwn(u"manufacturer", Value(u"Adobe Windows"));
  caps->defineOwn(u"playerType", Value(u"StandAlone"));
  caps->defineOwn(u"language", Value(u"en"));
  caps->defineOwn(u"screenResolutionX", Value(1920));
  caps->defineOwn(u"screenResolutionY", Value(1080));
  caps->defineOwn(u"hasAudio", Value(true));
  caps->defineOwn(u"isDebugger", Value(false));
  Object* security = e.makeObject();
  system->defineOwn(u"security", Value(security), attr::DontEnum);
  // allowDomain, allowInsecureDomain and loadPolicyFile share one native that does nothing and
  // returns undefined.
  e.defineMethod(security, u"allowDomain", allowDomain);
  e.defineMethod(security, u"allowInsecureDomain", allowDomain);
  e.defineMethod(security, u"loadPolicyFile", allowDomain);
  security->defineOwn(u"sandboxType", Value(u"localTrusted"), attr::DontEnum);
  Object* ime = e.makeObject();
  system->defineOwn(u"IME", Value(ime), attr::DontEnum);
  makeBroadcaster(e, ime);

  Object* accessibility = e.makeObject();
  e.global->defineOwn(u"Accessibility", Value(accessibility), attr::DontEnum);
}

}  // namespace nxr::avm1
