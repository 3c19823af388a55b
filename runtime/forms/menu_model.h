// The menus a script describes item by item: the records of one menu's items, looked up by text
// and by command id, and the order in which a rebuild puts them back into the system menus.
// Portable: the system menus themselves are built by menu_model_win.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/event_texts.h"

namespace nxr {

// The system menu an item lives in (an HMENU in the Windows tree).
using MenuHandle = void*;

// The text of a separator's record.
inline constexpr std::u16string_view kSeparatorText = u"---";

// The stored states handed to the system at each rebuild.
inline constexpr int32_t kMenuEnabled = 0;  // MF_ENABLED
inline constexpr int32_t kMenuGrayed = 1;   // MF_GRAYED
inline constexpr int32_t kMenuChecked = 8;  // MF_CHECKED; 0 and the initial 1 leave it unchecked
inline constexpr int32_t kMenuUnchecked = 0;

struct MenuItem {
  std::u16string text;
  MenuKind kind = MenuKind::main;
  bool visible = true;
  int32_t enableState = kMenuGrayed;
  int32_t checkState = 1;
  MenuHandle parent = nullptr;
  int32_t id = 0;
  bool removed = false;
  bool separator = false;

  bool checked() const { return checkState == kMenuChecked; }
  bool enabled() const { return enableState == kMenuEnabled; }
};

// Command ids of menu items. A form's main menu takes its ids from its own counter; the context
// and tray menus take theirs from the main form's counter. Ids only grow.
class MenuIdCounter {
 public:
  int32_t take() { return next_++; }
  int32_t peek() const { return next_; }

 private:
  int32_t next_ = 0;
};

// One step of a rebuild: the item's states are applied in every step; only steps with append set
// put the item into its menu (a separator before any appended item is left out).
struct MenuRebuildStep {
  const MenuItem* item;
  bool append;
};

// The item records of one menu (a form's main menu, the context menu or the tray menu). A later
// item with the same text takes the text over: operations by text reach only that one, while the
// earlier item keeps its record and its command id.
class MenuItemTable {
 public:
  // Enters a new item; the text lookup now names it.
  MenuItem& add(MenuItem item);

  // The item the text names, or null.
  MenuItem* findByText(std::u16string_view text);
  // The item with the command id, or null.
  const MenuItem* findById(int32_t id) const;

  // The operations by text; false (and nothing changed) when no item has the text.
  bool check(std::u16string_view text, bool on);
  bool enable(std::u16string_view text, bool on);
  bool show(std::u16string_view text, bool on);
  bool remove(std::u16string_view text);
  // Leaves every item of the menu out of later rebuilds and forgets the menu: its system menu is
  // gone.
  void removeItemsOf(MenuHandle parent);

  // The items in id order that are visible and not removed, with whether each is appended:
  // a separator only once some item has been appended before it (in any menu of the table).
  std::vector<MenuRebuildStep> rebuildSteps() const;

  // Every record in id order, removed and hidden ones included.
  const std::map<int32_t, MenuItem>& items() const { return byId_; }
  size_t size() const { return byId_.size(); }

 private:
  std::map<std::u16string, int32_t, std::less<>> byText_;
  std::map<int32_t, MenuItem> byId_;
};

// A new main-menu item (appended enabled, stored greyed) or separator.
MenuItem mainMenuItem(std::u16string_view text, MenuHandle popup, int32_t id);
MenuItem mainMenuSeparator(MenuHandle popup, int32_t id);
// A new context or tray item (stored enabled) or separator (stored greyed).
MenuItem popupMenuItem(MenuKind kind, std::u16string_view text, MenuHandle popup, int32_t id);
MenuItem popupMenuSeparator(MenuKind kind, MenuHandle popup, int32_t id);

// The names of a form's top-level menus, each with the count of menus added before it. Only
// used to know whether a name has been added.
class TopMenuNames {
 public:
  void add(std::u16string_view name) { names_[std::u16string(name)] = added_++; }
  bool contains(std::u16string_view name) const { return names_.find(name) != names_.end(); }
  void forget(std::u16string_view name);
  bool empty() const { return names_.empty(); }
  int32_t added() const { return added_; }

 private:
  std::map<std::u16string, int32_t, std::less<>> names_;
  int32_t added_ = 0;
};

}  // namespace nxr
