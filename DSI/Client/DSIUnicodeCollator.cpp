/*
 * Compares two encoded strings under a collating sequence, ignoring what the right trimmers remove
 * from their ends. The constructor opens one ICU collator and Compare uses it for each call,
 * reading UTF-8 and big-endian UTF-16 in place through iterators and bringing other encodings to
 * UTF-16 first.
 */
#include "DSIUnicodeCollator.h"

#include <string>

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include "TalvikAbortAt.h"
#include "DSIUnicodeCollation.h"
#include "ICUText.h"
#include "RightTrimmer.h"
#include "TalvikAbort.h"

namespace Talvik {
namespace DSI {

using namespace Support;

// m_localeString feeds the opening of m_collator, so it must be declared before it in the class:
// members are initialised in declaration order.
DSIUnicodeCollator::DSIUnicodeCollator(const DSICollatingSequence& in_sequence,
                                       EncodingType in_encoding)
    : m_encoding(in_encoding),
      m_sequence(in_sequence),
      m_localeString(DSIUnicodeCollation::CreateUnicodeLocaleString(in_sequence)),
      m_collator(DSIUnicodeCollation::CreateCollator(in_sequence, in_encoding, m_localeString))
{
    // The destructor does not run when a constructor throws, so the collator has to be closed
    // here.
    try {
        m_leftTrimmer.Attach(RightTrimmer::CreateRightTrimmer(in_encoding));
        m_rightTrimmer.Attach(RightTrimmer::CreateRightTrimmer(in_encoding));
    } catch (...) {
        ucol_close(m_collator);
        throw;
    }
}

DSIUnicodeCollator::~DSIUnicodeCollator() { ucol_close(m_collator); }

// The result is negative, zero or positive, as ICU orders the two strings. Both pointers must be
// non-null, even for a length of zero.
int DSIUnicodeCollator::Compare(const unsigned char* in_string1, unsigned int in_leftLength,
                                const unsigned char* in_string2, unsigned int in_rightLength) const
{
    TALVIK_ASSERT_AT(in_string1, "Client/DSIUnicodeCollator", __LINE__);
    TALVIK_ASSERT_AT(in_string2, "Client/DSIUnicodeCollator", __LINE__);
    RightTrimmer::Result left = m_leftTrimmer->RightTrim(in_string1, in_leftLength);
    RightTrimmer::Result right = m_rightTrimmer->RightTrim(in_string2, in_rightLength);
    static const char s_empty = 0;
    if (m_encoding == ENC_UTF_8 || m_encoding == ENC_UTF_16BE) {
        UCharIterator leftIter;
        UCharIterator rightIter;
        // A null pointer from the trimmer is replaced by the address of a static zero, so ICU gets
        // a readable address with length zero.
        const char* l = left.first ? reinterpret_cast<const char*>(left.first) : &s_empty;
        const char* r = right.first ? reinterpret_cast<const char*>(right.first) : &s_empty;
        if (m_encoding == ENC_UTF_8) {
            uiter_setUTF8(&leftIter, l, static_cast<int32_t>(left.second));
            uiter_setUTF8(&rightIter, r, static_cast<int32_t>(right.second));
        } else {
            // The length is in bytes and must be even for UTF-16; a stray last byte is dropped, so
            // 5 becomes 4.
            uiter_setUTF16BE(&leftIter, l, static_cast<int32_t>(left.second & ~1u));
            uiter_setUTF16BE(&rightIter, r, static_cast<int32_t>(right.second & ~1u));
        }
        UErrorCode status = U_ZERO_ERROR;
        return ucol_strcollIter(m_collator, &leftIter, &rightIter, &status);
    }
    // The converted text may live in these strings, so they must outlast the ucol_strcoll call.
    std::u16string leftScratch;
    std::u16string rightScratch;
    int32_t leftUnits = 0;
    int32_t rightUnits = 0;
    const UChar* l = AsUTF16(left.first, left.second, m_encoding, leftScratch, leftUnits);
    const UChar* r = AsUTF16(right.first, right.second, m_encoding, rightScratch, rightUnits);
    return ucol_strcoll(m_collator, l, leftUnits, r, rightUnits);
}

}  // namespace DSI
}  // namespace Talvik
