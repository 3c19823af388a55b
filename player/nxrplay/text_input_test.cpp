// Text fields and user input beyond what the conformance suite covers: input scripts that are
// not well formed, variables bound to fields in both directions, hostile HTML, nested blocks.
#include <gtest/gtest.h>

#include "compiler.h"
#include "input_script.h"
#include "timeline/player.h"

namespace nxr {
namespace {

using nxrplay::InputEvent;

class RecordingHost : public avm1::Host {
 public:
  void trace(const avm1::String& line) override { lines.push_back(avm1::toUtf8(line)); }
  void diagnostic(const avm1::String& m) override { diagnostics.push_back(avm1::toUtf8(m)); }
  void fsCommand(const avm1::String&, const avm1::String&) override {}
  bool externalCall(const avm1::String&, avm1::String&) override { return false; }
  double timerMilliseconds() override { return 0; }
  std::vector<std::string> lines, diagnostics;
};

struct Run {
  RecordingHost host;
  std::unique_ptr<timeline::Player> player;
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      player->tick();
      player->runQueue();
    }
  }
};

std::unique_ptr<Run> load(const std::string& source) {
  auto compiled = asc::compileSource(source, "test.as");
  EXPECT_TRUE(compiled.ok) << compiled.error;
  auto run = std::make_unique<Run>();
  run->player = std::make_unique<timeline::Player>(run->host);
  EXPECT_TRUE(run->player->load(compiled.swf, u"test.swf"));
  return run;
}

TEST(InputScript, ReadsEachKindOfEvent) {
  std::vector<InputEvent> events;
  std::string error;
  ASSERT_TRUE(nxrplay::parseInputScript(R"([
      {"type": "KeyDown", "key": "Tab"},
      {"type": "KeyUp", "key": {"Char": "a"}},
      {"type": "TextInput", "codepoint": "\u00e9"},
      {"type": "TextControl", "code": "Paste"},
      {"type": "SetClipboardText", "text": "x\ny"},
      {"type": "MouseDown", "pos": [12.5, 40], "btn": "Left"},
      {"type": "Teleport"},
      {"type": "KeyDown", "key": "NoSuchKey"},
      {"type": "Wait"}
    ])",
                                        events, error))
      << error;
  ASSERT_EQ(events.size(), 7u);  // the unknown event and key are skipped
  using K = InputEvent::Kind;
  EXPECT_EQ(events[0].kind, K::keyDown);
  EXPECT_EQ(events[0].keyCode, 9);
  EXPECT_EQ(events[1].kind, K::keyUp);
  EXPECT_EQ(events[1].keyCode, 65);  // letters report their capital's code
  EXPECT_EQ(events[1].character, u'a');
  EXPECT_EQ(events[2].character, u'\u00e9');
  EXPECT_EQ(events[3].text, u"Paste");
  EXPECT_EQ(events[4].text, u"x\ny");
  EXPECT_EQ(events[5].kind, K::mouseDown);
  EXPECT_EQ(events[5].x, 12.5);
  EXPECT_EQ(events[5].y, 40);
  EXPECT_EQ(events[6].kind, K::wait);
}

TEST(InputScript, RefusesWhatIsNotAnEventList) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string cases[] = {
      "", "{}", "[{\"type\": \"KeyDown\"", "[\"\\u12\"]", "[1, 2,]", deep,
  };
  for (const std::string& text : cases) {
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_FALSE(nxrplay::parseInputScript(text, events, error)) << text.substr(0, 40);
    EXPECT_FALSE(error.empty());
  }
}

TEST(TextField, BoundVariableAndTextFollowEachOther) {
  auto run = load(R"(
    createTextField("field", 1, 0, 0, 100, 20);
    field.type = "input";
    field.variable = "answer";
    answer = "from script";
    onEnterFrame = function() { trace("text=" + field.text + " answer=" + answer); };
    Selection.setFocus(field);
  )");
  run->frames(2);
  // The variable's new value shows in the field.
  ASSERT_FALSE(run->host.lines.empty());
  EXPECT_EQ(run->host.lines.back(), "text=from script answer=from script");
  // Typing into the field changes the variable.
  run->player->textControl(u"SelectAll");
  run->player->textInput(u'4');
  run->player->textInput(u'2');
  run->frames(1);
  EXPECT_EQ(run->host.lines.back(), "text=42 answer=42");
}

TEST(TextField, ClickingPlacesTheCaretBetweenCharacters) {
  // A device font: the movie has no glyph data, every letter is half the size wide (6 px).
  auto run = load(R"(
    createTextField("field", 1, 100, 50, 200, 20);
    field.type = "input";
    field.text = "abcd";
    onEnterFrame = function() { trace(field.text); };
  )");
  run->frames(1);
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {100, "Xabcd"},  // left of the first letter
      {115, "abXcd"},  // 13 px into the text, nearer the boundary after "b"
      {290, "abcdX"},  // right of the text
  };
  for (const auto& c : cases) {
    run->player->mouseDown(c.x, 55);
    run->player->mouseUp(c.x, 55);
    run->player->textInput(u'X');
    run->frames(1);
    EXPECT_EQ(run->host.lines.back(), c.text) << c.x;
    run->player->keyDown(8, 8);  // backspace takes the letter away again
    run->frames(1);
    EXPECT_EQ(run->host.lines.back(), "abcd");
  }
}

TEST(TextField, DeeplyNestedHtmlKeepsItsText) {
  auto run = load(R"(
    createTextField("field", 1, 0, 0, 100, 20);
    field.html = true;
    var open = "", close = "";
    for (var i = 0; i < 5000; i++) { open += "<b><font size='+1'>"; close += "</font></b>"; }
    field.htmlText = open + "deep" + close + "<p unterminated";
    trace(field.text);
    trace(field.getTextFormat(0, 1).bold);
  )");
  run->frames(1);
  ASSERT_EQ(run->host.lines.size(), 2u);
  EXPECT_EQ(run->host.lines[0], "deep<p unterminated");
  EXPECT_EQ(run->host.lines[1], "true");
  EXPECT_TRUE(run->host.diagnostics.empty());
}

TEST(PlayerLimits, NestedTryBlocksCountTowardTheNestingLimit) {
  // 300 try blocks inside each other: deeper than the 256 levels allowed.
  std::string source = "trace('start');\n";
  for (int i = 0; i < 300; ++i) source += "try {";
  source += "trace('innermost');";
  for (int i = 0; i < 300; ++i) source += "} finally {}";
  auto run = load(source);
  run->frames(1);
  EXPECT_EQ(run->host.lines, std::vector<std::string>{"start"});
  ASSERT_EQ(run->host.diagnostics.size(), 1u);
  EXPECT_NE(run->host.diagnostics[0].find("nested too deeply"), std::string::npos);
}

}  // namespace
}  // namespace nxr
