// The Unicode collation: names and locales, collator options, LIKE matcher,
// hasher and sort keys.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "DSIBinaryCollation.h"
#include "DSIUnicodeCollation.h"
#include "DSIUnicodeCollator.h"
#include "DSIUnicodeSortKeyGetter.h"
#include "EncodingInfo.h"
#include "ErrorException.h"
#include "SupportException.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "talvik_wstring.h"

using namespace Talvik::DSI;
using namespace Talvik::Support;

namespace {

// With both flags off, only base letters count: "a" equals "A" and "e" equals its accented form.
// Tests switch on just what they examine.
DSICollatingSequence Sequence(bool in_case = false, bool in_accent = false)
{
    DSICollatingSequence sequence;
    sequence.m_language = "en";
    sequence.m_isCaseSensitive = in_case;
    sequence.m_isAccentSensitive = in_accent;
    return sequence;
}

// UTF-8 text in another encoding.
std::string In(const std::string& in_utf8, EncodingType in_encoding)
{
    if (in_encoding == ENC_UTF_8)
        return in_utf8;
    talvik_wstring text(reinterpret_cast<const unsigned char*>(in_utf8.data()),
                        static_cast<int>(in_utf8.size()), ENC_UTF_8);
    // Encodings with one-byte units are left to the string class. The loop below writes the wider
    // ones byte by byte, so the test data does not depend on the byte order of the machine.
    if (EncodingInfo::GetNumBytesInCodeUnit(in_encoding) == 1)
        return text.GetAsAnsiString(in_encoding);
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        uint32_t unit = text.GetConstBuffer()[i];
        if (in_encoding == ENC_UTF_32LE || in_encoding == ENC_UTF_32BE) {
            uint32_t code = static_cast<uint32_t>(text.Char32At(i));
            // A code point above 0xFFFF fills two UTF-16 units but only one UTF-32 unit. Skipping
            // its second half keeps it from being written again as a character of its own.
            if (code > 0xFFFF)
                ++i;
            unit = code;
        }
        size_t width = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
        bool big = in_encoding == ENC_UTF_16BE || in_encoding == ENC_UTF_32BE;
        for (size_t b = 0; b < width; ++b) {
            // For 0x20AC in two bytes, big-endian shifts by 8 and then 0, giving 20 AC;
            // little-endian shifts by 0 and then 8, giving AC 20.
            size_t shift = 8 * (big ? width - 1 - b : b);
            out += static_cast<char>((unit >> shift) & 0xFF);
        }
    }
    return out;
}

// The tests fix only the direction of a comparison, so its size is dropped before comparing with
// -1, 0 or 1.
int Sign(int in_value) { return in_value < 0 ? -1 : (in_value > 0 ? 1 : 0); }

int Compare(const DSICollatingSequence& in_sequence, const std::string& in_left,
            const std::string& in_right, EncodingType in_encoding = ENC_UTF_8)
{
    DSIUnicodeCollator collator(in_sequence, in_encoding);
    std::string l = In(in_left, in_encoding);
    std::string r = In(in_right, in_encoding);
    // Lengths are passed in bytes, not characters: "abc" is 3 in UTF-8 but 12 in UTF-32.
    return Sign(collator.Compare(reinterpret_cast<const unsigned char*>(l.data()),
                                 static_cast<unsigned int>(l.size()),
                                 reinterpret_cast<const unsigned char*>(r.data()),
                                 static_cast<unsigned int>(r.size())));
}

