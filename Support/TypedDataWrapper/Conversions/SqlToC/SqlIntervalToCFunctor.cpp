// The thirteen interval sources (stored TDW*Interval values: unsigned 32-bit
// fields, then the negative flag) into application buffers: the interval
// structures of their family, interval-literal text, the stored image, and
// for the one-field kinds SQL_C_NUMERIC and the integers.
#include "TypedDataWrapper/ConversionFunctors/SqlIntervalToCFunctor.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "../IntervalText.h"
#include "EncodingInfo.h"
#include "NumberConverter.h"
#include "SqlCommonToCFunctor.h"
#include "SqlFixedToCFunctor.h"
#include "SqlVariableToCFunctor.h"
#include "SupportException.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/IntervalToOtherTypesConversion.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace Talvik {
namespace Support {
namespace IntervalSourceToC {

using namespace SqlToC;

// The largest field a C interval structure holds (its fields are unsigned
// 32-bit).
const uint64_t MAX_FIELD = 0xFFFFFFFFu;

// A kind, named by its C interval type (a SQL interval type is its C type
// plus 44): the units of its whole fields, leading first (seconds for the
// day-time family, months for year-month), and whether a fraction follows.
template <TDWType K>
struct Kind;

#define PLENTH_INTERVAL_KIND(K, V, YM, SEC, N, ...)                    \
    template <>                                                        \
    struct Kind<K> {                                                   \
        typedef V Value;                                               \
        static constexpr bool YearMonth = YM;                          \
        static constexpr bool HasSeconds = SEC;                        \
        static constexpr int Count = N;                                \
        static constexpr uint64_t Units[N] = {__VA_ARGS__};            \
    };
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_DAY, TDWSingleFieldInterval, false, false, 1, 86400)
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_DAY_TO_HOUR, TDWDayHourInterval, false, false, 2, 86400, 3600)
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_DAY_TO_MINUTE, TDWDayMinuteInterval, false, false, 3, 86400,
                     3600, 60)
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_DAY_TO_SECOND, TDWDaySecondInterval, false, true, 4, 86400,
                     3600, 60, 1)
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_HOUR, TDWSingleFieldInterval, false, false, 1, 3600)
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_HOUR_TO_MINUTE, TDWHourMinuteInterval, false, false, 2, 3600,
                     60)
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_HOUR_TO_SECOND, TDWHourSecondInterval, false, true, 3, 3600,
                     60, 1)
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_MINUTE, TDWSingleFieldInterval, false, false, 1, 60)
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_MINUTE_TO_SECOND, TDWMinuteSecondInterval, false, true, 2, 60,
                     1)
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_MONTH, TDWSingleFieldInterval, true, false, 1, 1)
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_SECOND, TDWSecondInterval, false, true, 1, 1)
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_YEAR, TDWSingleFieldInterval, true, false, 1, 12)
PLENTH_INTERVAL_KIND(TDW_C_INTERVAL_YEAR_TO_MONTH, TDWYearMonthInterval, true, false, 2, 12, 1)
#undef PLENTH_INTERVAL_KIND

constexpr TDWType KindOf(TDWType in_sqlInterval)
{
    return static_cast<TDWType>(in_sqlInterval - (TDW_SQL_INTERVAL_DAY - TDW_C_INTERVAL_DAY));
}

// A stored value's whole fields and its fraction (0 for the kinds without).
template <TDWType K>
struct Fields {
    typedef typename Kind<K>::Value V;

    explicit Fields(const V& in_value) : negative(in_value.IsNegative)
    {
        for (int i = 0; i < Kind<K>::Count; ++i)
            whole[i] = in_value.*(V::s_members[i]);
        fraction = Kind<K>::HasSeconds ? in_value.*(V::s_members[Kind<K>::Count]) : 0;
    }

    uint32_t whole[Kind<K>::Count];
    uint32_t fraction;
    bool negative;
};

inline void PostOutOfRange(TypeConversionOverflowSpecifier in_specifier,
                           IConversionListener& in_listener)
{
    in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(in_specifier));
}

// 0 for a negative value, 1 for a positive one.
inline void PostFractionCut(bool in_negative, IConversionListener& in_listener)
{
    IntervalToOtherTypesConversion::PostFractionalTruncationWarning(in_negative, &in_listener);
}

// Above the maximum for a positive value, below the minimum for a negative one.
inline TypeConversionOverflowSpecifier Side(bool in_negative)
{
    return in_negative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE;
}

