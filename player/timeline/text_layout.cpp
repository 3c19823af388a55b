/*
 * Measures edit text for layout. It reads advances, ascent, descent, leading and kerning pairs
 * from a movie's font tags, breaks a field's text into paragraphs at '\r', and breaks paragraphs
 * into lines when word wrap is on, recording each line's start, height and leading. measureText
 * runs Layout once. caretIndexAt reruns it and walks the line under a point, and maxScroll and
 * bottomScroll derive scroll limits from the recorded heights. Layout keeps a run cursor and the
 * last format's glyph data, so formatAt is cheapest for rising indices.
 */
#include "text_layout.h"

#include <algorithm>
#include <cmath>

namespace nxr::timeline {

namespace {

// Little-endian read; callers check that both bytes lie inside the tag before calling.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

constexpr double kGutter = 40;  // twips between the field's border and its text, each side
// Caps the lines counted by run, checked in both its paragraph loop and its line loop.
constexpr size_t kMaxLines = 1u << 20;

// Returns null when the tag runs past the movie's bytes, is under 5 bytes, lacks the high flag
// bit, or any table before the kerning is cut short.
std::shared_ptr<FontLayout> parseFontLayout(const MovieDefinition& movie, const Tag& t) {
  if (t.offset + t.length > movie.bytes->size() || t.length < 5) return nullptr;
  const uint8_t* p = movie.bytes->data() + t.offset;
  const size_t n = t.length;
  const uint8_t flags = p[2];
  if (!(flags & 0x80)) return nullptr;
  const bool wideOffsets = flags & 0x08, wideCodes = flags & 0x04;
  // Byte 4 holds the name's length, so the glyph count starts after the name.
  size_t pos = 5 + p[4];
  if (pos + 2 > n) return nullptr;
  const size_t glyphs = u16(p + pos);
  pos += 2;
  const size_t tableStart = pos;
  const size_t offsetSize = wideOffsets ? 4 : 2;
  // The slot after the last glyph offset holds the code table's offset, counted from tableStart.
  const size_t codeOffsetPos = tableStart + glyphs * offsetSize;
  if (codeOffsetPos + offsetSize > n) return nullptr;
  size_t codeOffset = u16(p + codeOffsetPos);
  if (wideOffsets) codeOffset |= size_t(u16(p + codeOffsetPos + 2)) << 16;
  size_t cpos = tableStart + codeOffset;
  const size_t codeSize = wideCodes ? 2 : 1;
  // Checks one code per glyph fits: 7 bytes left with 2-byte codes hold 3 codes, so 4 glyphs fail.
  if (cpos > n || (n - cpos) / codeSize < glyphs) return nullptr;
  std::vector<char16_t> codes;
  for (size_t g = 0; g < glyphs; ++g, cpos += codeSize) {
    codes.push_back(wideCodes ? char16_t(u16(p + cpos)) : char16_t(p[cpos]));
  }
  pos = cpos;
  // Ascent, descent and leading take 6 bytes, followed by one 2-byte advance per glyph.
  if (pos + 6 + glyphs * 2 > n) return nullptr;
  auto layout = std::make_shared<FontLayout>();
  // Font units per em, used to scale every font metric to the format's size in twips.
  layout->em = t.code == tag::DefineFont3 ? 20480 : 1024;
  layout->ascent = u16(p + pos);
  layout->descent = u16(p + pos + 2);
  layout->leading = int16_t(u16(p + pos + 4));
  pos += 6;
  for (size_t g = 0; g < glyphs; ++g, pos += 2) {
    // emplace keeps the first advance when two glyphs share a code.
    layout->advances.emplace(codes[g], int16_t(u16(p + pos)));
  }
  // Glyph bounds (not needed), then the kerning pairs.
  for (size_t g = 0; g < glyphs && pos < n; ++g) {
    BitReader br(p + pos, n - pos);
    readRect(br);
    pos += br.bytePos();
  }
  // With no room for a kerning count, the layout is kept without kerning.
  if (pos + 2 > n) return layout;
  const size_t pairs = u16(p + pos);
  pos += 2;
  const size_t record = wideCodes ? 6 : 4;
  // Each record holds two codes and a 2-byte adjustment. A cut-short table keeps the pairs read so
  // far, and a repeated pair overwrites the earlier one.
  for (size_t k = 0; k < pairs && pos + record <= n; ++k, pos += record) {
    const char16_t a = wideCodes ? char16_t(u16(p + pos)) : char16_t(p[pos]);
    const char16_t b = wideCodes ? char16_t(u16(p + pos + 2)) : char16_t(p[pos + 1]);
    layout->kerning[{a, b}] = int16_t(u16(p + pos + record - 2));
  }
  return layout;
}

// The per-format inputs for advanceOf and lineMetricsOf. A null font selects fixed fractions of
// the size.
struct Glyphs {
  const FontLayout* font = nullptr;
  double size = 240;  // twips
  double letterSpacing = 0;
  bool kerning = false;
};

// Advance of one character in twips, cut to whole twips as the reference player does.
double advanceOf(const Glyphs& g, char16_t c, char16_t next) {
  double a;
  // With em 1024 at size 240, an advance of 512 gives trunc(512*240/1024) = 120. A code with no
  // advance gives 0. Letter spacing is in pixels, so it is added ×20 without truncation.
  if (g.font) {
    auto it = g.font->advances.find(c);
    a = it == g.font->advances.end() ? 0 : std::trunc(it->second * g.size / g.font->em);
    if (g.kerning && next) {
      auto k = g.font->kerning.find({c, next});
      if (k != g.font->kerning.end()) a += std::trunc(k->second * g.size / g.font->em);
    }
  } else {
    a = std::trunc(g.size * (c == ' ' ? 0.25 : 0.5));
  }
  return a + g.letterSpacing * 20;
}

struct LineMetrics {
  double ascent = 0, descent = 0;
};

}  // namespace

// Returns the first DefineFont2/3 layout of that name whose flag bits match bold and italic.
// Otherwise it returns the first such layout that parsed, or null. Tags are reparsed on every
// call, so glyphsFor caches the results.
std::shared_ptr<const FontLayout> findFontLayout(const MovieDefinition& movie, StringView name,
                                                 bool bold, bool italic) {
  std::shared_ptr<const FontLayout> fallback;
  for (const auto& [id, fontName] : movie.fontNames) {
    if (fontName != name) continue;
    auto it = movie.fontTags.find(id);
    if (it == movie.fontTags.end()) continue;
    for (const Tag& t : it->second) {
      if (t.code != tag::DefineFont2 && t.code != tag::DefineFont3) continue;
      auto layout = parseFontLayout(movie, t);
      if (!layout) continue;
      const uint8_t flags = (*movie.bytes)[t.offset + 2];
      if (bool(flags & 0x01) == bold && bool(flags & 0x02) == italic) return layout;
      if (!fallback) fallback = layout;
    }
  }
  return fallback;
}

namespace {

// Lays out a field's text: the format of each character through a cursor over the runs, the
// glyph data of each format, and the line breaks.
class Layout {
 public:
  Layout(EditText& field, const MovieDefinition& movie) : field_(field), movie_(movie) {}

