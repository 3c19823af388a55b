// ExternalInterface in the engine: the request texts a movie's calls make, the values replies
// give back, callbacks the container calls, and the container's variable access; and nxrplay's
// scripted container that plays a list of calls against a movie.
#include "avm1/globals/external_interface.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "compiler.h"
#include "external_peer.h"
#include "headless.h"
#include "timeline/player.h"

namespace nxr {
namespace {

using avm1::String;

// Stands in for the page around the movie. It records each trace line, diagnostic and request text
// as UTF-8 so tests can compare them with plain strings.
class ContainerHost : public avm1::Host {
 public:
  void trace(const String& line) override { lines.push_back(avm1::toUtf8(line)); }
  void diagnostic(const String& m) override { diagnostics.push_back(avm1::toUtf8(m)); }
  void fsCommand(const String&, const String&) override {}
  // The engine asks this to decide whether a container exists.
  // WithoutAContainerNothingIsSentOrRegistered sets it false.
  bool externalAvailable() override { return available; }
  // Always reports the request as delivered. When no onCall handler is set, reply is left
  // untouched, and RepliesBecomeValues shows that an empty reply reads as undefined in the script.
  bool externalCall(const String& request, String& reply) override {
    requests.push_back(avm1::toUtf8(request));
    if (onCall) reply = onCall(request);
    return true;
  }
  // A fixed zero clock gives the same timer value on every run.
  double timerMilliseconds() override { return 0; }

