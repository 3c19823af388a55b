/*
 * Turns a movie's decompressed body into a MovieDefinition that the timeline plays from. loadMovie
 * reads the header through swf::readSwfBody, skips the frame rectangle and the four bytes after
 * it, and hands the tag stream to readTags. readTags stores each frame's place, remove and action
 * tags as offsets into the shared byte buffer for later use. It also builds characters, font tags,
 * font names and exports, and it recurses into sprites over their own byte range. BitReader
 * supplies the bit fields behind rectangles, matrices and colour transforms, and readButton and
 * filterListBytes decode button records and where their actions sit.
 */
#include "movie.h"

#include "avm1/engine.h"
#include "swf/swf_file.h"

namespace nxr::timeline {

// Reads the most significant bit first, starting at the high bit of byte bit_/8, so with byte 0xA0
// a bits(3) call gives 0b101 = 5. Once the data runs out it clears ok_ and returns what it has so
// far, so callers check ok() after a run of reads.
uint32_t BitReader::bits(unsigned count) {
  uint32_t v = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (bit_ / 8 >= n_) {
      ok_ = false;
      return v;
    }
    v = (v << 1) | ((p_[bit_ / 8] >> (7 - bit_ % 8)) & 1);
    ++bit_;
  }
  return v;
}

int32_t BitReader::sbits(unsigned count) {
  uint32_t raw = bits(count);
  // Sign-extends by filling every bit above the field when its top bit is set: with count 3 and
  // raw 0b110 (6), the result is 0xFFFFFFFE, or -2. A count of 0 gives 0, and at 32 the value
  // already fills the word.
  if (count > 0 && count < 32 && (raw & (1u << (count - 1)))) raw |= ~0u << count;
  return int32_t(raw);
}

// A 5-bit width comes first, then four signed fields of that width. valid records whether all of
// them were there, and the closing align lets byte-based reading resume after the record.
Rect readRect(BitReader& r) {
  const unsigned n = r.bits(5);
  Rect rect;
  rect.xMin = r.sbits(n);
  rect.xMax = r.sbits(n);
  rect.yMin = r.sbits(n);
  rect.yMax = r.sbits(n);
  rect.valid = r.ok();
  r.align();
  return rect;
}

// The scale pair and the rotate/skew pair are each optional behind a one-bit flag and have their
// own 5-bit width. Absent pairs keep the Matrix defaults, and the translation is always present.
Matrix readMatrix(BitReader& r) {
  Matrix m;
  if (r.bits(1)) {
    const unsigned n = r.bits(5);
    m.a = r.fbits(n);
    m.d = r.fbits(n);
  }
  if (r.bits(1)) {
    const unsigned n = r.bits(5);
    m.b = r.fbits(n);
    m.c = r.fbits(n);
  }
  const unsigned n = r.bits(5);
  m.tx = r.sbits(n);
  m.ty = r.sbits(n);
  r.align();
  return m;
}

// This is a linear scan, so the first of any duplicate labels wins. "Start" finds "START", but
// non-ASCII characters must be identical.
bool SpriteDefinition::findLabel(StringView label, uint32_t& frame) const {
  for (auto& [name, f] : labels) {
    // Labels match without regard to ASCII case only.
    bool same = name.size() == label.size();
    for (size_t i = 0; same && i < name.size(); ++i) {
      const char16_t a = name[i], b = label[i];
      same = a == b || (a < 0x80 && b < 0x80 && avm1::foldCase(a) == avm1::foldCase(b));
    }
    if (same) {
      frame = f;
      return true;
    }
  }
  return false;
}

const Character* MovieDefinition::character(uint16_t id) const {
  auto it = characters.find(id);
  return it == characters.end() ? nullptr : &it->second;
}

// Returns null both for an unknown name and for an exported id that has no character.
const Character* MovieDefinition::exported(StringView name) const {
  auto it = exports.find(avm1::foldCase(name));
  return it == exports.end() ? nullptr : character(it->second);
}

