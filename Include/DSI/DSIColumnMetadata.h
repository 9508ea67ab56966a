// DSIColumnMetadata: the descriptive part of a column (names, nullability,
// searchability, updatability, collation and flags), and the process default
// collation that new records take.
#pragma once

#include <cstdint>

#include "DSITypes.h"
#include "ICollation.h"
#include "SharedPtr.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

// The driver fills the fields directly after construction.
class DSIColumnMetadata {
public:
    // Record kinds above this are reserved.
    static const int32_t TALVIK_RESERVED_TYPE_UPPER = 1024;

    // A null collation takes the process default.
    explicit DSIColumnMetadata(
        Support::SharedPtr<ICollation> in_collation = Support::SharedPtr<ICollation>());
    virtual ~DSIColumnMetadata();

    // A new copy of every field; the collation is shared.
    virtual DSIColumnMetadata* Clone() const;
    // Equal when of the same kind and equal in every field; collations compare
    // through ICollation::IsEqual.
    virtual bool operator==(const DSIColumnMetadata& in_other) const;
    // The kind of the record; 0 for this class.
    virtual int32_t GetType() const;

    bool operator!=(const DSIColumnMetadata& in_other) const { return !(*this == in_other); }

    // The process default, read and replaced under its lock. A new default
    // only reaches records made afterwards.
    static Support::SharedPtr<ICollation> GetDefaultCollation();
    static void SetDefaultCollation(Support::SharedPtr<ICollation> in_collation);

    Support::SharedPtr<ICollation> m_collation;
    Support::talvik_wstring m_label;           // NULL
    Support::talvik_wstring m_baseColumnName;  // NULL: the name stands for it
    Support::talvik_wstring m_name;            // empty
    Support::talvik_wstring m_baseTableName;   // NULL: the table name stands for it
    Support::talvik_wstring m_tableName;       // empty
    Support::talvik_wstring m_schemaName;      // empty
    Support::talvik_wstring m_catalogName;     // empty
    DSINullable m_nullable;                    // unknown
    DSISearchable m_searchable;                // searchable
    DSIUpdatable m_updatable;                  // read-only
    DSICollatingCoercibility m_collatingCoercibility;  // coercible
    // Characters or bytes of a character or binary column.
    uint32_t m_columnLength;
    bool m_autoUnique;
    bool m_caseSensitive;
    bool m_unnamed;   // true
    bool m_sortable;  // true

protected:
    DSIColumnMetadata(const DSIColumnMetadata& in_other) = default;

private:
    DSIColumnMetadata& operator=(const DSIColumnMetadata&) = delete;
};

}  // namespace DSI
}  // namespace Talvik
