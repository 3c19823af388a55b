/*
 * Writes the key-lock library's bytes into the work folder, loads it, resolves its entry points
 * into a table and exposes a fixed list of script methods that forward to that table. KioskModule
 * owns one KioskLibrary holding the handle, the resolved pointers and the work folder, and every
 * KioskMethod keeps a raw pointer to that same object. So unloadLibrary silences all methods at
 * once without unregistering them. registerMethods must succeed before any method exists, and each
 * call checks that the library is still loaded before running its action.
 */
#include "modules/kiosk_module.h"

#include <windows.h>

#include <memory>
#include <utility>

#include "base/library.h"
#include "base/win.h"
#include "dwlgina2.h"
#include "support/files.h"
#include "support/folders.h"

namespace nxr {
namespace {

// The library's entry points, typed after its own prototypes (all __stdcall).
struct KioskEntryPoints {
  // Every slot starts null; resolveAll fills them in table order, and unloadLibrary resets the
  // whole table to these nulls.
  decltype(&::wlVersion) version = nullptr;
  decltype(&::wlDisableKey) disableKey = nullptr;
  decltype(&::wlIsKeyDisabled) isKeyDisabled = nullptr;
  decltype(&::wlGetDisabledKey) getDisabledKey = nullptr;
  decltype(&::wlSetKeySendMessage) setKeySendMessage = nullptr;
  decltype(&::wlSetKeyPostMessage) setKeyPostMessage = nullptr;
  decltype(&::wlSetKeyCallback) setKeyCallback = nullptr;
  decltype(&::wlRestoreAll) restoreAll = nullptr;
  decltype(&::wlDisableItem) disableItem = nullptr;
  decltype(&::wlIsItemDisabled) isItemDisabled = nullptr;
  decltype(&::wlInstallGina) installGina = nullptr;
  decltype(&::wlUninstallGina) uninstallGina = nullptr;
  decltype(&::wlIsGinaInstalled) isGinaInstalled = nullptr;
  decltype(&::wlIsNTSystem) isNtSystem = nullptr;
  decltype(&::wlNeedGinaInstall) needGinaInstall = nullptr;
  decltype(&::wlExitWindows) exitWindows = nullptr;
  decltype(&::wlWinVersion) winVersion = nullptr;
  decltype(&::wlGetKeyState) getKeyState = nullptr;
  decltype(&::wlSetKeyState) setKeyState = nullptr;
  decltype(&::wlIsAdmin) isAdmin = nullptr;
  decltype(&::wlEnableAutologin) enableAutologin = nullptr;
  decltype(&::wlMapScancode) mapScancode = nullptr;
  decltype(&::wlDisableDesktopIcon) disableDesktopIcon = nullptr;
  decltype(&::wlDesktopIconCount) desktopIconCount = nullptr;
  decltype(&::wlRestoreDesktopIcons) restoreDesktopIcons = nullptr;
  decltype(&::wlExit) exit = nullptr;
};

}  // namespace

// The loaded library and its entry points, owned by the module; the methods reach it through the
// module's pointer, which stays valid while the module lives.
struct KioskLibrary {
  // loaded() looks only at this handle, so it is the single gate the methods check; the entry
  // table itself is never tested for null.
  Library library;
  KioskEntryPoints entry;
  // Copied from the source only after every load step has succeeded; installLoginScreen makes it
  // the current directory.
  std::u16string workFolder;
  bool loaded() const { return library.get() != nullptr; }
};

namespace {

// Looks up one export and stores it in the slot typed for it. When the name is absent it returns
// false and leaves the slot as it was.
template <typename Function>
bool resolve(const Library& library, const char* name, Function& slot) {
  FARPROC address = library.entryPoint(name);
  if (!address) return false;
  slot = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  return true;
}

// Every entry point by name in the library's table order; stops at the first missing one.
bool resolveAll(const Library& h, KioskEntryPoints& e) {
  // && short-circuits, so after the first missing name the later slots keep what they held, which
  // is null for a fresh table.
  return resolve(h, "wlVersion", e.version) && resolve(h, "wlDisableKey", e.disableKey) &&
         resolve(h, "wlIsKeyDisabled", e.isKeyDisabled) &&
         resolve(h, "wlGetDisabledKey", e.getDisabledKey) &&
         resolve(h, "wlSetKeySendMessage", e.setKeySendMessage) &&
         resolve(h, "wlSetKeyPostMessage", e.setKeyPostMessage) &&
         resolve(h, "wlSetKeyCallback", e.setKeyCallback) &&
         resolve(h, "wlRestoreAll", e.restoreAll) && resolve(h, "wlDisableItem", e.disableItem) &&
         resolve(h, "wlIsItemDisabled", e.isItemDisabled) &&
         resolve(h, "wlInstallGina", e.installGina) &&
         resolve(h, "wlUninstallGina", e.uninstallGina) &&
         resolve(h, "wlIsGinaInstalled", e.isGinaInstalled) &&
         resolve(h, "wlIsNTSystem", e.isNtSystem) &&
         resolve(h, "wlNeedGinaInstall", e.needGinaInstall) &&
         resolve(h, "wlExitWindows", e.exitWindows) && resolve(h, "wlWinVersion", e.winVersion) &&
         resolve(h, "wlGetKeyState", e.getKeyState) && resolve(h, "wlSetKeyState", e.setKeyState) &&
         resolve(h, "wlIsAdmin", e.isAdmin) && resolve(h, "wlEnableAutologin", e.enableAutologin) &&
         resolve(h, "wlMapScancode", e.mapScancode) &&
         resolve(h, "wlDisableDesktopIcon", e.disableDesktopIcon) &&
         resolve(h, "wlDesktopIconCount", e.desktopIconCount) &&
         resolve(h, "wlRestoreDesktopIcons", e.restoreDesktopIcons) && resolve(h, "wlExit", e.exit);
}

// Writes, loads and resolves the library into `lib`; on any failure nothing stays loaded. Each
// failure is written to the debugger output with its cause.
bool loadLibrary(const KioskLibrarySource& source, KioskLibrary& lib) {
  // An image supplied by the source takes precedence over the executable's resource 140. Either
  // way, an empty optional or a null data pointer means there is nothing to write.
  std::optional<ResourceBytes> bytes = source.image ? source.image() : loadBinResource(140);
  if (!bytes || !bytes->data) {
    debugLog(u"nxr: the key-lock library is missing\n");
    return false;
  }
  // The file name is fixed, so registering again writes over the same path. That is why
  // registerMethods frees any earlier load first.
  const std::u16string path = source.workFolder + u"\\dwlGina2.dll";
  if (!writeWholeFile(path, bytes->data, bytes->size)) {
    debugLog(u"nxr: writing the key-lock library to " + path + u" failed\n");
    return false;
  }
  // The path is recorded as soon as the file exists, before loading, so a file that then fails to
  // load or resolve is still deleted with the work folder.
  if (source.extractedFiles) source.extractedFiles->push_back(path);

  // The error is read right after the failed load, so the logged cause belongs to that load.
  if (!lib.library.load(path)) {
    logFailure(u"loading the key-lock library", lastErrorResult());
    return false;
  }
  if (!resolveAll(lib.library, lib.entry)) {
    debugLog(u"nxr: the key-lock library lacks an entry point\n");
    // Freeing makes loaded() false. Slots resolved before the missing name stay set but are
    // unreachable, because every method checks loaded() first.
    lib.library.free();
    return false;
  }
  // Set only once every step has succeeded.
  lib.workFolder = source.workFolder;
  return true;
}

// Any nonzero answer counts as installed. This calls into the library, so it may only run while
// the library is loaded; KioskMethod::call ensures that.
bool ginaInstalled(const KioskLibrary& lib) { return lib.entry.isGinaInstalled() != 0; }

// The last argument picks the direction: 1 disables the combination and 0 enables it again. The
// enable methods reuse this same entry point with 0.
void disableKey(const KioskLibrary& lib, int32_t window, int32_t virtualKey, int32_t modifiers,
                int32_t on) {
  lib.entry.disableKey(window, virtualKey, modifiers, on);
}

// Uses the same 1/0 convention as disableKey, for desktop parts named by the library's item codes.
void disableItem(const KioskLibrary& lib, int32_t item, int32_t on) {
  lib.entry.disableItem(item, on);
}

// Makes the work folder current while the library installs the login screen (it takes its files
// from there), then goes back to the directory from before.
void installLoginScreen(const KioskLibrary& lib) {
  // Captured before switching. When it comes back empty, the work folder stays current after the
  // install.
  const std::u16string previous = workingDirectory();
  // If the work folder cannot be made current, nothing is installed, because the library would not
  // find its files.
  if (!SetCurrentDirectoryW(asWcstr(lib.workFolder))) return;
  // Installs only when not already installed. The test library's log shows the check, then the
  // current directory, then wlInstallGina(25).
  if (!ginaInstalled(lib)) lib.entry.installGina(25);
  if (!previous.empty()) SetCurrentDirectoryW(asWcstr(previous));
}

// The window handle as the library takes it: a 32-bit value (window handles fit in 32 bits on
// both architectures).
int32_t windowArgument(FormInterface& form) {
  // For example, the test form's handle 0x5678 reaches the library as 22136.
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(form.getWindow()));
}

class KioskMethod : public ModuleMethod {
 public:
  using Action = void (*)(const KioskLibrary& lib, FormInterface& form);
  // The library pointer targets the module's KioskLibrary. That object is held by a unique_ptr
  // that is never reset, so its address stays fixed.
  KioskMethod(std::u16string name, Action action, const KioskLibrary* library)
      : ModuleMethod(std::move(name)), action_(action), library_(library) {}