namespace {

// Little-endian; the caller must make sure two bytes are available.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Skips a colour transform record (with or without alpha).
void skipColorTransform(BitReader& r, bool withAlpha) {
  // Each of the add and mult flags brings 3 fields, or 4 with alpha, of n signed bits each, so
  // both flags with alpha means 8 fields.
  const bool add = r.bits(1), mult = r.bits(1);
  const unsigned n = r.bits(4);
  const int fields = (withAlpha ? 4 : 3) * (int(add) + int(mult));
  for (int i = 0; i < fields; ++i) r.sbits(n);
  r.align();
}


// Stops at the first NUL or at n. pos then moves past the NUL, or to n when none was found, so the
// next field starts right after.
String cString(const uint8_t* p, size_t n, size_t& pos, int version) {
  size_t end = pos;
  while (end < n && p[end]) ++end;
  String s = avm1::decodeMovieString(
      std::string_view(reinterpret_cast<const char*>(p + pos), end - pos), version);
  pos = end < n ? end + 1 : n;
  return s;
}

// p starts at the 2-byte character id, so the rectangle starts at offset 2. If the two flag bytes
// do not fit, a default definition is stored. Optional fields follow in flag order, and each is
// read only when its bytes fit.
void readEditText(Character& c, const uint8_t* p, size_t n, int version) {
  auto def = std::make_shared<EditTextDefinition>();
  BitReader br(p + 2, n - 2);
  c.bounds = readRect(br);
  size_t pos = 2 + br.bytePos();
  if (pos + 2 > n) {
    c.editText = def;
    return;
  }
  const uint8_t f1 = p[pos], f2 = p[pos + 1];
  pos += 2;
  const bool hasText = f1 & 0x80, hasFont = f1 & 0x01, hasMaxLength = f1 & 0x02,
             hasColor = f1 & 0x04, hasFontClass = f2 & 0x80, hasLayout = f2 & 0x20;
  def->wordWrap = f1 & 0x40;
  def->multiline = f1 & 0x20;
  def->password = f1 & 0x10;
  def->readOnly = f1 & 0x08;
  def->selectable = !(f2 & 0x10);
  def->border = f2 & 0x08;
  def->html = f2 & 0x02;
  def->autoSize = f2 & 0x40;
  def->useOutlines = f2 & 0x01;
  def->hasFont = hasFont && pos + 2 <= n;
  def->hasColor = hasColor;
  if (def->hasFont) {
    def->fontId = u16(p + pos);
    pos += 2;
  }
  if (hasFontClass) def->fontName = cString(p, n, pos, version);
  if (hasFont && pos + 2 <= n) {
    def->fontHeight = u16(p + pos);
    pos += 2;
  }
  if (hasColor && pos + 4 <= n) {
    // Packs the first three bytes from high to low and steps over the fourth. A colour that does
    // not fit clears hasColor, so a true flag always comes with a value.
    def->color = uint32_t(p[pos] << 16 | p[pos + 1] << 8 | p[pos + 2]);
    pos += 4;
  } else {
    def->hasColor = false;
  }
  if (hasMaxLength && pos + 2 <= n) {
    def->maxLength = u16(p + pos);
    pos += 2;
  }
  if (hasLayout && pos + 9 <= n) {
    def->hasLayout = true;
    def->align = p[pos];
    def->leftMargin = u16(p + pos + 1);
    def->rightMargin = u16(p + pos + 3);
    def->indent = u16(p + pos + 5);
    def->leading = int16_t(u16(p + pos + 7));
    pos += 9;
  }
  // The variable name always precedes the initial text, which appears only when hasText is set.
  if (pos <= n) def->variable = cString(p, n, pos, version);
  if (hasText && pos <= n) def->initialText = cString(p, n, pos, version);
  c.editText = def;
}

}  // namespace

