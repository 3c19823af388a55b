// The platform helpers against the real Windows calls (run under Wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/library.h"
#include "base/text.h"
#include "base/win.h"
#include "support/common_controls.h"
#include "support/files.h"
#include "support/folders.h"
#include "support/message_box.h"
#include "support/resources.h"

// clang-format off
#include <commctrl.h>
#include <shlobj.h>
// clang-format on

namespace nxr {
namespace {

// A fresh folder under the temporary folder, removed with everything in it afterwards.
class ScratchFolder {
 public:
  // The name joins the temporary folder (which ends in a backslash), the process id and a
  // per-process counter. This way several scratch folders in one run, or in parallel test
  // processes, do not collide. A failed CreateDirectoryW is not checked here; later calls in the
  // test reveal it.
  ScratchFolder() {
    static int counter = 0;
    path_ = tempFolder() + u"nxrtest" + toHex(GetCurrentProcessId()) + u"_" + toDecimal(++counter);
    CreateDirectoryW(asWcstr(path_), nullptr);
  }
  // The result is ignored; a leftover folder does not fail the test.
  ~ScratchFolder() { deleteFolderTree(path_); }
  const std::u16string& path() const { return path_; }
  // For example, scratch / u"a.bin" gives path_ followed by "\a.bin".
  std::u16string operator/(const std::u16string& name) const { return path_ + u"\\" + name; }

