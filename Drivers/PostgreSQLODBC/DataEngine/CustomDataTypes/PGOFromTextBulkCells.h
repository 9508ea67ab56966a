// The cells of the driver's bulk table whose server text is parsed before
// conversion (the FROM_TEXT pairs of PGO_SQLTOC_BULK_PAIRS), filled per
// source group, each group in its own translation unit.
#pragma once

#include "Client/DSISqlToCBulkConverterFactory.h"

namespace Talvik {
namespace PostgreSQLODBC {

using PGOBulkRows = DSI::SqlToCBulkBuilder (*)[DSI::SQLTOC_BULK_COLUMNS];

// Each stores the builders of its group's pairs whose SQL type lies in the
// range into row S - in_firstSqlType, and writes no other cell.
void FillSignedIntegerFromTextCells(int in_firstSqlType, int in_lastSqlType, PGOBulkRows io_rows);
void FillUnsignedIntegerFromTextCells(int in_firstSqlType, int in_lastSqlType,
                                      PGOBulkRows io_rows);
void FillExactNumericFromTextCells(int in_firstSqlType, int in_lastSqlType, PGOBulkRows io_rows);
void FillDateTimeFromTextCells(int in_firstSqlType, int in_lastSqlType, PGOBulkRows io_rows);
// REAL, FLOAT, DOUBLE and GUID.
void FillOtherFromTextCells(int in_firstSqlType, int in_lastSqlType, PGOBulkRows io_rows);

inline void FillFromTextCells(int in_firstSqlType, int in_lastSqlType, PGOBulkRows io_rows)
{
    FillSignedIntegerFromTextCells(in_firstSqlType, in_lastSqlType, io_rows);
    FillUnsignedIntegerFromTextCells(in_firstSqlType, in_lastSqlType, io_rows);
    FillExactNumericFromTextCells(in_firstSqlType, in_lastSqlType, io_rows);
    FillDateTimeFromTextCells(in_firstSqlType, in_lastSqlType, io_rows);
    FillOtherFromTextCells(in_firstSqlType, in_lastSqlType, io_rows);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
