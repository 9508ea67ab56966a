// The pattern parse and the byte-level walk primitives of the binary LIKE
// matcher. Positions and lengths count bytes and step by whole code units, so
// in UTF-16 and UTF-32 a match never starts inside a code unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DSIBinaryCollator.h"
#include "LikeNode.h"

namespace Talvik {
namespace DSI {

class DSIBinaryLikeHelper : public DSIBinaryCollator {
public:
    // The code-unit length and the percent, underscore and blank characters as
    // one code unit each in the encoding.
    static void IntializeEncoding(Support::EncodingType in_encoding, std::string& out_percent,
                                  std::string& out_underscore, std::string& out_blank,
                                  uint32_t& out_codeUnitLength);

    // Removes the escapes from the pattern and finds its wildcard groups. An
    // escape (escapeLength 0 for none) that is not one code unit, or is the
    // percent or the underscore, throws "InvalidEscapeChar" (22019); an escape
    // followed by anything but itself, the percent or the underscore, or ending
    // the pattern, throws "InvalidEscapeSequence" (22025).
    static void ParsePatternAndEscapeStrings(const unsigned char* in_pattern,
                                             uint32_t in_patternLength,
                                             const unsigned char* in_escape,
                                             uint32_t in_escapeLength, Support::EncodingType in_encoding,
                                             const std::string& in_percent,
                                             const std::string& in_underscore,
                                             uint32_t in_codeUnitLength,
                                             std::vector<unsigned char>& out_unescaped,
                                             LikeRunRecords& out_records);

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
    // Only blank code units (not tabs) from the position on.
    bool CheckForTrailingSpaces(const unsigned char* in_value, uint32_t in_valueLength,
                                uint32_t in_position) const;

protected:
    DSIBinaryLikeHelper(Support::EncodingType in_encoding, const std::string& in_percent,
                        const std::string& in_underscore, const std::string& in_blank,
                        uint32_t in_codeUnitLength);

    // The first occurrence at or after in_start on a code-unit boundary, or -1.
    int64_t SearchHelper(uint32_t in_start, const unsigned char* in_text, uint32_t in_textLength,
                         const unsigned char* in_value, uint32_t in_valueLength) const;

    std::string m_percent;
    std::string m_underscore;
    std::string m_blank;
    uint32_t m_unitLength;
};

}  // namespace DSI
}  // namespace Talvik
