// Numbers into character and wide-character values: the texts, their
// lengths in bytes of the target's encoding, the exact-numeric flags, and
// what a target with little room gets.
#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <functional>
#include <limits>

#include "SqlToSqlKit.h"
#include "TypedDataWrapper/Conversions/SqlToSqlNumberTextConverters.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace sqltosql_test {
namespace {

// Checks how numbers are written as text by running rows through one shared checker, which
// compares the result, the raw bytes of the target and the converted length. A row chooses a
// narrow or wide target by its encoding, and either an owned target or one capped at a number of
// bytes. Integers, exact numbers and floating-point numbers have separate tests, since they differ
// in what happens when room is short. A last test feeds the same converters from an application
// buffer, where the text also gets a terminator.
const uint32_t LEFT = 12345;  // the converted length the runner set before
const uint32_t ROOMY = ~0u;   // an owned target, which grants all it is asked
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// The expected text is written once in ASCII and serves both target kinds; room and length are in
// bytes, not characters.
struct TextCase {
    const char* name;
    std::function<ISqlToSqlConverter*()> make;
    TDWType source;
    std::function<void(Value&)> set;
    EncodingType encoding;  // ENC_INVALID: a narrow CHAR target
    uint32_t room;          // ROOMY, or what a capped target grants
    std::string result;
    std::string text;  // ASCII; widened for a wide target ("" not checked on 22003)
    // The rule differs by converter. Exact numbers leave the earlier value. A narrow
    // floating-point text reports its full length, 7 for 123.456 cut to 3, while the wide cut
    // reports the 6 bytes kept. A refused integer reports the room when narrow, 3 for 12345, and
    // the 10 bytes needed when wide.
    uint32_t convertedLength;
};

// Suits converters created without arguments; the rows that pass flags write out their own
// lambdas.
#define CVT(...) [] { return static_cast<ISqlToSqlConverter*>(new __VA_ARGS__); }

class SqlToSqlNumberTextTest : public SqlToSqlFixture {
protected:
    void Check(const TextCase& c)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ISqlToSqlConverter> cvt(c.make());
        Value source = Make(c.source, 38, 3);
        c.set(source);
        const TDWType targetType = c.encoding == ENC_INVALID ? TDW_SQL_VARCHAR : TDW_SQL_WVARCHAR;
        // The capped target grants no more than the row's room, which is what forces a cut or a
        // refusal.
        Value target = c.room == ROOMY ? Make(targetType, -1, -1, c.encoding)
                                       : Capped(targetType, c.room, c.encoding);
        EXPECT_EQ(c.result, Run(*cvt, source, target));
        // A result text that starts with 5 skips the byte comparison; an empty one is still
        // compared.
        if (c.result.empty() || c.result[0] != '5') {
            // Whole byte strings are compared, so a stray terminator or a wrong unit width fails
            // here: -5 must be exactly 4 bytes in UTF-16 and 8 in UTF-32.
            EXPECT_EQ(c.encoding == ENC_INVALID ? c.text : Widen(c.text, c.encoding),
                      target.Bytes());
        }
        EXPECT_EQ(c.convertedLength, target.data->GetConvertedLength());
        // The cast below is valid only for a target made by Capped, so this condition must match
        // the choice made above.
        if (c.room != ROOMY) {
            EXPECT_FALSE(static_cast<CappedSqlData&>(*target.data).Overran());
        }
    }
};

