// Tests of nxrplayer.dll as a container sees it: the DLL is loaded with LoadLibrary, the control
// created through its class factory, and every check goes through the control's COM interfaces.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ocidl.h>
#include <olectl.h>
#include <shlwapi.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "base/win.h"
#include "interfaces/player_test_interface.h"
#include "interfaces/shockwave_flash.h"
#include "swf/testing/swf_builder.h"

namespace nxr::player {
namespace {

using swf::testing::buildSwf;
using swf::testing::SwfRecipe;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A BSTR owned by the test.
class Bstr {
 public:
  // Default-constructed it holds null, which utf8() reads as empty text and SysFreeString accepts.
  Bstr() = default;
  // SysAllocStringLen copies exactly text.size() UTF-16 units, so the length comes from the string
  // and not from a terminator.
  explicit Bstr(const std::u16string& text)
      : b_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), UINT(text.size()))) {}
  explicit Bstr(const char* ascii) : Bstr(asU16(ascii)) {}
  ~Bstr() { SysFreeString(b_); }
  // Copying is deleted because two copies would free the same BSTR twice in their destructors.
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return b_; }
  // Frees whatever is held before handing out the address, so passing put() to an out-parameter
  // again and again, as the loops of the tests do, never leaks the previous result; the callee
  // writes the new BSTR straight into b_.
  BSTR* put() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  // Uses SysStringLen rather than a terminator, so the whole allocated length is converted; a null
  // BSTR gives "".
  std::string utf8() const { return b_ ? utf16ToUtf8(fromWide(b_, SysStringLen(b_))) : ""; }

 private:
  BSTR b_ = nullptr;
};

// Returns the directory of the running test program with its trailing separator, e.g.
// C:\out\tests.exe gives C:\out\; the DLL and the compiled movies are looked up there.
std::wstring exeDirectory() {
  wchar_t path[MAX_PATH];
  // A path longer than MAX_PATH is truncated by GetModuleFileNameW.
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  // With no separator, find_last_of returns npos and npos + 1 wraps to 0, giving an empty string.
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// Runs the thread's messages until done() or a generous limit passes (bindings complete through
// the message loop).
template <typename Done>
bool pumpUntil(Done done) {
  // GetTickCount wraps about every 49.7 days; the unsigned subtraction below still gives the
  // elapsed time across the wrap.
  const DWORD start = GetTickCount();
  while (!done()) {
    // Gives up after 10 000 ms, so a control that never reaches the condition fails the test
    // instead of hanging it.
    if (GetTickCount() - start > 10000) return false;
    // Sleeps up to 20 ms or until input arrives, so the loop neither spins nor misses posted
    // messages; done() is checked again each round.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    // Drains every queued message before checking done() again, since the control's queued work
    // and binding callbacks come as window messages to this thread.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

// The event sink: records every event as text and can answer FlashCall.
class EventSink final : public IDispatch {
 public:
  // Each Invoke appends the DISPID, a colon and one bracketed item per argument, e.g. an event
  // with id 150 and arguments "quit" and null gives "150:[quit][null]".
  std::vector<std::string> events;
  // Parallel to events, one entry per event, so a test can check that every event came on the
  // control's thread.
  std::vector<DWORD> threads;       // where each event arrived
  ComPtr<IShockwaveFlash> replyTo;  // answers FlashCall through SetReturnValue when set
  std::u16string reply;
  // Called with the DISPID after the text is recorded; a test uses it to call back into the
  // control from inside an event.
  std::function<void(DISPID)> then;  // runs after an event is recorded

  // Answers for IUnknown, IDispatch and the control's event interface, so the control can Advise
  // this object under the events DIID.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != kDiidShockwaveFlashEvents) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Release never deletes: sinks live on the test's stack, and refs lets a test check that the
  // control gave back every reference it took.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Names are not looked up; the control must call Invoke with DISPIDs.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    std::string text = std::to_string(id) + ":";
    // DISPPARAMS stores arguments last-first, so walking from cArgs-1 down to 0 records them in
    // call order; the i-- > 0 form stops after index 0 without underflowing the unsigned counter.
    for (UINT i = params->cArgs; i-- > 0;) {  // in call order
      const VARIANT& v = params->rgvarg[i];
      if (v.vt == VT_BSTR) {
        text += "[" + (v.bstrVal ? utf16ToUtf8(fromWide(v.bstrVal)) : std::string("null")) + "]";
      } else if (v.vt == VT_I4) {
        text += "[" + std::to_string(v.lVal) + "]";
      } else {
        // Any other type is recorded only by its VARTYPE number, so a "[vt...]" item shows a value
        // came in an unexpected form.
        text += "[vt" + std::to_string(v.vt) + "]";
      }
    }
    events.push_back(text);
    threads.push_back(GetCurrentThreadId());
    // The reply is set during the event, before Invoke returns to the control, which is what the
    // FlashCall tests rely on; the Bstr is freed on leaving the block.
    if (id == kDispidFlashCall && replyTo) {
      Bstr value(reply);
      replyTo->SetReturnValue(value.get());
    }
    if (then) then(id);
    return S_OK;
  }
  // Starts at 0 and is never used to free the object.
  LONG refs = 0;
};

// A minimal container site: client site, in-place site (windowless when allowed) and the
// records the tests read back.
class TestSite final : public IOleClientSite, public IOleInPlaceSiteWindowless {
 public:
  // Returned from GetWindow as the parent for the control; the fixture sets it to the container
  // window.
  HWND window = nullptr;
  // Handed back as both position and clip rectangle from GetWindowContext.
  RECT position{};
  // When false, QueryInterface refuses IOleInPlaceSiteWindowless, so the control has to activate
  // windowed.
  bool offerWindowless = false;
  // Names of the in-place notifications received, with flags where present, read back through
  // called().
  std::vector<std::string> calls;
  // Number of device contexts handed out by GetDC and not yet released.
  int dcOut = 0;
  // Counts InvalidateRect and InvalidateRgn calls from a windowless control.
  int invalidations = 0;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // IOleInPlaceSiteWindowless derives from IOleInPlaceSiteEx, IOleInPlaceSite and IOleWindow, so
    // one cast serves all four; the windowless interface is given only while offerWindowless is
    // set.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite ||
               iid == IID_IOleInPlaceSiteEx ||
               (iid == IID_IOleInPlaceSiteWindowless && offerWindowless)) {
      *out = static_cast<IOleInPlaceSiteWindowless*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // As in EventSink, never deletes: the site is a fixture member.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleWindow
  STDMETHODIMP GetWindow(HWND* out) override {
    *out = window;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override {
    calls.push_back("OnInPlaceActivate");
    return S_OK;
  }
  STDMETHODIMP OnUIActivate() override {
    calls.push_back("OnUIActivate");
    return S_OK;
  }
  // No frame or document window is given, and position and clip are the same rectangle.
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
    *frame = nullptr;
    *doc = nullptr;
    *pos = *clip = position;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override {
    calls.push_back("OnUIDeactivate");
    return S_OK;
  }
  STDMETHODIMP OnInPlaceDeactivate() override {
    calls.push_back("OnInPlaceDeactivate");
    return S_OK;
  }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
  // IOleInPlaceSiteEx
  STDMETHODIMP OnInPlaceActivateEx(BOOL*, DWORD flags) override {
    // flags is recorded as a number, e.g. "OnInPlaceActivateEx(0)" for windowed and
    // "OnInPlaceActivateEx(1)" for windowless activation.
    calls.push_back("OnInPlaceActivateEx(" + std::to_string(flags) + ")");
    return S_OK;
  }
  STDMETHODIMP OnInPlaceDeactivateEx(BOOL) override {
    calls.push_back("OnInPlaceDeactivateEx");
    return S_OK;
  }
  STDMETHODIMP RequestUIActivate() override { return S_OK; }
  // IOleInPlaceSiteWindowless
  STDMETHODIMP CanWindowlessActivate() override { return S_OK; }
  STDMETHODIMP GetCapture() override { return S_FALSE; }
  STDMETHODIMP SetCapture(BOOL) override { return S_OK; }
  STDMETHODIMP GetFocus() override { return S_FALSE; }
  STDMETHODIMP SetFocus(BOOL) override { return S_OK; }
  // Only one DC may be out at a time: while one is held, another request fails with E_FAIL.
  STDMETHODIMP GetDC(LPCRECT, DWORD flags, HDC* dc) override {
    calls.push_back("GetDC(" + std::to_string(flags) + ")");
    if (dcOut) return E_FAIL;
    *dc = ::GetDC(window);
    ++dcOut;
    return S_OK;
  }
  STDMETHODIMP ReleaseDC(HDC dc) override {
    calls.push_back("ReleaseDC");
    // Decremented per release, so dcOut of 0 after painting confirms that every GetDC was paired
    // with ReleaseDC.
    --dcOut;
    ::ReleaseDC(window, dc);
    return S_OK;
  }
  STDMETHODIMP InvalidateRect(LPCRECT, BOOL) override {
    ++invalidations;
    return S_OK;
  }
  STDMETHODIMP InvalidateRgn(HRGN, BOOL) override {
    ++invalidations;
    return S_OK;
  }
  STDMETHODIMP ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return S_OK; }
  STDMETHODIMP AdjustRect(LPRECT) override { return S_OK; }
  // S_FALSE tells the control the site did no default processing.
  STDMETHODIMP OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return S_FALSE; }

  // Exact match on the whole recorded text, so flags are part of the name.
  bool called(const std::string& name) const {
    return std::find(calls.begin(), calls.end(), name) != calls.end();
  }
  LONG refs = 0;
};

// A 32-bit top-down DIB selected into a memory DC, filled with one colour.
class Canvas {
 public:
  // A negative height makes the DIB top-down, so row y starts at y * width in bits_; every pixel
  // is set to fill, top byte included.
  Canvas(int width, int height, uint32_t fill) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
    dc_.reset(CreateCompatibleDC(nullptr));
    bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
    // The old bitmap is kept so the destructor can select it back before the members delete the
    // DIB and the DC.
    old_ = SelectObject(dc_.get(), bitmap_.get());
    std::fill_n(static_cast<uint32_t*>(bits_), size_t(width) * height, fill);
  }
  // A bitmap still selected into a DC cannot be deleted, so the original is selected back before
  // bitmap_ is destroyed.
  ~Canvas() { SelectObject(dc_.get(), old_); }
  HDC dc() const { return dc_.get(); }
  uint32_t pixel(int x, int y) const {
    // GdiFlush finishes batched GDI drawing, so the bits read show everything drawn so far.
    GdiFlush();
    // Masks off the top byte, leaving 0x00RRGGBB; there is no bounds check, so x and y must lie
    // within the canvas.
    return static_cast<const uint32_t*>(bits_)[size_t(y) * width_ + x] & 0xFFFFFF;
  }

 private:
  int width_, height_;
  ScopedMemoryDc dc_;
  ScopedGdiObject bitmap_;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

// A COLORREF keeps red in the low byte (0x00BBGGRR) while a 32-bit DIB pixel keeps blue there;
// e.g. RGB(0x20,0x40,0x60) is 0x604020 and becomes 0x204060.
constexpr uint32_t bgr(COLORREF c) {  // a COLORREF as a DIB pixel (0x00RRGGBB)
  return (uint32_t(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// Each test gets a freshly loaded DLL, one control created through its class factory, a hidden
// container window and a site; com_ is the first member, so COM is initialized before the others
// exist and uninitialized after they are gone.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // com_ is constructed before SetUp runs, so a failed COM initialization stops the test before
    // any call.
    ASSERT_TRUE(com_.succeeded());
    const std::wstring path = exeDirectory() + L"nxrplayer.dll";
    // Loaded by full path from the test's own directory, and classes are reached only through its
    // exports, not through any registration.
    module_ = LoadLibraryW(path.c_str());
    ASSERT_NE(module_, nullptr) << "cannot load " << utf16ToUtf8(fromWide(path.c_str()));
    // The double cast goes through void* to turn the FARPROC into the exact function pointer type.
    getClassObject_ = reinterpret_cast<decltype(getClassObject_)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    canUnloadNow_ = reinterpret_cast<decltype(canUnloadNow_)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnloadNow_, nullptr);
    ComPtr<IClassFactory> factory;
    // The factory is released at the end of SetUp, leaving only the control alive.
    ASSERT_EQ(getClassObject_(kClsidShockwaveFlash, IID_IClassFactory, factory.putVoid()), S_OK);
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, unknown.putVoid()), S_OK);
    // The automation interface and the test interface must both be found on the same object.
    ASSERT_EQ(unknown.as(kIidShockwaveFlash, flash_), S_OK);
    ASSERT_EQ(unknown.as(kIidPlayerTest, test_), S_OK);
    // Not asserted: ole_ stays null if the control lacks IOleObject, and TearDown checks for that.
    unknown.as(IID_IOleObject, ole_);

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PlayerTestContainer";
    // A second registration in the same process fails because the class already exists; the result
    // is ignored and the existing class is used.
    RegisterClassW(&wc);
    // Created without WS_VISIBLE; it serves only as parent and as the source of device contexts.
    container_.reset(CreateWindowExW(0, L"PlayerTestContainer", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                     300, nullptr, nullptr, wc.hInstance, nullptr));
    ASSERT_NE(container_.get(), nullptr) << "no container window: error " << GetLastError();
    site_.window = container_.get();
    // The control's in-place rectangle: 200 by 100 pixels at the container's origin.
    site_.position = RECT{0, 0, 200, 100};
  }
  void TearDown() override {
    // Closing and clearing the client site first makes the control drop its pointers to site_
    // before the fixture that owns the site goes away.
    if (ole_) ole_->Close(OLECLOSE_NOSAVE), ole_->SetClientSite(nullptr);
    // All interface pointers are released before FreeLibrary, since their code lives in the DLL.
    ole_.reset();
    test_.reset();
    flash_.reset();
    container_.reset();
    // module_ is null when SetUp stopped before loading.
    if (module_) FreeLibrary(module_);
  }

  // Reads the control's log entry by entry through the test interface; each entry is the method
  // name with its arguments, e.g. "put_BackgroundColor(65280)".
  std::vector<std::string> callLog() {
    std::vector<std::string> out;
    long count = 0;
    test_->GetCallCount(&count);
    for (long i = 0; i < count; ++i) {
      Bstr text;
      test_->GetCall(i, text.put());
      out.push_back(text.utf8());
    }
    return out;
  }
  // Empty text when nothing has been logged.
  std::string lastCall() {
    const auto log = callLog();
    return log.empty() ? std::string() : log.back();
  }

  // A movie file in the temporary folder, removed with the test.
  std::wstring writeMovie(const std::wstring& name, const std::vector<uint8_t>& bytes) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // All files of one run go into one folder named by the process id in the temporary directory;
    // CREATE_ALWAYS overwrites a file of the same name left there before.
    std::wstring dir =
        std::wstring(temp) + L"nxrplayer_test_" + std::to_wstring(GetCurrentProcessId());
    // Fails harmlessly when the folder already exists from an earlier call.
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring path = dir + L"\\" + name;
    // The handle is closed when file leaves scope, so the movie is complete on disk before the
    // control opens it.
    ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr);
    // Recorded so the fixture's destructor deletes the file.
    files_.push_back(path);
    return path;
  }
  void removeFiles() {
    for (const auto& f : files_) DeleteFileW(f.c_str());
  }
  // Runs after TearDown, so files are deleted only after the control and the DLL are gone.
  ~PlayerTest() override { removeFiles(); }

  long readyState() {
    // -1 stays when get_ReadyState fails without writing.
    long state = -1;
    flash_->get_ReadyState(&state);
    return state;
  }
  PlayerMovieInfo movieInfo() {
    // Zero-initialized, so fields the control does not fill read as 0.
    PlayerMovieInfo info{};
    test_->GetMovieInfo(&info);
    return info;
  }
  void loadAndWait(const std::wstring& url) {
    Bstr text(asU16cstr(url.c_str()));
    ASSERT_EQ(flash_->put_Movie(text.get()), S_OK);
    // Loading completes through messages, so the wait must pump this thread's queue; a load that
    // never completes fails after the pump's 10 s limit, printing the state it reached.
    ASSERT_TRUE(pumpUntil([&] { return readyState() == kReadyStateComplete; }))
        << "state " << readyState();
  }
  // Finds the events connection point through IConnectionPointContainer; the cookie written by
  // Advise is what unadvise needs.
  void advise(EventSink& sink, DWORD& cookie) {
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(flash_.as(IID_IConnectionPointContainer, container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(kDiidShockwaveFlashEvents, point.put()), S_OK);
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  }
  // Looks the point up again instead of keeping it, so advise and unadvise share nothing but the
  // cookie.
  void unadvise(DWORD cookie) {
    ComPtr<IConnectionPointContainer> container;
    flash_.as(IID_IConnectionPointContainer, container);
    ComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(kDiidShockwaveFlashEvents, point.put());
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
  }
  // Windowless activation needs both the "Transparent" WMode on the control and the site offering
  // IOleInPlaceSiteWindowless; windowed activation leaves WMode as it was. ole_ must be non-null.
  HRESULT activate(bool windowless) {
    site_.offerWindowless = windowless;
    if (windowless) {
      Bstr mode("Transparent");
      flash_->put_WMode(mode.get());
    }
    ole_->SetClientSite(&site_);
    // In-place activation with the container window as parent and site_.position as the rectangle.
    return ole_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site_, 0, container_.get(),
                        &site_.position);
  }

  ScopedComInitializer com_;
  HMODULE module_ = nullptr;
  // Exports of the DLL, valid only while module_ stays loaded.
  HRESULT(STDAPICALLTYPE* getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(STDAPICALLTYPE* canUnloadNow_)() = nullptr;
  ComPtr<IShockwaveFlash> flash_;
  ComPtr<IPlayerTest> test_;
  ComPtr<IOleObject> ole_;
  ScopedWindow container_;
  // Its AddRef and Release only count, so the control may keep it only until TearDown clears the
  // client site.
  TestSite site_;
  // Paths written by writeMovie, deleted by the destructor.
  std::vector<std::wstring> files_;
};

