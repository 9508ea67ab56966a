// DSIColumnsView: another column list seen through a mapping, which may leave
// columns out, reorder them or show one column several times.
#pragma once

#include <cstdint>
#include <vector>

#include "AutoPtr.h"
#include "IColumns.h"

namespace Talvik {
namespace DSI {

class DSIColumnsView : public IColumns {
public:
    // Entry i of the mapping is the underlying column shown as column i. A
    // mapping of 65535 entries or more, or an entry that is not below the
    // underlying count, raises InvalidArgumentException (SI_ERR_INVALID_ARG).
    // This form borrows the list, which must outlive the view.
    DSIColumnsView(const std::vector<uint16_t>& in_mapping, IColumns& in_columns);
    // This form owns the list (and deletes it when the mapping is refused).
    DSIColumnsView(const std::vector<uint16_t>& in_mapping, Support::AutoPtr<IColumns> in_columns);
    // Copies the mapping and borrows the other view's list.
    DSIColumnsView(const DSIColumnsView& in_other);
    ~DSIColumnsView() override;

    // The index must be below the mapping's size (a broken invariant otherwise).
    IColumn* GetColumn(uint16_t in_columnNum) const override;
    uint16_t GetColumnCount() const override;
    void LogColumns(Support::ILogger* in_log) const override;

    // The underlying column number; an index outside the mapping raises
    // InvalidArgumentException (SI_ERR_INVALID_ARG).
    uint16_t GetMappedIndex(uint16_t in_columnNum) const;

private:
    DSIColumnsView& operator=(const DSIColumnsView&) = delete;

    void CheckMapping() const;

    std::vector<uint16_t> m_mapping;
    Support::AutoPtr<IColumns> m_ownedColumns;
    IColumns* m_columns;
};

}  // namespace DSI
}  // namespace Talvik
