// LocalConnection between the movies of this player: a receiver connects under a name, a sender
// sends a method call to a name; calls are delivered at the end of the frame, when the sender
// hears through onStatus whether a receiver took it.
#include <map>

#include "player.h"

namespace nxr::timeline {

using avm1::Activation;
using avm1::arg;
using avm1::Object;
using avm1::Value;

namespace {

Player* thePlayer(Activation& act) { return static_cast<Player*>(act.engine.stage()); }

String movieDomain(Activation& act) {
  // Movies played from files are in the "localhost" domain; others in their host's.
  const String& url = act.engine.movieUrl;
  const size_t scheme = url.find(u"://");
  if (scheme == String::npos || avm1::equalsIgnoreCase(StringView(url).substr(0, scheme), u"file"))
    return u"localhost";
  const size_t start = scheme + 3;
  size_t end = url.find_first_of(u":/?", start);
  if (end == String::npos) end = url.size();
  return url.substr(start, end - start);
}

// The full name of a channel: names starting with '_' are shared by every domain, others belong
// to the domain of the movie that names them, unless they name one ("domain:name"). Names match
// without regard to case.
String channelKey(Activation& act, StringView name) {
  if (!name.empty() && name[0] == '_') return avm1::foldCase(name);
  if (name.find(u':') != StringView::npos) return avm1::foldCase(name);
  return avm1::foldCase(movieDomain(act) + u":" + String(name));
}

// A value as the receiver gets it: copied as the wire format would carry it. Clips do not
// travel; functions arrive as plain objects; dates and XML stay what they are; shared and
// cyclic references stay shared.
Value carried(Activation& act, const Value& v, std::map<Object*, Object*>& copies, int depth) {
  Object* o = v.asObject();
  if (!o) return v;
  if (o->asStage() || depth > 64) return Value();
  if (auto it = copies.find(o); it != copies.end()) return Value(it->second);
  avm1::Engine& e = act.engine;
  if (o->nativeKind && StringView(o->nativeKind) == u"Date") {
    Object* d = e.heap().make<Object>(e.dateProto);
    d->nativeKind = o->nativeKind;
    d->primitive = o->primitive;
    d->hasPrimitive = o->hasPrimitive;
    copies[o] = d;
    return Value(d);
  }
  Object* xmlClass = e.getMember(act, e.global, u"XML").asObject();
  if (xmlClass && e.instanceOf(act, v, xmlClass)) {
    const Value text[] = {Value(e.toString(act, v))};
    const Value copy = e.construct(act, Value(xmlClass), text);
    if (copy.asObject()) copies[o] = copy.asObject();
    return copy;
  }
  Object* copy = o->isArray() ? static_cast<Object*>(e.makeArray()) : e.makeObject();
  copies[o] = copy;
  if (o->isArray()) {
    const auto& from = static_cast<avm1::ArrayObject*>(o)->elements;
    std::vector<Value> elements;
    for (const Value& el : from) elements.push_back(carried(act, el, copies, depth + 1));
    static_cast<avm1::ArrayObject*>(copy)->elements = std::move(elements);
    return Value(copy);
  }
  std::vector<std::pair<String, Value>> members;
  o->forEachOwn([&](avm1::Property& p) {
    if (!(p.flags & avm1::attr::DontEnum) && !p.getter) members.emplace_back(p.name, p.value);
  });
  for (auto& [name, value] : members) copy->defineOwn(name, carried(act, value, copies, depth + 1));
  return Value(copy);
}

Value lcCtor(Activation&, Object* self, std::span<const Value>) { return avm1::objValue(self); }

Value lcConnect(Activation& act, Object* o, std::span<const Value> args) {
  Player& p = *thePlayer(act);
  if (!o || args.empty() || !args[0].isString()) return Value(false);
  // A receiver names no domain.
  const String& name = args[0].asString();
  if (name.empty() || name.find(u':') != String::npos) return Value(false);
  // One name per connection, one connection per name.
  for (auto& [key, receiver] : p.localConnections) {
    if (receiver == o) return Value(false);
  }
  const String key = channelKey(act, name);
  if (p.localConnections.count(key)) return Value(false);
  p.localConnections[key] = o;
  return Value(true);
}

Value lcClose(Activation& act, Object* o, std::span<const Value>) {
  Player& p = *thePlayer(act);
  std::erase_if(p.localConnections, [&](const auto& entry) { return entry.second == o; });
  return Value();
}

Value lcSend(Activation& act, Object* o, std::span<const Value> args) {
  Player& p = *thePlayer(act);
  if (!o || args.size() < 2 || !args[0].isString() || !args[1].isString()) return Value(false);
  const String& method = args[1].asString();
  if (args[0].asString().empty() || method.empty()) return Value(false);
  // The connection's own methods cannot be called from afar.
  for (const char16_t* reserved : {u"send", u"connect", u"close", u"domain", u"allowDomain",
                                   u"allowInsecureDomain", u"onStatus"}) {
    if (avm1::equalsIgnoreCase(method, reserved)) return Value(false);
  }
  Player::LocalMessage m;
  m.sender = o;
  const String key = channelKey(act, args[0].asString());
  // A call to a name nobody has connected to fails, whoever connects before it would arrive.
  m.addressed = p.localConnections.count(key) > 0;
  m.channel = key;
  m.method = method;
  std::map<Object*, Object*> copies;
  for (size_t i = 2; i < args.size(); ++i) m.args.push_back(carried(act, args[i], copies, 0));
  p.localMessages.push_back(std::move(m));
  return Value(true);
}

Value lcDomain(Activation& act, Object*, std::span<const Value>) {
  return Value(movieDomain(act));
}

}  // namespace

void Player::deliverLocalMessages() {
  std::vector<LocalMessage> messages;
  messages.swap(localMessages);
  avm1::Engine& e = *engine_;
  for (LocalMessage& m : messages) {
    // The call goes to whoever holds the name now.
    auto it = localConnections.find(m.channel);
    Object* receiver = m.addressed && it != localConnections.end() ? it->second : nullptr;
    const bool delivered = receiver != nullptr;
    Object* status = e.makeObject();
    status->defineOwn(u"level", Value(delivered ? u"status" : u"error"));
    const Value statusArgs[] = {Value(status)};
    e.callHandler(m.sender, u"onStatus", statusArgs);
    if (receiver) e.callHandler(receiver, m.method, m.args);
  }
}

void installLocalConnection(Player& player) {
  avm1::Engine& e = player.engine();
  Object* proto = e.makeObject();
  avm1::FunctionObject* cls = e.makeNative(lcCtor, nullptr, proto);
  e.global->defineOwn(u"LocalConnection", Value(static_cast<Object*>(cls)), avm1::attr::DontEnum);
  e.defineMethod(proto, u"connect", lcConnect);
  e.defineMethod(proto, u"send", lcSend);
  e.defineMethod(proto, u"close", lcClose);
  e.defineMethod(proto, u"domain", lcDomain);
}

}  // namespace nxr::timeline