TEST_F(PlayerTest, ClassFactoryServesOnlyItsClassAndTracksObjects) {
  ComPtr<IClassFactory> factory;
  // IID_IUnknown is used as a class id the DLL does not serve.
  EXPECT_EQ(getClassObject_(IID_IUnknown, IID_IClassFactory, factory.putVoid()),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);  // the fixture's control is alive
  // Releasing all three interface pointers destroys the control, after which the DLL reports it
  // can unload.
  ole_.reset();
  test_.reset();
  flash_.reset();
  EXPECT_EQ(canUnloadNow_(), S_OK);
  ASSERT_EQ(getClassObject_(kClsidShockwaveFlash, IID_IClassFactory, factory.putVoid()), S_OK);
  ComPtr<IUnknown> aggregated;
  // Any non-null outer IUnknown asks for aggregation, which the factory refuses with
  // CLASS_E_NOAGGREGATION.
  EXPECT_EQ(factory->CreateInstance(static_cast<IOleClientSite*>(&site_), IID_IUnknown,
                                    aggregated.putVoid()),
            CLASS_E_NOAGGREGATION);
  // The held factory alone keeps the DLL from unloading.
  EXPECT_EQ(canUnloadNow_(), S_FALSE);  // the factory is held
  factory.reset();
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

// Every slot of the automation interface, called through the raw vtable: the control must log
// the method that sits in that slot, with the arguments given.
struct Slot {
  // Position in the vtable: 0 to 2 are IUnknown and 3 to 6 IDispatch, so the automation methods
  // start at 7.
  int index;
  const char* name;
  const char* args;  // l: 32-bit in, s: text in, d: double in, u: object in, o: value out,
                     // S: text out, U: object out
};
// One entry for each slot from 7 to 99 in order; EverySlotReachesItsMethod checks the count.
constexpr Slot kSlots[] = {
    {7, "get_ReadyState", "o"},
    {8, "get_TotalFrames", "o"},
    {9, "get_Playing", "o"},
    {10, "put_Playing", "l"},
    {11, "get_Quality", "o"},
    {12, "put_Quality", "l"},
    {13, "get_ScaleMode", "o"},
    {14, "put_ScaleMode", "l"},
    {15, "get_AlignMode", "o"},
    {16, "put_AlignMode", "l"},
    {17, "get_BackgroundColor", "o"},
    {18, "put_BackgroundColor", "l"},
    {19, "get_Loop", "o"},
    {20, "put_Loop", "l"},
    {21, "get_Movie", "S"},
    {22, "put_Movie", "s"},
    {23, "get_FrameNum", "o"},
    {24, "put_FrameNum", "l"},
    {25, "SetZoomRect", "llll"},
    {26, "Zoom", "l"},
    {27, "Pan", "lll"},
    {28, "Play", ""},
    {29, "Stop", ""},
    {30, "Back", ""},
    {31, "Forward", ""},
    {32, "Rewind", ""},
    {33, "StopPlay", ""},
    {34, "GotoFrame", "l"},
    {35, "CurrentFrame", "o"},
    {36, "IsPlaying", "o"},
    {37, "PercentLoaded", "o"},
    {38, "FrameLoaded", "lo"},
    {39, "FlashVersion", "o"},
    {40, "get_WMode", "S"},
    {41, "put_WMode", "s"},
    {42, "get_SAlign", "S"},
    {43, "put_SAlign", "s"},
    {44, "get_Menu", "o"},
    {45, "put_Menu", "l"},
    {46, "get_Base", "S"},
    {47, "put_Base", "s"},
    {48, "get_Scale", "S"},
    {49, "put_Scale", "s"},
    {50, "get_DeviceFont", "o"},
    {51, "put_DeviceFont", "l"},
    {52, "get_EmbedMovie", "o"},
    {53, "put_EmbedMovie", "l"},
    {54, "get_BGColor", "S"},
    {55, "put_BGColor", "s"},
    {56, "get_Quality2", "S"},
    {57, "put_Quality2", "s"},
    {58, "LoadMovie", "ls"},
    {59, "TGotoFrame", "sl"},
    {60, "TGotoLabel", "ss"},
    {61, "TCurrentFrame", "so"},
    {62, "TCurrentLabel", "sS"},
    {63, "TPlay", "s"},
    {64, "TStopPlay", "s"},
    {65, "SetVariable", "ss"},
    {66, "GetVariable", "sS"},
    {67, "TSetProperty", "sls"},
    {68, "TGetProperty", "slS"},
    {69, "TCallFrame", "sl"},
    {70, "TCallLabel", "ss"},
    {71, "TSetPropertyNum", "sld"},
    {72, "TGetPropertyNum", "slo"},
    {73, "TGetPropertyAsNumber", "slo"},
    {74, "get_SWRemote", "S"},
    {75, "put_SWRemote", "s"},
    {76, "get_FlashVars", "S"},
    {77, "put_FlashVars", "s"},
    {78, "get_AllowScriptAccess", "S"},
    {79, "put_AllowScriptAccess", "s"},
    {80, "get_MovieData", "S"},
    {81, "put_MovieData", "s"},
    {82, "get_InlineData", "U"},
    {83, "put_InlineData", "u"},
    {84, "get_SeamlessTabbing", "o"},
    {85, "put_SeamlessTabbing", "l"},
    {86, "EnforceLocalSecurity", ""},
    {87, "get_Profile", "o"},
    {88, "put_Profile", "l"},
    {89, "get_ProfileAddress", "S"},
    {90, "put_ProfileAddress", "s"},
    {91, "get_ProfilePort", "o"},
    {92, "put_ProfilePort", "l"},
    {93, "CallFunction", "sS"},
    {94, "SetReturnValue", "s"},
    {95, "DisableLocalSecurity", ""},
    {96, "get_AllowNetworking", "S"},
    {97, "put_AllowNetworking", "s"},
    {98, "get_AllowFullScreen", "S"},
    {99, "put_AllowFullScreen", "s"},
};

// The log entry of a call with the given value for each 32-bit argument, "x" for each text and
// 2.5 for each double.
std::string expectedCall(const Slot& slot, const char* number) {
  // Each 'l' adds number, each 's' adds "x" and each 'd' adds "2.5"; out-parameters and the object
  // argument add nothing. E.g. "sld" with "7" gives "TSetPropertyNum(x,7,2.5)" and "lll" gives
  // "Pan(7,7,7)".
  std::string expected = std::string(slot.name) + "(";
  for (const char* c = slot.args; *c; ++c) {
    if (*c == 'l') expected += std::string(number) + ",";
    if (*c == 's') expected += "x,";
    if (*c == 'd') expected += "2.5,";
  }
  // Drops the trailing comma; with no logged arguments the last character is "(" and stays, giving
  // e.g. "Play()".
  if (expected.back() == ',') expected.pop_back();
  return expected + ")";
}

// Calls the method at slot.index straight through the object's vtable, casting the pointer to the
// signature spelled by slot.args, with 7 for each 32-bit argument and text for each string;
// expected receives the log entry the call should produce.
HRESULT callSlot(void* object, const Slot& slot, BSTR text, std::string& expected) {
  // The first pointer-sized field of a COM object is its vtable pointer.
  void* fn = (*static_cast<void***>(object))[slot.index];
  const std::string a = slot.args;
  expected = expectedCall(slot, "7");
  // Sixteen zeroed bytes take any numeric out-value (long, VARIANT_BOOL or double) without
  // overrunning.
  uint64_t out[2] = {};
  BSTR outText = nullptr;
  IUnknown* outObject = nullptr;
  using L = long;
  using P = void*;
  HRESULT hr = E_UNEXPECTED;
// CALL(types) casts fn to a STDMETHODCALLTYPE function taking the object pointer first, then the
// listed types.
#define CALL(...) reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*, __VA_ARGS__)>(fn)
  if (a.empty()) {
    hr = reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*)>(fn)(object);
  } else if (a == "o") {
    hr = CALL(P)(object, out);
  } else if (a == "S") {
    hr = CALL(BSTR*)(object, &outText);
  } else if (a == "U") {
    hr = CALL(IUnknown**)(object, &outObject);
  } else if (a == "u") {
    // The object argument is always passed as null.
    hr = CALL(IUnknown*)(object, nullptr);
  } else if (a == "l") {
    hr = CALL(L)(object, 7);
  } else if (a == "s") {
    hr = CALL(BSTR)(object, text);
  } else if (a == "lll") {
    hr = CALL(L, L, L)(object, 7, 7, 7);
  } else if (a == "llll") {
    hr = CALL(L, L, L, L)(object, 7, 7, 7, 7);
  } else if (a == "lo") {
    hr = CALL(L, P)(object, 7, out);
  } else if (a == "ls") {
    hr = CALL(L, BSTR)(object, 7, text);
  } else if (a == "sl") {
    hr = CALL(BSTR, L)(object, text, 7);
  } else if (a == "ss") {
    hr = CALL(BSTR, BSTR)(object, text, text);
  } else if (a == "so") {
    hr = CALL(BSTR, P)(object, text, out);
  } else if (a == "sS") {
    hr = CALL(BSTR, BSTR*)(object, text, &outText);
  } else if (a == "sls") {
    hr = CALL(BSTR, L, BSTR)(object, text, 7, text);
  } else if (a == "slS") {
    hr = CALL(BSTR, L, BSTR*)(object, text, 7, &outText);
  } else if (a == "sld") {
    hr = CALL(BSTR, L, double)(object, text, 7, 2.5);
  } else if (a == "slo") {
    hr = CALL(BSTR, L, P)(object, text, 7, out);
  } else {
    // A pattern with no branch here fails the test and returns E_UNEXPECTED.
    ADD_FAILURE() << "no caller for " << a;
  }
#undef CALL
  // Out-values are released so the loop over all slots leaks nothing; SysFreeString and the null
  // check cover methods that wrote nothing.
  SysFreeString(outText);
  if (outObject) outObject->Release();
  return hr;
}

