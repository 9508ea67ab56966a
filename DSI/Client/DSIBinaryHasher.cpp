/*
 * Computes seeded MurmurHash values for binary data, either over the bytes as given or over the
 * bytes left once trailing blanks are trimmed. The trimming class only prepares its input and
 * leaves the hashing to its base. Its trimming has to match that of DSIBinaryCollator, or values
 * that compare equal would get different hashes.
 */
#include "DSIBinaryHasher.h"

#include "TalvikAbortAt.h"
#include "RightTrimmer.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/MurmurHashUtility.h"

namespace Talvik {
namespace DSI {

using Support::MurmurHashUtility;
using Support::ENC_INVALID;
using Support::RightTrimmer;

// The seed is part of the result, so hashes are comparable only when they were made with the same
// seed.
uint64_t DSIBinaryHasher::Hash(const unsigned char* in_data, unsigned int in_length)
{
    return MurmurHashUtility::Hash(in_data, in_length, m_seed);
}

DSIBinaryHasherWithRightTrimmer::DSIBinaryHasherWithRightTrimmer(
    Support::EncodingType in_encoding)
{
    // A trimmer has to know the encoding's blank, so the encoding is checked before one is made.
    TALVIK_ASSERT_AT(in_encoding != ENC_INVALID, "Client/DSIBinaryHasher", __LINE__);
    m_trimmer.Attach(RightTrimmer::CreateRightTrimmer(in_encoding));
}

DSIBinaryHasherWithRightTrimmer::~DSIBinaryHasherWithRightTrimmer() {}

uint64_t DSIBinaryHasherWithRightTrimmer::Hash(const unsigned char* in_data,
                                               unsigned int in_length)
{
    // A null value skips the trimmer and is hashed with length zero, whatever in_length says.
    if (!in_data)
        return DSIBinaryHasher::Hash(nullptr, 0);
    // "ab" and "ab  " both leave two bytes here and so get the same hash under one seed.
    RightTrimmer::Result trimmed = m_trimmer->RightTrim(in_data, in_length);
    // An all-blank value trims to no bytes; hash it as the empty value, never
    // as null.
    return DSIBinaryHasher::Hash(trimmed.first ? trimmed.first : in_data, trimmed.second);
}

}  // namespace DSI
}  // namespace Talvik
