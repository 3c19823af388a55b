// ASnative(table, index): the player's built-in functions by number. The Math table (200) is
// served; other tables answer undefined.
#include <cmath>

#include "builtins.h"

namespace nxr::avm1 {

namespace {

Value asNative(Activation& act, Object*, std::span<const Value> args) {
  if (args.size() != 2) return Value();
  Engine& e = act.engine;
  const double table = e.toNumber(act, args[0]);
  const double index = e.toNumber(act, args[1]);
  if (!std::isfinite(table) || !std::isfinite(index)) return Value();
  if (int32_t(table) == 200) return fnValue(e.makeNative(mathNative(int32_t(index))));
  return Value();
}

}  // namespace

void installAsNative(Engine& e) { e.defineMethod(e.global, u"ASnative", asNative, attr::DontEnum); }

}  // namespace nxr::avm1
