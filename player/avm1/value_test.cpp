#include "avm1/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "avm1/globals/case_tables.h"

namespace nxr::avm1 {
namespace {

TEST(Value, NumbersPrintAsTheReferencePlayerDoes) {
  const struct {
    double n;
    const char* text;
  } cases[] = {{0, "0"},
               {-0.0, "0"},
               {1, "1"},
               {-1.5, "-1.5"},
               {0.1, "0.1"},
               {1e15, "1e+15"},
               {123456789012345, "123456789012345"},
               {1e-5, "0.00001"},
               {1.5e-7, "1.5e-7"},
               {1.0 / 3, "0.333333333333333"},
               {NAN, "NaN"},
               {INFINITY, "Infinity"},
               {-INFINITY, "-Infinity"},
               {1e21, "1e+21"},
               {4294967296.0, "4294967296"},
               {-987654321, "-987654321"},
               {-999999999999999, "-999999999999999"},
               {999999999999999, "999999999999999"},
               {12345.5, "12345.5"},
               {7, "7"},
               {10, "10"},
               {99, "99"},
               {100, "100"},
               {-4294967295.0, "-4294967295"},
               {4294967297.0, "4294967297"},
               {100000000000000, "100000000000000"}};
  for (const auto& c : cases) {
    EXPECT_EQ(toUtf8(numberToString(c.n)), c.text) << c.n;
    NumberText buffer;
    EXPECT_EQ(toUtf8(numberToText(c.n, buffer)), c.text) << c.n;
  }
  // Whole numbers of every length, both signs.
  for (double n = 1; n < 1e15; n = n * 3 + 1) {
    for (const double m : {n, -n}) {
      NumberText buffer;
      ASSERT_EQ(toUtf8(numberToText(m, buffer)), std::to_string(int64_t(m))) << m;
    }
  }
}

TEST(Value, StringsConvertToNumbersByVersion) {
  const struct {
    const char16_t* s;
    int version;
    double n;  // NaN where NaN is expected
  } cases[] = {{u"", 7, NAN},
               {u"", 4, 0},
               {u"12", 7, 12},
               {u" 12", 7, 12},
               {u"12 ", 7, NAN},
               {u"0x10", 6, 16},
               {u"0x10", 5, NAN},
               {u"1e3", 7, 1000},
               {u"abc", 4, 0},
               {u"3abc", 4, 3},
               {u"-.5", 7, -0.5},
               // Octal needs the zero first, and wraps to 32 bits.
               {u"010", 6, 8},
               {u" 010", 6, 10},
               {u"-010", 6, -8},
               {u"037777777777", 6, -1},
               {u"-037777777777", 6, 1},
               {u"Infinity", 7, NAN},
               {u"-Infinity", 5, NAN},
               {u"Infinity", 4, 0}};
  for (const auto& c : cases) {
    const double got = stringToNumber(c.s, c.version);
    if (std::isnan(c.n)) {
      EXPECT_TRUE(std::isnan(got)) << toUtf8(c.s) << " v" << c.version;
    } else {
      EXPECT_EQ(got, c.n) << toUtf8(c.s) << " v" << c.version;
    }
  }
}

TEST(Value, ParseFloatReadsDigitsAsTheReferencePlayerDoes) {
  const struct {
    const char16_t* s;
    double n;  // NaN where NaN is expected
  } cases[] = {{u"  12.5abc", 12.5},
               {u"1.2345.678", 1.2345678},  // later dots are skipped
               {u"1.2345.6e50", 1.23456},   // and then no exponent follows
               {u"1e4294967297", 10},       // the exponent wraps at 32 bits
               {u"10e-", 10},
               {u"e10", NAN},
               {u"Infinity", NAN},
               {u"0xff", 0},
               {u".2E20E1", 2e19}};
  for (const auto& c : cases) {
    const double got = parseFloatPrefix(c.s);
    if (std::isnan(c.n)) {
      EXPECT_TRUE(std::isnan(got)) << toUtf8(c.s);
    } else {
      EXPECT_DOUBLE_EQ(got, c.n) << toUtf8(c.s);
    }
  }
  // Fractions add up digit by digit, which is not the nearest double.
  EXPECT_EQ(parseFloatPrefix(u".1499999"), 0.14999990000000005);
}

TEST(Value, CaseTablesFollowTheReferencePlayer) {
  const struct {
    char16_t c, upper, lower;
  } cases[] = {{u'a', u'A', u'a'},
               {u'\u00FF', u'\u0178', u'\u00FF'},  // ÿ has its capital outside Latin-1
               {u'\u0130', u'\u0130', u'i'},       // İ lowers to a plain i
               {u'\u0131', u'I', u'\u0131'},       // ı
               {u'\u03C2', u'\u03A2', u'\u03C2'},  // final sigma pairs with U+03A2
               {u'\u03F2', u'\u03A3', u'\u03F2'},  // lunate sigma
               {u'\u10A0', u'\u10A0', u'\u10D0'},  // Georgian capital to Mkhedruli
               {u'\u1F80', u'\u1F88', u'\u1F80'},  // simple mapping, not the full one
               {u'\u00B5', u'\u00B5', u'\u00B5'},  // the micro sign has no capital
               {u'\uFF41', u'\uFF21', u'\uFF41'}};
  for (const auto& c : cases) {
    EXPECT_EQ(int(toUpperCaseChar(c.c)), int(c.upper)) << int(c.c);
    EXPECT_EQ(int(toLowerCaseChar(c.c)), int(c.lower)) << int(c.c);
  }
}

TEST(Value, UndefinedConvertsByVersion) {
  EXPECT_EQ(primitiveToNumber(Value(), 6), 0);
  EXPECT_TRUE(std::isnan(primitiveToNumber(Value(), 7)));
  EXPECT_EQ(toUtf8(primitiveToString(Value(), 6)), "");
  EXPECT_EQ(toUtf8(primitiveToString(Value(), 7)), "undefined");
  EXPECT_TRUE(primitiveToBool(Value(u"a"), 7));
  EXPECT_FALSE(primitiveToBool(Value(u"a"), 6));
}

TEST(Value, ConcatenatedStringsKeepEveryIntermediateText) {
  // Long results keep their parts until read; every value along the way still reads its own text.
  std::vector<Value> steps{Value(u"start")};
  String expected = u"start";
  std::vector<String> texts{expected};
  for (int i = 0; i < 3000; ++i) {
    const String part = numberToString(i) + u",";
    steps.push_back(Value::concat(steps.back(), Value(part)));
    expected += part;
    texts.push_back(expected);
  }
  const Value branch = Value::concat(steps[2000], Value(u"!"));
  EXPECT_EQ(steps.back().stringLength(), expected.size());
  EXPECT_EQ(steps.back().asString(), expected);
  for (size_t i = 0; i < steps.size(); i += 97) EXPECT_EQ(steps[i].asString(), texts[i]) << i;
  EXPECT_EQ(branch.asString(), texts[2000] + u"!");
  // One side a plain text, short and long results.
  EXPECT_EQ(Value::concat(Value(u"ab"), String(u"cd")).asString(), u"abcd");
  EXPECT_EQ(Value::concat(String(u"12"), Value(u",")).asString(), u"12,");
  const String longText(300, u'x');
  EXPECT_EQ(Value::concat(Value(longText), String(u"y")).asString(), longText + u"y");
  EXPECT_EQ(Value::concat(String(u"y"), Value(longText)).asString(), u"y" + longText);
  // One side a text in a buffer.
  EXPECT_EQ(Value::concat(Value(u"ab"), StringView(u"cd")).asString(), u"abcd");
  EXPECT_EQ(Value::concat(StringView(u"12"), Value(u",")).asString(), u"12,");
  EXPECT_EQ(Value::concat(Value(longText), StringView(u"y")).asString(), longText + u"y");
  EXPECT_EQ(Value::concat(StringView(u"y"), Value(longText)).asString(), u"y" + longText);
  EXPECT_EQ(Value::concat(Value(u""), StringView(u"")).stringLength(), 0u);
  // A deep chain whose parts were never read is released without recursion.
  Value chain(u"x");
  for (int i = 0; i < 200000; ++i) chain = Value::concat(chain, Value(u"y"));
  EXPECT_EQ(chain.stringLength(), 200001u);
  // The same built by prepending, and a chain whose parts are chains on both sides.
  Value prepended(u"x");
  for (int i = 0; i < 200000; ++i) prepended = Value::concat(Value(u"y"), prepended);
  EXPECT_EQ(prepended.stringLength(), 200001u);
  Value both = Value::concat(chain, prepended);
  chain = Value();
  prepended = Value();
  EXPECT_EQ(both.stringLength(), 400002u);
}

TEST(Value, StringsMadeOnOneThreadAreReleasedOnAnother) {
  // Freed string nodes are kept for reuse by the thread that frees them.
  std::vector<Value> made;
  std::thread([&] {
    for (int i = 0; i < 1000; ++i) made.push_back(Value(numberToString(i) + u"-text"));
  }).join();
  made.clear();
  std::vector<Value> again;
  for (int i = 0; i < 2000; ++i) again.push_back(Value(numberToString(i)));
  std::thread([&] { again.resize(1000); }).join();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(again[size_t(i)].asString(), numberToString(i));
  for (int i = 0; i < 1000; ++i) made.push_back(Value::concat(again[size_t(i)], StringView(u"!")));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(made[size_t(i)].asString(), numberToString(i) + u"!");
}

TEST(Value, Utf8RoundTrips) {
  const std::string text = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80";
  EXPECT_EQ(toUtf8(fromUtf8(text)), text);
  EXPECT_EQ(fromUtf8(text).size(), 5u);
}

}  // namespace
}  // namespace nxr::avm1
