/*
 * Loads, looks up and frees the library a Library holds; a borrowed handle is only forgotten,
 * never passed to FreeLibrary. Each load first frees what is held, so a failed free stops the new
 * load.
 */
#include "base/library.h"

namespace nxr {

bool Library::load(const std::u16string& path) {
  if (!free()) return false;
  module_ = LoadLibraryW(asWcstr(path));
  borrowed_ = false;
  return module_ != nullptr;
}

bool Library::loadSystem(const std::u16string& name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // A result of MAX_PATH or more is the size the folder needs, so the path did not fit.
  if (length == 0 || length >= MAX_PATH) {
    free();
    return false;
  }
  return load(fromWide(folder, length) + u"\\" + name);
}

FARPROC Library::entryPoint(const char* name) const {
  return module_ ? GetProcAddress(module_, name) : nullptr;
}

bool Library::free() {
  bool freed = true;
  if (module_ && !borrowed_) freed = FreeLibrary(module_) != FALSE;
  module_ = nullptr;
  borrowed_ = false;
  return freed;
}

}  // namespace nxr
