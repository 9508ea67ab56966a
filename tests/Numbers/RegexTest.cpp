// SafeRegex and talvik_wstring::RegexMatch / RegexReplace.
#include "SafeRegex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ErrorException.h"
#include "ErrorText.h"
#include "SupportException.h"
#include "TraceCapture.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
// Checks regex searching and replacing at two levels: directly on SafeRegex, where a text must be
// set before Find and a match found before groups are read, and through talvik_wstring, which
// searches or rewrites itself. Two helpers run a callable and turn its outcome into text, so one
// string comparison covers both the failure and its details. At the lower level that text names
// the ICU call and status, at the upper level the pattern. The access struct only forwards a stack
// limit, so that a test can pass one ICU refuses.
struct SafeRegexTestAccess {
    static void LimitStack(SafeRegex& io_regex, int in_limit) { io_regex.LimitStack(in_limit); }
};
}  // namespace Support
}  // namespace Talvik

using Talvik::Support::ErrorException;
using Talvik::Support::SafeRegex;
using Talvik::Support::SupportException;
using Talvik::Support::talvik_wstring;

namespace {

using plenth_test::Describe;
using plenth_test::Narrow;

// A callable that throws nothing yields "no exception", so a missing failure shows up as a string
// mismatch at the caller. Other exception types are not caught here and fail the running test. The
// key check uses EXPECT because ASSERT cannot be used in a function that returns a value.
template <typename F>
std::string SupportFailure(F in_f) {
    try {
        in_f();
    } catch (const SupportException& e) {
        EXPECT_EQ(e.GetStateKey(), Talvik::Support::DIAG_GENERAL_ERROR);
        return Describe(e);
    }
    return "no exception";
}

// Handlers are tried in order, so a SupportException is reported with its own prefix and can never
// pass for the ErrorException that the string methods are expected to raise.
template <typename F>
std::string RegexFailure(F in_f) {
    try {
        in_f();
    } catch (const SupportException& e) {
        return "unexpected SupportException " + Describe(e);
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.GetStateKey(), Talvik::Support::DIAG_GENERAL_ERROR);
        EXPECT_EQ(e.GetComponentId(), 3);
        return Describe(e);
    }
    return "no exception";
}

TEST(SafeRegex, CompileErrorsNameTheIcuCallAndStatus) {
    EXPECT_EQ(SupportFailure([] { SafeRegex r("(ab", 0); }),
              "ICUError(uregex_openC,U_REGEX_MISMATCHED_PAREN)");
    EXPECT_EQ(SupportFailure([] { SafeRegex r("a{2,1}", 0); }),
              "ICUError(uregex_openC,U_REGEX_MAX_LT_MIN)");
}

// A refused stack limit closes the expression and passes ICU's failure on,
// with the rethrow traced at level 1.
TEST(SafeRegex, RefusedStackLimitIsTracedAndRaised) {
    // The pattern compiles before the capture begins, so the captured text starts with the refused
    // limit. ICU accepts zero or more as a limit, which makes -1 a dependable way to get a
    // refusal.
    SafeRegex r("a", 0);
    plenth_test::TraceCapture trace(1);
    EXPECT_EQ(SupportFailure([&] { Talvik::Support::SafeRegexTestAccess::LimitStack(r, -1); }),
              "ICUError(uregex_setStackLimit,U_ILLEGAL_ARGUMENT_ERROR)");
    const std::string text = trace.Text();
    EXPECT_NE(text.find("LimitStack:"), std::string::npos) << text;
    EXPECT_NE(text.find("Rethrowing current exception"), std::string::npos) << text;
}

