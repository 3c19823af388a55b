/*
 * Keeps the item records of one menu in two maps: byId_ owns each record under its command id, and
 * byText_ maps each text to the id of the latest item with that text. The operations by text go
 * through findByText and change only the stored states. rebuildSteps reads those states back in id
 * order for the system-side rebuild. The factory functions set each kind's initial states.
 */
#include "forms/menu_model.h"

namespace nxr {

MenuItem& MenuItemTable::add(MenuItem item) {
  const int32_t id = item.id;
  // This overwrites any earlier entry for the same text, so the later item takes over operations
  // by text while the earlier record stays in byId_.
  byText_[item.text] = id;
  return byId_[id] = std::move(item);
}

MenuItem* MenuItemTable::findByText(std::u16string_view text) {
  auto name = byText_.find(text);
  if (name == byText_.end()) return nullptr;
  auto item = byId_.find(name->second);
  // The lookup takes two steps, text to id and then id to record.
  return item == byId_.end() ? nullptr : &item->second;
}

const MenuItem* MenuItemTable::findById(int32_t id) const {
  auto item = byId_.find(id);
  return item == byId_.end() ? nullptr : &item->second;
}

bool MenuItemTable::check(std::u16string_view text, bool on) {
  MenuItem* item = findByText(text);
  // Only the stored state changes here; the system menu sees it at the next rebuild.
  if (item) item->checkState = on ? kMenuChecked : kMenuUnchecked;
  return item != nullptr;
}

bool MenuItemTable::enable(std::u16string_view text, bool on) {
  MenuItem* item = findByText(text);
  if (item) item->enableState = on ? kMenuEnabled : kMenuGrayed;
  return item != nullptr;
}

bool MenuItemTable::show(std::u16string_view text, bool on) {
  MenuItem* item = findByText(text);
  if (item) item->visible = on;
  return item != nullptr;
}

bool MenuItemTable::remove(std::u16string_view text) {
  MenuItem* item = findByText(text);
  // The record is only marked, so findById still finds it and its command id still raises clicks.
  if (item) item->removed = true;
  return item != nullptr;
}

void MenuItemTable::removeItemsOf(MenuHandle parent) {
  for (auto& [id, item] : byId_) {
    if (item.parent != parent) continue;
    item.removed = true;
    item.parent = nullptr;  // the handle is gone and may be reused by another menu
  }
}

std::vector<MenuRebuildStep> MenuItemTable::rebuildSteps() const {
  std::vector<MenuRebuildStep> steps;
  bool anyAppended = false;
  for (const auto& [id, item] : byId_) {
    if (!item.visible || item.removed) continue;
    // A non-separator is always appended; a separator is appended only after an earlier item was,
    // in any popup. For example, [separator, Open] gives the separator append false and Open
    // append true. Steps that are not appended are still pushed so that their states are applied.
    const bool append = !item.separator || anyAppended;
    anyAppended = anyAppended || append;
    steps.push_back({&item, append});
  }
  return steps;
}

MenuItem mainMenuItem(std::u16string_view text, MenuHandle popup, int32_t id) {
  MenuItem item;
  item.text = text;
  item.kind = MenuKind::main;
  item.parent = popup;
  item.id = id;
  return item;
}

MenuItem mainMenuSeparator(MenuHandle popup, int32_t id) {
  MenuItem item = mainMenuItem(kSeparatorText, popup, id);
  item.separator = true;
  return item;
}

MenuItem popupMenuItem(MenuKind kind, std::u16string_view text, MenuHandle popup, int32_t id) {
  // Built on mainMenuItem and then switched to enabled. Separators from popupMenuSeparator keep
  // the greyed state.
  MenuItem item = mainMenuItem(text, popup, id);
  item.kind = kind;
  item.enableState = kMenuEnabled;
  return item;
}

MenuItem popupMenuSeparator(MenuKind kind, MenuHandle popup, int32_t id) {
  MenuItem item = mainMenuSeparator(popup, id);
  item.kind = kind;
  return item;
}

void TopMenuNames::forget(std::u16string_view name) {
  auto entry = names_.find(name);
  // Forgetting a name that is not present does nothing, and added_ is never decreased.
  if (entry != names_.end()) names_.erase(entry);
}

}  // namespace nxr
