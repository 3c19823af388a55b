// The forms' Windows tests' fixture: the player control loaded from its bytes beside the test
// program, a context per test, a work folder, forms made from records, and the player's call log
// read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/win.h"
#include "bridge/event_texts.h"
#include "forms/form_window.h"
#include "forms/testing/test_form_context.h"
#include "interfaces/host_messages.h"
#include "interfaces/player_test_interface.h"
#include "moviehost/control_loader.h"
#include "support/files.h"
#include "support/folders.h"

namespace nxr {

namespace testing {
// One counter for the whole test program, so that no two tests' work folders share a name.
inline int nextFormTestFolderSerial() {
  // A function-local static, so every test in the program draws from the same sequence 1, 2, 3 and
  // so on.
  static int serial = 0;
  return ++serial;
}
}  // namespace testing

namespace {

using player::IPlayerTest;

// The running program's folder with its trailing backslash. A path with no backslash gives an
// empty string, since npos + 1 wraps to 0.
std::u16string programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string folder = fromWide(path, length);
  return folder.substr(0, folder.rfind(u'\\') + 1);
}

std::vector<uint8_t> programFile(const char16_t* name) {
  // A file that cannot be read gives an empty vector, which callers check with ASSERT or pass on.
  return readWholeFile(programFolder() + name).value_or(std::vector<uint8_t>());
}

std::string narrow(const std::u16string& text) {
  std::string result;
  // Only used for gtest messages: each UTF-16 unit above 127 becomes one '?', so a surrogate pair
  // becomes two.
  for (char16_t c : text) result += c < 128 ? static_cast<char>(c) : '?';
  return result;
}

// Dispatches only what is already queued on this thread and never waits.
void pumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

class FormWindowTest;
struct FormWindowTestAccess {
  static std::vector<std::u16string> calls(HWND host, std::vector<std::u16string> prefixes);
};

class FormWindowTest : public ::testing::Test {
 protected:
  // ASSERT_* return from this function on failure, so a missing player leaves loader null and the
  // window class unregistered.
  static void SetUpTestSuite() {
    // The image lives in a function-local static, so its bytes stay valid for the rest of the
    // program.
    static const std::vector<uint8_t> image = programFile(u"nxrplayer.dll");
    ASSERT_FALSE(image.empty()) << "nxrplayer.dll beside the test program";
    loader = createLoader(image.data(), image.size());
    ASSERT_NE(loader, nullptr);
    registerFormWindowClass(GetModuleHandleW(nullptr));
  }
  static void TearDownTestSuite() {
    destroyLoader(loader);
    // loader is reset so that a later suite starts from its own setup.
    loader = nullptr;
  }

  void SetUp() override {
    context_ = std::make_unique<testing::TestFormContext>(loader);
    context_->bridgeBytes = programFile(u"bridge_standin.swf");
    ASSERT_FALSE(context_->bridgeBytes->empty());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Process 4120's third test uses <temp>nxrformtest4120_3; GetTempPathW's result already ends
    // in a backslash.
    workFolder_ = fromWide(temp) + u"nxrformtest" + toDecimal(GetCurrentProcessId()) + u"_" +
                  toDecimal(testing::nextFormTestFolderSerial());
    // CreateDirectoryW fails on a folder that already exists, and the ASSERT then ends the test.
    ASSERT_TRUE(CreateDirectoryW(asWcstr(workFolder_), nullptr));
  }
  void TearDown() override {
    // Forms are destroyed before the queue is pumped, so their destruction messages are handled
    // before the work folder is deleted.
    for (FormWindow* form : forms_) form->destroy();
    forms_.clear();
    pumpMessages();
    deleteFolderTree(workFolder_);
  }

  FormRecord record(const char16_t* formName, const char16_t* movieFile = u"form_v8.swf") {
    FormRecord r;
    r.name = formName;
    r.caption = std::u16string(u"Form ") + formName;
    r.noCaption = false;
    r.showMinButton = r.showMaxButton = r.showSystemMenu = true;
    r.x = 40;
    r.y = 40;
    r.width = 320;
    r.height = 240;
    r.altF4Closes = true;
    r.scaleMovie = true;
    // A movie file missing beside the program gives an empty movie.
    r.setMovie(programFile(movieFile));
    return r;
  }

