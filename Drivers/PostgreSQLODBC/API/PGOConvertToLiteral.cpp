/*
 * Turns bound parameter values into UTF-8 SQL literals and writes such literals over the $n
 * markers of a statement. The call operators wrap the two ToUtf8 overloads: the shorter one
 * fetches the value from its source and hands it to the longer one, which picks the literal's form
 * by SQL type. A type without a literal form is reported as false, then as a null string, which
 * InlineParameterLiterals treats as a value that adds nothing. m_standardConformingStrings decides
 * if backslashes are doubled, so it has to agree with how the server session reads string
 * literals.
 */
#include "PGOConvertToLiteral.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <optional>

#include "ErrorException.h"
#include "IParameters.h"
#include "PGOParameterTexts.h"
#include "NumberConverter.h"
#include "ODBCEscaper.h"
#include "trace.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::talvik_wstring;

namespace {

talvik_wstring FromUtf8(const std::string& in_text)
{
    talvik_wstring text;
    text.SetFromUTF8(in_text);
    return text;
}

// Null means that no cast is written, as for character types and SQL_GUID. SQL_TINYINT shares INT2
// because PostgreSQL has no one-byte integer.
const char* CastName(int16_t in_sqlType)
{
    switch (in_sqlType) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return "DECIMAL";
    case SQL_INTEGER:
        return "INT4";
    case SQL_SMALLINT:
    case SQL_TINYINT:
        return "INT2";
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return "FLOAT8";
    case SQL_REAL:
        return "FLOAT4";
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return "DATE";
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return "TIME";
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return "TIMESTAMP";
    case SQL_BIT:
        return "BOOL";
    case SQL_BIGINT:
        return "INT8";
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return "BYTEA";
    default:
        return nullptr;
    }
}

}  // namespace

talvik_wstring PGOConvertToLiteral::operator()(DSI::IParameterSource* in_source) const
{
    std::string literal;
    // The null string stands for "no literal" and differs from a SQL NULL, which gives the text
    // NULL.
    return ToUtf8(in_source, literal) ? FromUtf8(literal) : talvik_wstring();
}

// A null in_input is read as an empty value; only in_isNull makes a SQL NULL.
talvik_wstring PGOConvertToLiteral::operator()(DSI::IParameterSource* in_source,
                                               const std::string* in_input, bool in_isNull) const
{
    std::string literal;
    const bool made = ToUtf8(in_source, in_input ? in_input->data() : "",
                             in_input ? in_input->size() : 0, in_isNull, literal);
    return made ? FromUtf8(literal) : talvik_wstring();
}

bool PGOConvertToLiteral::ToUtf8(DSI::IParameterSource* in_source, std::string& out_literal) const
{
    if (in_source->IsNull())
        return ToUtf8(in_source, "", 0, true, out_literal);
    const int16_t type = in_source->GetSqlType();
    if (Impl::IsCharacterType(type) || Impl::IsBinaryType(type)) {
        // The source's own bytes, not a copy: a long value costs its literal only.
        uint32_t length = 0;
        const void* bytes = in_source->GetInputData(length);
        return ToUtf8(in_source, bytes ? static_cast<const char*>(bytes) : "", bytes ? length : 0,
                      false, out_literal);
    }
    // Tested before the text is fetched, so that an unsupported type returns false instead of
    // reaching the throw below.
    if (!HasTextLiteral(type))
        return false;
    std::string text;
    if (!Impl::HolderText(in_source, text))
        Impl::ThrowUnknownType(in_source, in_source->GetParameterNumber());
    return ToUtf8(in_source, text.data(), text.size(), false, out_literal);
}

bool PGOConvertToLiteral::ToUtf8(DSI::IParameterSource* in_source, const char* in_input,
                                 size_t in_length, bool in_isNull, std::string& out_literal) const
{
    const int16_t type = in_source->GetSqlType();
    const char* cast = CastName(type);
    // Comes before the type tests, so a NULL of any type gets a literal, even where a value of
    // that type would not. SQL_INTEGER gives NULL::INT4, a character type plain NULL.
    if (in_isNull) {
        out_literal = cast ? std::string("NULL::") + cast : std::string("NULL");
        return true;
    }
    if (Impl::IsCharacterType(type)) {
        Impl::CheckCharacterValue(type, in_input, in_length, in_source->GetParameterNumber());
        out_literal = StringLiteral(in_input, in_length, nullptr);
        return true;
    }
    if (Impl::IsBinaryType(type)) {
        out_literal = ByteaLiteral(reinterpret_cast<const unsigned char*>(in_input), in_length);
        return true;
    }
    if (!HasTextLiteral(type))
        return false;
    // The cast is null for SQL_GUID, which leaves a plain quoted literal whose type the server
    // works out.
    out_literal = StringLiteral(in_input, in_length, cast);
    return true;
}

