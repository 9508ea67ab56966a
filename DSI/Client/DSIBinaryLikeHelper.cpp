/*
 * Provides the pieces of LIKE matching on encoded bytes: parsing a pattern into wildcard runs, and
 * testing parts of a value against literals, skips and searches. Parsing checks the escape,
 * removes the escapes from the pattern, then finds the wildcards left and groups adjacent ones
 * into run records. The matching methods work on byte offsets and report how many bytes they
 * consumed, so that a caller can move on through the value. Everything steps by whole code units,
 * whose length and special characters must come from the same encoding.
 */
#include "DSIBinaryLikeHelper.h"

#include <cstring>

#include "EncodingInfo.h"
#include "ErrorException.h"
#include "IWStringConverter.h"
#include "LocalizableString.h"
#include "Platform.h"

namespace Talvik {
namespace DSI {

using namespace Support;

namespace {

// Encodes one ASCII character and keeps just its first code unit, so '%' in little-endian UTF-16
// becomes the bytes 25 00. The unit length must not exceed the eight bytes of the buffer.
std::string ToCodeUnit(IWStringConverter* in_converter, char in_char, EncodingType in_encoding,
                       uint32_t in_unitLength)
{
    unsigned char buffer[8] = {0};
    in_converter->ConvertFromASCIIString(&in_char, 1, buffer, sizeof(buffer), in_encoding, false);
    return std::string(reinterpret_cast<const char*>(buffer), in_unitLength);
}

// The caller must make sure that a whole code unit can be read at in_at; the loops here do so
// through their bounds.
bool UnitIs(const unsigned char* in_at, const std::string& in_unit)
{
    return std::memcmp(in_at, in_unit.data(), in_unit.size()) == 0;
}

[[noreturn]] void ThrowInvalidEscapeChar(const unsigned char* in_escape, uint32_t in_length,
                                         EncodingType in_encoding)
{
    talvik_wstring text;
    // Decoding the escape may itself throw, and that must not replace the error being reported.
    try {
        text = talvik_wstring(in_escape, static_cast<int>(in_length), in_encoding);
    } catch (...) {
        // Bytes the encoding cannot decode are named as they are.
        text = talvik_wstring(in_escape, static_cast<int>(in_length));
    }
    std::vector<talvik_wstring> params(1, text);
    TALVIK_THROW(ErrorException(DIAG_INVALID_ESC_CHAR, DSI_ERROR, L"InvalidEscapeChar", params));
}

// The offsets of the escapes in the pattern (its whole code units), each
// checked to make the next code unit literal; the scan goes on after that
// unit, so an escaped escape starts no sequence of its own.
std::vector<uint32_t> FindIndexesInString(const unsigned char* in_pattern, uint32_t in_wholeLength,
                                          const std::string& in_escape,
                                          const std::string& in_percent,
                                          const std::string& in_underscore, uint32_t in_unit)
{
    std::vector<uint32_t> escapes;
    for (uint32_t offset = 0; offset < in_wholeLength; offset += in_unit) {
        if (!UnitIs(in_pattern + offset, in_escape))
            continue;
        const uint32_t next = offset + in_unit;
        // An escape at the very end, or before an ordinary character, is an error. The bound is
        // tested first so that nothing past the pattern is read.
        if (next >= in_wholeLength ||
            !(UnitIs(in_pattern + next, in_escape) || UnitIs(in_pattern + next, in_percent) ||
              UnitIs(in_pattern + next, in_underscore))) {
            TALVIK_THROW(ErrorException(DIAG_INVALID_ESC_SQNCE, DSI_ERROR, L"InvalidEscapeSequence"));
        }
        escapes.push_back(offset);
        // The loop's own step then moves past the escaped unit.
        offset = next;
    }
    return escapes;
}

// The pattern without its escapes; the offsets of the characters they made
// literal, in the unescaped pattern, replace the escapes' own.
void RemoveEscapeCharsFromString(const unsigned char* in_pattern, uint32_t in_patternLength,
                                 uint32_t in_unit, std::vector<uint32_t>& io_indexes,
                                 std::vector<unsigned char>& out_unescaped)
{
    out_unescaped.clear();
    out_unescaped.reserve(in_patternLength);
    uint32_t copied = 0;
    // Copies the text between escapes. Each original offset is needed for the copy and for the
    // next start, so it is rewritten only after both.
    for (size_t i = 0; i < io_indexes.size(); ++i) {
        out_unescaped.insert(out_unescaped.end(), in_pattern + copied, in_pattern + io_indexes[i]);
        copied = io_indexes[i] + in_unit;
        io_indexes[i] -= static_cast<uint32_t>(i) * in_unit;
    }
    // The tail includes a trailing partial unit, which the scan for escapes left out.
    if (in_patternLength > copied)
        out_unescaped.insert(out_unescaped.end(), in_pattern + copied,
                             in_pattern + in_patternLength);
}

// The wildcards of the unescaped pattern (its first in_wholeLength bytes),
// each an offset and its kind; the characters at the literal offsets are not.
std::vector<std::pair<uint32_t, LikeWildCardTypes>> GetMetaCharPair(
    const std::vector<unsigned char>& in_unescaped, uint32_t in_wholeLength,
    const std::vector<uint32_t>& in_literals, const std::string& in_percent,
    const std::string& in_underscore, uint32_t in_unit)
{
    std::vector<std::pair<uint32_t, LikeWildCardTypes>> wildcards;
    // The literal offsets ascend and lie on unit boundaries, as this scan does, so one cursor is
    // enough to meet each of them in turn.
    size_t nextLiteral = 0;
    for (uint32_t offset = 0; offset < in_wholeLength; offset += in_unit) {
        if (nextLiteral < in_literals.size() && in_literals[nextLiteral] == offset) {
            ++nextLiteral;
            continue;
        }
        const unsigned char* at = in_unescaped.data() + offset;
        if (UnitIs(at, in_percent))
            wildcards.emplace_back(offset, LIKE_PERCENT);
        else if (UnitIs(at, in_underscore))
            wildcards.emplace_back(offset, LIKE_UNDERSCORE);
    }
    return wildcards;
}

}  // namespace

// The code unit length must not be zero, since the search loops step by it, and the strings must
// each be one such unit long. IntializeEncoding produces values of this form.
DSIBinaryLikeHelper::DSIBinaryLikeHelper(EncodingType in_encoding, const std::string& in_percent,
                                         const std::string& in_underscore,
                                         const std::string& in_blank, uint32_t in_codeUnitLength)
    : DSIBinaryCollator(in_encoding),
      m_percent(in_percent),
      m_underscore(in_underscore),
      m_blank(in_blank),
      m_unitLength(in_codeUnitLength)
{
}

void DSIBinaryLikeHelper::IntializeEncoding(EncodingType in_encoding, std::string& out_percent,
                                            std::string& out_underscore, std::string& out_blank,
                                            uint32_t& out_codeUnitLength)
{
    // The length has to be known first, because ToCodeUnit cuts each converted character to it.
    out_codeUnitLength = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    IWStringConverter* converter = Platform::GetWStringConverterOrFallback();
    out_percent = ToCodeUnit(converter, '%', in_encoding, out_codeUnitLength);
    out_underscore = ToCodeUnit(converter, '_', in_encoding, out_codeUnitLength);
    out_blank = ToCodeUnit(converter, ' ', in_encoding, out_codeUnitLength);
}

// Throws for a bad escape character or sequence before either output is touched. The offsets in
// the records refer to the unescaped pattern, so the two outputs must be used together.
void DSIBinaryLikeHelper::ParsePatternAndEscapeStrings(
    const unsigned char* in_pattern, uint32_t in_patternLength, const unsigned char* in_escape,
    uint32_t in_escapeLength, EncodingType in_encoding, const std::string& in_percent,
    const std::string& in_underscore, uint32_t in_codeUnitLength,
    std::vector<unsigned char>& out_unescaped, LikeRunRecords& out_records)
{
    const uint32_t unit = in_codeUnitLength;
    // A null pattern is treated as an empty one: no text and no records.
    if (!in_pattern)
        in_patternLength = 0;
    // Wildcards and escapes are whole code units; a trailing partial unit
    // stays literal text and is never scanned.
    const uint32_t wholeLength = in_patternLength - in_patternLength % unit;

    // Stays empty when no escape is given; every % and _ is then a wildcard.
    std::vector<uint32_t> escapes;
    if (in_escape && in_escapeLength > 0) {
        std::string escape(reinterpret_cast<const char*>(in_escape), in_escapeLength);
        // The escape must be exactly one code unit and not itself a wildcard, or the scan could
        // not tell the two uses apart.
        if (in_escapeLength != unit || escape == in_percent || escape == in_underscore)
            ThrowInvalidEscapeChar(in_escape, in_escapeLength, in_encoding);
        escapes = FindIndexesInString(in_pattern, wholeLength, escape, in_percent, in_underscore,
                                      unit);
    }
    const uint32_t unescapedWhole =
        wholeLength - static_cast<uint32_t>(escapes.size()) * unit;
    // After this call the vector holds the offsets of the literal characters, no longer those of
    // the escapes. GetMetaCharPair depends on that to leave them out of the wildcards.
    RemoveEscapeCharsFromString(in_pattern, in_patternLength, unit, escapes, out_unescaped);
    const std::vector<std::pair<uint32_t, LikeWildCardTypes>> wildcards =
        GetMetaCharPair(out_unescaped, unescapedWhole, escapes, in_percent, in_underscore, unit);

    // A group of adjacent wildcards acts as its underscores followed by one
    // percent when it holds any.
    out_records.clear();
    size_t i = 0;
    while (i < wildcards.size()) {
        size_t end = i + 1;
        // Wildcards belong to one group only when they are exactly one unit apart; a literal
        // between them, an escaped wildcard included, ends the group.
        while (end < wildcards.size() && wildcards[end].first == wildcards[end - 1].first + unit)
            ++end;
        int32_t underscores = 0;
        bool percent = false;
        for (size_t k = i; k < end; ++k) {
            if (wildcards[k].second == LIKE_UNDERSCORE)
                ++underscores;
            else
                percent = true;
        }
        const int32_t first = static_cast<int32_t>(wildcards[i].first);
        const int32_t last = static_cast<int32_t>(wildcards[end - 1].first);
        // The offset of the next group's first wildcard, or -1 when this group is the last.
        const int32_t next = end < wildcards.size() ? static_cast<int32_t>(wildcards[end].first) : -1;
        // The underscore record goes before the percent record. For a_%b with one-byte units the
        // group runs from 1 to 2 and yields {1, 2, LIKE_PERCENT_FOLLOWS, 1} and then {1, 2, -1,
        // 1}.
        if (underscores > 0) {
            LikeRunInfo run = {first, last, percent ? LIKE_PERCENT_FOLLOWS : next, underscores};
            out_records.emplace_back(run, LIKE_UNDERSCORE);
        }
        if (percent) {
            // The last field holds the group's first offset here, while in an underscore record it
            // holds the number of underscores.
            LikeRunInfo run = {first, last, next, first};
            out_records.emplace_back(run, LIKE_PERCENT);
        }
        i = end;
    }
}

bool DSIBinaryLikeHelper::StartsWith(const unsigned char* in_text, uint32_t in_textLength,
                                     const unsigned char* in_value, uint32_t in_valueLength,
                                     uint32_t in_position, uint32_t& out_length) const
{
    out_length = 0;
    // The position is tested first because the unsigned subtraction would wrap for a position past
    // the end.
    if (in_position > in_valueLength || in_valueLength - in_position < in_textLength)
        return false;
    if (in_textLength == 0)
        return true;
    // Compare trims trailing blanks, but both ranges have the same length, so they are equal only
    // if the same number of bytes was trimmed from each. A literal "ab" does not match "a ".
    if (Compare(in_value + in_position, in_textLength, in_text, in_textLength) != 0)
        return false;
    out_length = in_textLength;
    return true;
}

// Checks only that enough bytes are left and never reads them, so an underscore stands for any
// code unit. It counts code units, not characters: a UTF-16 surrogate pair takes two.
bool DSIBinaryLikeHelper::SkipN(const unsigned char*, uint32_t in_valueLength,
                                uint32_t in_position, uint32_t in_count,
                                uint32_t& out_length) const
{
    out_length = 0;
    if (in_position > in_valueLength)
        return false;
    // The product is made in 64 bits so that a large count cannot wrap to a small number and pass
    // the test. A count of 3 with two-byte units needs 6 bytes.
    uint64_t needed = static_cast<uint64_t>(in_count) * m_unitLength;
    if (in_valueLength - in_position < needed)
        return false;
    out_length = static_cast<uint32_t>(needed);
    return true;
}

// Returns the offset of the first match, or -1; the signed 64-bit result holds every 32-bit offset
// and still leaves room for -1.
int64_t DSIBinaryLikeHelper::SearchHelper(uint32_t in_start, const unsigned char* in_text,
                                          uint32_t in_textLength, const unsigned char* in_value,
                                          uint32_t in_valueLength) const
{
    if (in_start > in_valueLength || in_valueLength - in_start < in_textLength)
        return -1;
    // An empty text is found at once, at the start position.
    if (in_textLength == 0)
        return in_start;
    // Cannot wrap, since the test above has shown that the value is at least as long as the text.
    const uint32_t lastStart = in_valueLength - in_textLength;
    // Stepping by whole units from the start keeps a match from beginning in the middle of a code
    // unit.
    for (uint32_t at = in_start; at <= lastStart; at += m_unitLength) {
        if (std::memcmp(in_value + at, in_text, in_textLength) == 0)
            return at;
    }
    return -1;
}

// On failure both outputs keep their old values, unlike in StartsWith and SkipN, which set the
// length to zero.
bool DSIBinaryLikeHelper::Search(uint32_t in_start, const unsigned char* in_text,
                                 uint32_t in_textLength, const unsigned char* in_value,
                                 uint32_t in_valueLength, uint32_t& out_foundAt,
                                 uint32_t& out_length) const
{
    int64_t found = SearchHelper(in_start, in_text, in_textLength, in_value, in_valueLength);
    if (found < 0)
        return false;
    out_foundAt = static_cast<uint32_t>(found);
    out_length = in_textLength;
    return true;
}

// Tests the last part of a pattern, after which the value may hold only blanks. The length is
// meaningful only when the result is true, because it is set before the check of the trailing
// blanks.
bool DSIBinaryLikeHelper::EndsWith(const LikeNode& in_node, const unsigned char* in_value,
                                   uint32_t in_valueLength, uint32_t in_position,
                                   uint32_t& out_length) const
{
    out_length = 0;
    if (in_position > in_valueLength)
        return false;
    switch (in_node.Type) {
    case LIKE_NODE_PERCENT: {
        // A percent with no text after it accepts whatever is left, so nothing needs checking and
        // the length stays zero.
        if (in_node.TextLength == 0)
            return true;
        if (in_valueLength - in_position < in_node.TextLength)
            return false;
        // The last occurrence on a code-unit boundary at or after the position.
        uint32_t span = in_valueLength - in_position - in_node.TextLength;
        // Rounds down to a unit boundary counted from the position. With position 0, 11 bytes of
        // value, 4 of text and two-byte units, the span is 7 and the search starts at 6.
        uint32_t at = in_position + span - span % m_unitLength;
        for (;;) {
            // Only the last occurrence needs the blank check: a non-blank unit after it would come
            // after every earlier one too. For the text "ab" in "abcab  " the match is at 3, the
            // rest is blank, and the length is 7.
            if (std::memcmp(in_value + at, in_node.Text, in_node.TextLength) == 0) {
                out_length = in_valueLength - in_position;
                return CheckForTrailingSpaces(in_value, in_valueLength, at + in_node.TextLength);
            }
            // Stops before a further step would go below the position or wrap under zero.
            if (at < in_position + m_unitLength)
                return false;
            at -= m_unitLength;
        }
    }
    case LIKE_NODE_SKIP: {
        uint32_t skipped = 0;
        if (!SkipN(in_value, in_valueLength, in_position, in_node.Count, skipped))
            return false;
        out_length = skipped;
        return CheckForTrailingSpaces(in_value, in_valueLength, in_position + skipped);
    }
    case LIKE_NODE_LITERAL:
    // Any type other than percent and skip is matched as literal text.
    default: {
        uint32_t matched = 0;
        if (!StartsWith(in_node.Text, in_node.TextLength, in_value, in_valueLength, in_position,
                        matched))
            return false;
        out_length = matched;
        return CheckForTrailingSpaces(in_value, in_valueLength, in_position + matched);
    }
    }
}

bool DSIBinaryLikeHelper::CheckForTrailingSpaces(const unsigned char* in_value,
                                                 uint32_t in_valueLength,
                                                 uint32_t in_position) const
{
    // Nothing left counts as blank, and a remainder shorter than one unit is not examined. The
    // bound also keeps UnitIs within the value.
    for (uint32_t at = in_position; at + m_unitLength <= in_valueLength; at += m_unitLength) {
        if (!UnitIs(in_value + at, m_blank))
            return false;
    }
    return true;
}

}  // namespace DSI
}  // namespace Talvik
