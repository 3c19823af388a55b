// The state of a text field (DefineEditText or createTextField): its text with character
// formats in runs, the properties scripts set, the selection, and the HTML subset it reads and
// writes. No drawing: layout is only what the properties need.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "movie.h"

namespace nxr::timeline {

enum class TextAlign : uint8_t { left, right, center, justify };

// A character format. Unset fields mean "mixed" in a format read over a range, and "unchanged"
// in a format applied to one.
struct TextFormatData {
  std::optional<String> font, url, target;
  std::optional<double> size, color, leftMargin, rightMargin, indent, leading, blockIndent,
      letterSpacing;
  std::optional<bool> bold, italic, underline, bullet, kerning;
  std::optional<TextAlign> align;
  std::optional<std::vector<double>> tabStops;

  // Keeps only the fields equal in both.
  void intersect(const TextFormatData& o);
  // Sets the fields set in `o`.
  void apply(const TextFormatData& o);
  bool operator==(const TextFormatData&) const = default;
  // The format of a new field: every field set.
  static TextFormatData defaults();
};

struct FormatRun {
  size_t length = 0;
  TextFormatData format;
};

enum class AutoSize : uint8_t { none, left, right, center };

struct FontLayout;

struct EditText {
  String text;                  // paragraphs separated by '\r'
  std::vector<FormatRun> runs;  // cover `text` exactly
  TextFormatData newFormat = TextFormatData::defaults();

  bool html = false, multiline = false, wordWrap = false, password = false, input = false,
       selectable = true, border = false, background = false, embedFonts = false,
       condenseWhite = false, mouseWheelEnabled = true;
  uint32_t backgroundColor = 0xFFFFFF, borderColor = 0;
  AutoSize autoSize = AutoSize::none;
  int maxChars = 0;  // 0: no limit
  std::optional<String> restrict;
  String variable;
  double scroll = 1, hscroll = 0;
  double sharpness = 0, thickness = 0;
  String antiAliasType = u"normal", gridFitType = u"pixel";
  Rect box;  // the field's rectangle in its own coordinates (twips)
  size_t selBegin = 0, selEnd = 0;
  // Focus selected the whole text, which Selection does not report until it is changed.
  bool selectionPending = false;
  size_t preeditStart = 0, preeditLength = 0;  // input-method text not yet committed
  String lastBoundValue;                       // the bound variable's value last shown
  std::map<String, std::shared_ptr<const FontLayout>> fontCache;  // by name and style
  avm1::Value filters, styleSheet;  // objects, kept alive by the field's clip
  bool boundSeen = false;

  // Replaces [begin, end) with `s`, whose characters take `format`.
  void replace(size_t begin, size_t end, StringView s, const TextFormatData& format);
  void setText(StringView s);  // plain text in the new-text format
  // The format common to [begin, end); unset fields where the characters differ.
  TextFormatData formatOf(size_t begin, size_t end) const;
  void applyFormat(size_t begin, size_t end, const TextFormatData& f);
  void applyRuns(size_t begin, size_t end, const TextFormatData& f);  // characters only
  // HTML in and out.
  void setHtml(StringView html, int version);
  String toHtml() const;
};

// Text as a field keeps it: every "\n" becomes "\r" (so "\r\n" is two line breaks).
String normalizeNewlines(StringView s);

}  // namespace nxr::timeline
