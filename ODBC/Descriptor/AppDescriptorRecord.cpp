#include "AppDescriptorRecord.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <limits>

#include "AppDescriptor.h"
#include "AttributeData.h"
#include "Attributes.h"
#include "DSIConnPropertyKey.h"
#include "DescFieldType.h"
#include "DescFieldValue.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlCDataPool.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;

namespace {

Support::SqlCDataPool& Pool(DSI::IConnection& in_connection)
{
    Support::SqlCDataPool* pool = in_connection.GetSqlCDataPool();
    TALVIK_ASSERT(pool);
    return *pool;
}

// The C metadata keeps the octet length in 32 bits: a negative length would
// make a negative stride, one above 2^31 - 1 a negative capacity.
uint32_t ClampOctetLength(SQLLEN in_length)
{
    if (in_length < 0)
        return 0;
    const SQLLEN max = std::numeric_limits<int32_t>::max();
    return static_cast<uint32_t>(in_length > max ? max : in_length);
}

// SQL_DESC_LENGTH is an SQLULEN, 64 bits on this build; the C metadata holds
// 32: a larger length is held at the largest it can keep, never wrapped.
uint32_t ClampLength(SQLULEN in_length)
{
    const SQLULEN max = std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(in_length > max ? max : in_length);
}

[[noreturn]] void ThrowInvalidValue(const char* in_key)
{
    TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_ATTR_VAL, Support::ODBC_ERROR,
                                         talvik_wstring(in_key)));
}

}  // namespace

AppDescriptorRecord::AppDescriptorRecord(DSI::IConnection& in_connection, AppDescriptor* in_parent,
                                         uint16_t in_recordNumber)
    : DescriptorRecord(in_connection, SQL_C_DEFAULT, 0),
      m_sqlCData(Pool(in_connection).Get(SQL_C_DEFAULT)),
      m_indicatorPtr(nullptr),
      m_octetLengthPtr(nullptr),
      m_bindOffset(0),
      m_lengthOffset(0),
      m_lengthStride(0),
      m_dataStride(0),
      m_defaultElementSize(0),
      m_parent(in_parent),
      m_recordNumber(in_recordNumber)
{
}

AppDescriptorRecord::~AppDescriptorRecord()
{
    if (m_sqlCData)
        m_connection->GetSqlCDataPool()->Release(m_sqlCData);
}

bool AppDescriptorRecord::IsLegalGeneralType(int16_t in_type) const
{
    return m_connection->GetTypeConversionInfo()->IsSupportedCType(in_type);
}

bool AppDescriptorRecord::SetConciseType(int16_t in_conciseType)
{
    if (!IsLegalConciseType(in_conciseType))
        TALVIK_THROW(InvalidCTypeException(talvik_wstring("IllegalDescConciseType")));
    const int16_t oldType = GetConciseType();
    m_sqlCData->SetSqlCType(in_conciseType);
    SetTypeAndIntervalCode(in_conciseType);
    return in_conciseType != oldType;
}

int16_t AppDescriptorRecord::GetConciseType() const
{
    return m_sqlCData->GetMetadata()->GetSqlCType();
}

bool AppDescriptorRecord::IsSupportedField(int16_t in_field)
{
    switch (in_field) {
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
    case SQL_DESC_NUM_PREC_RADIX:
    case SQL_DESC_TYPE:
    case SQL_DESC_LENGTH:
    case SQL_DESC_OCTET_LENGTH_PTR:
    case SQL_DESC_PRECISION:
    case SQL_DESC_SCALE:
    case SQL_DESC_DATETIME_INTERVAL_CODE:
    case SQL_DESC_INDICATOR_PTR:
    case SQL_DESC_DATA_PTR:
    case SQL_DESC_OCTET_LENGTH:
        return true;
    default:
        return false;
    }
}

bool AppDescriptorRecord::IsSupportedSDKField(int16_t in_field)
{
    return in_field == SQL_DESC_ENCODING;
}

bool AppDescriptorRecord::IsIntervalRecord() const
{
    return m_type == SQL_INTERVAL;
}

void AppDescriptorRecord::CountChange(bool in_changed)
{
    if (in_changed && m_parent)
        m_parent->CountRecordChange(m_recordNumber);
}

bool AppDescriptorRecord::StoreLength(uint32_t in_length, int16_t in_precision, bool in_markSet)
{
    Support::SqlCTypeMetadata* meta = m_sqlCData->GetMetadata();
    bool changed = in_length != meta->GetLengthOrIntervalPrecision() ||
                   (in_markSet && meta->IsLengthOrIntervalPrecisionDefault());
    meta->SetLengthOrIntervalPrecision(in_length);
    if (in_markSet)
        meta->SetLengthOrIntervalPrecisionOverridden();
    if (!IsIntervalRecord()) {
        changed = changed || in_precision != meta->GetPrecision();
        meta->SetPrecision(in_precision);
    }
    m_sqlCData->DetachBuffer();
    return changed;
}

