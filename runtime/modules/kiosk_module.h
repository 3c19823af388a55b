// "nxr.Application.Kiosk": lets a kiosk movie lock and unlock key combinations and desktop parts
// through the key-lock library dwlGina2.dll, which the executable carries as resource BIN 140.
// Windows only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/module_registry.h"
#include "bridge/runtime_module.h"
#include "support/resources.h"

namespace nxr {

// Where the key-lock library comes from and where it goes.
struct KioskLibrarySource {
  // The folder the library is written to (and the current directory while the login screen is
  // installed).
  std::u16string workFolder;
  // Receives the written file's path so that it is deleted with the folder; may be null.
  std::vector<std::u16string>* extractedFiles = nullptr;
  // The library's bytes; when empty, resource BIN 140 of the executable.
  std::function<std::optional<ResourceBytes>()> image;
};

struct KioskLibrary;

// The module. Its registerMethods writes and loads the library first and creates no method when
// that fails. The module owns the loaded library until unloadLibrary or its end.
class KioskModule : public RuntimeModule {
 public:
  explicit KioskModule(KioskLibrarySource source);
  ~KioskModule() override;

  bool NXR_CALL registerMethods() override;

  // Teardown, before the work folder is deleted: frees the library so that its file can go. The
  // module stays registered but its methods do nothing from then on. Safe to call when nothing
  // was loaded and more than once.
  void unloadLibrary();
  // Whether the library is loaded and every entry point resolved.
  bool libraryLoaded() const;

 private:
  KioskLibrarySource source_;
  std::unique_ptr<KioskLibrary> library_;  // reached by the methods; empty until loaded
};

// Start-up, kiosk projects only: creates the module, lets it load the library and enters it in
// the registry; the caller owns the module as it owns the other built-in modules. None when the
// library could not be written, loaded or resolved: start-up fails then. A name already taken by
// a plug-in is not an error.
std::unique_ptr<KioskModule> registerKioskModule(ModuleRegistry& registry,
                                                 const std::u16string& workFolder,
                                                 std::vector<std::u16string>& extractedFiles);

}  // namespace nxr
