// The binary collation: collator, LIKE matcher, hashers, hasher factory and
// sort-key getters.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CollationTestUtil.h"
#include "DSIBinaryCollation.h"
#include "DSIBinaryCollator.h"
#include "DSIBinaryHasher.h"
#include "DSIBinarySortKeyGetter.h"
#include "DSIColumnMetadata.h"
#include "DSIHasherFactory.h"
#include "DSIResultSetColumn.h"
#include "EncodingInfo.h"
#include "ErrorException.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWTimestamp.h"

using namespace Talvik::DSI;
using namespace Talvik::Support;

namespace {

const auto& Enc = collation_test::Widen;

const unsigned char* U(const std::string& in_text)
{
    return reinterpret_cast<const unsigned char*>(in_text.data());
}

unsigned int L(const std::string& in_text) { return static_cast<unsigned int>(in_text.size()); }

int Sign(int in_value) { return in_value < 0 ? -1 : (in_value > 0 ? 1 : 0); }

DSIBinaryCollation& Binary()
{
    static DSIBinaryCollation* s_collation = new DSIBinaryCollation();
    return *s_collation;
}

TEST(BinaryCollator, ComparesBytesAfterTrailingBlanksAndTabs)
{
    struct Case {
        EncodingType encoding;
        std::string left;
        std::string right;
        int sign;
    };
    const std::string a16("\x61\x00", 2);
    const std::string u0100("\x00\x01", 2);
    const std::vector<Case> cases = {
        {ENC_UTF_8, "abc", "abc   ", 0},
        {ENC_UTF_8, "abc", "abc\t \t", 0},
        {ENC_UTF_8, "abc ", "abc\t", 0},
        {ENC_UTF_8, "ab", "abc", -1},
        {ENC_UTF_8, "abc", "ab", 1},
        {ENC_UTF_8, "", "   ", 0},
        {ENC_UTF_8, "a b", "ab", -1},
        {ENC_UTF_8, "\xff", "a", 1},
        {ENC_UTF_8, "abd", "abc", 1},
        {ENC_UTF_16LE, a16, u0100, 1},
        {ENC_UTF_16BE, Enc("ab", ENC_UTF_16BE), Enc("ab \t ", ENC_UTF_16BE), 0},
        {ENC_UTF_16BE, Enc("ab", ENC_UTF_16BE), Enc("ab", ENC_UTF_16BE) + std::string("\x20\x00", 2), -1},
        {ENC_UTF_32LE, Enc("ab", ENC_UTF_32LE), Enc("ab\t  ", ENC_UTF_32LE), 0},
        {ENC_LATIN1, "abc", "abc  ", 0},
    };
    for (const Case& c : cases) {
        AutoPtr<ICollator> collator = Binary().CreateCollator(c.encoding);
        EXPECT_EQ(Sign(collator->Compare(U(c.left), L(c.left), U(c.right), L(c.right))), c.sign)
            << "encoding " << c.encoding << " left '" << c.left << "' right '" << c.right << "'";
    }
    // Exactly -1 and +1 for a proper prefix.
    DSIBinaryCollator collator(ENC_UTF_8);
    EXPECT_EQ(collator.Compare(U("ab"), 2, U("abc"), 3), -1);
    EXPECT_EQ(collator.Compare(U("abc"), 3, U("ab"), 2), 1);
}

TEST(BinaryCollatorDeathTest, NullOperandsAreBrokenInvariants)
{
    DSIBinaryCollator collator(ENC_UTF_8);
    EXPECT_DEATH(collator.Compare(nullptr, 0, U("a"), 1), "at Client/DSIBinaryCollator:[0-9]+ for reason: Assertion Failed: in_string1\n");
    EXPECT_DEATH(collator.Compare(U("a"), 1, nullptr, 0), "at Client/DSIBinaryCollator:[0-9]+ for reason: Assertion Failed: in_string2\n");
}

TEST(BinaryCollation, ObjectsAndDefaults)
{
    DSIBinaryCollation a;
    DSIBinaryCollation b;
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_FALSE(a.CreateCollator(ENC_UTF_8).IsNull());
    EXPECT_NE(dynamic_cast<DSIBinarySortKeyGetter*>(a.CreateSortKeyGetter(ENC_UTF_8).Get()),
              nullptr);
    EXPECT_NE(dynamic_cast<DSIBinaryHasherWithRightTrimmer*>(a.CreateHasher(ENC_UTF_8).Get()),
              nullptr);
    // The process-wide default is the binary collation.
    SharedPtr<ICollation> byDefault = DSIColumnMetadata::GetDefaultCollation();
    EXPECT_TRUE(byDefault->IsEqual(a));
}

// ---- LIKE ----

bool Like(const std::string& in_pattern, const std::string& in_value,
          const std::string& in_escape = "", EncodingType in_encoding = ENC_UTF_8)
{
    AutoPtr<ILikeMatcher> matcher =
        Binary().CreateLikeMatcher(U(in_pattern), L(in_pattern), U(in_escape), L(in_escape),
                                   in_encoding);
    return matcher->Match(in_value.data(), L(in_value));
}

struct LikeCase {
    const char* pattern;
    const char* escape;
    const char* value;
    bool match;
};

const std::vector<LikeCase>& AsciiLikeCases()
{
    static const std::vector<LikeCase> cases = {
        {"", "", "", true},
        {"", "", "   ", true},
        {"", "", "a", false},
        {"%", "", "", true},
        {"%", "", "anything", true},
        {"_", "", "a", true},
        {"_", "", "a  ", true},
        {"_", "", "", false},
        {"_", "", "ab", false},
        {"abc", "", "abc", true},
        {"abc", "", "abc   ", true},
        {"abc", "", "abc\t", false},
        {"abc", "", "ab", false},
        {"abc ", "", "abc", false},
        {"abc ", "", "abc\t", true},
        {"%_", "", "", false},
        {"%_", "", "x", true},
        {"%_", "", "xyz", true},
        {"_%", "", "xyz", true},
        {"%%", "", "", true},
        {"%%", "", "xy", true},
        {"a\\%b", "\\", "a%b", true},
        {"a\\%b", "\\", "axb", false},
        {"a\\%b", "\\", "a%%b", false},
        {"\\\\", "\\", "\\", true},
        {"\\\\", "\\", "\\\\", false},
        {"\\\\\\%", "\\", "\\%", true},
        {"\\\\\\%", "\\", "\\x", false},
        {"a#_b", "#", "a_b", true},
        {"a#_b", "#", "axb", false},
        {"%ab_c%d_e", "", "abQQabdce", false},
        {"%ab_c%d_e", "", "abQQabQcxdye", true},
        {"%b_", "", "bba", true},
        {"%_c_", "", "ccbca", true},
        {"%ab", "", "ab a", false},
        {"%ab", "", "xxab  ", true},
        {"a%", "", "abc", true},
        {"a%", "", "ba", false},
        {"%a%b%c", "", "xaxbxc", true},
        {"%a%b%c", "", "xcxbxa", false},
        {"a_c%", "", "abcdef", true},
        {"%aa", "", "aaa", true},
        {"_%_", "", "a", false},
        {"_%_", "", "ab", true},
        {"%x_y%", "", "axzyb", true},
        {"%x_y%", "", "axzzyb", false},
    };
    return cases;
}

TEST(BinaryLikeMatcher, PatternTableInEveryWidth)
{
    for (EncodingType encoding : {ENC_UTF_8, ENC_UTF_16LE, ENC_UTF_16BE, ENC_UTF_32LE, ENC_UTF_32BE}) {
        for (const LikeCase& c : AsciiLikeCases()) {
            EXPECT_EQ(Like(Enc(c.pattern, encoding), Enc(c.value, encoding), Enc(c.escape, encoding),
                           encoding),
                      c.match)
                << "encoding " << encoding << " pattern '" << c.pattern << "' escape '" << c.escape
                << "' value '" << c.value << "'";
        }
    }
}

TEST(BinaryLikeMatcher, UnderscoreIsOneCodeUnit)
{
    // In UTF-8 an underscore takes one byte of a two-byte character.
    EXPECT_FALSE(Like("_", "\xc3\xa9"));
    EXPECT_TRUE(Like("__", "\xc3\xa9"));
    // UTF-16: a byte match that starts inside a code unit is no match.
    std::string value("\x00\x61\x62\x00", 4);  // U+6100, U+0062 in UTF-16LE
    EXPECT_FALSE(Like(std::string("%a", 1) + std::string("\x61\x62", 2) + "%", value, "",
                      ENC_UTF_16LE));
    EXPECT_TRUE(Like(Enc("%b", ENC_UTF_16LE), value, "", ENC_UTF_16LE));
    // A trailing partial code unit is never read past.
    EXPECT_TRUE(Like(Enc("a%", ENC_UTF_16LE), Enc("ab", ENC_UTF_16LE) + "x", "", ENC_UTF_16LE));
    EXPECT_FALSE(Like(Enc("a", ENC_UTF_32LE) + "x", Enc("a", ENC_UTF_32LE), "", ENC_UTF_32LE));
}

TEST(BinaryLikeMatcher, BadEscapesAreRefused)
{
    struct Case {
        std::string pattern;
        std::string escape;
        EncodingType encoding;
        DiagState state;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"abc", "\\\\", ENC_UTF_8, DIAG_INVALID_ESC_CHAR, "InvalidEscapeChar"},
        {"abc", "%", ENC_UTF_8, DIAG_INVALID_ESC_CHAR, "InvalidEscapeChar"},
        {"abc", "_", ENC_UTF_8, DIAG_INVALID_ESC_CHAR, "InvalidEscapeChar"},
        {"abc", "\\", ENC_UTF_16LE, DIAG_INVALID_ESC_CHAR, "InvalidEscapeChar"},
        {"abc\\", "\\", ENC_UTF_8, DIAG_INVALID_ESC_SQNCE, "InvalidEscapeSequence"},
        {"a\\bc", "\\", ENC_UTF_8, DIAG_INVALID_ESC_SQNCE, "InvalidEscapeSequence"},
        {Enc("a\\b", ENC_UTF_16BE), Enc("\\", ENC_UTF_16BE), ENC_UTF_16BE, DIAG_INVALID_ESC_SQNCE,
         "InvalidEscapeSequence"},
    };
    for (const Case& c : cases) {
        try {
            Binary().CreateLikeMatcher(U(c.pattern), L(c.pattern), U(c.escape), L(c.escape),
                                       c.encoding);
            ADD_FAILURE() << "no error for '" << c.pattern << "' escape '" << c.escape << "'";
        } catch (const ErrorException& e) {
            EXPECT_EQ(e.GetStateKey(), c.state) << c.pattern;
            EXPECT_EQ(e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8), c.key) << c.pattern;
            EXPECT_EQ(e.GetComponentId(), DSI_ERROR);
        }
    }
    // The refused escape is the message's parameter.
    try {
        Binary().CreateLikeMatcher(U("a"), 1, U("%"), 1, ENC_UTF_8);
        ADD_FAILURE();
    } catch (const ErrorException& e) {
        ASSERT_EQ(e.GetLocalizableDiagnostic().GetMessageParameters().size(), 1u);
    }
}

