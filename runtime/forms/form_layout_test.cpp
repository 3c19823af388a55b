/*
 * Checks the rules of form_layout with fixed records and screen sizes, mostly through tables of
 * cases run in a loop, where each failure message names its case. The expected geometry follows
 * from the single-precision percent factor and truncation, and the frame-style cases give raw bit
 * values so each ordering rule is pinned.
 */
#include "forms/form_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace nxr {
namespace {

using namespace window_style;

// Only the size fields are set; every other field keeps FormRecord's defaults.
FormRecord sizedRecord(int32_t sizeUnit, int32_t width, int32_t height) {
  FormRecord record;
  record.sizeUnit = sizeUnit;
  record.width = width;
  record.height = height;
  return record;
}

TEST(FormGeometry, PercentSizesAreTruncatedSinglePrecisionProducts) {
  struct Case {
    int32_t unit, width, screen, expected;
  } cases[] = {
      {1, 50, 1024, 511},   // 50 * 1024 * 0.01f lies just below 512
      {1, 100, 800, 799},   // and 100 * 800 * 0.01f just below 800
      {1, 30, 1024, 307},   // 307.19...
      {1, 0, 1024, 0},      // nothing of the screen
      {0, 300, 1024, 300},  // pixels
      {2, 300, 1024, 0},    // unknown units
      {-1, 300, 1024, 0},   // unknown units
  };
  for (const Case& c : cases) {
    // Only the width is compared; the height arguments are not checked.
    FormGeometry g = formGeometry(sizedRecord(c.unit, c.width, 10), c.screen, 768);
    EXPECT_EQ(g.width, c.expected) << "unit " << c.unit << " width " << c.width;
  }
}

TEST(FormGeometry, CentringUsesTheComputedSize) {
  FormRecord pixels = sizedRecord(0, 300, 200);
  pixels.centered = true;
  pixels.x = 5;  // ignored when centred
  FormGeometry g = formGeometry(pixels, 1024, 768);
  // 300 by 200 on 1024 by 768 gives x = 512 - 150 and y = 384 - 100.
  EXPECT_EQ(g.x, 362);
  EXPECT_EQ(g.y, 284);

  FormRecord percent = sizedRecord(1, 30, 30);
  percent.centered = true;
  g = formGeometry(percent, 1024, 768);
  EXPECT_EQ(g.width, 307);
  // 30 percent of 1024 truncates to 307, so x = 512 - 153; 30 percent of 768 truncates to 230.
  EXPECT_EQ(g.x, 359);
  EXPECT_EQ(g.y, 384 - 230 / 2);
}

TEST(FormGeometry, PositionsFollowTheirOwnUnit) {
  FormRecord record = sizedRecord(0, 100, 100);
  record.x = 10;
  record.y = 20;
  // Percent positions are 10 of 1024, which is 102.39..., and 20 of 768, which is 153.59..., both
  // truncated; an unknown unit gives 0.
  struct Case {
    int32_t unit, x, y;
  } cases[] = {{0, 10, 20}, {1, 102, 153}, {7, 0, 0}};
  for (const Case& c : cases) {
    record.positionUnit = c.unit;
    FormGeometry g = formGeometry(record, 1024, 768);
    EXPECT_EQ(g.x, c.x) << "unit " << c.unit;
    EXPECT_EQ(g.y, c.y) << "unit " << c.unit;
  }
}

TEST(FrameStyle, FollowsCaptionStyleKindAndStartState) {
  // The three button flags move together. A noCaption frame gets the system menu regardless, the
  // dialog and noborder cases lose the buttons, and the shaped case keeps the tool window's
  // exStyle while its style is replaced.
  struct Case {
    const char* what;
    bool noCaption;
    int32_t frameStyle;
    int32_t windowKind;
    int32_t startState;
    bool visible;
    bool buttons;
    uint32_t style;
    uint32_t exStyle;
  } cases[] = {
      {"standard, no buttons", false, 0, 0, 0, false, false, 0x02C00000, 0},
      {"standard with buttons", false, 0, 0, 0, true, true, 0x12CB0000, 0},
      {"sizeablestandard", false, 1, 0, 0, false, false, 0x02C40000, 0},
      {"tool", false, 2, 0, 0, false, false, 0x02C00000, 0x80},
      {"sizeabletool", false, 3, 0, 0, false, false, 0x02C40000, 0x80},
      {"dialog", false, 4, 0, 0, false, true, 0x02C80000, 0},
      {"noborder", false, 5, 0, 0, false, true, 0x82000000, 0},
      {"noCaption", true, 0, 0, 0, false, true, 0x82880000, 0},
      {"noCaption dialog", true, 4, 0, 0, false, false, 0x82400000 | kClipChildren, 0},
      {"noCaption sizeablestandard", true, 1, 0, 0, false, false, 0x82880000 | kThickFrame, 0},
      {"layered", false, 0, 1, 0, false, false, 0x02C00000, 0x80000},
      {"shaped", false, 3, 2, 0, true, false, 0x92000000, 0x80},
      {"start minimised", false, 0, 0, 1, false, false, 0x22C00000, 0},
      {"start maximised", false, 0, 0, 2, true, false, 0x13C00000, 0},
      {"unknown style", false, 9, 0, 0, false, false, 0x02C00000, 0},
  };
  for (const Case& c : cases) {
    FormRecord record;
    record.noCaption = c.noCaption;
    record.frameStyle = c.frameStyle;
    record.windowKind = c.windowKind;
    record.startState = c.startState;
    record.visibleAtStart = c.visible;
    record.showMinButton = record.showMaxButton = record.showSystemMenu = c.buttons;
    FrameStyle s = frameStyle(record, false);
    EXPECT_EQ(s.style, c.style) << c.what << ": got " << std::hex << s.style;
    EXPECT_EQ(s.exStyle, c.exStyle) << c.what << ": got " << std::hex << s.exStyle;
    EXPECT_TRUE(s.adjustToClient) << c.what;
  }
}

TEST(FrameStyle, KioskMainFormIsAVisiblePopupWithoutAdjustment) {
  FormRecord record;
  record.noCaption = false;
  record.frameStyle = 3;
  record.windowKind = kWindowKindLayered;
  record.startState = 2;
  // The sizeable tool, layered and maximised settings are all discarded; only popup, visible and
  // the final clip-children bit remain.
  FrameStyle s = frameStyle(record, true);
  EXPECT_EQ(s.style, 0x92000000u);
  EXPECT_EQ(s.exStyle, 0u);
  EXPECT_FALSE(s.adjustToClient);
}

TEST(FormFlags, EachRecordSettingHasItsBit) {
  FormRecord record;
  record.showMinButton = true;
  record.frameStyle = 4;
  record.windowKind = kWindowKindShaped;
  record.startState = 2;
  record.fixedStage = true;
  // Frame style 4 shifts 0x10000 to 0x100000; the button, shaped kind, start maximised and fixed
  // stage each add one bit.
  EXPECT_EQ(formFlagsFromRecord(record), 0x1u | 0x100000u | 0x800000u | 0x2000u | 0x1000000u);
  record = FormRecord();
  // The transparent kind and frame style 6 add no bits.
  record.windowKind = kWindowKindTransparent;
  record.frameStyle = 6;
  record.startState = 1;
  record.visibleAtStart = record.topmost = record.scaleMovie = record.keepAspect = true;
  EXPECT_EQ(formFlagsFromRecord(record), 0x1000u | 0x10u | 0x20u | 0x40u | 0x80u);
}

TEST(RuntimeFormRecord, StyleNamesAreComparedExactly) {
  struct Case {
    const char16_t* name;
    int32_t frameStyle, windowKind;
  } cases[] = {
      {u"standard", 0, 0},     {u"sizeablestandard", 1, 0}, {u"tool", 2, 0},
      {u"sizeabletool", 3, 0}, {u"dialog", 4, 0},           {u"noborder", 5, 0},
      {u"transparent", 0, 3},  {u"Dialog", 0, 0},           {u"", 0, 0},
  };
  // A capitalised or empty name falls back to style 0 and the normal kind.
  for (const Case& c : cases) {
    FormRecord record = runtimeFormRecord(u"second", 10, 20, 300, 200, c.name);
    EXPECT_EQ(record.frameStyle, c.frameStyle);
    EXPECT_EQ(record.windowKind, c.windowKind);
  }
  FormRecord record = runtimeFormRecord(u"second", 10, 20, 300, 200, u"tool");
  EXPECT_EQ(record.name, u"second");
  // runtimeFormRecord sets no caption, so this checks FormRecord's default caption.
  EXPECT_EQ(record.caption, u"form");
  EXPECT_FALSE(record.centered);
  EXPECT_FALSE(record.noCaption);
  EXPECT_TRUE(record.visibleAtStart && record.scaleMovie && record.altF4Closes);
  EXPECT_FALSE(record.keepAspect || record.escapeCloses || record.topmost);
  EXPECT_EQ(record.alpha, 255);
  // Both units are pixels, so the geometry equals the arguments.
  FormGeometry g = formGeometry(record, 1024, 768);
  EXPECT_EQ(g.x, 10);
  EXPECT_EQ(g.y, 20);
  EXPECT_EQ(g.width, 300);
  EXPECT_EQ(g.height, 200);
}

TEST(FormMovieTexts, ScaleModesAndFileNames) {
  EXPECT_EQ(scaleModeText(true, true), u"ShowAll");
  EXPECT_EQ(scaleModeText(true, false), u"ExactFit");
  EXPECT_EQ(scaleModeText(false, true), u"NoScale");
  // File numbers start at 1, one above the index.
  EXPECT_EQ(movieDataFileName(0), u"~swd1.dat");
  EXPECT_EQ(bridgeMovieFileName(1), u"~swd2.swf");
}

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(MarkedBridgeMovie, TheFirstMarkerCarriesTheFormIndex) {
  // Only the first of two markers is overwritten, with the index zero-padded; the surrounding
  // bytes and the length stay the same.
  auto marked = markedBridgeMovie(bytesOf("FWS\x08..!}id}!..!}id}!"), 1);
  ASSERT_TRUE(marked);
  EXPECT_EQ(std::string(marked->begin(), marked->end()), "FWS\x08..000001..!}id}!");
  marked = markedBridgeMovie(bytesOf("!}id}!"), 123456);
  ASSERT_TRUE(marked);
  EXPECT_EQ(std::string(marked->begin(), marked->end()), "123456");
}

TEST(MarkedBridgeMovie, NoMarkerOrAnIndexBeyondSixDigitsFails) {
  // A marker broken by a space, a marker cut short, and a seven-digit index each give nullopt.
  EXPECT_FALSE(markedBridgeMovie(bytesOf("FWS\x08 !}id} !"), 0));
  EXPECT_FALSE(markedBridgeMovie(bytesOf("!}id}"), 0));  // cut at the end
  EXPECT_FALSE(markedBridgeMovie(bytesOf("!}id}!"), 1000000));
}

TEST(ResourceUrls, LocalPrefixFileSchemeAndPlainPaths) {
  // After the file scheme slashes become backslashes, while after the local prefix they are kept.
  // A directory ending in a backslash gets no second one, the prefix match is case-sensitive, and
  // a plain path comes back untouched.
  struct Case {
    const char16_t* url;
    const char16_t* directory;
    const char16_t* path;
  } cases[] = {
      {u"file:///movies/a.swf", u"C:\\app", u"C:\\app\\movies\\a.swf"},
      {u"http://nxr.local/data/b.xml", u"C:\\app", u"C:\\app\\data/b.xml"},
      {u"http://nxr.local/b.xml", u"C:\\", u"C:\\b.xml"},
      {u"HTTP://nxr.local/b.xml", u"C:\\app", u"HTTP://nxr.local/b.xml"},
      {u"C:\\other\\c.jpg", u"C:\\app", u"C:\\other\\c.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resourcePathForUrl(c.url, c.directory), c.path);
  }
}

}  // namespace
}  // namespace nxr
