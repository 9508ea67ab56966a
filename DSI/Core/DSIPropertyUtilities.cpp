#include "DSIPropertyUtilities.h"

#include "AttributeData.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "TalvikAssert.h"
#include "trace.h"

namespace Talvik {
namespace DSI {

using Support::AttributeData;
using Support::talvik_wstring;

namespace {

const talvik_wstring& Text(IConnection* in_connection, DSIConnPropertyKey in_key)
{
    return *in_connection->GetProperty(in_key)->GetWStringValue();
}

uint32_t UInt32(IConnection* in_connection, DSIConnPropertyKey in_key)
{
    return in_connection->GetProperty(in_key)->GetUInt32Value();
}

// Runs a reader; any exception is logged to the connection's log and the
// fallback answers. A failure of the logging itself is dropped too.
template <typename Reader>
bool ReadOrFallBack(IConnection* in_connection, const char* in_function, int in_line,
                    bool in_fallback, Reader in_reader)
{
    TALVIK_ASSERT(NULL != in_connection);
    try {
        return in_reader();
    } catch (...) {
        try {
            Support::ErrorException::LogCurrentException(
                in_connection->GetLog(), "DSIPropertyUtilities", "Talvik::DSI",
                "DSIPropertyUtilities", in_function, in_line);
        } catch (...) {
            TALVIK_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
        }
        return in_fallback;
    }
}

void SetText(IConnection* in_connection, DSIConnPropertyKey in_key, const wchar_t* in_text)
{
    in_connection->SetProperty(in_key,
                               AttributeData::MakeNewWStringAttributeData(talvik_wstring(in_text)));
}

void SetUInt32(IConnection* in_connection, DSIConnPropertyKey in_key, uint32_t in_value)
{
    in_connection->SetProperty(in_key, AttributeData::MakeNewUInt32AttributeData(in_value));
}

void SetUInt16(IConnection* in_connection, DSIConnPropertyKey in_key, uint16_t in_value)
{
    in_connection->SetProperty(in_key, AttributeData::MakeNewUInt16AttributeData(in_value));
}

}  // namespace

bool DSIPropertyUtilities::HasCatalogSupport(IConnection* in_connection)
{
    return ReadOrFallBack(in_connection, "HasCatalogSupport", __LINE__, false, [&] {
        return Text(in_connection, DSI_CONN_CATALOG_NAME).GetLength() > 0 &&
               Text(in_connection, DSI_CONN_CATALOG_TERM).GetLength() > 0 &&
               UInt32(in_connection, DSI_CONN_CATALOG_USAGE) != 0;
    });
}

bool DSIPropertyUtilities::HasSchemaSupport(IConnection* in_connection)
{
    return ReadOrFallBack(in_connection, "HasSchemaSupport", __LINE__, false, [&] {
        return Text(in_connection, DSI_CONN_SCHEMA_TERM).GetLength() > 0 &&
               UInt32(in_connection, DSI_CONN_SCHEMA_USAGE) != 0;
    });
}

bool DSIPropertyUtilities::HasStoredProcedureSupport(IConnection* in_connection)
{
    return ReadOrFallBack(in_connection, "HasStoredProcedureSupport", __LINE__, false, [&] {
        return Text(in_connection, DSI_CONN_PROCEDURE_TERM).GetLength() > 0 &&
               Text(in_connection, DSI_CONN_PROCEDURES) == talvik_wstring(L"Y");
    });
}

bool DSIPropertyUtilities::HasTransactionSupport(IConnection* in_connection)
{
    return ReadOrFallBack(in_connection, "HasTransactionSupport", __LINE__, false, [&] {
        AttributeData* attrData = in_connection->GetProperty(DSI_CONN_TXN_CAPABLE);
        TALVIK_ASSERT(attrData);
        return attrData->GetUInt16Value() != 0;
    });
}

bool DSIPropertyUtilities::IsReadOnly(IConnection* in_connection)
{
    return ReadOrFallBack(in_connection, "IsReadOnly", __LINE__, true, [&] {
        return Text(in_connection, DSI_CONN_DATA_SOURCE_READ_ONLY) == talvik_wstring(L"Y") ||
               UInt32(in_connection, DSI_CONN_ACCESS_MODE) == 1;
    });
}

void DSIPropertyUtilities::SetCatalogSupport(IConnection* in_connection, bool in_supported)
{
    TALVIK_ASSERT(NULL != in_connection);
    SetText(in_connection, DSI_CONN_CATALOG_NAME, in_supported ? L"Y" : L"N");
    SetText(in_connection, DSI_CONN_CATALOG_TERM, in_supported ? L"catalog" : L"");
    SetUInt32(in_connection, DSI_CONN_CATALOG_USAGE, in_supported ? 31 : 0);
}

void DSIPropertyUtilities::SetSchemaSupport(IConnection* in_connection, bool in_supported)
{
    TALVIK_ASSERT(NULL != in_connection);
    SetText(in_connection, DSI_CONN_SCHEMA_TERM, in_supported ? L"schema" : L"");
    SetUInt32(in_connection, DSI_CONN_SCHEMA_USAGE, in_supported ? 31 : 0);
    SetUInt16(in_connection, DSI_CONN_MAX_SCHEMA_NAME_LEN, in_supported ? 256 : 0);
}

void DSIPropertyUtilities::SetStoredProcedureSupport(IConnection* in_connection, bool in_supported)
{
    TALVIK_ASSERT(NULL != in_connection);
    SetText(in_connection, DSI_CONN_PROCEDURE_TERM, in_supported ? L"procedure" : L"");
    SetText(in_connection, DSI_CONN_PROCEDURES, in_supported ? L"Y" : L"N");
}

void DSIPropertyUtilities::SetReadOnly(IConnection* in_connection, bool in_readOnly)
{
    TALVIK_ASSERT(NULL != in_connection);
    SetUInt32(in_connection, DSI_CONN_ACCESS_MODE, 0);
    SetText(in_connection, DSI_CONN_DATA_SOURCE_READ_ONLY, in_readOnly ? L"Y" : L"N");
}

void DSIPropertyUtilities::SetTransactionSupport(IConnection* in_connection,
                                                 unsigned int in_txnLevel)
{
    TALVIK_ASSERT(NULL != in_connection);
    TALVIK_ASSERT((DSI_TC_NONE == in_txnLevel) || (DSI_TC_DML == in_txnLevel) ||
                  (DSI_TC_DDL_COMMIT == in_txnLevel) || (DSI_TC_DDL_IGNORE == in_txnLevel) ||
                  (DSI_TC_ALL == in_txnLevel));
    SetUInt16(in_connection, DSI_CONN_TXN_CAPABLE, static_cast<uint16_t>(in_txnLevel));
}

}  // namespace DSI
}  // namespace Talvik
