// Compares values under an ICU collator made from a collating sequence, after
// dropping trailing blanks and tabs.
#pragma once

#include <string>

#include "AutoPtr.h"
#include "DSICollatingSequence.h"
#include "EncodingType.h"
#include "ICollator.h"

struct UCollator;

namespace Talvik {
namespace Support {
class RightTrimmer;
}

namespace DSI {

class DSIUnicodeCollator : public ICollator {
public:
    // Throws the ICU errors of opening the collator.
    DSIUnicodeCollator(const DSICollatingSequence& in_sequence, Support::EncodingType in_encoding);
    ~DSIUnicodeCollator() override;

    // Both operands must be non-null; -1, 0 or 1. One thread at a time.
    int Compare(const unsigned char* in_left, unsigned int in_leftLength,
                const unsigned char* in_right, unsigned int in_rightLength) const override;

protected:
    Support::EncodingType m_encoding;
    DSICollatingSequence m_sequence;
    std::string m_localeString;
    UCollator* m_collator;

private:
    DSIUnicodeCollator(const DSIUnicodeCollator&) = delete;
    DSIUnicodeCollator& operator=(const DSIUnicodeCollator&) = delete;

    Support::AutoPtr<Support::RightTrimmer> m_leftTrimmer;
    Support::AutoPtr<Support::RightTrimmer> m_rightTrimmer;
};

}  // namespace DSI
}  // namespace Talvik
