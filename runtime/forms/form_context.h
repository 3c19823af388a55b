// What a form needs from the application that owns it. The Application implements it; tests give
// a stand-in with their own registry and bridge.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nxr {

class ApplicationMenus;
class ControlLoader;
class FormWindow;
class ModuleRegistry;
class ScriptBridge;

class FormContext {
 public:
  virtual HINSTANCE formInstance() const = 0;
  // The loader whose host windows play the movies.
  virtual ControlLoader* formControlLoader() const = 0;
  // The table the forms enter themselves into, and the bridge that answers their movies' calls.
  virtual ModuleRegistry& formRegistry() = 0;
  virtual ScriptBridge& formBridge() = 0;
  // The run modes of the project.
  virtual bool formKioskMode() const = 0;
  virtual bool formScreensaverMode() const = 0;
  // The bridge movie that older movies are played through; nullopt when none is carried.
  virtual std::optional<std::vector<uint8_t>> bridgeMovie() const = 0;
  // Shows the splash to its end; the main form calls it just before it makes its frame.
  virtual void showSplash(FormWindow& mainForm) = 0;
  // The application's minimise, asked for by the form with this index (system menu, caption).
  virtual void minimizeApplication(int32_t formIndex) = 0;
  // The text a modal run returns: cleared when the run starts, read when it ends.
  virtual void clearModalResult() = 0;
  virtual std::u16string modalResult() const = 0;
  // The main form has closed: the application's message loop ends.
  virtual void onMainFormClosed() = 0;
  // Input ended a screensaver run.
  virtual void endScreensaver() = 0;
  // The application's context menu, tray menu and tray icon.
  virtual ApplicationMenus& applicationMenus() = 0;
  // The application's tray and context menu click modes.
  virtual std::u16string& appTrayMode() = 0;
  virtual std::u16string& appContextMode() = 0;

 protected:
  ~FormContext() = default;
};

}  // namespace nxr
