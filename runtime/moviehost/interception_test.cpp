// The control's intercepted imports, exercised through the fixture DLL's own import table, and
// the movie registry's streams, monikers and handlers.
#include <gtest/gtest.h>
#include <urlmon.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "base/win.h"
#include "interfaces/host_messages.h"
#include "moviehost/control_loader.h"
#include "moviehost/fake_movie_path.h"
#include "moviehost/movie_registry.h"
#include "moviehost/test_support.h"

namespace nxr {
namespace {

using test::exportOf;
using test::fixtureImage;

// Keeps only the low byte of each UTF-16 unit, which is enough for the ASCII paths the tests
// compare.
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A window that plays the part of a host: records the movie messages, answers the Base
// property and the external resource requests as the test sets up.
struct FakeHost {
  std::vector<std::u16string> movies;  // Movie put and LoadMovie URLs, "layer:" prefixed for loads
  // Answered for both the wide and the ANSI Base message; empty stands for no Base.
  std::u16string base;
  // The URL of every external resource request, in arrival order.
  std::vector<std::u16string> resourceRequests;
  std::string resourceBytes;  // written into the stream when not empty
  // Copied into the request's handled flag, independent of whether bytes are written.
  bool answerHandled = false;
};
// The window procedure reaches the current test's state through this pointer. While it is null,
// every message falls to DefWindowProcW.
FakeHost* fakeHost = nullptr;

// Answers in the two-call form that ansiBaseFolder uses. With no buffer only the length is set, so
// an empty value gives 1. With a buffer, the text and its terminator are written as well.
template <typename Char>
void answerText(const std::u16string& value, TextOutBlock<Char>* block) {
  block->hr = S_OK;
  if (block->buffer) {
    for (size_t i = 0; i < value.size(); ++i) block->buffer[i] = static_cast<Char>(value[i]);
    block->buffer[value.size()] = 0;
  }
  block->length = static_cast<int32_t>(value.size() + 1);
}

LRESULT CALLBACK fakeHostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The resource message is registered by name on the first call, since its number is only known
  // at run time.
  static const UINT resourceMessage = RegisterWindowMessageA(kCallLoadExternalResourceMessage);
  if (fakeHost) {
    if (message == MHM_PUT_MOVIE_W) {
      auto* block = reinterpret_cast<TextInBlock<wchar_t>*>(lParam);
      fakeHost->movies.push_back(fromWide(block->text));
      block->hr = S_OK;
      return 1;
    }
    if (message == MHM_LOAD_MOVIE_W) {
      auto* block = reinterpret_cast<LoadMovieBlock<wchar_t>*>(lParam);
      // A load is recorded as layer, colon, URL, for example 3: followed by the reset URL.
      fakeHost->movies.push_back(toDecimal(block->layer) + u":" + fromWide(block->url));
      block->hr = S_OK;
      return 1;
    }
    if (message == MHM_GET_BASE_W) {
      answerText(fakeHost->base, reinterpret_cast<TextOutBlock<wchar_t>*>(lParam));
      return 1;
    }
    if (message == MHM_GET_BASE_A) {
      answerText(fakeHost->base, reinterpret_cast<TextOutBlock<char>*>(lParam));
      return 1;
    }
    if (message == resourceMessage) {
      auto* request = reinterpret_cast<LoadExternalResourceRequest*>(lParam);
      fakeHost->resourceRequests.push_back(fromWide(request->url));
      // Bytes and the handled flag are set separately, so a test can supply data without claiming
      // the request, or claim it.
      if (!fakeHost->resourceBytes.empty()) {
        ULONG written = 0;
        request->stream->Write(fakeHost->resourceBytes.data(),
                               static_cast<ULONG>(fakeHost->resourceBytes.size()), &written);
      }
      request->handled = fakeHost->answerHandled;
      return 1;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Records what the control would hear while binding.
class RecordingCallback : public IBindStatusCallback {
 public:
  // Each callback notification is appended in the order it arrives.
  std::vector<std::string> events;

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IBindStatusCallback) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The reference counts are fixed because the callback lives on the test's stack, so no Release
  // may ever delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnStartBinding(DWORD, IBinding*) override {
    events.push_back("start");
    return S_OK;
  }
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
  STDMETHODIMP OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  STDMETHODIMP OnStopBinding(HRESULT hr, LPCWSTR) override {
    events.push_back(hr == S_OK ? "stop" : "stop-failed");
    return S_OK;
  }
  // Asks for asynchronous pulled delivery into a stream. BINDINFO is cleared apart from its
  // cbSize, which the caller set.
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override {
    *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA;
    const ULONG size = info->cbSize;
    ZeroMemory(info, size);
    info->cbSize = size;
    return S_OK;
  }
  STDMETHODIMP OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format,
                               STGMEDIUM* medium) override {
    // Each delivery is recorded as data:, the bytes read from the stream until a read fails or
    // returns nothing, then /size/flags. For example, one 8-byte delivery with flags 5 gives
    // data:FWS\x09rest/8/5.
    std::string text = "data:";
    if (format && format->tymed == TYMED_ISTREAM && medium && medium->pstm) {
      char buffer[256];
      ULONG read = 0;
      while (SUCCEEDED(medium->pstm->Read(buffer, sizeof buffer, &read)) && read > 0) {
        text.append(buffer, read);
      }
    }
    events.push_back(text + "/" + std::to_string(size) + "/" + std::to_string(flags));
    return S_OK;
  }
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }
};

