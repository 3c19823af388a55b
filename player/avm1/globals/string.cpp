// String: the constructor, String.fromCharCode and the prototype's methods, on UTF-16 code units.
#include "builtins.h"
#include "case_tables.h"

namespace nxr::avm1 {

namespace {

String thisString(Activation& act, Object* self) {
  if (!self) return String();
  if (self->hasPrimitive) return act.engine.toString(act, self->primitive);
  return act.engine.toString(act, Value(self));
}

Value stringCall(Activation& act, Object*, std::span<const Value> args) {
  if (args.empty()) return Value(String());
  return Value(act.engine.toString(act, args[0]));
}

Value stringCtor(Activation& act, Object* self, std::span<const Value> args) {
  String s = args.empty() ? String() : act.engine.toString(act, args[0]);
  Object* o = act.engine.heap().make<StringObject>(self ? self->proto() : act.engine.stringProto,
                                                   std::move(s));
  if (const Property* c = self ? self->findOwn(u"__constructor__", true) : nullptr) {
    o->defineOwn(u"__constructor__", c->value, attr::DontEnum);
  }
  return Value(o);
}

Value valueOf(Activation& act, Object* self, std::span<const Value>) {
  if (self && self->hasPrimitive) return self->primitive;
  return Value(thisString(act, self));
}

Value charAt(Activation& act, Object* self, std::span<const Value> args) {
  const String s = thisString(act, self);
  const double i = intArg(act.engine, act, args, 0, 0);
  if (i < 0 || i >= double(s.size())) return Value(String());
  return Value(String(1, s[size_t(i)]));
}

Value charCodeAt(Activation& act, Object* self, std::span<const Value> args) {
  const String s = thisString(act, self);
  const double i = intArg(act.engine, act, args, 0, 0);
  if (i < 0) return Value(std::nan(""));
  // Past the end: NaN, or 0 in version 5 movies.
  if (i >= double(s.size())) return Value(act.version < 6 ? 0.0 : std::nan(""));
  return Value(double(s[size_t(i)]));
}

Value concat(Activation& act, Object* self, std::span<const Value> args) {
  String s = thisString(act, self);
  for (auto& v : args) {
    s += act.engine.toString(act, v);
    act.engine.checkLength(s.size());
  }
  return Value(s);
}

Value indexOf(Activation& act, Object* self, std::span<const Value> args) {
  const String s = thisString(act, self);
  if (args.empty()) return Value();
  const String what = act.engine.toString(act, args[0]);
  double start = intArg(act.engine, act, args, 1, 0);
  if (start < 0) start = 0;
  if (start > double(s.size())) return Value(-1.0);
  const size_t at = s.find(what, size_t(start));
  return Value(at == String::npos ? -1.0 : double(at));
}

Value lastIndexOf(Activation& act, Object* self, std::span<const Value> args) {
  const String s = thisString(act, self);
  if (args.empty()) return Value();
  const String what = act.engine.toString(act, args[0]);
  double start = intArg(act.engine, act, args, 1, double(s.size()));
  if (start < 0) return Value(-1);
  const size_t at = s.rfind(what, size_t(std::min(start, double(s.size()))));
  return Value(at == String::npos ? -1.0 : double(at));
}

size_t relative(double v, size_t length) {
  if (v < 0) return v + double(length) < 0 ? 0 : size_t(v + double(length));
  return v > double(length) ? length : size_t(v);
}

Value slice(Activation& act, Object* self, std::span<const Value> args) {
  const String s = thisString(act, self);
  if (args.empty()) return Value();
  const size_t start = relative(intArg(act.engine, act, args, 0, 0), s.size());
  const size_t end = relative(intArg(act.engine, act, args, 1, double(s.size())), s.size());
  return Value(start < end ? s.substr(start, end - start) : String());
}

Value substr(Activation& act, Object* self, std::span<const Value> args) {
  const String s = thisString(act, self);
  if (args.empty()) return Value();
  const size_t start = relative(intArg(act.engine, act, args, 0, 0), s.size());
  double len = intArg(act.engine, act, args, 1, double(s.size()));
  if (len < 0) {
    // A negative length counts from the end; reaching the end gives nothing.
    len += double(s.size());
    if (len < 0 || double(start) + len >= double(s.size())) len = 0;
  }
  return Value(s.substr(start, size_t(std::min(len, double(s.size())))));
}

Value substring(Activation& act, Object* self, std::span<const Value> args) {
  const String s = thisString(act, self);
  if (args.empty()) return Value();
  auto clampIndex = [&](double v) {
    return v < 0 ? size_t(0) : v > double(s.size()) ? s.size() : size_t(v);
  };
  size_t a = clampIndex(intArg(act.engine, act, args, 0, 0));
  size_t b = clampIndex(intArg(act.engine, act, args, 1, double(s.size())));
  if (a > b) std::swap(a, b);
  return Value(s.substr(a, b - a));
}

Value split(Activation& act, Object* self, std::span<const Value> args) {
  Engine& e = act.engine;
  const String s = thisString(act, self);
  std::vector<Value> parts;
  double limit = args.size() > 1 && !args[1].isUndefined() ? e.toNumber(act, args[1]) : 1e18;
  if (std::isnan(limit) || limit < 0) limit = 0;
  // Version 5 movies split on commas when no separator is given.
  const bool noSeparator = args.empty() || args[0].isUndefined();
  if (noSeparator && act.version >= 6) {
    // Without a separator the whole string is the one part, whatever the limit.
    parts.push_back(Value(s));
    limit = 1;
  } else {
    const String sep = noSeparator ? String(u",") : e.toString(act, args[0]);
    if (sep.empty()) {
      if (act.version >= 6 || s.empty()) {
        for (char16_t c : s) parts.push_back(Value(String(1, c)));
      } else {
        parts.push_back(Value(s));
      }
    } else if (!s.empty()) {
      size_t pos = 0;
      for (;;) {
        const size_t at = s.find(sep, pos);
        if (at == String::npos) {
          parts.push_back(Value(s.substr(pos)));
          break;
        }
        parts.push_back(Value(s.substr(pos, at - pos)));
        pos = at + sep.size();
      }
    } else if (act.version < 7) {
      parts.push_back(Value(s));
    }
  }
  if (limit >= 0 && double(parts.size()) > limit) parts.resize(size_t(limit));
  return Value(static_cast<Object*>(e.makeArray(std::move(parts))));
}

Value toLowerCase(Activation& act, Object* self, std::span<const Value>) {
  String s = thisString(act, self);
  for (auto& c : s) c = toLowerCaseChar(c);
  return Value(s);
}

Value toUpperCase(Activation& act, Object* self, std::span<const Value>) {
  String s = thisString(act, self);
  for (auto& c : s) c = toUpperCaseChar(c);
  return Value(s);
}

Value fromCharCode(Activation& act, Object*, std::span<const Value> args) {
  String s;
  for (auto& v : args) {
    const uint16_t c = toUint16(act.engine.toNumber(act, v));
    if (c == 0) break;
    s += char16_t(c);
  }
  return Value(s);
}

}  // namespace

void installString(Engine& e) {
  Object* p = e.makeObject();
  e.stringProto = p;
  FunctionObject* ctor = defineClass(e, u"String", stringCall, stringCtor, p);
  e.defineMethod(p, u"valueOf", valueOf);
  e.defineMethod(p, u"toString", valueOf);
  e.defineMethod(p, u"charAt", charAt);
  e.defineMethod(p, u"charCodeAt", charCodeAt);
  e.defineMethod(p, u"concat", concat);
  e.defineMethod(p, u"indexOf", indexOf);
  e.defineMethod(p, u"lastIndexOf", lastIndexOf);
  e.defineMethod(p, u"slice", slice);
  e.defineMethod(p, u"substr", substr);
  e.defineMethod(p, u"substring", substring);
  e.defineMethod(p, u"split", split);
  e.defineMethod(p, u"toLowerCase", toLowerCase);
  e.defineMethod(p, u"toUpperCase", toUpperCase);
  e.defineMethod(ctor, u"fromCharCode", fromCharCode);
}

}  // namespace nxr::avm1
