#include "PGOParameterTexts.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "DSCharBaseDataType.h"
#include "ErrorException.h"
#include "IParameters.h"
#include "PGOConvertToLiteral.h"
#include "PGOMessageComponent.h"
#include "PGOSettings.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace Talvik {
namespace PostgreSQLODBC {
namespace Impl {

namespace {

// Blanks off the start, then off the end while more than one character is
// left.
std::string TrimBlanks(const std::string& in_text)
{
    size_t start = 0;
    while (start < in_text.size() && in_text[start] == ' ')
        ++start;
    size_t end = in_text.size();
    while (end - start > 1 && in_text[end - 1] == ' ')
        --end;
    return in_text.substr(start, end - start);
}

bool StartsEnds(const std::string& in_text, const char* in_open, size_t in_minimum)
{
    const size_t open = std::strlen(in_open);
    return in_text.size() >= in_minimum && in_text.size() >= open + 2 &&
           in_text.compare(0, open, in_open) == 0 &&
           in_text.compare(in_text.size() - 2, 2, "'}") == 0;
}

// The inner text of an escape clause that the text is wholly made of.
bool Unwrap(const std::string& in_text, const char* in_open, size_t in_minimum,
            std::string& out_inner)
{
    if (!StartsEnds(in_text, in_open, in_minimum))
        return false;
    const size_t open = std::strlen(in_open);
    out_inner = in_text.substr(open, in_text.size() - open - 2);
    return true;
}

// A double or real value held as binary (its text stale): the shortest
// text that reads back to the same value, written in the C locale. The
// holder's own text keeps 15 or 7 digits, which would change the value on
// its way to the server. False for other holders and for NaN and the
// infinities, whose words the holder's text gives.
// Each parameter asks; the type queries are remembered per holder type.
DriverSupport::DSCastCache<DriverSupport::DSCharBaseDataType, Support::SqlData> s_charHolders;
DriverSupport::DSCastCache<DriverSupport::DSCharDoubleType, DriverSupport::DSCharBaseDataType>
    s_doubleHolders;
DriverSupport::DSCastCache<DriverSupport::DSCharRealType, DriverSupport::DSCharBaseDataType>
    s_realHolders;

bool RoundTripText(DriverSupport::DSCharBaseDataType& io_holder, std::string& out_text)
{
    char buffer[32];
    std::to_chars_result written{};
    if (s_doubleHolders.Cast(&io_holder)) {
        const double value = *static_cast<const double*>(io_holder.GetBuffer());
        if (!std::isfinite(value))
            return false;
        written = std::to_chars(buffer, buffer + sizeof buffer, value);
    } else if (s_realHolders.Cast(&io_holder)) {
        const float value = *static_cast<const float*>(io_holder.GetBuffer());
        if (!std::isfinite(value))
            return false;
        written = std::to_chars(buffer, buffer + sizeof buffer, value);
    } else {
        return false;
    }
    if (written.ec != std::errc())
        return false;
    out_text.assign(buffer, written.ptr);
    return true;
}

}  // namespace

bool IsCharacterType(int16_t in_type)
{
    return in_type == SQL_CHAR || in_type == SQL_VARCHAR || in_type == SQL_LONGVARCHAR ||
           in_type == SQL_WCHAR || in_type == SQL_WVARCHAR || in_type == SQL_WLONGVARCHAR;
}

bool IsBinaryType(int16_t in_type)
{
    return in_type == SQL_BINARY || in_type == SQL_VARBINARY || in_type == SQL_LONGVARBINARY;
}

bool IsGeometryOid(int64_t in_oid) { return in_oid == 3000 || in_oid == 3001; }

bool SendsBytes(int16_t in_sqlType, bool in_geometry)
{
    return IsBinaryType(in_sqlType) && !in_geometry;
}

void CheckCharacterValue(int16_t in_sqlType, const char* in_bytes, size_t in_length,
                         uint32_t in_number)
{
    if (!IsCharacterType(in_sqlType) || !in_bytes || !std::memchr(in_bytes, 0, in_length))
        return;
    std::vector<Support::talvik_wstring> params;
    params.push_back(Support::talvik_wstring(std::to_string(in_number)));
    TALVIK_THROW(Support::ErrorException(Support::SQLState("22021"), PGO_COMPONENT_ID,
                                         Support::talvik_wstring("PGONulInCharacterParameter"),
                                         params, -1, -1));
}

bool SendsHolderTextAsIs(int16_t in_sqlType)
{
    return (in_sqlType >= SQL_NUMERIC && in_sqlType <= SQL_DOUBLE) || in_sqlType == SQL_BIGINT ||
           in_sqlType == SQL_TINYINT || in_sqlType == SQL_GUID;
}

bool ParameterText(int16_t in_sqlType, const char* in_input, size_t in_length, bool in_geometry,
                   std::string& out_text, bool& out_null)
{
    out_null = false;
    const std::string input(in_input ? in_input : "", in_input ? in_length : 0);
    if (IsCharacterType(in_sqlType) || SendsHolderTextAsIs(in_sqlType)) {
        out_text = input;
        return true;
    }
    const bool isDate = in_sqlType == SQL_DATE || in_sqlType == SQL_TYPE_DATE;
    if (isDate || in_sqlType == SQL_TIME || in_sqlType == SQL_TYPE_TIME) {
        // Sent as written, without parsing.
        out_text = TrimBlanks(input);
        std::string inner;
        if (Unwrap(out_text, isDate ? "{d '" : "{t '", isDate ? 16 : 14, inner) ||
            Unwrap(out_text, "{ts '", 26, inner))
            out_text = inner;
        return true;
    }
    if (in_sqlType == SQL_TIMESTAMP || in_sqlType == SQL_TYPE_TIMESTAMP) {
        out_text = TrimBlanks(input);
        std::string inner;
        if (Unwrap(out_text, "{ts '", 26, inner)) {
            out_text = inner;
            const Support::TDWTimestamp timestamp(inner, false);
            if (timestamp.IsValid())
                out_text = timestamp.ToString(9, false);
        }
        return true;
    }
    if (in_sqlType == SQL_BIT) {
        if (!in_input || in_length == 0) {
            out_null = true;
            return true;
        }
        out_text = in_input[0] != 0 ? "1" : "0";
        return true;
    }
    if (IsBinaryType(in_sqlType)) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(input.data());
        if (in_geometry) {
            static const char digits[] = "0123456789ABCDEF";
            out_text.clear();
            out_text.reserve(2 * input.size());
            for (size_t i = 0; i < input.size(); ++i) {
                out_text.push_back(digits[bytes[i] >> 4]);
                out_text.push_back(digits[bytes[i] & 15]);
            }
        } else {
            out_text = input;
        }
        return true;
    }
    return false;
}

Oid ParameterOid(int16_t in_sqlType, Oid in_slotType, int64_t in_procType, bool in_noProcTypes)
{
    // Character values go untyped (0), so the server infers their type from
    // the statement on every path, as it does for a statement prepared
    // without types: text into an xml, json, uuid, date or numeric column
    // or beside a number in a comparison is read as that type.
    switch (in_sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        return in_procType == 1790 ? 1790 : 0;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        if (in_slotType == 4000)
            return 4000;
        if (in_noProcTypes)
            return 0;
        return in_procType == 1790 || in_procType == 4000 ? static_cast<Oid>(in_procType) : 0;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return 1700;
    case SQL_INTEGER:
        return 23;
    case SQL_SMALLINT:
    case SQL_TINYINT:
        return 21;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return 701;
    case SQL_REAL:
        return 700;
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return 1082;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return 1083;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return 1114;
    case SQL_GUID:
        return 2950;
    case SQL_BIT:
        return 16;
    case SQL_BIGINT:
        return 20;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        // Geometry goes as hex text that the server reads as its own type.
        return IsGeometryOid(in_slotType) || IsGeometryOid(in_procType) ? 0 : 17;
    default:
        return 25;
    }
}

Oid DeclaredTypeOid(int16_t in_sqlType)
{
    if (InputKind(in_sqlType) == INPUT_UNSUPPORTED || IsCharacterType(in_sqlType) ||
        IsBinaryType(in_sqlType))
        return 0;
    return ParameterOid(in_sqlType, 0, -1, true);
}

ParameterDescription DescribeParameterOid(Oid in_oid, const PGOSettings& in_settings)
{
    ParameterDescription d;
    const int16_t text = in_settings.m_useUnicode ? SQL_WVARCHAR : SQL_VARCHAR;
    const int16_t longText = in_settings.m_useUnicode ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR;
    const int16_t fixedText = in_settings.m_useUnicode ? SQL_WCHAR : SQL_CHAR;
    auto withLength = [&](int16_t in_type, int64_t in_length) {
        d.sqlType = in_type;
        d.hasLength = true;
        d.length = static_cast<uint32_t>(in_length < 0 ? 0 : in_length);
    };
    static const Oid textOnly[] = {22, 24, 27, 30, 1005, 1007, 1021, 1033, 1034, 1560, 2277};
    switch (in_oid) {
    case 16:
        if (in_settings.m_boolsAsChar)
            withLength(SQL_VARCHAR, 5);
        else
            d.sqlType = SQL_BIT;
        break;
    case 17:
        if (in_settings.m_byteaAsLongVarBinary)
            withLength(SQL_LONGVARBINARY, 0);
        else
            withLength(SQL_VARBINARY, in_settings.m_maxBytea);
        break;
    case 20: d.sqlType = SQL_BIGINT; break;
    case 21: d.sqlType = SQL_SMALLINT; break;
    case 23:
    case 28: d.sqlType = SQL_INTEGER; break;
    case 25:
        if (in_settings.m_textAsLongVarchar)
            withLength(longText, in_settings.m_maxLongVarchar);
        else
            withLength(text, in_settings.m_maxVarchar);
        break;
    case 142: withLength(longText, in_settings.m_maxVarchar); break;
    case 700: d.sqlType = SQL_REAL; break;
    case 701: d.sqlType = SQL_FLOAT; break;
    case 790: d.sqlType = SQL_DECIMAL; break;
    case 1042: withLength(fixedText, in_settings.m_maxVarchar); break;
    case 1082:
    case 1186: d.sqlType = SQL_TYPE_DATE; break;
    case 1083: d.sqlType = SQL_TYPE_TIME; break;
    case 1114:
    case 1184: d.sqlType = SQL_TYPE_TIMESTAMP; break;
    case 1266:
        if (in_settings.m_timetzAsVarchar)
            withLength(text, in_settings.m_maxVarchar);
        else
            d.sqlType = SQL_TYPE_TIME;
        break;
    case 1700:
        d.sqlType = SQL_NUMERIC;
        d.hasPrecisionAndScale = true;
        d.precision = 28;
        d.scale = 6;
        break;
    case 2950: d.sqlType = SQL_GUID; break;
    case 3000:
    case 3001:
    case 3999:
    case 6551: withLength(SQL_LONGVARBINARY, 0); break;
    case 4000: withLength(longText, 4194304); break;
    default:
        if (std::find(std::begin(textOnly), std::end(textOnly), in_oid) != std::end(textOnly))
            d.sqlType = text;
        else
            // The listed types and those the driver does not know (an enum, a
            // domain, a type of an extension): character data, which the
            // server reads as the parameter's own type.
            withLength(text, in_settings.m_maxVarchar);
    }
    return d;
}

ParameterInputKind InputKind(int16_t in_sqlType)
{
    if (IsCharacterType(in_sqlType) || IsBinaryType(in_sqlType) || in_sqlType == SQL_BIT)
        return INPUT_BYTES;
    // SQL_TINYINT is sent as int2 rather than refused: .NET's System.Data.Odbc
    // binds every byte value (DbType.Byte, OdbcType.TinyInt) as SQL_C_UTINYINT
    // of SQL_TINYINT, so a refusal would fail each such statement, and the
    // declare/fetch literal already goes as INT2. Direct sends, prepared
    // sends, arrays and data at execution all take it the same way.
    if ((in_sqlType >= SQL_NUMERIC && in_sqlType <= SQL_TIMESTAMP) ||
        (in_sqlType >= SQL_TYPE_DATE && in_sqlType <= SQL_TYPE_TIMESTAMP) ||
        in_sqlType == SQL_BIGINT || in_sqlType == SQL_TINYINT || in_sqlType == SQL_GUID)
        return INPUT_HOLDER_TEXT;
    return INPUT_UNSUPPORTED;
}

bool HolderText(DSI::IParameterSource* in_source, std::string& out_text)
{
    DriverSupport::DSCharBaseDataType* holder = s_charHolders.Cast(in_source->GetInputSqlData());
    if (!holder)
        return false;
    if (holder->IsCharBufferStale() && RoundTripText(*holder, out_text))
        return true;
    holder->RefreshCharBuffer();
    out_text.assign(holder->GetCharBuffer() ? holder->GetCharBuffer() : "",
                    holder->GetCharBuffer() ? holder->GetCharLength() : 0);
    return true;
}

void ThrowUnknownType(const DSI::IParameterSource* in_source, uint32_t in_number)
{
    const Support::SqlTypeMetadata* metadata = in_source->GetMetadata();
    Support::talvik_wstring typeName;
    if (metadata && !metadata->GetLocalTypeName().IsNull() &&
        metadata->GetLocalTypeName().GetLength() > 0)
        typeName = metadata->GetLocalTypeName();
    else
        typeName = Support::talvik_wstring(std::to_string(in_source->GetSqlType()));
    std::vector<Support::talvik_wstring> params;
    params.push_back(typeName);
    params.push_back(Support::talvik_wstring(std::to_string(in_number)));
    TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, PGO_COMPONENT_ID,
                                         Support::talvik_wstring("PGOUnknownType"), params, -1,
                                         -1));
}

}  // namespace Impl
}  // namespace PostgreSQLODBC
}  // namespace Talvik
