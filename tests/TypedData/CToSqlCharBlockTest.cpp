// Converters from SQL_C_CHAR and SQL_C_WCHAR: copy and transcoding lengths,
// the hexadecimal text into binary columns, and the parsing pairs' results.
#include <cstring>
#include <string>

#include "CToSqlTestKit.h"
#include "TypedDataWrapper/ZorqCToSqlConverter.h"

using namespace ctosql_test;

namespace {

// n times U+1F600, in UTF-8 and in UTF-16LE.
std::string Emoji(int in_count)
{
    std::string text;
    for (int i = 0; i < in_count; ++i)
        text += "\xF0\x9F\x98\x80";
    return text;
}
std::string Utf16Emoji(int in_count)
{
    std::string text;
    for (int i = 0; i < in_count; ++i)
        text += std::string("\x3D\xD8\x00\xDE", 4);
    return text;
}

class CToSqlCharBlockTest : public CToSqlFixture {
protected:
    SqlCData m_char{m_cFactory, SQL_C_CHAR};
    SqlCData m_wchar{m_cFactory, SQL_C_WCHAR};
    std::string m_text;

    CToSqlCharBlockTest()
    {
        m_char.GetMetadata()->SetEncoding(ENC_UTF_8);
        m_wchar.GetMetadata()->SetEncoding(ENC_UTF_16LE);
    }
    SqlCData& Source(bool in_wide, const std::string& in_bytes)
    {
        m_text = in_bytes;
        SqlCData& source = in_wide ? m_wchar : m_char;
        source.SetBuffer(&m_text[0]);
        source.SetLength(static_cast<int32_t>(m_text.size()));
        return source;
    }
    Outcome Run(bool in_wide, const std::string& in_bytes, TDWType in_target, uint32_t in_length,
                EncodingType in_encoding = ENC_INVALID)
    {
        AutoPtr<SqlTypeMetadata> meta = SqlMeta(in_target, in_length, in_encoding);
        SqlCData& source = Source(in_wide, in_bytes);
        AutoPtr<ICToSqlConverter> converter = Build(source, *meta);
        RecordingSqlData target(meta.Get());
        return ConvertInto(*converter, source, target);
    }
};

TEST_F(CToSqlCharBlockTest, CopyAndTranscodingLengths)
{
    struct Case {
        bool wide;
        std::string text;
        TDWType target;
        uint32_t sqlLength;
        EncodingType encoding;
        std::string state;
        uint32_t first, length, converted;
    };
    const std::string long300(300, 'x');
    const Case cases[] = {
        // No limit for a length of 0.
        {false, long300, TDW_SQL_VARCHAR, 0, ENC_INVALID, "", 300, 300, 300},
        // 10 characters of UTF-8: 40 bytes at the most, and no more than 10
        // characters of whatever size. ODBC's column size of a character
        // column counts characters, so 40 one-byte characters are refused
        // although their bytes fit the 40-byte bound.
        {false, std::string(41, 'a'), TDW_SQL_VARCHAR, 10, ENC_INVALID, "22001", 40, 40, 40},
        {false, std::string(40, 'a'), TDW_SQL_CHAR, 10, ENC_INVALID, "22001", 40, 40, 40},
        {false, std::string(10, 'a'), TDW_SQL_CHAR, 10, ENC_INVALID, "", 10, 10, 10},
        {false, Emoji(10), TDW_SQL_VARCHAR, 10, ENC_INVALID, "", 40, 40, 40},
        {false, Emoji(9) + "ab", TDW_SQL_VARCHAR, 10, ENC_INVALID, "22001", 38, 38, 38},
        {false, "", TDW_SQL_LONGVARCHAR, 10, ENC_INVALID, "", 0, 0, 0},
        // A column of 2^30 + 1 characters does not wrap to 4 bytes.
        {false, "hello", TDW_SQL_VARCHAR, (1u << 30) + 1, ENC_INVALID, "", 5, 5, 5},
        // UTF-16 into UTF-16: 3 characters, 12 bytes at the most.
        {true, Utf16("abc"), TDW_SQL_WVARCHAR, 3, ENC_INVALID, "", 6, 6, 6},
        {true, Utf16("abcd"), TDW_SQL_WVARCHAR, 3, ENC_INVALID, "22001", 8, 8, 8},
        {true, Utf16Emoji(3), TDW_SQL_WVARCHAR, 3, ENC_INVALID, "", 12, 12, 12},
        {true, Utf16("abcdefg"), TDW_SQL_WVARCHAR, 3, ENC_INVALID, "22001", 12, 12, 12},
        // UTF-16 into UTF-8 counts the characters written; too many leave
        // an empty value.
        {true, Utf16Emoji(3), TDW_SQL_VARCHAR, 3, ENC_INVALID, "", 12, 12, 12},
        {true, Utf16Emoji(2) + Utf16("ab"), TDW_SQL_VARCHAR, 3, ENC_INVALID, "22001", 12, 0, 0},
        // UTF-16 into UTF-8: twice the source, shrunk to what was written.
        {true, Utf16("hello"), TDW_SQL_CHAR, 0, ENC_INVALID, "", 20, 5, 5},
        // A transcoded text that does not fit is refused and leaves an empty
        // value, none of its bytes.
        {true, Utf16("hello"), TDW_SQL_VARCHAR, 1, ENC_INVALID, "22001", 4, 0, 0},
        {true, "", TDW_SQL_VARCHAR, 5, ENC_INVALID, "", 0, 0, 0},
        // UTF-8 into UTF-16: four bytes a source byte, capped by the column.
        {false, "hello", TDW_SQL_WCHAR, 0, ENC_INVALID, "", 20, 10, 10},
        {false, "hello", TDW_SQL_WCHAR, 2, ENC_INVALID, "22001", 8, 0, 0},
        // UTF-16 into a UTF-32 column.
        {true, Utf16("hi"), TDW_SQL_WVARCHAR, 0, ENC_UTF_32LE, "", 8, 8, 8},
    };
    for (const Case& c : cases) {
        const Outcome out = Run(c.wide, c.text, c.target, c.sqlLength, c.encoding);
        SCOPED_TRACE(c.text.substr(0, 12) + " into " + std::to_string(c.target) + "(" +
                     std::to_string(c.sqlLength) + ")");
        EXPECT_EQ(out.state, c.state);
        EXPECT_EQ(out.first, c.first);
        EXPECT_EQ(out.length, c.length);
        EXPECT_EQ(out.converted, c.converted);
    }
    // The bytes: copied unchanged, transcoded whole.
    EXPECT_EQ(Run(false, "abc", TDW_SQL_VARCHAR, 0).bytes, "abc");
    EXPECT_EQ(Run(true, Utf16("h\xE9"), TDW_SQL_VARCHAR, 0).bytes, "h\xC3\xA9");
    EXPECT_EQ(Run(false, "h\xC3\xA9", TDW_SQL_WVARCHAR, 0).bytes, Utf16("h\xE9"));
}

TEST_F(CToSqlCharBlockTest, ConverterIsReusedAcrossValues)
{
    // The transcoding keeps its stream converter; lengths follow each value.
    AutoPtr<SqlTypeMetadata> meta = SqlMeta(TDW_SQL_VARCHAR, 0);
    SqlCData& source = Source(true, Utf16("first value"));
    AutoPtr<ICToSqlConverter> converter = Build(source, *meta);
    AutoPtr<SqlData> target = m_dataFactory.CreateNewSqlData(*meta);
    for (const std::string text : {"first value", "2nd", "", "a longer third value"}) {
        Source(true, Utf16(text));
        EXPECT_EQ(StateOf(converter->Convert(source, *target)), "");
        EXPECT_EQ(target->GetLength(), text.size());
        EXPECT_EQ(std::string(static_cast<char*>(target->GetBuffer()), target->GetLength()), text);
    }
}

TEST_F(CToSqlCharBlockTest, HexadecimalTextIntoBinary)
{
    struct Case {
        bool wide;
        std::string digits;
        TDWType target;
        uint32_t sqlLength;
        std::string state;
        uint32_t first;
        std::string bytes;  // checked when the state is ""
    };
    const Case cases[] = {
        // 7 digits: L is 3; an odd count is refused.
        {false, "0A1B2C3", TDW_SQL_BINARY, 0, "22018", 3, ""},
        {false, "0A1B2C", TDW_SQL_BINARY, 0, "", 3, "\x0a\x1b\x2c"},
        // More bytes than the column holds: refused, nothing kept.
        {false, "00112233", TDW_SQL_VARBINARY, 2, "22001", 2, ""},
        {false, "0011", TDW_SQL_VARBINARY, 2, "", 2, std::string("\x00\x11", 2)},
        {false, "0G", TDW_SQL_LONGVARBINARY, 0, "22018", 1, ""},
        {true, Utf16("ff01"), TDW_SQL_VARBINARY, 0, "", 2, "\xff\x01"},
        {true, Utf16("ff0102"), TDW_SQL_VARBINARY, 2, "22001", 2, ""},
        {false, "", TDW_SQL_VARBINARY, 4, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        const Outcome out = Run(c.wide, c.digits, c.target, c.sqlLength);
        EXPECT_EQ(out.state, c.state);
        EXPECT_EQ(out.first, c.first);
        if (c.state.empty()) {
            EXPECT_EQ(out.bytes, c.bytes);
            EXPECT_EQ(out.converted, c.bytes.size());
        }
    }
}

TEST_F(CToSqlCharBlockTest, ParsedTargetsGiveTheirResults)
{
    struct Case {
        bool wide;
        std::string text;
        TDWType target;
        std::string state;
    };
    const Case cases[] = {
        {false, "123", TDW_SQL_SINTEGER, ""},
        {false, "abc", TDW_SQL_SINTEGER, "22018"},
        {false, "99999999999", TDW_SQL_SINTEGER, "22003"},
        {false, "-129", TDW_SQL_STINYINT, "22003"},
        {true, Utf16("255"), TDW_SQL_UTINYINT, ""},
        {false, "1", TDW_SQL_BIT, ""},
        {false, "2024-02-29", TDW_SQL_TYPE_DATE, ""},
        {false, "12:34:56", TDW_SQL_TYPE_TIME, ""},
        {false, "1.5e3", TDW_SQL_DOUBLE, ""},
        {true, Utf16("12345678-1234-1234-1234-123456789abc"), TDW_SQL_GUID, ""},
        {false, "not a guid", TDW_SQL_GUID, "22003"},
        {false, "3", TDW_SQL_INTERVAL_DAY, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " into " + std::to_string(c.target));
        const Outcome out = Run(c.wide, c.text, c.target, 0);
        EXPECT_EQ(out.state, c.state);
    }
    // NUMERIC(10, 2) takes the column's precision and scale: a digit it
    // cannot hold is refused, never rounded away.
    struct Exact {
        std::string text;
        std::string state;
    };
    for (const Exact& e : {Exact{"12.5", ""}, Exact{"12.345", "22003"},
                           Exact{"123456789.5", "22003"}, Exact{"1x", "22018"}}) {
        AutoPtr<SqlTypeMetadata> numeric = SqlMeta(TDW_SQL_NUMERIC);
        numeric->SetPrecision(10);
        numeric->SetScale(2);
        SqlCData& text = Source(false, e.text);
        AutoPtr<ICToSqlConverter> toNumeric = Build(text, *numeric);
        RecordingSqlData held(numeric.Get());
        const Outcome out = ConvertInto(*toNumeric, text, held);
        EXPECT_EQ(out.state, e.state) << e.text;
        EXPECT_EQ(out.first, 68u);
    }

    // An integer's bytes in the fixed holder of the factory.
    AutoPtr<SqlTypeMetadata> meta = SqlMeta(TDW_SQL_SINTEGER);
    SqlCData& source = Source(false, "-2147483648");
    AutoPtr<ICToSqlConverter> converter = Build(source, *meta);
    AutoPtr<SqlData> target = m_dataFactory.CreateNewSqlData(*meta);
    EXPECT_EQ(StateOf(converter->Convert(source, *target)), "");
    int32_t value = 0;
    std::memcpy(&value, target->GetBuffer(), 4);
    EXPECT_EQ(value, INT32_MIN);
    EXPECT_EQ(target->GetLength(), 4u);
    EXPECT_EQ(target->GetConvertedLength(), 4u);
}

TEST_F(CToSqlCharBlockTest, BuildersReadNoFlags)
{
    ScriptedFlags passed(true);
    for (TDWType target : {TDW_SQL_VARCHAR, TDW_SQL_WCHAR, TDW_SQL_NUMERIC, TDW_SQL_BINARY,
                           TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_INTERVAL_DAY_TO_SECOND}) {
        AutoPtr<SqlTypeMetadata> meta = SqlMeta(target, 8);
        for (SqlCData* source : {&m_char, &m_wchar})
            EXPECT_TRUE(Build(*source, *meta, &passed).Get());
    }
    EXPECT_EQ(passed.asked, 0);
    EXPECT_EQ(m_metadataFlags.asked, 0);
}

}  // namespace
