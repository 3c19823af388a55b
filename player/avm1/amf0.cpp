/*
 * Encodes and decodes the scalar parts of AMF0. Writer appends big-endian fields and primitive
 * values to a byte vector the caller owns. Reader takes the same fields back from a span, checking
 * the bytes left before each read, so a short input gives false instead of a read past the end. A
 * Date is an ordinary Object tagged by its native kind, with its time kept as its primitive value.
 */
#include "amf0.h"

#include <cmath>
#include <cstring>

#include "engine.h"

namespace nxr::avm1::amf0 {

bool isDate(const Object* o) { return o->nativeKind && StringView(o->nativeKind) == u"Date"; }

Object* makeDate(Engine& engine, double time) {
  Object* d = engine.heap().make<Object>(engine.dateProto);
  d->nativeKind = u"Date";
  d->primitive = Value(time);
  d->hasPrimitive = true;
  return d;
}

void Writer::f64(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  // The double's bit pattern is split into two 32-bit halves, high half first, which gives the
  // eight big-endian bytes AMF0 stores.
  u32(uint32_t(bits >> 32)), u32(uint32_t(bits));
}

void Writer::shortUtf8(StringView s) {
  std::string utf8 = toUtf8(s);
  if (utf8.size() > 0xFFFF) {
    // If byte 0xFFFF is a continuation byte (10xxxxxx), the cut steps back to the lead byte of
    // that character, and resize(n) then drops the whole character. No partial UTF-8 sequence is
    // written, and the length still fits the 16-bit field.
    size_t n = 0xFFFF;
    while (n > 0 && (uint8_t(utf8[n]) & 0xC0) == 0x80) --n;
    utf8.resize(n);
  }
  u16(uint16_t(utf8.size()));
  out_.insert(out_.end(), utf8.begin(), utf8.end());
}

bool Writer::primitive(const Value& v) {
  if (v.isUndefined()) {
    u8(kUndefined);
  } else if (v.isNull()) {
    u8(kNull);
  } else if (v.isBool()) {
    u8(kBoolean), u8(v.asBool() ? 1 : 0);
  } else if (v.isNumber()) {
    u8(kNumber), f64(v.asNumber());
  } else if (v.isString()) {
    const std::string utf8 = toUtf8(v.asString());
    // A string of up to 65535 bytes uses the 16-bit length form. A longer one switches to the
    // long-string marker with a 32-bit length.
    if (utf8.size() <= 0xFFFF) {
      u8(kString), u16(uint16_t(utf8.size()));
    } else {
      u8(kLongString), u32(uint32_t(utf8.size()));
    }
    out_.insert(out_.end(), utf8.begin(), utf8.end());
  } else {
    return false;
  }
  return true;
}

void Writer::date(const Object* o) {
  // A Date whose primitive is not a number is written with NaN as its time. The trailing u16 is
  // the zone field.
  u8(kDate), f64(o->primitive.isNumber() ? o->primitive.asNumber() : NAN), u16(0);
}

bool Reader::u8(uint8_t& v) {
  if (left() < 1) return false;
  v = in_[pos_++];
  return true;
}

bool Reader::u16(uint16_t& v) {
  if (left() < 2) return false;
  v = uint16_t(in_[pos_] << 8 | in_[pos_ + 1]);
  pos_ += 2;
  return true;
}

bool Reader::u32(uint32_t& v) {
  uint16_t hi, lo;
  if (!u16(hi) || !u16(lo)) return false;
  v = uint32_t(hi) << 16 | lo;
  return true;
}

bool Reader::f64(double& d) {
  uint32_t hi, lo;
  if (!u32(hi) || !u32(lo)) return false;
  const uint64_t bits = uint64_t(hi) << 32 | lo;
  std::memcpy(&d, &bits, 8);
  return true;
}

bool Reader::utf8(size_t n, String& s) {
  if (left() < n) return false;
  s = fromUtf8(std::string_view(reinterpret_cast<const char*>(in_.data()) + pos_, n));
  pos_ += n;
  return true;
}

bool Reader::skip(size_t n) {
  if (left() < n) return false;
  pos_ += n;
  return true;
}

bool Reader::objectEnd() {
  if (left() < 1 || in_[pos_] != kObjectEnd) return false;
  ++pos_;
  return true;
}

}  // namespace nxr::avm1::amf0