// Each test gets a fresh loader over the fixture image and a fake host window backed by state_.
// TearDown clears fakeHost before destroying the loader.
class Interception : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fixtureImage().empty());
    loader_ = createLoader(fixtureImage().data(), fixtureImage().size());
    ASSERT_NE(loader_, nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = fakeHostProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"NxrFakeHost";
    // After the first test the class already exists, so this call fails; its result is ignored and
    // the window is still created from the existing class.
    RegisterClassW(&windowClass);
    fakeHost = &state_;
    host_ = CreateWindowW(L"NxrFakeHost", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    if (host_) DestroyWindow(host_);
    fakeHost = nullptr;
    destroyLoader(loader_);
  }

  // Binds `url` through a moniker the fixture made with its (intercepted) CreateURLMoniker.
  HRESULT bind(const std::u16string& url, RecordingCallback* callback) {
    // The moniker is made inside the fixture, so its CreateURLMoniker import runs through the
    // interception. The callback goes on a fresh bind context, and BindToStorage asks for a stream
    // that is released on return. Results are therefore seen only through the callback.
    auto create = exportOf<HRESULT (*)(IMoniker*, const wchar_t*, IMoniker**)>(
        *loader_, "fixtureCreateUrlMoniker");
    ComPtr<IMoniker> moniker;
    HRESULT hr = create(nullptr, reinterpret_cast<const wchar_t*>(url.c_str()), moniker.put());
    if (FAILED(hr)) return hr;
    ComPtr<IBindCtx> context;
    hr = CreateBindCtx(0, context.put());
    if (FAILED(hr)) return hr;
    IBindStatusCallback* previous = nullptr;
    RegisterBindStatusCallback(context.get(), callback, &previous, 0);
    // RegisterBindStatusCallback hands back any callback already on the context, and that one is
    // released here.
    if (previous) previous->Release();
    ComPtr<IStream> stream;
    return moniker->BindToStorage(context.get(), nullptr, IID_IStream, stream.putVoid());
  }

  std::u16string offerStream(ComPtr<IStream>& stream) {
    const size_t before = state_.movies.size();
    // With false, putMovieUsingStream sends two movie messages, the reset and then the fake path.
    // The last entry is therefore the path the callers parse and bind.
    EXPECT_TRUE(loader_->movieRegistry().putMovieUsingStream(host_, stream.put(), false, 0));
    EXPECT_EQ(state_.movies.size(), before + 2);
    return state_.movies.back();
  }

  ControlLoader* loader_ = nullptr;
  HWND host_ = nullptr;
  FakeHost state_;
  ScopedComInitializer com_;
};