TEST_F(SqlToSqlNumberTextTest, IntegersAreWrittenWholeOrRefused)
{
    // An integer is never shortened, because 123 would be a different number from 12345. In UTF-16
    // those five digits need 10 bytes, so a room of 9 is refused although four characters would
    // fit.
    const TextCase cases[] = {
        {"integer min", CVT(NumToCharCvt<int>), TDW_SQL_SINTEGER,
         Set<int>(std::numeric_limits<int>::min()), ENC_INVALID, ROOMY, OK, "-2147483648", 11},
        {"ubigint max", CVT(UNumToCharCvt<unsigned long long>), TDW_SQL_UBIGINT,
         Set<unsigned long long>(~0ULL), ENC_INVALID, ROOMY, OK, "18446744073709551615", 20},
        {"bigint min", CVT(NumToCharCvt<long long>), TDW_SQL_SBIGINT,
         Set<long long>(std::numeric_limits<long long>::min()), ENC_INVALID, ROOMY, OK,
         "-9223372036854775808", 20},
        {"tinyint zero", CVT(NumToCharCvt<signed char>), TDW_SQL_STINYINT, Set<signed char>(0),
         ENC_INVALID, ROOMY, OK, "0", 1},
        {"utinyint 255", CVT(UNumToCharCvt<unsigned char>), TDW_SQL_UTINYINT,
         Set<unsigned char>(255), ENC_INVALID, ROOMY, OK, "255", 3},
        {"smallint -5 in UTF-16", CVT(NumToWCharCvt<short>), TDW_SQL_SSMALLINT, Set<short>(-5),
         ENC_UTF_16LE, ROOMY, OK, "-5", 4},
        {"smallint -5 in UTF-32", CVT(NumToWCharCvt<short>), TDW_SQL_SSMALLINT, Set<short>(-5),
         ENC_UTF_32LE, ROOMY, OK, "-5", 8},
        {"uinteger max in UTF-16", CVT(UNumToWCharCvt<unsigned int>), TDW_SQL_UINTEGER,
         Set<unsigned int>(4294967295u), ENC_UTF_16LE, ROOMY, OK, "4294967295", 20},
        {"12345 into 3 bytes", CVT(NumToCharCvt<int>), TDW_SQL_SINTEGER, Set<int>(12345),
         ENC_INVALID, 3, UNPLACED, "", 3},
        {"12345 into no room", CVT(NumToCharCvt<int>), TDW_SQL_SINTEGER, Set<int>(12345),
         ENC_INVALID, 0, UNPLACED, "", 0},
        {"12345 into 9 UTF-16 bytes", CVT(NumToWCharCvt<int>), TDW_SQL_SINTEGER, Set<int>(12345),
         ENC_UTF_16LE, 9, UNPLACED, "", 10},
    };
    for (const TextCase& c : cases)
        Check(c);
}

TEST_F(SqlToSqlNumberTextTest, ExactNumbersFollowTheirFlags)
{
    // Keep retains the zero before the point: 0.5 gives "0.5" with it and ".5" without. Truncate
    // turns 0.00 into "0" but leaves the trailing zero of 1.50 alone.
    struct Flags {
        bool keep;
        bool truncate;
    };
    const Flags off{false, false}, keep{true, false}, trunc{false, true};
    struct ExactCase {
        const char* value;
        Flags flags;
        std::string text;
    };
    const ExactCase cases[] = {
        {"1.50", off, "1.50"},   {"1.50", trunc, "1.50"}, {"0.5", off, ".5"},
        {"0.5", keep, "0.5"},    {"-0.5", off, "-.5"},    {"-0.5", keep, "-0.5"},
        {"0.00", trunc, "0"},    {"0.00", keep, "0.00"},  {"0.00", off, ".00"},
        {"0", keep, "0"},        {"0", trunc, "0"},       {"15e2", off, "1500"},
        {"-123.4560", off, "-123.4560"}, {"0.001", keep, "0.001"},
        // A zero without a fraction part is "0", never an empty text.
        {"0", off, "0"},
    };
    for (const ExactCase& c : cases) {
        // Each number is written once narrow and once in UTF-16, so both converter classes must
        // agree on the flags.
        for (EncodingType encoding : {ENC_INVALID, ENC_UTF_16LE}) {
            // The row keeps only a pointer to these characters, so the string has to live until
            // Check returns.
            const std::string name = std::string(c.value) + " " + c.text;
            const bool k = c.flags.keep, t = c.flags.truncate;
            // Both branches are wrapped in std::function because two lambdas have different types
            // and the conditional needs a common one.
            TextCase row{name.c_str(),
                         encoding == ENC_INVALID
                             ? std::function<ISqlToSqlConverter*()>(
                                   [k, t] { return new ZORQExactNumToCharCvt(k, t); })
                             : std::function<ISqlToSqlConverter*()>(
                                   [k, t] { return new ZORQExactNumToWCharCvt(k, t); }),
                         TDW_SQL_NUMERIC, Exact(c.value), encoding, ROOMY, OK, c.text, LEFT};
            Check(row);
        }
    }
    // Only fraction digits may be dropped. 123.456 in 5 bytes becomes "123.4", but "-123" alone
    // needs 4 bytes and is refused in 3. In 11 UTF-16 bytes five whole characters fit and the odd
    // byte stays free.
    const TextCase small[] = {
        {"cut to the room", CVT(ZORQExactNumToCharCvt), TDW_SQL_NUMERIC, Exact("123.456"),
         ENC_INVALID, 5, STR_CUT, "123.4", LEFT},
        {"integral digits do not fit", CVT(ZORQExactNumToCharCvt), TDW_SQL_NUMERIC,
         Exact("-123.456"), ENC_INVALID, 3, UNPLACED, "", LEFT},
        {"wide cut to the room", CVT(ZORQExactNumToWCharCvt), TDW_SQL_DECIMAL, Exact("123.456"),
         ENC_UTF_16LE, 11, STR_CUT, "123.4", LEFT},
    };
    for (const TextCase& c : small)
        Check(c);
}