void AppDescriptorRecord::SetField(Support::IWarningListener*, int16_t in_field, void* in_value,
                                   int32_t)
{
    Support::SqlCTypeMetadata* meta = m_sqlCData->GetMetadata();
    switch (in_field) {
    case SQL_DESC_CONCISE_TYPE:
        CountChange(SetConciseType(ReadFieldValue<int16_t>(in_value)));
        break;
    case SQL_DESC_TYPE: {
        const int16_t v = ReadFieldValue<int16_t>(in_value);
        const int16_t oldType = GetConciseType();
        SetType(v);
        CountChange(v != oldType);
        break;
    }
    case SQL_DESC_DATETIME_INTERVAL_CODE: {
        const int16_t v = ReadFieldValue<int16_t>(in_value);
        const bool changed = v != m_datetimeIntervalCode;
        m_datetimeIntervalCode = v;
        m_sqlCData->DetachBuffer();
        CountChange(changed);
        break;
    }
    case SQL_DESC_LENGTH: {
        const SQLULEN raw = ReadFieldValue<SQLULEN>(in_value);
        CountChange(StoreLength(ClampLength(raw), static_cast<int16_t>(raw), false));
        break;
    }
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: {
        const int32_t raw = ReadFieldValue<int32_t>(in_value);
        CountChange(StoreLength(static_cast<uint32_t>(raw), static_cast<int16_t>(raw), true));
        break;
    }
    case SQL_DESC_PRECISION: {
        const int16_t v = ReadFieldValue<int16_t>(in_value);
        bool changed = v != meta->GetPrecision() || meta->IsPrecisionDefault();
        meta->SetPrecision(v);
        meta->SetPrecisionOverridden();
        if (IsIntervalRecord()) {
            changed = changed || v != meta->GetScale();
            meta->SetScale(v);
        } else {
            const uint32_t length = static_cast<uint32_t>(static_cast<int32_t>(v));
            changed = changed || length != meta->GetLengthOrIntervalPrecision();
            meta->SetLengthOrIntervalPrecision(length);
        }
        m_sqlCData->DetachBuffer();
        CountChange(changed);
        break;
    }
    case SQL_DESC_SCALE: {
        const int16_t v = ReadFieldValue<int16_t>(in_value);
        bool changed = v != meta->GetScale();
        meta->SetScale(v);
        if (IsIntervalRecord()) {
            changed = changed || v != meta->GetPrecision();
            meta->SetPrecision(v);
        }
        m_sqlCData->DetachBuffer();
        CountChange(changed);
        break;
    }
    case SQL_DESC_OCTET_LENGTH: {
        const uint32_t v = ClampOctetLength(ReadFieldValue<SQLLEN>(in_value));
        const bool changed = v != meta->GetOctetLength();
        meta->SetOctetLength(v);
        m_sqlCData->DetachBuffer();
        CountChange(changed);
        break;
    }
    case SQL_DESC_NUM_PREC_RADIX: {
        const int32_t v = ReadFieldValue<int32_t>(in_value);
        if (v != 0 && v != 2 && v != 10)
            ThrowInvalidValue("InvalidNumPrecRadix");
        const bool changed = static_cast<uint32_t>(v) != meta->GetRadix();
        meta->SetRadix(static_cast<uint32_t>(v));
        CountChange(changed);
        break;
    }
    case SQL_DESC_ENCODING: {
        const uint32_t v = ReadFieldValue<uint32_t>(in_value);
        if (v > static_cast<uint32_t>(Support::ENC_MAX))
            ThrowInvalidValue("InvalidEncodingType");
        const Support::EncodingType encoding = static_cast<Support::EncodingType>(v);
        const bool changed = encoding != meta->GetEncoding();
        meta->SetEncoding(encoding);
        CountChange(changed);
        break;
    }
    case SQL_DESC_DATA_PTR:
        CheckConsistency(GetConciseType(), meta);
        if (in_value)
            m_sqlCData->SetBuffer(in_value);
        else
            m_sqlCData->DetachBuffer();
        break;
    case SQL_DESC_INDICATOR_PTR:
        m_indicatorPtr = static_cast<SQLLEN*>(in_value);
        break;
    case SQL_DESC_OCTET_LENGTH_PTR:
        m_octetLengthPtr = static_cast<SQLLEN*>(in_value);
        break;
    default:
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidDescFieldIdent")));
    }
}