// The slot of CreateFileA, a table entry, must hold something other than kernel32's function. The
// slot of SetEnvironmentVariableA, not in the table, must hold kernel32's own address. Both names
// must be found among the imports for the check to count.
TEST_F(Interception, ChosenImportsGoThroughStubsOthersStayReal) {
  EXPECT_GT(loader_->importStubCount(), 5u);
  bool sawCreateFile = false, sawSetEnvironment = false;
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  for (const auto& record : loader_->importRecords()) {
    const FARPROC inSlot = *static_cast<FARPROC*>(record.slot);
    if (record.functionName == "CreateFileA") {
      sawCreateFile = true;
      EXPECT_NE(inSlot, GetProcAddress(kernel, "CreateFileA"));
    }
    if (record.functionName == "SetEnvironmentVariableA") {
      sawSetEnvironment = true;
      EXPECT_EQ(inSlot, GetProcAddress(kernel, "SetEnvironmentVariableA"));
    }
  }
  EXPECT_TRUE(sawCreateFile);
  EXPECT_TRUE(sawSetEnvironment);
}

TEST_F(Interception, SupportLibraryIsRefusedOnlyBehindABackslash) {
  // A loadable library called swsupport beside the test program.
  const std::string folder = test::programFolder();
  // The fixture DLL is copied as swsupport.dll so that a load which isn't refused really succeeds.
  ASSERT_TRUE(CopyFileA((folder + "fixture_control.dll").c_str(),
                        (folder + "swsupport.dll").c_str(), FALSE));
  auto loadLibrary = exportOf<HMODULE (*)(const char*)>(*loader_, "fixtureLoadLibrary");
  struct Case {
    std::string name;
    bool loads;
  };
  // A folder-qualified name is refused in either case and with or without .dll. Bare names reach
  // the real LoadLibraryA, which finds the copy through the search path.
  const Case cases[] = {
      {folder + "swsupport.dll", false}, {folder + "SWSUPPORT.DLL", false},
      {folder + "swsupport", false},     {"swsupport", true},
      {"swsupport.dll", true},           {"kernel32.dll", true},
  };
  for (const Case& c : cases) {
    HMODULE module = loadLibrary(c.name.c_str());
    EXPECT_EQ(module != nullptr, c.loads) << c.name;
    if (module) FreeLibrary(module);
  }
  // The copy is removed after each loaded module has been freed.
  DeleteFileA((folder + "swsupport.dll").c_str());
}

TEST_F(Interception, ControlClassesGetUniqueNamesOnTheProgramModule) {
  auto registerClass = exportOf<ATOM (*)(const char*)>(*loader_, "fixtureRegisterClass");
  auto createWindow = exportOf<HWND (*)(const char*)>(*loader_, "fixtureCreateWindow");
  auto classInfo = exportOf<BOOL (*)(const char*, WNDCLASSEXA*)>(*loader_, "fixtureClassInfo");
  auto unregisterClass = exportOf<BOOL (*)(const char*)>(*loader_, "fixtureUnregisterClass");
  // Registering through the control records a unique name that differs from the control's own.
  ASSERT_NE(registerClass("FixtureClass"), 0);
  const std::string* unique = loader_->uniqueClassName("FixtureClass");
  ASSERT_NE(unique, nullptr);
  EXPECT_NE(*unique, "FixtureClass");

  // A second loader's control asks for the same name and gets a class of its own.
  ControlLoader* other = createLoader(fixtureImage().data(), fixtureImage().size());
  ASSERT_NE(other, nullptr);
  ASSERT_NE(exportOf<ATOM (*)(const char*)>(*other, "fixtureRegisterClass")("FixtureClass"), 0);
  ASSERT_NE(other->uniqueClassName("FixtureClass"), nullptr);
  // The second loader records a different unique name, so both classes coexist on the program
  // module.
  EXPECT_NE(*other->uniqueClassName("FixtureClass"), *unique);

  WNDCLASSEXA info{};
  // Lookup, creation and the window's class name all go through the unique name, and the window
  // belongs to the program's instance.
  EXPECT_TRUE(classInfo("FixtureClass", &info));
  HWND window = createWindow("FixtureClass");
  ASSERT_NE(window, nullptr);
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  EXPECT_EQ(className, *unique);
  EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)),
            GetModuleHandleW(nullptr));
  DestroyWindow(window);
  EXPECT_TRUE(unregisterClass("FixtureClass"));
  // Unregistering through the control removes the unique class from the program module.
  EXPECT_FALSE(GetClassInfoExA(GetModuleHandleW(nullptr), unique->c_str(), &info));
  destroyLoader(other);
}