TEST_F(SqlToSqlNumberTextTest, ApproximateNumbersKeepTheirDigitsOrRefuse)
{
    // Exponents have at least three digits, as in "1e+020", and a real prints its own short
    // digits, "0.1". A cut may end on the point: -1.25 in 3 bytes gives "-1." with CUT_UP. When
    // the whole part does not fit, as with 1234.5 in 3, the value is refused, and so is INFINITY
    // in 7 bytes because it needs 8.
    const TextCase cases[] = {
        {"1.5", CVT(ApproxNumToCharCvt<double>), TDW_SQL_DOUBLE, Set<double>(1.5), ENC_INVALID,
         ROOMY, OK, "1.5", 3},
        {"100", CVT(ApproxNumToCharCvt<double>), TDW_SQL_DOUBLE, Set<double>(100.0), ENC_INVALID,
         ROOMY, OK, "100", 3},
        {"1e20", CVT(ApproxNumToCharCvt<double>), TDW_SQL_DOUBLE, Set<double>(1e20), ENC_INVALID,
         ROOMY, OK, "1e+020", 6},
        {"1.5e-7", CVT(ApproxNumToCharCvt<double>), TDW_SQL_FLOAT, Set<double>(1.5e-7),
         ENC_INVALID, ROOMY, OK, "0.00000015", 10},
        {"1e-20", CVT(ApproxNumToCharCvt<double>), TDW_SQL_DOUBLE, Set<double>(1e-20), ENC_INVALID,
         ROOMY, OK, "1e-020", 6},
        {"123456789012.345", CVT(ApproxNumToCharCvt<double>), TDW_SQL_DOUBLE,
         Set<double>(123456789012.345), ENC_INVALID, ROOMY, OK, "123456789012.345", 16},
        {"real 0.1", CVT(ApproxNumToCharCvt<float>), TDW_SQL_REAL, Set<float>(0.1f), ENC_INVALID,
         ROOMY, OK, "0.1", 3},
        {"real 12345678", CVT(ApproxNumToCharCvt<float>), TDW_SQL_REAL, Set<float>(12345678.0f),
         ENC_INVALID, ROOMY, OK, "12345678", 8},
        {"real 1e-8", CVT(ApproxNumToCharCvt<float>), TDW_SQL_REAL, Set<float>(1e-8f), ENC_INVALID,
         ROOMY, OK, "1e-008", 6},
        {"negative zero", CVT(ApproxNumToCharCvt<float>), TDW_SQL_REAL, Set<float>(-0.0f),
         ENC_INVALID, ROOMY, OK, "0", 1},
        {"NaN", CVT(ApproxNumToCharCvt<double>), TDW_SQL_DOUBLE, Set<double>(NaN), ENC_INVALID,
         ROOMY, OK, "NaN", 3},
        {"infinity", CVT(ApproxNumToCharCvt<double>), TDW_SQL_DOUBLE, Set<double>(INF),
         ENC_INVALID, ROOMY, OK, "INFINITY", 8},
        {"-infinity in UTF-16", CVT(ApproxNumToWCharCvt<double>), TDW_SQL_DOUBLE,
         Set<double>(-INF), ENC_UTF_16LE, ROOMY, OK, "-INFINITY", 18},
        {"real NaN in UTF-32", CVT(ApproxNumToWCharCvt<float>), TDW_SQL_REAL,
         Set<float>(std::numeric_limits<float>::quiet_NaN()), ENC_UTF_32LE, ROOMY, OK, "NaN", 12},
        {"1e20 in UTF-16", CVT(ApproxNumToWCharCvt<double>), TDW_SQL_DOUBLE, Set<double>(1e20),
         ENC_UTF_16LE, ROOMY, OK, "1e+020", 12},

        {"123.456 into 3", CVT(ApproxNumToCharCvt<double>), TDW_SQL_DOUBLE, Set<double>(123.456),
         ENC_INVALID, 3, CUT_DOWN, "123", 7},
        {"-1.25 into 3", CVT(ApproxNumToCharCvt<double>), TDW_SQL_DOUBLE, Set<double>(-1.25),
         ENC_INVALID, 3, CUT_UP, "-1.", 5},
        {"1234.5 into 3", CVT(ApproxNumToCharCvt<double>), TDW_SQL_DOUBLE, Set<double>(1234.5),
         ENC_INVALID, 3, UNPLACED, "", 6},
        // Exponent text is never cut into another number.
        {"1e20 into 3", CVT(ApproxNumToCharCvt<double>), TDW_SQL_DOUBLE, Set<double>(1e20),
         ENC_INVALID, 3, UNPLACED, "", 6},
        {"INFINITY into 7", CVT(ApproxNumToCharCvt<double>), TDW_SQL_DOUBLE, Set<double>(INF),
         ENC_INVALID, 7, UNPLACED, "", 8},
        {"123.456 into 7 UTF-16 bytes", CVT(ApproxNumToWCharCvt<double>), TDW_SQL_DOUBLE,
         Set<double>(123.456), ENC_UTF_16LE, 7, CUT_DOWN, "123", 6},
        {"1e20 into 11 UTF-16 bytes", CVT(ApproxNumToWCharCvt<double>), TDW_SQL_DOUBLE,
         Set<double>(1e20), ENC_UTF_16LE, 11, UNPLACED, "", 12},
    };
    for (const TextCase& c : cases)
        Check(c);
}

