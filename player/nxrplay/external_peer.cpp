/*
 * Plays a scripted container for nxrplay: load reads a text list, one entry per line, of calls the
 * movie should make ("call NAME ARGS [=> RESULT]") and callbacks to run in it ("invoke NAME ARGS
 * => RESULT"), with JSON arguments and results. answer serves each request the movie sends. It
 * matches the request in order against the call list and replies with the listed result as
 * ExternalInterface XML. invokeRegistered sends the invoke entries in order once their names are
 * registered. Mismatches collect in failures_, and finish adds the entries never reached. A small
 * JSON reader and writer, plus converters between Json and the XML encoding, support these steps.
 */
#include "external_peer.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "avm1/globals/external_interface.h"

namespace nxr::nxrplay {

namespace {

// value fails once it is asked for a value more than 64 containers deep, which bounds the
// recursion on hostile input.
constexpr int kMaxJsonNesting = 64;

// A recursive-descent reader over a string_view it does not own, so the text must outlive it. pos_
// is the only cursor. fail stores the reason in error_, and document adds the offset where reading
// stopped.
class JsonReader {
 public:
  explicit JsonReader(std::string_view s) : s_(s) {}

  // The whole text must be one value plus trailing whitespace. For example, "[1] x" fails with
  // text after the value at offset 4.
  bool document(Json& out, std::string& error) {
    if (!value(out, 0)) {
      error = "JSON: " + error_ + " at offset " + std::to_string(pos_);
      return false;
    }
    space();
    if (pos_ != s_.size()) {
      error = "JSON: text after the value at offset " + std::to_string(pos_);
      return false;
    }
    return true;
  }

