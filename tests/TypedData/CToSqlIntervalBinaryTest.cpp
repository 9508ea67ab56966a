// Converters of the numbers into single-field intervals (the checked
// narrowing of SECOND's leading precision), of the C interval types into
// text, numbers and intervals, and of SQL_C_BINARY into every SQL type.
#include <cstring>
#include <string>
#include <vector>

#include "CToSqlTestKit.h"
#include "TypedDataWrapper/CToSqlInitialLength.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWTime.h"

using namespace ctosql_test;

namespace {

// Value-initialisation zeroes the fields not set here. The type is DAY TO SECOND even when a test
// passes the struct under another C interval type.
SQL_INTERVAL_STRUCT DaySecond(SQLUINTEGER in_day, SQLUINTEGER in_hour, SQLUINTEGER in_minute,
                              SQLUINTEGER in_second, SQLUINTEGER in_fraction,
                              bool in_negative = false)
{
    SQL_INTERVAL_STRUCT v{};
    v.interval_type = SQL_IS_DAY_TO_SECOND;
    v.interval_sign = in_negative ? SQL_TRUE : SQL_FALSE;
    v.intval.day_second.day = in_day;
    v.intval.day_second.hour = in_hour;
    v.intval.day_second.minute = in_minute;
    v.intval.day_second.second = in_second;
    v.intval.day_second.fraction = in_fraction;
    return v;
}

// Run builds a converter for the pair of metadata objects and converts into a recording target,
// whose Outcome the tests compare: diagnostic state, first size, lengths and bytes.
class CToSqlIntervalBinaryTest : public CToSqlFixture {
protected:
    // Sources point into this one buffer instead of owning their bytes, so a second call to Source
    // overwrites the value of the first. Lengths have to stay within 128 bytes, as the copy does
    // not check them; the alignment lets the bytes be read as any of the C structures.
    alignas(16) unsigned char m_value[128] = {};

