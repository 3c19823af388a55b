// Tests of the player core that need whole movies: the collector reclaims cyclic garbage while a
// movie runs, and hostile scripts end with a message instead of crashing or hanging.
#include <gtest/gtest.h>

#include <algorithm>

#include "compiler.h"
#include "timeline/player.h"

namespace nxr {
namespace {

class RecordingHost : public avm1::Host {
 public:
  void trace(const avm1::String& line) override { lines.push_back(avm1::toUtf8(line)); }
  void diagnostic(const avm1::String& m) override { diagnostics.push_back(avm1::toUtf8(m)); }
  void fsCommand(const avm1::String& c, const avm1::String& a) override {
    commands.push_back(avm1::toUtf8(c) + " " + avm1::toUtf8(a));
  }
  bool externalCall(const avm1::String&, avm1::String&) override { return false; }
  double timerMilliseconds() override { return 0; }
  // Requests are kept; each is answered with `reply`, or fails when it is empty.
  FetchStatus fetchRequest(const Request& r, std::vector<uint8_t>& bytes) override {
    requests.push_back(r);
    bytes = reply;
    return reply.empty() ? FetchStatus::failed : FetchStatus::done;
  }
  std::vector<std::string> lines, diagnostics, commands;
  std::vector<Request> requests;
  std::vector<uint8_t> reply;
};

struct Run {
  RecordingHost host;
  std::unique_ptr<timeline::Player> player;
};

std::unique_ptr<Run> play(const std::string& source, int frames,
                          std::vector<uint8_t> reply = {}) {
  auto compiled = asc::compileSource(source, "test.as");
  EXPECT_TRUE(compiled.ok) << compiled.error;
  auto run = std::make_unique<Run>();
  run->host.reply = std::move(reply);
  run->player = std::make_unique<timeline::Player>(run->host);
  EXPECT_TRUE(run->player->load(compiled.swf, u"test.swf"));
  for (int i = 0; i < frames; ++i) {
    run->player->tick();
    run->player->engine().advanceTimers(1000.0 / 24);
    run->player->runQueue();
  }
  return run;
}

TEST(PlayerCore, CyclicGarbageIsReclaimedWhileTheMovieRuns) {
  // Each frame builds 20000 pairs of objects that point at each other and drops them.
  auto run = play(R"(
    function churn() {
      for (var i = 0; i < 20000; i++) {
        var a = {}; var b = {};
        a.other = b; b.other = a;
        a.self = a;
      }
    }
    onEnterFrame = churn;
    churn();
  )",
                  20);
  // 20 frames made 800000 objects; what is left is the movie's own and at most one frame's.
  EXPECT_LT(run->player->engine().heap().liveCells(), 150000u);
  EXPECT_TRUE(run->host.diagnostics.empty());
}

TEST(PlayerCore, GarbageOfASortCompareFunctionIsReclaimedDuringTheSort) {
  // The compare function makes objects at every call; the array exists only while it is sorted.
  // Each trace reports how many cells the heap holds at that moment.
  struct CountingHost : RecordingHost {
    void trace(const avm1::String& line) override {
      RecordingHost::trace(line);
      if (player) peak = std::max(peak, player->engine().heap().liveCells());
    }
    timeline::Player* player = nullptr;
    size_t peak = 0;
  } host;
  auto compiled = asc::compileSource(R"(
    function fresh() {
      var list = [];
      for (var i = 0; i < 4000; i++) list.push({v: (i * 7919) % 4000});
      return list;
    }
    var calls = 0;
    var sorted = fresh().sort(function(x, y) {
      var junk = {a: {}, b: [1, 2, 3]};
      if (++calls % 2000 == 0) trace("compare");
      return x.v - y.v;
    });
    var ordered = sorted.length == 4000;
    for (var k = 0; k < sorted.length; k++) if (sorted[k].v != k) ordered = false;
    trace(ordered ? "ordered" : "not ordered");
  )",
                                     "test.as");
  ASSERT_TRUE(compiled.ok) << compiled.error;
  timeline::Player player(host);
  host.player = &player;
  ASSERT_TRUE(player.load(compiled.swf, u"test.swf"));
  player.tick();
  ASSERT_FALSE(host.lines.empty());
  EXPECT_EQ(host.lines.back(), "ordered");
  EXPECT_GT(host.lines.size(), 10u);
  // About 45000 calls made four cells each (the activation's two and the junk); a sort that
  // kept them all would pass 180000.
  EXPECT_LT(host.peak, 80000u);
  EXPECT_TRUE(host.diagnostics.empty());
}

