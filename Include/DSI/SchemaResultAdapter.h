// Schema-rowset adapters for a host of the OLE DB-style API: each wraps one
// finished catalog result in its OLE DB column layout, forwards every call to
// it and replaces only the columns whose type or value differs in the schema
// rowset ("YES"/"NO" texts become flags, ODBC type codes OLE DB ones, rule
// codes names). The slot order is fixed.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "AutoPtr.h"
#include "AutoValueMap.h"
#include "IColumns.h"
#include "IResult.h"

namespace Talvik {
namespace Support {
class SqlData;
}  // namespace Support

namespace DSI {

class IColumn;

// The column list of an adapted result: the wrapped list, with some columns
// replaced. The count is always the wrapped list's.
class ColumnsMetadataAdapter : public IColumns {
public:
    // The list is borrowed: it belongs to the wrapped result.
    explicit ColumnsMetadataAdapter(IColumns* in_columns);
    ~ColumnsMetadataAdapter() override;

    IColumn* GetColumn(uint16_t in_columnNum) const override;
    uint16_t GetColumnCount() const override;
    // Logs the mapped columns only, in index order.
    void LogColumns(Support::ILogger* in_log) const override;
    // Takes the column over; one mapped at the index before is deleted.
    virtual void AddMappedColumn(uint16_t in_columnNum, Support::AutoPtr<IColumn> in_column);

private:
    IColumns* m_columns;
    Support::AutoValueMap<uint16_t, IColumn> m_mappedColumns;
};

class SchemaResultAdapter : public IResult {
public:
    SchemaResultAdapter();
    ~SchemaResultAdapter() override;

    // Refused: "FuncNotSupported".
    uint32_t BulkFetch(uint32_t in_rowCount, const std::vector<IBulkProcessor*>& in_processors) override;
    void CloseCursor() override;
    void SetDataNeeded(uint16_t in_column, bool in_dataNeeded) override = 0;
    bool GetDataNeeded(uint16_t in_column) override;
    using IResult::RetrieveData;
    void MarkCell(uint16_t in_column) override;
    DSIResultType GetResultType() override;
    bool HasRowCount() override;
    using IResult::GetRowCount;
    bool GetRowCount(uint64_t& out_count) override;
    IColumns* GetSelectColumns() override = 0;
    // False; the set is untouched.
    bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override;
    void SetCursorType(DSICursorType in_cursorType) override;
    void SetFetchRowsetSize(uint32_t in_rowsetSize) override;
    bool Move(DSIDirection in_direction, int32_t in_offset) override;
    // Takes the result over (one taken before is deleted) and builds the
    // mapped columns and value holders. Comes first, before any other call.
    virtual void TakeResult(Support::AutoPtr<IResult> in_result) = 0;

protected:
    Support::AutoPtr<IResult> m_result;
};

// What the streaming adapters share: a column adapter, value holders by
// source column, and the reads and conversions of their cells.
class StreamingSchemaResultAdapter : public SchemaResultAdapter {
public:
    ~StreamingSchemaResultAdapter() override;
    void SetDataNeeded(uint16_t in_column, bool in_dataNeeded) override;
    IColumns* GetSelectColumns() override;
    void TakeResult(Support::AutoPtr<IResult> in_result) override;

protected:
    StreamingSchemaResultAdapter();

    struct MappedColumn {
        uint16_t column;
        const wchar_t* name;
        int16_t sqlType;
        bool isUnsigned;
        bool nullable;
    };
    // The adapter's columns to replace, in the order they are added, and
    // the source columns to keep holders for, in the order they are made.
    virtual std::vector<MappedColumn> MappedColumns() const = 0;
    virtual std::vector<uint16_t> HolderColumns() const = 0;

    // The source column read whole into its holder.
    Support::SqlData& Read(uint16_t in_column);
    // "YES" (case-sensitive) gives 1, any other text 0. The text is the
    // holder's bytes decoded in its type's encoding, or with in_asValue the
    // holder's character value.
    bool FlagFromText(uint16_t in_column, Support::SqlData* io_data, bool in_asValue);
    // The OLE DB type code of the ODBC type in in_typeColumn, signed unless
    // in_unsignedColumn holds a non-zero value.
    bool OleDbTypeCode(uint16_t in_typeColumn, uint16_t in_unsignedColumn, Support::SqlData* io_data);
    // The source's small integer as a 32-bit value.
    bool Widened(uint16_t in_column, Support::SqlData* io_data);
    bool Forward(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset, int32_t in_maxSize);

    // The DATA_TYPE column and its unsigned-attribute column (UINT16_MAX:
    // the adapter has none).
    uint16_t m_dataTypeColumn;
    uint16_t m_unsignedColumn;

private:
    Support::AutoPtr<ColumnsMetadataAdapter> m_columns;
    Support::AutoValueMap<uint16_t, Support::SqlData> m_holders;
};

class TablePrivilegesResultAdapter : public StreamingSchemaResultAdapter {
public:
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;

protected:
    std::vector<MappedColumn> MappedColumns() const override;
    std::vector<uint16_t> HolderColumns() const override;
};

class ColumnPrivilegesResultAdapter : public StreamingSchemaResultAdapter {
public:
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;

protected:
    std::vector<MappedColumn> MappedColumns() const override;
    std::vector<uint16_t> HolderColumns() const override;
};

class ColumnsSchemaResultAdapter : public StreamingSchemaResultAdapter {
public:
    ColumnsSchemaResultAdapter();
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;

protected:
    std::vector<MappedColumn> MappedColumns() const override;
    std::vector<uint16_t> HolderColumns() const override;
};

class ProcedureColumnsResultAdapter : public StreamingSchemaResultAdapter {
public:
    ProcedureColumnsResultAdapter();
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;

protected:
    std::vector<MappedColumn> MappedColumns() const override;
    std::vector<uint16_t> HolderColumns() const override;
};

class ForeignKeysResultAdapter : public StreamingSchemaResultAdapter {
public:
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;

protected:
    std::vector<MappedColumn> MappedColumns() const override;
    std::vector<uint16_t> HolderColumns() const override;
};

class PrimaryKeysResultAdapter : public StreamingSchemaResultAdapter {
public:
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;

protected:
    std::vector<MappedColumn> MappedColumns() const override;
    std::vector<uint16_t> HolderColumns() const override;
};

// No mapped column: PROCEDURE_TYPE keeps its SMALLINT and reads the ODBC
// procedure type plus 1.
class ProceduresResultAdapter : public SchemaResultAdapter {
public:
    ProceduresResultAdapter();
    ~ProceduresResultAdapter() override;
    void SetDataNeeded(uint16_t in_column, bool in_dataNeeded) override;
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;
    IColumns* GetSelectColumns() override;
    void TakeResult(Support::AutoPtr<IResult> in_result) override;

private:
    Support::AutoPtr<Support::SqlData> m_procedureType;
};

}  // namespace DSI
}  // namespace Talvik
