// Host windows against the player control loaded from memory: creation without a control,
// focus, context menu, teardown, events and the host messages.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/win.h"
#include "interfaces/host_messages.h"
#include "interfaces/player_test_interface.h"
#include "moviehost/control_loader.h"
#include "moviehost/movie_host.h"
#include "moviehost/test_support.h"

namespace nxr {
namespace {

using player::IPlayerTest;

// Reads the player DLL from the test program's folder once and keeps it for the whole run. SetUp
// asserts that it is not empty, so every fixture test that calls loadPlayer hands the same bytes
// to createLoader.
const std::vector<uint8_t>& playerImage() {
  static const std::vector<uint8_t> image = test::readFile(test::programFolder() + "nxrplayer.dll");
  return image;
}

// Converts each UTF-16 unit to one char, which keeps the ASCII texts these tests compare intact.
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
// A null pointer gives an empty string, so a missing second FSCommand argument prints as nothing
// between "|" and "]".
std::string narrow(const wchar_t* text) { return text ? narrow(fromWide(text)) : std::string(); }

// Every notification the parent and the listener saw, as "parent:" or "listener:" + code, and
// the texts of the text notifications.
struct EventLog {
  // Filled in arrival order by parentProcedure and listener; tests compare the whole vector, which
  // pins down the order of delivery as well as the content.
  std::vector<std::string> entries;
  UINT resourceAnswerCode = 0;  // the resource notification that supplies resourceBytes
  // Written unchanged into the stream that the extended A resource notification carries; the
  // resource test expects the player to read back exactly these bytes.
  std::string resourceBytes;
  std::wstring flashCallReply;  // answered to MHN_FLASHCALL_W when not empty
};
// Points at the running test's EventLog between SetUp and TearDown and is null otherwise, so
// parentProcedure, which has no user pointer, records only while a test is live.
EventLog* eventLog = nullptr;

// Every notification block starts with its NMHDR, so the header pointer from WM_NOTIFY or from the
// listener can be cast to the block that matches its code; this one carries command and argument.
template <typename C>
struct TwoTextNotification {
  NMHDR header;
  const C* first;
  const C* second;
};
template <typename C>
struct TextNotification {
  NMHDR header;
  const C* text;
};
// Carries the number of progress and ready-state notifications, which describe prints in decimal.
struct ValueNotification {
  NMHDR header;
  int32_t value;
};
template <typename C>
struct ResourceNotification {
  NMHDR header;
  const C* url;
  IStream* stream;
};
// Extended resource request: a handler fills stream and sets handled to claim the request, as
// parentProcedure does for the A variant.
template <typename C>
struct ResourceNotificationEx {
  NMHDR header;
  const C* url;
  IStream* stream;
  BOOL handled;
};

// Turns a notification into the text the tests compare: its code in upper-case hex, then, for
// known codes, the carried texts or value in brackets. For example, an FSCommand "quit" with no
// argument gives "12FD[quit|]" in the event test, and unknown codes print only the hex.
std::string describe(const NMHDR* header) {
  // Sixteen chars hold any 32-bit code in hex, at most eight digits, plus the terminator.
  char code[16];
  snprintf(code, sizeof code, "%X", header->code);
  std::string text = code;
  switch (header->code) {
    case MHN_FSCOMMAND_W: {
      auto* block = reinterpret_cast<const TwoTextNotification<wchar_t>*>(header);
      return text + "[" + narrow(block->first) + "|" + narrow(block->second) + "]";
    }
    case MHN_FSCOMMAND_A: {
      auto* block = reinterpret_cast<const TwoTextNotification<char>*>(header);
      return text + "[" + block->first + "|" + block->second + "]";
    }
    case MHN_FLASHCALL_W:
      return text + "[" + narrow(reinterpret_cast<const TextNotification<wchar_t>*>(header)->text) +
             "]";
    case MHN_FLASHCALL_A:
      return text + "[" + reinterpret_cast<const TextNotification<char>*>(header)->text + "]";
    case MHN_LOAD_EXTERNAL_RESOURCE_A:
      return text + "[" + reinterpret_cast<const ResourceNotification<char>*>(header)->url + "]";
    case MHN_LOAD_EXTERNAL_RESOURCE_W:
      return text + "[" +
             narrow(reinterpret_cast<const ResourceNotification<wchar_t>*>(header)->url) + "]";
    case MHN_LOAD_EXTERNAL_RESOURCE_EX_A: {
      auto* block = reinterpret_cast<const ResourceNotificationEx<char>*>(header);
      // handled is printed as a number, so the log shows 0 or 1 as it stood when the notification
      // was logged.
      return text + "[" + block->url + "|" + std::to_string(block->handled) + "]";
    }
    case MHN_LOAD_EXTERNAL_RESOURCE_EX_W: {
      auto* block = reinterpret_cast<const ResourceNotificationEx<wchar_t>*>(header);
      return text + "[" + narrow(block->url) + "|" + std::to_string(block->handled) + "]";
    }
    case MHN_PROGRESS:
    case MHN_READY_STATE_CHANGE:
      return text + "[" +
             std::to_string(reinterpret_cast<const ValueNotification*>(header)->value) + "]";
    default:
      return text;
  }
}

// Registered through EventListenerBlock with the test's events_ as the user pointer, so listener
// entries land in the same log as the parent's and their interleaving can be checked.
void WINAPI listener(HWND, void* user, NMHDR* header) {
  static_cast<EventLog*>(user)->entries.push_back("listener:" + describe(header));
}

// Window procedure of the shared parent: it logs help requests and every WM_NOTIFY. It answers an
// extended A resource request when the test asked for that, and a wide flash call when a reply is
// set; everything else falls through to default processing.
LRESULT CALLBACK parentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A child's default processing hands help requests up to its parent.
  if (message == WM_HELP && eventLog) eventLog->entries.push_back("parent:help");
  if (message == WM_NOTIFY && eventLog) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    eventLog->entries.push_back("parent:" + describe(header));
    // Only the extended A request is answered, and only once a test has set resourceAnswerCode to
    // it. The entry is logged before handled is set, so the log shows handled as 0.
    if (header->code == eventLog->resourceAnswerCode &&
        header->code == MHN_LOAD_EXTERNAL_RESOURCE_EX_A) {
      auto* block = reinterpret_cast<ResourceNotificationEx<char>*>(header);
      ULONG written = 0;
      block->stream->Write(eventLog->resourceBytes.data(),
                           static_cast<ULONG>(eventLog->resourceBytes.size()), &written);
      block->handled = TRUE;
      // Returning 1 after setting handled ends the handling here instead of falling through to
      // DefWindowProcW.
      return 1;
    }
    if (header->code == MHN_FLASHCALL_W && !eventLog->flashCallReply.empty()) {
      // Sends the reply to the host that raised the notification while the control still waits in
      // RaiseFlashCall, so the reply becomes that call's result.
      setReturnValue(header->hwndFrom, eventLog->flashCallReply.c_str());
      return 1;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Drains every message queued for this thread, including posts from focus changes and asynchronous
// loads. Later assertions then see a settled state, and stale messages do not reach the next case.
void pumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Sets a movie variable through the wide SetVariable message, the W partner of 0x151D in
// messageCases, and expects S_OK.
void SetVariableForTest(HWND host, const wchar_t* name, const wchar_t* value) {
  // hr starts at E_FAIL, so the expectation passes only if the host writes a result.
  TwoTextBlock<wchar_t> block{name, value, E_FAIL};
  SendMessageW(host, 0x151E, 0, reinterpret_cast<LPARAM>(&block));
  EXPECT_EQ(block.hr, S_OK);
}

// An uncompressed SWF 9 movie of 320 x 240 pixels with a background colour and one frame.
std::vector<uint8_t> smallMovie() {
  // The frame rectangle: 5 bits of field width, then 15-bit fields 0, 6400, 0, 4800 (twips).
  std::vector<uint8_t> body;
  // Bits of the frame rectangle, one int per bit, most significant first.
  std::vector<int> stream;
  // Appends value as width bits, high bit first; for example, put(15, 5) pushes 0, 1, 1, 1, 1.
  auto put = [&](uint32_t value, int width) {
    for (int b = width - 1; b >= 0; --b) stream.push_back((value >> b) & 1);
  };
  // A field width of 15 bits is enough for 6400, which needs 13.
  put(15, 5);
  for (uint32_t value : {0u, 6400u, 0u, 4800u}) put(value, 15);
  while (stream.size() % 8) stream.push_back(0);
  // Packs the bits eight at a time, high bit first: 5 + 4 × 15 = 65 bits, padded to 72, give 9
  // bytes.
  for (size_t i = 0; i < stream.size(); i += 8) {
    uint8_t byte = 0;
    for (int b = 0; b < 8; ++b) byte = static_cast<uint8_t>((byte << 1) | stream[i + b]);
    body.push_back(byte);
  }
  const uint8_t rest[] = {0x00, 0x0C, 0x01, 0x00,        // 12 fps, 1 frame
                          0x43, 0x02, 0x33, 0x66, 0x99,  // SetBackgroundColor
                          0x40, 0x00,                    // ShowFrame
                          0x00, 0x00};                   // End
  body.insert(body.end(), std::begin(rest), std::end(rest));
  // Eight header bytes: signature and version, then the file length.
  std::vector<uint8_t> movie(8 + body.size());
  const uint8_t header[] = {'F', 'W', 'S', 9};
  std::copy(std::begin(header), std::end(header), movie.begin());
  std::copy(body.begin(), body.end(), movie.begin() + 8);
  const uint32_t size = static_cast<uint32_t>(movie.size());
  // Stores the total length little-endian: 8 + 9 + 13 = 30 bytes, so bytes 4 to 7 become 30, 0, 0,
  // 0.
  for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return movie;
}

// Each test loads an image through a ControlLoader, makes one host under the shared parent and
// drives the test control through IPlayerTest. TearDown then destroys the host before the loader.
class HostTest : public ::testing::Test {
 protected:
  // One parent window for the whole suite: destroying a visible top-level window costs a
  // noticeable wait on some window systems.
  static void SetUpTestSuite() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = parentProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"NxrHostTestParent";
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&windowClass);
    sharedParent =
        CreateWindowExW(0, L"NxrHostTestParent", L"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                        10, 400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  static void TearDownTestSuite() {
    if (sharedParent) DestroyWindow(sharedParent);
    sharedParent = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(playerImage().empty()) << "nxrplayer.dll beside the test program";
    // Connects parentProcedure to this test's log; TearDown disconnects it.
    eventLog = &events_;
    parent_ = sharedParent;
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    // A test may already have destroyed the host itself; IsWindow keeps a gone handle from being
    // destroyed again.
    if (host_ && IsWindow(host_)) DestroyWindow(host_);
    // Cleared before the loader goes and the queue is drained, so messages dispatched afterwards
    // do not write into this test's log.
    eventLog = nullptr;
    // Comes after the host, because the host was created from this loader.
    destroyLoader(loader_);
    pumpMessages();
  }

  // Loads the player DLL image from memory; the test that needs another image calls createLoader
  // itself.
  void loadPlayer() {
    loader_ = createLoader(playerImage().data(), playerImage().size());
    ASSERT_NE(loader_, nullptr);
  }

  // Creates the host from loader_ at 320 × 240 under the shared parent unless another parent is
  // given, and keeps it in host_ for TearDown. Tests that make several hosts in a loop destroy the
  // previous one first.
  HWND makeHost(DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, HWND parent = nullptr,
                DWORD exStyle = 0) {
    host_ =
        createHostWindow(exStyle, loader_, L"host", style, 0, 0, 320, 240,
                         parent ? parent : parent_, nullptr, GetModuleHandleW(nullptr), nullptr);
    return host_;
  }

  // Asks the host for the control's test interface through MHM_QUERY_INTERFACE with the block
  // {iid, object, hr}. The result is empty when the host leaves object null, which the callers
  // check with ASSERT_TRUE.
  ComPtr<IPlayerTest> playerTest() {
    struct {
      IID iid;
      void* object;
      HRESULT hr;
    } block{player::kIidPlayerTest, nullptr, E_FAIL};
    EXPECT_EQ(SendMessageW(host_, MHM_QUERY_INTERFACE, 0, reinterpret_cast<LPARAM>(&block)), 0);
    return ComPtr<IPlayerTest>::attach(static_cast<IPlayerTest*>(block.object));
  }

  // Sends the registered object-pointer message. The host writes its pointer into the variable
  // that lParam points at, and the variable stays null if the host does not answer.
  MovieHost* hostObject() {
    MovieHost* host = nullptr;
    SendMessageW(host_, RegisterWindowMessageA(kGetObjectPointerMessage), 0,
                 reinterpret_cast<LPARAM>(&host));
    return host;
  }

  // The control's calls since the log was cleared, without the host's version queries.
  std::vector<std::string> calls(IPlayerTest* test, bool withVersionQueries = false) {
    // Reads the log by index, freeing each BSTR right after it is narrowed. withVersionQueries
    // keeps the FlashVersion entries, which the version row in EveryControlMessageCallsItsMethod
    // needs.
    long count = 0;
    test->GetCallCount(&count);
    std::vector<std::string> result;
    for (long i = 0; i < count; ++i) {
      BSTR text = nullptr;
      test->GetCall(i, &text);
      std::string call = narrow(text);
      SysFreeString(text);
      if (withVersionQueries || call != "FlashVersion()") result.push_back(call);
    }
    return result;
  }

  // Shared by all tests of the suite; created in SetUpTestSuite and destroyed in
  // TearDownTestSuite.
  static inline HWND sharedParent = nullptr;
  // Keeps COM initialized for each test object's lifetime, around the host and its control.
  ScopedComInitializer com_;
  ControlLoader* loader_ = nullptr;
  HWND parent_ = nullptr;
  // The host that TearDown destroys; tests that create hosts directly assign it so that TearDown
  // cleans up the last one.
  HWND host_ = nullptr;
  EventLog events_;
};

// Loads fixtureImage, which the test name says lacks DllGetClassObject, so the host gets no
// control: it paints red and answers every message as it does without one.
TEST_F(HostTest, WithoutDllGetClassObjectTheHostIsRedAndAnswersAsWithoutControl) {
  loader_ = createLoader(test::fixtureImage().data(), test::fixtureImage().size());
  ASSERT_NE(loader_, nullptr);
  ASSERT_NE(makeHost(), nullptr);
  // Forces the pending paint now, so the pixel read sees the host's own fill.
  UpdateWindow(host_);
  {
    ScopedGetDc dc(host_);
    EXPECT_EQ(GetPixel(dc.get(), 10, 10), RGB(255, 0, 0));
  }
  struct {
    IID iid;
    void* object;
    HRESULT hr;
  } query{IID_IUnknown, nullptr, S_OK};
  EXPECT_EQ(SendMessageW(host_, MHM_QUERY_INTERFACE, 0, reinterpret_cast<LPARAM>(&query)), 0);
  EXPECT_EQ(query.hr, E_POINTER);
  const char movie[] = "FWS";
  // A three-byte movie; without a control the host returns 0.
  PutMovieFromMemoryBlock fromMemory{movie, 3};
  EXPECT_EQ(
      SendMessageW(host_, MHM_PUT_MOVIE_FROM_MEMORY, 0, reinterpret_cast<LPARAM>(&fromMemory)), 0);
  // A non-null marker, so the check below shows that the host cleared the stream pointer rather
  // than leaving it alone.
  IStream* stream = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(SendMessageW(host_, MHM_PUT_MOVIE_USING_STREAM, 0, reinterpret_cast<LPARAM>(&stream)),
            0);
  EXPECT_EQ(stream, nullptr);
  struct {
    BSTR request;
    BSTR response;
    HRESULT hr;
  } call{nullptr, nullptr, S_OK};
  EXPECT_EQ(SendMessageW(host_, MHM_CALL_FUNCTION, 0, reinterpret_cast<LPARAM>(&call)), 0);
  EXPECT_EQ(call.hr, E_FAIL);
  // Without a control, every control message still returns 1; on failure the message number is
  // printed in hex.
  for (UINT message = MHM_FIRST_CONTROL_MESSAGE; message <= MHM_LAST_CONTROL_MESSAGE; ++message) {
    // A zeroed block big enough for every layout.
    std::vector<uint64_t> block(8, 0);
    EXPECT_EQ(SendMessageW(host_, message, 0, reinterpret_cast<LPARAM>(block.data())), 1)
        << std::hex << message;
  }
  HBITMAP frame = nullptr;
  EXPECT_EQ(SendMessageW(host_, MHM_GET_FRAME_BITMAP, 0, reinterpret_cast<LPARAM>(&frame)), 0);
  EXPECT_EQ(frame, nullptr);
  // No control window exists, and setting the window mode fails with E_FAIL.
  EXPECT_EQ(getControlWindow(host_), nullptr);
  EXPECT_EQ(putWMode(host_, L"Opaque"), E_FAIL);
}

// SetFocus on the host must end on the control's window, a child of the host. The parent is made
// the foreground window first so the focus change applies.
TEST_F(HostTest, WindowedFocusMovesToTheControlsWindow) {
  loadPlayer();
  ASSERT_NE(makeHost(), nullptr);
  HWND control = getControlWindow(host_);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(GetParent(control), host_);
  SetForegroundWindow(parent_);
  SetFocus(host_);
  EXPECT_EQ(GetFocus(), control);
}

// With 0x1 in the style, the host has no control window, and focus set on the host stays there.
TEST_F(HostTest, WindowlessFocusStaysOnTheHost) {
  loadPlayer();
  ASSERT_NE(makeHost(WS_CHILD | WS_VISIBLE | 0x1), nullptr);
  EXPECT_EQ(getControlWindow(host_), nullptr);
  SetForegroundWindow(parent_);
  SetFocus(host_);
  EXPECT_EQ(GetFocus(), host_);
}

TEST_F(HostTest, ContextMenuIsSwallowedUntilEnabled) {
  loadPlayer();
  for (DWORD mode : {DWORD{0}, DWORD{0x1}}) {
    ASSERT_NE(makeHost(WS_CHILD | WS_VISIBLE | mode), nullptr);
    auto test = playerTest();
    ASSERT_TRUE(test);
    test->SetMenuPopups(FALSE);
    // With style 0 the right-click goes to the control's window; with 0x1, which has no control
    // window, it goes to the host.
    HWND target = mode ? host_ : getControlWindow(host_);
    ASSERT_NE(target, nullptr);
    // Clears the log, sends a full right-click and context-menu sequence, and reports whether the
    // control logged ContextMenu().
    auto rightClick = [&] {
      test->ClearCallLog();
      SendMessageW(target, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(160, 120));
      SendMessageW(target, WM_RBUTTONUP, 0, MAKELPARAM(160, 120));
      SendMessageW(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target), MAKELPARAM(170, 130));
      bool menu = false;
      for (const auto& call : calls(test.get())) menu |= call == "ContextMenu()";
      return menu;
    };
    // Until MHM_SET_CONTEXT_MENU is sent, the host keeps the click from reaching the control.
    EXPECT_FALSE(rightClick()) << "mode " << mode;
    uint16_t enable = 1;
    // The flag is a 16-bit value, and reading it back through MHM_GET_CONTEXT_MENU must give 1.
    EXPECT_EQ(SendMessageW(host_, MHM_SET_CONTEXT_MENU, 0, reinterpret_cast<LPARAM>(&enable)), 1);
    uint16_t state = 0;
    SendMessageW(host_, MHM_GET_CONTEXT_MENU, 0, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(rightClick()) << "mode " << mode;
    // Releases the interface before the host is destroyed; the next iteration's makeHost replaces
    // host_.
    test.reset();
    DestroyWindow(host_);
  }
}

// A WM_DESTROY sent by hand plus the one DestroyWindow sends must together produce one Close( call
// and one Unadvise( call. The expression rfind(prefix, 0) == 0 tests for a prefix.
TEST_F(HostTest, DestroyingTwiceTearsDownOnce) {
  loadPlayer();
  ASSERT_NE(makeHost(), nullptr);
  auto test = playerTest();
  ASSERT_TRUE(test);
  test->ClearCallLog();
  SendMessageW(host_, WM_DESTROY, 0, 0);
  DestroyWindow(host_);
  int closes = 0, unadvises = 0;
  for (const auto& call : calls(test.get())) {
    closes += call.rfind("Close(", 0) == 0;
    unadvises += call.rfind("Unadvise(", 0) == 0;
  }
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(unadvises, 1);
}

TEST_F(HostTest, EventsReachTheParentThenTheListenerWideFirst) {
  loadPlayer();
  ASSERT_NE(makeHost(), nullptr);
  EventListenerBlock block{listener, &events_};
  const UINT setListener = RegisterWindowMessageA(kSetEventListenerMessage);
  // Registers listener with this test's log; the host answers 1.
  EXPECT_EQ(SendMessageW(host_, setListener, 0, reinterpret_cast<LPARAM>(&block)), 1);
  auto test = playerTest();
  ASSERT_TRUE(test);
  // Drops the notifications from host creation, so only the raised events are compared.
  events_.entries.clear();
  BSTR command = SysAllocString(L"quit");
  test->RaiseFSCommand(command, nullptr);
  SysFreeString(command);
  test->RaiseProgress(42);
  // Each event goes to the parent and then to the listener, and the wide notification precedes the
  // narrow one. Progress has a single code and prints its value, 42.
  const std::vector<std::string> expected = {"parent:12FD[quit|]", "listener:12FD[quit|]",
                                             "parent:12FE[quit|]", "listener:12FE[quit|]",
                                             "parent:12FF[42]",    "listener:12FF[42]"};
  EXPECT_EQ(events_.entries, expected);

  // The parent answers the call while the W notification is handled.
  events_.entries.clear();
  // With a reply set, parentProcedure answers the wide flash-call notification through
  // setReturnValue.
  events_.flashCallReply = L"<string>ok</string>";
  BSTR request = SysAllocString(L"<invoke name=\"x\"/>");
  BSTR reply = nullptr;
  EXPECT_EQ(test->RaiseFlashCall(request, &reply), S_OK);
  EXPECT_EQ(narrow(reply), "<string>ok</string>");
  SysFreeString(request);
  SysFreeString(reply);
  // There are four entries, parent and listener for each width; only the parent's first entry and
  // the listener's last entry are checked here.
  ASSERT_EQ(events_.entries.size(), 4u);
  EXPECT_EQ(events_.entries[0], "parent:13FA[<invoke name=\"x\"/>]");
  EXPECT_EQ(events_.entries[3], "listener:13FB[<invoke name=\"x\"/>]");
}

// A popup without a parent or owner has no window to send WM_NOTIFY to, so only the listener sees
// the ready-state change.
TEST_F(HostTest, HostWithoutParentCallsOnlyTheListener) {
  loadPlayer();
  // Neither parent nor owner: GetParent answers NULL.
  host_ = createHostWindow(0, loader_, L"host", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(host_, nullptr);
  ASSERT_EQ(GetParent(host_), nullptr);
  EventListenerBlock block{listener, &events_};
  SendMessageW(host_, RegisterWindowMessageA(kSetEventListenerMessage), 0,
               reinterpret_cast<LPARAM>(&block));
  auto test = playerTest();
  ASSERT_TRUE(test);
  events_.entries.clear();
  test->RaiseReadyStateChange(4);
  EXPECT_EQ(events_.entries, std::vector<std::string>{"listener:1300[4]"});
}

// --- keyboard -----------------------------------------------------------------------------------

TEST_F(HostTest, DialogCodeFollowsTheWantAllKeysStyle) {
  loadPlayer();
  struct Case {
    DWORD options;  // the class-specific low style bits
    LRESULT code;
  };
  // Bit 0x2 alone decides DLGC_WANTALLKEYS; adding 0x1 does not change the answer.
  const Case cases[] = {{0x0, 0}, {0x2, DLGC_WANTALLKEYS}, {0x1, 0}, {0x3, DLGC_WANTALLKEYS}};
  for (const Case& c : cases) {
    ASSERT_NE(makeHost(WS_CHILD | WS_VISIBLE | c.options), nullptr);
    // The Tab key-down goes in as lParam, the way a dialog manager passes it with WM_GETDLGCODE.
    MSG tab{host_, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_EQ(SendMessageW(host_, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)), c.code)
        << "options " << c.options;
    // Destroyed each round so that makeHost can recreate the host with the next style.
    DestroyWindow(host_);
  }
}

TEST_F(HostTest, KeyMessagesAreOfferedToTheControlsAcceleratorsBeforeDispatch) {
  loadPlayer();
  // 'K' is 75, so a key-down offer is logged as "TranslateAccelerator(256,75)", since WM_KEYDOWN
  // is 256.
  constexpr WPARAM kAccelerator = 'K';
  enum Focus { kElsewhere, kOnHost, kReportedByControl };
  struct Case {
    const char* what;
    bool windowed;
    Focus focus;
    UINT message;
    WPARAM key;
    UINT peek;  // PM_REMOVE or PM_NOREMOVE
    bool offered;
    UINT retrieved;  // the message the thread's loop gets
  };
  // The windowless cases come first and the single windowed case last, so the loop below creates
  // only two hosts.
  const Case cases[] = {
      {"other key", false, kOnHost, WM_KEYDOWN, 'A', PM_REMOVE, true, WM_KEYDOWN},
      {"accelerator", false, kOnHost, WM_KEYDOWN, kAccelerator, PM_REMOVE, true, WM_NULL},
      {"character", false, kOnHost, WM_CHAR, kAccelerator, PM_REMOVE, true, WM_CHAR},
      {"last key message", false, kOnHost, 0x108, kAccelerator, PM_REMOVE, true, 0x108},
      {"past the key messages", false, kOnHost, WM_UNICHAR, 'A', PM_REMOVE, false, WM_UNICHAR},
      {"only peeked at", false, kOnHost, WM_KEYDOWN, kAccelerator, PM_NOREMOVE, false, WM_KEYDOWN},
      {"focus elsewhere", false, kElsewhere, WM_KEYDOWN, kAccelerator, PM_REMOVE, false,
       WM_KEYDOWN},
      {"windowed", true, kReportedByControl, WM_KEYDOWN, kAccelerator, PM_REMOVE, true, WM_NULL},
  };
  // Starts as true, so the first case, which is windowless, forces a host to be made.
  bool windowed = true;
  for (const Case& c : cases) {
    // Recreates the host only when a case needs the other mode; 0x1 in the style gives the
    // windowless host.
    if (!host_ || windowed != c.windowed) {
      if (host_) DestroyWindow(host_);
      windowed = c.windowed;
      ASSERT_NE(makeHost(WS_CHILD | WS_VISIBLE | (windowed ? 0 : 0x1)), nullptr);
    }
    auto test = playerTest();
    ASSERT_TRUE(test);
    // The test control claims this key as an accelerator, so an offered 'K' key-down is consumed.
    test->SetAcceleratorKey(kAccelerator);
    SetForegroundWindow(parent_);
    SetFocus(c.focus == kElsewhere ? parent_ : host_);
    // A windowed control has the focus in its own window and tells its site so.
    if (c.focus == kReportedByControl) hostObject()->OnFocus(TRUE);
    // Windowed cases post to the control's window, windowless ones to the host.
    HWND target = windowed ? getControlWindow(host_) : host_;
    ASSERT_NE(target, nullptr);
    // Settles the focus messages before the log is cleared, so only the offer is seen.
    pumpMessages();
    test->ClearCallLog();
    ASSERT_TRUE(PostMessageW(target, c.message, c.key, 0));
    MSG message{};
    // Retrieval through PeekMessageW runs the host's hook: a consumed key comes back as WM_NULL,
    // and other messages come back unchanged.
    ASSERT_TRUE(PeekMessageW(&message, target, 0, 0, c.peek)) << c.what;
    EXPECT_EQ(message.message, c.retrieved) << c.what;
    // For example, "TranslateAccelerator(256,75)" for the accelerator case.
    const std::string offer =
        "TranslateAccelerator(" + std::to_string(c.message) + "," + std::to_string(c.key) + ")";
    const auto received = calls(test.get());
    EXPECT_EQ(received, c.offered ? std::vector<std::string>{offer} : std::vector<std::string>{})
        << c.what;
    // A message that was only peeked at is still queued, so it is removed here to keep it from
    // reaching the next case.
    if (c.peek == PM_NOREMOVE) PeekMessageW(&message, target, 0, 0, PM_REMOVE);
  }
}

TEST_F(HostTest, EveryHostOnTheThreadOffersKeysToItsOwnControlOnly) {
  loadPlayer();
  // Each host hooks the thread's messages; the newer hook must pass them on to the older one.
  HWND hosts[2];
  ComPtr<IPlayerTest> tests[2];
  // Two windowless hosts are stacked at y = 0 and y = 120. host_ is pointed at each in turn so
  // that playerTest asks that host, and it ends on the second, which TearDown destroys.
  for (int i = 0; i < 2; ++i) {
    hosts[i] = createHostWindow(0, loader_, L"host", WS_CHILD | WS_VISIBLE | 0x1, 0, i * 120, 320,
                                120, parent_, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(hosts[i], nullptr);
    host_ = hosts[i];
    tests[i] = playerTest();
    ASSERT_TRUE(tests[i]);
    tests[i]->SetAcceleratorKey('K');
  }
  SetForegroundWindow(parent_);
  // For each focused host, the 'K' key-down must be consumed and offered to that host's control
  // alone.
  for (int focused = 0; focused < 2; ++focused) {
    SetFocus(hosts[focused]);
    pumpMessages();
    for (auto& test : tests) test->ClearCallLog();
    ASSERT_TRUE(PostMessageW(hosts[focused], WM_KEYDOWN, 'K', 0));
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, hosts[focused], 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_NULL)) << "focus on host " << focused;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(calls(tests[i].get()).size(), i == focused ? 1u : 0u)
          << "host " << i << ", focus on host " << focused;
    }
  }
  // The interfaces are released first; hosts[0] is destroyed here and hosts[1] by TearDown.
  for (auto& test : tests) test.reset();
  DestroyWindow(hosts[0]);
}

TEST_F(HostTest, WindowlessKeyboardInputIsForwardedWhileTheHostHasFocus) {
  loadPlayer();
  ASSERT_NE(makeHost(WS_CHILD | WS_VISIBLE | 0x1), nullptr);
  auto test = playerTest();
  ASSERT_TRUE(test);
  test->SetMenuPopups(FALSE);
  // A window-type help request naming the host, passed as lParam of WM_HELP.
  HELPINFO help{sizeof help, HELPINFO_WINDOW, 0, host_, 0, {}};
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool focus;
    bool forwarded;
  };
  // With the host focused, the key, help, cancel-mode and listed IME messages are forwarded once.
  // 0x108, 0x280 and 0x292 are not forwarded, nor is VK_APPS while the context menu is off, nor
  // are keys while focus is on the parent.
  const Case cases[] = {
      {WM_KEYDOWN, 'A', 0, true, true},
      {WM_KEYUP, 'A', 0, true, true},
      {WM_CHAR, 'a', 0, true, true},
      {WM_DEADCHAR, '^', 0, true, true},
      {WM_SYSKEYDOWN, 'A', 0, true, true},
      {WM_SYSKEYUP, 'A', 0, true, true},
      {WM_SYSCHAR, 'a', 0, true, true},
      {WM_SYSDEADCHAR, '^', 0, true, true},
      {WM_HELP, 0, reinterpret_cast<LPARAM>(&help), true, true},
      {WM_CANCELMODE, 0, 0, true, true},
      {WM_IME_SETCONTEXT, 0, 0, true, true},
      {WM_IME_KEYUP, 'A', 0, true, true},
      {0x108, 0, 0, true, false},
      {0x280, 0, 0, true, false},
      {0x292, 0, 0, true, false},
      {WM_KEYDOWN, VK_APPS, 0, true, false},  // the context menu is disabled
      {WM_KEYDOWN, 'A', 0, false, false},
      {WM_CHAR, 'a', 0, false, false},
  };
  for (const Case& c : cases) {
    SetForegroundWindow(parent_);
    SetFocus(c.focus ? host_ : parent_);
    pumpMessages();
    test->ClearCallLog();
    events_.entries.clear();
    // Sent directly, so only the host's own handling decides whether the control gets the message.
    SendMessageW(host_, c.message, c.wParam, c.lParam);
    // For example, "OnWindowMessage(256,65," for a key-down of 'A'; the lParam part is not
    // compared.
    const std::string prefix =
        "OnWindowMessage(" + std::to_string(c.message) + "," + std::to_string(c.wParam) + ",";
    const auto received = calls(test.get());
    if (c.forwarded) {
      ASSERT_EQ(received.size(), 1u) << std::hex << c.message;
      EXPECT_EQ(received[0].rfind(prefix, 0), 0u) << received[0];
    } else {
      EXPECT_EQ(received, std::vector<std::string>{}) << std::hex << c.message;
    }
    // The control leaves help requests alone: default processing hands them to the parent.
    if (c.message == WM_HELP) {
      EXPECT_EQ(events_.entries, std::vector<std::string>{"parent:help"});
    }
  }
}

