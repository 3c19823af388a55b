// flash.external.ExternalInterface and the texts the control exchanges with its container.
#include "external_interface.h"

#include "builtins.h"

namespace nxr::avm1 {

namespace {

// Nesting of elements read from a container and of values written to it.
constexpr int kMaxNesting = 64;

// The four white-space characters skipped between tags and around attributes.
bool isSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Units allowed in element and attribute names: ASCII letters, digits, '_', '-', ':', '.' and any
// unit above 0x7F, so non-ASCII names pass whole; nothing checks what a name starts with.
bool isNameChar(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == ':' || c == '.' || c > 0x7F;
}

// Appends a code point as UTF-16. For example, 0x1F600 becomes 0xF600 after subtracting 0x10000,
// then the pair 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200). Values below 0x10000 go out as
// one unit; the only caller keeps cp at or below 0x10FFFF.
void appendCodePoint(String& out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += char16_t(0xD800 + (cp >> 10));
    out += char16_t(0xDC00 + (cp & 0x3FF));
  } else {
    out += char16_t(cp);
  }
}

// Entities of a text or attribute; an '&' that starts none is kept as it is (containers that
// leave a bare ampersand in a reply still get it through).
String decodeEntities(StringView s) {
  String out;
  out.reserve(s.size());
  static const struct {
    const char16_t* name;
    char16_t c;
  } named[] = {{u"lt", '<'}, {u"gt", '>'}, {u"amp", '&'}, {u"quot", '"'}, {u"apos", '\''}};
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    // A reference runs to the next ';'. If that is more than 10 units on (as in "a & b; c"), or
    // missing, the '&' is copied as text and the scan goes on after it.
    const size_t semi = s.find(';', i);
    if (semi == StringView::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    // The text between '&' and ';', e.g. "amp" for "&amp;".
    const StringView entity = s.substr(i + 1, semi - i - 1);
    bool done = false;
    // The names are distinct, so at most one matches.
    for (const auto& n : named) {
      if (entity == n.name) {
        out += n.c;
        done = true;
      }
    }
    // Numeric references, decimal "&#65;" or hex "&#x41;", both giving 'A'.
    if (!done && entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x' || entity[1] == 'X';
      uint32_t cp = 0;
      // At least one digit must follow "#" or "#x", so "&#x;" stays literal.
      bool ok = entity.size() > (hex ? 2u : 1u);
      for (size_t k = hex ? 2 : 1; k < entity.size() && ok; ++k) {
        const char16_t c = entity[k];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
          digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
          digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
          digit = c - 'A' + 10;
        } else {
          ok = false;
          break;
        }
        // Example: "&#x41;" accumulates 4 then 4*16+1 = 65. Once cp passes 0x10FFFF, ok turns
        // false and the loop condition stops it, so cp cannot grow further.
        cp = cp * (hex ? 16 : 10) + digit;
        if (cp > 0x10FFFF) ok = false;
      }
      if (ok) {
        appendCodePoint(out, cp);
        done = true;
      }
    }
    // On success i jumps to the ';' and the loop's ++i resumes after it. Otherwise only the '&' is
    // copied, and the rest of the reference is read again as plain text.
    if (done) {
      i = semi;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Recursive-descent reader over a view; pos_ is the one cursor every step advances. It knows
// elements, attributes and text only, with no comments, declarations or CDATA. The viewed text
// must outlive the reader.
class XmlReader {
 public:
  explicit XmlReader(StringView s) : s_(s) {}

  // Exactly one element with only white space around it; any trailing text makes it fail.
  bool document(ExternalNode& out) {
    skipSpace();
    if (!element(out, 0)) return false;
    skipSpace();
    return pos_ == s_.size();
  }

 private:
  void skipSpace() {
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
  }
  // Takes the longest run of name units. It fails on an empty run, so "< a>" is rejected.
  bool name(String& out) {
    const size_t start = pos_;
    while (pos_ < s_.size() && isNameChar(s_[pos_])) ++pos_;
    out = String(s_.substr(start, pos_ - start));
    return !out.empty();
  }
  // The root is depth 0, so depths 0 through kMaxNesting are accepted. On failure the node may
  // hold what was read so far.
  bool element(ExternalNode& node, int depth) {
    if (depth > kMaxNesting || pos_ >= s_.size() || s_[pos_] != '<') return false;
    ++pos_;
    if (!name(node.name)) return false;
    for (;;) {
      skipSpace();
      if (pos_ >= s_.size()) return false;
      // "/" must be directly followed by ">": a self-closing element keeps empty text and no
      // children.
      if (s_[pos_] == '/') {
        if (pos_ + 1 >= s_.size() || s_[pos_ + 1] != '>') return false;
        pos_ += 2;
        return true;
      }
      if (s_[pos_] == '>') {
        ++pos_;
        break;
      }
      // An attribute value runs to the next matching quote, so it may hold the other quote
      // character. Duplicate keys are all kept, and attribute() returns the first.
      String key;
      if (!name(key)) return false;
      skipSpace();
      if (pos_ >= s_.size() || s_[pos_] != '=') return false;
      ++pos_;
      skipSpace();
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return false;
      const char16_t quote = s_[pos_++];
      const size_t end = s_.find(quote, pos_);
      if (end == StringView::npos) return false;
      node.attributes.emplace_back(std::move(key), decodeEntities(s_.substr(pos_, end - pos_)));
      pos_ = end + 1;
    }
    // Content: text and child elements up to the closing tag.
    String raw;
    // Text runs between children are concatenated and decoded once at the closing tag, so
    // "<a>x<b/>y</a>" gives the text "xy".
    for (;;) {
      const size_t lt = s_.find('<', pos_);
      // No '<' left means the element is never closed.
      if (lt == StringView::npos) return false;
      raw += s_.substr(pos_, lt - pos_);
      pos_ = lt;
      // The closing name must equal the opening one exactly; white space is allowed before its
      // '>'.
      if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        pos_ += 2;
        String closing;
        if (!name(closing) || closing != node.name) return false;
        skipSpace();
        if (pos_ >= s_.size() || s_[pos_] != '>') return false;
        ++pos_;
        node.text = decodeEntities(raw);
        return true;
      }
      ExternalNode child;
      if (!element(child, depth + 1)) return false;
      node.children.push_back(std::move(child));
    }
  }

  StringView s_;
  size_t pos_ = 0;
};

// Copies the text and drops the second unit of each adjacent backslash pair. For example, three
// backslashes become two: the first pair collapses and the third is kept.
String halve(const String& s) {
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
  }
  return out;
}

// Appends the control's XML for v. Depth counts object levels only: scalars are written at any
// depth, while an object reached at kMaxNesting becomes <null/>. The output size goes to the
// engine's checkLength after each string and each property.
void encodeValue(Activation& act, const Value& v, String& out, int depth) {
  Engine& e = act.engine;
  switch (v.type()) {
    case Value::Type::undefined:
      out += u"<undefined/>";
      return;
    case Value::Type::null:
      out += u"<null/>";
      return;
    case Value::Type::boolean:
      out += v.asBool() ? u"<true/>" : u"<false/>";
      return;
    case Value::Type::number:
      out += u"<number>" + numberToString(v.asNumber()) + u"</number>";
      return;
    case Value::Type::string:
      out += u"<string>";
      appendXmlEscaped(out, v.asString());
      out += u"</string>";
      e.checkLength(out.size());
      return;
    case Value::Type::object:
      break;
  }
  Object* o = v.asObject();
  if (depth >= kMaxNesting) {
    out += u"<null/>";
    return;
  }
  // Writes one <property id="..."> with the id escaped, encoding its value one level deeper.
  auto property = [&](StringView id, const Value& value) {
    out += u"<property id=\"";
    appendXmlEscaped(out, id);
    out += u"\">";
    encodeValue(act, value, out, depth + 1);
    out += u"</property>";
    e.checkLength(out.size());
  };
  // Elements 0 up to the length read through lengthOf, compared as doubles: a length of 2.5 gives
  // indices 0, 1 and 2, and a NaN length gives none.
  if (o->isArray()) {
    out += u"<array>";
    const double length = lengthOf(act, o);
    for (size_t i = 0; double(i) < length; ++i) {
      property(numberToString(double(i)), elementOf(act, o, i));
    }
    out += u"</array>";
    return;
  }
  out += u"<object>";
  // Names come from the engine's enumeration and values from getMember, so getters run while
  // encoding.
  for (const String& name : e.enumerate(act, o)) property(name, e.getMember(act, o, name));
  out += u"</object>";
}

// Maps one element to a value. Unknown names, <undefined/> among them, give undefined.
Value decodeValue(Activation& act, const ExternalNode& n, bool halveBackslashes) {
  Engine& e = act.engine;
  if (n.name == u"string") return Value(halveBackslashes ? halve(n.text) : n.text);
  if (n.name == u"number") return Value(stringToNumber(n.text, 7));
  if (n.name == u"true") return Value(true);
  if (n.name == u"false") return Value(false);
  if (n.name == u"null") return Value::null();
  const bool isArray = n.name == u"array";
  if (!isArray && n.name != u"object") return Value();
  // Array entries go through setMember, the path a script assignment takes; plain objects get own
  // properties defined directly on the new object.
  Object* o = isArray ? static_cast<Object*>(e.makeArray()) : e.makeObject();
  for (const ExternalNode& p : n.children) {
    const String* id = p.attribute(u"id");
    // Children that are not <property> or lack an id are skipped. Only a property's first child is
    // decoded, and an empty property gives undefined.
    if (p.name != u"property" || !id) continue;
    const Value value =
        p.children.empty() ? Value() : decodeValue(act, p.children.front(), halveBackslashes);
    if (isArray) {
      e.setMember(act, o, *id, value);
    } else {
      o->defineOwn(*id, value);
    }
  }
  return Value(o);
}

// The activation the container's requests run in: the level 0 movie's timeline.
// The activation the container's requests run in. It is linked into the engine's chain of
// running activations for as long as the request lasts, so what it holds (its scope, target and
// the values given to `hold`) stays visible to the collector, and scripts the request runs (a
// callback, a setter, an event handler) may collect their garbage as they go.
struct ContainerActivation {
  // Links act in front of engine.current and builds a global scope, then, when level 0 exists, a
  // target scope for that clip with its movie version. Without level 0 the target stays unset and
  // the version is the engine's root version.
  explicit ContainerActivation(Engine& e) : engine(e), act(e, e.rootVersion()) {
    act.caller = engine.current;
    engine.current = &act;
    act.scope = e.heap().make<Scope>(nullptr, e.global, Scope::Kind::global);
    if (Stage* stage = e.stage()) {
      if (StageObject* root = stage->level(0)) {
        act.target = act.baseClip = root;
        act.thisValue = Value(static_cast<Object*>(root));
        act.scope = e.heap().make<Scope>(act.scope, root, Scope::Kind::target);
        act.version = root->movieVersion();
      }
    }
  }
  // Unlinking restores the caller. Instances must therefore end in reverse order of creation, as
  // locals do.
  ~ContainerActivation() { engine.current = act.caller; }
  // A copy would unlink the same activation twice.
  ContainerActivation(const ContainerActivation&) = delete;
  ContainerActivation& operator=(const ContainerActivation&) = delete;
  // Keeps a value alive until the request ends.
  void hold(const Value& v) { act.valueRoots.push_back(v); }
  Engine& engine;
  Activation act;
};

// Getter of ExternalInterface.available: asks the host on every read.
Value eiAvailable(Activation& act, Object*, std::span<const Value>) {
  return Value(act.engine.host().externalAvailable());
}

// args[0] is the container function's name, and the rest are encoded as its arguments. Null comes
// back with no arguments, no container, or a failed host call; undefined comes back when the reply
// is not one well-formed element.
Value eiCall(Activation& act, Object*, std::span<const Value> args) {
  Engine& e = act.engine;
  if (args.empty() || !e.host().externalAvailable()) return Value::null();
  const String name = e.toString(act, args[0]);
  const String request = externalRequest(act, name, args.subspan(1));
  String reply;
  if (!e.host().externalCall(request, reply)) return Value::null();
  ExternalNode node;
  if (!parseExternalXml(reply, node)) return Value();
  // Text replies are halved for callers of movie version 8 or below.
  return decodeValue(act, node, act.version <= 8);
}

// Needs a name, an instance (any value) and a function; anything else gives false. Registering a
// name again replaces the earlier pair.
Value eiAddCallback(Activation& act, Object*, std::span<const Value> args) {
  Engine& e = act.engine;
  if (args.size() < 3 || !e.host().externalAvailable()) return Value(false);
  Object* f = args[2].asObject();
  if (!f || !f->isFunction()) return Value(false);
  const String name = e.toString(act, args[0]);
  // Stored on the engine, where callExternalCallback finds it by name.
  e.externalCallbacks[name] = Engine::ExternalCallback{args[1], args[2]};
  return Value(true);
}

// Calling or constructing ExternalInterface gives undefined.
Value noConstructor(Activation&, Object*, std::span<const Value>) { return Value(); }

// The package object a dotted class name lives in, made when missing.
Object* packageObject(Engine& e, Object* parent, StringView name) {
  // An own property is reused only when it holds an object. Otherwise a new hidden object is
  // defined under the name.
  if (Property* p = parent->findOwn(name, true); p && p->value.asObject()) {
    return p->value.asObject();
  }
  Object* o = e.makeObject();
  parent->defineOwn(name, Value(o), attr::DontEnum);
  return o;
}

}  // namespace

