// A dynamic library handle that is freed only by its owner. Windows only.
#pragma once

#include <string>
#include <utility>

#include "base/win.h"

namespace nxr {

class Library {
 public:
  Library() = default;
  // Holds a handle that belongs to someone else (borrowed) or is handed over (not borrowed).
  Library(HMODULE module, bool borrowed) : module_(module), borrowed_(borrowed) {}
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  Library(Library&& other) noexcept
      : module_(std::exchange(other.module_, nullptr)),
        borrowed_(std::exchange(other.borrowed_, false)) {}
  Library& operator=(Library&& other) noexcept {
    if (this != &other) {
      free();
      module_ = std::exchange(other.module_, nullptr);
      borrowed_ = std::exchange(other.borrowed_, false);
    }
    return *this;
  }
  ~Library() { free(); }

  // Frees a held library of its own first (fails when that fails), then loads the path.
  bool load(const std::u16string& path);
  // The same for a library of the system directory, named without a path (never one found
  // beside the program).
  bool loadSystem(const std::u16string& name);
  FARPROC entryPoint(const char* name) const;
  // Frees the held library unless it is borrowed; the handle is forgotten either way.
  // False only when FreeLibrary failed.
  bool free();

  HMODULE get() const { return module_; }
  bool borrowed() const { return borrowed_; }

 private:
  HMODULE module_ = nullptr;
  bool borrowed_ = false;
};

}  // namespace nxr
