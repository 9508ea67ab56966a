// Parameter values written into SQL text as literals, for the statements that
// cannot take them as parameters (declare/fetch cursors). Quoting follows the
// session's standard_conforming_strings, so a value can never end its
// literal early.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {
class IParameterSource;
}

namespace PostgreSQLODBC {

class PGOConvertToLiteral {
public:
    // in_standardConformingStrings: the session's standard_conforming_strings
    // is on (a backslash in a literal is an ordinary character).
    explicit PGOConvertToLiteral(bool in_standardConformingStrings)
        : m_standardConformingStrings(in_standardConformingStrings)
    {
    }

    // The literal of the source's value: NULL with the type's cast, a
    // character value without a cast, a binary value as BYTEA, other values
    // as their text with the type's cast; the NULL string for a type that
    // has no literal.
    // A character value with a NUL inside raises 22021
    // "PGONulInCharacterParameter".
    Support::talvik_wstring operator()(DSI::IParameterSource* in_source) const;
    // The same with the input given (the pushed pieces of a value sent at
    // execution; null when none came): the bytes of a character or binary
    // value, the text of any other; or NULL.
    Support::talvik_wstring operator()(DSI::IParameterSource* in_source,
                                       const std::string* in_input, bool in_isNull) const;

    // The literal as UTF-8 into out_literal; false for a type that has no
    // literal. With the input given: the bytes of a character or binary
    // value, the text of any other.
    bool ToUtf8(DSI::IParameterSource* in_source, std::string& out_literal) const;
    bool ToUtf8(DSI::IParameterSource* in_source, const char* in_input, size_t in_length,
                bool in_isNull, std::string& out_literal) const;

    // "'" + the UTF-8 bytes with quotes doubled (and backslashes doubled when
    // standard_conforming_strings is off) + "'", then "::" and the cast name
    // when one is given.
    Support::talvik_wstring MakeStringLiteral(const char* in_bytes, size_t in_count,
                                              const char* in_castName) const;
    // "'" + the escaped bytes + "'::BYTEA".
    Support::talvik_wstring MakeByteaLiteral(const unsigned char* in_bytes, size_t in_count) const;

private:
    static bool HasTextLiteral(int16_t in_sqlType);
    std::string StringLiteral(const char* in_bytes, size_t in_count, const char* in_castName) const;
    std::string ByteaLiteral(const unsigned char* in_bytes, size_t in_count) const;

    bool m_standardConformingStrings;
};

namespace Impl {

// A byte that is a backslash, a quote or outside 0x20 to 0x7E becomes a
// backslash (two with in_doubleBackslash) and three octal digits.
std::string OctalEscape(const unsigned char* in_bytes, size_t in_count, bool in_doubleBackslash);

// The SQL text with each marker $n outside strings, quoted names and comments
// replaced by literal n (1-based; a NULL literal adds nothing); other markers
// and "$" stay as written. in_backslashQuotes: plain strings take backslash
// escapes (standard_conforming_strings off).
std::string InlineParameterLiterals(const std::string& in_sql,
                                    const std::vector<Support::talvik_wstring>& in_literals,
                                    bool in_backslashQuotes = false);
// The same over UTF-8 literals (none: the value adds nothing), after
// in_prefix; the literals are moved into the text and left empty.
std::string InlineParameterLiterals(const std::string& in_sql,
                                    std::vector<std::optional<std::string>>& io_literals,
                                    const std::string& in_prefix,
                                    bool in_backslashQuotes = false);

}  // namespace Impl
}  // namespace PostgreSQLODBC
}  // namespace Talvik