 private:
  std::u16string path_;
};

// True for files and folders alike.
bool exists(const std::u16string& path) {
  return GetFileAttributesW(asWcstr(path)) != INVALID_FILE_ATTRIBUTES;
}

void writeText(const std::u16string& path, const std::string& bytes) {
  // An ASSERT in a void helper only returns from the helper; the calling test goes on and reports
  // the failure.
  ASSERT_TRUE(writeWholeFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// ---- common controls (first: no other test may have loaded them yet) ----

TEST(CommonControls, LoadedAndRegisteredOnFirstNeed) {
  // This test relies on running first in the process, so that initCommonControls is seen to load
  // the library itself.
  ASSERT_EQ(GetModuleHandleW(L"comctl32.dll"), nullptr) << "the test needs them not loaded yet";
  EXPECT_TRUE(initCommonControls());
  EXPECT_NE(GetModuleHandleW(L"comctl32.dll"), nullptr);
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  // Registration is checked twice: by asking for the class, and by creating a real status bar
  // window from it.
  EXPECT_TRUE(GetClassInfoExW(nullptr, STATUSCLASSNAMEW, &info));
  HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr,
                             nullptr, nullptr);
  EXPECT_NE(bar, nullptr);
  if (bar) DestroyWindow(bar);
  // Later calls report the first result.
  EXPECT_TRUE(initCommonControls());
}

// ---- resources and bitmaps ----

TEST(Resources, BinResourceOfTheExecutable) {
  // Resource 201 must be present in the test executable; 202 must be absent, so its load gives
  // nullopt.
  auto bytes = loadBinResource(201);
  ASSERT_TRUE(bytes.has_value());
  const char expected[] = "nxr test resource\0\x01\x02\xff";
  // Subtracting one drops the zero the literal appends, keeping the embedded zero and the bytes
  // after it.
  ASSERT_EQ(bytes->size, sizeof(expected) - 1);
  EXPECT_EQ(std::memcmp(bytes->data, expected, bytes->size), 0);
  EXPECT_FALSE(loadBinResource(202).has_value());
}

// A BMP file of the given pixel rows (bottom row first), 24 bits or 8 bits with a palette.
std::vector<uint8_t> makeBmp(int width, int height, int bitCount,
                             const std::vector<uint32_t>& palette,
                             const std::vector<uint8_t>& bits) {
  // Each palette entry takes 4 bytes. The pixel bits start after the 14-byte file header, the
  // 40-byte information header and the table. For example, two entries give 14 + 40 + 8 = 62.
  const uint32_t tableSize = static_cast<uint32_t>(palette.size() * 4);
  const uint32_t offset = 14 + 40 + tableSize;
  std::vector<uint8_t> file;
  // Both helpers write low byte first, as BMP fields are stored.
  auto put16 = [&](uint32_t v) {
    file.push_back(static_cast<uint8_t>(v));
    file.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  // The magic is written low byte first. It is followed by the total size, a reserved zero and the
  // bits offset.
  put16(0x4D42);
  put32(offset + static_cast<uint32_t>(bits.size()));
  put32(0);
  put32(offset);
  put32(40);
  put32(static_cast<uint32_t>(width));
  // A positive height stores rows bottom row first.
  put32(static_cast<uint32_t>(height));
  put16(1);
  put16(static_cast<uint32_t>(bitCount));
  put32(BI_RGB);
  put32(static_cast<uint32_t>(bits.size()));
  put32(2835);
  put32(2835);
  // The colours-used field equals the palette size, so an 8-bit image with two entries has a
  // two-entry table, not 256.
  put32(static_cast<uint32_t>(palette.size()));
  put32(0);
  for (uint32_t colour : palette) put32(colour);
  file.insert(file.end(), bits.begin(), bits.end());
  return file;
}

// The bitmap is selected into a memory DC to read one pixel. The previous object is put back
// before the DC goes, so the bitmap is not left selected.
COLORREF pixelOf(HBITMAP bitmap, int x, int y) {
  ScopedMemoryDc dc(CreateCompatibleDC(nullptr));
  HGDIOBJ old = SelectObject(dc.get(), bitmap);
  COLORREF colour = GetPixel(dc.get(), x, y);
  SelectObject(dc.get(), old);
  return colour;
}

TEST(Bitmap, FromBmpBytes) {
  // 2 x 2, 24 bits, rows padded to 8 bytes, bottom row first; pixels stored blue, green, red.
  std::vector<uint8_t> bits = {
      0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,  // bottom: red, green
      0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,  // top: blue, white
  };
  Bitmap bitmap;
  std::vector<uint8_t> bmp = makeBmp(2, 2, 24, {}, bits);
  ASSERT_TRUE(bitmap.createFromBmp(bmp.data(), bmp.size()));
  EXPECT_EQ(bitmap.width(), 2);
  EXPECT_EQ(bitmap.height(), 2);
  // Rows are stored bottom first, so y = 0 is the second stored row (blue, white) and y = 1 the
  // first (red, green).
  EXPECT_EQ(pixelOf(bitmap.get(), 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(pixelOf(bitmap.get(), 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(pixelOf(bitmap.get(), 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(pixelOf(bitmap.get(), 1, 1), RGB(0, 255, 0));

  // 3 x 1 with a colour table.
  std::vector<uint8_t> indexed = makeBmp(3, 1, 8, {0x00112233, 0x00FF8000}, {1, 0, 1, 0});
  // Reusing the Bitmap replaces the earlier image, since createFromBmp clears first.
  ASSERT_TRUE(bitmap.createFromBmp(indexed.data(), indexed.size()));
  EXPECT_EQ(bitmap.width(), 3);
  EXPECT_EQ(bitmap.height(), 1);
  EXPECT_EQ(pixelOf(bitmap.get(), 0, 0), RGB(0xFF, 0x80, 0x00));
  EXPECT_EQ(pixelOf(bitmap.get(), 1, 0), RGB(0x11, 0x22, 0x33));

  bitmap.clear();
  EXPECT_EQ(bitmap.get(), nullptr);
  EXPECT_EQ(bitmap.width(), 0);
}

TEST(Bitmap, RefusesBytesThatAreNotACompleteBmp) {
  // A 2 x 2, 24-bit image needs two 8-byte rows, 16 bytes, so the file is 54 + 16 = 70 bytes.
  std::vector<uint8_t> good = makeBmp(2, 2, 24, {}, std::vector<uint8_t>(16, 0x80));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"wrong magic", good},
      {"pixel bits cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"headers only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
      {"file header only", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
      {"bits offset past the end", good},
      {"empty", {}},
  };
  // Two copies of good are damaged in place. One gets a wrong first magic byte. The other has the
  // low byte of the bits offset, at byte 10, raised from 54 to 0xF0 = 240, past the 70-byte end.
  cases[0].bytes[0] = 'X';
  cases[4].bytes[10] = 0xF0;
  for (const Case& c : cases) {
    Bitmap bitmap;
    EXPECT_FALSE(bitmap.createFromBmp(c.bytes.data(), c.bytes.size())) << c.what;
    // A refused input must also leave no handle behind.
    EXPECT_EQ(bitmap.get(), nullptr) << c.what;
  }
}

// ---- message boxes ----

enum class Press { kOk, kCancel, kEscape, kYes, kNo, kRetry };

// The driver thread fills this in; the test reads it only after join.
struct BoxSeen {
  bool found = false;
  HICON icon = nullptr;  // the icon the box shows, null for none
  std::u16string okLabel;
  std::u16string cancelLabel;
};

// Gives "(none)" when the box has no button with that id, so a missing button shows up as a label
// mismatch.
std::u16string labelOf(HWND box, int id) {
  wchar_t text[64] = {};
  HWND button = GetDlgItem(box, id);
  if (!button) return u"(none)";
  GetWindowTextW(button, text, 64);
  return fromWide(text);
}

// Walks the box's child windows for a visible static icon control and asks it for its icon. The
// tests compare the result with what LoadIconW returns for the system icons.
HICON shownIcon(HWND box) {
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    LONG style = GetWindowLongW(child, GWL_STYLE);
    if ((style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child)) {
      if (HICON icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0))) {
        return icon;
      }
    }
  }
  return nullptr;
}

// Runs on a second thread: waits for the box with the caption, records what it shows and
// presses a button or a key the way a user would.
void driveBox(const std::u16string& caption, Press press, bool relabelled, BoxSeen& seen) {
  // Polls up to 500 times, 20 ms apart (about 10 seconds), for a visible dialog of class #32770
  // with the caption. If none appears, found stays false.
  HWND box = nullptr;
  for (int i = 0; i < 500 && !box; ++i) {
    box = FindWindowW(L"#32770", asWcstr(caption));
    if (!box || !IsWindowVisible(box)) {
      box = nullptr;
      Sleep(20);
    }
  }
  if (!box) return;
  seen.found = true;
  // The relabelling happens as the box is activated, which may follow its showing.
  for (int i = 0; i < 100 && relabelled && labelOf(box, IDOK) != u"&Abort"; ++i) Sleep(20);
  seen.icon = shownIcon(box);
  seen.okLabel = labelOf(box, IDOK);
  seen.cancelLabel = labelOf(box, IDCANCEL);
  // The click is posted, so the box thread's message loop handles it and this thread does not
  // wait.
  auto click = [&](int id) { PostMessageW(GetDlgItem(box, id), BM_CLICK, 0, 0); };
  switch (press) {
    case Press::kOk:
      click(IDOK);
      break;
    case Press::kCancel:
      click(IDCANCEL);
      break;
    case Press::kYes:
      click(IDYES);
      break;
    case Press::kNo:
      click(IDNO);
      break;
    case Press::kRetry:
      click(IDRETRY);
      break;
    // Escape is sent as key messages to the focused control of the box's thread, or else to its
    // first child. The lParam values carry repeat count 1 and scan code 1; for the release, the
    // previous-state and transition bits are also set.
    case Press::kEscape: {
      HWND target = GetWindow(box, GW_CHILD);
      GUITHREADINFO info = {};
      info.cbSize = sizeof(info);
      if (GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info) && info.hwndFocus) {
        target = info.hwndFocus;
      }
      PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
      PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
      break;
    }
  }
}

// The cases trace the mapping: the low byte picks the icon and the second byte picks the buttons.
// Two icon bits (0x03, 0x0C) or an undefined one (0x10) give no icon. Two button bits (0x03, 0x0C)
// or none give plain MB_OK. 0x2004 uses OK/Cancel with the information icon.
TEST(MessageBoxes, StylesFromTypeFlags) {
  struct Case {
    uint32_t type;
    UINT style;
  } cases[] = {
      {0x0101, MB_ICONQUESTION | MB_OK},
      {0x0202, MB_ICONHAND | MB_OKCANCEL},
      {0x0204, MB_ICONASTERISK | MB_OKCANCEL},
      {0x0108, MB_ICONEXCLAMATION | MB_OK},
      {0x0403, MB_RETRYCANCEL},
      {0x0800, MB_YESNO},
      {0x1010, MB_YESNOCANCEL},
      {0x2004, MB_ICONASTERISK | MB_OKCANCEL},
      {0x0300, MB_OK},
      {0x0000, MB_OK},
      {0x0C0C, MB_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageBoxStyle(c.type), c.style) << std::hex << c.type;
  }
}

// For type 0x2000, IDOK maps to Abort (1) and IDCANCEL to Ignore (4). On other types, IDABORT and
// IDIGNORE map directly. 0 and IDCLOSE fall to 128.
TEST(MessageBoxes, ResultCodesOfThePressedButton) {
  struct Case {
    uint32_t type;
    int pressed;
    int32_t result;
  } cases[] = {
      {0x0200, IDOK, 16},     {0x0200, IDCANCEL, 2}, {0x0100, IDABORT, 1},  {0x0400, IDRETRY, 32},
      {0x0100, IDIGNORE, 4},  {0x0800, IDYES, 64},   {0x0800, IDNO, 8},     {0x0100, 0, 128},
      {0x0100, IDCLOSE, 128}, {0x2000, IDOK, 1},     {0x2000, IDCANCEL, 4}, {0x2004, IDOK, 1},
      {0x2000, 0, 128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageBoxResult(c.type, c.pressed), c.result)
        << std::hex << c.type << " " << c.pressed;
  }
}

// Each real box costs about two seconds under Wine without a window manager, so the boxes
// shown are the few that need a real one: icons, keys and the relabelling.
TEST(MessageBoxes, ButtonsGiveTheirCodes) {
  // The expected icons follow the style table. 0x0204 shows information and 0x0108 warning. 0x0803
  // and 0x0003 have two icon bits and show none; 0x0003 also has no button bits, so it gets OK
  // only.
  const HICON information = LoadIconW(nullptr, IDI_INFORMATION);
  const HICON warning = LoadIconW(nullptr, IDI_WARNING);
  struct Case {
    uint32_t type;
    Press press;
    int32_t result;
    HICON icon;
  } cases[] = {
      {0x0204, Press::kOk, 16, information},    {0x0204, Press::kCancel, 2, information},
      {0x0204, Press::kEscape, 2, information}, {0x0108, Press::kOk, 16, warning},
      {0x0803, Press::kYes, 64, nullptr},       {0x0800, Press::kNo, 8, nullptr},
      {0x1000, Press::kCancel, 2, nullptr},     {0x0400, Press::kRetry, 32, nullptr},
      {0x0003, Press::kOk, 16, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh caption per case means the driver finds this case's box, never an earlier one still
    // closing.
    std::u16string caption = u"nxr box " + toDecimal(++n);
    SCOPED_TRACE("type " + std::to_string(c.type) + " case " + std::to_string(n));
    BoxSeen seen;
    // The driver starts before showMessageBox because the box blocks this thread until a button
    // closes it. join makes seen safe to read.
    std::thread driver(driveBox, caption, c.press, false, std::ref(seen));
    int32_t result = showMessageBox(u"Press a button.", caption, c.type, nullptr);
    driver.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen.icon, c.icon);
  }
}

TEST(MessageBoxes, AbortIgnoreBoxIsRelabelled) {
  struct Case {
    Press press;
    int32_t result;
  } cases[] = {{Press::kOk, 1}, {Press::kEscape, 4}};
  int n = 0;
  for (const Case& c : cases) {
    std::u16string caption = u"nxr relabelled " + toDecimal(++n);
    BoxSeen seen;
    std::thread driver(driveBox, caption, c.press, true, std::ref(seen));
    int32_t result = showMessageBox(u"Abort or ignore?", caption, 0x2000, nullptr);
    driver.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.okLabel, u"&Abort");
    EXPECT_EQ(seen.cancelLabel, u"&Ignore");
    EXPECT_EQ(result, c.result);
  }
}

// A box opened from a timer while a relabelled box is up (a nested message loop): both are
// relabelled, both answer, and no hook is left behind to relabel a later ordinary box.
int32_t nestedResult = 0;
void CALLBACK openNestedBox(HWND, UINT, UINT_PTR id, DWORD) {
  // Killing the timer first makes it fire once, even though the callback stays inside the inner
  // box's loop.
  KillTimer(nullptr, id);
  nestedResult = showMessageBox(u"Inner.", u"nxr inner box", 0x2000, nullptr);
}

TEST(MessageBoxes, NestedRelabelledBoxLeavesNoHookBehind) {
  BoxSeen inner;
  BoxSeen outer;
  // The inner box opens over the outer one and must close first, because the outer MessageBoxW
  // cannot return before the nested call does.
  std::thread driver([&] {
    driveBox(u"nxr inner box", Press::kOk, true, inner);
    driveBox(u"nxr outer box", Press::kCancel, true, outer);
  });
  nestedResult = 0;
  // With no window, the timer callback is dispatched by whichever message loop runs on this
  // thread; here that is the outer box's loop.
  ASSERT_NE(SetTimer(nullptr, 0, 50, openNestedBox), 0u);
  int32_t outerResult = showMessageBox(u"Outer.", u"nxr outer box", 0x2000, nullptr);
  driver.join();
  ASSERT_TRUE(inner.found);
  ASSERT_TRUE(outer.found);
  EXPECT_EQ(inner.okLabel, u"&Abort");
  EXPECT_EQ(outer.cancelLabel, u"&Ignore");
  // OK on the inner box gives Abort (1), and Cancel on the outer gives Ignore (4).
  EXPECT_EQ(nestedResult, 1);
  EXPECT_EQ(outerResult, 4);

  BoxSeen after;
  std::thread plain(driveBox, u"nxr after relabelling", Press::kOk, false, std::ref(after));
  // Default labels and 16 on this OK/Cancel box show that no relabelling hook outlived the nested
  // pair.
  EXPECT_EQ(showMessageBox(u"Plain.", u"nxr after relabelling", 0x0200, nullptr), 16);
  plain.join();
  ASSERT_TRUE(after.found);
  EXPECT_NE(after.okLabel, u"&Abort");
  EXPECT_NE(after.cancelLabel, u"&Ignore");
}

// ---- folders ----

TEST(Folders, WorkingAndTemporaryFolders) {
  ScratchFolder scratch;
  std::u16string before = workingDirectory();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(SetCurrentDirectoryW(asWcstr(scratch.path())));
  // The string must match exactly. It does so because tempFolder's trailing backslash leaves a
  // single separator in the scratch path.
  EXPECT_EQ(workingDirectory(), scratch.path());
  SetCurrentDirectoryW(asWcstr(before));

  std::u16string temp = tempFolder();
  ASSERT_FALSE(temp.empty());
  // ScratchFolder relies on this trailing backslash when it appends its name.
  EXPECT_EQ(temp.back(), u'\\');
  EXPECT_TRUE(exists(temp));
}

TEST(Folders, SpecialFolderTable) {
  // The shell's own constants for each property; the temporary folder has none.
  const std::pair<std::u16string_view, int> expected[] = {
      {u"programs", CSIDL_PROGRAMS},
      {u"programFiles", CSIDL_PROGRAM_FILES},
      {u"windows", CSIDL_WINDOWS},
      {u"system", CSIDL_SYSTEM},
      {u"temp", -1},
      {u"desktop", CSIDL_DESKTOP},
      {u"personal", CSIDL_PERSONAL},
      {u"favorites", CSIDL_FAVORITES},
      {u"startup", CSIDL_STARTUP},
      {u"recent", CSIDL_RECENT},
      {u"fonts", CSIDL_FONTS},
      {u"history", CSIDL_HISTORY},
      {u"cookies", CSIDL_COOKIES},
      {u"network", CSIDL_NETHOOD},
      {u"startMenu", CSIDL_STARTMENU},
      {u"appData", CSIDL_APPDATA},
      {u"commonAdminTools", CSIDL_COMMON_ADMINTOOLS},
      {u"commonAppData", CSIDL_COMMON_APPDATA},
      {u"commonPrograms", CSIDL_COMMON_PROGRAMS},
      {u"commonStartMenu", CSIDL_COMMON_STARTMENU},
      {u"commonStartup", CSIDL_COMMON_STARTUP},
      {u"allUsersAppData", CSIDL_COMMON_APPDATA},
      {u"allUsersPrograms", CSIDL_COMMON_PROGRAMS},
      {u"allUsersStartMenu", CSIDL_COMMON_STARTMENU},
      {u"allUsersStartup", CSIDL_COMMON_STARTUP},
  };
  // The table must match in order and count; -1 marks the entry with no shell constant.
  ASSERT_EQ(std::size(kSpecialFolders), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(std::u16string_view(kSpecialFolders[i].property), expected[i].first);
    EXPECT_EQ(kSpecialFolders[i].csidl, expected[i].second) << i;
  }
}

TEST(Folders, SpecialFolders) {
  for (int csidl : {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_APPDATA, CSIDL_PROGRAM_FILES}) {
    std::u16string path = specialFolder(csidl);
    EXPECT_FALSE(path.empty()) << csidl;
    EXPECT_TRUE(exists(path)) << csidl;
    // Unlike tempFolder, these paths end without a backslash.
    EXPECT_NE(path.back(), u'\\') << csidl;
  }
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  // Compared without regard to case.
  EXPECT_EQ(lstrcmpiW(asWcstr(specialFolder(CSIDL_WINDOWS)), windows), 0);
  // A folder number the shell does not know, and a folder with no file-system path.
  EXPECT_EQ(specialFolder(0x7F), u"");
  EXPECT_EQ(specialFolder(CSIDL_NETWORK), u"");
}

// Nested folders, each holding files, check that the whole tree goes and that its parent stays.
TEST(Folders, DeleteFolderTree) {
  ScratchFolder scratch;
  const std::u16string root = scratch / u"tree";
  ASSERT_TRUE(CreateDirectoryW(asWcstr(root), nullptr));
  ASSERT_TRUE(CreateDirectoryW(asWcstr(root + u"\\sub"), nullptr));
  ASSERT_TRUE(CreateDirectoryW(asWcstr(root + u"\\sub\\deeper"), nullptr));
  writeText(root + u"\\a.dll", "one");
  writeText(root + u"\\~swd1.swf", "two");
  writeText(root + u"\\sub\\b.txt", "three");
  writeText(root + u"\\sub\\deeper\\c.txt", "four");
  EXPECT_TRUE(deleteFolderTree(root));
  EXPECT_FALSE(exists(root));
  EXPECT_TRUE(exists(scratch.path()));  // only the named folder goes

  // The empty path is refused, and the current folder survives.
  EXPECT_FALSE(deleteFolderTree(u""));
  EXPECT_TRUE(exists(workingDirectory()));
}

// ---- files ----

TEST(Files, WholeFileRoundTripAndEmptyFile) {
  ScratchFolder scratch;
  std::vector<uint8_t> bytes(70000);
  // i * 13 is truncated to a byte, so the values vary; for example, byte 20 holds 260 - 256 = 4.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  ASSERT_TRUE(writeWholeFile(scratch / u"data.bin", bytes.data(), bytes.size()));
  auto read = readWholeFile(scratch / u"data.bin");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, bytes);

  // A null buffer is accepted with a count of 0, and reading back gives an empty vector, not
  // nullopt.
  ASSERT_TRUE(writeWholeFile(scratch / u"empty.bin", nullptr, 0));
  auto empty = readWholeFile(scratch / u"empty.bin");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 0u);

  EXPECT_FALSE(readWholeFile(scratch / u"missing.bin").has_value());
  // _wfopen fails on a folder, so there is no size to read.
  EXPECT_FALSE(readWholeFile(scratch.path()).has_value());  // a folder is not a file
  EXPECT_FALSE(writeWholeFile(scratch / u"no\\such\\folder.bin", bytes.data(), 4));
}

TEST(Files, FileObjectReadsIntsAndBooleans) {
  ScratchFolder scratch;
  const std::u16string path = scratch / u"values.bin";
  // In read order: an int, three 4-byte booleans stored as 1, 2 and 0, an int of -2, then three
  // single bytes.
  const uint8_t stored[] = {0x78, 0x56, 0x34, 0x12, 1,    0,    0,    0,    2,    0,    0,   0,
                            0,    0,    0,    0,    0xFE, 0xFF, 0xFF, 0xFF, 0xAB, 0x01, 0x02};
  {
    File file;
    ASSERT_TRUE(file.open(path, u"wb"));
    EXPECT_EQ(file.write(stored, sizeof(stored)), sizeof(stored));
  }
  File file;
  ASSERT_TRUE(file.open(path, u"rb"));
  int32_t value = 0;
  bool flag = false;
  ASSERT_TRUE(file.readInt(value));
  EXPECT_EQ(value, 0x12345678);
  ASSERT_TRUE(file.readBool(flag));
  EXPECT_TRUE(flag);
  ASSERT_TRUE(file.readBool(flag));
  EXPECT_FALSE(flag);  // 2 is not true
  ASSERT_TRUE(file.readBool(flag));
  EXPECT_FALSE(flag);
  ASSERT_TRUE(file.readInt(value));
  EXPECT_EQ(value, -2);
  uint8_t byte = 0;
  ASSERT_TRUE(file.readByte(byte));
  EXPECT_EQ(byte, 0xAB);
  // The failed readInt still consumes the last two bytes through fread, so the following readByte
  // finds nothing.
  EXPECT_FALSE(file.readInt(value));  // two bytes left
  EXPECT_FALSE(file.readByte(byte));
  file.close();
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.read(&byte, 1), 0u);
  EXPECT_FALSE(file.open(scratch / u"missing.bin", u"rb"));
}

TEST(Files, BorrowedFileStaysOpen) {
  ScratchFolder scratch;
  FILE* raw = _wfopen(asWcstr(scratch / u"shared.bin"), L"wb+");
  ASSERT_NE(raw, nullptr);
  {
    // false marks the stream as borrowed: close() drops the pointer without fclose, so raw stays
    // usable below.
    File borrowed(raw, false);
    const uint8_t one = 1;
    EXPECT_EQ(borrowed.write(&one, 1), 1u);
    borrowed.close();
    EXPECT_FALSE(borrowed.isOpen());
  }
  // Still open for its owner.
  const uint8_t two = 2;
  EXPECT_EQ(fwrite(&two, 1, 1, raw), 1u);
  {
    File owner(raw, true);  // this one closes it
  }
  auto bytes = readWholeFile(scratch / u"shared.bin");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, (std::vector<uint8_t>{1, 2}));
  EXPECT_TRUE(DeleteFileW(asWcstr(scratch / u"shared.bin")));  // no handle left open
}

TEST(Files, FindFiles) {
  ScratchFolder scratch;
  ASSERT_TRUE(CreateDirectoryW(asWcstr(scratch / u"only"), nullptr));
  ASSERT_TRUE(CreateDirectoryW(asWcstr(scratch / u"only\\sub1"), nullptr));
  // These folders match the patterns below, yet findFiles reports them as nothing found rather
  // than failing.
  ASSERT_TRUE(CreateDirectoryW(asWcstr(scratch / u"only\\sub2.nxq"), nullptr));
  ASSERT_TRUE(CreateDirectoryW(asWcstr(scratch / u"mixed"), nullptr));
  writeText(scratch / u"mixed\\0.nxq", "x");
  writeText(scratch / u"mixed\\1.nxq", "y");
  writeText(scratch / u"mixed\\notes.txt", "z");
  ASSERT_TRUE(CreateDirectoryW(asWcstr(scratch / u"mixed\\dir.nxq"), nullptr));

  struct Case {
    std::u16string pattern;
    bool result;
    std::vector<std::u16string> names;  // in any order
  } cases[] = {
      {scratch / u"only\\*", true, {}},
      {scratch / u"only\\*.nxq", true, {}},
      {scratch / u"mixed\\*.nxq", true, {u"0.nxq", u"1.nxq"}},
      {scratch / u"mixed\\*.*", true, {u"0.nxq", u"1.nxq", u"notes.txt"}},
      {scratch / u"mixed\\*.none", false, {}},
      {scratch / u"absent\\*", false, {}},
  };
  for (const Case& c : cases) {
    // Pre-seeding with "kept" shows that results are appended. The rest are sorted because the
    // listing order is not fixed.
    std::vector<std::u16string> names = {u"kept"};
    EXPECT_EQ(findFiles(c.pattern, names), c.result) << utf16ToUtf8(c.pattern);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), u"kept");  // appended, not replaced
    std::vector<std::u16string> found(names.begin() + 1, names.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.names) << utf16ToUtf8(c.pattern);
  }
}

