#include "base/win.h"

#include <gtest/gtest.h>

namespace nxr {
namespace {

TEST(WideView, PassesRuntimeTextsToWindows) {
  const std::u16string text = u"h\u00E9llo";
  EXPECT_EQ(lstrlenW(asWcstr(text)), 5);
  EXPECT_EQ(fromWide(L"abc"), u"abc");
}

TEST(ScopedHandle, ClosesOnce) {
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  {
    ScopedHandle owner(raw);
    ScopedHandle moved(std::move(owner));
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(moved.get(), raw);
  }
  // The handle was closed by its single owner: a second close must fail.
  EXPECT_FALSE(CloseHandle(raw));
}

TEST(ScopedSelectObject, PutsThePreviousSelectionBack) {
  ScopedCreateDc dc(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  ScopedBitmap bitmap(CreateCompatibleBitmap(dc.get(), 4, 4));
  ASSERT_TRUE(bitmap);
  const HGDIOBJ before = GetCurrentObject(dc.get(), OBJ_BITMAP);
  {
    ScopedSelectObject selection(dc.get(), bitmap.get());
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), bitmap.get());
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), before);
}

TEST(ScopedRegKey, ClosesTheKeyOnce) {
  HKEY raw = nullptr;
  {
    ScopedRegKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.receive()),
              ERROR_SUCCESS);
    raw = key.get();
    EXPECT_NE(raw, nullptr);
  }
  EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE);
}

TEST(LastErrorResult, KeepsTheCauseOfTheFailedCall) {
  const struct {
    DWORD error;
    HRESULT expected;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {ERROR_ACCESS_DENIED, E_ACCESSDENIED},
      {ERROR_SUCCESS, E_FAIL},  // a failure that set no error is still a failure
  };
  for (const auto& c : cases) {
    SetLastError(c.error);
    EXPECT_EQ(lastErrorResult(), c.expected) << c.error;
  }
  EXPECT_EQ(logFailure(u"a test", E_OUTOFMEMORY), E_OUTOFMEMORY);
}

}  // namespace
}  // namespace nxr
