// Checked copies, bounded string functions, names and string helpers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <string>
#include <vector>

#include "tool.h"
#include "tstring.h"

namespace {

TEST(CheckedCopy, CopiesWhatFits)
{
    char dst[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(dst, bytecopy(dst, 4, "abcd", 4));
    EXPECT_EQ(0, memcmp(dst, "abcd", 4));
    EXPECT_EQ(dst, bytecopy(dst, 0, nullptr, 0));
    EXPECT_EQ(dst, talvik_memcpy(dst, 4, "wxyz", 4));
    EXPECT_EQ(0, memcmp(dst, "wxyz", 4));
}

TEST(CheckedCopyDeath, CopyThatDoesNotFitStops)
{
    char dst[4];
    EXPECT_DEATH(bytecopy(dst, 4, "abcde", 5), "^bytecopy:[0-9]+: failed: srclen <= dstsize\n");
    EXPECT_DEATH(talvik_memcpy(dst, 4, "abcde", 5),
                 "^talvik_memcpy:[0-9]+: failed: in_sizeToCopy <= in_destSize\n");
}

TEST(Names, ErrorNames)
{
    EXPECT_STREQ("", errname(0));
    EXPECT_STREQ("EPERM", errname(1));
    EXPECT_STREQ("ENOENT", errname(-2));
    EXPECT_STREQ("ENOENT", errname(10002));
    EXPECT_STREQ("E041", errname(41));
    EXPECT_STREQ("E058", errname(58));
    EXPECT_STREQ("EAGAIN", errname(EAGAIN));
    EXPECT_STREQ("ETIMEDOUT", errname(ETIMEDOUT));
    EXPECT_STREQ("ERFKILL", errname(132));
    EXPECT_STREQ("Eunknown", errname(133));
    EXPECT_STREQ("Eunknown", errname(-2147483647 - 1));
    // Every entry matches the C library's own symbolic name.
    for (int e = 1; e <= 132; ++e) {
        const char* libc = strerrorname_np(e);
        if (libc) {
            EXPECT_STREQ(libc, errname(e)) << e;
        }
    }
}

TEST(Names, SocketOptionsAndStrerror)
{
    EXPECT_STREQ("KEEPALIVE", sockoptname(0));
    EXPECT_STREQ("QUACK", sockoptname(9));
    EXPECT_STREQ("LOOPBACK_FAST_PATH", sockoptname(14));
    EXPECT_STREQ("invalid sock_opt", sockoptname(15));
    EXPECT_EQ(std::string(strerror(ENOENT)), talvik_strerror(ENOENT));
    EXPECT_EQ("Unknown error 98765", talvik_strerror(98765));
    EXPECT_STRNE("", eai_name(EAI_NONAME));
}

TEST(Bounded, Environment)
{
    setenv("H3_TOOLS_VAR", "value1", 1);
    char* value = nullptr;
    unsigned len = 99;
    EXPECT_STREQ("value1", Talvik::talvik_getenv(&value, &len, "H3_TOOLS_VAR"));
    EXPECT_EQ(6u, len);
    EXPECT_EQ(getenv("H3_TOOLS_VAR"), value);  // not a copy
    char* copy = Talvik::talvik_getenv("H3_TOOLS_VAR");
    EXPECT_STREQ("value1", copy);
    EXPECT_NE(value, copy);
    free(copy);
    unsetenv("H3_TOOLS_VAR");
    EXPECT_EQ(nullptr, Talvik::talvik_getenv(&value, &len, "H3_TOOLS_VAR"));
    EXPECT_EQ(0u, len);
    EXPECT_EQ(nullptr, Talvik::talvik_getenv("H3_TOOLS_VAR"));

    FILE* f = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(nullptr, Talvik::talvik_fopen(&f, "/nonexistent/x", "r"));
    EXPECT_EQ(nullptr, f);
    EXPECT_EQ(ENOENT, errno);
}

TEST(Bounded, Copies)
{
    char dst[5] = "ab";
    char* at = Talvik::talvik_strcat(dst, 5, "cd");
    EXPECT_STREQ("abcd", dst);
    EXPECT_EQ(dst + 2, at);
    char shortDst[8] = "abcdef";
    EXPECT_EQ(nullptr, Talvik::talvik_strcat(shortDst, 3, "x"));
    EXPECT_STREQ("abcdef", shortDst);

    char out[4];
    EXPECT_EQ(out, Talvik::talvik_strcpy(out, 4, "abc"));
    EXPECT_STREQ("abc", out);
    char raw[4] = {'z', 'z', 'z', 'z'};
    Talvik::talvik_strncpy(raw, 4, "ab\0c", 4);
    EXPECT_EQ(0, memcmp(raw, "ab\0c", 4));
    Talvik::talvik_strncpy(raw, 4, "xy", (unsigned)-1);  // the length and its NUL
    EXPECT_STREQ("xy", raw);
}

TEST(BoundedDeath, CopiesThatDoNotFitStop)
{
    char dst[4] = "ab";
    EXPECT_DEATH(Talvik::talvik_strcat(dst, 4, "cd"), "talvik_strcat:[0-9]+: failed: srclen <= dstsize");
    char out[3];
    EXPECT_DEATH(Talvik::talvik_strcpy(out, 3, "abc"), "failed: srclen <= dstsize");
    EXPECT_DEATH(Talvik::talvik_strncpy(out, 3, "abcd", 4), "failed: srclen <= dstsize");
}

TEST(Helpers, Memsame)
{
    EXPECT_EQ(2, memsame("abc", "abd", 3));
    EXPECT_EQ(2, memsame("abc", "abd", 2));
    EXPECT_EQ(0, memsame("abc", "xbc", 3));
    EXPECT_EQ(0, memsame("", "", 0));
}

TEST(Helpers, BalancedBrackets)
{
    struct {
        const char* text;
        int expected;  // offset of the result, -1 = the text itself
    } cases[] = {{"(a(b)c)d", 6}, {"(a')')", 5}, {"(abc", -1}, {"abc", -1}, {"", -1},
                 {"[a(]", 3},     {"{x\"}\"}", 5}, {"(a`)", -1}, {"((", -1}};
    for (const auto& c : cases) {
        const char* r = strbal(c.text);
        EXPECT_EQ(c.expected < 0 ? c.text : c.text + c.expected, r) << c.text;
    }
}

TEST(Helpers, JoinAndSplit)
{
    const char* parts[] = {"a", "bc", "", "d", nullptr};
    char* j = strjoin(',', parts, 4);
    EXPECT_STREQ("a,bc,,d", j);
    free(j);
    j = strjoin('/', parts, -1);
    EXPECT_STREQ("a/bc//d", j);
    free(j);
    j = strjoin(',', parts, 0);
    EXPECT_STREQ("", j);
    free(j);
    j = strjoin(' ', "x", "y", "z");
    EXPECT_STREQ("x y z", j);
    free(j);

    int count = -1;
    char** pieces = strsplit(',', "a,b,,c", &count);
    ASSERT_EQ(4, count);
    EXPECT_STREQ("a", pieces[0]);
    EXPECT_STREQ("b", pieces[1]);
    EXPECT_STREQ("", pieces[2]);
    EXPECT_STREQ("c", pieces[3]);
    EXPECT_EQ(nullptr, pieces[4]);
    free(pieces);
    pieces = strsplit(',', "", &count);
    EXPECT_EQ(1, count);
    EXPECT_STREQ("", pieces[0]);
    EXPECT_EQ(nullptr, pieces[1]);
    free(pieces);
    pieces = strsplit(',', nullptr, &count);
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, pieces[0]);
    free(pieces);
}

TEST(Helpers, Substitute)
{
    struct {
        const char* text;
        const char* find;
        const char* with;
        const char* expected;
    } cases[] = {{"aaa", "aa", "b", "ba"},       {"abcabc", "b", "XYZ", "aXYZcaXYZc"},
                 {"none", "x", "y", "none"},     {"", "x", "y", ""},
                 {"xx", "x", "", ""},            {"a.b.c", ".", "::", "a::b::c"}};
    for (const auto& c : cases) {
        char* r = strsub(c.text, c.find, c.with);
        EXPECT_STREQ(c.expected, r) << c.text;
        free(r);
    }
    EXPECT_DEATH(strsub("abc", "", "x"), "failed: findlen > 0");
}

TEST(Helpers, Quotes)
{
    struct {
        const char* text;
        const char* expected;
    } dq[] = {{"'x'", "x"}, {"'x", "'x"}, {"\"ab\"", "ab"}, {"'", ""}, {"\"x'", "\"x'"}, {"", ""}};
    for (const auto& c : dq) {
        char out[16];
        EXPECT_STREQ(c.expected, dequote(c.text, out, sizeof out)) << c.text;
    }
    char tiny[2];
    EXPECT_DEATH(dequote("abc", tiny, 2), "failed: srclen <= dstsize");

    struct {
        const char* text;
        const char* expected;
    } sq[] = {{"a b", "\"a b\""},        {"it's", "\"it's\""},   {"say \"hi\"", "'say \"hi\"'"},
              {"\"a'b", "\"a'b"},        {"plain", "plain"},     {"", "\"\""},
              {"'quoted'", "'quoted'"},  {"a\"b'c", "a\"b'c"}};
    for (const auto& c : sq) {
        char* r = safequote(c.text);
        EXPECT_STREQ(c.expected, r) << c.text;
        free(r);
    }
    EXPECT_EQ(nullptr, safequote(nullptr));
}

}  // namespace