  // Moves the cursor forward. An index behind it restarts from run 0, and indices past the last
  // run get newFormat. With runs of length 3 and 5, i=4 is run 1 (start 3) and i=8 gives
  // newFormat.
  const TextFormatData& formatAt(size_t i) {
    if (i < runStart_) runIndex_ = 0, runStart_ = 0;
    while (runIndex_ < field_.runs.size() && i >= runStart_ + field_.runs[runIndex_].length) {
      runStart_ += field_.runs[runIndex_].length;
      ++runIndex_;
    }
    return runIndex_ < field_.runs.size() ? field_.runs[runIndex_].format : field_.newFormat;
  }

  const Glyphs& glyphsFor(const TextFormatData& f) {
    // Compares by address, which works because formatAt returns references into the runs.
    if (&f == lastFormat_) return lastGlyphs_;
    Glyphs g;
    g.size = f.size.value_or(12) * 20;
    g.letterSpacing = f.letterSpacing.value_or(0);
    g.kerning = f.kerning.value_or(false);
    if (field_.embedFonts) {
      // The key joins the name, "|" plus "b" when bold, and "i" when italic, e.g. "Sans|bi".
      const String name = f.font.value_or(u"");
      const String key =
          name + (f.bold.value_or(false) ? u"|b" : u"|") + (f.italic.value_or(false) ? u"i" : u"");
      auto it = field_.fontCache.find(key);
      if (it == field_.fontCache.end()) {
        // Clearing the whole cache once it holds more than 64 entries bounds its growth.
        if (field_.fontCache.size() > 64) field_.fontCache.clear();
        it = field_.fontCache
                 .emplace(key, findFontLayout(movie_, name, f.bold.value_or(false),
                                              f.italic.value_or(false)))
                 .first;
      }
      g.font = it->second.get();
    }
    lastFormat_ = &f;
    lastGlyphs_ = g;
    return lastGlyphs_;
  }

