// The two functors that move SQL character data into SQL_C_CHAR and
// SQL_C_WCHAR buffers, chosen by encodings rather than by type: a copy when
// source and target encodings are the same, a transcoding otherwise. They
// follow the call of SqlToCFunctor.
#pragma once

#include <cstdint>
#include <cstring>

#include "AutoPtr.h"
#include "EncodingType.h"
#include "IWStreamConverter.h"

namespace Talvik {
namespace Support {

class IConversionListener;

// Copies in_size bytes; texts of up to 16 bytes (most cells) without a call.
// Every load stays inside the source's in_size bytes.
inline void CopyShortText(char* out_target, const char* in_source, size_t in_size)
{
    if (in_size >= 8 && in_size <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, in_source, 8);
        std::memcpy(&tail, in_source + in_size - 8, 8);
        std::memcpy(out_target, &head, 8);
        std::memcpy(out_target + in_size - 8, &tail, 8);
    } else if (in_size >= 4 && in_size < 8) {
        uint32_t head, tail;
        std::memcpy(&head, in_source, 4);
        std::memcpy(&tail, in_source + in_size - 4, 4);
        std::memcpy(out_target, &head, 4);
        std::memcpy(out_target + in_size - 4, &tail, 4);
    } else if (in_size > 16) {
        std::memcpy(out_target, in_source, in_size);
    } else {
        for (size_t i = 0; i < in_size; ++i)
            out_target[i] = in_source[i];
    }
}

// Copies text of code units of N bytes (1, 2 or 4) and a terminator of one
// zero unit; the length reported is the whole text's, a cut text is 01004.
template <int N>
class CharToCharIdentEncCvtFunctor {
public:
    // A whole text that fits beside its terminator is copied here, inline in
    // the bulk walks; every other case (no buffer, markers, a cut) goes out
    // of line.
    void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,
                    int32_t& io_targetLength, IConversionListener& in_listener)
    {
        if (out_target && in_sourceLength >= 0 &&
            static_cast<int64_t>(in_sourceLength) + N <= m_targetLength) {
            CopyShortText(static_cast<char*>(out_target), static_cast<const char*>(in_source),
                          static_cast<size_t>(in_sourceLength));
            std::memset(static_cast<char*>(out_target) + in_sourceLength, 0, N);
            io_targetLength = in_sourceLength;
            return;
        }
        ConvertOther(in_source, in_sourceLength, out_target, io_targetLength, in_listener);
    }
    void ConvertOther(const void* in_source, int32_t in_sourceLength, void* out_target,
                      int32_t& io_targetLength, IConversionListener& in_listener);

    // Source bytes that fit beside the terminator in a buffer of in_length bytes.
    int32_t GetRetrievalLength(int32_t in_length) const
    {
        return in_length < N ? 0 : in_length - N;
    }

    // The bulk converters over this functor call this member the element
    // length; it is one member of one class, named where the functor itself
    // is defined, so the single-value and bulk paths read the same field.
    int32_t m_targetLength = 0;
};

// Transcodes between two encodings through a stream converter made on the
// first call and kept (re-initialised) for later ones. Not for concurrent use.
class CharToFromWCharCvtFunctor {
public:
    CharToFromWCharCvtFunctor() = default;
    CharToFromWCharCvtFunctor(EncodingType in_sourceEncoding, EncodingType in_targetEncoding)
        : m_sourceEncoding(in_sourceEncoding), m_targetEncoding(in_targetEncoding)
    {
    }
    // A copy starts without a converter of its own.
    CharToFromWCharCvtFunctor(const CharToFromWCharCvtFunctor& in_other)
        : m_sourceEncoding(in_other.m_sourceEncoding), m_targetEncoding(in_other.m_targetEncoding)
    {
    }
    CharToFromWCharCvtFunctor& operator=(const CharToFromWCharCvtFunctor& in_other)
    {
        m_sourceEncoding = in_other.m_sourceEncoding;
        m_targetEncoding = in_other.m_targetEncoding;
        m_streamConverter = AutoPtr<IWStreamConverter>();
        return *this;
    }

    void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,
                    int32_t& io_targetLength, IConversionListener& in_listener);

    // Source bytes whose text surely fits a buffer of in_length bytes beside
    // the terminator; -1 when that does not fit 32 bits or in_length is negative.
    int32_t GetRetrievalLength(int32_t in_length) const;

    EncodingType m_sourceEncoding = ENC_UTF_8;
    EncodingType m_targetEncoding = ENC_UTF_16LE;
    // Named as the functor defines it (the bulk converters' "converter" is
    // this same cache); both paths share the class, so it has one name.
    AutoPtr<IWStreamConverter> m_streamConverter;
};

extern template class CharToCharIdentEncCvtFunctor<1>;
extern template class CharToCharIdentEncCvtFunctor<2>;
extern template class CharToCharIdentEncCvtFunctor<4>;

}  // namespace Support
}  // namespace Talvik
