// The binary collation's LIKE matcher: "%" any run, "_" one code unit, bytes
// compared as the binary collator does; trailing blanks of the value are
// ignored.
#pragma once

#include <vector>

#include "DSIBinaryLikeHelper.h"
#include "DSILikeMatcher.h"

namespace Talvik {
namespace DSI {

class DSIBinaryLikeMatcher : public DSILikeMatcher<DSIBinaryLikeMatcher>,
                             public DSIBinaryLikeHelper {
public:
    // Takes the unescaped pattern, into which the nodes point.
    DSIBinaryLikeMatcher(Support::EncodingType in_encoding,
                         std::vector<unsigned char>&& io_unescapedPattern,
                         const LikeRunRecords& in_records, const std::string& in_percent,
                         const std::string& in_underscore, const std::string& in_blank,
                         uint32_t in_codeUnitLength);
    ~DSIBinaryLikeMatcher() override;

    // A trailing partial code unit is not part of the value.
    bool ConvertAndMatch(const void* in_value, unsigned int in_valueLength) const;

    // Parses the pattern and builds the matcher; throws the escape errors.
    static DSIBinaryLikeMatcher* Create(const unsigned char* in_pattern, uint32_t in_patternLength,
                                        const unsigned char* in_escape, uint32_t in_escapeLength,
                                        Support::EncodingType in_encoding);

private:
    std::vector<unsigned char> m_pattern;
};

}  // namespace DSI
}  // namespace Talvik
