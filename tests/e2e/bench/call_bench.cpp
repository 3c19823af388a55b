// Round-trip benchmark of one script call: a packed project whose movie times its calls of
// nxr.Application.getFormNames with getTimer() and reports the mean in microseconds as its exit
// code, against bare SendMessage round trips between two windows of this process (one on this
// thread, one on a second thread with its own message loop) and between two windows of one
// thread, measured in the same run. Prints each figure and the ratios.
//   bridge_call_bench [RUNS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.rfind(L'\\') + 1);
}

// The movie's mean time of one call in microseconds; -1 when the run failed.
double movieCallMicroseconds(const std::wstring& exe) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
  // Codes 0 to 2 are what a run that never got to its measurement ends with.
  return code == STILL_ACTIVE || code < 3 ? -1 : static_cast<double>(code);
}

LRESULT CALLBACK answer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) return static_cast<LRESULT>(wParam + 1);
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeWindow() {
  return CreateWindowExW(0, L"NxrCallBench", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

double elapsedMicroseconds(const LARGE_INTEGER& start) {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return 1e6 * static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart;
}

// Mean microseconds of one SendMessage to target that it answers; -1 when an answer was wrong.
double sendMessageMicroseconds(HWND target, int count) {
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  for (int i = 0; i < count; ++i) {
    if (SendMessageW(target, WM_APP, static_cast<WPARAM>(i), 0) != i + 1) return -1;
  }
  return elapsedMicroseconds(start) / count;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 3;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = answer;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"NxrCallBench";
  if (!RegisterClassExW(&windowClass)) return 1;

  // The second thread's window answers from its own message loop.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND remote = nullptr;
  DWORD remoteThread = 0;
  std::thread loop([&] {
    remote = makeWindow();
    remoteThread = GetCurrentThreadId();
    SetEvent(ready);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    DestroyWindow(remote);
  });
  WaitForSingleObject(ready, INFINITE);
  HWND local = makeWindow();
  if (!remote || !local) return 1;

  const std::wstring app = programFolder() + L"..\\apps\\bridge_bench.exe";
  std::vector<double> movie, crossThread, sameThread;
  constexpr int kMessages = 20000;
  for (int run = 0; run < runs; ++run) {
    const double call = movieCallMicroseconds(app);
    const double cross = sendMessageMicroseconds(remote, kMessages);
    const double same = sendMessageMicroseconds(local, kMessages);
    std::printf(
        "run %d: script call %.0f us, SendMessage to another thread's window %.2f us, "
        "to a window of the same thread %.3f us\n",
        run + 1, call, cross, same);
    if (call < 0 || cross < 0 || same < 0) return 1;
    movie.push_back(call);
    crossThread.push_back(cross);
    sameThread.push_back(same);
  }
  PostThreadMessageW(remoteThread, WM_QUIT, 0, 0);
  loop.join();
  DestroyWindow(local);
  // The least of the runs is the figure least disturbed by other work on the machine.
  const auto least = [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  };
  const double figures[2][3] = {{median(movie), median(crossThread), median(sameThread)},
                                {least(movie), least(crossThread), least(sameThread)}};
  const char* names[2] = {"median", "least"};
  for (int i = 0; i < 2; ++i) {
    const double call = figures[i][0], cross = figures[i][1], same = figures[i][2];
    std::printf(
        "%s: script call %.0f us; SendMessage %.2f us (another thread), %.3f us (same "
        "thread); ratio %.1f against another thread (goal <= 20), %.0f against the same "
        "thread\n",
        names[i], call, cross, same, call / cross, call / same);
  }
  return 0;
}