TEST_F(Interception, MenusComeFromTheControlsOwnResources) {
  auto loadMenu = exportOf<HMENU (*)(const char*)>(*loader_, "fixtureLoadMenu");
  // The fixture's menu has one popup with two items, the second with id 102.
  HMENU menu = loadMenu("FIXTUREMENU");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), 1);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 0)), 2);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 0), 1), 102u);
  DestroyMenu(menu);
  // Missing names give null rather than falling back to the real functions.
  EXPECT_EQ(loadMenu("NOSUCHMENU"), nullptr);
  auto loadCursor = exportOf<HCURSOR (*)(const char*)>(*loader_, "fixtureLoadCursor");
  EXPECT_EQ(loadCursor("NOSUCHCURSOR"), nullptr);
}

TEST_F(Interception, CursorsComeFromTheControlsResourcesOthersFromTheSystem) {
  auto loadCursor =
      exportOf<HCURSOR (*)(HINSTANCE, const char*)>(*loader_, "fixtureLoadCursorFrom");
  const auto control = reinterpret_cast<HINSTANCE>(loader_->module());
  const auto program = GetModuleHandleW(nullptr);
  struct Case {
    const char* what;
    HINSTANCE instance;
    const char* name;
    bool found;
    bool fromControl;
  };
  // A control instance, by id or by name, is served from its resources. A null instance reaches
  // the system cursors. Another module's instance goes to the real function, which finds nothing
  // there.
  const Case cases[] = {
      {"id", control, MAKEINTRESOURCEA(101), true, true},
      {"name", control, "FIXTURECURSOR", true, true},
      {"missing id", control, MAKEINTRESOURCEA(102), false, false},
      {"missing name", control, "NOSUCHCURSOR", false, false},
      {"system cursor", nullptr, MAKEINTRESOURCEA(32512), true, false},  // IDC_ARROW
      {"another module", program, MAKEINTRESOURCEA(101), false, false},
  };
  std::vector<HCURSOR> made;
  for (const Case& c : cases) {
    HCURSOR cursor = loadCursor(c.instance, c.name);
    EXPECT_EQ(cursor != nullptr, c.found) << c.what;
    if (!cursor) continue;
    if (!c.fromControl) {
      // A cursor not built by the interception must be the same handle the real LoadCursorA
      // returns.
      EXPECT_EQ(cursor, LoadCursorA(c.instance, c.name)) << c.what;
      continue;
    }
    // A cursor with the hot spot of the resource, made once and then served from the cache.
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info)) << c.what;
    EXPECT_FALSE(info.fIcon) << c.what;
    // The hot spot 3,5 and the 32-pixel mask come from the fixture's cursor resource.
    EXPECT_EQ(info.xHotspot, 3u) << c.what;
    EXPECT_EQ(info.yHotspot, 5u) << c.what;
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmWidth, 32) << c.what;
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    // A second load returns the cached handle, and cursors for different cases never share one.
    EXPECT_EQ(loadCursor(c.instance, c.name), cursor) << c.what;
    for (HCURSOR other : made) EXPECT_NE(other, cursor) << c.what;
    made.push_back(cursor);
  }
}

