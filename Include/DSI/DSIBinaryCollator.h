// Orders values by their bytes once trailing blanks and tabs are dropped; no
// case, accent or locale rule applies, and the little-endian 16- and 32-bit
// forms order by their bytes in memory, not by code point.
#pragma once

#include "AutoPtr.h"
#include "EncodingType.h"
#include "ICollator.h"

namespace Talvik {
namespace Support {
class RightTrimmer;
}

namespace DSI {

class DSIBinaryCollator : public ICollator {
public:
    explicit DSIBinaryCollator(Support::EncodingType in_encoding);
    ~DSIBinaryCollator() override;

    // Both operands must be non-null. One thread at a time: a copying trimmer
    // reuses its buffer on every call.
    int Compare(const unsigned char* in_left, unsigned int in_leftLength,
                const unsigned char* in_right, unsigned int in_rightLength) const override;

    // memcmp over the shorter length; a proper prefix sorts first (-1 or +1).
    static int DoCompare(const unsigned char* in_left, unsigned int in_leftLength,
                         const unsigned char* in_right, unsigned int in_rightLength);

protected:
    Support::EncodingType m_encoding;

private:
    DSIBinaryCollator(const DSIBinaryCollator&) = delete;
    DSIBinaryCollator& operator=(const DSIBinaryCollator&) = delete;

    // One per operand: the copying kind hands back a buffer of its own.
    Support::AutoPtr<Support::RightTrimmer> m_leftTrimmer;
    Support::AutoPtr<Support::RightTrimmer> m_rightTrimmer;
};

}  // namespace DSI
}  // namespace Talvik