// A fixed-size target: a caller's buffer shorter than the C type gets
// nothing (22003) instead of a write past it.
template <typename C>
bool HasRoom(int32_t in_room, IConversionListener& in_listener)
{
    if (in_room >= static_cast<int32_t>(sizeof(C)))
        return true;
    PostOutOfRange(CONV_OVERFLOW_UNKNOWN, in_listener);
    return false;
}

// ---- interval structures ----------------------------------------------

// The structure member of a unit of the target's family.
inline SQLUINTEGER& Member(SQL_INTERVAL_STRUCT& io_value, bool in_yearMonth, uint64_t in_unit)
{
    if (in_yearMonth)
        return in_unit == 12 ? io_value.intval.year_month.year : io_value.intval.year_month.month;
    switch (in_unit) {
    case 86400: return io_value.intval.day_second.day;
    case 3600: return io_value.intval.day_second.hour;
    case 60: return io_value.intval.day_second.minute;
    default: return io_value.intval.day_second.second;
    }
}

// DAY TO HOUR into the C intervals that lead with its day: the target
// leading precision bounds the day's digits (nothing is dropped there).
constexpr bool BoundsTheDay(TDWType in_sourceKind, TDWType in_targetKind)
{
    return in_sourceKind == TDW_C_INTERVAL_DAY_TO_HOUR &&
           (in_targetKind == TDW_C_INTERVAL_DAY_TO_HOUR ||
            in_targetKind == TDW_C_INTERVAL_DAY_TO_MINUTE ||
            in_targetKind == TDW_C_INTERVAL_DAY_TO_SECOND);
}

// The source duration in its family's smallest unit, re-expressed in the
// target's fields by their radices; whatever lies below the target's last
// field is dropped (01S07). Folded in 64 bits: every field that fits in 32
// bits is kept; one beyond is 22015 with the fields left zero, where 32-bit
// arithmetic would store a wrapped value without a word.
template <TDWType SK, TDWType TK>
void ToInterval(const Fields<SK>& in_fields, uint32_t in_leadingPrecision, void* out_target,
                int32_t& io_targetLength, IConversionListener& in_listener)
{
    typedef Kind<SK> S;
    typedef Kind<TK> T;
    static_assert(S::YearMonth == T::YearMonth, "no conversion between the two families");
    const int32_t room = io_targetLength;
    io_targetLength = static_cast<int32_t>(sizeof(SQL_INTERVAL_STRUCT));
    if (!HasRoom<SQL_INTERVAL_STRUCT>(room, in_listener))
        return;

    uint64_t duration = 0;
    for (int i = 0; i < S::Count; ++i)
        duration += in_fields.whole[i] * S::Units[i];
    uint64_t fields[T::Count];
    bool overflow = false;
    for (int j = 0; j < T::Count; ++j) {
        const uint64_t above = j == 0 ? duration : duration % T::Units[j - 1];
        fields[j] = above / T::Units[j];
        overflow = overflow || fields[j] > MAX_FIELD;
    }
    const bool dropped = duration % T::Units[T::Count - 1] != 0 ||
                         (!T::HasSeconds && in_fields.fraction != 0);

    SQL_INTERVAL_STRUCT value;
    std::memset(&value, 0, sizeof(value));
    value.interval_type = IntervalCode(TK);
    value.interval_sign = in_fields.negative ? SQL_TRUE : SQL_FALSE;
    if (!overflow) {
        for (int j = 0; j < T::Count; ++j)
            Member(value, T::YearMonth, T::Units[j]) = static_cast<SQLUINTEGER>(fields[j]);
        if (T::HasSeconds)
            value.intval.day_second.fraction = in_fields.fraction;
    }
    if (out_target)
        StoreValue(value, out_target);

    if (overflow) {
        in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(Side(in_fields.negative)));
    } else if (TK == TDW_C_INTERVAL_SECOND) {
        if (NumberConverter::GetNumberOfDigits(value.intval.day_second.second) > in_leadingPrecision)
            in_listener.Post(
                ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(Side(in_fields.negative)));
    } else if (BoundsTheDay(SK, TK)) {
        if (NumberConverter::GetNumberOfDigits(value.intval.day_second.day) > in_leadingPrecision)
            in_listener.Post(
                ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(Side(in_fields.negative)));
    } else if (dropped) {
        PostFractionCut(in_fields.negative, in_listener);
    }
}

