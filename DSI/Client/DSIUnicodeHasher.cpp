#include "DSIUnicodeHasher.h"

#include <unicode/ucol.h>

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
      m_encoding(in_encoding),
      m_key(64)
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
    TALVIK_ASSERT(in_buffer);
    RightTrimmer::Result trimmed = m_trimmer->RightTrim(in_buffer, in_length);
    // Blanks and tabs alone hash as the empty value, as the collator finds
    // them equal to it.
    if (trimmed.second == 0)
        return 0;
    int32_t units = 0;
    const UChar* text = AsUTF16(trimmed.first, trimmed.second, m_encoding, m_scratch, units);
    int32_t length = ucol_getSortKey(m_collator, text, units, m_key.data(),
                                     static_cast<int32_t>(m_key.size()));
    if (length <= 0) {
        CheckICUStatus(U_INTERNAL_PROGRAM_ERROR, "Collator::getCollationKey");
    }
    if (static_cast<size_t>(length) > m_key.size()) {
        m_key.resize(static_cast<size_t>(length));
        length = ucol_getSortKey(m_collator, text, units, m_key.data(), length);
    }
    return m_keyHasher.Hash(m_key.data(), static_cast<unsigned int>(length));
}

}  // namespace DSI
}  // namespace Talvik
