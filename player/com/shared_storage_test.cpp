// The control's storage of shared objects on a real file system: files land under the
// application data folder, and neither a leftover temporary file nor a failed write costs the
// file that was there.
#include "shared_storage.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/win.h"

namespace nxr::player {
namespace {

std::u16string wide(const wchar_t* s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s));
}

bool exists(const std::u16string& path) {
  return GetFileAttributesW(asWcstr(path)) != INVALID_FILE_ATTRIBUTES;
}

class SharedStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    root = wide(temp) + u"nxr-storage-" + avm1::fromUtf8(std::to_string(GetCurrentProcessId()));
  }
  void TearDown() override {
    // The files the tests made, then their folders, deepest first.
    for (const auto& f : {u"\\localhost\\game.sol", u"\\localhost\\game.sol.tmp"})
      DeleteFileW(asWcstr(root + f));
    RemoveDirectoryW(asWcstr(root + u"\\localhost\\game.sol.tmp"));
    RemoveDirectoryW(asWcstr(root + u"\\localhost"));
    RemoveDirectoryW(asWcstr(root));
  }
  std::u16string root;
};

TEST_F(SharedStorageTest, TheDefaultFolderIsUnderTheUsersApplicationData) {
  const std::u16string folder = SharedStorage::defaultRoot();
  wchar_t appData[MAX_PATH];
  ASSERT_EQ(GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH) > 0, true);
  EXPECT_EQ(folder, wide(appData) + u"\\nxr\\#SharedObjects");
  EXPECT_EQ(SharedStorage(folder).fileOf(u"localhost/C:/games/g.swf/hi"),
            folder + u"\\localhost\\C_\\games\\g.swf\\hi.sol");
  EXPECT_EQ(SharedStorage(folder).fileOf(u"localhost/../../x"), u"");
}

TEST_F(SharedStorageTest, WritesReplaceTheFileWholeAndFailuresKeepTheOldOne) {
  SharedStorage storage(root);
  const std::vector<uint8_t> first = {1, 2, 3}, second = {4, 5, 6, 7};
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(storage.read(u"localhost/game", bytes));
  ASSERT_TRUE(storage.write(u"localhost/game", first));
  EXPECT_TRUE(exists(root + u"\\localhost\\game.sol"));
  EXPECT_FALSE(exists(root + u"\\localhost\\game.sol.tmp"));
  ASSERT_TRUE(storage.read(u"localhost/game", bytes));
  EXPECT_EQ(bytes, first);

  // A temporary file a crash left behind is neither read nor in the way.
  {
    ScopedFileHandle leftover(CreateFileW(asWcstr(root + u"\\localhost\\game.sol.tmp"),
                                          GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(bool(leftover));
    DWORD done;
    WriteFile(leftover.get(), "junk", 4, &done, nullptr);
  }
  ASSERT_TRUE(storage.read(u"localhost/game", bytes));
  EXPECT_EQ(bytes, first);
  ASSERT_TRUE(storage.write(u"localhost/game", second));
  ASSERT_TRUE(storage.read(u"localhost/game", bytes));
  EXPECT_EQ(bytes, second);

  // The temporary file cannot be made (a folder holds its name): the write fails, the old
  // file stays.
  ASSERT_TRUE(CreateDirectoryW(asWcstr(root + u"\\localhost\\game.sol.tmp"), nullptr));
  EXPECT_FALSE(storage.write(u"localhost/game", first));
  ASSERT_TRUE(storage.read(u"localhost/game", bytes));
  EXPECT_EQ(bytes, second);

  storage.remove(u"localhost/game");
  EXPECT_FALSE(storage.read(u"localhost/game", bytes));
}

}  // namespace
}  // namespace nxr::player