 private:
  // Skips only the four whitespace characters JSON allows.
  void space() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) {
      ++pos_;
    }
  }
  bool fail(const char* why) {
    error_ = why;
    return false;
  }
  // substr clamps at the end of the text, so a short tail such as "tr" simply fails to match. pos_
  // moves only on a match.
  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // Encodes one code point as UTF-8 by range. For example, 0xE9 gives 0xC0|3 = 0xC3, then
  // 0x80|0x29 = 0xA9.
  static void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  // Reads exactly four hex digits in either case, and fails if fewer than four characters remain
  // or a digit is not hex.
  bool hex4(uint32_t& cp) {
    if (pos_ + 4 > s_.size()) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[pos_++];
      cp <<= 4;
      if (c >= '0' && c <= '9') {
        cp |= uint32_t(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        cp |= uint32_t(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        cp |= uint32_t(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }
  // Called with pos_ on the opening quote, and leaves pos_ just past the closing quote. Unescaped
  // bytes, including UTF-8 sequences, are copied as they are.
  bool string(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ >= s_.size()) return fail("unterminated string");
      const char c = s_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return fail("unterminated string");
      const char e = s_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          uint32_t cp;
          if (!hex4(cp)) return fail("bad \\u escape");
          if (cp >= 0xD800 && cp < 0xDC00 && literal("\\u")) {
            uint32_t low;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return fail("bad surrogate pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          // Any other escaped character is kept as itself, which is how these three work. An
          // unknown escape such as \q yields q.
          out += e;  // \" \\ \/
      }
    }
  }
  // Dispatches on the first non-space character. Containers loop over value, comma, value until
  // the matching close, and an immediate close gives an empty container. Object keys must be
  // strings, and members keep their order and any duplicates. A trailing comma fails, because the
  // close bracket then reaches the number branch, as in "[1,]".
  bool value(Json& out, int depth) {
    space();
    if (depth > kMaxJsonNesting) return fail("nested too deeply");
    if (pos_ >= s_.size()) return fail("a value is missing");
    const char c = s_[pos_];
    if (c == '"') {
      out.kind = Json::Kind::string;
      return string(out.string);
    }
    if (c == '[' || c == '{') {
      const bool isArray = c == '[';
      out.kind = isArray ? Json::Kind::array : Json::Kind::object;
      ++pos_;
      space();
      if (pos_ < s_.size() && s_[pos_] == (isArray ? ']' : '}')) {
        ++pos_;
        return true;
      }
      for (;;) {
        std::string key;
        if (!isArray) {
          space();
          if (pos_ >= s_.size() || s_[pos_] != '"' || !string(key)) return fail("a key is missing");
          space();
          if (pos_ >= s_.size() || s_[pos_++] != ':') return fail("':' is missing");
        }
        Json item;
        if (!value(item, depth + 1)) return false;
        if (isArray) {
          out.items.push_back(std::move(item));
        } else {
          out.members.push_back(JsonMember{std::move(key), std::move(item)});
        }
        space();
        if (pos_ >= s_.size()) return fail("unterminated list");
        const char next = s_[pos_++];
        if (next == (isArray ? ']' : '}')) return true;
        if (next != ',') return fail("',' is missing");
      }
    }
    if (literal("true")) {
      out.kind = Json::Kind::boolean;
      out.boolean = true;
      return true;
    }
    if (literal("false")) {
      out.kind = Json::Kind::boolean;
      return true;
    }
    if (literal("null")) {
      out.kind = Json::Kind::null;
      return true;
    }
    // strtod needs a terminated string, and the view is not terminated. A copy of at most 64
    // characters stops strtod at the copy's end instead of reading past the text.
    const std::string rest(s_.substr(pos_, 64));
    char* end = nullptr;
    out.number = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str()) return fail("not a value");
    out.kind = Json::Kind::number;
    pos_ += size_t(end - rest.c_str());
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::string error_;
};

// Escapes only the quote, the backslash and newline. The output is used in difference messages,
// not for reading back.
void quote(std::string& out, const std::string& s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
}

// Writes compact JSON with no spaces, such as [2,"two"]. Numbers use the engine's number-to-string
// form, so 5 prints as 5, not 5.0.
void appendJson(std::string& out, const Json& v) {
  switch (v.kind) {
    case Json::Kind::null:
      out += "null";
      break;
    case Json::Kind::boolean:
      out += v.boolean ? "true" : "false";
      break;
    case Json::Kind::number:
      out += avm1::toUtf8(avm1::numberToString(v.number));
      break;
    case Json::Kind::string:
      quote(out, v.string);
      break;
    case Json::Kind::array:
      out += '[';
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ',';
        appendJson(out, v.items[i]);
      }
      out += ']';
      break;
    case Json::Kind::object:
      out += '{';
      for (size_t i = 0; i < v.members.size(); ++i) {
        if (i) out += ',';
        quote(out, v.members[i].key);
        out += ':';
        appendJson(out, v.members[i].value);
      }
      out += '}';
      break;
  }
}

// The container's side of the encoding: JSON values as ExternalInterface XML and back.
void appendXml(avm1::String& out, const Json& v) {
  // Array elements get their index as the property id, written as a number string ("0", "1").
  // Object keys and string text go through the engine's external escaping.
  switch (v.kind) {
    case Json::Kind::null:
      out += u"<null/>";
      break;
    case Json::Kind::boolean:
      out += v.boolean ? u"<true/>" : u"<false/>";
      break;
    case Json::Kind::number:
      out += u"<number>" + avm1::numberToString(v.number) + u"</number>";
      break;
    case Json::Kind::string:
      out += u"<string>";
      avm1::appendExternalEscaped(out, avm1::fromUtf8(v.string));
      out += u"</string>";
      break;
    case Json::Kind::array:
    case Json::Kind::object: {
      const bool isArray = v.kind == Json::Kind::array;
      out += isArray ? u"<array>" : u"<object>";
      const size_t n = isArray ? v.items.size() : v.members.size();
      for (size_t i = 0; i < n; ++i) {
        out += u"<property id=\"";
        avm1::appendExternalEscaped(
            out, isArray ? avm1::numberToString(double(i)) : avm1::fromUtf8(v.members[i].key));
        out += u"\">";
        appendXml(out, isArray ? v.items[i] : v.members[i].value);
        out += u"</property>";
      }
      out += isArray ? u"</array>" : u"</object>";
      break;
    }
  }
}

// Names other than those tested here, null and undefined among them, leave v as a default Json. A
// property without an id is skipped. A property with no child element becomes that default value.
// Array order follows the elements and ignores their ids.
Json fromXml(const avm1::ExternalNode& n) {
  Json v;
  if (n.name == u"string") {
    v.kind = Json::Kind::string;
    v.string = avm1::toUtf8(n.text);
  } else if (n.name == u"number") {
    v.kind = Json::Kind::number;
    v.number = avm1::stringToNumber(n.text, 7);
  } else if (n.name == u"true" || n.name == u"false") {
    v.kind = Json::Kind::boolean;
    v.boolean = n.name == u"true";
  } else if (n.name == u"array" || n.name == u"object") {
    v.kind = n.name == u"array" ? Json::Kind::array : Json::Kind::object;
    for (const auto& p : n.children) {
      const avm1::String* id = p.attribute(u"id");
      if (!id) continue;
      Json item = p.children.empty() ? Json{} : fromXml(p.children.front());
      if (v.kind == Json::Kind::array) {
        v.items.push_back(std::move(item));
      } else {
        v.members.push_back(JsonMember{avm1::toUtf8(*id), std::move(item)});
      }
    }
  }
  return v;  // null and undefined both read as null, as a page sees them in JSON
}

}  // namespace

// out is reset first so nothing from an earlier parse remains in it when this one fails partway.
bool parseJson(std::string_view text, Json& out, std::string& error) {
  out = Json{};
  return JsonReader(text).document(out, error);
}

std::string jsonText(const Json& v) {
  std::string out;
  appendJson(out, v);
  return out;
}

// NaN equals NaN here, through the self-inequality test, so a result of NaN can match. Arrays
// compare in order. Objects compare by looking up each key, so member order does not matter.
bool jsonEqual(const Json& a, const Json& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Json::Kind::null:
      return true;
    case Json::Kind::boolean:
      return a.boolean == b.boolean;
    case Json::Kind::number:
      return a.number == b.number || (a.number != a.number && b.number != b.number);
    case Json::Kind::string:
      return a.string == b.string;
    case Json::Kind::array:
      return a.items.size() == b.items.size() &&
             std::equal(a.items.begin(), a.items.end(), b.items.begin(), jsonEqual);
    case Json::Kind::object:
      if (a.members.size() != b.members.size()) return false;
      for (const JsonMember& m : a.members) {
        const auto it = std::find_if(b.members.begin(), b.members.end(),
                                     [&](const JsonMember& other) { return other.key == m.key; });
        if (it == b.members.end() || !jsonEqual(m.value, it->value)) return false;
      }
      return true;
  }
  return false;
}

