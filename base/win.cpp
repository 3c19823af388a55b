#include "base/win.h"

#include <cwchar>

namespace nxr {

void debugLog(const std::u16string& text) { OutputDebugStringW(asWcstr(text)); }

HRESULT lastErrorResult() {
  const DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

HRESULT logFailure(const std::u16string& what, HRESULT result) {
  wchar_t code[16];
  swprintf(code, sizeof code / sizeof code[0], L"%08lX", static_cast<unsigned long>(result));
  debugLog(u"nxr: " + what + u" failed (0x" + fromWide(code) + u")\n");
  return result;
}

}  // namespace nxr
