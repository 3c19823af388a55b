/*
 * Maps shared-object keys to files under the root and reads, writes and deletes them whole. fileOf
 * is the one place a key becomes a path, and read, write and remove all go through it. An empty
 * root or a rejected key therefore makes all three do nothing, and read and write return false.
 */
#include "shared_storage.h"

#include <shlobj.h>
#include <windows.h>

#include "avm1/sol.h"
#include "base/win.h"

namespace nxr::player {

namespace {

// 16 << 20 is 16,777,216 bytes; larger reads and writes fail, which also keeps sizes inside a
// DWORD.
constexpr size_t kMaxFileBytes = 16u << 20;

}  // namespace

std::u16string SharedStorage::defaultRoot() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) ||
      !folder[0])
    return {};
  return std::u16string(reinterpret_cast<const char16_t*>(folder)) + u"\\nxr\\#SharedObjects";
}

std::u16string SharedStorage::fileOf(const avm1::String& key) const {
  std::vector<std::string> parts;
  // A key avm1::storageParts rejects gives an empty path; each accepted part becomes one
  // backslash-separated name under the root.
  if (root_.empty() || !avm1::storageParts(key, parts)) return {};
  std::u16string path = root_;
  for (const std::string& p : parts) path += u"\\" + avm1::fromUtf8(p);
  return path;
}

bool SharedStorage::read(const avm1::String& key, std::vector<uint8_t>& bytes) const {
  const std::u16string path = fileOf(key);
  if (path.empty()) return false;
  ScopedFileHandle file(CreateFileW(asWcstr(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > LONGLONG(kMaxFileBytes)) return false;
  // A zero-length file returns true with bytes empty, without calling ReadFile.
  bytes.resize(size_t(size.QuadPart));
  DWORD read = 0;
  return bytes.empty() ||
         (ReadFile(file.get(), bytes.data(), DWORD(bytes.size()), &read, nullptr) &&
          read == bytes.size());
}

bool SharedStorage::write(const avm1::String& key, std::span<const uint8_t> bytes) const {
  const std::u16string path = fileOf(key);
  // Oversized data fails before anything is touched. The folder loop below starts its search at
  // index 3, past a drive's "C:\" separator: "C:\a\b\x.sol" makes "C:\a", then "C:\a\b". Its
  // failures are ignored.
  if (path.empty() || bytes.size() > kMaxFileBytes) return false;
  // The folders down to the file's, the root's own included; a folder that cannot be made
  // shows as the temporary file failing to open.
  for (size_t sep = 2; (sep = path.find(u'\\', sep + 1)) != std::u16string::npos;)
    CreateDirectoryW(asWcstr(path.substr(0, sep)), nullptr);
  const std::u16string temp = path + u".tmp";
  bool written = false;
  {
    ScopedFileHandle file(CreateFileW(asWcstr(temp), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD done = 0;
    written = (bytes.empty() ||
               (WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &done, nullptr) &&
                done == bytes.size())) &&
              FlushFileBuffers(file.get());
  }
  if (written &&
      MoveFileExW(asWcstr(temp), asWcstr(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  // Reached on any failure after the temporary file opened, so no partial temporary file stays
  // behind.
  DeleteFileW(asWcstr(temp));
  return false;
}

void SharedStorage::remove(const avm1::String& key) const {
  const std::u16string path = fileOf(key);
  if (!path.empty()) DeleteFileW(asWcstr(path));
}

}  // namespace nxr::player
