/*
 * Keeps a text field's characters and their formats as runs whose lengths add up to the text's
 * length, and edits both together. replace splices the runs around new text, applyRuns splits runs
 * at a range's ends and overlays a format inside it, and formatOf intersects the runs a range
 * touches. setHtml parses a small HTML subset: it pushes one format for each open tag and appends
 * each stretch of text through replace in the format on top. toHtml walks the text paragraph by
 * paragraph, split at '\r', and writes one FONT for each stretch of equal font fields, with links
 * and styles inside it.
 */
#include "edit_text.h"

#include <algorithm>
#include <cmath>

namespace nxr::timeline {

namespace {

template <typename T>
void keepIfSame(std::optional<T>& a, const std::optional<T>& b) {
  // Two unset values count as equal. A field unset on only one side, or set to different values,
  // ends unset.
  if (a != b) a.reset();
}

template <typename T>
void setIfSet(std::optional<T>& a, const std::optional<T>& b) {
  // An unset field in b leaves a's value as it was.
  if (b) a = b;
}

}  // namespace

void TextFormatData::intersect(const TextFormatData& o) {
  // A field left out of this list would keep the first run's value in formatOf instead of going
  // unset where runs differ, while the defaulted operator== would still compare it.
  keepIfSame(font, o.font), keepIfSame(url, o.url), keepIfSame(target, o.target);
  keepIfSame(size, o.size), keepIfSame(color, o.color), keepIfSame(leftMargin, o.leftMargin);
  keepIfSame(rightMargin, o.rightMargin), keepIfSame(indent, o.indent);
  keepIfSame(leading, o.leading), keepIfSame(blockIndent, o.blockIndent);
  keepIfSame(letterSpacing, o.letterSpacing), keepIfSame(bold, o.bold);
  keepIfSame(italic, o.italic), keepIfSame(underline, o.underline);
  keepIfSame(bullet, o.bullet), keepIfSame(kerning, o.kerning), keepIfSame(align, o.align);
  keepIfSame(tabStops, o.tabStops);
}

void TextFormatData::apply(const TextFormatData& o) {
  // These are the same fields as intersect. A field left out here would never change through
  // applyFormat or through typing.
  setIfSet(font, o.font), setIfSet(url, o.url), setIfSet(target, o.target);
  setIfSet(size, o.size), setIfSet(color, o.color), setIfSet(leftMargin, o.leftMargin);
  setIfSet(rightMargin, o.rightMargin), setIfSet(indent, o.indent);
  setIfSet(leading, o.leading), setIfSet(blockIndent, o.blockIndent);
  setIfSet(letterSpacing, o.letterSpacing), setIfSet(bold, o.bold);
  setIfSet(italic, o.italic), setIfSet(underline, o.underline);
  setIfSet(bullet, o.bullet), setIfSet(kerning, o.kerning), setIfSet(align, o.align);
  setIfSet(tabStops, o.tabStops);
}

TextFormatData TextFormatData::defaults() {
  // Every field is set, so text set or typed in this format reads back from formatOf with no unset
  // fields.
  TextFormatData f;
  f.font = String(u"Times New Roman");
  f.url = String(), f.target = String();
  f.size = 12, f.color = 0, f.leftMargin = 0, f.rightMargin = 0, f.indent = 0, f.leading = 0;
  f.blockIndent = 0, f.letterSpacing = 0;
  f.bold = false, f.italic = false, f.underline = false, f.bullet = false, f.kerning = false;
  f.align = TextAlign::left;
  f.tabStops = std::vector<double>{};
  return f;
}

String normalizeNewlines(StringView s) {
  String out(s);
  // Only '\n' is replaced and an existing '\r' stays, so "a\r\nb" becomes "a\r\rb".
  std::replace(out.begin(), out.end(), u'\n', u'\r');
  return out;
}

// ---- text and format runs ----

void EditText::replace(size_t begin, size_t end, StringView s, const TextFormatData& format) {
  // Out-of-range positions are pulled in. With 5 characters, replace(8, 2, s) becomes replace(5,
  // 5, s), an append; a reversed range becomes an empty cut at begin.
  begin = std::min(begin, text.size());
  end = std::clamp(end, begin, text.size());
  text.replace(begin, end - begin, s);
  selectionPending = false;
  // Cut [begin, end) out of the runs, then insert a run for the new characters.
  std::vector<FormatRun> out;
  size_t pos = 0;
  // An empty s inserts nothing, so the loop only cuts.
  bool inserted = s.empty();
  // Zero-length pieces are dropped, and a piece with the same format as the one before it is
  // merged into it, so the rebuilt runs never hold two neighbours with equal formats.
  auto push = [&](size_t length, const TextFormatData& f) {
    if (length == 0) return;
    if (!out.empty() && out.back().format == f) {
      out.back().length += length;
    } else {
      out.push_back({length, f});
    }
  };
  for (const FormatRun& r : runs) {
    // rb and re are positions in the old text, because runs still describe the text before the
    // splice.
    const size_t rb = pos, re = pos + r.length;
    pos = re;
    if (rb < begin) push(std::min(re, begin) - rb, r.format);
    // The new run goes in at the first run reaching begin, right after that run's kept prefix.
    // With runs [3 A][4 B] and replace(3, 3, "xy", C), the first run pushes 3 A and then 2 C, and
    // the second pushes 4 B: [3 A][2 C][4 B].
    if (!inserted && re >= begin) {
      push(s.size(), format);
      inserted = true;
    }
    // Keeps the part of the run after end, starting at end or at the run's start, whichever is
    // later.
    if (re > end) push(re - std::max(rb, end), r.format);
  }
  // Reached only when there were no runs, that is when the text was empty before.
  if (!inserted) push(s.size(), format);
  runs = std::move(out);
  // The selection is only clamped to the new length; it is not shifted by the edit.
  selBegin = std::min(selBegin, text.size());
  selEnd = std::min(selEnd, text.size());
}

void EditText::setText(StringView s) {
  // Both are cleared first, so replace works on an empty text and the new characters form a single
  // run in newFormat.
  text.clear();
  runs.clear();
  replace(0, 0, s, newFormat);
  selBegin = std::min(selBegin, text.size());
  selEnd = std::min(selEnd, text.size());
}

TextFormatData EditText::formatOf(size_t begin, size_t end) const {
  // Stays empty when no run overlaps the range, as for an empty range or one past the text. The
  // result is then a format with every field unset.
  std::optional<TextFormatData> acc;
  size_t pos = 0;
  for (const FormatRun& r : runs) {
    const size_t rb = pos, re = pos + r.length;
    pos = re;
    // Only runs with at least one character inside [begin, end) count; a run ending exactly at
    // begin does not.
    if (re <= begin || rb >= end) continue;
    if (!acc) {
      acc = r.format;
    } else {
      acc->intersect(r.format);
    }
  }
  return acc ? *acc : TextFormatData{};
}

void EditText::applyFormat(size_t begin, size_t end, const TextFormatData& fIn) {
  // Paragraph properties apply to every paragraph the range touches.
  TextFormatData paragraph;
  // Only the paragraph fields are copied, so they can be spread over whole paragraphs while the
  // character fields stay on the range.
  paragraph.align = fIn.align, paragraph.leftMargin = fIn.leftMargin;
  paragraph.rightMargin = fIn.rightMargin, paragraph.indent = fIn.indent;
  paragraph.leading = fIn.leading, paragraph.blockIndent = fIn.blockIndent;
  paragraph.bullet = fIn.bullet, paragraph.tabStops = fIn.tabStops;
  // Skipped when no paragraph field is set or the range is empty.
  if (!(paragraph == TextFormatData{}) && begin < end) {
    // The paragraph starts after the last '\r' before begin and ends after the first '\r' at or
    // after end - 1. In "ab\rcd\ref" with the range [4, 5), rfind from 3 finds 2 and find from 4
    // finds 5, so [3, 6) = "cd\r" gets the paragraph fields.
    const size_t ps = begin == 0 ? 0 : text.rfind('\r', begin - 1);
    const size_t pe = text.find('\r', end - 1);
    applyRuns(ps == String::npos || begin == 0 ? 0 : ps + 1,
              pe == String::npos ? text.size() : pe + 1, paragraph);
  }
  // The full format, paragraph fields included, then goes on the range itself.
  applyRuns(begin, end, fIn);
}

void EditText::applyRuns(size_t begin, size_t end, const TextFormatData& f) {
  std::vector<FormatRun> out;
  size_t pos = 0;
  auto push = [&](size_t length, const TextFormatData& fmt) {
    if (length == 0) return;
    if (!out.empty() && out.back().format == fmt) {
      out.back().length += length;
    } else {
      out.push_back({length, fmt});
    }
  };
  for (const FormatRun& r : runs) {
    const size_t rb = pos, re = pos + r.length;
    pos = re;
    // Each run is split into the part before the range, the part inside it with f applied, and the
    // part after it; clamping makes the parts outside the range empty. A run [0, 10) in format A
    // with the range [3, 5) gives 3 A, 2 A+f and 5 A. When f changes nothing, the three merge back
    // into one run of 10.
    const size_t cb = std::clamp(begin, rb, re), ce = std::clamp(end, rb, re);
    push(cb - rb, r.format);
    TextFormatData changed = r.format;
    changed.apply(f);
    push(ce - cb, changed);
    push(re - ce, r.format);
  }
  runs = std::move(out);
}

// ---- HTML ----

namespace {

// Only ASCII space, tab, LF and CR count as white space.
bool isSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Lowers ASCII letters only; every other character is returned unchanged.
char16_t lower(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

String lowerAscii(StringView s) {
  String out(s);
  for (auto& c : out) c = lower(c);
  return out;
}

int hexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB": white space after '#' is skipped, hex digits are read up to the first other
// character, and the last six count.
std::optional<double> parseHtmlColor(StringView s) {
  if (s.empty() || s[0] != '#') return std::nullopt;
  size_t i = 1;
  while (i < s.size() && isSpace(s[i])) ++i;
  uint32_t v = 0;
  bool any = false;
  for (; i < s.size() && hexDigit(s[i]) >= 0; ++i) {
    // The mask keeps the last six digits read, so "#1FF0000" gives 0xFF0000. Fewer digits give a
    // smaller value: "#F" is 15.
    v = ((v << 4) | uint32_t(hexDigit(s[i]))) & 0xFFFFFF;
    any = true;
  }
  // "#" alone, or "#" followed by no hex digit, is not a colour.
  if (!any) return std::nullopt;
  return double(v);
}

// Skips leading white space and one sign, then reads decimal digits up to the first other
// character. So "12px" is 12 and "1.5" is 1, and a string with no digits gives no number.
std::optional<double> parseHtmlNumber(StringView s) {
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  double v = 0;
  bool any = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Capping at 1e9 keeps long digit strings finite.
    v = std::min(v * 10 + (s[i] - '0'), 1e9);
    any = true;
  }
  if (!any) return std::nullopt;
  return neg ? -v : v;
}

struct Attribute {
  String name, value;
};

struct HtmlTag {
  String name;  // lower case
  bool closing = false, selfClosing = false;
  std::vector<Attribute> attributes;
  // The first attribute with the name wins. The pointer stays valid only while the tag's attribute
  // list is unchanged.
  const String* attribute(StringView n) const {
    for (auto& a : attributes) {
      if (a.name == n) return &a.value;
    }
    return nullptr;
  }
};

String decodeEntities(StringView s) {
  String out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out.push_back(s[i]);
      continue;
    }
    const size_t semi = s.find(';', i);
    // The entity must end with a ';' no more than 10 characters after the '&'. Otherwise the '&'
    // is kept as text and scanning goes on after it.
    if (semi == StringView::npos || semi - i > 10) {
      out.push_back(s[i]);
      continue;
    }
    // Names are compared in lower case, so "&AMP;" gives '&'.
    const String name = lowerAscii(s.substr(i + 1, semi - i - 1));
    char16_t c = 0;
    if (name == u"amp") c = '&';
    if (name == u"lt") c = '<';
    if (name == u"gt") c = '>';
    if (name == u"quot") c = '"';
    if (name == u"apos") c = '\'';
    if (name == u"nbsp") c = 0xA0;
    // A numeric reference is '#' with decimal digits or "#x" with hex digits; lower-casing also
    // accepts "#X". Its value is capped at 0xFFFF, so "&#65;" gives 'A'.
    if (name.size() > 1 && name[0] == '#') {
      uint32_t v = 0;
      bool ok = true;
      if (name[1] == 'x') {
        for (size_t k = 2; k < name.size() && ok; ++k) {
          ok = hexDigit(name[k]) >= 0;
          // A bad digit ends the loop through ok, and max with 0 keeps its -1 out of the sum
          // meanwhile.
          v = std::min<uint32_t>(v * 16 + uint32_t(std::max(hexDigit(name[k]), 0)), 0xFFFF);
        }
        // "&#x;", which has no digits, is rejected.
        ok = ok && name.size() > 2;
      } else {
        for (size_t k = 1; k < name.size() && ok; ++k) {
          ok = name[k] >= '0' && name[k] <= '9';
          v = std::min<uint32_t>(v * 10 + uint32_t(name[k] - '0'), 0xFFFF);
        }
      }
      // A zero value leaves c unset, so the reference stays as text.
      if (ok && v) c = char16_t(v);
    }
    // An unknown or rejected entity keeps its '&' as text, and the rest of it is then copied
    // character by character.
    if (!c) {
      out.push_back(s[i]);
      continue;
    }
    out.push_back(c);
    // Moves to the ';', which the loop's increment steps past.
    i = semi;
  }
  return out;
}

