#include "DSIUnicodeHasher.h"

#include <unicode/coll.h>
#include <unicode/sortkey.h>
#include <unicode/ucol.h>

#include "TalvikAbortAt.h"
#include "DSIUnicodeCollation.h"
#include "ICUStatus.h"
#include "ICUText.h"
#include "RightTrimmer.h"
#include "TalvikAbort.h"

namespace Talvik {
namespace DSI {

using namespace Support;

DSIUnicodeHasher::DSIUnicodeHasher(const DSICollatingSequence& in_sequence,
                                   EncodingType in_encoding)
    : m_collator(DSIUnicodeCollation::CreateCollator(
          in_sequence, in_encoding, DSIUnicodeCollation::CreateUnicodeLocaleString(in_sequence))),
      m_encoding(in_encoding)
{
    try {
        m_trimmer.Attach(RightTrimmer::CreateRightTrimmer(in_encoding));
    } catch (...) {
        ucol_close(m_collator);
        throw;
    }
}

DSIUnicodeHasher::~DSIUnicodeHasher() { ucol_close(m_collator); }

uint64_t DSIUnicodeHasher::Hash(const unsigned char* in_buffer, unsigned int in_length)
{
    if (in_length == 0)
        return 0;
    TALVIK_ASSERT_AT(in_buffer, "Client/DSIUnicodeHasher", __LINE__);
    RightTrimmer::Result trimmed = m_trimmer->RightTrim(in_buffer, in_length);
    // Blanks and tabs alone hash as the empty value, as the collator finds
    // them equal to it.
    if (trimmed.second == 0)
        return 0;
    int32_t units = 0;
    const UChar* text = AsUTF16(trimmed.first, trimmed.second, m_encoding, m_scratch, units);
    // The collator's C++ face reports the status of the key it computes,
    // which the C sort-key call does not.
    UErrorCode status = U_ZERO_ERROR;
    icu::Collator::fromUCollator(m_collator)->getCollationKey(text, units, m_key, status);
    CheckICUStatus(status, "Collator::getCollationKey");
    int32_t length = 0;
    const uint8_t* key = m_key.getByteArray(length);
    return m_keyHasher.Hash(key, static_cast<unsigned int>(length));
}

}  // namespace DSI
}  // namespace Talvik
