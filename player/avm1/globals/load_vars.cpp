// LoadVars and the loading of URL-encoded variables (loadVariables): requests are fetched
// through the host when the player next processes its loads, never while a script runs.
#include "builtins.h"

namespace nxr::avm1 {

namespace {

// Differs from unescape: a '%' not followed by two hex digits is kept as a literal '%', so "%zz"
// stays "%zz". A '%' in either of the last two positions is copied as is.
String decodeComponent(StringView s, int version) {
  std::string bytes;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < s.size()) {
      auto hex = [](char16_t h) {
        return h >= '0' && h <= '9'   ? h - '0'
               : h >= 'a' && h <= 'f' ? h - 'a' + 10
               : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                      : -1;
      };
      const int a = hex(s[i + 1]), b = hex(s[i + 2]);
      if (a >= 0 && b >= 0) {
        bytes += char(a * 16 + b);
        i += 2;
      } else {
        bytes += '%';
      }
    } else if (c < 0x80) {
      bytes += char(c);
    } else {
      bytes += toUtf8(StringView(&s[i], 1));
    }
  }
  return version >= 6 ? fromUtf8(bytes) : fromLatin1(bytes);
}

// Always encodes UTF-8 bytes whatever the version. Letters, digits and "-_.*" pass through, space
// becomes '+', and the rest becomes %XX. For example "a b&c" gives "a+b%26c", which
// decodeComponent turns back into the same text from version 6 on.
String encodeComponent(StringView s) {
  static const char* hex = "0123456789ABCDEF";
  String out;
  for (char c : toUtf8(s)) {
    const uint8_t b = uint8_t(c);
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '-' ||
        b == '_' || b == '.' || b == '*') {
      out += char16_t(b);
    } else if (b == ' ') {
      out += u'+';
    } else {
      out += u'%';
      out += char16_t(hex[b >> 4]);
      out += char16_t(hex[b & 15]);
    }
  }
  return out;
}

// Only marks the object not loaded and queues the URL; the fetch and onData happen later in
// processLoads. A true result means only that the load was queued, and an undefined URL gives
// false.
Value load(Activation& act, Object* self, std::span<const Value> args) {
  if (!self || args.empty() || args[0].isUndefined()) return Value(false);
  Engine& e = act.engine;
  e.setMember(act, self, u"loaded", Value(false));
  e.pendingLoads.push_back(
      PendingLoad{self, e.toString(act, args[0]), PendingLoad::Kind::loadVars});
  return Value(true);
}

// The load is queued against the second argument, not self: that target gets loaded = false now
// and its onData later.
Value sendAndLoad(Activation& act, Object* self, std::span<const Value> args) {
  if (!self || args.size() < 2) return Value(false);
  Object* target = args[1].asObject();
  if (!target) return Value(false);
  Engine& e = act.engine;
  e.setMember(act, target, u"loaded", Value(false));
  e.pendingLoads.push_back(
      PendingLoad{target, e.toString(act, args[0]), PendingLoad::Kind::loadVars});
  return Value(true);
}

Value decode(Activation& act, Object* self, std::span<const Value> args) {
  // Pairs are merged into self as string members, replacing any members with the same names.
  if (self && !args.empty()) decodeVariables(act, self, act.engine.toString(act, args[0]));
  return Value();
}

Value toString(Activation& act, Object* self, std::span<const Value>) {
  if (!self) return Value();
  Engine& e = act.engine;
  String out;
  std::vector<String> names = e.enumerate(act, self);
  // Walks the enumerated names in reverse order, whereas encodeVariables uses forward order.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!out.empty()) out += u"&";
    out +=
        encodeComponent(*it) + u"=" + encodeComponent(e.toString(act, e.getMember(act, self, *it)));
  }
  return Value(out);
}

// An undefined argument marks failure: onLoad(false) is called and loaded is left untouched. On
// success the variables are set and loaded becomes true before onLoad(true), so the handler sees
// them.
Value onData(Activation& act, Object* self, std::span<const Value> args) {
  if (!self) return Value();
  Engine& e = act.engine;
  const Value text = arg(args, 0);
  if (text.isUndefined()) {
    const Value a[] = {Value(false)};
    e.callMethod(act, Value(self), u"onLoad", a);
    return Value();
  }
  decodeVariables(act, self, e.toString(act, text));
  e.setMember(act, self, u"loaded", Value(true));
  const Value a[] = {Value(true)};
  e.callMethod(act, Value(self), u"onLoad", a);
  return Value();
}

// _bytesLoaded is defined only after a successful load in processLoads; until then this gives 0,
// while getBytesTotal gives whatever _bytesTotal reads, undefined if nothing else set it.
Value bytesLoaded(Activation& act, Object* self, std::span<const Value>) {
  if (!self) return Value();
  Value v = act.engine.getMember(act, self, u"_bytesLoaded");
  return v.isUndefined() ? Value(0.0) : v;
}

Value bytesTotal(Activation& act, Object* self, std::span<const Value>) {
  if (!self) return Value();
  return act.engine.getMember(act, self, u"_bytesTotal");
}

Value loadVarsCtor(Activation&, Object* self, std::span<const Value>) { return objValue(self); }

}  // namespace

