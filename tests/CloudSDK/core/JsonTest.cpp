/*
 * Checks the JSON value and view classes against two references, Python's json module and cJSON's
 * own printer, then fixes parse errors, number typing, reader defaults and ownership with exact
 * expected strings. In the corpus test a generated script writes documents to a temporary
 * directory, the C++ side parses and rewrites them, and a second script compares input with
 * output. The remaining tests build their documents inline and share no state with one another.
 */
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "TestEnv.h"
#include "TestFiles.h"
#include "core/json/JsonSerializer.h"
#include "core/utils/stream/SimpleStreamBuf.h"

namespace {

using Zyl::Utils::Array;
using Zyl::Utils::Json::JsonValue;
using Zyl::Utils::Json::JsonView;
using sdk_test::ReadFile;
using sdk_test::WriteFile;

// A Python-made corpus, parsed and written compactly and readably, reads back
// equal in Python's json with every integer exact.
TEST(SdkJson, PythonCorpusRoundTrips) {
  const std::string dir = plenth_test::MakeTempDir("json");
  // Each document must occupy one line, because the reading loop below splits on newlines;
  // json.dumps guarantees this by escaping newlines inside strings. The integers cluster around
  // 2**31, 2**53, 2**63 and 2**64, the points where a 32-bit int, a double and the 64-bit types
  // stop being exact. Three handmade documents follow the 300 random ones: 400 nested levels,
  // duplicate keys, and an escaped surrogate pair with spaces around the tokens. The fixed seed
  // makes a failure repeatable.
  WriteFile(dir + "/make.py",
            "import json,random,sys\n"
            "random.seed(11)\n"
            "chars=['a','\"','\\\\','/','\\b','\\f','\\n','\\r','\\t','\\x01','\\x1f','\\u00e9','\\u2028','\\U0001F600','\\U00010348',' ']\n"
            "ints=[0,-1,2**31-1,2**31,-2**31,-2**31-1,2**53,2**53+1,-2**53-1,2**63-1,-2**63,2**63+5,2**64,10**40,-10**40,4294967296]\n"
            "def s(): return ''.join(random.choice(chars) for _ in range(random.randint(0,8)))\n"
            "def v(d):\n"
            "  r=random.random()\n"
            "  if d>4 or r<0.3: return random.choice([random.choice(ints),random.randint(-10**6,10**6),"
            "random.uniform(-1e6,1e6),random.choice([1e300,-5e-324,0.1,1.5e-7,2.5,123456789.125]),s(),True,False,None])\n"
            "  if r<0.65: return [v(d+1) for _ in range(random.randint(0,5))]\n"
            "  return {s():v(d+1) for _ in range(random.randint(0,5))}\n"
            "docs=[json.dumps(v(0),ensure_ascii=random.random()<0.5) for _ in range(300)]\n"
            "deep=0\n"
            "for _ in range(400): deep=[deep] if random.random()<0.5 else {'k':deep}\n"
            "docs.append(json.dumps(deep))\n"
            "docs.append('{\"a\":1,\"a\":18446744073709551616,\"b\":[1,{\"a\":2,\"a\":-9223372036854775808}]}')\n"
            "docs.append(' {\"id\": 9007199254740993 , \"x\":\"\\\\ud83d\\\\ude00\"} ')\n"
            "open(sys.argv[1],'w').write('\\n'.join(docs)+'\\n')\n");
  // Integers must come back exact; doubles as cJSON prints them: 15 significant
  // digits when they read back within its relative epsilon, else 17.
  WriteFile(dir + "/check.py",
            "import json,math,sys\nsys.setrecursionlimit(10000)\n"
            "def same(x,y):\n"
            "  if isinstance(x,bool) or isinstance(y,bool): return x is y\n"
            "  if isinstance(x,int) and isinstance(y,int): return x==y\n"
            "  if isinstance(x,(int,float)) and isinstance(y,(int,float)):\n"
            "    return x==y or abs(x-y)<=max(abs(x),abs(y))*2.3e-16\n"
            "  if isinstance(x,list): return isinstance(y,list) and len(x)==len(y) and all(map(same,x,y))\n"
            "  if isinstance(x,dict): return isinstance(y,dict) and x.keys()==y.keys() and all(same(x[k],y[k]) for k in x)\n"
            "  return x==y\n"
            "a=open(sys.argv[1]).read().split('\\n'); bad=0\n"
            "for mode in (2,3):\n"
            "  b=open(sys.argv[mode]).read().split('\\x00')\n"
            "  for x,y in zip(a,b):\n"
            "    if x and not same(json.loads(x),json.loads(y)): bad+=1; print('differs:',x[:200],'|',y[:200])\n"
            "print('bad',bad)\n");
  // Fatal on failure, since without in.json the loop would see no lines and nothing would be
  // tested.
  ASSERT_EQ(0, plenth_test::RunCommand("/usr/bin/python3 " + dir + "/make.py " + dir + "/in.json"));
  std::istringstream lines(ReadFile(dir + "/in.json"));
  std::string line, compact, readable;
  size_t count = 0;
  while (std::getline(lines, line)) {
    // No document is empty, as even an empty string is dumped as two quotes, so skipping blank
    // lines loses nothing.
    if (line.empty()) continue;
    const JsonValue value(line);
    ASSERT_TRUE(value.WasParseSuccessful()) << value.GetErrorMessage() << " in " << line.substr(0, 200);
    // A NUL ends each output because the readable form spans several lines and a newline could not
    // separate documents. The corpus holds no NUL character, so check.py can split on it without
    // ambiguity.
    compact += value.View().WriteCompact() + '\0';
    readable += value.View().WriteReadable() + '\0';
    // A copy compares equal and writes the same (not for the deep document:
    // cJSON_Compare takes time exponential in object depth; nor with duplicate keys).
    const JsonValue copy(value);
    // The random documents have indices 0 to 299 and the three handmade ones 300 to 302, so those
    // three skip the equality check but still go through the text comparison below.
    if (count < 300) {
      EXPECT_TRUE(copy == value);
    }
    EXPECT_EQ(copy.View().WriteCompact(), value.View().WriteCompact());
    ++count;
  }
  // 300 random documents plus 3 handmade ones. The count matters because check.py pairs inputs and
  // outputs with zip, which stops quietly at the shorter list.
  EXPECT_EQ(303u, count);
  WriteFile(dir + "/compact.json", compact);
  WriteFile(dir + "/readable.json", readable);
  std::string out;
  ASSERT_EQ(0, plenth_test::RunCommand("/usr/bin/python3 " + dir + "/check.py " + dir + "/in.json " + dir +
                                           "/compact.json " + dir + "/readable.json",
                                       &out));
  // The script prints a line for each difference before the total, so an exact match also rules
  // those out, and a failure shows the differing texts.
  EXPECT_EQ("bad 0\n", out);
}

// Without large integers the output is cJSON's own, byte for byte.
TEST(SdkJson, WritesAsCJsonDoes) {
  // The list covers escapes, empty containers, both 32-bit integer limits, bare scalars as whole
  // documents, and spellings such as 3.0 and 1E3 that the printer normalizes rather than repeats.
  const char* texts[] = {"{\"a\":[1,2.5,-0.1,1e300,\"x\\u0001\\n\"],\"b\":{},\"c\":[],\"d\":{\"e\":null,\"f\":true}}",
                         "[[[]],{\"k\":[{}]},2147483647,-2147483648,3.0,1E3]", "\"only\"", "12", "{}"};
  for (const char* text : texts) {
    cJSON* plain = cJSON_Parse(text);
    ASSERT_NE(nullptr, plain);
    char* c = cJSON_PrintUnformatted(plain);
    char* r = cJSON_Print(plain);
    // Braces are needed here: with parentheses this line would declare a function taking a string
    // parameter called text.
    const JsonValue value{std::string(text)};
    // These are non-fatal checks so that a mismatch still reaches the calls below that release the
    // cJSON tree and both printed buffers.
    EXPECT_EQ(c, value.View().WriteCompact()) << text;
    EXPECT_EQ(r, value.View().WriteReadable()) << text;
    cJSON_free(c);
    cJSON_free(r);
    cJSON_Delete(plain);
  }
}

TEST(SdkJson, ParseFailures) {
  // The message quotes the input from the point where parsing stopped. Text after a complete value
  // is an error, so the first case reports x, while input that ends too early, such as an unclosed
  // array, leaves nothing to quote after the colon.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"a\":1} x", "Failed to parse JSON at: x"}, {"", "Failed to parse JSON at: "},
      {"{\"a\":}", "Failed to parse JSON at: }"},    {"[1,2", "Failed to parse JSON at: "}};
  for (const auto& c : cases) {
    JsonValue value{std::string(c.first)};
    EXPECT_FALSE(value.WasParseSuccessful()) << c.first;
    EXPECT_EQ(c.second, value.GetErrorMessage()) << c.first;
    EXPECT_EQ("{}", value.View().WriteCompact());
    value.WithString("k", "v");  // a failed value starts a fresh object
    EXPECT_EQ("{\"k\":\"v\"}", value.View().WriteCompact());
  }
  // Whitespace on either side of the value is accepted, unlike the trailing x above.
  EXPECT_TRUE(JsonValue(std::string("  {\"a\":1}  ")).WasParseSuccessful());

