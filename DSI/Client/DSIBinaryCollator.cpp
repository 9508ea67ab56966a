/*
 * Orders two values by their bytes after cutting the trailing blanks off both. Compare trims and
 * then passes the shortened ranges to DoCompare, which holds the actual ordering and uses no
 * trimming of its own. The encoding matters only for trimming, since it decides what a blank looks
 * like; the comparison itself works on raw bytes.
 */
#include "DSIBinaryCollator.h"

#include <cstring>

#include "TalvikAbortAt.h"
#include "RightTrimmer.h"
#include "TalvikAbort.h"

namespace Talvik {
namespace DSI {

using Support::RightTrimmer;

// Each side gets its own trimmer, so trimming the second value does not go through the object
// whose result for the first is still in use.
DSIBinaryCollator::DSIBinaryCollator(Support::EncodingType in_encoding)
    : m_encoding(in_encoding),
      m_leftTrimmer(RightTrimmer::CreateRightTrimmer(in_encoding)),
      m_rightTrimmer(RightTrimmer::CreateRightTrimmer(in_encoding))
{
}

DSIBinaryCollator::~DSIBinaryCollator() {}

// Neither pointer may be null, not even with a length of zero; null values have to be dealt with
// before this call. "ab " and "ab" give 0, since both are trimmed to two bytes.
int DSIBinaryCollator::Compare(const unsigned char* in_string1, unsigned int in_leftLength,
                               const unsigned char* in_string2, unsigned int in_rightLength) const
{
    TALVIK_ASSERT_AT(in_string1, "Client/DSIBinaryCollator", __LINE__);
    TALVIK_ASSERT_AT(in_string2, "Client/DSIBinaryCollator", __LINE__);
    RightTrimmer::Result left = m_leftTrimmer->RightTrim(in_string1, in_leftLength);
    RightTrimmer::Result right = m_rightTrimmer->RightTrim(in_string2, in_rightLength);
    return DoCompare(left.first, left.second, right.first, right.second);
}

// The shared prefix decides first and the length only breaks a tie. For "ab" and "abc" the first
// two bytes are equal and 2 < 3, so the result is -1; for "b" and "abc" the first byte already
// gives a positive result.
int DSIBinaryCollator::DoCompare(const unsigned char* in_left, unsigned int in_leftLength,
                                 const unsigned char* in_right, unsigned int in_rightLength)
{
    unsigned int common = in_leftLength < in_rightLength ? in_leftLength : in_rightLength;
    // A value trimmed to nothing may come with a null pointer, which memcmp must not be given even
    // for zero bytes.
    if (common > 0) {
        // Bytes compare as unsigned, in memory order. Only the sign of the result has a meaning,
        // so callers must not test for exactly 1 or -1.
        int result = std::memcmp(in_left, in_right, common);
        if (result != 0)
            return result;
    }
    if (in_leftLength == in_rightLength)
        return 0;
    return in_leftLength < in_rightLength ? -1 : 1;
}

}  // namespace DSI
}  // namespace Talvik
