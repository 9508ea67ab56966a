// The SQL-to-SQL builder table as the factory holds it: which cells are filled,
// the class each builder makes, the character pair's choice by encodings, the
// flags copied when (and only when) a converter is built, and refusals.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "RecordingWarningListener.h"
#include "SqlToSqlKit.h"
#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/Conversions/SqlToSqlDateTimeConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlIntervalOtherConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlNumberTextConverters.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace {

using namespace sqltosql_test;

// A flags source whose answers a test changes; it can also refuse to answer.
struct SwitchFlags : IConversionFlagsSource {
    bool keepLeadingZero = false, truncateZero = false, padding = false, keepTimestamp = false,
         keepTime = false, refuse = false;
    bool Answer(bool in_value)
    {
        if (refuse)
            throw std::runtime_error("flags refused");
        return in_value;
    }
    bool ShouldNumericToStringKeepLeadingZero() override { return Answer(keepLeadingZero); }
    bool ShouldNumericToStringTruncateZero() override { return Answer(truncateZero); }
    bool IsPaddingIntervalLeadingField() override { return Answer(padding); }
    bool IsKeepTimestampZeroFraction() override { return Answer(keepTimestamp); }
    bool IsKeepTimeZeroFraction() override { return Answer(keepTime); }
};

// The class name without the namespace, an enumerator argument as its number.
std::string ClassName(const ISqlToSqlConverter& in_converter)
{
    int status = 0;
    char* raw = abi::__cxa_demangle(typeid(in_converter).name(), nullptr, nullptr, &status);
    std::string name = raw ? raw : typeid(in_converter).name();
    std::free(raw);
    for (const std::string cut : {"Talvik::Support::", "(TDWType)"}) {
        for (size_t at = name.find(cut); at != std::string::npos; at = name.find(cut))
            name.erase(at, cut.size());
    }
    return name;
}

class SqlToSqlTableTest : public SqlToSqlFixture {
protected:
    SqlConverterFactory m_factory;
    SwitchFlags m_flags;
    tdw_test::RecordingWarningListener m_listener;

    void SetUp() override { m_factory.AssociateConversionFlagsSource(m_flags); }

    AutoPtr<ISqlToSqlConverter> Create(Value& in_source, Value& in_target)
    {
        return m_factory.CreateNewSqlToSqlConverter(*in_source.data, *in_target.data, &m_listener);
    }
    std::string Made(TDWType in_source, TDWType in_target, EncodingType in_sourceEncoding = ENC_INVALID,
                     EncodingType in_targetEncoding = ENC_INVALID)
    {
        Value source = Make(in_source, -1, -1, in_sourceEncoding);
        Value target = Make(in_target, -1, -1, in_targetEncoding);
        AutoPtr<ISqlToSqlConverter> converter = Create(source, target);
        return converter ? ClassName(*converter) : "<none>";
    }
};

bool IsDayTime(int in_type)
{
    return (in_type >= TDW_SQL_INTERVAL_DAY && in_type <= TDW_SQL_INTERVAL_MINUTE_TO_SECOND) ||
           in_type == TDW_SQL_INTERVAL_SECOND;
}

TEST_F(SqlToSqlTableTest, CellsFilledPerSourceRow)
{
    int total = 0;
    for (int s = 0; s < SqlConverterFactory::TABLE_DIMENSION; ++s) {
        int filled = 0;
        for (int t = 0; t < SqlConverterFactory::TABLE_DIMENSION; ++t) {
            if (!m_factory.HasSqlToSqlBuilder(static_cast<TDWType>(s), static_cast<TDWType>(t)))
                continue;
            ++filled;
            EXPECT_GE(t, TDW_SQL_CHAR) << s << " into the C type " << t;
            EXPECT_LT(t, TDW_SQL_NOTYPE) << s << " into " << t;
        }
        int expected = 0;
        if (s >= TDW_SQL_CHAR && s <= TDW_SQL_WLONGVARCHAR)
            expected = 40;
        else if (s == TDW_SQL_BIT)
            expected = 36;
        else if (s >= TDW_SQL_BINARY && s <= TDW_SQL_LONGVARBINARY)
            expected = 9;
        else if (s >= TDW_SQL_NUMERIC && s <= TDW_SQL_DOUBLE)
            expected = 36;
        else if (s == TDW_SQL_TYPE_DATE || s == TDW_SQL_TYPE_TIME)
            expected = 11;
        else if (s == TDW_SQL_TYPE_TIMESTAMP)
            expected = 12;
        else if (IsDayTime(s))
            expected = 29;
        else if (s >= TDW_SQL_INTERVAL_DAY && s <= TDW_SQL_INTERVAL_YEAR_TO_MONTH)
            expected = 22;
        else if (s == TDW_SQL_GUID)
            expected = 7;
        EXPECT_EQ(expected, filled) << "source " << s;
        total += filled;
    }
    EXPECT_EQ(1168, total);
}