TEST(PlayerCore, ObjectsStillReachableSurviveCollection) {
  auto run = play(R"(
    var keep = {name: "kept"};
    keep.me = keep;
    var list = [];
    for (var i = 0; i < 30000; i++) { var junk = {}; junk.x = junk; }
    list.push(keep);
    onEnterFrame = function() {
      for (var i = 0; i < 30000; i++) { var junk = {}; junk.x = junk; }
    };
    trace(keep.me.name);
  )",
                  5);
  run->player->engine().collect();
  // The kept object is still there and whole after several collections.
  avm1::Activation act(run->player->engine(), 8);
  avm1::Object* root = run->player->level(0);
  avm1::Value keep = run->player->engine().getMember(act, root, u"keep");
  ASSERT_TRUE(keep.isObject());
  EXPECT_EQ(avm1::toUtf8(run->player->engine().toString(
                act, run->player->engine().getMember(act, keep, u"name"))),
            "kept");
  EXPECT_EQ(run->host.lines, std::vector<std::string>{"kept"});
}

TEST(PlayerCore, HostileScriptsEndWithAMessage) {
  const struct {
    const char* name;
    const char* source;
    const char* message;  // part of the diagnostic
  } cases[] = {
      {"endless loop", "while (true) { }", "actions in one frame"},
      {"endless recursion", "function f() { return f(); } f();", "levels of recursion"},
      {"string doubling", "var s = 'x'; while (true) { s = s + s; }", "string longer than"},
      {"array growth",
       "var a = []; a[16777216] = 1; var b = []; b.length = 1e9; "
       "while (true) { b.push(1, 2, 3, 4, 5, 6, 7, 8); }",
       nullptr},
  };
  for (const auto& c : cases) {
    auto run = play(std::string(c.source) + "\ntrace('after');", 2);
    if (c.message) {
      ASSERT_FALSE(run->host.diagnostics.empty()) << c.name;
      EXPECT_NE(run->host.diagnostics[0].find(c.message), std::string::npos)
          << c.name << ": " << run->host.diagnostics[0];
    } else {
      EXPECT_FALSE(run->host.diagnostics.empty()) << c.name;
    }
    // The script was stopped: nothing after the loop ran.
    EXPECT_TRUE(run->host.lines.empty()) << c.name;
  }
}

TEST(PlayerCore, ExceptionsTravelThroughNativeCallbacks) {
  auto run = play(R"(
    try {
      [3, 1, 2].sort(function(a, b) { throw "from compare"; });
    } catch (e) {
      trace("caught " + e);
    }
    trace("after");
  )",
                  1);
  EXPECT_EQ(run->host.lines, (std::vector<std::string>{"caught from compare", "after"}));
}

TEST(PlayerCore, ArithmeticOfWholeNumbersMatchesTheGeneralRules) {
  // Whole numbers take the interpreter's short paths; the results are those of the general
  // rules (fmod, ToInt32), signed zeros and huge operands included.
  auto run = play(R"(
    function mod(a, b) { return a % b; }
    function band(a, b) { return a & b; }
    function bor(a, b) { return a | b; }
    function less(a, b) { return typeof (a < b) + ":" + (a < b); }
    var zero = mod(-4, 2);
    trace([mod(7, -3), mod(-7, 3), mod(5.5, 2), mod(1e20, 3), mod(9007199254740993, 10), mod(5, 0)].join(" "));
    trace([1 / zero, 1 / mod(4, -2), 1 / mod(zero, 5)].join(" "));
    trace([band(5, 3), band(-1, 255), bor(4294967295, 0), bor(2147483648, 0), bor(-2147483649, 0), bor(1.9, 0), bor(-1.9, 0)].join(" "));
    trace([less(3, 4), less(NaN, 4), less(4, NaN)].join(" "));
  )",
                  1);
  EXPECT_EQ(run->host.lines,
            (std::vector<std::string>{"1 -1 1.5 1 2 NaN", "-Infinity Infinity -Infinity",
                                      "1 255 -1 -2147483648 2147483647 1 -1",
                                      "boolean:true undefined:undefined undefined:undefined"}));
}