TEST(UnicodeCollation, LocaleAndName)
{
    DSICollatingSequence en = Sequence();
    EXPECT_EQ(DSIUnicodeCollation::CreateUnicodeLocaleString(en), "en");
    // The name lists the collation type, the locale, then the sensitivity parts: CI or CS for
    // case, AI or AS for accents.
    EXPECT_EQ(DSIUnicodeCollation::CreateUnicodeCollationString(en).GetAsAnsiString(ENC_UTF_8),
              "standard_en_CI_AI_HI");
    DSICollatingSequence cs = Sequence(true, true);
    EXPECT_EQ(DSIUnicodeCollation(cs).GetCollationName().GetAsAnsiString(ENC_UTF_8),
              "standard_en_CS_AS_HI");

    DSICollatingSequence zh;
    zh.m_language = "zh";
    zh.m_country = "TW";
    zh.m_collationType = DSI_COLLATION_STROKE;
    EXPECT_EQ(DSIUnicodeCollation::CreateUnicodeLocaleString(zh), "zh_TW@collation=stroke");
    DSICollatingSequence de;
    de.m_language = "de";
    de.m_country = "DE";
    de.m_variant = "X";
    de.m_collationType = DSI_COLLATION_PHONEBOOK;
    // Identical strength puts IDENT in the name where CI_AI_HI would otherwise stand. The options
    // set after it each add a part, in a fixed order.
    de.m_isIdentical = true;
    de.m_caseFirst = 2;
    de.m_variableWeighting = 2;
    de.m_isFrenchCollation = true;
    de.m_isNormalized = true;
    de.m_isNumeric = true;
    // Case order, weighting, French, normalization and numeric settings appear only in the
    // collation name. The locale string carries just language, country, variant and collation
    // type.
    EXPECT_EQ(DSIUnicodeCollation::CreateUnicodeLocaleString(de), "de_DE_X@collation=phonebook");
    EXPECT_EQ(DSIUnicodeCollation::CreateUnicodeCollationString(de).GetAsAnsiString(ENC_UTF_8),
              "phonebook_de_DE_X_IDENT_CFU_IPS_CB_NFD_NUMERIC");
    // Values outside the known types must not be used blindly as a table index or reach the
    // locale: the keyword is left out, and the name says UNKNOWN.
    for (int type : {17, -1, 1000}) {
        DSICollatingSequence odd = Sequence();
        odd.m_collationType = static_cast<DSICollationType>(type);
        EXPECT_EQ(DSIUnicodeCollation::CreateUnicodeLocaleString(odd), "en") << type;
        EXPECT_EQ(
            DSIUnicodeCollation::CreateUnicodeCollationString(odd).GetAsAnsiString(ENC_UTF_8),
            "UNKNOWN_en_CI_AI_HI");
    }
    DSICollatingSequence dashed = Sequence();
    // The value 1 gives CFL and IPB, where 2 gave CFU and IPS above; at 0 neither part appears.
    dashed.m_caseFirst = 1;
    dashed.m_variableWeighting = 1;
    EXPECT_EQ(DSIUnicodeCollation::CreateUnicodeCollationString(dashed).GetAsAnsiString(ENC_UTF_8),
              "standard_en_CI_AI_HI_CFL_IPB");
}

TEST(UnicodeCollationDeathTest, EmptyLanguageIsABrokenInvariant)
{
    DSICollatingSequence none;
    // The expected text is a regular expression, hence the escaped dots and parentheses. The line
    // number is matched as digits only, so edits to the collation source do not break the test.
    EXPECT_DEATH(DSIUnicodeCollation::CreateUnicodeLocaleString(none),
                 "at Client/DSIUnicodeCollation:[0-9]+ for reason: Assertion Failed: !in_collatingSequence\\.m_language\\.empty\\(\\)\n");
}