void appendExternalEscaped(String& out, StringView text) { appendXmlEscaped(out, text); }

// Linear search, first match wins. The pointer refers into attributes and is only valid while that
// vector is unchanged.
const String* ExternalNode::attribute(StringView key) const {
  for (const auto& [k, v] : attributes) {
    if (k == key) return &v;
  }
  return nullptr;
}

// out is reset first so a reused node keeps nothing old. On failure it may hold a partial tree.
bool parseExternalXml(StringView xml, ExternalNode& out) {
  out = ExternalNode{};
  return XmlReader(xml).document(out);
}

String encodeExternalValue(Activation& act, const Value& value) {
  String out;
  encodeValue(act, value, out, 0);
  return out;
}

Value decodeExternalValue(Activation& act, const ExternalNode& node, bool halveBackslashes) {
  return decodeValue(act, node, halveBackslashes);
}

String externalRequest(Activation& act, StringView name, std::span<const Value> args) {
  String out = u"<invoke name=\"";
  appendXmlEscaped(out, name);
  out += u"\" returntype=\"xml\"><arguments>";
  for (const Value& a : args) encodeValue(act, a, out, 0);
  out += u"</arguments></invoke>";
  return out;
}

bool callExternalCallback(Engine& e, StringView request, String& reply) {
  if (e.aborted()) return false;
  ExternalNode invoke;
  if (!parseExternalXml(request, invoke) || invoke.name != u"invoke") return false;
  const String* name = invoke.attribute(u"name");
  if (!name) return false;
  const auto it = e.externalCallbacks.find(*name);
  if (it == e.externalCallbacks.end()) return false;
  // A copy, so a callback that re-registers names while it runs does not change what this call
  // uses.
  const Engine::ExternalCallback callback = it->second;
  // Created before decoding, so decoded objects are made while the activation is on the chain.
  ContainerActivation c(e);
  std::vector<Value> args;
  try {
    for (const ExternalNode& n : invoke.children) {
      if (n.name != u"arguments") continue;
      // Arguments from the container are never halved.
      for (const ExternalNode& a : n.children) args.push_back(decodeValue(c.act, a, false));
    }
    // Held before the call, so a collection run by the callback's scripts keeps the function, its
    // this and its arguments.
    c.hold(callback.function);
    c.hold(callback.instance);
    for (const Value& a : args) c.hold(a);
    Value result;
    if (!e.callFunctionFromHost(callback.function, callback.instance, args, &result)) {
      return false;
    }
    c.hold(result);
    reply = encodeExternalValue(c.act, result);
    return true;
  } catch (const ScriptThrow&) {
    reply = u"<undefined/>";
    return true;
  } catch (const ScriptAbort&) {
    return false;
  }
}

