// Start-up benchmark: the time from process creation until the main window is visible, for a
// packed one-form project (on the runtime as shipped) and for a plain Win32 program that
// opens one window, measured alternately in one run. Prints every run, both medians and their
// ratio.
//   forms_startup_bench [RUNS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.rfind(L'\\') + 1);
}

struct Search {
  DWORD processId;
  const wchar_t* className;
  HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  wchar_t name[64];
  GetClassNameW(window, name, 64);
  if (wcscmp(name, search->className) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

// Milliseconds from CreateProcess until a visible window of the class exists; -1 on failure.
double timeToWindow(const std::wstring& exe, const wchar_t* className) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + exe + L"\"";
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  double elapsed = -1;
  Search search{process.dwProcessId, className, nullptr};
  for (;;) {
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    QueryPerformanceCounter(&now);
    const double ms = 1000.0 * (now.QuadPart - start.QuadPart) / frequency.QuadPart;
    if (search.found) {
      elapsed = ms;
      break;
    }
    if (ms > 60000 || WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  if (search.found) PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
  // A window of this program keeps the desktop running for the whole run, as it always is on
  // Windows; otherwise each program started would also wait for the desktop to come up.
  HWND keeper = CreateWindowExW(0, L"STATIC", L"bench", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  const std::wstring folder = programFolder();
  const std::wstring app = folder + L"one_form.exe";
  const std::wstring hello = folder + L"hello_window.exe";
  // One run of each first, so that both start from warm file caches.
  timeToWindow(app, L"NXRBRIX3WINDOW");
  timeToWindow(hello, L"HelloWindow");
  std::vector<double> appTimes, helloTimes;
  for (int i = 0; i < runs; ++i) {
    const double a = timeToWindow(app, L"NXRBRIX3WINDOW");
    const double h = timeToWindow(hello, L"HelloWindow");
    if (a < 0 || h < 0) {
      std::fprintf(stderr, "run %d failed (app %.1f ms, hello %.1f ms)\n", i, a, h);
      return 1;
    }
    appTimes.push_back(a);
    helloTimes.push_back(h);
    std::printf("run %d: one-form project %.1f ms, hello window %.1f ms\n", i, a, h);
  }
  const double a = median(appTimes), h = median(helloTimes);
  std::printf("median: one-form project %.1f ms, hello window %.1f ms, ratio %.2f\n", a, h, a / h);
  // On a busy machine the fastest runs show the programs' own cost best.
  const double fastA = *std::min_element(appTimes.begin(), appTimes.end());
  const double fastH = *std::min_element(helloTimes.begin(), helloTimes.end());
  std::printf("fastest: one-form project %.1f ms, hello window %.1f ms, ratio %.2f\n", fastA, fastH,
              fastA / fastH);
  DestroyWindow(keeper);
  return 0;
}