TEST(PlayerCore, OperandsHeldByAnActionSurviveACollectionInNestedScript) {
  // Each case runs script that forces a collection and then reuses the freed memory while an
  // object no variable points at is held only by the interpreter: an action's other operand, or
  // a thrown value waiting for a finally block. Without rooting, the held object is freed and its
  // memory reused by `keep`'s objects, whose valueOf and toString give "J".
  const struct {
    const char* name;
    const char* expression;
    const char* result;
  } cases[] = {
      {"Add2", "fresh('A') + churner('B')", "AB"},
      {"Less2", "churner(1) < fresh(2)", "true"},
      {"Greater", "fresh(2) > churner(1)", "true"},
      {"SetMember", "(function() { var o = {}; o[churner('k')] = fresh('V'); return '' + o.k; })()",
       "V"},
      {"thrown during finally",
       "(function() {"
       "  try { try { throw fresh('T'); } finally { for (var n = 0; n < 2; n++) churn(); } }"
       "  catch (e) { return e; }"
       "})()",
       "T"},
  };
  for (const auto& c : cases) {
    auto run = play(std::string(R"(
      var keep = [];
      var shared = function() { return "J"; };
      function churn() {
        for (var i = 0; i < 25000; i++) { var g = {}; }
        for (var j = 0; j < 30000; j++) keep.push({valueOf: shared, toString: shared});
      }
      function fresh(v) {
        var f = function() { return v; };
        return {valueOf: f, toString: f};
      }
      function churner(v) {
        var f = function() { churn(); return v; };
        return {valueOf: f, toString: f};
      }
      trace("" + ()") + c.expression +
                        "));",
                    1);
    EXPECT_EQ(run->host.lines, std::vector<std::string>{c.result}) << c.name;
    EXPECT_TRUE(run->host.diagnostics.empty()) << c.name;
  }
}

TEST(PlayerCore, SortingSurvivesScriptThatChangesTheArray) {
  // The compare function (or a key's toString) changes the array on its first call; the sort
  // orders the elements it began with and writes them over the array's first elements.
  const struct {
    const char* name;
    const char* change;  // what the first call does to `a`
    const char* result;  // a after the sort
  } cases[] = {
      {"emptied", "a.length = 0;", "b1,b2,b3"},
      {"refilled", "a.length = 0; a.push('x', 'y', 'z');", "b1,b2,b3"},
      {"grown", "a.length = 0; a.push('x', 'y', 'z', 'w', 'v');", "b1,b2,b3,w,v"},
  };
  for (const auto& c : cases) {
    for (const char* call : {"a.sort(compare)", "a.sortOn('k')"}) {
      auto run = play(std::string(R"(
        var a = [];
        var changed = false;
        function change() { if (!changed) { changed = true; )") +
                          c.change + R"( } }
        function compare(x, y) { change(); var p = "" + x.k, q = "" + y.k; return p < q ? -1 : p > q ? 1 : 0; }
        function key(t) { return {toString: function() { change(); return t; }}; }
        function item(t) { return {k: key(t), toString: function() { return t; }}; }
        for (var i = 3; i > 0; i--) a.push(item("b" + i));
        var r = )" + call +
                          R"(;
        trace((r == a) + " " + a.join(","));
      )",
                      1);
      EXPECT_EQ(run->host.lines, std::vector<std::string>{std::string("true ") + c.result})
          << c.name << " " << call;
    }
  }
}

TEST(PlayerCore, FunctionLocalsAreSharedWhateverTheyAreMadeBy) {
  // A function's variables object is made when first needed; closures made before or after the
  // first variable, eval, set() and a named function expression all see the same variables.
  const struct {
    const char* source;
    const char* result;
  } cases[] = {
      {"function f() { var g = function() { return x; }; var x = 5; return g(); } trace(f());",
       "5"},
      {"function f() { var n = 1; var inc = function() { n++; }; inc(); inc(); return n; }"
       " trace(f());",
       "3"},
      {"function f() { var a = 2; return eval('a') + 1; } trace(f());", "3"},
      {"function f() { set('q', 7); return q; } trace(f() + ' ' + q);", "7 7"},
      {"var fact = function me(k) { return k < 2 ? 1 : k * me(k - 1); }; trace(fact(5));", "120"},
      {"function outer() { var v = 'o'; return function() { return function() { return v; }; }; }"
       " trace(outer()()());",
       "o"},
      {"function f(p) { return arguments.length + ':' + arguments[0] + p; } trace(f('a', 'b'));",
       "2:aa"},
  };
  for (const auto& c : cases) {
    auto run = play(c.source, 1);
    EXPECT_EQ(run->host.lines, std::vector<std::string>{c.result}) << c.source;
  }
}

TEST(PlayerCore, StringMethodsOnPrimitiveStrings) {
  // String methods called on a primitive string read it in place; getters and borrowed methods
  // see a String object as before.
  const struct {
    const char* source;
    const char* result;
  } cases[] = {
      {"var s = 'hello'; trace(s.substr(1, 3) + s.charAt(0) + s.length + s.indexOf('l'));",
       "ellh52"},
      {"trace('abc'.toString() + 'abc'.valueOf() + typeof 'abc'.valueOf());", "abcabcstring"},
      {"trace(String.prototype.substr.call('hello', 2) + String.prototype.charAt.call(42, 1));",
       "llo2"},
      {"Number.prototype.charAt = String.prototype.charAt; var n = 123; trace(n.charAt(1));", "2"},
      {"String.prototype.addProperty('twice', function() { return this + this; }, null);"
       " trace('ab'.twice + typeof 'ab'.missing);",
       "ababundefined"},
      {"String.prototype.kind = function() { return typeof this; }; trace('x'.kind());", "string"},
      {"var s = 'a,b,,c'; var p = s.split(','); trace(p.length + p[3] + s.slice(-1) +"
       " s.substring(3, 1) + s.toUpperCase() + s.substr(0));",
       "4cc,bA,B,,Ca,b,,c"},
      {"var s = 'x'; s.foo = 1; trace(s.foo + ' ' + (s.__proto__ == String.prototype));",
       "undefined true"},
  };
  for (const auto& c : cases) {
    auto run = play(c.source, 1);
    EXPECT_EQ(run->host.lines, std::vector<std::string>{c.result}) << c.source;
  }
}

TEST(PlayerCore, ArithmeticOnTheStackTopMatchesTheGeneralRules) {
  // Two numbers (or a boolean for Not) are combined where they lie on the operand stack; other
  // operands take the general path. Each line holds a+b, a-b, a*b, a%b, a<b, a>b, a&b, a|b, a^b,
  // a+1, b-1, !(a<b), !a.
  auto run = play(R"(
    function f(a, b) {
      var r = [];
      r.push(a + b, a - b, a * b, a % b, a < b, a > b, a & b, a | b, a ^ b);
      var x = a; x++; var y = b; y--;
      r.push(x, y, !(a < b), !a);
      return r.join(",");
    }
    trace(f(7, 3));
    trace(f(NaN, 3));
    trace(f(3, NaN));
    trace(f(-0, 5));
    trace(f(4294967296, 1));
    trace(f(-2147483649, 2147483648));
    trace(f(2.5, -1.5));
    trace(f("7", 3));
    trace(f(7, "x"));
    trace(f(true, 2));
    trace(f(Infinity, -Infinity));
    trace(typeof (NaN < 1) + typeof (1 > NaN) + typeof (1 < 2));
  )",
                  1);
  EXPECT_EQ(run->host.lines,
            (std::vector<std::string>{
                "10,4,21,1,false,true,3,7,4,8,2,true,false",
                "NaN,NaN,NaN,NaN,undefined,undefined,0,3,3,NaN,2,true,true",
                "NaN,NaN,NaN,NaN,undefined,undefined,0,3,3,4,NaN,true,false",
                "5,-5,0,0,true,false,0,5,5,1,4,false,true",
                "4294967297,4294967295,4294967296,0,false,true,0,1,1,4294967297,0,true,false",
                "-1,-4294967297,-4.61168602057487e+18,-1,true,false,0,-1,-1,-2147483648,"
                "2147483647,false,false",
                "1,4,-3.75,1,false,true,2,-1,-3,3.5,-2.5,true,false",
                "73,4,21,1,false,true,3,7,4,8,2,true,false",
                "7x,NaN,NaN,NaN,undefined,undefined,0,7,7,8,NaN,true,false",
                "3,-1,2,1,true,false,0,3,3,2,1,false,false",
                "NaN,Infinity,-Infinity,NaN,false,true,0,0,0,Infinity,-Infinity,true,false",
                "undefinedundefinedboolean"}));
}

TEST(PlayerCore, FsCommandsReachTheHost) {
  auto run = play(R"(fscommand("hello", "world");)", 1);
  EXPECT_EQ(run->host.commands, std::vector<std::string>{"hello world"});
}

TEST(PlayerCore, ColourTransformsOfClipsConcatenateWithWrappingOffsets) {
  auto run = play(R"(
    var outer = _root.createEmptyMovieClip("outer", 1);
    var inner = outer.createEmptyMovieClip("inner", 1);
    var c = new Color(inner);
    c.setRGB(0x123456);
    trace(c.getRGB() == 0x123456);
    c.setTransform({ra: 50, bb: 200});
    var t = c.getTransform();
    trace(t.ra + " " + t.rb + " " + t.ga + " " + t.bb);
    outer.transform.colorTransform = new flash.geom.ColorTransform(1, 1, 200, 1, 0, 0, 0, 0);
    var cc = inner.transform.concatenatedColorTransform;
    trace(cc.redMultiplier + " " + cc.blueMultiplier + " " + cc.blueOffset);
    inner._x = 5;
    outer._x = 10;
    trace(inner.transform.concatenatedMatrix.tx + " " + inner.transform.matrix.tx);
    trace(new flash.geom.Transform() == undefined);
  )", 1);
  // 200 * 200 = 40000 wraps to 40000 - 65536 as a 16-bit offset.
  EXPECT_EQ(run->host.lines, (std::vector<std::string>{"true", "50 18 0 200", "0.5 0 -25536",
                                                       "15 5", "true"}));
}

TEST(PlayerCore, NetConnectionCallsGoOutAsOneAmfRequestAndRepliesReachResponders) {
  // The gateway answers "/1/onResult" with the string "ok" and "/2/onStatus" with 7.
  const std::vector<uint8_t> reply = {
      0, 0, 0, 0, 0, 2,                                                    // version, headers, 2
      0, 11, '/', '1', '/', 'o', 'n', 'R', 'e', 's', 'u', 'l', 't', 0, 0,  // target, response
      0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 2, 'o', 'k',                           // length, "ok"
      0, 11, '/', '2', '/', 'o', 'n', 'S', 't', 'a', 't', 'u', 's', 0, 0,  //
      0xFF, 0xFF, 0xFF, 0xFF, 0, 0x40, 0x1C, 0, 0, 0, 0, 0, 0};            // 7
  auto run = play(R"(
    function C() { this.a = 1; }
    Object.registerClass("x.C", C);
    var nc = new NetConnection();
    trace(nc.connect("http://gateway/"));
    var r = new Object();
    r.onResult = function(v) { trace("result " + v); };
    r.onStatus = function(v) { trace("status " + v); };
    nc.call("svc.m", r, new C(), [true, "s"]);
    nc.call("svc.n", r);
    trace("sent");
  )", 2, reply);
  EXPECT_EQ(run->host.lines, (std::vector<std::string>{"true", "sent", "result ok", "status 7"}));
  ASSERT_EQ(run->host.requests.size(), 1u);
  const auto& r = run->host.requests[0];
  EXPECT_EQ(avm1::toUtf8(r.url), "http://gateway/");
  EXPECT_EQ(avm1::toUtf8(r.method), "POST");
  EXPECT_EQ(avm1::toUtf8(r.contentType), "application/x-amf");
  const std::vector<uint8_t> args1 = {
      0x0A, 0, 0, 0, 2,                                         // strict array of 2
      0x10, 0, 3, 'x', '.', 'C', 0, 1, 'a', 0, 0x3F, 0xF0, 0,  // typed x.C {a: 1}
      0,    0, 0, 0, 0, 0, 0, 9,                                //
      0x0A, 0, 0, 0, 2, 1, 1, 2, 0, 1, 's'};                    // [true, "s"]
  std::vector<uint8_t> want = {0, 0, 0, 0, 0, 2, 0, 5, 's', 'v', 'c', '.', 'm', 0, 2, '/', '1',
                               0, 0, 0, uint8_t(args1.size())};
  want.insert(want.end(), args1.begin(), args1.end());
  const std::vector<uint8_t> second = {0, 5, 's', 'v', 'c', '.', 'n', 0, 2, '/', '2',
                                       0, 0, 0, 5, 0x0A, 0, 0, 0, 0};
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(std::vector<uint8_t>(r.body.begin(), r.body.end()), want);
}

TEST(PlayerCore, AFailedGatewayRequestReachesTheConnectionsOnStatus) {
  auto run = play(R"(
    var nc = new NetConnection();
    nc.onStatus = function(e) { trace("status " + typeof e); };
    nc.connect("http://gateway/");
    nc.call("svc.m", null);
  )", 2);
  EXPECT_EQ(run->host.lines, (std::vector<std::string>{"status undefined"}));
}

}  // namespace
}  // namespace nxr
