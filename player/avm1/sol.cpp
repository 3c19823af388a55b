/*
 * Converts an object's enumerable own data to and from a shared-object file. The file is a fixed
 * header with a length, then top-level name/value pairs in AMF0, each followed by a zero byte.
 * SolWriter and SolReader both number objects in order of first appearance, so a repeated or
 * cyclic object is written once and then as a 16-bit reference to its number; dates are outside
 * this numbering on both sides. Decoding fills a scratch object and copies into the target only
 * after the whole file has parsed. storageParts turns a storage key into path parts for the file
 * system.
 */
#include "sol.h"

#include <unordered_map>

#include "amf0.h"
#include "engine.h"

namespace nxr::avm1 {

namespace {

using namespace amf0;

// Values the file leaves out: functions and clips have no stored form.
bool storable(const Value& v) {
  // Any value that is not an object counts as storable.
  Object* o = v.asObject();
  return !o || (!o->isFunction() && !o->asStage());
}

class SolWriter : public amf0::Writer {
 public:
  SolWriter(std::vector<uint8_t>& out, const SolLimits& limits)
      : amf0::Writer(out), limits_(limits) {}

  // Values that primitive reports as not written go on to be written as objects.
  bool value(const Value& v, int depth) { return primitive(v) || object(v.asObject(), depth); }

  // Own enumerable members as name/value pairs (without the end marker).
  bool members(Object* o, int depth) {
    bool ok = true;
    o->forEachOwn([&](Property& p) {
      // After the first failure, the remaining members are skipped.
      if (!ok || (p.flags & attr::DontEnum) || p.getter || !storable(p.value)) return;
      shortUtf8(p.name);
      ok = value(p.value, depth);
    });
    return ok;
  }

 private:
  bool object(Object* o, int depth) {
    // A date is written in full every time and takes no reference number, which matches the
    // reader, since it does not number dates either.
    if (isDate(o)) {
      date(o);
      return true;
    }
    if (auto it = refs_.find(o); it != refs_.end()) {
      reference(it->second);
      return true;
    }
    // The count is capped at 0xFFFF because a reference is stored in 16 bits.
    if (depth >= limits_.maxDepth || refs_.size() >= std::min<size_t>(limits_.maxObjects, 0xFFFF))
      return false;
    // The object is numbered before its members are written, so a member pointing back at it
    // becomes a reference.
    refs_.emplace(o, refs_.size());
    if (o->isArray()) {
      auto* a = static_cast<ArrayObject*>(o);
      // The header carries the full element count. Undefined and unstorable elements are then
      // skipped with their indices left out, and the object's ordinary members follow before the
      // same end marker.
      u8(kEcmaArray), u32(uint32_t(a->elements.size()));
      for (size_t i = 0; i < a->elements.size(); ++i) {
        const Value& e = a->elements[i];
        if (e.isUndefined() || !storable(e)) continue;
        shortUtf8(fromUtf8(std::to_string(i)));
        if (!value(e, depth + 1)) return false;
      }
    } else {
      u8(kObject);
    }
    if (!members(o, depth + 1)) return false;
    u16(0), u8(kObjectEnd);
    return true;
  }

  const SolLimits& limits_;
  std::unordered_map<Object*, size_t> refs_;
};

class SolReader : public amf0::Reader {
 public:
  SolReader(Engine& e, std::span<const uint8_t> in, const SolLimits& limits)
      : amf0::Reader(in), e_(e), limits_(limits) {}

