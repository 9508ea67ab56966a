// SQL_C_NUMERIC into SQL values through the converter shim, with guard
// bytes: the structure read at the application's scale, and the edge cases
// of each kind of target as data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CToSqlShim.h"
#include "TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"

namespace functor_test {
namespace {

// A SQL_NUMERIC_STRUCT: precision, scale byte, sign byte, 16 magnitude bytes.
std::string Numeric(unsigned long long in_magnitude, unsigned char in_sign,
                    signed char in_scaleByte = 0, unsigned long long in_high = 0)
{
    // 1 + 1 + 1 + 16 bytes make 19. The string starts zeroed, and its precision byte is 38 in each
    // value; cases that vary the source precision do so through the functor's m_sourcePrecision.
    std::string s(19, '\0');
    s[0] = 38;
    s[1] = static_cast<char>(in_scaleByte);
    // In the cases below a sign byte of 1 is positive, while 0, 2 and 255 all read as negative.
    s[2] = static_cast<char>(in_sign);
    for (int i = 0; i < 8; ++i) {
        // The magnitude is stored with the lowest byte first: 12345 is 0x3039, so s[3] is 0x39 and
        // s[4] is 0x30. in_high supplies the upper 64 bits, from s[11] on.
        s[3 + i] = static_cast<char>((in_magnitude >> (8 * i)) & 0xFF);
        s[11 + i] = static_cast<char>((in_high >> (8 * i)) & 0xFF);
    }
    return s;
}

// One number to text conversion. column is in characters, and scale is the one given to the
// functor, not the structure's scale byte. text is a borrowed pointer, so its characters must live
// until RunText returns.
struct TextCase {
    std::string source;
    int16_t scale;
    uint32_t column;
    bool keepLeadingZero;
    bool truncateZero;
    const char* posts;
    const char* text;
};

template <TDWType S>
void RunText(const std::vector<TextCase>& in_cases)
{
    constexpr bool wide = S == TDW_SQL_WCHAR || S == TDW_SQL_WVARCHAR || S == TDW_SQL_WLONGVARCHAR;
    for (const TextCase& c : in_cases) {
        SCOPED_TRACE(std::string(c.text) + " column " + std::to_string(c.column));
        CToSqlFunctor<TDW_C_NUMERIC, S> f;
        f.m_sourceScale = c.scale;
        // The column is capped first and turned into bytes afterwards, at two bytes per UTF-16
        // unit for wide targets. Multiplying before the cap would apply the limit to the wrong
        // unit.
        f.m_targetLength = CToSqlCapNumberTextLength(c.column, TDW_C_NUMERIC, c.scale, wide) *
                           (wide ? 2 : 1);
        GuardedBuffer buf(f.m_targetLength);
        const CToSqlOutcome o =
            CallCToSql(f, c.source, static_cast<int32_t>(f.m_targetLength), buf.Data(),
                       c.keepLeadingZero, c.truncateZero);
        EXPECT_EQ(c.posts, o.posts);
        EXPECT_TRUE(buf.Intact());
        // When the whole part does not fit, the target length is reported as converted and nothing
        // is written, so there is no text to compare. A cut fraction (01004) goes on to the checks
        // below.
        if (std::string(c.posts).compare(0, 5, "22003") == 0) {
            EXPECT_EQ(f.m_targetLength, o.converted);
            EXPECT_TRUE(buf.Untouched());
            continue;
        }
        const std::string want = wide ? Encode(c.text, ENC_UTF_16LE) : std::string(c.text);
        // For a cut text this is the length of what was stored, not of the full number.
        EXPECT_EQ(want.size(), o.converted);
        EXPECT_EQ(want, std::string(reinterpret_cast<const char*>(buf.Data()), o.sqlLength));
    }
}

TEST(CToSqlNumericSource, TheStructureAtTheApplicationsScale)
{
    // The value is the magnitude divided by 10 to the power of the scale: 12345 at scale 2 is
    // 123.45, and at scale -2 it is multiplied by 100. Zero with a negative sign byte prints
    // without a minus. The zero before the point appears on request, as in .00012 against 0.00012.
    RunText<TDW_SQL_VARCHAR>({
        {Numeric(5, 0), 0, 10, false, false, "-", "-5"},
        {Numeric(5, 2), 0, 10, false, false, "-", "-5"},
        {Numeric(5, 255), 0, 10, false, false, "-", "-5"},
        {Numeric(0, 0), 0, 10, true, false, "-", "0"},
        // The structure's own scale byte has no effect.
        {Numeric(12345, 1, 2), 0, 10, false, false, "-", "12345"},
        {Numeric(12345, 1, 0), 2, 10, false, false, "-", "123.45"},
        {Numeric(12345, 1, 2), -2, 10, false, false, "-", "1234500"},
        {Numeric(12, 1), 5, 10, false, false, "-", ".00012"},
        {Numeric(12, 1), 5, 10, true, false, "-", "0.00012"},
        // 2^128 - 1, all 39 digits.
        {Numeric(~0ULL, 1, 0, ~0ULL), 0, 100, false, false, "-",
         "340282366920938463463374607431768211455"},
    });
}

TEST(CToSqlNumericSource, TextCutsOnlyTheFraction)
{
    // 123.45 may lose fraction digits: column 5 gives 123.4, and column 4 gives 123 without a
    // trailing point. Column 2 cannot hold the whole part and is refused, as is -7 in one
    // character. A zero of scale 2 prints as 0, .00 or 0.00 depending on the two flags, and in two
    // characters 0.00 is cut to "0.".
    RunText<TDW_SQL_CHAR>({
        {Numeric(12345, 1), 2, 5, false, false, "01004", "123.4"},
        {Numeric(12345, 1), 2, 4, false, false, "01004", "123"},
        {Numeric(12345, 1), 2, 3, false, false, "01004", "123"},
        {Numeric(12345, 1), 2, 2, false, false, "22003/2", ""},
        {Numeric(7, 0), 0, 1, false, false, "22003/2", ""},
        {Numeric(0, 1), 2, 10, false, true, "-", "0"},
        {Numeric(0, 1), 2, 10, true, false, "-", "0.00"},
        {Numeric(0, 1), 2, 10, false, false, "-", ".00"},
        {Numeric(0, 1), 0, 10, false, false, "-", "0"},
        {Numeric(0, 1), 2, 2, true, false, "01004", "0."},
    });
    // Long columns count as 136 characters, or 137 code units.
    RunText<TDW_SQL_VARCHAR>({{Numeric(1, 1), 140, 500, false, false, "01004",
                               ("." + std::string(135, '0')).c_str()}});
    // The number is a point, 139 zeros and a 1, so the cap cuts off its one nonzero digit. The
    // temporary strings behind c_str() live until the end of the whole RunText statement, which is
    // long enough for the pointers in the cases.
    RunText<TDW_SQL_WVARCHAR>({{Numeric(1, 1), 140, 500, false, false, "01004",
                                ("." + std::string(136, '0')).c_str()},
                               {Numeric(5, 0), 0, 10, false, false, "-", "-5"}});
}

TEST(CToSqlNumericSource, ExactTargetsRefuseDroppedDigits)
{
    // sourcePrecision and sourceScale describe the application's number, precision and scale the
    // SQL column. An empty text means that the stored value is not checked.
    struct Case {
        std::string source;
        int16_t sourcePrecision, sourceScale, precision, scale;
        TDWType target;
        const char* posts;
        const char* text;
    };
    // Digits are not rounded away: 1.25 is refused at scale 1, while 1.20 passes because it loses
    // just a zero. NUMERIC refuses 12345 for precision 3 when the source precision is 5 but takes
    // it when that is 3, and DECIMAL takes it in both settings tested against these numbers' limit
    // of 3 digits at source precision 5.
    const Case cases[] = {
        {Numeric(125, 1), 38, 2, 10, 1, TDW_SQL_NUMERIC, "22003/0", ""},
        {Numeric(120, 1), 38, 2, 10, 1, TDW_SQL_NUMERIC, "-", "1.2"},
        {Numeric(125, 0), 38, 2, 10, 1, TDW_SQL_DECIMAL, "22003/1", ""},
        {Numeric(12345, 1), 5, 0, 3, 0, TDW_SQL_NUMERIC, "22003/0", ""},
        {Numeric(12345, 1), 3, 0, 3, 0, TDW_SQL_NUMERIC, "-", "12345"},
        {Numeric(12345, 1), 5, 0, 3, 0, TDW_SQL_DECIMAL, "-", "12345"},
        {Numeric(5, 1), 38, 0, 10, 3, TDW_SQL_NUMERIC, "-", "5.000"},
        // A column size of 0 declares no precision.
        {Numeric(12345, 1), 5, 0, 0, 0, TDW_SQL_NUMERIC, "-", "12345"},
        {Numeric(12345, 1), 38, 2, 0, 2, TDW_SQL_NUMERIC, "-", "123.45"},
        // A rescale the value cannot hold.
        {Numeric(~0ULL, 1, 0, ~0ULL), 38, 0, 38, 32000, TDW_SQL_NUMERIC, "22003/0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDWExactNumericType value;
        CToSqlOutcome o;
        // The two functors are unrelated types with the same members, so a generic lambda fills in
        // either one. The outcome is captured by reference and checked after the branch.
        const auto run = [&](auto& f) {
            f.m_sourcePrecision = c.sourcePrecision;
            f.m_sourceScale = c.sourceScale;
            f.m_precision = c.precision;
            f.m_scale = c.scale;
            o = CallCToSql(f, c.source, static_cast<int32_t>(sizeof(value)), &value);
        };
        // The target type is a template argument and cannot come from the case at run time, hence
        // one branch for each type.
        if (c.target == TDW_SQL_NUMERIC) {
            CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_NUMERIC> f;
            run(f);
        } else {
            CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_DECIMAL> f;
            run(f);
        }
        EXPECT_EQ(c.posts, o.posts);
        EXPECT_EQ(sizeof(value), o.converted);
        if (*c.text) {
            EXPECT_EQ(c.text, value.ToString(true));
        }
    }
}

// Runs one number into a fixed-size target. D must be the storage type of S. The written value is
// compared even when a post is expected, so refused cases pass the 0 that the buffer should then
// read as.
template <TDWType S, typename D>
void RunValue(const std::string& in_source, int16_t in_scale, const char* in_posts, D in_written)
{
    SCOPED_TRACE(std::to_string(S) + " scale " + std::to_string(in_scale));
    CToSqlFunctor<TDW_C_NUMERIC, S> f;
    f.m_sourceScale = in_scale;
    GuardedBuffer buf(sizeof(D));
    const CToSqlOutcome o = CallCToSql(f, in_source, static_cast<int32_t>(sizeof(D)), buf.Data());
    EXPECT_EQ(in_posts, o.posts);
    EXPECT_EQ(sizeof(D), o.converted);
    EXPECT_TRUE(buf.Intact());
    D written;
    std::memcpy(&written, buf.Data(), sizeof(D));
    EXPECT_EQ(in_written, written);
}

TEST(CToSqlNumericSource, IntegersTakeTheWholePart)
{
    // A dropped fraction is reported as a warning (01S07) rather than passed
    // over, so that a value that lost digits is never taken as stored whole.
    RunValue<TDW_SQL_UTINYINT, uint8_t>(Numeric(7, 0), 1, "01S07/0", 0);
    // The sign matters after the fraction is cut: -0.7 becomes 0 and fits an unsigned target, but
    // -1.7 becomes -1 and is refused. The range check works the same way, so 127.9 and -128.5
    // still fit int8_t.
    RunValue<TDW_SQL_UTINYINT, uint8_t>(Numeric(17, 0), 1, "22003/1", 0);
    RunValue<TDW_SQL_STINYINT, int8_t>(Numeric(1279, 1), 1, "01S07/1", 127);
    RunValue<TDW_SQL_STINYINT, int8_t>(Numeric(1285, 0), 1, "01S07/0", -128);
    // 127.0 loses just a zero, so there is no warning.
    RunValue<TDW_SQL_STINYINT, int8_t>(Numeric(1270, 1), 1, "-", 127);
    RunValue<TDW_SQL_STINYINT, int8_t>(Numeric(128, 1), 0, "22003/0", 0);
    RunValue<TDW_SQL_UBIGINT, uint64_t>(Numeric(~0ULL, 1), 0, "-", ~0ULL);
    // 2^63 fits int64_t with a negative sign, as INT64_MIN, and is one too large with a positive
    // one.
    RunValue<TDW_SQL_SBIGINT, int64_t>(Numeric(1ULL << 63, 0), 0, "-", INT64_MIN);
    RunValue<TDW_SQL_SBIGINT, int64_t>(Numeric(1ULL << 63, 1), 0, "22003/0", 0);
    RunValue<TDW_SQL_SINTEGER, int32_t>(Numeric(5, 1), -3, "-", 5000);
    // Floating targets keep the fraction, so -1.5 needs no warning. 15 at scale -37 is 1.5e38 and
    // fits a float; one power of ten more is beyond its range, as 15e400 is beyond that of a
    // double.
    RunValue<TDW_SQL_DOUBLE, double>(Numeric(15, 0), 1, "-", -1.5);
    RunValue<TDW_SQL_REAL, float>(Numeric(15, 1), -37, "-", 1.5e38f);
    RunValue<TDW_SQL_REAL, float>(Numeric(15, 1), -38, "22003/0", 0.0f);
    RunValue<TDW_SQL_FLOAT, double>(Numeric(15, 0), -400, "22003/1", 0.0);
}

TEST(CToSqlNumericSource, BitSpecifierIsTheBitWritten)
{
    // 1.000 is exactly 1 and passes without a warning. In the 01S07 posts the number after the
    // slash equals the stored bit: 0 for 0.5 and 1 for 1.5.
    RunValue<TDW_SQL_BIT, uint8_t>(Numeric(1000, 1), 3, "-", 1);
    RunValue<TDW_SQL_BIT, uint8_t>(Numeric(5, 1), 1, "01S07/0", 0);
    RunValue<TDW_SQL_BIT, uint8_t>(Numeric(15, 1), 1, "01S07/1", 1);
    RunValue<TDW_SQL_BIT, uint8_t>(Numeric(0, 0), 0, "-", 0);
    for (const auto& c : {std::make_pair(Numeric(2, 1), "22003/0"),
                          std::make_pair(Numeric(5, 0), "22003/1")}) {
        CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_BIT> f;
        // The pair carries no scale, so it is derived from the source: 2 stays 2, and 5 becomes
        // -0.5. Here -0.5 is refused, although the unsigned integer target above takes -0.7 as 0.
        f.m_sourceScale = c.first == Numeric(2, 1) ? 0 : 1;
        GuardedBuffer buf(1);
        const CToSqlOutcome o = CallCToSql(f, c.first, 1, buf.Data());
        EXPECT_EQ(c.second, o.posts);
        EXPECT_TRUE(buf.Untouched());
    }
}

TEST(CToSqlNumericSource, Intervals)
{
    struct Case {
        std::string source;
        int16_t scale;
        uint32_t leading;
        const char* posts;
        uint32_t value;
        bool negative;
    };
    // A dropped fraction gives 01S07/1 for either sign: 1.5 and -1.5 both store 1 and differ in
    // the flag. With one leading digit the same two values are 22015/0.
    const Case single[] = {{Numeric(12, 1), 0, 2, "-", 12, false},
                           {Numeric(12, 0), 0, 2, "-", 12, true},
                           {Numeric(15, 1), 1, 2, "01S07/1", 1, false},
                           {Numeric(15, 1), 1, 1, "22015/0", 0, false},
                           {Numeric(15, 0), 1, 2, "01S07/1", 1, true},
                           {Numeric(15, 0), 1, 1, "22015/0", 0, true}};
    for (const Case& c : single) {
        CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_INTERVAL_DAY> f;
        f.m_sourceScale = c.scale;
        f.m_leadingPrecision = c.leading;
        TDWSingleFieldInterval interval;
        const CToSqlOutcome o = CallCToSql(f, c.source, 8, &interval);
        EXPECT_EQ(c.posts, o.posts) << c.value;
        EXPECT_EQ(8u, o.converted);
        // After an overflow the fields are not compared here; the last block of this test covers
        // what remains in them.
        if (std::string(c.posts) != "22015/0") {
            EXPECT_EQ(c.value, interval.Value);
            EXPECT_EQ(c.negative, interval.IsNegative);
        }
    }
    struct SecondCase {
        std::string source;
        int16_t scale;
        uint32_t leading;
        const char* posts;
        uint32_t second, fraction;
    };
    // The fraction is expressed in three digits and cut, not rounded: 12.3456 gives 345 with a
    // warning, and 12.3 gives 300. 12.5 overflows because the 12 needs two leading digits.
    const SecondCase seconds[] = {{Numeric(123456, 1), 4, 2, "01S07/1", 12, 345},
                                  {Numeric(123, 1), 1, 2, "-", 12, 300},
                                  {Numeric(12, 0), 0, 2, "-", 12, 0},
                                  {Numeric(125, 1), 1, 1, "22015/0", 0, 0}};
    for (const SecondCase& c : seconds) {
        CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_INTERVAL_SECOND> f;
        f.m_sourceScale = c.scale;
        f.m_leadingPrecision = c.leading;
        f.m_fractionalPrecision = 3;
        TDWSecondInterval interval;
        const CToSqlOutcome o = CallCToSql(f, c.source, 12, &interval);
        EXPECT_EQ(c.posts, o.posts) << c.second;
        EXPECT_EQ(12u, o.converted);
        if (std::string(c.posts) != "22015/0") {
            EXPECT_EQ(c.second, interval.Second);
            EXPECT_EQ(c.fraction, interval.Fraction);
        }
    }
    {
        // A negative value that overflows sets only the negative flag.
        CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_INTERVAL_SECOND> f;
        f.m_sourceScale = 1;
        f.m_leadingPrecision = 1;
        // The starting values differ from anything the conversion of -12.5 would store, so an
        // unwanted write to either field would show. The flag starts as false so that its change
        // is visible.
        TDWSecondInterval interval(7, 8, false);
        const CToSqlOutcome o = CallCToSql(f, Numeric(125, 0), 12, &interval);
        EXPECT_EQ("22015/0", o.posts);
        EXPECT_TRUE(interval.IsNegative);
        EXPECT_EQ(7u, interval.Second);
        EXPECT_EQ(8u, interval.Fraction);
    }
    // SECOND goes without the helper.
    EXPECT_FALSE((std::is_base_of<
                  CToSqlFunctorHelper<CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_INTERVAL_SECOND>,
                                      TDW_C_NUMERIC, TDW_SQL_INTERVAL_SECOND, void>,
                  CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_INTERVAL_SECOND>>::value));
}

}  // namespace
}  // namespace functor_test