TEST_F(Interception, GuardedCommitsTakeTheWholeRegionWithoutTheGuard) {
  auto virtualAlloc =
      exportOf<LPVOID (*)(LPVOID, SIZE_T, DWORD, DWORD)>(*loader_, "fixtureVirtualAlloc");
  constexpr SIZE_T kPage = 4096, kRegion = 16 * kPage;
  struct Case {
    const char* what;
    bool reserved;  // the address lies in a region reserved first
    SIZE_T offset;  // of the address in that region
    DWORD protection;
    SIZE_T committed;  // the size of the committed region that results
    DWORD protectionAfter;
  };
  // In a 16-page reservation, a guarded one-page commit takes the rest of the region from the
  // address, without the guard. Without a guard, exactly one page is committed. With no address,
  // the guard and the size stay as asked.
  const Case cases[] = {
      {"guard at the region's start", true, 0, PAGE_READWRITE | PAGE_GUARD, kRegion,
       PAGE_READWRITE},
      {"guard inside the region", true, 4 * kPage, PAGE_READWRITE | PAGE_GUARD, kRegion - 4 * kPage,
       PAGE_READWRITE},
      {"no guard", true, 0, PAGE_READWRITE, kPage, PAGE_READWRITE},
      {"guard without an address", false, 0, PAGE_READWRITE | PAGE_GUARD, kPage,
       PAGE_READWRITE | PAGE_GUARD},
  };
  for (const Case& c : cases) {
    auto* region =
        c.reserved ? static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_NOACCESS))
                   : nullptr;
    void* committed =
        virtualAlloc(region ? region + c.offset : nullptr, kPage, MEM_COMMIT, c.protection);
    ASSERT_NE(committed, nullptr) << c.what;
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_EQ(VirtualQuery(committed, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.State, DWORD(MEM_COMMIT)) << c.what;
    EXPECT_EQ(info.RegionSize, c.committed) << c.what;
    EXPECT_EQ(info.Protect, c.protectionAfter) << c.what;
    // Releasing the reservation frees the pages committed inside it; an unreserved commit is
    // released on its own.
    VirtualFree(region ? region : committed, 0, MEM_RELEASE);
  }
}

TEST_F(Interception, FlushedCodeBecomesExecutableAndWritable) {
  auto flush =
      exportOf<BOOL (*)(HANDLE, const void*, SIZE_T)>(*loader_, "fixtureFlushInstructionCache");
  constexpr SIZE_T kPage = 4096;
  // For read/write, read-only and execute/read pages, the flushed first page becomes
  // execute/read/write while the second keeps its protection.
  for (DWORD protection : {DWORD{PAGE_READWRITE}, DWORD{PAGE_READONLY}, DWORD{PAGE_EXECUTE_READ}}) {
    auto* memory =
        static_cast<char*>(VirtualAlloc(nullptr, 2 * kPage, MEM_COMMIT | MEM_RESERVE, protection));
    ASSERT_NE(memory, nullptr);
    // The answer of the real flush is passed back even after the protection change.
    EXPECT_TRUE(flush(GetCurrentProcess(), memory, kPage)) << protection;
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(memory, &info, sizeof info);
    EXPECT_EQ(info.Protect, DWORD(PAGE_EXECUTE_READWRITE)) << protection;
    EXPECT_EQ(info.RegionSize, kPage) << "only the flushed range: " << protection;
    VirtualQuery(memory + kPage, &info, sizeof info);
    EXPECT_EQ(info.Protect, protection);
    VirtualFree(memory, 0, MEM_RELEASE);
  }
  // The whole cache: nothing to unprotect, the system's answer is passed on.
  EXPECT_TRUE(flush(GetCurrentProcess(), nullptr, 0));
}

