#include "app/application.h"

#include <mmsystem.h>

#include "app/display_modes.h"
#include "app/splash_window.h"
#include "app/work_folder.h"
#include "base/text.h"
#include "bridge/event_texts.h"
#include "bridge/module_registry.h"
#include "bridge/plugins.h"
#include "bridge/script_bridge.h"
#include "forms/form_window.h"
#include "modules/kiosk_module.h"
#include "modules/library_module.h"
#include "modules/screensaver_module.h"
#include "modules/timer_module.h"
#include "moviehost/control_loader.h"
#include "support/common_controls.h"
#include "support/folders.h"
#include "support/message_box.h"
#include "support/resources.h"

namespace nxr {

namespace {

const CLSID kTaskbarListClsid = {
    0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
const IID kTaskbarListIid = {
    0x56FDF342, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
const CLSID kSpVoiceClsid = {
    0x96749377, 0x3391, 0x11D2, {0x9E, 0xE3, 0x00, 0xC0, 0x4F, 0x79, 0x73, 0x96}};
const IID kSpVoiceIid = {
    0x6C44DF74, 0x72B9, 0x4992, {0xA1, 0xEC, 0xEF, 0x99, 0x6E, 0x04, 0x22, 0xD4}};

// The fallback payload file in the current directory.
constexpr char16_t kFallbackPayload[] = u"\\~~~~,~b3.exe";
// The resource id of the bridge movie that older movies play through.
constexpr int kBridgeMovieId = 137;

std::u16string readModulePath(HINSTANCE instance) {
  wchar_t buffer[1024];
  const DWORD length = GetModuleFileNameW(instance, buffer, 1024);
  return length > 0 && length < 1024 ? fromWide(buffer, length) : std::u16string();
}

// What the password dialog shows and reads, handed to it through DialogBoxParam.
struct PasswordDialogData {
  const std::u16string* caption;
  std::u16string entered;
};

INT_PTR CALLBACK passwordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* data = reinterpret_cast<PasswordDialogData*>(lParam);
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    SetWindowTextW(dialog, asWcstr(*data->caption));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  if (id != IDOK && id != IDCANCEL) return FALSE;
  auto* data = reinterpret_cast<PasswordDialogData*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  wchar_t text[260] = {};
  const int length = GetDlgItemTextW(dialog, kPasswordEditId, text, 260);
  if (data) data->entered = fromWide(text, length > 0 ? static_cast<size_t>(length) : 0);
  EndDialog(dialog, id);
  return TRUE;
}

}  // namespace

INT_PTR runPasswordDialog(HINSTANCE instance, const std::u16string& caption,
                          std::u16string& entered) {
  PasswordDialogData data{&caption, {}};
  const INT_PTR result =
      DialogBoxParamW(instance, MAKEINTRESOURCEW(kPasswordDialogId), GetDesktopWindow(),
                      passwordDialogProc, reinterpret_cast<LPARAM>(&data));
  if (result == -1) logFailure(u"showing the password dialog", lastErrorResult());
  entered = std::move(data.entered);
  return result;
}

Application& Application::instance() {
  static Application application;
  return application;
}

Application::Application() { startupMark("COM initialised"); }

Application::~Application() {
  shutdown();
  timerModule_.reset();
  screensaverModule_.reset();
  libraryModule_.reset();
  kioskModule_.reset();
  applicationModule_.reset();
  controlLoader_.reset();
  taskbarList_.reset();
}

bool Application::init(HINSTANCE instance) {
  instance_ = instance;
  currentDirectory_ = workingDirectory();
  executablePath_ = readModulePath(instance);
  if (!readProjectData()) return false;
  startupMark("project read");
  screensaverMode_ = project_.runMode == 1;
  kioskMode_ = project_.runMode == 2;
  registerWindowClass();
  startupMark("class registered");
  if (!loadControl()) return false;
  startupMark("control checked");
  if (project_.passwordEnabled && !askPassword()) return false;
  workFolder_ = createWorkFolder();
  if (workFolder_.empty()) return false;
  startupMark("work folder");
  if (!extractPlugins(project_, workFolder_, extractedFiles_)) return false;
  startupMark("plug-ins written");
  // Loading the plug-ins also starts the command thread; a project may run without either.
  scanPluginFolders(ModuleRegistry::instance(), workFolder_);
  startupMark("plug-ins loaded");
  menus_.setProjectTrayIcon(project_.unpackTrayIcon().value_or(std::vector<uint8_t>()),
                            workFolder_);
  applyProjectTitle();
  if (!registerBuiltinModules()) return false;
  startupMark("modules registered");
  if (!createProjectForms()) return false;
  startupMark("forms created");
  initAfterForms();
  startupMark("common controls");
  createSpeechVoice();
  startupMark("speech voice");
  if (!DisplayModeList::instance().build()) return false;
  startupMark("display modes");
  // The command thread ticks the modules from now on.
  ModuleRegistry::instance().setReady(&DisplayModeList::instance());
  return true;
}

bool Application::readProjectData() {
  if (readProject(executablePath_, project_)) return true;
  // A failed read may leave part of a record behind; the fallback starts from a fresh one.
  project_ = ProjectData();
  if (readProject(currentDirectory_ + kFallbackPayload, project_)) return true;
  debugLog(u"nxr: no project data in " + executablePath_ + u" or " + currentDirectory_ +
           kFallbackPayload + u"\n");
  return false;
}

bool Application::loadControl() {
  // The control the executable carries; without one, the loader falls back to the installed
  // control named in the registry. A carried image is checked now and mapped when the first
  // host window is made, right after the main form's frame shows: the frame needs none of it.
  const std::optional<ResourceBytes> image = loadBinResource(kControlResourceId);
  HRESULT hr = E_FAIL;
  controlLoader_ = image ? makePreparedLoader(image->data, image->size, &hr)
                         : makePreparedLoader(nullptr, 0, &hr);
  if (!controlLoader_) logFailure(u"loading the player control", hr);
  return controlLoader_ != nullptr;
}

void Application::registerWindowClass() { registerFormWindowClass(instance_); }

bool Application::askPassword() {
  std::u16string entered;
  const INT_PTR button = runPasswordDialog(instance_, project_.title, entered);
  if (button != IDOK) return false;  // cancelled or closed: silently
  if (entered == project_.password) return true;
  showMessageBox(u"Password is incorrect!", project_.title, kBoxOk, nullptr);
  return false;
}

bool Application::registerBuiltinModules() {
  // In the registry's order: Application, Kiosk (kiosk builds), Library, Screensaver
  // (screensaver builds), Timer. A name a plug-in took already stays the plug-in's.
  ModuleRegistry& registry = ModuleRegistry::instance();
  applicationModule_ = registerApplicationModule(*this, registry);
  if (kioskMode_) {
    kioskModule_ = registerKioskModule(registry, workFolder_, extractedFiles_);
    if (!kioskModule_) return false;
  }
  libraryModule_ = registerLibraryModule(registry, project_);
  if (screensaverMode_) screensaverModule_ = registerScreensaverModule(registry);
  timerModule_ = registerTimerModule(registry);
  return true;
}

void Application::applyProjectTitle() {
  title_ = project_.title;
  screensaverMode_ = project_.runMode == 1;
  kioskMode_ = project_.runMode == 2;
}

void Application::initAfterForms() {
  // Plug-ins and the status bar load the common controls themselves when they come first.
  initCommonControls();
  // The taskbar list is optional: forms work without it.
  if (SUCCEEDED(CoCreateInstance(kTaskbarListClsid, nullptr, CLSCTX_INPROC_SERVER, kTaskbarListIid,
                                 taskbarList_.putVoid()))) {
    taskbarList_->HrInit();
  }
}

void Application::createSpeechVoice() {
  // Speech is optional: without a voice the speech method reports failure.
  CoCreateInstance(kSpVoiceClsid, nullptr, CLSCTX_ALL, kSpVoiceIid, speechVoice_.putVoid());
}

int Application::runModeFlag() const {
  if (screensaverMode_) return 1;
  if (kioskMode_) return 2;
  return 0;
}

std::u16string Application::getGlobalVar(const std::u16string& name) const {
  const SecureValue* value = project_.findGlobalVariable(name);
  return value ? value->getText() : u"nxr_notfound";
}

std::u16string Application::getSecureVar(const std::u16string& name) const {
  const SecureValue* value = project_.findSecureVariable(name);
  return value ? value->getText() : u"nxr_notfound";
}

bool Application::createProjectForms() {
  if (!formList_.createProjectForms(project_, workFolder_)) return false;
  if (mainForm() && project_.trayIconAtStart) menus_.showTrayIcon();
  return true;
}

bool Application::createForm(const std::u16string& name, const std::u16string& moviePath, int32_t x,
                             int32_t y, int32_t width, int32_t height,
                             const std::u16string& styleName) {
  return formList_.createForm(name, moviePath, x, y, width, height, styleName, workFolder_);
}

ModuleRegistry& Application::formRegistry() { return ModuleRegistry::instance(); }

ScriptBridge& Application::formBridge() { return ScriptBridge::instance(); }

std::optional<std::vector<uint8_t>> Application::bridgeMovie() const {
  const std::optional<ResourceBytes> movie = loadBinResource(kBridgeMovieId);
  if (!movie) return std::nullopt;
  return std::vector<uint8_t>(movie->data, movie->data + movie->size);
}

void Application::showSplash(FormWindow& mainForm) {
  if (!project_.splash) return;
  const int32_t screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int32_t screenHeight = GetSystemMetrics(SM_CYSCREEN);
  const std::optional<std::vector<uint8_t>> image = project_.unpackSplash();
  if (!image) return;
  splash_ = std::make_unique<SplashWindow>();
  const bool shown = splash_->create(*image, project_.splashTime, mainForm.frame(), instance_,
                                     screenWidth / 2 - project_.splashWidth / 2,
                                     screenHeight / 2 - project_.splashHeight / 2,
                                     project_.splashWidth, project_.splashHeight, &mainForm);
  if (shown) splash_->runUntilDone();
  Sleep(25);
  splash_->destroy();
  Sleep(25);
}

void Application::clearModalResult() {
  if (applicationModule_) applicationModule_->clearModalResult();
}

std::u16string Application::modalResult() const {
  return applicationModule_ ? applicationModule_->modalResult() : std::u16string();
}

void Application::setExitCodeAndClose(int32_t code) {
  exitCode_ = code;
  if (mainForm()) SendMessageW(static_cast<HWND>(mainForm()->getWindow()), WM_CLOSE, 0, 0);
}

void Application::closeMainForm() {
  // The main form fades out when it has a fade-out, otherwise it hides; either way it reports
  // itself closed, which ends the message loop.
  if (mainForm()) mainForm()->close();
}

void Application::setMainTopmost(bool on) {
  if (!mainForm()) return;
  SetWindowPos(static_cast<HWND>(mainForm()->getWindow()), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0,
               0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

bool Application::speak(const std::u16string& text) {
  // A voice of its own for each call, released when speaking has ended.
  ComPtr<ISpVoice> voice;
  if (FAILED(CoCreateInstance(kSpVoiceClsid, nullptr, CLSCTX_ALL, kSpVoiceIid, voice.putVoid()))) {
    return false;
  }
  return SUCCEEDED(voice->Speak(asWcstr(text), 0, nullptr));
}

void Application::minimize(int32_t formIndex) {
  if (minimizeToTray_ && mainForm()) {
    menus_.trayIcon.minimizeToTray(static_cast<HWND>(mainForm()->getWindow()));
  } else if (formIndex != 0) {
    if (FormInterface* form = ModuleRegistry::instance().findForm(formIndex)) form->minimize();
  } else {
    for (FormInterface* form : forms()) {
      if (form->getIndex() == 0) form->minimize();
    }
  }
  if (mainForm()) mainForm()->raiseEvent(appMinimizeEvent());
}

void Application::restore() {
  for (FormInterface* form : forms()) form->restore();
  if (mainForm()) mainForm()->raiseEvent(appRestoreEvent());
}

std::u16string Application::commandLine() const { return fromWide(GetCommandLineW()); }

void Application::runMessageLoop() {
  // Without a main form nothing could ever end the loop: the run is over.
  if (!mainForm()) return;
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) != 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (mainFormClosed_) {
      ShowWindow(static_cast<HWND>(mainForm()->getWindow()), SW_HIDE);
      break;
    }
  }
}

void Application::shutdown() {
  // Only the first teardown acts. The process-wide objects it reaches (the registry) may already
  // be gone when the destructor runs at process exit.
  if (shutDown_) return;
  shutDown_ = true;
  if (menus_.trayIcon.shown()) menus_.trayIcon.hide();
  speechVoice_.reset();
  // No timer may tick into a form that is being destroyed: every timer stops, and ticks under
  // way end, before the first form goes.
  if (timerModule_) timerModule_->releaseMethods();
  formList_.destroyAll();
  // Destroying the main form's window stops the command thread and unloads the plug-ins; without
  // forms it happens here, before the work folder that holds the plug-in files is removed.
  ModuleRegistry::instance().shutdown();
  // The key-lock library's file is in the work folder: unload it first.
  if (kioskModule_) kioskModule_->unloadLibrary();
  if (!workFolder_.empty()) deleteFolderTree(workFolder_);
  workFolder_.clear();
}

int runApplication(HINSTANCE instance) {
  startupMark("entry");
  Application& application = Application::instance();
  startupMark("application constructed");
  if (!application.init(instance)) {
    // The work folder of a failed start-up goes now, while everything it needs still exists.
    application.shutdown();
    return -1;
  }
  application.runMessageLoop();
  application.shutdown();
  DisplayModeList::instance().release();
  return application.exitCode();
}

}  // namespace nxr