// --- frame snapshot of a windowed host ----------------------------------------------------------

TEST_F(HostTest, WindowedFrameBitmapIsWhatTheControlsWindowPaints) {
  loadPlayer();
  ASSERT_NE(makeHost(), nullptr);
  // The block is {colour, hr}; 0x1539 is put_BackgroundColor in messageCases.
  struct {
    int32_t color;
    HRESULT hr;
  } background{0x123456, E_FAIL};
  SendMessageW(host_, 0x1539, 0, reinterpret_cast<LPARAM>(&background));
  ASSERT_EQ(background.hr, S_OK);
  HWND control = getControlWindow(host_);
  ASSERT_NE(control, nullptr);
  // A COLORREF keeps red in its low byte, while 32-bit DIB pixels read as 0x00RRGGBB, so the
  // channels are swapped before comparing.
  const auto dibColor = [](COLORREF color) {
    return uint32_t(GetRValue(color)) << 16 | uint32_t(GetGValue(color)) << 8 | GetBValue(color);
  };
  // Checked at the creation size and again after shrinking, so the bitmap must follow the host's
  // current size.
  for (SIZE size : {SIZE{320, 240}, SIZE{200, 150}}) {
    SetWindowPos(host_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(SendMessageW(host_, MHM_GET_FRAME_BITMAP, 0, reinterpret_cast<LPARAM>(&bitmap)), 1);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmWidth, size.cx);
    EXPECT_EQ(info.bmHeight, size.cy);
    BITMAPINFO format{};
    // A negative height asks for top-down rows, so row 0 of pixels is the top of the image and
    // at(x, y) indexes it directly.
    format.bmiHeader = {sizeof format.bmiHeader, size.cx, -size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> pixels(size_t(size.cx) * size.cy);
    {
      ScopedGetDc screen(nullptr);
      // GetDIBits returns the number of scan lines it copied, which must be all of them.
      ASSERT_EQ(GetDIBits(screen.get(), bitmap, 0, size.cy, pixels.data(), &format, DIB_RGB_COLORS),
                size.cy);
    }
    DeleteObject(bitmap);
    // Masks off the top byte, which BI_RGB leaves unused.
    const auto at = [&](LONG x, LONG y) { return pixels[size_t(y) * size.cx + x] & 0xFFFFFF; };
    const RECT marker = player::markerRect(RECT{0, 0, size.cx, size.cy});
    // The colour set as 0x123456 reads back as 0x123456 near both the top-left and the
    // bottom-right corner.
    EXPECT_EQ(at(2, 2), 0x123456u) << "the stage colour";
    EXPECT_EQ(at(size.cx - 3, size.cy - 3), 0x123456u);
    // The marker rectangle is computed by the test control for the current size, so this check
    // follows the resize.
    EXPECT_EQ(at(marker.left + 3, marker.top + 3), dibColor(player::kMarkerColor))
        << "the marker's opaque half at " << size.cx << "x" << size.cy;
  }
  // Nowhere to hand a bitmap to: none is made.
  EXPECT_EQ(SendMessageW(host_, MHM_GET_FRAME_BITMAP, 0, 0), 0);
}

TEST_F(HostTest, StageCursorComesFromTheControlsResourcesThroughTheLoader) {
  loadPlayer();
  ASSERT_NE(makeHost(), nullptr);
  HWND control = getControlWindow(host_);
  ASSERT_NE(control, nullptr);
  // The control registered its stage class with LoadCursorA(own module, 101).
  const auto cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrW(control, GCLP_HCURSOR));
  EXPECT_NE(cursor, nullptr);
  // The same handle as the loader's cache for resource 101, so the control's LoadCursorA was
  // served through the loader.
  EXPECT_EQ(cursor, loader_->cachedCursor(MAKEINTRESOURCEA(101)));
}

