/*
 * Tests the library module's five methods through their registered entries over a project of five
 * embedded files, checking both the returned strings and what lands on disk. The fixture gives
 * each test a folder named after the process id and restores the working directory afterwards,
 * since some tests change it. call() looks a method up by name and invokes it on a recording form.
 * Table-driven cases cover missing arguments, unknown names, empty files, zero bytes and
 * unwritable targets, and a separate test checks registration and the refusal of a second module
 * under the same name.
 */
#include "modules/library_module.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/win.h"
#include "bridge/testing/recording_form.h"
#include "format/payload/payload_writer.h"
#include "format/payload/project_data.h"
#include "support/files.h"
#include "support/folders.h"

namespace nxr {
namespace {

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Returns nullopt when the file cannot be read, which the tests use to assert that a file was not
// written.
std::optional<std::string> fileText(const std::u16string& path) {
  auto bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// A project with a few embedded files, the module over it and a fresh folder for its output.
class LibraryModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_.files[u"a.txt"] = makeBlob(bytesOf("first file"));
    project_.files[u"empty.bin"] = makeBlob({});
    // zero.bin has a zero byte mid-content to show that disk writes keep it while extractToVar
    // stops there.
    project_.files[u"zero.bin"] = makeBlob({0x61, 0x62, 0x00, 0x63});
    // The quotes and the byte above 127 check that the text result is neither escaped nor
    // re-encoded.
    project_.files[u"quote.txt"] = makeBlob(bytesOf("say \"hi\" \xE9"));
    // Writing this entry needs a "sub" folder, which tests create or deliberately leave out.
    project_.files[u"sub\\inner.txt"] = makeBlob(bytesOf("inner"));
    module_.registerMethods();

    folder_ = tempFolder() + u"nxr_library_test_" + toDecimal(GetCurrentProcessId());
    // Clears anything left under the same name before the folder is created, so CreateDirectoryW
    // can succeed.
    deleteFolderTree(folder_);
    ASSERT_TRUE(CreateDirectoryW(asWcstr(folder_), nullptr));
    // The directory is saved so that TearDown can restore it after tests that call
    // SetCurrentDirectoryW.
    wchar_t previous[2048];
    GetCurrentDirectoryW(2048, previous);
    previousDirectory_ = fromWide(previous);
  }
  void TearDown() override {
    SetCurrentDirectoryW(asWcstr(previousDirectory_));
    deleteFolderTree(folder_);
    module_.releaseMethods();
  }

  std::u16string call(const std::u16string& method, const std::vector<std::u16string>& args) {
    sdk::ModuleMethod* found = findMethod(module_, method);
    EXPECT_NE(found, nullptr) << "no method " << utf16ToUtf8(method);
    // "<missing>" never equals an expected result, so a missing method also fails the comparison
    // that follows.
    return found ? invokeMethod(*found, &form_, args) : u"<missing>";
  }
  std::u16string path(const std::u16string& name) const { return folder_ + u"\\" + name; }
  void makeFolder(const std::u16string& name) {
    ASSERT_TRUE(CreateDirectoryW(asWcstr(path(name)), nullptr));
  }
  void expectAllWrittenIn(const std::u16string& folder) {
    EXPECT_EQ(fileText(folder + u"\\a.txt"), "first file");
    EXPECT_EQ(fileText(folder + u"\\empty.bin"), "");
    // The explicit length 4 keeps the zero byte, which a plain literal would cut off.
    EXPECT_EQ(fileText(folder + u"\\zero.bin"), std::string("ab\0c", 4));
    EXPECT_EQ(fileText(folder + u"\\quote.txt"), "say \"hi\" \xE9");
    EXPECT_EQ(fileText(folder + u"\\sub\\inner.txt"), "inner");
  }