// ---- libraries ----

TEST(Library, LoadsFindsEntryPointsAndFrees) {
  // The library must not already be loaded, so that its unloading after free() can be seen.
  ASSERT_EQ(GetModuleHandleW(L"msimg32.dll"), nullptr) << "the test needs a library not in use";
  Library library;
  ASSERT_TRUE(library.load(u"msimg32.dll"));
  EXPECT_NE(library.entryPoint("AlphaBlend"), nullptr);
  EXPECT_EQ(library.entryPoint("NoSuchEntryPoint"), nullptr);
  EXPECT_NE(GetModuleHandleW(L"msimg32.dll"), nullptr);
  EXPECT_TRUE(library.free());
  EXPECT_EQ(library.get(), nullptr);
  EXPECT_EQ(GetModuleHandleW(L"msimg32.dll"), nullptr);

  EXPECT_FALSE(library.load(u"no_such_library_nxr.dll"));
  // After the failed load, no library is held, so no entry point is found.
  EXPECT_EQ(library.entryPoint("AlphaBlend"), nullptr);
}

TEST(Library, LoadsFromTheSystemFolderOnly) {
  ASSERT_EQ(GetModuleHandleW(L"msimg32.dll"), nullptr) << "the test needs a library not in use";
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::wstring systemPath = std::wstring(folder, length) + L"\\msimg32.dll";
  Library library;
  ASSERT_TRUE(library.loadSystem(u"msimg32.dll"));
  // The handle must be the one for the copy in the system folder, by its full path.
  EXPECT_EQ(library.get(), GetModuleHandleW(systemPath.c_str()));
  EXPECT_NE(library.entryPoint("AlphaBlend"), nullptr);
  // A failed load lets go of the library held before and holds nothing.
  EXPECT_FALSE(library.loadSystem(u"no_such_library_nxr.dll"));
  EXPECT_EQ(library.get(), nullptr);
  EXPECT_EQ(GetModuleHandleW(L"msimg32.dll"), nullptr);
}