// --- host messages ----------------------------------------------------------------------------

template <typename C>
std::basic_string<C> textOf(const char* ascii) {
  // Copies an ASCII text char by char into the chosen character type.
  return std::basic_string<C>(ascii, ascii + std::strlen(ascii));
}

// Marks a row whose result depends on the control's state: any result the host wrote.
constexpr HRESULT kAnyResult = static_cast<HRESULT>(0x8000FFFF);

// One row: a message, how to send it, and the call the control must have received.
struct MessageCase {
  UINT message;
  // Fills the message's block, sends it to the host and stores the block's hr through the second
  // argument.
  std::function<void(HWND, HRESULT*)> send;
  // Compared with the last entry of the control's call log.
  std::string expectedCall;
  HRESULT expectedHr = kAnyResult;  // the control's own result, passed on unchanged
  size_t sends = 1;                 // text results are asked for twice: length, then text
};

// Builds one row per host message and character width. The helper lambdas capture cases by
// reference and append rows with the matching block layout.
std::vector<MessageCase> messageCases() {
  std::vector<MessageCase> cases;
  // Rows whose block holds only hr; it starts at E_UNEXPECTED, so the test can tell whether the
  // host wrote it.
  auto hrOnly = [&](UINT message, const char* call) {
    cases.push_back({message,
                     [message](HWND host, HRESULT* hr) {
                       struct {
                         HRESULT hr;
                       } b{E_UNEXPECTED};
                       SendMessageW(host, message, 0, reinterpret_cast<LPARAM>(&b));
                       *hr = b.hr;
                     },
                     call});
  };
  // Rows with the block {int32 value, hr}: in goes to the control for setters and is ignored by
  // getters.
  auto value = [&](UINT message, int32_t in, const char* call) {
    cases.push_back({message,
                     [message, in](HWND host, HRESULT* hr) {
                       struct {
                         int32_t v;
                         HRESULT hr;
                       } b{in, E_UNEXPECTED};
                       SendMessageW(host, message, 0, reinterpret_cast<LPARAM>(&b));
                       *hr = b.hr;
                     },
                     call});
  };
  // A/W pairs with text arguments: the A variant first.
  auto textIn = [&](UINT first, const char* name) {
    // Two rows per name, with "-a" or "-w" in the argument; for example, "Movie" yields
    // put_Movie(Movie-a) and put_Movie(Movie-w).
    for (int wide = 0; wide < 2; ++wide) {
      const std::string argument = std::string(name) + (wide ? "-w" : "-a");
      cases.push_back({first + wide,
                       [first, wide, argument](HWND host, HRESULT* hr) {
                         // A generic lambda whose dummy argument only selects the character type.
                         auto send = [&]<typename C>(C) {
                           const auto text = textOf<C>(argument.c_str());
                           TextInBlock<C> b{text.c_str(), E_UNEXPECTED};
                           SendMessageW(host, first + wide, 0, reinterpret_cast<LPARAM>(&b));
                           *hr = b.hr;
                         };
                         wide ? send(wchar_t{}) : send(char{});
                       },
                       "put_" + std::string(name) + "(" + argument + ")"});
    }
  };
  // Text results: first the length, then the text; the length counts the terminator.
  auto textOut = [&](UINT first, const char* call) {
    for (int wide = 0; wide < 2; ++wide) {
      cases.push_back({first + wide,
                       [first, wide](HWND host, HRESULT* hr) {
                         auto send = [&]<typename C>(C) {
                           // The length is preset to -7 so a failed call can be seen to leave it
                           // alone; the null buffer asks for the length only.
                           TextOutBlock<C> b{nullptr, -7, E_UNEXPECTED};
                           SendMessageW(host, first + wide, 0, reinterpret_cast<LPARAM>(&b));
                           *hr = b.hr;
                           if (FAILED(b.hr)) {
                             EXPECT_EQ(b.length, -7) << "length untouched on failure";
                             return;
                           }
                           ASSERT_GE(b.length, 1);
                           // Four spare '#' follow the reported length. For a 5-character text the
                           // length is 6, so index 5 must be 0 and index 6 must still be '#'.
                           std::basic_string<C> buffer(b.length + 4, C('#'));
                           b.buffer = buffer.data();
                           SendMessageW(host, first + wide, 0, reinterpret_cast<LPARAM>(&b));
                           EXPECT_EQ(buffer[b.length - 1], C(0));
                           EXPECT_EQ(buffer[b.length], C('#')) << "nothing past the terminator";
                         };
                         wide ? send(wchar_t{}) : send(char{});
                       },
                       call, kAnyResult, 2});
    }
  };
  // The zoom and pan rows expect E_NOTIMPL from the control, passed through by the host.
  cases.push_back({0x1500,
                   [](HWND host, HRESULT* hr) {
                     struct {
                       int32_t l, t, r, b;
                       HRESULT hr;
                     } b{1, 2, 3, 4, E_UNEXPECTED};
                     SendMessageW(host, 0x1500, 0, reinterpret_cast<LPARAM>(&b));
                     *hr = b.hr;
                   },
                   "SetZoomRect(1,2,3,4)", E_NOTIMPL});
  value(0x1501, 50, "Zoom(50)");
  // Replaces the default kAnyResult on the row just added.
  cases.back().expectedHr = E_NOTIMPL;
  cases.push_back({0x1502,
                   [](HWND host, HRESULT* hr) {
                     struct {
                       int32_t x, y, mode;
                       HRESULT hr;
                     } b{5, 6, 1, E_UNEXPECTED};
                     SendMessageW(host, 0x1502, 0, reinterpret_cast<LPARAM>(&b));
                     *hr = b.hr;
                   },
                   "Pan(5,6,1)", E_NOTIMPL});
  hrOnly(0x1503, "Play()");
  hrOnly(0x1504, "Stop()");
  hrOnly(0x1505, "Back()");
  hrOnly(0x1506, "Forward()");
  hrOnly(0x1507, "Rewind()");
  hrOnly(0x1508, "StopPlay()");
  value(0x1509, 7, "GotoFrame(7)");
  value(0x150A, 0, "CurrentFrame()");
  value(0x150B, 0, "IsPlaying()");
  value(0x150C, 0, "PercentLoaded()");
  cases.push_back({0x150D,
                   [](HWND host, HRESULT* hr) {
                     struct {
                       int32_t frame, loaded;
                       HRESULT hr;
                     } b{3, 99, E_UNEXPECTED};
                     SendMessageW(host, 0x150D, 0, reinterpret_cast<LPARAM>(&b));
                     *hr = b.hr;
                     // loaded starts at 99, so this checks that the host wrote 0 or 1.
                     EXPECT_TRUE(b.loaded == 0 || b.loaded == 1);
                   },
                   "FrameLoaded(3)"});
  // The host itself also calls FlashVersion, so the test keeps both entries for this row.
  value(0x150E, 0, "FlashVersion()");
  // LoadMovie rows: A at 0x150F and W at 0x1510, both sending 2 as the first field with the same
  // URL.
  for (int wide = 0; wide < 2; ++wide) {
    cases.push_back({UINT(0x150F + wide),
                     [wide](HWND host, HRESULT* hr) {
                       auto send = [&]<typename C>(C) {
                         const auto url = textOf<C>("http://x.invalid/m.swf");
                         LoadMovieBlock<C> b{2, url.c_str(), E_UNEXPECTED};
                         SendMessageW(host, 0x150F + wide, 0, reinterpret_cast<LPARAM>(&b));
                         *hr = b.hr;
                       };
                       wide ? send(wchar_t{}) : send(char{});
                     },
                     "LoadMovie(2,http://x.invalid/m.swf)"});
  }
  struct TextPair {
    UINT first;
    const char* call;
    int kind;  // 0 target+value, 1 two texts, 2 text+text out, 3 target only, 4 target+out value
  };
  const TextPair textPairs[] = {
      {0x1511, "TGotoFrame(/,9)", 0},
      {0x1513, "TGotoLabel(/,intro)", 1},
      {0x1515, "TCurrentFrame(/)", 4},
      {0x1517, "TCurrentLabel(/)", 2},
      {0x1519, "TPlay(/)", 3},
      {0x151B, "TStopPlay(/)", 3},
      {0x151D, "SetVariable(/,intro)", 1},
      {0x151F, "GetVariable(/)", 2},
      {0x1525, "TCallFrame(/,9)", 0},
      {0x1527, "TCallLabel(/,intro)", 1},
  };
  // Each TextPair gives an A row at first and a W row at first + 1, both expecting the same call
  // text.
  for (const TextPair& pair : textPairs) {
    for (int wide = 0; wide < 2; ++wide) {
      const UINT message = pair.first + wide;
      const int kind = pair.kind;
      cases.push_back({message,
                       [message, kind, wide](HWND host, HRESULT* hr) {
                         auto send = [&]<typename C>(C) {
                           const auto target = textOf<C>("/"), label = textOf<C>("intro");
                           // Kinds 0 and 4 share one block with target and 9; for kind 4 the 9
                           // does not appear in the expected call.
                           if (kind == 0 || kind == 4) {
                             TextValueBlock<C> b{target.c_str(), 9, E_UNEXPECTED};
                             SendMessageW(host, message, 0, reinterpret_cast<LPARAM>(&b));
                             *hr = b.hr;
                           } else if (kind == 1) {
                             TwoTextBlock<C> b{target.c_str(), label.c_str(), E_UNEXPECTED};
                             SendMessageW(host, message, 0, reinterpret_cast<LPARAM>(&b));
                             *hr = b.hr;
                           } else if (kind == 2) {
                             // With a null buffer only the length is asked for, and it must be at
                             // least 1 for the terminator.
                             TextTextOutBlock<C> b{target.c_str(), nullptr, 0, E_UNEXPECTED};
                             SendMessageW(host, message, 0, reinterpret_cast<LPARAM>(&b));
                             *hr = b.hr;
                             EXPECT_GE(b.length, 1);
                           } else {
                             TextInBlock<C> b{target.c_str(), E_UNEXPECTED};
                             SendMessageW(host, message, 0, reinterpret_cast<LPARAM>(&b));
                             *hr = b.hr;
                           }
                         };
                         wide ? send(wchar_t{}) : send(char{});
                       },
                       pair.call});
    }
  }
  // TSetProperty rows send target "/", index 4 and text "12".
  for (int wide = 0; wide < 2; ++wide) {
    cases.push_back({UINT(0x1521 + wide),
                     [wide](HWND host, HRESULT* hr) {
                       auto send = [&]<typename C>(C) {
                         const auto target = textOf<C>("/"), v = textOf<C>("12");
                         PropertyTextBlock<C> b{target.c_str(), 4, v.c_str(), E_UNEXPECTED};
                         SendMessageW(host, 0x1521 + wide, 0, reinterpret_cast<LPARAM>(&b));
                         *hr = b.hr;
                       };
                       wide ? send(wchar_t{}) : send(char{});
                     },
                     "TSetProperty(/,4,12)"});
  }
  value(0x152F, 0, "get_ReadyState()");
  value(0x1530, 0, "get_TotalFrames()");
  // A setter given 1 must reach the control as -1, as the put_Playing, put_Menu and put_DeviceFont
  // rows expect.
  value(0x1531, 1, "put_Playing(-1)");
  value(0x1532, 0, "get_Playing()");
  value(0x1533, 2, "put_Quality(2)");
  value(0x1534, 0, "get_Quality()");
  value(0x1535, 1, "put_ScaleMode(1)");
  value(0x1536, 0, "get_ScaleMode()");
  value(0x1537, 3, "put_AlignMode(3)");
  value(0x1538, 0, "get_AlignMode()");
  // The control's log prints 0x123456 in decimal, as 1193046.
  value(0x1539, 0x123456, "put_BackgroundColor(1193046)");
  value(0x153A, 0, "get_BackgroundColor()");
  value(0x153B, 0, "put_Loop(0)");
  value(0x153C, 0, "get_Loop()");
  // From here, text properties come in fours: the A and W setters at first and first + 1, then the
  // A and W getters at the next two numbers.
  textIn(0x153D, "Movie");
  textOut(0x153F, "get_Movie()");
  value(0x1541, 4, "put_FrameNum(4)");
  value(0x1542, 0, "get_FrameNum()");
  textIn(0x1543, "WMode");
  textOut(0x1545, "get_WMode()");
  textIn(0x1547, "SAlign");
  textOut(0x1549, "get_SAlign()");
  value(0x154B, 1, "put_Menu(-1)");
  value(0x154C, 0, "get_Menu()");
  textIn(0x154D, "Base");
  textOut(0x154F, "get_Base()");
  textIn(0x1551, "Scale");
  textOut(0x1553, "get_Scale()");
  value(0x1555, 1, "put_DeviceFont(-1)");
  value(0x1556, 0, "get_DeviceFont()");
  value(0x1557, 0, "put_EmbedMovie(0)");
  value(0x1558, 0, "get_EmbedMovie()");
  textIn(0x1559, "BGColor");
  textOut(0x155B, "get_BGColor()");
  textIn(0x155D, "Quality2");
  textOut(0x155F, "get_Quality2()");
  textIn(0x1561, "SWRemote");
  textOut(0x1563, "get_SWRemote()");
  textIn(0x1569, "FlashVars");
  textOut(0x156B, "get_FlashVars()");
  textIn(0x156D, "AllowScriptAccess");
  textOut(0x156F, "get_AllowScriptAccess()");
  textIn(0x1571, "MovieData");
  textOut(0x1573, "get_MovieData()");
  return cases;
}