  bool available = true;
  std::function<String(const String&)> onCall;
  std::vector<std::string> lines, diagnostics, requests;
};

// The player is built from host. Members are destroyed in reverse order of declaration, so host is
// destroyed after player.
struct Movie {
  ContainerHost host;
  std::unique_ptr<timeline::Player> player;
  avm1::Engine& engine() { return player->engine(); }
  // runQueue after tick runs what the frame queued, so a single tick() is enough for a frame
  // script's traces and external calls to have happened.
  void tick() {
    player->tick();
    player->runQueue();
  }
};

// Compile and load failures are reported with EXPECT rather than ASSERT, because a helper
// returning a value cannot use ASSERT. The caller still gets a Movie, and its later checks fail
// instead.
std::unique_ptr<Movie> load(const std::string& source, bool available = true,
                            std::function<String(const String&)> onCall = {}) {
  auto compiled = asc::compileSource(source, "test.as");
  EXPECT_TRUE(compiled.ok) << compiled.error;
  auto movie = std::make_unique<Movie>();
  movie->host.available = available;
  movie->host.onCall = std::move(onCall);
  movie->player = std::make_unique<timeline::Player>(movie->host);
  EXPECT_TRUE(movie->player->load(compiled.swf, u"file:///C:/movies/test.swf"));
  return movie;
}

// Prepended to scripts so they can write EI.call and EI.addCallback.
const char* const kEI = "var EI = flash.external.ExternalInterface;\n";

// Each case builds a movie calling f with the given script arguments and expects exactly one
// request. That request must be the invoke wrapper with returntype xml around the encoded
// arguments. The cases cover the five escaped characters, 1e21 written as 1e+21, array elements
// under numeric property ids, nested arrays recursing, and a lone backslash sent unescaped.
TEST(ExternalInterface, CallsSendTheirArgumentsInTheControlsFormat) {
  const struct {
    const char* arguments;  // script text after the name
    const char* xml;        // what goes inside <arguments>
  } cases[] = {
      {"", ""},
      {", \"a<b>&\\\"c'\"", "<string>a&lt;b&gt;&amp;&quot;c&apos;</string>"},
      {", 1.5, -3, 1e21", "<number>1.5</number><number>-3</number><number>1e+21</number>"},
      {", true, false, null, undefined", "<true/><false/><null/><undefined/>"},
      {", [1, \"x\", [true]]",
       "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><string>x"
       "</string></property><property id=\"2\"><array><property id=\"0\"><true/></property>"
       "</array></property></array>"},
      {", {k: \"v\"}", "<object><property id=\"k\"><string>v</string></property></object>"},
      {", \"\\\\\"", "<string>\\</string>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    auto movie = load(std::string(kEI) + "EI.call(\"f\"" + c.arguments + ");");
    movie->tick();
    ASSERT_EQ(movie->host.requests.size(), 1u);
    EXPECT_EQ(movie->host.requests[0],
              std::string("<invoke name=\"f\" returntype=\"xml\"><arguments>") + c.xml +
                  "</arguments></invoke>");
  }
}

// The object holds itself, so encoding must stop at the repeat and write <null/> there. The size
// bound shows the cycle was cut short rather than expanded at length, and no diagnostic is raised
// for it.
TEST(ExternalInterface, ObjectsThatContainThemselvesEndInNull) {
  auto movie = load(std::string(kEI) + "var o = {}; o.self = o; EI.call(\"f\", o);");
  movie->tick();
  ASSERT_EQ(movie->host.requests.size(), 1u);
  const std::string& request = movie->host.requests[0];
  EXPECT_NE(request.find("<null/>"), std::string::npos);
  EXPECT_LT(request.size(), 10000u);
  EXPECT_TRUE(movie->host.diagnostics.empty());
}

// Each reply is fed back as the result of EI.call("f"), and the script traces its typeof and
// value. Named and numeric entities, decimal and hex, are decoded. A bare ampersand survives.
// Empty, unclosed or unknown replies become undefined. An array reply traces as its joined
// elements, "1,b".
TEST(ExternalInterface, RepliesBecomeValues) {
  const struct {
    const char* reply;
    const char* trace;  // typeof and value as the script prints them
  } cases[] = {
      {"<string>a&lt;b&gt;&amp;&quot;&apos;</string>", "string a<b>&\"'"},
      {"<string>&#65;&#x42;</string>", "string AB"},
      {"<string>R&D</string>", "string R&D"},  // a bare ampersand is kept
      {"<string></string>", "string "},
      {"<number>5</number>", "number 5"},
      {"<number>-0.25</number>", "number -0.25"},
      {"<true/>", "boolean true"},
      {"<false/>", "boolean false"},
      {"<null/>", "null null"},
      {"<undefined/>", "undefined undefined"},
      {"", "undefined undefined"},
      {"<string>unclosed", "undefined undefined"},
      {"<mystery/>", "undefined undefined"},
      {"<array><property id=\"0\"><number>1</number></property><property id=\"1\"><string>b"
       "</string></property></array>",
       "object 1,b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    auto movie = load(std::string(kEI) + "var r = EI.call(\"f\"); trace(typeof r + \" \" + r);",
                      true, [&](const String&) { return avm1::fromUtf8(c.reply); });
    movie->tick();
    EXPECT_EQ(movie->host.lines, std::vector<std::string>{c.trace});
  }
}

// Nested replies become real script values. r.list is an Array (instanceof is true) of length 3,
// and r.inner.deep reads as true two levels down.
TEST(ExternalInterface, ObjectRepliesKeepTheirStructure) {
  auto movie = load(std::string(kEI) + R"(
    var r = EI.call("f");
    trace(r.name + " " + r.list.length + " " + r.list[2] + " " + (r.list instanceof Array));
    trace(r.inner.deep);
  )",
                    true, [](const String&) {
                      return String(
                          u"<object><property id=\"name\"><string>Ada</string></property>"
                          u"<property id=\"list\"><array><property id=\"0\"><number>1</number>"
                          u"</property><property id=\"1\"><number>2</number></property>"
                          u"<property id=\"2\"><number>3</number></property></array></property>"
                          u"<property id=\"inner\"><object><property id=\"deep\"><true/>"
                          u"</property></object></property></object>");
                    });
  movie->tick();
  EXPECT_EQ(movie->host.lines, (std::vector<std::string>{"Ada 3 3 true", "true"}));
}

// The reply text holds doubled backslashes (C:\\dir). Movies of version 6 and 8 trace them halved,
// and version 9 keeps them as sent.
TEST(ExternalInterface, RepliesToVersion8AndOlderHaveDoubledBackslashesMadeSingle) {
  const struct {
    int version;
    const char* trace;
  } cases[] = {{6, "C:\\dir\\a.txt"}, {8, "C:\\dir\\a.txt"}, {9, "C:\\\\dir\\\\a.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    auto movie =
        load("#version " + std::to_string(c.version) + "\n" + kEI + "trace(EI.call(\"path\"));",
             true, [](const String&) { return String(u"<string>C:\\\\dir\\\\a.txt</string>"); });
    movie->tick();
    EXPECT_EQ(movie->host.lines, std::vector<std::string>{c.trace});
  }
}

// With available false, EI.available traces false, call returns null, and addCallback returns
// false. Nothing reaches the host, and the engine's callback table stays empty.
TEST(ExternalInterface, WithoutAContainerNothingIsSentOrRegistered) {
  auto movie = load(std::string(kEI) + R"(
    trace(EI.available);
    trace(EI.call("f", 1));
    trace(EI.addCallback("g", null, function () { return 1; }));
  )",
                    false);
  movie->tick();
  EXPECT_EQ(movie->host.lines, (std::vector<std::string>{"false", "null", "false"}));
  EXPECT_TRUE(movie->host.requests.empty());
  EXPECT_TRUE(movie->engine().externalCallbacks.empty());
}

// addCallback returns true only for a function. A number as the function, or a call missing
// arguments, gives false. Then the container calls in directly. add runs with this bound to
// counter, so 10 + 5 gives total 15. A throwing callback is still answered, with <undefined/>, and
// traces an uncaught-exception warning. An unknown name, a truncated request or a non-invoke
// element is not answered, and reply stays empty.
TEST(ExternalInterface, TheContainerCallsRegisteredCallbacks) {
  auto movie = load(std::string(kEI) + R"(
    var counter = {count: 10};
    trace(EI.addCallback("add", counter, function (n, text) {
      this.count += n;
      trace("add " + n + " " + text);
      return {total: this.count, ok: true};
    }));
    trace(EI.addCallback("fails", null, function () { throw "no"; }));
    trace(EI.addCallback("notAFunction", null, 5));
    trace(EI.addCallback("short"));
  )");
  movie->tick();
  EXPECT_EQ(movie->host.lines, (std::vector<std::string>{"true", "true", "false", "false"}));
  movie->host.lines.clear();

  const struct {
    const char* request;
    bool answered;
    const char* reply;
  } cases[] = {
      {"<invoke name=\"add\" returntype=\"xml\"><arguments><number>5</number><string>a&amp;b"
       "</string></arguments></invoke>",
       true,
       "<object><property id=\"total\"><number>15</number></property><property id=\"ok\">"
       "<true/></property></object>"},
      {"<invoke name=\"fails\" returntype=\"xml\"><arguments></arguments></invoke>", true,
       "<undefined/>"},
      {"<invoke name=\"missing\" returntype=\"xml\"><arguments></arguments></invoke>", false, ""},
      {"<invoke name=\"add\"><arguments><number>1</number>", false, ""},
      {"<call name=\"add\"/>", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    String reply;
    EXPECT_EQ(avm1::callExternalCallback(movie->engine(), avm1::fromUtf8(c.request), reply),
              c.answered);
    EXPECT_EQ(avm1::toUtf8(reply), c.reply);
  }
  EXPECT_EQ(movie->host.lines,
            (std::vector<std::string>{"add 5 a&b", "Warning: Uncaught exception, no"}));
}

// The host's handler for "outer" calls back into the movie before replying, which makes the engine
// re-entrant. inner receives 21 and returns 42. The handler returns inner's reply XML as its own,
// so EI.call("outer") yields 42.
TEST(ExternalInterface, CallbacksMayRunWhileTheMovieWaitsForAReply) {
  // Declared before load so the handler can capture it by reference. It is assigned before tick()
  // runs the script that triggers the handler.
  std::unique_ptr<Movie> movie;
  movie = load(std::string(kEI) + R"(
    EI.addCallback("inner", null, function (x) { trace("inner " + x); return x * 2; });
    trace("reply " + EI.call("outer"));
  )",
               true, [&](const String&) {
                 String reply;
                 avm1::callExternalCallback(
                     movie->engine(),
                     u"<invoke name=\"inner\" returntype=\"xml\"><arguments><number>21</number>"
                     u"</arguments></invoke>",
                     reply);
                 return reply;
               });
  movie->tick();
  EXPECT_EQ(movie->host.lines, (std::vector<std::string>{"inner 21", "reply 42"}));
}

// After 50000 dropped self-cycles and an explicit collect, the registered function must still be
// reachable through the engine's callback table and must answer.
TEST(ExternalInterface, CallbacksSurviveCollection) {
  auto movie = load(std::string(kEI) + R"(
    EI.addCallback("f", null, function () { return "still here"; });
    for (var i = 0; i < 50000; i++) { var junk = {}; junk.me = junk; }
  )");
  movie->tick();
  movie->engine().collect();
  String reply;
  ASSERT_TRUE(avm1::callExternalCallback(
      movie->engine(), u"<invoke name=\"f\" returntype=\"xml\"><arguments/></invoke>", reply));
  EXPECT_EQ(avm1::toUtf8(reply), "<string>still here</string>");
}

// Both ways the container can start script are checked: a callback invoke, and a variable write
// that hits a setter. Each runs churn(200000), which makes 200000 garbage cycles in a single
// request. The live cell count must stay below before + 100000, so collection has to happen while
// the request is still running.
TEST(ExternalInterface, ScriptsTheContainerStartsCollectTheirGarbageAsTheyRun) {
  auto movie = load(std::string(kEI) + R"(
    function churn(n) {
      var kept = {name: "kept"};
      for (var i = 0; i < n; i++) { var junk = {}; junk.me = junk; junk.kept = kept; }
      return kept.name;
    }
    EI.addCallback("churn", null, churn);
    _global.nxr = {};
    _global.nxr.addProperty("__callFunction", function () { return ""; },
                            function (v) { trace("set " + churn(Number(v))); });
  )");
  movie->tick();
  avm1::Engine& engine = movie->engine();
  // Counted after the frame script ran, so the callbacks and _global.nxr are already part of the
  // baseline.
  const size_t before = engine.heap().liveCells();
  // 200 000 cycles made and dropped inside one request each: without collections while the
  // request runs they would all still be alive when it ends.
  String reply;
  ASSERT_TRUE(avm1::callExternalCallback(
      engine,
      u"<invoke name=\"churn\" returntype=\"xml\"><arguments><number>200000</number>"
      u"</arguments></invoke>",
      reply));
  EXPECT_EQ(avm1::toUtf8(reply), "<string>kept</string>");
  EXPECT_LT(engine.heap().liveCells(), before + 100000);
  // The setter receives the text "200000", and Number(v) turns it into the loop count for churn.
  ASSERT_TRUE(avm1::setVariableForContainer(engine, u"nxr.__callFunction", u"200000"));
  EXPECT_LT(engine.heap().liveCells(), before + 100000);
  EXPECT_EQ(movie->host.lines, std::vector<std::string>{"set kept"});
}

// The container names variables as paths. Dotted members, a _level0 prefix and a getter property
// all read. An undefined name or an empty name reports false.
TEST(ExternalInterface, TheContainerReadsAndWritesRealVariables) {
  auto movie = load(R"(
    var score = 12;
    _global.nxr = {};
    _global.nxr.addProperty("__callFunction", function () { return "got"; },
                            function (v) { trace("setter " + v); });
    var watched = 1;
    this.watch("watched", function (name, old, now) {
      trace("watch " + name + " " + old + " " + now);
      return now + "!";
    });
    var clip = {inner: {value: "deep"}};
  )");
  movie->tick();
  avm1::Engine& e = movie->engine();
  String value;
  const struct {
    const char16_t* name;
    bool defined;
    const char* value;
  } reads[] = {{u"score", true, "12"},         {u"clip.inner.value", true, "deep"},
               {u"_level0.score", true, "12"}, {u"nxr.__callFunction", true, "got"},
               {u"nothing", false, ""},        {u"", false, ""}};
  for (const auto& r : reads) {
    SCOPED_TRACE(avm1::toUtf8(r.name));
    // Cleared each pass so the empty expectation for a failed read holds whatever a failed read
    // does to value.
    value.clear();
    EXPECT_EQ(avm1::getVariableForContainer(e, r.name, value), r.defined);
    EXPECT_EQ(avm1::toUtf8(value), r.value);
  }
  // The setter receives the written text exactly as given, braces and bangs included.
  EXPECT_TRUE(avm1::setVariableForContainer(e, u"nxr.__callFunction", u"fn!}}v{}!1"));
  // Writes go through watch. The handler sees old 1 and new "2", and its return "2!" is what is
  // stored, as the next read shows.
  EXPECT_TRUE(avm1::setVariableForContainer(e, u"watched", u"2"));
  // Writing a name that does not exist creates it, and a read then returns its value.
  EXPECT_TRUE(avm1::setVariableForContainer(e, u"fresh", u"new"));
  EXPECT_TRUE(avm1::getVariableForContainer(e, u"watched", value));
  EXPECT_EQ(avm1::toUtf8(value), "2!");
  EXPECT_TRUE(avm1::getVariableForContainer(e, u"fresh", value));
  EXPECT_EQ(avm1::toUtf8(value), "new");
  EXPECT_EQ(movie->host.lines,
            (std::vector<std::string>{"setter fn!}}v{}!1", "watch watched 1 2"}));
}

// The parser must reject 1000 nested array levels, cut-off tags, an attribute without a quoted
// value, an unterminated attribute, a mismatched close, content after the root, and bare text.
TEST(ExternalInterface, HostileTextsAreRefused) {
  String deep;
  for (int i = 0; i < 1000; ++i) deep += u"<array><property id=\"0\">";
  const String texts[] = {
      deep, u"<", u"<a", u"<a b=>", u"<a b=\"x></a>", u"<a></b>", u"<a/>trailing", u"text"};
  for (const auto& t : texts) {
    avm1::ExternalNode node;
    EXPECT_FALSE(avm1::parseExternalXml(t, node)) << avm1::toUtf8(t.substr(0, 40));
  }
  avm1::ExternalNode node;
  // Accepted input may have surrounding spaces and single or double quoted attributes. Entities in
  // attributes are decoded. Text split around a child element is joined, giving "tu".
  ASSERT_TRUE(avm1::parseExternalXml(u" <a x='1' y=\"&lt;\">t<b/>u</a> ", node));
  EXPECT_EQ(avm1::toUtf8(*node.attribute(u"y")), "<");
  EXPECT_EQ(avm1::toUtf8(node.text), "tu");
  ASSERT_EQ(node.children.size(), 1u);
}

TEST(ExternalPeer, ListsThatCannotBeReadNameTheirLine) {
  const struct {
    const char* text;
    const char* error;  // the start of the message
  } cases[] = {
      {"call f [1] => 2\nsend f []", "line 2: expected"},
      {"call f {\"a\": 1}", "line 1: the arguments are not a JSON array"},
      {"# fine\ninvoke g []", "line 2: an invoke needs"},
      {"call f [1,]", "line 1: JSON"},
      {"call f [] => \"open", "line 1: JSON: unterminated string"},
  };
  for (const auto& c : cases) {
    nxrplay::ExternalPeer peer;
    std::string error;
    EXPECT_FALSE(peer.load(c.text, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// The compiled movie is written to a temporary file so runMovie can load it by path. The process
// id in the name keeps concurrent runs apart. The first list matches everything the movie does.
// The second list shows four differences: wrong arguments, a wrong name that still uses up its
// entry, a wrong callback result, and a callback that is never registered.
TEST(ExternalPeer, PlaysTheListAgainstAMovieAndReportsEveryDifference) {
  auto compiled = asc::compileSource(R"(
    var EI = flash.external.ExternalInterface;
    trace(EI.call("first", 1, "two"));
    trace(EI.call("second", {k: [true, null]}).v);
    EI.addCallback("twice", null, function (x) { return x + x; });
  )",
                                     "peer.as");
  ASSERT_TRUE(compiled.ok) << compiled.error;
  const auto path = std::filesystem::temp_directory_path() /
                    ("nxr_external_peer_test_" + std::to_string(::getpid()) + ".swf");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(compiled.swf.data()),
             std::streamsize(compiled.swf.size()));
  const struct {
    const char* list;
    std::vector<std::string> trace;
    std::vector<std::string> differences;
  } cases[] = {
      {"call first [1, \"two\"] => \"one\"\ncall second [{\"k\": [true, null]}] => {\"v\": 5}\n"
       "invoke twice [\"ab\"] => \"abab\"",
       {"one", "5"},
       {}},
      {"call first [2, \"two\"] => 1\ncall third []\ninvoke twice [1] => 3\ninvoke never [] => 0",
       {"1", "undefined"},
       {"call 1: expected first [2,\"two\"], got first [1,\"two\"]",
        "call 2: expected third [], got second [{\"k\":[true,null]}]",
        "invoke twice: expected 3, got 2", "callback never was never registered"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    nxrplay::ExternalPeer peer;
    std::string error;
    ASSERT_TRUE(peer.load(c.list, error)) << error;
    nxrplay::RunOptions options;
    // Three frames give the frame script time to make both calls and register twice before the run
    // ends.
    options.frames = 3;
    options.externalPeer = &peer;
    const auto result = nxrplay::runMovie(path.string(), options);
    ASSERT_TRUE(result.loaded);
    EXPECT_EQ(result.lines, c.trace);
    EXPECT_EQ(peer.finish(), c.differences);
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace nxr
