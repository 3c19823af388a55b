// Windows-only support: the wide-character view of runtime texts and one owner type for each
// kind of handle. Every other folder uses these instead of closing handles by hand.
#pragma once

#include <ole2.h>
#include <unknwn.h>
#include <windows.h>

#include <string>
#include <utility>

static_assert(sizeof(wchar_t) == 2, "the runtime's texts are UTF-16");

namespace nxr {

inline const wchar_t* asWcstr(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline const char16_t* asU16cstr(const wchar_t* text) {
  return reinterpret_cast<const char16_t*>(text);
}
inline std::u16string fromWide(const wchar_t* text) {
  return text ? std::u16string(asU16cstr(text)) : std::u16string();
}
inline std::u16string fromWide(const wchar_t* text, size_t length) {
  return std::u16string(asU16cstr(text), length);
}

// Converts between procedure pointer types (through the generic procedure type, which the
// compiler accepts without a warning).
template <typename To, typename From>
To procedureCast(From procedure) {
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(procedure));
}

// A handle with one owner; Traits names the invalid value and how the handle is closed.
template <typename Traits>
class ScopedObject {
 public:
  using Handle = typename Traits::Handle;
  ScopedObject() = default;
  explicit ScopedObject(Handle h) : handle_(h) {}
  ScopedObject(const ScopedObject&) = delete;
  ScopedObject& operator=(const ScopedObject&) = delete;
  ScopedObject(ScopedObject&& other) noexcept : handle_(other.release()) {}
  ScopedObject& operator=(ScopedObject&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~ScopedObject() { reset(); }

  Handle get() const { return handle_; }
  bool valid() const { return handle_ != Traits::invalid(); }
  explicit operator bool() const { return valid(); }
  Handle release() { return std::exchange(handle_, Traits::invalid()); }
  Handle* receive() {  // for out-parameters: closes what is held first
    reset();
    return &handle_;
  }
  void reset(Handle h = Traits::invalid()) {
    if (valid()) Traits::close(handle_);
    handle_ = h;
  }

 private:
  Handle handle_ = Traits::invalid();
};

struct KernelHandleTraits {  // files, events, threads, mappings: NULL means none
  using Handle = HANDLE;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { CloseHandle(h); }
};
struct FileHandleTraits {  // CreateFile and FindFirstFile use INVALID_HANDLE_VALUE for none
  using Handle = HANDLE;
  static Handle invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Handle h) { CloseHandle(h); }
};
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Handle h) { FindClose(h); }
};
struct GdiObjectTraits {
  using Handle = HGDIOBJ;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DeleteObject(h); }
};
struct MemoryDcTraits {
  using Handle = HDC;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DeleteDC(h); }
};
struct WindowTraits {
  using Handle = HWND;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DestroyWindow(h); }
};
struct MenuTraits {
  using Handle = HMENU;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DestroyMenu(h); }
};
struct HookTraits {
  using Handle = HHOOK;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { UnhookWindowsHookEx(h); }
};
struct IconTraits {
  using Handle = HICON;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DestroyIcon(h); }
};

using ScopedHandle = ScopedObject<KernelHandleTraits>;
using ScopedFileHandle = ScopedObject<FileHandleTraits>;
using ScopedFindHandle = ScopedObject<FindHandleTraits>;
using ScopedGdiObject = ScopedObject<GdiObjectTraits>;
using ScopedMemoryDc = ScopedObject<MemoryDcTraits>;
using ScopedWindow = ScopedObject<WindowTraits>;
using ScopedMenu = ScopedObject<MenuTraits>;
using ScopedHook = ScopedObject<HookTraits>;
using ScopedIcon = ScopedObject<IconTraits>;

