// The menus, tray icon, shapes, alpha and fades as real forms use them: the form window procedure
// and the movie window's procedure take the system's menu commands, tray messages and paints, and
// what reached the movies is read back from the player's call log.
#include <windows.h>
// (the system headers below need windows.h first)
#include <gtest/gtest.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bridge/event_texts.h"
#include "format/payload/payload_writer.h"
#include "forms/application_menus.h"
#include "forms/form_window.h"
#include "forms/testing/bmp_file.h"
#include "forms/testing/form_window_fixture.h"
#include "forms/testing/menu_answer.h"
#include "interfaces/host_messages.h"
#include "support/files.h"

namespace nxr {
namespace {

using Strings = std::vector<std::u16string>;

// The call variables a menu click sets in an ActionScript 2 movie: the dispatched event, then
// the handler in "function" mode.
std::u16string dispatchVariable(std::u16string_view text) {
  return callVariableValue(u"nxr.__dispatchEvent", joinedCallArguments(text, u"{}"));
}
std::u16string handlerVariable(std::u16string_view handler) {
  return callVariableValue(handler, joinedCallArguments(u"true", u""));
}

// The call variables of menu clicks among what reached a movie (focus changes and the like left
// out).
Strings menuVariables(const Strings& variables) {
  Strings clicks;
  for (const auto& value : variables) {
    if (value.find(u"MenuClick_") != std::u16string::npos) clicks.push_back(value);
  }
  return clicks;
}

bool pumpUntil(const std::function<bool()>& done, DWORD milliseconds = 10000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > milliseconds) return false;
    pumpMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

BYTE layeredAlpha(HWND frame) {
  BYTE alpha = 0;
  DWORD flags = 0;
  GetLayeredWindowAttributes(frame, nullptr, &alpha, &flags);
  return alpha;
}

// A BMP file w x h whose middle column is black and every other pixel white.
std::vector<uint8_t> holedBitmapFile(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height), 0xFFFFFF);
  for (int y = 0; y < height; ++y) pixels[static_cast<size_t>(y * width + width / 2)] = 0;
  return testing::bmpFile(width, height, pixels);
}

using FormFeatures = FormWindowTest;

// ---- Menus ----

TEST_F(FormFeatures, AChoiceInTheFormsRealMenuBarReachesItsMovie) {
  FormRecord r = record(u"main");
  r.visibleAtStart = true;
  FormWindow* main = create(r);
  ASSERT_NE(main, nullptr);
  waitForMovie(main->host());
  main->addMenu(u"File");
  main->addMenuItem(u"File", u"&Save As...");
  main->enableMenuItem(u"File", u"&Save As...", true);
  clearCalls(main->host());
  SetForegroundWindow(main->frame());
  // The keyboard's way into the bar: the system's menu loop opens it (WM_INITMENU rebuilds it)
  // and the chosen item comes back as WM_COMMAND.
  testing::MenuAnswer answer(GetCurrentThreadId(), {VK_DOWN, VK_RETURN});
  PostMessageW(main->frame(), WM_SYSCOMMAND, SC_KEYMENU, 0);
  const Strings expected{dispatchVariable(u"MenuClick_Save_As___{}Menu.Main{}{}status<{z}>true"),
                         handlerVariable(u"onMenuClick_Save_As___")};
  const bool clicked = pumpUntil([&] { return movieVariables(main->host()).size() >= 2; });
  answer.join();
  ASSERT_TRUE(clicked) << "menu answered: " << answer.answered();
  EXPECT_EQ(movieVariables(main->host()), expected);
  HMENU file = GetSubMenu(main->menuBar()->bar(), 0);
  EXPECT_EQ(GetMenuItemCount(file), 1) << "rebuilt, not appended twice";
}

