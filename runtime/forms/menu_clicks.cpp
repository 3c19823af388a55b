/*
 * Turns a menu command into clicks in a form's movie. dispatchMenuCommand collects every item that
 * has the command id, taking the form's table first and then the optional tray and context tables.
 * It copies those items and raises each one through raiseMenuClick, using the click mode that
 * forKind picks for the item's kind. Each click sends the dispatched event first and then,
 * depending on the mode, a handler call, a variable or a label jump.
 */
#include "forms/menu_clicks.h"

namespace nxr {

// Main is the fallthrough, so every kind other than context or tray gets the main mode.
const std::u16string& MenuClickModes::forKind(MenuKind kind) const {
  switch (kind) {
    case MenuKind::context:
      return context;
    case MenuKind::tray:
      return tray;
    case MenuKind::main:
      break;
  }
  return main;
}

void raiseMenuClick(FormInterface& form, MenuKind kind, std::u16string_view itemText,
                    std::u16string_view clickMode) {
  // All the texts a click may need come from the kind and the item text. Only the dispatched event
  // is sent for every mode.
  const MenuClickTexts texts = menuClickTexts(kind, itemText);
  form.sendEvent(texts.dispatched);
  // The modes are compared exactly: "Function" matches none of them, so only the dispatched event
  // is sent.
  if (clickMode == kClickModeFunction) {
    form.sendEvent(texts.handlerCall);
  } else if (clickMode == kClickModeVariable) {
    form.setVariable(texts.variableName.c_str(), u"true");
  } else if (clickMode == kClickModeFrame) {
    form.gotoLabel(texts.cleanName.c_str());
  }
}

std::vector<const MenuItem*> itemsForCommand(int32_t id, const MenuItemTable& formItems,
                                             const MenuItemTable* trayItems,
                                             const MenuItemTable* contextItems) {
  std::vector<const MenuItem*> items;
  // This order of main, tray, context fixes the order of the clicks. A null table is skipped, and
  // each table adds at most one item.
  for (const MenuItemTable* table : {&formItems, trayItems, contextItems}) {
    if (!table) continue;
    if (const MenuItem* item = table->findById(id)) items.push_back(item);
  }
  return items;
}

int dispatchMenuCommand(FormInterface& form, int32_t id, const MenuItemTable& formItems,
                        const MenuItemTable* trayItems, const MenuItemTable* contextItems,
                        const MenuClickModes& modes) {
  // The movie's handlers may add items while a click is raised: each click works on a copy.
  std::vector<MenuItem> items;
  for (const MenuItem* item : itemsForCommand(id, formItems, trayItems, contextItems)) {
    items.push_back(*item);
  }
  for (const MenuItem& item : items) {
    raiseMenuClick(form, item.kind, item.text, modes.forKind(item.kind));
  }
  // This is zero when no table has the id.
  return static_cast<int>(items.size());
}

}  // namespace nxr
