// The data-store connection's bulk converter factory: the default
// multi-part factory, made on first use and kept for the connection's life.
#include "Client/DSIMultiPartDefaultSqlToCBulkConverterFactory.h"
#include "DSIConnection.h"

namespace Talvik {
namespace DSI {

ISqlToCBulkConverterFactory* DSIConnection::GetSqlToCBulkConverterFactory()
{
    // Two statements may start their first bulk fetch at once: the second
    // waits and receives the first one's factory, which is never replaced
    // while fetches convert through it. A failed build stores nothing.
    Support::CriticalSectionLock lock(m_bulkFactoryLock);
    if (m_bulkConverterFactory.IsNull())
        m_bulkConverterFactory.Reset(new DSIDefaultSqlToCBulkConverterFactory(*this));
    return m_bulkConverterFactory.Get();
}

}  // namespace DSI
}  // namespace Talvik
