// What a query manager needs of the query executor and of the cursor: the
// statement layer drives both through these interfaces, and their makers are
// installed by the components that implement them. The managers make them
// through a maker rather than holding them by value so that the statement
// layer's own tests can run every state over a scripted executor and cursor
// without a data engine. The driver object installs the real makers when it
// is loaded (InstallStatementServices), so "QueryExecutorNotAvailable" and
// "CursorNotAvailable" can only reach a program that links the statement
// layer without installing any.
#pragma once

#include <sqltypes.h>

#include <cstdint>

#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {
class IDataEngine;
class IQueryExecutor;
class IResult;
}  // namespace DSI

namespace ODBC {

class AppDescriptor;
class DiagManager;
class Statement;

// A prepared query over the statement's descriptors: it prepares the text at
// construction, executes over the application's parameter sets, takes data at
// execution and keeps the execution's results.
class IStatementQueryExecutor {
public:
    enum Mode {
        MODE_PREPARE = 0,
        MODE_PREPARE_AUTO_IPD = 1,
        MODE_EXECUTE_DIRECT = 2
    };

    // Prepares in_sql through the engine (both borrowed; they outlive it).
    typedef IStatementQueryExecutor* (*Maker)(Mode in_mode, DSI::IDataEngine& in_engine,
                                              const Support::talvik_wstring& in_sql,
                                              Statement& in_statement);
    // The maker the query managers use; null removes it.
    static void SetMaker(Maker in_maker);
    // ODBCInternalException "QueryExecutorNotAvailable" when none is installed.
    static IStatementQueryExecutor* MakeNew(Mode in_mode, DSI::IDataEngine& in_engine,
                                            const Support::talvik_wstring& in_sql,
                                            Statement& in_statement);

    virtual ~IStatementQueryExecutor() {}

    // Borrowed; never null.
    virtual DSI::IQueryExecutor* GetDSIQueryExecutor() = 0;
    // Forgets the outcome of an earlier execution; raises what keeps the
    // parameters from executing (counts, bindings).
    virtual void ResetAndCheckExecuteErrors() = 0;
    // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_NO_DATA, SQL_NEED_DATA or SQL_ERROR.
    virtual SQLRETURN Execute() = 0;
    // Borrowed; null before execution and past the last result.
    virtual DSI::IResult* GetCurrentResult() = 0;
    virtual bool MoveToNextResult() = 0;
    // in_isInCall: a call of the statement is running on another thread.
    virtual void CancelExecute(bool in_isInCall) = 0;
    // The data pointer the application bound for the next parameter that
    // needs data; io_needMoreData is cleared when none is left.
    virtual void* GetNextNeedDataPtr(bool& io_needMoreData) = 0;
    virtual void PutData(void* in_data, SQLLEN in_lengthOrIndicator) = 0;
    // Runs the execution after the last piece of data at execution.
    virtual SQLRETURN CompleteExecution() = 0;
};

// A forward-only cursor over one result.
class IStatementCursor {
public:
    // in_variableBookmarks: SQL_ATTR_USE_BOOKMARKS is SQL_UB_VARIABLE;
    // in_restrictedGetData: SQLGetData keeps to the ODBC minimum.
    typedef IStatementCursor* (*Maker)(Statement& in_statement, DSI::IResult& in_result,
                                       DiagManager& in_diagnostics, bool in_variableBookmarks,
                                       bool in_restrictedGetData);
    static void SetMaker(Maker in_maker);
    // ODBCInternalException "CursorNotAvailable" when none is installed.
    static IStatementCursor* MakeNew(Statement& in_statement, DSI::IResult& in_result,
                                     DiagManager& in_diagnostics, bool in_variableBookmarks,
                                     bool in_restrictedGetData);

    virtual ~IStatementCursor() {}

    virtual SQLRETURN FetchRowset(SQLSMALLINT in_orientation, SQLLEN in_offset,
                                  SQLULEN in_rowsetSize, AppDescriptor& in_ard,
                                  SQLUSMALLINT* out_rowStatus, SQLULEN* out_rowsFetched) = 0;
    virtual SQLRETURN GetData(AppDescriptor& in_ard, SQLUSMALLINT in_column, SQLSMALLINT in_cType,
                              SQLPOINTER out_value, SQLLEN in_bufferLength,
                              SQLLEN* out_lengthOrIndicator) = 0;
    // "InvalidCursorPos" (24000) when the cursor stands on no row.
    virtual uint64_t GetCurrentRow() = 0;
    virtual bool IsOnValidRow() const = 0;

    // Closes the result's cursor and lets go of the result, keeping what can
    // serve the statement's next result; false when this cursor is not kept.
    virtual bool Retire() { return false; }
    // A retired cursor opened over a new result, as MakeNew makes one; after
    // an exception it holds no result and is not used again.
    virtual void Renew(DSI::IResult& in_result, DiagManager& in_diagnostics,
                       bool in_variableBookmarks, bool in_restrictedGetData);
};

}  // namespace ODBC
}  // namespace Talvik
