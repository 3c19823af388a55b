// String: the constructor, String.fromCharCode and the prototype's methods, on UTF-16 code units.
#include "builtins.h"
#include "case_tables.h"

namespace nxr::avm1 {

namespace {

// Converts `this` when it is not read in place. An object with a primitive converts that
// primitive, any other object is converted whole, and a null self gives "".
String thisString(Activation& act, Object* self) {
  if (!self) return String();
  if (self->hasPrimitive) return act.engine.toString(act, self->primitive);
  return act.engine.toString(act, Value(self));
}

// The text a method works on. A string `this` (primitive, or the primitive of a String object)
// is read in place; anything else is converted.
class ThisString {
 public:
  // A null self means the method was called on a primitive, which the engine holds in
  // primitiveThis. A String object offers its own primitive. Only a string primitive is read in
  // place; anything else, such as the number 12, goes through thisString and becomes "12".
  ThisString(Activation& act, Object* self) {
    const Value* primitive = !self                ? act.engine.primitiveThis()
                             : self->hasPrimitive ? &self->primitive
                                                  : nullptr;
    if (primitive && primitive->isString()) {
      held_ = *primitive;  // the method may run script that changes the object's primitive
      text_ = held_.asString();
    } else {
      storage_ = thisString(act, self);
      text_ = storage_;
    }
  }
  // Copying is deleted because text_ points into this object's held_ or storage_, and a copy would
  // still point into the original.
  ThisString(const ThisString&) = delete;
  StringView text() const { return text_; }
  // The value itself when it is one whole string.
  const Value& value() const { return held_; }

