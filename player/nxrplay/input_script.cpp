/*
 * Reads an input script: a small recursive JSON reader builds a local Json tree, then
 * parseInputScript walks the top-level array and turns each object with a known "type" into an
 * InputEvent. Keys come from a table of names or from a "Char" whose key code is derived from the
 * character; mouse events need a position pair. An item lacking a field its type needs, or with an
 * unknown type, is dropped silently; only a text that is not one JSON array fails.
 */
#include "input_script.h"

#include <cstdlib>
#include <map>
#include <memory>

#include "avm1/value.h"

namespace nxr::nxrplay {

namespace {

// A small JSON reader: enough for the event scripts (objects, arrays, strings, numbers,
// literals), with a nesting bound.
struct Json {
  enum class Type { null, boolean, number, string, array, object } type = Type::null;
  bool boolean = false;
  double number = 0;
  std::string string;  // UTF-8
  std::vector<Json> items;
  // A vector of pairs holding Json itself is refused by clang with libstdc++ while Json is
  // incomplete; the members get a type of their own, declared after Json.
  struct Member;
  std::vector<Member> members;
  // Linear search in written order, so with duplicate keys the first one wins; null when absent,
  // and always null for non-objects, whose members are empty.
  const Json* member(const std::string& name) const;
};

struct Json::Member {
  std::string name;
  Json value;
};

const Json* Json::member(const std::string& name) const {
  for (const Member& m : members) {
    if (m.name == name) return &m.value;
  }
  return nullptr;
}

// Recursive descent over a string held by reference, which must outlive the Reader; pos_ stays
// where reading stopped, which parseInputScript reports as the byte position of an error.
class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}
  // The whole text must be one value; trailing whitespace is allowed, anything else after it
  // fails.
  bool parse(Json& out) {
    if (!value(out, 0)) return false;
    space();
    return pos_ == s_.size();
  }
  size_t position() const { return pos_; }

 private:
  void space() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
      ++pos_;
  }
  // compare clamps its count at the end of the text, so a cut-off word such as "tru" simply does
  // not match.
  bool literal(const char* word) {
    const std::string w(word);
    if (s_.compare(pos_, w.size(), w) != 0) return false;
    pos_ += w.size();
    return true;
  }
  // Standard UTF-8 by the size of the code point: U+00E9 becomes the two bytes C3 A9.
  static void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  // Needs exactly four hex digits; pos_ moves even on failure, since the caller then fails anyway.
  bool hex4(uint32_t& v) {
    if (pos_ + 4 > s_.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= uint32_t(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= uint32_t(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= uint32_t(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }
  bool string(std::string& out) {
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= s_.size()) return false;
      const char e = s_[pos_++];
      switch (e) {
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'u': {
          uint32_t v;
          if (!hex4(v)) return false;
          if (v >= 0xD800 && v < 0xDC00 && pos_ + 6 <= s_.size() && s_[pos_] == '\\' &&
              s_[pos_ + 1] == 'u') {
            pos_ += 2;
            uint32_t lo;
            if (!hex4(lo)) return false;
            v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
          }
          appendUtf8(out, v);
          break;
        }
        default:
          out.push_back(e);
      }
    }
    return false;
  }
  bool value(Json& out, int depth) {
    // Bounds recursion: values nested more than 32 levels below the root fail.
    if (depth > 32) return false;
    space();
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '"') {
      out.type = Json::Type::string;
      return string(out.string);
    }
    if (c == '[') {
      ++pos_;
      out.type = Json::Type::array;
      space();
      if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
      for (;;) {
        Json item;
        if (!value(item, depth + 1)) return false;
        out.items.push_back(std::move(item));
        space();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
        return false;
      }
    }
    if (c == '{') {
      ++pos_;
      out.type = Json::Type::object;
      space();
      if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
      for (;;) {
        // A key must be a string, so a trailing comma before } fails here.
        space();
        std::string key;
        if (!string(key)) return false;
        space();
        if (pos_ >= s_.size() || s_[pos_] != ':') return false;
        ++pos_;
        Json v;
        if (!value(v, depth + 1)) return false;
        out.members.push_back(Json::Member{std::move(key), std::move(v)});
        space();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
        return false;
      }
    }
    // Each comma expression sets the type and value and yields true; null keeps the default type.
    if (literal("true")) return out.type = Json::Type::boolean, out.boolean = true, true;
    if (literal("false")) return out.type = Json::Type::boolean, true;
    if (literal("null")) return true;
    // Anything else must be a number that strtod can read, which accepts more than JSON's syntax,
    // such as a leading plus; if it reads nothing the value fails.
    char* end = nullptr;
    out.number = std::strtod(s_.c_str() + pos_, &end);
    if (end == s_.c_str() + pos_) return false;
    pos_ = size_t(end - s_.c_str());
    out.type = Json::Type::number;
    return true;
  }

  const std::string& s_;
  size_t pos_ = 0;
};

struct NamedKey {
  int code;
  char16_t character;
};

// Key names of the scripts and the codes the Key object reports for them.
const std::map<std::string, NamedKey>& namedKeys() {
  // Keys with no typed character have character 0; left and right variants share one code.
  static const std::map<std::string, NamedKey> keys = {
      {"Backspace", {8, 8}},     {"Tab", {9, 9}},         {"Enter", {13, 13}},
      {"LeftShift", {16, 0}},    {"RightShift", {16, 0}}, {"LeftControl", {17, 0}},
      {"RightControl", {17, 0}}, {"LeftAlt", {18, 0}},    {"RightAlt", {18, 0}},
      {"Pause", {19, 0}},        {"CapsLock", {20, 0}},   {"Escape", {27, 27}},
      {"Space", {32, 32}},       {"PageUp", {33, 0}},     {"PageDown", {34, 0}},
      {"End", {35, 0}},          {"Home", {36, 0}},       {"ArrowLeft", {37, 0}},
      {"ArrowUp", {38, 0}},      {"ArrowRight", {39, 0}}, {"ArrowDown", {40, 0}},
      {"Insert", {45, 0}},       {"Delete", {46, 127}},   {"NumLock", {144, 0}},
      {"ScrollLock", {145, 0}},
  };
  return keys;
}