  bool value(Value& v, int depth) {
    uint8_t marker;
    if (!u8(marker)) return false;
    switch (marker) {
      case kNumber: {
        double d;
        if (!f64(d)) return false;
        v = Value(d);
        return true;
      }
      case kBoolean: {
        uint8_t b;
        if (!u8(b)) return false;
        v = Value(b != 0);
        return true;
      }
      case kString:
      case kLongString: {
        String s;
        uint32_t n;
        if (marker == kString) {
          uint16_t n16;
          if (!u16(n16)) return false;
          n = n16;
        } else if (!u32(n)) {
          return false;
        }
        // The length limit is applied to the decoded text.
        if (!utf8(n, s) || s.size() > e_.limits().maxStringLength) return false;
        v = Value(std::move(s));
        return true;
      }
      case kNull:
        v = Value::null();
        return true;
      case kUndefined:
        v = Value();
        return true;
      case kReference: {
        uint16_t index;
        // A reference can only name an object that has already been read.
        if (!u16(index) || index >= refs_.size()) return false;
        v = Value(refs_[index]);
        return true;
      }
      case kDate: {
        double t;
        uint16_t zone;
        // The zone field is read and then discarded.
        if (!f64(t) || !u16(zone)) return false;
        v = Value(makeDate(e_, t));
        return true;
      }
      case kObject:
      case kEcmaArray:
      case kStrictArray:
        return object(marker, v, depth);
      default:
        return false;
    }
  }

  // Name/value pairs up to the end marker (an empty name and kObjectEnd).
  bool members(Object* o, int depth) {
    for (;;) {
      String name;
      if (!shortUtf8(name)) return false;
      if (name.empty() && objectEnd()) return true;
      if (!member(o, std::move(name), depth)) return false;
    }
  }

  bool member(Object* o, String name, int depth) {
    Value v;
    if (!value(v, depth)) return false;
    // Index names fill elements, growing it as needed. "length" is dropped because elements
    // defines it, and every other name becomes an ordinary member.
    if (o->isArray()) {
      const int64_t index = arrayIndex(name);
      auto* a = static_cast<ArrayObject*>(o);
      if (index >= 0 && size_t(index) < ArrayObject::kMaxLength) {
        if (size_t(index) >= a->elements.size()) a->elements.resize(size_t(index) + 1);
        a->elements[size_t(index)] = std::move(v);
        return true;
      }
      if (name == u"length") return true;
    }
    o->defineOwn(name, std::move(v));
    return true;
  }

 private:
  bool object(uint8_t marker, Value& v, int depth) {
    // Depth and object count are capped so that deeply nested or very large files are refused.
    if (depth >= limits_.maxDepth || refs_.size() >= limits_.maxObjects) return false;
    if (marker == kObject) {
      Object* o = e_.makeObject();
      // The object is numbered before its members are read, so a reference inside them can point
      // back at it.
      refs_.push_back(o);
      v = Value(o);
      return members(o, depth + 1);
    }
    uint32_t count;
    if (!u32(count)) return false;
    ArrayObject* a = e_.makeArray();
    refs_.push_back(a);
    v = Value(static_cast<Object*>(a));
    if (marker == kEcmaArray) {
      // The count is a length hint only; the members follow as name/value pairs.
      if (count <= ArrayObject::kMaxLength && count <= left()) a->elements.resize(count);
      return members(a, depth + 1);
    }
    // A strict array: `count` values, each at least one byte.
    if (count > left() || count > ArrayObject::kMaxLength) return false;
    a->elements.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      Value element;
      if (!value(element, depth + 1)) return false;
      a->elements[i] = std::move(element);
    }
    return true;
  }

  Engine& e_;
  const SolLimits& limits_;
  std::vector<Object*> refs_;
};

constexpr uint8_t kSignature[] = {'T', 'C', 'S', 'O', 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};

}  // namespace

