/*
 * Tests the .sol writer and reader through round trips: values and object graphs written by
 * encodeSol are read back by decodeSol into fresh objects and compared member by member. The
 * written bytes are also checked against a fixed layout. Truncated and hostile files must be
 * refused and must leave the target object without members. Separately, storageParts must turn
 * keys into path parts or refuse them. A fixture holds one engine and one activation, which the
 * helpers `member` and `roundTrip` share within each test.
 */
#include "avm1/sol.h"

#include <gtest/gtest.h>

#include <cmath>

#include "avm1/engine.h"

namespace nxr::avm1 {
namespace {

// A host that drops every message and refuses external calls, so an engine can be built without a
// player around it.
class QuietHost : public Host {
 public:
  void trace(const String&) override {}
  void diagnostic(const String&) override {}
  void fsCommand(const String&, const String&) override {}
  bool externalCall(const String&, String&) override { return false; }
  double timerMilliseconds() override { return 0; }
};

// Equal only when both values have the same primitive type and content; objects and mixed types
// never match, and NaN never equals itself here, which is why the NaN case below is checked with
// isnan instead.
bool same(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) return a.asNumber() == b.asNumber();
  if (a.isString() && b.isString()) return a.asString() == b.asString();
  if (a.isBool() && b.isBool()) return a.asBool() == b.asBool();
  return (a.isNull() && b.isNull()) || (a.isUndefined() && b.isUndefined());
}

class SolTest : public ::testing::Test {
 protected:
  // Declaration order matters: members are built in this order, so the engine is made from the
  // host and the activation from the engine.
  QuietHost host;
  Engine engine{host, 8};
  Activation act{engine, 8};

  Value member(Object* o, StringView name) { return engine.getMember(act, o, name); }
  // Failures are recorded by EXPECT_TRUE rather than stopping the test, and the possibly empty
  // object is still returned, so the caller's checks report which members went missing.
  Object* roundTrip(Object* data, String* name = nullptr) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(encodeSol(u"store", data, bytes));
    Object* back = engine.makeObject();
    EXPECT_TRUE(decodeSol(engine, bytes, back, name));
    return back;
  }
};

TEST_F(SolTest, ValuesRoundTrip) {
  Object* data = engine.makeObject();
  const std::vector<std::pair<String, Value>> table = {
      {u"zero", Value(0.0)},
      {u"negative", Value(-12.5)},
      {u"huge", Value(1e300)},
      {u"yes", Value(true)},
      {u"no", Value(false)},
      {u"empty", Value(u"")},
      {u"text", Value(u"h\u00e9llo \u4e16\u754c")},
      {u"long", Value(String(70000, u'x'))},
      {u"nothing", Value::null()},
      {u"missing", Value()},
  };
  // The member holding undefined is defined too, so the loop below also checks that an undefined
  // member survives as a member instead of being dropped.
  for (const auto& [name, v] : table) data->defineOwn(name, v);
  String name;
  Object* back = roundTrip(data, &name);
  EXPECT_EQ(name, u"store");
  for (const auto& [n, v] : table) {
    SCOPED_TRACE(toUtf8(n));
    // Looks up an own property, so a member whose value is undefined still counts as present.
    const Property* p = back->findOwn(n, true);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(same(p->value, v));
  }
  // NaN gets its own object because same() compares numbers with ==, which is false for NaN.
  Object* nan = engine.makeObject();
  nan->defineOwn(u"n", Value(std::nan("")));
  EXPECT_TRUE(std::isnan(member(roundTrip(nan), u"n").asNumber()));
}

TEST_F(SolTest, ObjectsArraysDatesAndSharedReferencesRoundTrip) {
  Object* data = engine.makeObject();
  Object* inner = engine.makeObject();
  inner->defineOwn(u"x", Value(3.0));
  ArrayObject* list = engine.makeArray({Value(1.0), Value(u"two"), Value(inner)});
  list->defineOwn(u"label", Value(u"extra"));
  // The Date is made by hand from the date prototype, its kind and a primitive time value, without
  // running any script.
  Object* date = engine.heap().make<Object>(engine.dateProto);
  date->nativeKind = u"Date";
  date->primitive = Value(1234567890123.0);
  date->hasPrimitive = true;
  data->defineOwn(u"inner", Value(inner));
  data->defineOwn(u"list", Value(static_cast<Object*>(list)));
  data->defineOwn(u"when", Value(date));
  data->defineOwn(u"self", Value(data));  // a cycle through the top object is left as given
  inner->defineOwn(u"loop", Value(inner));
  // A native function member; the check at the end expects it to be absent after the round trip.
  data->defineOwn(u"fn", Value(static_cast<Object*>(engine.makeNative(nullptr))));

  Object* back = roundTrip(data);
  Object* innerBack = member(back, u"inner").asObject();
  ASSERT_NE(innerBack, nullptr);
  EXPECT_EQ(member(innerBack, u"x").asNumber(), 3.0);
  EXPECT_EQ(member(innerBack, u"loop").asObject(), innerBack);
  Object* listBack = member(back, u"list").asObject();
  ASSERT_TRUE(listBack && listBack->isArray());
  const auto& elements = static_cast<ArrayObject*>(listBack)->elements;
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[1].asString(), u"two");
  EXPECT_EQ(elements[2].asObject(), innerBack);  // one object, referenced twice
  EXPECT_EQ(member(listBack, u"label").asString(), u"extra");
  Object* when = member(back, u"when").asObject();
  ASSERT_TRUE(when && when->nativeKind && StringView(when->nativeKind) == u"Date");
  EXPECT_EQ(when->primitive.asNumber(), 1234567890123.0);
  EXPECT_EQ(back->findOwn(u"fn", true), nullptr);
}