// ---- Hashers ----

class HasherFactoryTest : public ::testing::Test {
protected:
    SqlDataTypeUtilities m_utilities;
    SqlTypeMetadataFactory m_factory{&m_utilities, ENC_UTF_8, ENC_UTF_16LE};

    AutoPtr<IHasher> For(int16_t in_sqlType, uint16_t in_userType = 0, unsigned int in_seed = 7)
    {
        SqlTypeMetadata* type =
            m_factory.CreateNewSqlTypeMetadata(in_sqlType, false, TDW_BUFFER_OWNED);
        type->SetUserDataType(in_userType);
        DSIResultSetColumn column(type, new DSIColumnMetadata());
        return column.CreateHasher(in_seed);
    }
};

TEST_F(HasherFactoryTest, PicksByType)
{
    for (int16_t none : {SQL_REAL, SQL_FLOAT, SQL_DOUBLE})
        EXPECT_TRUE(For(none).IsNull()) << none;
    EXPECT_TRUE(For(SQL_CHAR, 5).IsNull());
    EXPECT_NE(dynamic_cast<IntegerTypeHasher<1>*>(For(SQL_BIT).Get()), nullptr);
    EXPECT_NE(dynamic_cast<IntegerTypeHasher<2>*>(For(SQL_SMALLINT).Get()), nullptr);
    EXPECT_NE(dynamic_cast<IntegerTypeHasher<4>*>(For(SQL_INTEGER).Get()), nullptr);
    EXPECT_NE(dynamic_cast<IntegerTypeHasher<8>*>(For(SQL_BIGINT).Get()), nullptr);
    EXPECT_NE(dynamic_cast<ExactNumericHasher*>(For(SQL_NUMERIC).Get()), nullptr);
    EXPECT_NE(dynamic_cast<FixedLenTypeHasher<TDWSingleFieldInterval>*>(
                  For(SQL_INTERVAL_MONTH).Get()),
              nullptr);
    EXPECT_NE(dynamic_cast<FixedLenTypeHasher<TDWGuid>*>(For(SQL_GUID).Get()), nullptr);
    EXPECT_NE(dynamic_cast<FixedLenTypeHasher<TDWTimestamp>*>(For(SQL_TYPE_TIMESTAMP).Get()),
              nullptr);
    AutoPtr<IHasher> binary = For(SQL_VARBINARY);
    ASSERT_NE(binary.Get(), nullptr);
    EXPECT_EQ(dynamic_cast<DSIBinaryHasherWithRightTrimmer*>(binary.Get()), nullptr);
    EXPECT_NE(dynamic_cast<DSIBinaryHasherWithRightTrimmer*>(For(SQL_WVARCHAR).Get()), nullptr);
}

