/*
 * Matches values in a given encoding against a LIKE pattern that is already parsed into UTF-16.
 */
#include "DSIUnicodeLikeMatcher.h"

#include "ICUText.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

using namespace Support;

DSIUnicodeLikeMatcher::DSIUnicodeLikeMatcher(EncodingType in_encoding,
                                             const DSICollatingSequence& in_sequence,
                                             std::vector<unsigned char>&& io_unescapedPattern,
                                             const LikeRunRecords& in_records)
    : DSILikeMatcher<DSIUnicodeLikeMatcher>(2),
      DSIUnicodeLikeHelper(in_sequence),
      m_valueEncoding(in_encoding),
      m_pattern(std::move(io_unescapedPattern))
{
    // Works on m_pattern, because the parameter's bytes have been moved into it by now.
    InitializeLikeNodeTree(m_pattern.data(), static_cast<uint32_t>(m_pattern.size()), in_records,
                           2);
}

DSIUnicodeLikeMatcher::~DSIUnicodeLikeMatcher() {}

// The converted value may live in the member m_value, which the next call overwrites, so calls on
// one matcher must not overlap. MatchImpl takes bytes, hence the doubling.
bool DSIUnicodeLikeMatcher::ConvertAndMatch(const void* in_value, unsigned int in_valueLength) const
{
    int32_t units = 0;
    const UChar* text = AsUTF16(static_cast<const unsigned char*>(in_value), in_valueLength,
                                m_valueEncoding, m_value, units);
    return MatchImpl(reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(units) * 2);
}

}  // namespace DSI
}  // namespace Talvik
