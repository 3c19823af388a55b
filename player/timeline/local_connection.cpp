// LocalConnection between the movies of this player: a receiver connects under a name, a sender
// sends a method call to a name; calls are delivered at the end of the frame, when the sender
// hears through onStatus whether a receiver took it.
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
  m.args.assign(args.begin() + 2, args.end());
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