TEST_F(HasherFactoryTest, EqualValuesHashAlikeUnderEverySeed)
{
    for (unsigned int seed : {0u, 1u, 42u, 0xFFFFFFFFu}) {
        AutoPtr<IHasher> chars = For(SQL_VARCHAR, 0, seed);
        AutoPtr<IHasher> wide = For(SQL_WVARCHAR, 0, seed);
        AutoPtr<IHasher> bytes = For(SQL_VARBINARY, 0, seed);
        AutoPtr<IHasher> numeric = For(SQL_NUMERIC, 0, seed);
        EXPECT_EQ(chars->Hash(U("abc"), 3), chars->Hash(U("abc \t  \t"), 8));
        EXPECT_EQ(chars->Hash(U(" \t "), 3), chars->Hash(U(""), 0));
        EXPECT_NE(chars->Hash(U("abc"), 3), chars->Hash(U("abd"), 3));
        std::string w = Enc("ab", ENC_UTF_16LE);
        EXPECT_EQ(wide->Hash(U(w), L(w)), wide->Hash(U(w + Enc(" \t", ENC_UTF_16LE)), L(w) + 4));
        EXPECT_NE(bytes->Hash(U("abc"), 3), bytes->Hash(U("abc "), 4));
        // A null value hashes to the seed.
        EXPECT_EQ(chars->Hash(nullptr, 0), seed);
        EXPECT_EQ(bytes->Hash(nullptr, 3), seed);
        EXPECT_EQ(numeric->Hash(nullptr, 99), seed);
        // Also in the integer and fixed-length hashers, whose length checks
        // would otherwise end the process on a NULL cell.
        EXPECT_EQ(For(SQL_INTEGER, 0, seed)->Hash(nullptr, 0), seed);
        EXPECT_EQ(For(SQL_TYPE_DATE, 0, seed)->Hash(nullptr, 0), seed);
        TDWExactNumericType a("1.50", true);
        TDWExactNumericType b("1.5", true);
        TDWExactNumericType c("1.51", true);
        const unsigned int size = sizeof(TDWExactNumericType);
        EXPECT_EQ(numeric->Hash(reinterpret_cast<const unsigned char*>(&a), size),
                  numeric->Hash(reinterpret_cast<const unsigned char*>(&b), size));
        EXPECT_NE(numeric->Hash(reinterpret_cast<const unsigned char*>(&a), size),
                  numeric->Hash(reinterpret_cast<const unsigned char*>(&c), size));
    }
}

