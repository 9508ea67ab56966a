// The Unicode collation's LIKE matcher: the shared walk over the Unicode
// primitives, on the value converted to UTF-16LE.
#pragma once

#include <string>
#include <vector>

#include "DSILikeMatcher.h"
#include "DSIUnicodeLikeHelper.h"

namespace Talvik {
namespace DSI {

class DSIUnicodeLikeMatcher : public DSILikeMatcher<DSIUnicodeLikeMatcher>,
                              public DSIUnicodeLikeHelper {
public:
    // Takes the unescaped UTF-16LE pattern, into which the nodes point.
    DSIUnicodeLikeMatcher(Support::EncodingType in_encoding,
                          const DSICollatingSequence& in_sequence,
                          std::vector<unsigned char>&& io_unescapedPattern,
                          const LikeRunRecords& in_records);
    ~DSIUnicodeLikeMatcher() override;

    // Converts the value to UTF-16LE and walks it; may throw ICU errors.
    bool ConvertAndMatch(const void* in_value, unsigned int in_valueLength) const;

    // The pattern and escape are converted from in_encoding to UTF-16 first;
    // throws the escape errors of the binary parse.
    static DSIUnicodeLikeMatcher* Create(const DSICollatingSequence& in_sequence,
                                         const unsigned char* in_pattern,
                                         uint32_t in_patternLength,
                                         const unsigned char* in_escape, uint32_t in_escapeLength,
                                         Support::EncodingType in_encoding);

private:
    Support::EncodingType m_valueEncoding;
    std::vector<unsigned char> m_pattern;
    mutable std::u16string m_value;
};

}  // namespace DSI
}  // namespace Talvik