// The integer matrix, row by row: I(dent), p(lain), m(in), M(ax), R(ange).
TEST_F(SqlToSqlTableTest, IntegerPairsByRangeOfTheTarget)
{
    const char* names[] = {"signed char", "unsigned char", "short", "unsigned short",
                           "int", "unsigned int", "long long", "unsigned long long"};
    const char* matrix[] = {"Impmpmpm", "MIpppppp", "RRImpmpm", "MMMIpppp",
                            "RRRRImpm", "MMMMMIpp", "RRRRRRIm", "MMMMMMMI"};
    for (int s = 0; s < 8; ++s) {
        for (int t = 0; t < 8; ++t) {
            const std::string pair = std::string(names[s]) + ", " + names[t] + ">";
            std::string expected;
            switch (matrix[s][t]) {
            case 'I': expected = std::string("IdentFixedLenCvt<") + names[s] + ">"; break;
            case 'p': expected = "NumToNumCvt<" + pair; break;
            case 'm': expected = "NumToNumMinCvt<" + pair; break;
            case 'M': expected = "NumToNumMaxCvt<" + pair; break;
            default: expected = "NumToNumRangeCvt<" + pair; break;
            }
            EXPECT_EQ(expected, Made(static_cast<TDWType>(TDW_SQL_STINYINT + s),
                                     static_cast<TDWType>(TDW_SQL_STINYINT + t)));
        }
    }
}

