// A seeded 64-bit hash of one column value that agrees with the column's
// equality: values that compare equal hash alike.
#pragma once

#include <cstdint>

namespace Talvik {
namespace DSI {

class IHasher {
public:
    virtual ~IHasher() {}

    virtual uint64_t Hash(const unsigned char* in_data, unsigned int in_length) = 0;
    // The seed of later Hash calls.
    virtual void Seed(unsigned int in_seed) = 0;
};

}  // namespace DSI
}  // namespace Talvik
