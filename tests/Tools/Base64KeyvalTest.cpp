// Base64 and key-value lists, against Python's base64 module.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TestEnv.h"
#include "b64.h"

namespace {

std::string Encode(const std::string& in_bytes)
{
    std::vector<char> text(b64e_size((unsigned)in_bytes.size()) + 1);
    unsigned n = b64_encode(reinterpret_cast<const unsigned char*>(in_bytes.data()),
                            (unsigned)in_bytes.size(), text.data());
    EXPECT_EQ(strlen(text.data()), n);
    return std::string(text.data(), n);
}

std::string Decode(const std::string& in_text)
{
    std::vector<unsigned char> bytes(b64d_size((unsigned)in_text.size()) + 1);
    unsigned n = b64_decode(in_text.data(), (unsigned)in_text.size(), bytes.data());
    return std::string(reinterpret_cast<char*>(bytes.data()), n);
}

std::string Hex(const std::string& in_bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : in_bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

TEST(Base64KeyvalTest, KnownTexts)
{
    EXPECT_EQ("YWJj", Encode("abc"));
    EXPECT_EQ("YWI=", Encode("ab"));
    EXPECT_EQ("YQ==", Encode("a"));
    EXPECT_EQ("", Encode(""));
    EXPECT_EQ(4u, b64e_size(1));
    EXPECT_EQ(4u, b64e_size(3));
    EXPECT_EQ(8u, b64e_size(4));
    EXPECT_EQ(0u, b64e_size(0));
    EXPECT_EQ(3u, b64d_size(4));
    EXPECT_EQ("abc", Decode("YWJj"));
    EXPECT_EQ("ab", Decode("YWI="));
    EXPECT_EQ("a", Decode("YQ=="));
    EXPECT_EQ("abc", Decode("YWJjZA"));  // short final group dropped
    EXPECT_EQ(std::string(3, '\0'), Decode("!!!!"));  // outside the alphabet: 0
}

TEST(Base64KeyvalTest, RandomTableRoundTripsThroughPython)
{
    std::mt19937 random(20261217);
    const int rows = 200;
    std::vector<std::string> keys, values;
    std::vector<char> list(1 << 16, '\0');
    for (int i = 0; i < rows; ++i) {
        std::string value(random() % 40, '\0');
        for (char& c : value)
            c = (char)(random() & 0xFF);
        keys.push_back("k" + std::to_string(i));
        values.push_back(value);
        keyadd(list.data(), keys.back().c_str(), Encode(value).c_str(), (unsigned)list.size());
    }
    std::string dir = plenth_test::MakeTempDir("b64");
    {
        std::ofstream(dir + "/list.txt") << list.data();
    }
    // Python reads our list and writes back hex of each value and its own encoding.
    std::string script = dir + "/check.py";
    std::ofstream(script) << "import base64, sys\n"
                             "items = open(sys.argv[1]).read().split()\n"
                             "for item in items:\n"
                             "    k, v = item.split('=', 1)\n"
                             "    raw = base64.b64decode(v, validate=True)\n"
                             "    print(k, raw.hex(), base64.b64encode(raw).decode(), sep='|')\n";
    std::string out;
    ASSERT_EQ(0, plenth_test::RunCommand("python3 '" + script + "' '" + dir + "/list.txt'", &out));
    std::istringstream lines(out);
    int seen = 0;
    std::string line;
    while (std::getline(lines, line)) {
        size_t bar1 = line.find('|'), bar2 = line.rfind('|');
        ASSERT_NE(bar1, bar2) << line;
        std::string key = line.substr(0, bar1);
        std::string hex = line.substr(bar1 + 1, bar2 - bar1 - 1);
        std::string theirs = line.substr(bar2 + 1);
        int i = std::stoi(key.substr(1));
        EXPECT_EQ(Hex(values[i]), hex) << key;
        EXPECT_EQ(Encode(values[i]), theirs) << key;
        keyval_s found = keyval(list.data(), key.c_str());
        ASSERT_NE(nullptr, found.value);
        EXPECT_EQ(values[i], Decode(std::string(found.value, found.length)));
        ++seen;
    }
    EXPECT_EQ(rows, seen);
}

TEST(Base64KeyvalTest, KeyValueLists)
{
    keyval_s v = keyval("a=1 bb=22", "bb");
    ASSERT_NE(nullptr, v.value);
    EXPECT_EQ("22", std::string(v.value, v.length));
    v = keyval("a=1 bb=22", "b");
    EXPECT_EQ(nullptr, v.value);
    EXPECT_EQ(-1, v.length);
    v = keyval("ab=1 a=2", "a");
    EXPECT_EQ("2", std::string(v.value, v.length));
    v = keyval("\ta=1\n\fa=2", "a");  // the first wins
    EXPECT_EQ("1", std::string(v.value, v.length));

    char list[32] = "";
    keyadd(list, "x", "1", sizeof list);
    EXPECT_STREQ("x=1", list);
    char list2[32] = "a=2";
    keyadd(list2, "x", "1", sizeof list2);
    EXPECT_STREQ("a=2 x=1", list2);
    char tight[8] = "a=2";
    keyadd(tight, "x", "1", sizeof tight);  // exactly fits: "a=2 x=1" and NUL
    EXPECT_STREQ("a=2 x=1", tight);
    EXPECT_DEATH(keyadd(tight, "y", "2", sizeof tight), "strlen\\(str\\)");

    char del[32] = "a=1 b=2 c=3";
    keydel(del, "b");
    EXPECT_STREQ("a=1  c=3", del);
    char keep[8] = "a=1";
    keydel(keep, "b");
    EXPECT_STREQ("a=1", keep);

    valvec ab = {"ab", 2}, abc = {"abc", 3}, absent = {nullptr, -1};
    EXPECT_LT(cmpval(ab, abc), 0);
    EXPECT_GT(cmpval(abc, ab), 0);
    EXPECT_GT(cmpval(absent, abc), 0);
    EXPECT_LT(cmpval(ab, absent), 0);
    EXPECT_EQ(0, cmpval(absent, absent));
    EXPECT_EQ(0, cmpval(ab, ab));
}
