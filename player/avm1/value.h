// A script value: undefined, null, boolean, number, string or object reference, and the
// conversions between them that do not need an activation (those that call into script, such
// as valueOf and toString on objects, live in the interpreter).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nxr::avm1 {

using String = std::u16string;
using StringView = std::u16string_view;

class Object;

class Value {
 public:
  enum class Type : uint8_t { undefined, null, boolean, number, string, object };

  Value() {}
  Value(bool b) : type_(Type::boolean), bool_(b) {}
  Value(double n) : type_(Type::number), number_(n) {}
  Value(int n) : type_(Type::number), number_(n) {}
  Value(String s) : type_(Type::string), string_(new SharedString(std::move(s))) {}
  Value(const char16_t* s) : Value(String(s)) {}
  Value(Object* o) : type_(o ? Type::object : Type::null), object_(o) {}
  static Value null() { return Value(static_cast<Object*>(nullptr)); }

  Value(const Value& v) : type_(v.type_), bool_(v.bool_), bits_(v.bits_) {
    if (type_ == Type::string) ++string_->references;
  }
  Value(Value&& v) noexcept : type_(v.type_), bool_(v.bool_), bits_(v.bits_) {
    v.type_ = Type::undefined;
  }
  Value& operator=(const Value& v) {
    if (v.type_ == Type::string) ++v.string_->references;
    release();
    type_ = v.type_, bool_ = v.bool_, bits_ = v.bits_;
    return *this;
  }
  Value& operator=(Value&& v) noexcept {
    if (this != &v) {
      release();
      type_ = v.type_, bool_ = v.bool_, bits_ = v.bits_;
      v.type_ = Type::undefined;
    }
    return *this;
  }
  ~Value() { release(); }

  // Replaces the value with a number or a boolean.
  void setNumber(double n) {
    release();
    type_ = Type::number;
    bool_ = false;
    number_ = n;
  }
  void setBool(bool b) {
    release();
    type_ = Type::boolean;
    bool_ = b;
    bits_ = 0;
  }

  Type type() const { return type_; }
  bool isUndefined() const { return type_ == Type::undefined; }
  bool isNull() const { return type_ == Type::null; }
  bool isNullish() const { return type_ == Type::undefined || type_ == Type::null; }
  bool isBool() const { return type_ == Type::boolean; }
  bool isNumber() const { return type_ == Type::number; }
  bool isString() const { return type_ == Type::string; }
  bool isObject() const { return type_ == Type::object; }
  bool isPrimitive() const { return type_ != Type::object; }

  bool asBool() const { return bool_; }
  double asNumber() const { return type_ == Type::number ? number_ : 0; }
  const String& asString() const {
    if (string_->left) flatten(string_);
    return string_->text;
  }
  size_t stringLength() const { return string_->length; }
  Object* asObject() const { return type_ == Type::object ? object_ : nullptr; }

  // The text of two string values one after the other. A long result first only points at its
  // two parts and is made flat when its text is read, so a string built by appending in a loop
  // is copied once, not at every step.
  static Value concat(const Value& a, const Value& b);
  // The same with one side a text that has no value yet (a number or boolean converted).
  static Value concat(const Value& a, String b);
  static Value concat(String a, const Value& b);
  // The same with a text that only lies in a buffer (a number's digits): a short result is made
  // in one piece, with no text for the buffer's part.
  static Value concat(const Value& a, StringView b);
  static Value concat(StringView a, const Value& b);

 private:
  // Strings are shared by the values that hold them; a script runs on one thread, so the count
  // needs no atomic operations.
  struct SharedString {
    explicit SharedString(String s) : length(uint32_t(s.size())), text(std::move(s)) {}
    // Nodes come from a list of freed ones kept by each thread (a string built by appending
    // releases its many nodes at once, and the next string takes them again).
    static void* operator new(size_t size);
    static void operator delete(void* node) noexcept;
    uint32_t references = 1;
    // Characters in all; strings stay far below 2^32 (the engine's string limit).
    uint32_t length;
    String text;                   // the characters; empty while the parts below are set
    SharedString* left = nullptr;  // a concatenation not made flat yet, with a reference to each
    SharedString* right = nullptr;
  };
  static void flatten(SharedString* s);
  static void destroy(SharedString* s);
  void release() {
    if (type_ == Type::string && --string_->references == 0) destroy(string_);
  }

  Type type_ = Type::undefined;
  bool bool_ = false;
  union {
    double number_;
    Object* object_;
    SharedString* string_;
    uint64_t bits_ = 0;
  };
};

// Number to text as the reference player prints it: up to 15 significant digits, exponent form
// outside 1e-5 .. 1e15.
String numberToString(double n);
// The same written into a buffer; the view points into it.
using NumberText = char16_t[32];
StringView numberToText(double n, NumberText& buffer);
// Number to text in a radix of 2 to 36, as Number.prototype.toString does for integers.
String numberToRadixString(double n, int radix);
// Text to number by the rules of the given movie version (hex and octal prefixes, white space,
// an empty string).
double stringToNumber(StringView s, int version);
// parseFloat's rules: the longest numeric prefix.
double parseFloatPrefix(StringView s);

int32_t toInt32(double n);
uint32_t toUint32(double n);
uint16_t toUint16(double n);

// Conversions of primitives (objects are handled by the interpreter).
bool primitiveToBool(const Value& v, int version);
double primitiveToNumber(const Value& v, int version);
String primitiveToString(const Value& v, int version);
const char16_t* typeOfName(const Value& v);

// Text encodings at the edges: movie bytes (UTF-8 from version 6, Latin-1 before), output.
String fromUtf8(std::string_view bytes);
String fromLatin1(std::string_view bytes);
std::string toUtf8(StringView s);
String ascii(std::string_view s);

// Appends the text with the five markup characters (& < > " ') written as XML entities.
void appendXmlEscaped(String& out, StringView text);

// Case folding for names in movies before version 7.
char16_t foldCase(char16_t c);
String foldCase(StringView s);
bool equalsIgnoreCase(StringView a, StringView b);

}  // namespace nxr::avm1