// ---- text --------------------------------------------------------------

// The longest text: sign, nine leading digits, three two-digit fields with
// their separators, the point and nine fraction digits, the terminator.
const int32_t MAX_TEXT = 40;

// The text primitive for a kind with or without seconds.
template <TDWType K>
void WriteText(const typename Kind<K>::Value& in_value, char* out_target, int32_t& io_length,
               uint32_t in_leading, int16_t in_fraction, IConversionListener& in_listener,
               bool in_pad)
{
    if constexpr (Kind<K>::HasSeconds)
        IntervalToOtherTypesConversion::ConvertToChar(in_value, 0, out_target, io_length,
                                                      in_leading, in_fraction, &in_listener,
                                                      in_pad);
    else
        IntervalToOtherTypesConversion::ConvertToChar(in_value, 0, out_target, io_length,
                                                      in_leading, &in_listener, in_pad);
}

// Precisions are read within 0 to 9.
inline uint32_t ClampLeading(int32_t in_precision)
{
    return in_precision < 0 ? 0u : (in_precision > 9 ? 9u : static_cast<uint32_t>(in_precision));
}
inline int16_t ClampFraction(int16_t in_precision)
{
    return in_precision < 0 ? int16_t(0) : (in_precision > 9 ? int16_t(9) : in_precision);
}

// A leading field with more digits than its slot of L + 1 characters (sign
// included), or a fraction with more than F digits, cannot be written.
template <TDWType K>
void CheckSlots(const Fields<K>& in_fields, uint32_t in_leading, int16_t in_fraction)
{
    const uint32_t digits = NumberConverter::GetNumberOfDigits(in_fields.whole[0]);
    bool fits = digits <= (in_fields.negative ? in_leading : in_leading + 1);
    if (Kind<K>::HasSeconds && in_fraction > 0 && in_fields.fraction != 0)
        fits = fits && NumberConverter::GetNumberOfDigits(in_fields.fraction) <=
                           static_cast<uint32_t>(in_fraction);
    if (!fits)
        TALVIK_THROW(NumberConversionInvalidDataException(L"NumToStrConvFailed"));
}

// The narrow text into in_capacity characters (terminator included), the
// primitive's results posted; a null target still meets the capacity.
// Returns the whole text's length in io_length's place through out_whole.
template <TDWType K>
void ToNarrow(const typename Kind<K>::Value& in_value, uint32_t in_leading, int16_t in_fraction,
              bool in_pad, char* out_target, int32_t in_capacity, int32_t& out_length,
              int32_t& out_whole, IConversionListener& in_listener)
{
    out_whole = 0;
    WriteText<K>(in_value, nullptr, out_whole, in_leading, in_fraction, in_listener, in_pad);
    out_length = in_capacity;
    if (out_target) {
        WriteText<K>(in_value, out_target, out_length, in_leading, in_fraction, in_listener, in_pad);
        return;
    }
    // Only a buffer that cannot take the whole text posts; that one is
    // shorter than the longest text, so scratch storage stands in for it.
    if (in_capacity >= out_whole + 1) {
        out_length = out_whole;
        return;
    }
    char scratch[MAX_TEXT];
    WriteText<K>(in_value, scratch, out_length, in_leading, in_fraction, in_listener, in_pad);
}

// Without fraction digits the fraction field is not written, whatever it
// holds; the primitive is handed the value without it.
template <TDWType K>
typename Kind<K>::Value Shown(const typename Kind<K>::Value& in_value, int16_t in_fraction)
{
    typedef typename Kind<K>::Value V;
    V value = in_value;
    if (Kind<K>::HasSeconds && in_fraction == 0)
        value.*(V::s_members[Kind<K>::Count]) = 0;
    return value;
}

// The source's seconds precision, which only the kinds with seconds hold.
template <TDWType K, typename M>
int16_t SourceFraction(const M& in_members)
{
    if constexpr (Kind<K>::HasSeconds)
        return ClampFraction(in_members.m_sourcePrecision);
    else
        return 0;
}

// The precisions a text is written with, once the value is known to fit
// its slots.
template <TDWType K>
struct TextPlan {
    template <typename M>
    TextPlan(const M& in_members, const typename Kind<K>::Value& in_value)
        : leading(ClampLeading(in_members.m_sourceLeadingPrecision)),
          fraction(SourceFraction<K>(in_members)),
          pad(in_members.m_padLeadingField)
    {
        CheckSlots(Fields<K>(in_value), leading, fraction);
        shown = Shown<K>(in_value, fraction);
    }

