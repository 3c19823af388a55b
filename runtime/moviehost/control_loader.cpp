/*
 * Owns the in-memory player control for the process and the window classes that host it. The
 * constructor creates the movie registry and a thread timer that trims the working set. The
 * control is then loaded in one of two ways: makeLoader calls initialize and registerClasses at
 * once, while makePreparedLoader calls prepare and leaves loading and class registration to
 * completeLoading, reached through loaderWindowClass. Both classes share one thunk that passes
 * this loader to classWindowProcedure. The class-name and cursor lists are guarded by lock_. The
 * destructor releases the classes, thunk, timer and registry before unloading the module itself.
 */
#include "moviehost/control_loader.h"

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "base/text.h"
#include "base/win.h"
#include "moviehost/movie_host.h"
#include "moviehost/movie_registry.h"

namespace nxr {
namespace {

constexpr char kInstalledControlKey[] =
    "CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32";
constexpr UINT kWorkingSetPeriodMs = 10000;

// Every ten seconds the process gives back the pages it does not use.
void CALLBACK trimWorkingSet(HWND, UINT, UINT_PTR, DWORD) {
  using SetWorkingSetSize = BOOL(WINAPI*)(HANDLE, SIZE_T, SIZE_T);
  // SetProcessWorkingSetSize is looked up at run time instead of imported, so a kernel32 without
  // it leaves the timer callback doing nothing.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto trim =
      kernel ? procedureCast<SetWorkingSetSize>(GetProcAddress(kernel, "SetProcessWorkingSetSize"))
             : nullptr;
  // Passing (SIZE_T)-1 as both sizes asks the system to remove as many pages as it can from the
  // working set; the result is ignored.
  if (trim) trim(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

// The window procedure of the loader's host classes, reached through the loader's thunk.
LRESULT WINAPI classWindowProcedure(ControlLoader* loader, HWND window, UINT message, WPARAM wParam,
                                    LPARAM lParam) {
  // WM_CREATE's lParam is read as a CREATESTRUCTW for windows of both classes, and whatever
  // MovieHost::createForWindow returns becomes the WM_CREATE result.
  if (message == WM_CREATE) {
    return MovieHost::createForWindow(loader, window, reinterpret_cast<CREATESTRUCTW*>(lParam));
  }
  // In this procedure, any message other than WM_CREATE gets default processing through
  // DefWindowProcA.
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

ControlLoader::ControlLoader() {
  registry_ = std::make_unique<MovieRegistry>(this);
  // With no window, SetTimer makes a thread timer and returns its id; the callback runs only when
  // this thread dispatches its messages. A zero id means no timer, and the destructor then skips
  // KillTimer.
  timer_ = SetTimer(nullptr, 0, kWorkingSetPeriodMs, trimWorkingSet);
}

ControlLoader::~ControlLoader() {
  const HINSTANCE instance = programInstance();
  // The classes are unregistered before the thunk they point at is freed, so no new host window
  // can enter freed code.
  if (ansiAtom_) UnregisterClassA(reinterpret_cast<LPCSTR>(MAKEINTATOM(ansiAtom_)), instance);
  if (wideAtom_) UnregisterClassW(reinterpret_cast<LPCWSTR>(MAKEINTATOM(wideAtom_)), instance);
  classThunk_.reset();
  if (timer_) KillTimer(nullptr, timer_);
  // The registry lets go of the control's callbacks while the control's code is still mapped.
  registry_.reset();
  // The module goes last, after every member holding callbacks or code addresses that lead into it
  // has been released.
  unload();
}

HRESULT ControlLoader::initialize(const uint8_t* image, size_t size) {
  // A null image selects the installed control, and size is ignored.
  if (!image) return loadInstalledControl();
  return loadImage(image, size);
}

HRESULT ControlLoader::prepare(const uint8_t* image, size_t size) {
  // Only the headers are checked here and the bytes are not copied, so the caller's buffer has to
  // outlive completeLoading.
  if (!image || !pe::readHeaders(image, size)) return HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT);
  preparedImage_ = image;
  preparedSize_ = size;
  return S_OK;
}

bool ControlLoader::completeLoading() {
  // With no prepared image, this loader was either loaded at once or already went through this
  // path, so the earlier outcome is reported. A failed attempt is not retried, because the
  // prepared pointer was already cleared.
  if (!preparedImage_) return !loadingFailed_ && ansiAtom_ != 0;
  // std::exchange clears the prepared image before loading, so this path runs at most once even
  // when loading fails.
  const uint8_t* image = std::exchange(preparedImage_, nullptr);
  const HRESULT hr = loadImage(image, std::exchange(preparedSize_, 0));
  // Because of ||, registerClasses is not called after a failed load.
  loadingFailed_ = FAILED(hr) || !registerClasses();
  if (loadingFailed_) {
    // A loading HRESULT takes precedence; otherwise the failure came from class registration, and
    // the thread's last error describes it.
    logFailure(u"loading the player control", FAILED(hr) ? hr : lastErrorResult());
  }
  // The startup mark is recorded on success and failure alike.
  startupMark("control mapped");
  return !loadingFailed_;
}

HRESULT ControlLoader::loadImage(const uint8_t* image, size_t size) {
  // Clearing the last error first lets a failed load that set no error be told apart from one that
  // did.
  SetLastError(ERROR_SUCCESS);
  if (load(image, size)) return S_OK;
  // A failed allocation leaves its cause; bytes that are no image leave none.
  const DWORD error = GetLastError();
  // For example, a load failing with ERROR_NOT_ENOUGH_MEMORY left behind returns that error as an
  // HRESULT, while a zero last error becomes ERROR_BAD_EXE_FORMAT.
  return HRESULT_FROM_WIN32(error ? error : ERROR_BAD_EXE_FORMAT);
}

HRESULT ControlLoader::loadInstalledControl() {
  ScopedRegKey key;
  // The key's default value holds the file path of the installed control's module.
  LONG status = RegOpenKeyExA(HKEY_CLASSES_ROOT, kInstalledControlKey, 0, KEY_READ, key.receive());
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  DWORD bytes = 0;
  std::string path;
  // The first query asks only for the size in bytes, which counts a stored terminator when there
  // is one.
  status = RegQueryValueExA(key.get(), nullptr, nullptr, nullptr, nullptr, &bytes);
  if (status == ERROR_SUCCESS && bytes > 0) {
    path.resize(bytes);
    status = RegQueryValueExA(key.get(), nullptr, nullptr, nullptr,
                              reinterpret_cast<BYTE*>(path.data()), &bytes);
    if (status != ERROR_SUCCESS) path.clear();
    // Cuts the string at its first NUL, dropping the stored terminator; after a failed second
    // query the cleared string stays empty.
    path.resize(strnlen(path.c_str(), path.size()));
  }
  // An empty or unreadable value reports the registry error when there is one, and
  // ERROR_FILE_NOT_FOUND otherwise.
  if (path.empty())
    return HRESULT_FROM_WIN32(status != ERROR_SUCCESS ? status : ERROR_FILE_NOT_FOUND);

  ScopedFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return lastErrorResult();
  LARGE_INTEGER fileSize{};
  if (!GetFileSizeEx(file.get(), &fileSize)) return lastErrorResult();
  // A zero-length file cannot be mapped and holds no image, so it is rejected before mapping.
  if (fileSize.QuadPart <= 0) return HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT);
  ScopedHandle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return lastErrorResult();
  ScopedMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) return lastErrorResult();
  // The file, mapping and view are scoped to this function, so load has to be done with the bytes
  // by the time it returns.
  return loadImage(static_cast<const uint8_t*>(view.get()), static_cast<size_t>(fileSize.QuadPart));
}

std::string ControlLoader::makeUniqueName() {
  GUID guid;
  char name[64];
  if (SUCCEEDED(CoCreateGuid(&guid))) {
    DWORD data4 = 0;
    // Only the first four bytes of Data4 are used; copying them with memcpy avoids an unaligned
    // read.
    std::memcpy(&data4, guid.Data4, sizeof data4);
    // Precision 8 pads every group to at least eight hex digits, including the 16-bit Data2 and
    // Data3. That gives four groups and three underscores, 35 characters in all, well within the
    // buffer.
    std::snprintf(name, sizeof name, "%.8lx_%.8x_%.8x_%.8lx",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3,
                  static_cast<unsigned long>(data4));
  } else {
    // Used when CoCreateGuid fails: a fixed prefix followed by the millisecond tick count in
    // decimal.
    std::snprintf(name, sizeof name, "movhost__%lu", static_cast<unsigned long>(GetTickCount()));
  }
  return name;
}

bool ControlLoader::registerClasses(const char* ansiName, const char16_t* wideName) {
  // The argument count of 4 makes the thunk pass this loader ahead of hwnd, message, wParam and
  // lParam.
  classThunk_ = makeWindowThunk(this, procedureCast<FARPROC>(&classWindowProcedure), 4);
  if (!classThunk_) return false;
  const auto procedure = classThunk_->as<WNDPROC>();

  // A name given by the caller is used as is; otherwise a fresh name is made so the class does not
  // collide with another class in the process.
  ansiClassName_ = ansiName ? ansiName : makeUniqueName();
  WNDCLASSEXA ansiClass{};
  ansiClass.cbSize = sizeof ansiClass;
  ansiClass.style = CS_GLOBALCLASS | CS_DBLCLKS;
  ansiClass.lpfnWndProc = procedure;
  ansiClass.hInstance = programInstance();
  ansiClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  ansiClass.lpszClassName = ansiClassName_.c_str();
  ansiAtom_ = RegisterClassExA(&ansiClass);
  // A failed ANSI class fails the whole registration. The thunk stays allocated until the
  // destructor frees it.
  if (!ansiAtom_) return false;

  // The wide class is attempted only when user32 exports RegisterClassExW. Its failure leaves
  // wideAtom_ at zero but still returns true, so loaderWindowClass can report 0 after a successful
  // load.
  if (GetProcAddress(GetModuleHandleA("user32.dll"), "RegisterClassExW")) {
    wideClassName_ = wideName ? std::u16string(wideName) : asU16(makeUniqueName());
    WNDCLASSEXW wideClass{};
    wideClass.cbSize = sizeof wideClass;
    wideClass.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wideClass.lpfnWndProc = procedure;
    wideClass.hInstance = programInstance();
    wideClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wideClass.lpszClassName = asWcstr(wideClassName_);
    wideAtom_ = RegisterClassExW(&wideClass);
  }
  return true;
}

// This is a linear search under lock_, and the first matching pair wins. The returned pointer
// points into classNames_, so it holds only until addClassName grows the vector.
const std::string* ControlLoader::uniqueClassName(const char* askedName) {
  SectionGuard guard(lock_);
  for (const auto& entry : classNames_) {
    if (entry.first == askedName) return &entry.second;
  }
  return nullptr;
}

void ControlLoader::addClassName(const std::string& askedName, const std::string& uniqueName) {
  SectionGuard guard(lock_);
  // No duplicate check is made: a repeated askedName appends a second pair, which uniqueClassName
  // never reaches.
  classNames_.emplace_back(askedName, uniqueName);
}

HCURSOR ControlLoader::cachedCursor(const char* name) {
  SectionGuard guard(lock_);
  // An integer resource name carries its id in the low 16 bits of the pointer and is compared as a
  // number; any other name is compared as a string.
  if (IS_INTRESOURCE(name)) {
    const uint16_t id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
    for (const auto& entry : cursorsById_) {
      // The handle stays owned by the cache, so the caller must not destroy it.
      if (entry.first == id) return entry.second.get();
    }
  } else {
    for (const auto& entry : cursorsByName_) {
      if (entry.first == name) return entry.second.get();
    }
  }
  return nullptr;
}

void ControlLoader::cacheCursor(const char* name, HCURSOR cursor) {
  SectionGuard guard(lock_);
  if (IS_INTRESOURCE(name)) {
    // Each ScopedCursor takes the handle, so cached cursors are destroyed along with the loader.
    cursorsById_.emplace_back(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name)),
                              ScopedCursor(cursor));
  } else {
    cursorsByName_.emplace_back(name, ScopedCursor(cursor));
  }
}

