// The connection's bulk SQL-to-C converter factory: made once, on the first
// bulk fetch of any statement, and kept for the connection's whole life.
#include "PGOConnection.h"

#include "AutoPtr.h"
#include "Exceptions/FuncNotSupported.h"
#include "ISqlToCBulkConverterFactory.h"
#include "PGOSqlToCBulkBuilderFuncGenerator.h"

namespace Talvik {
namespace PostgreSQLODBC {

DSI::ISqlToCBulkConverterFactory* PGOConnection::GetSqlToCBulkConverterFactory()
{
    // Two statements may start their first bulk fetch at the same time: the
    // second waits here and receives the factory the first made. Once stored
    // the factory is never replaced, as fetches convert through it unlocked.
    Support::CriticalSectionLock lock(m_bulkFactoryLock);
    if (m_bulkConverterFactory.IsNull()) {
        Support::AutoPtr<DSI::ISqlToCBulkConverterFactory> factory(
            CreateSqlToCBulkConverterFactory());
        if (factory.IsNull())
            DSI::ThrowFuncNotSupported();
        m_bulkConverterFactory = std::move(factory);
    }
    return m_bulkConverterFactory.Get();
}

DSI::ISqlToCBulkConverterFactory* PGOConnection::CreateSqlToCBulkConverterFactory()
{
    // The driver's table: text-held cells copy or parse the server's text.
    return new PGOSqlToCBulkConverterFactory(*this);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