  Zyl::SimpleStringStream stream("xx{\"a\":1} y");
  // Parsing starts at the stream's current read position, so the two leading characters, which are
  // not JSON, are never seen. The stream constructor also words its error differently from the
  // string one.
  stream.seekg(2);
  const JsonValue fromStream(stream);
  EXPECT_EQ("Failed to parse JSON. Invalid input at: y", fromStream.GetErrorMessage());
  Zyl::SimpleStringStream good("ab[1, 2]");
  good.seekg(2);
  EXPECT_EQ("[1,2]", JsonValue(good).View().WriteCompact());
}

TEST(SdkJson, LargeIntegersAndNumberTypes) {
  // 9007199254740993 is the first positive integer a double cannot hold; stored as a double it
  // would come back as 9007199254740992.
  const long long big = (1LL << 53) + 1;
  JsonValue value;
  value.WithInt64("big", big).WithInt64("small", 5).WithInt64("min", INT64_MIN).WithDouble("f", 2.5);
  value.WithInteger("i", -7).WithDouble("huge", 1e300).WithDouble("three", 3.0).WithString("s", "12345678901");
  // Members keep the order in which they were added, the double 3.0 prints without a fraction, and
  // the digits in s stay quoted because it was set as a string.
  EXPECT_EQ(
      "{\"big\":9007199254740993,\"small\":5,\"min\":-9223372036854775808,\"f\":2.5,\"i\":-7,\"huge\":1e+300,"
      "\"three\":3,\"s\":\"12345678901\"}",
      value.View().WriteCompact());
  // Parsing the written text lets the getters below run on parsed numbers; one later check asks
  // the built value for big as well, since the two get their numbers by different routes.
  const JsonValue parsed(value.View().WriteCompact());
  const JsonView v = parsed.View();
  EXPECT_EQ(big, v.GetInt64("big"));
  EXPECT_EQ(5, v.GetInt64("small"));
  EXPECT_EQ(INT64_MIN, v.GetInt64("min"));
  // A string member is no number, whatever its text: the double of a
  // non-number, 0.
  EXPECT_EQ(0, v.GetInt64("s"));
  EXPECT_EQ(0, v.GetObject("s").AsInt64());
  // The fraction is dropped, so 2.5 reads as 2.
  EXPECT_EQ(2, v.GetInt64("f"));
  // Out of range numbers clamp to the nearest limit. A plain cast of 1e300 to a 64-bit integer
  // would be undefined behavior in C++.
  EXPECT_EQ(INT64_MAX, v.GetInt64("huge"));
  EXPECT_EQ(big, value.View().GetInt64("big"));
  // The narrower getter clamps to its own 32-bit range instead of keeping the low bits, which for
  // 2^53 + 1 would give 1.
  EXPECT_EQ(INT32_MAX, v.GetInteger("big"));

  // A number is classed as integer or floating, not both. 1e300 counts as floating although it has
  // no fractional part, and a string or an absent member is neither.
  const struct {
    const char* key;
    bool integer, floating;
  } types[] = {{"big", true, false}, {"small", true, false}, {"f", false, true}, {"huge", false, true},
               {"three", true, false}, {"s", false, false}, {"absent", false, false}};
  for (const auto& t : types) {
    EXPECT_EQ(t.integer, v.GetObject(t.key).IsIntegerType()) << t.key;
    EXPECT_EQ(t.floating, v.GetObject(t.key).IsFloatingPointType()) << t.key;
  }
  // The class follows the value and not the spelling: 1e3 is an integer and is written back as
  // 1000, and 12345678901 is one although it exceeds 32 bits, while adding .5 makes it floating.
  const JsonValue reply(std::string("{\"a\":1e3,\"b\":12345678901,\"c\":-0.5,\"d\":12345678901.5}"));
  EXPECT_TRUE(reply.View().GetObject("a").IsIntegerType());
  EXPECT_TRUE(reply.View().GetObject("b").IsIntegerType());
  EXPECT_TRUE(reply.View().GetObject("c").IsFloatingPointType());
  EXPECT_TRUE(reply.View().GetObject("d").IsFloatingPointType());
  EXPECT_EQ("{\"a\":1000,\"b\":12345678901,\"c\":-0.5,\"d\":12345678901.5}", reply.View().WriteCompact());
}

