// `super` inside a method: member lookups start at the prototype above the method's own, and
// calls keep the original `this`.
#pragma once

#include "activation.h"
#include "object.h"

namespace nxr::avm1 {

class SuperObject : public Object {
 public:
  SuperObject(Value thisValue, Object* proto) : Object(nullptr), thisValue(thisValue), from(proto) {
    deleteProto();
  }
  Value get(Activation& act, StringView name);
  void trace(Marker& m) override {
    Object::trace(m);
    m.mark(thisValue);
    m.mark(from);
  }
  Value thisValue;
  Object* from;  // the prototype lookups start at
};

}  // namespace nxr::avm1