 protected:
  // Arguments are ignored, and the reply is empty whether or not the action ran. The test compares
  // it with the bridge's reply for an empty result.
  std::u16string call(FormInterface& form, const std::vector<std::u16string>&) override {
    // After teardown has freed the library the methods do nothing.
    if (library_->loaded()) action_(*library_, form);
    return {};
  }

 private:
  Action action_;
  const KioskLibrary* library_;
};

// Virtual keys and the library's modifier and item codes.
constexpr int32_t kEscape = 0x1B, kF4 = 0x73, kTab = 0x09, kApps = 0x5D, kDelete = 0x2E,
                  kRightButton = 0x02;

// One row of the method table: the script-visible name and a capture-less lambda, which converts
// to the plain function pointer KioskMethod::Action.
struct MethodEntry {
  const char16_t* name;
  KioskMethod::Action action;
};

// In the order the methods are created.
const MethodEntry kMethods[] = {
    {u"disableAltEsc",
     [](const KioskLibrary& l, FormInterface& f) {
       // Only this call passes the form's window. enableAltEsc and every other key call pass 0.
       disableKey(l, windowArgument(f), kEscape, kWlModAlt, 1);
     }},
    {u"disableAltF4",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, kF4, kWlModAlt, 1); }},
    {u"disableAltTab",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, kTab, kWlModAlt, 1); }},
    {u"disableAppKey",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, kApps, kWlModNone, 1); }},
    {u"disableCtrlAltDel",
     [](const KioskLibrary& l, FormInterface&) {
       // Ctrl+Alt+Del is changed only while the login screen is installed. Otherwise the method
       // makes no library call beyond the check.
       if (ginaInstalled(l)) disableKey(l, 0, kDelete, kWlModCtrlAlt, 1);
     }},
    {u"disableCtrlEsc",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, kEscape, kWlModCtrl, 1); }},
    {u"disableRMouseButton",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, kRightButton, kWlModNone, 1); }},
    {u"disableWinKey",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, 0, kWlModWin, 1); }},
    {u"disableWindowsDesktop",
     [](const KioskLibrary& l, FormInterface&) { disableItem(l, kWlItemDesktop, 1); }},
    {u"disableWindowsStartButton",
     [](const KioskLibrary& l, FormInterface&) { disableItem(l, kWlItemStartButton, 1); }},
    {u"disableWindowsTaskbar",
     [](const KioskLibrary& l, FormInterface&) { disableItem(l, kWlItemTaskbar, 1); }},
    {u"enableAltEsc",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, kEscape, kWlModAlt, 0); }},
    {u"enableAltF4",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, kF4, kWlModAlt, 0); }},
    {u"enableAltTab",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, kTab, kWlModAlt, 0); }},
    {u"enableAppKey",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, kApps, kWlModNone, 0); }},
    {u"enableCtrlAltDel",
     [](const KioskLibrary& l, FormInterface&) {
       // Uses the same guard as disableCtrlAltDel, so with no login screen installed, enabling is
       // also a check and nothing more.
       if (ginaInstalled(l)) disableKey(l, 0, kDelete, kWlModCtrlAlt, 0);
     }},
    {u"enableCtrlEsc",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, kEscape, kWlModCtrl, 0); }},
    {u"enableRMouseButton",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, kRightButton, kWlModNone, 0); }},
    {u"enableWinKey",
     [](const KioskLibrary& l, FormInterface&) { disableKey(l, 0, 0, kWlModWin, 0); }},
    {u"enableWindowsDesktop",
     [](const KioskLibrary& l, FormInterface&) { disableItem(l, kWlItemDesktop, 0); }},
    {u"enableWindowsStartButton",
     [](const KioskLibrary& l, FormInterface&) { disableItem(l, kWlItemStartButton, 0); }},
    {u"enableWindowsTaskbar",
     [](const KioskLibrary& l, FormInterface&) { disableItem(l, kWlItemTaskbar, 0); }},
    {u"installLoginScreen", [](const KioskLibrary& l, FormInterface&) { installLoginScreen(l); }},
    {u"uninstallLoginScreen",
     [](const KioskLibrary& l, FormInterface&) {
       // Uninstalls only when the library reports the login screen installed. With nothing
       // installed, the method makes just the check.
       if (ginaInstalled(l)) l.entry.uninstallGina(26);
     }},
};

}  // namespace

