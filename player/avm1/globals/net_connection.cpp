// NetConnection: a local connection (connect(null)) that only reports its status, and remote
// calls to a gateway: the calls a frame makes are sent together in one AMF0 request (headers,
// then one message per call with its arguments as a strict array); the reply's messages go to
// each call's responder (onResult, onStatus).
#include <map>

#include "../amf0.h"
#include "builtins.h"

namespace nxr::avm1 {

namespace {

using namespace amf0;

class NetConnectionObject : public Object {
 public:
  using Object::Object;
  struct Call {
    String method, responseUri;
    Value responder;
    std::vector<uint8_t> args;  // the encoded strict array
  };
  struct Header {
    String name;
    bool mustUnderstand = false;
    std::vector<uint8_t> value;
  };
  void trace(Marker& m) override {
    Object::trace(m);
    m.mark(uri);
    for (auto& c : calls) m.mark(c.responder);
    for (auto& [id, r] : waiting) m.mark(r);
  }
  Value uri;
  bool connected = false, remote = false, flushQueued = false;
  int nextId = 1;
  std::vector<Call> calls;          // made this frame, not sent yet
  std::vector<Header> headers;      // sent with every request
  std::map<String, Value> waiting;  // responders of sent calls by response URI
};

NetConnectionObject* connectionOf(Object* o) { return dynamic_cast<NetConnectionObject*>(o); }

// ---- encoding ----

class Encoder : public amf0::Writer {
 public:
  Encoder(Activation& act, std::vector<uint8_t>& out) : amf0::Writer(out), act_(act) {}

  void value(const Value& v, int depth) {
    if (!primitive(v)) object(v.asObject(), depth);
  }

  // The strict array of a call's arguments.
  void arguments(std::span<const Value> args) {
    u8(kStrictArray), u32(uint32_t(args.size()));
    for (const Value& a : args) value(a, 1);
  }

 private:
  // The name its class was registered under (Object.registerClass), found from the object's
  // own `constructor` as stored (no getter runs, no prototype is asked); the latest
  // registration of that class wins.
  String alias(Object* o) {
    Engine& e = act_.engine;
    const Property* p = o->findOwn(u"constructor", true);
    Object* ctor = p && !p->getter ? p->value.asObject() : nullptr;
    if (!ctor) return String();
    for (auto it = e.classRegistrationOrder.rbegin(); it != e.classRegistrationOrder.rend(); ++it) {
      auto found = e.registeredClasses.find(*it);
      if (found != e.registeredClasses.end() && found->second == ctor) return *it;
    }
    return String();
  }

  void object(Object* o, int depth) {
    if (o->asStage() || depth > 64) {
      u8(kUndefined);
      return;
    }
    if (isDate(o)) {
      date(o);
      return;
    }
    if (auto it = refs_.find(o); it != refs_.end()) {
      reference(it->second);
      return;
    }
    refs_.emplace(o, refs_.size());
    if (o->isArray()) {
      const auto& elements = static_cast<ArrayObject*>(o)->elements;
      u8(kStrictArray), u32(uint32_t(elements.size()));
      for (const Value& el : elements) value(el, depth + 1);
      return;
    }
    const String name = alias(o);
    if (name.empty()) {
      u8(kObject);
    } else {
      u8(kTypedObject), shortUtf8(name);
    }
    // Own enumerable members; no getter runs: a member with one is sent as undefined. Functions
    // and the engine's own "__" members are not sent.
    std::vector<std::pair<String, Value>> members;
    o->forEachOwn([&](Property& p) {
      if ((p.flags & attr::DontEnum) || StringView(p.name).starts_with(u"__")) return;
      members.emplace_back(p.name, p.getter ? Value() : p.value);
    });
    for (auto& [key, v] : members) {
      Object* vo = v.asObject();
      if (vo && vo->isFunction()) continue;
      shortUtf8(key);
      value(v, depth + 1);
    }
    u16(0), u8(kObjectEnd);
  }

  Activation& act_;
  std::map<Object*, size_t> refs_;
};

// ---- decoding of replies ----

// Reads with a sticky failure: after the first read past the end every read gives zero.
class Decoder {
 public:
  Decoder(Engine& e, const std::vector<uint8_t>& in) : e_(e), in_(in) {}
  bool ok() const { return ok_; }
  uint8_t u8() {
    uint8_t v = 0;
    ok_ = ok_ && in_.u8(v);
    return v;
  }
  uint16_t u16() {
    uint16_t v = 0;
    ok_ = ok_ && in_.u16(v);
    return v;
  }
  uint32_t u32() {
    uint32_t v = 0;
    ok_ = ok_ && in_.u32(v);
    return v;
  }
  double f64() {
    double d = 0;
    ok_ = ok_ && in_.f64(d);
    return d;
  }
  String string(size_t n) {
    String s;
    ok_ = ok_ && in_.utf8(n, s);
    return s;
  }
  String shortString() { return string(u16()); }
  void skip(size_t n) { ok_ = ok_ && in_.skip(n); }

