// Metadata sources: the row suppliers behind catalog results. A source walks
// the rows of one catalog table and hands out the value of any output column
// of the current row by its tag. The driver implements the sources of its
// catalog tables; this layer offers an empty source and a list of table types.
#pragma once

#include <cstdint>
#include <vector>

#include "AutoValueMap.h"
#include "DSIExecutionTypes.h"
#include "DSIOutputMetadataColumnTag.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class SqlData;
class SqlTypeMetadata;
}  // namespace Support

namespace DSI {

class DSIColumnMetadata;
class DSICustomMetadataColumn;
class DSIMetadataFilter;

typedef Support::AutoValueMap<DSIOutputMetadataColumnTag, Support::SqlTypeMetadata>
    DSIOverriddenTypeMetadata;
typedef Support::AutoValueMap<DSIOutputMetadataColumnTag, DSIColumnMetadata>
    DSIOverriddenColumnMetadata;

// The calling order: PassdownFilters once when the result filters, then
// GetCustomColumns once, then Move(DSI_DIR_NEXT) and, while it answered true,
// GetMetadata for any tags; CloseCursor at the end. GetOverriddenColumnMetadata
// is asked once before all of this. The slot order is fixed.
class DSIMetadataSource {
public:
    // The source keeps a copy of the restrictions.
    explicit DSIMetadataSource(const DSIMetadataRestrictions& in_restrictions);
    virtual ~DSIMetadataSource();

    virtual void CloseCursor() = 0;
    // The base adds nothing; the result owns what is added.
    virtual void GetCustomColumns(std::vector<DSICustomMetadataColumn*>& out_columns);
    // Writes the piece of the current row's value that begins at in_offset
    // and holds at most in_maxSize bytes (-1: all of it), or marks the holder
    // NULL; true when more of the value remains.
    virtual bool GetMetadata(DSIOutputMetadataColumnTag in_tag, Support::SqlData* io_data,
                             intptr_t in_offset, intptr_t in_maxSize) = 0;
    // The same for a driver-defined column; the base throws "FuncNotSupported".
    virtual bool GetCustomMetadata(uint16_t in_tag, Support::SqlData* io_data, intptr_t in_offset,
                                   intptr_t in_maxSize);
    // All bits set: unknown (the base).
    virtual uintptr_t GetRowCount();
    // The base adds nothing.
    virtual void GetOverriddenColumnMetadata(DSIOverriddenTypeMetadata& out_typeMetadata,
                                             DSIOverriddenColumnMetadata& out_columnMetadata) const;
    // The result applies whatever the vector holds afterwards; the base keeps
    // it as it is.
    virtual void PassdownFilters(std::vector<DSIMetadataFilter*>& io_filters);
    // True when a row became current.
    virtual bool Move(DSIDirection in_direction, intptr_t in_offset) = 0;

    static constexpr uintptr_t UNKNOWN_ROW_COUNT = ~static_cast<uintptr_t>(0);

protected:
    DSIMetadataRestrictions m_restrictions;

private:
    DSIMetadataSource(const DSIMetadataSource&) = delete;
    DSIMetadataSource& operator=(const DSIMetadataSource&) = delete;
};

// No rows.
class DSIEmptyMetadataSource : public DSIMetadataSource {
public:
    explicit DSIEmptyMetadataSource(const DSIMetadataRestrictions& in_restrictions);
    ~DSIEmptyMetadataSource() override;

    void CloseCursor() override;
    // Marks the holder NULL.
    bool GetMetadata(DSIOutputMetadataColumnTag in_tag, Support::SqlData* io_data,
                     intptr_t in_offset, intptr_t in_maxSize) override;
    bool Move(DSIDirection in_direction, intptr_t in_offset) override;
};

// One row per table type, serving DSI_TAG_TABLE_TYPE only; CloseCursor starts
// over.
class DSITableTypeOnlyMetadataSource : public DSIMetadataSource {
public:
    // "TABLE", "SYSTEM TABLE", "VIEW".
    explicit DSITableTypeOnlyMetadataSource(const DSIMetadataRestrictions& in_restrictions);
    DSITableTypeOnlyMetadataSource(const DSIMetadataRestrictions& in_restrictions,
                                   const std::vector<Support::talvik_wstring>& in_tableTypes);
    ~DSITableTypeOnlyMetadataSource() override;

    void CloseCursor() override;
    // Another tag throws BadColumnException "InvalidColumnNum"; before the
    // first Move the value is NULL.
    bool GetMetadata(DSIOutputMetadataColumnTag in_tag, Support::SqlData* io_data,
                     intptr_t in_offset, intptr_t in_maxSize) override;
    // Only DSI_DIR_NEXT ("ResultSetTraverseDirNotSupported" otherwise).
    bool Move(DSIDirection in_direction, intptr_t in_offset) override;

private:
    bool m_hasStarted;
    std::vector<Support::talvik_wstring> m_tableTypes;
    size_t m_current;
};

}  // namespace DSI
}  // namespace Talvik
