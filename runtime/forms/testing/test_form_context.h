// The application's side of forms in tests: its own registry and bridge, the run modes and the
// bridge movie a test chooses, and a record of what the forms asked of the application.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/module_registry.h"
#include "bridge/script_bridge.h"
#include "bridge/testing/recording_diagnostics.h"
#include "forms/application_menus.h"
#include "forms/form_context.h"

namespace nxr::testing {

// The application's side for the forms of one test: its own registry and bridge.
class TestFormContext : public FormContext {
 public:
  explicit TestFormContext(ControlLoader* loader) : loader_(loader) {}

  HINSTANCE formInstance() const override { return GetModuleHandleW(nullptr); }
  ControlLoader* formControlLoader() const override { return loader_; }
  ModuleRegistry& formRegistry() override { return registry; }
  ScriptBridge& formBridge() override { return bridge; }
  bool formKioskMode() const override { return kiosk; }
  bool formScreensaverMode() const override { return screensaver; }
  std::optional<std::vector<uint8_t>> bridgeMovie() const override { return bridgeBytes; }
  void showSplash(FormWindow&) override { ++splashes; }
  void minimizeApplication(int32_t formIndex) override { minimizeRequests.push_back(formIndex); }
  void clearModalResult() override { modal.clear(); }
  std::u16string modalResult() const override { return modal; }
  void onMainFormClosed() override { ++mainClosed; }
  void endScreensaver() override { ++screensaverEnds; }
  ApplicationMenus& applicationMenus() override { return menus; }
  std::u16string& appTrayMode() override { return trayMode; }
  std::u16string& appContextMode() override { return contextMode; }

  ApplicationMenus menus{nullptr};
  ModuleRegistry registry;
  RecordingDiagnostics diagnostics;
  ScriptBridge bridge{registry, diagnostics};
  std::optional<std::vector<uint8_t>> bridgeBytes;
  bool kiosk = false;
  bool screensaver = false;
  int splashes = 0;
  std::vector<int32_t> minimizeRequests;
  std::u16string modal;
  int mainClosed = 0;
  int screensaverEnds = 0;
  std::u16string trayMode = u"function";
  std::u16string contextMode = u"function";

 private:
  ControlLoader* loader_;
};

}  // namespace nxr::testing
