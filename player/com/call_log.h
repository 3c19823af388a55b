// The log of every call the control received, read back through the test interface, and the
// texts its entries are made of: the method's name and its arguments, comma separated.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "base/lock.h"

namespace nxr::player {

class CallLog {
 public:
  void add(std::u16string text);  // keeps the most recent calls
  // Logs a call with its arguments; an entry that cannot be allocated is left out, since the
  // callers are COM methods, which must not throw.
  template <typename... Args>
  void record(const char* name, const Args&... args) noexcept;
  long count() const;
  bool at(long index, std::u16string& text) const;
  void clear();

 private:
  mutable CriticalSection lock_;
  std::vector<std::u16string> entries_;
};

std::u16string argText(int64_t value);
template <typename T>
requires std::is_integral_v<T> std::u16string argText(T value) { return argText(int64_t(value)); }
std::u16string argText(double value);
std::u16string argText(BSTR text);  // NULL as empty
std::u16string argText(const char16_t* text);
std::u16string argText(const std::u16string& text);
std::u16string argText(const RECT* rect);  // "left,top,right,bottom" or "null"

template <typename... Args>
std::u16string callText(const char* name, const Args&... args) {
  std::u16string text;
  for (; *name; ++name) text += char16_t(*name);
  text += u"(";
  bool first = true;
  ((text += (first ? u"" : u","), text += argText(args), first = false), ...);
  return text + u")";
}

template <typename... Args>
void CallLog::record(const char* name, const Args&... args) noexcept {
  try {
    add(callText(name, args...));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace nxr::player
