/*
 * Exercises KioskModule against a test library kept beside the test program. Its extra exports
 * kioskTestTakeCalls and kioskTestSetGinaInstalled let a test read the calls it logged and choose
 * what wlIsGinaInstalled answers. Each test gets a per-process temporary work folder, a registry
 * with one form, and a bridge. The source helper copies a library file into the fixture's image,
 * which the supplier then hands to the module. The tests cover writing and freeing, each failure
 * path, start-up without the resource, the exact library calls of every method, the working
 * directory during install, and loading the shipped library.
 */
#include "modules/kiosk_module.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/win.h"
#include "bridge/script_bridge.h"
#include "bridge/testing/recording_diagnostics.h"
#include "bridge/testing/recording_form.h"
#include "bridge/testing/test_module.h"

namespace nxr {
namespace {

// Returns the folder of the running test executable, without the trailing backslash; the library
// files are read from here.
std::u16string programFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string text = fromWide(path);
  return text.substr(0, text.find_last_of(u'\\'));
}

// Returns the whole file as bytes. A missing file yields an empty vector, which the source
// supplier turns into no image.
std::vector<uint8_t> readFile(const std::u16string& path) {
  std::ifstream in(reinterpret_cast<const wchar_t*>(path.c_str()), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::u16string currentDirectory() {
  wchar_t path[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, path);
  return fromWide(path);
}

// A form with a window handle, so that the one call that passes the window can be checked.
class WindowForm : public testing::RecordingForm {
 public:
  // A fixed handle that the disableAltEsc case expects to find in the log in decimal, as 22136.
  sdk::WindowHandle NXR_CALL getWindow() override { return reinterpret_cast<HWND>(0x5678); }
};

std::u16string request(const std::u16string& command) {
  return testing::invokeRequest(command, u"000000", u"&lt;{brix}&gt;");
}

class KioskModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps concurrent test runs from sharing a folder.
    workFolder = fromWide(temp) + u"kiosk_test_" + toDecimal(GetCurrentProcessId());
    CreateDirectoryW(asWcstr(workFolder), nullptr);
    libraryPath = workFolder + u"\\dwlGina2.dll";
    // The form is registered under id 0 so that bridge invocations have a form to hand to the
    // methods.
    registry.registerForm(0, &form);
  }
  void TearDown() override {
    // The first test shows that deleting the file fails while the library is loaded, and removing
    // the folder needs the file gone first.
    DeleteFileW(asWcstr(libraryPath));
    RemoveDirectoryW(asWcstr(workFolder));
  }

  // Reads the named file into image and returns a source whose supplier reads image when called. A
  // test may therefore replace image after building the source, and an empty image means no image.
  KioskLibrarySource source(const std::u16string& libraryFile) {
    image = readFile(programFolder() + u"\\" + libraryFile);
    return {workFolder, &extracted, [this]() -> std::optional<ResourceBytes> {
              if (image.empty()) return std::nullopt;
              return ResourceBytes{image.data(), image.size()};
            }};
  }

  // The calls the test library recorded since the last look.
  std::string takeCalls() {
    // Looks the library up by its full path, so it finds the copy the module loaded. The text
    // "<not loaded>" keeps this case apart from an empty call log.
    HMODULE handle = GetModuleHandleW(asWcstr(libraryPath));
    if (!handle) return "<not loaded>";
    using Take = int32_t(__stdcall*)(char*, int32_t);
    auto take = reinterpret_cast<Take>(
        reinterpret_cast<void*>(GetProcAddress(handle, "kioskTestTakeCalls")));
    char buffer[1024] = {};
    // The buffer receives the calls made since the previous take, so each take starts a fresh log.
    take(buffer, sizeof buffer);
    return buffer;
  }
  // Sets what the loaded test library answers to wlIsGinaInstalled; the library must already be
  // loaded.
  void setGinaInstalled(int32_t installed) {
    HMODULE handle = GetModuleHandleW(asWcstr(libraryPath));
    using Set = void(__stdcall*)(int32_t);
    reinterpret_cast<Set>(
        reinterpret_cast<void*>(GetProcAddress(handle, "kioskTestSetGinaInstalled")))(installed);
  }

  std::u16string workFolder;
  std::u16string libraryPath;
  std::vector<std::u16string> extracted;
  std::vector<uint8_t> image;
  // The registry takes a factory for declaration environments; an empty environment is enough
  // here.
  ModuleRegistry registry{[] { return DeclarationEnvironment{}; }};
  testing::RecordingDiagnostics diagnostics;
  ScriptBridge bridge{registry, diagnostics};
  WindowForm form;
};

TEST_F(KioskModuleTest, RegistrationWritesLoadsAndRecordsTheLibrary) {
  KioskModule module(source(u"kiosk_module_test_library.dll"));
  ASSERT_TRUE(module.registerMethods());
  EXPECT_TRUE(module.libraryLoaded());
  EXPECT_EQ(readFile(libraryPath), image);
  EXPECT_EQ(extracted, std::vector<std::u16string>{libraryPath});
  EXPECT_EQ(moduleName(module), u"nxr.Application.Kiosk");
  int32_t length = 0;
  EXPECT_EQ(std::u16string(module.getVersion(&length)), u"1.0.0");
  // Loading calls nothing in the library.
  EXPECT_EQ(takeCalls(), "");

  // Teardown frees the library, so that its file can be deleted with the work folder.
  EXPECT_FALSE(DeleteFileW(asWcstr(libraryPath)));
  // Freeing the handle is what lets the next delete succeed.
  module.unloadLibrary();
  EXPECT_FALSE(module.libraryLoaded());
  EXPECT_TRUE(DeleteFileW(asWcstr(libraryPath)));
  module.unloadLibrary();  // twice is harmless
}

// Each case breaks a different step of loadLibrary: no image, bytes that will not load, a write
// into a folder that does not exist, and a library that lacks one export.
TEST_F(KioskModuleTest, FailedLoadingCreatesNoMethod) {
  struct Case {
    const char* what;
    std::u16string libraryFile;
    std::vector<uint8_t> bytes;  // used instead of the file when not empty
    bool folderExists;
  };
  const Case cases[] = {
      {"no image", u"no_such_file.dll", {}, true},
      {"image is not a library", u"", {'M', 'Z', 0, 0, 'n', 'o', 't'}, true},
      {"work folder cannot be written", u"kiosk_module_test_library.dll", {}, false},
      {"an entry point is missing", u"kiosk_module_test_library_noexit.dll", {}, true},
  };
  for (const auto& c : cases) {
    KioskLibrarySource src = source(c.libraryFile);
    // Replacing image after source() still works, because the supplier reads image only when
    // called.
    if (!c.bytes.empty()) image = c.bytes;
    // A subfolder that does not exist makes the write fail before anything is loaded.
    if (!c.folderExists) src.workFolder += u"\\missing";
    KioskModule module(src);
    EXPECT_FALSE(module.registerMethods()) << c.what;
    EXPECT_FALSE(module.libraryLoaded()) << c.what;
    EXPECT_EQ(findMethod(module, u"disableAltTab"), nullptr) << c.what;
    // Unloading after a failed load must be harmless as well.
    module.unloadLibrary();
    // Removes any file a case wrote, so the next case starts clean and TearDown can remove the
    // folder.
    DeleteFileW(asWcstr(libraryPath));
  }
}

TEST_F(KioskModuleTest, StartUpRegistrationFailsWithoutTheResource) {
  // The test program carries no resource BIN 140.
  std::vector<std::u16string> files;
  EXPECT_FALSE(registerKioskModule(registry, workFolder, files));
  EXPECT_EQ(registry.findModule(u"nxr.Application.Kiosk"), nullptr);
  // Nothing was written, so no path was recorded.
  EXPECT_TRUE(files.empty());
}

TEST_F(KioskModuleTest, MethodsCallTheLibrary) {
  KioskModule module(source(u"kiosk_module_test_library.dll"));
  ASSERT_TRUE(module.registerMethods());
  ASSERT_TRUE(registry.registerModule(module.name(), &module));

  // The reply to a call whose result is empty, as the bridge writes it.
  testing::TestModule probe(u"nxr.Probe", {u"empty"});
  probe.registerMethods();
  registry.registerModule(probe.name(), &probe);
  // The reply for an empty result is taken from a probe module rather than written out, so the
  // comparison follows the bridge's own format.
  const std::u16string emptyReply = bridge.handleInvoke(request(u"nxr.Probe.empty"));

  struct Case {
    const char16_t* method;
    int32_t ginaInstalled;
    std::string calls;
  };
  // Each case sets what wlIsGinaInstalled reports and expects the exact log. With 0, the
  // Ctrl+Alt+Del and uninstall methods stop after the check. installLoginScreen runs only with 1,
  // so it stops after the check too; its install path is covered by the next test.
  const Case cases[] = {
      {u"disableAltEsc", 0, "wlDisableKey(22136,27,1,1);"},
      {u"disableAltF4", 0, "wlDisableKey(0,115,1,1);"},
      {u"disableAltTab", 0, "wlDisableKey(0,9,1,1);"},
      {u"disableAppKey", 0, "wlDisableKey(0,93,0,1);"},
      {u"disableCtrlAltDel", 0, "wlIsGinaInstalled();"},
      {u"disableCtrlAltDel", 1, "wlIsGinaInstalled();wlDisableKey(0,46,3,1);"},
      {u"disableCtrlEsc", 0, "wlDisableKey(0,27,2,1);"},
      {u"disableRMouseButton", 0, "wlDisableKey(0,2,0,1);"},
      {u"disableWinKey", 0, "wlDisableKey(0,0,8,1);"},
      {u"disableWindowsDesktop", 0, "wlDisableItem(2,1);"},
      {u"disableWindowsStartButton", 0, "wlDisableItem(3,1);"},
      {u"disableWindowsTaskbar", 0, "wlDisableItem(5,1);"},
      {u"enableAltEsc", 0, "wlDisableKey(0,27,1,0);"},
      {u"enableAltF4", 0, "wlDisableKey(0,115,1,0);"},
      {u"enableAltTab", 0, "wlDisableKey(0,9,1,0);"},
      {u"enableAppKey", 0, "wlDisableKey(0,93,0,0);"},
      {u"enableCtrlAltDel", 0, "wlIsGinaInstalled();"},
      {u"enableCtrlAltDel", 1, "wlIsGinaInstalled();wlDisableKey(0,46,3,0);"},
      {u"enableCtrlEsc", 0, "wlDisableKey(0,27,2,0);"},
      {u"enableRMouseButton", 0, "wlDisableKey(0,2,0,0);"},
      {u"enableWinKey", 0, "wlDisableKey(0,0,8,0);"},
      {u"enableWindowsDesktop", 0, "wlDisableItem(2,0);"},
      {u"enableWindowsStartButton", 0, "wlDisableItem(3,0);"},
      {u"enableWindowsTaskbar", 0, "wlDisableItem(5,0);"},
      {u"installLoginScreen", 1, "wlIsGinaInstalled();"},
      {u"uninstallLoginScreen", 0, "wlIsGinaInstalled();"},
      {u"uninstallLoginScreen", 1, "wlIsGinaInstalled();wlUninstallGina(26);"},
  };
  for (const auto& c : cases) {
    setGinaInstalled(c.ginaInstalled);
    // Clears the log from earlier cases, so only this invocation's calls are compared.
    takeCalls();
    EXPECT_EQ(bridge.handleInvoke(request(u"nxr.Application.Kiosk." + std::u16string(c.method))),
              emptyReply)
        << utf16ToUtf8(c.method);
    EXPECT_EQ(takeCalls(), c.calls) << utf16ToUtf8(c.method) << " gina " << c.ginaInstalled;
  }
  // No method raised a message box through the diagnostics.
  EXPECT_TRUE(diagnostics.boxes.empty());

  // After teardown has freed the library the methods do nothing.
  module.unloadLibrary();
  // The reply is still the empty one, because KioskMethod::call skips the action once the library
  // is freed.
  EXPECT_EQ(bridge.handleInvoke(request(u"nxr.Application.Kiosk.disableAltTab")), emptyReply);
}

TEST_F(KioskModuleTest, InstallLoginScreenRunsInTheWorkFolder) {
  KioskModule module(source(u"kiosk_module_test_library.dll"));
  ASSERT_TRUE(module.registerMethods());
  sdk::ModuleMethod* install = findMethod(module, u"installLoginScreen");
  ASSERT_NE(install, nullptr);
  const std::u16string before = currentDirectory();
  takeCalls();
  invokeMethod(*install, &form, {});
  // The test library logs the current directory when wlInstallGina runs. The expected log
  // therefore proves the work folder was current at that moment, and the next check shows the
  // earlier directory came back.
  EXPECT_EQ(takeCalls(),
            "wlIsGinaInstalled();cwd=" + utf16ToUtf8(workFolder) + ";wlInstallGina(25);");
  EXPECT_EQ(currentDirectory(), before);
}

// The shipped key-lock library exports every entry point the module resolves; the calls made here
// ask only whether the login screen is installed, which it never is, and so change nothing.
TEST_F(KioskModuleTest, LoadsTheRealLibrary) {
  KioskModule module(source(u"dwlGina2.dll"));
  // Reading the shipped library must have produced bytes; if it is absent, the test stops here.
  ASSERT_FALSE(image.empty());
  ASSERT_TRUE(module.registerMethods());
  for (const char16_t* name :
       {u"disableCtrlAltDel", u"enableCtrlAltDel", u"uninstallLoginScreen"}) {
    sdk::ModuleMethod* method = findMethod(module, name);
    ASSERT_NE(method, nullptr);
    // With no login screen installed, each method stops after the check and returns an empty
    // string.
    EXPECT_EQ(invokeMethod(*method, &form, {}), u"");
  }
}

}  // namespace
}  // namespace nxr
