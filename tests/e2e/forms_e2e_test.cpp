// Packed projects with forms, run as their own processes: their windows open with the movie's
// stage, a close request to the main form ends the run with 0, and the splash comes first.
#include <windows.h>
// (shellapi.h needs windows.h first)
#include <gtest/gtest.h>
#include <shellapi.h>

#include <chrono>
#include <string>

#include "driver.h"

namespace nxr::e2e {
namespace {

std::wstring app(const wchar_t* name) { return appsFolder() + L"\\" + name + L".exe"; }

// Waits up to timeoutMs for the screen pixel at a client point of the window to have the colour;
// returns the colour seen last.
COLORREF waitForPixel(HWND window, POINT client, COLORREF wanted, DWORD timeoutMs = 5000) {
  COLORREF seen = CLR_INVALID;
  const DWORD start = GetTickCount();
  do {
    POINT screen = client;
    ClientToScreen(window, &screen);
    HDC dc = GetDC(nullptr);
    seen = GetPixel(dc, screen.x, screen.y);
    ReleaseDC(nullptr, dc);
    if (seen == wanted) break;
    Sleep(50);
  } while (GetTickCount() - start < patience(timeoutMs));
  return seen;
}

SIZE clientSize(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return SIZE{client.right, client.bottom};
}

TEST(Forms, OneFormOpensItsWindowAndClosesWithZero) {
  const auto before = workFolders();
  AppProcess process(app(L"one_form"));
  ASSERT_TRUE(process.started());
  HWND main = process.waitForWindow(L"NXRBRIX3WINDOW", L"Main Form");
  ASSERT_NE(main, nullptr) << "no visible main form";
  EXPECT_EQ(clientSize(main).cx, 320);
  EXPECT_EQ(clientSize(main).cy, 240);
  EXPECT_EQ(waitForPixel(main, {4, 4}, RGB(0x20, 0x80, 0xC0)), RGB(0x20, 0x80, 0xC0))
      << "the movie's stage colour";
  // Without taskbar buttons the main form is owned by the hidden owner window.
  HWND owner = GetWindow(main, GW_OWNER);
  ASSERT_NE(owner, nullptr);
  RECT ownerRect{};
  GetWindowRect(owner, &ownerRect);
  // Created 64 x 64 at (-128, -128); the system widens an overlapped window to its smallest
  // tracking size.
  EXPECT_EQ(ownerRect.left, -128);
  EXPECT_EQ(ownerRect.top, -128);
  EXPECT_FALSE(IsWindowVisible(owner));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(process.waitForExit(), 0u);
  EXPECT_EQ(workFolders(), before);
}

TEST(Forms, TwoFormsOpenAndTheMainFormsCloseEndsTheRun) {
  const auto before = workFolders();
  AppProcess process(app(L"two_forms"));
  ASSERT_TRUE(process.started());
  HWND main = process.waitForWindow(L"NXRBRIX3WINDOW", L"Main Form");
  HWND second = process.waitForWindow(L"NXRBRIX3WINDOW", L"Second Form");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetWindow(main, GW_OWNER), nullptr) << "taskbar buttons: no owner window";
  EXPECT_EQ(GetWindow(second, GW_OWNER), main);
  EXPECT_EQ(clientSize(second).cx, 200);
  EXPECT_EQ(clientSize(second).cy, 150);
  EXPECT_TRUE(GetWindowLongW(second, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(waitForPixel(second, {3, 3}, RGB(0xC0, 0x60, 0x20)), RGB(0xC0, 0x60, 0x20));
  EXPECT_EQ(waitForPixel(main, {4, 4}, RGB(0x20, 0x80, 0xC0)), RGB(0x20, 0x80, 0xC0));
  // Closing the second form does not end the run.
  PostMessageW(second, WM_CLOSE, 0, 0);
  EXPECT_FALSE(process.hasExited(300));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(process.waitForExit(), 0u);
  EXPECT_EQ(workFolders(), before);
}

TEST(Forms, TheSplashShowsForItsTimeBeforeTheMainFormExists) {
  AppProcess process(app(L"splash_form"));
  ASSERT_TRUE(process.started());
  HWND splash = process.waitForWindow(L"NXRBRIX3SPLASHWINDOW", L"");
  ASSERT_NE(splash, nullptr) << "no visible splash window";
  const DWORD shown = GetTickCount();
  EXPECT_EQ(FindWindowW(L"NXRBRIX3WINDOW", L"Main Form"), nullptr);
  RECT r{};
  GetWindowRect(splash, &r);
  EXPECT_EQ(r.right - r.left, 160);
  EXPECT_EQ(r.bottom - r.top, 120);
  EXPECT_EQ(r.left, GetSystemMetrics(SM_CXSCREEN) / 2 - 80);
  EXPECT_EQ(r.top, GetSystemMetrics(SM_CYSCREEN) / 2 - 60);
  EXPECT_EQ(waitForPixel(splash, {10, 10}, RGB(0x40, 0xC0, 0x20)), RGB(0x40, 0xC0, 0x20))
      << "the picture stretched over the window";
  HWND main = process.waitForWindow(L"NXRBRIX3WINDOW", L"Main Form");
  ASSERT_NE(main, nullptr);
  // The splash time is 1500 ms; the search polls every 50 ms.
  EXPECT_GE(GetTickCount() - shown, 1000u) << "the main form came before the splash time ran out";
  EXPECT_FALSE(IsWindow(splash) && IsWindowVisible(splash));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(process.waitForExit(), 0u);
}

TEST(Forms, AScreensaverEndsWhenTheMouseMovesOverItsMovie) {
  const auto before = workFolders();
  AppProcess process(app(L"saver_form"));
  ASSERT_TRUE(process.started());
  HWND main = process.waitForWindow(L"NXRBRIX3WINDOW", L"Main Form");
  ASSERT_NE(main, nullptr);
  // The control's window inside the host takes the movie's input (the host itself when the
  // control has no window).
  HWND host = GetWindow(main, GW_CHILD);
  ASSERT_NE(host, nullptr);
  HWND movie = GetWindow(host, GW_CHILD) ? GetWindow(host, GW_CHILD) : host;
  PostMessageW(movie, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  PostMessageW(movie, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_FALSE(process.hasExited(300)) << "resting on the first position does not end it";
  PostMessageW(movie, WM_MOUSEMOVE, 0, MAKELPARAM(30, 12));
  EXPECT_EQ(process.waitForExit(), 0u);
  EXPECT_EQ(workFolders(), before);
}

TEST(Forms, AKioskMainFormIsAPopupTheSizeOfTheScreen) {
  const auto before = workFolders();
  AppProcess process(app(L"kiosk_form"));
  ASSERT_TRUE(process.started());
  HWND main = process.waitForWindow(L"NXRBRIX3WINDOW", L"Main Form");
  ASSERT_NE(main, nullptr);
  const LONG style = GetWindowLongW(main, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_EQ(style & WS_CAPTION, 0);
  RECT r{};
  GetWindowRect(main, &r);
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(process.waitForExit(), 0u);
  EXPECT_EQ(workFolders(), before);
}

// A layered main form with a fade-out: its close request starts the fade, and the run ends only
// once the fade has run below 0 (201 units of 8 ms).
TEST(Forms, AFadingMainFormEndsTheRunOnlyAfterItsFadeOut) {
  AppProcess process(app(L"fading_form"));
  ASSERT_TRUE(process.started());
  HWND main = process.waitForWindow(L"NXRBRIX3WINDOW", L"Fading Form");
  ASSERT_NE(main, nullptr);
  EXPECT_NE(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  const auto start = std::chrono::steady_clock::now();
  DWORD_PTR result = 0;
  ASSERT_NE(SendMessageTimeoutW(main, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, &result), 0);
  EXPECT_TRUE(IsWindowVisible(main)) << "still shown while it fades";
  EXPECT_FALSE(process.hasExited(200));
  EXPECT_EQ(process.waitForExit(), 0u);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_GE(took.count(), 1500);
}

// The project asks for the tray icon at start: it is there for the main frame (icon id 1) while
// the application runs, and teardown takes it away.
TEST(Forms, TheTrayIconAtStartLivesAsLongAsTheRun) {
  if (!FindWindowW(L"Shell_TrayWnd", nullptr)) GTEST_SKIP() << "no taskbar on this desktop";
  AppProcess process(app(L"fading_form"));
  ASSERT_TRUE(process.started());
  HWND main = process.waitForWindow(L"NXRBRIX3WINDOW", L"Fading Form");
  ASSERT_NE(main, nullptr);
  // Modifying an icon succeeds only while the taskbar has it.
  auto iconShown = [main] {
    NOTIFYICONDATAW data{};
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = main;
    data.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
  };
  // The icon is added once the project's forms exist, which may be just after the main frame
  // shows.
  bool shown = iconShown();
  for (const DWORD start = GetTickCount(); !shown && GetTickCount() - start < patience(5000);
       shown = iconShown()) {
    Sleep(50);
  }
  EXPECT_TRUE(shown);
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(process.waitForExit(), 0u);
  EXPECT_FALSE(iconShown());
}

}  // namespace
}  // namespace nxr::e2e
