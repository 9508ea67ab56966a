// Pieces every SQL-to-C functor group shares: length normalisation, the
// listener that notes failures, and the plain copy into SQL_C_BINARY.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>

#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/DateTimeTypesConversion.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Talvik {
namespace Support {
namespace SqlToC {

// The six lowest 32-bit values are the framework's markers (the lowest is
// SQL NULL in bulk fetch).
inline bool IsReservedLength(int32_t in_length)
{
    return in_length <= INT32_MIN + 5;
}

// A marker reads as 0, any other negative length as its magnitude.
inline uint32_t NormalizeLength(int32_t in_length)
{
    if (in_length >= 0)
        return static_cast<uint32_t>(in_length);
    if (IsReservedLength(in_length))
        return 0;
    return static_cast<uint32_t>(-in_length);
}

// A buffer length as room: negative is no room. Target buffers are never
// measured by a negative length's magnitude, which says nothing about the
// bytes the application owns (source lengths are, by NormalizeLength).
inline uint32_t Room(int32_t in_length)
{
    return in_length > 0 ? static_cast<uint32_t>(in_length) : 0;
}

// Passes every result on and remembers whether one was an error, so that a
// value converted into scratch storage is stored only when it is usable.
class NotingListener : public IConversionListener {
public:
    explicit NotingListener(IConversionListener& in_next) : m_next(in_next) {}

    void Post(const ConversionResult& in_result) override
    {
        if (in_result.m_conversionState != CONV_FRACTIONAL_TRUNCATION &&
            in_result.m_conversionState != CONV_STRING_TRUNCATION)
            m_failed = true;
        m_next.Post(in_result);
    }
    bool Failed() const { return m_failed; }

private:
    IConversionListener& m_next;
    bool m_failed = false;
};

// Stores a converted fixed-size value into the application's buffer, which
// need not be aligned for T.
template <typename T>
inline void StoreValue(const T& in_value, void* out_target)
{
    std::memcpy(out_target, &in_value, sizeof(T));
}

// The value converted into scratch storage goes into the buffer only when it
// is usable and the buffer has room for it: no write leaves the buffer.
template <typename V>
void Deliver(const V& in_value, const NotingListener& in_noted, void* out_target, int32_t in_room,
             IConversionListener& in_listener)
{
    if (in_noted.Failed())
        return;
    if (in_room < static_cast<int32_t>(sizeof(V))) {
        in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
        return;
    }
    if (out_target)
        StoreValue(in_value, out_target);
}

// The start of a fixed-size target: the length becomes the target's size
// and out_room the caller's buffer length; a shorter buffer is 22003 before
// anything is converted (false: nothing is to be written).
// The incoming length is read, not overwritten unread as a fixed size would
// allow, so that no write leaves the caller's buffer: the builders pass the
// type's own size, so the check never refuses their calls, but a caller with
// a shorter buffer gets 22003 and nothing written instead of an overrun.
// Every fixed-size target (integer, floating-point and numeric sources)
// starts here.
inline bool StartFixedTarget(int32_t in_size, int32_t& io_targetLength, int32_t& out_room,
                             IConversionListener& in_listener)
{
    out_room = io_targetLength;
    io_targetLength = in_size;
    if (out_room >= in_size)
        return true;
    in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
    return false;
}

// An exact number into an application SQL_NUMERIC_STRUCT of the precision
// and scale: out of range by the sign, cut fraction digits 01S07, nothing
// written after an error. Non-zero whole digits dropped by a negative scale
// are out of range, never a warning: the number stored would be another one.
inline void ExactToNumeric(const TDWExactNumericType& in_value, int16_t in_precision,
                           int16_t in_scale, void* out_target, int32_t& io_targetLength,
                           IConversionListener& in_listener)
{
    int32_t room = 0;
    if (!StartFixedTarget(static_cast<int32_t>(sizeof(SQL_NUMERIC_STRUCT)), io_targetLength, room, in_listener))
        return;
    SQL_NUMERIC_STRUCT numeric;
    NotingListener noted(in_listener);
    NumericTypesConversion::ConvertToExactNumeric(in_value, &numeric, in_precision, in_scale,
                                                  &noted);
    Deliver(numeric, noted, out_target, room, in_listener);
}

// FRACTIONAL_TRUNCATION by the sign of the value: 0 negative, 1 otherwise.
inline void PostFractionalTruncation(bool in_negative, IConversionListener& in_listener)
{
    in_listener.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
        in_negative ? CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP
                    : CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
}

// NUMERIC_OUT_OF_RANGE by the side: 1 below the minimum, 0 above the maximum.
inline void PostOutOfRange(bool in_below, IConversionListener& in_listener)
{
    in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(
        in_below ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE));
}

inline void PostNoDirection(IConversionListener& in_listener)
{
    in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
}

// A fixed-size value's bytes into SQL_C_BINARY: a buffer shorter than the
// value is 22003 and reports its own length; nothing is cut.
inline void FixedToBinary(const void* in_value, int32_t in_size, int32_t in_targetLength,
                          void* out_target, int32_t& io_targetLength,
                          IConversionListener& in_listener)
{
    io_targetLength = in_targetLength;
    if (in_targetLength < in_size) {
        in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
        return;
    }
    io_targetLength = in_size;
    if (out_target)
        std::memcpy(out_target, in_value, static_cast<size_t>(in_size));
}

// The bytes as they are into SQL_C_BINARY: the whole value's length is
// reported; a value cut to the buffer, or a source that is only the first
// part of a longer value (a negative length), is STRING_TRUNCATION.
inline void CopyToBinary(const void* in_source, int32_t in_sourceLength, void* out_target,
                         int32_t in_targetLength, int32_t& io_targetLength,
                         IConversionListener& in_listener)
{
    io_targetLength = in_targetLength;
    VariableTypesConversion::ConvertSqlToCIdent(in_source, in_sourceLength, out_target,
                                                io_targetLength, &in_listener);
}

}  // namespace SqlToC
}  // namespace Support
}  // namespace Talvik