TEST_F(PlayerTest, EverySlotReachesItsMethod) {
  // 93 is one entry for each slot 7 through 99.
  ASSERT_EQ(std::size(kSlots), 93u);
  Bstr text("x");
  for (const Slot& slot : kSlots) {
    std::string expected;
    callSlot(flash_.get(), slot, text.get(), expected);
    // The HRESULT is not checked: even methods answering E_NOTIMPL must log, and a method placed
    // in the wrong slot shows up as another name or other arguments.
    EXPECT_EQ(lastCall(), expected) << "slot " << slot.index;
  }
}

// Every member reached by name through IDispatch: GetIDsOfNames finds it, and Invoke calls the
// method of the vtable slot with the arguments converted (-1 is also VARIANT_TRUE, so 32-bit
// and boolean arguments log alike).
TEST_F(PlayerTest, EveryMemberIsReachedByNameThroughInvoke) {
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(flash_.as(IID_IDispatch, dispatch), S_OK);
  for (const Slot& slot : kSlots) {
    std::string name = slot.name;
    // rfind(prefix, 0) is true only when the name starts with it; properties are looked up without
    // the prefix, e.g. "put_Loop" as "Loop".
    const bool put = name.rfind("put_", 0) == 0, get = name.rfind("get_", 0) == 0;
    if (put || get) name.erase(0, 4);
    // Byte-by-byte widening, enough for these ASCII names.
    const std::wstring wide(name.begin(), name.end());
    LPOLESTR names[] = {const_cast<LPOLESTR>(wide.c_str())};
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << name;

    std::vector<VARIANT> args;  // in call order
    for (const char* c = slot.args; *c; ++c) {
      VARIANT v;
      VariantInit(&v);
      if (*c == 'l') {
        v.vt = VT_I4;
        // -1 is used for every 32-bit argument, matching expectedCall(slot, "-1") below.
        v.lVal = -1;
      } else if (*c == 's') {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(L"x");
      } else if (*c == 'd') {
        v.vt = VT_R8;
        v.dblVal = 2.5;
      } else if (*c == 'u') {
        v.vt = VT_UNKNOWN;
        v.punkVal = nullptr;
      } else {
        // Out-parameters are not passed; Invoke returns the value in result.
        continue;  // an out-parameter: the result
      }
      args.push_back(v);
    }
    // DISPPARAMS wants the last argument first.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    // A property put must name its value DISPID_PROPERTYPUT, as its one named argument.
    DISPPARAMS params{reversed.data(), put ? &named : nullptr, UINT(reversed.size()),
                      put ? 1u : 0u};
    const WORD flags = put ? DISPATCH_PROPERTYPUT : get ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = dispatch->Invoke(id, IID_NULL, 0, flags, &params, &result, nullptr, nullptr);
    // Other failures such as E_NOTIMPL are allowed; only the errors that show a wrong member,
    // argument count or type fail the test.
    EXPECT_TRUE(hr != DISP_E_MEMBERNOTFOUND && hr != DISP_E_BADPARAMCOUNT &&
                hr != DISP_E_TYPEMISMATCH)
        << name << " " << std::hex << hr;
    EXPECT_EQ(lastCall(), expectedCall(slot, "-1")) << "DISPID " << id;
    VariantClear(&result);
    // The copies in reversed share these BSTRs, so clearing args alone frees each one once.
    for (VARIANT& v : args) VariantClear(&v);
  }
}