#include <new>

#include "TalvikBuffer.h"
#include "TraceCapture.h"

namespace {

TEST(TalvikBuffer, GrowsByPowersOfTwoAfterMovingUnreadBytes)
{
    Talvik::Buffer b;
    b.AllowHelper(3);
    EXPECT_EQ(8u, b.GetCapacity());
    b.Put("abcdef", 6);
    b.Consume(4);
    b.AllowHelper(6);  // "ef" moves to the start; 2 + 6 fits in 8
    EXPECT_EQ(0u, b.GetReadMark());
    EXPECT_EQ(2u, b.GetPutMark());
    EXPECT_EQ(8u, b.GetCapacity());
    EXPECT_EQ(0, memcmp(b.GetData(), "ef", 2));
    b.Put("0123456789", 10);
    EXPECT_EQ(16u, b.GetCapacity());
    EXPECT_EQ(0, memcmp(b.GetData(), "ef0123456789", 12));
    {
        // Refused like every throw of the system: traced first.
        plenth_test::TraceCapture trace(1);
        EXPECT_THROW(b.AllowHelper(0x80000000u), std::bad_alloc);
        EXPECT_NE(std::string::npos, trace.Text().find("Throwing: std::bad_alloc()")) << trace.Text();
    }
    EXPECT_EQ(16u, b.GetCapacity());
    EXPECT_EQ(12u, b.GetPutMark());
    // Read to its end, the buffer starts again at 0 instead of growing: turns
    // of filling and emptying must not make it grow without end.
    b.Consume(12);
    for (int turn = 0; turn < 4; ++turn) {
        b.AllowHelper(16);
        EXPECT_EQ(0u, b.GetReadMark());
        EXPECT_EQ(0u, b.GetPutMark());
        b.Put("0123456789abcdef", 16);
        b.Consume(16);
    }
    EXPECT_EQ(16u, b.GetCapacity());
}

}  // namespace