TEST_F(FormFeatures, EachClickModeOfTheMainMenu) {
  FormWindow* main = create(record(u"main"));
  ASSERT_NE(main, nullptr);
  waitForMovie(main->host());
  main->addMenu(u"File");
  main->addMenuItem(u"File", u"File");
  SendMessageW(main->frame(), WM_INITMENU, reinterpret_cast<WPARAM>(main->menuBar()->bar()), 0);
  const UINT id = GetMenuItemID(GetSubMenu(main->menuBar()->bar(), 0), 0);
  ASSERT_EQ(id, 0u);
  const std::u16string dispatched =
      dispatchVariable(u"MenuClick_File{}Menu.Main{}{}status<{z}>true");
  struct Case {
    const char16_t* mode;
    Strings variables;  // the call variables
    Strings calls;      // the other player calls
  };
  const Case cases[] = {
      {u"function", {dispatched, handlerVariable(u"onMenuClick_File")}, {}},
      {u"variable", {dispatched}, {u"SetVariable(menu_File,true)"}},
      {u"frame", {dispatched}, {u"TGotoLabel(/,File)"}},
      {u"Function", {dispatched}, {}},  // compared exactly: nothing but the dispatch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.mode));
    main->setMenuClickMode(c.mode);
    clearCalls(main->host());
    SendMessageW(main->frame(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    EXPECT_EQ(movieVariables(main->host()), c.variables);
    Strings other;
    for (const auto& call : playerCalls(main->host(), {u"SetVariable(", u"TGotoLabel("})) {
      if (!call.starts_with(u"SetVariable(nxr.__callFunction")) other.push_back(call);
    }
    EXPECT_EQ(other, c.calls);
  }
  // An accelerator's command (high word 1) is no menu click.
  clearCalls(main->host());
  SendMessageW(main->frame(), WM_COMMAND, MAKEWPARAM(id, 1), 0);
  EXPECT_TRUE(movieVariables(main->host()).empty());
}

TEST_F(FormFeatures, AContextMenuClickOnASecondFormIsRaisedInTheMainFormsMovie) {
  FormRecord mainRecord = record(u"main");
  mainRecord.visibleAtStart = true;  // the menu's owner
  FormWindow* main = create(mainRecord);
  FormRecord r = record(u"second");
  r.visibleAtStart = true;
  FormWindow* second = create(r);
  ASSERT_TRUE(main && second);
  waitForMovie(main->host());
  waitForMovie(second->host());
  main->addMenu(u"File");
  main->addMenuItem(u"File", u"Open");  // the main form's id 0
  second->addMenu(u"Edit");
  second->addMenuItem(u"Edit", u"Cut");    // the second form's own id 0
  second->addMenuItem(u"Edit", u"Copy");   // and 1
  second->addContextItem(u"Paste (all)");  // id 1 from the main form's counter
  // The player's own menu, which a right release reaches afterwards, stays closed here.
  uint16_t playerMenu = 0;
  SendMessageW(second->host(), MHM_SET_CONTEXT_MENU, 0, reinterpret_cast<LPARAM>(&playerMenu));
  main->setContextClickMode(u"variable");
  second->setContextClickMode(u"frame");  // the form the command arrives at decides
  clearCalls(main->host());
  clearCalls(second->host());

  // A right release over the second form's movie: the menu opens owned by the main frame.
  testing::MenuAnswer answer(GetCurrentThreadId(), {VK_DOWN, VK_RETURN});
  SendMessageW(second->movieWindow(), WM_RBUTTONUP, 0, MAKELPARAM(20, 30));
  const bool clicked =
      pumpUntil([&] { return !menuVariables(movieVariables(main->host())).empty(); }, 5000);
  answer.join();
  ASSERT_TRUE(clicked) << "menu answered: " << answer.answered();
  pumpMessages();
  const std::u16string contextClick =
      dispatchVariable(u"ContextMenuClick_Paste__all_{}Menu.Context{}{}status<{z}>true");
  EXPECT_EQ(menuVariables(movieVariables(main->host())), Strings{contextClick});
  EXPECT_EQ(playerCalls(main->host(), {u"SetVariable(menu_"}),
            Strings{u"SetVariable(menu_Paste__all_,true)"});
  EXPECT_TRUE(menuVariables(movieVariables(second->host())).empty());
  EXPECT_TRUE(playerCalls(second->host(), {u"TGotoLabel("}).empty());

  // The second form's own id 1 also names the context item: both click there, its own first.
  clearCalls(second->host());
  SendMessageW(second->frame(), WM_COMMAND, MAKEWPARAM(1, 0), 0);
  EXPECT_EQ(menuVariables(movieVariables(second->host())),
            (Strings{dispatchVariable(u"MenuClick_Copy{}Menu.Main{}{}status<{z}>true"),
                     handlerVariable(u"onMenuClick_Copy"), contextClick}));
  EXPECT_EQ(playerCalls(second->host(), {u"TGotoLabel("}), Strings{u"TGotoLabel(/,Paste__all_)"});

  // With the switch off a right release shows nothing (no menu loop to answer).
  second->disableContextMenu();
  clearCalls(main->host());
  SendMessageW(second->movieWindow(), WM_RBUTTONUP, 0, MAKELPARAM(20, 30));
  pumpMessages();
  EXPECT_TRUE(menuVariables(movieVariables(main->host())).empty());
}

TEST_F(FormFeatures, TheTrayIconsMessagesAtTheMainFrame) {
  FormRecord r = record(u"main");
  r.visibleAtStart = true;
  FormWindow* main = create(r);
  FormWindow* second = create(record(u"second"));
  ASSERT_TRUE(main && second);
  waitForMovie(main->host());
  second->addTrayItem(u"Open window");
  second->showBalloon(u"Title", u"Message", u"info", 1000, u"onBalloonClick");
  ApplicationMenus& menus = context_->menus;
  EXPECT_EQ(menus.trayIcon.balloonCallback(), u"onBalloonClick");

  // A balloon click calls the callback on the main form, whatever the id.
  clearCalls(main->host());
  SendMessageW(main->frame(), kTrayIconMessage, 7, NIN_BALLOONUSERCLICK);
  EXPECT_EQ(movieVariables(main->host()), Strings{callVariableValue(u"onBalloonClick", u"")});
  // The same message at another form's frame is not the icon's.
  clearCalls(main->host());
  SendMessageW(second->frame(), kTrayIconMessage, 1, NIN_BALLOONUSERCLICK);
  EXPECT_TRUE(movieVariables(main->host()).empty());

  // A right press opens the tray menu; its choice is a tray click at the main form.
  testing::MenuAnswer answer(GetCurrentThreadId(), {VK_DOWN, VK_RETURN});
  PostMessageW(main->frame(), kTrayIconMessage, 1, WM_RBUTTONDOWN);
  const bool clicked = pumpUntil([&] { return movieVariables(main->host()).size() >= 2; }, 5000);
  answer.join();
  ASSERT_TRUE(clicked) << "menu answered: " << answer.answered();
  EXPECT_EQ(movieVariables(main->host()),
            (Strings{dispatchVariable(u"TrayMenuClick_Open_window{}Menu.Tray{}{}status<{z}>true"),
                     handlerVariable(u"onTrayMenuClick_Open_window")}));

  // A double click restores the minimised main frame, which raises its restore events.
  ShowWindow(main->frame(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(main->frame()));
  clearCalls(main->host());
  SendMessageW(main->frame(), kTrayIconMessage, 1, WM_LBUTTONDBLCLK);
  pumpMessages();
  EXPECT_FALSE(IsIconic(main->frame()));
  const Strings restored = movieVariables(main->host());
  const Strings appRestore = variablesOf(appRestoreEvent());
  EXPECT_NE(std::search(restored.begin(), restored.end(), appRestore.begin(), appRestore.end()),
            restored.end());
}

// ---- Shapes ----

TEST_F(FormFeatures, ShapedFormsAreCutFromTheirBitmaps) {
  const std::vector<uint8_t> bitmap = holedBitmapFile(40, 30);
  const std::u16string path = workFolder_ + u"\\shape.bmp";
  ASSERT_TRUE(writeWholeFile(path, bitmap.data(), bitmap.size()));
  FormRecord shaped = record(u"main");
  shaped.windowKind = 2;
  shaped.shapeImage = packImage(bitmap, kMovieKeyOffset);
  FormWindow* main = create(shaped);
  FormWindow* plain = create(record(u"plain"));
  ASSERT_TRUE(main && plain);
  EXPECT_EQ(GetWindowLongW(main->frame(), GWL_STYLE) & WS_POPUP, static_cast<LONG>(WS_POPUP));

  // The region's box, read back from the frame, in window coordinates.
  auto regionBox = [](HWND frame, RECT* box) {
    ScopedRegion region(CreateRectRgn(0, 0, 0, 0));
    if (GetWindowRgn(frame, region.get()) == ERROR) return false;
    GetRgnBox(region.get(), box);
    return true;
  };
  RECT box{};
  ASSERT_TRUE(regionBox(main->frame(), &box));
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 40);
  EXPECT_EQ(box.bottom, 30);
  // Everything but the black middle column.
  ScopedRegion region(CreateRectRgn(0, 0, 0, 0));
  GetWindowRgn(main->frame(), region.get());
  ScopedRegion expected(CreateRectRgn(0, 0, 20, 30));
  ScopedRegion right(CreateRectRgn(21, 0, 40, 30));
  CombineRgn(expected.get(), expected.get(), right.get(), RGN_OR);
  EXPECT_TRUE(EqualRgn(region.get(), expected.get()));
  EXPECT_NE(main->shapeBitmap(), nullptr);

  // At run time from a file, moved by the number texts; removing it takes the region away.
  plain->setShapeFromFileAt(path.c_str(), u"8", u"3");
  ASSERT_TRUE(regionBox(plain->frame(), &box));
  EXPECT_EQ(box.left, 8);
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.right, 48);
  EXPECT_EQ(box.bottom, 33);
  EXPECT_NE(plain->flags() & form_flags::kShaped, 0u);
  plain->removeShape();
  EXPECT_FALSE(regionBox(plain->frame(), &box));
  EXPECT_EQ(plain->flags() & form_flags::kShaped, 0u);
  plain->setShapeFromFile((workFolder_ + u"\\missing.bmp").c_str());
  EXPECT_FALSE(regionBox(plain->frame(), &box)) << "an unreadable file changes nothing";
}

// ---- Alpha ----

TEST_F(FormFeatures, AlphaOnLayeredPlainAndTransparentForms) {
  FormRecord layered = record(u"layered");
  layered.windowKind = 1;
  layered.alpha = 200;
  FormRecord transparent = record(u"transparent");
  transparent.windowKind = 3;
  transparent.alpha = 255;
  FormWindow* forms[] = {create(layered), create(record(u"plain")), create(transparent)};
  ASSERT_TRUE(forms[0] && forms[1] && forms[2]);
  EXPECT_EQ(forms[0]->getAlpha(), 200) << "shown with its target alpha";
  EXPECT_EQ(layeredAlpha(forms[0]->frame()), 200);
  EXPECT_EQ(forms[1]->getAlpha(), 255);
  struct Case {
    int form;
    const char16_t* value;
    int32_t got;         // getAlpha afterwards
    int32_t frameAlpha;  // the frame's layered alpha, -1 for the transparent form's host
  };
  const Case cases[] = {
      {0, u"300", 255, 255}, {0, u"-5", 0, 0},    {0, u"128", 128, 128},
      {1, u"90", 90, 90},    {2, u"300", 44, -1},  // the host keeps the low byte
      {2, u"-5", 251, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.value));
    FormWindow* form = forms[c.form];
    form->setAlpha(c.value);
    EXPECT_EQ(form->getAlpha(), c.got);
    if (c.frameAlpha >= 0) {
      EXPECT_NE(GetWindowLongW(form->frame(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
      EXPECT_EQ(layeredAlpha(form->frame()), c.frameAlpha);
    }
  }
  EXPECT_EQ(layeredAlpha(forms[2]->frame()), 0) << "the transparent form's frame stays unseen";
}

// ---- Fades ----

TEST_F(FormFeatures, ALayeredFormFadesInToItsTargetAtCreation) {
  FormRecord r = record(u"main");
  r.windowKind = 1;
  r.alpha = 60;
  r.fadeIn = 1;
  r.fadeStep = 2;  // 61 units of 2 ms after the form is ready
  const DWORD start = timeGetTime();
  FormWindow* main = create(r);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return main->getAlpha() == 60; }));
  const DWORD took = timeGetTime() - start;
  EXPECT_GE(took, 100u);
  EXPECT_LE(took, 10000u);  // generous: the machine is shared
  EXPECT_EQ(layeredAlpha(main->frame()), 60);
}

