// Hashers of typed column values and the factory that picks one by a
// column's SQL type. Each hashes the value as the column's SqlData holds it.
#pragma once

#include <cstdint>
#include <cstring>

#include "AutoPtr.h"
#include "TalvikAbortAt.h"
#include "DSIBinaryHasher.h"
#include "TalvikAbort.h"

namespace Talvik {
namespace DSI {

class IColumn;

// Integers of N bytes in native byte order. A null value (no data) hashes
// to the seed, as in the character, binary and exact-numeric hashers: a NULL
// cell of an integer or a fixed-length column is no broken invariant of the
// caller, and its length of 0 must not end the process.
template <unsigned int N>
class IntegerTypeHasher : public DSIBinaryHasher {
public:
    uint64_t Hash(const unsigned char* in_data, unsigned int in_length) override
    {
        if (!in_data)
            return DSIBinaryHasher::Hash(nullptr, 0);
        if (in_length != N)
            TALVIK_ABORT_AT("Client/DSIHasherFactory", __LINE__, "Invalid length for IntegerTypeHasher");
        return DSIBinaryHasher::Hash(in_data, in_length);
    }
};

// A fixed-length value record of type T, hashed by T's own value hash; a
// null value hashes to the seed, as above.
template <typename T>
class FixedLenTypeHasher : public DSIBinaryHasher {
public:
    uint64_t Hash(const unsigned char* in_data, unsigned int in_length) override
    {
        if (!in_data)
            return DSIBinaryHasher::Hash(nullptr, 0);
        if (in_length != sizeof(T))
            TALVIK_ABORT_AT("Client/DSIHasherFactory", __LINE__, "Invalid length for FixedLenTypeHasher");
        return T().Hash(in_data, m_seed);
    }
};

// TDWExactNumericType records: numerically equal values hash alike.
class ExactNumericHasher : public DSIBinaryHasher {
public:
    uint64_t Hash(const unsigned char* in_data, unsigned int in_length) override;
};

class DSIHasherFactory {
public:
    // A hasher of the column's values seeded with in_seed, or null for
    // driver-defined, approximate-numeric and C types.
    static Support::AutoPtr<IHasher> CreateHasher(const IColumn& in_column, unsigned int in_seed);

    DSIHasherFactory() = delete;
};

}  // namespace DSI
}  // namespace Talvik