// A file under Base\sub is opened by the fixture through a fake movie path carrying a live movie
// number, while the cases vary Base and the current folder.
TEST_F(Interception, FakeMoviePathsOpenFilesBesideTheHostsBase) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string base = std::string(temp) + "nxr_moviehost_files";
  CreateDirectoryA(base.c_str(), nullptr);
  CreateDirectoryA((base + "\\sub").c_str(), nullptr);
  const std::string file = base + "\\sub\\data.txt";
  {
    ScopedFileHandle out(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    WriteFile(out.get(), "beside", 6, &written, nullptr);
  }
  ComPtr<IStream> stream;
  // Offering a stream registers a movie with this host, whose number goes into the fake path.
  const std::u16string moviePath = offerStream(stream);
  const auto parts = parseFakeMoviePath(moviePath);
  ASSERT_TRUE(parts.has_value());
  const std::string relative = "Z:\\FromMemory\\D7BAED74924D435D84DB8A1E89E7AE3A\\" +
                               std::to_string(parts->number) + "\\sub\\data.txt";
  auto createFile = exportOf<HANDLE (*)(const char*)>(*loader_, "fixtureCreateFile");
  char savedFolder[MAX_PATH];
  // Cases change the current folder, so it is saved here and restored at the end.
  GetCurrentDirectoryA(MAX_PATH, savedFolder);

  struct Case {
    const char* what;
    std::u16string hostBase;
    std::string currentFolder;
    std::string path;
    bool opens;
  };
  // A Base ending in a slash still opens, and an empty Base falls back to the current folder. A
  // Base without the file and an unknown movie number both fail, since the unchanged fake path
  // opens nothing either. A plain path passes straight through.
  const Case cases[] = {
      {"Base set", asU16(base), savedFolder, relative, true},
      {"Base with slashes", asU16(base + "/"), savedFolder, relative, true},
      {"empty Base: current folder", u"", base, relative, true},
      {"missing beside Base", asU16(std::string(temp)), savedFolder, relative, false},
      {"unknown movie number", asU16(base), savedFolder,
       "Z:\\FromMemory\\D7BAED74924D435D84DB8A1E89E7AE3A\\99999\\sub\\data.txt", false},
      {"plain path", u"", savedFolder, file, true},
  };
  for (const Case& c : cases) {
    state_.base = c.hostBase;
    SetCurrentDirectoryA(c.currentFolder.c_str());
    ScopedFileHandle opened(createFile(c.path.c_str()));
    EXPECT_EQ(opened.valid(), c.opens) << c.what;
    if (opened) {
      char content[16] = {};
      DWORD read = 0;
      ReadFile(opened.get(), content, sizeof content, &read, nullptr);
      EXPECT_EQ(std::string(content, read), "beside") << c.what;
    }
  }
  SetCurrentDirectoryA(savedFolder);
  DeleteFileA(file.c_str());
  RemoveDirectoryA((base + "\\sub").c_str());
  RemoveDirectoryA(base.c_str());
}

TEST_F(Interception, OfferingAMovieResetsThePlayerThenPlaysTheFakePath) {
  IStream* stream = nullptr;
  // With true and layer 3, both messages are loads on layer 3: the reset URL, then the fake path
  // carrying this loader's first movie number, 100.
  ASSERT_TRUE(loader_->movieRegistry().putMovieUsingStream(host_, &stream, true, 3));
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(state_.movies.size(), 2u);
  EXPECT_EQ(state_.movies[0], u"3:" + std::u16string(kResetMovieUrl));
  EXPECT_EQ(narrow(state_.movies[1]),
            "3:Z:\\FromMemory\\D7BAED74924D435D84DB8A1E89E7AE3A\\100\\"
            "4BC37A1F293B47169DBC8019C50075F5.swf");
  stream->Release();
  // Movie numbers count up per loader.
  ComPtr<IStream> next;
  // The next offer on the same loader carries 101.
  EXPECT_NE(offerStream(next).find(u"\\101\\"), std::u16string::npos);
}

TEST_F(Interception, MovieWrittenBeforeBindingArrivesInOneDelivery) {
  ComPtr<IStream> stream;
  const std::u16string path = offerStream(stream);
  ULONG written = 0;
  // The bytes arrive as one 8-byte delivery because all writes are done before binding.
  stream->Write("FWS", 3, &written);
  stream->Write("\x09rest", 5, &written);
  stream.reset();  // the writer is done before the control binds
  RecordingCallback callback;
  EXPECT_EQ(bind(path, &callback), MK_S_ASYNCHRONOUS);
  const std::vector<std::string> expected = {"start", "data:FWS\x09rest/8/5", "stop"};
  EXPECT_EQ(callback.events, expected);
}

// Binding before any write gives no events yet, since start arrives only with the first data. Each
// later write is delivered as its own chunk, and releasing the writer produces stop.
TEST_F(Interception, MovieWrittenAfterBindingArrivesChunkByChunk) {
  ComPtr<IStream> stream;
  const std::u16string path = offerStream(stream);
  RecordingCallback callback;
  EXPECT_EQ(bind(path, &callback), MK_S_ASYNCHRONOUS);
  EXPECT_TRUE(callback.events.empty());
  ULONG written = 0;
  stream->Write("FWS", 3, &written);
  stream->Write("tail", 4, &written);
  stream.reset();
  const std::vector<std::string> expected = {"start", "data:FWS/3/5", "data:tail/4/5", "stop"};
  EXPECT_EQ(callback.events, expected);
}

