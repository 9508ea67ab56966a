// The result sets by fetch mode. Every server result becomes an instance of
// PGOParametericResultT; the fetch mode decides how Move walks the rows, how
// the cursor ends and where RetrieveData finds the current row's cells.
#pragma once

#include <cstdint>

#include "PGOByteaEscape.h"
#include "PGOResultSet.h"

namespace Talvik {
namespace PostgreSQLODBC {

// How the rows of a result arrive.
enum PGOExecType {
    // Single-row mode: each row is a server result of its own.
    PGO_EXEC_SINGLE_ROW = 0,
    // A declared server cursor, fetched in blocks of CacheSize rows.
    PGO_EXEC_DECLARE_FETCH = 1,
    // The whole result in memory, walked through its row table.
    PGO_EXEC_WHOLE_RESULT = 2,
    // Rows copied out of the server result (multi-statement executions).
    PGO_EXEC_COPIED_ROWS = 3
};

// BoolsAsChar: bool columns are delivered as the characters "1" and "0".
// HasRowLimit: the result stops after m_maxRows rows.
template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
class PGOParametericResultT : public PGOResultSet {
public:
    PGOParametericResultT(PGOClient& in_client, pg_result* in_result, Support::ILogger* in_logger,
                          bool in_isDescribeResult, bool in_isODBC3, int in_executionNumber,
                          uint32_t in_maxRows);
    ~PGOParametericResultT() override;

    // Forward by one row whatever the arguments; false at the end, after the
    // execution's later results were read or the cursor was closed.
    bool Move(DSI::DSIDirection in_direction, int32_t in_offset) override;

    using PGOResultSet::RetrieveData;
    // One cell of the current row from in_offset (decoded bytes for binary
    // columns) up to in_maxSize bytes (-1: the rest); true when more remains.
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;
    // The 64-bit form straight on the cell, without a second dispatch; a
    // text cell, and a binary one in hexadecimal or escape form, tell the
    // bytes left.
    int64_t RetrieveData(uint16_t in_column, Support::SqlData& io_data, uint64_t in_offset,
                         int32_t in_maxSize) override;

    // Every mode, also at the row limit's last row; a declared cursor is
    // closed (ending the driver's transaction).
    void ReleaseIfNothingLeft() override;
    bool KeepWholeResult() override;
    bool HoldsAllRows() override;
    void FinishRows() override;
    void CancelRemainingRows() override;

protected:
    void DoCloseCursor() override;

private:
    // Declare/fetch: closes the cursor, or without a cursor reads on.
    void HandleLastRow();
    // Declare/fetch after a failed fetch: closes the cursor, ends the
    // driver's transaction and gives the turn back, dropping their errors.
    void CloseAfterFailure();
    // The execution's later results, under the result's row limit.
    void ReadLaterResults();
    bool MoveWholeResult(bool in_first);
    bool MoveCopiedRows(bool in_first);
    bool MoveSingleRow(bool in_first);
    bool MoveCursorBlocks(bool in_first);
    // The current row's cell; null when there is no current row.
    pg_cell* CurrentCell(uint16_t in_column, pg_cell& io_copied);
    // Gives the current row's cell (io_cell, from CurrentCell) the shorter
    // length of its text, rewritten in place: a later retrieval reads it so.
    void ShortenCell(pg_cell* io_cell, uint16_t in_column, int32_t in_length);
    // Drops the zone offset of a time or timestamp with time zone from the
    // cell (io_length its length, set to the new one).
    void DropZoneOffset(pg_cell* io_cell, uint16_t in_column, bool in_timestamp,
                        int32_t& io_length);
    // The walk kept for the escaped binary cell of in_column at in_text,
    // begun anew for another cell.
    PGOByteaEscape::Walk& WalkOf(uint16_t in_column, const char* in_text, int32_t in_length);
    // The body of both RetrieveData forms, inlined into each. When more
    // remains of a text or binary cell, out_left (if given) receives the
    // bytes from in_offset on, the piece included.
    inline bool RetrieveCell(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                             int32_t in_maxSize, int64_t* out_left);

    PGOByteaEscape::Walk m_escapeWalk;
};

// The maker the server client calls for every result.
class PGOResultSetFactory : public IPGOResultSetFactory {
public:
    IPGOResultSet* CreatePGOResultSet(PGOClient& in_client, pg_result* in_result,
                                      Support::ILogger* in_logger, bool in_describe,
                                      bool in_odbc3, int in_executionNumber,
                                      uint32_t in_maxRows) override;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
