#include "ParamValueConverter.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "AppDescriptorRecord.h"
#include "DataParamSource.h"
#include "DiagManager.h"
#include "EncodingInfo.h"
#include "ErrorException.h"
#include "HeldWarningListener.h"
#include "IConnection.h"
#include "ODBCInternalException.h"
#include "QueryExecutorStatement.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace ODBC {

using Support::SqlCData;
using Support::SqlCTypeMetadata;
using Support::SqlData;
using Support::SqlTypeMetadata;

namespace {

[[noreturn]] void ThrowInvalidLength(int32_t in_paramSet, uint16_t in_paramNum)
{
    TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH,
                                         Support::ODBC_ERROR,
                                         Support::talvik_wstring("InvalidStrOrBuffLen"), in_paramSet,
                                         in_paramNum));
}

bool IsDataAtExec(SQLLEN in_value)
{
    return in_value == SQL_DATA_AT_EXEC || in_value <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

bool IsTextOrBinary(const Support::TypeMetadata& in_metadata)
{
    return in_metadata.IsAnyCharacterType() || in_metadata.IsBinaryType();
}

uint32_t CodeUnitBytes(Support::EncodingType in_encoding)
{
    const uint32_t unit = Support::EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    return unit ? unit : 1;
}

}  // namespace

ParamValueConverter::ParamValueConverter(QueryExecutorStatement& in_statement)
    : m_held(std::make_shared<HeldWarningListener>(in_statement.GetDiagManager())),
      m_listener(m_held.get()),
      m_factory(in_statement.GetDSIConnection().GetSqlConverterFactory()),
      m_typeInfo(in_statement.GetDSIConnection().GetTypeConversionInfo()),
      m_connection(&in_statement.GetDSIConnection()),
      m_origin(nullptr)
{
}

ParamValueConverter::ParamValueConverter(ParamValueConverter& io_other)
    : m_converters(std::move(io_other.m_converters)),
      m_held(io_other.m_held),
      m_listener(io_other.m_listener),
      m_factory(io_other.m_factory),
      m_typeInfo(io_other.m_typeInfo),
      m_connection(io_other.m_connection),
      m_origin(&io_other)
{
    io_other.m_converters.clear();
}

ParamValueConverter::~ParamValueConverter()
{
    Reset();
    // The emptied slots go back to the converter they came from, for its next walk.
    if (m_origin && m_origin->m_converters.empty())
        m_origin->m_converters.swap(m_converters);
}

void ParamValueConverter::Reset()
{
    for (Support::ICToSqlConverter*& converter : m_converters) {
        delete converter;
        converter = nullptr;
    }
}

void ParamValueConverter::ReserveSlots(uint16_t in_numParams)
{
    if (m_converters.size() < in_numParams)
        m_converters.resize(in_numParams, nullptr);
}

int32_t ParamValueConverter::GetLengthOfSourceData(const void* in_data, const SQLLEN* in_length,
                                                   int32_t in_paramSet, uint16_t in_paramNum)
{
    const SQLLEN length = in_length ? AppDescriptorRecord::ReadLength(in_length) : SQL_NTS;
    if (in_length && length != SQL_NTS) {
        if (length == 0)
            return 0;
        // A length the conversions' 32-bit lengths cannot hold is refused
        // rather than cut.
        if (length > 0 && in_data && length <= std::numeric_limits<int32_t>::max())
            return static_cast<int32_t>(length);
        ThrowInvalidLength(in_paramSet, in_paramNum);
    }
    if (in_data)
        return SQL_NTS;
    ThrowInvalidLength(in_paramSet, in_paramNum);
}

void ParamValueConverter::ThrowInvalidUseOfNullPointerException(int32_t in_paramSet,
                                                                uint16_t in_paramNum)
{
    TALVIK_THROW(Support::ErrorException(
        Support::DIAG_INVALID_NULL_PTR, Support::ODBC_ERROR,
        Support::talvik_wstring("InvalidNullPointerInputParamConv"), in_paramSet, in_paramNum));
}

uint64_t ParamValueConverter::GetLengthLimit(const SqlTypeMetadata& in_metadata,
                                             DSI::IConnection& in_connection)
{
    const int16_t sqlType = in_metadata.GetSqlType();
    if (sqlType == SQL_LONGVARCHAR || sqlType == SQL_WLONGVARCHAR || sqlType == SQL_LONGVARBINARY)
        return 0;
    const uint64_t length = in_metadata.GetLengthOrIntervalPrecision();
    return in_connection.IsNominalLength(sqlType, length) ? 0 : length;
}