  // Without a font, a 240-twip size gives ascent trunc(216) and descent trunc(60).
  static LineMetrics lineMetricsOf(const Glyphs& g) {
    LineMetrics m;
    if (g.font) {
      m.ascent = std::trunc(g.font->ascent * g.size / g.font->em);
      m.descent = std::trunc(g.font->descent * g.size / g.font->em);
    } else {
      m.ascent = std::trunc(g.size * 0.9);
      m.descent = std::trunc(g.size * 0.25);
    }
    return m;
  }

  // Without multiline an HTML text is one paragraph.
  bool multiline() const { return field_.multiline || !field_.html; }

  // The left edge of text in a paragraph's line, from the box's inner edge.
  static double lineIndent(const TextFormatData& pf, bool firstLine) {
    // Margins and indents are in pixels; ×20 converts them to twips.
    return (pf.leftMargin.value_or(0) + pf.blockIndent.value_or(0) +
            (firstLine ? pf.indent.value_or(0) : 0)) *
           20;
  }

  // The loop runs while start <= size, so empty text or a trailing '\r' still yields a final empty
  // line.
  TextMetrics run(double width) {
    TextMetrics out;
    const String& text = field_.text;
    const bool multi = multiline();
    const bool wrap = field_.wordWrap;
    double total = 0, lastLeading = 0;
    size_t start = 0;
    while (start <= text.size() && out.lines < kMaxLines) {
      size_t end = multi ? text.find('\r', start) : String::npos;
      if (end == String::npos) end = text.size();
      const TextFormatData& pf = start < text.size() ? formatAt(start) : field_.newFormat;
      // Width 2000 with leftMargin 5 leaves 2000 - 80 - 100 = 1820 twips.
      const double available =
          width - 2 * kGutter -
          (pf.leftMargin.value_or(0) + pf.rightMargin.value_or(0) + pf.blockIndent.value_or(0)) *
              20;
      const double leading = pf.leading.value_or(0) * 20;
      // Break the paragraph into lines.
      size_t lineStart = start;
      bool firstLine = true;
      do {
        // Only the first line's indent starts in x, while leftMargin and blockIndent are taken off
        // available.
        double x = firstLine ? pf.indent.value_or(0) * 20 : 0, lineWidth = 0;
        LineMetrics lm;
        size_t i = lineStart, breakAt = String::npos;
        double widthAtBreak = 0;
        for (; i < end; ++i) {
          const char16_t c = text[i];
          // Single-line fields skip '\r', so it adds no width or height.
          if (!multi && c == '\r') continue;
          const Glyphs& g = glyphsFor(formatAt(i));
          const LineMetrics m = lineMetricsOf(g);
          lm.ascent = std::max(lm.ascent, m.ascent), lm.descent = std::max(lm.descent, m.descent);
          const double a = advanceOf(g, c, i + 1 < end ? text[i + 1] : 0);
          // Breaks before a non-space character that would pass the edge. i > lineStart makes each
          // line take at least one character, and spaces never force a break.
          if (wrap && c != ' ' && x + a > available && i > lineStart) {
            if (breakAt == String::npos) {
              breakAt = i;  // a word longer than the line breaks where it reaches the edge
              widthAtBreak = lineWidth;
            }
            break;
          }
          x += a;
          if (c == ' ') {
            // A line may break after a space, with that space counted in its width.
            breakAt = i + 1;
            widthAtBreak = x;
          }
          lineWidth = x;
        }
        // Reaching the paragraph's end takes everything that remains.
        if (i >= end) {
          breakAt = end;
          widthAtBreak = lineWidth;
        }
        // A line with no measured characters takes the paragraph format's metrics.
        if (lm.ascent == 0 && lm.descent == 0) lm = lineMetricsOf(glyphsFor(pf));
        out.width = std::max(out.width, widthAtBreak);
        total += lm.ascent + lm.descent + leading;
        if (out.lineHeights.empty()) out.ascent = lm.ascent;
        out.lineHeights.push_back(lm.ascent + lm.descent);
        out.leadings.push_back(leading);
        out.lineStarts.push_back(lineStart);
        lastLeading = leading;
        ++out.lines;
        // The do-while gives an empty paragraph one line.
        lineStart = breakAt;
        firstLine = false;
      } while (lineStart < end && out.lines < kMaxLines);
      // The last paragraph ends the loop; otherwise start skips past the '\r'.
      if (end >= text.size()) break;
      start = end + 1;
    }
    // The last line's leading counts only when there is one line.
    if (out.lines > 1) total -= lastLeading;
    // Empty text measures 0 in both dimensions even though it counts one line.
    out.height = text.empty() ? 0 : total;
    if (text.empty()) out.width = 0;
    return out;
  }