TEST_F(PlayerTest, UnsupportedMethodsSayNotImplemented) {
  Bstr text("x");
  for (const Slot& slot : kSlots) {
    const std::string name = slot.name;
    // The members that must answer E_NOTIMPL: SetZoomRect, Zoom, Pan and every member whose name
    // contains InlineData, Profile or LocalSecurity.
    const bool unsupported = name == "SetZoomRect" || name == "Zoom" || name == "Pan" ||
                             name.find("InlineData") != std::string::npos ||
                             name.find("Profile") != std::string::npos ||
                             name.find("LocalSecurity") != std::string::npos;
    std::string expected;
    const HRESULT hr = callSlot(flash_.get(), slot, text.get(), expected);
    // Checks both ways: unsupported members must answer E_NOTIMPL and all others must not.
    EXPECT_EQ(hr == E_NOTIMPL, unsupported) << name << " " << std::hex << hr;
  }
}

TEST_F(PlayerTest, VersionIsNineUnlessTheTestSetsAnother) {
  long version = 0;
  ASSERT_EQ(flash_->FlashVersion(&version), S_OK);
  // The major version sits in the high word: 9 << 16 is 0x90000.
  EXPECT_EQ(version, 9 << 16);
  // Test hook; the $version variable follows it, giving "WIN 7,0,0,0" for 7 << 16.
  test_->SetReportedVersion(7 << 16);
  flash_->FlashVersion(&version);
  EXPECT_EQ(version, 7 << 16);
  Bstr name("$version"), value;
  ASSERT_EQ(flash_->GetVariable(name.get(), value.put()), S_OK);
  EXPECT_EQ(value.utf8(), "WIN 7,0,0,0");
}