Support::ICToSqlConverter* ParamValueConverter::GetConverter(uint16_t in_paramNum,
                                                             const SqlCData& in_cData,
                                                             const SqlData& in_sqlData)
{
    if (m_converters.size() < in_paramNum)
        m_converters.resize(in_paramNum, nullptr);
    Support::ICToSqlConverter*& slot = m_converters[in_paramNum - 1];
    if (slot)
        return slot;
    const SqlTypeMetadata& sqlMeta = *in_sqlData.GetMetadata();
    const SqlCTypeMetadata& cMeta = *in_cData.GetMetadata();
    const uint64_t limit = GetLengthLimit(sqlMeta, *m_connection);
    if (IsTextOrBinary(sqlMeta) && (IsTextOrBinary(cMeta) || cMeta.GetSqlCType() == SQL_C_DEFAULT) &&
        limit != sqlMeta.GetLengthOrIntervalPrecision()) {
        // The converter takes its bound from the SQL type's length: it is
        // built for the same type without a length.
        class Unsized : public SqlData {
        public:
            explicit Unsized(SqlTypeMetadata* in_metadata) : SqlData(in_metadata) {}
            void* GetBuffer() override { return nullptr; }
        };
        std::unique_ptr<SqlTypeMetadata> unsized(sqlMeta.Clone());
        unsized->SetLengthOrIntervalPrecision(static_cast<uint32_t>(limit));
        const Unsized target(unsized.get());
        slot = m_factory->CreateNewCToSqlConverter(in_cData, target, m_listener).Detach();
    } else {
        slot = m_factory->CreateNewCToSqlConverter(in_cData, in_sqlData, m_listener).Detach();
    }
    return slot;
}

bool ParamValueConverter::ConvertInputParamValue(const SQLLEN* in_octetLength,
                                                 const SQLLEN* in_indicator, SqlCData& io_cData,
                                                 int32_t in_paramSet, uint16_t in_paramNum,
                                                 DataParamSource& io_source)
{
    const SQLLEN octetLength = in_octetLength ? AppDescriptorRecord::ReadLength(in_octetLength) : 0;
    const SQLLEN indicator = in_indicator ? AppDescriptorRecord::ReadLength(in_indicator) : 0;
    const bool isDefault = in_octetLength && octetLength == SQL_DEFAULT_PARAM;
    if (in_octetLength && IsDataAtExec(octetLength)) {
        if (in_indicator && indicator == SQL_NULL_DATA) {
            ConvertNull(io_cData, in_paramSet, in_paramNum, io_source);
            return true;
        }
        io_cData.SetNull(false);
        return false;
    }
    if (!in_indicator) {
        io_cData.SetNull(false);
        if (isDefault)
            io_source.SetInputDefault(true);
        else
            ConvertValue(in_octetLength, io_cData, in_paramSet, in_paramNum, io_source);
        return true;
    }
    if (indicator == SQL_NULL_DATA) {
        ConvertNull(io_cData, in_paramSet, in_paramNum, io_source);
        return true;
    }
    if (isDefault) {
        io_cData.SetNull(false);
        io_source.SetInputDefault(true);
        return true;
    }
    if (!io_cData.GetBuffer()) {
        ConvertNull(io_cData, in_paramSet, in_paramNum, io_source);
        return true;
    }
    io_cData.SetNull(false);
    ConvertValue(in_octetLength, io_cData, in_paramSet, in_paramNum, io_source);
    return true;
}

void ParamValueConverter::ConvertNull(SqlCData& io_cData, int32_t in_paramSet,
                                      uint16_t in_paramNum, DataParamSource& io_source)
{
    io_cData.SetNull(true);
    SqlData* value = io_source.GetSqlData();
    io_cData.SetLength(0);
    Convert(io_cData, *value, in_paramSet, in_paramNum);
}

