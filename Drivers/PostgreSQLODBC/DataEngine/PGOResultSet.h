// One server result of one execution: the rows of a query, the count of a
// command or the description of a prepared statement. Columns are typed from
// the row description and the connection's type-mapping settings; walking rows
// and reading cells belong to the fetch-mode subclasses.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DSCharBaseDataType.h"
#include "DSIColumnMetadata.h"
#include "DSIResultSetColumns.h"
#include "DSISimpleResultSet.h"
#include "PGOCopiedRows.h"
#include "PGOResultSetInterface.h"

namespace Talvik {
namespace Support {
class ErrorException;
class SqlTypeMetadata;
}
namespace DSI {
class DSIResults;
}

namespace PostgreSQLODBC {

struct PGOBulkFetchState;
class ColumnSegmentBuilder;
class PGOResultColumn;
class PGOResults;
class PGOColumnCache;
struct PGOColumnShape;

class PGOResultSet : public DSI::DSISimpleResultSet, public IPGOResultSet {
public:
    // Describes the columns at once; a describe result first raises the
    // client's pending server error. The client, the logger and the result are
    // borrowed.
    PGOResultSet(PGOClient& in_client, pg_result* in_result, Support::ILogger* in_logger,
                 bool in_isDescribeResult, bool in_isODBC3, int in_executionNumber,
                 uint32_t in_maxRows);
    ~PGOResultSet() override;

    // The result object for one server result, of the fetch mode that the
    // settings and the client choose (owned by the caller).
    static PGOResultSet* CreatePGOResultSet(PGOClient& in_client, pg_result* in_result,
                                            Support::ILogger* in_logger,
                                            bool in_isDescribeResult, bool in_isODBC3,
                                            int in_executionNumber, uint32_t in_maxRows);

    PGOResultSet(const PGOResultSet&) = delete;
    PGOResultSet& operator=(const PGOResultSet&) = delete;

    DSI::IColumns* GetSelectColumns() override;
    // The fetch-mode subclasses read the cells.
    using DSI::DSISimpleResultSet::RetrieveData;
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override = 0;
    DSI::DSIResultType GetResultType() override;
    bool HasRowCount() override;
    using DSI::DSISimpleResultSet::GetRowCount;
    // Writes the count widened with its sign (unknown reads as all bits set).
    bool GetRowCount(uint64_t& out_count) override;
    // Sums into the count, saturating at 2147483647.
    void AddRowCount(uint64_t in_rowCount) override;
    int GetInputParamNum() override;
    Oid GetParamOid(int in_index) override;

    // Reads the execution's later results into the owning list: stops at the
    // next row result (left pending), else finishes the execution. A server
    // error becomes a deferred error result in the list.
    void NextResultSet();
    // Appends a result that raises the error when the application reaches
    // it: the results before a failed statement are read as usual.
    static void AddDeferredError(PGOResults& io_results, Support::ErrorException& in_error,
                                 Support::ILogger* in_log);
    void ConvertColumnNamesToUpperCase();
    // Gives the connection back when the server has nothing left to send for
    // the result: no rows, or its last row taken. The result then keeps its
    // server result, and its next move finds no row.
    virtual void ReleaseIfNothingLeft() {}
    // A whole result takes its server result over while the execution goes
    // on, so that the execution's later results can be read behind it; false
    // (nothing changed) for the other modes.
    virtual bool KeepWholeResult() { return false; }
    // Every row of the result is on the client (a whole result, which takes
    // its server result over, or copied rows), so the connection is no longer
    // needed to read it: what the execution still sends is not the result's
    // to read. False (nothing changed) where rows still stream.
    virtual bool HoldsAllRows() { return false; }
    // The application moves on to the next result, wherever it left this
    // one: the rows still to come are dropped and the execution's later
    // results read into the list up to the next row result, as at the end
    // of the rows; a declared cursor is closed.
    virtual void FinishRows() {}
    // The execution's results are about to be dropped: rows still streaming
    // are cancelled on the server rather than read, unless the session's
    // transaction would abort with them (PGOClient::KeepsTransactionOnClose).
    virtual void CancelRemainingRows() {}
    void SetOwningResults(PGOResults* in_results) { m_owningResults = in_results; }
    void SetStatementHandle(uint32_t in_handle);

