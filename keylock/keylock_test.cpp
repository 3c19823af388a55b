// dwlGina2.dll under real input: the library is loaded by name the way the kiosk module loads it,
// synthetic input (SendInput) goes to a window of this test, and the test checks what the window
// received. Every test loads the library afresh and unloads it at the end, so unloading is
// exercised all the time.
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dwlgina2.h"

namespace {

// Each name listed here must resolve through GetProcAddress exactly as written, so an entry that
// the library exports only under a decorated name fails AllEntryPointsResolveByPlainName.
constexpr const char* kEntryPoints[] = {
    "wlVersion",
    "wlDisableKey",
    "wlIsKeyDisabled",
    "wlGetDisabledKey",
    "wlSetKeySendMessage",
    "wlSetKeyPostMessage",
    "wlSetKeyCallback",
    "wlRestoreAll",
    "wlDisableItem",
    "wlIsItemDisabled",
    "wlInstallGina",
    "wlUninstallGina",
    "wlIsGinaInstalled",
    "wlIsNTSystem",
    "wlNeedGinaInstall",
    "wlExitWindows",
    "wlWinVersion",
    "wlGetKeyState",
    "wlSetKeyState",
    "wlIsAdmin",
    "wlEnableAutologin",
    "wlMapScancode",
    "wlDisableDesktopIcon",
    "wlDesktopIconCount",
    "wlRestoreDesktopIcons",
    "wlExit",
};

// The library is expected in the same folder as the test executable. If the path held no
// separator, find_last_of would return npos, npos + 1 would wrap to 0, and only the bare file name
// would remain.
std::wstring libraryPath() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1) + L"dwlGina2.dll";
}

// The entry points the tests call, resolved by name from a freshly loaded library.
struct Library {
  HMODULE module = nullptr;
  // Each member takes its type from the declaration in dwlgina2.h, so calls through it use the
  // same calling convention and arguments as the export.
  decltype(&wlDisableKey) disableKey = nullptr;
  decltype(&wlIsKeyDisabled) isKeyDisabled = nullptr;
  decltype(&wlGetDisabledKey) getDisabledKey = nullptr;
  decltype(&wlSetKeyPostMessage) setKeyPostMessage = nullptr;
  decltype(&wlSetKeySendMessage) setKeySendMessage = nullptr;
  decltype(&wlSetKeyCallback) setKeyCallback = nullptr;
  decltype(&wlRestoreAll) restoreAll = nullptr;
  decltype(&wlDisableItem) disableItem = nullptr;
  decltype(&wlIsItemDisabled) isItemDisabled = nullptr;
  decltype(&wlDisableDesktopIcon) disableDesktopIcon = nullptr;
  decltype(&wlDesktopIconCount) desktopIconCount = nullptr;
  decltype(&wlRestoreDesktopIcons) restoreDesktopIcons = nullptr;
  decltype(&wlExit) exit = nullptr;