void ParamValueConverter::ConvertValue(const SQLLEN* in_octetLength, SqlCData& io_cData,
                                       int32_t in_paramSet, uint16_t in_paramNum,
                                       DataParamSource& io_source)
{
    SqlData* value = io_source.GetSqlData();
    if (!io_cData.GetBuffer())
        ThrowInvalidUseOfNullPointerException(in_paramSet, in_paramNum);
    const void* address = io_cData.GetValuePointer();
    SqlCTypeMetadata* cMeta = io_cData.GetMetadata();
    SqlTypeMetadata* sqlMeta = value->GetMetadata();
    const bool sqlText = IsTextOrBinary(*sqlMeta);

    // The source length, by the effective C type.
    int16_t cType = cMeta->GetSqlCType();
    int32_t length = 0;
    if (cType == SQL_C_DEFAULT) {
        cType = Support::TypeConversionInfo::GetSqlTypeForTDWType(
            Support::TypeConversionInfo::GetCDefaultType(sqlMeta->GetTDWType()));
        if (sqlText || cType == SQL_C_CHAR || cType == SQL_C_WCHAR) {
            length = GetLengthOfSourceData(address, in_octetLength, in_paramSet, in_paramNum);
        } else {
            length = static_cast<int32_t>(std::min<uint32_t>(
                value->GetLength(), static_cast<uint32_t>(std::numeric_limits<int32_t>::max())));
            if (sqlMeta->IsIntervalType()) {
                if (cMeta->IsLengthOrIntervalPrecisionDefault())
                    cMeta->SetLengthOrIntervalPrecision(sqlMeta->GetLengthOrIntervalPrecision());
                if (cMeta->IsPrecisionDefault()) {
                    cMeta->SetPrecision(sqlMeta->GetPrecision());
                    cMeta->SetScale(sqlMeta->GetScale());
                }
            }
        }
    } else if (IsTextOrBinary(*cMeta)) {
        length = GetLengthOfSourceData(address, in_octetLength, in_paramSet, in_paramNum);
    } else {
        length = cMeta->IsFixedLength() ? cMeta->GetFixedCapacity()
                                        : static_cast<int32_t>(cMeta->GetOctetLength());
    }

    if (length == SQL_NTS) {
        if (cType == SQL_C_CHAR || cType == SQL_C_WCHAR)
            length = static_cast<int32_t>(
                Support::EncodingInfo::GetNullTerminatedStringLength(address, cMeta->GetEncoding()));
        else if (cType == SQL_C_BINARY)
            length = static_cast<int32_t>(std::strlen(static_cast<const char*>(address)));
        else
            TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("DataConvError")));
    }
    io_cData.SetLength(length);

    // The room of the converted value.
    if (sqlText) {
        const uint32_t sourceLength = static_cast<uint32_t>(length);
        const uint32_t cUnit = CodeUnitBytes(cMeta->GetEncoding());
        const uint32_t columnSize = static_cast<uint32_t>(std::min<uint64_t>(
            GetLengthLimit(*sqlMeta, *m_connection), std::numeric_limits<uint32_t>::max()));
        const bool cText = cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cMeta->IsAnyCharacterType();
        const auto transcoded = [&] {
            return Support::EncodingInfo::GetMaxBytesAfterConversion(
                sourceLength, cMeta->GetEncoding(), sqlMeta->GetEncoding());
        };
        uint32_t room = 0;
        if (columnSize == 0 && cMeta->IsBinaryType()) {
            room = sourceLength;
        } else if (columnSize == 0 && cText) {
            room = sqlMeta->IsBinaryType() ? sourceLength / (2 * cUnit) : transcoded();
        } else {
            uint64_t size = columnSize;
            if (sqlMeta->IsWideCharacterType())
                size *= CodeUnitBytes(sqlMeta->GetEncoding());
            const uint32_t limit = static_cast<uint32_t>(
                std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
            if (cType == SQL_C_BINARY)
                room = std::min(limit, sourceLength);
            else if (cText)
                room = std::min(limit, sqlMeta->IsBinaryType() ? sourceLength / (2 * cUnit) : transcoded());
            else
                room = limit;
        }
        value->SetLength(room);
    }
    Convert(io_cData, *value, in_paramSet, in_paramNum);
}

void ParamValueConverter::Convert(SqlCData& io_cData, SqlData& io_sqlData, int32_t in_paramSet,
                                  uint16_t in_paramNum)
{
    Support::ICToSqlConverter* converter = GetConverter(in_paramNum, io_cData, io_sqlData);
    Support::AutoPtr<Support::ConversionResult> result(converter->Convert(io_cData, io_sqlData));
    // The out-of-range text names the parameter, not a column.
    if (result.Get() && result->m_conversionState == Support::CONV_NUMERIC_OUT_OF_RANGE &&
        result->m_msgKey == Support::talvik_wstring("NumericValOutOfRange"))
        result->m_msgKey = Support::talvik_wstring("ParamNumericValOutOfRange");
    if (result.Get())
        Support::ConversionUtilities::CheckConversionResultUnsafe(
            m_listener, result.Get(), in_paramNum, static_cast<uint32_t>(in_paramSet));
}

void ParamValueConverter::HoldWarnings() { m_held->Hold(); }

void ParamValueConverter::ReleaseWarnings() { m_held->Release(); }

void ParamValueConverter::DropWarnings() noexcept { m_held->Drop(); }

}  // namespace ODBC
}  // namespace Talvik
