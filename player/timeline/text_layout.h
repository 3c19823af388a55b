// Text measurement for text fields: glyph advances, kerning and line metrics of the movie's
// embedded fonts, and the lines a field's text breaks into. Device fonts have no data in the
// movie; they are measured with fixed proportions of the font size.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>

#include "edit_text.h"

namespace nxr::timeline {

// The layout table of a DefineFont2/DefineFont3, in font units (`em` per em square).
struct FontLayout {
  double em = 1024;
  double ascent = 0, descent = 0, leading = 0;
  std::unordered_map<char16_t, double> advances;
  std::map<std::pair<char16_t, char16_t>, double> kerning;
};

// The embedded font of a movie with this name and style and a layout table, or null.
std::shared_ptr<const FontLayout> findFontLayout(const MovieDefinition& movie, StringView name,
                                                 bool bold, bool italic);

struct TextMetrics {
  double width = 0, height = 0;  // twips: the widest line, and the lines with their leading
  size_t lines = 0;
  double ascent = 0;                // of the first line
  std::vector<double> lineHeights;  // each line's ascent and descent
  std::vector<double> leadings;     // the leading below each line
  std::vector<size_t> lineStarts;   // the index of each line's first character
};

// The first line that can be scrolled to with the last line still in view (1-based), and the
// last line in view when `scroll` is the first.
int maxScroll(const TextMetrics& m, double viewHeight);
// The caret index nearest a point of the field's box (twips from its top left corner), with
// `firstLine` (1-based) the first line in view.
size_t caretIndexAt(EditText& field, const MovieDefinition& movie, double width, double x, double y,
                    int firstLine);
int bottomScroll(const TextMetrics& m, double viewHeight, int scroll);

// Lays out a field's text in a box `width` twips wide (wrapped when the field wraps).
TextMetrics measureText(EditText& field, const MovieDefinition& movie, double width);

}  // namespace nxr::timeline