TEST_F(PlayerTest, DispatchNamesAndInvokeReachTheSameMethods) {
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(flash_.as(IID_IDispatch, dispatch), S_OK);
  // GetIDsOfNames ignores case, as "setvariable" shows, and properties such as Movie and
  // ReadyState are found without get_ or put_.
  struct {
    const wchar_t* name;
    DISPID id;
  } const names[] = {{L"FlashVersion", 132},
                     {L"setvariable", 151},
                     {L"Movie", 102},
                     {L"CallFunction", 198},
                     {L"ReadyState", -525}};
  for (const auto& n : names) {
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(n.name);
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, n.id);
  }
  DISPID id = 0;
  LPOLESTR unknown = const_cast<LPOLESTR>(L"NoSuchMember");
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);

  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // A property get with no arguments returns FlashVersion's value in the VARIANT.
  ASSERT_EQ(
      dispatch->Invoke(132, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 9 << 16);

  // SetVariable("a", 12): arguments reversed, the number converted to text.
  VARIANT args[2];
  // args[0] is the last argument, so SetVariable gets "a" then 12, and the number arrives
  // converted to the text "12".
  args[0].vt = VT_I4;
  args[0].lVal = 12;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(L"a");
  DISPPARAMS two{args, nullptr, 2, 0};
  EXPECT_EQ(dispatch->Invoke(151, IID_NULL, 0, DISPATCH_METHOD, &two, nullptr, nullptr, nullptr),
            S_OK);
  // The BSTR belongs to the caller and is freed after Invoke.
  SysFreeString(args[1].bstrVal);
  EXPECT_EQ(lastCall(), "SetVariable(a,12)");

  // Property put of BackgroundColor.
  VARIANT color;
  color.vt = VT_I4;
  color.lVal = 0x102030;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{&color, &named, 1, 1};
  EXPECT_EQ(
      dispatch->Invoke(123, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
      S_OK);
  long value = 0;
  // Read back through the vtable to show the put reached the same property.
  flash_->get_BackgroundColor(&value);
  EXPECT_EQ(value, 0x102030);

  // An unknown DISPID and SetVariable called without its two arguments fail with the standard
  // dispatch codes.
  EXPECT_EQ(dispatch->Invoke(4242, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(dispatch->Invoke(151, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
}

TEST_F(PlayerTest, EventsReachAdvisedSinksOnly) {
  EventSink sink;
  DWORD cookie = 0;
  advise(sink, cookie);
  Bstr command("quit"), args("now");
  // Events reach the sink in the order raised, each recorded with its id; a null argument arrives
  // as a null BSTR and is recorded as "[null]".
  test_->RaiseFSCommand(command.get(), args.get());
  test_->RaiseFSCommand(command.get(), nullptr);
  test_->RaiseProgress(42);
  test_->RaiseReadyStateChange(3);
  Bstr request("<invoke name=\"f\"/>");
  Bstr reply;
  test_->RaiseFlashCall(request.get(), reply.put());
  EXPECT_THAT(sink.events, ElementsAre("150:[quit][now]", "150:[quit][null]", "1958:[42]",
                                       "-609:[3]", "197:[<invoke name=\"f\"/>]"));
  // With no SetReturnValue during the event the reply is empty.
  EXPECT_EQ(reply.utf8(), "");  // nobody answered

  unadvise(cookie);
  test_->RaiseProgress(50);
  // After Unadvise the progress raised above reaches no sink, so the count stays at five.
  EXPECT_EQ(sink.events.size(), 5u);
  // refs back at 0 shows the control released every reference it took on the sink.
  EXPECT_EQ(sink.refs, 0);

  ComPtr<IConnectionPointContainer> container;
  flash_.as(IID_IConnectionPointContainer, container);
  ComPtr<IConnectionPoint> point;
  // Only the events interface has a connection point.
  EXPECT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put()),
            CONNECT_E_NOCONNECTION);
}

TEST_F(PlayerTest, FlashCallReplyComesFromSetReturnValueDuringTheEvent) {
  EventSink sink;
  // The sink calls SetReturnValue during the event; RaiseFlashCall returns that text, and the call
  // is logged like any other.
  sink.replyTo = flash_;
  sink.reply = u"<string>pong</string>";
  DWORD cookie = 0;
  advise(sink, cookie);
  Bstr request("<invoke name=\"ping\" returntype=\"xml\"><arguments></arguments></invoke>");
  Bstr reply;
  ASSERT_EQ(test_->RaiseFlashCall(request.get(), reply.put()), S_OK);
  EXPECT_EQ(reply.utf8(), "<string>pong</string>");
  EXPECT_EQ(lastCall(), "SetReturnValue(<string>pong</string>)");
  // The next call starts without the old reply.
  sink.replyTo.reset();
  test_->RaiseFlashCall(request.get(), reply.put());
  EXPECT_EQ(reply.utf8(), "");
  unadvise(cookie);
}

TEST_F(PlayerTest, VariablesAndCallFunction) {
  Bstr name("score"), value("12"), got;
  // An unset variable fails with E_FAIL rather than returning empty text.
  EXPECT_EQ(flash_->GetVariable(name.get(), got.put()), E_FAIL);
  ASSERT_EQ(flash_->SetVariable(name.get(), value.get()), S_OK);
  ASSERT_EQ(flash_->GetVariable(name.get(), got.put()), S_OK);
  EXPECT_EQ(got.utf8(), "12");

  Bstr request(
      "<invoke name=\"f\" returntype=\"xml\"><arguments><string>a</string></arguments></invoke>");
  Bstr response;
  // With no answer set, CallFunction succeeds with an empty response.
  ASSERT_EQ(flash_->CallFunction(request.get(), response.put()), S_OK);
  EXPECT_EQ(response.utf8(), "");
  Bstr answer("<string>yes</string>");
  // Test hook: the given text becomes CallFunction's answer.
  test_->SetCallFunctionAnswer(answer.get());
  ASSERT_EQ(flash_->CallFunction(request.get(), response.put()), S_OK);
  EXPECT_EQ(response.utf8(), "<string>yes</string>");
  // The whole request text is logged as the argument.
  EXPECT_EQ(lastCall(), "CallFunction(" + request.utf8() + ")");
}

TEST_F(PlayerTest, CallLogRecordsArgumentsInOrder) {
  // Clearing first leaves only the four calls below, in call order.
  test_->ClearCallLog();
  Bstr url("http://example.invalid/a.swf"), scale("NoScale");
  flash_->put_Scale(scale.get());
  flash_->put_BackgroundColor(0xFF00);
  // The double is logged as 1.5.
  flash_->TSetPropertyNum(url.get(), 3, 1.5);
  int mode = -1;
  flash_->get_ScaleMode(&mode);
  // Setting Scale to "NoScale" shows through ScaleMode as 3.
  EXPECT_EQ(mode, 3);
  EXPECT_THAT(callLog(), ElementsAre("put_Scale(NoScale)", "put_BackgroundColor(65280)",
                                     "TSetPropertyNum(http://example.invalid/a.swf,3,1.5)",
                                     "get_ScaleMode()"));
}

// One load: the movie built from recipe, opened by plain path or, when viaUrl is set, by a file:
// URL of the same path.
struct MovieCase {
  const char* name;
  SwfRecipe recipe;
  bool viaUrl;
};

TEST_F(PlayerTest, MoviesLoadFromPathsAndFileUrls) {
  // Fields not named keep the recipe's defaults, which the checks below compare against too, e.g.
  // width, height and frame rate.
  const MovieCase cases[] = {
      {"plain path", SwfRecipe{.version = 8, .frameCount = 3, .backgroundColor = 0x336699}, false},
      {"compressed path", SwfRecipe{.version = 9, .compressed = true, .frameCount = 5}, false},
      {"plain url", SwfRecipe{.version = 6, .frameCount = 2, .backgroundColor = 0x00FF00}, true},
      {"compressed url",
       SwfRecipe{.version = 10, .compressed = true, .frameCount = 4, .backgroundColor = 0x102030},
       true},
      {"large path", SwfRecipe{.frameCount = 2, .paddingBytes = 300000}, false},
      {"large url", SwfRecipe{.compressed = true, .frameCount = 2, .paddingBytes = 300000}, true},
  };
  EventSink sink;
  DWORD cookie = 0;
  advise(sink, cookie);
  int index = 0;
  // One sink follows all loads; its events are cleared before each load so every case checks only
  // its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path =
        writeMovie(L"movie" + std::to_wstring(index++) + L".swf", buildSwf(c.recipe));
    std::wstring url = path;
    if (c.viaUrl) {
      // Twice MAX_PATH leaves room for the escaping a URL may add to the path.
      wchar_t buffer[2 * MAX_PATH];
      DWORD size = DWORD(std::size(buffer));
      ASSERT_EQ(UrlCreateFromPathW(path.c_str(), buffer, &size, 0), S_OK);
      url = buffer;
      // rfind(..., 0) is 0 only when the URL starts with "file:".
      ASSERT_EQ(url.rfind(L"file:", 0), 0u);
    }
    sink.events.clear();
    loadAndWait(url);
    const PlayerMovieInfo info = movieInfo();
    EXPECT_EQ(info.swfVersion, c.recipe.version);
    EXPECT_EQ(info.compressed, c.recipe.compressed ? 1 : 0);
    EXPECT_EQ(info.frameCount, c.recipe.frameCount);
    // Once complete, every frame must be loaded.
    EXPECT_EQ(info.framesLoaded, c.recipe.frameCount);
    EXPECT_EQ(info.widthTwips, c.recipe.widthTwips);
    EXPECT_EQ(info.heightTwips, c.recipe.heightTwips);
    EXPECT_EQ(info.frameRate, c.recipe.frameRate);
    EXPECT_EQ(info.backgroundColor, long(c.recipe.backgroundColor));
    long frames = 0, percent = 0;
    flash_->get_TotalFrames(&frames);
    flash_->PercentLoaded(&percent);
    EXPECT_EQ(frames, c.recipe.frameCount);
    EXPECT_EQ(percent, 100);
    // Loading reports its states and ends with full progress.
    ASSERT_GE(sink.events.size(), 3u);
    EXPECT_EQ(sink.events.front(), "-609:[0]");
    EXPECT_THAT(sink.events, ::testing::Contains("-609:[3]"));
    EXPECT_EQ(sink.events[sink.events.size() - 2], "1958:[100]");
    EXPECT_EQ(sink.events.back(), "-609:[4]");
    // 300 000 padding bytes make the file arrive in more than one piece, so some progress between
    // 0 and 100 must be reported.
    if (c.recipe.paddingBytes) {  // arrives in parts: progress in between
      EXPECT_TRUE(std::any_of(sink.events.begin(), sink.events.end(), [](const std::string& e) {
        return e.rfind("1958:", 0) == 0 && e != "1958:[100]" && e != "1958:[0]";
      }));
    }
  }
  unadvise(cookie);
}

// put_Movie is called on a worker thread and joined before pumping; the events must still come on
// the test's thread, through its message queue.
TEST_F(PlayerTest, EventsOfLoadsOnOtherThreadsArriveOnTheControlsThread) {
  EventSink sink;
  DWORD cookie = 0;
  advise(sink, cookie);
  const std::wstring path = writeMovie(L"threaded.swf", buildSwf(SwfRecipe{.frameCount = 2}));
  Bstr url(asU16cstr(path.c_str()));
  // The control is called directly from a second thread, as a transfer callback would be.
  std::thread([&] { flash_->put_Movie(url.get()); }).join();
  // The join has finished but no message was pumped, so no event may have been delivered yet.
  EXPECT_TRUE(sink.events.empty());  // nothing yet: the work waits for this thread's messages
  ASSERT_TRUE(pumpUntil([&] { return readyState() == kReadyStateComplete; }));
  ASSERT_FALSE(sink.threads.empty());
  // Every recorded thread id must be this thread's.
  for (DWORD thread : sink.threads) EXPECT_EQ(thread, GetCurrentThreadId());
  EXPECT_EQ(sink.events.back(), "-609:[4]");
  EXPECT_EQ(movieInfo().frameCount, 2);
  unadvise(cookie);
}

TEST_F(PlayerTest, RelativeUrlsResolveBesideTheMovie) {
  // data.txt and second.swf lie beside first.swf, so their relative names resolve against the
  // loaded movie's location.
  const std::wstring first = writeMovie(L"first.swf", buildSwf(SwfRecipe{.frameCount = 2}));
  writeMovie(L"second.swf", buildSwf(SwfRecipe{.version = 7, .frameCount = 6}));
  writeMovie(L"data.txt", {'h', 'e', 'l', 'l', 'o'});
  loadAndWait(first);

  Bstr resource("data.txt");
  // The fetch completes through messages, so its state is polled while pumping until it leaves
  // kFetchLoading.
  ASSERT_EQ(test_->FetchResource(resource.get()), S_OK);
  long state = 0;
  Bstr bytes;
  ASSERT_TRUE(pumpUntil([&] {
    test_->GetFetchedResource(&state, bytes.put());
    return state != kFetchLoading;
  }));
  ASSERT_EQ(state, kFetchDone);
  // The BSTR carries raw bytes; SysStringByteLen gives their count, 5 here, whatever they contain.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), SysStringByteLen(bytes.get())),
            "hello");

  Bstr second("second.swf");
  // LoadMovie(0, ...) replaces the movie in level 0, and get_Movie afterwards names the second
  // file.
  ASSERT_EQ(flash_->LoadMovie(0, second.get()), S_OK);
  ASSERT_TRUE(pumpUntil([&] { return readyState() == kReadyStateComplete; }));
  EXPECT_EQ(movieInfo().frameCount, 6);
  Bstr movie;
  flash_->get_Movie(movie.put());
  EXPECT_THAT(movie.utf8(), HasSubstr("second.swf"));
}

TEST_F(PlayerTest, MissingOrBrokenMoviesNeverComplete) {
  std::vector<uint8_t> broken = buildSwf(SwfRecipe{.compressed = true});
  // Index 9 lies past the eight-byte SWF header, inside the compressed data.
  broken[9] ^= 0xFF;
  // Three failing inputs: corrupt compressed data, a text file, and a path that does not exist;
  // each must end in kFetchFailed with no version, no frames and no complete ready state.
  const std::wstring paths[] = {
      writeMovie(L"broken.swf", broken),
      writeMovie(L"text.swf", {'n', 'o', 't', ' ', 'a', ' ', 's', 'w', 'f'}),
      exeDirectory() + L"no_such_movie.swf"};
  for (const auto& path : paths) {
    Bstr url(asU16cstr(path.c_str()));
    ASSERT_EQ(flash_->put_Movie(url.get()), S_OK);
    // Waits for the load to finish either way, not for completion, which never comes.
    ASSERT_TRUE(pumpUntil([&] { return movieInfo().loadState != kFetchLoading; }));
    const PlayerMovieInfo info = movieInfo();
    EXPECT_EQ(info.loadState, kFetchFailed);
    EXPECT_EQ(info.swfVersion, 0);
    EXPECT_NE(readyState(), kReadyStateComplete);
    long frames = -1;
    flash_->get_TotalFrames(&frames);
    // TotalFrames reports 0 after a failed load.
    EXPECT_EQ(frames, 0);
  }
}

TEST_F(PlayerTest, TimelineFollowsGotoPlayAndLabels) {
  // Frame numbers are zero-based here: the four frames are 0 to 3, the label "middle" marks frame
  // 2, and FrameLoaded(4) is false because no frame 4 exists.
  loadAndWait(
      writeMovie(L"timeline.swf", buildSwf(SwfRecipe{.frameCount = 4, .labels = {{2, "middle"}}})));
  // Stopped first so the timer cannot move the frame between the checks.
  flash_->Stop();
  ASSERT_EQ(flash_->GotoFrame(3), S_OK);
  long frame = -1;
  flash_->CurrentFrame(&frame);
  EXPECT_EQ(frame, 3);
  Bstr root("/"), label("middle"), missing("nowhere");
  ASSERT_EQ(flash_->TGotoLabel(root.get(), label.get()), S_OK);
  flash_->CurrentFrame(&frame);
  EXPECT_EQ(frame, 2);
  Bstr current;
  ASSERT_EQ(flash_->TCurrentLabel(root.get(), current.put()), S_OK);
  EXPECT_EQ(current.utf8(), "middle");
  // An unknown label fails with E_FAIL.
  EXPECT_EQ(flash_->TGotoLabel(root.get(), missing.get()), E_FAIL);
  VARIANT_BOOL loaded = VARIANT_FALSE;
  flash_->FrameLoaded(3, &loaded);
  EXPECT_EQ(loaded, VARIANT_TRUE);
  flash_->FrameLoaded(4, &loaded);
  EXPECT_EQ(loaded, VARIANT_FALSE);
  double number = 0;
  ASSERT_EQ(flash_->TGetPropertyNum(root.get(), 5, &number), S_OK);  // _totalframes
  EXPECT_EQ(number, 4.0);

  // Playing advances frames on the timer.
  ASSERT_EQ(flash_->Play(), S_OK);
  VARIANT_BOOL playing = VARIANT_FALSE;
  flash_->IsPlaying(&playing);
  EXPECT_EQ(playing, VARIANT_TRUE);
  // From frame 2 the timer must move the frame within the pump's limit.
  EXPECT_TRUE(pumpUntil([&] {
    flash_->CurrentFrame(&frame);
    return frame != 2;
  }));
}

TEST_F(PlayerTest, FlashVarsBecomeVariablesWhenTheMovieStarts) {
  // '&' separates pairs, "%20" decodes to a space, and a name without '=' gets empty text.
  Bstr vars("a=1&b=two%20words&c");
  flash_->put_FlashVars(vars.get());
  loadAndWait(writeMovie(L"vars.swf", buildSwf(SwfRecipe{})));
  struct {
    const char* name;
    const char* value;
  } const expected[] = {{"a", "1"}, {"b", "two words"}, {"c", ""}};
  for (const auto& e : expected) {
    Bstr name(e.name), value;
    ASSERT_EQ(flash_->GetVariable(name.get(), value.put()), S_OK) << e.name;
    EXPECT_EQ(value.utf8(), e.value);
  }
}

// The movie of testdata/script_host.as, compiled beside this program.
std::wstring scriptMovie() { return exeDirectory() + L"script_host.swf"; }

#if NXR_SCRIPT_MOVIES
// Script-movie tests run only when the build defines NXR_SCRIPT_MOVIES as nonzero; otherwise each
// skips at its first statement.
#define REQUIRE_SCRIPT_MOVIES()
#else
// GTEST_SKIP returns from the test body, so nothing after it runs.
#define REQUIRE_SCRIPT_MOVIES() GTEST_SKIP() << "the test movies need the native tree's nxrasc"
#endif

// Reads a movie variable as UTF-8; value is "" when the BSTR stays null, and the HRESULT tells a
// missing variable from an empty one.
HRESULT variable(IShockwaveFlash* flash, const char* name, std::string& value) {
  Bstr key(name), got;
  const HRESULT hr = flash->GetVariable(key.get(), got.put());
  value = got.utf8();
  return hr;
}

TEST_F(PlayerTest, ScriptsCallTheContainerThroughFlashCallAndFsCommand) {
  REQUIRE_SCRIPT_MOVIES();
  // The movie calls the container with a FlashCall holding every argument type, then sends an
  // fscommand; the call must come first, and its reply must reach the script's "replied" variable.
  EventSink sink;
  sink.replyTo = flash_;
  // In the source this holds two backslashes and an escaped ampersand; the script must see one
  // backslash and a plain '&'.
  sink.reply = u"<string>C:\\\\dir &amp; more</string>";
  DWORD cookie = 0;
  advise(sink, cookie);
  loadAndWait(scriptMovie());
  const std::string call =
      "197:[<invoke name=\"hello\" returntype=\"xml\"><arguments><string>a&lt;b</string>"
      "<number>2</number><true/><null/><array><property id=\"0\"><number>1</number></property>"
      "<property id=\"1\"><string>x</string></property></array><object><property id=\"k\">"
      "<string>v</string></property></object></arguments></invoke>]";
  const auto callAt = std::find(sink.events.begin(), sink.events.end(), call);
  const auto commandAt = std::find(sink.events.begin(), sink.events.end(), "150:[ready][now]");
  ASSERT_NE(callAt, sink.events.end()) << ::testing::PrintToString(sink.events);
  ASSERT_NE(commandAt, sink.events.end());
  // Iterators into the same vector compare by position, so this checks the order of the two
  // events.
  EXPECT_LT(callAt, commandAt);
  // The reply reached the script: entities decoded, doubled backslashes single (version 8).
  std::string value;
  ASSERT_EQ(variable(flash_.get(), "replied", value), S_OK);
  EXPECT_EQ(value, "string:C:\\dir & more");
  unadvise(cookie);
}

TEST_F(PlayerTest, CallFunctionReachesTheMoviesCallbacks) {
  // Each request goes to a callback the movie registered under that name, and results come back as
  // XML.
  REQUIRE_SCRIPT_MOVIES();
  EventSink sink;
  sink.replyTo = flash_;
  sink.reply = u"<string>inner reply</string>";
  DWORD cookie = 0;
  advise(sink, cookie);
  loadAndWait(scriptMovie());
  const struct {
    const char* request;
    HRESULT result;
    const char* response;
  } cases[] = {
      {"<invoke name=\"join\" returntype=\"xml\"><arguments><string>x</string><string>y</string>"
       "</arguments></invoke>",
       S_OK, "<string>x-y</string>"},
      {"<invoke name=\"add\" returntype=\"xml\"><arguments><number>5</number></arguments></invoke>",
       S_OK, "<number>15</number>"},
      {"<invoke name=\"add\" returntype=\"xml\"><arguments><number>5</number></arguments></invoke>",
       S_OK, "<number>20</number>"},
      // The callback calls the container while the container waits for it.
      {"<invoke name=\"ask\" returntype=\"xml\"><arguments><string>q</string></arguments></invoke>",
       S_OK, "<string>asked inner reply</string>"},
      {"<invoke name=\"missing\" returntype=\"xml\"><arguments></arguments></invoke>", E_FAIL, ""},
      {"<invoke name=\"join\"", E_FAIL, ""},
  };
  // The two "add" cases give 15 then 20 for the same request, so the callback keeps state between
  // calls; "ask" calls the container while CallFunction waits, and its answer holds the sink's
  // reply; an unknown callback and truncated XML both fail with an empty response.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    Bstr request(c.request), response;
    EXPECT_EQ(flash_->CallFunction(request.get(), response.put()), c.result);
    EXPECT_EQ(response.utf8(), c.response);
  }
  // The inner FlashCall raised by "ask" must have reached the sink.
  EXPECT_THAT(sink.events,
              ::testing::Contains("197:[<invoke name=\"inner\" returntype=\"xml\"><arguments>"
                                  "<string>q</string></arguments></invoke>]"));
  unadvise(cookie);
}

