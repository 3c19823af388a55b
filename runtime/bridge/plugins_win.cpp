#include <windows.h>

#include "base/library.h"
#include "base/text.h"
#include "base/win.h"
#include "bridge/command_thread.h"
#include "bridge/plugins.h"
#include "bridge/runtime_module.h"
#include "support/common_controls.h"
#include "support/files.h"
#include "support/folders.h"

namespace nxr {

namespace {

// A loaded plug-in library with the modules it handed out. Destroying it frees the library
// unless the handle is attached (owned elsewhere).
class LoadedPlugin : public PluginLibrary {
 public:
  bool load(const std::u16string& path) {
    // A plug-in may create common controls as soon as it is loaded.
    initCommonControls();
    if (library_.load(path)) return true;
    logFailure(u"loading the plug-in " + path, lastErrorResult());
    return false;
  }

  NxrGetNumPlugins countEntry() {
    if (!countEntry_) countEntry_ = reinterpret_cast<NxrGetNumPlugins>(lookUp("GetNumPlugins"));
    return countEntry_;
  }
  NxrGetPluginInstance instanceEntry() {
    if (!instanceEntry_) {
      instanceEntry_ = reinterpret_cast<NxrGetPluginInstance>(lookUp("GetPluginInstance"));
    }
    return instanceEntry_;
  }

  const std::vector<sdk::RuntimeModule*>& modules() const override { return modules_; }
  std::vector<sdk::RuntimeModule*>& modules() { return modules_; }

 private:
  void* lookUp(const char* name) { return reinterpret_cast<void*>(library_.entryPoint(name)); }

  Library library_;
  NxrGetNumPlugins countEntry_ = nullptr;
  NxrGetPluginInstance instanceEntry_ = nullptr;
  std::vector<sdk::RuntimeModule*> modules_;
};

// Takes back what a failed library had set up: its entries in the registry and its methods.
void withdrawModules(ModuleRegistry& registry, const std::vector<sdk::RuntimeModule*>& set) {
  for (sdk::RuntimeModule* module : set) {
    registry.unregisterModule(module);
    module->releaseMethods();
  }
}

}  // namespace

bool writePluginFiles(const std::vector<std::vector<uint8_t>>& libraries,
                      const std::u16string& workFolder, std::vector<std::u16string>& writtenFiles) {
  std::u16string folder = workFolder;
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  for (size_t j = 0; j < libraries.size(); ++j) {
    std::u16string path = folder + toDecimal(static_cast<int64_t>(j)) + u".nxq";
    const std::vector<uint8_t>& bytes = libraries[j];
    if (!writeWholeFile(path, bytes.data(), bytes.size())) {
      debugLog(u"nxr: writing the plug-in file " + path + u" failed\n");
      return false;
    }
    writtenFiles.push_back(path);
  }
  return true;
}

bool loadPluginLibrary(ModuleRegistry& registry, const std::u16string& path) {
  auto library = std::make_unique<LoadedPlugin>();
  if (!library->load(path)) return false;

  NxrGetNumPlugins count = library->countEntry();
  if (!count) return false;
  int32_t n = count();
  if (n == -1) return false;
  for (int32_t i = 0; i < n; ++i) {
    NxrGetPluginInstance instance = library->instanceEntry();
    if (!instance) return false;
    sdk::RuntimeModule* module = instance(i);
    // A library that hands out no object for an index it announced is broken.
    if (!module) return false;
    library->modules().push_back(module);
  }

  std::vector<sdk::RuntimeModule*> set;
  for (sdk::RuntimeModule* module : library->modules()) {
    if (!module->registerMethods()) {
      // Nothing of a failed library may stay callable once it is unloaded.
      withdrawModules(registry, set);
      return false;
    }
    set.push_back(module);
    module->setHost(registry.moduleHost());
    registry.registerModule(moduleName(*module), module);
  }
  registry.addPluginLibrary(std::move(library));
  return true;
}

bool scanPlugins(ModuleRegistry& registry, const std::u16string& folder) {
  WIN32_FIND_DATAW entry = {};
  ScopedFindHandle search(FindFirstFileW(asWcstr(folder + u"\\*.nxq"), &entry));
  if (!search.valid()) return false;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!loadPluginLibrary(registry, folder + u"\\" + fromWide(entry.cFileName))) return false;
  } while (FindNextFileW(search.get(), &entry));

  registry.adoptCommandThread(startCommandThread(registry));
  return registry.hasCommandThread();
}

bool scanPluginFolders(ModuleRegistry& registry, const std::u16string& workFolder) {
  if (scanPlugins(registry, workFolder)) return true;
  return scanPlugins(registry, workingDirectory());
}

}  // namespace nxr
