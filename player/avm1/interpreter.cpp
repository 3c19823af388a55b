// The action interpreter: reads action records from a movie's bytes and runs them against the
// engine's operand stack and the activation's scope, registers and target.
#include <cmath>
#include <cstring>

#include "actions.h"
#include "engine.h"
#include "super_object.h"

namespace nxr::avm1 {

namespace {

// How a run over a byte range ended. `done` means it reached the end of its range, or a zero
// action, or a record that does not fit. `returned` means a Return action ran and
// `act.returnValue` holds its value. `jumped` means control left the range and `pc` holds the
// target, so an enclosing run (try, with or the caller) must continue there.
enum class Flow { done, returned, jumped };

// Little-endian; the caller has already checked that two bytes remain before `p`.
uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// fmod, with whole numbers (the common case) divided as integers.
double remainder(double a, double b) {
  // Below 2^53 every whole double converts to int64 exactly, so the integer remainder equals the
  // true one.
  constexpr double kExact = 9007199254740992.0;  // 2^53
  // For example, remainder(-7, 2) takes this path: int64 -7 % 2 is -1, so the result is -1.
  // Fractions, a zero divisor (which gives NaN), infinities and huge values all go to fmod
  // instead.
  if (a == std::trunc(a) && b == std::trunc(b) && b != 0 && std::fabs(a) < kExact &&
      std::fabs(b) < kExact) {
    // C++ integer % truncates toward zero, so the sign already follows the dividend. Only a zero
    // result needs its sign restored: remainder(-4, 2) gives -0.0.
    const int64_t r = int64_t(a) % int64_t(b);
    // The result takes the sign of the dividend, zero included.
    return r != 0 ? double(r) : std::signbit(a) ? -0.0 : 0.0;
  }
  return std::fmod(a, b);
}

// Reads the fields of one action record, never past its end.
class FieldReader {
 public:
  // `ok_` only ever goes from true to false, so a caller may read several fields and test ok()
  // once. A failed u8, u16 or u32 leaves its output untouched, which is why callers zero their
  // variables first.
  FieldReader(const uint8_t* p, size_t n, int version) : p_(p), n_(n), version_(version) {}
  bool u8(uint8_t& v) {
    if (pos_ + 1 > n_) return ok_ = false;
    v = p_[pos_++];
    return true;
  }
  bool u16(uint16_t& v) {
    if (pos_ + 2 > n_) return ok_ = false;
    v = readU16(p_ + pos_);
    pos_ += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    if (pos_ + 4 > n_) return ok_ = false;
    v = uint32_t(p_[pos_]) | uint32_t(p_[pos_ + 1]) << 8 | uint32_t(p_[pos_ + 2]) << 16 |
        uint32_t(p_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  bool str(String& s) {
    // A string must end with its zero byte inside the record. Without one, `s` is cleared and the
    // reader fails.
    const void* z = std::memchr(p_ + pos_, 0, n_ - pos_);
    if (pos_ >= n_ || !z) {
      s.clear();
      return ok_ = false;
    }
    const size_t len = size_t(static_cast<const uint8_t*>(z) - (p_ + pos_));
    // Movies of version 6 and later hold UTF-8 and earlier ones Latin-1 (see decodeMovieString
    // below).
    s = decodeMovieString(std::string_view(reinterpret_cast<const char*>(p_ + pos_), len),
                          version_);
    // Steps past the terminating zero as well, so the next field starts right after it.
    pos_ += len + 1;
    return true;
  }
  bool atEnd() const { return pos_ >= n_; }
  bool ok() const { return ok_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  int version_;
  bool ok_ = true;
};

// Arguments of a call popped from the operand stack; a few are kept inline so that most calls
// allocate nothing for them.
class ArgList {
 public:
  // Up to six arguments use `inline_`, and more go to `heap_`; the size is fixed here and never
  // changes. Three arguments use inline_[0..2], while eight use a heap vector of eight and leave
  // `inline_` idle.
  explicit ArgList(size_t n) : size_(n) {
    if (n > kInline) heap_.resize(n);
  }
  // Copying is deleted because the span conversion below can point into this object's own inline
  // array.
  ArgList(const ArgList&) = delete;
  Value& operator[](size_t i) { return size_ > kInline ? heap_[i] : inline_[i]; }
  // This is what call, construct and callScript receive as their arguments.
  operator std::span<const Value>() const {
    return {size_ > kInline ? heap_.data() : inline_, size_};
  }
  size_t size() const { return size_; }

 private:
  static constexpr size_t kInline = 6;
  Value inline_[kInline];
  std::vector<Value> heap_;
  size_t size_;
};

// One Interp runs one execute call; try and with blocks call `run` again on sub-ranges of the same
// bytes, sharing the engine's operand stack and the activation.
class Interp {
 public:
  // `heldBase_` is the size of `e.held` when this block starts. Entries below it were pushed by
  // outer code and must survive this block.
  Interp(Engine& e, Activation& act, const MovieBytes& bytes)
      : e(e), act(act), bytes(bytes), data(bytes->data()), heldBase_(e.held.size()) {}

  Flow run(size_t begin, size_t end, size_t& pc);

 private:
  // A try or with block nests like a call: it counts toward the nesting limit, so that hostile
  // nesting ends the script instead of exhausting the native stack.
  struct Nesting {
    // The depth is checked before it is raised, and the destructor lowers it again. The count
    // therefore stays balanced when the block ends by a script throw or by abortScripts.
    explicit Nesting(Engine& e) : e(e) {
      if (e.callDepth >= e.limits().maxCallDepth) {
        e.abortScripts(u"Blocks and calls nested too deeply; scripts of this movie were stopped.");
      }
      ++e.callDepth;
    }
    ~Nesting() { --e.callDepth; }
    Engine& e;
  };

  Engine& e;
  Activation& act;
  const MovieBytes& bytes;
  const uint8_t* data;
  // Objects held below this belong to actions of the code that called this block, which are
  // still running.
  const size_t heldBase_;
  // One operand stack serves every nested run and every call made from it; nothing here gives a
  // block a stack of its own.
  std::vector<Value>& st() { return e.stack; }
  // Between actions: what this block's finished actions popped need not stay rooted. Done at
  // backward jumps (every loop passes one) and before collecting rather than after every action,
  // which the dispatch loop would pay for.
  void releaseHeld() {
    // Trims only down to `heldBase_`, never below, so objects popped by still-running outer
    // actions stay rooted.
    if (e.held.size() > heldBase_) e.held.resize(heldBase_);
  }

  // A popped object stays reachable for the collector at least until the action that popped it
  // ends: actions convert their operands by script that may collect.
  Value pop() {
    // An empty stack pops as undefined instead of failing, so malformed code that underflows keeps
    // running.
    if (st().empty()) return Value();
    // Only objects need the slow path: they are recorded in `e.held` before leaving the stack, so
    // a collection started by a later conversion cannot free them.
    if (st().back().isObject()) [[unlikely]]
      return popObject();
    Value v = std::move(st().back());
    st().pop_back();
    return v;
  }
  [[gnu::noinline]] Value popObject() {
    e.held.push_back(st().back().asObject());
    Value v = std::move(st().back());
    st().pop_back();
    return v;
  }
  // Makes the value in place on the operand stack.
  template <typename... Args>
  [[gnu::always_inline]] void push(Args&&... args) {
    // The limit is checked before the value is made, so the stack never holds more than
    // maxStackDepth values.
    if (st().size() >= e.limits().maxStackDepth) [[unlikely]]
      stackOverflow();
    st().emplace_back(std::forward<Args>(args)...);
  }
  [[noreturn, gnu::noinline, gnu::cold]] void stackOverflow() {
    e.abortScripts(u"The operand stack grew past its limit; scripts of this movie were stopped.");
  }
  void pushBool(bool b) { push(b); }
  // The two operands on top of the stack when both are numbers (the common case of arithmetic),
  // else null. An action then writes its result over the first and drops the second, which
  // gives what popping both and pushing the result gives.
  Value* numberPair() {
    // Returns a pointer to the lower of the two operands, with v[1] on top. For Subtract with
    // [..., 3, 4], the code writes 3 - 4 = -1 into v[0] and drops the 4.
    auto& s = st();
    const size_t n = s.size();
    if (n < 2 || !s[n - 1].isNumber() || !s[n - 2].isNumber()) return nullptr;
    return &s[n - 2];
  }
  void dropTop() { st().pop_back(); }
  // Guards the int32_t casts of the bitwise fast paths, which are only defined in this range.
  // Fractions truncate toward zero, so 5.9 & 3 is computed as 5 & 3 = 1.
  static bool isInt32(double n) { return n >= -2147483648.0 && n < 2147483648.0; }
  String str(const Value& v) { return v.isString() ? v.asString() : e.toString(act, v); }
  double num(const Value& v) { return v.isNumber() ? v.asNumber() : e.toNumber(act, v); }
  bool truth(const Value& v) { return v.isBool() ? v.asBool() : e.toBool(act, v); }
  // Numbers in range truncate directly. NaN, out-of-range numbers and non-numbers go through the
  // engine's conversion, which may run script.
  int32_t int32(const Value& v) {
    if (v.isNumber() && v.asNumber() >= -2147483648.0 && v.asNumber() < 2147483648.0) {
      return int32_t(v.asNumber());
    }
    return e.toInt32(act, v);
  }
  // NaN, zero and negative counts give 0. The count is clamped to what is left on the stack after
  // it is popped, so a count of 1e9 with three values below takes three.
  size_t popCount() {
    const double n = num(pop());
    if (!(n > 0)) return 0;
    return size_t(std::min(n, double(st().size())));
  }
  // Pops a count and that many values (the first argument is on top). The objects among them
  // stay held as every popped object does.
  void popArgs(ArgList& args) {
    // The first value popped, the last one pushed, becomes argument 0.
    for (size_t i = 0; i < args.size(); ++i) args[i] = pop();
  }
  std::vector<Value> popArgs() {
    const size_t n = popCount();
    std::vector<Value> args(n);
    for (size_t i = 0; i < n; ++i) args[i] = pop();
    return args;
  }
  // The text of a name operand: a view of the value's own text when it is a string (the value
  // must outlive the view), otherwise its conversion, kept in `storage`.
  StringView nameOf(const Value& v, String& storage) {
    if (v.isString()) return v.asString();
    storage = str(v);
    return storage;
  }
  // SetTarget's clip if one is set, otherwise the clip whose code this is.
  StageObject* targetClip() { return act.target ? act.target : act.baseClip; }
  // An object gives its clip side, or null when it is not a clip. Any other value is read as a
  // path, and an empty path means the current target.
  StageObject* clipFromValue(const Value& v) {
    if (Object* o = v.asObject()) return o->asStage();
    const String path = str(v);
    if (path.empty()) return targetClip();
    // Paths from a removed clip start at the root of its movie.
    StageObject* start = targetClip();
    if (start && start->isRemoved()) start = start->movieRoot();
    return e.resolveTarget(act, start, path);
  }

  void setTarget(StageObject* clip);
  void defineLocal(StringView name, const Value& v);
  void gotoFrame2(const Value& frame, bool play, uint16_t bias);
  void callFrame(const Value& frame);
  void doCallMethod(bool construct);
  void doGetUrl(const String& url, const String& target, uint8_t method, bool variables,
                bool loadTarget);
  Value add2(const Value& a, const Value& b);
  Value addPrimitives(const Value& a, const Value& b);
  bool equals2(const Value& a, const Value& b);
  Value less2(const Value& a, const Value& b);
  bool strictEquals(const Value& a, const Value& b);
  void defineFunction(FieldReader& r, size_t bodyStart, bool v2, size_t& next);
  Flow doTry(FieldReader& r, size_t next, size_t& pc);
};

// A null clip returns to the code's own clip. The scope chain is then rebuilt with new cells,
// outermost first, and only scopes of kind `target` take the new clip; the old cells are left as
// they are.
void Interp::setTarget(StageObject* clip) {
  act.target = clip ? clip : act.baseClip;
  // The timeline scope follows the target; the rebuilt chain shares the locals objects.
  e.makeLocalsObjects(act.scope);
  std::vector<Scope*> chain;
  // The chain is collected innermost first and walked in reverse, so each new cell can take the
  // previously built one as its parent.
  for (Scope* s = act.scope; s; s = s->parent) chain.push_back(s);
  Scope* rebuilt = nullptr;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Scope* s = *it;
    Object* obj = s->kind == Scope::Kind::target ? static_cast<Object*>(act.target) : s->object;
    rebuilt = e.heap().make<Scope>(rebuilt, obj, s->kind);
  }
  act.scope = rebuilt;
}

// Walks from the innermost scope. The first local or timeline scope takes the value; if the chain
// has neither, nothing is stored.
void Interp::defineLocal(StringView name, const Value& v) {
  for (Scope* s = act.scope; s; s = s->parent) {
    // Inside `with`, an object that already has the name as its own takes the value.
    if (s->kind == Scope::Kind::with && e.hasOwnProperty(act, s->object, name)) {
      e.setMember(act, s->object, name, v);
      return;
    }
    if (s->kind == Scope::Kind::local || s->kind == Scope::Kind::target) {
      // localsObject makes the function's locals object on first use, the lazy creation set up in
      // callScript.
      e.setMember(act, s->kind == Scope::Kind::local ? e.localsObject(s) : s->object, name, v);
      return;
    }
  }
}

// A string frame may be "path:frame", split at its last colon. Numeric text is one-based and
// shifted by `bias`; any other text is a label. For example, "_root.menu:3" with bias 0 resolves
// "_root.menu" and goes to frame index 2.
void Interp::gotoFrame2(const Value& frame, bool play, uint16_t bias) {
  StageObject* clip = targetClip();
  if (!clip) return;
  if (frame.isString()) {
    String s = frame.asString();
    const size_t colon = s.rfind(':');
    if (colon != String::npos) {
      clip = e.resolveTarget(act, clip, StringView(s).substr(0, colon));
      s = s.substr(colon + 1);
      if (!clip) return;
    }
    const double n = stringToNumber(s, act.version);
    // Finite numbers below 1 (0, negatives) go to the first frame. Labels ignore `bias`.
    if (std::isfinite(n)) {
      if (n >= 1)
        clip->gotoFrame(uint32_t(n) - 1 + bias, play);
      else if (n < 1)
        clip->gotoFrame(0, play);
    } else {
      clip->gotoLabel(s, play);
    }
    return;
  }
  // Numbers are truncated and clamped to the uint32 range: 2.7 with bias 0 gives index 1, and -5
  // gives 0.
  const double n = num(frame);
  if (!std::isfinite(n)) return;
  const double f = std::trunc(n) - 1 + bias;
  clip->gotoFrame(f < 0 ? 0 : uint32_t(std::min(f, 4294967295.0)), play);
}

// Add2 of two values that are not objects: no script runs.
Value Interp::addPrimitives(const Value& a, const Value& b) {
  if (a.isString() && b.isString()) {
    // The combined length is checked before any text is joined, so an oversized result is never
    // built.
    e.checkLength(a.stringLength() + b.stringLength());
    return Value::concat(a, b);
  }
  // A number's digits are written into a buffer and copied once, into the result.
  if (a.isString()) {
    if (b.isNumber()) {
      NumberText buffer;
      const StringView t = numberToText(b.asNumber(), buffer);
      e.checkLength(a.stringLength() + t.size());
      return Value::concat(a, t);
    }
    String t = primitiveToString(b, act.version);
    e.checkLength(a.stringLength() + t.size());
    return Value::concat(a, std::move(t));
  }
  if (b.isString()) {
    if (a.isNumber()) {
      NumberText buffer;
      const StringView s = numberToText(a.asNumber(), buffer);
      e.checkLength(s.size() + b.stringLength());
      return Value::concat(s, b);
    }
    String s = primitiveToString(a, act.version);
    e.checkLength(s.size() + b.stringLength());
    return Value::concat(std::move(s), b);
  }
  return Value(primitiveToNumber(a, act.version) + primitiveToNumber(b, act.version));
}

// Numbers add at once. Two primitives take addPrimitives. Only an object operand goes through
// toPrimitive, which may run its valueOf.
Value Interp::add2(const Value& a0, const Value& b0) {
  if (a0.isNumber() && b0.isNumber()) return Value(a0.asNumber() + b0.asNumber());
  if (!a0.isObject() && !b0.isObject()) return addPrimitives(a0, b0);
  // The second operand is converted first; an object that stays an object is asked again when
  // read as a number.
  Value b = e.toPrimitive(act, b0);
  Value a = e.toPrimitive(act, a0);
  // After conversion, a string on either side makes the whole result text; the other side is
  // converted by the engine, which may call script again.
  if (a.isString() && b.isString()) {
    e.checkLength(a.stringLength() + b.stringLength());
    return Value::concat(a, b);
  }
  if (a.isString()) {
    String t = e.toString(act, b);
    e.checkLength(a.stringLength() + t.size());
    return Value::concat(a, std::move(t));
  }
  if (b.isString()) {
    String s = e.toString(act, a);
    e.checkLength(s.size() + b.stringLength());
    return Value::concat(std::move(s), b);
  }
  // Neither side is a string: both are read as numbers, the first before the second.
  const double x = e.toNumber(act, a);
  return Value(x + e.toNumber(act, b));
}

// Values of different types are never strictly equal. Objects compare by identity and strings by
// content. `==` already makes +0 and -0 equal, and the extra test makes NaN equal itself.
bool Interp::strictEquals(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::undefined:
    case Value::Type::null:
      return true;
    case Value::Type::boolean:
      return a.asBool() == b.asBool();
    case Value::Type::number:
      // NaN equals NaN here, as in the reference player.
      return a.asNumber() == b.asNumber() || (std::isnan(a.asNumber()) && std::isnan(b.asNumber()));
    case Value::Type::string:
      return a.asString() == b.asString();
    case Value::Type::object:
      return a.asObject() == b.asObject();
  }
  return false;
}

// Comparing an object with itself skips this branch and reaches strictEquals, which gives true.
bool Interp::equals2(const Value& a, const Value& b) {
  if (act.version <= 5 && a.isObject() && b.isObject() && a.asObject() != b.asObject()) {
    // Version 5 movies compare two objects by their values.
    const Value pa = e.toPrimitive(act, a), pb = e.toPrimitive(act, b);
    if (!pa.isObject() && !pb.isObject()) return equals2(pa, pb);
    return false;
  }
  // From here the rules for mixed types apply. For example, true == "1" becomes equals2(1, "1"),
  // and then 1 == 1 gives true.
  if (a.type() == b.type()) return strictEquals(a, b);
  if (a.isNullish() && b.isNullish()) return true;
  if (a.isNullish() || b.isNullish()) {
    // An object equals undefined and null when its valueOf gives one of them (or it has none).
    const Value& o = a.isNullish() ? b : a;
    return o.isObject() && e.toPrimitive(act, o).isNullish();
  }
  // A string compared with a number is read as a number, using the movie's version rules.
  if (a.isNumber() && b.isString()) return a.asNumber() == primitiveToNumber(b, act.version);
  if (a.isString() && b.isNumber()) return primitiveToNumber(a, act.version) == b.asNumber();
  if (a.isBool()) return equals2(Value(a.asBool() ? 1.0 : 0.0), b);
  if (b.isBool()) return equals2(a, Value(b.asBool() ? 1.0 : 0.0));
  // An object whose toPrimitive still gives an object equals no primitive.
  if (a.isObject() && !b.isObject()) {
    Value p = e.toPrimitive(act, a);
    if (p.isObject()) return false;
    return equals2(p, b);
  }
  if (b.isObject() && !a.isObject()) {
    Value p = e.toPrimitive(act, b);
    if (p.isObject()) return false;
    return equals2(a, p);
  }
  return false;
}

// Gives undefined, not false, when either side is NaN. Unlike Add2, the first operand is converted
// first here.
Value Interp::less2(const Value& a0, const Value& b0) {
  if (a0.isNumber() && b0.isNumber()) {
    const double x = a0.asNumber(), y = b0.asNumber();
    if (std::isnan(x) || std::isnan(y)) return Value();
    return Value(x < y);
  }
  Value a = e.toPrimitive(act, a0);
  Value b = e.toPrimitive(act, b0);
  // Two strings compare by their code units, not as numbers: "10" < "9" is true.
  if (a.isString() && b.isString()) return Value(a.asString() < b.asString());
  const double x = primitiveToNumber(a, act.version);
  const double y = primitiveToNumber(b, act.version);
  if (std::isnan(x) || std::isnan(y)) return Value();
  return Value(x < y);
}

// Stack layout from the top: method name, object, argument count, then the arguments. An undefined
// or empty name calls, or constructs, the object itself.
void Interp::doCallMethod(bool construct) {
  Value nameValue = pop();
  Value objValue = pop();
  ArgList args(popCount());
  popArgs(args);
  String nameStorage;
  const StringView name = nameValue.isUndefined() ? StringView() : nameOf(nameValue, nameStorage);
  if (name.empty()) {
    // The object itself is the function; on `super` this calls the super constructor.
    if (auto* sup = objValue.isObject() ? objValue.asObject()->asSuper() : nullptr) {
      push(sup->construct(act, args));
      return;
    }
    if (construct) {
      push(e.construct(act, objValue, args));
    } else {
      push(e.call(act, objValue, Value(), args));
    }
    return;
  }
  if (construct) {
    Value ctor = e.getMember(act, objValue, name);
    push(e.construct(act, ctor, args));
    return;
  }
  // The walk finds the prototype that owns the method. It is passed on as `superProto`, so `super`
  // inside that method starts above it. The `d` counter bounds the walk on very long or cyclic
  // prototype chains to about 256 steps.
  if (auto* sup = objValue.isObject() ? objValue.asObject()->asSuper() : nullptr) {
    // super.method(): look up from above the current prototype, keep `this`.
    Object* holder = sup->from ? sup->from->proto() : nullptr;
    int d = 0;
    while (holder && !holder->findOwn(name, act.caseSensitive()) && d++ < 256) {
      holder = holder->proto();
    }
    Value f = sup->get(act, name);
    Object* fo = f.asObject();
    if (fo && fo->isFunction() && static_cast<FunctionObject*>(fo)->code) {
      push(e.callScript(act, static_cast<FunctionObject*>(fo), sup->thisValue, args, holder));
    } else {
      push(e.call(act, f, sup->thisValue, args));
    }
    return;
  }
  Value f = e.getMember(act, objValue, name);
  Object* fo = f.asObject();
  // Calling a member that is missing or not a function pushes undefined and raises no error.
  if (!fo || !fo->isFunction()) {
    push(Value());
    return;
  }
  auto* func = static_cast<FunctionObject*>(fo);
  if (func->code) {
    // `super` inside the method starts above the prototype that holds it; a function that
    // suppresses `super` needs no search.
    const FunctionCode& code = *func->code;
    // callScript makes `super` neither a register nor a local when bit 0x0020 is set without
    // 0x0010, so the owner search would be wasted.
    const bool noSuper = code.isFunction2 && (code.flags & 0x0020) && !(code.flags & 0x0010);
    Object* holder = noSuper ? nullptr : objValue.asObject();
    int d = 0;
    while (holder && !holder->findOwn(name, act.caseSensitive()) && d++ < 256) {
      holder = holder->proto();
    }
    push(e.callScript(act, func, objValue, args, holder));
    return;
  }
  // Functions without script code, such as native ones, go through the engine's generic call with
  // the object as `this`.
  push(e.call(act, f, objValue, args));
}

// Three outcomes. A URL starting "FSCommand:" (any case) goes to the host, with the target as its
// arguments. A load, or any target "_levelN", loads into a clip or level. Anything else navigates.
void Interp::doGetUrl(const String& url, const String& target, uint8_t method, bool variables,
                      bool loadTarget) {
  if (url.size() >= 10 && equalsIgnoreCase(StringView(url).substr(0, 10), u"FSCommand:")) {
    const String command = url.substr(10);
    if (equalsIgnoreCase(command, u"quit") && e.stage()) e.stage()->quit();
    e.host().fsCommand(command, target);
    return;
  }
  if (loadTarget ||
      (target.size() > 6 && equalsIgnoreCase(StringView(target).substr(0, 6), u"_level"))) {
    // The digits after "_level" pick the level: "_level2" gives 2. Text that is not a number
    // leaves -1, and the whole target is then resolved as a clip path.
    int level = -1;
    if (target.size() > 6 && equalsIgnoreCase(StringView(target).substr(0, 6), u"_level")) {
      const double n = stringToNumber(StringView(target).substr(6), 8);
      if (std::isfinite(n) && n >= 0) level = int(n);
    }
    StageObject* clip = level < 0 ? e.resolveTarget(act, targetClip(), target) : nullptr;
    // Variable loads are queued on the engine for later processing, not fetched here. A target
    // that resolves to no clip loads nothing.
    if (variables) {
      if (level >= 0 && e.stage()) clip = e.stage()->level(level);
      if (clip) e.pendingLoads.push_back(PendingLoad{clip, url, PendingLoad::Kind::variables});
      return;
    }
    if (e.stage()) {
      // An empty URL unloads the clip or level instead of loading.
      if (url.empty()) {
        e.stage()->unloadMovie(clip, level);
      } else {
        e.stage()->loadMovie(clip, level, url);
      }
    }
    return;
  }
  navigateToUrl(act, targetClip(), url, target, method);
}

// Fields: name, parameter count, then for DefineFunction2 the register count and flags; then the
// parameters (register then name for DefineFunction2), then the body size. The body follows the
// record directly.
void Interp::defineFunction(FieldReader& r, size_t bodyStart, bool v2, size_t& next) {
  auto code = std::make_shared<FunctionCode>();
  code->bytes = bytes;
  code->isFunction2 = v2;
  code->version = act.version;
  // The function keeps the constant pool current at its definition, so later pool changes in the
  // caller do not affect it.
  code->pool = act.sharedPool();
  uint16_t count = 0;
  r.str(code->name);
  r.u16(count);
  if (v2) {
    r.u8(code->registerCount);
    r.u16(code->flags);
  }
  for (uint16_t i = 0; i < count && r.ok(); ++i) {
    FunctionCode::Param p;
    if (v2) r.u8(p.reg);
    r.str(p.name);
    code->params.push_back(std::move(p));
  }
  uint16_t size = 0;
  r.u16(size);
  // A record that runs short defines nothing and leaves `next` at the end of the record.
  if (!r.ok()) return;
  code->start = bodyStart;
  // The body is clamped to the movie's bytes. `next` moves past it so the defining code does not
  // run the body inline.
  code->length = std::min<size_t>(size, bytes->size() - bodyStart);
  next = bodyStart + code->length;
  FunctionObject* f = e.makeScriptFunction(act, code);
  // An anonymous function is pushed as a value; a named one is stored like a local variable.
  if (code->name.empty()) {
    push(static_cast<Object*>(f));
  } else {
    defineLocal(code->name, Value(static_cast<Object*>(f)));
  }
}

// The record is followed by the try, catch and finally blocks back to back, each clamped to the
// end of the bytes. With next = 100 and sizes 10, 5 and 4: try runs 100–110, catch 110–115,
// finally 115–119, and execution continues at 119.
Flow Interp::doTry(FieldReader& r, size_t next, size_t& pc) {
  uint8_t flags = 0;
  uint16_t trySize = 0, catchSize = 0, finallySize = 0;
  r.u8(flags);
  r.u16(trySize);
  r.u16(catchSize);
  r.u16(finallySize);
  String catchName;
  uint8_t catchRegister = 0;
  // Bit 0x04 puts the caught value in a register, read as one byte; otherwise the record holds a
  // variable name.
  if (flags & 0x04) {
    r.u8(catchRegister);
  } else {
    r.str(catchName);
  }
  const size_t limit = bytes->size();
  const size_t tryStart = next;
  const size_t catchStart = std::min(limit, tryStart + trySize);
  const size_t finallyStart = std::min(limit, catchStart + catchSize);
  const size_t end = std::min(limit, finallyStart + finallySize);
  const bool hasCatch = flags & 0x01;
  const bool hasFinally = flags & 0x02;
  Flow flow = Flow::done;
  size_t innerPc = tryStart;
  bool pending = false;
  Value pendingValue;
  // A throw can leave a block's partial operands on the stack; they are cut back to this depth
  // before the catch runs.
  const size_t stackDepth = st().size();
  Nesting nesting(e);
  try {
    flow = run(tryStart, catchStart, innerPc);
  } catch (const ScriptThrow& t) {
    // Only ScriptThrow is handled; other C++ exceptions pass through without running catch or
    // finally.
    if (st().size() > stackDepth) st().resize(stackDepth);
    if (hasCatch) {
      if (flags & 0x04) {
        if (Value* r = act.reg(catchRegister)) *r = t.value;
      } else {
        defineLocal(catchName, t.value);
      }
      innerPc = catchStart;
      try {
        flow = run(catchStart, finallyStart, innerPc);
      } catch (const ScriptThrow& t2) {
        // A throw from the catch block is kept pending, so finally still runs before it
        // propagates.
        pending = true;
        pendingValue = t2.value;
      }
    } else {
      pending = true;
      pendingValue = t.value;
    }
  }
  if (hasFinally) {
    // A value thrown before the finally block stays rooted while that block runs.
    struct Rooted {
      std::vector<Value>& roots;
      size_t size;
      // Runs on every exit from the finally block, including a throw, so the pushed root never
      // outlives it.
      ~Rooted() { roots.resize(std::min(roots.size(), size)); }
    } rooted{act.valueRoots, act.valueRoots.size()};
    if (pending) act.valueRoots.push_back(pendingValue);
    size_t fpc = finallyStart;
    const Flow f = run(finallyStart, end, fpc);
    // A return or jump out of finally wins: any pending throw and the try block's own flow are
    // dropped.
    if (f == Flow::returned) return Flow::returned;
    if (f == Flow::jumped) {
      pc = fpc;
      return Flow::jumped;
    }
  }
  // Without a finally that leaves early, a pending throw is raised again after finally; otherwise
  // the try or catch outcome is passed on.
  if (pending) throw ScriptThrow{pendingValue};
  if (flow == Flow::returned) return Flow::returned;
  if (flow == Flow::jumped) {
    pc = innerPc;
    return Flow::jumped;
  }
  pc = end;
  return Flow::done;
}

// Numbers stay numbers; any other value is taken as text so that a "path:frame" prefix can be
// split off.
void Interp::callFrame(const Value& frameIn) {
  const Value frame = frameIn.isNumber() ? frameIn : Value(str(frameIn));
  StageObject* clip = targetClip();
  if (!clip) return;
  String s = frame.isString() ? frame.asString() : String();
  if (frame.isString()) {
    const size_t colon = s.rfind(':');
    if (colon != String::npos) {
      clip = e.resolveTarget(act, clip, StringView(s).substr(0, colon));
      s = s.substr(colon + 1);
      if (!clip) return;
    }
  }
  clip->callFrame(frame.isString() ? Value(s) : frame, act.version);
}

// Runs action records while `pc` stays inside [begin, end). Records of code 0x80 and above carry a
// 16-bit field length after the code byte, and their fields start at pc + 3.
Flow Interp::run(size_t begin, size_t end, size_t& pc) {
  const size_t size = bytes->size();
  end = std::min(end, size);
  while (pc >= begin && pc < end) {
    // countAction is called once for each action. When it returns true, held objects are released
    // and a collection may run after this action.
    const bool periodic = e.countAction();
    const uint8_t code = data[pc];
    size_t next = pc + 1;
    size_t fieldLength = 0;
    if (code >= 0x80) {
      // A record whose header or fields would pass `end` stops the run quietly. For example, a
      // field length of 20 with 10 bytes left ends the run with done.
      if (pc + 3 > end) return Flow::done;
      fieldLength = readU16(data + pc + 1);
      next = pc + 3 + fieldLength;
      if (next > end) return Flow::done;
    }
    // Code 0 marks the end of an action list.
    if (code == 0) return Flow::done;
    // The fields of an action record, read by the actions that have some (a local reader, which
    // the compiler keeps in registers).
    auto fields = [&] { return FieldReader(data + pc + 3, fieldLength, act.version); };
    switch (code) {
      // Frames are indexed from zero here. Stepping changes the frame but does not start or stop
      // playback.
      case act::NextFrame:
        if (auto* c = targetClip()) c->gotoFrame(c->currentFrame() + 1, false);
        break;
      case act::PrevFrame:
        if (auto* c = targetClip(); c && c->currentFrame() > 0) {
          c->gotoFrame(c->currentFrame() - 1, false);
        }
        break;
      case act::Play:
        if (auto* c = targetClip()) c->setPlaying(true);
        break;
      case act::Stop:
        if (auto* c = targetClip()) c->setPlaying(false);
        break;
      case act::ToggleQuality:
      case act::StopSounds:
        break;
      // The older Add always adds numerically, even for strings. Operands are popped top first, so
      // `bv` is the second operand.
      case act::Add: {
        if (Value* v = numberPair()) {
          const double x = v[0].asNumber(), y = v[1].asNumber();
          v[0].setNumber(x + y);
          dropTop();
          break;
        }
        Value bv = pop(), av = pop();
        const double a = num(av), b = num(bv);
        push(a + b);
        break;
      }
      case act::Subtract: {
        if (Value* v = numberPair()) {
          const double x = v[0].asNumber(), y = v[1].asNumber();
          v[0].setNumber(x - y);
          dropTop();
          break;
        }
        Value bv = pop(), av = pop();
        // The second operand is converted first.
        const double b = num(bv), a = num(av);
        push(a - b);
        break;
      }
      case act::Multiply: {
        if (Value* v = numberPair()) {
          const double x = v[0].asNumber(), y = v[1].asNumber();
          v[0].setNumber(x * y);
          dropTop();
          break;
        }
        Value bv = pop(), av = pop();
        const double a = num(av), b = num(bv);
        push(a * b);
        break;
      }
      case act::Divide: {
        Value bv = pop(), av = pop();
        // The second operand is converted first.
        const double b = num(bv), a = num(av);
        // Movies before version 5 push the text "#ERROR#" on division by zero. Later ones follow
        // IEEE rules: 1/0 gives Infinity and 0/0 gives NaN.
        if (b == 0 && act.version < 5) {
          push(u"#ERROR#");
        } else {
          push(a / b);
        }
        break;
      }
      case act::Equals: {
        Value bv = pop(), av = pop();
        // The second operand is converted first.
        const double b = num(bv), a = num(av);
        // Numeric equality: any NaN compares unequal.
        pushBool(a == b);
        break;
      }
      case act::Less: {
        Value bv = pop(), av = pop();
        const double a = num(av), b = num(bv);
        pushBool(a < b);
        break;
      }
      case act::And: {
        Value bv = pop(), av = pop();
        const bool a = truth(av), b = truth(bv);
        pushBool(a && b);
        break;
      }
      case act::Or: {
        Value bv = pop(), av = pop();
        const bool a = truth(av), b = truth(bv);
        pushBool(a || b);
        break;
      }
      case act::Not:
        // A boolean on top is flipped where it lies, without popping and pushing.
        if (!st().empty() && st().back().isBool()) {
          st().back().setBool(!st().back().asBool());
          break;
        }
        pushBool(!truth(pop()));
        break;
      case act::StringEquals: {
        Value bv = pop(), av = pop();
        // The second operand is converted first.
        const String b = str(bv), a = str(av);
        pushBool(a == b);
        break;
      }
      case act::StringLength:
      case act::MBStringLength:
        // The length counts UTF-16 code units of the converted text; both variants count the same
        // way.
        push(double(str(pop()).size()));
        break;
      // Operands from the top: count, index, then the string. The index is one-based: "hello" with
      // index 2 and count 3 gives "ell".
      case act::StringExtract:
      case act::MBStringExtract: {
        const double count = num(pop());
        const double index = num(pop());
        const String s = str(pop());
        // An index of 0, a negative index or NaN starts at the first character. A start past the
        // end gives "".
        double start = std::isnan(index) ? 0 : std::trunc(index) - 1;
        if (start < 0) start = 0;
        if (start >= double(s.size())) {
          push(String());
          break;
        }
        double n = std::isnan(count) ? 0 : std::trunc(count);
        // A negative count, or one longer than what remains, takes the rest: "hello", 2, -1 gives
        // "ello". A NaN count takes nothing.
        if (n < 0 || n > double(s.size()) - start) n = double(s.size()) - start;
        push(s.substr(size_t(start), size_t(n)));
        break;
      }
      case act::Pop:
        pop();
        break;
      case act::ToInteger: {
        // The value wraps through a 32-bit integer, so fractions truncate and large numbers wrap
        // instead of saturating.
        push(double(avm1::toInt32(num(pop()))));
        break;
      }
      case act::GetVariable: {
        const Value nameValue = pop();
        String storage;
        // The name Value stays alive in `nameValue` while the view from nameOf is in use.
        push(e.getVariable(act, nameOf(nameValue, storage)));
        break;
      }
      case act::SetVariable: {
        Value v = pop();
        const Value nameValue = pop();
        String storage;
        e.setVariable(act, nameOf(nameValue, storage), v);
        break;
      }
      case act::SetTarget2: {
        Value v = pop();
        if (Object* o = v.asObject(); o && o->asStage()) {
          // A clip is found again by its path: the first clip of that name answers.
          StageObject* clip = o->asStage();
          StageObject* t =
              clip->isRemoved() ? nullptr : e.resolveTarget(act, act.baseClip, clip->dotPath());
          setTarget(t ? t : clip);
        } else {
          // Undefined and "" return to the code's own clip; a path naming nothing targets the
          // root of its movie.
          const String path = v.isUndefined() ? String() : str(v);
          StageObject* t = path.empty() ? nullptr : e.resolveTarget(act, act.baseClip, path);
          if (!path.empty() && !t && act.baseClip) t = act.baseClip->movieRoot();
          setTarget(t);
        }
        break;
      }
      case act::StringAdd: {
        Value bv = pop(), av = pop();
        // The second operand is converted first.
        if (!bv.isString()) bv = Value(str(bv));
        if (!av.isString()) av = Value(str(av));
        // The combined length is checked before joining, as in Add2.
        e.checkLength(av.stringLength() + bv.stringLength());
        push(Value::concat(av, bv));
        break;
      }
      case act::GetProperty: {
        const double index = num(pop());
        StageObject* clip = clipFromValue(pop());
        Value out;
        // Negative fractions truncate to -0, which passes the check and becomes index 0. NaN and
        // indexes from `count` up fail it, and the push then gives undefined.
        if (clip && std::trunc(index) >= 0 && index < double(DisplayProperty::count)) {
          clip->getDisplayProperty(act, int(index), out);
        }
        push(out);
        break;
      }
      case act::SetProperty: {
        Value v = pop();
        const double index = num(pop());
        StageObject* clip = clipFromValue(pop());
        // An out-of-range property index or a missing clip sets nothing and raises no error.
        if (clip && std::trunc(index) >= 0 && index < double(DisplayProperty::count)) {
          clip->setDisplayProperty(act, int(index), v);
        }
        break;
      }
      case act::CloneSprite: {
        const double depth = num(pop());
        const String name = str(pop());
        StageObject* source = clipFromValue(pop());
        if (source && e.stage() && std::isfinite(depth)) {
          // The depth given by script is offset by 16384 before it reaches the stage. A non-finite
          // depth clones nothing.
          e.stage()->cloneSprite(source, name, int(depth) + 16384);
        }
        break;
      }
      case act::RemoveSprite: {
        StageObject* clip = clipFromValue(pop());
        if (clip && e.stage()) e.stage()->removeSprite(clip);
        break;
      }
      case act::Trace: {
        Value v = pop();
        // Undefined is always traced as the word "undefined", whatever the movie version's string
        // conversion gives.
        e.trace(v.isUndefined() ? String(u"undefined") : str(v));
        break;
      }
      case act::StartDrag: {
        StageObject* clip = clipFromValue(pop());
        // Operands from the top: the target, the lock flag and the constrain flag. When the
        // constrain flag is true, four bound values follow; they are popped and not used.
        const bool lock = e.toBool(act, pop());
        if (e.toBool(act, pop())) {
          for (int i = 0; i < 4; ++i) pop();
        }
        if (clip && e.stage()) e.stage()->startDrag(clip, lock);
        break;
      }
      case act::EndDrag:
        if (e.stage()) e.stage()->stopDrag();
        break;
      case act::StringLess: {
        Value bv = pop(), av = pop();
        // The second operand is converted first.
        const String b = str(bv), a = str(av);
        pushBool(a < b);
        break;
      }
      case act::StringGreater: {
        Value bv = pop(), av = pop();
        const String a = str(av), b = str(bv);
        pushBool(a > b);
        break;
      }
      case act::Throw:
        // Unwinds as a C++ exception to the nearest doTry, or out of execute when no try encloses
        // it.
        throw ScriptThrow{pop()};
      case act::CastOp: {
        Value obj = pop();
        Value ctor = pop();
        // The object is popped first, then the constructor; a failed cast pushes null, not false.
        push(e.instanceOf(act, obj, ctor.asObject()) ? obj : Value::null());
        break;
      }
      case act::ImplementsOp: {
        Value ctor = pop();
        std::vector<Value> ifaces = popArgs();
        if (Object* c = ctor.asObject()) {
          // The interface list replaces any earlier one on the prototype and is stored as a
          // non-enumerable array.
          if (Object* proto = e.getMember(act, c, u"prototype").asObject()) {
            proto->defineOwn(u"__implements__",
                             Value(static_cast<Object*>(e.makeArray(std::move(ifaces)))),
                             attr::DontEnum);
          }
        }
        break;
      }
      case act::FSCommand2: {
        std::vector<Value> args = popArgs();
        // args[0] is the command. The others are converted and joined with commas: ["save", 1, 2]
        // gives fsCommand("save", "1,2").
        if (!args.empty()) {
          String rest;
          for (size_t i = 1; i < args.size(); ++i) {
            if (i > 1) rest += u",";
            rest += str(args[i]);
          }
          e.host().fsCommand(str(args[0]), rest);
        }
        break;
      }
      case act::RandomNumber: {
        const double max = num(pop());
        // The 64-bit state takes one multiply-and-add step. Its top 53 bits divided by 2^53 give r
        // in [0, 1).
        e.randomState = e.randomState * 6364136223846793005ull + 1442695040888963407ull;
        const double r = double(e.randomState >> 11) / 9007199254740992.0;
        // Gives 0 to floor(max) - 1: a max of 10 yields 0 to 9. A max of zero or less, or NaN,
        // gives 0.
        push(max > 0 ? std::floor(r * std::floor(max)) : 0.0);
        break;
      }
      case act::CharToAscii:
      case act::MBCharToAscii: {
        const String s = str(pop());
        // The first UTF-16 code unit; an empty string gives 0.
        push(s.empty() ? 0.0 : double(s[0]));
        break;
      }
      case act::AsciiToChar:
      case act::MBAsciiToChar: {
        const uint16_t c = toUint16(num(pop()));
        // Code 0 gives the empty string, not a one-character string holding a zero.
        push(c ? Value(String(1, char16_t(c))) : Value(String()));
        break;
      }
      case act::GetTime:
        push(std::floor(e.host().timerMilliseconds()));
        break;
      case act::Delete: {
        // The name is popped first, then the object; a non-object deletes through a null object
        // pointer.
        const String name = str(pop());
        Value obj = pop();
        pushBool(e.deleteMember(act, obj.asObject(), name));
        break;
      }
      case act::Delete2: {
        const String name = str(pop());
        bool done = false;
        // A name with '.' or ':' after its first character is a path: "a.b.c" resolves "a.b" and
        // deletes "c". A missing path pushes false.
        const size_t split = name.find_last_of(u".:");
        if (split != String::npos && split > 0) {
          bool found;
          Object* o = e.resolvePath(act, targetClip(), StringView(name).substr(0, split), found);
          pushBool(found && e.deleteMember(act, o, StringView(name).substr(split + 1)));
          break;
        }
        // A plain name is deleted from the first scope object that has it, whether as its own or
        // through a prototype. The search stops there even if that delete fails.
        for (Scope* s = act.scope; s; s = s->parent) {
          if (e.hasProperty(act, s->object, name)) {
            done = e.deleteMember(act, s->object, name);
            break;
          }
        }
        pushBool(done);
        break;
      }
      case act::DefineLocal: {
        Value v = pop();
        const Value nameValue = pop();
        String storage;
        defineLocal(nameOf(nameValue, storage), v);
        break;
      }
      case act::DefineLocal2: {
        const Value nameValue = pop();
        String storage;
        const StringView name = nameOf(nameValue, storage);
        // Only the nearest local or timeline scope is declared in; `with` scopes are passed over.
        for (Scope* s = act.scope; s; s = s->parent) {
          if (s->kind == Scope::Kind::local || s->kind == Scope::Kind::target) {
            Object* o = s->kind == Scope::Kind::local ? e.localsObject(s) : s->object;
            // A name the object or its prototypes already have is left alone.
            if (!e.hasProperty(act, o, name)) e.setMember(act, o, name, Value());
            break;
          }
        }
        break;
      }
      case act::CallFunction: {
        const Value nameValue = pop();
        String storage;
        const StringView name = nameOf(nameValue, storage);
        ArgList args(popCount());
        popArgs(args);
        Value f = e.getVariable(act, name);
        StageObject* t = targetClip();
        // The function is looked up by name through the scope chain; `this` is the current target
        // clip, or undefined when there is none.
        push(e.call(act, f, t ? Value(static_cast<Object*>(t)) : Value(), args));
        break;
      }
      case act::Return:
        act.returnValue = pop();
        // The value travels up through nested runs: doTry and With both return at once on
        // `returned`.
        return Flow::returned;
      case act::Modulo: {
        if (Value* v = numberPair()) {
          // For example, 7 % -2 on the stack becomes 1 where it lies.
          v[0].setNumber(remainder(v[0].asNumber(), v[1].asNumber()));
          dropTop();
          break;
        }
        Value bv = pop(), av = pop();
        const double a = num(av), b = num(bv);
        push(remainder(a, b));
        break;
      }
      case act::NewObject: {
        const Value nameValue = pop();
        String storage;
        const StringView name = nameOf(nameValue, storage);
        ArgList args(popCount());
        popArgs(args);
        // The constructor is found by name through the scope chain, like CallFunction's function.
        Value ctor = e.getVariable(act, name);
        push(e.construct(act, ctor, args));
        break;
      }
      case act::InitArray: {
        // A count larger than the stack makes no array.
        const double n = num(pop());
        // NaN and negative counts make no array either. In those cases, and when the count exceeds
        // the stack, the values stay on the stack and undefined is pushed.
        if (!(n >= 0) || n > double(st().size())) {
          push(Value());
          break;
        }
        std::vector<Value> items(static_cast<size_t>(n));
        // The first value popped becomes element 0, so the value pushed last is the first element.
        for (auto& v : items) v = pop();
        push(static_cast<Object*>(e.makeArray(std::move(items))));
        break;
      }
      case act::InitObject: {
        const size_t n = popCount();
        std::vector<std::pair<String, Value>> pairs;
        pairs.reserve(n);
        for (size_t i = 0; i < n; ++i) {
          // Each pair is popped value first, then name. Pairs are set in pop order, so with a
          // repeated name the pair pushed earliest is set last and wins.
          Value v = pop();
          pairs.emplace_back(str(pop()), std::move(v));
        }
        Object* o = e.makeObject();
        for (auto& [name, value] : pairs) e.setMember(act, o, name, value);
        push(o);
        break;
      }
      case act::TypeOf:
        push(e.typeOf(pop()));
        break;
      case act::TargetPath: {
        Value v = pop();
        StageObject* s = v.asObject() ? v.asObject()->asStage() : nullptr;
        push(s ? Value(s->dotPath()) : Value());
        break;
      }
      case act::Enumerate:
      case act::Enumerate2: {
        Value v = pop();
        // Enumerate takes a variable name and Enumerate2 an object. Without an object only the
        // null marker is pushed.
        Object* o = code == act::Enumerate ? e.getVariable(act, str(v)).asObject() : v.asObject();
        // Null marks the end of the names: script pops names until it finds the null.
        push(Value::null());
        if (o) {
          std::vector<String> names = e.enumerate(act, o);
          // The names are pushed in reverse, so the first name the engine lists ends up on top.
          for (auto it = names.rbegin(); it != names.rend(); ++it) push(*it);
        }
        break;
      }
      case act::Add2: {
        if (Value* v = numberPair()) {
          v[0].setNumber(v[0].asNumber() + v[1].asNumber());
          dropTop();
          break;
        }
        if (const size_t n = st().size();
            n >= 2 && !st()[n - 1].isObject() && !st()[n - 2].isObject()) {
          // Two primitives (text, mostly) are added where they lie; a result that may pass the
          // length limit takes the general path, which pops the operands before it stops the
          // script.
          Value* v = &st()[n - 2];
          // An upper bound on the result length, counting 32 code units for each non-string
          // operand. Two strings of 10 and 20 code units give 30, which is then compared with the
          // limit.
          const size_t most = (v[0].isString() ? v[0].stringLength() : 32) +
                              (v[1].isString() ? v[1].stringLength() : 32);
          if (most <= e.limits().maxStringLength) {
            Value r = addPrimitives(v[0], v[1]);
            v[0] = std::move(r);
            dropTop();
            break;
          }
        }
        Value b = pop(), a = pop();
        push(add2(a, b));
        break;
      }
      case act::Less2: {
        if (Value* v = numberPair()) {
          const double x = v[0].asNumber(), y = v[1].asNumber();
          if (std::isnan(x) || std::isnan(y)) {
            // NaN on either side writes undefined over the first operand, as less2 does.
            v[0] = Value();
          } else {
            v[0].setBool(x < y);
          }
          dropTop();
          break;
        }
        Value b = pop(), a = pop();
        push(less2(a, b));
        break;
      }
      case act::Greater: {
        if (Value* v = numberPair()) {
          const double x = v[0].asNumber(), y = v[1].asNumber();
          if (std::isnan(x) || std::isnan(y)) {
            v[0] = Value();
          } else {
            // `a > b` is computed as `b < a` with the same NaN rule.
            v[0].setBool(y < x);
          }
          dropTop();
          break;
        }
        Value b = pop(), a = pop();
        // The operands are swapped, so the second is converted to a primitive before the first
        // here.
        push(less2(b, a));
        break;
      }
      case act::Equals2: {
        Value b = pop(), a = pop();
        pushBool(equals2(a, b));
        break;
      }
      case act::StrictEquals: {
        Value b = pop(), a = pop();
        pushBool(strictEquals(a, b));
        break;
      }
      case act::ToNumber:
        push(num(pop()));
        break;
      case act::ToString:
        push(str(pop()));
        break;
      case act::PushDuplicate: {
        // Duplicating an empty stack pushes undefined.
        Value v = st().empty() ? Value() : st().back();
        push(v);
        break;
      }
      case act::StackSwap: {
        // Pops the top into `a` and the next into `b`, then pushes `a` first and `b` second, so
        // `b` ends on top.
        Value a = pop(), b = pop();
        push(a);
        push(b);
        break;
      }
      case act::GetMember: {
        Value name = pop();
        Value obj = pop();
        String storage;
        push(e.getMember(act, obj, nameOf(name, storage)));
        break;
      }
      case act::SetMember: {
        Value v = pop();
        Value name = pop();
        Value obj = pop();
        String storage;
        e.setMember(act, obj, nameOf(name, storage), v);
        break;
      }
      case act::Increment:
        // A number on top is changed in place; anything else is converted first and replaced with
        // the result.
        if (!st().empty() && st().back().isNumber()) {
          st().back().setNumber(st().back().asNumber() + 1);
          break;
        }
        push(num(pop()) + 1);
        break;
      case act::Decrement:
        if (!st().empty() && st().back().isNumber()) {
          st().back().setNumber(st().back().asNumber() - 1);
          break;
        }
        push(num(pop()) - 1);
        break;
      case act::CallMethod:
        doCallMethod(false);
        break;
      case act::NewMethod:
        doCallMethod(true);
        break;
      case act::InstanceOf: {
        Value ctor = pop();
        Value obj = pop();
        pushBool(e.instanceOf(act, obj, ctor.asObject()));
        break;
      }
      case act::BitAnd: {
        // The fast path needs both operands already inside the int32 range; other numbers wrap
        // through int32().
        if (Value* v = numberPair(); v && isInt32(v[0].asNumber()) && isInt32(v[1].asNumber())) {
          v[0].setNumber(double(int32_t(v[0].asNumber()) & int32_t(v[1].asNumber())));
          dropTop();
          break;
        }
        Value bv = pop(), av = pop();
        const int32_t a = int32(av), b = int32(bv);
        push(double(a & b));
        break;
      }
      case act::BitOr: {
        if (Value* v = numberPair(); v && isInt32(v[0].asNumber()) && isInt32(v[1].asNumber())) {
          v[0].setNumber(double(int32_t(v[0].asNumber()) | int32_t(v[1].asNumber())));
          dropTop();
          break;
        }
        Value bv = pop(), av = pop();
        const int32_t a = int32(av), b = int32(bv);
        push(double(a | b));
        break;
      }
      case act::BitXor: {
        if (Value* v = numberPair(); v && isInt32(v[0].asNumber()) && isInt32(v[1].asNumber())) {
          v[0].setNumber(double(int32_t(v[0].asNumber()) ^ int32_t(v[1].asNumber())));
          dropTop();
          break;
        }
        Value bv = pop(), av = pop();
        const int32_t a = int32(av), b = int32(bv);
        push(double(a ^ b));
        break;
      }
      case act::BitLShift: {
        Value bv = pop(), av = pop();
        const int32_t a = int32(av), b = int32(bv);
        // The shift count uses its low five bits: 1 << 33 gives 2. The value is shifted as
        // unsigned so bits past bit 31 are dropped instead of overflowing a signed integer.
        push(double(int32_t(uint32_t(a) << (b & 31))));
        break;
      }
      case act::BitRShift: {
        Value bv = pop(), av = pop();
        const int32_t a = int32(av), b = int32(bv);
        // A signed shift keeps the sign: -8 >> 1 gives -4.
        push(double(a >> (b & 31)));
        break;
      }
      case act::BitURShift: {
        Value bv = pop(), av = pop();
        const uint32_t a = uint32_t(int32(av));
        const int32_t b = int32(bv);
        // Movies before version 9 read the result back as a signed 32-bit integer.
        const uint32_t r = a >> (b & 31);
        // -1 >>> 0 gives 4294967295 in version 9 and later, and -1 in earlier movies.
        push(act.version < 9 ? double(int32_t(r)) : double(r));
        break;
      }
      case act::Extends: {
        Value superclass = pop();
        Value subclass = pop();
        Object* sub = subclass.asObject();
        Object* sup = superclass.asObject();
        if (sub && sup) {
          Value superProto = e.getMember(act, sup, u"prototype");
          // The new prototype inherits from the superclass's prototype. The superclass constructor
          // is not run; `__constructor__` records it for `super()` calls (see
          // SuperObject::construct).
          Object* proto = e.heap().make<Object>(superProto.asObject());
          proto->defineOwn(u"__constructor__", superclass, attr::DontEnum);
          e.setMember(act, sub, u"prototype", Value(proto));
        }
        break;
      }
      case act::GotoFrame: {
        FieldReader r = fields();
        uint16_t frame = 0;
        r.u16(frame);
        // The field is used as the frame index as-is and does not start playback.
        if (auto* c = targetClip()) c->gotoFrame(frame, false);
        break;
      }
      case act::GetURL: {
        FieldReader r = fields();
        String url, target;
        r.str(url);
        r.str(target);
        doGetUrl(url, target, 0, false, false);
        break;
      }
      case act::StoreRegister: {
        FieldReader r = fields();
        uint8_t reg = 0;
        r.u8(reg);
        // Copies the top value without popping it. A register that act.reg does not provide (it
        // returns null) is ignored, as is an empty stack, which would store undefined.
        if (Value* rv = act.reg(reg)) *rv = st().empty() ? Value() : st().back();
        break;
      }
      case act::ConstantPool: {
        FieldReader r = fields();
        uint16_t count = 0;
        r.u16(count);
        auto pool = std::make_shared<std::vector<Value>>();
        for (uint16_t i = 0; i < count; ++i) {
          String s;
          // A string without a terminator ends the pool early; the strings read so far are kept,
          // and later indexes push undefined.
          if (!r.str(s)) break;
          pool->push_back(Value(std::move(s)));
        }
        // The new pool replaces the activation's pool for the rest of this code and for later Push
        // actions.
        act.pool = pool;
        break;
      }
      case act::WaitForFrame:
      case act::WaitForFrame2:
        // Every frame of a movie is loaded before it plays.
        if (code == act::WaitForFrame2) pop();
        break;
      case act::SetTarget: {
        FieldReader r = fields();
        String name;
        r.str(name);
        if (name.empty()) {
          // An empty name returns to the code's own clip. An unresolved name falls back to the
          // root of that clip's movie.
          setTarget(nullptr);
        } else {
          StageObject* t = e.resolveTarget(act, targetClip(), name);
          setTarget(t ? t : (act.baseClip ? act.baseClip->movieRoot() : nullptr));
        }
        break;
      }
      case act::GoToLabel: {
        FieldReader r = fields();
        String label;
        r.str(label);
        if (auto* c = targetClip()) c->gotoLabel(label, false);
        break;
      }
      case act::DefineFunction2:
      case act::DefineFunction: {
        FieldReader r = fields();
        // `next` is both the body start and the output, so after the body is read the run
        // continues past it.
        defineFunction(r, next, code == act::DefineFunction2, next);
        break;
      }
      case act::Try: {
        FieldReader r = fields();
        size_t after = next;
        // On `jumped`, `after` holds a target outside the try block. When that target is also
        // outside this run's range, the loop ends and the run returns jumped.
        const Flow f = doTry(r, next, after);
        if (f == Flow::returned) return f;
        next = after;
        break;
      }
      case act::With: {
        FieldReader r = fields();
        uint16_t blockSize = 0;
        r.u16(blockSize);
        Value v = pop();
        // The block is clamped to this run's end, not only to the movie's bytes.
        const size_t blockEnd = std::min(end, next + blockSize);
        // Undefined, null, or a value toObject cannot convert skips the block entirely.
        if (Object* o = v.isNullish() ? nullptr : e.toObject(act, v)) {
          Nesting nesting(e);
          Scope* saved = act.scope;
          act.scope = e.heap().make<Scope>(saved, o, Scope::Kind::with);
          size_t inner = next;
          Flow f;
          try {
            f = run(next, blockEnd, inner);
          } catch (...) {
            // The scope is restored on every exit, including throws, so the `with` object never
            // leaks into later code.
            act.scope = saved;
            throw;
          }
          act.scope = saved;
          if (f == Flow::returned) return f;
          next = f == Flow::jumped ? inner : blockEnd;
        } else {
          next = blockEnd;
        }
        break;
      }
      case act::Push: {
        FieldReader r = fields();
        // Reads typed values until the record ends. A truncated value still pushes its zeroed
        // default before the loop stops: type 7 with two bytes left pushes 0.
        while (!r.atEnd() && r.ok()) {
          uint8_t type = 0;
          r.u8(type);
          // Registers and constants first: most pushed values are one of them.
          if (type == 4) {
            uint8_t reg = 0;
            r.u8(reg);
            if (Value* rv = act.reg(reg)) {
              push(*rv);
            } else {
              // A register act.reg does not provide pushes undefined.
              push();
            }
            continue;
          }
          if (type == 8) {
            uint8_t i = 0;
            r.u8(i);
            // Type 8 takes a one-byte constant index and type 9 a two-byte one. An index past the
            // pool pushes undefined.
            if (const std::vector<Value>* pool = act.constants(); pool && i < pool->size()) {
              push((*pool)[i]);
            } else {
              push();
            }
            continue;
          }
          switch (type) {
            case 0: {
              String s;
              r.str(s);
              push(std::move(s));
              break;
            }
            case 1: {
              uint32_t bits = 0;
              r.u32(bits);
              float f;
              std::memcpy(&f, &bits, 4);
              // Type 1 is a 32-bit float, pushed as a double.
              push(double(f));
              break;
            }
            case 2:
              push(Value::null());
              break;
            case 3:
              push(Value());
              break;
            case 5: {
              uint8_t b = 0;
              r.u8(b);
              push(b != 0);
              break;
            }
            case 6: {
              uint32_t hi = 0, lo = 0;
              r.u32(hi);
              r.u32(lo);
              // Type 6 stores the high 32-bit word first, each word little-endian.
              const uint64_t bits = (uint64_t(hi) << 32) | lo;
              double d;
              std::memcpy(&d, &bits, 8);
              push(d);
              break;
            }
            case 7: {
              uint32_t v = 0;
              r.u32(v);
              // Type 7 is a signed 32-bit integer.
              push(double(int32_t(v)));
              break;
            }
            case 9: {
              uint16_t i = 0;
              r.u16(i);
              if (const std::vector<Value>* pool = act.constants(); pool && i < pool->size()) {
                push((*pool)[i]);
              } else {
                push(Value());
              }
              break;
            }
            default:
              // Values after an unknown type code in the record are not pushed.
              r.u8(type);  // unknown type: stop reading this record
              goto pushDone;
          }
        }
      pushDone:
        break;
      }
      case act::Jump: {
        FieldReader r = fields();
        uint16_t off = 0;
        r.u16(off);
        // Backward jumps are taken once per loop iteration, so loops release what earlier actions
        // popped without waiting for the periodic release.
        if (int16_t(off) < 0) releaseHeld();
        // The offset is signed and relative to the next record: with next = 200 and an offset
        // field of 0xFFF6 (-10), control goes to 190.
        next = size_t(int64_t(next) + int16_t(off));
        // A target outside this range ends the run so an outer run can continue there; a target
        // exactly at `end` counts as finishing.
        if (next < begin || next >= end) {
          pc = next;
          return next == end ? Flow::done : Flow::jumped;
        }
        break;
      }
      case act::GetURL2: {
        FieldReader r = fields();
        uint8_t flags = 0;
        r.u8(flags);
        // The target is on top, so it is popped before the URL.
        const String target = str(pop());
        const String url = str(pop());
        // The low two flag bits give the method; bit 0x80 loads variables and bit 0x40 loads into
        // a target.
        doGetUrl(url, target, flags & 3, flags & 0x80, flags & 0x40);
        break;
      }
      case act::If: {
        FieldReader r = fields();
        uint16_t off = 0;
        r.u16(off);
        // The condition is always popped; the jump is taken only when it is true, with the same
        // rules as Jump.
        if (truth(pop())) {
          if (int16_t(off) < 0) releaseHeld();
          next = size_t(int64_t(next) + int16_t(off));
          if (next < begin || next >= end) {
            pc = next;
            return next == end ? Flow::done : Flow::jumped;
          }
        }
        break;
      }
      case act::Call:
        callFrame(pop());
        break;
      case act::GotoFrame2: {
        FieldReader r = fields();
        uint8_t flags = 0;
        uint16_t bias = 0;
        r.u8(flags);
        // Bit 0 starts playback after the jump; bit 1 says a 16-bit frame bias follows.
        if (flags & 2) r.u16(bias);
        gotoFrame2(pop(), flags & 1, bias);
        break;
      }
      default:
        break;
    }
    // Every action that did not return or leave its range continues at the next record.
    pc = next;
    if (periodic) [[unlikely]] {
      // Held objects are released before collecting, so objects popped by finished actions can be
      // freed in this collection.
      releaseHeld();
      e.maybeCollect();
    }
  }
  // After the loop `pc` is outside the range, and only `pc == end` counts as a normal finish.
  if (pc == end || pc < begin || pc > end) {
    return pc == end ? Flow::done : Flow::jumped;
  }
  return Flow::done;
}

}  // namespace

String decodeMovieString(std::string_view bytes, int version) {
  // Version 6 and later decode as UTF-8, earlier versions as Latin-1.
  if (version >= 6) return fromUtf8(bytes);
  return fromLatin1(bytes);
}

void Engine::execute(Activation& act, const MovieBytes& bytes, size_t start, size_t length) {
  // Missing bytes, or a start past the end, run nothing; a length past the bytes is clamped.
  if (!bytes || start > bytes->size()) return;
  const size_t end = std::min(bytes->size(), start + length);
  Activation* saved = current;
  // Links this activation to the one that was running, and makes it current for the duration of
  // the run.
  act.caller = saved;
  current = &act;
  // Restores the previous activation and the held roots on every exit, including script throws and
  // aborts.
  struct Restore {
    Engine& e;
    Activation* saved;
    size_t held;
    ~Restore() {
      e.current = saved;
      if (e.held.size() > held) e.held.resize(held);
    }
  } restore{*this, saved, held.size()};
  Interp interp(*this, act, bytes);
  size_t pc = start;
  // The run's Flow is not used: a return, a jump out of range and a normal finish all end
  // execution the same way.
  interp.run(start, end, pc);
}

Value Engine::callScript(Activation& caller, FunctionObject* f, const Value& thisValue,
                         std::span<const Value> args, Object* superProto) {
  const FunctionCode& code = *f->code;
  // Calls beyond maxCallDepth stop the movie's scripts before any activation is built.
  if (callDepth >= limits_.maxCallDepth) {
    abortScripts(
        u"256 levels of recursion were exceeded in one action list; scripts of this "
        u"movie were stopped.");
  }
  Activation act(*this, code.version);
  act.isFunction = true;
  act.callee = f;
  act.code = &code;
  act.depth = caller.depth + 1;
  // The function's own clip comes first; a function with none runs on the caller's current target.
  StageObject* base = f->baseClip ? f->baseClip->asStage() : nullptr;
  act.baseClip = base ? base : caller.target;
  act.target = act.baseClip;
  // A function called without an object runs with its timeline's clip as `this`.
  act.thisValue =
      thisValue.isNullish() && act.baseClip ? Value(static_cast<Object*>(act.baseClip)) : thisValue;
  act.superProto = superProto;
  Scope* outer = f->scope;
  // For movies before version 6 the function's closure scope is not used: the chain becomes
  // global, then the target, then locals. A clip passed as `this` becomes the target.
  if (code.version < 6) {
    // Functions of version 5 movies close over nothing: they see their locals, the clip they
    // are called on (or their own timeline's) and the globals.
    Object* self = act.thisValue.asObject();
    if (StageObject* clip = self ? self->asStage() : nullptr) act.target = clip;
    outer = heap_.make<Scope>(nullptr, global, Scope::Kind::global);
    if (act.target) outer = heap_.make<Scope>(outer, act.target, Scope::Kind::target);
  }
  // The locals object is made when the function first stores a variable by name (or defines a
  // function that closes over it): functions that keep everything in registers need none.
  Scope* localScope = heap_.make<Scope>(outer, nullptr, Scope::Kind::local);
  act.scope = localScope;
  auto locals = [&] { return localsObject(localScope); };

  // A function that neither preloads nor sees `arguments` gets none.
  const bool noArguments = code.isFunction2 && (code.flags & 0x0008) && !(code.flags & 0x0004);
  ArrayObject* arguments = nullptr;
  if (!noArguments) {
    arguments = makeArray(std::vector<Value>(args.begin(), args.end()));
    arguments->defineOwn(u"callee", Value(static_cast<Object*>(f)), attr::DontEnum);
    arguments->defineOwn(u"caller",
                         caller.callee ? Value(static_cast<Object*>(caller.callee)) : Value::null(),
                         attr::DontEnum);
  }
  act.arguments = arguments;
  Object* superObject = nullptr;
  // `super` is made at most once per call, and only if a register or a local needs it.
  auto makeSuper = [&]() -> Object* {
    if (!superObject) superObject = heap_.make<SuperObject>(thisValue, superProto);
    return superObject;
  };

  // Set for every call; the non-DefineFunction2 branch below leaves this activation without
  // registers of its own.
  act.outerRegisters = &caller;
  if (code.isFunction2) {
    act.registers.assign(code.registerCount);
    size_t r = 1;
    // Preloads fill registers from 1 in a fixed order: this, arguments, super, root, parent,
    // global. For example, flags 0x0001 | 0x0004 | 0x0100 put `this` in r1, `arguments` in r2 and
    // the global object in r3. A register past the count is skipped, but it still takes its place
    // in the order.
    auto preload = [&](const Value& v) {
      if (r < act.registers.size()) act.registers[r] = v;
      ++r;
    };
    // `this` and `super` both preloaded and suppressed keep their register, empty.
    if (code.flags & 0x0001) preload(code.flags & 0x0002 ? Value() : thisValue);
    if (code.flags & 0x0004) preload(Value(static_cast<Object*>(arguments)));
    if (code.flags & 0x0010) preload(code.flags & 0x0020 ? Value() : Value(makeSuper()));
    if (code.flags & 0x0040) {
      preload(act.baseClip ? Value(static_cast<Object*>(act.baseClip->movieRoot())) : Value());
    }
    if (code.flags & 0x0080) {
      // A clip without a parent takes no register: the next preloaded value moves up.
      StageObject* p = act.baseClip ? act.baseClip->parentClip() : nullptr;
      // With 0x0080 set and no parent clip, no register is used, so the global object lands where
      // the parent would have gone.
      if (p) preload(Value(static_cast<Object*>(p)));
    }
    if (code.flags & 0x0100) preload(Value(global));
    // `arguments` becomes a local only when it is neither preloaded nor suppressed; `super` below
    // follows the same rule.
    if (!(code.flags & 0x0008) && !(code.flags & 0x0004)) {
      locals()->defineOwn(u"arguments", Value(static_cast<Object*>(arguments)));
    }
    if (!(code.flags & 0x0020) && !(code.flags & 0x0010) && superProto) {
      locals()->defineOwn(u"super", Value(makeSuper()));
    }
    // With `this` preloaded or suppressed, the name `this` means the timeline's clip (nothing
    // in version 5 movies).
    if (code.flags & 0x0003) {
      // After this, `thisValue` is no longer the object the call was made on.
      act.thisValue =
          act.baseClip && code.version >= 6 ? Value(static_cast<Object*>(act.baseClip)) : Value();
    }
  } else {
    // Functions of the first kind use their caller's registers.
    act.registers.clear();
    locals()->defineOwn(u"arguments", Value(static_cast<Object*>(arguments)));
    if (superProto) locals()->defineOwn(u"super", Value(makeSuper()));
  }
  // Missing arguments are undefined, and extra ones appear only in `arguments`. A DefineFunction2
  // parameter with a nonzero register goes to that register and is dropped when the register is
  // out of range. All other parameters become locals by name.
  for (size_t i = 0; i < code.params.size(); ++i) {
    const Value v = i < args.size() ? args[i] : Value();
    const auto& p = code.params[i];
    if (code.isFunction2 && p.reg != 0) {
      if (p.reg < act.registers.size()) act.registers[p.reg] = v;
    } else {
      locals()->defineOwn(p.name, v);
    }
  }
  // The depth is raised only once the setup is done, and Leave lowers it on every exit, including
  // throws.
  ++callDepth;
  struct Leave {
    Engine& e;
    ~Leave() { --e.callDepth; }
  } leave{*this};
  execute(act, code.bytes, code.start, code.length);
  // A function that ends without Return gives whatever returnValue holds, which is never set in
  // that case.
  return act.returnValue;
}

Value SuperObject::construct(Activation& act, std::span<const Value> args) {
  Engine& e = act.engine;
  // The superclass constructor is the one that Extends stored on `from`; with no `from`, an
  // undefined constructor is called.
  Value ctor = from ? e.getMember(act, from, u"__constructor__") : Value();
  Object* cf = ctor.asObject();
  if (cf && cf->isFunction() && static_cast<FunctionObject*>(cf)->code) {
    // `super` inside that constructor starts one prototype higher, so nested `super()` calls climb
    // the chain one level at a time.
    return e.callScript(act, static_cast<FunctionObject*>(cf), thisValue, args, from->proto());
  }
  return e.call(act, ctor, thisValue, args);
}

Value SuperObject::get(Activation& act, StringView name) {
  Value out;
  // The lookup starts above `from`, and the original `this` object is passed along with the name;
  // a name found nowhere gives undefined.
  Object* start = from ? from->proto() : nullptr;
  if (start && act.engine.getMemberFrom(act, start, name, out, thisValue.asObject())) return out;
  return Value();
}

}  // namespace nxr::avm1