    AutoPtr<SqlCData> Source(int16_t in_cType, const void* in_bytes, int32_t in_length)
    {
        std::memcpy(m_value, in_bytes, static_cast<size_t>(in_length));
        AutoPtr<SqlCData> source(new SqlCData(m_cFactory, in_cType));
        source->SetBuffer(m_value);
        source->SetLength(in_length);
        return source;
    }
    template <typename T>
    AutoPtr<SqlCData> Source(int16_t in_cType, const T& in_value)
    {
        // The recorded length is the size of T, so the static type of the argument matters: a
        // value cast to int16_t gives a two-byte source.
        return Source(in_cType, &in_value, static_cast<int32_t>(sizeof(T)));
    }
    // Interval metadata with a leading precision its setter would refuse.
    static void ForceLeadingPrecision(SqlTypeMetadata& io_meta, uint32_t in_value)
    {
        // With the interval flag off, the setter takes the value as a plain length and does not
        // apply the interval limit. The flag has to go back on afterwards, because the converter
        // reads this metadata as that of an interval.
        io_meta.SetIsIntervalType(false);
        io_meta.SetLengthOrIntervalPrecision(in_value);
        io_meta.SetIsIntervalType(true);
    }
    Outcome Run(SqlCData& in_source, SqlTypeMetadata& in_meta,
                IConversionFlagsSource* in_flags = nullptr)
    {
        AutoPtr<ICToSqlConverter> converter = Build(in_source, in_meta, in_flags);
        // The target refers to the same metadata the converter was built from, so both see a
        // precision or scale the test changed beforehand.
        RecordingSqlData target(&in_meta);
        return ConvertInto(*converter, in_source, target);
    }
    Outcome Run(SqlCData& in_source, TDWType in_target, uint32_t in_length = 0,
                EncodingType in_encoding = ENC_INVALID)
    {
        AutoPtr<SqlTypeMetadata> meta = SqlMeta(in_target, in_length, in_encoding);
        return Run(in_source, *meta);
    }
};

// ---- Numbers into single-field intervals.

TEST_F(CToSqlIntervalBinaryTest, SecondLeadingPrecisionIsNarrowedWithACheck)
{
    const char* maximum = "due to being outside the maximum bound of the new type.";
    const char* bound = "due to being outside the bound of the new type.";
    struct Case {
        uint32_t precision;
        const char* check;  // null: the converter is built
    };
    // The limit is 32767, the largest signed 16-bit value. Above it, the message depends on what
    // the low 16 bits give as a signed number: 98304 is 65536 + 32768 and leaves a negative value,
    // so it names the maximum bound, while 65536 and 131072 leave 0 and get the general wording.
    const Case cases[] = {{32767, nullptr}, {32768, maximum}, {65535, maximum}, {65536, bound},
                          {98304, maximum}, {131072, bound},   {4294967295u, maximum}};
    for (int16_t cType : {SQL_C_SLONG, SQL_C_UTINYINT, SQL_C_SBIGINT}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(cType) + " " + std::to_string(c.precision));
            // Eight zero bytes cover the largest of the three C types. The value itself is not
            // converted; this test stops at building.
            AutoPtr<SqlCData> source = Source(cType, int64_t{0});
            AutoPtr<SqlTypeMetadata> meta = SqlMeta(TDW_SQL_INTERVAL_SECOND);
            ForceLeadingPrecision(*meta, c.precision);
            // The builder is taken straight from the table, so the exception is seen exactly as
            // the builder throws it.
            SqlConverterFactory::CToSqlBuilder builder =
                m_table[source->GetMetadata()->GetTDWType()][TDW_SQL_INTERVAL_SECOND];
            ASSERT_TRUE(builder);
            if (!c.check) {
                EXPECT_TRUE(builder(*source->GetMetadata(), *meta, nullptr).Get());
                continue;
            }
            // A plain try block is used because the message parameters have to be examined, not
            // just the exception's type.
            try {
                builder(*source->GetMetadata(), *meta, nullptr);
                ADD_FAILURE() << "built";
            } catch (const ErrorException& e) {
                EXPECT_EQ(tdw_test::U8(e.GetMessageKeyOrText()), "NumberCastError");
                EXPECT_EQ(e.GetStateKey(), DIAG_GENERAL_ERROR);
                std::vector<std::string> p;
                for (const auto& param : e.GetMessageParams())
                    p.push_back(tdw_test::U8(param));
                // Has to be an ASSERT: the checks below index up to p[6], which would run past a
                // shorter vector.
                ASSERT_EQ(p.size(), 7u);
                EXPECT_EQ(p[0], std::to_string(c.precision));
                // "j" and "s" are the typeid names of unsigned int and short under the Itanium C++
                // ABI, so this check depends on a compiler that uses those names.
                EXPECT_EQ(p[1], "j");
                EXPECT_EQ(p[2], "s");
                EXPECT_EQ(p[3], c.check);
                EXPECT_EQ(p[4], "CToSqlFunctor");
                // The source line is tested only for being a positive number, so edits that move
                // code within the builder frame do not break the test.
                EXPECT_GT(std::stol(p[5]), 0);
                EXPECT_NE(p[6].find("CToSqlBuilderFrame.h"), std::string::npos) << p[6];
            }
        }
    }
}

