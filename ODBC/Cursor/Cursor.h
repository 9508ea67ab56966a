// Cursor: the ODBC layer's view of one data-store result while the statement
// has an open cursor. It keeps per column the converters that move values
// into bound application buffers (rebuilt when the bindings change) and those
// of SQLGetData, converts the bound columns of one row, and serves SQLGetData
// with piecewise retrieval of long values. Moving through the rows belongs to
// a subclass.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <vector>

#include "AutoPtr.h"
#include "ICursorStatement.h"
#include "OutputDataConverter.h"
#include "OutputDataMultipartConverter.h"

namespace Talvik {
namespace Support {
class SqlCData;
class SqlCDataPool;
class SqlTypeMetadata;
class TypeConversionInfo;
}  // namespace Support
namespace DSI {
class IConnection;
class IResult;
}  // namespace DSI

namespace ODBC {

class AppDescriptor;
class AppDescriptorRecord;
class DiagManager;

class Cursor {
public:
    enum Location { BEFORE_RESULT_SET = 0, ON_ROWSET = 1, AFTER_RESULT_SET = 2 };

    // Closes the result's cursor; nothing escapes.
    virtual ~Cursor();

    virtual uint64_t GetCurrentRow() = 0;

    // SQLFetch, SQLFetchScroll and SQLExtendedFetch; the ODBC return code.
    // Ends SQLGetData's continuation.
    SQLRETURN FetchRowset(int16_t in_orientation, int32_t in_offset, SQLULEN in_rowsetSize,
                          AppDescriptor& in_ard, SQLUSMALLINT* out_rowStatuses,
                          SQLULEN* out_rowsFetched);

    // SQLGetData of one column of the current row. A normal return is
    // SQL_SUCCESS (or with info when warnings were posted); NoDataException
    // is SQL_NO_DATA. False when the value's refusal was posted instead of
    // thrown (SQL_ERROR).
    bool GetData(AppDescriptor& in_ard, uint16_t in_column, int16_t in_cType, void* out_target,
                 SQLLEN in_bufferLength, SQLLEN* out_lengthOrIndicator);

    Location GetLocation() const { return m_location; }
    uint16_t GetColumnCount() const { return m_columnCount; }

    // Closes the result's cursor as the destructor does and lets go of the
    // result and of everything made for it; the cursor is then only renewed
    // or destroyed.
    virtual void Retire();
    // Opens the retired cursor over a new result, in the state a new cursor
    // starts in; its vectors and SQLGetData's C data buffers are kept. After
    // an exception the cursor holds no result.
    virtual void Renew(DSI::IResult* in_result, DiagManager* in_diagMgr,
                       bool in_useVariableBookmarks, bool in_restrictGetData);

protected:
    Cursor(ICursorStatement& in_statement, DSI::IResult* in_result, DiagManager* in_diagMgr,
           bool in_useVariableBookmarks, bool in_restrictGetData);

    virtual SQLRETURN DoFetchRowset(int16_t in_orientation, int32_t in_offset,
                                    SQLULEN in_rowsetSize, AppDescriptor& in_ard,
                                    SQLUSMALLINT* out_rowStatuses, SQLULEN* out_rowsFetched) = 0;
    virtual void CheckForGetDataErrors(uint16_t in_column);
    virtual void OnTruncation(uint32_t in_row, uint16_t in_column) = 0;
    virtual void FlushTruncationWarnings() = 0;

    // True when the bindings changed since the last check. A newly bound
    // column whose C type it cannot be converted into is marked refused.
    bool CheckBoundColumns(AppDescriptor& in_ard);
    // Re-makes the converters of changed bindings.
    void CreateConverters();
    // Converts the bound columns of the current result row into row in_row
    // (1-based) of the bound arrays; the row status.
    SQLUSMALLINT FetchRow(uint32_t in_row);
    // m_result->SetDataNeeded unless the result was told the same last time.
    void TellDataNeeded(uint16_t in_columnIndex, bool in_needed);