TEST_F(HostTest, EveryControlMessageCallsItsMethod) {
  loadPlayer();
  ASSERT_NE(makeHost(), nullptr);
  auto test = playerTest();
  ASSERT_TRUE(test);
  for (const MessageCase& c : messageCases()) {
    test->ClearCallLog();
    HRESULT hr = E_UNEXPECTED;
    c.send(host_, &hr);  // each row presets hr to E_UNEXPECTED in its block
    // A row without a fixed result only needs hr to have been written.
    if (c.expectedHr == kAnyResult) {
      EXPECT_NE(hr, E_UNEXPECTED) << std::hex << c.message << ": hr not written";
    } else {
      EXPECT_EQ(hr, c.expectedHr) << std::hex << c.message;
    }
    // The host asks for the version first; FlashVersion itself then shows up twice.
    const bool versionMessage = c.message == 0x150E;
    const auto received = calls(test.get(), versionMessage);
    // Text getters log two calls, one for the length and one for the text; the version row logs
    // the host's query plus its own.
    ASSERT_EQ(received.size(), versionMessage ? 2u : c.sends) << std::hex << c.message;
    EXPECT_EQ(received.back(), c.expectedCall) << std::hex << c.message;
  }
}

TEST(HostMessages, EveryUsedNumberNamesOneOperation) {
  // Host operations: 0x1401..0x140F without 0x1407 and 0x140D; control operations 0x1500..0x1574.
  for (UINT message = 0x1400; message <= 0x1580; ++message) {
    const bool used =
        (message >= 0x1401 && message <= 0x140F && message != 0x1407 && message != 0x140D) ||
        (message >= 0x1500 && message <= 0x1574);
    // Exactly the used numbers between 0x1400 and 0x1580 have a name.
    EXPECT_EQ(MovieHost::messageName(message) != nullptr, used) << std::hex << message;
  }
  // A and W variants share one name, as 0x140E/0x140F and 0x150F/0x1510 show.
  const struct {
    UINT message;
    const char* name;
  } names[] = {
      {0x1401, "QueryInterface"},
      {0x140E, "SetReturnValue"},
      {0x140F, "SetReturnValue"},
      {0x1500, "SetZoomRect"},
      {0x150F, "LoadMovie"},
      {0x1510, "LoadMovie"},
      {0x152D, "TGetPropertyAsNumber"},
      {0x153A, "BackgroundColor get"},
      {0x1566, "FlashVars put (version-5 layout)"},
      {0x1574, "MovieData get"},
  };
  for (const auto& entry : names) {
    EXPECT_STREQ(MovieHost::messageName(entry.message), entry.name) << std::hex << entry.message;
  }
}

