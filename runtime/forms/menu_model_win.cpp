/*
 * Builds the Win32 menus from the portable item tables. MenuBar creates the form's menu bar on
 * first use and adds each top menu as a popup whose name it keeps in names_. It records the
 * popup's items in items_, with ids from ids_. PopupMenu holds one context or tray popup that sits
 * under a root menu. Both rebuild by clearing their system items and replaying rebuildSteps
 * through appendRebuiltItems, which appends where a step says so and then applies the check and
 * enable states by command id.
 */
#include "forms/menu_model_win.h"

#include <string>

namespace nxr {

namespace {
HMENU handleOf(MenuHandle menu) { return static_cast<HMENU>(menu); }
constexpr int kMenuTextLimit = 512;
}  // namespace

void appendRebuiltItems(const MenuItemTable& table) {
  for (const MenuRebuildStep& step : table.rebuildSteps()) {
    const MenuItem& item = *step.item;
    HMENU menu = handleOf(item.parent);
    // Widened through UINT, so the id passed is the 32-bit command id zero-extended, not
    // sign-extended.
    const auto id = static_cast<UINT_PTR>(static_cast<UINT>(item.id));
    if (step.append) {
      if (item.separator) {
        AppendMenuW(menu, MF_SEPARATOR, id, nullptr);
      } else {
        AppendMenuW(menu, MF_STRING, id, asWcstr(item.text));
      }
    }
    // The states are applied for every step, appended or not, by command id within the item's
    // parent menu.
    CheckMenuItem(menu, item.id, MF_BYCOMMAND | (item.checked() ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(menu, item.id, MF_BYCOMMAND | (item.enabled() ? MF_ENABLED : MF_GRAYED));
  }
}

HMENU MenuBar::getMenuBar() {
  // The bar is created once. If creation fails, null is returned and the next call tries again.
  if (bar_) return bar_;
  bar_ = CreateMenu();
  if (!bar_) return nullptr;
  SetMenu(frame_, bar_);
  // The frame grows by one menu-bar height; removeMenu takes that height back off when the last
  // menu goes.
  resizeFrame(GetSystemMetrics(SM_CYMENU));
  return bar_;
}

int MenuBar::findTopMenu(std::u16string_view name) const {
  if (!bar_) return -1;
  wchar_t text[kMenuTextLimit + 1];
  // The scan stops at the first position with no submenu.
  for (int position = 0; GetSubMenu(bar_, position); ++position) {
    // At most kMenuTextLimit characters are read, and the buffer keeps one more for the
    // terminator.
    const int length = GetMenuStringW(bar_, position, text, kMenuTextLimit, MF_BYPOSITION);
    if (length >= 0 && fromWide(text, static_cast<size_t>(length)) == name) return position;
  }
  return -1;
}

HMENU MenuBar::popupOf(std::u16string_view menu) const {
  // The name must be both recorded in names_ and present in the bar.
  if (!names_.contains(menu)) return nullptr;
  const int position = findTopMenu(menu);
  return position < 0 ? nullptr : GetSubMenu(bar_, position);
}

void MenuBar::resizeFrame(int delta) {
  RECT r{};
  if (!GetWindowRect(frame_, &r)) return;
  MoveWindow(frame_, r.left, r.top, r.right - r.left, r.bottom - r.top + delta, TRUE);
}

void MenuBar::drawBar() const { DrawMenuBar(frame_); }

void MenuBar::addMenu(std::u16string_view menu) {
  HMENU bar = getMenuBar();
  if (!bar) return;
  names_.add(menu);
  const std::u16string text(menu);
  // Position -1 with MF_BYPOSITION puts the new popup at the end of the bar.
  InsertMenuW(bar, static_cast<UINT>(-1), MF_BYPOSITION | MF_POPUP,
              reinterpret_cast<UINT_PTR>(CreatePopupMenu()), asWcstr(text));
  drawBar();
}

void MenuBar::addMenuItem(std::u16string_view menu, std::u16string_view item) {
  HMENU popup = popupOf(menu);
  if (!popup) return;
  // The item is appended to the system menu at once, but its stored state is greyed, and that
  // state reaches the menu at the next rebuild.
  const MenuItem& added = items_.add(mainMenuItem(item, popup, ids_.take()));
  AppendMenuW(popup, MF_STRING, static_cast<UINT>(added.id), asWcstr(added.text));
  drawBar();
}

void MenuBar::addMenuSeparator(std::u16string_view menu) {
  HMENU popup = popupOf(menu);
  if (!popup) return;
  // The separator is only recorded; it reaches the system menu at a rebuild.
  items_.add(mainMenuSeparator(popup, ids_.take()));
  drawBar();
}

bool MenuBar::checkMenuItem(std::u16string_view menu, std::u16string_view item, bool on) {
  if (!popupOf(menu)) return false;
  // Only the stored state changes here, and the system menu takes it at the next rebuild.
  const bool found = items_.check(item, on);
  drawBar();
  return found;
}

bool MenuBar::enableMenuItem(std::u16string_view menu, std::u16string_view item, bool on) {
  if (!popupOf(menu)) return false;
  const bool found = items_.enable(item, on);
  drawBar();
  return found;
}

bool MenuBar::showMenuItem(std::u16string_view menu, std::u16string_view item, bool on) {
  if (!popupOf(menu)) return false;
  const bool found = items_.show(item, on);
  drawBar();
  return found;
}

bool MenuBar::removeMenuItem(std::u16string_view menu, std::u16string_view item) {
  if (!popupOf(menu)) return false;
  const bool found = items_.remove(item);
  drawBar();
  return found;
}

bool MenuBar::removeMenu(std::u16string_view menu) {
  if (!names_.contains(menu)) return false;
  const int position = findTopMenu(menu);
  if (position < 0) return false;
  // The popup is destroyed with its entry; its item records stay but leave every rebuild.
  items_.removeItemsOf(GetSubMenu(bar_, position));
  DeleteMenu(bar_, position, MF_BYPOSITION);
  names_.forget(menu);
  // The menu-bar height added in getMenuBar is given back once no top menu remains; bar_ itself is
  // kept.
  if (names_.empty()) resizeFrame(-GetSystemMetrics(SM_CYMENU));
  drawBar();
  return true;
}

void MenuBar::rebuild() {
  for (const auto& [id, item] : items_.items()) {
    // Every record that still has a parent is deleted by command id, hidden and removed ones
    // included. Items of a removed menu have a null parent and are skipped.
    if (item.parent) DeleteMenu(handleOf(item.parent), id, MF_BYCOMMAND);
  }
  appendRebuiltItems(items_);
  drawBar();
}

PopupMenu::PopupMenu(MenuKind kind) : kind_(kind), root_(CreateMenu()) {
  if (root_)
    AppendMenuW(root_.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), nullptr);
}

void PopupMenu::addItem(std::u16string_view item, MenuIdCounter& ids) {
  items_.add(popupMenuItem(kind_, item, popup(), ids.take()));
}

void PopupMenu::addSeparator(MenuIdCounter& ids) {
  items_.add(popupMenuSeparator(kind_, popup(), ids.take()));
}

void PopupMenu::rebuild() {
  HMENU menu = popup();
  if (!menu) return;
  // Deleting position 0 until it fails empties the popup before the replay.
  while (DeleteMenu(menu, 0, MF_BYPOSITION)) {
  }
  appendRebuiltItems(items_);
}

bool PopupMenu::track(HWND frame, POINT point) {
  // A disabled popup is neither rebuilt nor shown.
  if (!enabled_) return false;
  rebuild();
  SetForegroundWindow(frame);
  TrackPopupMenu(popup(), TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, point.x, point.y, 0, frame, nullptr);
  // Lets the menu close properly when the user clicks elsewhere.
  PostMessageW(frame, WM_USER, 0, 0);
  return true;
}

}  // namespace nxr
