// Converters from SQL_C_TYPE_DATE, _TIME, _TIMESTAMP, SQL_C_GUID and
// SQL_C_BIT: the text bounds, the zero-fraction flags and their order, the
// date-time family's fraction digits, and the results.
#include <cstring>
#include <string>

#include "CToSqlTestKit.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

using namespace ctosql_test;

namespace {

// Runs C date, time, timestamp, GUID and bit values through the converters and checks the size
// first asked of the target, the resulting bytes and the SQLSTATE. The fixture holds one value of
// each C type, and a source points at that member, so a test can change the member and run the
// same source again. Each run builds new SQL metadata, a new converter and a recording target, so
// only the sources, the held values and the flag sources carry state from one run to the next. The
// tests go from text sizes to text contents, then to the zero-fraction flags and the date-time
// targets.
class CToSqlDateTimeGuidTest : public CToSqlFixture {
protected:
    SQL_DATE_STRUCT m_date{2024, 3, 5};
    SQL_TIME_STRUCT m_time{12, 34, 56};
    // The fraction counts billionths of a second, so 123456000 is .123456.
    SQL_TIMESTAMP_STRUCT m_timestamp{2024, 3, 5, 12, 34, 56, 123456000};
    SQLGUID m_guid{0x12345678, 0x9abc, 0xdef0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
    unsigned char m_bit = 1;

    // The returned source holds only the address of a fixture member and must not outlive the
    // fixture. A C type not named in the chain gets the bit.
    AutoPtr<SqlCData> Source(int16_t in_cType)
    {
        AutoPtr<SqlCData> source(new SqlCData(m_cFactory, in_cType));
        void* value = in_cType == SQL_C_TYPE_DATE ? static_cast<void*>(&m_date)
                      : in_cType == SQL_C_TYPE_TIME ? static_cast<void*>(&m_time)
                      : in_cType == SQL_C_TYPE_TIMESTAMP ? static_cast<void*>(&m_timestamp)
                      : in_cType == SQL_C_GUID ? static_cast<void*>(&m_guid)
                                               : static_cast<void*>(&m_bit);
        source->SetBuffer(value);
        // One length serves all the C types, although a date or time structure takes 6 bytes and
        // the bit 1.
        source->SetLength(16);
        return source;
    }
    // A negative in_sqlPrecision leaves the precision that SqlMeta gave; 0 is a real precision and
    // is set.
    Outcome Run(SqlCData& in_source, TDWType in_target, uint32_t in_length = 0,
                EncodingType in_encoding = ENC_INVALID, IConversionFlagsSource* in_flags = nullptr,
                int16_t in_sqlPrecision = -1)
    {
        AutoPtr<SqlTypeMetadata> meta = SqlMeta(in_target, in_length, in_encoding);
        if (in_sqlPrecision >= 0)
            meta->SetPrecision(in_sqlPrecision);
        AutoPtr<ICToSqlConverter> converter = Build(in_source, *meta, in_flags);
        RecordingSqlData target(meta.Get());
        return ConvertInto(*converter, in_source, target);
    }
};

TEST_F(CToSqlDateTimeGuidTest, TextBounds)
{
    AutoPtr<SqlCData> date = Source(SQL_C_TYPE_DATE);
    AutoPtr<SqlCData> time = Source(SQL_C_TYPE_TIME);
    AutoPtr<SqlCData> timestamp = Source(SQL_C_TYPE_TIMESTAMP);
    AutoPtr<SqlCData> guid = Source(SQL_C_GUID);
    AutoPtr<SqlCData> time3 = Source(SQL_C_TYPE_TIME);
    // A time source takes its fraction digits from the length field, while the timestamps below
    // take theirs from the precision.
    time3->GetMetadata()->SetLengthOrIntervalPrecision(3);
    AutoPtr<SqlCData> timestamp0 = Source(SQL_C_TYPE_TIMESTAMP);
    timestamp0->GetMetadata()->SetPrecision(0);
    AutoPtr<SqlCData> timestamp9 = Source(SQL_C_TYPE_TIMESTAMP);
    timestamp9->GetMetadata()->SetPrecision(9);
    struct Case {
        const char* name;
        SqlCData* source;
        TDWType target;
        uint32_t sqlLength;
        EncodingType encoding;
        uint32_t first;
        std::string state;
    };
    // The bound is the longest text, cut to the column's length and multiplied by the bytes per
    // character of the encoding. A date's 11 gives 22 in UTF-16 and 44 in UTF-32, but stays 11 in
    // Latin-1 even for a wide column type. A timestamp's bound is 21 + p: 21, 27 and 30 for p of
    // 0, 6 and 9, with 6 the default. A GUID into a wide column is not cut and takes 72 whatever
    // the length. A column length of 0 is a real limit for date and timestamp text.
    const Case cases[] = {
        {"date 50", date.Get(), TDW_SQL_VARCHAR, 50, ENC_INVALID, 11, ""},
        {"date 8", date.Get(), TDW_SQL_VARCHAR, 8, ENC_INVALID, 8, "22003"},
        {"date 0", date.Get(), TDW_SQL_CHAR, 0, ENC_INVALID, 0, "22003"},
        {"date wide", date.Get(), TDW_SQL_WCHAR, 50, ENC_UTF_16LE, 22, ""},
        {"date utf-32", date.Get(), TDW_SQL_WCHAR, 50, ENC_UTF_32LE, 44, ""},
        {"date latin1", date.Get(), TDW_SQL_WCHAR, 50, ENC_LATIN1, 11, ""},
        {"guid 40", guid.Get(), TDW_SQL_CHAR, 40, ENC_INVALID, 36, ""},
        {"guid 20", guid.Get(), TDW_SQL_CHAR, 20, ENC_INVALID, 20, "22003"},
        {"guid wide 20", guid.Get(), TDW_SQL_WCHAR, 20, ENC_UTF_16LE, 72, ""},
        {"guid wide 0", guid.Get(), TDW_SQL_WLONGVARCHAR, 0, ENC_UTF_16LE, 72, ""},
        // The time's bound is p + 9 (the full stop counted), not p + 8: with
        // p + 8 a kept zero fraction of p digits would always lose its last one.
        {"time 50", time.Get(), TDW_SQL_CHAR, 50, ENC_INVALID, 9, ""},
        {"time p3", time3.Get(), TDW_SQL_CHAR, 50, ENC_INVALID, 12, ""},
        {"time 5", time.Get(), TDW_SQL_CHAR, 5, ENC_INVALID, 5, "22003"},
        {"timestamp 50", timestamp.Get(), TDW_SQL_CHAR, 50, ENC_INVALID, 27, ""},
        // A C precision of 0 has no room for the fraction 123456000.
        {"timestamp p0", timestamp0.Get(), TDW_SQL_CHAR, 50, ENC_INVALID, 21, "22015"},
        {"timestamp p9", timestamp9.Get(), TDW_SQL_CHAR, 50, ENC_INVALID, 30, ""},
        {"timestamp 19", timestamp.Get(), TDW_SQL_CHAR, 19, ENC_INVALID, 19, "22001"},
        {"timestamp wide", timestamp.Get(), TDW_SQL_WVARCHAR, 100, ENC_UTF_16LE, 54, ""},
        {"timestamp 0", timestamp.Get(), TDW_SQL_VARCHAR, 0, ENC_INVALID, 0, "22001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = Run(*c.source, c.target, c.sqlLength, c.encoding);
        EXPECT_EQ(out.first, c.first);
        EXPECT_EQ(out.state, c.state);
    }
    // The source points at this member, so the run below sees the change. With no fraction left,
    // precision 0 is enough, and the text ends after the seconds without a full stop.
    m_timestamp.fraction = 0;
    const Outcome whole = Run(*timestamp0, TDW_SQL_CHAR, 50);
    EXPECT_EQ(whole.state, "");
    EXPECT_EQ(whole.bytes, "2024-03-05 12:34:56");
}

TEST_F(CToSqlDateTimeGuidTest, TextValues)
{
    AutoPtr<SqlCData> date = Source(SQL_C_TYPE_DATE);
    AutoPtr<SqlCData> guid = Source(SQL_C_GUID);
    AutoPtr<SqlCData> timestamp = Source(SQL_C_TYPE_TIMESTAMP);
    AutoPtr<SqlCData> bit = Source(SQL_C_BIT);
    const std::string guidText = "12345678-9ABC-DEF0-0123-456789ABCDEF";
    Outcome out = Run(*date, TDW_SQL_VARCHAR, 50);
    EXPECT_EQ(out.bytes, "2024-03-05");
    // The converted length is that of the text, 10, and not the 11 first asked for.
    EXPECT_EQ(out.converted, 10u);
    out = Run(*date, TDW_SQL_WVARCHAR, 50, ENC_UTF_16LE);
    EXPECT_EQ(out.bytes, Utf16("2024-03-05"));
    out = Run(*guid, TDW_SQL_VARCHAR, 100);
    EXPECT_EQ(out.state, "");
    EXPECT_EQ(out.bytes.size(), 36u);
    // Either letter case is accepted, but not a mixture: one lower-case letter means the whole
    // text must be lower case.
    EXPECT_EQ(out.bytes, out.bytes.find_first_of("abcdef") == std::string::npos
                             ? guidText
                             : std::string("12345678-9abc-def0-0123-456789abcdef"));
    // A column length of 1 does not shorten wide GUID text: 36 characters of 2 bytes make 72.
    out = Run(*guid, TDW_SQL_WCHAR, 1, ENC_UTF_16LE);
    EXPECT_EQ(out.length, 72u);
    out = Run(*timestamp, TDW_SQL_VARCHAR, 50);
    EXPECT_EQ(out.bytes, "2024-03-05 12:34:56.123456");
    // A fraction digit beyond the C type's precision is not cut.
    m_timestamp.fraction = 123456700;
    // .1234567 needs seven digits and the source's default precision is six.
    EXPECT_EQ(Run(*timestamp, TDW_SQL_VARCHAR, 50).state, "22015");
    // An invalid value.
    m_date.month = 13;
    EXPECT_EQ(Run(*date, TDW_SQL_VARCHAR, 50).state, "22008");
    // 2023 is not a leap year, so the day is checked against its month and year and not just
    // against 31.
    m_date = {2023, 2, 29};
    EXPECT_EQ(Run(*date, TDW_SQL_VARCHAR, 50).state, "22008");
    // BIT as text and as a number.
    out = Run(*bit, TDW_SQL_CHAR, 10);
    // A bit's text is one character, and its bound has no spare one as a date's has.
    EXPECT_EQ(out.first, 1u);
    EXPECT_EQ(out.bytes, "1");
    out = Run(*bit, TDW_SQL_WCHAR, 10, ENC_UTF_32LE);
    EXPECT_EQ(out.first, 4u);
    // The explicit size keeps the three zero bytes, which would otherwise end the string after the
    // 1.
    EXPECT_EQ(out.bytes, std::string("1\0\0\0", 4));
    out = Run(*bit, TDW_SQL_SBIGINT);
    EXPECT_EQ(out.first, 8u);
    int64_t wide = 0;
    std::memcpy(&wide, out.bytes.data(), 8);
    EXPECT_EQ(wide, 1);
}

TEST_F(CToSqlDateTimeGuidTest, ZeroFractionFlagsAndTheirOrder)
{
    AutoPtr<SqlCData> time = Source(SQL_C_TYPE_TIME);
    // Three digits here explain the .000 below; the timestamp keeps its default of six and gets
    // .000000.
    time->GetMetadata()->SetLengthOrIntervalPrecision(3);
    AutoPtr<SqlCData> timestamp = Source(SQL_C_TYPE_TIMESTAMP);
    m_timestamp.fraction = 0;
    // The metadata's source alone decides when none is passed.
    m_metadataFlags.answer = true;
    EXPECT_EQ(Run(*time, TDW_SQL_VARCHAR, 50).bytes, "12:34:56.000");
    EXPECT_EQ(m_metadataFlags.log, "time");
    // The log grows with each question, so it is cleared before the next pair is checked.
    m_metadataFlags.log.clear();
    EXPECT_EQ(Run(*timestamp, TDW_SQL_VARCHAR, 50).bytes, "2024-03-05 12:34:56.000000");
    EXPECT_EQ(m_metadataFlags.log, "timestamp");
    // A passed source answering the other way replaces it; both are asked.
    ScriptedFlags passed(false);
    m_metadataFlags.log.clear();
    EXPECT_EQ(Run(*time, TDW_SQL_WVARCHAR, 50, ENC_UTF_16LE, &passed).bytes, Utf16("12:34:56"));
    EXPECT_EQ(Run(*timestamp, TDW_SQL_VARCHAR, 50, ENC_INVALID, &passed).bytes,
              "2024-03-05 12:34:56");
    // The metadata's source is asked even though the passed one decides, so both logs show the
    // same two questions.
    EXPECT_EQ(m_metadataFlags.log, "time,timestamp");
    EXPECT_EQ(passed.log, "time,timestamp");
    // A metadata without a flags source answers false.
    m_metadataFactory.AssociateConversionFlagsSource(nullptr);
    EXPECT_EQ(Run(*time, TDW_SQL_VARCHAR, 50).bytes, "12:34:56");
    ScriptedFlags keep(true);
    EXPECT_EQ(Run(*time, TDW_SQL_VARCHAR, 50, ENC_INVALID, &keep).bytes, "12:34:56.000");
    // Other pairs ask nothing.
    AutoPtr<SqlCData> date = Source(SQL_C_TYPE_DATE);
    AutoPtr<SqlCData> guid = Source(SQL_C_GUID);
    keep.log.clear();
    Run(*date, TDW_SQL_VARCHAR, 50, ENC_INVALID, &keep);
    Run(*guid, TDW_SQL_WCHAR, 50, ENC_UTF_16LE, &keep);
    // The fraction is zero here too, but the target is not text, so there are no zeros to keep or
    // drop.
    Run(*timestamp, TDW_SQL_TYPE_TIMESTAMP, 0, ENC_INVALID, &keep);
    EXPECT_EQ(keep.log, "");
}

TEST_F(CToSqlDateTimeGuidTest, DateTimeFamily)
{
    AutoPtr<SqlCData> date = Source(SQL_C_TYPE_DATE);
    AutoPtr<SqlCData> time = Source(SQL_C_TYPE_TIME);
    AutoPtr<SqlCData> timestamp = Source(SQL_C_TYPE_TIMESTAMP);
    AutoPtr<SqlCData> guid = Source(SQL_C_GUID);

    Outcome out = Run(*date, TDW_SQL_TYPE_TIMESTAMP);
    EXPECT_EQ(out.first, 16u);
    TDWTimestamp ts;
    std::memcpy(&ts, out.bytes.data(), sizeof(ts));
    EXPECT_EQ(ts.Year, 2024);
    // A date has no time of day, so the timestamp must be midnight exactly.
    EXPECT_EQ(ts.Hour + ts.Minute + ts.Second + ts.Fraction, 0u);
    EXPECT_EQ(Run(*date, TDW_SQL_TYPE_DATE).first, 6u);
    EXPECT_EQ(Run(*time, TDW_SQL_TYPE_TIME).first, 12u);
    EXPECT_EQ(Run(*guid, TDW_SQL_GUID).first, 20u);

    // Timestamp into TIME(3) and TIMESTAMP(p): the fraction must fit the digits.
    m_timestamp.fraction = 123000000;
    // .123 fits three digits. The date part is dropped without an error, whereas .1234 below needs
    // a fourth digit and is refused, not cut.
    EXPECT_EQ(Run(*timestamp, TDW_SQL_TYPE_TIME, 0, ENC_INVALID, nullptr, 3).state, "");
    m_timestamp.fraction = 123400000;
    EXPECT_EQ(Run(*timestamp, TDW_SQL_TYPE_TIME, 0, ENC_INVALID, nullptr, 3).state, "22008");
    m_timestamp = {2024, 3, 5, 0, 0, 0, 0};
    // A timestamp goes into a DATE only at midnight; the same day at 12:34:56.123 is refused
    // because its time would be lost.
    EXPECT_EQ(Run(*timestamp, TDW_SQL_TYPE_DATE).state, "");
    m_timestamp = {2024, 3, 5, 12, 34, 56, 123000000};
    EXPECT_EQ(Run(*timestamp, TDW_SQL_TYPE_DATE).state, "22008");
    EXPECT_EQ(Run(*timestamp, TDW_SQL_TYPE_TIMESTAMP, 0, ENC_INVALID, nullptr, 3).state, "");
    EXPECT_EQ(Run(*timestamp, TDW_SQL_TYPE_TIMESTAMP, 0, ENC_INVALID, nullptr, 2).state, "22008");
    m_timestamp.fraction = 123456789;
    // All nine digits arrive although the source has its default precision of six, which limits
    // text but not this pair.
    out = Run(*timestamp, TDW_SQL_TYPE_TIMESTAMP, 0, ENC_INVALID, nullptr, 9);
    EXPECT_EQ(out.state, "");
    std::memcpy(&ts, out.bytes.data(), sizeof(ts));
    EXPECT_EQ(ts.Fraction, 123456789u);
    // Hours end at 23, so 24 is refused and not taken as midnight.
    m_time.hour = 24;
    EXPECT_EQ(Run(*time, TDW_SQL_TYPE_TIME).state, "22008");
}

}  // namespace