TEST_F(PlayerTest, SetVariableAndGetVariableActOnTheMoviesVariables) {
  REQUIRE_SCRIPT_MOVIES();
  loadAndWait(scriptMovie());
  std::string value;
  // Dotted names reach variables of nested objects.
  ASSERT_EQ(variable(flash_.get(), "counter.count", value), S_OK);
  EXPECT_EQ(value, "10");
  EXPECT_EQ(variable(flash_.get(), "nothing", value), E_FAIL);
  const struct {
    const char* name;
    const char* value;
    const char* readFrom;
    const char* expected;
  } cases[] = {
      {"watched", "next", "watched", "start>next"},                    // the watcher ran
      {"nxr.__callFunction", "fn!}}v{}!1", "last", "set fn!}}v{}!1"},  // the setter ran
      {"_level0.child.tag", "on the child", "child.tag", "on the child"},
  };
  // Setting "watched" runs the movie's watcher, giving "start>next"; setting "nxr.__callFunction"
  // runs a setter that writes "last"; a _level0 path reaches the same clip as "child.tag".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bstr name(c.name), text(c.value);
    ASSERT_EQ(flash_->SetVariable(name.get(), text.get()), S_OK);
    ASSERT_EQ(variable(flash_.get(), c.readFrom, value), S_OK);
    EXPECT_EQ(value, c.expected);
  }
}

TEST_F(PlayerTest, FramesTickOnTheControlsThreadWhileTheTimelineStands) {
  REQUIRE_SCRIPT_MOVIES();
  // The movie stops its timeline at frame 0 but its onEnterFrame keeps counting "frames", so three
  // more frames must pass while the timeline stays at 0 and IsPlaying is false.
  loadAndWait(scriptMovie());
  std::string value;
  ASSERT_EQ(variable(flash_.get(), "frames", value), S_OK);
  const int first = std::atoi(value.c_str());
  // onEnterFrame runs every frame although the movie stopped its timeline.
  EXPECT_TRUE(pumpUntil([&] {
    variable(flash_.get(), "frames", value);
    return std::atoi(value.c_str()) >= first + 3;
  })) << value;
  long frame = -1;
  flash_->CurrentFrame(&frame);
  EXPECT_EQ(frame, 0);
  VARIANT_BOOL playing = VARIANT_TRUE;
  flash_->IsPlaying(&playing);
  EXPECT_EQ(playing, VARIANT_FALSE);
}

TEST_F(PlayerTest, TimelinePropertiesReachClipsByTarget) {
  REQUIRE_SCRIPT_MOVIES();
  loadAndWait(scriptMovie());
  // Slash targets ("/child") and dotted targets ("_level0.child") reach the same clip.
  Bstr root("/"), child("/child"), named("_level0.child"), missing("/nowhere"), half("50");
  Bstr text;
  ASSERT_EQ(flash_->TGetProperty(root.get(), 15, text.put()), S_OK);  // _url
  EXPECT_THAT(text.utf8(), HasSubstr("script_host.swf"));
  ASSERT_EQ(flash_->TGetProperty(child.get(), 13, text.put()), S_OK);  // _name
  EXPECT_EQ(text.utf8(), "child");
  // A numeric property set as the text "50" reads back as 50.0.
  ASSERT_EQ(flash_->TSetProperty(named.get(), 2, half.get()), S_OK);  // _xscale
  double scale = 0;
  ASSERT_EQ(flash_->TGetPropertyNum(child.get(), 2, &scale), S_OK);
  EXPECT_EQ(scale, 50.0);
  // A missing target fails with E_FAIL.
  EXPECT_EQ(flash_->TGetProperty(missing.get(), 13, text.put()), E_FAIL);
}

