/*
 * Turns a TOML project description into a project record, appends that record as a payload to a
 * copy of a runtime image, and prints the record of a built application back as JSON. The TOML
 * side and the JSON side both feed a field visitor through visitProjectData and visitFormRecord:
 * TomlLoader fills each field from a key, and JsonDump prints each field under its name. Both skip
 * fields whose first version is newer than the record's. LoadContext carries the description's
 * path and folder, the chosen versions and the LoadedProject that collects plain variables and
 * warnings. Building writes to a temporary file and renames it over the output only after every
 * byte is written.
 */
#include "pack.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <stdexcept>

#define TOML_HEADER_ONLY 1
#include <toml++/toml.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "base/text.h"
#include "format/payload/payload_format.h"
#include "format/payload/payload_reader.h"
#include "sha256.h"

namespace nxr::pack {

namespace {

using Bytes = std::vector<uint8_t>;

// A failure inside the loader; caught at the edge of this file and returned as text.
class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the whole file in 64 KiB chunks into out; false if it cannot be opened or a read error is
// flagged, and out may then hold a partial prefix.
bool readFile(const std::filesystem::path& path, Bytes& out) {
  std::FILE* file = openFile(path.u16string(), "rb");
  if (!file) return false;
  out.clear();
  uint8_t chunk[64 * 1024];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    out.insert(out.end(), chunk, chunk + got);
  // A short read ends the loop both at end of file and on error, so ferror tells the two apart.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// Names a node's TOML type for "expected X, got Y" messages; every type not listed, the date and
// time kinds among them, falls to the last branch.
std::string typeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a floating-point number";
    case toml::node_type::boolean:
      return "a boolean";
    default:
      return "a date or time";
  }
}

// Shared by the top-level loader and every nested form loader; out is a reference, so plain
// variables and warnings from any depth land in the caller's LoadedProject.
struct LoadContext {
  std::filesystem::path file;  // the description, for messages
  std::filesystem::path base;  // its folder, for relative paths
  int32_t formatVersion;
  int32_t recordVersion;
  // The project being filled: valueMap writes plain values into out.plain and take() appends
  // version warnings to out.warnings.
  LoadedProject& out;
};

// Fills a record from one TOML table, key by field name, through the shared field tables. Keys
// the table has that no field takes are reported as unknown.
class TomlLoader {
 public:
  // prefix is put before every key in messages, such as "forms[0]." for a nested form; version is
  // the record version that take() compares each field's first version against.
  TomlLoader(const toml::table& table, std::string prefix, LoadContext& context, int32_t version)
      : table_(table), prefix_(std::move(prefix)), ctx_(context), version_(version) {}

