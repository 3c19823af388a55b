/*
 * Writes diagnostics to the debugger output and turns Win32 errors into HRESULTs. startupMark
 * keeps its timing state in function statics, set up on its first traced call, so every later mark
 * is measured from that first one.
 */
#include "base/win.h"

#include <cstdio>
#include <cwchar>

namespace nxr {

void debugLog(const std::u16string& text) { OutputDebugStringW(asWcstr(text)); }

void startupMark(const char* phase) {
  // The variable is read once, on the first call; setting it later has no effect.
  static const bool enabled = GetEnvironmentVariableW(L"NXR_STARTUP_TRACE", nullptr, 0) > 0;
  if (!enabled) return;
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return;
  const auto ticks = [](const FILETIME& time) {
    return static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 |
                                time.dwLowDateTime);
  };
  // The first mark measures its distance from the process's creation with the system clock;
  // later marks add the performance counter's finer time since the first.
  static double firstMs = -1;
  static LARGE_INTEGER first, frequency;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  if (firstMs < 0) {
    FILETIME clock;
    GetSystemTimeAsFileTime(&clock);
    // FILETIME counts 100 ns ticks, so dividing by 10000 gives milliseconds: 2,500,000 ticks is
    // 250 ms.
    firstMs = static_cast<double>(ticks(clock) - ticks(created)) / 10000.0;
    first = now;
    QueryPerformanceFrequency(&frequency);
  }
  const double ms =
      firstMs + 1000.0 * static_cast<double>(now.QuadPart - first.QuadPart) / frequency.QuadPart;
  // This is the kernel plus user time of the whole process, not the time since the first mark.
  const double processorMs = static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
  char line[160];
  std::snprintf(line, sizeof line, "nxr start-up: %s at %.1f ms (processor %.1f ms)\n", phase, ms,
                processorMs);
  OutputDebugStringA(line);
}

HRESULT lastErrorResult() {
  const DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

HRESULT logFailure(const std::u16string& what, HRESULT result) {
  wchar_t code[16];
  // Eight upper-case hex digits, zero-padded: a result of 0x5 prints 00000005.
  swprintf(code, sizeof code / sizeof code[0], L"%08lX", static_cast<unsigned long>(result));
  debugLog(u"nxr: " + what + u" failed (0x" + fromWide(code) + u")\n");
  return result;
}

}  // namespace nxr