// A screen or window device context from GetDC, given back with ReleaseDC.
class ScopedGetDc {
 public:
  explicit ScopedGetDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ScopedGetDc(const ScopedGetDc&) = delete;
  ScopedGetDc& operator=(const ScopedGetDc&) = delete;
  ~ScopedGetDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A COM interface pointer with one reference of its own.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : p_(p) {  // takes a new reference
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  static ComPtr attach(T* p) {  // adopts a reference the caller already holds
    ComPtr c;
    c.p_ = p;
    return c;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** put() {  // for out-parameters: releases what is held first
    reset();
    return &p_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  T* detach() { return std::exchange(p_, nullptr); }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  template <typename U>
  HRESULT as(const IID& iid, ComPtr<U>& out) const {
    return p_ ? p_->QueryInterface(iid, out.putVoid()) : E_POINTER;
  }

 private:
  T* p_ = nullptr;
};

// CoInitialize for one thread, undone with it.
class ScopedComInitializer {
 public:
  ScopedComInitializer() : hr_(CoInitialize(nullptr)) {}
  ScopedComInitializer(const ScopedComInitializer&) = delete;
  ScopedComInitializer& operator=(const ScopedComInitializer&) = delete;
  ~ScopedComInitializer() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  bool succeeded() const { return SUCCEEDED(hr_); }

 private:
  HRESULT hr_;
};

// --- Owners for the remaining resources: typed GDI objects, selections, DCs from CreateDC,
// registry keys, BSTRs and VARIANTs, cursors, shell and local memory, file views and paints. ---

template <typename T>
struct TypedGdiObjectTraits {
  using Handle = T;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DeleteObject(h); }
};
struct RegKeyTraits {
  using Handle = HKEY;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { RegCloseKey(h); }
};
struct LocalAllocTraits {
  using Handle = HLOCAL;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { LocalFree(h); }
};
struct GlobalAllocTraits {
  using Handle = HGLOBAL;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { GlobalFree(h); }
};
template <typename T>
struct CoMemTraits {  // memory from the COM task allocator (shell item lists, CoTaskMemAlloc)
  using Handle = T*;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { CoTaskMemFree(h); }
};
struct BstrTraits {  // takes over a BSTR made by SysAllocString and its kin
  using Handle = BSTR;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { SysFreeString(h); }
};
struct CursorTraits {  // cursors made from resource bytes, not shared ones from LoadCursor
  using Handle = HCURSOR;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DestroyCursor(h); }
};
struct MappedViewTraits {
  using Handle = const void*;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { UnmapViewOfFile(h); }
};

using ScopedRegion = ScopedObject<TypedGdiObjectTraits<HRGN>>;  // SetWindowRgn takes a region over
using ScopedBrush = ScopedObject<TypedGdiObjectTraits<HBRUSH>>;
using ScopedBitmap = ScopedObject<TypedGdiObjectTraits<HBITMAP>>;
using ScopedCreateDc = ScopedObject<MemoryDcTraits>;  // CreateDC and CreateCompatibleDC
using ScopedRegKey = ScopedObject<RegKeyTraits>;
using ScopedLocalAlloc = ScopedObject<LocalAllocTraits>;
using ScopedGlobalAlloc = ScopedObject<GlobalAllocTraits>;
using ScopedMappedView = ScopedObject<MappedViewTraits>;
using ScopedBstr = ScopedObject<BstrTraits>;
using ScopedCursor = ScopedObject<CursorTraits>;
template <typename T>
using ScopedCoMem = ScopedObject<CoMemTraits<T>>;

// An object selected into a DC, with the previous selection put back when the scope ends.
class ScopedSelectObject {
 public:
  ScopedSelectObject(HDC dc, HGDIOBJ object)
      : dc_(dc), previous_(dc && object ? SelectObject(dc, object) : nullptr) {}
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;
  ~ScopedSelectObject() {
    if (selected()) SelectObject(dc_, previous_);
  }
  bool selected() const { return previous_ && previous_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// BeginPaint and EndPaint for one WM_PAINT.
class ScopedPaint {
 public:
  explicit ScopedPaint(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
  ScopedPaint(const ScopedPaint&) = delete;
  ScopedPaint& operator=(const ScopedPaint&) = delete;
  ~ScopedPaint() {
    if (dc_) EndPaint(window_, &paint_);
  }
  HDC get() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

inline std::u16string fromBstr(BSTR text) {
  return text ? fromWide(text, SysStringLen(text)) : std::u16string();
}
// Hands a copy of the text to a COM out-parameter.
inline HRESULT putBstr(BSTR* out, const std::u16string& text) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                           static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// A VARIANT cleared with its owner.
class ScopedVariant {
 public:
  ScopedVariant() { VariantInit(&value_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  ~ScopedVariant() { VariantClear(&value_); }

  VARIANT* get() { return &value_; }
  const VARIANT& operator*() const { return value_; }
  VARIANT* operator->() { return &value_; }
  void reset() {
    VariantClear(&value_);
    VariantInit(&value_);
  }

 private:
  VARIANT value_;
};

// The calling thread's last error as an HRESULT; E_FAIL when the failed call set none. Call it
// right after the call that failed, before anything else can change the last error.
HRESULT lastErrorResult();

// Writes "nxr: <what> failed (0x........)" to the debugger output and returns `result`: used
// once, where a failure's cause is about to become a boolean or an exit code.
HRESULT logFailure(const std::u16string& what, HRESULT result);

// Diagnostics go to the debugger output only.
void debugLog(const std::u16string& text);

// When the environment variable NXR_STARTUP_TRACE is set, writes "nxr start-up: <phase> at
// <milliseconds since the process was created>" to the debugger output; otherwise does nothing.
// Marks the phases of start-up for measuring where its time goes.
void startupMark(const char* phase);

}  // namespace nxr
