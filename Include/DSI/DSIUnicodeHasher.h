// Hashes a value's ICU collation key, so that values the Unicode collator
// finds equal hash alike.
#pragma once

#include <string>

#include <unicode/sortkey.h>

#include "AutoPtr.h"
#include "DSIBinaryHasher.h"
#include "DSICollatingSequence.h"
#include "EncodingType.h"
#include "IHasher.h"

struct UCollator;

namespace Talvik {
namespace Support {
class RightTrimmer;
}

namespace DSI {

class DSIUnicodeHasher : public IHasher {
public:
    DSIUnicodeHasher(const DSICollatingSequence& in_sequence, Support::EncodingType in_encoding);
    ~DSIUnicodeHasher() override;

    // The empty value, also once blanks and tabs are dropped, hashes to 0.
    uint64_t Hash(const unsigned char* in_buffer, unsigned int in_length) override;
    void Seed(unsigned int in_seed) override { m_keyHasher.Seed(in_seed); }

private:
    DSIUnicodeHasher(const DSIUnicodeHasher&) = delete;
    DSIUnicodeHasher& operator=(const DSIUnicodeHasher&) = delete;

    UCollator* m_collator;
    Support::EncodingType m_encoding;
    Support::AutoPtr<Support::RightTrimmer> m_trimmer;
    DSIBinaryHasher m_keyHasher;
    icu::CollationKey m_key;  // reused by every call
    std::u16string m_scratch;
};

}  // namespace DSI
}  // namespace Talvik
