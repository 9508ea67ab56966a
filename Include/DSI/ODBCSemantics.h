// ODBCSemantics: the hooks through which a driver adjusts the ODBC layer's
// behaviour (parameter binding, descriptions, data retrieval, row limits,
// cursor orientation, connection strings, transactions, catalog filters).
// Every default is the plain ODBC behaviour. The slot order is fixed.
#pragma once
#include <cstdint>
#include "DSIConnSettings.h"
#include "DSIExecutionTypes.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class SqlCData;
class SqlCTypeMetadata;
class SqlTypeMetadata;
}  // namespace Support
namespace DSI {

class IColumn;
class IConnection;
class IQueryExecutor;
class IStatement;

class ODBCSemantics {
public:
    ODBCSemantics() {}
    virtual ~ODBCSemantics() {}

    virtual void NotifyConnectionMethod(IConnection& in_connection, ConnectionMethod in_method) const;
    virtual void OnSqlDescribeParamReturnsZeroSize(IStatement& in_statement) const;
    // 0: no limit. A driver that returns a limit also overrides OnRowLimitReached.
    virtual uint64_t GetRowLimit(IStatement& in_statement) const;
    // Leaves io_value as it is.
    virtual void GetSensitiveKeyValue(IConnection& in_connection, const Support::talvik_wstring& in_key,
                                      Support::talvik_wstring& io_value,
                                      const DSIConnSettingRequestMap& in_settings);
    // The default ends the process: it is only reached when a limit was given.
    virtual void OnRowLimitReached(IStatement& in_statement) const;
    virtual bool HandleParameterSetStatuses(IQueryExecutor& in_executor, unsigned short* in_statuses,
                                            unsigned short* io_odbcStatuses, uint32_t in_count);
    virtual void SqlBindParameterPostHook(IStatement& in_statement, uint16_t in_paramNumber,
                                          DSIParameterType in_paramType, int16_t in_cType,
                                          int16_t in_sqlType, uint32_t in_columnSize,
                                          int16_t in_decimalDigits, bool in_flag, int32_t in_value,
                                          Support::SqlTypeMetadata& in_sqlMetadata,
                                          Support::SqlCTypeMetadata& in_cMetadata);
    // How the connection settings compare their keys. The answer is the
    // behaviour the settings maps' comparator holds rather than a bool: the
    // common driver base chooses the dotted-I fold (1) under a Turkic locale,
    // and the plain answer, CASE_INSENSITIVE_DEFAULT (0), stands for false.
    virtual Support::talvik_wstring::CaseInsensitiveBehaviour GetCaseInsensitiveBehaviourForConnSettings(
        IConnection& in_connection);
    virtual void SqlBindParameterPreHook(IStatement& in_statement, uint16_t& io_paramNumber,
                                         int16_t& io_inputOutputType, int16_t& io_cType,
                                         int16_t& io_sqlType, unsigned long& io_columnSize,
                                         int16_t& io_decimalDigits, void*& io_value,
                                         long& io_bufferLength, long*& io_lengthOrIndicator);
    virtual void SqlGetDataPreHook(IStatement& in_statement, uint16_t in_column,
                                   const Support::SqlTypeMetadata& in_metadata, Support::SqlCData& io_data);
    virtual bool AllowFakeTransactions(IConnection& in_connection);
    // A copy of the statement's connection's current catalog.
    virtual Support::talvik_wstring GetFilterForNullCatalog(DSIMetadataTableID in_tableId,
                                                            IStatement& in_statement);
    virtual bool EnableAutoIPDByDefault(IConnection& in_connection);
    virtual void SQLColAttributeNumericPostHook(IStatement& in_statement, const IColumn& in_column,
                                                uint16_t in_fieldIdentifier, long& io_numericAttribute);
    virtual void SQLDescribeParamPostHook(IStatement& in_statement, uint16_t in_paramNumber,
                                          int16_t* io_dataType, unsigned long* io_size,
                                          int16_t* io_decimalDigits, int16_t* io_nullable,
                                          const Support::SqlTypeMetadata& in_metadata);
    virtual bool StrictFowardOnlyCursorOrientation(IConnection& in_connection);
    virtual bool IsLengthKnown(const Support::SqlTypeMetadata& in_metadata);
    virtual bool FetchAndConvertExtraDataToComputeConvertedLength(
        FetchAndConvertContext in_context, const Support::SqlTypeMetadata& in_metadata);
    virtual void SQLConnectEmptyStringAsNull(bool& out_userEmptyAsNull, bool& out_passwordEmptyAsNull);

private:
    ODBCSemantics(const ODBCSemantics&) = delete;
    ODBCSemantics& operator=(const ODBCSemantics&) = delete;
};

}  // namespace DSI
}  // namespace Talvik
