// TextSnapshot: the characters of the static texts placed in a clip, read from the texts'
// glyph records through their fonts' code tables.
#include <cmath>

#include "avm1/globals/builtins.h"
#include "player.h"
#include "text_field.h"

namespace nxr::timeline {

using avm1::Activation;
using avm1::arg;
using avm1::Object;
using avm1::Value;

namespace {

struct Snapshot {
  String chars;
  std::vector<bool> lineStart;  // the character begins a new line
};

// Cap on the characters a snapshot collects across all of a clip's texts. `readStaticText` checks
// it only before each text record, so a snapshot can pass it by at most one record's glyphs (at
// most 255, since the count is one byte).
constexpr size_t kMaxSnapshotChars = 1u << 20;

// Little-endian 16-bit read. The caller must make sure two bytes are in range.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The character of each glyph of a font, from DefineFont2/3 or DefineFontInfo/2.
std::vector<char16_t> codeTable(const MovieDefinition& movie, uint16_t fontId) {
  // Stays empty when the font has no tags or none of them parses. Callers then map every glyph of
  // that font to NUL.
  std::vector<char16_t> codes;
  auto it = movie.fontTags.find(fontId);
  if (it == movie.fontTags.end()) return codes;
  const uint8_t* data = movie.bytes->data();
  for (const Tag& t : it->second) {
    const uint8_t* p = data + t.offset;
    const size_t n = t.length;
    if (t.code == tag::DefineFont2 || t.code == tag::DefineFont3) {
      if (n < 5) continue;
      const uint8_t flags = p[2];
      const bool wideOffsets = flags & 0x08, wideCodes = flags & 0x04;
      // DefineFont2/3 start with the font id (2 bytes), flags, language and the name length, then
      // the name. So 5 plus the name length lands on the glyph count; for a 5-byte name, pos is
      // 10.
      size_t pos = 5 + p[4];
      if (pos + 2 > n) continue;
      const size_t glyphs = u16(p + pos);
      pos += 2;
      const size_t tableStart = pos;
      const size_t offsetSize = wideOffsets ? 4 : 2;
      // The offset table has one entry per glyph and is followed by the code-table offset, which
      // is relative to the table's start. With 3 glyphs and 2-byte offsets at tableStart 12, the
      // code offset is read at 18.
      const size_t codeOffsetPos = tableStart + glyphs * offsetSize;
      if (glyphs == 0 || codeOffsetPos + offsetSize > n) continue;
      size_t codeOffset = u16(p + codeOffsetPos);
      // With wide offsets the low 16 bits come first.
      if (wideOffsets) codeOffset |= size_t(u16(p + codeOffsetPos + 2)) << 16;
      size_t cpos = tableStart + codeOffset;
      const size_t codeSize = wideCodes ? 2 : 1;
      // Checking `cpos > n` first keeps the subtraction from wrapping. Dividing instead of
      // multiplying checks for room without overflow: n 100, cpos 90 and wide codes leave room for
      // 5 codes.
      if (cpos > n || (n - cpos) / codeSize < glyphs) continue;
      for (size_t g = 0; g < glyphs; ++g, cpos += codeSize) {
        codes.push_back(wideCodes ? char16_t(u16(p + cpos)) : char16_t(p[cpos]));
      }
      // The first tag in the font's list that parses gives the table. Tags that fail a bounds
      // check are skipped by `continue`.
      return codes;
    }
    if (t.code == tag::DefineFontInfo || t.code == tag::DefineFontInfo2) {
      if (n < 3) continue;
      // DefineFontInfo holds the id (2 bytes), the name length, the name, then a flags byte whose
      // bit 0 marks wide codes.
      size_t pos = 3 + p[2];
      if (pos + 1 > n) continue;
      const bool wideCodes = p[pos] & 0x01;
      // DefineFontInfo2 has one more byte after the flags.
      pos += 1 + (t.code == tag::DefineFontInfo2 ? 1 : 0);
      // The codes run to the tag's end; with wide codes a trailing odd byte is dropped.
      for (; pos + (wideCodes ? 2 : 1) <= n; pos += wideCodes ? 2 : 1) {
        codes.push_back(wideCodes ? char16_t(u16(p + pos)) : char16_t(p[pos]));
      }
      return codes;
    }
  }
  return codes;
}

// Appends the characters of one DefineText/DefineText2.
void readStaticText(const MovieDefinition& movie, const Character& ch, Snapshot& out) {
  const Tag& t = ch.definition;
  if (t.length < 3 || t.offset + t.length > movie.bytes->size()) return;
  const uint8_t* p = movie.bytes->data() + t.offset;
  BitReader br(p + 2, t.length - 2);
  readRect(br);
  br.align();
  readMatrix(br);
  br.align();
  // The rect and matrix are bit-packed after the 2-byte character id. Adding 2 turns the reader's
  // position back into an offset in the tag.
  size_t pos = 2 + br.bytePos();
  if (pos + 2 > t.length) return;
  const unsigned glyphBits = p[pos], advanceBits = p[pos + 1];
  pos += 2;
  // An index or advance wider than 32 bits cannot be read into the `uint32_t` that `bits` returns.
  if (glyphBits > 32 || advanceBits > 32) return;
  const bool rgba = t.code == tag::DefineText2;
  std::vector<char16_t> codes;
  uint16_t font = 0;
  bool fontKnown = false, first = true;
  // Each pass reads one text record; a zero flags byte ends the list.
  while (pos < t.length && out.chars.size() < kMaxSnapshotChars) {
    const uint8_t flags = p[pos++];
    if (flags == 0) break;
    const bool hasFont = flags & 0x08, hasColor = flags & 0x04, hasY = flags & 0x02,
               hasX = flags & 0x01;
    if (hasFont) {
      if (pos + 2 > t.length) return;
      const uint16_t id = u16(p + pos);
      pos += 2;
      // The code table is reread only when the font changes, so consecutive records in one font
      // share it.
      if (!fontKnown || id != font) codes = codeTable(movie, id);
      font = id;
      fontKnown = true;
    }
    // The record fields come in this order: font id, colour (RGBA in DefineText2), x, y, then the
    // 2-byte height that follows only a font.
    if (hasColor) pos += rgba ? 4 : 3;
    if (hasX) pos += 2;
    // A record moved down, or the first of another text, starts a line.
    const bool newLine = (hasY && !first) || (first && !out.chars.empty());
    if (hasY) pos += 2;
    if (hasFont) pos += 2;
    if (pos + 1 > t.length) return;
    const size_t count = p[pos++];
    BitReader gr(p + pos, t.length - pos);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t glyph = gr.bits(glyphBits);
      // The advance is read only to step past it.
      gr.sbits(advanceBits);
      if (!gr.ok()) return;
      out.lineStart.reserve(out.chars.size() + 1);
      const bool lineStart = i == 0 && newLine;
      // A glyph index past the code table, or a record with no font yet, gives a NUL character. It
      // still counts toward `getCount` and the indexes.
      out.chars.push_back(glyph < codes.size() ? codes[glyph] : u'\0');
      // `chars` and `lineStart` grow together, one entry per glyph, so `getText` can index both
      // with the same `i`.
      out.lineStart.push_back(lineStart);
    }
    first = false;
    pos += gr.bytePos();
  }
}

Snapshot* snapshotOf(Object* o) {
  // Objects the constructor did not set up return null, so every method below returns undefined on
  // them.
  if (!o || !o->nativeKind || StringView(o->nativeKind) != u"TextSnapshot") return nullptr;
  return static_cast<Snapshot*>(o->nativeData.get());
}

Value snapshotCtor(Activation&, Object* o, std::span<const Value> args) {
  if (!o) return Value();
  auto s = std::make_shared<Snapshot>();
  // Only a clip as the first argument collects texts; anything else leaves the snapshot empty.
  if (auto* clip = dynamic_cast<Clip*>(arg(args, 0).asObject())) {
    for (auto& [d, c] : clip->children) {
      if (c->character && c->character->kind == CharacterKind::text) {
        // Each child is read from its own movie's bytes.
        readStaticText(*c->movie, *c->character, *s);
      }
    }
  }
  o->nativeKind = u"TextSnapshot";
  o->nativeData = std::move(s);
  return Value();
}

double indexArg(Activation& act, const Value& v) {
  const double n = act.engine.toNumber(act, v);
  // NaN and infinities become 0; other values are truncated toward zero, so 2.9 gives 2 and -1.5
  // gives -1.
  return std::isfinite(n) ? std::trunc(n) : 0;
}

Value getCount(Activation&, Object* o, std::span<const Value>) {
  Snapshot* s = snapshotOf(o);
  return s ? Value(double(s->chars.size())) : Value();
}

Value getText(Activation& act, Object* o, std::span<const Value> args) {
  Snapshot* s = snapshotOf(o);
  if (!s || args.size() < 2 || args.size() > 3) return Value();
  const double count = double(s->chars.size());
  // With count 10, a start of 15 becomes 9 and an end of 3 is raised to start+1, i.e. 10. The end
  // is always at least start+1, so a non-empty snapshot always returns at least one character.
  const double start = std::clamp(indexArg(act, args[0]), 0.0, std::max(count - 1, 0.0));
  const double end = std::clamp(indexArg(act, args[1]), start + 1, std::max(count, start + 1));
  const bool lineEndings = args.size() > 2 && act.engine.toBool(act, args[2]);
  String out;
  for (size_t i = size_t(start); i < size_t(end) && i < s->chars.size(); ++i) {
    // A newline goes before each line-starting character except the first one returned.
    if (lineEndings && i > size_t(start) && s->lineStart[i]) out.push_back('\n');
    out.push_back(s->chars[i]);
  }
  return Value(out);
}

Value findText(Activation& act, Object* o, std::span<const Value> args) {
  Snapshot* s = snapshotOf(o);
  if (!s || args.size() != 3) return Value();
  const double start = indexArg(act, args[0]);
  const String needle = act.engine.toString(act, args[1]);
  const bool caseSensitive = act.engine.toBool(act, args[2]);
  // A start equal to the length passes here; the search then finds nothing and gives -1.
  if (start < 0 || start > double(s->chars.size()) || needle.empty()) return Value(-1.0);
  String hay = s->chars;
  String find = needle;
  if (!caseSensitive) hay = avm1::foldCase(hay), find = avm1::foldCase(find);
  const size_t at = hay.find(find, size_t(start));
  return Value(at == String::npos ? -1.0 : double(at));
}

Value getSelected(Activation&, Object* o, std::span<const Value>) {
  // Selection is not tracked, so getSelected is false, getSelectedText is empty and
  // hitTestTextNearPos is -1 for every snapshot.
  return snapshotOf(o) ? Value(false) : Value();
}
Value getSelectedText(Activation&, Object* o, std::span<const Value>) {
  return snapshotOf(o) ? Value(String()) : Value();
}
// Serves setSelected, setSelectColor and getTextRunInfo, which all return undefined.
Value nothing(Activation&, Object*, std::span<const Value>) { return Value(); }
Value hitTestTextNearPos(Activation&, Object* o, std::span<const Value>) {
  return snapshotOf(o) ? Value(-1.0) : Value();
}

Value getTextSnapshot(Activation& act, Object* o, std::span<const Value>) {
  // Constructs whatever _global.TextSnapshot is now.
  avm1::Engine& e = act.engine;
  const Value ctor = e.getMember(act, e.global, u"TextSnapshot");
  // A null clip is passed on as undefined, so the constructor builds an empty snapshot.
  const Value args[] = {o ? Value(o) : Value()};
  return e.construct(act, ctor, args);
}

}  // namespace