TEST_F(HasherFactoryTest, SeedChangesLaterHashes)
{
    AutoPtr<IHasher> hasher = For(SQL_INTEGER, 0, 1);
    int32_t value = 12345;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
    uint64_t first = hasher->Hash(bytes, 4);
    EXPECT_EQ(hasher->Hash(bytes, 4), first);
    hasher->Seed(2);
    EXPECT_NE(hasher->Hash(bytes, 4), first);
    hasher->Seed(1);
    EXPECT_EQ(hasher->Hash(bytes, 4), first);
}

TEST(HasherDeathTest, BrokenCallerInvariants)
{
    EXPECT_DEATH(DSIBinaryHasherWithRightTrimmer hasher(ENC_INVALID),
                 "at Client/DSIBinaryHasher:[0-9]+ for reason: Assertion Failed: in_encoding != ENC_INVALID\n");
    IntegerTypeHasher<4> integer;
    EXPECT_DEATH(integer.Hash(U("ab"), 2), "at Client/DSIHasherFactory:[0-9]+ for reason: Invalid length for IntegerTypeHasher\n");
    FixedLenTypeHasher<TDWDate> date;
    EXPECT_DEATH(date.Hash(U("ab"), 2), "at Client/DSIHasherFactory:[0-9]+ for reason: Invalid length for FixedLenTypeHasher\n");
    ExactNumericHasher numeric;
    EXPECT_DEATH(numeric.Hash(U("ab"), 2), "at Client/DSIHasherFactory:[0-9]+ for reason: Invalid length for ExactNumericHasher\n");
}

