// QueryExecutorStatement: what the query executor, the parameter sets and
// their iterators need of the statement that runs them. The statement
// implements it; keeping it narrow lets the executor be built and tested
// without a whole statement.
#pragma once

#include <cstdint>
#include <memory>

#include "SpareBlocks.h"

namespace Talvik {
namespace Support {
class ILogger;
class IWarningListener;
class SqlTypeMetadata;
}  // namespace Support
namespace DSI {
class IConnection;
class IResult;
class ODBCSemantics;
}  // namespace DSI

namespace ODBC {

class AppDescriptor;
class AppDescriptorRecord;
class DiagManager;
class ImplParamDescriptor;
class ImplRowDescriptor;

class Execution;

class QueryExecutorStatement {
public:
    QueryExecutorStatement();
    virtual ~QueryExecutorStatement();

    // A cleared execution of a query the statement no longer has, kept for
    // its next query; null when none. Only the statement's own calls, under
    // its lock, keep and take it.
    std::unique_ptr<Execution> TakeSpareExecution();
    void KeepSpareExecution(std::unique_ptr<Execution> in_execution);
    // The room of the objects each query and execution makes anew, kept
    // apart by kind so that every spare block fits the next of its kind;
    // every one of them goes before the statement does.
    enum SpareKind { SPARE_QUERY_MANAGER, SPARE_RESULTS, SPARE_KINDS };
    Support::SpareBlocks& GetSpareBlocks(SpareKind in_kind) { return m_spareBlocks[in_kind]; }

    // The current APD (implicit or explicit) and the statement's IPD; never null.
    virtual AppDescriptor* GetAPD() = 0;
    virtual ImplParamDescriptor* GetIPD() = 0;
    virtual ImplRowDescriptor* GetIRD() = 0;
    // The statement's diagnostics: the listener of conversions and the mapper
    // of parameter-set numbers.
    virtual DiagManager& GetDiagManager() = 0;
    // The data-store connection: converter factory, type information, C-data
    // pool and the properties that steer parameter handling.
    virtual DSI::IConnection& GetDSIConnection() = 0;
    // The data-store statement's warning listener, handed on while results move.
    virtual Support::IWarningListener* GetDSIWarningListener() = 0;
    virtual Support::ILogger* GetLog() = 0;
    // SQL_ATTR_ODBC_VERSION of the environment (2 or 3).
    virtual uint32_t GetODBCVersion() = 0;
    // The first result of an execution: its executed-statement code and text
    // and its row count go into the diagnostics header.
    virtual void OnNewResult(DSI::IResult& in_result) = 0;
    // The driver's ODBC semantics.
    virtual DSI::ODBCSemantics& GetSemantics() = 0;
    // Whether the ODBC layer converts the data-at-execution pieces of this
    // parameter itself (false exactly when both sides are text-like).
    virtual bool ShouldZORQHandlePushedParamsFor(const Support::SqlTypeMetadata& in_sqlMetadata,
                                                 const AppDescriptorRecord& in_record) const = 0;

private:
    QueryExecutorStatement(const QueryExecutorStatement&) = delete;
    QueryExecutorStatement& operator=(const QueryExecutorStatement&) = delete;

    Support::SpareBlocks m_spareBlocks[SPARE_KINDS];  // before the execution, which may hold their objects
    std::unique_ptr<Execution> m_spareExecution;
};

}  // namespace ODBC
}  // namespace Talvik