    // The full type OID of each column (the metadata keeps only 16 bits).
    const std::vector<uint32_t>& GetColumnOids() const { return m_columnOids; }
    bool HasLongBinaryColumn() const { return m_hasLongBinaryColumn; }
    // The server result read (borrowed) and whether it held a row when made.
    pg_result* GetResult() const { return m_result; }
    bool HasRows() const { return m_hasRows; }

    // A character type for the OID by the length value (owned by the caller).
    Support::SqlTypeMetadata* CreateCharacterMetaData(uint32_t in_oid, int in_length);

    // Without the extended description: reads the catalog facts of the
    // columns whose origin is still unknown, once the session is free for
    // it; until then they stay unknown.
    void ResolveColumnOrigins();

protected:
    bool MoveToNextRow() override { return false; }
    // The fetch-mode subclasses close their cursors.
    void DoCloseCursor() override = 0;
    // Types the columns, or takes the ones typed from the same row
    // description from the session's cache.
    void InitializeColumns();
    // Nothing of the execution is still to come: the turn goes on, through
    // the result list when the result has one.
    void EndExecution();
    // The client's catalog facts of the column, with a NOT NULL that the
    // statement's text may break read as unknown; false when the table is
    // not known yet.
    bool FillColumnOrigin(uint32_t in_tableOid, int in_column, DSI::DSIColumnMetadata& io_metadata);

    DSI::DSIResultSetColumns m_columns;
    // The same columns, as the driver made them.
    std::vector<PGOResultColumn*> m_resultColumns;
    std::vector<DSI::DSIColumnMetadata*> m_columnMetadata;
    PGOCopiedRows m_copiedRows;
    std::vector<uint32_t> m_columnTypes;
    std::vector<int32_t> m_columnFormats;
    std::vector<uint32_t> m_columnOids;
    // Per column: the holder type its values were found to have.
    std::vector<DriverSupport::DSCharHolderLookup> m_charHolders;
    Support::ILogger* m_log;
    pg_result* m_result;
    // Whole-result mode: the row last taken in the server's row table, and its cells.
    pg_cell** m_rowIter;
    pg_cell* m_currentRow;
    PGOResults* m_owningResults;
    PGOClient* m_client;
    int32_t m_rowCount;
    uint32_t m_currentRowIndex;
    uint32_t m_movedCount;
    uint32_t m_nextRowIndex;
    uint32_t m_bulkRows;
    int32_t m_resultType;
    uint32_t m_maxRows;
    uint32_t m_statementHandle;
    bool m_hasLongBinaryColumn;
    bool m_isDescribeResult;
    bool m_hasRows;
    bool m_isMoved;
    bool m_isStreaming;
    bool m_resultsFinished;
    bool m_hasPendingResultSet;
    bool m_isClosed;
    // The rows come through a server cursor this result declared.
    bool m_isCursorBlocks;
    // The server result was handed over by the client: freed with this.
    bool m_ownsResult;
    bool m_isODBC3;
    // The statement's text may give NULL in a NOT NULL table column: the
    // catalog's NOT NULL is not the column's.
    bool m_nullExtends;
    int32_t m_executionNumber;

    // Bulk fetch of the whole-result and copied-rows modes (PGOResultSetBulk.cpp).
public:
    // True when builders and a pool were made for exactly these columns.
    bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override;
    // Converts up to in_rowCount next rows, one task per processor; returns
    // the rows delivered. Rethrows a task's failure once all are done.
    uint32_t BulkFetch(uint32_t in_rowCount,
                       const std::vector<DSI::IBulkProcessor*>& in_processors) override;
    PGOCopiedRows& GetCopiedRows() { return m_copiedRows; }

private:
    void TypeColumns(bool in_extended);
    void AdoptShape();
    // The bulk builders go with the columns to the cache, and come back to a
    // result of the same row description that binds the same columns.
    void KeepBulkStateWithShape();
    bool TakeShapeBuilders(const std::set<uint32_t>& in_columns, int in_execType,
                           std::vector<std::unique_ptr<ColumnSegmentBuilder>>& out_builders);
    // The cache the columns go back to, and the row description they were
    // typed from; no shape when the columns were changed after typing.
    std::shared_ptr<PGOColumnCache> m_columnCache;
    std::unique_ptr<PGOColumnShape> m_shape;

    struct BulkStateDeleter {
        void operator()(PGOBulkFetchState* in_state) const;
    };
    std::unique_ptr<PGOBulkFetchState, BulkStateDeleter> m_bulk;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
