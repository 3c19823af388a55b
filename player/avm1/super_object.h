// `super` inside a method: `home` is the prototype the running method or constructor belongs
// to; member lookups start at the prototype above it, super() calls home's __constructor__,
// and calls keep the original `this`.
#pragma once

#include <span>

#include "activation.h"
#include "object.h"

namespace nxr::avm1 {

class SuperObject : public Object {
 public:
  SuperObject(Value thisValue, Object* proto) : Object(nullptr), thisValue(thisValue), from(proto) {
    deleteProto();
  }
  SuperObject* asSuper() override { return this; }
  Value get(Activation& act, StringView name);
  // super(...): the constructor of the class above.
  Value construct(Activation& act, std::span<const Value> args);
  void trace(Marker& m) override {
    Object::trace(m);
    m.mark(thisValue);
    m.mark(from);
  }
  Value thisValue;
  Object* from;  // the prototype lookups start at
};

}  // namespace nxr::avm1