bool encodeSol(StringView name, Object* data, std::vector<uint8_t>& out, const SolLimits& limits) {
  // The header opens with the two magic bytes that decodeSol checks as 0x00BF, followed by four
  // placeholder bytes for the length.
  std::vector<uint8_t> body = {0x00, 0xBF, 0, 0, 0, 0};  // the length is set at the end
  SolWriter w(body, limits);
  for (uint8_t b : kSignature) w.u8(b);
  w.shortUtf8(name);
  w.u32(0);  // AMF0
  if (data) {
    bool ok = true;
    data->forEachOwn([&](Property& p) {
      if (!ok || (p.flags & attr::DontEnum) || p.getter || !storable(p.value)) return;
      w.shortUtf8(p.name);
      // Every top-level member starts at depth 0 but shares the writer's reference table, so an
      // object under two members is stored once.
      ok = w.value(p.value, 0);
      // This is the zero byte decodeSol requires after each top-level member.
      w.u8(0);
    });
    if (!ok) return false;
  }
  // The limit is checked after encoding, and out is replaced only on success.
  if (body.size() > limits.maxFileBytes) return false;
  const uint32_t length = uint32_t(body.size() - 6);
  // The length is the big-endian count of bytes after the 6-byte header: 106 bytes gives 0, 0, 0,
  // 100.
  for (int i = 0; i < 4; ++i) body[2 + i] = uint8_t(length >> (24 - 8 * i));
  out = std::move(body);
  return true;
}

bool decodeSol(Engine& engine, std::span<const uint8_t> bytes, Object* data, String* name,
               const SolLimits& limits) {
  if (bytes.size() > limits.maxFileBytes) return false;
  SolReader r(engine, bytes, limits);
  uint16_t magic;
  uint32_t length;
  // The length field must equal exactly the bytes remaining, so truncated or padded files fail.
  if (!r.u16(magic) || magic != 0x00BF || !r.u32(length) || length != r.left()) return false;
  for (uint8_t expected : kSignature) {
    uint8_t b;
    if (!r.u8(b) || b != expected) return false;
  }
  String fileName;
  uint32_t version;
  // Only version 0 is accepted, and the stored name is handed back only on success.
  if (!r.shortUtf8(fileName) || !r.u32(version) || version != 0) return false;
  // Members go to a scratch object first so that a bad file changes nothing.
  Object* scratch = engine.makeObject();
  while (r.left() > 0) {
    String member;
    if (!r.shortUtf8(member) || !r.member(scratch, std::move(member), 0)) return false;
    uint8_t pad;
    if (!r.u8(pad) || pad != 0) return false;
  }
  // defineOwn replaces same-named members of data and leaves the others; data must not be null.
  scratch->forEachOwn([&](Property& p) { data->defineOwn(p.name, p.value); });
  if (name) *name = std::move(fileName);
  return true;
}

bool storageParts(StringView key, std::vector<std::string>& parts) {
  parts.clear();
  size_t pos = 0;
  // Because pos may reach key.size(), a trailing slash yields an empty last part and fails, as do
  // leading or doubled slashes.
  while (pos <= key.size()) {
    size_t end = key.find(u'/', pos);
    if (end == StringView::npos) end = key.size();
    const StringView part = key.substr(pos, end - pos);
    // The 200 limit counts UTF-16 units, before conversion to UTF-8.
    if (part.empty() || part == u"." || part == u".." || part.size() > 200) return false;
    String safe(part);
    for (char16_t& c : safe) {
      // Control characters and characters that Windows forbids in file names become '_'.
      if (c < 0x20 || StringView(u"\\/:*?\"<>|").find(c) != StringView::npos) c = u'_';
    }
    // Names Windows reserves for devices, and trailing dots and spaces it drops.
    if (safe.back() == u'.' || safe.back() == u' ') safe += u'_';
    // Device names are matched case-insensitively on the text before the first dot: "com1.txt"
    // becomes "_com1.txt" and "nul" becomes "_nul".
    String base = safe.substr(0, safe.find(u'.'));
    for (char16_t& c : base) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    const bool numbered = base.size() == 4 && base[3] >= u'0' && base[3] <= u'9' &&
                          (base.starts_with(u"COM") || base.starts_with(u"LPT"));
    if (numbered || base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL")
      safe.insert(safe.begin(), u'_');
    parts.push_back(toUtf8(safe));
    pos = end + 1;
  }
  // At least a directory and a file are needed, so "a/b" gives "a" and "b.sol". After a failure,
  // parts may hold the parts built so far.
  if (parts.size() < 2) return false;
  parts.back() += ".sol";
  return true;
}

}  // namespace nxr::avm1