// Blank and '#' lines are skipped but still counted for error messages. Leading spaces are
// trimmed, along with trailing spaces and carriage returns. The first two words are the kind and
// the name. The rest is split at the first "=>" into the JSON arguments, which must form an array,
// and an optional result. A call may omit the result, but an invoke may not. Entries keep their
// file order in two separate lists.
bool ExternalPeer::load(const std::string& text, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  int lineNumber = 0;
  while (std::getline(in, raw)) {
    ++lineNumber;
    const size_t first = raw.find_first_not_of(" \t\r");
    if (first == std::string::npos || raw[first] == '#') continue;
    std::string line = raw.substr(first);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const auto where = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    };
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    if ((kind != "call" && kind != "invoke") || name.empty()) {
      return where("expected 'call NAME ARGS [=> RESULT]' or 'invoke NAME ARGS => RESULT'");
    }
    std::string rest;
    std::getline(words, rest);
    Entry entry;
    entry.name = name;
    entry.line = lineNumber;
    const size_t arrow = rest.find("=>");
    std::string why;
    if (!parseJson(rest.substr(0, arrow), entry.args, why) ||
        entry.args.kind != Json::Kind::array) {
      // An empty reason means the JSON was read but was not an array, so a specific message is
      // given.
      return where(why.empty() ? "the arguments are not a JSON array" : why);
    }
    if (arrow != std::string::npos) {
      entry.hasResult = true;
      if (!parseJson(rest.substr(arrow + 2), entry.result, why)) return where(why);
    } else if (kind == "invoke") {
      return where("an invoke needs '=> RESULT'");
    }
    (kind == "call" ? calls_ : invokes_).push_back(std::move(entry));
  }
  return true;
}