TEST(SafeRegex, FindsAndReportsGroups) {
    SafeRegex r("(\\d+)(?:-(\\d+))?", 0);
    // Offsets: "12-345" fills 3 to 8, so group 0 ends at 9 (exclusive) and group 2 starts at 6,
    // after the dash. The lone "7" sits at 12, and the text is 13 long.
    const talvik_wstring text(L"ab 12-345 x 7");
    r.SetText(text);
    ASSERT_TRUE(r.Find(-1));
    EXPECT_EQ(r.GetGroupStart(0), 3);
    EXPECT_EQ(r.GetGroupEnd(0), 9);
    EXPECT_EQ(r.GetGroupStart(2), 6);
    EXPECT_TRUE(r.HasGroup(2));
    ASSERT_TRUE(r.Find(9));
    EXPECT_EQ(r.GetGroupStart(1), 12);
    EXPECT_EQ(r.GetGroupStart(2), -1);  // the optional group took no part
    EXPECT_EQ(r.GetGroupEnd(2), -1);
    EXPECT_FALSE(r.HasGroup(2));
    // Position 13 is the end of the text, which is a legal start: the result is a plain false, not
    // the out-of-bounds error that a start past the end gives.
    EXPECT_FALSE(r.Find(13));
    // -1 searches from the beginning again.
    ASSERT_TRUE(r.Find(-1));
    EXPECT_EQ(r.GetGroupStart(0), 3);
    // A later text replaces the first.
    const talvik_wstring other(L"99");
    r.SetText(other);
    ASSERT_TRUE(r.Find(0));
    EXPECT_EQ(r.GetGroupEnd(1), 2);
}

TEST(SafeRegex, FlagsPassToIcu) {
    SafeRegex r("^select", talvik_wstring::TALVIK_REGEX_CASE_INSENSITIVE |
                               talvik_wstring::TALVIK_REGEX_MULTILINE);
    // "-- c" and the newline take offsets 0 to 4, so SELECT starts at 5. Both flags must arrive:
    // without multiline ^ matches only at 0, and without case folding the capitals do not match.
    const talvik_wstring text(L"-- c\nSELECT 1");
    r.SetText(text);
    ASSERT_TRUE(r.Find(0));
    EXPECT_EQ(r.GetGroupStart(0), 5);
}

TEST(SafeRegex, MisuseRaisesIcuErrors) {
    SafeRegex r("(a)|(b)", 0);
    EXPECT_EQ(SupportFailure([&] { r.Find(0); }), "ICUError(uregex_find,U_REGEX_INVALID_STATE)");
    const talvik_wstring text(L"b");
    r.SetText(text);
    // A text is set, but no Find has succeeded yet, so there is no match to ask about.
    EXPECT_EQ(SupportFailure([&] { r.GetGroupStart(0); }),
              "ICUError(uregex_start,U_REGEX_INVALID_STATE)");
    EXPECT_EQ(SupportFailure([&] { r.Find(5); }), "ICUError(uregex_find,U_INDEX_OUTOFBOUNDS_ERROR)");
    ASSERT_TRUE(r.Find(0));
    // The pattern has groups 1 and 2 only. A number beyond them is an error, whereas an existing
    // group that took no part, such as group 1 here, is merely reported as absent.
    EXPECT_EQ(SupportFailure([&] { r.GetGroupEnd(3); }),
              "ICUError(uregex_end,U_INDEX_OUTOFBOUNDS_ERROR)");
    EXPECT_FALSE(r.HasGroup(1));
    EXPECT_TRUE(r.HasGroup(2));
    // The NULL string has no buffer; the object stays usable.
    EXPECT_EQ(SupportFailure([&] { r.SetText(talvik_wstring()); }),
              "ICUError(uregex_setText,U_ILLEGAL_ARGUMENT_ERROR)");
    const talvik_wstring again(L"xa");
    r.SetText(again);
    ASSERT_TRUE(r.Find(0));
    EXPECT_EQ(r.GetGroupStart(1), 1);
}

TEST(SafeRegex, EmptyTextMatchesOnlyEmptyPatterns) {
    // Empty and NULL are different states: SetText refuses a NULL string, so the case first makes
    // sure that this one is only empty.
    const talvik_wstring empty("");
    ASSERT_FALSE(empty.IsNull());
    SafeRegex any("a*", 0);
    any.SetText(empty);
    EXPECT_TRUE(any.Find(0));
    EXPECT_EQ(any.GetGroupEnd(0), 0);
    SafeRegex one("a", 0);
    one.SetText(empty);
    EXPECT_FALSE(one.Find(0));
}