TEST_F(HostTest, VersionGatesAndTextLengthRules) {
  loadPlayer();
  ASSERT_NE(makeHost(), nullptr);
  auto test = playerTest();
  ASSERT_TRUE(test);

  // GetVariable: a NULL buffer gets the length plus one and nothing else.
  SetVariableForTest(host_, L"name", L"value");
  // Wide GetVariable (0x1520) with a null buffer reports the length of "value" plus the
  // terminator: 5 + 1 = 6.
  TextTextOutBlock<wchar_t> get{L"name", nullptr, 0, E_FAIL};
  SendMessageW(host_, 0x1520, 0, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(get.hr, S_OK);
  EXPECT_EQ(get.length, 6);

  // The version-5 FlashVars pair is never called on a version 9 control; the current one is.
  for (UINT message : {0x1565u, 0x1566u}) {
    // Both messages still return 1, but with hr preset to S_OK they must report E_FAIL, so the
    // host wrote the failure.
    TextInBlock<wchar_t> put{L"a=1", S_OK};
    EXPECT_EQ(SendMessageW(host_, message, 0, reinterpret_cast<LPARAM>(&put)), 1);
    EXPECT_EQ(put.hr, E_FAIL) << std::hex << message;
  }
  for (UINT message : {0x1567u, 0x1568u}) {
    // The getters fail in the same way and leave the preset length of -3.
    TextOutBlock<wchar_t> out{nullptr, -3, S_OK};
    SendMessageW(host_, message, 0, reinterpret_cast<LPARAM>(&out));
    EXPECT_EQ(out.hr, E_FAIL) << std::hex << message;
    EXPECT_EQ(out.length, -3);
  }
  // 0x156A, the W FlashVars setter in messageCases, succeeds.
  TextInBlock<wchar_t> flashVars{L"a=1", E_FAIL};
  SendMessageW(host_, 0x156A, 0, reinterpret_cast<LPARAM>(&flashVars));
  EXPECT_EQ(flashVars.hr, S_OK);

  // callFunction's buffer rules.
  BSTR answer = SysAllocString(L"<string>abcdef</string>");
  // The answer has 23 characters, so its length with the terminator is 24.
  test->SetCallFunctionAnswer(answer);
  SysFreeString(answer);
  int length = 0;
  // With no buffer, only the length is returned.
  EXPECT_EQ(callFunction(host_, L"<invoke name=\"f\"/>", nullptr, &length), S_OK);
  EXPECT_EQ(length, 24);
  wchar_t whole[64];
  // With a null length pointer, the whole answer is written, including the terminator.
  EXPECT_EQ(callFunction(host_, L"<invoke/>", whole, nullptr), S_OK);
  EXPECT_EQ(narrow(whole), "<string>abcdef</string>");
  wchar_t cut[16];
  // Filled with '#' so the test can see where writing stopped.
  std::fill(std::begin(cut), std::end(cut), L'#');
  length = 10;
  // A length of 10 copies exactly the first 10 characters, "<string>ab", leaves cut[10] as '#' and
  // reports 10.
  EXPECT_EQ(callFunction(host_, L"<invoke/>", cut, &length), S_OK);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(std::wstring(cut, 11), L"<string>ab#");  // cut: exactly 10, no terminator
  length = 64;
  // A large enough length receives the full 24, with the terminator at index 23.
  EXPECT_EQ(callFunction(host_, L"<invoke/>", whole, &length), S_OK);
  EXPECT_EQ(length, 24);
  EXPECT_EQ(whole[23], L'\0');

  // A control reporting version 7 has no CallFunction or SetReturnValue.
  test->SetReportedVersion(7 << 16);
  struct {
    BSTR request;
    BSTR response;
    HRESULT hr;
  } call{nullptr, nullptr, S_OK};
  // 7 << 16 put 7 in the high 16 bits of the reported version. With hr preset to S_OK, the message
  // returns 0 and writes E_NOTIMPL, and SetReturnValue fails in the same way.
  EXPECT_EQ(SendMessageW(host_, MHM_CALL_FUNCTION, 0, reinterpret_cast<LPARAM>(&call)), 0);
  EXPECT_EQ(call.hr, E_NOTIMPL);
  EXPECT_EQ(setReturnValue(host_, L"x"), E_NOTIMPL);
}

TEST_F(HostTest, MovieFromMemoryReachesThePlayerThroughTheInterceptedMoniker) {
  loadPlayer();
  ASSERT_NE(makeHost(), nullptr);
  auto test = playerTest();
  ASSERT_TRUE(test);
  const std::vector<uint8_t> movie = smallMovie();
  // The 30 bytes of smallMovie.
  PutMovieFromMemoryBlock block{movie.data(), static_cast<uint32_t>(movie.size())};
  EXPECT_EQ(SendMessageW(host_, MHM_PUT_MOVIE_FROM_MEMORY, 0, reinterpret_cast<LPARAM>(&block)), 1);
  // The load finishes asynchronously, so the test pumps and polls up to 50 times, 20 ms apart
  // (about one second), and stops early on done or failed.
  for (int i = 0; i < 50; ++i) {
    pumpMessages();
    player::PlayerMovieInfo info{};
    test->GetMovieInfo(&info);
    if (info.loadState == player::kFetchDone || info.loadState == player::kFetchFailed) break;
    Sleep(20);
  }
  player::PlayerMovieInfo info{};
  ASSERT_EQ(test->GetMovieInfo(&info), S_OK);
  EXPECT_EQ(info.loadState, player::kFetchDone);
  EXPECT_EQ(info.swfVersion, 9);
  // The 0x336699 background comes from the movie's background tag, and bytesLoaded must equal the
  // 30 bytes handed over.
  EXPECT_EQ(info.backgroundColor, 0x336699);
  EXPECT_EQ(info.bytesLoaded, static_cast<long>(movie.size()));
}

TEST_F(HostTest, ResourcesBesideAnInMemoryMovieAreAskedOfTheParent) {
  loadPlayer();
  ASSERT_NE(makeHost(), nullptr);
  auto test = playerTest();
  ASSERT_TRUE(test);
  const std::vector<uint8_t> movie = smallMovie();
  PutMovieFromMemoryBlock block{movie.data(), static_cast<uint32_t>(movie.size())};
  ASSERT_EQ(SendMessageW(host_, MHM_PUT_MOVIE_FROM_MEMORY, 0, reinterpret_cast<LPARAM>(&block)), 1);
  pumpMessages();

  events_.entries.clear();
  // Makes parentProcedure answer the extended A request with "payload".
  events_.resourceAnswerCode = MHN_LOAD_EXTERNAL_RESOURCE_EX_A;
  events_.resourceBytes = "payload";
  BSTR url = SysAllocString(L"data/no_such_file_here.txt");
  EXPECT_EQ(test->FetchResource(url), S_OK);
  SysFreeString(url);
  long state = player::kFetchLoading;
  BSTR bytes = nullptr;
  // Polls up to 100 times, 10 ms apart, freeing the previous BSTR each round so only the last one
  // is kept.
  for (int i = 0; i < 100 && state == player::kFetchLoading; ++i) {
    pumpMessages();
    SysFreeString(bytes);
    bytes = nullptr;
    test->GetFetchedResource(&state, &bytes);
    if (state == player::kFetchLoading) Sleep(10);
  }
  EXPECT_EQ(state, player::kFetchDone);
  ASSERT_NE(bytes, nullptr);
  // The BSTR carries raw bytes, so its byte length, 7 here, is used instead of a character count.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), SysStringByteLen(bytes)), "payload");
  SysFreeString(bytes);
  // A, then A extended (answered there), then the W pair, whose handled field starts TRUE.
  const std::vector<std::string> expected = {
      "parent:13FD[data/no_such_file_here.txt]", "parent:13F9[data/no_such_file_here.txt|0]",
      "parent:13FC[data/no_such_file_here.txt]", "parent:13F8[data/no_such_file_here.txt|1]"};
  // Each entry is logged before the handler runs, so the answered extended A entry still shows
  // handled as 0.
  EXPECT_EQ(events_.entries, expected);
}

}  // namespace
}  // namespace nxr