// ---- Sort keys ----

std::string Key(ISortKeyGetter& in_getter, const std::string& in_value)
{
    uint32_t length = in_getter.GetSortKeyLength(in_value.data(), L(in_value));
    std::string key(length, '\x55');
    EXPECT_EQ(in_getter.GetSortKey(in_value.data(), L(in_value), &key[0], length), length);
    return key;
}

int KeyCompare(const std::string& in_left, const std::string& in_right)
{
    return Sign(DSIBinaryCollator::DoCompare(U(in_left), L(in_left), U(in_right), L(in_right)));
}

TEST(BinarySortKeys, LayoutAndOrder)
{
    DSIBinarySortKeyGetter getter;
    EXPECT_EQ(Key(getter, ""), std::string(1, '\0'));
    EXPECT_EQ(Key(getter, "abcdefg").size(), 9u);
    EXPECT_EQ(Key(getter, "abcdefgh").size(), 11u);
    EXPECT_EQ(KeyCompare(Key(getter, "ab"), Key(getter, "abc")), -1);
    EXPECT_EQ(KeyCompare(Key(getter, std::string(1, '\0')), Key(getter, "\xff")), -1);
    std::string key = Key(getter, std::string("a\0\0b", 4));
    EXPECT_EQ(key.find('\0'), key.size() - 1);
    EXPECT_NE(Key(getter, "abc"), Key(getter, "abc "));
    EXPECT_FALSE(getter.GetSortKeyProperty(SORT_KEY_FIXED_LENGTH));
    EXPECT_TRUE(getter.GetSortKeyProperty(SORT_KEY_RETRIEVABLE));

    DSIBinaryCollationSortKeyGetter trimming(ENC_UTF_8);
    EXPECT_EQ(Key(trimming, "abc"), Key(trimming, "abc \t \t"));
}

