// Seeded hashes of raw values: DSIBinaryHasher hashes the bytes as they are
// (binary columns), the trimming variant first drops trailing blanks and tabs
// so that values the binary collator finds equal hash alike.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "EncodingType.h"
#include "IHasher.h"

namespace Talvik {
namespace Support {
class RightTrimmer;
}

namespace DSI {

class DSIBinaryHasher : public IHasher {
public:
    DSIBinaryHasher() : m_seed(0) {}
    ~DSIBinaryHasher() override {}

    // A null value hashes to the seed.
    uint64_t Hash(const unsigned char* in_data, unsigned int in_length) override;
    void Seed(unsigned int in_seed) override { m_seed = in_seed; }

protected:
    uint32_t m_seed;
};

class DSIBinaryHasherWithRightTrimmer : public DSIBinaryHasher {
public:
    // The encoding must be a valid one.
    explicit DSIBinaryHasherWithRightTrimmer(Support::EncodingType in_encoding);
    ~DSIBinaryHasherWithRightTrimmer() override;

    // One thread at a time: the trimmer may reuse its buffer.
    uint64_t Hash(const unsigned char* in_data, unsigned int in_length) override;

private:
    Support::AutoPtr<Support::RightTrimmer> m_trimmer;
};

}  // namespace DSI
}  // namespace Talvik