TEST(UnicodeCollation, EqualityAndObjects)
{
    DSIUnicodeCollation a(Sequence());
    DSIUnicodeCollation b(Sequence());
    DSIBinaryCollation binary;
    // Equality depends on the settings, not on object identity: two separately built collations
    // with the same sequence are equal.
    EXPECT_TRUE(a.IsEqual(b));
    // Both directions are checked because each class has its own IsEqual, and each must reject an
    // object of the other kind.
    EXPECT_FALSE(a.IsEqual(binary));
    EXPECT_FALSE(binary.IsEqual(a));
    DSICollatingSequence other = Sequence();
    other.m_isNumeric = true;
    EXPECT_FALSE(a.IsEqual(DSIUnicodeCollation(other)));
    other = Sequence();
    other.m_variant = "x";
    EXPECT_FALSE(a.IsEqual(DSIUnicodeCollation(other)));
    EXPECT_EQ(a.GetTypeID().ToString(), "4F5771D3-B27E-4B59-B12A-9E1BAACB67F6");
    EXPECT_EQ(a.GetCollatingSequence(), Sequence());
    EXPECT_FALSE(a.CreateCollator(ENC_UTF_8).IsNull());
    EXPECT_FALSE(a.CreateHasher(ENC_UTF_8).IsNull());
    EXPECT_FALSE(a.CreateSortKeyGetter(ENC_UTF_8).IsNull());
}

TEST(UnicodeCollator, StrengthsAndEncodings)
{
    struct Case {
        bool caseSensitive;
        bool accentSensitive;
        const char* left;
        const char* right;
        int sign;
    };
    // The two flags work independently: case sensitivity alone still treats "e" and its accented
    // form as equal, and accent sensitivity alone still ignores case. Where case counts, lower
    // case sorts first. Trailing spaces and tabs are ignored.
    const std::vector<Case> cases = {
        {false, false, "a", "A", 0},
        {false, false, "e", "\xc3\xa9", 0},
        {true, false, "a", "A", -1},
        {true, false, "e", "\xc3\xa9", 0},
        {false, true, "a", "A", 0},
        {false, true, "e", "\xc3\xa9", -1},
        {true, true, "a", "A", -1},
        {false, false, "abc", "abc  \t ", 0},
        {false, false, "abc", "abd", -1},
        {false, false, "b", "a", 1},
    };
    for (EncodingType encoding : {ENC_UTF_8, ENC_UTF_16LE, ENC_UTF_16BE, ENC_UTF_32LE, ENC_LATIN1}) {
        for (const Case& c : cases) {
            EXPECT_EQ(Compare(Sequence(c.caseSensitive, c.accentSensitive), c.left, c.right,
                              encoding),
                      c.sign)
                << "encoding " << encoding << " '" << c.left << "' '" << c.right << "'";
        }
    }
    // Numeric and phonebook options reach ICU.
    DSICollatingSequence numeric = Sequence();
    // Character by character "1" sorts before "9", so "a10" comes first; with the numeric option
    // the digits are read as 10 and 9 and the order turns round.
    EXPECT_EQ(Compare(numeric, "a10", "a9"), -1);
    numeric.m_isNumeric = true;
    EXPECT_EQ(Compare(numeric, "a10", "a9"), 1);
    DSICollatingSequence de;
    de.m_language = "de";
    de.m_isAccentSensitive = true;
    // Standard German order treats the umlaut as an accented "a", so "z" against "f" decides.
    // Phonebook order treats it as "ae", so "e" against "f" decides and the sign flips.
    EXPECT_EQ(Compare(de, "\xc3\xa4z", "af"), 1);
    de.m_collationType = DSI_COLLATION_PHONEBOOK;
    EXPECT_EQ(Compare(de, "\xc3\xa4z", "af"), -1);
}

bool Like(const DSICollatingSequence& in_sequence, const std::string& in_pattern,
          const std::string& in_value, const std::string& in_escape = "",
          EncodingType in_encoding = ENC_UTF_8)
{
    DSIUnicodeCollation collation(in_sequence);
    // The converted strings are named locals rather than temporaries so that their bytes stay
    // valid until Match has returned, whether or not the matcher keeps pointers to them.
    std::string p = In(in_pattern, in_encoding);
    std::string v = In(in_value, in_encoding);
    std::string e = In(in_escape, in_encoding);
    AutoPtr<ILikeMatcher> matcher = collation.CreateLikeMatcher(
        reinterpret_cast<const unsigned char*>(p.data()), static_cast<unsigned int>(p.size()),
        reinterpret_cast<const unsigned char*>(e.data()), static_cast<unsigned int>(e.size()),
        in_encoding);
    return matcher->Match(v.data(), static_cast<unsigned int>(v.size()));
}