// Returns the byte length of a filter list, counting the count byte plus each filter's id byte and
// body, or 0 for an unknown id or truncated data, so 0 always means failure.
size_t filterListBytes(const uint8_t* p, size_t n) {
  if (n < 1) return 0;
  size_t pos = 1;
  for (uint8_t i = 0, count = p[0]; i < count; ++i) {
    if (pos >= n) return 0;
    const uint8_t id = p[pos++];
    static constexpr size_t fixed[] = {23, 9, 15, 27, 0, 0, 80, 0};
    size_t len = id < 8 ? fixed[id] : 0;
    if (id == 4 || id == 7) {  // gradient glow and bevel: colours and ratios
      if (pos >= n) return 0;
      // For example, a colour count of 2 gives 1 + 10 + 19 = 30 bytes.
      len = 1 + size_t(p[pos]) * 5 + 19;
    } else if (id == 5) {  // convolution: a matrix of floats
      if (pos + 2 > n) return 0;
      // For example, a 3 by 3 matrix gives 2 + 8 + 36 + 4 + 1 = 51 bytes.
      len = 2 + 8 + size_t(p[pos]) * p[pos + 1] * 4 + 4 + 1;
    }
    if (len == 0) return 0;
    pos += len;
  }
  return pos <= n ? pos : 0;
}

// p is the tag body starting at the button id, and tagOffset is that body's offset in the movie
// bytes, so action offsets come out absolute. On any truncation it returns the records gathered so
// far and no actions.
ButtonDefinition readButton(const uint8_t* p, size_t n, size_t tagOffset, bool button2) {
  ButtonDefinition b;
  size_t pos = 2;
  size_t actionOffset = 0;
  if (button2) {
    if (pos + 3 > n) return b;
    b.trackAsMenu = p[pos] & 1;
    actionOffset = u16(p + pos + 1);
    // The stored offset counts from the offset field itself, at position 3. Adding pos + 1 makes
    // it relative to the tag, and 0 means there are no condition actions.
    if (actionOffset) actionOffset += pos + 1;
    pos += 3;
  }
  // Records up to a zero flags byte.
  while (pos < n && p[pos] != 0) {
    const uint8_t flags = p[pos];
    if (pos + 5 > n) return b;
    ButtonRecord r;
    r.states = flags & 0x0F;
    r.characterId = u16(p + pos + 1);
    r.depth = int(u16(p + pos + 3)) - 16384;
    pos += 5;
    BitReader br(p + pos, n - pos);
    r.matrix = readMatrix(br);
    if (button2) skipColorTransform(br, true);
    if (!br.ok()) return b;
    pos += br.bytePos();
    if (button2 && (flags & 0x10)) {
      const size_t len = pos < n ? filterListBytes(p + pos, n - pos) : 0;
      if (len == 0) return b;
      pos += len;
    }
    if (button2 && (flags & 0x20)) ++pos;  // blend mode
    b.records.push_back(r);
  }
  // Steps past the zero byte that ends the records.
  ++pos;
  if (!button2) {
    // One action list, run on release.
    if (pos < n) b.actions.push_back({buttonCondition::OverDownToOverUp, 0, tagOffset + pos, n - pos});
    return b;
  }
  // Condition records: a size (0 for the last), the conditions, then the actions.
  pos = actionOffset;
  // A size of 0, or one larger than what remains, runs the entry to the end of the tag. Size 20 at
  // pos 10 gives actions from 14 to 30, a length of 16. The low 9 bits are conditions and the
  // upper 7 are a key code.
  while (pos != 0 && pos + 4 <= n) {
    const size_t size = u16(p + pos);
    const uint16_t cond = u16(p + pos + 2);
    const size_t end = size == 0 || size > n - pos ? n : pos + size;
    ButtonAction a;
    a.conditions = cond & 0x1FF;
    a.keyCode = uint8_t(cond >> 9);
    a.offset = tagOffset + pos + 4;
    a.length = end - (pos + 4);
    b.actions.push_back(a);
    if (size == 0) break;
    pos = end;
  }
  return b;
}

