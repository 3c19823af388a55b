// AMF0, the value encoding of shared-object files and of remote calls: its markers, the writing
// of everything but objects and arrays, and bounded reading. What an object or an array becomes
// is each user's own choice (files and requests leave out different members), so they are
// written by the users.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "object.h"

namespace nxr::avm1 {
class Engine;
}

namespace nxr::avm1::amf0 {

enum Type : uint8_t {
  kNumber = 0x00,
  kBoolean = 0x01,
  kString = 0x02,
  kObject = 0x03,
  kNull = 0x05,
  kUndefined = 0x06,
  kReference = 0x07,
  kEcmaArray = 0x08,
  kObjectEnd = 0x09,
  kStrictArray = 0x0A,
  kDate = 0x0B,
  kLongString = 0x0C,
  kTypedObject = 0x10,
};

// A Date object (its time is its primitive value).
bool isDate(const Object* o);
// A new Date object of engine with the time a date value carries.
Object* makeDate(Engine& engine, double time);

// Appends big-endian AMF0 to a byte vector.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

  void u8(uint8_t b) { out_.push_back(b); }
  void u16(uint16_t v) { u8(uint8_t(v >> 8)), u8(uint8_t(v)); }
  void u32(uint32_t v) { u16(uint16_t(v >> 16)), u16(uint16_t(v)); }
  void f64(double d);
  void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  // A name: a 16-bit length and UTF-8, cut at a whole character below 64 KiB.
  void shortUtf8(StringView s);
  // Undefined, null, a boolean, a number or a string (long strings with their own marker).
  // False, writing nothing, for an object.
  bool primitive(const Value& v);
  // A Date object: its time and a zone of 0.
  void date(const Object* o);
  // The index of an object written before in the same value.
  void reference(size_t index) { u8(kReference), u16(uint16_t(index)); }

 private:
  std::vector<uint8_t>& out_;
};

// Reads big-endian AMF0 parts, never past the end of its input: every read is false when the
// input is too short for it.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}

  size_t left() const { return in_.size() - pos_; }
  bool u8(uint8_t& v);
  bool u16(uint16_t& v);
  bool u32(uint32_t& v);
  bool f64(double& d);
  bool utf8(size_t n, String& s);
  bool shortUtf8(String& s) {
    uint16_t n;
    return u16(n) && utf8(n, s);
  }
  bool skip(size_t n);
  // Consumes the end marker that follows an object's empty last name, if it is next.
  bool objectEnd();

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
};

}  // namespace nxr::avm1::amf0
