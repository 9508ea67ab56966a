// Application text into SQL values: the two encoding functors of the
// character columns and the parsing functors of every other column. Wide text is narrowed to one byte per code unit first (a unit above
// U+00FF is 22018), so the narrow and the wide functor of a target share one
// conversion.
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"

#include <cstring>

#include "EncodingInfo.h"
#include "../SqlToC/SqlCommonToCFunctor.h"
#include "CCommonToSqlFunctor.h"
#include "TypedDataWrapper/Conversions/CharToIntervalTypesConversion.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace Talvik {
namespace Support {

// Source and column share an encoding here, so the text is copied byte for byte. Both limits are
// tested before the copy, which means a refused text leaves out_target untouched.
template <int N>
void CToSqlIdentEncodingFunctor<N>::operator()(const void* in_source, int32_t in_sourceLength,
                                               void* out_target, int32_t& io_targetLength,
                                               IConversionListener& in_listener)
{
    const uint32_t length = CToSqlDecodeLength(in_sourceLength);
    // Only the null-target and success paths replace this value; after a refusal it still reads
    // m_allowedLength.
    io_targetLength = static_cast<int32_t>(m_allowedLength);
    // Without a buffer this is a size query: the full length is returned and no limit is applied.
    // A 12-byte text for a 10-byte column reports 12 and posts nothing.
    if (!out_target) {
        io_targetLength = static_cast<int32_t>(length);
        return;
    }
    // The byte limit comes first, so an overlong text is never counted. A m_maxCharacters of 0
    // means no character limit. With m_allowedLength 20 and m_maxCharacters 5, six ASCII letters
    // in UTF-8 pass the byte test and fail the character test.
    if (length > m_allowedLength ||
        (m_maxCharacters != 0 && CharacterCounter::Count(in_source, length, m_encoding) > m_maxCharacters)) {
        in_listener.Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        return;
    }
    // memcpy requires valid pointers even for zero bytes, so an empty text skips it.
    if (length > 0)
        std::memcpy(out_target, in_source, length);
    io_targetLength = static_cast<int32_t>(length);
}

// The template body is defined in this source file, so other sources can link only against the
// sizes instantiated here; another N needs its own line.
template class CToSqlIdentEncodingFunctor<1>;
template class CToSqlIdentEncodingFunctor<2>;
template class CToSqlIdentEncodingFunctor<4>;

namespace {

// A cut text is an error toward a column: the transcoding's cut is posted as
// 22001 here.
using TruncationIsErrorListener = CToSql::TruncationErrorListener<CONV_STRING_TRUNCATION>;

}  // namespace

// Transcodes straight into the target and judges the result afterwards, since the size in the
// column's encoding is known only after conversion. Unlike the same-encoding functor, a refused
// text may already have left bytes in out_target; the zero length is what marks the value as
// empty.
void CToSqlDiffEncodingFunctor::operator()(const void* in_source, int32_t in_sourceLength,
                                           void* out_target, int32_t& io_targetLength,
                                           IConversionListener& in_listener)
{
    const int32_t length = static_cast<int32_t>(CToSqlDecodeLength(in_sourceLength));
    io_targetLength = static_cast<int32_t>(m_allowedLength);
    TruncationIsErrorListener listener(in_listener);
    int32_t written = 0;
    int32_t total = 0;
    // written receives the bytes stored and total the bytes the whole text needs; comparing the
    // two is how a cut is recognised below.
    StringTypesConversion::ConvertCharHelper(in_source, length, m_sourceEncoding, out_target,
                                             static_cast<int32_t>(m_allowedLength),
                                             m_targetEncoding, written, &total, false, false,
                                             m_streamConverter, &listener);
    // Reported before the null test, so a call without a buffer gets the full transcoded size.
    io_targetLength = total;
    if (!out_target)
        return;
    // A refused text leaves an empty value: no cut part of it stays behind
    // in the holder to be sent by a caller that missed the error.
    if (written < total) {
        // With 10 bytes allowed and 12 needed, the length drops from 12 to 0. The wrapped listener
        // deals with the error for the cut, so none is posted here.
        io_targetLength = 0;
        return;
    }
    // The whole text was written: it may still hold more characters than the column.
    if (m_maxCharacters != 0 &&
        CharacterCounter::Count(out_target, static_cast<uint32_t>(written), m_targetEncoding) >
            m_maxCharacters) {
        // No cut occurred on this path, so the conversion had no truncation to report and the
        // error must be posted here.
        in_listener.Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        io_targetLength = 0;
    }
}

namespace CCharToSql {

// Narrow text as the primitives take it; for wide sources it owns the
// narrowed copy for the call.
struct Text {
    // Borrowed, never freed through this pointer: it refers either to the caller's source or to
    // the narrow array below, and is valid only as long as that buffer is.
    const char* bytes = nullptr;
    // Counts text bytes only, without a terminator.
    uint32_t length = 0;
    AutoArrayPtr<char> narrow;
};

// Only wide sources ask for the encoding; the narrow path of ReadText never calls this.
template <typename M>
EncodingType SourceEncoding(const M& in_members)
{
    return in_members.m_sourceEncoding;
}
// These exact-match overloads are preferred to the template, so the structs listed here are never
// asked for m_sourceEncoding.
inline EncodingType SourceEncoding(const CToSqlMembersNone&) { return ENC_UTF_8; }
inline EncodingType SourceEncoding(const CToSqlMembersNumeric&) { return ENC_UTF_8; }
inline EncodingType SourceEncoding(const CToSqlMembersFraction&) { return ENC_UTF_8; }
inline EncodingType SourceEncoding(const CToSqlMembersBinary&) { return ENC_UTF_8; }
inline EncodingType SourceEncoding(const CToSqlMembersInterval&) { return ENC_UTF_8; }

// False (after 22018) when the wide text holds a character above U+00FF.
template <bool Wide, typename M>
bool ReadText(const M& in_members, const void* in_source, int32_t in_sourceLength, Text& out_text,
              IConversionListener& in_listener)
{
    const uint32_t length = CToSqlDecodeLength(in_sourceLength);
    if constexpr (!Wide) {
        (void)in_members;
        (void)in_listener;
        // Narrow text is not copied, so the length, not a terminator, marks its end.
        out_text.bytes = static_cast<const char*>(in_source);
        out_text.length = length;
        return true;
    } else {
        out_text.narrow =
            UnicodeStringTypesConversion::ConvertToChar(in_source, length, SourceEncoding(in_members));
        // A null array is the converter's failure signal. An empty text must not be confused with
        // it: that yields an array holding just the terminator.
        if (!out_text.narrow.Get()) {
            in_listener.Post(ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
            return false;
        }
        out_text.bytes = out_text.narrow.Get();
        // The array length includes the terminator: wide "café" gives 5 elements and a length of
        // 4, and an empty text gives 1 and 0.
        out_text.length = out_text.narrow.GetLength() - 1;
        return true;
    }
}

template <TDWType S>
constexpr bool IsIntegerTarget()
{
    // Relies on the integer types being contiguous in TDWType; an enumerator inserted between
    // these two would be taken for an integer.
    return S >= TDW_SQL_STINYINT && S <= TDW_SQL_UBIGINT;
}

template <TDWType S>
constexpr bool IsBinaryTarget()
{
    return S == TDW_SQL_BINARY || S == TDW_SQL_VARBINARY || S == TDW_SQL_LONGVARBINARY;
}

using CToSql::IntegerOf;

// Column precisions above 9 digits of fraction keep all nine.
inline int16_t FractionDigits(int16_t in_precision)
{
    // Only the upper end is capped: 12 becomes 9, 6 stays 6, and a negative precision passes
    // through unchanged.
    return in_precision > 9 ? 9 : in_precision;
}

// Narrows the text if needed, then hands it to the one parser chosen by S. Where a parser fills a
// struct, a null out_target is replaced by a local scratch value, so the text is still parsed and
// its errors still reach the listener.
template <bool Wide, TDWType S, typename M>
void Run(const M& in_members, const void* in_source, int32_t in_sourceLength, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    // Lives for the whole call because it may own the narrowed bytes that the parsers read.
    Text text;
    // Must precede ReadText and the conversion: the hex parser takes this as the capacity of the
    // target. For other targets a failed ReadText returns with io_targetLength as the caller
    // passed it.
    if constexpr (IsBinaryTarget<S>())
        io_targetLength = static_cast<int32_t>(in_members.m_allowedLength);
    if (!ReadText<Wide>(in_members, in_source, in_sourceLength, text, in_listener))
        return;
    if constexpr (IsBinaryTarget<S>()) {
        // Digits that would give more bytes than the column holds are an
        // error: a cut value must not reach the server.
        StringTypesConversion::ConvertHexaStringToBinary(
            text.bytes, text.length, static_cast<unsigned char*>(out_target), io_targetLength,
            false, &in_listener, true);
    } else if constexpr (S == TDW_SQL_BIT) {
        io_targetLength = 1;
        unsigned char bit = 0;
        // Passes results on and remembers a failure, so the initial 0 is not stored as if it had
        // been parsed.
        SqlToC::NotingListener noted(in_listener);
        StringTypesConversion::ConvertCharToBit(text.bytes, text.length, bit, &noted);
        if (out_target && !noted.Failed())
            std::memcpy(out_target, &bit, 1);
    } else if constexpr (S == TDW_SQL_NUMERIC || S == TDW_SQL_DECIMAL) {
        io_targetLength = static_cast<int32_t>(sizeof(TDWExactNumericType));
        TDWExactNumericType scratch;
        // Parses in place when a target is given, so out_target must be aligned for the struct;
        // the bit and integer branches use memcpy and have no such need.
        TDWExactNumericType& value =
            out_target ? *static_cast<TDWExactNumericType*>(out_target) : scratch;
        StringTypesConversion::ConvertCCharToSqlExactNumeric<S>(
            text.bytes, text.length, in_members.m_precision, in_members.m_scale, value,
            &in_listener);
    } else if constexpr (IsIntegerTarget<S>()) {
        using T = typename IntegerOf<S>::Type;
        io_targetLength = static_cast<int32_t>(sizeof(T));
        // Starting from 0 keeps indeterminate bytes out of the column if the parser assigns
        // nothing.
        T value = 0;
        StringTypesConversion::StringToInteger(text.bytes, text.length, true, value, &in_listener);
        if (out_target)
            std::memcpy(out_target, &value, sizeof(T));
    } else if constexpr (S == TDW_SQL_REAL || S == TDW_SQL_FLOAT || S == TDW_SQL_DOUBLE) {
        // FLOAT is an 8-byte value like DOUBLE; only REAL takes 4. The final argument of the call
        // follows the same split, and out_target goes in directly, with no scratch value for null.
        io_targetLength = S == TDW_SQL_REAL ? 4 : 8;
        StringTypesConversion::ConvertCharToApproxNum(text.bytes, text.length, out_target,
                                                      io_targetLength, &in_listener,
                                                      S != TDW_SQL_REAL);
    } else if constexpr (S == TDW_SQL_GUID) {
        TDWGuid scratch;
        TDWGuid& value = out_target ? *static_cast<TDWGuid*>(out_target) : scratch;
        // The length is left to the parser here, unlike in the date and time branches, which set
        // it beforehand.
        StringTypesConversion::ConvertCharToSqlGuid(text.bytes, text.length, value,
                                                    io_targetLength, &in_listener);
    } else if constexpr (S == TDW_SQL_TYPE_DATE) {
        io_targetLength = static_cast<int32_t>(sizeof(TDWDate));
        // The date only gives the scratch value a definite start; it is never copied to the
        // caller.
        TDWDate scratch(1900, 1, 1);
        TDWDate& value = out_target ? *static_cast<TDWDate*>(out_target) : scratch;
        // The parser writes the three fields by reference, directly into the caller's struct when
        // there is one.
        StringTypesConversion::StringToDate(text.bytes, text.length, true, value.Year,
                                            value.Month, value.Day, &in_listener);
    } else if constexpr (S == TDW_SQL_TYPE_TIME) {
        io_targetLength = static_cast<int32_t>(sizeof(TDWTime));
        TDWTime scratch(0, 0, 0, 0);
        TDWTime& value = out_target ? *static_cast<TDWTime*>(out_target) : scratch;
        StringTypesConversion::StringToTime(text.bytes, text.length, true,
                                            FractionDigits(in_members.m_fractionalPrecision),
                                            value.Hour, value.Minute, value.Second,
                                            value.Fraction, &in_listener);
    } else if constexpr (S == TDW_SQL_TYPE_TIMESTAMP) {
        io_targetLength = static_cast<int32_t>(sizeof(TDWTimestamp));
        TDWTimestamp scratch;
        TDWTimestamp& value = out_target ? *static_cast<TDWTimestamp*>(out_target) : scratch;
        StringTypesConversion::StringToTimestamp(text.bytes, text.length, true,
                                                 FractionDigits(in_members.m_fractionalPrecision),
                                                 value, &in_listener);
    } else {
        // Another range test that leans on enumerator order: the interval types must stay
        // contiguous from DAY to YEAR_TO_MONTH.
        static_assert(S >= TDW_SQL_INTERVAL_DAY && S <= TDW_SQL_INTERVAL_YEAR_TO_MONTH,
                      "no conversion for this target");
        using V = typename TDWTypeMapping<S>::DataType;
        V scratch;
        V& value = out_target ? *static_cast<V*>(out_target) : scratch;
        // V follows from S through TDWTypeMapping, so single-field and multi-field intervals share
        // this call. It also receives io_targetLength, which this branch does not set.
        CharToIntervalTypesConversion::ConvertCharToSqlInterval<S, V>(
            text.bytes, text.length, value, io_targetLength,
            FractionDigits(in_members.m_fractionalPrecision), in_members.m_leadingPrecision,
            &in_listener, &in_members.m_intervalParser);
    }
}

}  // namespace CCharToSql

// Each pair in the list brings its own members struct M, which must carry the fields that Run
// reads for that S, such as m_precision and m_scale for NUMERIC.
#define PLENTH_CCHAR_DEFINE(C, S, M, H) PLENTH_CTOSQL_DEFINE(CCharToSql, C, S, M, H)
PLENTH_CTOSQL_CHAR_PAIRS(PLENTH_CCHAR_DEFINE)

}  // namespace Support
}  // namespace Talvik