// Only stores the source and creates an empty KioskLibrary. Nothing is written or loaded until
// registerMethods runs.
KioskModule::KioskModule(KioskLibrarySource source)
    : RuntimeModule(u"nxr", u"1.0.0", u"nxr.Application.Kiosk"),
      source_(std::move(source)),
      library_(std::make_unique<KioskLibrary>()) {}

KioskModule::~KioskModule() = default;

// Creates the methods in kMethods order, all sharing the one KioskLibrary. On any load failure it
// returns false before adding a single method.
bool NXR_CALL KioskModule::registerMethods() {
  // A second registration replaces the library loaded by the first, whose file is in use.
  unloadLibrary();
  if (!loadLibrary(source_, *library_)) return false;
  for (const MethodEntry& method : kMethods) {
    addMethod(std::make_unique<KioskMethod>(method.name, method.action, library_.get()));
  }
  return true;
}

// Frees the handle and nulls every slot. The KioskLibrary itself stays allocated, so the methods'
// pointers remain valid and their loaded() check simply fails.
void KioskModule::unloadLibrary() {
  library_->library.free();
  library_->entry = KioskEntryPoints{};
}

bool KioskModule::libraryLoaded() const { return library_->loaded(); }

std::unique_ptr<KioskModule> registerKioskModule(ModuleRegistry& registry,
                                                 const std::u16string& workFolder,
                                                 std::vector<std::u16string>& extractedFiles) {
  // No image supplier is given, so the bytes come from the executable's resource.
  auto module = std::make_unique<KioskModule>(KioskLibrarySource{workFolder, &extractedFiles, {}});
  // On failure the module is destroyed here and nothing is registered. extractedFiles may still
  // hold the path if the write had succeeded.
  if (!module->registerMethods()) return nullptr;
  // A plug-in that took the name keeps it; the library stays loaded all the same.
  registry.registerModule(module->name(), module.get());
  return module;
}

}  // namespace nxr
