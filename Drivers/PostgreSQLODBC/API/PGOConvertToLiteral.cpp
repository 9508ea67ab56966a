#include "PGOConvertToLiteral.h"

#include <sql.h>
#include <sqlext.h>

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
    const int16_t type = in_source->GetSqlType();
    const char* cast = CastName(type);
    if (in_source->IsNull())
        return FromUtf8(cast ? std::string("NULL::") + cast : std::string("NULL"));
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: {
        uint32_t length = 0;
        const void* bytes = in_source->GetInputData(length);
        return MakeStringLiteral(static_cast<const char*>(bytes), bytes ? length : 0, nullptr);
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        uint32_t length = 0;
        const void* bytes = in_source->GetInputData(length);
        return MakeByteaLiteral(static_cast<const unsigned char*>(bytes), bytes ? length : 0);
    }
    default:
        break;
    }
    const bool hasText = type == SQL_TINYINT || type == SQL_BIT || type == SQL_BIGINT ||
                         type == SQL_GUID || (type >= SQL_NUMERIC && type <= SQL_TIMESTAMP) ||
                         (type >= SQL_TYPE_DATE && type <= SQL_TYPE_TIMESTAMP);
    std::string text;
    if (!hasText)
        return talvik_wstring();
    if (!Impl::HolderText(in_source, text))
        Impl::ThrowUnknownType(in_source, in_source->GetParameterNumber());
    return MakeStringLiteral(text.data(), text.size(), cast);
}

talvik_wstring PGOConvertToLiteral::MakeStringLiteral(const char* in_bytes, size_t in_count,
                                                      const char* in_castName) const
{
    std::string literal;
    literal.reserve(in_count + 2);
    literal.push_back('\'');
    for (size_t i = 0; i < in_count; ++i) {
        const char c = in_bytes[i];
        if (c == '\'' || (c == '\\' && !m_standardConformingStrings))
            literal.push_back(c);
        literal.push_back(c);
    }
    literal.push_back('\'');
    if (in_castName) {
        literal += "::";
        literal += in_castName;
    }
    return FromUtf8(literal);
}

talvik_wstring PGOConvertToLiteral::MakeByteaLiteral(const unsigned char* in_bytes,
                                                     size_t in_count) const
{
    // The escape's backslash reaches the bytea reader only once: doubled in a
    // literal where the string reader takes backslashes itself.
    return FromUtf8("'" + Impl::OctalEscape(in_bytes, in_count, !m_standardConformingStrings) +
                    "'::BYTEA");
}

namespace Impl {

std::string OctalEscape(const unsigned char* in_bytes, size_t in_count, bool in_doubleBackslash)
{
    std::string text;
    text.reserve(in_count);
    for (size_t i = 0; i < in_count; ++i) {
        const unsigned char b = in_bytes[i];
        if (b == '\\' || b == '\'' || b < 0x20 || b > 0x7E) {
            text.push_back('\\');
            if (in_doubleBackslash)
                text.push_back('\\');
            text.push_back(static_cast<char>('0' + (b >> 6)));
            text.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
            text.push_back(static_cast<char>('0' + (b & 7)));
        } else {
            text.push_back(static_cast<char>(b));
        }
    }
    return text;
}

std::string InlineParameterLiterals(const std::string& in_sql,
                                    const std::vector<talvik_wstring>& in_literals,
                                    bool in_backslashQuotes)
{
    if (in_literals.empty())
        return in_sql;
    const talvik_wstring sql = FromUtf8(in_sql);
    const int length = sql.GetLength();
    Support::ODBCEscaper scanner;
    scanner.SetBackslashQuotes(in_backslashQuotes);
    talvik_wstring out(std::string(""));
    int position = 0;
    while (position < length) {
        const int stop = scanner.Scan(sql, position, "$");
        if (stop > position)
            out += sql.Substr(position, stop - position);
        if (stop >= length)
            break;
        int next = stop + 1;
        if (sql.CodeUnitAt(stop) == u'$' && next < length && sql.CodeUnitAt(next) >= u'1' &&
            sql.CodeUnitAt(next) <= u'9') {
            while (next < length && sql.CodeUnitAt(next) >= u'0' && sql.CodeUnitAt(next) <= u'9')
                ++next;
            const talvik_wstring marker = sql.Substr(stop, next - stop);
            size_t number = 0;
            try {
                number = Support::NumberConverter::ConvertWStringToUInt16(marker.Substr(1), true);
            } catch (const Support::ErrorException&) {
                number = 0;  // too large for a marker: kept as written
            }
            if (talvik_trace_enabled(3))
                TALVIK_TRACE(3, "Parameter marker at pos %d (%s)", stop,
                             marker.GetAsAnsiString(Support::ENC_UTF_8).c_str());
            if (number >= 1 && number <= in_literals.size()) {
                // A value without a literal (the NULL string) adds nothing.
                if (!in_literals[number - 1].IsNull())
                    out += in_literals[number - 1];
            } else {
                out += marker;
            }
        } else {
            out += sql.Substr(stop, 1);
        }
        position = next;
    }
    return out.GetAsAnsiString(Support::ENC_UTF_8);
}

}  // namespace Impl
}  // namespace PostgreSQLODBC
}  // namespace Talvik
