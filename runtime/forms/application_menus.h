// The application's context menu, tray menu and tray icon. Every form's operations reach them;
// their commands and the icon's messages arrive at the main form, whose menu bar's counter gives
// the items their ids. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bridge/form_interface.h"
#include "forms/menu_model.h"
#include "forms/menu_model_win.h"
#include "forms/tray_icon.h"

namespace nxr {

class ApplicationMenus {
 public:
  explicit ApplicationMenus(HINSTANCE instance) : trayIcon(instance) {}
  ApplicationMenus(const ApplicationMenus&) = delete;
  ApplicationMenus& operator=(const ApplicationMenus&) = delete;

  // The main form: its frame owns the menus and the icon, and its counter gives the ids. The form
  // takes itself out again before it goes.
  void attachMainForm(FormInterface* form, HWND frame, MenuIdCounter* ids);
  void detachMainForm(const FormInterface* form);
  FormInterface* mainForm() const { return mainForm_; }
  HWND mainFrame() const { return mainFrame_; }
  // The counter context and tray items take their ids from: the main form's (a counter of its own
  // while there is no main form).
  MenuIdCounter& ids() { return mainIds_ ? *mainIds_ : ownIds_; }

  // The project's tray icon (empty: none) and the folder it is written to while it is loaded.
  void setProjectTrayIcon(std::vector<uint8_t> icon, std::u16string workFolder);
  // Adds the tray icon for the main frame; false without a main form or when the system refuses.
  bool showTrayIcon();
  // Shows the context menu (when its switch is on) at a screen point, owned by the main frame;
  // false without a main form or with the switch off.
  bool showContextMenu(POINT point);
  // The icon's callback message at the main frame: a right press shows the tray menu there.
  TrayAction onTrayMessage(WPARAM iconId, LPARAM mouseMessage);

  PopupMenu contextMenu{MenuKind::context};
  PopupMenu trayMenu{MenuKind::tray};
  TrayIcon trayIcon;

 private:
  FormInterface* mainForm_ = nullptr;
  HWND mainFrame_ = nullptr;
  MenuIdCounter* mainIds_ = nullptr;
  MenuIdCounter ownIds_;
  std::vector<uint8_t> projectIcon_;
  std::u16string workFolder_;
};

}  // namespace nxr
