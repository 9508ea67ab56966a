/*
 * Matches values against a SQL LIKE pattern on raw bytes in one encoding. Create gets the
 * encoding's wildcard bytes, blank and code unit length, parses the pattern and escape into
 * unescaped bytes plus run records, and hands them to the constructor, which builds the node tree.
 * ConvertAndMatch then cuts each value to whole code units and leaves the comparison to MatchImpl.
 */
#include "DSIBinaryLikeMatcher.h"

namespace Talvik {
namespace DSI {

DSIBinaryLikeMatcher::DSIBinaryLikeMatcher(Support::EncodingType in_encoding,
                                           std::vector<unsigned char>&& io_unescapedPattern,
                                           const LikeRunRecords& in_records,
                                           const std::string& in_percent,
                                           const std::string& in_underscore,
                                           const std::string& in_blank,
                                           uint32_t in_codeUnitLength)
    : DSILikeMatcher<DSIBinaryLikeMatcher>(in_codeUnitLength),
      DSIBinaryLikeHelper(in_encoding, in_percent, in_underscore, in_blank, in_codeUnitLength),
      m_pattern(std::move(io_unescapedPattern))
{
    // Reads m_pattern and not the parameter, which has been moved from by now.
    InitializeLikeNodeTree(m_pattern.data(), static_cast<uint32_t>(m_pattern.size()), in_records,
                           in_codeUnitLength);
}

DSIBinaryLikeMatcher::~DSIBinaryLikeMatcher() {}

bool DSIBinaryLikeMatcher::ConvertAndMatch(const void* in_value, unsigned int in_valueLength) const
{
    static const unsigned char s_empty = 0;
    // A null value is matched as an empty one: MatchImpl still gets a valid pointer, with length
    // 0.
    const unsigned char* value = in_value ? static_cast<const unsigned char*>(in_value) : &s_empty;
    // Bytes of an incomplete last unit are dropped: 7 bytes with a unit length of 2 give 7 - 7 % 2
    // = 6. The unit length must not be 0.
    uint32_t length = in_value ? in_valueLength - in_valueLength % m_unitLength : 0;
    return MatchImpl(value, length);
}

DSIBinaryLikeMatcher* DSIBinaryLikeMatcher::Create(const unsigned char* in_pattern,
                                                   uint32_t in_patternLength,
                                                   const unsigned char* in_escape,
                                                   uint32_t in_escapeLength,
                                                   Support::EncodingType in_encoding)
{
    std::string percent;
    std::string underscore;
    std::string blank;
    uint32_t unitLength = 1;
    // Has to come before the parse, which takes the wildcards and the unit length filled in here.
    IntializeEncoding(in_encoding, percent, underscore, blank, unitLength);
    std::vector<unsigned char> unescaped;
    LikeRunRecords records;
    ParsePatternAndEscapeStrings(in_pattern, in_patternLength, in_escape, in_escapeLength,
                                 in_encoding, percent, underscore, unitLength, unescaped, records);
    return new DSIBinaryLikeMatcher(in_encoding, std::move(unescaped), records, percent,
                                    underscore, blank, unitLength);
}

}  // namespace DSI
}  // namespace Talvik
