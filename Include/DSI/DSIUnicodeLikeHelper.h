// The walk primitives of the Unicode LIKE matcher over UTF-16LE text: "_" is
// one user-perceived character (a character-break boundary), literal segments
// compare under the collator, percent segments are found by ICU's
// collation-aware string search.
#pragma once

#include <cstdint>
#include <vector>

#include "DSIUnicodeCollator.h"
#include "LikeNode.h"

struct UStringSearch;
struct UBreakIterator;

namespace Talvik {
namespace DSI {

class DSIUnicodeLikeHelper : public DSIUnicodeCollator {
public:
    // The pattern and escape converted from in_encoding to UTF-16, then the
    // binary matcher's parse over UTF-16LE code units: out_unescapedPattern
    // holds UTF-16LE bytes, the records' offsets are bytes. Throws
    // "InvalidEscapeChar" and "InvalidEscapeSequence" as that parse does.
    static void ParsePatternAndEscapeStrings(const unsigned char* in_pattern, uint32_t in_patternLength,
                                             const unsigned char* in_escape, uint32_t in_escapeLength,
                                             Support::EncodingType in_encoding, LikeRunRecords& out_records,
                                             std::vector<unsigned char>& out_unescapedPattern);

    // Positions and lengths are bytes of UTF-16LE text.
    bool StartsWith(const unsigned char* in_text, uint32_t in_textLength,
                    const unsigned char* in_value, uint32_t in_valueLength, uint32_t in_position,
                    uint32_t& out_length) const;
    bool SkipN(const unsigned char* in_value, uint32_t in_valueLength, uint32_t in_position,
               uint32_t in_count, uint32_t& out_length) const;
    bool Search(uint32_t in_start, const unsigned char* in_text, uint32_t in_textLength,
                const unsigned char* in_value, uint32_t in_valueLength, uint32_t& out_foundAt,
                uint32_t& out_length) const;
    bool EndsWith(const LikeNode& in_node, const unsigned char* in_value, uint32_t in_valueLength,
                  uint32_t in_position, uint32_t& out_length) const;
    bool CheckForTrailingSpaces(const unsigned char* in_value, uint32_t in_valueLength,
                                uint32_t in_position) const;

protected:
    // Throws the ICU errors of opening the collator, search and break iterator.
    explicit DSIUnicodeLikeHelper(const DSICollatingSequence& in_sequence);
    ~DSIUnicodeLikeHelper() override;

    // The first match at or after in_start (the last one when in_last), or -1.
    int64_t SearchHelper(const unsigned char* in_text, uint32_t in_textLength,
                         const unsigned char* in_value, uint32_t in_valueLength, uint32_t in_start,
                         uint32_t& out_matchedLength, bool in_last) const;
    // ucol_strcoll of two UTF-16LE ranges, without trimming.
    int CompareICU(const unsigned char* in_left, uint32_t in_leftLength,
                   const unsigned char* in_right, uint32_t in_rightLength) const;
    // String search ignores a case level: matches are checked by the collator.
    bool checkUSearchCaseSenstivity() const;

private:
    UStringSearch* m_search;
    UBreakIterator* m_breaks;
};

}  // namespace DSI
}  // namespace Talvik