// Reads the name as a script would from level 0's timeline. The string is made inside the
// activation, so a toString it triggers runs there, and the value is held meanwhile.
bool getVariableForContainer(Engine& e, StringView name, String& value) {
  if (name.empty()) return false;
  ContainerActivation c(e);
  try {
    const Value v = e.getVariable(c.act, name);
    if (v.isUndefined()) return false;
    c.hold(v);
    value = e.toString(c.act, v);
    return true;
  } catch (const ScriptThrow&) {
    return false;
  } catch (const ScriptAbort&) {
    return false;
  }
}

bool setVariableForContainer(Engine& e, StringView name, StringView value) {
  if (name.empty() || e.aborted()) return false;
  ContainerActivation c(e);
  try {
    // The container's value always arrives as a string.
    e.setVariable(c.act, name, Value(String(value)));
    return true;
  } catch (const ScriptThrow&) {
    return true;  // a setter threw: the assignment was made as far as the movie let it
  } catch (const ScriptAbort&) {
    return false;
  }
}

namespace {

// An empty target or "/" names level 0 itself. This gives null when level 0 is missing or the path
// resolves to nothing.
StageObject* containerTarget(ContainerActivation& c, StringView target) {
  StageObject* root = c.act.target;
  if (!root || target.empty() || target == u"/") return root;
  StageObject* clip = c.engine.resolveTarget(c.act, root, target);
  // The request may run scripts that take the clip off the stage.
  if (clip) c.hold(Value(static_cast<Object*>(clip)));
  return clip;
}

}  // namespace