 private:
  Value held_;
  String storage_;
  // Valid only while this ThisString lives, so methods keep it in a named local. concat and the
  // case methods copy the text into a String before the temporary goes.
  StringView text_;
};

// Called as a function, String returns a primitive string, and String() gives "".
Value stringCall(Activation& act, Object*, std::span<const Value> args) {
  if (args.empty()) return Value(String());
  return Value(act.engine.toString(act, args[0]));
}

// The new StringObject takes the prototype of the object being constructed, so a subclass keeps
// its own. That object's __constructor__ is copied over as DontEnum.
Value stringCtor(Activation& act, Object* self, std::span<const Value> args) {
  String s = args.empty() ? String() : act.engine.toString(act, args[0]);
  Object* o = act.engine.heap().make<StringObject>(self ? self->proto() : act.engine.stringProto,
                                                   std::move(s));
  if (const Property* c = self ? self->findOwn(u"__constructor__", true) : nullptr) {
    o->defineOwn(u"__constructor__", c->value, attr::DontEnum);
  }
  return Value(o);
}

// Returns the stored primitive unchanged. valueOf and toString share this method, so both give the
// primitive.
Value valueOf(Activation& act, Object* self, std::span<const Value>) {
  if (self && self->hasPrimitive) return self->primitive;
  if (!self && act.engine.primitiveThis()) return *act.engine.primitiveThis();
  return Value(thisString(act, self));
}

Value charAt(Activation& act, Object* self, std::span<const Value> args) {
  const ThisString thisText(act, self);
  const StringView s = thisText.text();
  const double i = intArg(act.engine, act, args, 0, 0);
  // An index before the start or past the end gives "" rather than undefined.
  if (i < 0 || i >= double(s.size())) return Value(String());
  return Value(String(1, s[size_t(i)]));
}

Value charCodeAt(Activation& act, Object* self, std::span<const Value> args) {
  const ThisString thisText(act, self);
  const StringView s = thisText.text();
  const double i = intArg(act.engine, act, args, 0, 0);
  // A negative index gives NaN in every version.
  if (i < 0) return Value(std::nan(""));
  // Past the end: NaN, or 0 in version 5 movies.
  if (i >= double(s.size())) return Value(act.version < 6 ? 0.0 : std::nan(""));
  return Value(double(s[size_t(i)]));
}

Value concat(Activation& act, Object* self, std::span<const Value> args) {
  String s(ThisString(act, self).text());
  for (auto& v : args) {
    s += act.engine.toString(act, v);
    // The length is checked after each argument is appended, not only at the end.
    act.engine.checkLength(s.size());
  }
  return Value(s);
}

Value indexOf(Activation& act, Object* self, std::span<const Value> args) {
  const ThisString thisText(act, self);
  const StringView s = thisText.text();
  // With no argument the result is undefined, not -1.
  if (args.empty()) return Value();
  const String what = act.engine.toString(act, args[0]);
  double start = intArg(act.engine, act, args, 1, 0);
  // A negative start counts as 0. A start past the end gives -1 even for an empty search text:
  // "abc".indexOf("", 4) is -1, while indexOf("", 3) is 3.
  if (start < 0) start = 0;
  if (start > double(s.size())) return Value(-1.0);
  const size_t at = s.find(what, size_t(start));
  return Value(at == StringView::npos ? -1.0 : double(at));
}

Value lastIndexOf(Activation& act, Object* self, std::span<const Value> args) {
  const ThisString thisText(act, self);
  const StringView s = thisText.text();
  if (args.empty()) return Value();
  const String what = act.engine.toString(act, args[0]);
  // The default start is the length, so the whole string is searched. A negative start gives -1,
  // and a start beyond the length is clamped to it.
  double start = intArg(act.engine, act, args, 1, double(s.size()));
  if (start < 0) return Value(-1);
  const size_t at = s.rfind(what, size_t(std::min(start, double(s.size()))));
  return Value(at == StringView::npos ? -1.0 : double(at));
}

// Maps an index that may be negative into 0..length, with negatives counting from the end. For
// length 5: -2 gives 3, -9 gives 0, 7 gives 5 and 2 stays 2.
size_t relative(double v, size_t length) {
  if (v < 0) return v + double(length) < 0 ? 0 : size_t(v + double(length));
  return v > double(length) ? length : size_t(v);
}

Value slice(Activation& act, Object* self, std::span<const Value> args) {
  const ThisString thisText(act, self);
  const StringView s = thisText.text();
  if (args.empty()) return Value();
  const size_t start = relative(intArg(act.engine, act, args, 0, 0), s.size());
  const size_t end = relative(intArg(act.engine, act, args, 1, double(s.size())), s.size());
  // A start at or past the end gives "" instead of swapping. So "hello".slice(-3) is "llo", while
  // slice(3, 1) is "".
  return Value(start < end ? String(s.substr(start, end - start)) : String());
}

Value substr(Activation& act, Object* self, std::span<const Value> args) {
  const ThisString thisText(act, self);
  const StringView s = thisText.text();
  if (args.empty()) return Value();
  const size_t start = relative(intArg(act.engine, act, args, 0, 0), s.size());
  // The default length takes everything from start on.
  double len = intArg(act.engine, act, args, 1, double(s.size()));
  if (len < 0) {
    // A negative length counts from the end; reaching the end gives nothing.
    len += double(s.size());
    // For "hello", substr(1, -2) makes len 3; 1 + 3 = 4 is short of 5, giving "ell". substr(2, -2)
    // also makes len 3, but 2 + 3 reaches 5, so len becomes 0 and the result is "".
    if (len < 0 || double(start) + len >= double(s.size())) len = 0;
  }
  // n may be longer than what remains after start; string_view::substr clips the count, and
  // relative keeps start within the length.
  const size_t n = size_t(std::min(len, double(s.size())));
  // The whole string is the same value.
  if (start == 0 && n >= s.size() && thisText.value().isString()) return thisText.value();
  return Value(String(s.substr(start, n)));
}

Value substring(Activation& act, Object* self, std::span<const Value> args) {
  const ThisString thisText(act, self);
  const StringView s = thisText.text();
  if (args.empty()) return Value();
  // Negatives clamp to 0 and values past the end clamp to the length, unlike slice, which counts
  // negatives from the end.
  auto clampIndex = [&](double v) {
    return v < 0 ? size_t(0) : v > double(s.size()) ? s.size() : size_t(v);
  };
  size_t a = clampIndex(intArg(act.engine, act, args, 0, 0));
  size_t b = clampIndex(intArg(act.engine, act, args, 1, double(s.size())));
  // Bounds given in reverse are swapped, so "hello".substring(3, 1) is "el".
  if (a > b) std::swap(a, b);
  return Value(String(s.substr(a, b - a)));
}

Value split(Activation& act, Object* self, std::span<const Value> args) {
  Engine& e = act.engine;
  const ThisString thisText(act, self);
  const StringView s = thisText.text();
  std::vector<Value> parts;
  // A missing or undefined limit means no limit; a NaN or negative one becomes 0, which gives an
  // empty array.
  double limit = args.size() > 1 && !args[1].isUndefined() ? e.toNumber(act, args[1]) : 1e18;
  if (std::isnan(limit) || limit < 0) limit = 0;
  // Version 5 movies split on commas when no separator is given.
  const bool noSeparator = args.empty() || args[0].isUndefined();
  if (noSeparator && act.version >= 6) {
    // Without a separator the whole string is the one part, whatever the limit.
    parts.push_back(Value(String(s)));
    // Forced to 1 so that the one part survives even an explicit limit of 0.
    limit = 1;
  } else {
    const String sep = noSeparator ? String(u",") : e.toString(act, args[0]);
    if (sep.empty()) {
      // With an empty separator, version 6 and later give one part per code unit. Version 5 keeps
      // the whole string as one part, except that "" gives an empty array.
      if (act.version >= 6 || s.empty()) {
        for (char16_t c : s) parts.push_back(Value(String(1, c)));
      } else {
        parts.push_back(Value(String(s)));
      }
    } else if (!s.empty()) {
      // Adjacent separators give empty parts, and a trailing one gives a final "". For example,
      // "a,,b," split on "," gives "a", "", "b", "".
      size_t pos = 0;
      for (;;) {
        const size_t at = s.find(sep, pos);
        if (at == StringView::npos) {
          parts.push_back(Value(String(s.substr(pos))));
          break;
        }
        parts.push_back(Value(String(s.substr(pos, at - pos))));
        pos = at + sep.size();
      }
    } else if (act.version < 7) {
      // An empty string with a non-empty separator gives [""] before version 7, and an empty array
      // from version 7.
      parts.push_back(Value(String(s)));
    }
  }
  // Parts beyond the limit are dropped after the whole string is split.
  if (limit >= 0 && double(parts.size()) > limit) parts.resize(size_t(limit));
  return Value(static_cast<Object*>(e.makeArray(std::move(parts))));
}

Value toLowerCase(Activation& act, Object* self, std::span<const Value>) {
  String s(ThisString(act, self).text());
  // Each code unit is mapped through the case tables on its own, so the length never changes.
  for (auto& c : s) c = toLowerCaseChar(c);
  return Value(s);
}

Value toUpperCase(Activation& act, Object* self, std::span<const Value>) {
  String s(ThisString(act, self).text());
  for (auto& c : s) c = toUpperCaseChar(c);
  return Value(s);
}

Value fromCharCode(Activation& act, Object*, std::span<const Value> args) {
  String s;
  for (auto& v : args) {
    // Each argument becomes a 16-bit code. A code of 0 ends the string and drops every later
    // argument, so fromCharCode(72, 0, 73) gives "H".
    const uint16_t c = toUint16(act.engine.toNumber(act, v));
    if (c == 0) break;
    s += char16_t(c);
  }
  return Value(std::move(s));
}

}  // namespace

// A method of String.prototype that reads a primitive string `this` in place.
void defineStringMethod(Engine& e, Object* proto, StringView name, NativeFunction f) {
  // With takesPrimitiveThis set, a call on a primitive string arrives with a null self, and
  // ThisString reads engine.primitiveThis instead.
  FunctionObject* method = e.makeNative(f);
  method->takesPrimitiveThis = true;
  proto->defineOwn(name, Value(static_cast<Object*>(method)), attr::DontEnum | attr::DontDelete);
}

void installString(Engine& e) {
  Object* p = e.makeObject();
  // stringProto is set before defineClass, so stringCtor can fall back to it when there is no
  // self.
  e.stringProto = p;
  FunctionObject* ctor = defineClass(e, u"String", stringCall, stringCtor, p);
  defineStringMethod(e, p, u"valueOf", valueOf);
  // toString shares valueOf, so both return the primitive rather than a formatted text.
  defineStringMethod(e, p, u"toString", valueOf);
  defineStringMethod(e, p, u"charAt", charAt);
  defineStringMethod(e, p, u"charCodeAt", charCodeAt);
  defineStringMethod(e, p, u"concat", concat);
  defineStringMethod(e, p, u"indexOf", indexOf);
  defineStringMethod(e, p, u"lastIndexOf", lastIndexOf);
  defineStringMethod(e, p, u"slice", slice);
  defineStringMethod(e, p, u"substr", substr);
  defineStringMethod(e, p, u"substring", substring);
  defineStringMethod(e, p, u"split", split);
  defineStringMethod(e, p, u"toLowerCase", toLowerCase);
  defineStringMethod(e, p, u"toUpperCase", toUpperCase);
  // fromCharCode sits on the constructor, not on the prototype, and ignores `this`.
  e.defineMethod(ctor, u"fromCharCode", fromCharCode);
}

}  // namespace nxr::avm1
