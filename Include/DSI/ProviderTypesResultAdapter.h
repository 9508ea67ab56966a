// The provider-types rowset: the type-information catalog result keyed by
// OLE DB type code, with at most one best match per code, served from memory
// under an optional data-type and best-match restriction.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "AutoPtr.h"
#include "SchemaResultAdapter.h"

namespace Talvik {
namespace DSI {

class ProviderTypesResultAdapter : public SchemaResultAdapter {
public:
    ProviderTypesResultAdapter(bool in_hasDataType, uint16_t in_dataType, bool in_hasBestMatch,
                               bool in_bestMatch);
    ~ProviderTypesResultAdapter() override;

    // The range's end.
    void CloseCursor() override;
    void SetDataNeeded(uint16_t in_column, bool in_dataNeeded) override;
    bool GetDataNeeded(uint16_t in_column) override;
    // Needs a current row ("InvalidCursorState" otherwise).
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;
    // Refused: "CellmarkingNotSupported".
    void MarkCell(uint16_t in_column) override;
    DSIResultType GetResultType() override;
    bool HasRowCount() override;
    using SchemaResultAdapter::GetRowCount;
    // The rows Move returns from the range; true.
    bool GetRowCount(uint64_t& out_count) override;
    IColumns* GetSelectColumns() override;
    // DSI_FORWARD_ONLY only: before the range's first row.
    void SetCursorType(DSICursorType in_cursorType) override;
    void SetFetchRowsetSize(uint32_t in_rowsetSize) override;
    // DSI_DIR_NEXT only; the offset plays no part.
    bool Move(DSIDirection in_direction, int32_t in_offset) override;
    // Loads every row of the result and selects the range.
    void TakeResult(Support::AutoPtr<IResult> in_result) override;

    void InitializeColumnsAdapter();
    void LoadResultData();

private:
    // A cell without bytes is NULL.
    struct Cell {
        Support::AutoArrayPtr<unsigned char> bytes;
        bool isNull = true;
    };
    typedef std::vector<Cell> Row;
    // (OLE DB type code, not the best match).
    typedef std::pair<uint16_t, bool> Key;
    typedef std::multimap<Key, Row> Rows;

    void Insert(Key in_key, Row&& in_row, int16_t in_sqlType, int16_t (&io_families)[3]);
    void SelectRange();
    // Steps from in_from to the first row the best-match restriction allows.
    Rows::iterator Allowed(Rows::iterator in_from) const;

    Rows m_rows;
    Rows::iterator m_first;
    Rows::iterator m_end;
    Rows::iterator m_current;
    bool m_isStarted;
    bool m_isPositioned;
    std::vector<bool> m_dataNeeded;
    bool m_hasDataType;
    uint16_t m_dataType;
    bool m_hasBestMatch;
    bool m_bestMatch;
    Support::AutoPtr<ColumnsMetadataAdapter> m_columns;
};

}  // namespace DSI
}  // namespace Talvik
