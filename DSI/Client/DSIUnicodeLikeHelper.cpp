/*
 * Supplies the primitive steps of LIKE matching under a collation: matching literal text at a
 * position, skipping characters, finding text further on, and testing how a value ends. Offsets
 * and lengths are in bytes of UTF-16, and are halved before they go to ICU and doubled on the way
 * back. The inherited collator decides equality, while one string search and one character break
 * iterator are reused by the methods. Since ICU keeps pointers to the text rather than copying it,
 * each method sets its text before using them, and calls on one object must not overlap.
 */
#include "DSIUnicodeLikeHelper.h"

#include <cstring>

#include <unicode/ubrk.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include "TalvikAbortAt.h"
#include "DSIBinaryLikeHelper.h"
#include "ICUStatus.h"
#include "ICUText.h"
#include "TalvikAbort.h"

namespace Talvik {
namespace DSI {

using namespace Support;

namespace {

// ICU refuses to open a string search on empty text or an empty pattern, so one blank stands in
// until SearchHelper sets the real ones.
const UChar s_blank[1] = {0x20};

// Turns a null pointer into the address of an empty string, so ICU receives a valid pointer
// together with a length of zero.
const UChar* Units(const unsigned char* in_bytes)
{
    static const UChar s_empty = 0;
    // The walk hands over offsets into aligned UTF-16 buffers.
    return in_bytes ? reinterpret_cast<const UChar*>(in_bytes) : &s_empty;
}

}  // namespace

// Brings pattern and escape to UTF-16 and then lets the binary parser split them, so one parser
// serves each encoding. The counts from AsUTF16 are in code units and are doubled because the
// parser takes bytes.
void DSIUnicodeLikeHelper::ParsePatternAndEscapeStrings(const unsigned char* in_pattern,
                                                        uint32_t in_patternLength,
                                                        const unsigned char* in_escape,
                                                        uint32_t in_escapeLength, EncodingType in_encoding,
                                                        LikeRunRecords& out_records,
                                                        std::vector<unsigned char>& out_unescapedPattern)
{
    // The converted text may live in these two strings, so they must stay in scope until the
    // parser has returned.
    std::u16string patternScratch;
    std::u16string escapeScratch;
    int32_t patternUnits = 0;
    int32_t escapeUnits = 0;
    const UChar* pattern = AsUTF16(in_pattern, in_patternLength, in_encoding, patternScratch, patternUnits);
    const UChar* escape = AsUTF16(in_escape, in_escapeLength, in_encoding, escapeScratch, escapeUnits);
    std::string percent;
    std::string underscore;
    std::string blank;
    uint32_t unitLength = 2;
    DSIBinaryLikeHelper::IntializeEncoding(ENC_UTF_16LE, percent, underscore, blank, unitLength);
    DSIBinaryLikeHelper::ParsePatternAndEscapeStrings(
        reinterpret_cast<const unsigned char*>(pattern), static_cast<uint32_t>(patternUnits) * 2,
        reinterpret_cast<const unsigned char*>(escape), static_cast<uint32_t>(escapeUnits) * 2,
        ENC_UTF_16LE, percent, underscore, unitLength, out_unescapedPattern, out_records);
}

// Values are converted to UTF-16 before they reach this class, so the base collator is set up for
// that encoding whatever the column uses.
DSIUnicodeLikeHelper::DSIUnicodeLikeHelper(const DSICollatingSequence& in_sequence)
    : DSIUnicodeCollator(in_sequence, ENC_UTF_16LE), m_search(nullptr), m_breaks(nullptr)
{
    UErrorCode status = U_ZERO_ERROR;
    m_search = usearch_openFromCollator(s_blank, 1, s_blank, 1, m_collator, nullptr, &status);
    try {
        CheckICUStatus(status, "usearch_openFromCollator");
        status = U_ZERO_ERROR;
        m_breaks = ubrk_open(UBRK_CHARACTER, m_localeString.c_str(), s_blank, 1, &status);
        CheckICUStatus(status, "ubrk_open");
    } catch (...) {
        // Both handles start as null, so this closes just what was opened. The base class is
        // already complete at this point, and its destructor closes the collator.
        if (m_search)
            usearch_close(m_search);
        if (m_breaks)
            ubrk_close(m_breaks);
        throw;
    }
}

// The search was opened on m_collator, so it must be closed before the collator is. That holds
// because this body runs before the base destructor.
DSIUnicodeLikeHelper::~DSIUnicodeLikeHelper()
{
    usearch_close(m_search);
    ubrk_close(m_breaks);
}

// True for the one combination in which CreateCollator keeps the primary strength and tells case
// apart through the separate case level.
bool DSIUnicodeLikeHelper::checkUSearchCaseSenstivity() const
{
    return m_sequence.m_isCaseSensitive && !m_sequence.m_isAccentSensitive;
}

// Unlike the inherited Compare, this does not trim, so trailing blanks in a search hit are
// compared as they stand.
int DSIUnicodeLikeHelper::CompareICU(const unsigned char* in_left, uint32_t in_leftLength,
                                     const unsigned char* in_right, uint32_t in_rightLength) const
{
    return ucol_strcoll(m_collator, Units(in_left), static_cast<int32_t>(in_leftLength / 2),
                        Units(in_right), static_cast<int32_t>(in_rightLength / 2));
}

// Counts the characters in the literal, takes the same number from the value at in_position and
// compares the two with trimming. Only a slice of exactly that many characters is tried. An empty
// literal matches with length zero; a value with too few characters left does not match.
bool DSIUnicodeLikeHelper::StartsWith(const unsigned char* in_text, uint32_t in_textLength,
                                      const unsigned char* in_value, uint32_t in_valueLength,
                                      uint32_t in_position, uint32_t& out_length) const
{
    out_length = 0;
    if (in_textLength == 0)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(m_breaks, Units(in_text), static_cast<int32_t>(in_textLength / 2), &status);
    CheckICUStatus(status, "ubrk_setText");
    uint32_t characters = 0;
    // A character may span several code units: e followed by a combining acute accent is two units
    // but one character. The count must be finished before SkipN, which points the same iterator
    // at the value.
    while (ubrk_next(m_breaks) != UBRK_DONE)
        ++characters;
    uint32_t sliceLength = 0;
    if (!SkipN(in_value, in_valueLength, in_position, characters, sliceLength))
        return false;
    if (Compare(in_value + in_position, sliceLength, in_text, in_textLength) != 0)
        return false;
    out_length = sliceLength;
    return true;
}

// Reports how many bytes in_count characters take from in_position, or fails if the value ends
// sooner. A count of zero succeeds even at the end of the value.
bool DSIUnicodeLikeHelper::SkipN(const unsigned char* in_value, uint32_t in_valueLength,
                                 uint32_t in_position, uint32_t in_count,
                                 uint32_t& out_length) const
{
    out_length = 0;
    if (in_count == 0)
        return true;
    const int32_t units = static_cast<int32_t>(in_valueLength / 2);
    const int32_t start = static_cast<int32_t>(in_position / 2);
    if (start >= units)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(m_breaks, Units(in_value), units, &status);
    CheckICUStatus(status, "ubrk_setText");
    // This call already steps over the first character, so the loop starts at 1. With count 3 at
    // byte 4 of abcdef, the start is unit 2 and the boundaries are 3, 4 and 5, giving (5 - 2) * 2
    // = 6 bytes.
    int32_t boundary = ubrk_following(m_breaks, start);
    for (uint32_t i = 1; i < in_count && boundary != UBRK_DONE; ++i)
        boundary = ubrk_next(m_breaks);
    if (boundary == UBRK_DONE)
        return false;
    out_length = static_cast<uint32_t>(boundary - start) * 2;
    return true;
}

// Returns the byte offset of a hit counted from the start of the value, or -1 for none. in_text
// must not be empty, as ICU rejects an empty pattern; Search and EndsWith deal with that case
// before calling.
int64_t DSIUnicodeLikeHelper::SearchHelper(const unsigned char* in_text, uint32_t in_textLength,
                                           const unsigned char* in_value,
                                           uint32_t in_valueLength, uint32_t in_start,
                                           uint32_t& out_matchedLength, bool in_last) const
{
    const int32_t units = static_cast<int32_t>(in_valueLength / 2);
    const int32_t start = static_cast<int32_t>(in_start / 2);
    if (start > units)
        return -1;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator must be on the same text as the search, because ICU uses it to accept only hits
    // that begin and end on character boundaries.
    ubrk_setText(m_breaks, Units(in_value), units, &status);
    CheckICUStatus(status, "ubrk_setText");
    status = U_ZERO_ERROR;
    usearch_setText(m_search, Units(in_value), units, &status);
    CheckICUStatus(status, "usearch_setText");
    status = U_ZERO_ERROR;
    usearch_setPattern(m_search, Units(in_text), static_cast<int32_t>(in_textLength / 2), &status);
    CheckICUStatus(status, "usearch_setPattern");
    status = U_ZERO_ERROR;
    usearch_setCollator(m_search, m_collator, &status);
    CheckICUStatus(status, "usearch_setCollator");
    status = U_ZERO_ERROR;
    usearch_setBreakIterator(m_search, m_breaks, &status);
    CheckICUStatus(status, "usearch_setBreakIterator");

    status = U_ZERO_ERROR;
    int32_t found = in_last ? usearch_last(m_search, &status)
                            : usearch_following(m_search, start, &status);
    CheckICUStatus(status, in_last ? "usearch_last" : "usearch_following");
    // usearch_last looks at the whole value and knows nothing of in_start, so a last hit that lies
    // before it is turned down here.
    if (in_last && found != USEARCH_DONE && found < start)
        return -1;
    while (found != USEARCH_DONE) {
        int32_t matched = usearch_getMatchedLength(m_search);
        // When case counts but accents do not, the strength alone does not separate a from A. The
        // hit is then compared again with the full collator before it is accepted.
        if (!checkUSearchCaseSenstivity() ||
            CompareICU(in_value + found * 2, static_cast<uint32_t>(matched) * 2, in_text,
                       in_textLength) == 0) {
            out_matchedLength = static_cast<uint32_t>(matched) * 2;
            return static_cast<int64_t>(found) * 2;
        }
        status = U_ZERO_ERROR;
        found = usearch_following(m_search, found + matched, &status);
        CheckICUStatus(status, "usearch_following");
    }
    return -1;
}

// out_foundAt is an offset from the start of the value, not from in_start. An empty value is never
// matched, not even by an empty segment.
bool DSIUnicodeLikeHelper::Search(uint32_t in_start, const unsigned char* in_text,
                                  uint32_t in_textLength, const unsigned char* in_value,
                                  uint32_t in_valueLength, uint32_t& out_foundAt,
                                  uint32_t& out_length) const
{
    if (in_valueLength == 0)
        return false;
    // An empty segment matches where the search starts: ICU's string search
    // refuses an empty pattern (U_ILLEGAL_ARGUMENT_ERROR), which would fail
    // the match with an ICU error instead.
    if (in_textLength == 0) {
        if (in_start > in_valueLength)
            return false;
        out_foundAt = in_start;
        out_length = 0;
        return true;
    }
    int64_t found =
        SearchHelper(in_text, in_textLength, in_value, in_valueLength, in_start, out_length, false);
    if (found < 0)
        return false;
    out_foundAt = static_cast<uint32_t>(found);
    return true;
}

// Tests whether the last node of a pattern matches through to the end of the value, where trailing
// blanks may follow the match.
bool DSIUnicodeLikeHelper::EndsWith(const LikeNode& in_node, const unsigned char* in_value,
                                    uint32_t in_valueLength, uint32_t in_position,
                                    uint32_t& out_length) const
{
    out_length = 0;
    uint32_t length = 0;
    switch (in_node.Type) {
    case LIKE_NODE_PERCENT: {
        if (in_node.TextLength == 0)
            return true;
        if (in_valueLength == 0)
            return false;
        // The last occurrence is the one that can reach the end. For text ab in abxab plus two
        // blanks, the hit is at byte 6 with length 4, so the check starts at byte 10 and finds
        // only blanks.
        int64_t found = SearchHelper(in_node.Text, in_node.TextLength, in_value, in_valueLength,
                                     in_position, length, true);
        if (found < 0)
            return false;
        return CheckForTrailingSpaces(in_value, in_valueLength,
                                      static_cast<uint32_t>(found) + length);
    }
    case LIKE_NODE_SKIP:
        if (!SkipN(in_value, in_valueLength, in_position, in_node.Count, length))
            return false;
        return CheckForTrailingSpaces(in_value, in_valueLength, in_position + length);
    case LIKE_NODE_LITERAL:
        if (!StartsWith(in_node.Text, in_node.TextLength, in_value, in_valueLength, in_position,
                        length))
            return false;
        return CheckForTrailingSpaces(in_value, in_valueLength, in_position + length);
    default:
        TALVIK_ABORT_AT("Client/DSIUnicodeLikeHelper", __LINE__, "Should never reach here");
    }
}

// Only the plain blank is accepted, so a trailing tab makes the match fail. A position at or past
// the end succeeds, as nothing is left over.
bool DSIUnicodeLikeHelper::CheckForTrailingSpaces(const unsigned char* in_value,
                                                  uint32_t in_valueLength,
                                                  uint32_t in_position) const
{
    const UChar* units = Units(in_value);
    for (uint32_t at = in_position / 2; at < in_valueLength / 2; ++at) {
        if (units[at] != 0x20)
            return false;
    }
    return true;
}

}  // namespace DSI
}  // namespace Talvik
