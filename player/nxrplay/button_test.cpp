// Buttons: DefineButton2 records and condition actions as read from the tag, and a movie whose
// button runs its actions for mouse transitions and key presses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "timeline/player.h"

namespace nxr {
namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, unsigned v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// Actions that trace `text`.
Bytes traceAction(const std::string& text) {
  Bytes a{0x96};
  put16(a, unsigned(text.size() + 2));
  a.push_back(0);  // string
  a.insert(a.end(), text.begin(), text.end());
  a.push_back(0);
  a.push_back(0x26);  // Trace
  a.push_back(0);     // End
  return a;
}

// DefineButton2 of id 2 showing character `shown` (shape 1) at depth 1 in every state; one
// condition record per entry of `conditions` ({flags, trace text}).
Bytes defineButton2(const std::vector<std::pair<unsigned, std::string>>& conditions,
                    unsigned shown = 1) {
  Bytes b;
  put16(b, 2);     // id
  b.push_back(0);  // not tracked as a menu
  put16(b, 2 + 6 + 1 + 1);  // to the first condition record, from this field
  b.push_back(0x0F);        // up, over, down, hit test
  put16(b, shown);
  put16(b, 16384 + 1);      // depth 1
  b.push_back(0);           // identity matrix
  b.push_back(0);           // no colour transform
  b.push_back(0);           // end of records
  for (size_t i = 0; i < conditions.size(); ++i) {
    const Bytes actions = traceAction(conditions[i].second);
    put16(b, i + 1 == conditions.size() ? 0 : unsigned(4 + actions.size()));
    put16(b, conditions[i].first);
    b.insert(b.end(), actions.begin(), actions.end());
  }
  return b;
}

void putTag(Bytes& out, unsigned code, const Bytes& data) {
  put16(out, code << 6 | 0x3F);
  const uint32_t n = uint32_t(data.size());
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
  out.insert(out.end(), data.begin(), data.end());
}

// A version 6 movie, 200x200 px: shape 1 covers (0,0)-(100,100) px; the button is placed at
// depth 1 under the name "b".
Bytes buttonMovie(const Bytes& button) {
  Bytes body;
  // Frame size: 15-bit fields 0, 4000, 0, 4000 twips.
  const unsigned nbits = 15;
  const unsigned fields[] = {0, 4000, 0, 4000};
  std::vector<bool> bits;
  for (int i = 4; i >= 0; --i) bits.push_back((nbits >> i) & 1);
  for (unsigned f : fields) {
    for (int i = int(nbits) - 1; i >= 0; --i) bits.push_back((f >> i) & 1);
  }
  while (bits.size() % 8) bits.push_back(false);
  for (size_t i = 0; i < bits.size(); i += 8) {
    uint8_t byte = 0;
    for (size_t k = 0; k < 8; ++k) byte = uint8_t(byte << 1 | bits[i + k]);
    body.push_back(byte);
  }
  put16(body, 24 << 8);  // 24 fps
  put16(body, 1);        // one frame
  // DefineShape 1: bounds 0..2000 twips (12-bit fields), no styles, no records.
  Bytes shape;
  put16(shape, 1);
  const unsigned sb = 12;
  const unsigned sf[] = {0, 2000, 0, 2000};
  bits.clear();
  for (int i = 4; i >= 0; --i) bits.push_back((sb >> i) & 1);
  for (unsigned f : sf) {
    for (int i = int(sb) - 1; i >= 0; --i) bits.push_back((f >> i) & 1);
  }
  while (bits.size() % 8) bits.push_back(false);
  for (size_t i = 0; i < bits.size(); i += 8) {
    uint8_t byte = 0;
    for (size_t k = 0; k < 8; ++k) byte = uint8_t(byte << 1 | bits[i + k]);
    shape.push_back(byte);
  }
  shape.insert(shape.end(), {0, 0, 0, 0});  // fill styles, line styles, bit counts, end
  putTag(body, 2, shape);
  putTag(body, 34, button);
  Bytes place{0x22};  // has a name, has a character
  put16(place, 16384 + 1);
  put16(place, 2);
  place.insert(place.end(), {'b', 0});
  putTag(body, 26, place);
  putTag(body, 1, {});
  putTag(body, 0, {});
  Bytes swf{'F', 'W', 'S', 6};
  const uint32_t total = uint32_t(8 + body.size());
  for (int i = 0; i < 4; ++i) swf.push_back(uint8_t(total >> (8 * i)));
  swf.insert(swf.end(), body.begin(), body.end());
  return swf;
}

class TraceHost : public avm1::Host {
 public:
  void trace(const avm1::String& line) override { lines.push_back(avm1::toUtf8(line)); }
  void diagnostic(const avm1::String&) override {}
  void fsCommand(const avm1::String&, const avm1::String&) override {}
  bool externalCall(const avm1::String&, avm1::String&) override { return false; }
  double timerMilliseconds() override { return 0; }
  std::vector<std::string> lines;
};

TEST(Buttons, ConditionRecordsAreReadWithTheirKeyCodes) {
  const Bytes tag = defineButton2({{0x0001, "over"}, {0x0004 | 0x0008, "click"},
                                   {13u << 9, "enter"}, {(uint8_t('a') << 9) | 0x0100, "a"}});
  const timeline::ButtonDefinition b = timeline::readButton(tag.data(), tag.size(), 100, true);
  ASSERT_EQ(b.records.size(), 1u);
  EXPECT_EQ(b.records[0].characterId, 1);
  EXPECT_EQ(b.records[0].depth, 1);
  EXPECT_EQ(b.records[0].states, 0x0F);
  const struct {
    uint16_t conditions;
    uint8_t key;
  } want[] = {{0x0001, 0}, {0x000C, 0}, {0, 13}, {0x0100, 'a'}};
  ASSERT_EQ(b.actions.size(), std::size(want));
  size_t expectedOffset = 100 + 3 + 2 + 6 + 1 + 1 + 4;
  for (size_t i = 0; i < b.actions.size(); ++i) {
    EXPECT_EQ(b.actions[i].conditions, want[i].conditions) << i;
    EXPECT_EQ(b.actions[i].keyCode, want[i].key) << i;
    EXPECT_EQ(b.actions[i].offset, expectedOffset) << i;
    expectedOffset += b.actions[i].length + 4;
  }
}

TEST(Buttons, TruncatedTagsKeepWhatWasRead) {
  const Bytes tag = defineButton2({{0x0001, "over"}});
  for (size_t n = 0; n < tag.size(); ++n) {
    const timeline::ButtonDefinition b = timeline::readButton(tag.data(), n, 0, true);
    for (const auto& a : b.actions) EXPECT_LE(a.offset + a.length, n);
  }
}

TEST(Buttons, MouseAndKeysRunTheMatchingActions) {
  const Bytes swf = buttonMovie(defineButton2({{0x0001, "rollOver"},
                                               {0x0002, "rollOut"},
                                               {0x0004, "press"},
                                               {0x0008, "release"},
                                               {0x0010, "dragOut"},
                                               {0x0020, "dragOver"},
                                               {0x0040, "releaseOutside"},
                                               {13u << 9, "enter"}}));
  TraceHost host;
  timeline::Player player(host);
  ASSERT_TRUE(player.load(swf, u"button.swf"));
  player.tick();
  const struct {
    char what;  // m: move, d: down, u: up, k: key
    double x, y;
    std::vector<std::string> traces;
  } steps[] = {
      {'m', 150, 150, {}},
      {'m', 50, 50, {"rollOver"}},
      {'d', 50, 50, {"press"}},
      {'m', 150, 150, {"dragOut"}},
      {'m', 60, 60, {"dragOver"}},
      {'u', 60, 60, {"release"}},
      {'d', 60, 60, {"press"}},
      {'m', 150, 150, {"dragOut"}},
      {'u', 150, 150, {"releaseOutside"}},
      {'m', 20, 20, {"rollOver"}},
      {'m', 120, 20, {"rollOut"}},
      {'k', 0, 0, {"enter"}},
  };
  for (const auto& s : steps) {
    host.lines.clear();
    if (s.what == 'm') player.mouseMove(s.x, s.y);
    if (s.what == 'd') player.mouseDown(s.x, s.y);
    if (s.what == 'u') player.mouseUp(s.x, s.y);
    if (s.what == 'k') player.keyDown(13, 13);
    EXPECT_EQ(host.lines, s.traces) << s.what << " " << s.x << "," << s.y;
  }
}

TEST(Buttons, AButtonShowingItselfIsNotInstantiatedAgain) {
  const Bytes swf = buttonMovie(defineButton2({{0x0001, "rollOver"}}, 2));
  TraceHost host;
  timeline::Player player(host);
  ASSERT_TRUE(player.load(swf, u"button.swf"));
  player.tick();
  player.tick();
  auto* root = dynamic_cast<timeline::Clip*>(player.level(0));
  ASSERT_TRUE(root);
  timeline::Clip* b = root->childAtDepth(1);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->children.empty());
}

}  // namespace
}  // namespace nxr
