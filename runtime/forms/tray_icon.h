// The application's notification-area icon: adding, changing and removing it, its tooltip and
// balloons, the minimise into the tray, and what its callback message asks for. Windows only.
#pragma once

#include <windows.h>
// (shellapi.h needs windows.h first)
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/win.h"
#include "bridge/form_interface.h"
#include "forms/menu_model_win.h"

namespace nxr {

inline constexpr UINT kTrayIconUid = 1;
// The message the icon sends to the main frame: the icon id and the mouse message.
inline constexpr UINT kTrayIconMessage = WM_USER + 1;
// The executable's icon, used when the project brings none.
inline constexpr int kTrayDefaultIconId = 107;
inline constexpr char16_t kTrayFailureText[] = u"Unable to Set Tray Icon";
inline constexpr char16_t kTrayFailureCaption[] = u"ERROR";
// The file the project's icon is written to in the work folder while it is loaded.
inline constexpr char16_t kTrayIconFileName[] = u"\\nxri.i";

class TrayIcon {
 public:
  // Shows a refused minimise into the tray; by default a message box owned by the desktop.
  using FailureReport =
      std::function<void(const std::u16string& text, const std::u16string& caption)>;

  explicit TrayIcon(HINSTANCE instance);
  // Removes the icon if it is shown.
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Adds the icon for the frame. Without an image yet, the project's icon (written to the work
  // folder, loaded and deleted again) or else the executable's icon 107 becomes the image.
  bool show(HWND frame, std::span<const uint8_t> projectIcon, const std::u16string& workFolder);
  // Removes the icon (the image stays for later).
  bool hide();
  // Replaces the image with the icon file's and modifies the shown icon.
  bool setIcon(const std::u16string& path);
  // The tooltip, cut to its 127 characters.
  bool setTip(std::u16string_view tip);
  // A balloon: title and message cut to 63 and 255 characters, the icon by its name ("info",
  // "error", "warning", anything else none), the timeout in milliseconds; the callback name is
  // kept for the balloon's click.
  bool showBalloon(std::u16string_view title, std::u16string_view message, std::u16string_view icon,
                   int32_t timeout, std::u16string_view callback);
  // Minimises the frame into the tray: the icon is added (first time) or modified; when the
  // system takes it the frame is minimised and hidden, otherwise the failure is reported once
  // and the frame stays. Returns whether the icon took.
  bool minimizeToTray(HWND frame);

  const std::u16string& balloonCallback() const { return balloonCallback_; }
  const NOTIFYICONDATAW& data() const { return data_; }
  HICON image() const { return image_; }
  bool shown() const { return shown_; }

  FailureReport reportFailure;

 private:
  void fillFor(HWND frame);
  bool loadDefaultImage();
  bool loadImageFile(const std::u16string& path);
  bool notify(DWORD action);

  HINSTANCE instance_;
  NOTIFYICONDATAW data_{};
  HICON image_ = nullptr;  // the owned image, or the executable's shared icon
  ScopedIcon ownedImage_;
  bool shown_ = false;
  std::u16string balloonCallback_;
};

// What the icon's callback message asks for.
enum class TrayAction { none, restore, showMenu, balloonClicked };
TrayAction trayActionFor(WPARAM iconId, LPARAM mouseMessage);

// The icon's callback message at the main frame: a double click restores the frame (through
// WM_SYSCOMMAND, so the frame raises its restore event), a right press or the context-menu key
// shows the tray menu at the cursor, and a balloon click calls the movie function named by the
// balloon's callback on the main form, with an empty argument text. Returns what it did.
TrayAction onTrayMessage(const TrayIcon& tray, PopupMenu& trayMenu, HWND mainFrame,
                         FormInterface* mainForm, WPARAM iconId, LPARAM mouseMessage);

}  // namespace nxr
