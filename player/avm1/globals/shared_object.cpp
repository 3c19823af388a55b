// SharedObject: local storage of a movie's `data` objects between runs. Each object is stored
// through the host under a key made of the movie's domain, a path (the movie's own, or a prefix
// of it the movie names) and the object's name, in the .sol format. getLocal returns one object
// per key; flush writes it, and the engine writes changed objects when it goes.
#include <algorithm>

#include "../sol.h"
#include "builtins.h"

namespace nxr::avm1 {

namespace {

// Native state of each object that getLocal makes, kept in its nativeData. key is the host storage
// key; name is what encodeSol writes into the bytes. stored lets write skip data that has not
// changed.
struct SharedState {
  String key;
  String name;
  std::vector<uint8_t> stored;  // the bytes last read or written; empty when nothing is stored
};

// Gives the state only for objects whose nativeKind reads "SharedObject". Any other object gives
// null, including a plain one that inherits SharedObject.prototype, so flush, clear and getSize
// return undefined on it.
SharedState* stateOf(Object* o) {
  if (!o || !o->nativeKind || StringView(o->nativeKind) != u"SharedObject") return nullptr;
  return static_cast<SharedState*>(o->nativeData.get());
}

// Characters the reference player refuses in names.
bool validName(StringView name) {
  // An empty name is refused, so getLocal("") returns null.
  if (name.empty()) return false;
  for (char16_t c : name) {
    // Control characters below 0x20, and each character in the list (space included), reject the
    // whole name. For example, "my data" fails on its space.
    if (c < 0x20 || StringView(u"~%&\\;:\"',<>?# ").find(c) != StringView::npos) return false;
  }
  return true;
}

struct MovieLocation {
  String scheme, domain, path;
};

MovieLocation locate(StringView url) {
  MovieLocation m;
  const size_t colon = url.find(u"://");
  // Text without "://", such as a bare file path, gets domain localhost and is taken whole as the
  // path.
  if (colon == StringView::npos) {
    m.domain = u"localhost";
    m.path = String(url);
  } else {
    m.scheme = String(url.substr(0, colon));
    const StringView rest = url.substr(colon + 3);
    const size_t slash = rest.find(u'/');
    m.domain = String(rest.substr(0, slash));
    // When nothing follows the domain, or no slash does, the path is "/".
    m.path = slash == StringView::npos ? String(u"/") : String(rest.substr(slash));
  }
  // Backslashes become slashes, so backslash-separated paths split into the same parts as
  // slash-separated ones.
  for (char16_t& c : m.path) {
    if (c == u'\\') c = u'/';
  }
  // A query or fragment is cut off at the first '?' or '#'.
  if (const size_t q = m.path.find_first_of(u"?#"); q != String::npos) m.path.resize(q);
  if (m.domain.empty()) m.domain = u"localhost";
  // The path always starts with '/'. getLocal relies on this when it checks that a path the movie
  // names is a prefix of the movie's own.
  if (m.path.empty() || m.path[0] != u'/') m.path.insert(m.path.begin(), u'/');
  return m;
}

// Joins the non-empty parts of '/'-separated text to the key; false on "." or "..".
bool appendParts(String& key, StringView text) {
  // pos runs up to text.size() inclusive, so the segment after the last '/' is handled too. Empty
  // segments from a leading, trailing or doubled '/' add nothing. For example, key "host" with
  // text "/games/a.swf" becomes "host/games/a.swf".
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(u'/', pos);
    if (end == StringView::npos) end = text.size();
    const StringView part = text.substr(pos, end - pos);
    // A "." or ".." segment fails the whole key, and getLocal then returns null.
    if (part == u"." || part == u"..") return false;
    if (!part.empty()) {
      if (!key.empty()) key += u'/';
      key += part;
    }
    pos = end + 1;
  }
  return true;
}

// True when data has at least one own property without DontEnum. Null data counts as empty.
bool hasMembers(Object* data) {
  bool any = false;
  if (data) {
    data->forEachOwn([&](Property& p) { any = any || !(p.flags & attr::DontEnum); });
  }
  return any;
}

// Reads the current own "data" property, so an object a script assigned in its place is the one
// written. A value that is not an object gives null.
Object* dataOf(Object* so) {
  const Property* p = so->findOwn(u"data", true);
  return p ? p->value.asObject() : nullptr;
}

// Calls the object's onStatus handler with one info object that holds code and level.
void status(Activation& act, Object* self, StringView code, StringView level) {
  Engine& e = act.engine;
  Object* info = e.makeObject();
  info->defineOwn(u"code", Value(String(code)));
  info->defineOwn(u"level", Value(String(level)));
  const Value args[] = {Value(info)};
  e.callHandler(self, u"onStatus", args);
}

Value getLocal(Activation& act, Object*, std::span<const Value> args) {
  Engine& e = act.engine;
  // A missing, null or undefined name gives null, and no object is made.
  if (args.empty() || args[0].isNullish()) return Value::null();
  const String name = e.toString(act, args[0]);
  if (!validName(name)) return Value::null();
  const MovieLocation movie = locate(e.movieUrl);
  String path = movie.path;
  // A path the movie names must be non-empty and match the start of the movie's own path. For
  // movie path "/games/a.swf", "/games" and "/" pass, while "/other" gives null.
  if (args.size() > 1 && !args[1].isNullish()) {
    path = e.toString(act, args[1]);
    if (path.empty() || movie.path.compare(0, path.size(), path) != 0) return Value::null();
  }
  // A true third argument is refused unless the movie's URL scheme is exactly "https".
  if (args.size() > 2 && e.toBool(act, args[2]) && movie.scheme != u"https") return Value::null();
  String key;
  // The key is the domain segments, then the path segments, then the name segments, all joined by
  // '/'.
  if (!appendParts(key, movie.domain) || !appendParts(key, path)) return Value::null();
  const size_t before = key.size();
  // A name made only of slashes adds nothing to the key, so it is refused. For example, name "/"
  // leaves key.size() equal to before.
  if (!appendParts(key, name) || key.size() == before) return Value::null();
  // The same domain, path and name return the one cached object. Two getLocal calls therefore
  // share one data object.
  if (auto it = e.sharedObjects.find(key); it != e.sharedObjects.end()) return Value(it->second);

  // The prototype is read from the global SharedObject class each time. When the class or its
  // prototype is missing, Object.prototype is used.
  Object* proto = nullptr;
  if (Object* cls = e.getMember(act, e.global, u"SharedObject").asObject())
    proto = e.getMember(act, cls, u"prototype").asObject();
  Object* so = e.heap().make<Object>(proto ? proto : e.objectProto);
  auto state = std::make_shared<SharedState>();
  state->key = key;
  state->name = name;
  Object* data = e.makeObject();
  std::vector<uint8_t> bytes;
  // stored is filled only when the host had bytes and decodeSol accepted them. A failed read or
  // decode leaves stored empty, so the object counts as never written.
  if (e.host().readStored(key, bytes) && decodeSol(e, bytes, data)) state->stored = bytes;
  so->nativeKind = u"SharedObject";
  so->nativeData = state;
  so->defineOwn(u"data", Value(data), attr::DontDelete);
  // Cached under its key for the engine's life; flushSharedObjects walks this map.
  e.sharedObjects[key] = so;
  return Value(so);
}

// Writes the object when its bytes differ from the stored ones; false when the host refused.
bool write(Engine& e, Object* so, SharedState& state) {
  Object* data = dataOf(so);
  std::vector<uint8_t> bytes;
  // A failed encode counts as a failed write, which flush reports through onStatus.
  if (!encodeSol(state.name, data, bytes)) return false;
  // Bytes equal to the stored ones skip the host call.
  if (bytes == state.stored) return true;
  // An object never stored whose data has no enumerable members is not written. So getLocal
  // followed by flush with nothing assigned leaves nothing on the host.
  if (state.stored.empty() && !hasMembers(data)) return true;
  if (!e.host().writeStored(state.key, bytes)) return false;
  // stored changes only after the host accepts the bytes, so a refused write is tried again on the
  // next flush or engine flush.
  state.stored = std::move(bytes);
  return true;
}

Value flush(Activation& act, Object* self, std::span<const Value>) {
  SharedState* state = stateOf(self);
  // On an object that is not a SharedObject, flush returns undefined, not false.
  if (!state) return Value();
  if (write(act.engine, self, *state)) return Value(true);
  // The onStatus error is sent before false is returned.
  status(act, self, u"SharedObject.Flush.Failed", u"error");
  return Value(false);
}

Value clear(Activation& act, Object* self, std::span<const Value>) {
  SharedState* state = stateOf(self);
  if (!state) return Value();
  if (Object* data = dataOf(self)) {
    std::vector<String> names;
    // Names are gathered first and removed afterwards, so the property list is not changed while
    // forEachOwn walks it. DontDelete members stay.
    data->forEachOwn([&](Property& p) {
      if (!(p.flags & attr::DontDelete)) names.push_back(p.name);
    });
    for (const String& n : names) data->removeOwn(n, true);
  }
  // The host copy and stored are both dropped, so data filled again later is written as new.
  act.engine.host().removeStored(state->key);
  state->stored.clear();
  return Value();
}

Value getSize(Activation&, Object* self, std::span<const Value>) {
  SharedState* state = stateOf(self);
  if (!state) return Value();
  Object* data = dataOf(self);
  std::vector<uint8_t> bytes;
  // Empty data gives 0 without encoding. Otherwise the size is the length of the bytes encodeSol
  // makes for the current data, whether or not they are stored.
  if (!hasMembers(data) || !encodeSol(state->name, data, bytes)) return Value(0.0);
  return Value(double(bytes.size()));
}

Value noCall(Activation&, Object*, std::span<const Value>) { return Value(); }
Value construct(Activation&, Object* self, std::span<const Value>) { return objValue(self); }

}  // namespace

// Host failures are ignored here and send no onStatus.
void Engine::flushSharedObjects() {
  for (auto& [key, so] : sharedObjects) {
    if (SharedState* state = stateOf(so)) write(*this, so, *state);
  }
}

void installSharedObject(Engine& e) {
  Object* p = e.makeObject();
  // Calling SharedObject as a function returns undefined; construct only returns the object being
  // built, with no SharedState, so its methods do nothing.
  FunctionObject* cls = defineClass(e, u"SharedObject", noCall, construct, p);
  // getLocal sits on the class; flush, clear and getSize sit on the prototype.
  e.defineMethod(cls, u"getLocal", getLocal);
  e.defineMethod(p, u"flush", flush);
  e.defineMethod(p, u"clear", clear);
  e.defineMethod(p, u"getSize", getSize);
}

}  // namespace nxr::avm1
