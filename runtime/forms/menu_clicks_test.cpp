/*
 * Tests raiseMenuClick and dispatchMenuCommand against a RecordingForm, which keeps what reaches
 * the movie in movieCalls and what the form does in operations. When scriptReady is set, the form
 * also keeps invoke requests and call variables. Each case compares a whole recorded list, so both
 * the order of the entries and the absence of extra ones are checked. Modes default to "function"
 * whenever an empty MenuClickModes is passed.
 */
#include "forms/menu_clicks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/testing/recording_form.h"

namespace nxr {
namespace {

using testing::RecordingForm;

// These handles are only stored in item records and compared; nothing here hands them to the
// system.
MenuHandle popupA() { return reinterpret_cast<MenuHandle>(0x10); }
MenuHandle popupB() { return reinterpret_cast<MenuHandle>(0x20); }

TEST(MenuClick, ModesDecideWhatFollowsTheDispatchedEvent) {
  struct Case {
    MenuKind kind;
    const char16_t* item;
    const char16_t* mode;
    std::vector<std::u16string> movieCalls;
    std::vector<std::u16string> operations;
  };
  // The expected texts show "&Save As..." becoming Save_As___ and "Show (all)" becoming
  // Show__all_. They also show "variable" mode recording setVariable of menu_ plus the clean name,
  // and "frame" mode recording a gotoLabel. The "Function" case shows that a mode with different
  // case adds nothing after the dispatched event.
  const Case cases[] = {
      {MenuKind::main,
       u"&Save As...",
       u"function",
       {u"variable:nxr.__dispatchEvent=MenuClick_Save_As___!}}v{}!Menu.Main!}}v{}!!}}v{}!"
        u"status<{z}>true",
        u"variable:onMenuClick_Save_As___=true"},
       {}},
      {MenuKind::main,
       u"File",
       u"variable",
       {u"variable:nxr.__dispatchEvent=MenuClick_File!}}v{}!Menu.Main!}}v{}!!}}v{}!"
        u"status<{z}>true"},
       {u"setVariable|menu_File|true"}},
      {MenuKind::main,
       u"File",
       u"frame",
       {u"variable:nxr.__dispatchEvent=MenuClick_File!}}v{}!Menu.Main!}}v{}!!}}v{}!"
        u"status<{z}>true"},
       {u"gotoLabel|File"}},
      {MenuKind::context,
       u"Copy",
       u"Function",
       {u"variable:nxr.__dispatchEvent=ContextMenuClick_Copy!}}v{}!Menu.Context!}}v{}!!}}v{}!"
        u"status<{z}>true"},
       {}},
      {MenuKind::tray,
       u"Show (all)",
       u"function",
       {u"variable:nxr.__dispatchEvent=TrayMenuClick_Show__all_!}}v{}!Menu.Tray!}}v{}!!}}v{}!"
        u"status<{z}>true",
        u"variable:onTrayMenuClick_Show__all_=true"},
       {}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE wants a narrow string, so the mode is copied one unit at a time, which is exact
    // for these ASCII modes.
    SCOPED_TRACE(std::string(c.mode, c.mode + std::char_traits<char16_t>::length(c.mode)));
    RecordingForm form;
    raiseMenuClick(form, c.kind, c.item, c.mode);
    EXPECT_EQ(form.movieCalls, c.movieCalls);
    EXPECT_EQ(form.operations, c.operations);
  }
}

TEST(MenuClick, AnActionScript3MovieGetsTheDispatchedEventAsARequest) {
  RecordingForm form;
  // With scriptReady set, the dispatched event arrives as an invoke request and the handler
  // arrives as a call variable, not as movie calls.
  form.scriptReady = true;
  raiseMenuClick(form, MenuKind::main, u"File", u"function");
  ASSERT_EQ(form.invokeRequests.size(), 1u);
  EXPECT_NE(form.invokeRequests[0].find(u"MenuClick_File"), std::u16string::npos);
  ASSERT_EQ(form.callVariables.size(), 1u);
  EXPECT_EQ(form.callVariables[0].name, u"onMenuClick_File");
}

TEST(MenuCommand, BothItemsNamedOpenRaiseTheSameClick) {
  MenuIdCounter ids;
  MenuItemTable items;
  // The two Open items sit in different popups and get ids 0 and 1. The text lookup names only the
  // second, but findById still finds each one.
  items.add(mainMenuItem(u"Open", popupA(), ids.take()));
  items.add(mainMenuItem(u"Open", popupB(), ids.take()));
  const std::u16string dispatched =
      u"variable:nxr.__dispatchEvent=MenuClick_Open!}}v{}!Menu.Main!}}v{}!!}}v{}!status<{z}>true";
  for (int32_t id : {0, 1}) {
    RecordingForm form;
    // The empty modes mean "function" mode, so each id gives two movie calls: the dispatched
    // event, then the handler.
    EXPECT_EQ(dispatchMenuCommand(form, id, items, nullptr, nullptr, {}), 1);
    ASSERT_EQ(form.movieCalls.size(), 2u);
    EXPECT_EQ(form.movieCalls[0], dispatched);
    EXPECT_EQ(form.movieCalls[1], u"variable:onMenuClick_Open=true");
  }
}

TEST(MenuCommand, ASecondFormsIdMayAlsoNameATrayAndAContextItem) {
  // The main form's counter gave the tray item id 0 and the context item id 1; the second
  // form's own counter gives its items ids 0 and 1 as well.
  MenuIdCounter mainIds, secondIds;
  MenuItemTable tray, context, second;
  tray.add(popupMenuItem(MenuKind::tray, u"Show", popupA(), mainIds.take()));
  context.add(popupMenuItem(MenuKind::context, u"Copy", popupB(), mainIds.take()));
  second.add(mainMenuItem(u"Zero", popupA(), secondIds.take()));
  second.add(mainMenuItem(u"One", popupA(), secondIds.take()));

  struct Case {
    int32_t id;
    std::vector<std::u16string> handlers;
  };
  // Id 0 names Zero in the second form and Show in the tray menu, and the form's own item is
  // raised first. Id 2 names nothing, so no click is raised.
  const Case cases[] = {
      {0, {u"variable:onMenuClick_Zero=true", u"variable:onTrayMenuClick_Show=true"}},
      {1, {u"variable:onMenuClick_One=true", u"variable:onContextMenuClick_Copy=true"}},
      {2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    RecordingForm form(1, u"second");
    const int clicks = dispatchMenuCommand(form, c.id, second, &tray, &context, {});
    EXPECT_EQ(clicks, static_cast<int>(c.handlers.size()));
    std::vector<std::u16string> handlers;
    for (const auto& call : form.movieCalls) {
      // rfind with position 0 is a prefix test; it keeps the handler calls and drops the
      // dispatched events.
      if (call.rfind(u"variable:on", 0) == 0) handlers.push_back(call);
    }
    EXPECT_EQ(handlers, c.handlers);
  }
}

TEST(MenuCommand, EachKindUsesItsOwnClickMode) {
  MenuIdCounter ids;
  MenuItemTable own, tray, context;
  own.add(mainMenuItem(u"File", popupA(), ids.take()));
  MenuIdCounter appIds;
  // The separate counter gives the tray item id 0 and the context item id 1. So id 0 names both
  // File and Show, while id 1 names only Copy.
  tray.add(popupMenuItem(MenuKind::tray, u"Show", popupA(), appIds.take()));
  context.add(popupMenuItem(MenuKind::context, u"Copy", popupB(), appIds.take()));
  MenuClickModes modes;
  modes.main = u"variable";
  modes.tray = u"frame";
  modes.context = u"none";
  RecordingForm form;
  dispatchMenuCommand(form, 0, own, &tray, &context, modes);
  dispatchMenuCommand(form, 1, own, &tray, &context, modes);
  // File in "variable" mode sets menu_File and Show in "frame" mode jumps to the label Show. Copy,
  // whose mode "none" matches nothing, records no operation.
  EXPECT_EQ(form.operations,
            (std::vector<std::u16string>{u"setVariable|menu_File|true", u"gotoLabel|Show"}));
  EXPECT_EQ(form.movieCalls.size(), 3u);  // three dispatched events, no handler calls
}

}  // namespace
}  // namespace nxr
