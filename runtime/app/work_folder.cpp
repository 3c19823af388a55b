#include "app/work_folder.h"

#include "base/text.h"

#ifdef _WIN32
#include <windows.h>

#include "base/win.h"
#include "support/folders.h"
#endif

namespace nxr {

std::u16string workFolderName(uint32_t timeMs, uint32_t processId, uint32_t threadId) {
  const uint32_t value = ((timeMs ^ processId) & 0xFFFF0000u) | ((threadId ^ processId) & 0xFFFFu);
  return u"wrd" + toHex(value) + u".~lk";
}

#ifdef _WIN32

std::u16string createWorkFolder() {
  const std::u16string temp = tempFolder();
  if (temp.empty()) {
    logFailure(u"finding the temporary folder", lastErrorResult());
    return {};
  }
  // The milliseconds since Windows started come from GetTickCount rather than the multimedia
  // clock, whose library is not loaded before the main form's window: the name uses only their
  // high 16 bits, on which the two clocks agree but within a few milliseconds of a change.
  const std::u16string path =
      temp + workFolderName(GetTickCount(), GetCurrentProcessId(), GetCurrentThreadId());
  if (!CreateDirectoryW(asWcstr(path), nullptr)) {
    logFailure(u"creating the work folder " + path, lastErrorResult());
    return {};
  }
  return path;
}

#endif

}  // namespace nxr
