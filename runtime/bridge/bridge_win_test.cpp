// The bridge's Windows parts under the real API: the command thread, the machine's values in the
// class declarations, and the plug-in contract with the example plug-in built as a separate DLL.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/text.h"
#include "base/win.h"
#include "bridge/command_thread.h"
#include "bridge/machine_environment.h"
#include "bridge/runtime_module.h"
#include "bridge/script_bridge.h"
#include "bridge/testing/recording_diagnostics.h"
#include "bridge/testing/recording_form.h"
#include "bridge/testing/test_module.h"

namespace nxr {
namespace {

using testing::RecordingForm;
using testing::TestModule;

// Ownership traits for ScopedObject: a loaded library is freed with FreeLibrary when its
// ScopedLibrary goes away, and a null module handle counts as none.
struct LibraryTraits {
  using Handle = HMODULE;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { FreeLibrary(h); }
};
using ScopedLibrary = ScopedObject<LibraryTraits>;

// Waits (handling nothing) until done() holds or about five seconds have passed.
template <typename Condition>
bool waitFor(Condition done) {
  // 500 checks 10 ms apart give the five seconds; the extra check after the loop counts a
  // condition that became true during the last sleep.
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

// Returns the running test executable's folder with its trailing backslash, where the plug-in DLLs
// are looked for. With no backslash in the path, rfind gives npos, npos + 1 wraps to 0, and the
// result is empty.
std::u16string testFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string text = fromWide(path);
  return text.substr(0, text.rfind(u'\\') + 1);
}

TEST(CommandThread, TicksModulesOnlyAfterReadyAndStops) {
  ModuleRegistry registry;
  TestModule module(u"nxr.Ticked");
  registry.registerModule(module.name(), &module);
  registry.adoptCommandThread(startCommandThread(registry));
  ASSERT_TRUE(registry.hasCommandThread());

  ScopedHandle named(OpenEventW(SYNCHRONIZE, FALSE, L"CommandThreadQuitEvent"));
  EXPECT_TRUE(named.valid()) << "the quit event carries its name";
  // While the thread runs and no other process holds the name, it uses the named event. Closing
  // this handle matters: a named event disappears only with its last handle, so keeping it would
  // let the check after stopping find the name again.
  named.reset();

  // The command thread calls tickModules every 40 ms regardless, so a zero count after 200 ms
  // shows the registry holds module ticks back until setReady.
  Sleep(200);  // several tick periods pass without a tick
  EXPECT_EQ(module.ticks, 0);
  registry.setReady(nullptr);
  EXPECT_TRUE(waitFor([&] { return module.ticks >= 3; })) << "ticks: " << module.ticks;

  registry.stopCommandThread();
  EXPECT_FALSE(registry.hasCommandThread());
  int after = module.ticks;
  Sleep(150);
  EXPECT_EQ(module.ticks, after) << "no tick after the thread has stopped";
  ScopedHandle gone(OpenEventW(SYNCHRONIZE, FALSE, L"CommandThreadQuitEvent"));
  EXPECT_FALSE(gone.valid()) << "the quit event is closed";
}

TEST(CommandThread, AnEventOfAnotherRuntimeDoesNotStopThisOne) {
  // Another runtime of the session holds the name, already signalled because it is quitting.
  ScopedHandle foreign(CreateEventW(nullptr, TRUE, TRUE, L"CommandThreadQuitEvent"));
  ASSERT_TRUE(foreign.valid());
  ModuleRegistry registry;
  TestModule module(u"nxr.Ticked");
  registry.registerModule(module.name(), &module);
  registry.setReady(nullptr);
  // Ready is set first so ticks can start at once. If the already signalled foreign event were
  // shared, the loop would stop at its first check and the count would stay at zero.
  registry.adoptCommandThread(startCommandThread(registry));
  EXPECT_TRUE(waitFor([&] { return module.ticks >= 2; })) << "ticks: " << module.ticks;
  registry.shutdown();
  // A zero wait on a signalled manual-reset event returns WAIT_OBJECT_0 without resetting it, so
  // this shows shutdown left the other runtime's event signalled.
  EXPECT_EQ(WaitForSingleObject(foreign.get(), 0), WAIT_OBJECT_0);
}

TEST(MachineEnvironment, RealValuesReachTheDeclarations) {
  DeclarationEnvironment env = readMachineEnvironment();
  EXPECT_TRUE(env.executablePath.ends_with(u"\\bridge_tests_win.exe"))
      << utf16ToUtf8(env.executablePath);
  EXPECT_EQ(env.screenWidth, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(env.screenHeight, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_TRUE(env.tempPath.ends_with(u"\\")) << utf16ToUtf8(env.tempPath);
  // 0x24 is the id kSystemPaths pairs with "windows". The raw folder has no trailing backslash;
  // the declarations add one, as the expected text below shows.
  EXPECT_FALSE(env.specialFolders[0x24].empty()) << "the windows folder";
  EXPECT_FALSE(env.specialFolders[0x24].ends_with(u"\\"));

  std::u16string text = ModuleRegistry::instance().classDeclarations();
  EXPECT_NE(text.find(u"filename<{z}>string<{z}>ppsv<{z}>bridge_tests_win.exe<{!z!}>"),
            std::u16string::npos);
  std::u16string width = u"screenWidth<{z}>string<{z}>ppsv<{z}>" + toDecimal(env.screenWidth);
  EXPECT_NE(text.find(width), std::u16string::npos);
  std::u16string windows =
      u"windows<{z}>string<{z}>ppsv<{z}>" + env.specialFolders[0x24] + u"\\<{!z!}>";
  EXPECT_NE(text.find(windows), std::u16string::npos) << utf16ToUtf8(windows);
}

TEST(ScriptBridgeInstance, SharesTheRegistryAndCounter) {
  ScriptBridge& bridge = ScriptBridge::instance();
  EXPECT_EQ(&bridge, &ScriptBridge::instance());
  std::u16string first = bridge.dispatchCall(u"nxr.hasEI", u"null", u"");
  std::u16string second = bridge.dispatchCall(u"nxr.hasEI", u"null", u"");
  // Both calls go through the one shared instance. The test expects the reply to be a decimal
  // count that grows by one per call and is six characters long.
  EXPECT_EQ(parseDecimal(second), parseDecimal(first) + 1);
  EXPECT_EQ(first.size(), 6u);
}

// The example plug-in is a separate DLL; calling it through the bridge checks the module,
// method and form slot orders and the calling conventions across the library boundary. It is
// built twice: as a target of this tree, and with the compiler and the plug-in header alone.
class ExamplePlugin : public ::testing::TestWithParam<const char16_t*> {};

INSTANTIATE_TEST_SUITE_P(Builds, ExamplePlugin,
                         ::testing::Values(u"example_plugin.nxq", u"example_plugin_sdk_only.nxq"));

TEST_P(ExamplePlugin, ModuleCallsThroughTheBridge) {
  std::u16string path = testFolder() + GetParam();
  // The library is declared first so it is freed last, after the bridge and registry that still
  // point at the module it provides.
  ScopedLibrary library(LoadLibraryW(asWcstr(path)));
  ASSERT_TRUE(library.valid()) << utf16ToUtf8(path) << " error " << GetLastError();
  // GetProcAddress returns a generic procedure pointer; casting through void* turns it into the
  // plug-in's function-pointer types for its two exports.
  auto count = reinterpret_cast<NxrGetNumPlugins>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), "GetNumPlugins")));
  auto instance = reinterpret_cast<NxrGetPluginInstance>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), "GetPluginInstance")));
  ASSERT_TRUE(count && instance);
  ASSERT_EQ(count(), 1);
  sdk::RuntimeModule* module = instance(0);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(instance(1), nullptr);
  // Methods must be registered before the module is used. releaseMethods at the end undoes this,
  // after which findMethod finds nothing.
  ASSERT_TRUE(module->registerMethods());
  EXPECT_EQ(module->interfaceNumber(), 1);
  EXPECT_EQ(moduleName(*module), u"nxr.Extensions.Example");

  ModuleRegistry registry;
  module->setHost(registry.moduleHost());
  ASSERT_TRUE(registry.registerModule(moduleName(*module), module));
  RecordingForm form(0, u"main");
  registry.registerForm(0, &form);
  testing::RecordingDiagnostics diagnostics;
  ScriptBridge bridge(registry, diagnostics);
  auto call = [&](const std::u16string& method, const std::u16string& parameters) {
    return bridge.handleInvoke(
        testing::invokeRequest(u"nxr.Extensions.Example." + method, u"000000", parameters));
  };
  // Parameters arrive entity-escaped as in the invoke XML: a marker, then quoted arguments
  // separated by commas. "40" plus "2" must give 42.
  EXPECT_EQ(call(u"add", u"&lt;{brix}&gt;&quot;40&quot;,&quot;2&quot;"), u"42");
  // The expected reply shows "@co@" inside an argument reaching the plug-in as a comma, and a
  // string result coming back quoted and entity-escaped.
  EXPECT_EQ(call(u"greet", u"&lt;{brix}&gt;&quot;a@co@b&quot;"), u"&quot;Hello, a,b&quot;");
  EXPECT_EQ(call(u"callBack", u"&lt;{brix}&gt;&quot;onTitle&quot;"), u"true");
  ASSERT_EQ(form.callVariables.size(), 1u);
  EXPECT_EQ(form.callVariables[0], (RecordingForm::CallVariable{u"onTitle", u"title"}));
  EXPECT_TRUE(diagnostics.boxes.empty());
  // The module name loses its "nxr.Extensions." prefix and becomes an empty class block in the
  // declarations.
  EXPECT_NE(registry.classDeclarations().find(u"Extensions.Example<{!!z!!}><{!z!!}>"),
            std::u16string::npos);

  // Ticks reach the plug-in only once the registry is ready.
  registry.adoptCommandThread(startCommandThread(registry));
  // 120 ms is three tick periods before ready, so the plug-in must still report zero ticks.
  Sleep(120);
  EXPECT_EQ(call(u"ticks", u""), u"0");
  registry.setReady(nullptr);
  EXPECT_TRUE(waitFor([&] { return call(u"ticks", u"") != u"0"; }));
  registry.stopCommandThread();
  module->releaseMethods();
  EXPECT_EQ(findMethod(*module, u"add"), nullptr);
}

}  // namespace
}  // namespace nxr
