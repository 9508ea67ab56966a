// The text, type OID and described type of parameter values.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "PGOParameterTexts.h"
#include "PGOSettings.h"

using namespace Talvik::PostgreSQLODBC;

// Table-driven checks of four Impl functions that prepare statement parameters: ParameterText
// turns input bytes into the text to send, ParameterOid and DeclaredTypeOid choose the type number
// for a value and for a NULL, and DescribeParameterOid maps a server type back to an SQL type
// under given settings. Each test walks its rows in a loop and prints the row's key on failure.
// The tests share no state, but within the last one the settings object is changed halfway, so its
// order matters.
TEST(PGOParameterTextTest, TextsByType)
{
    // Escape braces come off only when the inside has the full digit layout: {d '2024-1-1'} passes
    // through whole, while 2024-13-45 loses its braces although no calendar has that day. A
    // fraction is padded to nine digits, so .5 becomes .500000000, and outer blanks are trimmed.
    const struct {
        int16_t type;
        // A std::string with an explicit length keeps a lone NUL byte. Written as a plain literal,
        // "\0" would turn into the empty input, which for SQL_BIT means NULL instead of "0".
        std::string input;
        // With this set, binary input becomes upper-case hex digits; without it the bytes go
        // through unchanged, backslash and quote included.
        bool geometry;
        const char* expected;  // nullptr: SQL NULL
    } cases[] = {
        {SQL_VARCHAR, "O'Brien", false, "O'Brien"},
        {SQL_WVARCHAR, "\\", false, "\\"},
        {SQL_INTEGER, "-12", false, "-12"},
        {SQL_GUID, "6F9619FF-8B86-D011-B42D-00C04FC964FF", false,
         "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        {SQL_TYPE_DATE, "  {d '2024-01-31'}  ", false, "2024-01-31"},
        {SQL_TYPE_DATE, "{d '2024-1-1'}", false, "{d '2024-1-1'}"},
        {SQL_DATE, "{ts '2024-01-31 10:11:12'}", false, "2024-01-31 10:11:12"},
        {SQL_TYPE_TIME, " {t '10:11:12'}", false, "10:11:12"},
        {SQL_TIME, "{t '1:2:3'}", false, "{t '1:2:3'}"},
        {SQL_TYPE_TIMESTAMP, "{ts '2024-01-31 10:11:12'}", false, "2024-01-31 10:11:12"},
        {SQL_TYPE_TIMESTAMP, "{ts '2024-01-31 10:11:12.5'}", false,
         "2024-01-31 10:11:12.500000000"},
        {SQL_TIMESTAMP, "{ts '2024-13-45 10:11:12'}", false, "2024-13-45 10:11:12"},
        {SQL_TYPE_TIMESTAMP, " 2024-01-31 10:11:12 ", false, "2024-01-31 10:11:12"},
        {SQL_TYPE_TIMESTAMP, " ", false, ""},
        {SQL_TYPE_DATE, "x  ", false, "x"},
        {SQL_BIT, std::string("\x02", 1), false, "1"},
        {SQL_BIT, std::string("\0", 1), false, "0"},
        {SQL_BIT, "", false, nullptr},
        {SQL_VARBINARY, "\x41\x5c\x27\xff", false, "\x41\x5c\x27\xff"},
        {SQL_TINYINT, "-7", false, "-7"},
        {SQL_VARBINARY, "\xde\xad\xbe\xef", true, "DEADBEEF"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a result from one row cannot satisfy the next.
        std::string text;
        bool isNull = false;
        ASSERT_TRUE(Impl::ParameterText(c.type, c.input.data(), c.input.size(), c.geometry, text,
                                        isNull))
            << c.input;
        EXPECT_EQ(c.expected == nullptr, isNull) << c.input;
        // A NULL row has no text to compare, and comparing a null char pointer with a std::string
        // would be undefined.
        if (c.expected) {
            EXPECT_EQ(c.expected, text) << c.type << " " << c.input;
        }
    }
    std::string text;
    bool isNull = false;
    // Here the false return is the whole result, so text and isNull are not examined.
    for (int unsupported : {0, SQL_INTERVAL_DAY_TO_SECOND})
        EXPECT_FALSE(Impl::ParameterText(static_cast<int16_t>(unsupported), "1", 1, false, text,
                                         isNull))
            << unsupported;
}

TEST(PGOParameterTextTest, OidsByType)
{
    // Character types normally give 0 and binary types 17, and a slot or procedure type changes
    // that only for certain pairs: 4000 is kept for the long character types but gives 0 for
    // SQL_WCHAR, and 3000 or 3001 turns binary into 0.
    const struct {
        int16_t type;
        Oid slot;
        // Signed and wider than Oid so that -1 can mean no procedure type; the rows with -1 are
        // the ones that set noProc.
        int64_t proc;
        bool noProc;
        // In the PostgreSQL protocol, 0 leaves the server to infer the parameter's type.
        Oid expected;
    } cases[] = {
        {SQL_VARCHAR, 0, -1, true, 0},          {SQL_VARCHAR, 0, 1790, false, 1790},
        {SQL_WCHAR, 4000, 4000, false, 0},      {SQL_LONGVARCHAR, 4000, -1, true, 4000},
        {SQL_LONGVARCHAR, 0, -1, true, 0},      {SQL_WLONGVARCHAR, 0, 4000, false, 4000},
        {SQL_LONGVARCHAR, 0, 1043, false, 0},   {SQL_WVARCHAR, 25, -1, true, 0},
        {SQL_NUMERIC, 0, -1, true, 1700},
        {SQL_DECIMAL, 0, -1, true, 1700},       {SQL_INTEGER, 0, -1, true, 23},
        {SQL_SMALLINT, 0, -1, true, 21},        {SQL_FLOAT, 0, -1, true, 701},
        {SQL_DOUBLE, 0, -1, true, 701},         {SQL_REAL, 0, -1, true, 700},
        {SQL_DATE, 0, -1, true, 1082},          {SQL_TYPE_TIME, 0, -1, true, 1083},
        {SQL_TYPE_TIMESTAMP, 0, -1, true, 1114}, {SQL_GUID, 0, -1, true, 2950},
        {SQL_BIT, 0, -1, true, 16},             {SQL_BIGINT, 0, -1, true, 20},
        {SQL_VARBINARY, 17, -1, true, 17},      {SQL_LONGVARBINARY, 0, -1, true, 17},
        {SQL_BINARY, 3000, -1, true, 0},        {SQL_VARBINARY, 0, 3001, false, 0},
        {SQL_TINYINT, 0, -1, true, 21},         {SQL_INTERVAL_DAY, 0, -1, true, 25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Impl::ParameterOid(c.type, c.slot, c.proc, c.noProc))
            << c.type << " slot " << c.slot << " proc " << c.proc;
}

// A NULL goes with its declared type's OID, but character and binary NULLs
// (an application may declare any NULL as binary) and types that cannot be
// sent stay untyped.
TEST(PGOParameterTextTest, NullOidsByDeclaredType)
{
    // Two types differ from the table for values above: SQL_LONGVARBINARY gives 17 there and 0
    // here, and SQL_INTERVAL_DAY gives 25 there and 0 here.
    const struct {
        int16_t type;
        Oid expected;
    } cases[] = {
        {SQL_INTEGER, 23},        {SQL_TINYINT, 21},         {SQL_BIGINT, 20},
        {SQL_NUMERIC, 1700},      {SQL_REAL, 700},           {SQL_DOUBLE, 701},
        {SQL_TYPE_DATE, 1082},    {SQL_TIME, 1083},          {SQL_TYPE_TIMESTAMP, 1114},
        {SQL_BIT, 16},            {SQL_GUID, 2950},          {SQL_CHAR, 0},
        {SQL_WVARCHAR, 0},        {SQL_LONGVARCHAR, 0},      {SQL_WLONGVARCHAR, 0},
        {SQL_BINARY, 0},          {SQL_VARBINARY, 0},        {SQL_LONGVARBINARY, 0},
        {SQL_INTERVAL_DAY, 0},    {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Impl::DeclaredTypeOid(c.type)) << c.type;
}

TEST(PGOParameterTextTest, DescribedTypes)
{
    PGOSettings s;
    s.m_useUnicode = true;
    s.m_boolsAsChar = true;
    s.m_byteaAsLongVarBinary = true;
    s.m_textAsLongVarchar = true;
    // The three limits differ so that an expected length shows which one was used: 255 for 1043,
    // 8190 for 25.
    s.m_maxVarchar = 255;
    s.m_maxLongVarchar = 8190;
    s.m_maxBytea = 300;
    const struct {
        Oid oid;
        int16_t type;
        // 0 is a length that is set, as for 17 and 3000, so it cannot double as the missing mark.
        int64_t length;  // -1: not set
    } cases[] = {
        {16, SQL_VARCHAR, 5},         {17, SQL_LONGVARBINARY, 0},  {20, SQL_BIGINT, -1},
        {25, SQL_WLONGVARCHAR, 8190}, {1042, SQL_WCHAR, 255},      {1043, SQL_WVARCHAR, 255},
        {1186, SQL_TYPE_DATE, -1},    {1184, SQL_TYPE_TIMESTAMP, -1}, {1266, SQL_TYPE_TIME, -1},
        {4000, SQL_WLONGVARCHAR, 4194304}, {3000, SQL_LONGVARBINARY, 0}, {22, SQL_WVARCHAR, -1},
        // Types the driver does not know go as character data.
        {19, SQL_WVARCHAR, 255},      {0, SQL_WVARCHAR, 255},      {16385, SQL_WVARCHAR, 255},
    };
    for (const auto& c : cases) {
        const Impl::ParameterDescription d = Impl::DescribeParameterOid(c.oid, s);
        EXPECT_EQ(c.type, d.sqlType) << c.oid;
        EXPECT_EQ(c.length >= 0, d.hasLength) << c.oid;
        if (c.length >= 0) {
            // Compared only after the sign check, because -1 cast to uint32_t would be 4294967295.
            EXPECT_EQ(static_cast<uint32_t>(c.length), d.length) << c.oid;
        }
    }
    // Checked apart from the table, whose rows have no columns for precision and scale.
    Impl::ParameterDescription d = Impl::DescribeParameterOid(1700, s);
    EXPECT_TRUE(d.hasPrecisionAndScale);
    EXPECT_EQ(28, d.precision);
    EXPECT_EQ(6, d.scale);

    // The same object is reused with its limits unchanged, so the differences below come from the
    // flags: 17 goes from SQL_LONGVARBINARY with length 0 to SQL_VARBINARY with 300, and 25 from
    // 8190 wide characters to 255 narrow ones.
    s.m_useUnicode = false;
    s.m_boolsAsChar = false;
    s.m_byteaAsLongVarBinary = false;
    s.m_textAsLongVarchar = false;
    // The table above ran without setting this and expects SQL_TYPE_TIME for 1266; here the same
    // type becomes character data.
    s.m_timetzAsVarchar = true;
    d = Impl::DescribeParameterOid(16, s);
    EXPECT_EQ(SQL_BIT, d.sqlType);
    EXPECT_FALSE(d.hasLength);
    d = Impl::DescribeParameterOid(17, s);
    EXPECT_EQ(SQL_VARBINARY, d.sqlType);
    EXPECT_EQ(300u, d.length);
    d = Impl::DescribeParameterOid(25, s);
    EXPECT_EQ(SQL_VARCHAR, d.sqlType);
    EXPECT_EQ(255u, d.length);
    d = Impl::DescribeParameterOid(1266, s);
    EXPECT_EQ(SQL_VARCHAR, d.sqlType);
}