// A request that is not an invoke with a name is recorded and left unanswered. Arguments are
// gathered from every <arguments> child. The next expected call is used up even when it does not
// match, so later entries keep their positions. Without a listed result the reply stays empty,
// which the movie reads as undefined.
bool ExternalPeer::answer(const avm1::String& request, avm1::String& reply) {
  avm1::ExternalNode invoke;
  const avm1::String* name = nullptr;
  if (!avm1::parseExternalXml(request, invoke) || invoke.name != u"invoke" ||
      !(name = invoke.attribute(u"name"))) {
    failures_.push_back("the movie sent a request that is not an invoke: " + avm1::toUtf8(request));
    return false;
  }
  Json args;
  args.kind = Json::Kind::array;
  for (const auto& part : invoke.children) {
    if (part.name != u"arguments") continue;
    for (const auto& a : part.children) args.items.push_back(fromXml(a));
  }
  const std::string got = avm1::toUtf8(*name) + " " + jsonText(args);
  if (nextCall_ >= calls_.size()) {
    failures_.push_back("unexpected call " + got);
    // An extra call is still answered, with an empty reply, so the movie carries on and the
    // difference is reported.
    return true;  // answered with nothing
  }
  const Entry& expected = calls_[nextCall_++];
  if (avm1::toUtf8(*name) != expected.name || !jsonEqual(args, expected.args)) {
    // nextCall_ was already advanced, so it is the 1-based number of this call.
    failures_.push_back("call " + std::to_string(nextCall_) + ": expected " + expected.name + " " +
                        jsonText(expected.args) + ", got " + got);
  }
  if (expected.hasResult) appendXml(reply, expected.result);
  return true;
}

// Sends entries in list order and stops at the first name the movie has not registered yet. A
// later call resumes from there. The entry is passed before it is sent, so a failed invoke is
// recorded once and not retried.
void ExternalPeer::invokeRegistered(avm1::Engine& engine) {
  while (nextInvoke_ < invokes_.size()) {
    const Entry& e = invokes_[nextInvoke_];
    if (!engine.externalCallbacks.count(avm1::fromUtf8(e.name))) return;
    ++nextInvoke_;
    avm1::String request = u"<invoke name=\"";
    avm1::appendExternalEscaped(request, avm1::fromUtf8(e.name));
    request += u"\" returntype=\"xml\"><arguments>";
    for (const Json& a : e.args.items) appendXml(request, a);
    request += u"</arguments></invoke>";
    avm1::String reply;
    avm1::ExternalNode node;
    if (!avm1::callExternalCallback(engine, request, reply) ||
        !avm1::parseExternalXml(reply, node)) {
      failures_.push_back("invoke " + e.name + ": the movie gave no answer");
      continue;
    }
    const Json got = fromXml(node);
    if (!jsonEqual(got, e.result)) {
      failures_.push_back("invoke " + e.name + ": expected " + jsonText(e.result) + ", got " +
                          jsonText(got));
    }
  }
}

// Returns a copy and changes no state, so calling it again gives the same list. Calls never made
// and invokes never sent follow the failures seen during the run.
std::vector<std::string> ExternalPeer::finish() {
  std::vector<std::string> out = failures_;
  for (size_t i = nextCall_; i < calls_.size(); ++i) {
    out.push_back("the movie never called " + calls_[i].name + " " + jsonText(calls_[i].args));
  }
  for (size_t i = nextInvoke_; i < invokes_.size(); ++i) {
    out.push_back("callback " + invokes_[i].name + " was never registered");
  }
  return out;
}

}  // namespace nxr::nxrplay