  // A form with the next index, entered in the registry; null when its windows failed.
  FormWindow* create(const FormRecord& r, bool expectSuccess = true) {
    // The index is the form's position in forms_, and form 0's frame owns every later form.
    const int32_t index = static_cast<int32_t>(forms_.size());
    HWND owner = forms_.empty() ? nullptr : forms_[0]->frame();
    auto* form = new FormWindow(*context_, index, owner, GetModuleHandleW(nullptr));
    // The form is kept and registered before createFormWindow runs, so even a form whose windows
    // failed is destroyed in TearDown.
    forms_.push_back(form);
    context_->registry.registerForm(index, form);
    const bool made = form->createFormWindow(GetModuleHandleW(nullptr), r, workFolder_);
    EXPECT_EQ(made, expectSuccess) << narrow(r.name);
    pumpMessages();
    return made ? form : nullptr;
  }

  static ComPtr<IPlayerTest> playerOf(HWND host) {
    struct {
      IID iid;
      void* object;
      HRESULT hr;
    } block{player::kIidPlayerTest, nullptr, E_FAIL};
    SendMessageW(host, MHM_QUERY_INTERFACE, 0, reinterpret_cast<LPARAM>(&block));
    return ComPtr<IPlayerTest>::attach(static_cast<IPlayerTest*>(block.object));
  }

  // The player's calls since the last clear that start with one of the prefixes.
  static std::vector<std::u16string> playerCalls(HWND host, std::vector<std::u16string> prefixes) {
    std::vector<std::u16string> calls;
    ComPtr<IPlayerTest> test = playerOf(host);
    if (!test) return calls;
    long count = 0;
    test->GetCallCount(&count);
    for (long i = 0; i < count; ++i) {
      BSTR text = nullptr;
      test->GetCall(i, &text);
      std::u16string call = text ? fromWide(text, SysStringLen(text)) : u"";
      SysFreeString(text);
      // Calls stay in log order, and each is kept at most once, at the first prefix it matches.
      for (const auto& prefix : prefixes) {
        if (call.starts_with(prefix)) {
          calls.push_back(call);
          break;
        }
      }
    }
    return calls;
  }
  // Runs messages until the movie of the host has loaded (or two seconds have passed).
  static void waitForMovie(HWND host) {
    ComPtr<IPlayerTest> test = playerOf(host);
    // Waits at most 200 rounds of 10 ms. Reaching readyState 4 ends the wait early, and a host
    // without a player skips the loop.
    for (int i = 0; test && i < 200; ++i) {
      player::PlayerMovieInfo info{};
      test->GetMovieInfo(&info);
      if (info.readyState == 4) break;
      pumpMessages();
      Sleep(10);
    }
    pumpMessages();
  }
  static void clearCalls(HWND host) {
    if (ComPtr<IPlayerTest> test = playerOf(host)) test->ClearCallLog();
  }
  // What reached an ActionScript 2 movie through "nxr.__callFunction".
  static std::vector<std::u16string> movieVariables(HWND host) {
    std::vector<std::u16string> values;
    const std::u16string prefix = u"SetVariable(nxr.__callFunction,";
    for (const auto& call : playerCalls(host, {prefix})) {
      // Strips the prefix and the last character: SetVariable(nxr.__callFunction,abc) gives abc.
      values.push_back(call.substr(prefix.size(), call.size() - prefix.size() - 1));
    }
    return values;
  }
  // The two variable values of an event.
  static std::vector<std::u16string> variablesOf(const FormEvent& event) {
    // The legacy value comes first, then the dispatched one.
    return {callVariableValue(event.legacy.function, joinedCallArguments(event.legacy.argumentText,
                                                                         event.legacy.delimiter)),
            callVariableValue(
                event.dispatched.function,
                joinedCallArguments(event.dispatched.argumentText, event.dispatched.delimiter))};
  }
  // Values are flattened in event order, so two events give four values.
  static std::vector<std::u16string> variablesOf(std::initializer_list<FormEvent> events) {
    std::vector<std::u16string> all;
    for (const FormEvent& event : events) {
      for (auto& value : variablesOf(event)) all.push_back(std::move(value));
    }
    return all;
  }
  static FormSize sizesOf(HWND frame) {
    RECT client{}, outer{};
    GetClientRect(frame, &client);
    GetWindowRect(frame, &outer);
    // The client rectangle's right and bottom are the client size, since its origin is 0, 0; the
    // outer size comes from the window rectangle.
    return FormSize{client.right, client.bottom, outer.right - outer.left,
                    outer.bottom - outer.top};
  }

  friend struct FormWindowTestAccess;
  // Shared by every test of the suite and made in SetUpTestSuite.
  static inline ControlLoader* loader = nullptr;
  // Declared before context_, so COM is initialized before the context is made and uninitialized
  // only after the context is destroyed.
  ScopedComInitializer com_;
  std::unique_ptr<testing::TestFormContext> context_;
  std::u16string workFolder_;
  // Raw pointers in creation order; each form's index is its position here.
  std::vector<FormWindow*> forms_;
};

}  // namespace
}  // namespace nxr
