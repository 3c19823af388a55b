/*
 * Keeps the text of received calls under a lock, so any thread may add, count, read or clear
 * entries, and turns each kind of argument into the text an entry lists. Once 4096 entries are
 * held, the oldest quarter is dropped before the next one goes in.
 */
#include "call_log.h"

#include <charconv>

#include "base/text.h"
#include "base/win.h"

namespace nxr::player {
namespace {
constexpr size_t kLogLimit = 4096;
}

void CallLog::add(std::u16string text) {
  SectionGuard locked(lock_);
  if (entries_.size() >= kLogLimit) {
    // At 4096 entries the oldest 1024 go at once, so the erase runs once every 1024 adds instead
    // of on each one.
    entries_.erase(entries_.begin(), entries_.begin() + kLogLimit / 4);
  }
  entries_.push_back(std::move(text));
}

long CallLog::count() const {
  SectionGuard locked(lock_);
  return long(entries_.size());
}

bool CallLog::at(long index, std::u16string& text) const {
  SectionGuard locked(lock_);
  if (index < 0 || size_t(index) >= entries_.size()) return false;
  text = entries_[index];
  return true;
}

void CallLog::clear() {
  SectionGuard locked(lock_);
  entries_.clear();
}

std::u16string argText(int64_t value) { return toDecimal(value); }
std::u16string argText(BSTR text) { return text ? fromWide(text) : std::u16string(); }
std::u16string argText(const char16_t* text) { return text; }
std::u16string argText(const std::u16string& text) { return text; }
std::u16string argText(double value) {
  char buffer[32];
  // Without a format, to_chars writes the shortest text that reads back as the same double, with
  // no terminator, so the length comes from result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return asU16(std::string_view(buffer, result.ptr - buffer));
}
std::u16string argText(const RECT* r) {
  if (!r) return u"null";
  return toDecimal(r->left) + u"," + toDecimal(r->top) + u"," + toDecimal(r->right) + u"," +
         toDecimal(r->bottom);
}

}  // namespace nxr::player