  // The cast passes through void* so that this one template can turn the FARPROC into any member's
  // pointer type. A missing export leaves the member null.
  template <typename F>
  void resolve(F& function, const char* name) {
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  // Fails when the module does not load or any of the 13 members stays null. The module is not
  // freed on a partial failure; unload, which TearDown calls, frees it.
  bool load() {
    module = LoadLibraryW(libraryPath().c_str());
    if (!module) return false;
    resolve(disableKey, "wlDisableKey");
    resolve(isKeyDisabled, "wlIsKeyDisabled");
    resolve(getDisabledKey, "wlGetDisabledKey");
    resolve(setKeyPostMessage, "wlSetKeyPostMessage");
    resolve(setKeySendMessage, "wlSetKeySendMessage");
    resolve(setKeyCallback, "wlSetKeyCallback");
    resolve(restoreAll, "wlRestoreAll");
    resolve(disableItem, "wlDisableItem");
    resolve(isItemDisabled, "wlIsItemDisabled");
    resolve(disableDesktopIcon, "wlDisableDesktopIcon");
    resolve(desktopIconCount, "wlDesktopIconCount");
    resolve(restoreDesktopIcons, "wlRestoreDesktopIcons");
    resolve(exit, "wlExit");
    return disableKey && isKeyDisabled && getDisabledKey && setKeyPostMessage &&
           setKeySendMessage && setKeyCallback && restoreAll && disableItem && isItemDisabled &&
           disableDesktopIcon && desktopIconCount && restoreDesktopIcons && exit;
  }
  // Each call drops one reference. The library's process-detach handling, which switches
  // everything back, runs only when this was the last reference. Clearing module makes a second
  // call do nothing.
  void unload() {
    if (module) FreeLibrary(module);
    module = nullptr;
  }
  // For exports that have no member. It returns null when the name is absent, and the tests call
  // the result without checking it.
  template <typename F>
  F entry(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
};

// What the test window received.
struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Global because testWindowProc is a plain window procedure with no test object to hold it.
// deliver clears it before each input sequence.
std::vector<Received> received;
// The message number the tests hand to the notification setters. isRecorded accepts it, so the
// library's notices land in received next to the key messages.
constexpr UINT kNotifyMessage = WM_APP + 5;
// No test case blocks this key, so its release always reaches the window and can end a sequence.
constexpr WORD kMarkerKey = VK_F24;  // ends every input sequence

// Anything not listed here, such as WM_CHAR from TranslateMessage or mouse moves, goes to
// DefWindowProcW and is never recorded.
bool isRecorded(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case kNotifyMessage:
      return true;
    default:
      return false;
  }
}

// Key messages are recorded and not handed on, so that Alt+F4 or Ctrl+Esc cannot close anything.
LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (isRecorded(message)) {
    received.push_back({message, wParam, lParam});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND createWindowOfClass(const wchar_t* className, HWND parent = nullptr, DWORD style = 0,
                         WNDPROC procedure = DefWindowProcW, int x = 100) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  // If the class already exists, the procedure of its first registration stays in effect for every
  // window of that class.
  RegisterClassW(&windowClass);  // fails harmlessly when already registered
  DWORD windowStyle = style | (parent ? WS_CHILD : WS_OVERLAPPEDWINDOW);
  return CreateWindowExW(0, className, className, windowStyle, x, 100, 400, 300, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Drains the queue without waiting and returns as soon as it is empty.
void pumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The scan code comes from the current keyboard layout. The Windows, Apps and Delete keys carry
// the extended flag, as they do from a real keyboard.
INPUT keyInput(WORD virtualKey, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  if (virtualKey == VK_LWIN || virtualKey == VK_RWIN || virtualKey == VK_APPS ||
      virtualKey == VK_DELETE) {
    input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  }
  return input;
}

// No MOUSEEVENTF_MOVE is set, so the button acts at the current cursor position, which the tests
// set beforehand with SetCursorPos.
INPUT mouseInput(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  return input;
}

// Sends the inputs followed by a marker key stroke and collects what the window receives up to
// the marker's release; input is delivered in order, so everything sent before has arrived.
std::vector<Received> deliver(std::vector<INPUT> inputs) {
  // The marker goes after the caller's inputs. deliver({}) therefore sends only the marker and
  // serves as a barrier: once it returns, input sent earlier, such as the library's own strokes or
  // a held Shift, has been processed.
  inputs.push_back(keyInput(kMarkerKey, true));
  inputs.push_back(keyInput(kMarkerKey, false));
  // Cleared before sending, so that only this sequence's messages are examined.
  received.clear();
  UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  // SendInput returns how many events it inserted, so a smaller count means part of the sequence
  // never entered the input stream.
  EXPECT_EQ(sent, inputs.size());
  DWORD deadline = GetTickCount() + 5000;  // only against a hang; reaching it is a failure
  for (;;) {
    pumpMessages();
    for (const Received& r : received) {
      // The marker's release is accepted as either message kind, because a key released while the
      // system counts Alt as down arrives as WM_SYSKEYUP.
      if ((r.message == WM_KEYUP || r.message == WM_SYSKEYUP) && r.wParam == kMarkerKey) {
        std::vector<Received> got;
        for (const Received& e : received) {
          // Drops the marker's own key messages but keeps every notice, even one whose wParam
          // equals the marker key.
          if (e.wParam != kMarkerKey || e.message == kNotifyMessage) got.push_back(e);
        }
        return got;
      }
    }
    // The unsigned difference cast to LONG survives tick-count wraparound. For example, a deadline
    // of 0x10 and a current count of 0xFFFFFFF0 give 0xFFFFFFE0, which as LONG is -32, so the
    // deadline is not yet passed.
    if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
      ADD_FAILURE() << "the marker key never arrived";
      // Returns whatever did arrive, so the caller's checks can print it.
      return received;
    }
    // Sleeps up to 50 ms, or until new input or a message arrives, before checking again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

// Held modifiers of a key stroke, as flags.
enum : int { kAlt = 1, kCtrl = 2, kWin = 8, kShift = 16 };

// Modifiers go down in the order Ctrl, Alt, Shift, Win and come up in reverse. For example,
// VK_DELETE with kCtrl | kAlt gives six inputs: LCtrl down, LAlt down, Del down, Del up, LAlt up,
// LCtrl up.
std::vector<INPUT> keyStroke(WORD virtualKey, int held) {
  std::vector<WORD> modifiers;
  if (held & kCtrl) modifiers.push_back(VK_LCONTROL);
  if (held & kAlt) modifiers.push_back(VK_LMENU);
  if (held & kShift) modifiers.push_back(VK_LSHIFT);
  if (held & kWin) modifiers.push_back(VK_LWIN);
  std::vector<INPUT> inputs;
  for (WORD m : modifiers) inputs.push_back(keyInput(m, true));
  inputs.push_back(keyInput(virtualKey, true));
  inputs.push_back(keyInput(virtualKey, false));
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
    inputs.push_back(keyInput(*m, false));
  return inputs;
}

// WM_SYSKEYDOWN also counts, because a key pressed while Alt is held arrives as a system key
// message.
bool pressArrived(const std::vector<Received>& got, WPARAM virtualKey) {
  for (const Received& r : got) {
    if ((r.message == WM_KEYDOWN || r.message == WM_SYSKEYDOWN) && r.wParam == virtualKey) {
      return true;
    }
  }
  return false;
}
bool releaseArrived(const std::vector<Received>& got, WPARAM virtualKey) {
  for (const Received& r : got) {
    if ((r.message == WM_KEYUP || r.message == WM_SYSKEYUP) && r.wParam == virtualKey) return true;
  }
  return false;
}

// Writes each message as "[message wParam]" in hex. A Tab press, for example, appears as "[0100
// 09] ".
std::string describe(const std::vector<Received>& got) {
  std::string text;
  char line[64];
  for (const Received& r : got) {
    snprintf(line, sizeof(line), "[%04x %02x] ", r.message, static_cast<unsigned>(r.wParam));
    text += line;
  }
  return text;
}

void destroyStandIns();

// One test window for all tests: it records what it receives and has the keyboard focus.
class KeyLock : public ::testing::Test {
 protected:
  // The window is made once for the whole suite. Its error code is kept so that each SetUp can
  // report it instead of every test failing without a reason.
  static void SetUpTestSuite() {
    window = createWindowOfClass(L"KeyLockTestWindow", nullptr, 0, testWindowProc);
    windowError = window ? 0 : GetLastError();
    ShowWindow(window, SW_SHOW);
  }
  static void TearDownTestSuite() {
    destroyStandIns();
    DestroyWindow(window);
    window = nullptr;
  }
  // Every test begins with a fresh load and ends with an unload in TearDown.
  void SetUp() override {
    ASSERT_TRUE(window) << "the test window was not created: error " << windowError;
    ASSERT_TRUE(library.load()) << "dwlGina2.dll did not load or lacks an entry point";
    focusTestWindow();
  }
  // The pump handles the messages produced when the unload switches things back.
  void TearDown() override {
    library.unload();
    pumpMessages();
  }
  // Synthetic keys go to the focused window of the foreground thread, so the test window needs
  // both the foreground and the focus.
  static void focusTestWindow() {
    SetForegroundWindow(window);
    SetFocus(window);
    pumpMessages();
  }
  Library library;
  static HWND window;
  static DWORD windowError;
};
HWND KeyLock::window = nullptr;
DWORD KeyLock::windowError = 0;

// Loads its own module handle, outside the fixture, so it checks the names without relying on
// Library::load.
TEST(KeyLockExports, AllEntryPointsResolveByPlainName) {
  HMODULE module = LoadLibraryW(libraryPath().c_str());
  ASSERT_TRUE(module) << "error " << GetLastError();
  for (const char* name : kEntryPoints) {
    EXPECT_TRUE(GetProcAddress(module, name)) << name;
  }
  FreeLibrary(module);
}

// One combination switched off, and key strokes that it must swallow or let through.
struct Stroke {
  WORD virtualKey;
  int held;
  bool swallowed;
};
// virtualKey and modifiers are the arguments for wlDisableKey. The strokes use the test's own held
// flags instead.
struct KeyCase {
  const char* name;
  int32_t virtualKey;
  int32_t modifiers;
  std::vector<Stroke> strokes;
};

// Each case lists strokes that the blocked combination must catch, including ones with an extra
// modifier such as Alt+Shift+Tab, and near misses that must pass. WindowsKeys blocks key 0 in the
// Windows row, so either Windows key pressed alone is swallowed. In WinD, the Windows key itself
// passes and only the D under it is swallowed.
const std::vector<KeyCase> kKeyCases = {
    {"AltTab",
     VK_TAB,
     kWlModAlt,
     {{VK_TAB, kAlt, true},
      {VK_TAB, kAlt | kShift, true},
      {VK_TAB, kCtrl | kAlt, true},
      {VK_TAB, 0, false},
      {VK_TAB, kCtrl, false}}},
    {"AltF4", VK_F4, kWlModAlt, {{VK_F4, kAlt, true}, {VK_F4, 0, false}, {'X', kAlt, false}}},
    {"AltEsc",
     VK_ESCAPE,
     kWlModAlt,
     {{VK_ESCAPE, kAlt, true}, {VK_ESCAPE, 0, false}, {VK_ESCAPE, kCtrl, false}}},
    {"CtrlEsc",
     VK_ESCAPE,
     kWlModCtrl,
     {{VK_ESCAPE, kCtrl, true}, {VK_ESCAPE, 0, false}, {VK_ESCAPE, kAlt, false}}},
    {"AppKey", VK_APPS, kWlModNone, {{VK_APPS, 0, true}, {VK_APPS, kShift, true}, {'A', 0, false}}},
    {"CtrlAltDel",
     VK_DELETE,
     kWlModCtrlAlt,
     {{VK_DELETE, kCtrl | kAlt, true}, {VK_DELETE, kCtrl, false}, {VK_DELETE, 0, false}}},
    {"WindowsKeys", 0, kWlModWin, {{VK_LWIN, 0, true}, {VK_RWIN, 0, true}, {'A', 0, false}}},
    {"WinD", 'D', kWlModWin, {{'D', kWin, true}, {'D', 0, false}, {'D', kCtrl, false}}},
};

// Passing 0 as the window sets no owner window for the combination. Each case is switched back on
// before the next one starts, so cases never overlap.
TEST_F(KeyLock, CombinationsAreSwallowedWhileOffAndPassWhenOnAgain) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(library.disableKey(0, c.virtualKey, c.modifiers, 1));
    EXPECT_TRUE(library.isKeyDisabled(c.virtualKey, c.modifiers));
    for (const Stroke& stroke : c.strokes) {
      std::vector<Received> got = deliver(keyStroke(stroke.virtualKey, stroke.held));
      EXPECT_EQ(pressArrived(got, stroke.virtualKey), !stroke.swallowed)
          << "key " << stroke.virtualKey << " held " << stroke.held << ": " << describe(got);
      // A swallowed press takes its release with it; a stroke that passes arrives whole.
      EXPECT_EQ(releaseArrived(got, stroke.virtualKey), !stroke.swallowed) << describe(got);
    }
    ASSERT_TRUE(library.disableKey(0, c.virtualKey, c.modifiers, 0));
    EXPECT_FALSE(library.isKeyDisabled(c.virtualKey, c.modifiers));
    // After switching back on, every stroke must arrive, including those that were swallowed
    // before.
    for (const Stroke& stroke : c.strokes) {
      std::vector<Received> got = deliver(keyStroke(stroke.virtualKey, stroke.held));
      EXPECT_TRUE(pressArrived(got, stroke.virtualKey))
          << "key " << stroke.virtualKey << " held " << stroke.held << ": " << describe(got);
    }
  }
}

TEST_F(KeyLock, RightMouseButtonIsSwallowedWhileOff) {
  RECT rect;
  GetWindowRect(window, &rect);
  // Centres the cursor on the window; a window spanning x 100 to 500, for example, gets x 300.
  SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  auto click = [&] {
    std::vector<Received> got =
        deliver({mouseInput(MOUSEEVENTF_RIGHTDOWN), mouseInput(MOUSEEVENTF_RIGHTUP)});
    int downs = 0, ups = 0;
    for (const Received& r : got) {
      downs += r.message == WM_RBUTTONDOWN;
      ups += r.message == WM_RBUTTONUP;
    }
    return std::make_pair(downs, ups);
  };
  // Baseline: without it, a missing click later would prove nothing.
  EXPECT_EQ(click(), std::make_pair(1, 1)) << "a right click must reach the window at all";
  // The mouse hook maps the right button's press and release to VK_RBUTTON and decides them
  // through the same table as keys. The release is swallowed because the swallowed press was
  // recorded.
  ASSERT_TRUE(library.disableKey(0, VK_RBUTTON, kWlModNone, 1));
  EXPECT_EQ(click(), std::make_pair(0, 0));
  ASSERT_TRUE(library.disableKey(0, VK_RBUTTON, kWlModNone, 0));
  EXPECT_EQ(click(), std::make_pair(1, 1));
}

// Listing walks the library's rows in table order, with the Windows row last, and keys within a
// row in ascending order. That is why Alt+Tab is index 0 and the Windows keys are index 1.
TEST_F(KeyLock, DisabledCombinationsAreListedAndBadCodesRefused) {
  EXPECT_EQ(library.getDisabledKey(0), -1);
  ASSERT_TRUE(library.disableKey(0, VK_TAB, kWlModAlt, 1));
  ASSERT_TRUE(library.disableKey(0, 0, kWlModWin, 1));
  // A combination already switched off is not counted again, so the list still holds two entries.
  ASSERT_TRUE(library.disableKey(0, VK_TAB, kWlModAlt, 1));  // twice is still one entry
  EXPECT_EQ(library.getDisabledKey(0), (kWlModAlt << 8) | VK_TAB);
  // Key 0 leaves only the modifier code in the upper byte.
  EXPECT_EQ(library.getDisabledKey(1), kWlModWin << 8);
  EXPECT_EQ(library.getDisabledKey(2), -1);
  EXPECT_EQ(library.getDisabledKey(-1), -1);
  // Blocking Alt+Tab does not report Ctrl+Tab as blocked; each modifier row is separate.
  EXPECT_FALSE(library.isKeyDisabled(VK_TAB, kWlModCtrl));

  struct Bad {
    int32_t virtualKey, modifiers;
  };
  // Modifier codes 4 and -1 match no row, key 0 is accepted only in the Windows row, and 256 and
  // -5 lie outside 0 to 255.
  for (Bad bad : {Bad{VK_TAB, 4}, Bad{VK_TAB, -1}, Bad{0, kWlModAlt}, Bad{256, 0}, Bad{-5, 0}}) {
    EXPECT_FALSE(library.disableKey(0, bad.virtualKey, bad.modifiers, 1))
        << bad.virtualKey << "/" << bad.modifiers;
  }
  EXPECT_EQ(library.restoreAll(), 1);
  EXPECT_EQ(library.getDisabledKey(0), -1);
  // After restoreAll the hooks may still be installed, but with nothing blocked they let every
  // stroke through.
  EXPECT_TRUE(pressArrived(deliver(keyStroke(VK_TAB, kAlt)), VK_TAB));
}

// The window is named once with the notification or, when that names none, with the combination.
TEST_F(KeyLock, SwallowedCombinationIsSentOrPostedToTheWindow) {
  // Narrowed to the 32-bit argument that the exports take; the library widens it back into a
  // handle.
  const int32_t windowCode = static_cast<int32_t>(reinterpret_cast<intptr_t>(window));
  struct NotifyCase {
    const char* name;
    // The send setter has the same type as the post setter, so one member pointer holds either.
    decltype(&wlSetKeyPostMessage) Library::*setNotification;
    // Exactly one of the two is nonzero in each case. The library uses the notification's window
    // and falls back to the combination's owner window when that is null.
    int32_t notifyWindow, comboWindow;
  };
  for (NotifyCase c :
       {NotifyCase{"post, window of the combination", &Library::setKeyPostMessage, 0, windowCode},
        NotifyCase{"post, window of the notification", &Library::setKeyPostMessage, windowCode, 0},
        NotifyCase{"send, window of the combination", &Library::setKeySendMessage, 0,
                   windowCode}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE((library.*c.setNotification)(c.notifyWindow, kNotifyMessage));
    ASSERT_TRUE(library.disableKey(c.comboWindow, VK_TAB, kWlModAlt, 1));
    // Its return is ignored; only the notice is of interest here.
    deliver(keyStroke(VK_TAB, kAlt));
    // The notice comes from the library's thread after the key was swallowed; wait for it.
    int heard = 0;
    for (DWORD deadline = GetTickCount() + 5000; !heard && GetTickCount() < deadline;) {
      pumpMessages();
      // The window procedure keeps appending to received while pumpMessages runs, so each pass
      // rereads the whole list.
      for (const Received& r : received) {
        if (r.message == kNotifyMessage) {
          // The notice carries the swallowed key in wParam and the modifier code in lParam.
          EXPECT_EQ(r.wParam, static_cast<WPARAM>(VK_TAB));
          EXPECT_EQ(r.lParam, kWlModAlt);
          ++heard;
        }
      }
      if (!heard) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    // Exactly one notice: only the first press of a held key is reported, never its auto-repeats.
    EXPECT_EQ(heard, 1);
    ASSERT_TRUE(library.disableKey(0, VK_TAB, kWlModAlt, 0));
  }
  // Message 0 switches the notification off.
  ASSERT_TRUE(library.setKeyPostMessage(windowCode, 0));
  // An owner window is given on purpose: even then, no notice may arrive.
  ASSERT_TRUE(library.disableKey(windowCode, VK_TAB, kWlModAlt, 1));
  // Two rounds, the second one giving a late notice time to arrive.
  for (int round = 0; round < 2; ++round) {
    // Round 0 sends the stroke, and round 1 sends only the marker. Since deliver clears received,
    // round 1 sees only what arrived late.
    deliver(round == 0 ? keyStroke(VK_TAB, kAlt) : std::vector<INPUT>{});
    for (const Received& r : received) EXPECT_NE(r.message, kNotifyMessage);
  }
}

// Atomic because the library calls onSwallowed on its own input thread. The start value -1 tells
// "never called" apart from key 0.
std::atomic<int32_t> calledKey{-1}, calledModifiers{-1};
HANDLE calledEvent = nullptr;
// The __stdcall convention and the two int32_t parameters match the function type that the library
// calls through.
void __stdcall onSwallowed(int32_t virtualKey, int32_t modifiers) {
  calledKey = virtualKey;
  calledModifiers = modifiers;
  SetEvent(calledEvent);
}

TEST_F(KeyLock, SwallowedWindowsKeyIsReportedToTheCallback) {
  calledEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(library.setKeyCallback(reinterpret_cast<intptr_t>(&onSwallowed)));
  // Key 0 in the Windows row blocks the Windows keys pressed on their own.
  ASSERT_TRUE(library.disableKey(0, 0, kWlModWin, 1));
  deliver(keyStroke(VK_LWIN, 0));
  EXPECT_EQ(WaitForSingleObject(calledEvent, 5000), WAIT_OBJECT_0);
  // The library reports this swallow with key 0, the key it was switched off as, not with VK_LWIN.
  EXPECT_EQ(calledKey.load(), 0);
  EXPECT_EQ(calledModifiers.load(), kWlModWin);
  // Callback 0 switches the notification off before the event is closed.
  library.setKeyCallback(0);
  CloseHandle(calledEvent);
}

bool shown(HWND window) { return IsWindowVisible(window) && IsWindowEnabled(window); }

// The desktop parts: the system's own windows where they exist, otherwise stand-in windows of
// the same classes made by this test (Wine without a shell desktop has none).
struct StandIns {
  // Every window this object created. They are destroyed in reverse order, so children such as the
  // list view go before their parents.
  std::vector<HWND> made;
  HWND tray = nullptr, startButton = nullptr, desktop = nullptr, iconList = nullptr;
  bool trayIsStandIn = false, desktopIsStandIn = false;

  // Stand-ins stand beside the test window and never take the focus from it.
  HWND make(const wchar_t* className, HWND parent) {
    HWND window = createWindowOfClass(className, parent, parent ? WS_VISIBLE : 0, DefWindowProcW,
                                      parent ? 0 : 600);
    // SW_SHOWNA shows the window without activating it, so the focus stays on the test window.
    if (window && !parent) ShowWindow(window, SW_SHOWNA);
    if (window) made.push_back(window);
    return window;
  }
  // Tries a child of class Start first, then a child of class Button.
  static HWND startButtonOf(HWND tray) {
    HWND button = FindWindowExW(tray, nullptr, L"Start", nullptr);
    return button ? button : FindWindowExW(tray, nullptr, L"Button", nullptr);
  }
  StandIns() {
    tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    startButton = tray ? startButtonOf(tray) : nullptr;
    if (!tray || !startButton || !shown(tray)) {  // Wine's tray window has no Start button
      trayIsStandIn = true;
      tray = make(L"Shell_TrayWnd", nullptr);
      startButton = make(L"Button", tray);
    }
    desktop = FindWindowW(L"Progman", nullptr);
    if (!desktop) {
      desktopIsStandIn = true;
      // Progman, then SHELLDLL_DefView, then a list view: a chain with the same classes as the
      // shell's desktop.
      desktop = make(L"Progman", nullptr);
      HWND view = make(L"SHELLDLL_DefView", desktop);
      // Registers the list view class, which CreateWindowExW needs just below.
      INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
      InitCommonControlsEx(&controls);
      iconList = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_ICON, 0, 0, 300,
                                 200, view, nullptr, GetModuleHandleW(nullptr), nullptr);
      made.push_back(iconList);
      // Three items, the count that DesktopIconsAreCountedHiddenAndRestored expects.
      for (int i = 0; i < 3; ++i) {
        // pszText is a non-const pointer, so the text lives in a writable array.
        wchar_t text[] = L"icon";
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = text;
        SendMessageW(iconList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      }
    }
    // The library must find these windows, not others of the same classes.
    EXPECT_EQ(FindWindowW(L"Shell_TrayWnd", nullptr), tray);
    // Should another window of the class be found first, the library and the test would be looking
    // at different windows.
    EXPECT_EQ(FindWindowW(L"Progman", nullptr), desktop);
    pumpMessages();
    printf("taskbar: %s, desktop: %s\n", trayIsStandIn ? "stand-in" : "the system's",
           desktopIsStandIn ? "stand-in" : "the system's");
  }
  ~StandIns() {
    for (auto window = made.rbegin(); window != made.rend(); ++window) DestroyWindow(*window);
  }
};

bool hiddenAndDisabled(HWND window) { return !IsWindowVisible(window) && !IsWindowEnabled(window); }

// Made once for the test suite: Wine takes a while to destroy a top-level window.
std::unique_ptr<StandIns> standIns;
// Built by the first test that needs it and kept until TearDownTestSuite, so later tests reuse the
// same windows.
StandIns& sharedStandIns() {
  if (!standIns) standIns = std::make_unique<StandIns>();
  return *standIns;
}
void destroyStandIns() { standIns.reset(); }

TEST_F(KeyLock, DesktopPartsAreHiddenWhileOffAndComeBackAsTheyWere) {
  StandIns& parts = sharedStandIns();
  focusTestWindow();
  struct ItemCase {
    int32_t item;
    HWND window;
  };
  ASSERT_TRUE(parts.startButton) << "no Start button found";
  for (ItemCase c : {ItemCase{kWlItemTaskbar, parts.tray}, ItemCase{kWlItemDesktop, parts.desktop},
                     ItemCase{kWlItemStartButton, parts.startButton}}) {
    SCOPED_TRACE(c.item);
    ASSERT_TRUE(shown(c.window));
    // Switching a part off must both hide it and disable it.
    EXPECT_EQ(library.disableItem(c.item, 1), 1);
    pumpMessages();
    EXPECT_TRUE(hiddenAndDisabled(c.window));
    EXPECT_EQ(library.isItemDisabled(c.item), 1);
    EXPECT_EQ(library.disableItem(c.item, 0), 1);
    pumpMessages();
    EXPECT_TRUE(shown(c.window));
    EXPECT_EQ(library.isItemDisabled(c.item), 0);

    // A part that was hidden before stays hidden afterwards.
    ShowWindow(c.window, SW_HIDE);
    // Switching a part that was already hidden off and on again leaves it hidden, but enabled
    // again.
    EXPECT_EQ(library.disableItem(c.item, 1), 1);
    EXPECT_EQ(library.disableItem(c.item, 0), 1);
    pumpMessages();
    EXPECT_FALSE(IsWindowVisible(c.window));
    EXPECT_TRUE(IsWindowEnabled(c.window));
    // Shown again without activation, ready for the next case.
    ShowWindow(c.window, SW_SHOWNA);
  }
  // Codes that name no part are refused by disableItem and reported as not disabled.
  for (int32_t unknown : {0, 1, 4, 6}) {
    EXPECT_EQ(library.disableItem(unknown, 1), 0) << unknown;
    EXPECT_EQ(library.isItemDisabled(unknown), 0) << unknown;
  }
}

TEST_F(KeyLock, DesktopIconsAreCountedHiddenAndRestored) {
  StandIns& parts = sharedStandIns();
  focusTestWindow();
  if (!parts.desktopIsStandIn) GTEST_SKIP() << "the system's desktop is left alone";
  EXPECT_EQ(library.desktopIconCount(), 3);
  EXPECT_EQ(library.disableDesktopIcon(1), 1);
  EXPECT_FALSE(IsWindowVisible(parts.iconList));
  EXPECT_EQ(library.restoreDesktopIcons(), 1);
  EXPECT_TRUE(IsWindowVisible(parts.iconList));
  EXPECT_EQ(library.disableDesktopIcon(1), 1);
  // restoreAll also brings hidden icons back, not only keys and parts.
  EXPECT_EQ(library.restoreAll(), 1);
  EXPECT_TRUE(IsWindowVisible(parts.iconList));
}

TEST_F(KeyLock, UnloadingRestoresEverything) {
  StandIns& parts = sharedStandIns();
  focusTestWindow();
  ASSERT_TRUE(library.disableKey(0, VK_TAB, kWlModAlt, 1));
  ASSERT_TRUE(library.disableKey(0, VK_RBUTTON, kWlModNone, 1));
  ASSERT_EQ(library.disableItem(kWlItemTaskbar, 1), 1);
  ASSERT_EQ(library.disableItem(kWlItemDesktop, 1), 1);
  if (parts.desktopIsStandIn) {
    ASSERT_EQ(library.disableDesktopIcon(1), 1);
  }
  // Confirms the hook is working, so that the checks after unloading mean something.
  ASSERT_FALSE(pressArrived(deliver(keyStroke(VK_TAB, kAlt)), VK_TAB));

  // Unloading by FreeLibrary clears the table, sends the input thread away from its hooks and
  // restores every part. That thread then stays parked until the process ends.
  library.unload();
  pumpMessages();
  EXPECT_TRUE(shown(parts.tray));
  EXPECT_TRUE(shown(parts.desktop));
  if (parts.iconList) {
    EXPECT_TRUE(IsWindowVisible(parts.iconList));
  }
  // The hooks are gone, so Alt+Tab arrives again.
  EXPECT_TRUE(pressArrived(deliver(keyStroke(VK_TAB, kAlt)), VK_TAB));
  RECT rect;
  GetWindowRect(window, &rect);
  SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  std::vector<Received> got =
      deliver({mouseInput(MOUSEEVENTF_RIGHTDOWN), mouseInput(MOUSEEVENTF_RIGHTUP)});
  bool clicked = false;
  for (const Received& r : got) clicked |= r.message == WM_RBUTTONDOWN;
  EXPECT_TRUE(clicked);

  // The library loads again and works as before.
  ASSERT_TRUE(library.load());
  // The fresh load starts its own input thread when a combination is switched off again.
  ASSERT_TRUE(library.disableKey(0, VK_TAB, kWlModAlt, 1));
  EXPECT_FALSE(pressArrived(deliver(keyStroke(VK_TAB, kAlt)), VK_TAB));
}

TEST_F(KeyLock, ExitEndsTheInputThreadAndTheLibraryStaysUsable) {
  ASSERT_TRUE(library.disableKey(0, VK_TAB, kWlModAlt, 1));
  // wlExit clears the table, ends the input thread and waits for it (it is called from the test's
  // thread, not the input thread), then restores the parts.
  EXPECT_EQ(library.exit(), 1);
  EXPECT_FALSE(library.isKeyDisabled(VK_TAB, kWlModAlt));
  EXPECT_TRUE(pressArrived(deliver(keyStroke(VK_TAB, kAlt)), VK_TAB));
  // The input thread was forgotten by wlExit, so switching off again starts a new one.
  ASSERT_TRUE(library.disableKey(0, VK_TAB, kWlModAlt, 1));
  EXPECT_FALSE(pressArrived(deliver(keyStroke(VK_TAB, kAlt)), VK_TAB));
}

TEST_F(KeyLock, LoginScreenCannotBeInstalledAndNothingPretendsOtherwise) {
  // These exports have no member in Library, so they are looked up here.
  auto isInstalled = library.entry<decltype(&wlIsGinaInstalled)>("wlIsGinaInstalled");
  auto install = library.entry<decltype(&wlInstallGina)>("wlInstallGina");
  auto uninstall = library.entry<decltype(&wlUninstallGina)>("wlUninstallGina");
  auto autologin = library.entry<decltype(&wlEnableAutologin)>("wlEnableAutologin");
  auto needInstall = library.entry<decltype(&wlNeedGinaInstall)>("wlNeedGinaInstall");
  EXPECT_EQ(isInstalled(), 0);
  // Cleared first, so the error checked below must come from the install call.
  SetLastError(0);
  EXPECT_EQ(install(25), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(isInstalled(), 0);
  EXPECT_EQ(uninstall(26), 0);
  EXPECT_EQ(autologin(1), 0);
  EXPECT_EQ(needInstall(), 1);  // an NT system: Ctrl+Alt+Del reaches no hook
}

TEST_F(KeyLock, InformationalEntryPointsReportTheSystem) {
  EXPECT_EQ(library.entry<decltype(&wlVersion)>("wlVersion")(), kWlLibraryVersion);
  EXPECT_EQ(library.entry<decltype(&wlIsNTSystem)>("wlIsNTSystem")(), 1);
  // Compared with the shell's own administrator check.
  EXPECT_EQ(library.entry<decltype(&wlIsAdmin)>("wlIsAdmin")(), IsUserAnAdmin() ? 1 : 0);

  // The extended structure is filled because its size is passed. Every field compared below also
  // exists in the base structure that the library uses.
  OSVERSIONINFOEXW expected{};
  expected.dwOSVersionInfoSize = sizeof(expected);
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  ASSERT_TRUE(rtlGetVersion);
  rtlGetVersion(&expected);
  // Packing is major << 24 | minor << 16 | low 16 bits of the build. For example, major 6, minor
  // 3, build 100 give 0x06030064.
  int32_t version = library.entry<decltype(&wlWinVersion)>("wlWinVersion")();
  // Shifted as unsigned so that a high major byte cannot sign-extend.
  EXPECT_EQ(static_cast<DWORD>(version) >> 24, expected.dwMajorVersion);
  EXPECT_EQ((version >> 16) & 0xFF, static_cast<int32_t>(expected.dwMinorVersion));
  EXPECT_EQ(version & 0xFFFF, static_cast<int32_t>(expected.dwBuildNumber & 0xFFFF));
  EXPECT_GE(expected.dwMajorVersion, 6u);

  auto mapScancode = library.entry<decltype(&wlMapScancode)>("wlMapScancode");
  EXPECT_EQ(mapScancode('A', MAPVK_VK_TO_VSC), 0x1E);  // the US layout of the test display
  EXPECT_EQ(mapScancode(0x1E, MAPVK_VSC_TO_VK), 'A');
  EXPECT_EQ(mapScancode(VK_ESCAPE, MAPVK_VK_TO_VSC), 0x01);
}

TEST_F(KeyLock, ToggleKeysAreSetAndRead) {
  auto getState = library.entry<decltype(&wlGetKeyState)>("wlGetKeyState");
  auto setState = library.entry<decltype(&wlSetKeyState)>("wlSetKeyState");
  // Turns Caps Lock on, then off, so the test leaves it off.
  for (int on : {1, 0}) {
    SCOPED_TRACE(on);
    // Returns 1 also when the key already has that state; in that case no strokes are sent.
    EXPECT_EQ(setState(VK_CAPITAL, on), 1);
    deliver({});  // the strokes sent by the library have arrived
    // Bit 0 of the result is the toggle state.
    EXPECT_EQ(getState(VK_CAPITAL) & 1, on);
  }
  EXPECT_EQ(setState('A', 1), 0) << "only toggle keys have a state to set";
  // Shift is held with no marker. The deliver({}) that follows acts as a barrier until the press
  // has been processed.
  std::vector<INPUT> hold = {keyInput(VK_LSHIFT, true)};
  SendInput(1, hold.data(), sizeof(INPUT));
  deliver({});
  // Bit 1 reports the key as currently down.
  EXPECT_EQ(getState(VK_SHIFT) & 2, 2);
  hold[0] = keyInput(VK_LSHIFT, false);
  SendInput(1, hold.data(), sizeof(INPUT));
  deliver({});
  EXPECT_EQ(getState(VK_SHIFT) & 2, 0);
}

// A kiosk process that switches the taskbar and Alt+Tab off and then ends without switching them
// on again, by ending normally or by crashing; run by ProcessEndRestoresEverything.
constexpr wchar_t kChildReady[] = L"KeyLockTestChildReady";
// Both events are found by name. The test creates them, and the child opens them.
constexpr wchar_t kChildGo[] = L"KeyLockTestChildGo";

// Returning EXCEPTION_EXECUTE_HANDLER ends the process with the exception code instead of showing
// an error box.
LONG WINAPI endOnCrash(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

int runKioskChild(const std::string& mode) {
  // The kiosk's own crash handling, installed before the library: it ends the process without a
  // debugger (Wine ignores SEM_NOGPFAULTERRORBOX). The library's filter must run before it.
  if (mode == "crash") SetUnhandledExceptionFilter(endOnCrash);
  Library library;
  if (!library.load() || library.disableItem(kWlItemTaskbar, 1) != 1 ||
      !library.disableKey(0, VK_TAB, kWlModAlt, 1)) {
    // Exit codes 3 and 4 mark setup failures, kept apart from the 0 of a normal end.
    return 3;
  }
  // Each event is opened with only the right it needs: EVENT_MODIFY_STATE to set ready,
  // SYNCHRONIZE to wait on go.
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, kChildReady);
  HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, kChildGo);
  if (!ready || !go) return 4;
  SetEvent(ready);
  // Waits at most 20 seconds for the go signal.
  WaitForSingleObject(go, 20000);
  if (mode == "crash") RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
  // Ending by ExitProcess runs the library's process-end handling, which restores keys and parts
  // without waiting for its input thread.
  ExitProcess(0);
}

// Waits for a handle while serving this thread's windows, which the other process changes.
bool waitPumping(HANDLE handle) {
  DWORD deadline = GetTickCount() + 20000;  // only against a hang
  // The signed difference keeps the deadline right across tick-count wraparound.
  while (static_cast<LONG>(GetTickCount() - deadline) < 0) {
    // WAIT_OBJECT_0 means the handle was signalled. Any other result, a message or the 100 ms
    // timeout, just pumps and loops.
    if (MsgWaitForMultipleObjects(1, &handle, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0) {
      pumpMessages();
      return true;
    }
    pumpMessages();
  }
  return false;
}

TEST_F(KeyLock, ProcessEndRestoresEverything) {
  StandIns& parts = sharedStandIns();
  focusTestWindow();
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // Each mode starts a new child, so both a normal end and a crash are checked.
  for (const char* mode : {"exit", "crash"}) {
    SCOPED_TRACE(mode);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kChildReady);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, kChildGo);
    // The mode follows the --kiosk-child= prefix, which main recognises.
    std::wstring command =
        L"\"" + std::wstring(exe) + L"\" --kiosk-child=" + std::wstring(mode, mode + strlen(mode));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &child));
    ASSERT_TRUE(waitPumping(ready));
    // The other process's hiding and hooks act on this session too, so the tray is hidden and
    // Alt+Tab is swallowed here.
    EXPECT_FALSE(IsWindowVisible(parts.tray));
    EXPECT_FALSE(IsWindowEnabled(parts.tray));
    EXPECT_FALSE(pressArrived(deliver(keyStroke(VK_TAB, kAlt)), VK_TAB));

    SetEvent(go);
    ASSERT_TRUE(waitPumping(child.hProcess));
    DWORD exitCode = 0;
    GetExitCodeProcess(child.hProcess, &exitCode);
    // Only the exit mode ends with code 0; a crash leaves a nonzero exception code.
    EXPECT_EQ(exitCode == 0, strcmp(mode, "exit") == 0) << exitCode;
    EXPECT_TRUE(shown(parts.tray));
    // After the child's end, Alt+Tab must reach this window again.
    EXPECT_TRUE(pressArrived(deliver(keyStroke(VK_TAB, kAlt)), VK_TAB));
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(ready);
    CloseHandle(go);
  }
}

}  // namespace

// The child mode is checked before gtest starts, so a child process runs no tests.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // rfind with position 0 tests for a prefix. substr(14) skips the 14 characters of
    // "--kiosk-child=".
    if (argument.rfind("--kiosk-child=", 0) == 0) return runKioskChild(argument.substr(14));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
