/*
 * Tests MenuItemTable, MenuIdCounter and TopMenuNames without any system menu: the handles are
 * fixed pointer values that are only stored and compared. The tests cover which record the
 * operations by text reach, that unknown texts change nothing, and the initial states from each
 * factory. They also cover the rebuild order with its rule for separators, the removal of a whole
 * menu's items, and how command ids are numbered across forms and the application menus.
 */
#include "forms/menu_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nxr {
namespace {

// Two stand-in menu handles.
MenuHandle popupA() { return reinterpret_cast<MenuHandle>(0x10); }
MenuHandle popupB() { return reinterpret_cast<MenuHandle>(0x20); }

// The rebuild as text: "+text" appended, "~text" states only.
std::vector<std::u16string> rebuildOf(const MenuItemTable& table) {
  std::vector<std::u16string> out;
  for (const MenuRebuildStep& step : table.rebuildSteps()) {
    // Each step's item points into the table, which outlives this loop.
    out.push_back((step.append ? u"+" : u"~") + step.item->text);
  }
  return out;
}

TEST(MenuItemTable, TheLaterItemOfATextTakesTheOperations) {
  MenuIdCounter ids;
  MenuItemTable table;
  table.add(mainMenuItem(u"Open", popupA(), ids.take()));
  table.add(mainMenuItem(u"Open", popupB(), ids.take()));
  // All three operations name "Open", which byText_ maps to the later id 1.
  ASSERT_TRUE(table.check(u"Open", true));
  ASSERT_TRUE(table.enable(u"Open", true));
  ASSERT_TRUE(table.remove(u"Open"));
  const MenuItem* first = table.findById(0);
  const MenuItem* second = table.findById(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->parent, popupA());
  // The first record keeps the initial checkState of 1 and the greyed state.
  EXPECT_FALSE(first->checked());
  EXPECT_FALSE(first->enabled());
  EXPECT_FALSE(first->removed);
  EXPECT_TRUE(second->checked());
  EXPECT_TRUE(second->enabled());
  EXPECT_TRUE(second->removed);
  // Both keep their ids, so both can still be clicked.
  EXPECT_EQ(table.size(), 2u);
}

TEST(MenuItemTable, AnUnknownTextChangesNothing) {
  MenuIdCounter ids;
  MenuItemTable table;
  table.add(mainMenuItem(u"Open", popupA(), ids.take()));
  const MenuItem before = *table.findById(0);
  // Text lookup is exact: a change of case, a trailing space or an empty text matches nothing.
  EXPECT_FALSE(table.check(u"open", true));
  EXPECT_FALSE(table.enable(u"Close", true));
  EXPECT_FALSE(table.show(u"Open ", false));
  EXPECT_FALSE(table.remove(u""));
  const MenuItem& after = *table.findById(0);
  EXPECT_EQ(after.checkState, before.checkState);
  EXPECT_EQ(after.enableState, before.enableState);
  EXPECT_EQ(after.visible, before.visible);
  EXPECT_EQ(after.removed, before.removed);
  // Only one item was added, so id 1 has no record.
  EXPECT_EQ(table.findById(1), nullptr);
}

TEST(MenuItemTable, InitialStatesByKind) {
  struct Case {
    MenuItem item;
    bool separator;
    int32_t enableState;
    MenuKind kind;
  };
  const Case cases[] = {
      {mainMenuItem(u"File", popupA(), 0), false, kMenuGrayed, MenuKind::main},
      {mainMenuSeparator(popupA(), 1), true, kMenuGrayed, MenuKind::main},
      {popupMenuItem(MenuKind::context, u"Copy", popupA(), 2), false, kMenuEnabled,
       MenuKind::context},
      {popupMenuSeparator(MenuKind::tray, popupA(), 3), true, kMenuGrayed, MenuKind::tray},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item.text.begin(), c.item.text.end()));
    EXPECT_EQ(c.item.separator, c.separator);
    EXPECT_EQ(c.item.enableState, c.enableState);
    EXPECT_EQ(c.item.kind, c.kind);
    // Every factory starts checkState at 1, which is not kMenuChecked (8), so checked() is false.
    EXPECT_EQ(c.item.checkState, 1);
    EXPECT_FALSE(c.item.checked());
    EXPECT_TRUE(c.item.visible);
    EXPECT_FALSE(c.item.removed);
  }
  EXPECT_EQ(mainMenuSeparator(popupA(), 1).text, u"---");
}