// Reads a whole file from the test's directory in 4096-byte chunks; the loop ends when ReadFile
// fails or reports zero bytes at end of file.
std::vector<uint8_t> readBesideProgram(const std::wstring& name) {
  std::vector<uint8_t> bytes;
  ScopedFileHandle file(CreateFileW((exeDirectory() + name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
  uint8_t chunk[4096];
  DWORD read = 0;
  while (file && ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) {
    bytes.insert(bytes.end(), chunk, chunk + read);
  }
  return bytes;
}

TEST_F(PlayerTest, ScriptsLoadVariablesAndMoviesThroughTheControlsPaths) {
  REQUIRE_SCRIPT_MOVIES();
  const std::string vars = "greeting=hello%20there&n=3";
  const std::string urlVars = "word=from%20a%20url";
  // These names are the ones script_loads.swf loads by relative URL, from beside itself in the
  // temporary folder; loads_child.swf is a copy of script_host.swf and goes into level 1.
  writeMovie(L"loads_vars.txt", std::vector<uint8_t>(vars.begin(), vars.end()));
  const std::wstring urlFile =
      writeMovie(L"loads_url.txt", std::vector<uint8_t>(urlVars.begin(), urlVars.end()));
  writeMovie(L"loads_child.swf", readBesideProgram(L"script_host.swf"));
  loadAndWait(writeMovie(L"script_loads.swf", readBesideProgram(L"script_loads.swf")));

  // Beside the movie: read at the next frames.
  std::string value;
  // Loads finish on later frames, so each result is waited for by pumping.
  EXPECT_TRUE(pumpUntil([&] {
    return variable(flash_.get(), "greeting", value) == S_OK && value == "hello there";
  })) << value;
  EXPECT_TRUE(pumpUntil([&] {
    return variable(flash_.get(), "_level1.counter.count", value) == S_OK && value == "10";
  })) << value;
  // A movie loaded by a relative URL knows where it came from.
  Bstr level("_level1"), where;
  ASSERT_EQ(flash_->TGetProperty(level.get(), 15, where.put()), S_OK);  // _url
  wchar_t expected[MAX_PATH];
  GetTempPathW(MAX_PATH, expected);
  // The child's _url must begin with the temporary folder, showing its relative name was resolved
  // beside the parent.
  EXPECT_EQ(where.utf8().rfind(utf16ToUtf8(asU16cstr(expected)), 0), 0u) << where.utf8();
  EXPECT_THAT(where.utf8(), HasSubstr("loads_child.swf"));

  // A URL goes through the control's moniker and arrives frames later.
  wchar_t url[2 * MAX_PATH];
  DWORD size = DWORD(std::size(url));
  ASSERT_EQ(UrlCreateFromPathW(urlFile.c_str(), url, &size, 0), S_OK);
  // The loadFrom callback answers "loading" at once; the file's value "from a url" arrives later
  // in viaUrl.
  Bstr request(u"<invoke name=\"loadFrom\" returntype=\"xml\"><arguments><string>" +
               std::u16string(asU16cstr(url)) + u"</string></arguments></invoke>");
  Bstr response;
  ASSERT_EQ(flash_->CallFunction(request.get(), response.put()), S_OK);
  EXPECT_EQ(response.utf8(), "<string>loading</string>");
  EXPECT_TRUE(pumpUntil([&] { return variable(flash_.get(), "viaUrl", value) == S_OK; }));
  EXPECT_EQ(value, "from a url");
}

// What the process writes to the debugger output, as a debugger sees it: the exception that
// OutputDebugString raises first, seen by a vectored handler that lets it go on.
class DebugOutputCapture {
 public:
  // Only one capture can work at a time: the handler is a static function, so it reaches the lines
  // through the static pointer set here.
  DebugOutputCapture() {
    lines_ = &lines;
    // 1 puts the handler first in the vectored chain.
    handler_ = AddVectoredExceptionHandler(1, &DebugOutputCapture::onException);
  }
  ~DebugOutputCapture() {
    RemoveVectoredExceptionHandler(handler_);
    // Cleared after removal so a late call finds no list to write to.
    lines_ = nullptr;
  }
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
  std::vector<std::string> lines;

 private:
  static LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    constexpr DWORD kPrint = 0x40010006, kPrintWide = 0x4001000A;
    // The text's address is in ExceptionInformation[1]; records without it, and any raised while
    // no capture exists, are ignored.
    if (lines_ && r->NumberParameters >= 2 && r->ExceptionInformation[1]) {
      if (r->ExceptionCode == kPrintWide) {
        lines_->push_back(
            utf16ToUtf8(fromWide(reinterpret_cast<const wchar_t*>(r->ExceptionInformation[1]))));
      } else if (r->ExceptionCode == kPrint) {
        // kPrintWide records carry UTF-16 text and kPrint records narrow text.
        lines_->push_back(reinterpret_cast<const char*>(r->ExceptionInformation[1]));
      }
    }
    // Continuing the search lets the usual handling of the output go on, as it would without the
    // capture.
    return EXCEPTION_CONTINUE_SEARCH;
  }
  static inline std::vector<std::string>* lines_ = nullptr;
  PVOID handler_ = nullptr;
};

TEST_F(PlayerTest, TraceGoesToTheDebuggerOutput) {
  REQUIRE_SCRIPT_MOVIES();
  DebugOutputCapture output;
  loadAndWait(scriptMovie());
  // The script's trace line reaches the debugger output with its newline.
  EXPECT_THAT(output.lines, ::testing::Contains("script_host ready undefined:undefined\n"));
}

TEST_F(PlayerTest, TimelineCallsReachTheLevelsOfTheMovie) {
  REQUIRE_SCRIPT_MOVIES();
  loadAndWait(scriptMovie());
  // Level 1 gets script_frames.swf; TCurrentFrame and TGotoFrame count from 0 while _currentframe
  // counts from 1, so frame 2 reads "3", and the frames append one-based numbers to "log".
  Bstr frames(asU16cstr((exeDirectory() + L"script_frames.swf").c_str()));
  ASSERT_EQ(flash_->LoadMovie(1, frames.get()), S_OK);
  Bstr level("_level1"), label("second"), missing("_level7");
  long frame = -1;
  // Level 1 exists only once its load completes, which is polled through TCurrentFrame.
  ASSERT_TRUE(pumpUntil([&] { return flash_->TCurrentFrame(level.get(), &frame) == S_OK; }));
  EXPECT_EQ(frame, 0);
  std::string log;
  // A frame's actions run without going there.
  ASSERT_EQ(flash_->TCallLabel(level.get(), label.get()), S_OK);
  ASSERT_EQ(flash_->TCallFrame(level.get(), 2), S_OK);
  ASSERT_EQ(variable(flash_.get(), "_level1.log", log), S_OK);
  EXPECT_EQ(log, "[2][3]");
  ASSERT_EQ(flash_->TCurrentFrame(level.get(), &frame), S_OK);
  EXPECT_EQ(frame, 0);
  // Going to a frame runs it there and stays.
  ASSERT_EQ(flash_->TGotoFrame(level.get(), 2), S_OK);
  ASSERT_EQ(flash_->TCurrentFrame(level.get(), &frame), S_OK);
  EXPECT_EQ(frame, 2);
  ASSERT_EQ(variable(flash_.get(), "_level1.log", log), S_OK);
  EXPECT_EQ(log, "[2][3][3]");
  Bstr text;
  ASSERT_EQ(flash_->TGetProperty(level.get(), 4, text.put()), S_OK);  // _currentframe
  EXPECT_EQ(text.utf8(), "3");
  ASSERT_EQ(flash_->TCurrentLabel(level.get(), text.put()), S_OK);
  EXPECT_EQ(text.utf8(), "second");  // the last label at or before the frame
  ASSERT_EQ(flash_->TGotoLabel(level.get(), label.get()), S_OK);
  ASSERT_EQ(flash_->TCurrentFrame(level.get(), &frame), S_OK);
  EXPECT_EQ(frame, 1);
  ASSERT_EQ(flash_->TGotoFrame(level.get(), 0), S_OK);
  ASSERT_EQ(flash_->TCurrentLabel(level.get(), text.put()), S_OK);
  EXPECT_EQ(text.utf8(), "");
  // The main movie did not move; a level that is not there answers E_FAIL.
  flash_->CurrentFrame(&frame);
  EXPECT_EQ(frame, 0);
  EXPECT_EQ(flash_->TCurrentFrame(missing.get(), &frame), E_FAIL);
  // The movie has three frames, 0 to 2, so frame 9 fails.
  EXPECT_EQ(flash_->TGotoFrame(level.get(), 9), E_FAIL);
  EXPECT_EQ(flash_->TCallLabel(level.get(), missing.get()), E_FAIL);
  EXPECT_EQ(flash_->TPlay(missing.get()), E_FAIL);
}

TEST_F(PlayerTest, WithoutLoopingTheMovieStopsAtItsLastFrame) {
  flash_->put_Loop(VARIANT_FALSE);
  // The frame rate is 8.8 fixed point, so 60 << 8 is 60 frames a second; play must stop by itself
  // on frame 3, the last of four.
  loadAndWait(writeMovie(L"once.swf", buildSwf(SwfRecipe{.frameRate = 60 << 8, .frameCount = 4})));
  VARIANT_BOOL playing = VARIANT_TRUE;
  ASSERT_TRUE(pumpUntil([&] {
    flash_->IsPlaying(&playing);
    return playing == VARIANT_FALSE;
  }));
  long frame = -1;
  flash_->CurrentFrame(&frame);
  EXPECT_EQ(frame, 3);
}

TEST_F(PlayerTest, AMovieReplacedFromInsideItsOwnEventIsLetGoSafely) {
  REQUIRE_SCRIPT_MOVIES();
  EventSink sink;
  DWORD cookie = 0;
  advise(sink, cookie);
  const std::wstring next = exeDirectory() + L"script_frames.swf";
  int replaced = 0;
  // The first movie's fscommand arrives while its first frame runs; the container loads another
  // movie there and then.
  sink.then = [&](DISPID id) {
    // replaced++ > 0 lets only the first fscommand load the other movie; later ones, from either
    // movie, return at once.
    if (id != kDispidFSCommand || replaced++ > 0) return;
    Bstr url(asU16cstr(next.c_str()));
    flash_->put_Movie(url.get());
  };
  loadAndWait(scriptMovie());
  EXPECT_EQ(replaced, 1);
  std::string value;
  // "log" belongs to script_frames.swf with empty text, and "replied" of script_host.swf must be
  // gone.
  ASSERT_EQ(variable(flash_.get(), "log", value), S_OK);  // the second movie's variable
  EXPECT_EQ(value, "");
  EXPECT_EQ(variable(flash_.get(), "replied", value), E_FAIL);  // the first movie's is gone
  long frames = 0;
  flash_->get_TotalFrames(&frames);
  EXPECT_EQ(frames, 3);
  // Frames go on ticking the second movie.
  EXPECT_TRUE(pumpUntil([&] {
    long frame = -1;
    Bstr root("/"), label("second");
    flash_->TGotoLabel(root.get(), label.get());
    flash_->CurrentFrame(&frame);
    return frame == 1;
  }));
  unadvise(cookie);
}

TEST_F(PlayerTest, WindowedActivationCreatesTheStageWindow) {
  loadAndWait(writeMovie(L"windowed.swf", buildSwf(SwfRecipe{.backgroundColor = 0x204060})));
  // The stage must be a child of the container, of class "NxrPlayerStage" registered by the DLL,
  // and sized to site_.position.
  ASSERT_EQ(activate(false), S_OK);
  EXPECT_TRUE(site_.called("OnInPlaceActivateEx(0)"));
  ComPtr<IOleWindow> window;
  ASSERT_EQ(flash_.as(IID_IOleWindow, window), S_OK);
  HWND stage = nullptr;
  ASSERT_EQ(window->GetWindow(&stage), S_OK);
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(GetParent(stage), container_.get());
  char className[64] = {};
  GetClassNameA(stage, className, sizeof className);
  EXPECT_STREQ(className, "NxrPlayerStage");
  EXPECT_EQ(reinterpret_cast<HMODULE>(GetClassLongPtrA(stage, GCLP_HMODULE)), module_);
  EXPECT_NE(GetClassLongPtrA(stage, GCLP_HCURSOR), 0);  // the control's own cursor resource
  RECT client;
  GetClientRect(stage, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 100);

  // The window draws into a device context handed with WM_PAINT: background and marker.
  Canvas canvas(200, 100, 0xFFFFFFFF);
  // WM_PAINT with an HDC in wParam draws into that DC instead of the window's own.
  SendMessageW(stage, WM_PAINT, reinterpret_cast<WPARAM>(canvas.dc()), 0);
  const RECT marker = markerRect(client);
  // The recipe's background is already in 0xRRGGBB form as the DIB stores it; kMarkerColor is a
  // COLORREF and goes through bgr.
  EXPECT_EQ(canvas.pixel(2, 2), 0x204060u);
  EXPECT_EQ(canvas.pixel(marker.left + 2, marker.top + 2), bgr(kMarkerColor));

  // Moving the object moves the window; UI activation and closing reach the site.
  RECT moved{10, 20, 110, 70};
  ComPtr<IOleInPlaceObject> inPlace;
  ASSERT_EQ(flash_.as(IID_IOleInPlaceObject, inPlace), S_OK);
  // Position and clip are both the moved rectangle: 10,20 to 110,70 is 100 by 50.
  inPlace->SetObjectRects(&moved, &moved);
  GetClientRect(stage, &client);
  EXPECT_EQ(client.right, 100);
  EXPECT_EQ(client.bottom, 50);
  ASSERT_EQ(ole_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &site_, 0, container_.get(), &moved), S_OK);
  EXPECT_TRUE(site_.called("OnUIActivate"));
  ASSERT_EQ(ole_->Close(OLECLOSE_NOSAVE), S_OK);
  // Closing destroys the stage window.
  EXPECT_FALSE(IsWindow(stage));
  EXPECT_TRUE(site_.called("OnInPlaceDeactivate"));

  // Input reaching the window is logged; the context menu request too (popups off).
  ASSERT_EQ(activate(false), S_OK);
  window->GetWindow(&stage);
  test_->SetMenuPopups(FALSE);
  SendMessageW(stage, WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
  const auto log = callLog();
  // 517 is WM_RBUTTONUP and 393221 is MAKELPARAM(5, 6), i.e. 6 * 65536 + 5; with popups off the
  // context menu request is the last call logged.
  EXPECT_THAT(log, ::testing::Contains("WindowMessage(517,0,393221)"));
  EXPECT_EQ(log.back(), "ContextMenu()");

  // A container that destroys the window first leaves the control without one.
  DestroyWindow(stage);
  // After the container destroyed it, GetWindow answers E_FAIL.
  EXPECT_EQ(window->GetWindow(&stage), E_FAIL);
}

TEST_F(PlayerTest, WindowlessDrawingLeavesTheStageAndBlendsHalfTheMarker) {
  loadAndWait(writeMovie(L"windowless.swf", buildSwf(SwfRecipe{.backgroundColor = 0x00FF00})));
  ASSERT_EQ(activate(true), S_OK);
  EXPECT_TRUE(site_.called("OnInPlaceActivateEx(1)"));  // ACTIVATE_WINDOWLESS
  ComPtr<IOleWindow> window;
  flash_.as(IID_IOleWindow, window);
  HWND stage = nullptr;
  // Windowless mode has no stage window.
  EXPECT_EQ(window->GetWindow(&stage), E_FAIL);

  ComPtr<IViewObjectEx> view;
  ASSERT_EQ(flash_.as(IID_IViewObjectEx, view), S_OK);
  const RECTL bounds{0, 0, 200, 100};
  Canvas white(200, 100, 0xFFFFFF), black(200, 100, 0);
  // Each canvas gets one Draw with the same bounds; comparing the two results gives the alpha.
  for (Canvas* canvas : {&white, &black}) {
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas->dc(), &bounds,
                         nullptr, nullptr, 0),
              S_OK);
  }
  const RECT marker = markerRect(RECT{0, 0, 200, 100});
  // The left half of the marker is opaque and the right half blended, so middle + 10 lies in the
  // blended part.
  const int middle = (marker.left + marker.right) / 2;
  // Outside the marker: untouched, fully transparent once composed.
  EXPECT_EQ(white.pixel(2, 2), 0xFFFFFFu);
  EXPECT_EQ(black.pixel(2, 2), 0u);
  EXPECT_EQ(black.pixel(marker.right + 1, marker.bottom + 1), 0u);
  // Opaque half: the same colour over both backgrounds.
  EXPECT_EQ(white.pixel(marker.left + 3, marker.top + 3), bgr(kMarkerColor));
  EXPECT_EQ(black.pixel(marker.left + 3, marker.top + 3), bgr(kMarkerColor));
  // Blended half: alpha from the difference of the two passes, colour premultiplied.
  const uint32_t w = white.pixel(middle + 10, marker.top + 3),
                 b = black.pixel(middle + 10, marker.top + 3);
  // Over white a channel is c + (255 - alpha) and over black just c, premultiplied, so the
  // difference of the blue channels is 255 - alpha; e.g. alpha 128 gives a difference of 127.
  const int alpha = 255 - int((w & 0xFF) - (b & 0xFF));
  EXPECT_NEAR(alpha, kMarkerAlpha, 1);
  // Over black the pixel is the premultiplied colour, channel * alpha / 255.
  EXPECT_NEAR(int(b & 0xFF), GetBValue(kMarkerColor) * kMarkerAlpha / 255, 1);
  EXPECT_NEAR(int((b >> 16) & 0xFF), GetRValue(kMarkerColor) * kMarkerAlpha / 255, 1);

  // Hits only on the marker; invalidation goes through the site.
  DWORD hit = 0;
  const RECT stageRect{0, 0, 200, 100};
  // The point (100, 50) lies on the marker and (3, 3) outside it.
  ASSERT_EQ(view->QueryHitPoint(DVASPECT_CONTENT, &stageRect, POINT{100, 50}, 0, &hit), S_OK);
  EXPECT_EQ(hit, DWORD(HITRESULT_HIT));
  ASSERT_EQ(view->QueryHitPoint(DVASPECT_CONTENT, &stageRect, POINT{3, 3}, 0, &hit), S_OK);
  EXPECT_EQ(hit, DWORD(HITRESULT_OUTSIDE));
  const int before = site_.invalidations;
  // With no window, changing the frame must invalidate through the site.
  flash_->GotoFrame(0);
  EXPECT_GT(site_.invalidations, before);

  // Input arrives through OnWindowMessage.
  ComPtr<IOleInPlaceObjectWindowless> windowless;
  ASSERT_EQ(flash_.as(IID_IOleInPlaceObjectWindowless, windowless), S_OK);
  LRESULT result = 0;
  EXPECT_EQ(
      windowless->OnWindowMessage(WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), &result),
      S_OK);
  // WM_SETCURSOR is answered with TRUE in result.
  EXPECT_EQ(result, TRUE);
  EXPECT_EQ(windowless->OnWindowMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 50), &result), S_OK);
  // 512 is WM_MOUSEMOVE and 3276900 is MAKELPARAM(100, 50), i.e. 50 * 65536 + 100.
  EXPECT_EQ(lastCall(), "OnWindowMessage(512,0,3276900)");
  // A key message is not handled here: S_FALSE.
  EXPECT_EQ(windowless->OnWindowMessage(WM_KEYDOWN, 'A', 0, &result), S_FALSE);

  // No accelerators of its own; the test's key is reported as translated.
  ComPtr<IOleInPlaceActiveObject> active;
  ASSERT_EQ(flash_.as(IID_IOleInPlaceActiveObject, active), S_OK);
  MSG key{nullptr, WM_KEYDOWN, 'K', 0, 0, {}};
  EXPECT_EQ(active->TranslateAccelerator(&key), S_FALSE);
  test_->SetAcceleratorKey('K');
  // Only the key set through the test hook, and only as WM_KEYDOWN, is reported translated.
  EXPECT_EQ(active->TranslateAccelerator(&key), S_OK);
  key.message = WM_CHAR;
  EXPECT_EQ(active->TranslateAccelerator(&key), S_FALSE);

  // Drawing through the site's device context.
  ASSERT_EQ(test_->PaintThroughSite(OLEDC_PAINTBKGND), S_OK);
  // 2 is OLEDC_PAINTBKGND, passed on to the site as the GetDC flags.
  EXPECT_TRUE(site_.called("GetDC(2)"));
  EXPECT_TRUE(site_.called("ReleaseDC"));
  // Back to 0: the DC was released.
  EXPECT_EQ(site_.dcOut, 0);
  ASSERT_EQ(ole_->Close(OLECLOSE_NOSAVE), S_OK);
  // Windowless deactivation is reported through the Ex notification.
  EXPECT_TRUE(site_.called("OnInPlaceDeactivateEx"));
}

