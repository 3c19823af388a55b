// The road of a script call that makes a form: a request from the main form's movie reaches the
// bridge through the control, the Application module's "createForm" makes a real window, and the
// form declarations then name it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/testing/recording_diagnostics.h"
#include "driver.h"
#include "forms/form_list.h"
#include "forms/form_window.h"
#include "forms/testing/test_form_context.h"
#include "modules/application_module.h"
#include "moviehost/control_loader.h"
#include "moviehost/host_messages.h"
#include "player/player_test_interface.h"
#include "support/files.h"
#include "support/resources.h"
#include "support/win.h"

namespace nxr::e2e {
namespace {

// The Application module's view of an application whose forms are a form list.
class ListServices : public ApplicationServices {
 public:
  // Every form this service creates gets the work folder given here, which the test sets to the
  // temporary folder it also uses for the project forms.
  ListServices(FormList& list, std::u16string workFolder)
      : list_(list), workFolder_(std::move(workFolder)) {}
  // Only the form calls reach the list: mainForm, nextFormIndex and createForm forward to it,
  // while the members below do nothing or return fixed values.
  FormInterface* mainForm() override { return list_.mainForm(); }
  int32_t nextFormIndex() const override { return list_.nextFormIndex(); }
  bool createForm(const std::u16string& name, const std::u16string& moviePath, int32_t x, int32_t y,
                  int32_t width, int32_t height, const std::u16string& styleName) override {
    return list_.createForm(name, moviePath, x, y, width, height, styleName, workFolder_);
  }
  void setExitCodeAndClose(int32_t) override {}
  void closeMainForm() override {}
  void setMainTopmost(bool) override {}
  bool speak(const std::u16string&) override { return false; }
  // Both variable lookups answer nxr_notfound for every name.
  std::u16string getGlobalVar(const std::u16string&) const override { return u"nxr_notfound"; }
  std::u16string getSecureVar(const std::u16string&) const override { return u"nxr_notfound"; }
  void minimize(int32_t) override {}
  void restore() override {}
  void setMinimizeToTray(bool) override {}
  const std::u16string& title() const override { return title_; }
  // title and setTitle share title_, so a title set through the module is read back unchanged.
  void setTitle(const std::u16string& title) override { title_ = title; }
  std::u16string commandLine() const override { return {}; }
  const std::u16string& executablePath() const override { return title_; }

 private:
  FormList& list_;
  std::u16string workFolder_;
  std::u16string title_ = u"Integration";
};

TEST(FormsIntegration, CreateFormFromAMovieMakesAWindowTheDeclarationsName) {
  // COM stays initialized for the whole test, because the player test interface below is obtained
  // and released as a COM object.
  ScopedComInitializer com;
  const std::optional<ResourceBytes> control = loadBinResource(135);
  ASSERT_TRUE(control) << "the test program carries the control";
  // The loader outlives the inner block, so every form and context that uses it is destroyed
  // before destroyLoader runs.
  ControlLoader* loader = createLoader(control->data, control->size);
  ASSERT_NE(loader, nullptr);
  // The class must be registered before createProjectForms makes the first form window.
  registerFormWindowClass(GetModuleHandleW(nullptr));
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  {
    testing::TestFormContext context(loader);
    FormList list(context);
    const std::u16string movie =
        fromWide((appsFolder() + L"\\..\\projects\\main_form.swf").c_str());
    ProjectData project;
    project.taskbarButtons = true;
    FormRecord main;
    main.name = u"main";
    main.caption = u"Integration Main";
    main.width = 320;
    main.height = 240;
    main.noCaption = false;
    // If the movie file cannot be read, the main form gets an empty movie instead of the test
    // stopping here.
    main.setMovie(readWholeFile(movie).value_or(std::vector<uint8_t>()));
    project.forms = {main};
    ASSERT_TRUE(list.createProjectForms(project, fromWide(temp)));
    ListServices services(list, fromWide(temp));
    std::unique_ptr<ApplicationModule> module =
        registerApplicationModule(services, context.registry);
    ASSERT_TRUE(module);

    // The movie's request arrives through the control as FlashCall.
    auto* form = static_cast<FormWindow*>(list.mainForm());
    // The host window is asked to fill this block; because object starts null and hr starts at
    // E_FAIL, a host that does not answer leaves test empty and the assertion below stops the
    // test.
    struct {
      IID iid;
      void* object;
      HRESULT hr;
    } block{player::kIidPlayerTest, nullptr, E_FAIL};
    SendMessageW(form->host(), MHM_QUERY_INTERFACE, 0, reinterpret_cast<LPARAM>(&block));
    ComPtr<player::IPlayerTest> test =
        ComPtr<player::IPlayerTest>::attach(static_cast<player::IPlayerTest*>(block.object));
    ASSERT_TRUE(test);
    // The second argument is entity-escaped text holding the quoted values palette, tool, the
    // movie path and 30, 40, 200, 100; the first argument is passed as it stands.
    const std::u16string request =
        u"<invoke name=\"nxr.Application.createForm\" returntype=\"xml\"><arguments>"
        u"<string>000000</string><string>&lt;{brix}&gt;&quot;palette&quot;,&quot;tool&quot;,"
        u"&quot;" +
        movie +
        u"&quot;,&quot;30&quot;,&quot;40&quot;,&quot;200&quot;,"
        u"&quot;100&quot;</string></arguments></invoke>";
    BSTR requestText = SysAllocString(asWcstr(request));
    BSTR reply = nullptr;
    ASSERT_EQ(test->RaiseFlashCall(requestText, &reply), S_OK);
    const std::u16string replyText = fromWide(reply, SysStringLen(reply));
    SysFreeString(requestText);
    SysFreeString(reply);
    // The reply must contain true, which is the result the createForm call reported back through
    // the control.
    EXPECT_NE(replyText.find(u"true"), std::u16string::npos)
        << std::string(replyText.begin(), replyText.end());

    // The new form is appended after the main form, so it sits at index 1.
    ASSERT_EQ(list.forms().size(), 2u);
    HWND palette = static_cast<HWND>(list.forms()[1]->getWindow());
    ASSERT_TRUE(IsWindow(palette));
    wchar_t className[64] = {};
    GetClassNameW(palette, className, 64);
    EXPECT_STREQ(className, L"NXRBRIX3WINDOW");
    // The tool-window style and the main frame as owner are checked on the real window, not on the
    // form object.
    EXPECT_TRUE(GetWindowLongW(palette, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindow(palette, GW_OWNER), form->frame());
    // The declarations produced for form index 0 must now mention the new form's name.
    const std::u16string declarations = context.registry.formDeclarations(0);
    EXPECT_NE(declarations.find(u"palette"), std::u16string::npos);
    module->releaseMethods();
    list.destroyAll();
  }
  destroyLoader(loader);
}

}  // namespace
}  // namespace nxr::e2e