// A match whose backtracking stack outgrows ICU's default of 8000000 bytes.
TEST(SafeRegex, RaisedStackLimitAndTheCopysDefault) {
    std::u16string units(300000, u'a');
    for (size_t i = 1; i < units.size(); i += 2)
        units[i] = u'b';
    talvik_wstring text;
    // The buffer calls are given bytes, not characters: 300000 units of two bytes make 600000.
    char16_t* buf = text.GetWritableBuffer(static_cast<int>(units.size() * 2));
    std::copy(units.begin(), units.end(), buf);
    text.ReleaseWritableBuffer(static_cast<int>(units.size() * 2));

    // Each character is one more pass through the group, with state kept for backtracking. Over
    // 300000 passes, ICU's default leaves fewer than 27 bytes a pass, so success here shows that a
    // higher limit is in force.
    SafeRegex deep("^(a|b)*$", 0);
    deep.SetText(text);
    ASSERT_TRUE(deep.Find(0));
    EXPECT_EQ(deep.GetGroupEnd(0), static_cast<int>(units.size()));

    // The copy shares the pattern, not the text, the match or the limit; it
    // runs on another thread.
    SafeRegex copy(deep);
    std::string failure;
    std::thread t([&] {
        EXPECT_EQ(SupportFailure([&] { copy.GetGroupStart(0); }),
                  "ICUError(uregex_start,U_REGEX_INVALID_STATE)");
        copy.SetText(text);
        failure = SupportFailure([&] { copy.Find(0); });
        // A short text after the overflow shows that the failed search leaves the copy usable.
        const talvik_wstring small(L"abab");
        copy.SetText(small);
        EXPECT_TRUE(copy.Find(0));
    });
    // The join must come before failure is read, since the thread writes it, and it keeps the
    // captured locals alive while the thread uses them.
    t.join();
    EXPECT_EQ(failure, "ICUError(uregex_find,U_REGEX_STACK_OVERFLOW)");
    // The original still has its match.
    EXPECT_EQ(deep.GetGroupStart(0), 0);
}

TEST(RegexMatch, FindsFromTheStart) {
    const talvik_wstring s(L"call {fn now()} and {fn x()}");
    int start = 0;
    int length = -7;
    ASSERT_TRUE(s.RegexMatch(talvik_wstring(L"\\{FN [a-z]+\\(\\)\\}"), start, length,
                             talvik_wstring::TALVIK_REGEX_CASE_INSENSITIVE));
    EXPECT_EQ(start, 5);
    EXPECT_EQ(length, 10);
    // start is both input and output: it says where to search and receives where the match begins.
    // Starting at 6, one past the first brace, skips the first call, so the second is found at 20.
    start = 6;
    ASSERT_TRUE(s.RegexMatch(talvik_wstring(L"\\{fn [a-z]+\\(\\)\\}"), start, length, 0));
    EXPECT_EQ(start, 20);
    EXPECT_EQ(length, 8);
    // A zero-length match.
    start = 3;
    ASSERT_TRUE(s.RegexMatch(talvik_wstring(L"z*"), start, length, 0));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(length, 0);
    // No match: start and length unchanged.
    start = 2;
    length = 99;
    EXPECT_FALSE(s.RegexMatch(talvik_wstring(L"select"), start, length, 0));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 99);
    // A NULL string matches nothing.
    EXPECT_FALSE(talvik_wstring().RegexMatch(talvik_wstring(L".*"), start, length, 0));
    // The empty pattern matches where the search starts, also in the empty text.
    start = 4;
    ASSERT_TRUE(s.RegexMatch(talvik_wstring(L""), start, length, 0));
    EXPECT_EQ(start, 4);
    EXPECT_EQ(length, 0);
    start = 0;
    length = 5;
    ASSERT_TRUE(talvik_wstring(L"").RegexMatch(talvik_wstring(L"z*"), start, length, 0));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 0);
}

TEST(RegexMatch, ErrorsNameThePattern) {
    const talvik_wstring s(L"abc");
    int start = 0;
    int length = 0;
    EXPECT_EQ(RegexFailure([&] { s.RegexMatch(talvik_wstring(L"(ab"), start, length, 0); }),
              "ICURegexError((ab)");
    // The text has three characters, so 4 lies past its end.
    start = 4;
    EXPECT_EQ(RegexFailure([&] { s.RegexMatch(talvik_wstring(L"b"), start, length, 0); }),
              "ICURegexError(b)");
    // Unlike SafeRegex::Find, RegexMatch does not take -1 as "from the beginning".
    start = -1;
    EXPECT_EQ(RegexFailure([&] { s.RegexMatch(talvik_wstring(L"b"), start, length, 0); }),
              "ICURegexError(b)");
    EXPECT_EQ(RegexFailure([&] { s.RegexMatch(talvik_wstring(), start, length, 0); }),
              "ICURegexError()");
}

