/*
 * Keeps the main form's pointer, frame and id counter, which the tray and context operations need.
 * Each operation returns false or none while no frame is attached. A detach is ignored unless it
 * names the form that is attached.
 */
#include "forms/application_menus.h"

#include <utility>

namespace nxr {

void ApplicationMenus::attachMainForm(FormInterface* form, HWND frame, MenuIdCounter* ids) {
  mainForm_ = form;
  mainFrame_ = frame;
  mainIds_ = ids;
}

// A form that is not the attached one cannot clear the state when it goes.
void ApplicationMenus::detachMainForm(const FormInterface* form) {
  if (form != mainForm_) return;
  mainForm_ = nullptr;
  mainFrame_ = nullptr;
  mainIds_ = nullptr;
}

void ApplicationMenus::setProjectTrayIcon(std::vector<uint8_t> icon, std::u16string workFolder) {
  projectIcon_ = std::move(icon);
  workFolder_ = std::move(workFolder);
}

bool ApplicationMenus::showTrayIcon() {
  return mainFrame_ && trayIcon.show(mainFrame_, projectIcon_, workFolder_);
}

bool ApplicationMenus::showContextMenu(POINT point) {
  return mainFrame_ && contextMenu.track(mainFrame_, point);
}

TrayAction ApplicationMenus::onTrayMessage(WPARAM iconId, LPARAM mouseMessage) {
  if (!mainFrame_) return TrayAction::none;
  return nxr::onTrayMessage(trayIcon, trayMenu, mainFrame_, mainForm_, iconId, mouseMessage);
}

}  // namespace nxr
