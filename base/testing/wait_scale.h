// Wait limits of the Windows tests. Slow machines (an emulated one runs the programs many times
// slower) wait longer before a wait counts as failed: NXR_TEST_WAIT_SCALE (1 to 100) multiplies
// every limit.
#pragma once

#include <windows.h>

#include <cwchar>

namespace nxr::testing {

inline DWORD patience(DWORD ms) {
  static const DWORD scale = [] {
    wchar_t text[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"NXR_TEST_WAIT_SCALE", text, 16);
    const unsigned long value = length > 0 && length < 16 ? std::wcstoul(text, nullptr, 10) : 0;
    return value >= 1 && value <= 100 ? static_cast<DWORD>(value) : 1u;
  }();
  return ms * scale;
}

}  // namespace nxr::testing