TEST(UnicodeLikeMatcher, EdgeCases)
{
    struct Case {
        bool caseSensitive;
        bool accentSensitive;
        const char* pattern;
        const char* value;
        bool match;
    };
    // An underscore takes one character as the user sees it, so "e" with a combining accent
    // matches "_" but not "__". "%ab%b" needs a second "b" after "ab", so "ab" alone fails. "%B_"
    // on "bba" must retry: starting at the first "b" leaves "a" over, and starting at the second
    // one fits. Trailing spaces of the value do not spoil a match.
    const std::vector<Case> cases = {
        {false, false, "A%", "abc", true},
        {false, false, "e_", "\xc3\xa9x", true},
        {false, false, "_", "e\xcc\x81", true},  // e and a combining acute: one character
        {false, false, "__", "e\xcc\x81", false},
        {true, false, "%b%", "aB", false},
        {true, false, "%b%", "aBb", true},
        {true, false, "%e%", "\xc3\xa9", true},
        {true, true, "%e%", "\xc3\xa9", false},
        {false, false, "ab_", "ab", false},
        {false, false, "ab_", "abc", true},
        {false, false, "ab_", "abc   ", true},
        {false, false, "%abc", "   ", false},
        {false, false, "%ab%b", "ab", false},
        {false, false, "%ab%b", "abxB", true},
        {false, false, "", "", true},
        {false, false, "%", "", true},
        {false, false, "_", "\xf0\x9f\x98\x80", true},  // a supplementary character
        {false, false, "%B_", "bba", true},
        {false, false, "a%c", "ABC", true},
        {true, true, "a%c", "ABC", false},
    };
    for (EncodingType encoding : {ENC_UTF_8, ENC_UTF_16LE, ENC_UTF_16BE}) {
        for (const Case& c : cases) {
            EXPECT_EQ(Like(Sequence(c.caseSensitive, c.accentSensitive), c.pattern, c.value, "",
                           encoding),
                      c.match)
                << "encoding " << encoding << " pattern '" << c.pattern << "' value '" << c.value
                << "'";
        }
    }
    EXPECT_TRUE(Like(Sequence(), "caf\xc3\xa9", "CAFE", "", ENC_LATIN1));
    // The escaped percent sign stands for itself. The second value, "axb", is one that a plain
    // wildcard would accept, so it proves the escape took effect.
    EXPECT_TRUE(Like(Sequence(), "a\\%b", "a%b", "\\"));
    EXPECT_FALSE(Like(Sequence(), "a\\%b", "axb", "\\"));
}

TEST(UnicodeLikeMatcher, BadEscapes)
{
    // The first two rows reject the escape itself: a supplementary character and a wildcard. The
    // last two reject its use in the pattern: at the very end with nothing to escape, and before
    // an ordinary letter.
    const struct {
        const char* pattern;
        const char* escape;
        DiagState state;
    } cases[] = {
        {"abc", "\xf0\x9f\x98\x80", DIAG_INVALID_ESC_CHAR},
        {"abc", "%", DIAG_INVALID_ESC_CHAR},
        {"ab\\", "\\", DIAG_INVALID_ESC_SQNCE},
        {"a\\bc", "\\", DIAG_INVALID_ESC_SQNCE},
    };
    for (const auto& c : cases) {
        try {
            Like(Sequence(), c.pattern, "x", c.escape);
            // Reaching this line means nothing was thrown; without it a bad escape that is
            // accepted would pass unnoticed.
            ADD_FAILURE() << c.pattern;
        } catch (const ErrorException& e) {
            EXPECT_EQ(e.GetStateKey(), c.state) << c.pattern;
        }
    }
}

