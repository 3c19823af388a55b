// Script objects: a property map in creation order with attribute flags, getter/setter pairs
// (addProperty) and watchers, the __proto__ link, and the kinds of object with native storage:
// functions, arrays, boxed primitives. Every object is owned by the Heap and reclaimed by its
// tracing collector.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "heap.h"
#include "value.h"

namespace nxr::avm1 {

class Activation;
class Engine;
class StageObject;
class SuperObject;

namespace attr {
constexpr uint16_t DontEnum = 1;
constexpr uint16_t DontDelete = 2;
constexpr uint16_t ReadOnly = 4;
// Visible only to movies of at least a version (set through ASSetPropFlags).
constexpr uint16_t Version6 = 1 << 7;
constexpr uint16_t Version7 = 1 << 10;
constexpr uint16_t Version7b = 1 << 8;  // a second bit with the same meaning
constexpr uint16_t Version8 = 1 << 12;
constexpr uint16_t Version9 = 1 << 13;
constexpr uint16_t Version10 = 1 << 14;
}  // namespace attr

struct Property {
  String name;
  Value value;
  Object* getter = nullptr;  // addProperty
  Object* setter = nullptr;
  uint16_t flags = 0;
  bool deleted = false;
  int32_t nextSameFold = -1;  // next entry whose name folds to the same key
};

struct Watcher {
  Object* callback = nullptr;
  Value userData;
};

bool propertyVisible(uint16_t flags, int version);

// Hash and equality of names as movies before version 7 compare them (case folded), usable with
// string views so that a lookup makes no folded copy.
struct FoldedNameHash {
  using is_transparent = void;
  size_t operator()(StringView name) const;
};
struct FoldedNameEqual {
  using is_transparent = void;
  bool operator()(StringView a, StringView b) const {
    return a.size() == b.size() && (a == b || equalsIgnoreCase(a, b));
  }
};

class Object : public GcCell {
 public:
  explicit Object(Object* proto = nullptr) : proto_(proto) {}

  // Own storage, without getters, watchers or special properties.
  Property* findOwn(StringView name, bool caseSensitive);
  const Property* findOwn(StringView name, bool caseSensitive) const {
    return const_cast<Object*>(this)->findOwn(name, caseSensitive);
  }
  Property& defineOwn(StringView name, Value value, uint16_t flags = 0);
  // A new own property, for callers that have just found that the object has none of that name.
  Property& addOwn(StringView name, Value value, uint16_t flags = 0);
  bool removeOwn(StringView name, bool caseSensitive);
  // Names of live own properties in creation order.
  template <typename F>
  void forEachOwn(F&& f) {
    for (auto& p : props_) {
      if (!p.deleted) f(p);
    }
  }
  size_t ownCount() const { return props_.size() - deletedCount_; }

  // __proto__ is kept beside the map: it is read on every lookup.
  Value protoValue() const { return hasProto_ ? Value(proto_) : Value(); }
  Object* proto() const { return hasProto_ ? proto_ : nullptr; }
  void setProto(const Value& v) {
    hasProto_ = true;
    proto_ = v.asObject();
    protoIsNull_ = v.isNull();
    protoPrimitive_ = v.isPrimitive() && !v.isNull() ? v : Value();
  }
  void deleteProto() { hasProto_ = false, proto_ = nullptr; }
  bool hasProto() const { return hasProto_; }
  const Value& protoPrimitive() const { return protoPrimitive_; }

  std::unordered_map<String, Watcher>& watchers() {
    if (!watchers_) watchers_ = std::make_unique<std::unordered_map<String, Watcher>>();
    return *watchers_;
  }
  bool hasWatchers() const { return watchers_ && !watchers_->empty(); }

  // Special own properties: array elements and length, clip properties, string length...
  virtual bool getSpecial(Activation&, StringView, Value&) { return false; }
  virtual bool setSpecial(Activation&, StringView, const Value&) { return false; }
  virtual bool hasSpecial(Activation&, StringView) { return false; }
  // Extra names for enumeration, before the own map.
  virtual void specialKeys(std::vector<String>&) {}

