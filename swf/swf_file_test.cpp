/*
 * Checks the SWF parser against movies written by buildSwf, sometimes with chosen bytes altered
 * afterwards: header fields of plain and compressed movies, frame labels, every prefix of a movie,
 * rejected signatures and zlib data, tag lengths past the data, the expansion cap, and where
 * SwfTagReader finds a cut. Each test builds fresh bytes, so none depends on another.
 */
#include "swf/swf_file.h"

#include <gtest/gtest.h>

#include "swf/codes.h"
#include "swf/testing/swf_builder.h"

namespace nxr::swf {
namespace {

using testing::buildSwf;
using testing::SwfRecipe;

struct HeaderCase {
  const char* name;
  SwfRecipe recipe;
};

// framesLoaded must equal frameCount because buildSwf writes one ShowFrame per frame, and its End
// tag makes complete true.
TEST(SwfFile, ReadsHeaderOfPlainAndCompressedMovies) {
  const HeaderCase cases[] = {
      {"plain", SwfRecipe{}},
      {"compressed", SwfRecipe{.version = 9, .compressed = true, .frameCount = 7}},
      {"odd size", SwfRecipe{.widthTwips = 12345, .heightTwips = 1, .frameRate = 0x0C80}},
      {"with colour", SwfRecipe{.frameCount = 1, .backgroundColor = 0x123456}},
      {"compressed colour",
       SwfRecipe{.version = 10, .compressed = true, .frameCount = 2, .backgroundColor = 0xFF0080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = buildSwf(c.recipe);
    SwfMovie movie;
    ASSERT_EQ(parseSwf(bytes, movie), SwfStatus::ok);
    EXPECT_EQ(movie.compressed, c.recipe.compressed);
    EXPECT_EQ(movie.version, c.recipe.version);
    EXPECT_EQ(movie.xMin, 0);
    EXPECT_EQ(movie.xMax, c.recipe.widthTwips);
    EXPECT_EQ(movie.yMax, c.recipe.heightTwips);
    EXPECT_EQ(movie.frameRate, c.recipe.frameRate);
    EXPECT_EQ(movie.frameCount, c.recipe.frameCount);
    EXPECT_EQ(movie.framesLoaded, c.recipe.frameCount);
    EXPECT_TRUE(movie.complete);
    if (c.recipe.backgroundColor >= 0) {
      ASSERT_TRUE(movie.backgroundColor.has_value());
      EXPECT_EQ(*movie.backgroundColor, uint32_t(c.recipe.backgroundColor));
    } else {
      EXPECT_FALSE(movie.backgroundColor.has_value());
    }
  }
}

TEST(SwfFile, FrameLabelsNameTheirFrame) {
  // buildSwf writes a label before its frame's ShowFrame, so "middle" at frame 2 follows two
  // ShowFrames.
  SwfRecipe recipe{.frameCount = 4, .labels = {{0, "start"}, {2, "middle"}}};
  SwfMovie movie;
  ASSERT_EQ(parseSwf(buildSwf(recipe), movie), SwfStatus::ok);
  EXPECT_EQ(movie.frameLabels.at("start"), 0u);
  EXPECT_EQ(movie.frameLabels.at("middle"), 2u);
}

TEST(SwfFile, PartialBytesReportWhatIsThere) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    const auto bytes = buildSwf(SwfRecipe{.compressed = compressed, .frameCount = 5});
    // Every prefix, as a movie arrives chunk by chunk: never an error, frames only grow, the
    // header is known once its bytes are there.
    uint32_t frames = 0;
    bool headerSeen = false;
    for (size_t n = 0; n <= bytes.size(); ++n) {
      SwfMovie movie;
      const SwfStatus status = parseSwf(std::span(bytes).first(n), movie);
      ASSERT_TRUE(status == SwfStatus::ok || status == SwfStatus::tooShort) << n;
      if (status == SwfStatus::tooShort) {
        ASSERT_FALSE(headerSeen) << n;
        continue;
      }
      headerSeen = true;
      EXPECT_EQ(movie.frameCount, 5) << n;
      EXPECT_GE(movie.framesLoaded, frames) << n;
      frames = movie.framesLoaded;
      // Only plain movies tie complete to the full length: their last 2 bytes are the End tag, so
      // any shorter prefix cuts it off.
      if (!compressed) {
        EXPECT_EQ(movie.complete, n == bytes.size()) << n;
      }
    }
    EXPECT_TRUE(headerSeen);
    EXPECT_EQ(frames, 5u);
  }
}

TEST(SwfFile, RejectsWhatIsNotAMovie) {
  std::vector<uint8_t> bytes = buildSwf(SwfRecipe{});
  SwfMovie movie;
  bytes[0] = 'Z';  // LZMA movies are not read
  EXPECT_EQ(parseSwf(bytes, movie), SwfStatus::notSwf);
  bytes = buildSwf(SwfRecipe{.compressed = true});
  // Bytes 8 and 9 are the zlib header; inflate rejects it and expand's failure turns into corrupt.
  bytes[9] ^= 0xFF;  // damage the zlib stream's header
  EXPECT_EQ(parseSwf(bytes, movie), SwfStatus::corrupt);
}

TEST(SwfFile, TagLengthsBeyondTheDataStopTheWalk) {
  std::vector<uint8_t> bytes = buildSwf(SwfRecipe{.frameCount = 1});
  // Replace the ShowFrame tag with a long-form tag claiming 4 GB.
  const size_t tagAt = bytes.size() - 4;
  bytes.resize(tagAt);
  testing::putU16(bytes, (1 << 6) | 0x3F);
  testing::putU32(bytes, 0xFFFFFFFF);
  SwfMovie movie;
  ASSERT_EQ(parseSwf(bytes, movie), SwfStatus::ok);
  EXPECT_EQ(movie.framesLoaded, 0u);
  EXPECT_FALSE(movie.complete);
}

TEST(SwfFile, CompressedLengthIsCapped) {
  std::vector<uint8_t> bytes = buildSwf(SwfRecipe{.compressed = true});
  // The limit becomes 64 MiB instead of nearly 4 GB; the stream ends far sooner, so every tag is
  // still read.
  bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0xFF;  // claims 4 GB once expanded
  SwfMovie movie;
  ASSERT_EQ(parseSwf(bytes, movie), SwfStatus::ok);
  EXPECT_EQ(movie.fileLength, 0xFFFFFFFFu);
  EXPECT_TRUE(movie.complete);
}

// The walk tells a tag cut off from bytes that end between tags, in every part of a tag header.
TEST(SwfTagReader, EndsBetweenTagsOrInsideOne) {
  std::vector<uint8_t> tags;
  // The first tag takes 4 bytes (so secondAt is 4), the second 2 + 4 + 3 = 9, 13 in all.
  testing::putU16(tags, (tag::FrameLabel << 6) | 2);  // short form, 2 bytes
  tags.push_back('a');
  tags.push_back(0);
  testing::putU16(tags, (tag::DoAction << 6) | 0x3F);  // long form, 3 bytes
  testing::putU32(tags, 3);
  tags.insert(tags.end(), {1, 2, 3});
  const size_t secondAt = 4;
  struct Case {
    size_t keep;
    size_t read;
    bool truncated;
  };
  // Keeping 4 ends exactly between tags; 5 and secondAt + 4 cut the second header, which needs 6
  // bytes; secondAt + 6 has the header but none of the 3 data bytes. With no End tag, ended stays
  // false throughout.
  for (const Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{3, 0, true}, Case{4, 1, false},
                       Case{5, 1, true}, Case{secondAt + 4, 1, true}, Case{secondAt + 6, 1, true},
                       Case{tags.size() - 1, 1, true}, Case{tags.size(), 2, false}}) {
    SwfTagReader reader(std::span<const uint8_t>(tags).first(c.keep));
    SwfTag t;
    size_t read = 0;
    while (reader.next(t)) ++read;
    EXPECT_EQ(read, c.read) << c.keep;
    EXPECT_EQ(reader.truncated(), c.truncated) << c.keep;
    EXPECT_FALSE(reader.ended()) << c.keep;
  }
  SwfTagReader reader(tags);
  SwfTag t;
  ASSERT_TRUE(reader.next(t));
  EXPECT_EQ(t.code, tag::FrameLabel);
  EXPECT_EQ(t.data.size(), 2u);
  ASSERT_TRUE(reader.next(t));
  EXPECT_EQ(t.code, tag::DoAction);
  // offset is the header's: 4, while the data starts at 10.
  EXPECT_EQ(t.offset, secondAt);
  EXPECT_EQ(std::vector<uint8_t>(t.data.begin(), t.data.end()), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace nxr::swf