TEST(BinarySortKeys, TrimmingKeysOrderAsTheCollator)
{
    std::mt19937 random(55);
    const char alphabet[] = {'a', 'b', ' ', '\t', '\0', '\xff'};
    for (EncodingType encoding : {ENC_UTF_8, ENC_UTF_16LE, ENC_UTF_32BE}) {
        DSIBinaryCollator collator(encoding);
        DSIBinaryCollationSortKeyGetter getter(encoding);
        const size_t width = EncodingInfo::GetNumBytesInCodeUnit(encoding);
        std::vector<std::string> values;
        for (int i = 0; i < 300; ++i) {
            std::string value;
            size_t units = random() % 6;
            for (size_t u = 0; u < units; ++u) {
                std::string unit(width, '\0');
                unit[(encoding == ENC_UTF_32BE) ? width - 1 : 0] = alphabet[random() % 6];
                value += unit;
            }
            values.push_back(value);
        }
        for (size_t i = 0; i + 1 < values.size(); ++i) {
            const std::string& a = values[i];
            const std::string& b = values[i + 1];
            EXPECT_EQ(KeyCompare(Key(getter, a), Key(getter, b)),
                      Sign(collator.Compare(U(a), L(a), U(b), L(b))));
        }
    }
}

TEST(BinarySortKeys, RetrieveData)
{
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory types(&utilities, ENC_UTF_8, ENC_UTF_16LE);
    AutoPtr<SqlTypeMetadata> type(types.CreateNewSqlTypeMetadata(SQL_VARBINARY, false, TDW_BUFFER_OWNED));
    SqlDataFactory holders;
    AutoPtr<SqlData> data(holders.CreateNewSqlData(type.Get()));
    DSIBinarySortKeyGetter getter;
    auto Text = [&] {
        return std::string(static_cast<const char*>(data->GetBuffer()), data->GetLength());
    };

    std::string key = Key(getter, "abcd");
    EXPECT_TRUE(getter.RetrieveData(key.data(), L(key), *data, 1, 2));
    EXPECT_EQ(Text(), "bc");
    EXPECT_FALSE(data->IsNull());
    EXPECT_FALSE(getter.RetrieveData(key.data(), L(key), *data, 1, -1));
    EXPECT_EQ(Text(), "bcd");
    EXPECT_FALSE(getter.RetrieveData(key.data(), L(key), *data, 9, -1));
    EXPECT_EQ(data->GetLength(), 0u);

    std::string empty = Key(getter, "");
    EXPECT_FALSE(getter.RetrieveData(empty.data(), L(empty), *data, 0, -1));
    EXPECT_EQ(data->GetLength(), 0u);

    DSIBinaryCollationSortKeyGetter trimming(ENC_UTF_8);
    std::string trimmedKey = Key(trimming, "xy \t");
    EXPECT_FALSE(trimming.RetrieveData(trimmedKey.data(), L(trimmedKey), *data, 0, -1));
    EXPECT_EQ(Text(), "xy");

    // Non-zero padding bits are refused and leave the value as it was.
    const unsigned char bad[] = {0xFF, 0x00};
    EXPECT_THROW(getter.RetrieveData(bad, 2, *data, 0, -1), ErrorException);
    EXPECT_EQ(Text(), "xy");
}

TEST(BinarySortKeysDeathTest, BrokenCallerInvariants)
{
    DSIBinarySortKeyGetter getter;
    unsigned char key[4];
    EXPECT_DEATH(getter.GetSortKey("abcdef", 6, key, sizeof key), "below the key length");
    EXPECT_DEATH(getter.GetSortKeyProperty(static_cast<SortKeyProperties>(2)),
                 "at Client/DSIBinarySortKeyGetter:[0-9]+ for reason: Invalid Sort Key Property\\.\n");
}

}  // namespace