    struct ColumnTypeInfo {
        Support::SqlTypeMetadata* m_metadata;
        int16_t m_sqlType;
        bool m_isCharOrBinary;
    };
    struct RecordCache {
        AppDescriptorRecord* m_record = nullptr;
        Support::SqlCData* m_cData = nullptr;
        uint64_t m_changeCount = 0;
        bool m_dirty = false;
        Support::AutoPtr<OutputDataMultipartConverter> m_multipart;
        Support::AutoPtr<FixedWidthCellConverter> m_fixedWidth;
        // With m_record: the C type is one the column has no conversion into,
        // so m_fixedWidth writes a NULL cell as NULL and fails a value's row
        // with 07006. Set whenever m_record is, so Clear leaves it.
        bool m_refused = false;
        void Clear();
    };
    struct GetDataCache {
        int16_t m_cType = 0;
        Support::AutoPtr<Support::SqlCData> m_cData;
        AppDescriptorRecord* m_record = nullptr;
        Support::AutoPtr<OutputDataMultipartConverter> m_multipart;
        Support::AutoPtr<FixedWidthCellConverter> m_fixedWidth;
        uint64_t m_changeCount = 0;
        // The buffer length m_fixedWidth's converter was made for.
        SQLLEN m_fixedWidthLength = 0;
        // The C type whose conversion from the column was last allowed (0: none yet).
        int16_t m_allowedCType = 0;
        // While the cursor is retired: the column metadata m_fixedWidth's
        // cell was made from, and what it held, for the next result.
        const Support::SqlTypeMetadata* m_madeFor = nullptr;
        uint64_t m_madeForShape[4] = {0, 0, 0, 0};
    };

    // True when the column converts into the entry's C type; an allowed C
    // type is remembered, so it is looked up once.
    bool Converts(GetDataCache& io_entry, int16_t in_sqlType);

    ICursorStatement& m_statement;
    std::vector<ColumnTypeInfo> m_columnTypeInfos;
    DSI::IResult* m_result;
    DiagManager* m_diagMgr;
    uint16_t m_columnCount;
    uint16_t m_highestBoundRecord;
    std::vector<RecordCache> m_recordCaches;
    std::vector<GetDataCache> m_getDataCaches;
    Location m_location;
    bool m_useVariableBookmarks;
    bool m_restrictGetData;
    Support::TypeConversionInfo* m_typeConversionInfo;
    DSI::IConnection* m_connection;
    // Fixed for the cursor's life, looked up once for SQLGetData's hook.
    DSI::ODBCSemantics* m_semantics;
    DSI::IStatement* m_dsiStatement;
    Support::SqlCDataPool* m_cDataPool;
    bool m_hasBoundArdId;
    unsigned char m_boundArdId[16];
    uint16_t m_lastGetDataColumn;
    bool m_reportNoData;
    bool m_getDataInProgress;
    std::vector<unsigned char> m_getDataAllowed;
    // What the result was last told of each column's data being needed
    // (DATA_NEEDED_UNTOLD before the first time): a fetch tells only changes.
    std::vector<unsigned char> m_dataNeededTold;

private:
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // The position, SQLGetData and binding state of a cursor over a new result.
    void Begin(bool in_useVariableBookmarks, bool in_restrictGetData);
    // Reads the result's columns and sizes the per-column state for them.
    void LoadResult();
    // The result's CloseCursor, its failure posted as a warning or an error.
    void CloseResultCursor(DSI::IResult& io_result);

    // The column's default C type for SQL_C_DEFAULT, else the C type itself.
    int16_t ResolveCType(uint16_t in_column, int16_t in_cType) const;
    // Points a multipart converter's strategy at in_cData, re-making it for a new C type.
    void PrepareStrategy(OutputDataMultipartConverter& io_converter, uint16_t in_column,
                         Support::SqlCData* in_cData);
    // The next piece of SQLGetData into the entry's target.
    // With in_probe (a zero-length buffer) the value is read ahead for its
    // full length; the piece itself is never kept.
    void WritePiece(GetDataCache& io_entry, uint16_t in_column, SQLLEN* out_lengthOrIndicator,
                    bool in_probe = false);
};

}  // namespace ODBC
}  // namespace Talvik