// Reads a tag starting after '<'; returns the position after '>' or npos.
size_t readTag(StringView s, size_t i, HtmlTag& tag) {
  // The tag ends at the first '>', even one inside a quoted attribute value.
  const size_t close = s.find('>', i);
  if (close == StringView::npos) return close;
  StringView body = s.substr(i, close - i);
  size_t k = 0;
  if (k < body.size() && body[k] == '/') tag.closing = true, ++k;
  const size_t nameStart = k;
  while (k < body.size() && !isSpace(body[k]) && body[k] != '/') ++k;
  tag.name = lowerAscii(body.substr(nameStart, k - nameStart));
  while (k < body.size()) {
    while (k < body.size() && isSpace(body[k])) ++k;
    if (k >= body.size()) break;
    // A '/' anywhere among the attributes marks the tag self-closing.
    if (body[k] == '/') {
      tag.selfClosing = true;
      ++k;
      continue;
    }
    const size_t an = k;
    while (k < body.size() && body[k] != '=' && !isSpace(body[k]) && body[k] != '/') ++k;
    Attribute a;
    a.name = lowerAscii(body.substr(an, k - an));
    while (k < body.size() && isSpace(body[k])) ++k;
    if (k < body.size() && body[k] == '=') {
      ++k;
      while (k < body.size() && isSpace(body[k])) ++k;
      // A quoted value runs to the matching quote or to the tag's end, and an unquoted one runs to
      // the next white space. Entities are decoded in both.
      if (k < body.size() && (body[k] == '"' || body[k] == '\'')) {
        const char16_t q = body[k++];
        const size_t vs = k;
        while (k < body.size() && body[k] != q) ++k;
        a.value = decodeEntities(body.substr(vs, k - vs));
        if (k < body.size()) ++k;
      } else {
        const size_t vs = k;
        while (k < body.size() && !isSpace(body[k])) ++k;
        a.value = decodeEntities(body.substr(vs, k - vs));
      }
    }
    // An attribute without '=' is kept with an empty value. One with no name, as from a stray
    // "=x", is dropped.
    if (!a.name.empty()) tag.attributes.push_back(std::move(a));
  }
  return close + 1;
}

