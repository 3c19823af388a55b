/*
 * Fills a DeclarationEnvironment from the running Windows machine: the executable's path, the
 * primary screen size, the temporary folder, and each special folder from systemPathFolderIds that
 * resolves to a non-empty path.
 */
#include <shlobj.h>
#include <windows.h>

#include "base/win.h"
#include "bridge/machine_environment.h"
#include "support/folders.h"

namespace nxr {

DeclarationEnvironment readMachineEnvironment() {
  DeclarationEnvironment environment;
  wchar_t modulePath[1024] = {};
  DWORD length = GetModuleFileNameW(nullptr, modulePath, 1024);
  // A length of 1024 means the path filled the buffer, so only 1023 characters are taken.
  environment.executablePath = fromWide(modulePath, length < 1024 ? length : 1023);
  environment.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  environment.screenHeight = GetSystemMetrics(SM_CYSCREEN);
  wchar_t temp[MAX_PATH + 1] = {};
  DWORD tempLength = GetTempPathW(MAX_PATH + 1, temp);
  if (tempLength > 0 && tempLength <= MAX_PATH) environment.tempPath = fromWide(temp, tempLength);
  for (int32_t id : systemPathFolderIds()) {
    std::u16string folder = specialFolder(id);
    if (!folder.empty()) environment.specialFolders[id] = folder;
  }
  return environment;
}

}  // namespace nxr