// The ranges rest on the ODBC type codes being contiguous: SQL_NUMERIC (2) to SQL_TIMESTAMP (11)
// lies just between SQL_CHAR (1) and SQL_VARCHAR (12), and the SQL_TYPE_ codes run from 91 to 93.
// Character and binary types are handled before this is asked.
bool PGOConvertToLiteral::HasTextLiteral(int16_t in_sqlType)
{
    return in_sqlType == SQL_TINYINT || in_sqlType == SQL_BIT || in_sqlType == SQL_BIGINT ||
           in_sqlType == SQL_GUID || (in_sqlType >= SQL_NUMERIC && in_sqlType <= SQL_TIMESTAMP) ||
           (in_sqlType >= SQL_TYPE_DATE && in_sqlType <= SQL_TYPE_TIMESTAMP);
}

// Working byte by byte is sound for UTF-8, where no byte of a multibyte character equals a quote
// or a backslash. The input needs no terminator, as in_count alone bounds it.
std::string PGOConvertToLiteral::StringLiteral(const char* in_bytes, size_t in_count,
                                               const char* in_castName) const
{
    size_t doubled = 0;
    for (size_t i = 0; i < in_count; ++i) {
        const char c = in_bytes[i];
        if (c == '\'' || (c == '\\' && !m_standardConformingStrings))
            ++doubled;
    }
    std::string literal;
    // Exact size, so the text is allocated once: 12 with the cast INT4 takes 2 + 0 + 2 + (2 + 4) =
    // 10 bytes, '12'::INT4.
    literal.reserve(in_count + doubled + 2 + (in_castName ? 2 + std::strlen(in_castName) : 0));
    literal.push_back('\'');
    for (size_t i = 0; i < in_count; ++i) {
        const char c = in_bytes[i];
        // Must be the same test as in the counting loop. With standard conforming strings a
        // backslash is an ordinary character, and doubling it would change the value.
        if (c == '\'' || (c == '\\' && !m_standardConformingStrings))
            literal.push_back(c);
        literal.push_back(c);
    }
    literal.push_back('\'');
    if (in_castName) {
        literal += "::";
        literal += in_castName;
    }
    return literal;
}

std::string PGOConvertToLiteral::ByteaLiteral(const unsigned char* in_bytes, size_t in_count) const
{
    // The escape's backslash reaches the bytea reader only once: doubled in a
    // literal where the string reader takes backslashes itself.
    std::string literal("'");
    literal += Impl::OctalEscape(in_bytes, in_count, !m_standardConformingStrings);
    literal += "'::BYTEA";
    return literal;
}

talvik_wstring PGOConvertToLiteral::MakeStringLiteral(const char* in_bytes, size_t in_count,
                                                      const char* in_castName) const
{
    return FromUtf8(StringLiteral(in_bytes, in_count, in_castName));
}

talvik_wstring PGOConvertToLiteral::MakeByteaLiteral(const unsigned char* in_bytes,
                                                     size_t in_count) const
{
    return FromUtf8(ByteaLiteral(in_bytes, in_count));
}

namespace Impl {

// The result is printable ASCII without a bare quote, so it can stand between quotes as it is.
// Byte 0xE9 becomes \351, or \\351 with the backslash doubled.
std::string OctalEscape(const unsigned char* in_bytes, size_t in_count, bool in_doubleBackslash)
{
    auto escaped = [](unsigned char b) { return b == '\\' || b == '\'' || b < 0x20 || b > 0x7E; };
    size_t size = in_count;
    for (size_t i = 0; i < in_count; ++i) {
        // One byte grows to four characters, or to five with the doubled backslash.
        if (escaped(in_bytes[i]))
            size += in_doubleBackslash ? 4 : 3;
    }
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < in_count; ++i) {
        const unsigned char b = in_bytes[i];
        if (escaped(b)) {
            text.push_back('\\');
            if (in_doubleBackslash)
                text.push_back('\\');
            // Three digits are written even for small values, 0x0A as 012, so that a digit
            // following in the data is not taken into the escape.
            text.push_back(static_cast<char>('0' + (b >> 6)));
            text.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
            text.push_back(static_cast<char>('0' + (b & 7)));
        } else {
            text.push_back(static_cast<char>(b));
        }
    }
    return text;
}

