// Character sources into application buffers: the two character copies, and
// the number, bit, date, time, timestamp, binary and GUID targets. The text
// is read by the StringTypesConversion primitives; the narrow and the wide
// sources of one target each share one instantiation of the conversion.
#include "TypedDataWrapper/ConversionFunctors/SqlCharToCFunctor.h"

#include <cstring>
#include <limits>

#include "EncodingInfo.h"
#include "ErrorException.h"
#include "SqlCommonToCFunctor.h"
#include "SqlFixedToCFunctor.h"
#include "TypedDataWrapper/Conversions/CharToIntervalTypesConversion.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Talvik {
namespace Support {

// Both lengths go to the helper: io_targetLength, which it may update for the caller, and the
// member m_targetLength, which is passed along with it.
template <int N>
void CharToCharIdentEncCvtFunctor<N>::ConvertOther(const void* in_source, int32_t in_sourceLength,
                                                   void* out_target, int32_t& io_targetLength,
                                                   IConversionListener& in_listener)
{
    // A negative length is never copied as a count: a marker is no text.
    const int32_t length = static_cast<int32_t>(SqlToC::NormalizeLength(in_sourceLength));
    StringTypesConversion::CharIdenticalHelper<N, true, false>(
        in_source, length, out_target, io_targetLength, m_targetLength, &in_listener);
}

// ConvertOther is defined in this source file, so other sources can link only against the widths
// instantiated here; a new N needs its own line.
template class CharToCharIdentEncCvtFunctor<1>;
template class CharToCharIdentEncCvtFunctor<2>;
template class CharToCharIdentEncCvtFunctor<4>;

// On entry io_targetLength is the size of the buffer, on return the total reported by
// ConvertCharHelper. The total is handed back rather than the written count, which is not used
// further.
void CharToFromWCharCvtFunctor::operator()(const void* in_source, int32_t in_sourceLength,
                                           void* out_target, int32_t& io_targetLength,
                                           IConversionListener& in_listener)
{
    const int32_t length = static_cast<int32_t>(SqlToC::NormalizeLength(in_sourceLength));
    // Below one code unit the buffer has no place even for the terminator.
    const int32_t room = io_targetLength < 0 ? 0 : io_targetLength;
    const int32_t unit = EncodingInfo::GetNumBytesInCodeUnit(m_targetEncoding);
    int32_t written = 0;
    int32_t total = 0;
    // Only a real buffer takes this path; a null target goes to the ordinary call below, whatever
    // its length. With two-byte target units a room of 0 or 1 ends here. The helper then runs with
    // no buffer, so the total is still found and errors in the text still reach the listener.
    if (out_target && room < unit) {
        StringTypesConversion::ConvertCharHelper(in_source, length, m_sourceEncoding, nullptr, 0,
                                                 m_targetEncoding, written, &total, true, false,
                                                 m_streamConverter, &in_listener);
        // Posted for an empty source too, because the terminator alone has no place.
        in_listener.Post(ConversionResult::MAKE_STRING_TRUNCATION());
        io_targetLength = total;
        return;
    }
    StringTypesConversion::ConvertCharHelper(in_source, length, m_sourceEncoding, out_target, room,
                                             m_targetEncoding, written, &total, true, false,
                                             m_streamConverter, &in_listener);
    io_targetLength = total;
}

// Turns a length into a byte count for the target encoding by the worst case per source unit. With
// one-byte source units, two-byte target units and two units per code point, 10 gives (10 - 2) / 1
// = 8 units, then 8 * 2 * 2 = 32 bytes. A result of -1 means no usable length: the input was
// negative or the result does not fit.
int32_t CharToFromWCharCvtFunctor::GetRetrievalLength(int32_t in_length) const
{
    if (in_length < 0)
        return -1;
    // Held in 64 bits so that the subtraction and the products below are computed in 64 bits and
    // cannot wrap before the range check.
    const int64_t perPoint = EncodingInfo::GetMaxCodeUnitsInCodePoint(m_targetEncoding);
    // Without this check a length of 0 would give a negative byte count. A length equal to
    // perPoint also ends at 0, through the subtraction.
    if (in_length < perPoint)
        return 0;
    const int64_t units = (in_length - perPoint) / EncodingInfo::GetNumBytesInCodeUnit(m_sourceEncoding);
    const int64_t bytes = units * perPoint * EncodingInfo::GetNumBytesInCodeUnit(m_targetEncoding);
    // With the widths of the example above, 1000000000 gives 3999999992 bytes, more than an
    // int32_t holds, so -1 is returned instead of a wrapped number.
    return bytes > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(bytes);
}

namespace CharSourceToC {

using namespace SqlToC;

// The source text as the primitives take it.
struct Text {
    // Borrowed from the caller's source, not copied: valid only as long as that buffer is.
    const char* bytes;
    uint32_t length;
};

// The sign is lost here: -12 and 12 give the same text, and a marker gives an empty one. Whoever
// needs the sign must use the original length.
Text SourceText(const void* in_source, int32_t in_sourceLength)
{
    return Text{static_cast<const char*>(in_source), NormalizeLength(in_sourceLength)};
}

// Serves the member sets that carry m_sourceEncoding. For the five sets below the plain overloads
// win over the template; any other set without that field fails to compile until it gets an
// overload.
template <typename M>
EncodingType SourceEncoding(const M& in_members)
{
    return in_members.m_sourceEncoding;
}
// Run uses the encoding only in its wide branches, so for narrow sources this value merely lets
// the shared code compile. A wide pair given one of these sets would be read as UTF-8.
inline EncodingType SourceEncoding(const SqlToCMembersNone&) { return ENC_UTF_8; }
inline EncodingType SourceEncoding(const SqlToCMembersNumeric&) { return ENC_UTF_8; }
inline EncodingType SourceEncoding(const SqlToCMembersTimestamp&) { return ENC_UTF_8; }
inline EncodingType SourceEncoding(const SqlToCMembersTargetLength&) { return ENC_UTF_8; }
inline EncodingType SourceEncoding(const SqlToCMembersInterval&) { return ENC_UTF_8; }

// Narrow sources to SQL_C_NUMERIC: the reading steps of the wide primitive,
// without the narrowing.
void CharToNumeric(const Text& in_text, SQL_NUMERIC_STRUCT* out_target, int16_t in_precision,
                   int16_t in_scale, IConversionListener& in_listener)
{
    TDWExactNumericType value;
    // On failure the structure stays as the caller prepared it. Run passes its NotingListener, so
    // an error posted here also keeps Deliver from storing that structure.
    if (!StringTypesConversion::DoConvertCharToSqlExactNumeric(in_text.bytes, in_text.length, value,
                                                               &in_listener))
        return;
    NumericTypesConversion::ConvertToExactNumeric(value, out_target, in_precision, in_scale,
                                                  &in_listener);
}

// One conversion per target and source width; the members are the pair's set.
template <bool Wide, TDWType T, typename M>
void Run(const M& in_members, const void* in_source, int32_t in_sourceLength, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    const Text text = SourceText(in_source, in_sourceLength);
    const EncodingType encoding = SourceEncoding(in_members);
    // Must be saved before any branch runs, since most of them replace io_targetLength with the
    // length to report. For a four-byte integer and a buffer of 2, the caller sees 4, while
    // Deliver compares the saved 2 with the size, posts 22003 and writes nothing.
    const int32_t room = io_targetLength;
    // Truncation results pass through without counting as failure, so a value with cut fraction
    // digits is still delivered; any other result blocks the store.
    NotingListener noted(in_listener);
    if constexpr (T == TDW_C_BINARY) {
        // Takes the original signed length, not text.length, because a negative one has to be
        // reported as truncation. There is no scratch value here, so the plain listener is enough.
        CopyToBinary(in_source, in_sourceLength, out_target, in_members.m_targetLength,
                     io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_BIT) {
        // Set before the conversion, so the size is reported even when the text is refused.
        io_targetLength = 1;
        unsigned char bit = 0;
        if constexpr (Wide)
            StringTypesConversion::ConvertWCharToBit(text.bytes, text.length, encoding, &bit, &noted);
        else
            StringTypesConversion::ConvertCharToBit(text.bytes, text.length, bit, &noted);
        Deliver(bit, noted, out_target, room, in_listener);
    } else if constexpr (IsIntegerTarget(T)) {
        typename CTarget<T>::ValueType value = 0;
        if constexpr (Wide) {
            // The wide primitive is handed io_targetLength itself, while the narrow branch sets
            // the size by hand. Either way the buffer's size survives only in room.
            StringTypesConversion::ConvertWCharToCNum(text.bytes, text.length, &value,
                                                      io_targetLength, encoding, &noted);
        } else {
            io_targetLength = CTarget<T>::Size;
            StringTypesConversion::StringToInteger(text.bytes, text.length, false, value, &noted);
        }
        Deliver(value, noted, out_target, room, in_listener);
    } else if constexpr (T == TDW_C_NUMERIC) {
        io_targetLength = CTarget<T>::Size;
        SQL_NUMERIC_STRUCT value;
        // Deliver copies the whole structure, so bytes that no conversion sets must not carry
        // stack leftovers to the application.
        std::memset(&value, 0, sizeof(value));
        if constexpr (Wide) {
            StringTypesConversion::ConvertWCharToExactNum(text.bytes, text.length, 0, encoding,
                                                          &value, in_members.m_precision,
                                                          in_members.m_scale, &noted);
        } else {
            CharToNumeric(text, &value, in_members.m_precision, in_members.m_scale, noted);
        }
        Deliver(value, noted, out_target, room, in_listener);
    } else if constexpr (T == TDW_C_FLOAT || T == TDW_C_DOUBLE) {
        typename CTarget<T>::ValueType value = 0;
        // A local copy takes whatever length the primitive reports: a caller who passed 20 for a
        // double still finds 20 afterwards.
        int32_t length = CTarget<T>::Size;
        if constexpr (Wide) {
            StringTypesConversion::ConvertWCharToApproxNum(text.bytes, text.length, encoding, &value,
                                                           length, &noted, T == TDW_C_DOUBLE);
        } else {
            StringTypesConversion::ConvertCharToApproxNum(text.bytes, text.length, &value, length,
                                                          &noted, T == TDW_C_DOUBLE);
        }
        // The length stays the buffer length the caller gave.
        Deliver(value, noted, out_target, room, in_listener);
    } else if constexpr (T == TDW_C_TYPE_DATE) {
        SQL_DATE_STRUCT value = {0, 0, 0};
        if constexpr (Wide) {
            StringTypesConversion::ConvertWCharToDate(text.bytes, text.length, encoding, &value,
                                                      io_targetLength, &noted);
        } else {
            io_targetLength = CTarget<T>::Size;
            StringTypesConversion::StringToDate(text.bytes, text.length, false, value.year,
                                                value.month, value.day, &noted);
        }
        Deliver(value, noted, out_target, room, in_listener);
    } else if constexpr (T == TDW_C_TYPE_TIME) {
        SQL_TIME_STRUCT value = {0, 0, 0};
        if constexpr (Wide) {
            StringTypesConversion::ConvertWCharToTime(text.bytes, text.length, encoding, &value,
                                                      io_targetLength, &noted);
        } else {
            io_targetLength = CTarget<T>::Size;
            // SQL_TIME_STRUCT has no field for a fraction, so this one is dropped after the call;
            // the caller can learn of it only from what the primitive posts.
            uint32_t fraction = 0;
            StringTypesConversion::StringToTime(text.bytes, text.length, false, 0, value.hour,
                                                value.minute, value.second, fraction, &noted);
        }
        Deliver(value, noted, out_target, room, in_listener);
    } else if constexpr (T == TDW_C_TYPE_TIMESTAMP) {
        SQL_TIMESTAMP_STRUCT value;
        std::memset(&value, 0, sizeof(value));
        if constexpr (Wide) {
            StringTypesConversion::ConvertWCharToTimestamp(text.bytes, text.length, encoding,
                                                           in_members.m_fractionalPrecision,
                                                           &value, io_targetLength, &noted);
        } else {
            // Unlike the narrow date and time branches, this one sets no size itself but hands
            // io_targetLength to the primitive.
            StringTypesConversion::ConvertCharToTimestamp(text.bytes, text.length,
                                                          in_members.m_fractionalPrecision, &value,
                                                          io_targetLength, &noted);
        }
        Deliver(value, noted, out_target, room, in_listener);
    } else if constexpr (T == TDW_C_GUID) {
        SQLGUID value;
        std::memset(&value, 0, sizeof(value));
        if constexpr (Wide) {
            StringTypesConversion::ConvertWCharToGuid(text.bytes, text.length, encoding, value,
                                                      io_targetLength, &noted);
        } else {
            StringTypesConversion::ConvertCharToGuid(text.bytes, text.length, value,
                                                     io_targetLength, &noted);
        }
        Deliver(value, noted, out_target, room, in_listener);
    } else if constexpr (IsIntervalTarget(T)) {
        // The reader writes the structure itself (also a value whose literal
        // overflows its own stated precision); a buffer shorter than the
        // structure gets nothing.
        const bool fits = room >= static_cast<int32_t>(sizeof(SQL_INTERVAL_STRUCT));
        // With a short buffer the reader still runs on a null target, so errors in the text are
        // found and take precedence over the missing room.
        SQL_INTERVAL_STRUCT* target = fits ? static_cast<SQL_INTERVAL_STRUCT*>(out_target) : nullptr;
        if constexpr (Wide) {
            CharToIntervalTypesConversion::ConvertWCharToCInterval<T>(
                text.bytes, text.length, encoding, target, io_targetLength,
                in_members.m_fractionalPrecision, in_members.m_leadingPrecision, &noted,
                &in_members.m_intervalParser);
        } else {
            CharToIntervalTypesConversion::ConvertCharToCInterval<T>(
                text.bytes, text.length, target, io_targetLength, in_members.m_fractionalPrecision,
                in_members.m_leadingPrecision, &noted, &in_members.m_intervalParser);
        }
        // Posted only if the reader reported no error, so that one value does not yield two; an
        // earlier truncation does not suppress it. A null out_target with a short length is
        // refused as well.
        if (!fits && !noted.Failed())
            in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
    } else {
        // T is never TDW_C_BINARY in this branch, so the condition is false for any target that
        // gets here. Because it depends on T, it stops the build only when such a pair is
        // instantiated.
        static_assert(T == TDW_C_BINARY, "a character target without a conversion");
    }
}

}  // namespace CharSourceToC

#define PLENTH_SQLTOC_CHAR_DEFINE(S, T, M, H, R) PLENTH_SQLTOC_DEFINE(CharSourceToC, S, T, M)
// A new character pair in this list also needs a branch in Run, or the assertion above fires.
PLENTH_SQLTOC_CHAR_PAIRS(PLENTH_SQLTOC_CHAR_DEFINE)
#undef PLENTH_SQLTOC_CHAR_DEFINE

}  // namespace Support
}  // namespace Talvik