  // The version field is never read from TOML: it is set from the version the caller chose, and
  // because this does not call take(), a key such as formatVersion stays unseen and is reported as
  // unknown.
  void version(const char*, int32_t& v) { v = version_; }
  void integer(int from, const char* name, int32_t& v) {
    if (const toml::node* n = take(from, name)) v = asInt(*n, name);
  }
  void boolean(int from, const char* name, bool& v) {
    if (const toml::node* n = take(from, name)) v = expect<bool>(*n, name, "a boolean");
  }
  void text(int from, const char* name, std::u16string& v) {
    if (const toml::node* n = take(from, name)) v = asText(*n, name);
  }
  void data(int from, const char* name, Bytes& v, int keyOffset) {
    if (const toml::node* n = take(from, name)) v = scrambledData(fileAt(*n, name), keyOffset);
  }
  void image(int from, const char* name, PackedImage& v, int keyOffset) {
    if (const toml::node* n = take(from, name)) v = packImage(fileAt(*n, name), keyOffset);
  }
  // Each array element must be a table and gets its own loader, prefixed "forms[i].", running at
  // the form record version rather than the format version; finish() on it rejects unknown keys
  // inside that form before the form is added.
  void forms(int from, const char* name, std::vector<FormRecord>& list) {
    const toml::node* n = take(from, name);
    if (!n) return;
    const toml::array& items = expect<toml::array>(*n, name, "an array of tables");
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string key = std::string(name) + "[" + std::to_string(i) + "]";
      const toml::table& table = expect<toml::table>(items[i], key, "a table");
      FormRecord form;
      TomlLoader fields(table, keyOf(key) + ".", ctx_, ctx_.recordVersion);
      visitFormRecord(fields, form);
      fields.finish();
      list.push_back(std::move(form));
    }
  }
  void blobList(int from, const char* name, std::vector<EmbeddedBlob>& list) {
    const toml::node* n = take(from, name);
    if (!n) return;
    // Each element is a path relative to the description; its message key is "name[i]", such as
    // "plugins[0]".
    const toml::array& items = expect<toml::array>(*n, name, "an array of file paths");
    for (size_t i = 0; i < items.size(); ++i) {
      list.push_back(makeBlob(fileAt(items[i], std::string(name) + "[" + std::to_string(i) + "]")));
    }
  }
  // Fills map with enciphered or cipher-given values, and the matching plain map in ctx_.out.plain
  // with values to be stored as text; the name picks which plain map, and every name other than
  // "secureVariables" goes to globalVariables.
  void valueMap(int from, const char* name, std::map<std::u16string, SecureValue>& map) {
    const toml::node* n = take(from, name);
    if (!n) return;
    auto& plain = std::string(name) == "secureVariables" ? ctx_.out.plain.secureVariables
                                                         : ctx_.out.plain.globalVariables;
    for (const auto& [k, node] : expect<toml::table>(*n, name, "a table")) {
      const std::string key = std::string(name) + "." + std::string(k.str());
      // Keys become UTF-16 variable names, failing on invalid UTF-8 at this entry's node.
      const std::u16string varName = asText(k.str(), node, key);
      SecureValue value;
      // Clears any plain entry of the same name first, so each name ends up in the plain map only
      // when this entry says so.
      plain.erase(varName);
      // A bare string is a plain value: it goes only to the plain map, and map gets a default
      // SecureValue under the same name.
      if (node.is_string()) {
        plain[varName] = asText(node, key);
      } else {
        secureValue(expect<toml::table>(node, key, "a string or a table"), key, varName, plain,
                    value);
      }
      map.insert_or_assign(varName, std::move(value));
    }
  }
  // Each key is the name of an embedded file and each value a path read relative to the
  // description; insert_or_assign lets a later key of the same UTF-16 name replace an earlier one.
  void blobMap(int from, const char* name, std::map<std::u16string, EmbeddedBlob>& map) {
    const toml::node* n = take(from, name);
    if (!n) return;
    for (const auto& [k, node] : expect<toml::table>(*n, name, "a table of file paths")) {
      const std::string key = std::string(name) + "." + std::string(k.str());
      map.insert_or_assign(asText(k.str(), node, key), makeBlob(fileAt(node, key)));
    }
  }
  // These visitor hooks take nothing from TOML, so the fields they stand for keep their defaults
  // and no key is marked seen for them.
  void spareInt(int) {}
  void spareBool(int) {}
  void spareText(int) {}
  void spareValueList(int) {}
  void spareData(int) {}

  // Called after the visitor: any key of this table that no field asked for through take() is an
  // error, thrown at the first unseen key in the table's iteration order with its line and column.
  void finish() const {
    for (const auto& [k, node] : table_) {
      if (!seen_.count(std::string(k.str()))) fail(k.source(), std::string(k.str()), "unknown key");
    }
  }

 private:
  std::string keyOf(const std::string& name) const { return prefix_ + name; }

  // Both overloads throw PackError as "file:line:column: key 'prefix+name': message", such as
  // "project.toml:2:9: key 'forms[0].movie': cannot read file ...".
  [[noreturn]] void fail(const toml::node& node, const std::string& name,
                         const std::string& message) const {
    fail(node.source(), name, message);
  }
  [[noreturn]] void fail(const toml::source_region& where, const std::string& name,
                         const std::string& message) const {
    const auto& at = where.begin;
    throw PackError(pathToUtf8(ctx_.file) + ":" + std::to_string(at.line) + ":" +
                    std::to_string(at.column) + ": key '" + keyOf(name) + "': " + message);
  }

  // Marks the key seen even when it is absent, so finish() only flags keys no field asked for; a
  // present key whose field is newer than version_ is still returned, so its value is checked and
  // loaded, and a warning says the chosen version does not store it.
  const toml::node* take(int from, const char* name) {
    seen_.insert(name);
    const toml::node* node = table_.get(name);
    if (node && from > version_) {
      ctx_.out.warnings.push_back(pathToUtf8(ctx_.file) + ": key '" + keyOf(name) +
                                  "' is not stored: it needs version " + std::to_string(from) +
                                  " of the record, which is written as version " +
                                  std::to_string(version_));
    }
    return node;
  }

