/*
 * Keeps one notification-area icon for a frame window in a single NOTIFYICONDATAW record that
 * every shell request reuses. show, hide, setIcon, setTip, showBalloon and minimizeToTray each
 * change some fields of that record and then pass it to notify. notify is the only place that
 * calls the shell and the only place that updates shown_. Each of these changes only the fields
 * its request needs, so the record carries the other fields from earlier calls. The free functions
 * turn the icon's callback message into a TrayAction and carry it out on the main frame, the tray
 * menu or the main form.
 */
#include "forms/tray_icon.h"

#include <algorithm>

#include "support/files.h"
#include "support/message_box.h"

namespace nxr {

namespace {

template <size_t N>
void copyCut(wchar_t (&field)[N], std::u16string_view text) {
  // N - 1 leaves room for the terminator: a 128-slot szTip takes at most 127 characters, and a
  // longer text is cut, not rejected.
  const size_t count = std::min(text.size(), N - 1);
  std::copy_n(text.data(), count, reinterpret_cast<char16_t*>(field));
  field[count] = L'\0';
}

DWORD balloonIconFlag(std::u16string_view icon) {
  // Only these three exact lowercase names pick an icon, so "Info" or an empty name shows the
  // balloon with no icon.
  if (icon == u"info") return NIIF_INFO;
  if (icon == u"error") return NIIF_ERROR;
  if (icon == u"warning") return NIIF_WARNING;
  return NIIF_NONE;
}

}  // namespace

TrayIcon::TrayIcon(HINSTANCE instance)
    : reportFailure([](const std::u16string& text, const std::u16string& caption) {
        showMessageBox(text, caption, kBoxOk);
      }),
      instance_(instance ? instance : GetModuleHandleW(nullptr)) {
  // The size with the balloon fields: what every system since balloons understands.
  data_.cbSize = NOTIFYICONDATAW_V2_SIZE;
}

// The destructor asks for removal only while the shell has the icon, so a TrayIcon that was never
// shown makes no shell call.
TrayIcon::~TrayIcon() {
  if (shown_) hide();
}

void TrayIcon::fillFor(HWND frame) {
  // Setting uFlags to message and icon also drops NIF_TIP and NIF_INFO left by setTip or
  // showBalloon, so an add or modify through here does not send the tip or the balloon again.
  data_.hWnd = frame;
  data_.uID = kTrayIconUid;
  data_.uCallbackMessage = kTrayIconMessage;
  data_.hIcon = image_;
  data_.uFlags = NIF_MESSAGE | NIF_ICON;
}

bool TrayIcon::notify(DWORD action) {
  const bool done = Shell_NotifyIconW(action, &data_) != FALSE;
  // shown_ changes only when the shell accepts an add or a delete. A refused request, or any
  // NIM_MODIFY, leaves it as it was.
  if (done && action == NIM_ADD) shown_ = true;
  if (done && action == NIM_DELETE) shown_ = false;
  return done;
}

bool TrayIcon::loadDefaultImage() {
  // Releasing the owned icon first leaves image_ pointing only at the shared resource icon, which
  // ownedImage_ does not hold and so never destroys.
  ownedImage_.reset();
  image_ = LoadIconW(instance_, MAKEINTRESOURCEW(kTrayDefaultIconId));
  return image_ != nullptr;
}

bool TrayIcon::loadImageFile(const std::u16string& path) {
  // If the file cannot be loaded, image_ becomes null and the previous owned icon is already
  // released.
  ownedImage_.reset(static_cast<HICON>(
      LoadImageW(nullptr, asWcstr(path), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_LOADFROMFILE)));
  image_ = ownedImage_.get();
  return image_ != nullptr;
}

bool TrayIcon::show(HWND frame, std::span<const uint8_t> projectIcon,
                    const std::u16string& workFolder) {
  // The image is chosen only once. Later calls to show reuse whatever setIcon or an earlier show
  // loaded.
  if (!image_) {
    if (!projectIcon.empty()) {
      const std::u16string file = workFolder + kTrayIconFileName;
      if (writeWholeFile(file, projectIcon.data(), projectIcon.size())) loadImageFile(file);
      // The file is deleted whether or not the write or the load worked. The loaded icon no longer
      // depends on the file.
      DeleteFileW(asWcstr(file));
    } else {
      loadDefaultImage();
    }
  }
  fillFor(frame);
  return notify(NIM_ADD);
}

bool TrayIcon::hide() { return notify(NIM_DELETE); }

bool TrayIcon::setIcon(const std::u16string& path) {
  loadImageFile(path);
  // If setIcon's path fails to load, the record is sent with a null icon.
  data_.hIcon = image_;
  return notify(NIM_MODIFY);
}

bool TrayIcon::setTip(std::u16string_view tip) {
  copyCut(data_.szTip, tip);
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  return notify(NIM_MODIFY);
}

bool TrayIcon::showBalloon(std::u16string_view title, std::u16string_view message,
                           std::u16string_view icon, int32_t timeout,
                           std::u16string_view callback) {
  balloonCallback_ = callback;
  // Only NIF_INFO is set, so this modify changes the balloon fields and leaves the shown image,
  // tip and callback alone.
  data_.uFlags = NIF_INFO;
  data_.dwInfoFlags = balloonIconFlag(icon);
  data_.uTimeout = static_cast<UINT>(timeout);
  copyCut(data_.szInfoTitle, title);
  copyCut(data_.szInfo, message);
  return notify(NIM_MODIFY);
}

bool TrayIcon::minimizeToTray(HWND frame) {
  // When there is no image yet, the icon cannot have been added, so it is added now with the
  // executable's icon. Otherwise the existing icon is modified.
  DWORD action = NIM_MODIFY;
  if (!image_) {
    loadDefaultImage();
    action = NIM_ADD;
  }
  fillFor(frame);
  // One request: a refusal is reported, never retried.
  if (!notify(action)) {
    if (reportFailure) reportFailure(kTrayFailureText, kTrayFailureCaption);
    return false;
  }
  // Minimising before hiding lets the frame go through its minimised state. Hiding then takes it
  // off the taskbar, and only the tray icon remains.
  ShowWindow(frame, SW_MINIMIZE);
  ShowWindow(frame, SW_HIDE);
  return true;
}

TrayAction trayActionFor(WPARAM iconId, LPARAM mouseMessage) {
  const auto message = static_cast<UINT>(mouseMessage);
  // A balloon click is recognised before the icon id is checked, so it is reported whatever iconId
  // holds. Every other message needs the id kTrayIconUid.
  if (message == NIN_BALLOONUSERCLICK) return TrayAction::balloonClicked;
  if (iconId != kTrayIconUid) return TrayAction::none;
  if (message == WM_LBUTTONDBLCLK) return TrayAction::restore;
  if (message == WM_RBUTTONDOWN || message == WM_CONTEXTMENU) return TrayAction::showMenu;
  return TrayAction::none;
}

TrayAction onTrayMessage(const TrayIcon& tray, PopupMenu& trayMenu, HWND mainFrame,
                         FormInterface* mainForm, WPARAM iconId, LPARAM mouseMessage) {
  const TrayAction action = trayActionFor(iconId, mouseMessage);
  switch (action) {
    case TrayAction::restore:
      SendMessageW(mainFrame, WM_SYSCOMMAND, SC_RESTORE, 0);
      break;
    case TrayAction::showMenu: {
      POINT cursor{};
      GetCursorPos(&cursor);
      trayMenu.track(mainFrame, cursor);
      break;
    }
    case TrayAction::balloonClicked:
      // The movie function's name is the callback kept by the last showBalloon. Without a main
      // form the click is ignored, but balloonClicked is still returned.
      if (mainForm) mainForm->callMovieFunction(tray.balloonCallback().c_str(), u"", u"");
      break;
    case TrayAction::none:
      break;
  }
  return action;
}

}  // namespace nxr