void AppDescriptorRecord::GetField(Support::IWarningListener*, int16_t in_field, void* out_value,
                                   int32_t, int32_t* out_length, bool) const
{
    const Support::SqlCTypeMetadata* meta = m_sqlCData->GetMetadata();
    const bool numeric = meta->IsExactNumericType() || meta->IsApproximateNumericType();
    const bool datetimeOrInterval = meta->IsDatetimeType() || meta->IsIntervalType();
    switch (in_field) {
    case SQL_DESC_CONCISE_TYPE:
        WriteFieldValue(meta->GetSqlCType(), out_value, out_length);
        break;
    case SQL_DESC_TYPE:
        WriteFieldValue(m_type, out_value, out_length);
        break;
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        WriteFieldValue(m_datetimeIntervalCode, out_value, out_length);
        break;
    case SQL_DESC_LENGTH: {
        const SQLULEN v = numeric ? static_cast<SQLULEN>(static_cast<SQLLEN>(meta->GetPrecision()))
                                  : static_cast<SQLULEN>(meta->GetLengthOrIntervalPrecision());
        WriteFieldValue(v, out_value, out_length);
        break;
    }
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: {
        const int32_t v = numeric ? static_cast<int32_t>(meta->GetPrecision())
                                  : static_cast<int32_t>(meta->GetLengthOrIntervalPrecision());
        WriteFieldValue(v, out_value, out_length);
        break;
    }
    case SQL_DESC_PRECISION: {
        const int16_t v = (numeric || datetimeOrInterval)
                              ? meta->GetPrecision()
                              : static_cast<int16_t>(meta->GetLengthOrIntervalPrecision());
        WriteFieldValue(v, out_value, out_length);
        break;
    }
    case SQL_DESC_SCALE:
        WriteFieldValue(datetimeOrInterval ? meta->GetPrecision() : meta->GetScale(), out_value,
                        out_length);
        break;
    case SQL_DESC_NUM_PREC_RADIX:
        WriteFieldValue(static_cast<int32_t>(meta->GetRadix()), out_value, out_length);
        break;
    case SQL_DESC_OCTET_LENGTH:
        WriteFieldValue(static_cast<SQLLEN>(meta->GetOctetLength()), out_value, out_length);
        break;
    case SQL_DESC_DATA_PTR:
        WriteFieldValue(m_sqlCData->GetBuffer(), out_value, out_length);
        break;
    case SQL_DESC_INDICATOR_PTR:
        WriteFieldValue(m_indicatorPtr, out_value, out_length);
        break;
    case SQL_DESC_OCTET_LENGTH_PTR:
        WriteFieldValue(m_octetLengthPtr, out_value, out_length);
        break;
    case SQL_DESC_ENCODING:
        WriteFieldValue(static_cast<int32_t>(meta->GetEncoding()), out_value, out_length);
        break;
    default:
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidDescFieldIdent")));
    }
}

void AppDescriptorRecord::SetCustomField(Support::IWarningListener*, int16_t in_field,
                                         void* in_value, int32_t in_length)
{
    Support::SqlCTypeMetadata* meta = m_sqlCData->GetMetadata();
    Support::AutoPtr<Support::AttributeData> value(Attributes::MakeNewAttrData(
        in_value, m_cTypeUtilities->GetCustomMetadataFieldType(in_field),
        static_cast<SQLINTEGER>(in_length)));
    const Support::AttributeData* current = meta->GetField(in_field);
    const bool changed = !current || *current != *value;
    meta->SetField(in_field, std::move(value));
    CountChange(changed);
}

void AppDescriptorRecord::GetCustomField(Support::IWarningListener* in_listener, int16_t in_field,
                                         void* out_value, int32_t in_bufferLength,
                                         int32_t* out_length, bool) const
{
    const Support::AttributeData* value = m_sqlCData->GetMetadata()->GetField(in_field);
    if (!value)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, Support::ODBC_ERROR,
                                             talvik_wstring("InvalidDescFieldIdent")));
    SQLINTEGER length = 0;
    Attributes::ExtractAttrData(in_listener, *value, static_cast<SQLINTEGER>(in_bufferLength),
                                out_value, out_length ? &length : nullptr);
    if (out_length)
        *out_length = static_cast<int32_t>(length);
}