TEST_F(CToSqlIntervalBinaryTest, NumbersIntoSingleFieldIntervals)
{
    struct Case {
        const char* name;
        int16_t cType;
        double value;  // stored as the C type
        TDWType target;
        uint32_t leading;  // forced past the setter's limit
        std::string state;
        uint32_t field;
        bool negative;
    };
    // The DAY pair works on either side of one digit: 65537 is 0x10001, whose low 16 bits are 1,
    // so 9 fits and 10 gives 22015. The SECOND case with the same precision takes the six digits
    // of 123456, which a precision cut to 1 would refuse.
    const Case cases[] = {
        // DAY keeps only the low 16 bits of 65537: one digit.
        {"slong day 65537 ok", SQL_C_SLONG, 9, TDW_SQL_INTERVAL_DAY, 65537, "", 9, false},
        {"slong day 65537 over", SQL_C_SLONG, 10, TDW_SQL_INTERVAL_DAY, 65537, "22015", 0, false},
        {"sshort hour negative", SQL_C_SSHORT, -12, TDW_SQL_INTERVAL_HOUR, 2, "", 12, true},
        {"ubigint year", SQL_C_UBIGINT, 99, TDW_SQL_INTERVAL_YEAR, 2, "", 99, false},
        {"ubigint year over", SQL_C_UBIGINT, 100, TDW_SQL_INTERVAL_YEAR, 2, "22015", 0, false},
        // FLOAT keeps the whole 65537.
        {"double second 65537", SQL_C_DOUBLE, 123456.0, TDW_SQL_INTERVAL_SECOND, 65537, "", 123456,
         false},
        {"slong second", SQL_C_SLONG, 42, TDW_SQL_INTERVAL_SECOND, 2, "", 42, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoPtr<SqlCData> source;
        // The cast selects the template's T and with it the number of bytes stored; passing
        // c.value unchanged would store the eight bytes of a double under an integer type.
        switch (c.cType) {
        case SQL_C_SLONG:
            source = Source(c.cType, static_cast<int32_t>(c.value));
            break;
        case SQL_C_SSHORT:
            source = Source(c.cType, static_cast<int16_t>(c.value));
            break;
        case SQL_C_UBIGINT:
            source = Source(c.cType, static_cast<uint64_t>(c.value));
            break;
        default:
            source = Source(c.cType, c.value);
        }
        AutoPtr<SqlTypeMetadata> meta = SqlMeta(c.target);
        ForceLeadingPrecision(*meta, c.leading);
        const Outcome out = Run(*source, *meta);
        EXPECT_EQ(out.state, c.state);
        // Checked before failed cases are skipped: the converted length is the size of the record
        // even when the value does not fit.
        EXPECT_EQ(out.converted, c.target == TDW_SQL_INTERVAL_SECOND ? 12u : 8u);
        if (!c.state.empty())
            continue;
        // The value is the first four bytes of both record shapes, so one copy serves the
        // eight-byte and the twelve-byte record.
        uint32_t field;
        std::memcpy(&field, out.bytes.data(), 4);
        EXPECT_EQ(field, c.field);
        // SECOND has a larger record that also holds a fraction, so it cannot be read as
        // TDWSingleFieldInterval.
        if (c.target != TDW_SQL_INTERVAL_SECOND) {
            EXPECT_EQ(As<TDWSingleFieldInterval>(out).IsNegative, c.negative);
        }
    }
}

// ---- C intervals as text.

TEST_F(CToSqlIntervalBinaryTest, IntervalTextBound)
{
    struct Case {
        const char* name;
        int16_t cType;
        uint32_t leading;
        int16_t fraction;
        TDWType target;
        uint32_t sqlLength;
        EncodingType encoding;
        uint32_t first;
    };
    // For DAY TO SECOND with precisions 2 and 6 the size is 20: one for the sign, two leading
    // digits, nine for " hh:mm:ss", seven for the point and fraction, and one more. Without a
    // fraction it is 13. The column's length caps this count of characters, and the encoding then
    // multiplies it: 20 becomes 40 bytes in UTF-16 and 80 in UTF-32. MINUTE needs the leading
    // precision plus 2, so 4294967294 would wrap to 0 in 32 bits.
    const Case cases[] = {
        {"day-second varchar 30", SQL_C_INTERVAL_DAY_TO_SECOND, 2, 6, TDW_SQL_VARCHAR, 30,
         ENC_INVALID, 20},
        {"day-second varchar 12", SQL_C_INTERVAL_DAY_TO_SECOND, 2, 6, TDW_SQL_VARCHAR, 12,
         ENC_INVALID, 12},
        {"day-second no fraction", SQL_C_INTERVAL_DAY_TO_SECOND, 2, 0, TDW_SQL_VARCHAR, 30,
         ENC_INVALID, 13},
        {"second no fraction", SQL_C_INTERVAL_SECOND, 2, 0, TDW_SQL_CHAR, 30, ENC_INVALID, 4},
        {"day ignores fraction", SQL_C_INTERVAL_DAY, 2, 6, TDW_SQL_CHAR, 30, ENC_INVALID, 4},
        {"length equal", SQL_C_INTERVAL_HOUR_TO_MINUTE, 2, 0, TDW_SQL_CHAR, 7, ENC_INVALID, 7},
        {"length 0", SQL_C_INTERVAL_YEAR, 2, 0, TDW_SQL_VARCHAR, 0, ENC_INVALID, 0},
        {"utf-16", SQL_C_INTERVAL_DAY_TO_SECOND, 2, 6, TDW_SQL_WVARCHAR, 30, ENC_UTF_16LE, 40},
        {"utf-16 be", SQL_C_INTERVAL_DAY_TO_SECOND, 2, 6, TDW_SQL_WVARCHAR, 30, ENC_UTF_16BE, 40},
        {"utf-32", SQL_C_INTERVAL_DAY_TO_SECOND, 2, 6, TDW_SQL_WVARCHAR, 30, ENC_UTF_32LE, 80},
        {"latin-1 wide", SQL_C_INTERVAL_DAY_TO_SECOND, 2, 6, TDW_SQL_WVARCHAR, 30, ENC_LATIN1, 20},
        // A size that would wrap is bounded by the column alone; a negative
        // fraction precision counts as none.
        {"leading max", SQL_C_INTERVAL_DAY_TO_SECOND, 4294967295u, 6, TDW_SQL_VARCHAR, 30,
         ENC_INVALID, 30},
        {"leading near max", SQL_C_INTERVAL_MINUTE, 4294967294u, 0, TDW_SQL_VARCHAR, 30,
         ENC_INVALID, 30},
        {"fraction negative", SQL_C_INTERVAL_DAY_TO_SECOND, 2, -5, TDW_SQL_VARCHAR, 30,
         ENC_INVALID, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same DAY TO SECOND value serves all the C types because just the first size is
        // compared; state and text are left to the next test.
        const SQL_INTERVAL_STRUCT value = DaySecond(1, 2, 3, 4, 0);
        AutoPtr<SqlCData> source = Source(c.cType, value);
        // Set after Source has created the metadata, so these precisions replace whatever the C
        // type started with.
        source->GetMetadata()->SetLengthOrIntervalPrecision(c.leading);
        source->GetMetadata()->SetPrecision(c.fraction);
        EXPECT_EQ(Run(*source, c.target, c.sqlLength, c.encoding).first, c.first);
    }
}

TEST_F(CToSqlIntervalBinaryTest, IntervalTextValues)
{
    // With precision 6 the fraction 500000 means half a second, so it prints as ".500000".
    AutoPtr<SqlCData> source = Source(SQL_C_INTERVAL_DAY_TO_SECOND, DaySecond(1, 2, 3, 4, 500000, true));
    source->GetMetadata()->SetPrecision(6);
    Outcome out = Run(*source, TDW_SQL_VARCHAR, 30);
    EXPECT_EQ(out.state, "");
    EXPECT_EQ(out.bytes, "-1 02:03:04.500000");
    // The text takes 18 characters although the first size for these precisions is 20, so the
    // reported length follows the text and not the estimate.
    EXPECT_EQ(out.converted, out.bytes.size());

    out = Run(*source, TDW_SQL_WVARCHAR, 30, ENC_UTF_16LE);
    EXPECT_EQ(out.bytes, Utf16("-1 02:03:04.500000"));

    // Twelve characters cannot hold it: refused, never cut.
    out = Run(*source, TDW_SQL_VARCHAR, 12);
    EXPECT_EQ(out.state, "22001");
    // Zero is a real limit for interval text and leaves no room at all, whereas in the binary
    // copies further down a column length of 0 means no limit.
    out = Run(*source, TDW_SQL_VARCHAR, 0);
    EXPECT_EQ(out.state, "22001");
}

TEST_F(CToSqlIntervalBinaryTest, IntervalTextPaddingFlag)
{
    SQL_INTERVAL_STRUCT value{};
    value.interval_type = SQL_IS_DAY;
    value.intval.day_second.day = 5;
    struct Case {
        const char* name;
        bool metadataAnswer;
        int passed;  // -1: none
        const char* text;
    };
    // Padding affects the leading field: day 5 prints as "05" or "5". The last two cases give the
    // two sources opposite answers, so the text tells which one decided.
    const Case cases[] = {{"metadata true", true, -1, "05"},
                          {"metadata false", false, -1, "5"},
                          {"passed false wins", true, 0, "5"},
                          {"passed true wins", false, 1, "05"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a fresh object also empties the log, so the check below sees just this case's
        // queries. It has to happen before the converter is built.
        m_metadataFlags = ScriptedFlags(c.metadataAnswer);
        ScriptedFlags passed(c.passed == 1);
        AutoPtr<SqlCData> source = Source(SQL_C_INTERVAL_DAY, value);
        AutoPtr<SqlTypeMetadata> meta = SqlMeta(TDW_SQL_VARCHAR, 30);
        const Outcome out = Run(*source, *meta, c.passed < 0 ? nullptr : &passed);
        EXPECT_EQ(out.state, "");
        EXPECT_EQ(out.bytes, c.text);
        // The metadata is asked once even when a passed source decides. The passed source is asked
        // afterwards or not at all, and its answer replaces the first.
        EXPECT_EQ(m_metadataFlags.log, "padding");
        EXPECT_EQ(passed.log, c.passed < 0 ? "" : "padding");
    }
}

// ---- C intervals into numbers and intervals.

TEST_F(CToSqlIntervalBinaryTest, IntervalsIntoNumbers)
{
    struct Case {
        const char* name;
        TDWType target;
        int16_t precision;
        int16_t scale;
        SQLUINTEGER day;
        std::string state;
    };
    // Room for whole digits is precision minus scale. NUMERIC(10,2) has 8, so 99999999 fits and
    // 100000000 does not; (4,4) has none, which still admits zero; (3,5) comes out negative and
    // refuses 1; (5,-2) gains two and takes seven digits.
    const Case cases[] = {
        {"numeric(10,2) 8 digits", TDW_SQL_NUMERIC, 10, 2, 99999999, ""},
        {"numeric(10,2) 9 digits", TDW_SQL_NUMERIC, 10, 2, 100000000, "22003"},
        {"numeric(4,4) zero", TDW_SQL_DECIMAL, 4, 4, 0, ""},
        {"numeric(4,4) one", TDW_SQL_DECIMAL, 4, 4, 1, "22003"},
        {"numeric(3,5) one", TDW_SQL_NUMERIC, 3, 5, 1, "22003"},
        {"numeric(5,-2) 7 digits", TDW_SQL_NUMERIC, 5, -2, 9999999, ""},
        {"stinyint", TDW_SQL_STINYINT, -1, -1, 127, ""},
        {"stinyint over", TDW_SQL_STINYINT, -1, -1, 128, "22003"},
        {"sinteger", TDW_SQL_SINTEGER, -1, -1, 4000000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SQL_INTERVAL_STRUCT value{};
        value.interval_type = SQL_IS_DAY;
        value.intval.day_second.day = c.day;
        AutoPtr<SqlCData> source = Source(SQL_C_INTERVAL_DAY, value);
        AutoPtr<SqlTypeMetadata> meta = SqlMeta(c.target);
        // For precision any negative number means "leave the default", but for scale only -1 does,
        // because the case with scale -2 has to reach the setter. A scale of -1 can therefore not
        // be tested through this table.
        if (c.precision >= 0)
            meta->SetPrecision(c.precision);
        if (c.scale != -1)
            meta->SetScale(c.scale);
        const Outcome out = Run(*source, *meta);
        EXPECT_EQ(out.state, c.state);
        // Holds for the refused values too: the length of a fixed-size target does not depend on
        // the outcome.
        EXPECT_EQ(out.converted, CToSqlFixedLength(c.target));
        if (c.state.empty() && c.target == TDW_SQL_SINTEGER) {
            EXPECT_EQ(As<int32_t>(out), static_cast<int32_t>(c.day));
        }
    }
    // The sign comes with the field.
    SQL_INTERVAL_STRUCT negative{};
    negative.interval_type = SQL_IS_HOUR;
    negative.interval_sign = SQL_TRUE;
    negative.intval.day_second.hour = 7;
    AutoPtr<SqlCData> source = Source(SQL_C_INTERVAL_HOUR, negative);
    const Outcome out = Run(*source, TDW_SQL_SBIGINT);
    EXPECT_EQ(out.state, "");
    EXPECT_EQ(As<int64_t>(out), -7);
}

TEST_F(CToSqlIntervalBinaryTest, IntervalsIntoIntervalsRecordTheirLength)
{
    // The sizes follow one pattern: four bytes for each field, counting a fraction as a field,
    // plus four. DAY TO SECOND has five fields and takes 24 bytes; SECOND has a second and a
    // fraction and takes 12.
    const std::pair<TDWType, uint32_t> targets[] = {
        {TDW_SQL_INTERVAL_DAY, 8},           {TDW_SQL_INTERVAL_HOUR, 8},
        {TDW_SQL_INTERVAL_MINUTE, 8},        {TDW_SQL_INTERVAL_DAY_TO_HOUR, 12},
        {TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 12}, {TDW_SQL_INTERVAL_SECOND, 12},
        {TDW_SQL_INTERVAL_DAY_TO_MINUTE, 16}, {TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 16},
        {TDW_SQL_INTERVAL_HOUR_TO_SECOND, 20}, {TDW_SQL_INTERVAL_DAY_TO_SECOND, 24}};
    // 100 days overflow the two leading digits of the day-led targets; the
    // length is the record's all the same.
    for (SQLUINTEGER day : {1u, 100u}) {
        for (const auto& target : targets) {
            SCOPED_TRACE(std::to_string(day) + " into " + std::to_string(target.first));
            AutoPtr<SqlCData> source =
                Source(SQL_C_INTERVAL_DAY_TO_SECOND, DaySecond(day, 0, 0, 0, 0));
            const Outcome out = Run(*source, target.first);
            // The state is not compared here, since whether 100 days fit depends on the target;
            // the lengths must match in both rounds.
            EXPECT_EQ(out.converted, target.second);
            EXPECT_EQ(out.first, target.second);
        }
    }
    SQL_INTERVAL_STRUCT ym{};
    ym.interval_type = SQL_IS_YEAR_TO_MONTH;
    // 9 years and 4 months are 9 * 12 + 4 = 112 months, so the value fits YEAR TO MONTH but not a
    // MONTH column with two leading digits.
    ym.intval.year_month.year = 9;
    ym.intval.year_month.month = 4;
    AutoPtr<SqlCData> source = Source(SQL_C_INTERVAL_YEAR_TO_MONTH, ym);
    EXPECT_EQ(Run(*source, TDW_SQL_INTERVAL_YEAR_TO_MONTH).converted, 12u);
    Outcome months = Run(*source, TDW_SQL_INTERVAL_MONTH);
    EXPECT_EQ(months.converted, 8u);
    EXPECT_EQ(months.state, "22015");  // 112 months need three digits

    // SECOND (2, 6) into DAY TO SECOND with leading precision 5 and 3 digits.
    SQL_INTERVAL_STRUCT seconds{};
    seconds.interval_type = SQL_IS_SECOND;
    // 93784 is 86400 + 2 * 3600 + 3 * 60 + 4, that is 1 day 02:03:04. The fraction 250000 is a
    // quarter of a second in six digits and has to be rescaled to 250 in three.
    seconds.intval.day_second.second = 93784;
    seconds.intval.day_second.fraction = 250000;
    source = Source(SQL_C_INTERVAL_SECOND, seconds);
    // The seconds have five digits, so the source's leading precision is raised to cover them.
    source->GetMetadata()->SetLengthOrIntervalPrecision(6);
    AutoPtr<SqlTypeMetadata> meta = SqlMeta(TDW_SQL_INTERVAL_DAY_TO_SECOND);
    meta->SetLengthOrIntervalPrecision(5);
    meta->SetPrecision(3);
    const Outcome out = Run(*source, *meta);
    EXPECT_EQ(out.state, "");
    const TDWDaySecondInterval value = As<TDWDaySecondInterval>(out);
    EXPECT_EQ(value.Day, 1u);
    EXPECT_EQ(value.Hour, 2u);
    EXPECT_EQ(value.Minute, 3u);
    EXPECT_EQ(value.Second, 4u);
    EXPECT_EQ(value.Fraction, 250u);  // in the column's three digits
}

// ---- SQL_C_BINARY.

TEST_F(CToSqlIntervalBinaryTest, BinaryCopies)
{
    struct Case {
        const char* name;
        TDWType target;
        uint32_t sqlLength;
        EncodingType encoding;
        int32_t sourceLength;
        std::string state;
        uint32_t first;
    };
    // A refused copy into a binary column is sized at the column's limit: 11 bytes into 10 give
    // 10. The refused copies into text columns are sized at the source's own 5 and 10 bytes,
    // because the limit there counts characters and not bytes.
    const Case cases[] = {
        {"varbinary 10 takes 10", TDW_SQL_VARBINARY, 10, ENC_INVALID, 10, "", 10},
        {"varbinary 10 refuses 11", TDW_SQL_VARBINARY, 10, ENC_INVALID, 11, "22001", 10},
        {"binary empty", TDW_SQL_BINARY, 10, ENC_INVALID, 0, "", 0},
        {"varchar empty no limit", TDW_SQL_VARCHAR, 0, ENC_INVALID, 0, "", 0},
        {"length 0 lifts the cap", TDW_SQL_LONGVARBINARY, 0, ENC_INVALID, 100, "", 100},
        {"varchar no limit", TDW_SQL_VARCHAR, 0, ENC_INVALID, 100, "", 100},
        // A text column's length counts the characters of the bytes, in the
        // column's encoding (the first 10 bytes are 5 UTF-16 code points):
        // ODBC's column size of a character column counts characters, not
        // code units or bytes.
        {"wchar 4 utf-16 takes 5", TDW_SQL_WCHAR, 4, ENC_UTF_16LE, 5, "", 5},
        {"wchar 4 utf-16 takes 4 characters", TDW_SQL_WCHAR, 4, ENC_UTF_16LE, 8, "", 8},
        {"wchar 4 utf-16 refuses 5 characters", TDW_SQL_WCHAR, 4, ENC_UTF_16LE, 10, "22001", 10},
        {"wchar 4 utf-32 takes 16", TDW_SQL_WVARCHAR, 4, ENC_UTF_32BE, 16, "", 16},
        {"varchar unset encoding", TDW_SQL_VARCHAR, 4, ENC_INVALID, 5, "22001", 5},
        {"char utf-8", TDW_SQL_CHAR, 4, ENC_UTF_8, 4, "", 4},
        // The column's bytes are counted wide and clamped, never wrapped.
        {"longvarbinary 4294967295", TDW_SQL_LONGVARBINARY, 4294967295u, ENC_INVALID, 100, "",
         100},
        {"wlongvarchar 2147483647", TDW_SQL_WLONGVARCHAR, 2147483647u, ENC_UTF_16LE, 100, "", 100},
        {"wlongvarchar utf-32 max", TDW_SQL_WLONGVARCHAR, 4294967295u, ENC_UTF_32LE, 100, "", 100},
    };
    // None of the first eleven bytes is zero, and the refused cases are no longer than that, so
    // the comparison with zero bytes would notice a partial copy.
    unsigned char bytes[100];
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoPtr<SqlCData> source = Source(SQL_C_BINARY, bytes, c.sourceLength);
        const Outcome out = Run(*source, c.target, c.sqlLength, c.encoding);
        EXPECT_EQ(out.state, c.state);
        // The first size, final length and converted length agree, refused copies included:
        // nothing is shrunk after the copy.
        EXPECT_EQ(out.first, c.first);
        EXPECT_EQ(out.length, c.first);
        EXPECT_EQ(out.converted, c.first);
        if (c.state.empty())
            EXPECT_EQ(out.bytes, std::string(reinterpret_cast<const char*>(bytes), c.first));
        else
            EXPECT_EQ(out.bytes, std::string(c.first, '\0'));  // nothing written
    }
}

TEST_F(CToSqlIntervalBinaryTest, BinaryIntoFixedSizeTypes)
{
    struct Case {
        TDWType target;
        // The binary form of a fixed-size type must have exactly this many bytes. It equals the
        // size of the record except for TIME, whose record is not compared byte for byte below.
        int32_t required;
    };
    const Case cases[] = {
        {TDW_SQL_BIT, 1},        {TDW_SQL_STINYINT, 1},   {TDW_SQL_UTINYINT, 1},
        {TDW_SQL_SSMALLINT, 2},  {TDW_SQL_USMALLINT, 2},  {TDW_SQL_SINTEGER, 4},
        {TDW_SQL_UINTEGER, 4},   {TDW_SQL_SBIGINT, 8},    {TDW_SQL_UBIGINT, 8},
        {TDW_SQL_REAL, 4},       {TDW_SQL_FLOAT, 8},      {TDW_SQL_DOUBLE, 8},
        {TDW_SQL_NUMERIC, 68},   {TDW_SQL_DECIMAL, 68},   {TDW_SQL_TYPE_DATE, 6},
        {TDW_SQL_TYPE_TIME, 10}, {TDW_SQL_TYPE_TIMESTAMP, 16},
        {TDW_SQL_INTERVAL_DAY, 8}, {TDW_SQL_INTERVAL_DAY_TO_HOUR, 12},
        {TDW_SQL_INTERVAL_DAY_TO_MINUTE, 16}, {TDW_SQL_INTERVAL_DAY_TO_SECOND, 24},
        {TDW_SQL_INTERVAL_HOUR, 8}, {TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 12},
        {TDW_SQL_INTERVAL_HOUR_TO_SECOND, 20}, {TDW_SQL_INTERVAL_MINUTE, 8},
        {TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 16}, {TDW_SQL_INTERVAL_MONTH, 8},
        {TDW_SQL_INTERVAL_SECOND, 12}, {TDW_SQL_INTERVAL_YEAR, 8},
        {TDW_SQL_INTERVAL_YEAR_TO_MONTH, 12}, {TDW_SQL_GUID, 20},
    };
    unsigned char bytes[80] = {};
    for (int i = 0; i < 80; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    // The count is 16 bits wide with its low byte at 60. The running pattern would leave 61 and 62
    // there, far above the fourteen words allowed, and the source of the right size would be
    // refused as well.
    bytes[60] = 3;  // an exact numeric's word count
    bytes[61] = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const uint32_t record = CToSqlFixedLength(c.target);
        // One byte too few and one too many must both fail. TIME is also tried with 12 bytes, the
        // size three 16-bit fields and a 32-bit fraction take once the fraction is aligned to
        // four.
        for (int32_t length : {c.required - 1, c.required + 1, c.required == 10 ? 12 : 0}) {
            // Zero stands for "no third length" and also arises as 1 - 1 for the one-byte types,
            // so an empty source is not tried for those.
            if (length == 0)
                continue;
            AutoPtr<SqlCData> source = Source(SQL_C_BINARY, bytes, length);
            const Outcome out = Run(*source, c.target);
            EXPECT_EQ(out.state, "22003") << length;
            EXPECT_EQ(out.converted, record);
            EXPECT_EQ(out.bytes, std::string(record, '\0')) << "written";
        }
        AutoPtr<SqlCData> source = Source(SQL_C_BINARY, bytes, c.required);
        const Outcome out = Run(*source, c.target);
        EXPECT_EQ(out.state, "");
        EXPECT_EQ(out.converted, record);
        EXPECT_EQ(out.first, record);
        // TIME moves its fraction while copying, so its fields are compared one by one in the next
        // test instead.
        if (c.target != TDW_SQL_TYPE_TIME) {
            EXPECT_EQ(out.bytes, std::string(reinterpret_cast<const char*>(bytes), record));
        }
    }
}

TEST_F(CToSqlIntervalBinaryTest, BinaryValuesAsStored)
{
    // A negative number with four differing bytes shows that the bytes are taken in native order
    // and with the sign intact.
    const int32_t answer = -123456789;
    Outcome out = Run(*Source(SQL_C_BINARY, answer), TDW_SQL_SINTEGER);
    EXPECT_EQ(As<int32_t>(out), answer);

    const unsigned char seven = 7;
    // The byte 7 arrives as 7: binary data for BIT is copied and neither reduced to 1 nor refused.
    EXPECT_EQ(Run(*Source(SQL_C_BINARY, seven), TDW_SQL_BIT).bytes, std::string(1, '\7'));

    // TIME: ten bytes, the fraction straight after the second.
    unsigned char time[10];
    const uint16_t hms[3] = {13, 14, 15};
    const uint32_t fraction = 123456789;
    // The fraction starts at offset 6, which is not a multiple of four, so it is written with
    // memcpy instead of through a uint32_t pointer.
    std::memcpy(time, hms, 6);
    std::memcpy(time + 6, &fraction, 4);
    out = Run(*Source(SQL_C_BINARY, time, 10), TDW_SQL_TYPE_TIME);
    const TDWTime value = As<TDWTime>(out);
    EXPECT_EQ(value.Hour, 13);
    EXPECT_EQ(value.Minute, 14);
    EXPECT_EQ(value.Second, 15);
    EXPECT_EQ(value.Fraction, fraction);

    // An exact numeric passes unchecked but for a word count past its
    // fourteen words, which would make every later read of the magnitude run
    // past the record.
    unsigned char exact[68] = {};
    // The magnitude starts at byte 4, and fourteen words of four bytes end at byte 60, where the
    // count is stored. A count of 15 would therefore reach beyond the magnitude.
    exact[4] = 42;  // magnitude
    exact[60] = 1;  // words
    exact[64] = static_cast<unsigned char>(-1);
    exact[65] = 1;  // invalid flag: passes
    out = Run(*Source(SQL_C_BINARY, exact, 68), TDW_SQL_NUMERIC);
    EXPECT_EQ(out.state, "");
    EXPECT_EQ(out.bytes, std::string(reinterpret_cast<const char*>(exact), 68));
    // Fourteen is the highest count accepted and fifteen the first refused. The remaining bytes
    // stay as they were, so the count alone decides.
    exact[60] = 14;
    EXPECT_EQ(Run(*Source(SQL_C_BINARY, exact, 68), TDW_SQL_DECIMAL).state, "");
    exact[60] = 15;
    out = Run(*Source(SQL_C_BINARY, exact, 68), TDW_SQL_NUMERIC);
    EXPECT_EQ(out.state, "22003");
    // The count is checked before anything is copied, so a refused source leaves the whole record
    // untouched.
    EXPECT_EQ(out.bytes, std::string(68, '\0'));
}

}  // namespace