TEST(RegexMatchDeathTest, FlagsOutsideThePatternFlagsStop) {
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const talvik_wstring s(L"abc");
    int start = 0;
    int length = 0;
    EXPECT_DEATH(s.RegexMatch(talvik_wstring(L"a"), start, length,
                              talvik_wstring::TALVIK_REGEX_REPLACE_FIRST_ONLY),
                 "TALVIK_REGEX_VALID_FLAGS");
}

TEST(RegexReplace, AllOrFirst) {
    talvik_wstring s(L"caaandaa");
    EXPECT_EQ(Narrow(s.RegexReplace(talvik_wstring(L"a+"), talvik_wstring(L"X"), 0)), "cXndX");
    talvik_wstring first(L"caaandaa");
    // The result is ignored and the string itself read afterwards, which shows that the
    // replacement happens in place.
    first.RegexReplace(talvik_wstring(L"a+"), talvik_wstring(L"X"),
                       talvik_wstring::TALVIK_REGEX_REPLACE_FIRST_ONLY);
    EXPECT_EQ(Narrow(first), "cXndaa");
    talvik_wstring mixed(L"xAbab");
    mixed.RegexReplace(talvik_wstring(L"ab"), talvik_wstring(L"-"),
                       talvik_wstring::TALVIK_REGEX_CASE_INSENSITIVE |
                           talvik_wstring::TALVIK_REGEX_REPLACE_FIRST_ONLY);
    EXPECT_EQ(Narrow(mixed), "x-ab");
    // Groups and the escaped dollar.
    talvik_wstring swap(L"a=1, b=2");
    // The replacement reads as group 2, a literal dollar, then group 1, so "a=1" becomes "1$a".
    swap.RegexReplace(talvik_wstring(L"(\\w)=(\\d)"), talvik_wstring(L"$2\\$$1"), 0);
    EXPECT_EQ(Narrow(swap), "1$a, 2$b");
    // The empty pattern matches between every two characters.
    talvik_wstring between(L"ab");
    EXPECT_EQ(Narrow(between.RegexReplace(talvik_wstring(L""), talvik_wstring(L"-"), 0)), "-a-b-");
    // A result far longer than the text.
    talvik_wstring grown(std::wstring(100, L'a').c_str());
    grown.RegexReplace(talvik_wstring(L"a"), talvik_wstring(L"<a>"), 0);
    std::string expected;
    for (int i = 0; i < 100; ++i)
        expected += "<a>";
    EXPECT_EQ(Narrow(grown), expected);
    // A NULL replacement removes the matches; an empty text stays empty.
    talvik_wstring removed(L"a1b22c");
    // Each digit is a match of its own, so three matches are removed.
    EXPECT_EQ(Narrow(removed.RegexReplace(talvik_wstring(L"\\d"), talvik_wstring(), 0)), "abc");
    talvik_wstring none(L"");
    EXPECT_EQ(Narrow(none.RegexReplace(talvik_wstring(L"a"), talvik_wstring(L"b"), 0)), "");
}

TEST(RegexReplace, FailuresLeaveTheStringUnchanged) {
    talvik_wstring s(L"caaandaa");
    // This pattern compiles and matches; the failure comes from the replacement, which names group
    // 2 where only one group exists. The error still carries the pattern, and no partly replaced
    // text may reach the string.
    EXPECT_EQ(RegexFailure([&] { s.RegexReplace(talvik_wstring(L"(a)+"), talvik_wstring(L"$2"), 0); }),
              "ICURegexError((a)+)");
    EXPECT_EQ(Narrow(s), "caaandaa");
    EXPECT_EQ(RegexFailure([&] { s.RegexReplace(talvik_wstring(L"[a"), talvik_wstring(L"X"), 0); }),
              "ICURegexError([a)");
    EXPECT_EQ(Narrow(s), "caaandaa");
}

}  // namespace
