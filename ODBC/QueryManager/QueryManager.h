// QueryManager: the statement states' door to what exists after a prepare, an
// execution or a catalog function: the current result and the next one, the
// forward-only cursor over the current result, the parameter count, the
// result columns known after prepare, and cancel.
#pragma once

#include <sqltypes.h>

#include <cstdint>

namespace Talvik {
namespace DSI {
class IColumns;
class IResult;
}  // namespace DSI

namespace ODBC {

class Cursor;
class QueryExecutor;
class Statement;

class QueryManager {
public:
    // Reads the data-store statement's rowset size.
    explicit QueryManager(Statement& in_statement);
    virtual ~QueryManager();

    // Borrowed; an internal error where there is none.
    virtual QueryExecutor* GetQueryExecutor() = 0;
    // The application closed the cursor.
    virtual void NotifyDoneWithResults() {}
    // From SQLCancel's thread while NotifyDoneWithResults runs: ends what
    // it still reads of the query (the data store's CancelReset).
    virtual void CancelDoneWithResults() {}
    // Borrowed; null when there is none.
    virtual DSI::IResult* GetCurrentResult() = 0;
    virtual bool MoveToNextResult() { return false; }
    // Rows of the current result, and no later result, are still to come
    // from the server, which holds the connection's turn for them.
    virtual bool IsStreamingRows() { return false; }
    virtual uint16_t GetNumParams() { return 0; }
    // Borrowed; null when the query yields no result set.
    virtual DSI::IColumns* GetPrepareMetadata() = 0;

    // in_isInCall: the statement's cancelable call is running.
    void CancelOperation(bool in_isInCall) { DoCancelOperation(in_isInCall); }
    // The cursor over the current result; there must be none yet.
    void InitializeCursor();
    // Fetches into the buffers of the statement's current ARD.
    SQLRETURN FetchRowset(SQLSMALLINT in_orientation, SQLLEN in_offset, SQLULEN in_rowsetSize,
                          SQLUSMALLINT* out_rowStatus, SQLULEN* out_rowsFetched);
    SQLRETURN GetData(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER out_value,
                      SQLLEN in_bufferLength, SQLLEN* out_lengthOrIndicator);
    uint64_t GetCursorRow();
    bool IsCursorOnValidRow() const;
    bool HasCursor() const { return m_cursor != nullptr; }
    // Resets the IRD and drops the cursor (the IRD also without one).
    void CloseCursor();

protected:
    virtual void DoCancelOperation(bool in_isInCall) = 0;

private:
    QueryManager(const QueryManager&) = delete;
    QueryManager& operator=(const QueryManager&) = delete;

    Cursor* m_cursor;  // owned

protected:
    Statement& m_statement;

private:
    SQLULEN m_rowsetSize;
};

}  // namespace ODBC
}  // namespace Talvik