void AppDescriptorRecord::OverrideEncodingIfNeeded(const Support::SqlTypeMetadata& in_sqlMetadata)
{
    Support::SqlCTypeMetadata* meta = m_sqlCData->GetMetadata();
    if (meta->GetSqlCType() != SQL_C_DEFAULT)
        return;
    const int16_t defaultType = Support::TypeConversionInfo::GetSqlTypeForTDWType(
        Support::TypeConversionInfo::GetCDefaultType(in_sqlMetadata.GetTDWType()));
    if (defaultType == SQL_C_WCHAR)
        meta->SetEncoding(talvik_wstring::s_driverManagerEncoding);
    else if (defaultType == SQL_C_CHAR)
        meta->SetEncoding(static_cast<Support::EncodingType>(
            m_connection->GetProperty(DSI::DSI_CONN_APP_CHAR_ENCODING)->GetInt16Value()));
}

void AppDescriptorRecord::ResolveDefaultElementSize(const Support::SqlTypeMetadata& in_sqlMetadata)
{
    m_defaultElementSize = 0;
    if (m_sqlCData->GetMetadata()->GetSqlCType() != SQL_C_DEFAULT)
        return;
    const int16_t defaultType = Support::TypeConversionInfo::GetSqlTypeForTDWType(
        Support::TypeConversionInfo::GetCDefaultType(in_sqlMetadata.GetTDWType()));
    Support::AutoPtr<Support::SqlCTypeMetadata> resolved =
        m_connection->GetSqlCTypeMetadataFactory()->CreateNewSqlCTypeMetadata(defaultType);
    if (resolved->IsFixedLength())
        m_defaultElementSize = static_cast<SQLLEN>(resolved->GetFixedCapacity());
}

void AppDescriptorRecord::GetStrides(SQLLEN& out_lengthStride, SQLLEN& out_dataStride) const
{
    const uint32_t bindType = m_parent ? m_parent->GetBindType() : SQL_BIND_BY_COLUMN;
    if (bindType != SQL_BIND_BY_COLUMN) {
        out_lengthStride = static_cast<SQLLEN>(bindType);
        out_dataStride = static_cast<SQLLEN>(bindType);
        return;
    }
    const Support::SqlCTypeMetadata* meta = m_sqlCData->GetMetadata();
    // Column-wise length and indicator arrays are SQLLEN arrays: their stride
    // is the size of SQLLEN (8 bytes on 64-bit platforms), not 4.
    out_lengthStride = static_cast<SQLLEN>(sizeof(SQLLEN));
    // ODBC ignores the buffer length of a fixed-size C type, also when it is
    // SQL_C_DEFAULT standing for one: the elements lie that size apart.
    out_dataStride = meta->IsFixedLength()      ? static_cast<SQLLEN>(meta->GetFixedCapacity())
                     : m_defaultElementSize > 0 ? m_defaultElementSize
                                                : static_cast<SQLLEN>(meta->GetOctetLength());
}

void AppDescriptorRecord::SetOffset(SQLULEN in_row)
{
    // Rows are 1-based; every caller positions on a row it has reached.
    TALVIK_ASSERT(in_row > 0);
    // Wrapping arithmetic: a bogus offset is the application's to answer for,
    // never undefined behaviour here.
    const SQLULEN rowIndex = in_row - 1;
    m_bindOffset = m_parent ? m_parent->GetBindOffset() : 0;
    GetStrides(m_lengthStride, m_dataStride);
    const SQLULEN base = static_cast<SQLULEN>(m_bindOffset);
    m_lengthOffset = static_cast<SQLLEN>(base + static_cast<SQLULEN>(m_lengthStride) * rowIndex);
    m_sqlCData->SetOffset(static_cast<std::ptrdiff_t>(
        static_cast<SQLLEN>(base + static_cast<SQLULEN>(m_dataStride) * rowIndex)));
}

void* AppDescriptorRecord::GetDataElementOfRow(SQLULEN in_row) const
{
    TALVIK_ASSERT(in_row > 0);
    void* data = m_sqlCData->GetBuffer();
    // ODBC adds the bind offset to the pointers that are set only.
    if (!data)
        return nullptr;
    SQLLEN lengthStride = 0;
    SQLLEN dataStride = 0;
    GetStrides(lengthStride, dataStride);
    const SQLULEN base = static_cast<SQLULEN>(m_parent ? m_parent->GetBindOffset() : 0);
    const SQLULEN offset = base + static_cast<SQLULEN>(dataStride) * (in_row - 1);
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(data) + static_cast<uintptr_t>(offset));
}

SQLLEN* AppDescriptorRecord::Element(SQLLEN* in_base, SQLLEN in_offset)
{
    if (!in_base)
        return nullptr;
    return reinterpret_cast<SQLLEN*>(reinterpret_cast<uintptr_t>(in_base) +
                                     static_cast<uintptr_t>(in_offset));
}

}  // namespace ODBC
}  // namespace Talvik