  // Tables and arrays are node types themselves, so as<T> yields them directly; scalars come
  // wrapped in toml::value<T>, and get() returns a reference into the parsed table that lives as
  // long as that table.
  template <class T>
  const T& expect(const toml::node& node, const std::string& name, const char* what) const {
    if constexpr (std::is_same_v<T, toml::table> || std::is_same_v<T, toml::array>) {
      const T* value = node.as<T>();
      if (!value) fail(node, name, std::string("expected ") + what + ", got " + typeName(node));
      return *value;
    } else {
      const toml::value<T>* value = node.as<T>();
      if (!value) fail(node, name, std::string("expected ") + what + ", got " + typeName(node));
      return value->get();
    }
  }

  // TOML integers are 64-bit, so values are range-checked before narrowing: 4294967296 is above
  // INT32_MAX and fails, while a float such as 1.5 already fails in expect.
  int32_t asInt(const toml::node& node, const std::string& name) const {
    const int64_t value = expect<int64_t>(node, name, "an integer");
    if (value < INT32_MIN || value > INT32_MAX) {
      fail(node, name, "value " + std::to_string(value) + " does not fit in 32 bits");
    }
    return static_cast<int32_t>(value);
  }

  std::u16string asText(std::string_view utf8, const toml::node& node,
                        const std::string& name) const {
    auto text = utf8ToUtf16(utf8);
    if (!text) fail(node, name, "not valid UTF-8");
    return *text;
  }
  std::u16string asText(const toml::node& node, const std::string& name) const {
    return asText(expect<std::string>(node, name, "a string"), node, name);
  }

  // Relative paths are joined to the description's folder, and absolute ones replace it under
  // std::filesystem's operator/; an unreadable file fails at the value's position.
  Bytes fileAt(const toml::node& node, const std::string& name) const {
    const std::filesystem::path path =
        ctx_.base / pathFromUtf8(expect<std::string>(node, name, "a file path"));
    Bytes bytes;
    if (!readFile(path, bytes)) fail(node, name, "cannot read file '" + pathToUtf8(path) + "'");
    return bytes;
  }

  // { cipher = "hex" } or { value = "text", enciphered = true|false }
  void secureValue(const toml::table& table, const std::string& key, const std::u16string& varName,
                   std::map<std::u16string, std::u16string>& plain, SecureValue& value) const {
    // Only the three known keys are allowed; any other fails at that key's own position, named as
    // key.sub.
    for (const auto& [k, node] : table) {
      if (k != "cipher" && k != "value" && k != "enciphered") {
        fail(k.source(), key + "." + std::string(k.str()), "unknown key");
      }
    }
    const toml::node* cipher = table.get("cipher");
    const toml::node* text = table.get("value");
    const toml::node* enciphered = table.get("enciphered");
    // Exactly one of 'cipher' and 'value' must be present: both present or both absent fails.
    if ((cipher != nullptr) == (text != nullptr)) {
      fail(table, key, "give either 'cipher' or 'value'");
    }
    // Cipher bytes are stored as given, so 'enciphered' would have no meaning and is rejected.
    if (cipher) {
      if (enciphered) fail(*enciphered, key + ".enciphered", "only with 'value'");
      value.setData(hexBytes(*cipher, key + ".cipher"));
      return;
    }
    const std::u16string plainText = asText(*text, key + ".value");
    // Only an explicit enciphered = true enciphers the text; false or a missing flag make it plain
    // text and leave value default.
    if (enciphered && expect<bool>(*enciphered, key + ".enciphered", "a boolean")) {
      value.setText(plainText);
    } else {
      plain[varName] = plainText;
    }
  }

