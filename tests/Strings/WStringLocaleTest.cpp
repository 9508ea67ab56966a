// Case-insensitive comparisons under the default mode depend on ICU's default
// locale, and the answer is fixed for the process by the first comparison.
// Each case therefore runs in a fresh child process (threadsafe death-test
// style re-executes the program) that sets the locale first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unicode/locid.h>

#include "talvik_wstring.h"

using namespace Talvik::Support;

namespace {

using W = talvik_wstring;

int g_failures = 0;

void Check(bool in_ok, const char* in_what)
{
    if (!in_ok) {
        fprintf(stderr, "check failed: %s\n", in_what);
        ++g_failures;
    }
}

#define CHECK(cond) Check((cond), #cond)

void SetLocale(const char* in_name)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(in_name), status);
    if (U_FAILURE(status)) {
        fprintf(stderr, "cannot set locale %s\n", in_name);
        exit(2);
    }
}

// Runs the checks in a child process with the locale set; the child exits 0
// when every check held.
#define EXPECT_IN_LOCALE(locale, body)                                       \
    do {                                                                     \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                      \
        EXPECT_EXIT(                                                         \
            {                                                                \
                SetLocale(locale);                                           \
                body();                                                      \
                exit(g_failures == 0 ? 0 : 1);                               \
            },                                                               \
            ::testing::ExitedWithCode(0), "");                               \
    } while (0)

const W I("I"), i("i"), dotted(L"\u0130"), dotless(L"\u0131");
const auto DEFAULT = W::CASE_INSENSITIVE_DEFAULT;
const auto FOLD = W::CASE_INSENSITIVE_FOLD_DOTTED_I;

void TurkicChecks()
{
    // The special-I rule: I folds to dotless i, U+0130 to i.
    CHECK(I.IsEqual(dotless, DEFAULT));
    CHECK(!I.IsEqual(i, DEFAULT));
    CHECK(dotted.IsEqual(i, DEFAULT));
    CHECK(!I.IsEqual(i, false));
    CHECK(0 == W("DIJON").Compare(W(L"d\u0131jon"), false));
    CHECK(0 != W("DIJON").Compare(W("dijon"), false));
    CHECK(0 == W(L"\u0130STANBUL").Compare(W("istanbul_x"), 8, false));
    // The other mode does not look at the locale.
    CHECK(I.IsEqual(i, FOLD));
    CHECK(I.IsEqual(dotted, FOLD));
    CHECK(!dotless.IsEqual(i, FOLD));
}

void OtherChecks()
{
    CHECK(I.IsEqual(i, DEFAULT));
    CHECK(!I.IsEqual(dotless, DEFAULT));
    // U+0130 folds to i + U+0307 and equals neither.
    CHECK(!dotted.IsEqual(i, DEFAULT));
    CHECK(!dotted.IsEqual(I, DEFAULT));
    CHECK(W(L"i\u0307").IsEqual(dotted, DEFAULT));
    CHECK(W(L"STRA\u00DFE").IsEqual(W("strasse"), false));
    CHECK(0 == W("ABCdef").Compare(W("abcDEFgh"), 6, false));
    CHECK(-1 == W("abc").Compare(W("ABD"), false));
    CHECK(1 == W("b").Compare(W("A"), DEFAULT));
    CHECK(I.IsEqual(dotted, FOLD));
    CHECK(!dotless.IsEqual(I, FOLD));
}

} // namespace

TEST(WStringLocaleDeathTest, TurkishUsesTheSpecialIRule)
{
    EXPECT_IN_LOCALE("tr_TR", TurkicChecks);
}

TEST(WStringLocaleDeathTest, AzerbaijaniUsesTheSpecialIRule)
{
    EXPECT_IN_LOCALE("az", TurkicChecks);
}

TEST(WStringLocaleDeathTest, OtherLanguagesFoldIToI)
{
    EXPECT_IN_LOCALE("en_US", OtherChecks);
    EXPECT_IN_LOCALE("de_DE", OtherChecks);
    // Only the language counts, and only "tr" and "az" are Turkic.
    EXPECT_IN_LOCALE("trv", OtherChecks);
}

TEST(WStringLocaleDeathTest, TheFirstAnswerIsKept)
{
    EXPECT_IN_LOCALE("tr", [] {
        CHECK(I.IsEqual(dotless, DEFAULT));
        SetLocale("en_US");
        CHECK(I.IsEqual(dotless, DEFAULT));
        CHECK(!I.IsEqual(i, DEFAULT));
    });
    EXPECT_IN_LOCALE("en_US", [] {
        CHECK(I.IsEqual(i, DEFAULT));
        SetLocale("tr_TR");
        CHECK(I.IsEqual(i, DEFAULT));
    });
}

TEST(WStringLocaleDeathTest, CaseMappingFollowsTheLocaleChoice)
{
    EXPECT_IN_LOCALE("tr_TR", [] {
        CHECK(W("i").ToUpper(W::LOCALE_DEFAULT) == W(L"\u0130"));
        CHECK(W("I").ToLower(W::LOCALE_DEFAULT) == W(L"\u0131"));
        CHECK(W("i").ToUpper(W::LOCALE_US) == W("I"));
        CHECK(W("I").ToLower(W::LOCALE_US) == W("i"));
    });
}
