/*
 * Tests the Windows helpers against real system calls. A second close of a handle or key that its
 * owner already closed must fail, which shows the owner closed it exactly once. Other tests cover
 * error mapping, BSTR ownership and restoring a DC's previous brush.
 */
#include "base/win.h"

#include <gtest/gtest.h>

namespace nxr {
namespace {

TEST(WideView, PassesRuntimeTextsToWindows) {
  const std::u16string text = u"h\u00E9llo";
  // é is one UTF-16 unit, so the text is five characters long.
  EXPECT_EQ(lstrlenW(asWcstr(text)), 5);
  EXPECT_EQ(fromWide(L"abc"), u"abc");
}

TEST(ScopedHandle, ClosesOnce) {
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  {
    ScopedHandle owner(raw);
    // The move leaves the source empty, so only moved closes the event.
    ScopedHandle moved(std::move(owner));
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(moved.get(), raw);
  }
  // The handle was closed by its single owner: a second close must fail.
  EXPECT_FALSE(CloseHandle(raw));
}

TEST(ScopedRegKey, ClosesTheKeyOnce) {
  HKEY raw = nullptr;
  {
    ScopedRegKey key;
    // receive() hands the empty owner's handle slot to the call as its out-parameter.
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

TEST(ScopedBstr, HandsItsTextOutOnce) {
  ScopedBstr text(SysAllocStringLen(L"a\0b", 3));  // embedded nulls survive
  ASSERT_TRUE(text);
  EXPECT_EQ(SysStringLen(text.get()), 3u);
  EXPECT_EQ(fromBstr(text.get()), std::u16string(u"a\0b", 3));
  BSTR out = nullptr;
  ASSERT_EQ(putBstr(&out, u"xyz"), S_OK);
  // reset frees the string held before it takes this one.
  text.reset(out);  // adopted, freed with the owner
  EXPECT_EQ(fromBstr(text.get()), u"xyz");
  EXPECT_EQ(fromBstr(nullptr), u"");
  EXPECT_EQ(putBstr(nullptr, u"x"), E_POINTER);
  // release gives up ownership, so the string is freed by hand below.
  BSTR released = text.release();
  EXPECT_FALSE(text);
  SysFreeString(released);
}

TEST(ScopedSelectObject, SelectsThePreviousObjectBack) {
  ScopedMemoryDc dc(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  const HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_BRUSH);
  ScopedBrush brush(CreateSolidBrush(RGB(1, 2, 3)));
  {
    ScopedSelectObject selected(dc.get(), brush.get());
    EXPECT_TRUE(selected.selected());
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), brush.get());
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), original);
  // A null object is never selected, so there is nothing to put back.
  ScopedSelectObject nothing(dc.get(), nullptr);
  EXPECT_FALSE(nothing.selected());
}

}  // namespace
}  // namespace nxr