// Open tags beyond this count change no format, which keeps the format stack bounded.
constexpr size_t kMaxHtmlNesting = 256;

}  // namespace

void EditText::setHtml(StringView html, int version) {
  (void)version;
  text.clear();
  runs.clear();
  // stack always holds one format more than open holds names. Its base, newFormat, is never
  // popped.
  std::vector<TextFormatData> stack{newFormat};
  std::vector<String> open;  // tag names matching `stack` above its base
  auto append = [&](StringView s) {
    // Appending through replace keeps the runs covering the text and merges neighbouring text of
    // equal format into one run.
    if (!s.empty()) replace(text.size(), text.size(), s, stack.back());
  };
  // Paragraphs and line breaks exist only in multiline fields.
  auto newline = [&]() {
    // In a single-line field "<p>" and "<br>" add nothing, so "<p>a</p><p>b</p>" reads as "ab".
    if (multiline) replace(text.size(), text.size(), u"\r", stack.back());
  };
  // Text between tags is gathered raw and decoded only when a tag or the end of the input is
  // reached.
  String pendingText;
  auto flushText = [&]() {
    if (pendingText.empty()) return;
    String t = decodeEntities(pendingText);
    pendingText.clear();
    if (condenseWhite) {
      // White space alone between tags goes; runs of it become one space.
      if (std::all_of(t.begin(), t.end(), isSpace)) return;
      // Each run of white space becomes one space, so "a \r\n b" becomes "a b".
      String c;
      bool lastWasSpace = false;
      for (char16_t ch : t) {
        if (isSpace(ch)) {
          if (!lastWasSpace) c.push_back(' ');
          lastWasSpace = true;
        } else {
          c.push_back(ch);
          lastWasSpace = false;
        }
      }
      t = std::move(c);
    } else {
      // Without condenseWhite, newlines in the source become the field's line breaks.
      t = normalizeNewlines(t);
    }
    append(t);
  };
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      pendingText.push_back(html[i++]);
      continue;
    }
    HtmlTag tag;
    const size_t next = readTag(html, i + 1, tag);
    // An unterminated '<' and everything after it are kept as text.
    if (next == StringView::npos) {
      pendingText.append(html.substr(i));
      break;
    }
    // Text before a tag is flushed first so that it takes the format in force before the tag.
    flushText();
    i = next;
    if (tag.closing) {
      // A paragraph's line break takes the paragraph's format.
      if (tag.name == u"p" || tag.name == u"li") newline();
      // Pop to the matching open tag, if any.
      for (size_t k = open.size(); k-- > 0;) {
        // The search runs from the innermost tag outwards, so a match pops that tag together with
        // every tag opened inside it: with "b" and then "i" open, "</b>" pops both. A closing tag
        // with no open match is ignored.
        if (open[k] != tag.name) continue;
        open.resize(k);
        stack.resize(k + 1);
        break;
      }
      continue;
    }
    // Line breaks change no format and are never pushed.
    if (tag.name == u"br" || tag.name == u"sbr") {
      newline();
      continue;
    }
    // In a multiline field an opening paragraph or list item starts a new line unless the text is
    // empty or already ends in a break, so "<p>a</p><p>b</p>" reads as "a\rb\r".
    if ((tag.name == u"p" || tag.name == u"li") && !text.empty() && text.back() != '\r') {
      newline();
    }
    // Each opened tag starts from the format in force and adds its own fields. Unknown tags push
    // an unchanged copy, so their closing tags still pop cleanly.
    TextFormatData f = stack.back();
    if (tag.name == u"b") f.bold = true;
    if (tag.name == u"i") f.italic = true;
    if (tag.name == u"u") f.underline = true;
    if (tag.name == u"li") f.bullet = true;
    if (tag.name == u"p") {
      // An unknown align value leaves the alignment as it was.
      if (const String* a = tag.attribute(u"align")) {
        const String v = lowerAscii(*a);
        if (v == u"left") f.align = TextAlign::left;
        if (v == u"right") f.align = TextAlign::right;
        if (v == u"center") f.align = TextAlign::center;
        if (v == u"justify") f.align = TextAlign::justify;
      }
    }
    if (tag.name == u"a") {
      if (const String* a = tag.attribute(u"href")) f.url = *a;
      if (const String* a = tag.attribute(u"target")) f.target = *a;
    }
    if (tag.name == u"font") {
      if (const String* a = tag.attribute(u"face")) f.font = *a;
      if (const String* a = tag.attribute(u"color")) {
        // An unparsable colour leaves the colour as it was.
        if (auto c = parseHtmlColor(*a)) f.color = *c;
      }
      if (const String* a = tag.attribute(u"size")) {
        const String v = *a;
        size_t k = 0;
        while (k < v.size() && isSpace(v[k])) ++k;
        if (auto n = parseHtmlNumber(v)) {
          // A leading sign makes the size relative to the one in force, 12 when unset, and never
          // below 0. With 12 in force, "+2" gives 14 and "-4" gives 8, while "10" gives 10.
          if (k < v.size() && (v[k] == '+' || v[k] == '-')) {
            f.size = std::max(0.0, f.size.value_or(12) + *n);
          } else {
            f.size = *n;
          }
        }
      }
      if (const String* a = tag.attribute(u"letterspacing")) {
        if (auto n = parseHtmlNumber(*a)) f.letterSpacing = *n;
      }
      if (const String* a = tag.attribute(u"kerning")) {
        // Any non-zero number turns kerning on.
        if (auto n = parseHtmlNumber(*a)) f.kerning = *n != 0;
      }
    }
    if (tag.name == u"textformat") {
      // An attribute that is not a number leaves its field as it was.
      auto num = [&](StringView n, std::optional<double>& out) {
        if (const String* a = tag.attribute(n)) {
          if (auto v = parseHtmlNumber(*a)) out = *v;
        }
      };
      num(u"leftmargin", f.leftMargin);
      num(u"rightmargin", f.rightMargin);
      num(u"indent", f.indent);
      num(u"leading", f.leading);
      num(u"blockindent", f.blockIndent);
      if (const String* a = tag.attribute(u"tabstops")) {
        std::vector<double> stops;
        size_t k = 0;
        // Tab stops are comma-separated numbers. Entries that don't parse are skipped, and at most
        // 1024 stops are read.
        while (k < a->size() && stops.size() < 1024) {
          size_t e = a->find(',', k);
          if (e == String::npos) e = a->size();
          if (auto v = parseHtmlNumber(StringView(*a).substr(k, e - k))) stops.push_back(*v);
          k = e + 1;
        }
        // A tabstops attribute replaces the stops, even when its list comes out empty.
        f.tabStops = std::move(stops);
      }
    }
    // A self-closing tag's format is dropped, so "<b/>" bolds nothing. Past the nesting limit the
    // tag is not pushed, and its closing tag can only pop an outer tag of the same name.
    if (tag.selfClosing || open.size() >= kMaxHtmlNesting) continue;
    open.push_back(tag.name);
    stack.push_back(std::move(f));
  }
  // Appends the text after the last tag.
  flushText();
  selBegin = std::min(selBegin, text.size());
  selEnd = std::min(selEnd, text.size());
}