std::unique_ptr<ControlLoader> makeLoader(const void* image, size_t size, HRESULT* result) {
  HRESULT hr = E_OUTOFMEMORY;
  // new (std::nothrow) turns an allocation failure into a null pointer, reported as E_OUTOFMEMORY.
  auto loader = std::unique_ptr<ControlLoader>(new (std::nothrow) ControlLoader);
  if (loader) {
    hr = loader->initialize(static_cast<const uint8_t*>(image), size);
    // registerClasses returns only a bool, so the HRESULT comes from the last error left by the
    // failing call.
    if (SUCCEEDED(hr) && !loader->registerClasses()) hr = lastErrorResult();
    // Every failure resets the loader, so a non-null result has its image loaded and at least the
    // ANSI class registered.
    if (FAILED(hr)) loader.reset();
  }
  if (result) *result = hr;
  return loader;
}

std::unique_ptr<ControlLoader> makePreparedLoader(const void* image, size_t size, HRESULT* result) {
  // The installed control cannot be deferred, so a null image is loaded at once through
  // makeLoader.
  if (!image) return makeLoader(nullptr, 0, result);
  HRESULT hr = E_OUTOFMEMORY;
  auto loader = std::unique_ptr<ControlLoader>(new (std::nothrow) ControlLoader);
  if (loader) {
    // Only the headers are checked now; loading and class registration wait for the first
    // loaderWindowClass call.
    hr = loader->prepare(static_cast<const uint8_t*>(image), size);
    if (FAILED(hr)) loader.reset();
  }
  if (result) *result = hr;
  return loader;
}

ControlLoader* createLoader(const void* image, size_t size) {
  // The HRESULT is dropped here; a null return is the only sign of failure.
  return makeLoader(image, size, nullptr).release();
}

bool destroyLoader(ControlLoader* loader) {
  if (!loader) return false;
  delete loader;
  return true;
}

ATOM loaderWindowClass(ControlLoader* loader) {
  // On a prepared loader the first call maps the image and registers the classes. The result is
  // the wide atom, which is 0 when the wide class could not be registered, even after a successful
  // load.
  return loader && loader->completeLoading() ? loader->wideClassAtom() : 0;
}

}  // namespace nxr
