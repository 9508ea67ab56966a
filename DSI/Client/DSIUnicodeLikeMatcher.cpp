#include "DSIUnicodeLikeMatcher.h"

#include "DSIBinaryLikeHelper.h"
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
    InitializeLikeNodeTree(m_pattern.data(), static_cast<uint32_t>(m_pattern.size()), in_records,
                           2);
}

DSIUnicodeLikeMatcher::~DSIUnicodeLikeMatcher() {}

bool DSIUnicodeLikeMatcher::ConvertAndMatch(const void* in_value, unsigned int in_valueLength) const
{
    int32_t units = 0;
    const UChar* text = AsUTF16(static_cast<const unsigned char*>(in_value), in_valueLength,
                                m_valueEncoding, m_value, units);
    return MatchImpl(reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(units) * 2);
}

DSIUnicodeLikeMatcher* DSIUnicodeLikeMatcher::Create(const DSICollatingSequence& in_sequence,
                                                     const unsigned char* in_pattern,
                                                     uint32_t in_patternLength,
                                                     const unsigned char* in_escape,
                                                     uint32_t in_escapeLength,
                                                     EncodingType in_encoding)
{
    // The parse of the binary matcher over UTF-16LE code units.
    std::u16string patternScratch;
    std::u16string escapeScratch;
    int32_t patternUnits = 0;
    int32_t escapeUnits = 0;
    const UChar* pattern = AsUTF16(in_pattern, in_patternLength, in_encoding, patternScratch, patternUnits);
    const UChar* escape = AsUTF16(in_escape, in_escapeLength, in_encoding, escapeScratch, escapeUnits);
    std::string percent;
    std::string underscore;
    std::string blank;
    uint32_t unitLength = 2;
    DSIBinaryLikeHelper::IntializeEncoding(ENC_UTF_16LE, percent, underscore, blank, unitLength);
    std::vector<unsigned char> unescaped;
    LikeRunRecords records;
    DSIBinaryLikeHelper::ParsePatternAndEscapeStrings(
        reinterpret_cast<const unsigned char*>(pattern), static_cast<uint32_t>(patternUnits) * 2,
        reinterpret_cast<const unsigned char*>(escape), static_cast<uint32_t>(escapeUnits) * 2,
        ENC_UTF_16LE, percent, underscore, unitLength, unescaped, records);
    return new DSIUnicodeLikeMatcher(in_encoding, in_sequence, std::move(unescaped), records);
}

}  // namespace DSI
}  // namespace Talvik
