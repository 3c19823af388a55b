// Shared objects through the headless player's storage folder: what one run stores, the next
// reads; bad names and paths give null; a damaged file reads as empty data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "compiler.h"
#include "headless.h"

namespace nxr::nxrplay {
namespace {

// Each test gets its own folder under the system temp directory. The folder holds the compiled
// movie in movies and, when enabled, the player's storage in storage.
class SharedObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and the test name make the folder unique per test and per run, so tests
    // running side by side never share stored objects.
    dir = std::filesystem::temp_directory_path() /
          ("nxr-so-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first clears anything a crashed earlier run left behind, so each test starts with
    // no stored objects.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "movies");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Compiles the source, writes it to movies/store.swf, plays two frames and returns the traced
  // lines. Successive calls in one test therefore play the same movie path against the same
  // storage folder. With storage false, the player is given no storage folder.
  std::vector<std::string> run(const std::string& source, bool storage = true) {
    auto compiled = asc::compileSource(source, "store.as");
    EXPECT_TRUE(compiled.ok) << compiled.error;
    const auto movie = dir / "movies" / "store.swf";
    std::ofstream(movie, std::ios::binary)
        .write(reinterpret_cast<const char*>(compiled.swf.data()),
               std::streamsize(compiled.swf.size()));
    RunOptions options;
    options.frames = 2;
    if (storage) options.storageDir = (dir / "storage").string();
    RunResult result = runMovie(movie.string(), options);
    EXPECT_TRUE(result.loaded);
    return result.lines;
  }

  std::filesystem::path dir;
};

TEST_F(SharedObjectTest, ASecondRunReadsWhatTheFirstStored) {
  const auto first = run(R"(
    var so = SharedObject.getLocal("game");
    trace(so == SharedObject.getLocal("game"));
    trace(so.data.score);
    so.data.score = 42;
    so.data.name = "p\u00e9";
    so.data.list = [1, "two", {three: 3}];
    so.data.list.push(so.data.list[2]);
    so.data.when = new Date(86400000);
    trace(so.flush());
    trace(so.getSize() > 0);
    var kept = SharedObject.getLocal("kept", "/");
    kept.data.count = 7;  // written when the movie ends
  )");
  // "kept" was never flushed, yet its file exists after the run: the object was written out when
  // the movie ended.
  EXPECT_EQ(first, (std::vector<std::string>{"true", "undefined", "true", "true"}));
  EXPECT_TRUE(std::filesystem::exists(dir / "storage" / "localhost" / "kept.sol"));

  const auto second = run(R"(
    var so = SharedObject.getLocal("game");
    trace(so.data.score + " " + so.data.name + " " + so.data.list.length);
    trace(so.data.list[2].three + " " + (so.data.list[3] == so.data.list[2]));
    trace(so.data.when.getTime());
    trace(SharedObject.getLocal("kept", "/").data.count);
    so.clear();
    trace(so.data.score + " " + so.getSize());
  )");
  // The second run gets back the number, the non-ASCII string, the nested object, the shared
  // reference (list[3] is still the same object as list[2]) and the date. After clear, data and
  // size are empty.
  EXPECT_EQ(second,
            (std::vector<std::string>{"42 p\u00e9 4", "3 true", "86400000", "7", "undefined 0"}));
  const auto third = run(R"(
    trace(SharedObject.getLocal("game").data.score);
  )");
  // The third run finds no score, so clear also removed what was on disk.
  EXPECT_EQ(third, (std::vector<std::string>{"undefined"}));
}

TEST_F(SharedObjectTest, BadNamesAndPathsGiveNull) {
  const auto lines = run(R"(
    var names = ["a b", "a~b", "a%b", "a&b", "a\\b", "a;b", "a:b", "a\"b", "a'b", "a,b", "a<b",
                 "a>b", "a?b", "a#b", "", "..", "a/../b"];
    var out = "";
    for (var i = 0; i < names.length; i++) out += (SharedObject.getLocal(names[i]) == null) ? "n" : "Y";
    trace(out);
    trace(SharedObject.getLocal() == null);
    trace(SharedObject.getLocal("ok", "/store.swf") != null);
    trace(SharedObject.getLocal("ok", "/elsewhere") == null);
    trace(SharedObject.getLocal("ok", "/", true) == null);
    trace(SharedObject.getLocal("good_name-1.x") != null);
  )");
  // Each of the 17 names (reserved characters, the empty name, ".." and a name with "/../") gives
  // null, traced as one "n" each.
  EXPECT_EQ(lines, (std::vector<std::string>{"nnnnnnnnnnnnnnnnn", "true", "true", "true", "true",
                                             "true"}));
}

TEST_F(SharedObjectTest, WithoutStorageFlushFailsAndADamagedFileReadsAsEmpty) {
  const auto lines = run(R"(
    var so = SharedObject.getLocal("s", "/");
    so.onStatus = function(info) { trace(info.level + " " + info.code); };
    so.data.x = 1;
    trace(so.flush());
  )",
                         false);
  // The status line comes before "false", so onStatus runs inside flush, before flush returns.
  EXPECT_EQ(lines, (std::vector<std::string>{"error SharedObject.Flush.Failed", "false"}));

  std::filesystem::create_directories(dir / "storage" / "localhost");
  // Puts a ten-byte file that does not read as stored data where the object "s" is looked up.
  std::ofstream(dir / "storage" / "localhost" / "s.sol", std::ios::binary)
      << std::string("\x00\xBF\x7F\xFF\xFF\xFFTCSO", 10);
  const auto damaged = run(R"(
    var so = SharedObject.getLocal("s", "/");
    trace(so.data.x);
    so.data.x = 5;
    trace(so.flush());
  )");
  // The damaged file reads as empty data and flush replaces it; the next run reads the new value.
  EXPECT_EQ(damaged, (std::vector<std::string>{"undefined", "true"}));
  const auto repaired = run(R"(
    trace(SharedObject.getLocal("s", "/").data.x);
  )");
  EXPECT_EQ(repaired, (std::vector<std::string>{"5"}));
}

}  // namespace
}  // namespace nxr::nxrplay