  Value value(int depth) {
    if (!ok_ || depth > 64) return fail(), Value();
    switch (u8()) {
      case kNumber:
        return Value(f64());
      case kBoolean:
        return Value(u8() != 0);
      case kString:
        return Value(shortString());
      case kLongString:
        return Value(string(u32()));
      case kNull:
        return Value::null();
      case kUndefined:
        return Value();
      case kReference: {
        const uint16_t i = u16();
        return i < objects_.size() ? Value(objects_[i]) : Value();
      }
      case kDate: {
        Object* d = makeDate(e_, f64());
        skip(2);
        return Value(d);
      }
      case kStrictArray: {
        ArrayObject* a = e_.makeArray();
        objects_.push_back(a);
        const uint32_t n = u32();
        for (uint32_t i = 0; i < n && ok_; ++i) a->elements.push_back(value(depth + 1));
        return Value(static_cast<Object*>(a));
      }
      case kEcmaArray: {
        ArrayObject* a = e_.makeArray();
        objects_.push_back(a);
        skip(4);
        members(a, depth);
        return Value(static_cast<Object*>(a));
      }
      case kTypedObject:
        shortString();
        [[fallthrough]];
      case kObject: {
        Object* o = e_.makeObject();
        objects_.push_back(o);
        members(o, depth);
        return Value(o);
      }
      default:
        return fail(), Value();
    }
  }

