/*
 * Builds and parses the made-up paths used as names for movies held in memory. Each path has a
 * fixed drive and folder, a marker, a decimal number and a file name. Parsing accepts either
 * slash, finds the marker anywhere in the text, and returns the number together with everything
 * after its folder.
 */
#include "moviehost/fake_movie_path.h"

#include <algorithm>

#include "base/text.h"

namespace nxr {
namespace {

constexpr std::u16string_view kMarker = u"D7BAED74924D435D84DB8A1E89E7AE3A";

}  // namespace

std::u16string makeFakeMoviePath(int number) {
  return u"Z:\\FromMemory\\" + std::u16string(kMarker) + u"\\" + toDecimal(number) +
         u"\\4BC37A1F293B47169DBC8019C50075F5.swf";
}

std::optional<FakeMoviePathParts> parseFakeMoviePath(std::u16string_view text) {
  std::u16string path(text);
  // Backslashes become forward slashes so that both separators match, and the relative part is
  // returned with forward slashes.
  std::replace(path.begin(), path.end(), u'\\', u'/');
  const size_t marker = path.find(kMarker);
  if (marker == std::u16string::npos) return std::nullopt;
  size_t start = marker + kMarker.size();
  if (start >= path.size() || path[start] != u'/') return std::nullopt;
  ++start;
  const size_t end = path.find(u'/', start);
  if (end == std::u16string::npos) return std::nullopt;
  const std::u16string_view number = std::u16string_view(path).substr(start, end - start);
  // A number segment that is empty or holds anything other than digits rejects the path, so
  // marker/12x/a.swf gives no result.
  if (number.empty() || !std::all_of(number.begin(), number.end(),
                                     [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    return std::nullopt;
  }
  return FakeMoviePathParts{parseDecimal(number), path.substr(end + 1)};
}

bool sameMovieStream(std::u16string_view a, std::u16string_view b) {
  const auto first = parseFakeMoviePath(a), second = parseFakeMoviePath(b);
  // Two made-up paths match on number and relative part whatever their prefix or separators; a
  // made-up path never matches a real one, and two real paths are compared as plain text.
  if (first && second)
    return first->number == second->number && first->relative == second->relative;
  if (first || second) return false;
  return a == b;
}

}  // namespace nxr