  // Decodes pairs of hex digits of either case into bytes, such as "A5" to 10*16+5 = 165; an empty
  // string gives no bytes.
  Bytes hexBytes(const toml::node& node, const std::string& name) const {
    const std::string& hex = expect<std::string>(node, name, "a hexadecimal string");
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // The odd-length check comes before the loop so hex[i + 1] always exists.
    if (hex.size() % 2 != 0) fail(node, name, "odd number of hexadecimal digits");
    Bytes out;
    for (size_t i = 0; i < hex.size(); i += 2) {
      const int hi = digit(hex[i]);
      const int lo = digit(hex[i + 1]);
      // For "0g" the high digit is 0 but the low digit is -1, so the whole value fails.
      if (hi < 0 || lo < 0) fail(node, name, "not a hexadecimal digit");
      out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
  }

  const toml::table& table_;
  std::string prefix_;
  LoadContext& ctx_;
  int32_t version_;
  // Every name take() was asked for, present or not; finish() compares the table's keys against
  // it.
  std::set<std::string> seen_;
};

// ---------------------------------------------------------------------------------------------
// JSON output.

std::string jsonString(std::string_view utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char kDigits[] = "0123456789abcdef";
          out += "\\u00";
          out += kDigits[c >> 4];
          out += kDigits[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string jsonString(const std::u16string& text) { return jsonString(utf16ToUtf8(text)); }

// Writes nested objects and arrays with two-space indentation.
class JsonWriter {
 public:
  // Writes the key and sets afterKey_, so the next value or open goes on the same line after ": "
  // without a separator.
  void key(const std::string& name) {
    separate();
    out_ += jsonString(name) + ": ";
    afterKey_ = true;
  }
  void value(const std::string& raw) {
    separate();
    out_ += raw;
  }
  void open(char bracket) {
    separate();
    out_ += bracket;
    first_.push_back(true);
  }
  // An empty container closes on its own line as "{}" or "[]"; otherwise the closing bracket goes
  // on a new line, indented after the pop to the parent's depth.
  void close(char bracket) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) newline();
    out_ += bracket;
  }
  // Moves the text out, so the writer is empty afterwards.
  std::string take() { return std::move(out_) + "\n"; }

 private:
  // Before each item after the first in a container, emits a comma, then a newline indented two
  // spaces per open level; for open('{'), key("a"), value("1"), close('}') this gives "{\n  \"a\":
  // 1\n}".
  void separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (first_.empty()) return;
    if (!first_.back()) out_ += ",";
    first_.back() = false;
    newline();
  }
  void newline() { out_ += "\n" + std::string(2 * first_.size(), ' '); }

  std::string out_;
  // One flag per open container, true until that container gets its first item.
  std::vector<bool> first_;
  bool afterKey_ = false;
};

// Prints the fields a record stores, under their names.
class JsonDump {
 public:
  explicit JsonDump(JsonWriter& json) : json_(json) {}
  // Records the version so later fields newer than it are left out, and prints it first; version_
  // starts at 0, so any field with a first version of 1 or more is skipped until version() has
  // been visited.
  void version(const char* name, const int32_t& v) {
    version_ = v;
    json_.key(name);
    json_.value(std::to_string(v));
  }
  void integer(int from, const char* name, const int32_t& v) {
    if (take(from, name)) json_.value(std::to_string(v));
  }
  void boolean(int from, const char* name, const bool& v) {
    if (take(from, name)) json_.value(v ? "true" : "false");
  }
  void text(int from, const char* name, const std::u16string& v) {
    if (take(from, name)) json_.value(jsonString(v));
  }
  void data(int from, const char* name, const Bytes& v, int keyOffset) {
    // Hashes scrambledData of the stored bytes, the same call the loader made on the file; the
    // expected movie size of 9 in the tests matches its 9-byte input file.
    if (take(from, name)) fingerprint(scrambledData(v, keyOffset));
  }
  void image(int from, const char* name, const PackedImage& v, int keyOffset) {
    if (!take(from, name)) return;
    // An empty image prints null; otherwise its stored and unpacked sizes, and the digest of the
    // unpacked bytes, or null when unpack fails.
    if (v.empty()) {
      json_.value("null");
      return;
    }
    json_.open('{');
    json_.key("storedSize");
    json_.value(std::to_string(v.stored.size()));
    json_.key("unpackedSize");
    json_.value(std::to_string(v.unpackedSize));
    const auto plain = v.unpack(keyOffset);
    json_.key("sha256");
    json_.value(plain ? jsonString(sha256Hex(plain->data(), plain->size())) : "null");
    json_.close('}');
  }
  void forms(int from, const char* name, const std::vector<FormRecord>& list) {
    if (!take(from, name)) return;
    json_.open('[');
    for (const FormRecord& form : list) {
      json_.open('{');
      // A fresh dumper per form starts at version 0 and takes the form's own record version from
      // visitFormRecord, so form fields are filtered by the record version, not the format
      // version.
      JsonDump fields(json_);
      visitFormRecord(fields, form);
      json_.close('}');
    }
    json_.close(']');
  }
  void blobList(int from, const char* name, const std::vector<EmbeddedBlob>& list) {
    if (!take(from, name)) return;
    json_.open('[');
    for (const EmbeddedBlob& blob : list) fingerprint(blob.bytes());
    json_.close(']');
  }
  // Prints each value as deciphered text through getText, keyed by the variable's name in UTF-8.
  void valueMap(int from, const char* name, const std::map<std::u16string, SecureValue>& map) {
    if (!take(from, name)) return;
    json_.open('{');
    for (const auto& [k, value] : map) {
      json_.key(utf16ToUtf8(k));
      json_.value(jsonString(value.getText()));
    }
    json_.close('}');
  }
  void blobMap(int from, const char* name, const std::map<std::u16string, EmbeddedBlob>& map) {
    if (!take(from, name)) return;
    json_.open('{');
    for (const auto& [k, blob] : map) {
      json_.key(utf16ToUtf8(k));
      fingerprint(blob.bytes());
    }
    json_.close('}');
  }
  void spareInt(int) {}
  void spareBool(int) {}
  void spareText(int) {}
  void spareValueList(int) {}
  void spareData(int) {}