bool getPropertyForContainer(Engine& e, StringView target, int property, String& value) {
  // The index is checked before any activation is created, so a bad index runs no script.
  if (property < 0 || property >= int(DisplayProperty::count)) return false;
  ContainerActivation c(e);
  try {
    StageObject* clip = containerTarget(c, target);
    Value v;
    // An index the clip does not answer gives false, with value left unchanged.
    if (!clip || !clip->getDisplayProperty(c.act, property, v)) return false;
    value = e.toString(c.act, v);
    return true;
  } catch (const ScriptThrow&) {
    return false;
  } catch (const ScriptAbort&) {
    return false;
  }
}

bool setPropertyForContainer(Engine& e, StringView target, int property, StringView value) {
  if (property < 0 || property >= int(DisplayProperty::count)) return false;
  ContainerActivation c(e);
  try {
    StageObject* clip = containerTarget(c, target);
    if (!clip) return false;
    clip->setDisplayProperty(c.act, property, Value(String(value)));
    return true;
  } catch (const ScriptThrow&) {
    // As with setVariableForContainer, a setter that threw still counts as done.
    return true;
  } catch (const ScriptAbort&) {
    return false;
  }
}

// action runs inside the container activation against the resolved clip; its script exceptions
// count as success.
bool withContainerTarget(Engine& e, StringView target,
                         const std::function<void(Activation&, StageObject&)>& action) {
  if (e.aborted()) return false;
  ContainerActivation c(e);
  try {
    StageObject* clip = containerTarget(c, target);
    if (!clip) return false;
    action(c.act, *clip);
    return true;
  } catch (const ScriptThrow&) {
    return true;
  } catch (const ScriptAbort&) {
    return false;
  }
}

// Builds flash.external.ExternalInterface. Its "available" is a read-only accessor with a getter
// only, and call and addCallback are static methods; all three are hidden, undeletable and
// read-only.
void installExternalInterface(Engine& e) {
  Object* external = packageObject(e, packageObject(e, e.global, u"flash"), u"external");
  FunctionObject* cls = e.makeNative(noConstructor, nullptr, e.makeObject());
  external->defineOwn(u"ExternalInterface", fnValue(cls), attr::DontEnum);
  const uint16_t fixed = attr::DontEnum | attr::DontDelete | attr::ReadOnly;
  Property& available = cls->defineOwn(u"available", Value(), fixed);
  available.getter = e.makeNative(eiAvailable);
  e.defineMethod(cls, u"call", eiCall, fixed);
  e.defineMethod(cls, u"addCallback", eiAddCallback, fixed);
}

}  // namespace nxr::avm1
