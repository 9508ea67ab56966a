/*
 * Presents selected columns of another column list in an order of its own: position i of the view
 * stands for column m_mapping[i] of the underlying list. Both constructors that take a mapping
 * check it in full, so a later lookup tests just the caller's position. The underlying list is
 * either borrowed or owned, and m_columns points to it in both cases.
 */
#include "DSIColumnsView.h"

#include "IColumn.h"
#include "ILogger.h"
#include "SupportException.h"
#include "TalvikAssert.h"

namespace Talvik {
namespace DSI {

using Support::AutoPtr;

namespace {

// Column numbers are 16-bit and 65535 is kept free, so a view holds at most
// 65534 columns.
const size_t MAX_MAPPING_SIZE = 65534;

[[noreturn]] void ThrowInvalidArgument()
{
    TALVIK_THROW(Support::InvalidArgumentException(
        Support::SupportError(Support::SI_ERR_INVALID_ARG)));
}

}  // namespace

DSIColumnsView::DSIColumnsView(const std::vector<uint16_t>& in_mapping, IColumns& in_columns)
    : m_mapping(in_mapping), m_columns(&in_columns)
{
    CheckMapping();
}

// m_columns is read from m_ownedColumns, so the class must declare the owning pointer first:
// members are initialised in declaration order.
DSIColumnsView::DSIColumnsView(const std::vector<uint16_t>& in_mapping,
                               AutoPtr<IColumns> in_columns)
    : m_mapping(in_mapping), m_ownedColumns(std::move(in_columns)), m_columns(m_ownedColumns.Get())
{
    // The owned list goes with the members when the mapping is refused.
    TALVIK_ASSERT(m_columns);
    CheckMapping();
}

// The copy borrows the source's list and owns nothing, so a copy of an owning view must not
// outlive that view.
DSIColumnsView::DSIColumnsView(const DSIColumnsView& in_other)
    : IColumns(), m_mapping(in_other.m_mapping), m_columns(in_other.m_columns)
{
}

DSIColumnsView::~DSIColumnsView() {}

// Mapping {2, 0, 2} needs an underlying list of at least three columns. Repeated indexes are
// accepted, and so is an empty mapping.
void DSIColumnsView::CheckMapping() const
{
    if (m_mapping.size() > MAX_MAPPING_SIZE)
        ThrowInvalidArgument();
    const uint16_t count = m_columns->GetColumnCount();
    for (uint16_t index : m_mapping) {
        if (index >= count)
            ThrowInvalidArgument();
    }
}

IColumn* DSIColumnsView::GetColumn(uint16_t in_columnNum) const
{
    TALVIK_ASSERT(in_columnNum < m_mapping.size());
    return m_columns->GetColumn(GetMappedIndex(in_columnNum));
}

uint16_t DSIColumnsView::GetColumnCount() const
{
    // The cast loses nothing because CheckMapping has limited the size.
    return static_cast<uint16_t>(m_mapping.size());
}

void DSIColumnsView::LogColumns(Support::ILogger* in_log) const
{
    TALVIK_ASSERT(in_log);
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, "Core/DSIColumnsView.cpp", "Talvik::DSI",
                                 "DSIColumnsView", "LogColumns");
    for (size_t i = 0; i < m_mapping.size(); ++i) {
        TALVIK_ASSERT(i <= TALVIK_UINT16_MAX);
        GetColumn(static_cast<uint16_t>(i))->LogColumn(in_log);
    }
}

uint16_t DSIColumnsView::GetMappedIndex(uint16_t in_columnNum) const
{
    if (in_columnNum >= m_mapping.size())
        ThrowInvalidArgument();
    return m_mapping[in_columnNum];
}

}  // namespace DSI
}  // namespace Talvik
