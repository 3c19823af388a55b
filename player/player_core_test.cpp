// The player's portable pieces: the settings' text forms, FlashVars and URLs, the playhead, and
// the movies of the levels as transfers deliver them.
#include <gtest/gtest.h>

#include <string>

#include "player/control_properties.h"
#include "player/movie_levels.h"
#include "player/playhead.h"
#include "swf/testing/swf_builder.h"

namespace nxr::player {
namespace {

TEST(ControlPropertiesTest, TextFormsReadBackAsTheyAreWritten) {
  ControlProperties p;
  p.setSAlign(u"tl");
  // "tl" sets bits 1 and 4, and the getter writes them back as "LT", in a fixed order and case.
  EXPECT_EQ(p.alignMode, 1 | 4);
  EXPECT_EQ(p.salign(), u"LT");
  // Scale names are matched without regard to case. An unknown name, or mode number 4, is refused
  // and leaves scaleMode as it was.
  EXPECT_TRUE(p.setScale(u"noborder"));
  EXPECT_EQ(p.scaleMode, 1);
  EXPECT_EQ(p.scale(), u"NoBorder");
  EXPECT_FALSE(p.setScale(u"sideways"));
  EXPECT_EQ(p.scaleMode, 1);
  EXPECT_FALSE(p.setScaleMode(4));

  struct {
    const char16_t* given;
    bool accepted;
    long color;
    const char16_t* readBack;
  } const colors[] = {{u"#00ff80", true, 0x00FF80, u"00FF80"},
                      {u"a0b", true, 0xA0B, u"000A0B"},
                      {u"", true, -1, u""},
                      {u"1234567", false, -1, u""},
                      {u"12x456", false, -1, u""}};
  // A leading '#' is optional, and three digits are read as the number 0xA0B rather than expanded.
  // Read-back is six upper-case digits. An empty string is accepted and gives -1, while seven
  // digits or a non-hex character is refused.
  for (const auto& c : colors) {
    ControlProperties q;
    EXPECT_EQ(q.setBgColor(c.given), c.accepted);
    EXPECT_EQ(q.backgroundColor, c.color);
    EXPECT_EQ(q.bgColor(), c.readBack);
  }
  EXPECT_EQ(p.stageColor(0x123456), 0x123456u);  // the movie's colour unless one is set
  // With no colour set and none from the movie (-1), the stage is white.
  EXPECT_EQ(p.stageColor(-1), 0xFFFFFFu);
  p.backgroundColor = 0x010203;
  EXPECT_EQ(p.stageColor(0x123456), 0x010203u);

  // The version packs major, minor and build into bits 16, 8 and 0; the text adds the platform and
  // a zero fourth part.
  p.reportedVersion = (10 << 16) | (2 << 8) | 3;
  EXPECT_EQ(p.versionText(), u"WIN 10,2,3,0");
  p.wmode = u"OPAQUE";
  EXPECT_TRUE(p.windowlessMode());
  EXPECT_FALSE(p.transparentMode());
}

TEST(ControlPropertiesTest, FlashVarsAreDecodedPairs) {
  using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
  // '+' and %20 become spaces, a key without '=' gets an empty value, a pair with an empty key is
  // dropped, and a malformed escape stays as written.
  EXPECT_EQ(parseFlashVars(u"a=1&b=two%20words+x&c&=skipped&d=%zz"),
            (Pairs{{u"a", u"1"}, {u"b", u"two words x"}, {u"c", u""}, {u"d", u"%zz"}}));
  EXPECT_EQ(parseFlashVars(u""), Pairs{});
}

TEST(MovieUrlTest, RelativeUrlsResolveBesideTheMovie) {
  struct {
    const char16_t* movie;
    const char16_t* url;
    const char16_t* resolved;
  } const cases[] = {
      {u"http://a/b/c.swf", u"d.swf", u"http://a/b/d.swf"},
      {u"C:\\movies\\c.swf", u"d.swf", u"C:\\movies\\d.swf"},
      {u"C:\\movies\\c.swf", u"file:///x.swf", u"file:///x.swf"},
      {u"http://a/b/c.swf", u"D:\\x.swf", u"D:\\x.swf"},
      {u"", u"d.swf", u"d.swf"},
  };
  // A relative URL replaces the last part of the movie's path, whether that path uses '/' or '\'.
  // A URL with a scheme or a drive letter is used as given, and with no movie path the URL comes
  // back unchanged.
  for (const auto& c : cases) EXPECT_EQ(resolveUrl(c.movie, c.url), c.resolved);
  EXPECT_TRUE(hasScheme(u"res://x"));
  // A drive letter followed by a colon does not count as a scheme.
  EXPECT_FALSE(hasScheme(u"C:\\x"));
}

TEST(PlayheadTest, TicksLoopOrStopAtTheEnd) {
  Playhead head;
  head.request(true, 3);
  EXPECT_TRUE(head.playing());
  // Looping over three frames goes 0, 1, 2 and back to 0.
  EXPECT_EQ(head.tick(3, true), Playhead::Tick::advanced);
  EXPECT_EQ(head.tick(3, true), Playhead::Tick::advanced);
  EXPECT_EQ(head.frame(), 2);
  EXPECT_EQ(head.tick(3, true), Playhead::Tick::advanced);
  EXPECT_EQ(head.frame(), 0);
  head.seek(2, 3);
  // Without looping, a tick on the last frame stops playback but keeps the play request, and later
  // ticks are idle.
  EXPECT_EQ(head.tick(3, false), Playhead::Tick::stopped);
  EXPECT_FALSE(head.playing());
  EXPECT_TRUE(head.playRequested());
  EXPECT_EQ(head.tick(3, false), Playhead::Tick::idle);
  // Seeking fails on a movie with no frames, and a seek past the end lands on the last frame.
  EXPECT_FALSE(head.seek(5, 0));
  EXPECT_TRUE(head.seek(9, 3));
  EXPECT_EQ(head.frame(), 2);
  // The rate is 8.8 fixed point: 12 << 8 is 12 frames a second, and 1000 / 12 gives 83 ms. A zero
  // rate gets the same interval.
  EXPECT_EQ(frameInterval(12 << 8), 83u);
  EXPECT_EQ(frameInterval(0), 83u);
}

TEST(MovieLevelsTest, TransfersDeliverInPartsAndStaleOnesAreIgnored) {
  const auto bytes = swf::testing::buildSwf(
      swf::testing::SwfRecipe{.frameCount = 4, .backgroundColor = 0x336699, .labels = {{2, "mid"}}});
  MovieLevels levels;
  // A second start on level 0 supersedes the first, so data for the old id is refused.
  const uint32_t old = levels.start(0, u"a.swf");
  const uint32_t current = levels.start(0, u"b.swf");
  EXPECT_FALSE(levels.deliver(0, old, bytes.data(), bytes.size()).accepted);
  EXPECT_FALSE(levels.isCurrentMovie(old));

  const size_t half = bytes.size() / 2;
  const auto first = levels.deliver(0, current, bytes.data(), half);
  EXPECT_TRUE(first.accepted);
  EXPECT_TRUE(first.firstData);
  EXPECT_EQ(first.percent, long(half * 100 / bytes.size()));
  EXPECT_EQ(levels.frameCount(), 0);  // not read until the transfer ends
  const auto second = levels.deliver(0, current, bytes.data() + half, bytes.size() - half);
  EXPECT_FALSE(second.firstData);
  // With all bytes delivered the percent is still 99; 100 comes only after finish.
  EXPECT_EQ(second.percent, 99);
  EXPECT_TRUE(levels.finish(0, current, false));
  EXPECT_FALSE(levels.finish(0, current, false));  // once

  EXPECT_EQ(levels.frameCount(), 4);
  EXPECT_EQ(levels.percentLoaded(), 100);
  EXPECT_EQ(levels.backgroundColor(), 0x336699);
  EXPECT_EQ(levels.labelFrame(u"mid"), 2);
  EXPECT_EQ(levels.labelFrame(u"none"), -1);
  EXPECT_EQ(levels.labelAt(1), u"");
  // labelAt takes a number one higher than what labelFrame returns: the label labelFrame reports
  // at 2 is read with labelAt(3).
  EXPECT_EQ(levels.labelAt(3), u"mid");

  // The fetch slot keeps raw bytes: finish reports no movie, yet the level is done and holds its
  // three bytes.
  const uint32_t fetch = levels.start(kFetchSlot, u"data.txt");
  levels.deliver(kFetchSlot, fetch, bytes.data(), 3);
  EXPECT_FALSE(levels.finish(kFetchSlot, fetch, false));  // not a movie
  levels.inspect(kFetchSlot, [](const Level* level) {
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->state(), Level::State::done);
    EXPECT_EQ(level->bytes.size(), 3u);
  });
  const uint32_t broken = levels.start(0, u"c.swf");
  levels.deliver(0, broken, bytes.data(), 8);
  // Eight bytes of a movie do not read as one, so finish fails and the level's state becomes
  // failed.
  EXPECT_FALSE(levels.finish(0, broken, false));
  levels.inspect(0, [](const Level* level) { EXPECT_EQ(level->state(), Level::State::failed); });
}

}  // namespace
}  // namespace nxr::player