// Works on converted copies, so the caller's literals stay intact, unlike in the overload below. A
// null string becomes an empty optional.
std::string InlineParameterLiterals(const std::string& in_sql,
                                    const std::vector<talvik_wstring>& in_literals,
                                    bool in_backslashQuotes)
{
    std::vector<std::optional<std::string>> literals;
    literals.reserve(in_literals.size());
    for (const talvik_wstring& literal : in_literals) {
        if (literal.IsNull())
            literals.emplace_back();
        else
            literals.emplace_back(literal.GetAsAnsiString(Support::ENC_UTF_8));
    }
    return InlineParameterLiterals(in_sql, literals, std::string(), in_backslashQuotes);
}

// Uses up io_literals: each string placed in the text is left empty, so the vector cannot serve a
// second call. With the literals 'a' and NULL::INT4, SELECT $1, $2, $1 becomes SELECT 'a',
// NULL::INT4, 'a'.
std::string InlineParameterLiterals(const std::string& in_sql,
                                    std::vector<std::optional<std::string>>& io_literals,
                                    const std::string& in_prefix,
                                    bool in_backslashQuotes)
{
    if (io_literals.empty())
        return in_prefix + in_sql;
    const talvik_wstring sql = FromUtf8(in_sql);
    const int length = sql.GetLength();
    // Each literal is moved into the text where its first marker stands, so
    // that a long value is held twice at most; a later marker of the same
    // number copies it from there.
    struct Placed {
        // An offset into the output rather than a pointer, which would dangle once the output is
        // reallocated.
        size_t at = 0;
        size_t size = 0;
        bool placed = false;
    };
    std::vector<Placed> placed(io_literals.size());
    // An estimate only: it counts the replaced markers too, but not the further copies made for
    // repeated ones.
    size_t total = in_prefix.size() + in_sql.size();
    for (const auto& literal : io_literals)
        total += literal ? literal->size() : 0;
    std::string out;
    out.reserve(total);
    out += in_prefix;
    Support::ODBCEscaper scanner;
    scanner.SetBackslashQuotes(in_backslashQuotes);
    int position = 0;
    while (position < length) {
        const int stop = scanner.Scan(sql, position, "$");
        if (stop > position)
            out += sql.Substr(position, stop - position).GetAsAnsiString(Support::ENC_UTF_8);
        if (stop >= length)
            break;
        // At least one code unit is consumed per round, so the loop always advances.
        int next = stop + 1;
        // No marker starts with 0, so in $0 the dollar sign is copied alone and scanning goes on
        // after it.
        if (sql.CodeUnitAt(stop) == u'$' && next < length && sql.CodeUnitAt(next) >= u'1' &&
            sql.CodeUnitAt(next) <= u'9') {
            // Takes the whole run of digits, or $12 would be read as $1 followed by a 2.
            while (next < length && sql.CodeUnitAt(next) >= u'0' && sql.CodeUnitAt(next) <= u'9')
                ++next;
            const talvik_wstring marker = sql.Substr(stop, next - stop);
            size_t number = 0;
            try {
                number = Support::NumberConverter::ConvertWStringToUInt16(marker.Substr(1), true);
            } catch (const Support::ErrorException&) {
                number = 0;  // too large for a marker: kept as written
            }
            // The level is tested first to spare the marker's conversion when tracing is off.
            if (talvik_trace_enabled(3))
                TALVIK_TRACE(3, "Parameter marker at pos %d (%s)", stop,
                             marker.GetAsAnsiString(Support::ENC_UTF_8).c_str());
            // A number beyond the literals leaves its marker in the text: with two literals, $3
            // stays $3.
            if (number >= 1 && number <= io_literals.size()) {
                // A value without a literal adds nothing.
                std::optional<std::string>& literal = io_literals[number - 1];
                Placed& where = placed[number - 1];
                // Has to be tested before the literal, whose string is already empty once it has
                // been placed.
                if (where.placed) {
                    out.append(out, where.at, where.size);
                } else if (literal) {
                    where = Placed{out.size(), literal->size(), true};
                    out += *literal;
                    // Swapping with a temporary frees the memory at once, which clear() need not
                    // do.
                    std::string().swap(*literal);
                }
            } else {
                out += marker.GetAsAnsiString(Support::ENC_UTF_8);
            }
        } else {
            out += sql.Substr(stop, 1).GetAsAnsiString(Support::ENC_UTF_8);
        }
        position = next;
    }
    return out;
}

}  // namespace Impl
}  // namespace PostgreSQLODBC
}  // namespace Talvik