    uint32_t leading;
    int16_t fraction;
    bool pad;
    typename Kind<K>::Value shown;
};

template <TDWType K, typename M>
void ToChar(const M& in_members, const typename Kind<K>::Value& in_value, void* out_target,
            int32_t& io_targetLength, IConversionListener& in_listener)
{
    const TextPlan<K> plan(in_members, in_value);
    int32_t whole = 0;
    ToNarrow<K>(plan.shown, plan.leading, plan.fraction, plan.pad, static_cast<char*>(out_target),
                in_members.m_targetLength, io_targetLength, whole, in_listener);
}

// Takes the results of a step whose output is not what is delivered.
class DroppingIntervalListener : public IConversionListener {
public:
    void Post(const ConversionResult&) override {}
};

// The narrow text is made for a buffer of the target's bytes; it is widened
// one code unit per character when it fits with its terminator, else the
// kinds with seconds are cut to the characters that fit (01S07) and the
// others are out of range. The length is the narrow length in code units.
// Only the widening step posts: a narrow cut is never what is delivered.
template <TDWType K, typename M>
void ToWChar(const M& in_members, const typename Kind<K>::Value& in_value, void* out_target,
             int32_t& io_targetLength, IConversionListener& in_listener)
{
    const TextPlan<K> plan(in_members, in_value);
    const EncodingType encoding = in_members.m_targetEncoding;
    const int64_t unit = static_cast<int64_t>(EncodingInfo::GetNumBytesInCodeUnit(encoding));
    const int64_t capacity = in_members.m_targetLength;
    char text[MAX_TEXT];
    int32_t whole = MAX_TEXT;
    WriteText<K>(plan.shown, text, whole, plan.leading, plan.fraction, in_listener, plan.pad);
    DroppingIntervalListener narrowPosts;
    char narrow[MAX_TEXT];
    int32_t n = 0;
    ToNarrow<K>(plan.shown, plan.leading, plan.fraction, plan.pad, narrow,
                capacity > MAX_TEXT ? MAX_TEXT : static_cast<int32_t>(capacity), n, whole,
                narrowPosts);
    io_targetLength = static_cast<int32_t>(n * unit);

    int64_t shown = n;
    if (capacity < (n + 1) * unit) {
        shown = capacity / unit - 1;
        const bool cut = Kind<K>::HasSeconds &&
                         capacity > (static_cast<int64_t>(plan.leading) + 1) * unit &&
                         IntervalText::CutKeepsFields(std::string(text, static_cast<size_t>(whole)),
                                                      static_cast<size_t>(shown));
        if (!cut) {
            PostOutOfRange(CONV_OVERFLOW_UNKNOWN, in_listener);
            return;
        }
        IntervalToOtherTypesConversion::PostFractionalTruncationWarning(in_value.IsNegative,
                                                                        &in_listener);
    }
    if (out_target && !WriteAsciiAsWide(text, static_cast<uint32_t>(shown), out_target,
                                        static_cast<uint32_t>((shown + 1) * unit), encoding))
        PostOutOfRange(CONV_OVERFLOW_UNKNOWN, in_listener);
}

// The stored image: the fields, the sign byte, zero padding.
template <TDWType K>
void ToBinary(const typename Kind<K>::Value& in_value, int32_t in_targetLength, void* out_target,
              int32_t& io_targetLength, IConversionListener& in_listener)
{
    typedef typename Kind<K>::Value V;
    constexpr int fieldCount = Kind<K>::Count + (Kind<K>::HasSeconds ? 1 : 0);
    constexpr int32_t size = static_cast<int32_t>(sizeof(V));
    static_assert(size == (4 * fieldCount + 4), "fields, the sign byte and padding");
    io_targetLength = in_targetLength;
    if (in_targetLength < size) {
        PostOutOfRange(CONV_OVERFLOW_UNKNOWN, in_listener);
        return;
    }
    io_targetLength = size;
    if (!out_target)
        return;
    unsigned char image[size];
    std::memset(image, 0, sizeof(image));
    for (int i = 0; i < fieldCount; ++i) {
        const uint32_t field = in_value.*(V::s_members[i]);
        std::memcpy(image + 4 * i, &field, 4);
    }
    image[4 * fieldCount] = in_value.IsNegative ? 1 : 0;
    std::memcpy(out_target, image, sizeof(image));
}

