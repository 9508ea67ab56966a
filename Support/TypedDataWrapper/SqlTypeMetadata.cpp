/*
 * Holds the description of one SQL type and works out its column size, display size and alignment.
 * SqlTypeMetadataFactory fills in the type, its family flags and its default values, and ends its
 * setup with OnSqlTypeSet. The size getters then branch on the flags and the TDW type, and compute
 * the size from the length, precision or interval precision where they can, falling back on a
 * stored size. SetPrecision and SetLengthOrIntervalPrecision check their argument by the current
 * type, so the type has to be set before them. A change of sign goes back to the factory, which
 * rewrites the fields that depend on it.
 */
#include "TypedDataWrapper/SqlTypeMetadata.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <typeinfo>

#include "EncodingInfo.h"
#include "NumberConverter.h"
#include "SupportException.h"
#include "TalvikAbort.h"
#include "TalvikNumberCast.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace Talvik {
namespace Support {

namespace {
// Limits both the leading field of an interval and the fraction digits of seconds; 9 fraction
// digits reach down to nanoseconds.
const int16_t MAX_INTERVAL_OR_FRACTION_PRECISION = 9;

// The octet length and the digit count of the display size of a DECIMAL
// without a user data type, whatever its precision.
const uint32_t DECIMAL_OCTET_LENGTH = 136;
const uint32_t DECIMAL_DISPLAY_DIGITS = 134;

[[noreturn]] void ThrowPrecisionExceeded(const talvik_wstring& in_value)
{
    std::vector<talvik_wstring> params;
    params.push_back(in_value);
    // The limit appears in the message as text, so it has to change together with
    // MAX_INTERVAL_OR_FRACTION_PRECISION.
    params.push_back(talvik_wstring("9"));
    TALVIK_THROW(BadPrecisionException(SupportError(SI_ERR_PREC_EXCEEDED), params));
}

[[noreturn]] void ThrowPrecisionLessThanZero()
{
    TALVIK_THROW(BadPrecisionException(SupportError(SI_ERR_PREC_LESS_THAN_ZERO)));
}
}  // namespace

// The new object has SQL type 0 and no sizes until the factory sets it up. The factory is used
// again by SetIsUnsigned and GetConversionFlagsSource, so it must outlive the metadata.
SqlTypeMetadata::SqlTypeMetadata(SqlTypeMetadataFactory* in_factory)
    : m_factory(in_factory),
      m_columnSize(0),
      m_displaySize(0),
      m_dataSourceType(0),
      m_sqlType(0),
      m_userDataType(0),
      m_verboseType(0),
      m_dataTypeVersion(1),
      m_intervalCode(0),
      m_lengthOrIntervalPrecision(0),
      m_scale(0),
      m_precision(0),
      m_bufferOwnership(TDW_BUFFER_OWNED),
      m_isFixedPrecScale(false),
      m_isUnsigned(false),
      m_isWideType(false),
      m_isPrecisionApplicable(false)
{
}

// The copy takes the source's factory pointer too, so both objects depend on the same factory.
SqlTypeMetadata::SqlTypeMetadata(const SqlTypeMetadata& in_other) = default;

// The target keeps its own factory, unlike a copy-constructed object, so its later sign changes
// and conversion flags still come from there. A new field must be added to this list by hand.
SqlTypeMetadata& SqlTypeMetadata::operator=(const SqlTypeMetadata& in_other)
{
    if (this != &in_other) {
        SqlTypeMetadataFactory* factory = m_factory;
        TypeMetadata::operator=(in_other);
        m_columnSize = in_other.m_columnSize;
        m_displaySize = in_other.m_displaySize;
        m_dataSourceType = in_other.m_dataSourceType;
        m_sqlType = in_other.m_sqlType;
        m_userDataType = in_other.m_userDataType;
        m_verboseType = in_other.m_verboseType;
        m_dataTypeVersion = in_other.m_dataTypeVersion;
        m_intervalCode = in_other.m_intervalCode;
        m_lengthOrIntervalPrecision = in_other.m_lengthOrIntervalPrecision;
        m_scale = in_other.m_scale;
        m_precision = in_other.m_precision;
        m_createParams = in_other.m_createParams;
        m_literalPrefix = in_other.m_literalPrefix;
        m_literalSuffix = in_other.m_literalSuffix;
        m_localTypeName = in_other.m_localTypeName;
        m_typeName = in_other.m_typeName;
        m_bufferOwnership = in_other.m_bufferOwnership;
        m_isFixedPrecScale = in_other.m_isFixedPrecScale;
        m_isUnsigned = in_other.m_isUnsigned;
        m_isWideType = in_other.m_isWideType;
        m_isPrecisionApplicable = in_other.m_isPrecisionApplicable;
        m_factory = factory;
    }
    return *this;
}

SqlTypeMetadata::~SqlTypeMetadata() {}

// Checks exact numeric types only; other types pass. It catches a negative scale, which SetScale
// accepts without a check.
void SqlTypeMetadata::CheckValidity() const
{
    if (!IsExactNumericType())
        return;
    if (m_precision < 0)
        ThrowPrecisionLessThanZero();
    if (m_scale < 0)
        TALVIK_THROW(BadScaleException(SupportError(SI_ERR_SCALE_LESS_THAN_ZERO)));
}

// Callers test IsIntervalType first, since any other type aborts. Each field after the leading one
// counts 3, a separator and two digits, so HOUR TO SECOND adds 6.
uint32_t SqlTypeMetadata::IntervalSize(bool in_display) const
{
    // The leading field and the separators and fields after it; a display
    // size adds the sign.
    uint32_t size = m_lengthOrIntervalPrecision + (in_display ? 1 : 0);
    bool hasSeconds = false;
    switch (m_sqlType) {
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
    case SQL_INTERVAL_DAY:
    case SQL_INTERVAL_HOUR:
    case SQL_INTERVAL_MINUTE:
        break;
    case SQL_INTERVAL_SECOND:
        hasSeconds = true;
        break;
    case SQL_INTERVAL_YEAR_TO_MONTH:
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_HOUR_TO_MINUTE:
        size += 3;
        break;
    case SQL_INTERVAL_DAY_TO_MINUTE:
        size += 6;
        break;
    case SQL_INTERVAL_DAY_TO_SECOND:
        size += 9;
        hasSeconds = true;
        break;
    case SQL_INTERVAL_HOUR_TO_SECOND:
        size += 6;
        hasSeconds = true;
        break;
    case SQL_INTERVAL_MINUTE_TO_SECOND:
        size += 3;
        hasSeconds = true;
        break;
    default:
        TALVIK_ABORT("%d is not an interval SQL type", static_cast<int>(m_sqlType));
    }
    // The point and the fraction digits: a column size leaves both out when
    // the precision is 0, a display size always counts them.
    const uint32_t p = static_cast<uint32_t>(m_precision);
    // DAY TO SECOND with a leading precision of 2 and 6 fraction digits gives 2 + 9 + 7 = 18 as
    // column size and 19 for display. With precision 0 the two are 11 and 13.
    if (hasSeconds && (in_display || p != 0))
        size += 1 + p;
    return size;
}

// The length matters for character and binary types alone; the others derive the size from the
// precision or return the stored one.
uint32_t SqlTypeMetadata::GetColumnSize(uint32_t in_length) const
{
    if (IsCharacterType() || IsWideCharacterType() || IsBinaryType())
        return in_length;
    if (IsExactNumericType())
        return static_cast<uint32_t>(m_precision);
    const uint32_t p = static_cast<uint32_t>(m_precision);
    // 19 characters hold the date and time down to whole seconds; a fraction adds the point and
    // its digits, so precision 6 gives 26. TIME works alike from 8, and precision 3 gives 12.
    if (GetTDWType() == TDW_SQL_TYPE_TIMESTAMP)
        return p == 0 ? 19 : 20 + p;
    if (GetTDWType() == TDW_SQL_TYPE_TIME)
        return p == 0 ? 8 : 9 + p;
    if (!IsIntervalType())
        return m_columnSize;
    return IntervalSize(false);
}

uint64_t SqlTypeMetadata::GetColumnSize(uint64_t in_length) const
{
    if (IsCharacterType() || IsWideCharacterType() || IsBinaryType())
        return in_length;
    // Character and binary lengths have already returned in full 64 bits. The rest go through the
    // 32-bit overload, so a larger length is reported here instead of being cut off by the cast.
    if (in_length > UINT32_MAX) {
        Impl::ThrowNumberCastException(__func__, __LINE__, Impl::SourceToStr(in_length),
                                       typeid(uint64_t).name(), typeid(uint32_t).name(), __FILE__,
                                       "due to being outside the bound of the new type.");
    }
    return GetColumnSize(static_cast<uint32_t>(in_length));
}

uint32_t SqlTypeMetadata::GetDisplaySize(uint32_t in_length) const
{
    if (IsCharacterType() || IsWideCharacterType())
        return in_length;
    // Each byte is shown as two hex digits, so 10 bytes take 20 characters.
    if (IsBinaryType())
        return 2 * in_length;
    const uint32_t p = static_cast<uint32_t>(m_precision);
    if (IsExactNumericType()) {
        const uint32_t digits = (m_sqlType == SQL_DECIMAL && m_userDataType == 0)
                                    ? DECIMAL_DISPLAY_DIGITS
                                    : p;
        // A leading zero before the point when all digits are fraction digits.
        IConversionFlagsSource* flags = GetConversionFlagsSource();
        // Two characters cover the sign and the point: NUMERIC(5,2) needs 7. With scale 5 and the
        // flag on, "-0.12345" needs 8. Without a flags source the zero is not counted.
        if (static_cast<int64_t>(digits) == m_scale && flags &&
            flags->ShouldNumericToStringKeepLeadingZero())
            return digits + 3;
        return digits + 2;
    }
    if (GetTDWType() == TDW_SQL_TYPE_TIMESTAMP)
        return p == 0 ? 19 : 20 + p;
    if (GetTDWType() == TDW_SQL_TYPE_TIME)
        return p == 0 ? 8 : 9 + p;
    if (!IsIntervalType())
        return m_displaySize;
    return IntervalSize(true);
}

// Goes by the SQL type code, not by the family flags. Character data is aligned to one code unit
// of its encoding, so the encoding has to be set first.
uint32_t SqlTypeMetadata::GetAlignment() const
{
    switch (m_sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return EncodingInfo::GetNumBytesInCodeUnit(GetEncoding());
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_REAL:
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
    case SQL_GUID:
        return 4;
    case SQL_SMALLINT:
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        return 2;
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return 1;
    default:
        // Relies on the ODBC interval codes being consecutive from SQL_INTERVAL_YEAR to
        // SQL_INTERVAL_MINUTE_TO_SECOND.
        if (m_sqlType >= SQL_INTERVAL_YEAR && m_sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND)
            return 4;
        // BIGINT, FLOAT and DOUBLE end up here, as does any code not listed above.
        return 8;
    }
}

void SqlTypeMetadata::SetScale(int16_t in_scale)
{
    m_scale = in_scale;
}

// What is accepted depends on the type: 0 to 9 for intervals, times and timestamps, 0 or more for
// exact numerics, and anything for the rest. The value is stored last, so a refused one leaves the
// old precision in place.
void SqlTypeMetadata::SetPrecision(int16_t in_precision)
{
    if (IsIntervalType()) {
        if (in_precision > MAX_INTERVAL_OR_FRACTION_PRECISION)
            ThrowPrecisionExceeded(NumberConverter::ConvertInt16ToWString(in_precision));
        if (in_precision < 0)
            ThrowPrecisionLessThanZero();
    } else if (IsExactNumericType()) {
        if (in_precision < 0)
            ThrowPrecisionLessThanZero();
        // The 2 stands for sign and point, so NUMERIC(38) gets 40. DECIMAL gets the fixed length
        // only while its user data type is 0, so that has to be right before this call.
        SetOctetLength((m_sqlType == SQL_DECIMAL && m_userDataType == 0)
                           ? DECIMAL_OCTET_LENGTH
                           : static_cast<uint32_t>(in_precision) + 2);
    } else if (GetTDWType() == TDW_SQL_TYPE_TIMESTAMP || GetTDWType() == TDW_SQL_TYPE_TIME) {
        if (in_precision < 0)
            ThrowPrecisionLessThanZero();
        if (in_precision > MAX_INTERVAL_OR_FRACTION_PRECISION)
            ThrowPrecisionExceeded(NumberConverter::ConvertInt16ToWString(in_precision));
    }
    m_precision = in_precision;
}

// The caller owns the returned object.
SqlTypeMetadata* SqlTypeMetadata::Clone() const
{
    return new SqlTypeMetadata(*this);
}

// For an interval this is the leading field's precision, at most 9; for other types it is a length
// with no limit.
void SqlTypeMetadata::SetLengthOrIntervalPrecision(uint32_t in_value)
{
    if (IsIntervalType() && in_value > static_cast<uint32_t>(MAX_INTERVAL_OR_FRACTION_PRECISION))
        ThrowPrecisionExceeded(NumberConverter::ConvertUInt32ToWString(in_value));
    m_lengthOrIntervalPrecision = in_value;
}

// Needs a factory, because the sign can also decide the TDW type, sizes and local name.
// SetTypeSign does nothing if the sign is already the wanted one.
void SqlTypeMetadata::SetIsUnsigned(bool in_isUnsigned)
{
    TALVIK_ASSERT(m_factory);
    m_factory->SetTypeSign(*this, in_isUnsigned);
}

// Takes a snapshot of the family flags, so it has to run after they are set and again whenever
// they change.
void SqlTypeMetadata::OnSqlTypeSet()
{
    m_isPrecisionApplicable =
        IsApproximateNumericType() || IsExactNumericType() || IsTimeType() || IsIntervalType();
}

IConversionFlagsSource* SqlTypeMetadata::GetConversionFlagsSource() const
{
    return m_factory ? m_factory->GetConversionFlagsSource() : nullptr;
}

}  // namespace Support
}  // namespace Talvik
