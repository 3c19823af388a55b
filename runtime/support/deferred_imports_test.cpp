// This program is linked like nxr.exe: shell32, oleaut32 and winmm come from the deferred imports,
// not from their import libraries.
// The system headers need windows.h before them.
// clang-format off
#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlobj.h>
#include <mmsystem.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

// The names of the DLLs this program's import table lists, in lower case.
std::vector<std::string> importedLibraries() {
  // Reads the running executable's headers in memory: e_lfanew leads to the NT headers, which hold
  // the import directory.
  auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<std::string> names;
  // An executable with no import directory gives an empty list.
  if (directory.VirtualAddress == 0) return names;
  // The array of import descriptors ends with an entry whose Name is zero.
  for (auto* entry =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       entry->Name != 0; ++entry) {
    // Name is an offset from the image base to a null-terminated ASCII name.
    std::string name(reinterpret_cast<const char*>(base + entry->Name));
    // Lowercased because names in the import table may use any case.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  return names;
}

// GetModuleHandleW only looks for a module already loaded; it neither loads one nor adds a
// reference.
bool loaded(const wchar_t* library) { return GetModuleHandleW(library) != nullptr; }

TEST(DeferredImports, TheImportTableNamesNeitherLibrary) {
  const std::vector<std::string> names = importedLibraries();
  ASSERT_FALSE(names.empty());
  // kernel32.dll must appear, which shows the table was actually read.
  EXPECT_NE(std::find(names.begin(), names.end(), "kernel32.dll"), names.end());
  for (const char* deferred : {"shell32.dll", "oleaut32.dll", "winmm.dll"}) {
    EXPECT_EQ(std::find(names.begin(), names.end(), deferred), names.end()) << deferred;
  }
}

TEST(DeferredImports, AutomationIsLoadedByTheFirstCall) {
  // Each test needs its library not yet loaded, so nothing earlier in this process may call into
  // it.
  ASSERT_FALSE(loaded(L"oleaut32.dll"));
  BSTR text = SysAllocString(L"start-up");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(loaded(L"oleaut32.dll"));
  // "start-up" is 8 characters.
  EXPECT_EQ(SysStringLen(text), 8u);
  EXPECT_EQ(std::wstring(text), L"start-up");
  SysFreeString(text);

  BSTR part = SysAllocStringLen(L"abcdef", 3);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(SysStringLen(part), 3u);
  EXPECT_EQ(std::wstring(part), L"abc");
  SysFreeString(part);

  VARIANT number, converted;
  VariantInit(&number);
  VariantInit(&converted);
  EXPECT_EQ(number.vt, VT_EMPTY);
  number.vt = VT_I4;
  number.lVal = -42;
  // The VT_I4 value -42 converted to VT_BSTR gives the text "-42".
  ASSERT_EQ(VariantChangeType(&converted, &number, 0, VT_BSTR), S_OK);
  ASSERT_EQ(converted.vt, VT_BSTR);
  EXPECT_EQ(std::wstring(converted.bstrVal), L"-42");
  EXPECT_EQ(VariantClear(&converted), S_OK);
  EXPECT_EQ(converted.vt, VT_EMPTY);
}

TEST(DeferredImports, TheShellIsLoadedByTheFirstCall) {
  ASSERT_FALSE(loaded(L"shell32.dll"));
  int count = 0;
  // The quoted part stays one argument, so the count is 3: the program name, "two words" and
  // "last".
  LPWSTR* arguments = CommandLineToArgvW(L"nxr.exe \"two words\" last", &count);
  ASSERT_NE(arguments, nullptr);
  EXPECT_TRUE(loaded(L"shell32.dll"));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::wstring(arguments[1]), L"two words");
  EXPECT_EQ(std::wstring(arguments[2]), L"last");
  // The array returned by CommandLineToArgvW is freed with LocalFree.
  LocalFree(arguments);

  LPITEMIDLIST items = nullptr;
  // The folder found through the shell must match GetWindowsDirectoryW, compared without regard to
  // case.
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &items), S_OK);
  wchar_t path[MAX_PATH] = {};
  EXPECT_TRUE(SHGetPathFromIDListW(items, path));
  CoTaskMemFree(items);
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  // Only the length of the path is printed on failure.
  EXPECT_EQ(_wcsicmp(path, windows), 0) << "got " << std::wstring(path).size() << " characters";

  // Calls after the first go straight to the library and keep working.
  count = 0;
  // This call goes through the pointer that the first call stored.
  arguments = CommandLineToArgvW(L"one", &count);
  ASSERT_NE(arguments, nullptr);
  EXPECT_EQ(count, 1);
  LocalFree(arguments);
}

// The user value given to timeSetEvent carries the event handle.
void CALLBACK signalEvent(UINT, UINT, DWORD_PTR event, DWORD_PTR, DWORD_PTR) {
  SetEvent(reinterpret_cast<HANDLE>(event));
}

TEST(DeferredImports, TheMultimediaLibraryIsLoadedByTheFirstCall) {
  ASSERT_FALSE(loaded(L"winmm.dll"));
  const DWORD before = timeGetTime();
  EXPECT_TRUE(loaded(L"winmm.dll"));
  TIMECAPS caps{};
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof(caps)), MMSYSERR_NOERROR);
  EXPECT_GE(caps.wPeriodMin, 1u);
  // Raises the timer resolution to its finest period; timeEndPeriod below must be called with the
  // same value.
  EXPECT_EQ(timeBeginPeriod(caps.wPeriodMin), TIMERR_NOERROR);

  // A one-shot timer of the multimedia timer service reaches its callback.
  HANDLE fired = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(fired, nullptr);
  // A one-shot timer that fires after 20 ms; the wait below allows up to 5 seconds.
  const MMRESULT timer = timeSetEvent(20, caps.wPeriodMin, signalEvent,
                                      reinterpret_cast<DWORD_PTR>(fired), TIME_ONESHOT);
  ASSERT_NE(timer, 0u);
  EXPECT_EQ(WaitForSingleObject(fired, 5000), WAIT_OBJECT_0);
  timeKillEvent(timer);
  CloseHandle(fired);
  // The elapsed time is checked against 15 ms, a margin below the 20 ms delay.
  EXPECT_GE(timeGetTime() - before, 15u);
  EXPECT_EQ(timeEndPeriod(caps.wPeriodMin), TIMERR_NOERROR);
}

}  // namespace