// ---- numbers -----------------------------------------------------------

// The single field with the sign into an integer of the target's width,
// written also when out of range (two's complement of the width).
template <TDWType K, TDWType T>
void ToInteger(const Fields<K>& in_fields, int32_t in_targetLength, void* out_target,
               int32_t& io_targetLength, IConversionListener& in_listener)
{
    typedef typename CTarget<T>::ValueType C;
    typedef typename std::make_unsigned<C>::type U;
    io_targetLength = in_targetLength;
    if (in_targetLength < static_cast<int32_t>(sizeof(C))) {
        PostOutOfRange(CONV_OVERFLOW_UNKNOWN, in_listener);
        return;
    }
    const uint64_t v = in_fields.whole[0];
    const U bits = static_cast<U>(in_fields.negative ? 0 - v : v);
    if (out_target)
        std::memcpy(out_target, &bits, sizeof(bits));
    const uint64_t maximum = static_cast<uint64_t>(static_cast<U>(~U(0)) >> (std::is_signed<C>::value ? 1 : 0));
    bool posted = true;
    if (in_fields.negative && !std::is_signed<C>::value)
        PostOutOfRange(CONV_OVERFLOW_TOO_SMALL, in_listener);
    else if (in_fields.negative && v > maximum + 1)
        PostOutOfRange(CONV_OVERFLOW_TOO_SMALL, in_listener);
    else if (!in_fields.negative && v > maximum)
        PostOutOfRange(CONV_OVERFLOW_TOO_LARGE, in_listener);
    else
        posted = false;
    if (!posted && in_fields.fraction != 0)
        PostFractionCut(in_fields.negative, in_listener);
}

// A one-field kind other than SECOND: exact at scale 0; the target's
// precision and scale only bound the digits.
template <TDWType K>
void ToNumeric(const SqlToCMembersIntervalNumeric& in_members, const Fields<K>& in_fields,
               void* out_target, int32_t& io_targetLength, IConversionListener& in_listener)
{
    const int32_t room = io_targetLength;
    io_targetLength = static_cast<int32_t>(sizeof(SQL_NUMERIC_STRUCT));
    if (!HasRoom<SQL_NUMERIC_STRUCT>(room, in_listener))
        return;
    const uint32_t v = in_fields.whole[0];
    if (NumberConverter::GetNumberOfDigits(v) > in_members.m_precision - in_members.m_scale) {
        PostOutOfRange(Side(in_fields.negative), in_listener);
        return;
    }
    SQL_NUMERIC_STRUCT value;
    std::memset(&value, 0, sizeof(value));
    value.precision = static_cast<SQLCHAR>(in_members.m_sourceLeadingPrecision & 0xFF);
    value.scale = 0;
    value.sign = in_fields.negative ? 0 : 1;
    for (int i = 0; i < 4; ++i)
        value.val[i] = static_cast<SQLCHAR>(v >> (8 * i));
    if (out_target)
        StoreValue(value, out_target);
}