  ProjectData project_;
  LibraryModule module_{project_};
  testing::RecordingForm form_;
  std::u16string folder_;
  std::u16string previousDirectory_;
};

TEST_F(LibraryModuleTest, ReadsFilesAsQuotedText) {
  struct Case {
    std::vector<std::u16string> args;
    std::u16string result;
  };
  // Each case lists the arguments and the exact returned string; the last case, with no arguments
  // at all, expects "" without quotes.
  const Case cases[] = {
      {{u"a.txt"}, u"\"first file\""},
      {{u"zero.bin"}, u"\"ab\""},                  // stops at the first zero byte
      {{u"quote.txt"}, u"\"say \"hi\" \u00E9\""},  // no escaping; bytes keep their values
      {{u"empty.bin"}, u"\"\""},
      {{u"missing.txt"}, u"\"\""},
      {{u"A.TXT"}, u"\"\""},  // names compare exactly
      {{}, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(u"extractToVar", c.args), c.result)
        << (c.args.empty() ? "no argument" : utf16ToUtf8(c.args[0]));
  }
}

TEST_F(LibraryModuleTest, ExtractsAllToAFolderWithOrWithoutTrailingBackslash) {
  // Each target gets its own "sub" folder so that "sub\inner.txt" can be written there.
  for (const std::u16string sub : {u"plain", u"slash"}) {
    makeFolder(sub);
    makeFolder(sub + u"\\sub");
  }
  EXPECT_EQ(call(u"extractAllToDir", {path(u"plain")}), u"");
  // A target that already ends in a backslash checks that joinPath does not double it.
  EXPECT_EQ(call(u"extractAllToDir", {path(u"slash") + u"\\"}), u"");
  expectAllWrittenIn(path(u"plain"));
  expectAllWrittenIn(path(u"slash"));
}

TEST_F(LibraryModuleTest, ExtractingAllGoesOnPastAFileThatCannotBeWritten) {
  // No "sub" folder: that one file fails, the ones after it are still written.
  EXPECT_EQ(call(u"extractAllToDir", {folder_}), u"");
  EXPECT_EQ(fileText(path(u"a.txt")), "first file");
  EXPECT_EQ(fileText(path(u"quote.txt")), "say \"hi\" \xE9");
  // The file under the missing subfolder is absent, while the others in the same run were written.
  EXPECT_FALSE(fileText(path(u"sub\\inner.txt")));
}

TEST_F(LibraryModuleTest, ExtractsAllToTheWorkingDirectoryOfTheMoment) {
  makeFolder(u"later");
  makeFolder(u"later\\sub");
  ASSERT_TRUE(SetCurrentDirectoryW(asWcstr(path(u"later"))));
  EXPECT_EQ(call(u"extractAllToExecPath", {}), u"");
  expectAllWrittenIn(path(u"later"));
  // No a.txt in the base folder shows that the directory current at call time was used.
  EXPECT_FALSE(fileText(path(u"a.txt")));
}

TEST_F(LibraryModuleTest, ExtractsOneFile) {
  // extractToExecPath cases resolve their targets against this directory.
  ASSERT_TRUE(SetCurrentDirectoryW(asWcstr(folder_)));
  struct Case {
    const char* what;
    std::u16string method;
    std::vector<std::u16string> args;
    std::u16string probe;
    std::optional<std::string> content;
  };
  // "<dir>" is replaced by the test folder, probe is relative to it, and nullopt means the probed
  // file must not exist. The "without a target name" case probes a.txt to show that the embedded
  // name is not used as a fallback.
  const Case cases[] = {
      {"to a path", u"extractToFile", {u"a.txt", u"<dir>\\out.txt"}, u"out.txt", "first file"},
      {"an empty file", u"extractToFile", {u"empty.bin", u"<dir>\\empty.out"}, u"empty.out", ""},
      {"into a missing folder",
       u"extractToFile",
       {u"a.txt", u"<dir>\\none\\out.txt"},
       u"none\\out.txt",
       std::nullopt},
      {"an unknown name",
       u"extractToFile",
       {u"missing", u"<dir>\\missing.out"},
       u"missing.out",
       std::nullopt},
      {"to the working directory",
       u"extractToExecPath",
       {u"zero.bin", u"copy.bin"},
       u"copy.bin",
       std::string("ab\0c", 4)},
      {"without a target name", u"extractToExecPath", {u"a.txt", u""}, u"a.txt", std::nullopt},
      {"without a file name",
       u"extractToExecPath",
       {u"", u"blank.out"},
       u"blank.out",
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> args = c.args;
    for (auto& arg : args) {
      // substr(5) drops exactly the five characters of "<dir>" and keeps the backslash, so
      // "<dir>\out.txt" becomes folder_ + "\out.txt".
      if (arg.starts_with(u"<dir>")) arg = folder_ + arg.substr(5);
    }
    EXPECT_EQ(call(c.method, args), u"") << c.what;
    EXPECT_EQ(fileText(path(c.probe)), c.content) << c.what;
  }
}

TEST_F(LibraryModuleTest, OverwritesAnExistingFile) {
  // 25 is the length of the old text; because it is longer than "first file", leftover bytes would
  // show if the write did not truncate.
  ASSERT_TRUE(writeWholeFile(path(u"old.txt"), bytesOf("a much longer old content").data(), 25));
  call(u"extractToFile", {u"a.txt", path(u"old.txt")});
  EXPECT_EQ(fileText(path(u"old.txt")), "first file");
}

TEST(LibraryModuleRegistration, EntersTheModuleUnlessTheNameIsTaken) {
  ProjectData project;
  ModuleRegistry registry;
  auto module = registerLibraryModule(registry, project);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(registry.findModule(u"nxr.Application.Library"), module.get());
  EXPECT_EQ(module->methodCount(), 5u);
  for (const char16_t* name : {u"extractAllToDir", u"extractAllToExecPath", u"extractToExecPath",
                               u"extractToFile", u"extractToVar"}) {
    EXPECT_NE(findMethod(*module, name), nullptr) << utf16ToUtf8(name);
  }
  // A second registration under the taken name returns null and leaves the first module entered.
  EXPECT_EQ(registerLibraryModule(registry, project), nullptr);
  EXPECT_EQ(registry.findModule(u"nxr.Application.Library"), module.get());
  // This test has no fixture, so the methods are released here.
  module->releaseMethods();
}

}  // namespace
}  // namespace nxr