TEST(SdkJson, WritersReadersAndOwnership) {
  JsonValue value;
  // Setting k a second time replaces its value in place, so it still comes before t and no
  // duplicate key appears.
  value.WithString("k", "one").WithBool("t", true).WithString("k", "two");
  EXPECT_EQ("{\"k\":\"two\",\"t\":true}", value.View().WriteCompact());
  // A true reads true however it was built.
  EXPECT_TRUE(value.View().GetBool("t"));
  EXPECT_TRUE(value.View().GetObject("t").AsBool());
  const JsonValue parsed(std::string("{\"t\":true,\"f\":false,\"n\":null,\"one\":1,\"zero\":0,\"s\":\"x\"}"));
  const JsonView p = parsed.View();
  EXPECT_TRUE(p.GetBool("t"));
  EXPECT_FALSE(p.GetBool("f"));
  // Numbers convert to bool, nonzero being true, whereas GetString does not convert: the number
  // under one reads as an empty string.
  EXPECT_TRUE(p.GetBool("one"));
  EXPECT_FALSE(p.GetBool("zero"));
  EXPECT_EQ("", p.GetString("absent"));
  EXPECT_EQ("", p.GetString("one"));
  EXPECT_EQ("x", p.GetString("s"));
  // A null member has a key but no value, which is how the two existence checks differ.
  EXPECT_FALSE(p.ValueExists("n"));
  EXPECT_TRUE(p.KeyExists("n"));
  EXPECT_FALSE(p.KeyExists("absent"));
  EXPECT_TRUE(p.GetObject("n").IsNull());
  // Passing false makes a view without a value write an empty string instead of {}, so callers can
  // tell a missing member from an empty object.
  EXPECT_TRUE(p.GetObject("absent").WriteCompact(false).empty());
  EXPECT_EQ(0u, p.GetArray("absent").GetSize());

  EXPECT_EQ("{}", JsonValue().View().WriteCompact());
  EXPECT_EQ("{\n}\n", JsonValue().View().WriteReadable());
  EXPECT_EQ("", JsonValue().View().WriteCompact(false));
  EXPECT_EQ("", JsonValue().View().WriteReadable(false));
  // Two values that hold nothing are not equal, even to each other, and the inequality operator
  // agrees.
  EXPECT_FALSE(JsonValue() == JsonValue());
  EXPECT_TRUE(JsonValue() != JsonValue());

  JsonValue inner;
  inner.WithInteger("x", 1);
  JsonValue outer;
  // The copy has to come before the move, because the move takes the tree out of inner. A value
  // holding nothing becomes {} as an object member, whereas in an array it is skipped, as shown
  // further down.
  outer.WithObject("copy", inner).WithObject("moved", std::move(inner)).WithObject("empty", JsonValue());
  EXPECT_EQ("{}", inner.View().WriteCompact());  // left with no value
  EXPECT_EQ("{\"copy\":{\"x\":1},\"moved\":{\"x\":1},\"empty\":{}}", outer.View().WriteCompact());

  Array<std::string> names(2);
  names[0] = "a";
  names[1] = "b\"";
  Array<JsonValue> items(3);
  items[0].AsInteger(1);
  items[2].AsString("z");  // items[1] has no value and adds nothing
  JsonValue arrays;
  // As with objects, the copying call runs first; moving the array then takes the trees out of its
  // elements, so items[0] writes {} afterwards.
  arrays.WithArray("names", names).WithArray("copied", items).WithArray("taken", std::move(items));
  EXPECT_EQ("{\"names\":[\"a\",\"b\\\"\"],\"copied\":[1,\"z\"],\"taken\":[1,\"z\"]}", arrays.View().WriteCompact());
  EXPECT_EQ("{}", items[0].View().WriteCompact());
  const Array<JsonView> taken = arrays.View().GetArray("taken");
  ASSERT_EQ(2u, taken.GetSize());
  EXPECT_EQ(1, taken[0].AsInteger());
  EXPECT_EQ("z", taken[1].AsString());
  EXPECT_EQ(2u, arrays.View().GetArray("names").GetSize());

  // With duplicate keys the first occurrence wins, so b is 1 and not 3. The result is ordered by
  // key, which puts a first although b comes first in the text.
  const JsonValue dup(std::string("{\"b\":1,\"a\":2,\"b\":3}"));
  const auto all = dup.View().GetAllObjects();
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ("a", all.begin()->first);
  EXPECT_EQ(1, all.at("b").AsInteger());

  JsonValue materialized = p.GetObject("s").Materialize();
  EXPECT_EQ("\"x\"", materialized.View().WriteCompact());
  // Built from a view: a deep copy that outlives the viewed tree.
  JsonValue fromView(JsonValue(std::string("{\"k\":[1,2]}")).View().GetObject("k"));
  EXPECT_TRUE(fromView.View().IsListType());
  EXPECT_EQ("[1,2]", fromView.View().WriteCompact());
  JsonValue assigned;
  assigned = p;
  EXPECT_TRUE(assigned == parsed);
  JsonValue moveTarget(std::string("[1]"));
  // Move assignment exchanges the trees, so each one still has exactly one owner.
  moveTarget = std::move(assigned);
  EXPECT_TRUE(moveTarget == parsed);
  EXPECT_EQ("[1]", assigned.View().WriteCompact());  // the source owns the old tree
  // Setting a scalar on a value that already holds an object replaces the whole document. -(2^40)
  // lies below the 32-bit range, so the wide integer path is used.
  moveTarget.AsInt64(-(1LL << 40));
  EXPECT_EQ("-1099511627776", moveTarget.View().WriteCompact());
}

}  // namespace
