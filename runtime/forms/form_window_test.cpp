// Forms as real windows under the system: frames and hosts with the player control loaded from
// its bytes, real messages driven at them, and what reached the movie read back from the player's
// call log.
#include "forms/form_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/win.h"
#include "bridge/event_texts.h"
#include "bridge/module_registry.h"
#include "bridge/script_bridge.h"
#include "forms/form_list.h"
#include "forms/testing/form_window_fixture.h"
#include "forms/testing/test_form_context.h"
#include "interfaces/host_messages.h"
#include "interfaces/player_test_interface.h"
#include "moviehost/control_loader.h"
#include "moviehost/movie_host.h"
#include "support/files.h"
#include "support/folders.h"

namespace nxr {
namespace {

// Tests forms built as real windows: a test fills a FormRecord from record(), creates the form
// through the fixture's create(), then drives the frame, host or movie window with real window
// messages or with the form's own methods. What reached the movie is read back from the player's
// call log, either as movie variables compared with the texts the event helpers build, or as
// player calls kept by prefix, such as put_Movie or SetVariable. Most tests clear the log just
// before the step under test, so only what that step caused is compared. The FormList tests build
// whole projects and check ownership, indices and removal through the registry. This accessor lets
// free helpers outside the fixture, such as controlSaw, read the same filtered call log.
std::vector<std::u16string> FormWindowTestAccess::calls(HWND host,
                                                        std::vector<std::u16string> prefixes) {
  return FormWindowTest::playerCalls(host, std::move(prefixes));
}

// --- styles and geometry --------------------------------------------------------------------

TEST_F(FormWindowTest, FramesGetTheStylesAndSizesTheirRecordsAskFor) {
  // Percent sizes and centring are worked out from the screen size, so the table's pixel values
  // hold only on this display size.
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  if (screenWidth != 1280 || screenHeight != 1024) {
    GTEST_SKIP() << "the table is written for a 1280 x 1024 display, got " << screenWidth << " x "
                 << screenHeight;
  }
  // The first fields feed the record; style is the expected GWL_STYLE without WS_CLIPSIBLINGS,
  // exStyle keeps only the tool-window and layered bits, and the last four are the client size and
  // the outer top-left. Worked rows: centred pixels gives left (1280 - 300) / 2 = 490 and top
  // (1024 - 200) / 2 = 412; centred percent gives height 307 and top 512 - 153 = 359; percent
  // position lands just below whole numbers like the percent sizes, so 10 percent gives 127 and
  // 102. Unknown units give an empty client area at 0, 0.
  struct Case {
    const char* what;
    bool noCaption;
    int32_t frameStyle, sizeUnit, width, height;
    bool centered;
    int32_t positionUnit, x, y;
    uint32_t style, exStyle;
    int32_t clientWidth, clientHeight, left, top;
  } cases[] = {
      // 50 percent of 1280 lies just below 640, of 1024 just below 512.
      {"percent sizes", false, 1, 1, 50, 50, false, 0, 10, 20, 0x02CF0000, 0, 639, 511, 10, 20},
      {"centred pixels", false, 0, 0, 300, 200, true, 0, 0, 0, 0x02CB0000, 0, 300, 200, 490, 412},
      // 30 percent of 1280 is 383: centred at 640 - 191.
      {"centred percent", false, 0, 1, 30, 30, true, 0, 0, 0, 0x02CB0000, 0, 383, 307, 449, 359},
      {"unknown units", false, 0, 5, 300, 200, false, 9, 60, 70, 0x02CB0000, 0, 0, 0, 0, 0},
      {"percent position", false, 2, 0, 200, 100, false, 1, 10, 10, 0x02CB0000, 0x80, 200, 100, 127,
       102},
      {"noCaption dialog", true, 4, 0, 200, 100, false, 0, 30, 30, 0x82400000, 0, 200, 100, 30, 30},
      {"noCaption sizeablestandard", true, 1, 0, 200, 100, false, 0, 30, 30, 0x828C0000, 0, 200,
       100, 30, 30},
      {"noborder", false, 5, 0, 200, 100, false, 0, 30, 30, 0x82000000, 0, 200, 100, 30, 30},
  };
  // Each case builds, checks and tears down its own form, so the cases do not see one another's
  // windows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FormRecord r = record(u"styled");
    r.noCaption = c.noCaption;
    r.frameStyle = c.frameStyle;
    r.sizeUnit = c.sizeUnit;
    r.width = c.width;
    r.height = c.height;
    r.centered = c.centered;
    r.positionUnit = c.positionUnit;
    r.x = c.x;
    r.y = c.y;
    r.visibleAtStart = false;
    FormWindow* form = create(r);
    ASSERT_NE(form, nullptr);
    HWND frame = form->frame();
    wchar_t className[64] = {};
    GetClassNameW(frame, className, 64);
    EXPECT_STREQ(className, L"NXRBRIX3WINDOW");
    const uint32_t style = static_cast<uint32_t>(GetWindowLongW(frame, GWL_STYLE));
    const uint32_t exStyle = static_cast<uint32_t>(GetWindowLongW(frame, GWL_EXSTYLE));
    // WS_CLIPSIBLINGS is masked out so the table does not depend on whether that bit ends up set.
    EXPECT_EQ(style & ~static_cast<uint32_t>(WS_CLIPSIBLINGS), c.style) << std::hex << style;
    EXPECT_EQ(exStyle & (WS_EX_TOOLWINDOW | WS_EX_LAYERED), c.exStyle) << std::hex << exStyle;
    RECT client{}, outer{};
    GetClientRect(frame, &client);
    GetWindowRect(frame, &outer);
    EXPECT_EQ(outer.left, c.left);
    EXPECT_EQ(outer.top, c.top);
    if (c.clientWidth > 0) {  // an empty client area gets the system's smallest frame instead
      EXPECT_EQ(client.right, c.clientWidth);
      EXPECT_EQ(client.bottom, c.clientHeight);
      RECT expected{c.left, c.top, c.left + c.clientWidth, c.top + c.clientHeight};
      // The expected outer width comes from growing the expected client rectangle with the frame's
      // own styles, so the test holds for any border thickness the system uses.
      AdjustWindowRectEx(&expected, style, FALSE, exStyle);
      EXPECT_EQ(outer.right - outer.left, expected.right - expected.left);
    }
    // The host fills the client area.
    RECT host{};
    GetClientRect(form->host(), &host);
    EXPECT_EQ(host.right, client.right);
    EXPECT_EQ(host.bottom, client.bottom);
    // The title text comes from the record and does not change with the frame style.
    EXPECT_EQ(std::u16string(form->getTitleText(nullptr)), u"Form styled");
    // The case's form is destroyed, dropped from the fixture's list and unregistered at index 0,
    // so the next case can register its form at the same index.
    forms_.back()->destroy();
    forms_.pop_back();
    context_->registry.unregisterForm(0);
  }
}

TEST_F(FormWindowTest, KioskMainFormCoversTheScreenAsAPopup) {
  // Kiosk mode is set before creation, since the main form's frame is built from it once.
  context_->kiosk = true;
  FormRecord r = record(u"kiosk");
  r.frameStyle = 1;
  r.x = 5;
  r.y = 6;
  r.visibleAtStart = false;
  FormWindow* form = create(r);
  ASSERT_NE(form, nullptr);
  HWND frame = form->frame();
  // 0x92000000 is WS_POPUP, WS_VISIBLE and WS_CLIPCHILDREN: the kiosk frame is a visible popup
  // even though the record asks for a hidden start.
  EXPECT_EQ(static_cast<uint32_t>(GetWindowLongW(frame, GWL_STYLE)) & ~WS_CLIPSIBLINGS,
            0x92000000u);
  EXPECT_EQ(GetWindowLongW(frame, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_LAYERED), 0);
  RECT outer{};
  GetWindowRect(frame, &outer);
  // The record's x and y still place the frame, while its size is the whole screen.
  EXPECT_EQ(outer.left, 5);
  EXPECT_EQ(outer.top, 6);
  EXPECT_EQ(outer.right - outer.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(outer.bottom - outer.top, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(context_->splashes, 1) << "the main form shows the splash before its frame";
}

TEST_F(FormWindowTest, TransparentFormsPutALayeredHostOverAnInvisibleFrame) {
  // Layered windows need support from the display, so the test is skipped without it.
  if (!isLayeredRenderingSupported()) GTEST_SKIP() << "no layered rendering on this display";
  FormRecord r = record(u"glass", u"form_v10.swf");
  r.windowKind = kWindowKindTransparent;
  r.visibleAtStart = false;
  r.alpha = 300;  // clamped to 255
  FormWindow* form = create(r);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->transparentMode);
  HWND frame = form->frame(), host = form->host();
  EXPECT_TRUE(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(GetWindowLongW(host, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(GetWindowLongW(host, GWL_STYLE) & WS_POPUP);
  // The host is an owned popup rather than a child, since only a top-level window can be layered
  // on its own, and it is the window the movie plays in.
  EXPECT_EQ(GetWindow(host, GW_OWNER), frame);
  EXPECT_EQ(form->movieWindow(), host);
  EXPECT_FALSE(IsWindowVisible(host));
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(frame, nullptr, &alpha, &flags));
  // The frame keeps alpha 0 while the form's alpha reports the clamped 255 of the host.
  EXPECT_EQ(alpha, 0) << "the frame itself is fully transparent";
  EXPECT_EQ(form->getAlpha(), 255) << "the host's opacity";
  RECT hostRect{};
  GetWindowRect(host, &hostRect);
  EXPECT_EQ(hostRect.left, 40);
  // The host's outer rectangle matches the frame's client area.
  EXPECT_EQ(hostRect.right - hostRect.left, 320);
  // Moving the frame takes the host along.
  clearCalls(host);
  // The host's position is read right after the move with no message pumping, so the host follows
  // within the frame's own move handling.
  SetWindowPos(frame, nullptr, 100, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(host, &hostRect);
  EXPECT_EQ(hostRect.left, 100);
  EXPECT_EQ(hostRect.top, 90);
}

// --- movies ---------------------------------------------------------------------------------

TEST_F(FormWindowTest, OlderMoviesPlayThroughMarkedBridgeCopiesInTheWorkFolder) {
  // Two older movies, version 6 and version 8, both take the bridge path.
  FormRecord old = record(u"first", u"form_v6.swf");
  FormRecord newer = record(u"second", u"form_v8.swf");
  old.backgroundColour = newer.backgroundColour = 0x336699;  // 0xRRGGBB, passed on unchanged
  FormWindow* first = create(old);
  FormWindow* second = create(newer);
  ASSERT_TRUE(first && second);
  // Older forms get numbered file pairs in the work folder in creation order, starting at 1.
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const std::u16string number = toDecimal(n);
    auto data = readWholeFile(workFolder_ + u"\\~swd" + number + u".dat");
    auto bridge = readWholeFile(workFolder_ + u"\\~swd" + number + u".swf");
    ASSERT_TRUE(data && bridge);
    ASSERT_GT(data->size(), 8u);
    // The version byte is 8 even for the version 6 movie.
    EXPECT_EQ((*data)[3], 8) << "stored as version 8";
    const std::string bridgeText(bridge->begin(), bridge->end());
    // The bridge copy carries a six-digit marker that starts at 000000, while the file numbers
    // start at 1, and the text "!}id}!" no longer appears in it.
    EXPECT_NE(bridgeText.find(n == 1 ? "000000" : "000001"), std::string::npos);
    EXPECT_EQ(bridgeText.find("!}id}!"), std::string::npos);
  }
  // The control plays the marked bridge copy from the work folder.
  for (FormWindow* form : {first, second}) {
    // The movie info is read only after the movie has loaded, so the ready state reaches 4.
    waitForMovie(form->host());
    ComPtr<IPlayerTest> test = playerOf(form->host());
    ASSERT_TRUE(test);
    player::PlayerMovieInfo info{};
    test->GetMovieInfo(&info);
    EXPECT_EQ(info.readyState, 4);
    EXPECT_EQ(info.swfVersion, 8);
    // The colour reported here is the loaded bridge movie's own, not the record's.
    EXPECT_EQ(info.backgroundColor, 0x204060)
        << "the stand-in's own colour: " << std::hex << info.backgroundColor;
  }
  // Only calls starting with these prefixes are kept, in the order they were made.
  const auto calls =
      playerCalls(second->host(), {u"put_Movie(", u"put_Scale(", u"put_BackgroundColor("});
  const std::vector<std::u16string> expected = {u"put_Movie(" + workFolder_ + u"\\~swd2.swf)",
                                                u"put_Scale(ExactFit)",
                                                u"put_BackgroundColor(3368601)"};
  EXPECT_EQ(calls, expected);
}

TEST_F(FormWindowTest, ABridgeMovieWithoutTheMarkerFailsOlderForms) {
  // Swapping in a bridge without the marker makes every older movie fail while newer ones still
  // load.
  context_->bridgeBytes = programFile(u"bridge_nomarker.swf");
  EXPECT_EQ(create(record(u"old", u"form_v8.swf"), false), nullptr);
  // A newer movie does not need the bridge movie.
  EXPECT_NE(create(record(u"new", u"form_v10.swf")), nullptr);
}

TEST_F(FormWindowTest, NewerMoviesComeFromMemoryAndNeverTouchTheWorkFolder) {
  FormRecord r = record(u"as3", u"form_v10.swf");
  r.fixedStage = true;
  r.keepAspect = true;
  r.stageWidth = 100;
  r.stageHeight = 80;
  FormWindow* form = create(r);
  ASSERT_NE(form, nullptr);
  std::vector<std::u16string> names;
  // An empty work folder shows that no copy of the movie or bridge was written.
  findFiles(workFolder_ + u"\\*", names);
  // On failure the first name found is printed.
  EXPECT_TRUE(names.empty()) << narrow(names.empty() ? u"" : names[0]);
  ComPtr<IPlayerTest> test = playerOf(form->host());
  ASSERT_TRUE(test);
  player::PlayerMovieInfo info{};
  test->GetMovieInfo(&info);
  EXPECT_EQ(info.swfVersion, 10);
  // The fixed stage does not force "NoScale" on this path.
  EXPECT_EQ(playerCalls(form->host(), {u"put_Scale("}),
            std::vector<std::u16string>{u"put_Scale(ShowAll)"});
  // The host keeps the stage size, centred in the client area.
  RECT host{};
  // The host keeps the stage size instead of filling the client area.
  GetWindowRect(form->host(), &host);
  POINT origin{host.left, host.top};
  ScreenToClient(form->frame(), &origin);
  EXPECT_EQ(host.right - host.left, 100);
  // With a 320 x 240 client area the 100 x 80 stage starts at (320 - 100) / 2 = 110 and (240 - 80)
  // / 2 = 80.
  EXPECT_EQ(origin.x, 320 / 2 - 50);
  EXPECT_EQ(origin.y, 240 / 2 - 40);
}

// --- events ---------------------------------------------------------------------------------

TEST_F(FormWindowTest, SizeChangesRaiseRestoreAndResizeWithTheNewSizes) {
  FormWindow* form = create(record(u"sized"));
  ASSERT_NE(form, nullptr);
  clearCalls(form->host());
  SetWindowPos(form->frame(), nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // sizesOf reads the frame's current sizes, the same values the events are expected to carry.
  const FormSize size = sizesOf(form->frame());
  EXPECT_EQ(size.width, 400);
  // A size change raises the form's restore, the application's restore and then the form's resize,
  // in that order.
  EXPECT_EQ(movieVariables(form->host()),
            variablesOf({formRestoreEvent(u"sized", size), appRestoreEvent(),
                         formResizeEvent(u"sized", size)}));
  RECT host{};
  GetClientRect(form->host(), &host);
  EXPECT_EQ(host.right, size.clientWidth);
}

TEST_F(FormWindowTest, AnExactMaximizeCommandRaisesTheMaximizeEventOnceMore) {
  // The first form created is the main form, so the two forms under test are secondary forms.
  create(record(u"main"));
  FormWindow* exact = create(record(u"exact"));
  FormWindow* other = create(record(u"other"));
  ASSERT_TRUE(exact && other);
  // The log is cleared, the command is sent, posted follow-ups are pumped, and only maximize
  // events naming this form are kept, matched on the event name and form name with the separator
  // the event texts use.
  auto maximizeEvents = [](FormWindow* form, WPARAM command) {
    clearCalls(form->host());
    SendMessageW(form->frame(), WM_SYSCOMMAND, command, 0);
    pumpMessages();
    const std::u16string prefix = u"onFormMaximize!}}v{}!" + form->name + u"!}}v{}!";
    std::vector<std::u16string> found;
    for (const auto& value : movieVariables(form->host())) {
      if (value.starts_with(prefix)) found.push_back(value);
    }
    return found;
  };
  const auto fromExact = maximizeEvents(exact, SC_MAXIMIZE);
  // Adding 2 keeps the command a maximize for the system but no longer equal to SC_MAXIMIZE, so
  // only the size change raises the event.
  const auto fromOther = maximizeEvents(other, SC_MAXIMIZE | 2);
  ASSERT_GE(fromOther.size(), 1u) << "the size change raises it";
  EXPECT_EQ(fromExact.size(), fromOther.size() + 1) << "the exact command raises it once more";
  EXPECT_EQ(std::u16string(exact->getWindowState(nullptr)), u"max");
  EXPECT_EQ(std::u16string(other->getWindowState(nullptr)), u"max");
}

TEST_F(FormWindowTest, MinimizeCommandsGoToTheApplication) {
  FormWindow* form = create(record(u"main"));
  ASSERT_NE(form, nullptr);
  SendMessageW(form->frame(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  SendMessageW(form->frame(), WM_SYSCOMMAND, SC_MINIMIZE | 1, 0);  // not exactly SC_MINIMIZE
  pumpMessages();
  // Only the exact SC_MINIMIZE reaches the context, as one request for index 0.
  EXPECT_EQ(context_->minimizeRequests, std::vector<int32_t>{0});
  clearCalls(form->host());
  form->minimize();
  const auto values = movieVariables(form->host());
  const FormSize size = sizesOf(form->frame());
  const auto minimize = variablesOf({formMinimizeEvent(u"main", size), appMinimizeEvent()});
  // Each event gives two variables, so the form's and the application's minimize events take the
  // last four.
  ASSERT_GE(values.size(), 4u);
  EXPECT_EQ(std::vector<std::u16string>(values.end() - 4, values.end()), minimize);
}

TEST_F(FormWindowTest, FocusActivationAndEdgeHits) {
  FormWindow* form = create(record(u"edge"));
  ASSERT_NE(form, nullptr);
  clearCalls(form->host());
  SendMessageW(form->frame(), WM_SETFOCUS, 0, 0);
  // Focus moving to the form's own host raises no focus-lost event; only the later loss with no
  // new focus window does.
  SendMessageW(form->frame(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(form->host()), 0);
  SendMessageW(form->frame(), WM_KILLFOCUS, 0, 0);
  SendMessageW(form->frame(), WM_ACTIVATEAPP, 1, 0);
  SendMessageW(form->frame(), WM_ACTIVATEAPP, 2, 0);
  EXPECT_EQ(movieVariables(form->host()),
            variablesOf({focusChangedEvent(u"edge", true), focusChangedEvent(u"edge", false),
                         appChangeFocusEvent(true), appChangeFocusEvent(false)}));

  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  // Move 0 puts the frame exactly on the work area's left edge and move 1 one pixel past it; both
  // count as a left-edge hit, while the top edge, 50 pixels away, is not hit.
  for (int move = 0; move < 2; ++move) {
    clearCalls(form->host());
    SetWindowPos(form->frame(), nullptr, area.left - move, area.top + 50, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const auto values = movieVariables(form->host());
    const auto left = variablesOf(edgeHitEvent(ScreenEdge::left));
    EXPECT_NE(std::find(values.begin(), values.end(), left[0]), values.end()) << "move " << move;
    EXPECT_NE(std::find(values.begin(), values.end(), left[1]), values.end()) << "move " << move;
    const auto top = variablesOf(edgeHitEvent(ScreenEdge::top));
    EXPECT_EQ(std::find(values.begin(), values.end(), top[0]), values.end());
  }
}

// A drop handle as the shell makes it: DROPFILES and a double-terminated wide list.
HGLOBAL dropHandle(const std::vector<std::wstring>& paths) {
  // The count starts at 1 for the extra terminator that ends the list.
  size_t characters = 1;
  for (const auto& path : paths) characters += path.size() + 1;
  // GHND gives movable, zero-filled memory, as DragQueryFileW expects to find it.
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + characters * sizeof(wchar_t));
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  // The file list starts right after the header, and fWide marks it as UTF-16.
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  auto* list = reinterpret_cast<wchar_t*>(files + 1);
  for (const auto& path : paths) {
    std::memcpy(list, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    list += path.size() + 1;
  }
  *list = 0;
  GlobalUnlock(memory);
  return memory;
}

TEST_F(FormWindowTest, DroppedFilesReachTheMovieAsOneArgumentAndAList) {
  FormWindow* form = create(record(u"drop"));
  ASSERT_NE(form, nullptr);
  // Drops arrive only once enabled, which sets WS_EX_ACCEPTFILES on the frame.
  form->enableDragDrop();
  EXPECT_TRUE(GetWindowLongW(form->frame(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  clearCalls(form->host());
  SendMessageW(form->frame(), WM_DROPFILES,
               reinterpret_cast<WPARAM>(dropHandle({L"C:\\a.txt", L"C:\\b c.txt"})), 0);
  // The first variable joins the paths with '|' in one argument; the dispatched event carries them
  // as a JSON array with doubled backslashes.
  const std::vector<std::u16string> expected = {
      u"onDragDrop!}}v{}!C:\\a.txt|C:\\b c.txt",
      u"nxr.__dispatchEvent!}}v{}!DragDrop!}}v{}!Application!}}v{}!!}}v{}!"
      u"files<{z}>[\"C:\\\\a.txt\",\"C:\\\\b c.txt\"]"};
  EXPECT_EQ(movieVariables(form->host()), expected);

  // A path longer than any fixed buffer arrives whole.
  const std::wstring longPath = L"C:\\" + std::wstring(1500, L'x') + L".txt";
  clearCalls(form->host());
  SendMessageW(form->frame(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropHandle({longPath})), 0);
  const auto values = movieVariables(form->host());
  // The long path still gives exactly the two variables, and the first carries the whole path.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], u"onDragDrop!}}v{}!" + fromWide(longPath.c_str()));
}

TEST_F(FormWindowTest, EscapeAndAltF4FollowTheFormsSwitches) {
  FormRecord mainRecord = record(u"main");
  mainRecord.escapeCloses = true;
  FormWindow* main = create(mainRecord);
  FormRecord quiet = record(u"quiet");
  quiet.altF4Closes = false;
  FormWindow* second = create(quiet);
  FormRecord escaping = record(u"escaping");
  escaping.escapeCloses = true;
  escaping.visibleAtStart = true;
  FormWindow* third = create(escaping);
  ASSERT_TRUE(main && second && third);

  // Without exit handler and without altF4Closes, Alt+F4 does nothing at all.
  clearCalls(second->host());
  // The key is handled and returns 0, so the system raises no close either.
  EXPECT_EQ(SendMessageW(second->frame(), WM_SYSKEYDOWN, VK_F4, 0), 0);
  EXPECT_NE(second->host(), nullptr) << "not closed";
  EXPECT_TRUE(movieVariables(second->host()).empty());

  // With the exit handler, only the exit-request event.
  second->enableExitHandler();
  // With the handler, Alt+F4 raises only the application's exit event and the form stays open.
  SendMessageW(second->frame(), WM_SYSKEYDOWN, VK_F4, 0);
  EXPECT_EQ(movieVariables(second->host()), variablesOf(appExitEvent()));
  EXPECT_NE(second->host(), nullptr) << "not closed";

  // With altF4Closes and no handler, the form closes.
  third->enableExitHandler();
  // A form with default switches and no handler closes on Alt+F4, which clears its host.
  FormWindow* closing = create(record(u"closing"));
  ASSERT_NE(closing, nullptr);
  SendMessageW(closing->frame(), WM_SYSKEYDOWN, VK_F4, 0);
  EXPECT_EQ(closing->host(), nullptr);

  // Esc hides a form that asks for it; the main form closes and reports it.
  ASSERT_TRUE(IsWindowVisible(third->frame()));
  // Esc hides a secondary form that asks for it but keeps its windows.
  SendMessageW(third->frame(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsWindowVisible(third->frame()));
  EXPECT_NE(third->host(), nullptr) << "dismissed, not closed";
  // On the main form Esc closes it, sets closedFlag and tells the context once.
  SendMessageW(main->frame(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(main->closedFlag);
  EXPECT_EQ(context_->mainClosed, 1);
}

TEST_F(FormWindowTest, CloseBoxWithExitHandlerOnlyRaisesEvents) {
  FormWindow* main = create(record(u"main"));
  FormWindow* second = create(record(u"second"));
  ASSERT_TRUE(main && second);
  main->enableExitHandler();
  second->enableExitHandler();
  clearCalls(main->host());
  clearCalls(second->host());
  // Both forms have exit handlers, so closing raises events and stops the movie instead of
  // closing.
  SendMessageW(main->frame(), WM_CLOSE, 0, 0);
  SendMessageW(second->frame(), WM_CLOSE, 0, 0);
  // Only the main form also raises the application's exit event, before its close event.
  EXPECT_EQ(movieVariables(main->host()), variablesOf({appExitEvent(), formCloseEvent()}));
  EXPECT_EQ(movieVariables(second->host()), variablesOf(formCloseEvent()));
  EXPECT_EQ(playerCalls(second->host(), {u"Stop("}), std::vector<std::u16string>{u"Stop()"});
  EXPECT_FALSE(main->closedFlag);
  EXPECT_EQ(context_->mainClosed, 0);

  // Without the handler, a close request only hides another form.
  FormWindow* plain = create(record(u"plain"));
  ASSERT_NE(plain, nullptr);
  // A close request on a secondary form without a handler only hides it; close() is what destroys
  // it and unregisters it.
  SendMessageW(plain->frame(), WM_CLOSE, 0, 0);
  EXPECT_NE(plain->host(), nullptr) << "dismissed only";
  EXPECT_NE(context_->registry.findForm(plain->getIndex()), nullptr);
  plain->close();
  EXPECT_EQ(plain->host(), nullptr);
  EXPECT_EQ(context_->registry.findForm(plain->getIndex()), nullptr);
}

TEST_F(FormWindowTest, SizeLimitsAnswerALargerWidthWithAMove) {
  FormWindow* form = create(record(u"limited"));
  ASSERT_NE(form, nullptr);
  // With these limits a width of 1000 ends at 800.
  form->setSizeLimits(u"800", u"600", u"400", u"300");
  clearCalls(form->host());
  form->setWidth(u"1000");
  pumpMessages();
  EXPECT_EQ(form->getWidth(), 800);
  const auto values = movieVariables(form->host());
  const std::u16string resize = u"onFormResize!}}v{}!";
  std::vector<std::u16string> resizes;
  for (const auto& v : values) {
    if (v.starts_with(resize)) resizes.push_back(v);
  }
  // The capped request raises exactly one resize, carrying the final sizes.
  ASSERT_EQ(resizes.size(), 1u);
  EXPECT_EQ(resizes[0], variablesOf(formResizeEvent(u"limited", sizesOf(form->frame())))[0]);
  EXPECT_EQ(sizesOf(form->frame()).width, 800);
}

TEST_F(FormWindowTest, AModalRunSwallowsAQuitMessageAndEndsWhenTheFormHides) {
  create(record(u"main"));
  FormWindow* dialog = create(record(u"dialog"));
  ASSERT_NE(dialog, nullptr);
  // A result left over from an earlier run must not come back from this one.
  context_->modal = u"left over";
  // WM_QUIT is queued before the run starts; the run must consume it and not post it again.
  PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 7, 0);
  // The queued close hides the dialog, which is what ends the modal run.
  PostMessageW(dialog->frame(), WM_CLOSE, 0, 0);
  int32_t length = -1;
  const char16_t* result = dialog->runModal(&length);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(std::u16string(result), u"");
  EXPECT_FALSE(IsWindowVisible(dialog->frame()));
  MSG message;
  // No quit message is left in the queue after the run.
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(FormWindowTest, An3MovieThatReportedReadyGetsEventsAsExternalInterfaceCalls) {
  FormWindow* form = create(record(u"as3", u"form_v10.swf"));
  ASSERT_NE(form, nullptr);
  ComPtr<IPlayerTest> test = playerOf(form->host());
  ASSERT_TRUE(test);
  BSTR reply = nullptr;
  // The movie's ready call is raised through the control's test hook, with the form's marker
  // 000000 as the first argument.
  BSTR request = SysAllocString(
      L"<invoke name=\"nxr.flash9ready\" returntype=\"xml\"><arguments><string>000000</string>"
      L"<string></string></arguments></invoke>");
  ASSERT_EQ(test->RaiseFlashCall(request, &reply), S_OK);
  // The call sets scriptReady, and the reply comes back as a single string element.
  EXPECT_TRUE(form->scriptReady);
  const std::u16string replyText = fromWide(reply, SysStringLen(reply));
  EXPECT_TRUE(replyText.starts_with(u"<string>") && replyText.ends_with(u"</string>"))
      << narrow(replyText);
  SysFreeString(request);
  SysFreeString(reply);

  clearCalls(form->host());
  SendMessageW(form->frame(), WM_SETFOCUS, 0, 0);
  const FormEvent focus = focusChangedEvent(u"as3", true);
  // Once the movie is ready, only the event's first variable is still set; the dispatched part
  // goes through CallFunction.
  EXPECT_EQ(movieVariables(form->host()), std::vector<std::u16string>{variablesOf(focus)[0]});
  const auto calls = playerCalls(form->host(), {u"CallFunction("});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], u"CallFunction(" +
                          as3EventRequest(focus.dispatched.function,
                                          joinedCallArguments(focus.dispatched.argumentText,
                                                              focus.dispatched.delimiter)) +
                          u")");
}

TEST_F(FormWindowTest, TitlesStylesAndVisibility) {
  FormWindow* form = create(record(u"titled"));
  ASSERT_NE(form, nullptr);
  form->setTitle(u"Changed");
  // setTitle changes what getTitle returns, while getTitleText keeps the record's text.
  EXPECT_EQ(std::u16string(form->getTitleText(nullptr)), u"Form titled");
  EXPECT_EQ(std::u16string(form->getTitle(nullptr)), u"Changed");
  const std::u16string longTitle(3000, u'T');
  form->setTitle(longTitle.c_str());
  int32_t length = 0;
  form->getTitle(&length);
  // The length out-parameter gives the whole length of the title.
  EXPECT_EQ(length, 3000) << "a title longer than any fixed buffer comes back whole";

  HWND frame = form->frame();
  // The frame is made topmost first, so the transparent style shows that it drops topmost and
  // leaves GWL_STYLE as it was.
  SetWindowPos(frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  const LONG before = GetWindowLongW(frame, GWL_STYLE);
  form->setStyle(u"transparent");
  EXPECT_EQ(GetWindowLongW(frame, GWL_STYLE), before);
  EXPECT_FALSE(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_TOPMOST);
  form->setStyle(u"noborder");
  EXPECT_FALSE(GetWindowLongW(frame, GWL_STYLE) & WS_BORDER);
  EXPECT_TRUE(GetWindowLongW(frame, GWL_STYLE) & WS_DLGFRAME);
  form->setStyle(u"sizeabletool");
  EXPECT_EQ(GetWindowLongW(frame, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(GetWindowLongW(frame, GWL_STYLE) & WS_THICKFRAME);
  EXPECT_TRUE(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

  // showTitleBar reads text: "false" hides the caption and "yes" shows it again.
  form->showTitleBar(u"false");
  EXPECT_EQ(GetWindowLongW(frame, GWL_STYLE) & WS_CAPTION, 0);
  form->showTitleBar(u"yes");
  EXPECT_EQ(GetWindowLongW(frame, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
  form->showMaxButton(false);
  EXPECT_FALSE(GetWindowLongW(frame, GWL_STYLE) & WS_MAXIMIZEBOX);

  // The visibility text is matched by case: "False" leaves the form shown and only "false" hides
  // it.
  form->setVisible(u"False");
  EXPECT_TRUE(form->isVisible());
  form->setVisible(u"false");
  EXPECT_FALSE(form->isVisible());
  // Once hidden the form also reports isCreated as false.
  EXPECT_FALSE(form->isCreated());
  EXPECT_EQ(form->getAlpha(), 255);
}

TEST_F(FormWindowTest, ModuleCallsReachTheMovie) {
  FormWindow* form = create(record(u"calls"));
  ASSERT_NE(form, nullptr);
  clearCalls(form->host());
  // The argument text is split on the given delimiter and rejoined with the event separator into
  // nxr.__callFunction.
  form->callMovieFunction(u"show", u"a,b", u",");
  // With ';' as delimiter, "a,b" holds no delimiter and stays one argument.
  form->callMovieFunction2(u"show", u"a,b", u";");
  form->setVariable(u"score", u"12");
  form->gotoLabel(u"end");
  // " 3x" reaches the control as frame 3, so leading spaces and trailing characters are dropped.
  form->gotoFrame(u" 3x");
  EXPECT_EQ(playerCalls(form->host(), {u"SetVariable(", u"TGotoLabel(", u"GotoFrame("}),
            (std::vector<std::u16string>{u"SetVariable(nxr.__callFunction,show!}}v{}!a!}}v{}!b)",
                                         u"SetVariable(nxr.__callFunction,show!}}v{}!a,b)",
                                         u"SetVariable(score,12)", u"TGotoLabel(/,end)",
                                         u"GotoFrame(3)"}));
  EXPECT_EQ(std::u16string(form->getVariable(u"score", nullptr)), u"12");
  // A variable the movie does not have comes back as an empty string.
  EXPECT_EQ(std::u16string(form->getVariable(u"missing", nullptr)), u"");
}

TEST_F(FormWindowTest, BorderDragsRaiseARepositionForEverySizingStep) {
  FormWindow* form = create(record(u"moved"));
  ASSERT_NE(form, nullptr);
  SetWindowPos(form->frame(), nullptr, 123, 77, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  clearCalls(form->host());
  RECT sizing{123, 77, 500, 400};
  // Each sizing step raises a reposition with the frame's position, two variables per step, so two
  // steps give four.
  SendMessageW(form->frame(), WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&sizing));
  SendMessageW(form->frame(), WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&sizing));
  const auto reposition = variablesOf(formRepositionEvent(u"moved", 123, 77));
  EXPECT_EQ(
      movieVariables(form->host()),
      (std::vector<std::u16string>{reposition[0], reposition[1], reposition[0], reposition[1]}));
  EXPECT_EQ(reposition[0], u"onFormReposition!}}v{}!moved!}}v{}!123!}}v{}!77");
}

TEST_F(FormWindowTest, PositionSizeShakeAndStatusBar) {
  FormWindow* form = create(record(u"geometry"));
  ASSERT_NE(form, nullptr);
  form->setX(u"200");
  // Negative positions are kept as given.
  form->setY(u"-30");
  form->setHeight(u"300");
  EXPECT_EQ(form->getX(), 200);
  EXPECT_EQ(form->getY(), -30);
  EXPECT_EQ(form->getHeight(), 300);
  const int32_t width = form->getWidth();
  // Shaking ends with the frame back at its position and width; a negative count leaves the
  // position alone as well.
  form->shake(u"3");
  EXPECT_EQ(form->getX(), 200);
  EXPECT_EQ(form->getY(), -30);
  EXPECT_EQ(form->getWidth(), width);
  form->shake(u"-2");
  EXPECT_EQ(form->getX(), 200);

  form->setStatusText(u"before");  // no status bar yet: nothing happens
  form->showStatusBar();
  // The status bar is a child with control id 100.
  HWND bar = GetDlgItem(form->frame(), 100);
  ASSERT_NE(bar, nullptr);
  wchar_t className[64] = {};
  GetClassNameW(bar, className, 64);
  EXPECT_STREQ(className, L"msctls_statusbar32");
  form->setStatusText(u"Ready");
  wchar_t text[32] = {};
  SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"Ready");
  // A second call finds the existing bar instead of making another.
  form->showStatusBar();
  EXPECT_EQ(GetDlgItem(form->frame(), 100), bar) << "made once";

  form->setAppTrayMode(u"variable");
  // The tray mode is kept in the context and read back through the form.
  EXPECT_EQ(context_->trayMode, u"variable");
  EXPECT_EQ(std::u16string(form->getAppTrayMode(nullptr)), u"variable");
  form->setMenuClickMode(u"frame");
  // The menu click mode is kept on the form as mainMenuClickMode.
  EXPECT_EQ(form->mainMenuClickMode, u"frame");
}

// --- the movie window ---------------------------------------------------------------------

// Whether the control's host passed the message on to the windowless control.
bool controlSaw(HWND host, UINT message) {
  // The trailing comma stops WM_LBUTTONDOWN, 513, from also matching a message such as 5130.
  const std::u16string prefix = u"WindowMessage(" + toDecimal(message) + u",";
  for (const auto& call : FormWindowTestAccess::calls(host, {u"WindowMessage("})) {
    if (call.starts_with(prefix)) return true;
  }
  return false;
}

TEST_F(FormWindowTest, ButtonModesSendIgnoreAndDrag) {
  FormRecord r = record(u"buttons");
  // Mode 0 sends the button to the control, 1 ignores it and 2 drags the form.
  r.leftButtonMode = 1;    // ignore
  r.middleButtonMode = 0;  // send
  r.rightButtonMode = 2;   // drag
  FormWindow* form = create(r);
  ASSERT_NE(form, nullptr);
  HWND movie = form->movieWindow();
  ASSERT_NE(movie, nullptr);
  clearCalls(form->host());
  SendMessageW(movie, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(160, 120));
  SendMessageW(movie, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(160, 120));
  EXPECT_FALSE(controlSaw(form->host(), WM_LBUTTONDOWN)) << "ignored";
  EXPECT_TRUE(controlSaw(form->host(), WM_MBUTTONDOWN)) << "sent";

  const RECT before = [&] {
    RECT rect{};
    GetWindowRect(form->frame(), &rect);
    return rect;
  }();
  // A right press at 10,10 and a move to 30,25 shift the frame by 20 and 15 and keep its size.
  SendMessageW(movie, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
  SendMessageW(movie, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(30, 25));
  RECT after{};
  GetWindowRect(form->frame(), &after);
  EXPECT_EQ(after.left - before.left, 20);
  EXPECT_EQ(after.top - before.top, 15);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  SendMessageW(movie, WM_RBUTTONUP, 0, MAKELPARAM(30, 25));
  // Presses in drag mode are handled by the form and never reach the control.
  EXPECT_FALSE(controlSaw(form->host(), WM_RBUTTONDOWN)) << "drag presses are the form's";
  // After the release, moves no longer drag.
  SendMessageW(movie, WM_MOUSEMOVE, 0, MAKELPARAM(60, 60));
  RECT still{};
  GetWindowRect(form->frame(), &still);
  EXPECT_EQ(still.left, after.left);
}

TEST_F(FormWindowTest, EnableDragLetsALeftPressInSendModeMoveTheForm) {
  FormWindow* form = create(record(u"dragged"));
  ASSERT_NE(form, nullptr);
  HWND movie = form->movieWindow();
  RECT before{};
  GetWindowRect(form->frame(), &before);
  // In send mode the left button drags only while dragging is enabled.
  form->enableDrag();
  SendMessageW(movie, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 40));
  // The capture keeps moves coming while the frame moves under the pointer, and the release ends
  // it.
  EXPECT_EQ(GetCapture(), movie) << "moves keep coming while the frame moves under the pointer";
  SendMessageW(movie, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(45, 60));
  SendMessageW(movie, WM_LBUTTONUP, 0, MAKELPARAM(45, 60));
  EXPECT_NE(GetCapture(), movie);
  RECT after{};
  GetWindowRect(form->frame(), &after);
  EXPECT_EQ(after.left - before.left, -5);
  // The frame moves by the move's offset from the press: 45 - 50 = -5 and 60 - 40 = 20.
  EXPECT_EQ(after.top - before.top, 20);
  form->disableDrag();
  // After disableDrag the same press and move leave the frame where it was.
  SendMessageW(movie, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 40));
  SendMessageW(movie, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, 70));
  SendMessageW(movie, WM_LBUTTONUP, 0, MAKELPARAM(70, 70));
  RECT same{};
  GetWindowRect(form->frame(), &same);
  EXPECT_EQ(same.left, after.left);
}

TEST_F(FormWindowTest, ScreensaverInputEndsTheRunAsTheFormIsSwitched) {
  // Screensaver mode must be set before creation for input to end the run.
  context_->screensaver = true;
  FormWindow* form = create(record(u"saver"));
  ASSERT_NE(form, nullptr);
  HWND movie = form->movieWindow();
  // The first position only marks where the pointer rests.
  SendMessageW(movie, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  // The first move only records where the pointer rests, and a move to the same point is not
  // movement.
  SendMessageW(movie, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(context_->screensaverEnds, 0);
  // A move of one pixel already ends the run, counted in screensaverEnds.
  SendMessageW(movie, WM_MOUSEMOVE, 0, MAKELPARAM(11, 10));
  EXPECT_EQ(context_->screensaverEnds, 1);
  // Keys end it only when switched on; mouse moves only while switched on.
  SendMessageW(movie, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(context_->screensaverEnds, 1);
  // With keys on and mouse moves off, a move ends nothing and a key press ends the run.
  form->setKeyPressExits(true);
  form->setMouseMoveExits(false);
  SendMessageW(movie, WM_MOUSEMOVE, 0, MAKELPARAM(40, 40));
  EXPECT_EQ(context_->screensaverEnds, 1);
  SendMessageW(movie, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(context_->screensaverEnds, 2);
}

TEST_F(FormWindowTest, TheMovieWindowIsTheControlsWindowInsideTheHost) {
  context_->screensaver = true;
  FormWindow* form = create(record(u"saver"));
  ASSERT_NE(form, nullptr);
  HWND movie = form->movieWindow();
  ASSERT_NE(movie, nullptr);
  // The movie window is either the host itself or a window inside it.
  EXPECT_TRUE(movie == form->host() || IsChild(form->host(), movie));
  // Input posted to it, as the system delivers input, passes the movie-window procedure.
  PostMessageW(movie, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  PostMessageW(movie, WM_MOUSEMOVE, 0, MAKELPARAM(30, 12));
  pumpMessages();
  EXPECT_EQ(context_->screensaverEnds, 1);
}

TEST_F(FormWindowTest, OutsideScreensaverModeInputEndsNothing) {
  FormWindow* form = create(record(u"plain"));
  ASSERT_NE(form, nullptr);
  // Outside screensaver mode these switches have no effect, so neither moves nor keys end
  // anything.
  form->setKeyPressExits(true);
  SendMessageW(form->movieWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  SendMessageW(form->movieWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(90, 10));
  SendMessageW(form->movieWindow(), WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(context_->screensaverEnds, 0);
}

// --- the form list ------------------------------------------------------------------------

TEST_F(FormWindowTest, ProjectFormsAreOwnedByTheOwnerWindowAndTheMainForm) {
  ProjectData project;
  // Without taskbar buttons the forms hang under a hidden tool window that owns the main form.
  project.taskbarButtons = false;
  project.forms = {record(u"main"), record(u"second"), record(u"third")};
  FormList list(*context_);
  ASSERT_TRUE(list.createProjectForms(project, workFolder_));
  HWND owner = list.ownerWindow();
  ASSERT_NE(owner, nullptr);
  EXPECT_FALSE(IsWindowVisible(owner));
  EXPECT_TRUE(GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  ASSERT_EQ(list.forms().size(), 3u);
  EXPECT_EQ(list.mainForm(), list.forms()[0]);
  HWND main = static_cast<HWND>(list.forms()[0]->getWindow());
  EXPECT_EQ(GetWindow(main, GW_OWNER), owner);
  // Later forms get indices 1 and 2 and are owned by the main form instead of the hidden window.
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(list.forms()[i]->getIndex(), static_cast<int32_t>(i));
    EXPECT_EQ(GetWindow(static_cast<HWND>(list.forms()[i]->getWindow()), GW_OWNER), main);
  }
  EXPECT_EQ(context_->registry.findFormByName(u"third"), list.forms()[2]);
  // The main form's declarations name the other forms.
  EXPECT_EQ(context_->registry.formDeclarations(0).find(u"second") != std::u16string::npos, true);
  // destroyAll destroys the windows, the hidden owner included, and unregisters every form.
  list.destroyAll();
  EXPECT_FALSE(IsWindow(main));
  EXPECT_FALSE(IsWindow(owner));
  EXPECT_EQ(context_->registry.findForm(2), nullptr);
}

TEST_F(FormWindowTest, ProjectFormsStopAtTheFirstFormThatFails) {
  context_->bridgeBytes = programFile(u"bridge_nomarker.swf");
  ProjectData project;
  project.taskbarButtons = true;
  project.forms = {record(u"main", u"form_v10.swf"), record(u"old", u"form_v8.swf"),
                   record(u"never", u"form_v10.swf")};
  FormList list(*context_);
  EXPECT_FALSE(list.createProjectForms(project, workFolder_));
  // With taskbar buttons on there is no hidden owner window.
  EXPECT_EQ(list.ownerWindow(), nullptr);
  EXPECT_EQ(list.forms().size(), 2u) << "the forms made so far stay";
  // The list keeps two entries and the next index is 2.
  EXPECT_EQ(list.nextFormIndex(), 2);
}

TEST_F(FormWindowTest, RuntimeFormsNeedAFreshNameAndAReadableMovie) {
  ProjectData project;
  project.taskbarButtons = true;
  project.forms = {record(u"main")};
  FormList list(*context_);
  ASSERT_TRUE(list.createProjectForms(project, workFolder_));
  const std::u16string movie = programFolder() + u"form_v10.swf";
  // A name already in use fails, and so does a movie that cannot be read.
  EXPECT_FALSE(list.createForm(u"main", movie, 10, 10, 200, 100, u"tool", workFolder_));
  EXPECT_FALSE(
      list.createForm(u"ghost", movie + u".missing", 10, 10, 200, 100, u"tool", workFolder_));
  EXPECT_EQ(list.forms().size(), 1u) << "a failed form is not left behind";
  ASSERT_TRUE(list.createForm(u"palette", movie, 30, 40, 200, 100, u"tool", workFolder_));
  ASSERT_EQ(list.forms().size(), 2u);
  FormInterface* form = list.forms()[1];
  // The failed attempts used up index 1, so the new form gets index 2.
  EXPECT_EQ(form->getIndex(), 2) << "the index of the failed form is not reused";
  EXPECT_EQ(context_->registry.findFormByName(u"palette"), form);
  HWND frame = static_cast<HWND>(form->getWindow());
  EXPECT_TRUE(IsWindowVisible(frame));
  // The "tool" style gives the frame WS_EX_TOOLWINDOW, and a runtime form shows at once.
  EXPECT_TRUE(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(std::u16string(form->getTitle(nullptr)), u"form");
  RECT outer{};
  GetWindowRect(frame, &outer);
  // The given x and y are the outer top-left, while the width is the client width.
  EXPECT_EQ(outer.left, 30);
  EXPECT_EQ(outer.top, 40);
  RECT client{};
  GetClientRect(frame, &client);
  EXPECT_EQ(client.right, 200);
  // Runtime forms are owned by the main form.
  EXPECT_EQ(GetWindow(frame, GW_OWNER), static_cast<HWND>(list.mainForm()->getWindow()));
  // A failed creation of the windows takes the form out again.
  context_->bridgeBytes = programFile(u"bridge_nomarker.swf");
  EXPECT_FALSE(
      list.createForm(u"older", programFolder() + u"form_v8.swf", 0, 0, 50, 50, u"", workFolder_));
  // The failed form leaves neither the list nor the registry with an entry.
  EXPECT_EQ(list.forms().size(), 2u);
  EXPECT_EQ(context_->registry.findFormByName(u"older"), nullptr);
}

}  // namespace
}  // namespace nxr
