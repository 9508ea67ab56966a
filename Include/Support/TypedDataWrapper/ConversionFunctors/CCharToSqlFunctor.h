// The C-to-SQL functors of the character sources, SQL_C_CHAR and SQL_C_WCHAR:
// the two encoding functors of the character columns, and the parsing
// functors of the binary, BIT, number, GUID, date-time and interval columns.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "EncodingType.h"
#include "IWStreamConverter.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctorPairs.h"

namespace Talvik {
namespace Support {

// Copies text whose encoding the column shares (code units of N bytes; N
// changes nothing but the type). A text longer than m_allowedLength, or of
// more characters than m_maxCharacters, is refused whole (22001); no
// terminator is written. The character count holds because ODBC's column
// size of a character column counts characters: m_targetLength, that count
// times the widest character, only bounds the bytes.
template <int N>
class CToSqlIdentEncodingFunctor {
public:
    void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,
                    int32_t& io_targetLength, IConversionListener& in_listener);

    // Capacity of the column in bytes; 0 means no limit.
    uint32_t m_targetLength = 0;
    // The column's length in characters; 0 means no limit.
    uint32_t m_maxCharacters = 0;
    EncodingType m_encoding = ENC_UTF_8;
    // Bytes the converter allows for the current value.
    uint32_t m_allowedLength = 0;
};

// Transcodes text into the column's encoding through a stream converter made
// on the first call and kept for later ones. A text that does not fit
// m_allowedLength, or holds more characters than m_maxCharacters, is refused
// whole: it posts 22001 and leaves an empty value (length 0), so no cut part
// of it stays in the holder. Without a target (a measuring call) the length
// reported is the bytes the whole text needs in the column's encoding.
// Not for concurrent use.
class CToSqlDiffEncodingFunctor {
public:
    CToSqlDiffEncodingFunctor() = default;
    // A copy starts without a converter of its own.
    CToSqlDiffEncodingFunctor(const CToSqlDiffEncodingFunctor& in_other)
        : m_targetLength(in_other.m_targetLength),
          m_maxCharacters(in_other.m_maxCharacters),
          m_sourceEncoding(in_other.m_sourceEncoding),
          m_targetEncoding(in_other.m_targetEncoding),
          m_allowedLength(in_other.m_allowedLength)
    {
    }
    CToSqlDiffEncodingFunctor& operator=(const CToSqlDiffEncodingFunctor& in_other)
    {
        m_targetLength = in_other.m_targetLength;
        m_maxCharacters = in_other.m_maxCharacters;
        m_sourceEncoding = in_other.m_sourceEncoding;
        m_targetEncoding = in_other.m_targetEncoding;
        m_allowedLength = in_other.m_allowedLength;
        m_streamConverter = AutoPtr<IWStreamConverter>();
        return *this;
    }

    void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,
                    int32_t& io_targetLength, IConversionListener& in_listener);

    uint32_t m_targetLength = 0;
    // The column's length in characters; 0 means no limit.
    uint32_t m_maxCharacters = 0;
    EncodingType m_sourceEncoding = ENC_UTF_8;
    EncodingType m_targetEncoding = ENC_UTF_16LE;
    uint32_t m_allowedLength = 0;
    AutoPtr<IWStreamConverter> m_streamConverter;
};

extern template class CToSqlIdentEncodingFunctor<1>;
extern template class CToSqlIdentEncodingFunctor<2>;
extern template class CToSqlIdentEncodingFunctor<4>;

PLENTH_CTOSQL_CHAR_PAIRS(PLENTH_CTOSQL_DECLARE)

}  // namespace Support
}  // namespace Talvik
