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

private:
    Support::EncodingType m_valueEncoding;
    std::vector<unsigned char> m_pattern;
    mutable std::u16string m_value;
};

}  // namespace DSI
}  // namespace Talvik
