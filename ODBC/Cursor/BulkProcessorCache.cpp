#include "BulkProcessorCache.h"

#include "Cursor.h"

namespace Talvik {
namespace ODBC {

BulkProcessorCache::BulkProcessorCache() {}

// The spare cursor goes first: it holds no processor of the cache and no result.
BulkProcessorCache::~BulkProcessorCache() { m_spareCursor.reset(); }

std::unique_ptr<Cursor> BulkProcessorCache::TakeSpareCursor()
{
    return std::move(m_spareCursor);
}

void BulkProcessorCache::KeepSpareCursor(std::unique_ptr<Cursor> in_cursor)
{
    m_spareCursor = std::move(in_cursor);
}

}  // namespace ODBC
}  // namespace Talvik