namespace {

// Reads tags from [pos, end) into `sprite`; definitions go to `movie`.
void readTags(MovieDefinition& movie, size_t pos, size_t end, SpriteDefinition& sprite, bool isRoot,
              int nesting) {
  // The frames list starts with one empty frame, and each ShowFrame opens the next, so tags always
  // land in the current frame.
  const uint8_t* data = movie.bytes->data();
  sprite.frames.assign(1, {});
  uint32_t frame = 0;
  while (end - pos >= 2) {
    // The upper 10 bits are the code and the lower 6 the length; 0x3F means a 32-bit length
    // follows. Head 0x0043 is code 1 with length 3.
    const uint16_t head = u16(data + pos);
    pos += 2;
    const uint16_t code = head >> 6;
    size_t length = head & 0x3F;
    if (length == 0x3F) {
      if (end - pos < 4) break;
      length = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
               uint32_t(data[pos + 3]) << 24;
      pos += 4;
    }
    // A tag running past the end is cut at the end of the data.
    if (length > end - pos) length = end - pos;
    const uint8_t* p = data + pos;
    const Tag t{code, pos, length};
    pos += length;
    switch (code) {
      case tag::End:
        pos = end;
        break;
      case tag::FileAttributes:
        if (isRoot && length >= 4) {
          movie.fileAttributes =
              uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
        break;
      case tag::ShowFrame:
        ++frame;
        sprite.frames.emplace_back();
        break;
      case tag::FrameLabel: {
        size_t q = 0;
        sprite.labels.emplace_back(cString(p, length, q, movie.version), frame);
        break;
      }
      case tag::PlaceObject:
      case tag::PlaceObject2:
      case tag::PlaceObject3:
      case tag::RemoveObject:
      case tag::RemoveObject2:
      case tag::DoAction:
        sprite.frames[frame].push_back(t);
        break;
      case tag::DoInitAction:
        // Run once, before the frame's other actions, by the first clip that reaches it.
        (void)isRoot;
        sprite.frames[frame].push_back(t);
        break;
      case tag::DefineSprite: {
        // Depth is bounded, since each sprite recurses with nesting + 1 and nothing deeper than
        // nesting 9 is read.
        if (length < 4 || nesting > 8) break;
        Character c;
        c.kind = CharacterKind::sprite;
        c.id = u16(p);
        c.sprite = std::make_shared<SpriteDefinition>();
        // Leaves out the 4 header bytes that the recursive read skips.
        c.sprite->byteLength = length - 4;
        readTags(movie, t.offset + 4, t.offset + length, *c.sprite, false, nesting + 1);
        // The frames its tags hold count, whatever the header says.
        c.sprite->frameCount = std::max<uint32_t>(1, c.sprite->frameCount);
        movie.characters[c.id] = std::move(c);
        break;
      }
      case tag::DefineShape:
      case tag::DefineShape2:
      case tag::DefineShape3:
      case tag::DefineShape4:
      case tag::DefineText:
      case tag::DefineText2:
      case tag::DefineMorphShape:
      case tag::DefineMorphShape2: {
        // The whole tag is kept for later decoding, and only the bounds after the id are read now.
        // A later definition with the same id replaces the earlier one.
        if (length < 3) break;
        Character c;
        c.kind = code == tag::DefineText || code == tag::DefineText2 ? CharacterKind::text
                                                                     : CharacterKind::shape;
        c.id = u16(p);
        c.definition = t;
        BitReader br(p + 2, length - 2);
        c.bounds = readRect(br);
        movie.characters[c.id] = std::move(c);
        break;
      }
      case tag::DefineFont:
      case tag::DefineFontInfo:
      case tag::DefineFontInfo2:
        // At most 4 such tags are kept per font id; any further ones are dropped.
        if (length >= 2 && movie.fontTags[u16(p)].size() < 4) movie.fontTags[u16(p)].push_back(t);
        break;
      case tag::DefineFont2:
      case tag::DefineFont3: {
        if (length >= 2 && movie.fontTags[u16(p)].size() < 4) movie.fontTags[u16(p)].push_back(t);
        // id, flags, language, name length, name.
        if (length < 5 || size_t(5) + p[4] > length) break;
        std::string_view name(reinterpret_cast<const char*>(p + 5), p[4]);
        while (!name.empty() && name.back() == 0) name.remove_suffix(1);
        movie.fontNames[u16(p)] = avm1::decodeMovieString(name, movie.version);
        break;
      }
      case tag::DefineEditText: {
        if (length < 3) break;
        Character c;
        c.kind = CharacterKind::editText;
        c.id = u16(p);
        readEditText(c, p, length, movie.version);
        movie.characters[c.id] = std::move(c);
        break;
      }
      case tag::DefineButton:
      case tag::DefineButton2: {
        if (length < 2) break;
        Character c;
        c.kind = CharacterKind::button;
        c.id = u16(p);
        c.button = std::make_shared<ButtonDefinition>(
            readButton(p, length, t.offset, code == tag::DefineButton2));
        movie.characters[c.id] = std::move(c);
        break;
      }
      case tag::ExportAssets: {
        if (length < 2) break;
        const uint16_t count = u16(p);
        size_t q = 2;
        // Stops early if the data runs out. A later export whose folded name matches overwrites
        // the earlier one.
        for (uint16_t i = 0; i < count && q + 2 <= length; ++i) {
          const uint16_t id = u16(p + q);
          q += 2;
          movie.exports[avm1::foldCase(cString(p, length, q, movie.version))] = id;
        }
        break;
      }
      default:
        if (code == 6 || code == 20 || code == 21 || code == 35 || code == 36 || code == 90) {
          if (length >= 2) {
            Character c;
            c.kind = CharacterKind::bitmap;
            c.id = u16(p);
            // emplace keeps any character already stored under this id, unlike the other
            // definitions, which overwrite.
            movie.characters.emplace(c.id, std::move(c));
          }
        }
        break;
    }
  }
  // A trailing frame without ShowFrame still counts when it holds tags.
  if (sprite.frames.size() > 1 && sprite.frames.back().empty()) sprite.frames.pop_back();
  sprite.frameCount = uint32_t(sprite.frames.size());
}

}  // namespace

// Returns null if the body cannot be read or if the rectangle and the four bytes after it overrun
// the body.
std::shared_ptr<MovieDefinition> loadMovie(std::span<const uint8_t> bytes, String url) {
  swf::SwfMovie header;
  auto body = std::make_shared<std::vector<uint8_t>>();
  if (swf::readSwfBody(bytes, header, *body) != swf::SwfStatus::ok) return nullptr;
  auto movie = std::make_shared<MovieDefinition>();
  movie->version = header.version;
  // The header rate is 8.8 fixed point, so 3072 (0x0C00) gives 12. A zero rate falls back to 12.
  movie->frameRate = header.frameRate / 256.0;
  if (movie->frameRate <= 0) movie->frameRate = 12;
  movie->frameSize = Rect{double(header.xMin), double(header.yMin), double(header.xMax),
                          double(header.yMax), true};
  movie->url = std::move(url);
  movie->bytes = body;
  BitReader br(body->data(), body->size());
  readRect(br);
  // Skips the rectangle plus the four bytes that follow it.
  const size_t start = br.bytePos() + 4;
  if (start > body->size()) return nullptr;
  readTags(*movie, start, body->size(), movie->root, true, 0);
  movie->root.frameCount = std::max<uint32_t>(movie->root.frameCount, 1);
  return movie;
}

}  // namespace nxr::timeline