// SECOND: the seconds and fraction (units of 10^-F) at the target's scale,
// exact in up to the structure's 16 bytes; digits the scale drops are 01S07.
void SecondToNumeric(const SqlToCMembersSecondNumeric& in_members, const Fields<TDW_C_INTERVAL_SECOND>& in_fields,
                     void* out_target, int32_t& io_targetLength, IConversionListener& in_listener)
{
    if (!HasRoom<SQL_NUMERIC_STRUCT>(io_targetLength, in_listener)) {
        io_targetLength = static_cast<int32_t>(sizeof(SQL_NUMERIC_STRUCT));
        return;
    }
    const int32_t precision = in_members.m_precision;
    // The structure's scale is one signed byte: a scale beyond it is held at
    // the byte's limit rather than cut to its low byte, so that the value is
    // computed at the very scale the header states.
    const int32_t scale = in_members.m_scale < -128 ? -128 : (in_members.m_scale > 127 ? 127 : in_members.m_scale);
    const uint32_t v = in_fields.whole[0];
    const uint32_t f = in_fields.fraction;
    const bool negative = in_fields.negative;
    if (NumberConverter::GetNumberOfDigits(v) > precision - scale) {
        PostOutOfRange(Side(negative), in_listener);
        return;
    }
    SQL_NUMERIC_STRUCT value;
    std::memset(&value, 0, sizeof(value));
    value.precision = static_cast<SQLCHAR>(precision & 0xFF);
    value.scale = static_cast<SQLSCHAR>(scale);
    value.sign = negative ? 0 : 1;
    const int16_t digits = ClampFraction(in_members.m_sourcePrecision);
    if (f != 0 && (in_members.m_sourcePrecision <= 0 ||
                   NumberConverter::GetNumberOfDigits(f) > static_cast<uint32_t>(digits))) {
        // Not a count of units of 10^-F: the header and a zero value.
        if (out_target)
            StoreValue(value, out_target);
        in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_UNKNOWN));
        return;
    }
    bool truncated = false;
    if (scale < 0) {
        // Whole tens, hundreds, ... of seconds: the rest and the fraction
        // are dropped (a 32-bit v has at most ten digits).
        uint64_t step = 1;
        for (int32_t i = 0; i < -scale && step <= v; ++i)
            step *= 10;
        const uint64_t whole = v / step;
        truncated = v % step != 0 || f != 0;
        for (int i = 0; i < 8; ++i)
            value.val[i] = static_cast<SQLCHAR>(whole >> (8 * i));
    } else {
        uint64_t pow = 1;
        for (int16_t i = 0; i < digits; ++i)
            pow *= 10;
        // Below 2^64: v is a 32-bit field, f below 10^F.
        const TDWExactNumericType exact(static_cast<unsigned long long>(v) * pow + f, digits,
                                        static_cast<short>(negative ? -1 : 1));
        SQL_NUMERIC_STRUCT fitted;
        bool outOfRange = false;
        exact.ToSqlNumericStruct(fitted, 127, static_cast<short>(scale), outOfRange, truncated);
        if (outOfRange) {
            PostOutOfRange(Side(negative), in_listener);
            return;
        }
        std::memcpy(value.val, fitted.val, sizeof(value.val));
    }
    io_targetLength = static_cast<int32_t>(sizeof(SQL_NUMERIC_STRUCT));
    if (out_target)
        StoreValue(value, out_target);
    if (truncated)
        PostFractionCut(negative, in_listener);
}

// ---- dispatch ----------------------------------------------------------

template <TDWType S>
struct Source {
    static constexpr TDWType K = KindOf(S);
    typedef typename Kind<K>::Value V;

    template <bool Wide, TDWType T, typename M>
    static void Run(const M& in_members, const void* in_source, int32_t, void* out_target,
                    int32_t& io_targetLength, IConversionListener& in_listener)
    {
        static_assert(!Wide, "interval sources are stored values");
        const V& value = *static_cast<const V*>(in_source);
        if constexpr (T == TDW_C_CHAR) {
            ToChar<K>(in_members, value, out_target, io_targetLength, in_listener);
        } else if constexpr (T == TDW_C_WCHAR) {
            ToWChar<K>(in_members, value, out_target, io_targetLength, in_listener);
        } else if constexpr (T == TDW_C_BINARY) {
            ToBinary<K>(value, in_members.m_targetLength, out_target, io_targetLength,
                        in_listener);
        } else if constexpr (IsIntervalTarget(T)) {
            ToInterval<K, T>(Fields<K>(value), in_members.m_leadingPrecision, out_target,
                             io_targetLength, in_listener);
        } else if constexpr (T == TDW_C_NUMERIC) {
            if constexpr (K == TDW_C_INTERVAL_SECOND)
                SecondToNumeric(in_members, Fields<K>(value), out_target, io_targetLength,
                                in_listener);
            else
                ToNumeric<K>(in_members, Fields<K>(value), out_target, io_targetLength,
                             in_listener);
        } else {
            static_assert(IsIntegerTarget(T), "the interval targets");
            ToInteger<K, T>(Fields<K>(value), in_members.m_targetLength, out_target,
                            io_targetLength, in_listener);
        }
    }
};

}  // namespace IntervalSourceToC

#define PLENTH_SQLTOC_INTERVAL_DEFINE(S, T, M, H, R) \
    PLENTH_SQLTOC_DEFINE(IntervalSourceToC::Source<S>, S, T, M)
PLENTH_SQLTOC_INTERVAL_SOURCE_PAIRS(PLENTH_SQLTOC_INTERVAL_DEFINE)
#undef PLENTH_SQLTOC_INTERVAL_DEFINE

}  // namespace Support
}  // namespace Talvik
