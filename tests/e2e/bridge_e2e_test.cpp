// The whole road of a call: packed projects whose ActionScript 2 movies play behind the bridge
// movie, call the runtime's modules and a plug-in, receive events, and report what they saw
// through the process exit code (see tests/e2e/movies/bridge_*.as for each movie's codes).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <ostream>
#include <string>

#include "driver.h"

namespace nxr::e2e {
namespace {

std::wstring app(const wchar_t* name) { return appsFolder() + L"\\" + name + L".exe"; }

// The text the results movie expects from the environment, as it is written in that movie.
constexpr wchar_t kSentText[] =
    L"say \"hi\" 'there' C:\\dir\\sub\\ [1,2] {x: 1} Gr\u00fc\u00dfe \u2713 \u65e5\u672c "
    L"&lt; &amp; & <b>";

struct ExitCase {
  const wchar_t* app;
  DWORD expected;
  const char* what;
};

std::string narrow(const wchar_t* text) { return std::string(text, text + wcslen(text)); }

void PrintTo(const ExitCase& c, std::ostream* out) { *out << narrow(c.app); }

class BridgeExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(BridgeExit, TheMovieReportsThroughTheExitCode) {
  const ExitCase& c = GetParam();
  const auto before = workFolders();
  SetEnvironmentVariableW(L"NXR_E2E_TEXT", kSentText);
  SetEnvironmentVariableW(L"NXR_E2E_CREATED", nullptr);
  AppProcess process(app(c.app));
  SetEnvironmentVariableW(L"NXR_E2E_TEXT", nullptr);
  ASSERT_TRUE(process.started());
  EXPECT_EQ(process.waitForExit(30000), c.expected) << c.what;
  EXPECT_EQ(workFolders(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Road, BridgeExit,
    ::testing::Values(
        ExitCase{L"bridge_exit", 3, "exitWithCode(3) ends the process with 3"},
        ExitCase{L"bridge_exit6", 6, "a version 6 movie plays behind the bridge movie too"},
        ExitCase{L"bridge_results", 10,
                 "results arrive intact; 10 + bits: 1 environment text, 2 plug-in greeting, "
                 "4 form names list, 8 number"},
        ExitCase{L"bridge_timer", 50, "ticks 0, 1, 2 as calls and events; 51: other counts"},
        ExitCase{L"bridge_create", 60,
                 "the created form's movie is thisForm \"second\"; 61: the main movie had not "
                 "seen the form made, 62: wrong form id, 63: both"},
        ExitCase{L"bridge_plugin", 70, "plug-in methods and its call back; 71: a value differed"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return narrow(info.param.app); });

// A visible "RUNTIME ERROR" box of the process that says text.
HWND waitForRuntimeError(AppProcess& process, const std::wstring& text) {
  for (int i = 0; i < 200; ++i) {
    HWND box = process.waitForWindow(L"#32770", L"RUNTIME ERROR", 100);
    if (box && hasChildText(box, text)) return box;
  }
  return nullptr;
}

TEST(Road, UnknownMethodAndModuleShowTheErrorBoxAndReturnEmpty) {
  AppProcess process(app(L"bridge_unknown"));
  ASSERT_TRUE(process.started());
  const wchar_t* boxes[] = {
      L"Error: couldn't locate method 'noSuchMethod' in runtime module: nxr.Application",
      L"Error: couldn't locate runtime module: nxr.FileSystem",
  };
  for (const wchar_t* text : boxes) {
    HWND box = waitForRuntimeError(process, text);
    ASSERT_NE(box, nullptr) << "no box saying: " << narrow(text);
    pressButton(box, IDOK);
  }
  EXPECT_EQ(process.waitForExit(), 20u) << "21: a call returned something other than \"\"";
}

TEST(Road, AResizeReachesTheCallbackAndTheEvent) {
  AppProcess process(app(L"bridge_resize"));
  ASSERT_TRUE(process.started());
  // The movie sets this title once its handlers are in place.
  HWND main = process.waitForWindow(L"NXRBRIX3WINDOW", L"resize ready");
  ASSERT_NE(main, nullptr) << "the movie never set its title";
  RECT window{}, client{};
  GetWindowRect(main, &window);
  GetClientRect(main, &client);
  const int width = (window.right - window.left) - client.right + 300;
  const int height = (window.bottom - window.top) - client.bottom + 200;
  SetWindowPos(main, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(process.waitForExit(), 300200u)
      << "client width * 1000 + height from both deliveries; 1: they differed";
}

struct ProcessUse {
  DWORD handles = 0;
  SIZE_T privateBytes = 0;
};

// Counted from outside the process, in ways that hold on Windows and under Wine alike (Wine
// answers the process counters with zeros): the handle values the process can duplicate, and
// the committed private pages of its address space.
ProcessUse processUse(DWORD processId) {
  ProcessUse use;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE,
                               FALSE, processId);
  if (!process) return use;
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    HANDLE copy = nullptr;
    if (DuplicateHandle(process, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy, 0,
                        FALSE, DUPLICATE_SAME_ACCESS)) {
      ++use.handles;
      CloseHandle(copy);
    }
  }
  MEMORY_BASIC_INFORMATION region{};
  for (const char* at = nullptr;
       VirtualQueryEx(process, at, &region, sizeof(region)) == sizeof(region);
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
      use.privateBytes += region.RegionSize;
    if (region.RegionSize == 0) break;
  }
  CloseHandle(process);
  return use;
}

// Within 1 % of the first value.
bool stable(double first, double last) { return last <= first * 1.01 && last >= first * 0.99; }

TEST(Road, ManyCallsKeepHandlesAndPrivateBytesStable) {
  AppProcess process(app(L"bridge_soak"));
  ASSERT_TRUE(process.started());
  HWND main = process.waitForWindow(L"NXRBRIX3WINDOW", L"soak 1000", 60000);
  ASSERT_NE(main, nullptr) << "the first 1000 calls did not end";
  const ProcessUse first = processUse(process.id());
  RECT window{};
  GetWindowRect(main, &window);
  SetWindowPos(main, nullptr, 0, 0, window.right - window.left + 10, window.bottom - window.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HWND done = process.waitForWindow(L"NXRBRIX3WINDOW", L"soak done", 300000);
  ASSERT_NE(done, nullptr) << "the calls did not end, or a call back was lost";
  const ProcessUse last = processUse(process.id());
  std::printf("soak: handles %lu -> %lu, private bytes %lu -> %lu\n", first.handles, last.handles,
              static_cast<unsigned long>(first.privateBytes),
              static_cast<unsigned long>(last.privateBytes));
  EXPECT_GT(first.handles, 0u);
  EXPECT_GT(first.privateBytes, 0u);
  EXPECT_TRUE(stable(first.handles, last.handles));
  EXPECT_TRUE(
      stable(static_cast<double>(first.privateBytes), static_cast<double>(last.privateBytes)));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(process.waitForExit(), 0u);
}

}  // namespace
}  // namespace nxr::e2e
