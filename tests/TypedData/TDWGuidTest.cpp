// GUID values: text, order, sort keys and hashing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/MurmurHashUtility.h"
#include "TypedDataWrapper/TDWGuid.h"

using namespace Talvik::Support;
using tdw_test::ExpectThrows;

namespace {

// The one spelling ToString must give back: 36 characters, upper case, groups of 8-4-4-4-12
// digits, no braces. The tests compare output with it character by character, so a change here
// also means changing the byte arrays that repeat its digits.
const char* const kText = "01234567-89AB-CDEF-0123-456789ABCDEF";

TEST(TDWGuid, ParsesAndPrints)
{
    TDWGuid g(kText, true);
    EXPECT_TRUE(g.IsValid());
    EXPECT_EQ(g.Data1, 0x01234567u);
    EXPECT_EQ(g.Data2, 0x89ABu);
    EXPECT_EQ(g.Data3, 0xCDEFu);
    // Data4 takes the last two text groups in reading order: 0123 fills its first two bytes and
    // 456789ABCDEF the other six.
    const unsigned char data4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(memcmp(g.Data4, data4, 8), 0);
    EXPECT_EQ(g.ToString(), kText);

    // The buffer is longer than the text and filled with 'x', so a terminator written at index 36
    // would show. With false the call must write just the 36 characters.
    char buffer[40];
    memset(buffer, 'x', sizeof buffer);
    g.ToCharArray(buffer, false);
    EXPECT_EQ(std::string(buffer, 36), kText);
    EXPECT_EQ(buffer[36], 'x');
    // This overload does terminate the text, and the length it reports leaves the terminator out.
    uint32_t length = 0;
    g.ToCharArray(buffer, length);
    EXPECT_EQ(length, 36u);
    EXPECT_STREQ(buffer, kText);
    // Here the method allocates the array and the caller owns it, to be released with delete[].
    char* owned = g.ToCharArray(length);
    EXPECT_STREQ(owned, kText);
    delete[] owned;
}

TEST(TDWGuid, AcceptedForms)
{
    const TDWGuid reference(kText, true);
    // Lower or mixed case, a pair of braces and spaces at either end are accepted, also in
    // combination.
    const char* const forms[] = {
        "01234567-89ab-cdef-0123-456789abcdef",
        "{01234567-89AB-CDEF-0123-456789ABCDEF}",
        "   {01234567-89ab-CDEF-0123-456789ABCDEF}  ",
        "  01234567-89AB-CDEF-0123-456789ABCDEF",
    };
    for (const char* text : forms) {
        TDWGuid g(text, true);
        EXPECT_EQ(g, reference) << text;
        EXPECT_EQ(g.ToString(), kText);
    }
    EXPECT_EQ(TDWGuid(std::string(forms[1]), true), reference);
    EXPECT_EQ(TDWGuid(talvik_wstring(forms[2]), true), reference);
    // The length bounds the text: what follows is not read.
    const std::string longer = std::string(kText) + "FF";
    EXPECT_EQ(TDWGuid(longer.c_str(), 36u, true), reference);
}

TEST(TDWGuid, RejectedForms)
{
    // The second member is the text expected in the exception. It differs from the input where
    // spaces were trimmed: the row ending in G loses both its spaces, four spaces become an empty
    // text, but a leading tab stays and is itself a reason to reject.
    struct Case { const char* text; const char* shown; };
    const Case cases[] = {
        {"{01234567-89AB-CDEF-0123-456789ABCDEF", "{01234567-89AB-CDEF-0123-456789ABCDEF"},
        {"01234567-89AB-CDEF-0123-456789ABCDEF}", "01234567-89AB-CDEF-0123-456789ABCDEF}"},
        {"01234567-89AB-CDEF-0123-456789ABCDE", "01234567-89AB-CDEF-0123-456789ABCDE"},
        {"0123456-789AB-CDEF-0123-456789ABCDEF", "0123456-789AB-CDEF-0123-456789ABCDEF"},
        {" 01234567-89AB-CDEF-0123-456789ABCDEG ", "01234567-89AB-CDEF-0123-456789ABCDEG"},
        {"\t01234567-89AB-CDEF-0123-456789ABCDEF", "\t01234567-89AB-CDEF-0123-456789ABCDEF"},
        {"    ", ""},
        {"", ""},
        {"{}", "{}"},
        {"{", "{"},
        {"0123456789ABCDEF0123456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF"},
    };
    for (const Case& c : cases) {
        // The flag picks how a failure is reported: false leaves an object whose IsValid is false,
        // true throws.
        TDWGuid quiet(c.text, false);
        EXPECT_FALSE(quiet.IsValid()) << c.text;
        ExpectThrows<SupportException>([&] { TDWGuid g(c.text, true); }, "InvalidGuidValue",
                                       {c.shown});
    }
    // The cast selects the narrow-text constructor. A null pointer and an empty talvik_wstring are
    // both shown as <NULL>, while empty narrow text in the table above is shown as empty.
    TDWGuid null(static_cast<const char*>(nullptr), false);
    EXPECT_FALSE(null.IsValid());
    ExpectThrows<SupportException>([] { TDWGuid g(static_cast<const char*>(nullptr), true); },
                                   "InvalidGuidValue", {"<NULL>"});
    ExpectThrows<SupportException>([] { TDWGuid g(talvik_wstring(), true); }, "InvalidGuidValue",
                                   {"<NULL>"});
    // Caught by hand because the state key is what matters here; ADD_FAILURE covers the case where
    // nothing is thrown.
    try {
        TDWGuid g("zz", true);
        ADD_FAILURE();
    } catch (const SupportException& e) {
        EXPECT_EQ(e.GetStateKey(), DIAG_INVALID_CHAR_VAL_FOR_CAST);  // 22018
    }
}

TEST(TDWGuid, FailedSetKeepsOrDropsValidity)
{
    TDWGuid g(kText, true);
    // Throwing leaves the flag as it was; groups parsed before the bad digit
    // keep their new values.
    ExpectThrows<SupportException>([&] { g.Set("FFFFFFFF-89AB-CDEF-0123-45678XABCDEF", true); },
                                   "InvalidGuidValue");
    EXPECT_TRUE(g.IsValid());
    EXPECT_EQ(g.Data1, 0xFFFFFFFFu);
    // Without throwing, a failed Set clears the flag, and the next good Set raises it again.
    g.Set("not a guid", false);
    EXPECT_FALSE(g.IsValid());
    g.Set(kText, false);
    EXPECT_TRUE(g.IsValid());
}

TEST(TDWGuid, SortKeyAndOrder)
{
    TDWGuid g(kText, true);
    unsigned char key[16];
    EXPECT_EQ(g.GetSortKey(key, sizeof key), 16u);
    // The key holds the groups with the high byte first, so Data1 0x01234567 becomes 01 23 45 67.
    // The binary constructor reads the same layout, which makes the round trip below work.
    const unsigned char expect[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(memcmp(key, expect, 16), 0);
    TDWGuid back(key, 16u, true);
    EXPECT_EQ(back, g);

    const unsigned char high[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const unsigned char low[8] = {};
    // Data1 decides before the later groups: 1 against 0xFFFFFFFF, although all other groups of
    // the smaller value are the larger ones.
    TDWGuid one(1, 0xFFFF, 0xFFFF, high);
    TDWGuid max(0xFFFFFFFFu, 0, 0, low);
    EXPECT_LT(one, max);
    EXPECT_LE(one, max);
    EXPECT_GT(max, one);
    EXPECT_NE(one, max);
    unsigned char k1[16], k2[16];
    one.GetSortKey(k1, 16);
    max.GetSortKey(k2, 16);
    EXPECT_LT(memcmp(k1, k2, 16), 0);
    // The key order is also the order of the texts.
    EXPECT_LT(one.ToString(), max.ToString());
}

TEST(TDWGuid, ValidityInEqualityAndCopies)
{
    const unsigned char zeros[8] = {};
    TDWGuid unset;
    TDWGuid zero(0, 0, 0, zeros);
    EXPECT_FALSE(unset.IsValid());
    EXPECT_TRUE(zero.IsValid());
    // An unset value is unequal to the all-zero GUID, yet neither side is less, and <= and >= are
    // false as well. Code that orders GUIDs can't read "not less either way" as equal.
    EXPECT_FALSE(unset == zero);
    EXPECT_TRUE(unset != zero);
    EXPECT_FALSE(unset < zero);
    EXPECT_FALSE(zero < unset);
    EXPECT_FALSE(unset <= zero);
    EXPECT_FALSE(unset >= zero);

    // Copy construction gives a valid object even from an unset one, whereas assignment carries
    // the invalid flag over.
    TDWGuid copy(unset);
    EXPECT_TRUE(copy.IsValid());
    TDWGuid assigned(zero);
    assigned = unset;
    EXPECT_FALSE(assigned.IsValid());
}

TEST(TDWGuid, HashCoversTheFourGroups)
{
    TDWGuid a(kText, true);
    TDWGuid b(a);
    // This is the last of the 16 hashed bytes, so a changed hash shows that the hash reaches the
    // end of Data4.
    b.Data4[7] ^= 1;
    EXPECT_EQ(a.Hash(&a, 5), MurmurHashUtility::Hash(&a, 16, 5));
    EXPECT_NE(a.Hash(&a, 5), b.Hash(&b, 5));
    // The validity flag lies outside the hashed bytes.
    TDWGuid invalid(a);
    invalid.Set("bad", false);
    EXPECT_EQ(a.Hash(&a, 9), invalid.Hash(&invalid, 9));
}

TEST(TDWGuidDeathTest, FromBinaryHexPreconditions)
{
    unsigned char out[4];
    EXPECT_DEATH(FromBinaryHex(nullptr, 2, out, false), "Assertion Failed: in_source");
    EXPECT_DEATH(FromBinaryHex("AB", 2, nullptr, false), "Assertion Failed: in_target");
    // Two digits make one byte, so an odd length is a broken precondition and not a parse failure.
    // The parentheses are escaped because the expected text is a regular expression.
    EXPECT_DEATH(FromBinaryHex("ABC", 3, out, false), "0 == \\(in_sourceLength % 2\\)");
}

TEST(TDWGuid, FromBinaryHex)
{
    unsigned char out[4] = {};
    EXPECT_TRUE(FromBinaryHex("0A1bC2d3", 8, out, false));
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[3], 0xD3);
    // With true the bytes are stored in reverse: 0A 1B C2 D3 becomes D3 C2 1B 0A.
    EXPECT_TRUE(FromBinaryHex("0A1bC2d3", 8, out, true));
    EXPECT_EQ(out[0], 0xD3);
    EXPECT_EQ(out[3], 0x0A);
    unsigned char partial[2] = {0, 0};
    // Digits are converted pair by pair: 12 is stored before x4 fails, so a false result can leave
    // the target partly written.
    EXPECT_FALSE(FromBinaryHex("12x4", 4, partial, false));
    EXPECT_EQ(partial[0], 0x12);
    EXPECT_EQ(partial[1], 0);
}

}  // namespace