// A fake movie path binds to its stream only once. The second bind is treated as a resource
// relative to the movie and sent to the host by file name. Here the host claims it and writes
// "again".
TEST_F(Interception, PendingStreamBindsOnceThenCountsAsRelativeResource) {
  ComPtr<IStream> stream;
  const std::u16string path = offerStream(stream);
  RecordingCallback first, second;
  EXPECT_EQ(bind(path, &first), MK_S_ASYNCHRONOUS);
  state_.answerHandled = true;
  state_.resourceBytes = "again";
  EXPECT_EQ(bind(path, &second), MK_S_ASYNCHRONOUS);
  ASSERT_EQ(state_.resourceRequests.size(), 1u);
  EXPECT_EQ(state_.resourceRequests[0], u"4BC37A1F293B47169DBC8019C50075F5.swf");
  const std::vector<std::string> expected = {"start", "data:again/5/5", "stop"};
  EXPECT_EQ(second.events, expected);
  EXPECT_TRUE(first.events.empty());  // nothing written into the first stream yet
}

// Binding the reset URL fails with MK_E_NOSTORAGE before any callback is heard.
TEST_F(Interception, ResetUrlNeverBinds) {
  RecordingCallback callback;
  EXPECT_EQ(bind(kResetMovieUrl, &callback), MK_E_NOSTORAGE);
  EXPECT_TRUE(callback.events.empty());
}

// A file URL under a live movie number is sent to that movie's host as the part after the number.
// A number that no host plays fails with E_FAIL.
TEST_F(Interception, ResourcesRelativeToAMovieGoToItsHost) {
  ComPtr<IStream> stream;
  const auto parts = parseFakeMoviePath(offerStream(stream));
  ASSERT_TRUE(parts.has_value());
  const std::u16string url = u"file:///Z:/FromMemory/D7BAED74924D435D84DB8A1E89E7AE3A/" +
                             toDecimal(parts->number) + u"/images/pic.jpg";
  // Supplied without claiming it: the bytes written are enough.
  state_.resourceBytes = "jpeg";
  RecordingCallback callback;
  EXPECT_EQ(bind(url, &callback), MK_S_ASYNCHRONOUS);
  ASSERT_EQ(state_.resourceRequests.size(), 1u);
  EXPECT_EQ(state_.resourceRequests[0], u"images/pic.jpg");
  const std::vector<std::string> expected = {"start", "data:jpeg/4/5", "stop"};
  EXPECT_EQ(callback.events, expected);

  // A movie number that no host plays.
  RecordingCallback nobody;
  EXPECT_EQ(bind(u"Z:/FromMemory/D7BAED74924D435D84DB8A1E89E7AE3A/4711/a.jpg", &nobody), E_FAIL);
}