 private:
  void members(Object* o, int depth) {
    Activation act(e_, e_.rootVersion());
    for (int i = 0; ok_ && i < (1 << 20); ++i) {
      const String name = shortString();
      if (name.empty() && in_.objectEnd()) return;
      const Value v = value(depth + 1);
      if (ok_) e_.setMember(act, o, name, v);
    }
  }
  void fail() { ok_ = false; }
  Engine& e_;
  amf0::Reader in_;
  bool ok_ = true;
  std::vector<Object*> objects_;
};

// ---- the class ----

void status(Activation& act, Object* target, StringView code, StringView level = u"status") {
  Object* event = act.engine.makeObject();
  act.engine.setMember(act, event, u"code", Value(String(code)));
  act.engine.setMember(act, event, u"level", Value(String(level)));
  const Value args[] = {Value(event)};
  act.engine.callMethod(act, Value(target), u"onStatus", args);
}

Value ncConstruct(Activation& act, Object* self, std::span<const Value>) {
  return Value(static_cast<Object*>(
      act.engine.heap().make<NetConnectionObject>(self ? self->proto() : nullptr)));
}

Value ncCall(Activation&, Object*, std::span<const Value>) { return Value(); }

// `byClose`: close() itself, after which a gateway connection also hears, without an event,
// that it is gone; a new connect() closes with the status only.
void closeConnection(Activation& act, NetConnectionObject* c, bool byClose) {
  if (!c->connected) return;
  const bool remote = c->remote;
  c->connected = false;
  c->remote = false;
  c->calls.clear();
  status(act, c, u"NetConnection.Connect.Closed");
  if (remote && byClose)
    act.engine.callMethod(act, Value(static_cast<Object*>(c)), u"onStatus", {});
}

Value ncConnect(Activation& act, Object* o, std::span<const Value> args) {
  NetConnectionObject* c = connectionOf(o);
  if (!c || args.empty()) return Value(false);
  closeConnection(act, c, false);
  const Value& target = args[0];
  if (target.isNull()) {
    c->uri = Value::null();
    c->connected = true;
    status(act, c, u"NetConnection.Connect.Success");
    return Value(true);
  }
  const String url = act.engine.toString(act, target);
  if (url.size() >= 4 && equalsIgnoreCase(StringView(url).substr(0, 4), u"http")) {
    // A gateway: nothing is sent until a call is made.
    c->uri = Value(url);
    c->connected = true;
    c->remote = true;
    return Value(true);
  }
  status(act, c, u"NetConnection.Connect.Failed", u"error");
  return Value(false);
}

Value ncClose(Activation& act, Object* o, std::span<const Value>) {
  if (NetConnectionObject* c = connectionOf(o)) closeConnection(act, c, true);
  return Value();
}

Value ncAddHeader(Activation& act, Object* o, std::span<const Value> args) {
  NetConnectionObject* c = connectionOf(o);
  if (!c || args.empty()) return Value();
  NetConnectionObject::Header h;
  h.name = act.engine.toString(act, args[0]);
  h.mustUnderstand = act.engine.toBool(act, arg(args, 1));
  Encoder enc(act, h.value);
  enc.value(arg(args, 2), 0);
  c->headers.push_back(std::move(h));
  return Value();
}

Value ncCallMethod(Activation& act, Object* o, std::span<const Value> args) {
  NetConnectionObject* c = connectionOf(o);
  if (!c || !c->remote || args.empty()) return Value();
  NetConnectionObject::Call call;
  call.method = act.engine.toString(act, args[0]);
  call.responder = arg(args, 1);
  call.responseUri = u"/" + numberToString(double(c->nextId++));
  Encoder enc(act, call.args);
  enc.arguments(args.size() > 2 ? args.subspan(2) : std::span<const Value>());
  c->calls.push_back(std::move(call));
  // The frame's calls go out together when the player next processes its loads.
  if (!c->flushQueued) {
    c->flushQueued = true;
    PendingLoad load{c, c->uri.isString() ? c->uri.asString() : String(),
                     PendingLoad::Kind::netConnection};
    load.method = u"POST";
    load.contentType = u"application/x-amf";
    act.engine.pendingLoads.push_back(std::move(load));
  }
  return Value();
}

}  // namespace

bool netConnectionRequest(Activation&, Object* o, std::string& body) {
  NetConnectionObject* c = connectionOf(o);
  if (!c) return false;
  c->flushQueued = false;
  if (c->calls.empty()) return false;
  std::vector<uint8_t> out;
  amf0::Writer w(out);
  w.u16(0);  // AMF0
  w.u16(uint16_t(c->headers.size()));
  for (auto& h : c->headers) {
    w.shortUtf8(h.name);
    w.u8(h.mustUnderstand ? 1 : 0);
    w.u32(uint32_t(h.value.size()));
    w.bytes(h.value);
  }
  w.u16(uint16_t(c->calls.size()));
  for (auto& call : c->calls) {
    w.shortUtf8(call.method);
    w.shortUtf8(call.responseUri);
    w.u32(uint32_t(call.args.size()));
    w.bytes(call.args);
    c->waiting[call.responseUri] = call.responder;
  }
  c->calls.clear();
  body.assign(out.begin(), out.end());
  return true;
}

void netConnectionReply(Activation& act, Object* o, bool ok, const std::vector<uint8_t>& bytes) {
  NetConnectionObject* c = connectionOf(o);
  if (!c) return;
  Engine& e = act.engine;
  std::map<String, Value> waiting;
  waiting.swap(c->waiting);
  Decoder d(e, bytes);
  if (ok) {
    d.u16();  // version
    const uint16_t headers = d.u16();
    for (uint16_t i = 0; i < headers && d.ok(); ++i) {
      d.shortString();
      d.u8();
      d.u32();
      d.value(0);
    }
    const uint16_t messages = d.u16();
    for (uint16_t i = 0; i < messages && d.ok(); ++i) {
      const String target = d.shortString();
      d.shortString();
      d.u32();
      const Value v = d.value(0);
      if (!d.ok()) break;
      // "/1/onResult" answers the call whose response URI is "/1".
      const size_t slash = target.rfind(u'/');
      if (slash == String::npos || slash == 0) continue;
      auto it = waiting.find(target.substr(0, slash));
      if (it == waiting.end()) continue;
      const Value args[] = {v};
      if (it->second.asObject()) {
        e.callMethod(act, it->second, StringView(target).substr(slash + 1), args);
      }
      waiting.erase(it);
    }
    if (d.ok()) return;
  }
  // A request that failed: the connection hears of it without an event.
  e.callMethod(act, Value(o), u"onStatus", {});
}

void installNetConnection(Engine& e) {
  Object* p = e.makeObject();
  defineClass(e, u"NetConnection", ncCall, ncConstruct, p);
  e.defineMethod(p, u"connect", ncConnect);
  e.defineMethod(p, u"close", ncClose);
  e.defineMethod(p, u"call", ncCallMethod);
  e.defineMethod(p, u"addHeader", ncAddHeader);
}

}  // namespace nxr::avm1
