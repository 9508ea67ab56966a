#include "DSIUnicodeSortKeyGetter.h"

#include <cstring>
#include <vector>

#include <unicode/ucol.h>

#include "TalvikAbortAt.h"
#include "DSIUnicodeCollation.h"
#include "ICUText.h"
#include "RightTrimmer.h"
#include "SupportException.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DSI {

using namespace Support;

namespace {

// A SupportException whose one parameter is the whole text. Its kind is the
// general error with a single free-text parameter that the shared code
// otherwise leaves unused: no kind names this failure of its own.
[[noreturn]] void ThrowSortKeyError(const char* in_text)
{
    TALVIK_THROW(SupportException(SupportError(SI_ERR_CHECK_VALIDITY_FAILED),
                                  std::vector<talvik_wstring>{talvik_wstring(in_text)}));
}

}  // namespace

DSIUnicodeSortKeyGetter::DSIUnicodeSortKeyGetter(const DSICollatingSequence& in_sequence,
                                                 EncodingType in_encoding)
    : m_collator(DSIUnicodeCollation::CreateCollator(
          in_sequence, in_encoding, DSIUnicodeCollation::CreateUnicodeLocaleString(in_sequence))),
      m_encoding(in_encoding),
      m_buffer(100)
{
    try {
        m_trimmer.Attach(RightTrimmer::CreateRightTrimmer(in_encoding));
    } catch (...) {
        ucol_close(m_collator);
        throw;
    }
}

DSIUnicodeSortKeyGetter::~DSIUnicodeSortKeyGetter() { ucol_close(m_collator); }

const uint16_t* DSIUnicodeSortKeyGetter::Prepare(const void* in_value, uint32_t in_valueLength,
                                                 int32_t& out_units)
{
    RightTrimmer::Result trimmed =
        m_trimmer->RightTrim(static_cast<const unsigned char*>(in_value), in_valueLength);
    return reinterpret_cast<const uint16_t*>(
        AsUTF16(trimmed.first, trimmed.second, m_encoding, m_scratch, out_units));
}

uint32_t DSIUnicodeSortKeyGetter::GetSortKeyLength(const void* in_value, uint32_t in_valueLength)
{
    int32_t units = 0;
    const UChar* text = reinterpret_cast<const UChar*>(Prepare(in_value, in_valueLength, units));
    int32_t length = ucol_getSortKey(m_collator, text, units, nullptr, 0);
    if (length <= 0)
        ThrowSortKeyError("An Error has occured within the ICU Function: ucol_getSortKey returned 0");
    return static_cast<uint32_t>(length);
}

uint32_t DSIUnicodeSortKeyGetter::GetSortKey(const void* in_value, uint32_t in_valueLength,
                                             void* out_key, uint32_t in_keyLength)
{
    uint32_t length = GetSortKeyLength(in_value, in_valueLength);
    // The caller's buffer must hold GetSortKeyLength bytes. A smaller one is
    // a broken invariant, ended here rather than written past: copying the
    // key unchecked would corrupt the caller's memory without a trace.
    if (in_keyLength < length)
        TALVIK_ABORT("Sort key buffer of %u bytes is below the key length %u", in_keyLength,
                     length);
    if (m_buffer.size() < length)
        m_buffer.assign(length, 0);
    int32_t units = 0;
    const UChar* text = reinterpret_cast<const UChar*>(Prepare(in_value, in_valueLength, units));
    int32_t written = ucol_getSortKey(m_collator, text, units, m_buffer.data(),
                                      static_cast<int32_t>(m_buffer.size()));
    if (written != static_cast<int32_t>(length))
        ThrowSortKeyError("An Error has occured within the ICU Function: ucol_getSortKey return "
                          "length not same as computed original sort key length");
    std::memcpy(out_key, m_buffer.data(), length);
    return length;
}

bool DSIUnicodeSortKeyGetter::GetSortKeyProperty(SortKeyProperties in_property)
{
    if (in_property != SORT_KEY_FIXED_LENGTH && in_property != SORT_KEY_RETRIEVABLE)
        TALVIK_ABORT_AT("Client/DSIUnicodeSortKeyGetter", __LINE__, "Invalid Sort Key Property.");
    return false;
}

}  // namespace DSI
}  // namespace Talvik
