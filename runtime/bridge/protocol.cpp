/*
 * Parses the parts of a script call request and its argument list, and encodes the result text
 * that goes back. The request is read by substring search, not as XML: the command is the text
 * between the first two double quotes, and the form id and parameters are the first two string
 * elements. parseArguments splits the parameters into arguments and undoes the @-escapes, and
 * decodeArgumentMarkup then restores "<", ">" and "&". encodeResultText works in the other
 * direction. Every rewrite goes through replaceAll, so inserted text is never searched again.
 */
#include "bridge/protocol.h"

#include <limits>

namespace nxr {

// Copies text up to each match, then appends the replacement, and resumes after the match in the
// input. For example, "aaa" with "a" replaced by "aa" gives "aaaaaa", not an endless loop.
std::u16string replaceAll(std::u16string_view text, std::u16string_view from,
                          std::u16string_view to) {
  std::u16string out;
  out.reserve(text.size());
  size_t start = 0;
  for (;;) {
    // An empty pattern counts as no match. Otherwise find would match at start on every pass and
    // the loop would never end.
    size_t found = from.empty() ? std::u16string_view::npos : text.find(from, start);
    if (found == std::u16string_view::npos) {
      out.append(text.substr(start));
      return out;
    }
    out.append(text.substr(start, found - start));
    out.append(to);
    start = found + from.size();
  }
}

// A missing delimiter returns what has been found so far. Any field not reached stays empty.
InvokeRequest parseInvokeRequest(std::u16string_view request) {
  constexpr std::u16string_view kOpen = u"<string>";
  constexpr std::u16string_view kClose = u"</string>";
  constexpr auto npos = std::u16string_view::npos;
  InvokeRequest parsed;

  // Only quotes are looked for here, so the command is the first quoted value anywhere in the
  // request.
  size_t firstQuote = request.find(u'"');
  if (firstQuote != npos) {
    size_t secondQuote = request.find(u'"', firstQuote + 1);
    if (secondQuote != npos) {
      parsed.command = request.substr(firstQuote + 1, secondQuote - firstQuote - 1);
    }
  }

  size_t idOpen = request.find(kOpen);
  if (idOpen == npos) return parsed;
  size_t idStart = idOpen + kOpen.size();
  size_t idClose = request.find(kClose, idStart);
  if (idClose == npos) return parsed;
  parsed.formId = request.substr(idStart, idClose - idStart);

  // The search starts past the first closing tag, so the parameters come from the second string
  // element.
  size_t paramOpen = request.find(kOpen, idClose + kClose.size());
  if (paramOpen == npos) return parsed;
  size_t paramStart = paramOpen + kOpen.size();
  size_t paramClose = request.find(kClose, paramStart);
  if (paramClose == npos) return parsed;
  parsed.parameters = request.substr(paramStart, paramClose - paramStart);
  return parsed;
}

// Skips space and the tab to carriage return characters, reads an optional sign, then reads digits
// up to the first non-digit. "null" and "" give 0, and "  12x" gives 12.
int32_t parseFormId(std::u16string_view formId) {
  size_t i = 0;
  auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  while (i < formId.size() && isSpace(formId[i])) ++i;
  bool negative = false;
  if (i < formId.size() && (formId[i] == u'+' || formId[i] == u'-')) {
    negative = formId[i] == u'-';
    ++i;
  }
  int64_t value = 0;
  // kLimit is 2147483648. Clamping each step to it keeps the int64 from overflowing.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  while (i < formId.size() && formId[i] >= u'0' && formId[i] <= u'9') {
    value = value * 10 + (formId[i] - u'0');
    if (value > kLimit) value = kLimit;
    ++i;
  }
  // A clamped negative becomes exactly INT32_MIN, so "-99999999999" maps to INT32_MIN.
  if (negative) return static_cast<int32_t>(-value);
  return value >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

std::vector<std::u16string> parseArguments(std::u16string_view parameters) {
  constexpr std::u16string_view kEscapedMarker = u"&lt;{brix}&gt;";
  constexpr std::u16string_view kMarker = u"<{brix}>";
  std::vector<std::u16string> arguments;

  size_t start;
  // The escaped marker is tried before the plain one, and text before the marker is ignored. If
  // neither marker is found, no arguments are returned.
  if (size_t at = parameters.find(kEscapedMarker); at != std::u16string_view::npos) {
    start = at + kEscapedMarker.size();
  } else if (at = parameters.find(kMarker); at != std::u16string_view::npos) {
    start = at + kMarker.size();
  } else {
    return arguments;
  }

  // Only "&quot;" is removed, so an empty quoted value becomes one empty argument and plain quotes
  // survive.
  std::u16string list = replaceAll(parameters.substr(start), u"&quot;", u"");
  size_t pieceStart = 0;
  for (;;) {
    // The split is on every raw comma, so commas inside values must arrive escaped. A trailing
    // comma adds an empty last argument.
    size_t comma = list.find(u',', pieceStart);
    std::u16string_view piece = std::u16string_view(list).substr(
        pieceStart, comma == std::u16string::npos ? std::u16string::npos : comma - pieceStart);
    std::u16string argument = replaceAll(piece, u"&apos;", u"'");
    argument = replaceAll(argument, u"@co@", u",");
    argument = replaceAll(argument, u"@dq@", u"\"");
    // The two combined forms must go before "@c@" and "@q@". Otherwise "@q@c@q@" would lose its
    // middle "@c@" first and turn into "@q,q@".
    argument = replaceAll(argument, u"@q@c@q@", u"\"c\"");
    argument = replaceAll(argument, u"@c@q@c@", u"\",\"");
    argument = replaceAll(argument, u"@c@", u",");
    argument = replaceAll(argument, u"@q@", u"\"");
    arguments.push_back(std::move(argument));
    if (comma == std::u16string::npos) return arguments;
    pieceStart = comma + 1;
  }
}

// "&lt;" is undone before "@amp@", so "@amp@lt;" yields "&lt;" and not "<".
std::u16string decodeArgumentMarkup(std::u16string_view argument) {
  std::u16string text = replaceAll(argument, u"&lt;", u"<");
  text = replaceAll(text, u"&gt;", u">");
  return replaceAll(text, u"@amp@", u"&");
}

std::u16string encodeResultText(std::u16string_view result, bool doubleBackslashes) {
  constexpr std::u16string_view kQuot = u"&quot;";
  // The control reads the reply as XML and undoes every entity: a bare "&" would make the reply
  // ill-formed, and a result holding "&lt;" would arrive as "<". So "&" is escaped first.
  std::u16string text = replaceAll(result, u"&", u"&amp;");
  // The outer quotes of a quoted value become "&quot;" and stay out of the next step.
  std::u16string head, tail;
  // A single double quote is both first and last character, so only the head replacement applies.
  if (!text.empty() && text.front() == u'"') {
    head = kQuot;
    text.erase(0, 1);
  }
  if (!text.empty() && text.back() == u'"') {
    tail = kQuot;
    text.pop_back();
  }
  // A single double quote is both first and last character: only the first replacement applies.
  bool isList = !result.empty() && (result.front() == u'[' || result.back() == u']');
  // The list test reads the original result, not text. A bracket at either end keeps inner quotes,
  // so they end up as "&quot;"; otherwise they become "@q@".
  if (!result.empty() && !isList) text = replaceAll(text, u"\"", u"@q@");
  text = head + text + tail;
  text = replaceAll(text, u"<", u"&lt;");
  text = replaceAll(text, u">", u"&gt;");
  text = replaceAll(text, u"\"", kQuot);
  // When enabled, every backslash is doubled, including those already doubled: two backslashes
  // become four.
  if (doubleBackslashes) text = replaceAll(text, u"\\", u"\\\\");
  return text;
}

std::u16string formatHasEiCounter(int32_t counter) {
  std::u16string digits;
  // The value is widened before negation, so INT32_MIN gives "-2147483648" without overflow.
  int64_t value = counter;
  bool negative = value < 0;
  if (negative) value = -value;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  while (digits.size() < 6) digits.insert(digits.begin(), u'0');
  if (negative) digits.insert(digits.begin(), u'-');
  return digits;
}

}  // namespace nxr