TEST_F(SqlToSqlTableTest, BuildersMakeTheClassOfTheirCell)
{
    struct Case {
        TDWType source, target;
        const char* made;
    };
    const Case cases[] = {
        // Text sources.
        {TDW_SQL_VARCHAR, TDW_SQL_BIT, "CharToBitCvt<char*>"},
        {TDW_SQL_WCHAR, TDW_SQL_LONGVARBINARY, "VarLenToBinCvt<wchar_t*>"},
        {TDW_SQL_CHAR, TDW_SQL_DECIMAL, "CharToExactNumCvt<char*>"},
        {TDW_SQL_WVARCHAR, TDW_SQL_USMALLINT, "WCharToNumCvt<unsigned short>"},
        {TDW_SQL_CHAR, TDW_SQL_UBIGINT, "CharToNumCvt<unsigned long long>"},
        {TDW_SQL_WCHAR, TDW_SQL_REAL, "WCharToApproxNumCvt<float>"},
        {TDW_SQL_VARCHAR, TDW_SQL_DOUBLE, "CharToApproxNumCvt<double>"},
        {TDW_SQL_CHAR, TDW_SQL_TYPE_DATE, "CharToDateCvt<char*>"},
        {TDW_SQL_WLONGVARCHAR, TDW_SQL_TYPE_TIME, "CharToTimeCvt<wchar_t*>"},
        {TDW_SQL_WCHAR, TDW_SQL_TYPE_TIMESTAMP, "CharToTimestampCvt<wchar_t*>"},
        {TDW_SQL_CHAR, TDW_SQL_INTERVAL_DAY_TO_SECOND, "CharToIntervalCvt<char*, 68>"},
        {TDW_SQL_WLONGVARCHAR, TDW_SQL_INTERVAL_YEAR_TO_MONTH, "CharToIntervalCvt<wchar_t*, 77>"},
        {TDW_SQL_LONGVARCHAR, TDW_SQL_GUID, "CharToGuidCvt<char*>"},
        // BIT and binary sources.
        {TDW_SQL_BIT, TDW_SQL_CHAR, "BitCvt<char*>"},
        {TDW_SQL_BIT, TDW_SQL_WVARCHAR, "BitCvt<wchar_t*>"},
        {TDW_SQL_BIT, TDW_SQL_BIT, "IdentFixedLenCvt<unsigned char>"},
        {TDW_SQL_BIT, TDW_SQL_BINARY, "BitCvt<unsigned char*>"},
        {TDW_SQL_BIT, TDW_SQL_NUMERIC, "BitCvt<TDWExactNumericType>"},
        {TDW_SQL_BIT, TDW_SQL_SBIGINT, "BitCvt<long long>"},
        {TDW_SQL_BIT, TDW_SQL_FLOAT, "BitCvt<double>"},
        {TDW_SQL_BIT, TDW_SQL_INTERVAL_MONTH, "NumToSingleFieldIntervalCvt<unsigned char, 74>"},
        {TDW_SQL_BIT, TDW_SQL_INTERVAL_SECOND, "NumToSecondIntervalCvt<unsigned char>"},
        {TDW_SQL_BIT, TDW_SQL_INTERVAL_DAY_TO_HOUR, "NumToIntervalCvt"},
        {TDW_SQL_BINARY, TDW_SQL_CHAR, "BinaryCvt<char*>"},
        {TDW_SQL_VARBINARY, TDW_SQL_WCHAR, "BinaryCvt<wchar_t*>"},
        {TDW_SQL_LONGVARBINARY, TDW_SQL_BINARY, "IdentVarLenCvt"},
        // Exact and integer sources.
        {TDW_SQL_NUMERIC, TDW_SQL_CHAR, "ZORQExactNumToCharCvt"},
        {TDW_SQL_DECIMAL, TDW_SQL_WVARCHAR, "ZORQExactNumToWCharCvt"},
        {TDW_SQL_NUMERIC, TDW_SQL_BIT, "NumToBitCvt<TDWExactNumericType>"},
        {TDW_SQL_DECIMAL, TDW_SQL_BINARY, "FixedToBinaryCvt<TDWExactNumericType>"},
        {TDW_SQL_NUMERIC, TDW_SQL_DECIMAL, "ZORQExactNumToZORQExactNumCvt"},
        {TDW_SQL_NUMERIC, TDW_SQL_SSMALLINT, "ZORQExactNumToNumCvt<short>"},
        {TDW_SQL_DECIMAL, TDW_SQL_REAL, "ZORQExactNumToNumCvt<float>"},
        {TDW_SQL_NUMERIC, TDW_SQL_DOUBLE, "ZORQExactNumToNumCvt<double>"},
        {TDW_SQL_NUMERIC, TDW_SQL_INTERVAL_DAY, "NumToSingleFieldIntervalCvt<TDWExactNumericType, 65>"},
        {TDW_SQL_NUMERIC, TDW_SQL_INTERVAL_SECOND, "NumToSecondIntervalCvt<TDWExactNumericType>"},
        {TDW_SQL_NUMERIC, TDW_SQL_INTERVAL_MINUTE_TO_SECOND, "NumToIntervalCvt"},
        {TDW_SQL_STINYINT, TDW_SQL_CHAR, "NumToCharCvt<signed char>"},
        {TDW_SQL_UINTEGER, TDW_SQL_VARCHAR, "UNumToCharCvt<unsigned int>"},
        {TDW_SQL_SBIGINT, TDW_SQL_WCHAR, "NumToWCharCvt<long long>"},
        {TDW_SQL_UTINYINT, TDW_SQL_WLONGVARCHAR, "UNumToWCharCvt<unsigned char>"},
        {TDW_SQL_SSMALLINT, TDW_SQL_BIT, "NumToBitCvt<short>"},
        {TDW_SQL_UBIGINT, TDW_SQL_VARBINARY, "FixedToBinaryCvt<unsigned long long>"},
        {TDW_SQL_SINTEGER, TDW_SQL_NUMERIC, "NumToZORQExactNumCvt<int>"},
        {TDW_SQL_UINTEGER, TDW_SQL_REAL, "NumToNumCvt<unsigned int, float>"},
        {TDW_SQL_SBIGINT, TDW_SQL_FLOAT, "NumToNumCvt<long long, double>"},
        {TDW_SQL_USMALLINT, TDW_SQL_INTERVAL_MINUTE, "NumToSingleFieldIntervalCvt<unsigned short, 72>"},
        {TDW_SQL_SINTEGER, TDW_SQL_INTERVAL_SECOND, "NumToSecondIntervalCvt<int>"},
        {TDW_SQL_SINTEGER, TDW_SQL_INTERVAL_YEAR_TO_MONTH, "NumToIntervalCvt"},
        // Approximate sources.
        {TDW_SQL_REAL, TDW_SQL_CHAR, "ApproxNumToCharCvt<float>"},
        {TDW_SQL_DOUBLE, TDW_SQL_WCHAR, "ApproxNumToWCharCvt<double>"},
        {TDW_SQL_FLOAT, TDW_SQL_BIT, "ApproxNumToBitCvt<double>"},
        {TDW_SQL_REAL, TDW_SQL_BINARY, "FixedToBinaryCvt<float>"},
        {TDW_SQL_DOUBLE, TDW_SQL_DECIMAL, "NumToZORQExactNumCvt<double>"},
        {TDW_SQL_REAL, TDW_SQL_UINTEGER, "ApproxNumToNumCvt<float, unsigned int>"},
        {TDW_SQL_DOUBLE, TDW_SQL_STINYINT, "ApproxNumToNumCvt<double, signed char>"},
        {TDW_SQL_FLOAT, TDW_SQL_DOUBLE, "IdentFixedLenCvt<double>"},
        {TDW_SQL_DOUBLE, TDW_SQL_FLOAT, "IdentFixedLenCvt<double>"},
        {TDW_SQL_FLOAT, TDW_SQL_REAL, "DoubleToSingleCvt"},
        {TDW_SQL_DOUBLE, TDW_SQL_REAL, "DoubleToSingleCvt"},
        {TDW_SQL_REAL, TDW_SQL_REAL, "IdentFixedLenCvt<float>"},
        {TDW_SQL_REAL, TDW_SQL_FLOAT, "NumToNumCvt<float, double>"},
        {TDW_SQL_REAL, TDW_SQL_DOUBLE, "NumToNumCvt<float, double>"},
        {TDW_SQL_REAL, TDW_SQL_INTERVAL_SECOND, "ApproxNumToSingleFieldIntervalCvt<float, 75>"},
        {TDW_SQL_DOUBLE, TDW_SQL_INTERVAL_SECOND, "ApproxNumToSingleFieldIntervalCvt<double, 75>"},
        {TDW_SQL_FLOAT, TDW_SQL_INTERVAL_YEAR, "ApproxNumToSingleFieldIntervalCvt<double, 76>"},
        {TDW_SQL_REAL, TDW_SQL_INTERVAL_DAY_TO_SECOND, "NumToIntervalCvt"},
        // Dates and times.
        {TDW_SQL_TYPE_DATE, TDW_SQL_CHAR, "DateCvt<char*>"},
        {TDW_SQL_TYPE_DATE, TDW_SQL_VARBINARY, "FixedToBinaryCvt<TDWDate>"},
        {TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_DATE, "IdentFixedLenCvt<TDWDate>"},
        {TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIMESTAMP, "DateCvt<TDWTimestamp>"},
        {TDW_SQL_TYPE_TIME, TDW_SQL_WVARCHAR, "TimeCvt<wchar_t*>"},
        {TDW_SQL_TYPE_TIME, TDW_SQL_BINARY, "FixedToBinaryCvt<TDWTime>"},
        {TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_TIME, "TimeCvt<TDWTime>"},
        {TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_TIMESTAMP, "TimeCvt<TDWTimestamp>"},
        {TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_LONGVARCHAR, "TimestampCvt<char*>"},
        {TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_LONGVARBINARY, "FixedToBinaryCvt<TDWTimestamp>"},
        {TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_DATE, "TimestampCvt<TDWDate>"},
        {TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIME, "TimestampCvt<TDWTime>"},
        {TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP, "TimestampCvt<TDWTimestamp>"},
        // Intervals.
        {TDW_SQL_INTERVAL_DAY, TDW_SQL_CHAR, "STSIntervalSingleFieldCvt<char*>"},
        {TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_SQL_WVARCHAR, "STSIntervalDayHourCvt<wchar_t*>"},
        {TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDW_SQL_NUMERIC, "STSIntervalDayMinuteCvt<TDWExactNumericType>"},
        {TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_SQL_UBIGINT, "STSIntervalDaySecondCvt<unsigned long long>"},
        {TDW_SQL_INTERVAL_HOUR, TDW_SQL_BINARY, "FixedToBinaryCvt<TDWSingleFieldInterval>"},
        {TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_DAY, "STSIntervalHourMinuteToIntervalCvt<65>"},
        {TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDW_SQL_INTERVAL_SECOND, "STSIntervalHourSecondToIntervalCvt<75>"},
        {TDW_SQL_INTERVAL_MINUTE, TDW_SQL_INTERVAL_MINUTE, "STSIntervalMinuteToIntervalCvt<72>"},
        {TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_SINTEGER, "STSIntervalMinuteSecondCvt<int>"},
        {TDW_SQL_INTERVAL_SECOND, TDW_SQL_VARCHAR, "STSIntervalSecondCvt<char*>"},
        {TDW_SQL_INTERVAL_SECOND, TDW_SQL_INTERVAL_DAY_TO_SECOND, "STSIntervalSecondToIntervalCvt<68>"},
        {TDW_SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH, "STSIntervalMonthToIntervalCvt<77>"},
        {TDW_SQL_INTERVAL_YEAR, TDW_SQL_SSMALLINT, "STSIntervalSingleFieldCvt<short>"},
        {TDW_SQL_INTERVAL_YEAR, TDW_SQL_INTERVAL_MONTH, "STSIntervalYearToIntervalCvt<74>"},
        {TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_SQL_WCHAR, "STSIntervalYearMonthCvt<wchar_t*>"},
        {TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_SQL_LONGVARBINARY, "FixedToBinaryCvt<TDWYearMonthInterval>"},
        {TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_MONTH, "STSIntervalYearMonthToIntervalCvt<74>"},
        // GUID.
        {TDW_SQL_GUID, TDW_SQL_CHAR, "GuidToCharCvt<char*>"},
        {TDW_SQL_GUID, TDW_SQL_WVARCHAR, "GuidToCharCvt<wchar_t*>"},
        {TDW_SQL_GUID, TDW_SQL_GUID, "IdentFixedLenCvt<TDWGuid>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.made, Made(c.source, c.target)) << c.source << " into " << c.target;
}

TEST_F(SqlToSqlTableTest, CharacterPairsChooseByEncoding)
{
    // The metadata factory gives narrow types UTF-8 and wide types UTF-16LE.
    EXPECT_EQ("CharToCharCvt<unsigned char*>", Made(TDW_SQL_CHAR, TDW_SQL_WVARCHAR));
    EXPECT_EQ("WCharToWCharCvt<wchar_t*>", Made(TDW_SQL_WCHAR, TDW_SQL_LONGVARCHAR));
    EXPECT_EQ("IdentVarLenCvt", Made(TDW_SQL_CHAR, TDW_SQL_LONGVARCHAR));
    EXPECT_EQ("IdentVarLenCvt", Made(TDW_SQL_WLONGVARCHAR, TDW_SQL_WCHAR));
    EXPECT_EQ("IdentVarLenCvt", Made(TDW_SQL_VARCHAR, TDW_SQL_WCHAR, ENC_UTF_16LE));
    EXPECT_EQ("WCharToWCharCvt<wchar_t*>",
              Made(TDW_SQL_WCHAR, TDW_SQL_WCHAR, ENC_UTF_32LE, ENC_UTF_16LE));
    EXPECT_EQ("CharToCharCvt<unsigned char*>",
              Made(TDW_SQL_VARCHAR, TDW_SQL_CHAR, ENC_UTF_8, ENC_LATIN1));

    // The transcoding one moves the value.
    Value source = Make(TDW_SQL_VARCHAR);
    Value target = Make(TDW_SQL_WVARCHAR);
    source.SetBytes("caf\xC3\xA9");
    AutoPtr<ISqlToSqlConverter> converter = Create(source, target);
    EXPECT_EQ(OK, Run(*converter, source, target));
    EXPECT_EQ(std::string("c\0a\0f\0\xE9\0", 8), target.Bytes());
}

TEST_F(SqlToSqlTableTest, UnsupportedPairsAreRefusedWithBothNames)
{
    struct Case {
        TDWType source, target;
        const char *sourceName, *targetName;
    };
    const Case cases[] = {
        {TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIME, "SQL_TYPE_DATE", "SQL_TYPE_TIME"},
        {TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_DATE, "SQL_TYPE_TIME", "SQL_TYPE_DATE"},
        {TDW_SQL_GUID, TDW_SQL_BINARY, "SQL_GUID", "SQL_BINARY"},
        {TDW_SQL_GUID, TDW_SQL_BIT, "SQL_GUID", "SQL_BIT"},
        {TDW_SQL_VARBINARY, TDW_SQL_SINTEGER, "SQL_VARBINARY", "SQL_INTEGER"},
        {TDW_SQL_BINARY, TDW_SQL_TYPE_DATE, "SQL_BINARY", "SQL_TYPE_DATE"},
        {TDW_SQL_INTERVAL_DAY, TDW_SQL_BIT, "SQL_INTERVAL_DAY", "SQL_BIT"},
        {TDW_SQL_INTERVAL_SECOND, TDW_SQL_DOUBLE, "SQL_INTERVAL_SECOND", "SQL_DOUBLE"},
        {TDW_SQL_INTERVAL_YEAR, TDW_SQL_TYPE_TIMESTAMP, "SQL_INTERVAL_YEAR", "SQL_TYPE_TIMESTAMP"},
        {TDW_SQL_INTERVAL_MONTH, TDW_SQL_GUID, "SQL_INTERVAL_MONTH", "SQL_GUID"},
        {TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_MONTH, "SQL_INTERVAL_DAY", "SQL_INTERVAL_MONTH"},
        {TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_HOUR_TO_SECOND,
         "SQL_INTERVAL_YEAR_TO_MONTH", "SQL_INTERVAL_HOUR_TO_SECOND"},
        {TDW_SQL_TYPE_DATE, TDW_SQL_SINTEGER, "SQL_TYPE_DATE", "SQL_INTEGER"},
        {TDW_SQL_SINTEGER, TDW_SQL_TYPE_DATE, "SQL_INTEGER", "SQL_TYPE_DATE"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(m_factory.HasSqlToSqlBuilder(c.source, c.target));
        Value source = Make(c.source);
        Value target = Make(c.target);
        tdw_test::ExpectThrows<InvalidTypeConversionException>(
            [&] { Create(source, target); }, "DataConvAlgorithmNotSupported",
            {c.sourceName, c.targetName});
    }
}

// The two flag settings of each class built by hand must give different
// text, so that the factory's converters show which flag they carry.
TEST_F(SqlToSqlTableTest, TextBuildersCopyTheirFlagsWhenBuilt)
{
    Value time = Make(TDW_SQL_TYPE_TIME, 3);
    time.As<TDWTime>() = TDWTime(10, 20, 30, 0);
    Value stamp = Make(TDW_SQL_TYPE_TIMESTAMP, 3);
    stamp.As<TDWTimestamp>() = TDWTimestamp(2024, 2, 29, 10, 20, 30, 0);
    Value day = Make(TDW_SQL_INTERVAL_DAY);
    day.meta->SetLengthOrIntervalPrecision(4);
    day.As<TDWSingleFieldInterval>() = TDWSingleFieldInterval(7, false);
    Value exact = Make(TDW_SQL_NUMERIC, 10, 3);
    exact.As<TDWExactNumericType>() = TDWExactNumericType("0.500", false);
    // Truncate-zero only changes the text of a zero.
    Value zero = Make(TDW_SQL_NUMERIC, 10, 3);
    zero.As<TDWExactNumericType>() = TDWExactNumericType("0.000", false);
    Value text = Make(TDW_SQL_VARCHAR);
    Value wide = Make(TDW_SQL_WVARCHAR);

    auto textOf = [&](ISqlToSqlConverter& in_converter, Value& in_source, Value& in_target) {
        delete in_converter.Convert(*in_source.data, *in_target.data);
        return in_target.Bytes();
    };
    struct Case {
        Value* source;
        Value* target;
        bool* flag;
        std::unique_ptr<ISqlToSqlConverter> off, on;
    };
    std::vector<Case> cases;
    cases.push_back({&time, &text, &m_flags.keepTime, std::make_unique<TimeCvt<char*>>(false),
                     std::make_unique<TimeCvt<char*>>(true)});
    cases.push_back({&time, &wide, &m_flags.keepTime, std::make_unique<TimeCvt<wchar_t*>>(false),
                     std::make_unique<TimeCvt<wchar_t*>>(true)});
    cases.push_back({&stamp, &text, &m_flags.keepTimestamp,
                     std::make_unique<TimestampCvt<char*>>(false),
                     std::make_unique<TimestampCvt<char*>>(true)});
    cases.push_back({&stamp, &wide, &m_flags.keepTimestamp,
                     std::make_unique<TimestampCvt<wchar_t*>>(false),
                     std::make_unique<TimestampCvt<wchar_t*>>(true)});
    cases.push_back({&day, &text, &m_flags.padding,
                     std::make_unique<STSIntervalSingleFieldCvt<char*>>(false),
                     std::make_unique<STSIntervalSingleFieldCvt<char*>>(true)});
    cases.push_back({&day, &wide, &m_flags.padding,
                     std::make_unique<STSIntervalSingleFieldCvt<wchar_t*>>(false),
                     std::make_unique<STSIntervalSingleFieldCvt<wchar_t*>>(true)});
    cases.push_back({&exact, &text, &m_flags.keepLeadingZero,
                     std::make_unique<ZORQExactNumToCharCvt>(false, false),
                     std::make_unique<ZORQExactNumToCharCvt>(true, false)});
    cases.push_back({&zero, &wide, &m_flags.truncateZero,
                     std::make_unique<ZORQExactNumToWCharCvt>(false, false),
                     std::make_unique<ZORQExactNumToWCharCvt>(false, true)});
    for (Case& c : cases) {
        const std::string off = textOf(*c.off, *c.source, *c.target);
        const std::string on = textOf(*c.on, *c.source, *c.target);
        ASSERT_NE(off, on) << ClassName(*c.off);
        *c.flag = false;
        AutoPtr<ISqlToSqlConverter> before = Create(*c.source, *c.target);
        *c.flag = true;
        AutoPtr<ISqlToSqlConverter> after = Create(*c.source, *c.target);
        *c.flag = false;
        // Read when built, never again.
        EXPECT_EQ(off, textOf(*before, *c.source, *c.target)) << ClassName(*c.off);
        EXPECT_EQ(on, textOf(*after, *c.source, *c.target)) << ClassName(*c.off);
    }

    // A builder whose flags source throws passes the exception on and keeps
    // nothing; builders of other targets do not ask.
    m_flags.refuse = true;
    for (Value* source : {&time, &stamp, &day, &exact})
        EXPECT_THROW(Create(*source, text), std::runtime_error);
    Value timestamp = Make(TDW_SQL_TYPE_TIMESTAMP);
    Value integer = Make(TDW_SQL_SINTEGER);
    EXPECT_TRUE(Create(time, timestamp));
    EXPECT_TRUE(Create(day, integer));
    EXPECT_TRUE(Create(exact, integer));
    Value date = Make(TDW_SQL_TYPE_DATE);
    EXPECT_TRUE(Create(date, text));
}

// The pair the driver's output parameters need: a value of a procedure's
// result row into the parameter's own type.
TEST_F(SqlToSqlTableTest, ConvertersFromTheFactoryConvert)
{
    Value source = Make(TDW_SQL_SINTEGER);
    Value target = Make(TDW_SQL_SINTEGER);
    source.As<int>() = -123456;
    AutoPtr<ISqlToSqlConverter> same = Create(source, target);
    EXPECT_EQ(OK, Run(*same, source, target));
    EXPECT_EQ(-123456, target.As<int>());

    Value small = Make(TDW_SQL_SSMALLINT);
    AutoPtr<ISqlToSqlConverter> narrower = Create(source, small);
    EXPECT_EQ(BELOW, Run(*narrower, source, small));

    Value text = Make(TDW_SQL_VARCHAR);
    text.SetBytes(" 42 ");
    AutoPtr<ISqlToSqlConverter> parse = Create(text, target);
    EXPECT_EQ(OK, Run(*parse, text, target));
    EXPECT_EQ(42, target.As<int>());
}

}  // namespace