  virtual bool isFunction() const { return false; }
  virtual bool isArray() const { return false; }
  virtual StageObject* asStage() { return nullptr; }
  virtual SuperObject* asSuper() { return nullptr; }

  // Primitive held by boxed Number/String/Boolean objects and Date's time.
  Value primitive;
  bool hasPrimitive = false;
  // Marks the kind of native object a constructor made ("Date", "Error", "XML"...).
  const char16_t* nativeKind = nullptr;
  // Payload for built-ins with state of their own (XML nodes, intervals...).
  std::shared_ptr<void> nativeData;

  void trace(Marker& m) override;

 protected:
  std::vector<Property> props_;
  // Name (any case) -> first entry with that folded name, an open-addressed table of folded
  // hashes (a power of two in size, at most half full); built once an object has more than a few
  // properties, smaller ones are searched in order.
  struct IndexSlot {
    uint32_t hash;
    int32_t entry;  // -1: empty
  };
  std::vector<IndexSlot> index_;
  static constexpr size_t kIndexFrom = 8;
  size_t indexed_ = 0;  // slots in use
  void addToIndex(int32_t entry);
  void rebuildIndex(size_t slots);
  size_t deletedCount_ = 0;
  Object* proto_ = nullptr;
  Value protoPrimitive_;
  bool hasProto_ = true;
  bool protoIsNull_ = false;
  std::unique_ptr<std::unordered_map<String, Watcher>> watchers_;  // made by the first watch
  void compact();
};

using NativeFunction = Value (*)(Activation&, Object* self, std::span<const Value> args);

struct FunctionCode;  // bytecode of a script function, see interpreter.h
class Scope;

class FunctionObject : public Object {
 public:
  FunctionObject(Object* proto) : Object(proto) {}
  bool isFunction() const override { return true; }
  void trace(Marker& m) override;

  NativeFunction native = nullptr;
  // A String method: called on a primitive string, it gets no boxed copy as `self` (null) and
  // reads the string in place through Engine::primitiveThis().
  bool takesPrimitiveThis = false;
  // The native keeps every value it holds reachable while it calls back into script (its `this`
  // and arguments are kept by the caller), so the collector may run during those calls.
  bool collectsDuringCallbacks = false;
  // Called by `new` instead of making a plain object first (Array, Date...): receives the
  // object made with the constructor's prototype and may return another.
  NativeFunction constructor = nullptr;
  std::shared_ptr<const FunctionCode> code;
  Scope* scope = nullptr;           // scope chain the function closes over
  Object* baseClip = nullptr;       // clip whose timeline defined the function
  Object* homePrototype = nullptr;  // for super in methods
  int version = 8;
};

class ArrayObject : public Object {
 public:
  ArrayObject(Object* proto) : Object(proto) {}
  bool isArray() const override { return true; }
  bool getSpecial(Activation&, StringView name, Value& out) override;
  bool setSpecial(Activation&, StringView name, const Value& v) override;
  bool hasSpecial(Activation&, StringView name) override;
  void specialKeys(std::vector<String>& keys) override;
  void trace(Marker& m) override;

  std::vector<Value> elements;
  static constexpr size_t kMaxLength = 1u << 22;
  // Sets the length, bounded by kMaxLength; false when the bound refused it.
  bool resize(double length);
};

// A boxed string: its length is a hidden property of its own.
class StringObject : public Object {
 public:
  StringObject(Object* proto, String s) : StringObject(proto, Value(std::move(s))) {}
  // Shares the text of a string value.
  StringObject(Object* proto, const Value& s) : Object(proto) {
    defineOwn(u"length", Value(double(s.stringLength())), 3 /* DontEnum, DontDelete */);
    primitive = s;
    hasPrimitive = true;
  }
};

// Index of an array element name ("0", "12"), or -1.
int64_t arrayIndex(StringView name);

// A link of the scope chain: locals, a `with` object, a clip's timeline or the globals.
class Scope : public GcCell {
 public:
  enum class Kind : uint8_t { global, target, local, with };
  Scope(Scope* parent, Object* object, Kind kind) : parent(parent), object(object), kind(kind) {}
  void trace(Marker& m) override;
  Scope* parent;
  Object* object;
  Kind kind;
};

}  // namespace nxr::avm1
