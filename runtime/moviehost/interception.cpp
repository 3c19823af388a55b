// The control's imports that the loader routes to its own replacements. Each replacement is
// entered through an import stub with the real function and the loader in front of the control's
// arguments.
#include <windows.h>
// (the system headers below need windows.h first)
#include <mmsystem.h>
#include <urlmon.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/code_page.h"
#include "base/win.h"
#include "interfaces/host_messages.h"
#include "moviehost/control_loader.h"
#include "moviehost/fake_movie_path.h"
#include "moviehost/movie_registry.h"
#include "moviehost/url_moniker.h"

namespace nxr {
namespace {

// A name counts as text only when it is non-null and not an integer atom or resource id packed
// into the pointer, since those carry no string to look up.
bool isTextName(const char* name) { return name && !IS_INTRESOURCE(name); }

// A class name the control registered is replaced by the unique name registered for it.
const char* translateClassName(ControlLoader* loader, const char* name) {
  // Atoms and null pass through untouched, and a text name with no recorded unique name comes back
  // unchanged because uniqueClassName then returns null.
  if (!isTextName(name)) return name;
  const std::string* unique = loader->uniqueClassName(name);
  return unique ? unique->c_str() : name;
}

// Any non-null instance becomes the program's instance, whether it was the control's module or
// another one, because registerClassCopy registers the control's classes there. A null instance
// stays null.
HINSTANCE translateInstance(HINSTANCE instance) {
  return instance ? ControlLoader::programInstance() : instance;
}

// A null instance never matches, even when module() is null.
bool isControlModule(ControlLoader* loader, HINSTANCE instance) {
  return instance && instance == reinterpret_cast<HINSTANCE>(loader->module());
}

// --- window classes -------------------------------------------------------------------------

using CreateWindowExAProc = decltype(&CreateWindowExA);
HWND WINAPI createWindowExA(CreateWindowExAProc real, ControlLoader* loader, DWORD exStyle,
                            LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                            LPVOID parameter) {
  // The control's class name is swapped for its unique one and the instance for the program's, so
  // the window comes from the class that registerClassCopy registered. All other arguments pass
  // through.
  return real(exStyle, translateClassName(loader, className), windowName, style, x, y, width,
              height, parent, menu, translateInstance(instance), parameter);
}

// Works on a copy so the control's own structure is left as it was. A text class name gets a fresh
// unique name, recorded against the control's name so later calls translate it, and is registered
// on the program's instance. Two loaders' controls can therefore register the same name side by
// side. An atom name is registered as given.
template <typename ClassStructure, typename Procedure>
ATOM registerClassCopy(Procedure real, ControlLoader* loader, const ClassStructure* windowClass) {
  // A null structure is handed to the real function, which reports the failure itself.
  if (!windowClass) return real(windowClass);
  ClassStructure copy = *windowClass;
  // `unique` must live until `real` returns, because copy.lpszClassName points into it.
  std::string unique;
  if (isTextName(copy.lpszClassName)) {
    unique = ControlLoader::makeUniqueName();
    // The mapping is recorded before the real registration runs.
    loader->addClassName(copy.lpszClassName, unique);
    copy.lpszClassName = unique.c_str();
    copy.hInstance = ControlLoader::programInstance();
  }
  return real(&copy);
}

using RegisterClassExAProc = decltype(&RegisterClassExA);
ATOM WINAPI registerClassExA(RegisterClassExAProc real, ControlLoader* loader,
                             const WNDCLASSEXA* windowClass) {
  return registerClassCopy(real, loader, windowClass);
}

using RegisterClassAProc = decltype(&RegisterClassA);
ATOM WINAPI registerClassA(RegisterClassAProc real, ControlLoader* loader,
                           const WNDCLASSA* windowClass) {
  return registerClassCopy(real, loader, windowClass);
}

using UnregisterClassAProc = decltype(&UnregisterClassA);
BOOL WINAPI unregisterClassA(UnregisterClassAProc real, ControlLoader* loader, LPCSTR className,
                             HINSTANCE instance) {
  // A recorded name is unregistered under its unique name from the program's instance, which is
  // where registerClassCopy put it. Atoms and names with no recorded unique name go to the real
  // function with the caller's instance.
  if (isTextName(className)) {
    if (const std::string* unique = loader->uniqueClassName(className)) {
      return real(unique->c_str(), ControlLoader::programInstance());
    }
  }
  return real(className, instance);
}

using GetClassInfoExAProc = decltype(&GetClassInfoExA);
BOOL WINAPI getClassInfoExA(GetClassInfoExAProc real, ControlLoader* loader, HINSTANCE instance,
                            LPCSTR className, LPWNDCLASSEXA info) {
  // Both the instance and the name are translated as in createWindowExA, so a query for the
  // control's class finds the renamed class on the program module.
  return real(translateInstance(instance), translateClassName(loader, className), info);
}

// --- resources of the control's module ------------------------------------------------------

using LoadCursorAProc = decltype(&LoadCursorA);
HCURSOR WINAPI loadCursorA(LoadCursorAProc real, ControlLoader* loader, HINSTANCE instance,
                           LPCSTR name) {
  // Only cursors of the control's module are built here, from resources read through the loader.
  // Any other instance goes straight to the real function, including null, which selects system
  // cursors.
  if (!isControlModule(loader, instance)) return real(instance, name);
  // A cursor made earlier for the same name is returned again, so repeated loads give one handle.
  if (HCURSOR cursor = loader->cachedCursor(name)) return cursor;
  const void* group = nullptr;
  DWORD groupSize = 0;
  // There are two lookups: the group entry named `name` lists the cursor's images, and
  // LookupIconIdFromDirectory picks the id of the best-matching image. That id then names the
  // image entry itself.
  if (!loader->findResource(MAKEINTRESOURCEA(12), name, &group, &groupSize)) return nullptr;
  const int id = LookupIconIdFromDirectory(static_cast<BYTE*>(const_cast<void*>(group)), FALSE);
  const void* data = nullptr;
  DWORD size = 0;
  // A missing group, an id of zero or less, or a missing image each give null, and the real
  // function is not tried.
  if (id <= 0 || !loader->findResource(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(id), &data, &size)) {
    return nullptr;
  }
  HCURSOR cursor =
      CreateIconFromResource(static_cast<BYTE*>(const_cast<void*>(data)), size, FALSE, 0x30000);
  // Only a successfully made cursor is cached, so a failed name is tried again on the next call.
  if (cursor) loader->cacheCursor(name, cursor);
  return cursor;
}

using LoadMenuAProc = decltype(&LoadMenuA);
HMENU WINAPI loadMenuA(LoadMenuAProc real, ControlLoader* loader, HINSTANCE instance, LPCSTR name) {
  // The template comes from the control's resources through the loader and is built with
  // LoadMenuIndirectA. A missing template gives null, without trying the real function.
  if (!isControlModule(loader, instance)) return real(instance, name);
  const void* data = nullptr;
  DWORD size = 0;
  if (!loader->findResource(MAKEINTRESOURCEA(4), name, &data, &size)) return nullptr;
  return LoadMenuIndirectA(static_cast<const MENUTEMPLATEA*>(data));
}

// --- files and libraries --------------------------------------------------------------------

// The host's Base property (ANSI), or the current directory when it is empty.
std::string ansiBaseFolder(HWND host) {
  // The host is asked twice. The first send has no buffer and learns the length including the
  // terminator. The second fills a buffer of that size. A length of 1 means an empty Base.
  TextOutBlock<char> block{nullptr, 0, E_FAIL};
  std::string base;
  // hr starts as E_FAIL, so a host that leaves the block untouched counts as a failure.
  SendMessageA(host, MHM_GET_BASE_A, 0, reinterpret_cast<LPARAM>(&block));
  if (SUCCEEDED(block.hr) && block.length > 1) {
    std::string text(block.length, '\0');
    block.buffer = text.data();
    // hr is reset so the second answer is judged on its own.
    block.hr = E_FAIL;
    SendMessageA(host, MHM_GET_BASE_A, 0, reinterpret_cast<LPARAM>(&block));
    // Copying through c_str stops at the first zero, which drops the terminator written into the
    // last slot.
    if (SUCCEEDED(block.hr)) base = text.c_str();
  }
  if (base.empty()) {
    char folder[MAX_PATH + 1] = {};
    // If GetCurrentDirectoryA fails, the zeroed buffer leaves base empty.
    GetCurrentDirectoryA(MAX_PATH + 1, folder);
    base = folder;
  }
  return base;
}

using CreateFileAProc = decltype(&CreateFileA);
HANDLE WINAPI createFileA(CreateFileAProc real, ControlLoader* loader, LPCSTR path, DWORD access,
                          DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flags, HANDLE templateFile) {
  // A path that parses as a fake movie path, with a movie number that the registry maps to a host,
  // is first tried beside that host's Base. For example, movie 100 with Base C:\site and relative
  // part sub/data.txt opens C:\site\sub\data.txt. If the path is not such a path, or that open
  // fails, the original path is passed to the real function unchanged.
  if (path) {
    const auto parts = parseFakeMoviePath(ansiToWide(path));
    HWND host = parts ? loader->movieRegistry().hostOfMovie(parts->number) : nullptr;
    if (host) {
      std::string local = ansiBaseFolder(host) + "/" + wideToAnsi(parts->relative);
      // All forward slashes become backslashes, both from the join and from the Base. A Base
      // ending in a slash still opens, as the test checks.
      std::replace(local.begin(), local.end(), '/', '\\');
      HANDLE file = real(local.c_str(), access, share, security, disposition, flags, templateFile);
      if (file != INVALID_HANDLE_VALUE) return file;
    }
  }
  return real(path, access, share, security, disposition, flags, templateFile);
}

using CreateFileWProc = decltype(&CreateFileW);
HANDLE WINAPI createFileW(CreateFileWProc, ControlLoader*, LPCWSTR path, DWORD access, DWORD share,
                          LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                          HANDLE templateFile) {
  // Both the stub's real function and the loader are ignored. CreateFileW is looked up in kernel32
  // on every call, and a failed lookup makes the call fail with INVALID_HANDLE_VALUE.
  auto current = procedureCast<CreateFileWProc>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateFileW"));
  if (!current) return INVALID_HANDLE_VALUE;
  return current(path, access, share, security, disposition, flags, templateFile);
}

bool endsWithNoCase(const std::string& text, const char* suffix) {
  const size_t length = std::strlen(suffix);
  // The suffix test ignores case, and a text shorter than the suffix never matches.
  return text.size() >= length && lstrcmpiA(text.c_str() + text.size() - length, suffix) == 0;
}

using LoadLibraryAProc = decltype(&LoadLibraryA);
HMODULE WINAPI loadLibraryA(LoadLibraryAProc real, ControlLoader*, LPCSTR name) {
  // The control's support library is never loaded next to an in-memory control.
  if (name && (endsWithNoCase(name, "\\swsupport.dll") || endsWithNoCase(name, "\\swsupport"))) {
    return nullptr;
  }
  return real(name);
}

// --- memory ---------------------------------------------------------------------------------

using VirtualAllocProc = decltype(&VirtualAlloc);
LPVOID WINAPI virtualAlloc(VirtualAllocProc real, ControlLoader*, LPVOID address, SIZE_T size,
                           DWORD type, DWORD protection) {
  // When a guard page is asked for at a given address, the guard flag is dropped. The size is also
  // widened to the rest of the region that VirtualQuery reports from that address. For example, a
  // one-page request at page 4 of a 16-page reservation commits the remaining 12 pages as plain
  // read/write. A null address keeps both the guard and the size.
  if (address && (protection & PAGE_GUARD)) {
    protection &= ~static_cast<DWORD>(PAGE_GUARD);
    MEMORY_BASIC_INFORMATION info{};
    // If VirtualQuery fails, the requested size is kept.
    if (VirtualQuery(address, &info, sizeof info)) size = info.RegionSize;
  }
  return real(address, size, type, protection);
}

using FlushInstructionCacheProc = decltype(&FlushInstructionCache);
BOOL WINAPI flushInstructionCache(FlushInstructionCacheProc real, ControlLoader*, HANDLE process,
                                  LPCVOID address, SIZE_T size) {
  DWORD previous = 0;
  // The range is made executable and writable before the flush. The old protection is discarded,
  // and the result of VirtualProtect does not affect the return value, which is the real flush's
  // answer.
  VirtualProtect(const_cast<LPVOID>(address), size, PAGE_EXECUTE_READWRITE, &previous);
  return real(process, address, size);
}

// --- URL monikers ---------------------------------------------------------------------------

using CreateURLMonikerProc = decltype(&CreateURLMoniker);
HRESULT WINAPI createURLMoniker(CreateURLMonikerProc, ControlLoader* loader, IMoniker* context,
                                LPCWSTR url, IMoniker** moniker) {
  // The real function is never called: every moniker the control creates comes from the movie
  // registry's wrapper.
  return createWrappingMoniker(&loader->movieRegistry(), context, url, moniker);
}

// --- passed on unchanged --------------------------------------------------------------------

MMRESULT WINAPI passWaveOutOpen(decltype(&waveOutOpen) real, ControlLoader*, LPHWAVEOUT out,
                                UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback,
                                DWORD_PTR instance, DWORD flags) {
  // The pass-through entries still go through stubs and take the same leading arguments; each
  // calls the real function with the control's arguments as they are.
  return real(out, device, format, callback, instance, flags);
}
MMRESULT WINAPI passWaveOutClose(decltype(&waveOutClose) real, ControlLoader*, HWAVEOUT out) {
  return real(out);
}
MMRESULT WINAPI passWaveOutWrite(decltype(&waveOutWrite) real, ControlLoader*, HWAVEOUT out,
                                 LPWAVEHDR header, UINT size) {
  return real(out, header, size);
}
int WINAPI passGetClassNameA(decltype(&GetClassNameA) real, ControlLoader*, HWND window, LPSTR name,
                             int size) {
  return real(window, name, size);
}
HMODULE WINAPI passGetModuleHandleA(decltype(&GetModuleHandleA) real, ControlLoader*, LPCSTR name) {
  return real(name);
}
HMODULE WINAPI passLoadLibraryExA(decltype(&LoadLibraryExA) real, ControlLoader*, LPCSTR name,
                                  HANDLE file, DWORD flags) {
  return real(name, file, flags);
}
HRSRC WINAPI passFindResourceA(decltype(&FindResourceA) real, ControlLoader*, HMODULE module,
                               LPCSTR name, LPCSTR type) {
  return real(module, name, type);
}
HRSRC WINAPI passFindResourceExA(decltype(&FindResourceExA) real, ControlLoader*, HMODULE module,
                                 LPCSTR type, LPCSTR name, WORD language) {
  return real(module, type, name, language);
}
HRSRC WINAPI passFindResourceExW(decltype(&FindResourceExW) real, ControlLoader*, HMODULE module,
                                 LPCWSTR type, LPCWSTR name, WORD language) {
  return real(module, type, name, language);
}
UINT_PTR WINAPI passSetTimer(decltype(&SetTimer) real, ControlLoader*, HWND window, UINT_PTR id,
                             UINT period, TIMERPROC procedure) {
  return real(window, id, period, procedure);
}

// One table row: the import's name, the replacement the stub calls, and the number of the
// control's own arguments, not counting the real function and loader that the stub adds
// (CreateWindowExA has 12).
struct Interception {
  const char* functionName;
  FARPROC replacement;
  int argumentCount;
};

template <typename Procedure>
Interception entry(const char* name, Procedure procedure, int argumentCount) {
  // Any replacement signature is cast to FARPROC, so each row's argument count and WINAPI
  // signature must match what the stub passes.
  return {name, procedureCast<FARPROC>(procedure), argumentCount};
}

const Interception* findInterception(const char* functionName) {
  // The table is built once. Names match without regard to case and the first matching row wins. A
  // name not in the table gives null, so that import keeps the real function.
  static const Interception table[] = {
      entry("CreateURLMoniker", &createURLMoniker, 3),
      entry("CreateWindowExA", &createWindowExA, 12),
      entry("RegisterClassExA", &registerClassExA, 1),
      entry("RegisterClassA", &registerClassA, 1),
      entry("UnregisterClassA", &unregisterClassA, 2),
      entry("GetClassInfoExA", &getClassInfoExA, 3),
      entry("LoadCursorA", &loadCursorA, 2),
      entry("LoadMenuA", &loadMenuA, 2),
      entry("CreateFileA", &createFileA, 7),
      entry("CreateFileW", &createFileW, 7),
      entry("LoadLibraryA", &loadLibraryA, 1),
      entry("VirtualAlloc", &virtualAlloc, 4),
      entry("FlushInstructionCache", &flushInstructionCache, 3),
      entry("waveOutOpen", &passWaveOutOpen, 6),
      entry("waveOutClose", &passWaveOutClose, 1),
      entry("waveOutWrite", &passWaveOutWrite, 3),
      entry("GetClassNameA", &passGetClassNameA, 3),
      entry("GetModuleHandleA", &passGetModuleHandleA, 1),
      entry("LoadLibraryExA", &passLoadLibraryExA, 3),
      entry("FindResourceA", &passFindResourceA, 3),
      entry("FindResourceExA", &passFindResourceExA, 4),
      entry("FindResourceExW", &passFindResourceExW, 4),
      entry("SetTimer", &passSetTimer, 4),
  };
  for (const Interception& interception : table) {
    if (lstrcmpiA(interception.functionName, functionName) == 0) return &interception;
  }
  return nullptr;
}

}  // namespace

bool ControlLoader::importReplacement(const char*, const char* functionName,
                                      ImportReplacement* replacement) {
  // The module name is ignored, so a listed function is replaced whichever library the control
  // imports it from. The call returns false for a null name, an unlisted name or a null output.
  // Otherwise it fills in the replacement, this loader as context, and the argument count.
  const Interception* interception = functionName ? findInterception(functionName) : nullptr;
  if (!interception || !replacement) return false;
  replacement->procedure = interception->replacement;
  replacement->context = this;
  replacement->argumentCount = interception->argumentCount;
  return true;
}

}  // namespace nxr