TEST_F(FormFeatures, ClosingTheMainFormFadesItOutBeforeTheLoopEnds) {
  FormRecord r = record(u"main");
  r.windowKind = 1;
  r.alpha = 30;
  r.fadeOut = 1;
  r.fadeStep = 4;  // 31 units of 4 ms must pass before the alpha is below 0
  r.visibleAtStart = true;
  FormWindow* main = create(r);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(IsWindowVisible(main->frame()));
  const DWORD start = timeGetTime();
  main->close();
  EXPECT_TRUE(IsWindowVisible(main->frame())) << "hidden only at the fade's end";
  EXPECT_FALSE(main->closedFlag);
  // The application's loop: it ends once the main form has reported itself closed.
  UINT_PTR guard = SetTimer(nullptr, 0, 10000, nullptr);
  MSG message;
  while (context_->mainClosed == 0 && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr) break;
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, guard);
  const DWORD took = timeGetTime() - start;
  ASSERT_EQ(context_->mainClosed, 1);
  EXPECT_TRUE(main->closedFlag);
  EXPECT_FALSE(IsWindowVisible(main->frame()));
  EXPECT_GE(took, 120u);
  EXPECT_EQ(layeredAlpha(main->frame()), 30) << "the target alpha again, once hidden";
}

TEST_F(FormFeatures, DestroyingOneFormStopsTheOtherFormsFades) {
  FormRecord slow = record(u"main");
  slow.windowKind = 1;
  slow.alpha = 255;
  slow.fadeIn = 1;
  slow.fadeOut = 1;
  slow.fadeStep = 1000;  // about four minutes
  FormWindow* main = create(slow);
  FormWindow* second = create(record(u"second"));
  ASSERT_TRUE(main && second);
  ASSERT_TRUE(pumpUntil([&] { return layeredAlpha(main->frame()) >= 1; }, 5000))
      << "the fade-in is under way";
  forms_.erase(forms_.begin() + 1);
  second->destroy();
  const BYTE stopped = layeredAlpha(main->frame());
  Sleep(2100);
  EXPECT_EQ(layeredAlpha(main->frame()), stopped) << "no fade step after the stop";
  // A form made now runs no fade: it shows its target alpha at once.
  FormRecord late = slow;
  late.name = u"late";
  FormWindow* third = create(late);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(layeredAlpha(third->frame()), 255);
  // And the main form, whose fade-out can no longer run, closes at once.
  main->close();
  EXPECT_TRUE(main->closedFlag);
  EXPECT_EQ(context_->mainClosed, 1);
}

TEST_F(FormFeatures, AFadeOutStoppedByAnotherFormsDestructionStillClosesTheMainForm) {
  FormRecord slow = record(u"main");
  slow.windowKind = 1;
  slow.alpha = 255;
  slow.fadeOut = 1;
  slow.fadeStep = 1000;  // about four minutes
  slow.visibleAtStart = true;
  FormWindow* main = create(slow);
  FormWindow* second = create(record(u"second"));
  ASSERT_TRUE(main && second);
  main->close();
  pumpMessages();
  ASSERT_TRUE(IsWindowVisible(main->frame())) << "fading out";
  forms_.erase(forms_.begin() + 1);
  second->destroy();
  ASSERT_TRUE(pumpUntil([&] { return context_->mainClosed == 1; }, 5000));
  EXPECT_TRUE(main->closedFlag);
  EXPECT_FALSE(IsWindowVisible(main->frame()));
  EXPECT_EQ(layeredAlpha(main->frame()), 255);
}

}  // namespace
}  // namespace nxr