uint64_t HashOf(IHasher& in_hasher, const std::string& in_value)
{
    return in_hasher.Hash(reinterpret_cast<const unsigned char*>(in_value.data()),
                          static_cast<unsigned int>(in_value.size()));
}

std::string KeyOf(ISortKeyGetter& in_getter, const std::string& in_value)
{
    // The caller asks for the length first and then passes a buffer of that size. The length
    // includes the closing zero byte, which is checked below.
    uint32_t length = in_getter.GetSortKeyLength(in_value.data(),
                                                 static_cast<uint32_t>(in_value.size()));
    // The non-zero fill matters: the last byte can only be zero if the key was really written up
    // to its end.
    std::string key(length, '\x55');
    EXPECT_EQ(in_getter.GetSortKey(in_value.data(), static_cast<uint32_t>(in_value.size()),
                                   &key[0], length),
              length);
    EXPECT_EQ(key.back(), '\0');
    return key;
}

TEST(UnicodeHasherAndSortKeys, EqualValuesAgree)
{
    // Hashes are compared only between hashers given the same seed. Equal values must agree for
    // every seed, including 0 and the largest one.
    for (unsigned int seed : {0u, 3u, 0xFFFFFFFFu}) {
        DSIUnicodeCollation insensitive(Sequence());
        DSIUnicodeCollation sensitive(Sequence(true, true));
        AutoPtr<IHasher> ci = insensitive.CreateHasher(ENC_UTF_8);
        AutoPtr<IHasher> cs = sensitive.CreateHasher(ENC_UTF_8);
        ci->Seed(seed);
        cs->Seed(seed);
        // A null pointer is accepted when the length is 0. Empty and all-blank values hash to 0
        // whatever the seed, since trailing blanks do not count and nothing is left to hash.
        EXPECT_EQ(ci->Hash(nullptr, 0), 0u);
        EXPECT_EQ(HashOf(*ci, ""), 0u);
        EXPECT_EQ(HashOf(*ci, " \t "), 0u);
        EXPECT_EQ(HashOf(*ci, "abc"), HashOf(*ci, "ABC"));
        EXPECT_NE(HashOf(*cs, "abc"), HashOf(*cs, "ABC"));
        // Even the strictest collation used here ignores trailing blanks, matching the comparison,
        // so values that compare equal also share a hash.
        EXPECT_EQ(HashOf(*cs, "abc"), HashOf(*cs, "abc \t "));
        EXPECT_NE(HashOf(*ci, "abc"), HashOf(*ci, "abd"));
    }
    DSIUnicodeCollation insensitive(Sequence());
    AutoPtr<ISortKeyGetter> keys = insensitive.CreateSortKeyGetter(ENC_UTF_16LE);
    std::string abc = In("abc", ENC_UTF_16LE);
    EXPECT_EQ(KeyOf(*keys, abc), KeyOf(*keys, In("ABC", ENC_UTF_16LE)));
    EXPECT_EQ(KeyOf(*keys, abc), KeyOf(*keys, In("abc \t", ENC_UTF_16LE)));
    // std::string compares bytes as unsigned values, the same order as memcmp, which is how sort
    // keys are meant to be compared.
    EXPECT_LT(KeyOf(*keys, In("a", ENC_UTF_16LE)), KeyOf(*keys, In("b", ENC_UTF_16LE)));
    // A key beyond the first buffer, then a short one again.
    std::string longValue = In(std::string(300, 'x'), ENC_UTF_16LE);
    EXPECT_GT(KeyOf(*keys, longValue).size(), 100u);
    // The short key after the long one must equal the earlier short keys, so nothing of the
    // 300-character value may remain in the getter's result.
    EXPECT_EQ(KeyOf(*keys, abc), KeyOf(*keys, In("Abc", ENC_UTF_16LE)));
    // Keys vary in length with the value, and the value cannot be recovered from them, which is
    // why RetrieveData throws below even with a proper holder.
    EXPECT_FALSE(keys->GetSortKeyProperty(SORT_KEY_FIXED_LENGTH));
    EXPECT_FALSE(keys->GetSortKeyProperty(SORT_KEY_RETRIEVABLE));
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory types(&utilities, ENC_UTF_8, ENC_UTF_16LE);
    AutoPtr<SqlTypeMetadata> type(types.CreateNewSqlTypeMetadata(SQL_VARBINARY, false, TDW_BUFFER_OWNED));
    SqlDataFactory holders;
    AutoPtr<SqlData> data(holders.CreateNewSqlData(type.Get()));
    EXPECT_THROW(keys->RetrieveData("a", 1, *data, 0, -1), ErrorException);
}

