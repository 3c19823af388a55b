// The system menus built from the menu model: a form's menu bar with its top-level menus, and
// the application's context and tray menus (a root menu holding one popup). Windows only.
#pragma once

#include <windows.h>

#include <string_view>

#include "base/win.h"
#include "forms/menu_model.h"

namespace nxr {

// Puts the items of a table back into their menus by the rebuild rule; every step applies the
// stored check and enable states.
void appendRebuiltItems(const MenuItemTable& table);

// A form's main menu. The bar is made when first needed and attached to the frame, which then
// owns it (the frame's destruction destroys it).
class MenuBar {
 public:
  explicit MenuBar(HWND frame) : frame_(frame) {}
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // The bar, made and attached on first use; the frame grows by the bar's height so that its
  // client area keeps its size.
  HMENU getMenuBar();
  HMENU bar() const { return bar_; }
  // The first position whose popup's text is the name, or -1.
  int findTopMenu(std::u16string_view name) const;

  void addMenu(std::u16string_view menu);
  void addMenuItem(std::u16string_view menu, std::u16string_view item);
  void addMenuSeparator(std::u16string_view menu);
  // The operations by item text; false (nothing changed) for an unknown menu or item.
  bool checkMenuItem(std::u16string_view menu, std::u16string_view item, bool on);
  bool enableMenuItem(std::u16string_view menu, std::u16string_view item, bool on);
  bool showMenuItem(std::u16string_view menu, std::u16string_view item, bool on);
  bool removeMenuItem(std::u16string_view menu, std::u16string_view item);
  bool removeMenu(std::u16string_view menu);

  // WM_INITMENU of the bar: every item is taken out of its popup and the table put back.
  void rebuild();

  MenuItemTable& items() { return items_; }
  const MenuItemTable& items() const { return items_; }
  MenuIdCounter& ids() { return ids_; }

 private:
  // The popup of an added and present menu name, or null.
  HMENU popupOf(std::u16string_view menu) const;
  void resizeFrame(int delta);
  void drawBar() const;

  HWND frame_;
  HMENU bar_ = nullptr;
  TopMenuNames names_;
  MenuIdCounter ids_;
  MenuItemTable items_;
};

// The application's context or tray menu: a root menu with one popup at position 0, and the
// items, whose ids come from the main form's counter.
class PopupMenu {
 public:
  explicit PopupMenu(MenuKind kind);
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  HMENU root() const { return root_.get(); }
  HMENU popup() const { return GetSubMenu(root_.get(), 0); }
  MenuKind kind() const { return kind_; }

  // Items are enabled when added; nothing reaches the system menu before the next rebuild.
  void addItem(std::u16string_view item, MenuIdCounter& ids);
  void addSeparator(MenuIdCounter& ids);
  bool checkItem(std::u16string_view item, bool on) { return items_.check(item, on); }
  bool enableItem(std::u16string_view item, bool on) { return items_.enable(item, on); }
  bool showItem(std::u16string_view item, bool on) { return items_.show(item, on); }
  bool removeItem(std::u16string_view item) { return items_.remove(item); }

  // The context-menu switch (the tray menu has none and stays on).
  void setEnabled(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }

  // Empties the popup and puts the table back.
  void rebuild();
  // When the switch is on: rebuilds and shows the menu with its bottom edge at the screen point,
  // owned by the frame, whose window procedure receives the chosen command. Returns when the
  // menu has closed; false when the switch is off.
  bool track(HWND frame, POINT point);

  MenuItemTable& items() { return items_; }
  const MenuItemTable& items() const { return items_; }

 private:
  MenuKind kind_;
  ScopedMenu root_;
  MenuItemTable items_;
  bool enabled_ = true;
};

}  // namespace nxr
