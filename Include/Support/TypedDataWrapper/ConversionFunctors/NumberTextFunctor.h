// A number held as text (the server's digits) into SQL_C_CHAR or SQL_C_WCHAR:
// the text is copied or transcoded as it stands, but never with fewer whole
// digits than it has. A buffer that cannot hold the characters before the
// decimal point and the terminator is 22003 and is left untouched; fraction
// digits that do not fit are cut with 01004.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "EncodingInfo.h"
#include "TypedDataWrapper/ConversionFunctors/CharToCharFunctors.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"

namespace Talvik {
namespace Support {

// The bytes of a number's text that must reach the buffer: those before the
// decimal point, the sign and a currency sign included. A text with an
// exponent, or whose "." is not followed by digits alone (NaN, Infinity,
// money written with a decimal comma), must fit whole.
inline uint32_t NumberTextWholeLength(const char* in_text, uint32_t in_length)
{
    const void* point = in_length ? std::memchr(in_text, '.', in_length) : nullptr;
    if (!point)
        return in_length;
    const uint32_t at = static_cast<uint32_t>(static_cast<const char*>(point) - in_text);
    for (uint32_t i = at + 1; i < in_length; ++i)
        if (in_text[i] < '0' || in_text[i] > '9')
            return in_length;
    return at;
}

// Wraps the copy (CharToCharIdentEncCvtFunctor<1>) or the transcoding
// (CharToFromWCharCvtFunctor) of server text, which must be 8-bit text of
// an ASCII-compatible encoding.
template <class F>
class NumberTextFunctor {
public:
    NumberTextFunctor() = default;
    explicit NumberTextFunctor(const F& in_text) : m_text(in_text) {}

    void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,
                    int32_t& io_targetLength, IConversionListener& in_listener)
    {
        const int32_t capacity = Capacity(io_targetLength);
        const int32_t unit = UnitBytes();
        // A buffer smaller than one code unit holds no whole digit either: 22003
        // as row by row, not a truncation. A length of 0 asks for the length only.
        if (out_target && in_sourceLength > 0 && capacity > 0 &&
            (static_cast<int64_t>(in_sourceLength) + 1) * unit > capacity) {
            const char* text = static_cast<const char*>(in_source);
            const uint32_t whole =
                NumberTextWholeLength(text, static_cast<uint32_t>(in_sourceLength));
            if (static_cast<int64_t>(WholeBytes(text, whole, unit, in_listener)) + unit > capacity) {
                int32_t total = io_targetLength;
                m_text(in_source, in_sourceLength, nullptr, total, in_listener);
                io_targetLength = total;
                in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
                return;
            }
        }
        m_text(in_source, in_sourceLength, out_target, io_targetLength, in_listener);
    }

    F m_text;

private:
    int32_t Capacity(int32_t in_entryLength) const
    {
        if constexpr (std::is_same<F, CharToFromWCharCvtFunctor>::value)
            return in_entryLength;
        else
            return m_text.m_targetLength;
    }

    int32_t UnitBytes() const
    {
        if constexpr (std::is_same<F, CharToFromWCharCvtFunctor>::value)
            return EncodingInfo::GetNumBytesInCodeUnit(m_text.m_targetEncoding);
        else
            return 1;
    }

    // The bytes the first in_length bytes of text take in the buffer: one
    // code unit per ASCII byte, else what the transcoding reports.
    int64_t WholeBytes(const char* in_text, uint32_t in_length, int32_t in_unit,
                       IConversionListener& in_listener)
    {
        bool ascii = true;
        for (uint32_t i = 0; ascii && i < in_length; ++i)
            ascii = static_cast<unsigned char>(in_text[i]) < 0x80;
        if (ascii)
            return static_cast<int64_t>(in_length) * in_unit;
        int32_t bytes = 0;
        m_text(in_text, static_cast<int32_t>(in_length), nullptr, bytes, in_listener);
        return bytes;
    }
};

}  // namespace Support
}  // namespace Talvik