// A getter whose length differs from the key ICU writes: GetSortKey reads the
// length through the virtual slot, so a derived answer counts.
class MiscountingSortKeyGetter : public DSIUnicodeSortKeyGetter {
public:
    MiscountingSortKeyGetter() : DSIUnicodeSortKeyGetter(Sequence(), ENC_UTF_8) {}
    uint32_t GetSortKeyLength(const void* in_value, uint32_t in_valueLength) override
    {
        // One more than the true length: the key is produced correctly, but its size no longer
        // agrees with the announced one.
        return DSIUnicodeSortKeyGetter::GetSortKeyLength(in_value, in_valueLength) + 1;
    }
};

TEST(UnicodeHasherAndSortKeys, AKeyOfAnotherLengthIsASupportException)
{
    MiscountingSortKeyGetter keys;
    // 200 bytes are ample for the key of "abc", so the size check on the buffer passes and the
    // disagreement of lengths is what raises the exception.
    std::string key(200, '\x55');
    try {
        keys.GetSortKey("abc", 3, &key[0], static_cast<uint32_t>(key.size()));
        ADD_FAILURE() << "no exception";
    } catch (const SupportException& e) {
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
        ASSERT_EQ(1u, e.GetMessageParams().size());
        EXPECT_EQ("An Error has occured within the ICU Function: ucol_getSortKey return length "
                  "not same as computed original sort key length",
                  e.GetMessageParams()[0].GetAsAnsiString(ENC_UTF_8));
    }
    // The caller's buffer must be untouched after the exception, so the lengths are compared
    // before any byte of the key reaches it.
    EXPECT_EQ(std::string(200, '\x55'), key);
}

TEST(UnicodeHasherAndSortKeysDeathTest, BrokenCallerInvariants)
{
    DSIUnicodeCollation collation(Sequence());
    AutoPtr<IHasher> hasher = collation.CreateHasher(ENC_UTF_8);
    // A null buffer is accepted only with length 0; with length 3 it is a broken precondition that
    // ends the process instead of throwing.
    EXPECT_DEATH(hasher->Hash(nullptr, 3),
                 "at Client/DSIUnicodeHasher:[0-9]+ for reason: Assertion Failed: in_buffer\n");
    AutoPtr<ISortKeyGetter> keys = collation.CreateSortKeyGetter(ENC_UTF_8);
    // The cast makes a value that matches none of the handled properties; it is treated as a
    // programming error, not answered with false.
    EXPECT_DEATH(keys->GetSortKeyProperty(static_cast<SortKeyProperties>(5)),
                 "at Client/DSIUnicodeSortKeyGetter:[0-9]+ for reason: Invalid Sort Key Property\\.\n");
    char key[2];
    // Two bytes cannot hold the key of six letters. Too small a buffer ends the process rather
    // than giving a truncated key, which could sort wrongly.
    EXPECT_DEATH(keys->GetSortKey("abcdef", 6, key, sizeof key), "below the key length");
}

}  // namespace