// Splits on '&' and then on the first '='. Empty pairs and empty names are skipped, and a pair
// without '=' gets an empty value. For example "a=1&&b&=2" sets a to "1" and b to "". The loop
// runs while pos <= size, so when the text ends with '&' it makes one last empty pair and then
// stops with pos = size + 1.
void decodeVariables(Activation& act, Object* target, StringView text) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t amp = text.find('&', pos);
    if (amp == StringView::npos) amp = text.size();
    const StringView pair = text.substr(pos, amp - pos);
    const size_t eq = pair.find('=');
    if (!pair.empty()) {
      const String name = decodeComponent(pair.substr(0, eq), act.version);
      const String value =
          eq == StringView::npos ? String() : decodeComponent(pair.substr(eq + 1), act.version);
      if (!name.empty()) act.engine.setMember(act, target, name, Value(value));
    }
    pos = amp + 1;
  }
}

String encodeVariables(Activation& act, Object* source) {
  Engine& e = act.engine;
  String out;
  for (const String& name : e.enumerate(act, source)) {
    if (!out.empty()) out += u"&";
    out += encodeComponent(name) + u"=" +
           encodeComponent(e.toString(act, e.getMember(act, source, name)));
  }
  return out;
}

// Variables are sent only for method 1 (GET) or 2 (POST) with a clip. Any other method, or a null
// clip, navigates with no method and no variables.
void navigateToUrl(Activation& act, StageObject* clip, const String& url, const String& target,
                   int method) {
  Engine& e = act.engine;
  Host::Request r;
  r.url = url;
  // "blank" and "_blank" in any case name a new window.
  r.target = equalsIgnoreCase(target, u"_blank") || equalsIgnoreCase(target, u"blank")
                 ? String(u"_blank")
                 : target;
  if ((method == 1 || method == 2) && clip) {
    r.method = method == 1 ? u"GET" : u"POST";
    for (const String& name : e.enumerate(act, clip)) {
      r.variables.emplace_back(name, e.toString(act, e.getMember(act, clip, name)));
    }
  }
  e.host().navigate(r);
}

void Engine::processLoads() {
  std::vector<PendingLoad> loads;
  // Swapping the queue out means loads that handlers queue during this pass wait for the next
  // call, and still-pending loads are pushed back onto the fresh queue.
  loads.swap(pendingLoads);
  for (auto& l : loads) {
    std::vector<uint8_t> bytes;
    if (l.kind == PendingLoad::Kind::netConnection) {
      Activation act(*this, rootVersion_);
      act.scope = heap_.make<Scope>(nullptr, global, Scope::Kind::global);
      try {
        // The body is made once, from the calls made until now.
        if (l.body.empty() && !netConnectionRequest(act, l.target, l.body)) continue;
        Host::Request request{l.url, {}, l.method, l.contentType, l.body, {}};
        const Host::FetchStatus status = host_.fetchRequest(request, bytes);
        if (status == Host::FetchStatus::pending) {
          pendingLoads.push_back(l);  // asked again next frame
          continue;
        }
        netConnectionReply(act, l.target, status == Host::FetchStatus::done, bytes);
      } catch (const ScriptThrow&) {
      } catch (const ScriptAbort&) {
      }
      continue;
    }
    Host::Request request;
    request.url = l.url;
    request.method = l.method;
    request.contentType = l.contentType;
    request.body = l.body;
    const Host::FetchStatus status = host_.fetchRequest(request, bytes);
    if (status == Host::FetchStatus::pending) {
      pendingLoads.push_back(l);  // asked again next frame
      continue;
    }
    const bool ok = status == Host::FetchStatus::done;
    // A leading UTF-8 byte-order mark is stripped before the text is decoded.
    size_t skip =
        bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()) + skip,
                               bytes.size() - skip);
    const String text = rootVersion_ >= 6 ? fromUtf8(raw) : fromLatin1(raw);
    Activation act(*this, rootVersion_);
    act.scope = heap_.make<Scope>(nullptr, global, Scope::Kind::global);
    try {
      // LoadVars loads record the byte count as both loaded and total, then call onData with the
      // text, or with undefined on failure. Other loads only decode on success, straight into the
      // target, and then tell the stage if the target is a stage object.
      if (l.kind == PendingLoad::Kind::loadVars) {
        if (ok) {
          l.target->defineOwn(u"_bytesLoaded", Value(double(bytes.size())), attr::DontEnum);
          l.target->defineOwn(u"_bytesTotal", Value(double(bytes.size())), attr::DontEnum);
        }
        const Value args[] = {ok ? Value(text) : Value()};
        callHandler(l.target, u"onData", args);
      } else if (ok) {
        decodeVariables(act, l.target, text);
        if (stage_ && l.target->asStage()) stage_->variablesLoaded(l.target->asStage());
      }
    } catch (const ScriptThrow&) {
    } catch (const ScriptAbort&) {
    }
  }
}

void installLoadVars(Engine& e) {
  Object* p = e.makeObject();
  defineClass(e, u"LoadVars", loadVarsCtor, nullptr, p);
  e.defineMethod(p, u"load", load);
  e.defineMethod(p, u"sendAndLoad", sendAndLoad);
  e.defineMethod(p, u"decode", decode);
  e.defineMethod(p, u"toString", toString);
  e.defineMethod(p, u"onData", onData);
  e.defineMethod(p, u"getBytesLoaded", bytesLoaded);
  e.defineMethod(p, u"getBytesTotal", bytesTotal);
  // contentType sits on the prototype as DontEnum, so instances share this default.
  p->defineOwn(u"contentType", Value(u"application/x-www-form-urlencoded"), attr::DontEnum);
}

}  // namespace nxr::avm1
