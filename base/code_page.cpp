/*
 * Converts between the system ANSI code page and UTF-16 in two passes: the first call asks for the
 * output length, and the second fills a string of exactly that size. Empty, over-long or failed
 * input yields an empty string.
 */
#include "base/code_page.h"

#include <climits>

#include "base/win.h"

namespace nxr {

std::u16string ansiToWide(std::string_view text) {
  // The Windows calls count in int, so longer input cannot be passed.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  // Passing the length, not -1, keeps embedded zeros and leaves no terminating zero in the result.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::u16string wide(length, u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, reinterpret_cast<wchar_t*>(wide.data()),
                      length);
  return wide;
}

std::u16string ansiToWide(const char* text) {
  return text ? ansiToWide(std::string_view(text)) : std::u16string();
}

std::string wideToAnsi(std::u16string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_ACP, 0, wide, size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string ansi(length, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, size, ansi.data(), length, nullptr, nullptr);
  return ansi;
}

std::string wideToAnsi(const wchar_t* text) {
  return text ? wideToAnsi(std::u16string_view(asU16cstr(text))) : std::string();
}

}  // namespace nxr
