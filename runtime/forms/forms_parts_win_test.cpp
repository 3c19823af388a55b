// The form parts against the real system: menus on a real frame and clicks through the menu
// loops, the tray icon, regions on a real window, and fades on real threads.
#include <windows.h>
// (mmsystem.h needs windows.h first)
#include <gtest/gtest.h>
#include <mmsystem.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bridge/testing/recording_form.h"
#include "forms/fade_worker.h"
#include "forms/form_alpha.h"
#include "forms/menu_clicks.h"
#include "forms/menu_model_win.h"
#include "forms/shape_region.h"
#include "forms/testing/bmp_file.h"
#include "forms/testing/menu_answer.h"
#include "forms/tray_icon.h"
#include "interfaces/host_messages.h"

namespace nxr {
namespace {

using testing::bmpFile;
using testing::MenuAnswer;
using testing::RecordingForm;

// ---- A frame for the tests: keeps the menu commands it gets and rebuilds its menu bar ----

struct FrameState {
  // Each WM_COMMAND id from a menu is appended here in arrival order; tests compare the whole
  // vector, so a stray or repeated command makes them fail.
  std::vector<int32_t> commands;
  // When set, a WM_INITMENU for this bar's handle rebuilds it. Tests that never open the bar leave
  // it null, so the message goes to DefWindowProcW.
  MenuBar* bar = nullptr;
  // Counts those rebuilds, so a test can show that opening the bar rebuilt it at least once.
  int initMenus = 0;
  // The tray icon's callback message goes to these when they are set.
  TrayIcon* tray = nullptr;
  // Passed to onTrayMessage together with tray; the procedure tests only tray, so a test that sets
  // tray must also set this.
  PopupMenu* trayMenu = nullptr;
  FormInterface* mainForm = nullptr;
  // One action per tray callback message, in order. Tests wait on its size to know that a posted
  // message has been handled.
  std::vector<TrayAction> trayActions;
};
// Global because the window procedure has no other way to reach the test. It is null outside a
// FrameTest, so frames made by plain TESTs behave as default windows.
FrameState* frameState = nullptr;

// Routes three kinds of message into FrameState and returns 0 for each one it takes; everything
// else, and everything while frameState is null, goes to DefWindowProcW.
LRESULT CALLBACK testFrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (frameState) {
    // A high word of 0 marks a command from a menu; accelerators and control notifications carry
    // other codes and are left to the default procedure.
    if (message == WM_COMMAND && HIWORD(wParam) == 0) {
      frameState->commands.push_back(LOWORD(wParam));
      return 0;
    }
    // The tray icon's callback arrives as this message, with the icon id in wParam and the mouse
    // or balloon event in lParam.
    if (message == kTrayIconMessage && frameState->tray) {
      frameState->trayActions.push_back(onTrayMessage(
          *frameState->tray, *frameState->trayMenu, window, frameState->mainForm, wParam, lParam));
      return 0;
    }
    // WM_INITMENU comes just before a menu bar becomes active. Comparing wParam with the bar's
    // handle keeps other menus from triggering a rebuild.
    if (message == WM_INITMENU && frameState->bar &&
        reinterpret_cast<HMENU>(wParam) == frameState->bar->bar()) {
      ++frameState->initMenus;
      frameState->bar->rebuild();
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t* testFrameClass() {
  // A function-local static registers the class on the first call only, so later calls reuse the
  // same atom.
  static const ATOM atom = [] {
    WNDCLASSW cls{};
    cls.lpfnWndProc = testFrameProcedure;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"NxrFormsPartsTestFrame";
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    return RegisterClassW(&cls);
  }();
  // A failed registration gives nullptr, so CreateWindowExW fails and the ScopedWindow is empty,
  // which the callers' ASSERT_TRUE(frame) catches.
  return atom ? L"NxrFormsPartsTestFrame" : nullptr;
}

// Frames are hidden unless a test needs them seen: showing and hiding costs time under Wine.
ScopedWindow makeFrame(DWORD style = WS_OVERLAPPEDWINDOW, DWORD exStyle = 0) {
  // Every frame is a top-level window on the calling thread, so its messages are served only while
  // that thread pumps.
  return ScopedWindow(CreateWindowExW(exStyle, testFrameClass(), L"forms parts", style, 40, 40, 300,
                                      200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
}

// Serves the thread's messages until the condition holds or the time is up.
template <typename Condition>
bool pumpUntil(Condition done, DWORD milliseconds = 5000) {
  // The unsigned subtraction below still gives the elapsed time when GetTickCount wraps past zero.
  const DWORD start = GetTickCount();
  while (!done()) {
    // The timeout is checked only after the condition, so a condition already met returns true
    // even with a zero timeout.
    if (GetTickCount() - start > milliseconds) return false;
    MSG message;
    // PeekMessageW also delivers messages sent from other threads, which keeps a thread that is
    // blocked sending to this one moving.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // With no handles this only sleeps until new input arrives or 10 ms pass, so the loop neither
    // spins nor misses posted messages for long.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

int windowHeight(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  // Outer height including the caption and menu bar, so attaching a bar raises it by one menu row.
  return r.bottom - r.top;
}

std::u16string menuText(HMENU menu, int position) {
  wchar_t text[256] = {};
  // At most 255 characters are copied so the terminator always fits. The text comes back
  // unchanged, with any ampersand.
  const int length = GetMenuStringW(menu, position, text, 255, MF_BYPOSITION);
  // A zero or negative length, as for a separator or an invalid position, gives an empty string.
  return fromWide(text, length > 0 ? static_cast<size_t>(length) : 0);
}

// The menu's entries as text: "---" for a separator, "[x]" checked, "(g)" greyed.
std::vector<std::u16string> entriesOf(HMENU menu) {
  std::vector<std::u16string> out;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
    // Separators are tested first, because they have no text to read.
    std::u16string entry = (state & MF_SEPARATOR) ? u"---" : menuText(menu, i);
    // The suffixes are added in a fixed order, so a checked, greyed item always reads
    // "name[x](g)".
    if (state & MF_CHECKED) entry += u"[x]";
    if (state & MF_GRAYED) entry += u"(g)";
    out.push_back(entry);
  }
  return out;
}

class FrameTest : public ::testing::Test {
 protected:
  // frameState is set before the frame exists, so any message the frame receives already reaches
  // this test's state.
  void SetUp() override {
    frameState = &state;
    frame = makeFrame();
    ASSERT_TRUE(frame);
  }
  void TearDown() override {
    // The frame is destroyed while frameState still points at state, so messages sent during
    // destruction find valid storage.
    frame.reset();
    frameState = nullptr;
  }
  FrameState state;
  ScopedWindow frame;
};

// ---- The menu bar ----

using MenuBarTest = FrameTest;

TEST_F(MenuBarTest, TheBarIsMadeOnceAndTheFrameGrowsAndShrinksByItsHeight) {
  // The bar is created lazily: no menu handle exists until the first addMenu.
  MenuBar bar(frame.get());
  const int height = windowHeight(frame.get());
  // A single-row bar adds exactly this much height, which is what the test expects after one or
  // two menus.
  const int menuHeight = GetSystemMetrics(SM_CYMENU);
  bar.addMenu(u"File");
  ASSERT_NE(bar.bar(), nullptr);
  EXPECT_EQ(GetMenu(frame.get()), bar.bar());
  EXPECT_EQ(windowHeight(frame.get()), height + menuHeight);
  bar.addMenu(u"Edit");
  EXPECT_EQ(windowHeight(frame.get()), height + menuHeight);
  EXPECT_EQ(bar.findTopMenu(u"File"), 0);
  EXPECT_EQ(bar.findTopMenu(u"Edit"), 1);
  EXPECT_EQ(bar.findTopMenu(u"View"), -1);
  EXPECT_TRUE(bar.removeMenu(u"File"));
  EXPECT_EQ(bar.findTopMenu(u"Edit"), 0);
  EXPECT_EQ(windowHeight(frame.get()), height + menuHeight);
  // A second removal of the same name finds nothing and reports false.
  EXPECT_FALSE(bar.removeMenu(u"File"));
  EXPECT_TRUE(bar.removeMenu(u"Edit"));
  // With the last menu gone the empty bar takes no room, so the frame is back to its first height.
  EXPECT_EQ(windowHeight(frame.get()), height);
  EXPECT_EQ(GetMenu(frame.get()), bar.bar());  // the bar stays attached
}

TEST_F(MenuBarTest, RebuildAppliesTheStoredStates) {
  MenuBar bar(frame.get());
  bar.addMenu(u"File");
  bar.addMenuSeparator(u"File");
  bar.addMenuItem(u"File", u"&Save As...");
  bar.addMenuItem(u"File", u"Quit");
  bar.addMenuItem(u"File", u"Hidden");
  // The popup handle is taken before any rebuild, and the later checks read through it, so rebuild
  // must refill this same popup rather than replace it.
  HMENU file = GetSubMenu(bar.bar(), 0);
  // Items are appended enabled; the separator waits for the rebuild.
  EXPECT_EQ(entriesOf(file), (std::vector<std::u16string>{u"&Save As...", u"Quit", u"Hidden"}));

  EXPECT_TRUE(bar.checkMenuItem(u"File", u"Quit", true));
  EXPECT_TRUE(bar.enableMenuItem(u"File", u"&Save As...", true));
  EXPECT_TRUE(bar.showMenuItem(u"File", u"Hidden", false));
  bar.rebuild();
  // The separator is first in the popup and nothing was appended before it: left out. New
  // items are stored greyed until enabled.
  EXPECT_EQ(entriesOf(file), (std::vector<std::u16string>{u"&Save As...", u"Quit[x](g)"}));

  bar.addMenuSeparator(u"File");
  bar.addMenuItem(u"File", u"After");
  // Quit is dropped from the stored items, so the next rebuild no longer shows it.
  EXPECT_TRUE(bar.removeMenuItem(u"File", u"Quit"));
  EXPECT_TRUE(bar.showMenuItem(u"File", u"Hidden", true));
  bar.rebuild();
  // The separator is now preceded by shown items, so it stays; like the items, it is greyed
  // because it was never enabled.
  EXPECT_EQ(entriesOf(file),
            (std::vector<std::u16string>{u"&Save As...", u"Hidden(g)", u"---(g)", u"After(g)"}));
}

TEST_F(MenuBarTest, OperationsOnUnknownMenusOrItemsChangeNothing) {
  MenuBar bar(frame.get());
  // Adding an item to an unknown menu must not create the bar as a side effect.
  bar.addMenuItem(u"File", u"Open");  // no such menu yet: nothing, not even a bar
  EXPECT_EQ(bar.bar(), nullptr);
  bar.addMenu(u"File");
  bar.addMenuItem(u"File", u"Open");
  bar.addMenuItem(u"Edit", u"Copy");
  // Only the File item is stored; the item for the unknown Edit menu is dropped.
  EXPECT_EQ(bar.items().size(), 1u);
  EXPECT_FALSE(bar.checkMenuItem(u"Edit", u"Open", true));
  EXPECT_FALSE(bar.checkMenuItem(u"File", u"Close", true));
  // Item names are matched by case: "open" does not find "Open".
  EXPECT_FALSE(bar.enableMenuItem(u"File", u"open", true));
  EXPECT_FALSE(bar.removeMenuItem(u"Edit", u"Open"));
  bar.rebuild();
  // Nothing above changed the one item, so it is rebuilt greyed, the default for bar items.
  EXPECT_EQ(entriesOf(GetSubMenu(bar.bar(), 0)), std::vector<std::u16string>{u"Open(g)"});
}

TEST_F(MenuBarTest, TwoItemsNamedOpenInTwoMenus) {
  MenuBar bar(frame.get());
  bar.addMenu(u"File");
  bar.addMenu(u"Recent");
  bar.addMenuItem(u"File", u"Open");
  bar.addMenuItem(u"Recent", u"Open");
  // An operation naming the first menu still reaches the later item.
  EXPECT_TRUE(bar.checkMenuItem(u"File", u"Open", true));
  bar.rebuild();
  EXPECT_EQ(entriesOf(GetSubMenu(bar.bar(), 0)), std::vector<std::u16string>{u"Open(g)"});
  EXPECT_EQ(entriesOf(GetSubMenu(bar.bar(), 1)), std::vector<std::u16string>{u"Open[x](g)"});
  // Both ids click as Open.
  for (int32_t id : {0, 1}) {
    RecordingForm form;
    // With no tray or context tables and default modes, the test expects a count of 1 and the
    // dispatch event as the first movie call.
    EXPECT_EQ(dispatchMenuCommand(form, id, bar.items(), nullptr, nullptr, {}), 1);
    ASSERT_FALSE(form.movieCalls.empty());
    EXPECT_EQ(form.movieCalls[0],
              u"variable:nxr.__dispatchEvent=MenuClick_Open!}}v{}!Menu.Main!}}v{}!!}}v{}!"
              u"status<{z}>true");
  }
}

TEST_F(MenuBarTest, ARemovedMenusItemsNeverReachAnotherMenu) {
  MenuBar bar(frame.get());
  bar.addMenu(u"File");
  bar.addMenuItem(u"File", u"Open");
  bar.enableMenuItem(u"File", u"Open", true);
  EXPECT_TRUE(bar.removeMenu(u"File"));
  // Because the new popup may reuse the old handle, the bar's items must belong to the menu they
  // were added to, not to a handle, or Open would reappear under Edit.
  bar.addMenu(u"Edit");  // its popup may get the removed popup's handle
  bar.addMenuItem(u"Edit", u"Copy");
  bar.rebuild();
  // Copy is greyed since it was never enabled; Open's enabled state does not carry over.
  EXPECT_EQ(entriesOf(GetSubMenu(bar.bar(), 0)), std::vector<std::u16string>{u"Copy(g)"});
}

TEST_F(MenuBarTest, AClickFromTheMenuBarReachesTheMovie) {
  MenuBar bar(frame.get());
  state.bar = &bar;
  bar.addMenu(u"File");
  bar.addMenuItem(u"File", u"&Save As...");
  bar.enableMenuItem(u"File", u"&Save As...", true);
  // The keyboard menu loop only opens on a shown, foreground frame.
  ShowWindow(frame.get(), SW_SHOW);
  SetForegroundWindow(frame.get());
  // The keys are fed from another thread, because the menu loop below blocks this thread until an
  // item is chosen.
  MenuAnswer answer(GetCurrentThreadId(), {VK_DOWN, VK_RETURN});
  // The keyboard's way into the bar: the system's menu loop runs on this thread.
  PostMessageW(frame.get(), WM_SYSCOMMAND, SC_KEYMENU, 0);
  const bool chosen = pumpUntil([&] { return !state.commands.empty(); });
  // Joined before any assertion, so the answering thread never outlives the test.
  answer.join();
  ASSERT_TRUE(chosen) << "answered " << answer.answered();
  EXPECT_GE(state.initMenus, 1);  // the bar was rebuilt when it opened
  // The first item added to the bar gets id 0.
  ASSERT_EQ(state.commands, std::vector<int32_t>{0});
  RecordingForm form;
  // The "function" mode gives a second movie call after the dispatch event, the onMenuClick_
  // variable. In both names the ampersand is dropped and every space and dot becomes an
  // underscore.
  form.mainMenuClickMode = u"function";
  MenuClickModes modes;
  dispatchMenuCommand(form, state.commands[0], bar.items(), nullptr, nullptr, modes);
  EXPECT_EQ(form.movieCalls,
            (std::vector<std::u16string>{
                u"variable:nxr.__dispatchEvent=MenuClick_Save_As___!}}v{}!Menu.Main!}}v{}!!}}v{}!"
                u"status<{z}>true",
                u"variable:onMenuClick_Save_As___=true"}));
}

// ---- The context and tray menus ----

using PopupMenuTest = FrameTest;

TEST_F(PopupMenuTest, RootHoldsOnePopupThatRebuildsFromTheTable) {
  // A PopupMenu owns a root menu whose single entry is the popup that track shows.
  PopupMenu context(MenuKind::context);
  ASSERT_NE(context.root(), nullptr);
  EXPECT_EQ(GetMenuItemCount(context.root()), 1);
  ASSERT_NE(context.popup(), nullptr);
  MenuIdCounter ids;
  // Taking id 0 first makes the context items share numbering with the main form, so the later ids
  // start at 1.
  ids.take();  // the main form's own first item
  context.addSeparator(ids);
  context.addItem(u"Copy", ids);
  context.addItem(u"Paste", ids);
  context.addSeparator(ids);
  context.addItem(u"Hidden", ids);
  // Adding only stores entries in the table; the popup stays empty until a rebuild.
  EXPECT_EQ(GetMenuItemCount(context.popup()), 0);  // nothing before the rebuild
  context.checkItem(u"Paste", true);
  context.enableItem(u"Copy", false);
  context.showItem(u"Hidden", false);
  context.rebuild();
  // Unlike bar items, popup items start enabled, so only Copy is greyed. The leading separator is
  // dropped. The one before the hidden item stays, greyed, as the last entry.
  EXPECT_EQ(entriesOf(context.popup()),
            (std::vector<std::u16string>{u"Copy(g)", u"Paste[x]", u"---(g)"}));
  // The dropped separator still took id 1, so Copy has id 2.
  EXPECT_EQ(GetMenuItemID(context.popup(), 0), 2u);  // ids from the shared counter
  context.rebuild();                                 // the popup is emptied first
  // Three entries, not six, because the second rebuild empties the popup before it refills it.
  EXPECT_EQ(GetMenuItemCount(context.popup()), 3);
}

TEST_F(PopupMenuTest, TrackPopupMenuAnsweredByASecondThread) {
  PopupMenu context(MenuKind::context);
  PopupMenu tray(MenuKind::tray);
  MenuIdCounter mainIds;
  MenuBar bar(frame.get());
  // Id 0 goes to the main form. The separator, Copy and "Paste (all)" then take 1 to 3, and the
  // tray's Show takes 4.
  mainIds.take();
  context.addSeparator(mainIds);
  context.addItem(u"Copy", mainIds);
  context.addItem(u"Paste (all)", mainIds);
  tray.addItem(u"Show", mainIds);

  ShowWindow(frame.get(), SW_SHOW);
  // The popup opens with nothing selected, so the first VK_DOWN selects Copy and the second
  // selects "Paste (all)", the id 3 checked below.
  MenuAnswer answer(GetCurrentThreadId(), {VK_DOWN, VK_DOWN, VK_RETURN});
  // track is expected to return true here, while the chosen command arrives later as WM_COMMAND,
  // which pumpUntil collects.
  EXPECT_TRUE(context.track(frame.get(), POINT{120, 160}));
  const bool chosen = pumpUntil([&] { return !state.commands.empty(); });
  answer.join();
  ASSERT_TRUE(chosen) << "answered " << answer.answered();
  ASSERT_EQ(state.commands, std::vector<int32_t>{3});

  // The main form's own table has no id 3: only the context item clicks, in the main form.
  RecordingForm mainForm;
  MenuClickModes modes;
  // The "variable" mode for context clicks adds a setVariable operation named from the item, with
  // "(all)" becoming "_all_".
  modes.context = u"variable";
  EXPECT_EQ(dispatchMenuCommand(mainForm, state.commands[0], bar.items(), &tray.items(),
                                &context.items(), modes),
            1);
  EXPECT_EQ(mainForm.movieCalls,
            std::vector<std::u16string>{
                u"variable:nxr.__dispatchEvent=ContextMenuClick_Paste__all_!}}v{}!"
                u"Menu.Context!}}v{}!!}}v{}!status<{z}>true"});
  // Only the context table holds id 3: the bar has no items and the tray's Show is id 4.
  EXPECT_EQ(mainForm.operations, std::vector<std::u16string>{u"setVariable|menu_Paste__all_|true"});
}

TEST_F(PopupMenuTest, ASwitchedOffContextMenuIsNotShown) {
  PopupMenu context(MenuKind::context);
  MenuIdCounter ids;
  context.addItem(u"Copy", ids);
  // A switched-off menu is neither tracked nor rebuilt, so its popup stays empty.
  context.setEnabled(false);
  EXPECT_FALSE(context.track(frame.get(), POINT{10, 10}));
  EXPECT_EQ(GetMenuItemCount(context.popup()), 0);
}

// ---- The tray icon ----

TEST(TrayIcon, CallbackMessagesAskForTheirActions) {
  struct Case {
    WPARAM id;
    LPARAM message;
    TrayAction action;
  };
  // Mouse events count only for icon id 1, while a balloon click counts for any id, as the 7 case
  // shows. Single presses and releases of the left button do nothing.
  const Case cases[] = {
      {1, WM_LBUTTONDBLCLK, TrayAction::restore},
      {1, WM_RBUTTONDOWN, TrayAction::showMenu},
      {1, WM_CONTEXTMENU, TrayAction::showMenu},
      {1, WM_LBUTTONDOWN, TrayAction::none},
      {1, WM_LBUTTONUP, TrayAction::none},
      {2, WM_LBUTTONDBLCLK, TrayAction::none},
      {2, WM_RBUTTONDOWN, TrayAction::none},
      {1, NIN_BALLOONUSERCLICK, TrayAction::balloonClicked},
      {7, NIN_BALLOONUSERCLICK, TrayAction::balloonClicked},
  };
  for (const Case& c : cases) {
    // Each case is labelled with its id and message, so a failing EXPECT names the case.
    SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.message));
    EXPECT_EQ(trayActionFor(c.id, c.message), c.action);
  }
}

TEST(TrayIcon, FieldsOfTheIconData) {
  ScopedWindow frame = makeFrame(WS_OVERLAPPEDWINDOW);
  // reportFailure is replaced at once, so refusals during the test are silently dropped.
  TrayIcon tray(nullptr);
  tray.reportFailure = [](const std::u16string&, const std::u16string&) {};
  // The size is set before anything is shown, so the structure is always sent in its V2 layout.
  EXPECT_EQ(tray.data().cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V2_SIZE));
  // Empty icon bytes and an empty folder; the fields checked below do not depend on the image.
  tray.show(frame.get(), {}, u"");
  EXPECT_EQ(tray.data().hWnd, frame.get());
  EXPECT_EQ(tray.data().uID, 1u);
  EXPECT_EQ(tray.data().uCallbackMessage, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(tray.data().uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON));

  // 300 characters overflow the tip field, which holds 127 and a terminator.
  const std::u16string longTip(300, u't');
  tray.setTip(longTip);
  EXPECT_EQ(std::char_traits<char16_t>::length(asU16cstr(tray.data().szTip)), 127u);
  EXPECT_EQ(tray.data().uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));

  struct Balloon {
    const char16_t* icon;
    DWORD flag;
  };
  // Only the exact lower-case names "info", "error" and "warning" choose an icon; "Info" and the
  // empty name give none.
  for (const Balloon& b :
       {Balloon{u"info", NIIF_INFO}, Balloon{u"error", NIIF_ERROR},
        Balloon{u"warning", NIIF_WARNING}, Balloon{u"Info", NIIF_NONE}, Balloon{u"", NIIF_NONE}}) {
    // The 100-character title and 400-character message overflow their fields, to 63 and 255
    // characters with terminators.
    tray.showBalloon(std::u16string(100, u'T'), std::u16string(400, u'M'), b.icon, 3000,
                     u"onBalloon");
    EXPECT_EQ(tray.data().dwInfoFlags, b.flag);
  }
  // After a balloon, only NIF_INFO is set: the balloon update carries no message, icon or tip
  // flags.
  EXPECT_EQ(tray.data().uFlags, static_cast<UINT>(NIF_INFO));
  EXPECT_EQ(tray.data().uTimeout, 3000u);
  EXPECT_EQ(std::char_traits<char16_t>::length(asU16cstr(tray.data().szInfoTitle)), 63u);
  EXPECT_EQ(std::char_traits<char16_t>::length(asU16cstr(tray.data().szInfo)), 255u);
  // The callback name is kept for the later balloon click.
  EXPECT_EQ(tray.balloonCallback(), u"onBalloon");
  tray.hide();
}

TEST(TrayIcon, MinimiseToTrayAfterHideReportsTheRefusalOnce) {
  ScopedWindow frame = makeFrame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  TrayIcon tray(nullptr);
  std::vector<std::u16string> reports;
  tray.reportFailure = [&](const std::u16string& text, const std::u16string& caption) {
    reports.push_back(caption + u": " + text);
  };
  // show may fail where there is no notification area; the image is made either way.
  const bool shown = tray.show(frame.get(), {}, u"");
  ASSERT_NE(tray.image(), nullptr);
  // hide is called only for an icon that is actually shown.
  if (shown) {
    EXPECT_TRUE(tray.hide());
  }
  // The image exists, so the icon is modified, which the system refuses for a removed icon.
  EXPECT_FALSE(tray.minimizeToTray(frame.get()));
  // Only one report is expected for the refused change, with "ERROR" as its caption.
  EXPECT_EQ(reports, std::vector<std::u16string>{u"ERROR: Unable to Set Tray Icon"});
  EXPECT_TRUE(IsWindowVisible(frame.get()));  // the frame stays where the user can reach it
  EXPECT_FALSE(IsIconic(frame.get()));
}

// A file beside the test program.
std::u16string besideProgram(const char16_t* name) {
  wchar_t path[MAX_PATH];
  // GetModuleFileNameW returns the characters copied, which become the string's length.
  std::u16string program = fromWide(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  // With no separator, find_last_of returns npos and npos + 1 wraps to 0, so the bare name is
  // returned.
  return program.substr(0, program.find_last_of(u"\\/") + 1) + name;
}

TEST(TrayIcon, TheProjectsIconIsLoadedThroughTheWorkFolderAndTheFileRemoved) {
  const std::u16string iconFile = besideProgram(u"forms_parts_tray.ico");
  std::vector<uint8_t> icon;
  {
    ScopedFileHandle file(CreateFileW(asWcstr(iconFile), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    // The whole file is read into memory, as show takes the icon as bytes.
    icon.resize(GetFileSize(file.get(), nullptr));
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file.get(), icon.data(), static_cast<DWORD>(icon.size()), &read, nullptr));
  }
  wchar_t folder[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, folder);
  std::u16string workFolder = fromWide(folder, length);
  // The trailing backslash is dropped so that the folder given to show ends in a name.
  if (!workFolder.empty() && workFolder.back() == u'\\') workFolder.pop_back();
  ScopedWindow frame = makeFrame();
  TrayIcon tray(nullptr);
  // The icon bytes go through the work folder, and the next checks expect no temporary file named
  // nxri.i left there.
  tray.show(frame.get(), icon, workFolder);
  EXPECT_NE(tray.image(), nullptr);
  // A loaded image must differ from the program's own resource icon, so the bytes really were
  // used.
  EXPECT_NE(tray.image(), LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(107)));
  EXPECT_EQ(GetFileAttributesW(asWcstr(workFolder + u"\\nxri.i")), INVALID_FILE_ATTRIBUTES);
  // A second image from a file replaces it.
  const HICON first = tray.image();
  // Loading straight from a path must give a new image in place of the first.
  tray.setIcon(iconFile);
  EXPECT_NE(tray.image(), nullptr);
  EXPECT_NE(tray.image(), first);
  tray.hide();
}

TEST(TrayIcon, MinimiseToTrayHidesTheFrameWhenTheIconTakes) {
  ScopedWindow frame = makeFrame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  TrayIcon tray(nullptr);
  int reports = 0;
  tray.reportFailure = [&](const std::u16string&, const std::u16string&) { ++reports; };
  // A refusal here means the system has no tray to take the icon, so the test is skipped instead
  // of failed.
  if (!tray.minimizeToTray(frame.get())) {
    // Without a notification area (no tray window on this display) the refusal is reported.
    EXPECT_EQ(reports, 1);
    GTEST_SKIP() << "the system has no notification area";
  }
  // When the icon takes, no failure is reported and the frame is hidden, leaving the icon as the
  // way back.
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(tray.shown());
  EXPECT_FALSE(IsWindowVisible(frame.get()));
  EXPECT_TRUE(tray.setTip(u"tip"));
  EXPECT_TRUE(tray.hide());
}

using TrayMessageTest = FrameTest;

TEST_F(TrayMessageTest, TheIconsMessagesRestoreShowTheMenuAndCallTheBalloonCallback) {
  TrayIcon tray(nullptr);
  // Silenced, as showBalloon and the tray menu may be refused without a notification area; the
  // test only drives the callback message.
  tray.reportFailure = [](const std::u16string&, const std::u16string&) {};
  PopupMenu trayMenu(MenuKind::tray);
  MenuIdCounter mainIds;
  // Id 0 is reserved, so "Open window" takes id 1, the command expected below.
  mainIds.take();
  trayMenu.addItem(u"Open window", mainIds);
  RecordingForm mainForm;
  // With these three set, the frame's procedure passes kTrayIconMessage to onTrayMessage.
  state.tray = &tray;
  state.trayMenu = &trayMenu;
  state.mainForm = &mainForm;
  ShowWindow(frame.get(), SW_SHOW);

  // A double click on the icon brings a minimised frame back.
  ShowWindow(frame.get(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(frame.get()));
  // The message is posted rather than sent, so it is handled inside pumpUntil like a real
  // callback.
  PostMessageW(frame.get(), kTrayIconMessage, 1, WM_LBUTTONDBLCLK);
  ASSERT_TRUE(pumpUntil([&] { return !state.trayActions.empty(); }));
  EXPECT_EQ(state.trayActions.back(), TrayAction::restore);
  EXPECT_FALSE(IsIconic(frame.get()));

  // A right press shows the tray menu; its command arrives at the frame.
  {
    MenuAnswer answer(GetCurrentThreadId(), {VK_DOWN, VK_RETURN});
    // The tray menu's own loop runs inside the window procedure while it handles this message, and
    // MenuAnswer's keys choose its first item.
    PostMessageW(frame.get(), kTrayIconMessage, 1, WM_RBUTTONDOWN);
    const bool chosen = pumpUntil([&] { return !state.commands.empty(); });
    answer.join();
    ASSERT_TRUE(chosen) << "answered " << answer.answered();
  }
  EXPECT_EQ(state.trayActions.back(), TrayAction::showMenu);
  ASSERT_EQ(state.commands, std::vector<int32_t>{1});
  MenuItemTable mainItems;
  // An empty main table, so id 1 can only match the tray item. Default modes still give the
  // onTrayMenuClick_ variable call.
  dispatchMenuCommand(mainForm, state.commands[0], mainItems, &trayMenu.items(), nullptr, {});
  EXPECT_EQ(mainForm.movieCalls,
            (std::vector<std::u16string>{
                u"variable:nxr.__dispatchEvent=TrayMenuClick_Open_window!}}v{}!Menu.Tray!}}v{}!"
                u"!}}v{}!status<{z}>true",
                u"variable:onTrayMenuClick_Open_window=true"}));

  // A balloon click calls the balloon's callback, whatever the icon id.
  mainForm.movieCalls.clear();
  tray.showBalloon(u"Title", u"Message", u"info", 1000, u"onBalloonClick");
  // Id 9 would be ignored for mouse events, but a balloon click is taken whatever the id.
  PostMessageW(frame.get(), kTrayIconMessage, 9, NIN_BALLOONUSERCLICK);
  ASSERT_TRUE(pumpUntil([&] { return state.trayActions.size() == 3; }));
  EXPECT_EQ(state.trayActions.back(), TrayAction::balloonClicked);
  // The callback is invoked with an empty value, as the trailing "=" shows.
  EXPECT_EQ(mainForm.movieCalls, std::vector<std::u16string>{u"variable:onBalloonClick="});

  // A single click does nothing.
  PostMessageW(frame.get(), kTrayIconMessage, 1, WM_LBUTTONUP);
  ASSERT_TRUE(pumpUntil([&] { return state.trayActions.size() == 4; }));
  EXPECT_EQ(state.trayActions.back(), TrayAction::none);
  // Still one movie call: the single click added an action but called nothing.
  EXPECT_EQ(mainForm.movieCalls.size(), 1u);
}

// ---- Shapes ----

std::vector<RECT> rectsOf(HRGN region) {
  // The first call, with no buffer, returns the size needed for the region's data.
  const DWORD size = GetRegionData(region, 0, nullptr);
  std::vector<uint8_t> data(size);
  // A failed size query or a failed copy gives an empty list.
  if (!size || !GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data()))) return {};
  const auto* header = reinterpret_cast<const RGNDATA*>(data.data());
  const auto* rects = reinterpret_cast<const RECT*>(header->Buffer);
  // The rectangles follow the header in Buffer, nCount of them.
  return std::vector<RECT>(rects, rects + header->rdh.nCount);
}

std::string text(const std::vector<RECT>& rects) {
  std::string out;
  for (const RECT& r : rects) {
    out += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
  }
  return out;
}

// Screen depths below 24 bits would change colours on the way into the bitmap.
bool trueColourScreen() {
  ScopedGetDc screen(nullptr);
  return GetDeviceCaps(screen.get(), BITSPIXEL) >= 24;
}

// The pixels of a w x h area at (x0, y0) inside the region, row by row: "#" in, "." out.
std::string membership(HRGN region, int x0, int y0, int w, int h) {
  std::string out;
  for (int y = y0; y < y0 + h; ++y) {
    // PtInRegion tests single pixels, so the region's right and bottom edges are excluded, as with
    // any region.
    for (int x = x0; x < x0 + w; ++x) out += PtInRegion(region, x, y) ? '#' : '.';
    // '/' closes every row, so the rows of the expected strings can be told apart.
    out += '/';
  }
  return out;
}

TEST(ShapeRegion, TheBlackMiddleColumnIsCutAwayAndNearBlackStays) {
  if (!trueColourScreen()) GTEST_SKIP() << "the screen has fewer than 24 bits per pixel";
  // R1, G1 and B1 each hold one channel at 1, the nearest colours to black that are not black.
  constexpr uint32_t W = 0xFFFFFF, B = 0, R1 = 0x010000, G1 = 0x000100, B1 = 0x000001;
  struct Case {
    const char* name;
    int width, height;
    std::vector<uint32_t> pixels;
    int dx, dy;
    // The area around the image, one pixel wider on each side, moved with the region.
    std::string inside;
  };
  const Case cases[] = {
      {"black middle column", 3, 2, {W, B, W, R1, B, W}, 0, 0, "...../.#.#./.#.#./...../"},
      {"only exact black is cut", 4, 1, {R1, G1, B1, B}, 0, 0, "....../.###../....../"},
      {"moved", 3, 1, {W, B, W}, 10, 20, "...../.#.#./...../"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedBitmap bitmap = loadShapeBitmap(bmpFile(c.width, c.height, c.pixels));
    ASSERT_TRUE(bitmap);
    ScopedRegion region = regionFromBitmap(bitmap.get(), c.dx, c.dy);
    ASSERT_TRUE(region);
    // The area spans one extra pixel on every side, so any region that reaches beyond the image
    // fails.
    EXPECT_EQ(membership(region.get(), c.dx - 1, c.dy - 1, c.width + 2, c.height + 2), c.inside);
  }
}

TEST(ShapeRegion, FilesThatAreNoCompleteBitmapMakeNoBitmap) {
  const std::vector<uint8_t> good = bmpFile(3, 2, std::vector<uint32_t>(6, 0xFFFFFF));
  ASSERT_TRUE(loadShapeBitmap(good));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"not BM", good});
  // The BMP signature is in the first two bytes; changing its first byte breaks it.
  cases.back().bytes[0] = 'X';
  // 20 bytes cover the 14-byte file header but not the whole info header.
  cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
  cases.push_back({"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  cases.push_back({"offset past the end", good});
  // Byte 10 is the low byte of the pixel data offset in the BMP file header; 0xF0 points beyond
  // this small file.
  cases.back().bytes[10] = 0xF0;
  cases.push_back({"huge height", good});
  // The height starts at byte 22; raising its third byte asks for far more rows than the file
  // holds.
  cases.back().bytes[22 + 2] = 0x7F;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(loadShapeBitmap(c.bytes));
  }
  // A null bitmap gives no region instead of failing inside the API.
  EXPECT_FALSE(regionFromBitmap(nullptr, 0, 0));
}

TEST(ShapeRegion, BandsGiveTheSameRegionAsOneRequest) {
  std::vector<ShapeRect> rects;
  for (int y = 0; y < 50; ++y) {
    // Each row holds ten 2-pixel rectangles, 4 pixels apart, shifted by y % 3. Neighbouring rows
    // never share a shift, so no rectangles merge and all 500 stay separate.
    for (int x = 0; x < 40; x += 4) rects.push_back({x + (y % 3), y, x + (y % 3) + 2, y + 1});
  }
  ScopedRegion whole = regionFromRects(rects);
  ASSERT_TRUE(whole);
  // The values cover one rectangle per request, uneven splits, and a band larger than the whole
  // list.
  for (size_t band : {1u, 7u, 10u, 333u}) {
    SCOPED_TRACE(band);
    ScopedRegion banded = regionFromRects(rects, band);
    ASSERT_TRUE(banded);
    EXPECT_TRUE(EqualRgn(whole.get(), banded.get()));
  }
  // Since nothing merges, the region holds exactly the 500 rectangles it was given.
  EXPECT_EQ(rectsOf(whole.get()).size(), rects.size());
}

TEST(ShapeRegion, AFrameTakesTheRegionAndGivesItBack) {
  ScopedWindow frame = makeFrame(WS_POPUP);
  ASSERT_TRUE(frame);
  std::vector<uint32_t> pixels(20 * 10, 0);
  for (int y = 2; y < 7; ++y) {
    // A grey block at x 3 to 14, y 2 to 6 on a black field; only the block is kept.
    for (int x = 3; x < 15; ++x) pixels[y * 20 + x] = 0x808080;
  }
  ScopedBitmap bitmap = loadShapeBitmap(bmpFile(20, 10, pixels));
  ASSERT_TRUE(bitmap);
  // Shifted by (5,1), the block's box runs from (3+5, 2+1) to (15+5, 7+1), the (8,3,20,8) checked
  // below.
  ASSERT_TRUE(setFrameRegion(frame.get(), regionFromBitmap(bitmap.get(), 5, 1)));
  // GetWindowRgn copies into an existing region, so an empty one is made to receive it.
  ScopedRegion back(CreateRectRgn(0, 0, 0, 0));
  ASSERT_NE(GetWindowRgn(frame.get(), back.get()), ERROR);
  RECT box{};
  EXPECT_EQ(GetRgnBox(back.get(), &box), SIMPLEREGION);
  EXPECT_EQ(text({box}), "(8,3,20,8)");
  // Removing the shape: no region any more.
  SetWindowRgn(frame.get(), nullptr, TRUE);
  // A window without a region reports ERROR here.
  EXPECT_EQ(GetWindowRgn(frame.get(), back.get()), ERROR);
}

std::u16string tempPath(const char16_t* name) {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, folder);
  // GetTempPathW ends the folder with a backslash, so the name is simply appended.
  return fromWide(folder, length) + name;
}

bool writeFile(const std::u16string& path, const std::vector<uint8_t>& bytes) {
  ScopedFileHandle file(CreateFileW(asWcstr(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  // Success needs an opened file, a successful write and every byte written.
  return file &&
         WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

TEST(FormShape, AShapeFromAFileCutsTheFrameAndRemovingItKeepsTheBitmap) {
  ScopedWindow frame = makeFrame(WS_OVERLAPPEDWINDOW);
  std::vector<uint32_t> pixels(8 * 4, 0xFFFFFF);
  // Only the column at x=7 is black, so the shape is the 7x4 area left of it.
  for (int y = 0; y < 4; ++y) pixels[y * 8 + 7] = 0;  // the last column is black
  const std::u16string path = tempPath(u"nxr_forms_parts_shape.bmp");
  ASSERT_TRUE(writeFile(path, bmpFile(8, 4, pixels)));
  FormShape shape;
  ASSERT_TRUE(shape.setFromFile(frame.get(), path, 2, 3));
  ASSERT_NE(shape.bitmap(), nullptr);
  ScopedRegion back(CreateRectRgn(0, 0, 0, 0));
  ASSERT_NE(GetWindowRgn(frame.get(), back.get()), ERROR);
  RECT box{};
  GetRgnBox(back.get(), &box);
  // Offset (2,3): x 0 to 7 becomes 2 to 9 and y 0 to 4 becomes 3 to 7.
  EXPECT_EQ(text({box}), "(2,3,9,7)");

  // An unreadable file changes nothing.
  const HBITMAP kept = shape.bitmap();
  // A missing file fails before the old bitmap or region is touched.
  EXPECT_FALSE(shape.setFromFile(frame.get(), tempPath(u"nxr_no_such_shape.bmp"), 0, 0));
  EXPECT_EQ(shape.bitmap(), kept);
  ASSERT_NE(GetWindowRgn(frame.get(), back.get()), ERROR);

  // remove is static and acts only on the window: the region goes and the shape keeps its bitmap.
  FormShape::remove(frame.get());
  EXPECT_EQ(GetWindowRgn(frame.get(), back.get()), ERROR);
  EXPECT_EQ(shape.bitmap(), kept);

  // A file that is no bitmap takes the old bitmap away and sets no region.
  ASSERT_TRUE(writeFile(path, {'X', 'Y', 'Z'}));
  // A readable file that is no bitmap clears the kept bitmap, unlike a missing file.
  EXPECT_FALSE(shape.setFromFile(frame.get(), path, 0, 0));
  EXPECT_EQ(shape.bitmap(), nullptr);
  EXPECT_EQ(GetWindowRgn(frame.get(), back.get()), ERROR);
  DeleteFileW(asWcstr(path));
}

// ---- Alpha ----

BYTE layeredAlpha(HWND frame);

TEST(FormAlpha, AFrameTakesTheAlphaClampedAndBecomesLayered) {
  struct Case {
    int32_t value;
    int32_t stored;
  };
  // Values are clamped to 0..255: 300 becomes 255 and -5 becomes 0.
  const Case cases[] = {{300, 255}, {-5, 0}, {128, 128}, {0, 0}, {255, 255}};
  ScopedWindow layered = makeFrame(WS_POPUP, WS_EX_LAYERED);
  ScopedWindow plain = makeFrame(WS_OVERLAPPEDWINDOW);
  // Both frames are expected to end layered, the plain one only after applyFrameAlpha adds the
  // style.
  for (HWND frame : {layered.get(), plain.get()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.value);
      // 77 matches none of the cases, so every check shows the stored value was written.
      int32_t stored = 77;
      EXPECT_TRUE(applyFrameAlpha(frame, c.value, stored));
      EXPECT_EQ(stored, c.stored);
      EXPECT_EQ(layeredAlpha(frame), c.stored);
      EXPECT_TRUE(GetWindowLongPtrW(frame, GWL_EXSTYLE) & WS_EX_LAYERED);
    }
  }
}

TEST(FormAlpha, AFailedAlphaKeepsTheStoredOne) {
  // The temporary ScopedWindow is destroyed at the end of this statement, so only a stale handle
  // remains.
  HWND gone = makeFrame().get();  // destroyed at once
  int32_t stored = 200;
  // The call fails on the destroyed window and must leave the stored value as it was.
  EXPECT_FALSE(applyFrameAlpha(gone, 10, stored));
  EXPECT_EQ(stored, 200);
}

// A host stand-in that keeps what the opacity messages carry, as the movie host does: a byte
// read at the address given.
struct OpacityHost {
  int32_t raw = -1;
  BYTE opacity = 255;
};
OpacityHost* opacityHost = nullptr;

LRESULT CALLBACK opacityHostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // lParam points at the value; a null pointer is left to DefWindowProcW.
  if (opacityHost && message == MHM_SET_OPACITY && lParam) {
    opacityHost->raw = *reinterpret_cast<const int32_t*>(lParam);
    // Only the first byte is kept, so 300 becomes 44 (300 - 256) and -5 becomes 251.
    opacityHost->opacity = *reinterpret_cast<const BYTE*>(lParam);
    return 1;
  }
  if (opacityHost && message == MHM_GET_OPACITY && lParam) {
    *reinterpret_cast<int32_t*>(lParam) = opacityHost->opacity;
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(FormAlpha, ATransparentFormPassesTheValueToItsHostUnclamped) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = opacityHostProcedure;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"NxrFormsPartsOpacityHost";
  // The result is not checked; if the class already exists, creation below still uses it.
  RegisterClassW(&cls);
  OpacityHost host;
  opacityHost = &host;
  ScopedWindow window(CreateWindowExW(0, cls.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                      nullptr, cls.hInstance, nullptr));
  ASSERT_TRUE(window);
  EXPECT_TRUE(applyHostOpacity(window.get(), 300));
  EXPECT_EQ(host.raw, 300);
  // The host's low byte of 300, not a clamped 255: applyHostOpacity passes the value through
  // unchanged.
  EXPECT_EQ(host.opacity, 44);
  EXPECT_EQ(hostOpacity(window.get()), 44);
  EXPECT_TRUE(applyHostOpacity(window.get(), -5));
  EXPECT_EQ(host.raw, -5);
  EXPECT_EQ(hostOpacity(window.get()), 251);
  // A null window is expected to give 0.
  EXPECT_EQ(hostOpacity(nullptr), 0);
  // Cleared so that later windows of this class fall back to DefWindowProcW.
  opacityHost = nullptr;
}

// ---- Fades ----

// A form stand-in: a layered frame that takes the alpha, hidden at the end of a fade-out.
class LayeredFade : public FadeClient {
 public:
  explicit LayeredFade(HWND frame) : frame_(frame) {}
  // Atomic because the fade worker reads and writes these from its own thread while the test reads
  // them.
  std::atomic<bool> ready{true};
  std::atomic<bool> outRequested{false};
  std::atomic<bool> finished{false};
  std::atomic<int> applied{0};
  std::atomic<int32_t> lastAlpha{-1};
  // timeGetTime at the first application of the target; 0 means not yet reached.
  std::atomic<DWORD> reachedAt{0};
  // Not atomic: set before the worker starts and only read afterwards.
  int32_t target = 255;
  // When set, each alpha goes through a message sent to a window of the test's thread.
  HWND sendTo = nullptr;

  bool fadeReady() override { return ready; }
  bool fadeOutRequested() override { return outRequested; }
  bool applyFadeAlpha(int32_t alpha) override {
    // SendMessageW blocks the worker until the receiving thread serves the message.
    if (sendTo) SendMessageW(sendTo, WM_NULL, 0, 0);
    ++applied;
    lastAlpha = alpha;
    // Only the first arrival is recorded, so later passes that apply the target again do not move
    // the time.
    if (alpha == target && !reachedAt) reachedAt = timeGetTime();
    // The alpha is cast to a byte; the call fails on a window without WS_EX_LAYERED.
    return SetLayeredWindowAttributes(frame_, 0, static_cast<BYTE>(alpha), LWA_ALPHA) != FALSE;
  }
  void hideForFadeOut() override { ShowWindow(frame_, SW_HIDE); }
  void fadeOutFinished() override { finished = true; }

 private:
  HWND frame_;
};

BYTE layeredAlpha(HWND frame) {
  BYTE alpha = 0;
  DWORD flags = 0;
  // On failure alpha stays 0, which the expectations then see.
  GetLayeredWindowAttributes(frame, nullptr, &alpha, &flags);
  return alpha;
}

TEST(FadeWorker, FadeInReachesTheTarget) {
  ScopedWindow frame = makeFrame(WS_POPUP, WS_EX_LAYERED);
  LayeredFade client(frame.get());
  client.target = 60;
  // 2 ms per unit: the target is reached after 61 units, about 122 ms.
  FadeWorker worker(client, {true, false, 2, 60});
  const DWORD start = timeGetTime();
  ASSERT_TRUE(worker.start());
  ASSERT_TRUE(pumpUntil([&] { return client.reachedAt != 0; }, 10000));
  const DWORD took = client.reachedAt - start;
  // Units 0 to 60 make 61 steps of 2 ms, about 122 ms. The 100 ms bound allows for timer
  // granularity.
  EXPECT_GE(took, 100u);   // 61 units of 2 ms, less the timer's granularity
  EXPECT_LE(took, 5000u);  // generous: the machine is shared
  Sleep(50);               // the pass that ends the fade applies the target once more
  EXPECT_EQ(layeredAlpha(frame.get()), 60);
  EXPECT_EQ(worker.currentAlpha(), 60);
  const int appliedAtEnd = client.applied;
  Sleep(50);
  // No applications after the end, so the worker does not repeat the fade.
  EXPECT_EQ(client.applied, appliedAtEnd);  // the fade ran once
  worker.stop();
}

TEST(FadeWorker, FadeOutHidesTheFrameOnlyBelowZero) {
  ScopedWindow frame = makeFrame(WS_POPUP | WS_VISIBLE, WS_EX_LAYERED);
  LayeredFade client(frame.get());
  client.target = 40;
  FadeWorker worker(client, {false, true, 2, 40});
  ASSERT_TRUE(worker.start());
  Sleep(60);
  // With outRequested false, the fade-out waits and applies nothing.
  EXPECT_EQ(client.applied, 0);  // nothing before the request
  client.outRequested = true;
  ASSERT_TRUE(pumpUntil([&] { return client.finished.load(); }, 10000));
  EXPECT_FALSE(IsWindowVisible(frame.get()));
  // The alpha reads 40 once the frame is hidden, because the target is applied again after the
  // fade has run below 0.
  EXPECT_EQ(layeredAlpha(frame.get()), 40);  // the target again, once hidden
  worker.stop();
}

// The main form's fade-out as the application's loop sees it: the loop waits in GetMessageW and
// ends on the closed flag, which the worker sets when the fade has run below 0 and then wakes
// the loop with a posted message.
class ClosingMainForm : public LayeredFade {
 public:
  // Keeps its own copy of the frame, as the base class's handle is private.
  explicit ClosingMainForm(HWND frame) : LayeredFade(frame), frame_(frame) {}
  std::atomic<bool> closedFlag{false};
  std::atomic<bool> visibleWhenClosed{true};
  void fadeOutFinished() override {
    LayeredFade::fadeOutFinished();
    // Read before the flag is set, so it shows whether the frame was already hidden at the moment
    // the loop is told to end.
    visibleWhenClosed = IsWindowVisible(frame_) != FALSE;
    closedFlag = true;
    // GetMessageW sleeps until a message arrives, so without this post the loop would not see the
    // flag until the guard timer fired.
    PostMessageW(frame_, WM_NULL, 0, 0);
  }

 private:
  HWND frame_;
};

TEST(FadeWorker, TheMainLoopEndsOnlyWhenTheFadeOutHasRunBelowZero) {
  ScopedWindow frame = makeFrame(WS_POPUP | WS_VISIBLE, WS_EX_LAYERED);
  ClosingMainForm form(frame.get());
  form.target = 30;
  // 3 ms per unit toward a target of 30.
  FadeWorker worker(form, {false, true, 3, 30});
  ASSERT_TRUE(worker.start());
  form.outRequested = true;  // the main form was closed
  const DWORD start = timeGetTime();
  // A thread timer with no window, so its WM_TIMER has a null hwnd and can be told apart from the
  // frame's messages.
  UINT_PTR guard = SetTimer(nullptr, 0, 10000, nullptr);  // ends a loop that is never woken
  MSG message;
  // The flag is checked before each wait, so a fade that finishes between messages ends the loop
  // at the next message.
  while (!form.closedFlag && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr) break;
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, guard);
  const DWORD took = timeGetTime() - start;
  ASSERT_TRUE(form.closedFlag);
  EXPECT_FALSE(form.visibleWhenClosed);
  EXPECT_FALSE(IsWindowVisible(frame.get()));
  // 31 units of 3 ms must pass before the alpha is below 0.
  EXPECT_GE(took, 85u);
  // The last alpha applied is the target, applied again after the fade ran below 0.
  EXPECT_EQ(form.lastAlpha, 30);
  worker.stop();
}

TEST(FadeWorker, StoppingOneWorkerStopsEveryFade) {
  ScopedWindow frameA = makeFrame(WS_POPUP, WS_EX_LAYERED);
  ScopedWindow frameB = makeFrame(WS_POPUP, WS_EX_LAYERED);
  LayeredFade a(frameA.get()), b(frameB.get());
  // Fades of about 4 minutes.
  FadeWorker workerA(a, {true, false, 1000, 255});
  FadeWorker workerB(b, {true, false, 1000, 255});
  ASSERT_TRUE(workerA.start());
  ASSERT_TRUE(workerB.start());
  // 50 ms is far too short for B's fade, so a wait that ends here would show B stopping early.
  EXPECT_FALSE(workerB.waitForEnd(50));
  workerA.stop();
  // Only A was stopped, yet B is expected to end as well, because the workers share a stop signal.
  EXPECT_TRUE(workerB.waitForEnd(5000));
  // While the event is open and signalled, a worker started now ends at once.
  LayeredFade c(frameA.get());
  FadeWorker workerC(c, {true, false, 1, 255});
  ASSERT_TRUE(workerC.start());
  EXPECT_TRUE(workerC.waitForEnd(5000));
  // C applied nothing: it saw the signal before its first step.
  EXPECT_EQ(c.applied, 0);
}

TEST(FadeWorker, StoppingServesTheMessagesTheWorkerSendsToThisThread) {
  ScopedWindow frame = makeFrame(WS_POPUP, WS_EX_LAYERED);
  ScopedWindow receiver = makeFrame(WS_POPUP);
  LayeredFade client(frame.get());
  // Each alpha now blocks the worker in SendMessageW until this thread serves the receiver.
  client.sendTo = receiver.get();  // as the host's opacity message would be
  FadeWorker worker(client, {true, false, 1, 255});
  ASSERT_TRUE(worker.start());
  // More than three alphas applied shows the worker is running and sending.
  ASSERT_TRUE(pumpUntil([&] { return client.applied > 3; }, 5000));
  const DWORD start = GetTickCount();
  // stop must serve the sent messages while it waits for the worker. A plain wait would leave the
  // worker blocked in SendMessageW, and stop would then never return.
  worker.stop();
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_FALSE(worker.running());
}

}  // namespace
}  // namespace nxr