TEST_F(SqlToSqlNumberTextTest, ApplicationValuesGetATerminator)
{
    // The factory is given a pointer to this object, so it is declared first and outlives the
    // factory.
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cFactory(&cUtilities);
    SqlCData source(cFactory, SQL_C_DOUBLE);
    double value = -2.5;
    // The source reads the variable in place. Assigning to it further down changes the next
    // conversion without another SetBuffer.
    source.SetBuffer(&value);

    ApproxNumToCharCvt<double> narrow;
    Value target = Make(TDW_SQL_VARCHAR);
    // The converter also implements the interface for application sources; this reference selects
    // that Convert.
    ICToSqlConverter& asC = narrow;
    EXPECT_EQ(OK, Take(asC.Convert(source, *target.data)));
    // The explicit length of 5 is needed because a plain literal would end at the embedded zero
    // and hide the terminator.
    EXPECT_EQ(std::string("-2.5\0", 5), target.Bytes());
    // The converted length counts the four characters and leaves the terminator out.
    EXPECT_EQ(4u, target.data->GetConvertedLength());

    ApproxNumToWCharCvt<double> wide;
    Value wideTarget = Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_16LE);
    EXPECT_EQ(OK, Take(static_cast<ICToSqlConverter&>(wide).Convert(source, *wideTarget.data)));
    EXPECT_EQ(Widen(std::string("-2.5\0", 5), ENC_UTF_16LE), wideTarget.Bytes());
    // Ten bytes are written with the wide terminator, and 8 are reported.
    EXPECT_EQ(8u, wideTarget.data->GetConvertedLength());

    // A room of 4 keeps 3 characters and the terminator.
    Value capped = Capped(TDW_SQL_VARCHAR, 4);
    value = 123.456;
    EXPECT_EQ(CUT_DOWN, Take(asC.Convert(source, *capped.data)));
    EXPECT_EQ(std::string("123\0", 4), capped.Bytes());
    // The length is that of the full text 123.456, not of the three characters kept.
    EXPECT_EQ(7u, capped.data->GetConvertedLength());

    // The buffer still holds a number, so the flag alone must decide. The target kept text from
    // the first conversion and has to turn NULL in this call.
    source.SetNull(true);
    EXPECT_EQ(OK, Take(asC.Convert(source, *target.data)));
    EXPECT_TRUE(target.data->IsNull());
}

}  // namespace
}  // namespace sqltosql_test
