// A chosen menu item becomes a click in a form's movie: the dispatched event first, then what the
// form's click mode for that menu asks for. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/form_interface.h"
#include "forms/menu_model.h"

namespace nxr {

inline constexpr std::u16string_view kClickModeFunction = u"function";
inline constexpr std::u16string_view kClickModeVariable = u"variable";
inline constexpr std::u16string_view kClickModeFrame = u"frame";

// A form's click mode for each kind of menu; each starts as "function".
struct MenuClickModes {
  std::u16string main{kClickModeFunction};
  std::u16string context{kClickModeFunction};
  std::u16string tray{kClickModeFunction};

  const std::u16string& forKind(MenuKind kind) const;
};

// Raises the click of one item at the form: the dispatched event, then by the mode (compared
// exactly) the handler call ("function"), the variable "menu_" + clean name := "true"
// ("variable"), or the root timeline to the label clean name ("frame"); any other mode adds
// nothing.
void raiseMenuClick(FormInterface& form, MenuKind kind, std::u16string_view itemText,
                    std::u16string_view clickMode);

// The items a command id names, in the order their clicks are raised: the form's own main menu,
// then the tray menu, then the context menu. Either application table may be absent.
std::vector<const MenuItem*> itemsForCommand(int32_t id, const MenuItemTable& formItems,
                                             const MenuItemTable* trayItems,
                                             const MenuItemTable* contextItems);

// A menu command (WM_COMMAND from a menu) at the form: one click for every item that has the id.
// Returns the count of clicks raised.
int dispatchMenuCommand(FormInterface& form, int32_t id, const MenuItemTable& formItems,
                        const MenuItemTable* trayItems, const MenuItemTable* contextItems,
                        const MenuClickModes& modes);

}  // namespace nxr
