// Array: the constructor and the prototype's methods, including sort and sortOn with the
// option flags.
#include <algorithm>

#include "builtins.h"
#include "case_tables.h"

namespace nxr::avm1 {

namespace {

// Option bits for sort and sortOn, which installArray puts on the Array constructor. They combine
// by OR: 18 is DESCENDING together with NUMERIC.
constexpr int kCaseInsensitive = 1, kDescending = 2, kUniqueSort = 4, kReturnIndexedArray = 8,
              kNumeric = 16;

// Gives null both for a null pointer and for any object that is not an array, so callers can
// branch on the result alone.
ArrayObject* asArray(Object* o) {
  return o && o->isArray() ? static_cast<ArrayObject*>(o) : nullptr;
}

// Called before an array gains elements, with the length it is about to reach. Past kMaxLength it
// asks the engine to stop the movie's scripts.
void grow(Activation& act, ArrayObject* a, size_t n) {
  if (n > ArrayObject::kMaxLength) {
    act.engine.abortScripts(u"An array grew past " +
                            numberToString(double(ArrayObject::kMaxLength)) +
                            u" elements; scripts of this movie were stopped.");
  }
  (void)a;
}

// Serves both `new Array(...)` and plain calls, which come through arrayCall with a null self. A
// single numeric argument is a length. Any other arguments, including a single non-number, become
// the elements. When self carries a prototype, the new array takes it.
Value arrayCtor(Activation& act, Object* self, std::span<const Value> args) {
  Engine& e = act.engine;
  ArrayObject* a = e.makeArray();
  if (self && self->proto()) a->setProto(Value(self->proto()));
  if (args.size() == 1 && args[0].isNumber()) {
    const double n = args[0].asNumber();
    // A length that is not a valid one makes an empty array.
    if (n >= 0 && n == std::trunc(n)) {
      // Capping at 1e18 keeps the double-to-size_t conversion in range, so grow still sees huge
      // lengths. new Array(3) gets length 3, while new Array(2.5) and new Array(-1) stay empty.
      grow(act, a, size_t(std::min(n, 1e18)));
      a->resize(n);
    }
  } else {
    // With no arguments nothing is assigned and the array stays empty.
    a->elements.assign(args.begin(), args.end());
  }
  return Value(static_cast<Object*>(a));
}

Value arrayCall(Activation& act, Object*, std::span<const Value> args) {
  return arrayCtor(act, nullptr, args);
}

// Arrays append directly. Other objects take the generic path: values go to members named from the
// current length upwards, then length is written. Example: length 2, push(a, b) sets "2" and "3",
// sets length 4 and returns 4. A null self gives undefined.
Value push(Activation& act, Object* self, std::span<const Value> args) {
  if (ArrayObject* a = asArray(self)) {
    grow(act, a, a->elements.size() + args.size());
    a->elements.insert(a->elements.end(), args.begin(), args.end());
    return Value(double(a->elements.size()));
  }
  if (!self) return Value();
  double n = lengthOf(act, self);
  for (auto& v : args) act.engine.setMember(act, self, numberToString(n++), v);
  act.engine.setMember(act, self, u"length", Value(n));
  return Value(n);
}

// Works only on arrays: other objects give undefined and stay unchanged. The arguments keep their
// order at the front, so [c].unshift(a, b) gives [a, b, c] and returns 3.
Value unshift(Activation& act, Object* self, std::span<const Value> args) {
  ArrayObject* a = asArray(self);
  if (!a) return Value();
  grow(act, a, a->elements.size() + args.size());
  a->elements.insert(a->elements.begin(), args.begin(), args.end());
  return Value(double(a->elements.size()));
}

// An empty array or a non-array gives undefined and changes nothing.
Value pop(Activation&, Object* self, std::span<const Value>) {
  ArrayObject* a = asArray(self);
  if (!a || a->elements.empty()) return Value();
  Value v = a->elements.back();
  a->elements.pop_back();
  return v;
}

// Taking the front moves every remaining element down one place.
Value shift(Activation&, Object* self, std::span<const Value>) {
  ArrayObject* a = asArray(self);
  if (!a || a->elements.empty()) return Value();
  Value v = a->elements.front();
  a->elements.erase(a->elements.begin());
  return v;
}

// An element as join reads it: an object that is no array gives its own plain values only
// (no prototype, no getter).
Value joinedElement(Activation& act, Object* self, size_t i) {
  if (self->isArray()) return elementOf(act, self, i);
  const Property* p = self->findOwn(numberToString(double(i)), act.caseSensitive());
  return p && !p->getter ? p->value : Value();
}

// Reads the length through lengthOf and each element through joinedElement, so any object with a
// length can be joined. Strings are appended as they are; other values go through the engine's
// toString, which may run script. After each element the result's size goes to checkLength.
String joinArray(Activation& act, Object* self, const String& sep) {
  Engine& e = act.engine;
  String out;
  const size_t n = size_t(lengthOf(act, self));
  // The space is reserved only when the length agrees with the element vector, since only then
  // does the sum below describe the result.
  if (ArrayObject* a = asArray(self); a && n == a->elements.size()) {
    // Room for the string elements and separators at once (other elements may add more).
    size_t length = n > 0 ? (n - 1) * sep.size() : 0;
    for (const Value& v : a->elements) length += v.isString() ? v.stringLength() : 0;
    // Capped at the engine's string limit, so a huge estimate reserves no more than one string may
    // hold.
    out.reserve(std::min(length, e.limits().maxStringLength));
  }
  for (size_t i = 0; i < n; ++i) {
    if (i) out += sep;
    const Value item = joinedElement(act, self, i);
    if (item.isString()) {
      out += item.asString();
    } else {
      out += e.toString(act, item);
    }
    e.checkLength(out.size());
  }
  return out;
}

// A missing or undefined separator means ","; any other value, null included, is converted to a
// string.
Value join(Activation& act, Object* self, std::span<const Value> args) {
  if (!self) return Value();
  const String sep =
      args.empty() || args[0].isUndefined() ? String(u",") : act.engine.toString(act, args[0]);
  return Value(joinArray(act, self, sep));
}

Value toString(Activation& act, Object* self, std::span<const Value>) {
  if (!self) return Value();
  return Value(joinArray(act, self, u","));
}

// Non-arrays are left unchanged; the answer is self in both cases.
Value reverse(Activation&, Object* self, std::span<const Value>) {
  if (ArrayObject* a = asArray(self)) std::reverse(a->elements.begin(), a->elements.end());
  return objValue(self);
}

// A relative index as slice and splice read it.
size_t relative(double v, size_t length) {
  if (v < 0) return v + double(length) < 0 ? 0 : size_t(v + double(length));
  return v > double(length) ? length : size_t(v);
}

// The end defaults to the length. When start is at or past end, the result is an empty array.
// Example: [a, b, c, d].slice(1, -1) gives [b, c].
Value slice(Activation& act, Object* self, std::span<const Value> args) {
  if (!self) return Value();
  const size_t n = size_t(lengthOf(act, self));
  const size_t start = relative(intArg(act.engine, act, args, 0, 0), n);
  const size_t end = relative(intArg(act.engine, act, args, 1, double(n)), n);
  std::vector<Value> out;
  for (size_t i = start; i < end; ++i) out.push_back(elementOf(act, self, i));
  return Value(static_cast<Object*>(act.engine.makeArray(std::move(out))));
}

// Removes del elements at start and puts the arguments after the second in their place. The
// removed elements come back as a new array. The count defaults to everything after start.
Value splice(Activation& act, Object* self, std::span<const Value> args) {
  ArrayObject* a = asArray(self);
  // A count given as undefined removes nothing and returns nothing.
  if (!a || args.empty() || args[0].isUndefined() || (args.size() > 1 && args[1].isUndefined()))
    return Value();
  const size_t n = a->elements.size();
  const size_t start = relative(intArg(act.engine, act, args, 0, 0), n);
  const double count = intArg(act.engine, act, args, 1, double(n - start));
  // So does a negative count.
  if (count < 0) return Value();
  // Clamped twice so the count cannot run past the end: with 5 elements, start 3 and count 10, del
  // is min(5, 2) = 2.
  const size_t del = std::min(size_t(std::min(count, double(n))), n - start);
  std::vector<Value> removed(a->elements.begin() + long(start),
                             a->elements.begin() + long(start + del));
  a->elements.erase(a->elements.begin() + long(start), a->elements.begin() + long(start + del));
  if (args.size() > 2) {
    grow(act, a, a->elements.size() + args.size() - 2);
    a->elements.insert(a->elements.begin() + long(start), args.begin() + 2, args.end());
  }
  return Value(static_cast<Object*>(act.engine.makeArray(std::move(removed))));
}

// Self is read generically, so any object with a length gives its elements. Array arguments are
// flattened one level; any other argument, a non-array object included, is appended as one value.
// Example: [1].concat(2, [3, [4]]) gives [1, 2, 3, [4]].
Value concat(Activation& act, Object* self, std::span<const Value> args) {
  std::vector<Value> out;
  if (self) {
    const size_t n = size_t(lengthOf(act, self));
    for (size_t i = 0; i < n; ++i) out.push_back(elementOf(act, self, i));
  }
  for (auto& v : args) {
    if (ArrayObject* a = asArray(v.asObject())) {
      out.insert(out.end(), a->elements.begin(), a->elements.end());
    } else {
      out.push_back(v);
    }
    // Checked after each argument, so the limit holds before the next, possibly large, insertion.
    if (out.size() > ArrayObject::kMaxLength) grow(act, nullptr, out.size());
  }
  return Value(static_cast<Object*>(act.engine.makeArray(std::move(out))));
}

// Merge sort over indices: safe with comparators that are not consistent.
template <typename Less>
void mergeSort(std::vector<size_t>& idx, Less less) {
  std::vector<size_t> tmp(idx.size());
  for (size_t width = 1; width < idx.size(); width *= 2) {
    for (size_t lo = 0; lo < idx.size(); lo += 2 * width) {
      const size_t mid = std::min(lo + width, idx.size());
      const size_t hi = std::min(lo + 2 * width, idx.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = less(idx[j], idx[i]) ? idx[j++] : idx[i++];
      while (i < mid) tmp[k++] = idx[i++];
      while (j < hi) tmp[k++] = idx[j++];
    }
    idx.swap(tmp);
  }
}

// Returns -1, 0 or 1. NUMERIC applies only when both sides are numbers; mixed pairs fall through.
// Otherwise both sides are compared as strings, after lowercasing when asked, so "10" sorts before
// "9" without NUMERIC.
int compareDefault(Activation& act, const Value& a, const Value& b, int flags) {
  Engine& e = act.engine;
  if (flags & kNumeric) {
    if (a.isNumber() && b.isNumber()) {
      // NaN sorts after every number.
      const double x = a.asNumber(), y = b.asNumber();
      if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) == std::isnan(y) ? 0 : std::isnan(x) ? 1 : -1;
      return x < y ? -1 : x > y ? 1 : 0;
    }
  }
  // undefined sorts after everything else.
  if (a.isUndefined() || b.isUndefined()) {
    return a.isUndefined() == b.isUndefined() ? 0 : a.isUndefined() ? 1 : -1;
  }
  String x = e.toString(act, a), y = e.toString(act, b);
  if (flags & kCaseInsensitive) {
    for (auto& c : x) c = toLowerCaseChar(c);
    for (auto& c : y) c = toLowerCaseChar(c);
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

// What sort and sortOn answer once the order `idx` of `values` (the elements as they were when
// the sort began) is known: 0 for a unique sort that met equal keys, the indices in order, or
// the array itself reordered. Script the sort called may have resized the array meanwhile: the
// sorted values are written over its first elements, and elements past them stay.
Value sortedResult(Engine& e, ArrayObject* a, const std::vector<Value>& values,
                   const std::vector<size_t>& idx, int flags, bool duplicate) {
  // A failed unique sort wins over RETURNINDEXEDARRAY. Neither of these two answers changes the
  // array.
  if ((flags & kUniqueSort) && duplicate) return Value(0.0);
  if (flags & kReturnIndexedArray) {
    std::vector<Value> out;
    // Example: sorting [c, a, b] with RETURNINDEXEDARRAY gives [1, 2, 0].
    for (size_t i : idx) out.push_back(Value(double(i)));
    return Value(static_cast<Object*>(e.makeArray(std::move(out))));
  }
  std::vector<Value> sorted;
  // If script shrank the array below the sorted count, every sorted value still goes back, so the
  // array returns to its former size.
  sorted.reserve(std::max(idx.size(), a->elements.size()));
  for (size_t i : idx) sorted.push_back(values[i]);
  for (size_t i = idx.size(); i < a->elements.size(); ++i) sorted.push_back(a->elements[i]);
  a->elements = std::move(sorted);
  return Value(static_cast<Object*>(a));
}

// Sorts indices into keys, which are a copy of the elements, so the comparator's script cannot
// disturb the values being sorted. The keys join the activation's roots, so they stay alive if
// collection runs during compare calls.
Value sortValues(Activation& act, ArrayObject* a, std::vector<Value> keys, int flags,
                 const Value& compare) {
  Engine& e = act.engine;
  std::vector<size_t> idx(keys.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  bool duplicate = false;
  act.valueRoots.insert(act.valueRoots.end(), keys.begin(), keys.end());
  auto cmp = [&](size_t i, size_t j) -> int {
    int c;
    if (compare.isObject()) {
      const Value args[] = {keys[i], keys[j]};
      // The function's answer is converted to a number, clamped to [-1, 1] and truncated to int.
      // So 5 becomes 1, and -0.5 becomes 0, which counts as equal.
      c = int(std::clamp(e.toNumber(act, e.call(act, compare, Value(), args)), -1.0, 1.0));
    } else {
      c = compareDefault(act, keys[i], keys[j], flags);
    }
    // Records that two distinct elements tied, which UNIQUESORT turns into an answer of 0.
    if (c == 0 && i != j) duplicate = true;
    // DESCENDING reverses the comparison itself, so ties still keep their original order.
    return (flags & kDescending) ? -c : c;
  };
  mergeSort(idx, [&](size_t i, size_t j) { return cmp(i, j) < 0; });
  return sortedResult(act.engine, a, keys, idx, flags, duplicate);
}

// Accepts sort(), sort(flags), sort(compareFunction) and sort(compareFunction, flags). If the
// first argument is neither a function nor a number, the call gives undefined without sorting.
Value sort(Activation& act, Object* self, std::span<const Value> args) {
  ArrayObject* a = asArray(self);
  if (!a) return Value();
  Value compare;
  int flags = 0;
  size_t next = 0;
  if (!args.empty()) {
    if (args[0].asObject() && args[0].asObject()->isFunction()) {
      compare = args[0];
      next = 1;
    } else if (!args[0].isNumber()) {
      return Value();  // neither a compare function nor flags
    }
  }
  if (next < args.size()) flags = act.engine.toInt32(act, args[next]);
  return sortValues(act, a, a->elements, flags, compare);
}

// The first argument is one field name or an array of names. Each element's field values are read
// once with getMember before sorting, then the indices are sorted on them. The same flags apply to
// every field.
Value sortOn(Activation& act, Object* self, std::span<const Value> args) {
  ArrayObject* a = asArray(self);
  if (!a || args.empty()) return Value();
  Engine& e = act.engine;
  std::vector<String> fields;
  if (ArrayObject* list = asArray(args[0].asObject())) {
    // A copy: toString may run script that changes the list.
    const std::vector<Value> names = list->elements;
    for (auto& v : names) fields.push_back(e.toString(act, v));
  } else {
    fields.push_back(e.toString(act, args[0]));
  }
  const int flags = args.size() > 1 ? e.toInt32(act, args[1]) : 0;
  // An empty list of fields returns the array unsorted.
  if (fields.empty()) return Value(static_cast<Object*>(a));
  // Sort on the first field, then the following ones for ties.
  // The elements as they are now: getters and toString may run script that changes the array.
  const std::vector<Value> values = a->elements;
  std::vector<size_t> idx(values.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::vector<std::vector<Value>> keys(fields.size());
  for (size_t f = 0; f < fields.size(); ++f) {
    for (auto& v : values) keys[f].push_back(e.getMember(act, v, fields[f]));
  }
  bool duplicate = false;
  // Compares field by field and decides at the first field that differs. duplicate is set only
  // when every field ties.
  mergeSort(idx, [&](size_t i, size_t j) {
    for (size_t f = 0; f < fields.size(); ++f) {
      int c = compareDefault(act, keys[f][i], keys[f][j], flags);
      if (flags & kDescending) c = -c;
      if (c) return c < 0;
    }
    if (i != j) duplicate = true;
    return false;
  });
  return sortedResult(act.engine, a, values, idx, flags, duplicate);
}

}  // namespace

// Creates Array.prototype, which is itself an array, and the constructor. It attaches the methods
// and puts the option bits on the constructor as read-only constants.
void installArray(Engine& e) {
  Object* p = e.heap().make<ArrayObject>(e.objectProto);
  e.arrayProto = p;
  FunctionObject* ctor = defineClass(e, u"Array", arrayCall, arrayCtor, p);
  e.arrayCtor = ctor;
  e.defineMethod(p, u"push", push);
  e.defineMethod(p, u"pop", pop);
  e.defineMethod(p, u"shift", shift);
  e.defineMethod(p, u"unshift", unshift);
  e.defineMethod(p, u"join", join);
  e.defineMethod(p, u"toString", toString);
  e.defineMethod(p, u"reverse", reverse);
  e.defineMethod(p, u"slice", slice);
  e.defineMethod(p, u"splice", splice);
  e.defineMethod(p, u"concat", concat);
  // sort roots its keys, so the garbage of a compare function is collected while it sorts.
  FunctionObject* sortFunction = e.makeNative(sort);
  sortFunction->collectsDuringCallbacks = true;
  // Here sort gets DontEnum and DontDelete.
  p->defineOwn(u"sort", Value(static_cast<Object*>(sortFunction)),
               attr::DontEnum | attr::DontDelete);
  e.defineMethod(p, u"sortOn", sortOn);
  const uint16_t constant = attr::DontEnum | attr::DontDelete | attr::ReadOnly;
  ctor->defineOwn(u"CASEINSENSITIVE", Value(kCaseInsensitive), constant);
  ctor->defineOwn(u"DESCENDING", Value(kDescending), constant);
  ctor->defineOwn(u"UNIQUESORT", Value(kUniqueSort), constant);
  ctor->defineOwn(u"RETURNINDEXEDARRAY", Value(kReturnIndexedArray), constant);
  ctor->defineOwn(u"NUMERIC", Value(kNumeric), constant);
}

}  // namespace nxr::avm1