// The message-only windows of the player's class that belong to this thread.
int ownerWindowsOfThisThread() {
  int count = 0;
  HWND window = nullptr;
  // FindWindowExA with HWND_MESSAGE walks message-only windows, each round starting after the one
  // found before, until it returns null.
  while ((window = FindWindowExA(HWND_MESSAGE, window, "NxrPlayerNotify", nullptr))) {
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) ++count;
  }
  return count;
}

// A transfer's callback may hold the last reference and drop it on its own thread. The control's
// windows belong to the thread that created it and cannot be destroyed from another one: the
// control goes when its own thread next runs its messages, windows and all.
TEST_F(PlayerTest, LastReleaseOnAnotherThreadDestroysTheControlOnItsOwnThread) {
  // Windowed activation gives the control a stage window and one "NxrPlayerNotify" message-only
  // window on this thread.
  ASSERT_EQ(activate(false), S_OK);
  ComPtr<IOleWindow> window;
  ASSERT_EQ(flash_.as(IID_IOleWindow, window), S_OK);
  HWND stage = nullptr;
  ASSERT_EQ(window->GetWindow(&stage), S_OK);
  EXPECT_EQ(ownerWindowsOfThisThread(), 1);
  // A load reported on another thread leaves work queued for this thread.
  EventSink sink;
  DWORD cookie = 0;
  advise(sink, cookie);
  const std::wstring path = writeMovie(L"released.swf", buildSwf(SwfRecipe{.frameCount = 2}));
  Bstr url(asU16cstr(path.c_str()));
  // Leaves the load's work queued for this thread, as in the threaded load test.
  std::thread([&] { flash_->put_Movie(url.get()); }).join();

  window.reset();
  ole_.reset();
  test_.reset();
  // detach hands the last reference to the worker thread without releasing it here.
  IShockwaveFlash* last = flash_.detach();
  std::thread([last] { last->Release(); }).join();
  // The final Release on the worker thread must not destroy the control there; it stays alive
  // until this thread pumps.
  EXPECT_EQ(canUnloadNow_(), S_FALSE);  // still alive: waiting for its own thread
  EXPECT_TRUE(sink.events.empty());

  EXPECT_TRUE(pumpUntil([&] { return !IsWindow(stage); }));
  // Should the stage window survive, its user data must be cleared.
  if (IsWindow(stage)) {  // at least it must not lead to the freed control
    EXPECT_EQ(GetWindowLongPtrA(stage, GWLP_USERDATA), 0);
  }
  EXPECT_EQ(ownerWindowsOfThisThread(), 0);
  // Once the control is gone the DLL can unload.
  EXPECT_EQ(canUnloadNow_(), S_OK);
  // The queued reports had nobody left to go to; the sink was let go with the control.
  EXPECT_TRUE(sink.events.empty());
  EXPECT_EQ(sink.refs, 0);
}

TEST_F(PlayerTest, LibrariesComeThroughTheImportTable) {
  HMODULE module = nullptr;
  // The test interface loads through the DLL's import table, and the handles must match what the
  // system returns.
  ASSERT_EQ(test_->LoadLibraryThroughImports("user32.dll", &module), S_OK);
  EXPECT_EQ(module, GetModuleHandleW(L"user32.dll"));
  // Balances the reference taken by the load.
  FreeLibrary(module);
  ASSERT_EQ(test_->GetModuleHandleThroughImports("kernel32.dll", &module), S_OK);
  EXPECT_EQ(module, GetModuleHandleW(L"kernel32.dll"));
  // A library that does not exist must fail.
  EXPECT_NE(test_->LoadLibraryThroughImports("no_such_library_here.dll", &module), S_OK);
}

}  // namespace
}  // namespace nxr::player