TEST(Library, BorrowedHandleIsNeverFreed) {
  HMODULE module = LoadLibraryW(L"msimg32.dll");
  ASSERT_NE(module, nullptr);
  {
    // true marks the handle as borrowed. free() then reports success and drops the handle without
    // freeing it, so msimg32 is still loaded afterwards.
    Library borrowed(module, true);
    EXPECT_NE(borrowed.entryPoint("AlphaBlend"), nullptr);
    EXPECT_TRUE(borrowed.free());
    EXPECT_EQ(borrowed.get(), nullptr);
  }
  {
    Library borrowed(module, true);
    // Loading another library lets the borrowed one go without freeing it.
    EXPECT_TRUE(borrowed.load(u"version.dll"));
    EXPECT_FALSE(borrowed.borrowed());
  }
  EXPECT_NE(GetModuleHandleW(L"msimg32.dll"), nullptr);
  {
    Library owner(module, false);  // takes the reference and frees it at its end
  }
  EXPECT_EQ(GetModuleHandleW(L"msimg32.dll"), nullptr);
}

// ---- text conversion ----

TEST(TextConversion, ByteTextsAsTheCRuntimeConvertsThem) {
  // The runtime never changes the C runtime's locale, so "C" holds.
  ASSERT_STREQ(setlocale(LC_ALL, nullptr), "C");
  const char bytes[] = "\x41\xE9";
  // The runtime's conversion and mbstowcs must agree byte for byte under the "C" locale.
  EXPECT_EQ(bytesToWide(bytes), u"A\u00E9");
  wchar_t wide[8] = {};
  ASSERT_EQ(mbstowcs(wide, bytes, 8), 2u);
  EXPECT_EQ(fromWide(wide), u"A\u00E9");

  EXPECT_EQ(wideToBytes(u"A\u00E9\u00FF"), std::optional<std::string>("A\xE9\xFF"));
  char narrow[8] = {};
  ASSERT_EQ(wcstombs(narrow, L"A\u00E9\u00FF", 8), 3u);
  EXPECT_STREQ(narrow, "A\xE9\xFF");

  // A character above 255 cannot be converted, by either.
  EXPECT_FALSE(wideToBytes(u"A\u0100").has_value());
  // wcstombs signals the failure with (size_t)-1.
  EXPECT_EQ(wcstombs(narrow, L"A\u0100", 8), static_cast<size_t>(-1));
}

}  // namespace
}  // namespace nxr