namespace {

String escapeHtml(StringView s) {
  String out;
  avm1::appendXmlEscaped(out, s);
  return out;
}

String number(double v) { return avm1::numberToString(v); }

// Writes the low 24 bits as six upper-case hex digits with leading zeros, so 255 becomes
// "#0000FF".
String colorText(double c) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  const uint32_t v = uint32_t(c) & 0xFFFFFF;
  String out = u"#";
  for (int shift = 20; shift >= 0; shift -= 4) out.push_back(digits[(v >> shift) & 15]);
  return out;
}

const char16_t* alignName(TextAlign a) {
  switch (a) {
    case TextAlign::right:
      return u"RIGHT";
    case TextAlign::center:
      return u"CENTER";
    case TextAlign::justify:
      return u"JUSTIFY";
    // Any value other than right, center and justify is written as LEFT.
    default:
      return u"LEFT";
  }
}

}  // namespace

String EditText::toHtml() const {
  String out;
  size_t pos = 0;
  // No paragraph after a final line break.
  while (pos < text.size()) {
    // A paragraph runs up to its '\r' or up to the text's end. The '\r' itself is not written,
    // since the closing P or LI stands for it, and an empty text gives an empty string.
    size_t end = text.find('\r', pos);
    if (end == String::npos) end = text.size();
    // The paragraph's format is its first character's (its line break when it is empty).
    const TextFormatData pf = formatOf(pos, pos + 1);
    String tf;
    // Unset and zero values are left out, so a paragraph with default layout gets no TEXTFORMAT.
    auto attr = [&](const char16_t* name, const std::optional<double>& v) {
      if (v && *v != 0) tf += String(u" ") + name + u"=\"" + number(*v) + u"\"";
    };
    attr(u"LEFTMARGIN", pf.leftMargin);
    attr(u"RIGHTMARGIN", pf.rightMargin);
    attr(u"INDENT", pf.indent);
    attr(u"LEADING", pf.leading);
    attr(u"BLOCKINDENT", pf.blockIndent);
    if (pf.tabStops && !pf.tabStops->empty()) {
      tf += u" TABSTOPS=\"";
      for (size_t k = 0; k < pf.tabStops->size(); ++k) {
        if (k) tf += u",";
        tf += number((*pf.tabStops)[k]);
      }
      tf += u"\"";
    }
    if (!tf.empty()) out += u"<TEXTFORMAT" + tf + u">";
    // A bulleted paragraph is written as LI, which carries no ALIGN.
    const bool bullet = pf.bullet.value_or(false);
    if (bullet) {
      out += u"<LI>";
    } else {
      out += String(u"<P ALIGN=\"") + alignName(pf.align.value_or(TextAlign::left)) + u"\">";
    }
    // Runs of the paragraph: one FONT for each stretch of the same font, size, colour and
    // spacing; links and styles inside it.
    auto fontTag = [&](const TextFormatData& f) {
      // Every FONT attribute is written, with defaults for unset fields. A new FONT starts only
      // when this string changes, so runs that differ only in link or style share one FONT.
      return u"<FONT FACE=\"" + escapeHtml(f.font.value_or(u"")) + u"\" SIZE=\"" +
             number(f.size.value_or(12)) + u"\" COLOR=\"" + colorText(f.color.value_or(0)) +
             u"\" LETTERSPACING=\"" + number(f.letterSpacing.value_or(0)) + u"\" KERNING=\"" +
             (f.kerning.value_or(false) ? u"1" : u"0") + u"\">";
    };
    auto styled = [&](size_t b, size_t e, const TextFormatData& f) {
      String open, close;
      if (f.url && !f.url->empty()) {
        open += u"<A HREF=\"" + escapeHtml(*f.url) + u"\" TARGET=\"" +
                escapeHtml(f.target.value_or(u"")) + u"\">";
        close = u"</A>" + close;
      }
      if (f.bold.value_or(false)) open += u"<B>", close = u"</B>" + close;
      if (f.italic.value_or(false)) open += u"<I>", close = u"</I>" + close;
      if (f.underline.value_or(false)) open += u"<U>", close = u"</U>" + close;
      return open + escapeHtml(StringView(text).substr(b, e - b)) + close;
    };
    // An empty paragraph still gets an empty FONT that carries its format.
    if (end == pos) {
      out += fontTag(pf) + u"</FONT>";
    } else {
      String currentFont;
      size_t rpos = 0;
      // Every run is scanned for each paragraph and clipped to [pos, end); runs outside the
      // paragraph give an empty piece and are skipped.
      for (const FormatRun& r : runs) {
        const size_t rb = rpos, re = rpos + r.length;
        rpos = re;
        const size_t b = std::max(rb, pos), e = std::min(re, end);
        if (b >= e) continue;
        const String font = fontTag(r.format);
        if (font != currentFont) {
          if (!currentFont.empty()) out += u"</FONT>";
          out += font;
          currentFont = font;
        }
        out += styled(b, e, r.format);
      }
      if (!currentFont.empty()) out += u"</FONT>";
    }
    out += bullet ? u"</LI>" : u"</P>";
    if (!tf.empty()) out += u"</TEXTFORMAT>";
    // Reached when no '\r' ended the paragraph. A text ending in '\r' leaves by the loop's
    // condition instead: for "a\r", end is 1, pos becomes 2, and the loop stops.
    if (end >= text.size()) break;
    pos = end + 1;
  }
  return out;
}

}  // namespace nxr::timeline