// Pins the exact bytes written for a single boolean member under the name "so", so any change to
// the written format fails here.
TEST_F(SolTest, TheFileStartsWithThePublishedHeader) {
  Object* data = engine.makeObject();
  data->defineOwn(u"a", Value(true));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(encodeSol(u"so", data, bytes));
  const std::vector<uint8_t> expected = {0x00, 0xBF, 0, 0, 0, 24, 'T', 'C', 'S', 'O',
                                         0,    4,    0, 0, 0, 0,  0,   2,   's', 'o',
                                         0,    0,    0, 0, 0, 1,  'a', 1,   1,   0};
  EXPECT_EQ(bytes, expected);
}

TEST_F(SolTest, HostileFilesAreRefused) {
  Object* data = engine.makeObject();
  // A chain of 10 nested objects, deeper than the limit of 5 used below, so both reading and
  // writing must refuse it.
  Object* nested = data;
  for (int i = 0; i < 10; ++i) {
    Object* o = engine.makeObject();
    nested->defineOwn(u"n", Value(o));
    nested = o;
  }
  data->defineOwn(u"s", Value(u"text"));
  std::vector<uint8_t> good;
  ASSERT_TRUE(encodeSol(u"so", data, good));

  // Every truncation (with the header length fixed up to match) is refused, but for the two
  // that end between members: 24 bytes (no members) and all but the last member ("s", 11 bytes).
  for (size_t n = 0; n + 1 < good.size(); ++n) {
    if (n == 24 || n == good.size() - 11) continue;
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    // Rewrites the header's 32-bit big-endian length, bytes 2 to 5, as the cut size minus 6; the
    // refusal must then come from the cut body, not from a length mismatch.
    if (cut.size() >= 6) {
      const uint32_t length = uint32_t(cut.size() - 6);
      cut[2] = uint8_t(length >> 24), cut[3] = uint8_t(length >> 16);
      cut[4] = uint8_t(length >> 8), cut[5] = uint8_t(length);
    }
    Object* target = engine.makeObject();
    EXPECT_FALSE(decodeSol(engine, cut, target)) << n;
    // A refused file must leave the target without members.
    EXPECT_EQ(target->ownCount(), 0u);
  }
  SolLimits shallow;
  shallow.maxDepth = 5;
  EXPECT_FALSE(decodeSol(engine, good, engine.makeObject(), nullptr, shallow));
  EXPECT_FALSE(encodeSol(u"so", data, good, shallow));

  // Wraps a value body in a fixed header with one member, appends a final zero byte, and stores
  // the computed length after the first 6 bytes in the header.
  auto file = [](std::vector<uint8_t> body) {
    std::vector<uint8_t> f = {0x00, 0xBF, 0, 0, 0, 0,   'T', 'C', 'S', 'O', 0, 4, 0,
                              0,    0,    0, 0, 1, 'x', 0,   0,   0,   0,   0, 1, 'v'};
    for (uint8_t b : body) f.push_back(b);
    f.push_back(0);
    const uint32_t length = uint32_t(f.size() - 6);
    f[4] = uint8_t(length >> 8), f[5] = uint8_t(length);
    return f;
  };
  const std::vector<std::vector<uint8_t>> hostile = {
      file({0x0C, 0x7F, 0xFF, 0xFF, 0xFF, 'a'}),   // a long string past the end
      file({0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x05}),  // a strict array of 4 billion values
      file({0x07, 0x00, 0x00}),                    // a reference to nothing
      file({0x11}),                                // an unknown marker
      file(std::vector<uint8_t>(100000, 0x0A) /* strict arrays nested deep */),
  };
  for (size_t i = 0; i < hostile.size(); ++i)
    EXPECT_FALSE(decodeSol(engine, hostile[i], engine.makeObject())) << i;
  // 100000 repetitions of the same four bytes, nesting far beyond maxDepth; this must be refused
  // instead of recursing without bound.
  std::vector<uint8_t> deep;
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0x03, 0x00, 0x01, 'a'});
  EXPECT_FALSE(decodeSol(engine, file(deep), engine.makeObject()));
  // A one-byte body reads successfully, which shows the `file` helper itself makes a valid file,
  // so the refusals above come from their bodies.
  EXPECT_TRUE(decodeSol(engine, file({0x05}), engine.makeObject()));
}

TEST(SolStorage, KeysMapToPartsThatStayInsideTheFolder) {
  struct Case {
    StringView key;
    // An empty list means storageParts must return false.
    std::vector<std::string> parts;  // empty: refused
  };
  const Case cases[] = {
      {u"localhost/game", {"localhost", "game.sol"}},
      {u"example.com/a/b.swf/hi", {"example.com", "a", "b.swf", "hi.sol"}},
      {u"localhost/C:/x", {"localhost", "C_", "x.sol"}},
      {u"h/a\\..\\b/n*?", {"h", "a_.._b", "n__.sol"}},
      {u"h/CON/lpt1.txt/x.", {"h", "_CON", "_lpt1.txt", "x._.sol"}},
      {u"h/../x", {}},
      {u"h/./x", {}},
      {u"h//x", {}},
      {u"/x", {}},
      {u"x", {}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.key));
    std::vector<std::string> parts;
    EXPECT_EQ(storageParts(c.key, parts), !c.parts.empty());
    // Parts are compared only for accepted keys; on refusal only the return value is checked.
    if (!c.parts.empty()) {
      EXPECT_EQ(parts, c.parts);
    }
  }
}

}  // namespace
}  // namespace nxr::avm1