void installTextSnapshot(Player& player) {
  avm1::Engine& e = player.engine();
  Object* proto = e.makeObject();
  avm1::FunctionObject* ctor = e.makeNative(snapshotCtor, nullptr, proto);
  // DontEnum keeps TextSnapshot out of for-in over `_global`.
  e.global->defineOwn(u"TextSnapshot", Value(static_cast<Object*>(ctor)), avm1::attr::DontEnum);
  struct Method {
    const char16_t* name;
    avm1::NativeFunction f;
  };
  // Enumerable, in the reverse of the order a for-in loop lists them.
  static const Method methods[] = {
      {u"getCount", getCount},
      {u"setSelected", nothing},
      {u"getSelected", getSelected},
      {u"getText", getText},
      {u"getSelectedText", getSelectedText},
      {u"hitTestTextNearPos", hitTestTextNearPos},
      {u"findText", findText},
      {u"setSelectColor", nothing},
      {u"getTextRunInfo", nothing},
  };
  // Each method gets the Version6 attribute; the constructor and getTextSnapshot do not.
  for (const Method& m : methods) e.defineMethod(proto, m.name, m.f, avm1::attr::Version6);
  e.defineMethod(e.movieClipProto, u"getTextSnapshot", getTextSnapshot);
}

}  // namespace nxr::timeline