// The key code of a typed character: letters by their capital, digits as themselves, and the
// punctuation keys of a US keyboard.
int charKeyCode(char16_t c) {
  // Lower-case letters map to their capital's code: 'a' (97) gives 65.
  if (c >= 'a' && c <= 'z') return c - 32;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  switch (c) {
    case ' ':
      return 32;
    case ';':
    case ':':
      return 186;
    case '=':
    case '+':
      return 187;
    case ',':
    case '<':
      return 188;
    case '-':
    case '_':
      return 189;
    case '.':
    case '>':
      return 190;
    case '/':
    case '?':
      return 191;
    case '`':
    case '~':
      return 192;
    case '[':
    case '{':
      return 219;
    case '\\':
    case '|':
      return 220;
    case ']':
    case '}':
      return 221;
    case '\'':
    case '"':
      return 222;
    // Characters outside the table get code 0, yet readKey still accepts them as long as the
    // character itself is not 0.
    default:
      return 0;
  }
}

// Takes the first UTF-16 unit, so a character beyond the BMP yields its high surrogate; an empty
// string gives 0.
char16_t firstChar(const std::string& utf8) {
  const avm1::String s = avm1::fromUtf8(utf8);
  return s.empty() ? 0 : s[0];
}

// A key is either a name string from the table or an object with a string "Char"; an unknown name,
// an empty Char or anything else rejects the event.
bool readKey(const Json* key, InputEvent& e) {
  if (!key) return false;
  if (key->type == Json::Type::string) {
    auto it = namedKeys().find(key->string);
    if (it == namedKeys().end()) return false;
    e.keyCode = it->second.code;
    e.character = it->second.character;
    return true;
  }
  if (const Json* ch = key->member("Char"); ch && ch->type == Json::Type::string) {
    e.character = firstChar(ch->string);
    e.keyCode = charKeyCode(e.character);
    return e.character != 0;
  }
  return false;
}

// Needs an array of at least two items; further items are ignored, and an item that is not a
// number reads as 0.
bool readPos(const Json& event, InputEvent& e) {
  const Json* pos = event.member("pos");
  if (!pos || pos->type != Json::Type::array || pos->items.size() < 2) return false;
  e.x = pos->items[0].number;
  e.y = pos->items[1].number;
  return true;
}

}  // namespace

// Appends to out without clearing it; on failure the error names the byte where the reader
// stopped.
bool parseInputScript(const std::string& json, std::vector<InputEvent>& out, std::string& error) {
  Json root;
  Reader reader(json);
  if (!reader.parse(root) || root.type != Json::Type::array) {
    error = "not a JSON array of events (at byte " + std::to_string(reader.position()) + ")";
    return false;
  }
  for (const Json& item : root.items) {
    const Json* type = item.member("type");
    // Also skips items that are not objects, since member finds nothing in them.
    if (!type || type->type != Json::Type::string) continue;
    const std::string& t = type->string;
    InputEvent e;
    if (t == "Wait") {
      e.kind = InputEvent::Kind::wait;
    } else if (t == "KeyDown" || t == "KeyUp") {
      e.kind = t == "KeyDown" ? InputEvent::Kind::keyDown : InputEvent::Kind::keyUp;
      if (!readKey(item.member("key"), e)) continue;
    } else if (t == "TextInput") {
      e.kind = InputEvent::Kind::textInput;
      const Json* cp = item.member("codepoint");
      if (!cp || cp->type != Json::Type::string) continue;
      e.character = firstChar(cp->string);
    } else if (t == "TextControl") {
      e.kind = InputEvent::Kind::textControl;
      const Json* code = item.member("code");
      if (!code || code->type != Json::Type::string) continue;
      e.text = avm1::fromUtf8(code->string);
    } else if (t == "SetClipboardText") {
      e.kind = InputEvent::Kind::setClipboard;
      // A missing or non-string text still yields the event, with empty clipboard text.
      const Json* text = item.member("text");
      if (text && text->type == Json::Type::string) e.text = avm1::fromUtf8(text->string);
    } else if (t == "ImePreedit") {
      e.kind = InputEvent::Kind::imePreedit;
      const Json* text = item.member("text");
      if (text && text->type == Json::Type::string) e.text = avm1::fromUtf8(text->string);
      const Json* cursor = item.member("cursor");
      // The first item of the cursor array, or -1 (no cursor) when absent; feed relies on that -1.
      e.x = cursor && cursor->type == Json::Type::array && !cursor->items.empty()
                ? cursor->items[0].number
                : -1;
    } else if (t == "MouseMove" || t == "MouseDown" || t == "MouseUp") {
      e.kind = t == "MouseMove"   ? InputEvent::Kind::mouseMove
               : t == "MouseDown" ? InputEvent::Kind::mouseDown
                                  : InputEvent::Kind::mouseUp;
      if (!readPos(item, e)) continue;
    } else {
      continue;
    }
    out.push_back(std::move(e));
  }
  return true;
}

}  // namespace nxr::nxrplay
