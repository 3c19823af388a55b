// Calls into shell32.dll, oleaut32.dll and winmm.dll that load their library on first use, for
// nxr.exe.
//
// Nothing before the main form's window calls these libraries, yet as static imports they (and
// what they import in turn: shlwapi, shcore, msacm32) would be loaded and initialised before the
// entry function runs. Every caller declares these functions as imported from a DLL, so it calls
// through a pointer named "__imp__<name>@<bytes of arguments>" (i686) or "__imp_<name>"
// (x86-64). This file defines those pointers; an executable linked with it takes them from here
// instead of from the import libraries, and its import table does not name the libraries. Each
// pointer starts at a function of the same signature that loads the library from the system
// folder, looks up the real entry point, stores it in the pointer for the calls that follow and
// makes the call.
// The system headers need windows.h before them.
// clang-format off
#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlobj.h>
#include <mmsystem.h>
// clang-format on

#include <type_traits>

#include "base/library.h"
#include "base/win.h"

namespace nxr {
namespace {

// A system library loaded by the first call into it; it stays loaded until the process ends,
// since its functions may be called until then.
template <const char16_t* name>
HMODULE deferredLibrary() {
  static const HMODULE module = [] {
    auto* library = new Library;  // never freed: see above
    if (!library->loadSystem(name))
      logFailure(std::u16string(u"loading ") + name, lastErrorResult());
    return library->get();
  }();
  return module;
}

constexpr char16_t kShell[] = u"shell32.dll";
constexpr char16_t kAutomation[] = u"oleaut32.dll";
constexpr char16_t kMultimedia[] = u"winmm.dll";

// Call is the stub a pointer starts at: it resolves the entry point named `function` of the
// library and makes the call; when that fails it returns `failure` with the last error set.
template <typename Procedure>
struct Deferred;

template <typename Result, typename... Arguments>
struct Deferred<Result(WINAPI*)(Arguments...)> {
  using Procedure = Result(WINAPI*)(Arguments...);

  template <Procedure* slot, HMODULE (*library)(), const char* function, auto failure>
  static Result WINAPI call(Arguments... arguments) {
    const HMODULE module = library();
    const FARPROC entry = module ? GetProcAddress(module, function) : nullptr;
    if (!entry) {
      SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
      if constexpr (std::is_void_v<Result>) {
        return;
      } else {
        return static_cast<Result>(failure);
      }
    }
    const auto real = procedureCast<Procedure>(entry);
    // Aligned pointer stores are atomic: a thread that reads the old stub resolves again.
    *slot = real;
    return real(arguments...);
  }
};

}  // namespace
}  // namespace nxr

// The name of a function's import pointer: i686 decorates standard calls with the bytes of their
// arguments.
#if defined(__i386__)
#define NXR_IMPORT_SYMBOL(function, bytes) "__imp__" #function "@" #bytes
#else
#define NXR_IMPORT_SYMBOL(function, bytes) "__imp_" #function
#endif

// One pointer per function: library, name, bytes of arguments, result when it cannot be reached.
#define NXR_DEFERRED_IMPORT(library, function, bytes, failure)                                   \
  namespace nxr {                                                                                \
  namespace {                                                                                    \
  constexpr char kName_##function[] = #function;                                                 \
  }                                                                                              \
  }                                                                                              \
  extern "C" decltype(&::function) nxrImport_##function asm(NXR_IMPORT_SYMBOL(function, bytes)); \
  decltype(&::function) nxrImport_##function = &nxr::Deferred<decltype(&::function)>::call<      \
      &nxrImport_##function, &nxr::deferredLibrary<nxr::library>, nxr::kName_##function, failure>;

NXR_DEFERRED_IMPORT(kShell, CommandLineToArgvW, 8, nullptr)
NXR_DEFERRED_IMPORT(kShell, DragAcceptFiles, 8, 0)
NXR_DEFERRED_IMPORT(kShell, DragFinish, 4, 0)
NXR_DEFERRED_IMPORT(kShell, DragQueryFileW, 16, 0)
NXR_DEFERRED_IMPORT(kShell, SHFileOperationW, 4, ERROR_MOD_NOT_FOUND)
NXR_DEFERRED_IMPORT(kShell, SHGetPathFromIDListW, 8, FALSE)
NXR_DEFERRED_IMPORT(kShell, SHGetSpecialFolderLocation, 12, E_FAIL)
NXR_DEFERRED_IMPORT(kShell, Shell_NotifyIconW, 8, FALSE)

NXR_DEFERRED_IMPORT(kAutomation, SysAllocString, 4, nullptr)
NXR_DEFERRED_IMPORT(kAutomation, SysAllocStringLen, 8, nullptr)
NXR_DEFERRED_IMPORT(kAutomation, SysFreeString, 4, 0)
NXR_DEFERRED_IMPORT(kAutomation, SysStringLen, 4, 0)
NXR_DEFERRED_IMPORT(kAutomation, VariantChangeType, 16, E_FAIL)
NXR_DEFERRED_IMPORT(kAutomation, VariantClear, 4, E_FAIL)
NXR_DEFERRED_IMPORT(kAutomation, VariantInit, 4, 0)

NXR_DEFERRED_IMPORT(kMultimedia, timeBeginPeriod, 4, TIMERR_NOCANDO)
NXR_DEFERRED_IMPORT(kMultimedia, timeEndPeriod, 4, TIMERR_NOCANDO)
NXR_DEFERRED_IMPORT(kMultimedia, timeGetDevCaps, 8, TIMERR_NOCANDO)
NXR_DEFERRED_IMPORT(kMultimedia, timeGetTime, 0, 0)
NXR_DEFERRED_IMPORT(kMultimedia, timeKillEvent, 4, MMSYSERR_INVALPARAM)
NXR_DEFERRED_IMPORT(kMultimedia, timeSetEvent, 20, 0)