 private:
  // Fields newer than the record are not in it and are left out.
  bool take(int from, const char* name) {
    if (from > version_) return false;
    json_.key(name);
    return true;
  }
  // A blob appears only as its size and lowercase-hex SHA-256, never its contents.
  void fingerprint(const Bytes& plain) {
    json_.open('{');
    json_.key("size");
    json_.value(std::to_string(plain.size()));
    json_.key("sha256");
    json_.value(jsonString(sha256Hex(plain.data(), plain.size())));
    json_.close('}');
  }

  JsonWriter& json_;
  int32_t version_ = 0;
};

// True only if fwrite accepts every byte; buffered data may still fail at fclose, which the caller
// checks.
bool writeAll(std::FILE* file, const Bytes& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Replaces an existing target: through MOVEFILE_REPLACE_EXISTING on Windows, and through
// std::filesystem::rename, which replaces an existing file, elsewhere.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
#endif
}

}  // namespace

std::filesystem::path pathFromUtf8(const std::string& text) {
  // Building from a u8string makes the bytes count as UTF-8 whatever the platform's narrow
  // encoding is.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string pathToUtf8(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

bool loadProject(const std::filesystem::path& toml, int32_t formatVersion, int32_t recordVersion,
                 LoadedProject& project, std::string& error) {
  // Reset first so a failed load never leaves data from an earlier project in the caller's object.
  project = LoadedProject{};
  Bytes source;
  if (!readFile(toml, source)) {
    error = pathToUtf8(toml) + ": cannot read the project description";
    return false;
  }
  try {
    const std::string_view text(reinterpret_cast<const char*>(source.data()), source.size());
    // The source name is passed so parse errors carry this path; a syntax error throws parse_error
    // and is turned into "file:line:column: description" below.
    const toml::table table = toml::parse(text, pathToUtf8(toml));
    LoadContext context{toml, toml.parent_path(), formatVersion, recordVersion, project};
    // The top level runs at the format version; LoadContext carries the record version on to
    // nested forms.
    TomlLoader fields(table, "", context, formatVersion);
    visitProjectData(fields, project.data);
    fields.finish();
    return true;
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    error = pathToUtf8(toml) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
            ": " + std::string(e.description());
  } catch (const PackError& e) {
    error = e.what();
  }
  return false;
}

std::string checkRuntimeImage(const Bytes& image) {
  // The empty check must come before image.back(), which is undefined on an empty vector.
  if (image.empty()) return "the runtime image is empty";
  const auto marker = payloadMarker();
  // Any marker inside the image is refused and reported at its first offset: "MZ" followed by the
  // marker gives offset 2.
  const auto at = std::search(image.begin(), image.end(), marker.begin(), marker.end());
  if (at != image.end()) {
    return "the runtime image contains the payload marker at offset " +
           std::to_string(at - image.begin()) + "; the runtime would read its record from there";
  }
  if (image.back() == marker[0]) {
    return "the runtime image ends in the byte 0x14, which would begin a false marker";
  }
  return {};
}

bool buildApplication(const BuildOptions& options, std::vector<std::string>& warnings,
                      std::string& error) {
  // Versions are checked before any file is read or created, so an out-of-range value writes
  // nothing.
  if (options.formatVersion < 1 || options.formatVersion > kNewestFormatVersion) {
    error = "the format version must be 1 to " + std::to_string(kNewestFormatVersion);
    return false;
  }
  if (options.recordVersion < 1 || options.recordVersion > kNewestFormRecordVersion) {
    error = "the form record version must be 1 to " + std::to_string(kNewestFormRecordVersion);
    return false;
  }
  LoadedProject project;
  if (!loadProject(options.project, options.formatVersion, options.recordVersion, project, error)) {
    return false;
  }
  // Warnings are handed out only after a successful load; the build still goes on with them.
  warnings = project.warnings;
  Bytes image;
  if (!readFile(options.runtime, image)) {
    error = pathToUtf8(options.runtime) + ": cannot read the runtime";
    return false;
  }
  // The runtime is read and checked before the temporary file is created, so a bad runtime leaves
  // no file behind.
  if (const std::string problem = checkRuntimeImage(image); !problem.empty()) {
    error = pathToUtf8(options.runtime) + ": " + problem;
    return false;
  }
  const Bytes payload = makePayload(project.data, project.plain);

  std::filesystem::path temp = options.output;
  // The temporary file sits beside the output, such as "app.exe.tmp123456", so the rename stays in
  // one folder.
  temp += ".tmp" + std::to_string(std::random_device{}() % 1000000);
  std::FILE* file = openFile(temp.u16string(), "wb");
  if (!file) {
    error = pathToUtf8(temp) + ": cannot create the output file";
    return false;
  }
  const bool written = writeAll(file, image) && writeAll(file, payload);
  // fclose is checked as well, and the temporary file is removed on either failure, so the earlier
  // output, if any, is left as it was.
  if (std::fclose(file) != 0 || !written) {
    std::filesystem::remove(temp);
    error = pathToUtf8(temp) + ": cannot write the output file";
    return false;
  }
  // On failure the temporary file is removed and the earlier output is left in place.
  if (!replaceFile(temp, options.output)) {
    std::filesystem::remove(temp);
    error = pathToUtf8(options.output) + ": cannot replace the output file";
    return false;
  }
  return true;
}

std::string dumpJson(const ProjectData& project) {
  JsonWriter json;
  // Fields appear in the order the visitor walks them, inside one top-level object, and the text
  // ends in a newline.
  json.open('{');
  JsonDump fields(json);
  visitProjectData(fields, project);
  json.close('}');
  return json.take();
}

bool dumpApplication(const std::filesystem::path& application, std::string& json,
                     std::string& error) {
  PayloadReader reader;
  if (!reader.open(application.u16string())) {
    error = pathToUtf8(application) + ": cannot open the file";
    return false;
  }
  ProjectData project;
  // Fails both for a file with no payload and for one whose payload cannot be parsed.
  if (!readProject(reader, project)) {
    error = pathToUtf8(application) + ": no readable project payload";
    return false;
  }
  json = dumpJson(project);
  return true;
}

std::filesystem::path defaultRuntime() {
#ifdef _WIN32
  // A non-empty NXR_RUNTIME wins; an empty one is treated as unset.
  if (const wchar_t* env = _wgetenv(L"NXR_RUNTIME"); env && *env) return env;
  std::wstring self(MAX_PATH, L'\0');
  // GetModuleFileNameW truncates and returns the buffer size when the path does not fit, so the
  // buffer doubles, 260 to 520 and on, until the result is shorter than the buffer.
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  return std::filesystem::path(self).parent_path() / L"nxr.exe";
#else
  if (const char* env = std::getenv("NXR_RUNTIME"); env && *env) return pathFromUtf8(env);
  std::error_code ec;
  // The executable's own path is read from /proc/self/exe; if that fails the result is the
  // relative path "nxr.exe".
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path() : self.parent_path()) / "nxr.exe";
#endif
}

}  // namespace nxr::pack