// The host hears the request but neither claims nor writes it, so binding falls back to the file
// beside Base.
TEST_F(Interception, UnansweredRelativeResourceIsBoundBesideTheHostsBase) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string base = std::string(temp) + "nxr_moviehost_base";
  CreateDirectoryA(base.c_str(), nullptr);
  CreateDirectoryA((base + "\\images").c_str(), nullptr);
  const std::string file = base + "\\images\\pic.jpg";
  {
    ScopedFileHandle out(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    WriteFile(out.get(), "from disk", 9, &written, nullptr);
  }
  ComPtr<IStream> stream;
  const auto parts = parseFakeMoviePath(offerStream(stream));
  ASSERT_TRUE(parts.has_value());
  state_.base = asU16(base);
  RecordingCallback callback;
  EXPECT_EQ(bind(u"Z:/FromMemory/D7BAED74924D435D84DB8A1E89E7AE3A/" + toDecimal(parts->number) +
                     u"/images/pic.jpg",
                 &callback),
            MK_S_ASYNCHRONOUS);
  ASSERT_EQ(state_.resourceRequests.size(), 1u);
  // The system's moniker delivers the file asynchronously.
  for (int i = 0; i < 200; ++i) {
    if (!callback.events.empty() && callback.events.back().rfind("stop", 0) == 0) break;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
  std::string data;
  for (const auto& event : callback.events) {
    // Joins the payloads of all data events, that is, the text between data: and the next slash.
    if (event.rfind("data:", 0) == 0) data += event.substr(5, event.find('/', 5) - 5);
  }
  EXPECT_EQ(data.substr(0, 9), "from disk");
  ASSERT_FALSE(callback.events.empty());
  EXPECT_EQ(callback.events.back(), "stop");
  DeleteFileA(file.c_str());
  RemoveDirectoryA((base + "\\images").c_str());
  RemoveDirectoryA(base.c_str());
}

// Handlers for the URL table test; each logs its name.
std::vector<std::string> handlerLog;

// Returns S_FALSE, so the next handler is asked, as the log shows.
HRESULT WINAPI passingHandler(const wchar_t* url, IStream**, ControlLoader*, void* user) {
  handlerLog.push_back(std::string(static_cast<const char*>(user)) + ":" + narrow(fromWide(url)));
  return S_FALSE;
}
// Writes into the stream it is given and releases that stream, then returns S_OK, which ends the
// search.
HRESULT WINAPI writingHandler(const wchar_t*, IStream** stream, ControlLoader*, void* user) {
  handlerLog.push_back(static_cast<const char*>(user));
  ULONG written = 0;
  (*stream)->Write("served", 6, &written);
  (*stream)->Release();
  return S_OK;
}
// Hands back a stream of its own through *stream. Even with S_FALSE the search ends there, and the
// control receives that stream's bytes.
HRESULT WINAPI replacingHandler(const wchar_t*, IStream** stream, ControlLoader*, void* user) {
  handlerLog.push_back(static_cast<const char*>(user));
  IStream* own = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &own);
  ULONG written = 0;
  own->Write("own bytes", 9, &written);  // left at its end: the registry seeks to the start
  *stream = own;
  return S_FALSE;
}
// The ANSI handler gets the same URL as narrow text; E_FAIL also lets the search go on.
HRESULT WINAPI ansiHandler(const char* url, IStream**, ControlLoader*, void* user) {
  handlerLog.push_back(std::string(static_cast<const char*>(user)) + ":" + url);
  return E_FAIL;
}

// Both kinds of handler share one id sequence, 1 to 4 in order of adding. The writer serves the
// URL, so the last handler is never asked.
TEST_F(Interception, HandlersAreAskedInOrderUntilOneServes) {
  MovieRegistry& registry = loader_->movieRegistry();
  char first[] = "first", ansi[] = "ansi", writer[] = "writer", last[] = "last";
  EXPECT_EQ(registry.addExternalResourceHandler(passingHandler, first), 1);
  EXPECT_EQ(registry.addExternalResourceHandlerA(ansiHandler, ansi), 2);
  EXPECT_EQ(registry.addExternalResourceHandler(writingHandler, writer), 3);
  EXPECT_EQ(registry.addExternalResourceHandler(passingHandler, last), 4);
  handlerLog.clear();
  RecordingCallback callback;
  EXPECT_EQ(bind(u"http://app.invalid/movie.swf", &callback), MK_S_ASYNCHRONOUS);
  const std::vector<std::string> expectedLog = {"first:http://app.invalid/movie.swf",
                                                "ansi:http://app.invalid/movie.swf", "writer"};
  EXPECT_EQ(handlerLog, expectedLog);
  const std::vector<std::string> expected = {"start", "data:served/6/5", "stop"};
  EXPECT_EQ(callback.events, expected);
}

// A handler's own stream is delivered whole, 9 bytes, even though it was left positioned at its
// end.
TEST_F(Interception, HandlerMayAnswerWithAStreamOfItsOwn) {
  char name[] = "replacing";
  loader_->movieRegistry().addExternalResourceHandler(replacingHandler, name);
  handlerLog.clear();
  RecordingCallback callback;
  EXPECT_EQ(bind(u"http://app.invalid/data.xml", &callback), MK_S_ASYNCHRONOUS);
  EXPECT_EQ(handlerLog, std::vector<std::string>{"replacing"});
  const std::vector<std::string> expected = {"start", "data:own bytes/9/5", "stop"};
  EXPECT_EQ(callback.events, expected);
}

}  // namespace
}  // namespace nxr