TEST(MenuItemTable, RebuildLeavesOutLeadingSeparatorsHiddenAndRemovedItems) {
  struct Entry {
    bool separator;
    const char16_t* text;
    MenuHandle popup;
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::vector<const char16_t*> hide, remove;
    std::vector<std::u16string> expected;
  };
  // In the first case the separator comes before any appended item, so it only gets states. In the
  // second, Open in popupA was already appended, so the separator in popupB is appended. In the
  // third, the hidden Open is skipped and does not count, so the separator is not appended. In the
  // last, only B is neither hidden nor removed.
  const Case cases[] = {
      {"separator first in a popup",
       {{true, nullptr, popupA()}, {false, u"Open", popupA()}},
       {},
       {},
       {u"~---", u"+Open"}},
      {"separator after an item of another popup",
       {{false, u"Open", popupA()}, {true, nullptr, popupB()}, {false, u"Quit", popupB()}},
       {},
       {},
       {u"+Open", u"+---", u"+Quit"}},
      {"separator after a hidden item",
       {{false, u"Open", popupA()}, {true, nullptr, popupA()}, {false, u"Quit", popupA()}},
       {u"Open"},
       {},
       {u"~---", u"+Quit"}},
      {"removed and hidden items are left out",
       {{false, u"A", popupA()}, {false, u"B", popupA()}, {false, u"C", popupA()}},
       {u"A"},
       {u"C"},
       {u"+B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuIdCounter ids;
    MenuItemTable table;
    for (const Entry& e : c.entries) {
      // Ids are taken in the listed order, which is also the rebuild order.
      table.add(e.separator ? mainMenuSeparator(e.popup, ids.take())
                            : mainMenuItem(e.text, e.popup, ids.take()));
    }
    // Separators carry the text "---", so the hide and remove lists here reach only named items.
    for (const char16_t* text : c.hide) table.show(text, false);
    for (const char16_t* text : c.remove) table.remove(text);
    EXPECT_EQ(rebuildOf(table), c.expected);
  }
}

TEST(MenuItemTable, ItemsOfARemovedMenuLeaveTheRebuildAndForgetTheirMenu) {
  MenuIdCounter ids;
  MenuItemTable table;
  table.add(mainMenuItem(u"Open", popupA(), ids.take()));
  table.add(mainMenuItem(u"Copy", popupB(), ids.take()));
  // Open's record stays with removed set and its parent cleared.
  table.removeItemsOf(popupA());
  EXPECT_EQ(rebuildOf(table), std::vector<std::u16string>{u"+Copy"});
  EXPECT_EQ(table.findById(0)->parent, nullptr);
  EXPECT_EQ(table.size(), 2u);  // the record stays
}

TEST(MenuIdCounter, FormsCountFromZeroAndTheApplicationMenusShareTheMainForms) {
  MenuIdCounter mainForm, secondForm;
  EXPECT_EQ(mainForm.take(), 0);
  EXPECT_EQ(mainForm.take(), 1);
  // Context and tray items take the main form's next ids.
  MenuItemTable tray, context;
  // The main form already took 0 and 1, so the tray item gets 2 and the context item gets 3.
  tray.add(popupMenuItem(MenuKind::tray, u"Show", popupA(), mainForm.take()));
  context.add(popupMenuItem(MenuKind::context, u"Copy", popupB(), mainForm.take()));
  EXPECT_NE(tray.findById(2), nullptr);
  EXPECT_NE(context.findById(3), nullptr);
  // A second form starts again at 0.
  EXPECT_EQ(secondForm.take(), 0);
  // Four ids were taken, and peek does not advance the counter.
  EXPECT_EQ(mainForm.peek(), 4);
}

TEST(TopMenuNames, NamesAreKnownUntilForgotten) {
  TopMenuNames names;
  EXPECT_TRUE(names.empty());
  names.add(u"File");
  names.add(u"Edit");
  EXPECT_TRUE(names.contains(u"File"));
  // Names are compared exactly, so a change of case is not found.
  EXPECT_FALSE(names.contains(u"file"));
  names.forget(u"File");
  EXPECT_FALSE(names.contains(u"File"));
  EXPECT_FALSE(names.empty());
  names.forget(u"Edit");
  EXPECT_TRUE(names.empty());
  // added counts every add and is not lowered by forget.
  EXPECT_EQ(names.added(), 2);
}

}  // namespace
}  // namespace nxr
