// Interval to text to interval is the identity for every kind, leading
// precision, fractional precision and padding flag (seeded random values).
#include <random>

#include "SqlToSqlIntervalKit.h"
#include "TypedDataWrapper/Conversions/SqlToSqlCharIntervalConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlIntervalOtherConverters.h"

namespace sqltosql_test {
namespace {

// Each round draws precisions and a value, writes it as text, reads that text into a new value of
// the same type and compares all fields with the sign.
class SqlToSqlIntervalRoundTripTest : public SqlToSqlFixture {
protected:
    // A fixed seed repeats the same values in each run. The instantiations share this generator,
    // so changing their order or number of rounds changes the values of the later ones.
    std::mt19937 m_random{64};

    uint32_t Below(uint32_t in_bound) { return m_random() % in_bound; }

    // V is the value type, W the converter to text and T the type code. They must belong together:
    // the buffer made for T is cast to V without a check.
    template <typename V, typename W, TDWType T>
    void RoundTrip(uint32_t in_rounds)
    {
        constexpr size_t count = sizeof(V::s_members) / sizeof(V::s_members[0]);
        // Indexed by a number of digits: 1 to 9 for the leading field and 0 to 9 for the fraction.
        const uint32_t POW10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                    100000000, 1000000000};
        for (uint32_t round = 0; round < in_rounds; ++round) {
            const uint32_t leading = 1 + Below(9);
            const int16_t fraction = static_cast<int16_t>(Below(10));
            const bool pad = Below(2) == 1;
            Value source = Make(T, fraction);
            source.meta->SetLengthOrIntervalPrecision(leading);
            V& value = source.As<V>();
            value.IsNegative = Below(2) == 1;
            for (size_t i = 0; i < count; ++i) {
                // Hours below 24 and months below 12; minutes and seconds
                // below 60 when the day or hour does not come first.
                const bool hourFirst = T == TDW_SQL_INTERVAL_HOUR_TO_MINUTE ||
                                       T == TDW_SQL_INTERVAL_HOUR_TO_SECOND;
                const bool minuteFirst = T == TDW_SQL_INTERVAL_MINUTE_TO_SECOND;
                // Applies to the leading field, which thus always fits its precision: with 3
                // digits it is at most 999.
                uint32_t bound = POW10[leading];
                // Day to second gets 24 for the hour at index 1 and 60 for indexes 2 and 3. Kinds
                // starting with hour or minute have no hour below the leading field, so 60 applies
                // from index 1.
                if (i > 0)
                    bound = T == TDW_SQL_INTERVAL_YEAR_TO_MONTH ? 12
                            : (hourFirst || minuteFirst || i > 1) ? 60 : 24;
                // Must come after the bound above, which it replaces for the last field. With
                // precision 0 the bound is 1 and the fraction 0, as the writer throws on a
                // fraction it has no digits for.
                if (V::s_shape.HasFraction && i == count - 1)
                    bound = POW10[fraction];
                value.*(V::s_members[i]) = Below(bound);
            }
            Value text = Make(TDW_SQL_VARCHAR);
            W write(pad);
            // A failed ASSERT leaves only this function, so the test goes on with the next kind.
            ASSERT_EQ(OK, Take(write.Convert(*source.data, *text.data))) << Fields(source);
            Value back = Make(T, fraction);
            // The reader gets the writer's precisions, so that the fraction digits keep the same
            // unit.
            back.meta->SetLengthOrIntervalPrecision(leading);
            CharToIntervalCvt<char*, T> read;
            ASSERT_EQ(OK, Take(read.Convert(*text.data, *back.data))) << text.Bytes();
            ASSERT_EQ(Fields(source), Fields(back)) << text.Bytes();
        }
    }
};

// The 13 calls cover the ten day-time and three year-month kinds with 200 rounds each, 2600 values
// in all. The five single-field kinds share value type and writer and differ only in the type
// code.
TEST_F(SqlToSqlIntervalRoundTripTest, TextReadsBackToTheSameValue)
{
    RoundTrip<TDWSingleFieldInterval, STSIntervalSingleFieldCvt<char*>, TDW_SQL_INTERVAL_DAY>(200);
    RoundTrip<TDWSingleFieldInterval, STSIntervalSingleFieldCvt<char*>, TDW_SQL_INTERVAL_HOUR>(200);
    RoundTrip<TDWSingleFieldInterval, STSIntervalSingleFieldCvt<char*>, TDW_SQL_INTERVAL_MINUTE>(200);
    RoundTrip<TDWSingleFieldInterval, STSIntervalSingleFieldCvt<char*>, TDW_SQL_INTERVAL_MONTH>(200);
    RoundTrip<TDWSingleFieldInterval, STSIntervalSingleFieldCvt<char*>, TDW_SQL_INTERVAL_YEAR>(200);
    RoundTrip<TDWSecondInterval, STSIntervalSecondCvt<char*>, TDW_SQL_INTERVAL_SECOND>(200);
    RoundTrip<TDWYearMonthInterval, STSIntervalYearMonthCvt<char*>, TDW_SQL_INTERVAL_YEAR_TO_MONTH>(200);
    RoundTrip<TDWDayHourInterval, STSIntervalDayHourCvt<char*>, TDW_SQL_INTERVAL_DAY_TO_HOUR>(200);
    RoundTrip<TDWDayMinuteInterval, STSIntervalDayMinuteCvt<char*>, TDW_SQL_INTERVAL_DAY_TO_MINUTE>(200);
    RoundTrip<TDWDaySecondInterval, STSIntervalDaySecondCvt<char*>, TDW_SQL_INTERVAL_DAY_TO_SECOND>(200);
    RoundTrip<TDWHourMinuteInterval, STSIntervalHourMinuteCvt<char*>, TDW_SQL_INTERVAL_HOUR_TO_MINUTE>(200);
    RoundTrip<TDWHourSecondInterval, STSIntervalHourSecondCvt<char*>, TDW_SQL_INTERVAL_HOUR_TO_SECOND>(200);
    RoundTrip<TDWMinuteSecondInterval, STSIntervalMinuteSecondCvt<char*>, TDW_SQL_INTERVAL_MINUTE_TO_SECOND>(200);
}

}  // namespace
}  // namespace sqltosql_test
