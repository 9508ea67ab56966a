/*
 * Ties an environment to its driver through the base class and makes connections on request. Each
 * connection is handed this environment, and nothing here keeps a pointer to it afterwards. Both
 * steps log their entry to the driver's log.
 */
#include "PGOEnvironment.h"

#include "IDriver.h"
#include "ILogger.h"
#include "PGOConnection.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

const char FILE_NAME[] = "Core/PGOEnvironment.cpp";
const char NAMESPACE[] = "Talvik::PostgreSQLODBC";
const char CLASS_NAME[] = "PGOEnvironment";

}  // namespace

PGOEnvironment::PGOEnvironment(DSI::IDriver* in_driver) : DSIEnvironment(in_driver)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(in_driver->GetDriverLog(), FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "PGOEnvironment");
}

DSI::IConnection* PGOEnvironment::CreateConnection()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "CreateConnection");
    return new PGOConnection(this);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
