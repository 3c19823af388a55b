// Where the control keeps the movies' shared objects: one .sol file per object under a folder
// of the user's application data, replaced whole on every write so that a crash at any moment
// leaves the old file or the new one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "avm1/value.h"

namespace nxr::player {

class SharedStorage {
 public:
  // `root` is the folder the keys' files go under.
  explicit SharedStorage(std::u16string root) : root_(std::move(root)) {}
  // "<application data>\nxr\#SharedObjects"; empty when the system names no such folder.
  static std::u16string defaultRoot();

  bool read(const avm1::String& key, std::vector<uint8_t>& bytes) const;
  // Writes "<file>.tmp" in the same folder, flushes it to the disk and moves it over the
  // file; a failure at any step leaves the old file as it was.
  bool write(const avm1::String& key, std::span<const uint8_t> bytes) const;
  void remove(const avm1::String& key) const;
  // The file of a key; empty when the key names none.
  std::u16string fileOf(const avm1::String& key) const;

 private:
  std::u16string root_;
};

}  // namespace nxr::player