 private:
  EditText& field_;
  const MovieDefinition& movie_;
  size_t runIndex_ = 0, runStart_ = 0;
  const TextFormatData* lastFormat_ = nullptr;
  Glyphs lastGlyphs_;
};

}  // namespace

TextMetrics measureText(EditText& field, const MovieDefinition& movie, double width) {
  return Layout(field, movie).run(width);
}

// firstLine is the 1-based scroll. x and y are measured from the box's edge, since both top and
// pos start at kGutter.
size_t caretIndexAt(EditText& field, const MovieDefinition& movie, double width, double x, double y,
                    int firstLine) {
  Layout layout(field, movie);
  const TextMetrics m = layout.run(width);
  const String& text = field.text;
  if (m.lines == 0 || text.empty()) return 0;
  // The line under the point, counting from the first line in view.
  size_t line = std::min(size_t(std::max(firstLine, 1)) - 1, m.lines - 1);
  double top = kGutter;
  // Moves down while y is at or below the current line's bottom, leading included.
  while (line + 1 < m.lines && y >= top + m.lineHeights[line] + m.leadings[line]) {
    top += m.lineHeights[line] + m.leadings[line];
    ++line;
  }
  size_t end = line + 1 < m.lines ? m.lineStarts[line + 1] : text.size();
  // Dropping the paragraph's '\r' makes a point past a line's end land before it.
  if (end > m.lineStarts[line] && text[end - 1] == '\r') --end;
  const size_t start = m.lineStarts[line];
  const TextFormatData& pf = layout.formatAt(start);
  const bool paragraphStart = start == 0 || text[start - 1] == '\r';
  double pos = kGutter + Layout::lineIndent(pf, paragraphStart);
  for (size_t i = start; i < end; ++i) {
    const double a =
        advanceOf(layout.glyphsFor(layout.formatAt(i)), text[i], i + 1 < end ? text[i + 1] : 0);
    // A point left of a character's midpoint gives the index before it. With pos 40 and advance
    // 120, any x below 100 returns i.
    if (x < pos + a / 2) return i;
    pos += a;
  }
  return end;
}

// The largest 1-based scroll whose lines from there to the last still fit in viewHeight. With
// heights of 300, no leading and a view of 700, the last two lines fit (600), so it returns n-1.
int maxScroll(const TextMetrics& m, double viewHeight) {
  const size_t n = m.lineHeights.size();
  // With no lines, both scroll functions return 1.
  if (n == 0) return 1;
  double used = m.lineHeights[n - 1];
  size_t first = n - 1;
  while (first > 0 && used + m.lineHeights[first - 1] + m.leadings[first - 1] <= viewHeight) {
    --first;
    used += m.lineHeights[first] + m.leadings[first];
  }
  return int(first + 1);
}

// The 1-based index of the last line that fits when scroll is the top line. It is never less than
// the clamped scroll line, even when that line is taller than the view.
int bottomScroll(const TextMetrics& m, double viewHeight, int scroll) {
  const size_t n = m.lineHeights.size();
  if (n == 0) return 1;
  size_t last = std::min(size_t(std::max(scroll, 1)) - 1, n - 1);
  double used = m.lineHeights[last];
  while (last + 1 < n && used + m.leadings[last] + m.lineHeights[last + 1] <= viewHeight) {
    used += m.leadings[last] + m.lineHeights[last + 1];
    ++last;
  }
  return int(last + 1);
}

}  // namespace nxr::timeline
