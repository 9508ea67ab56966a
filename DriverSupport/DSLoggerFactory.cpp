#include "DSLoggerFactory.h"

#include "DSIDriverSingleton.h"
#include "DSLogger.h"
#include "IDriver.h"
#include "IMessageSource.h"

using Talvik::Support::talvik_wstring;

namespace Talvik {
namespace DriverSupport {

Support::ILogger* DSLoggerFactory::CreateLogger(const talvik_wstring& in_logFileName)
{
    return new DSLogger(in_logFileName);
}

talvik_wstring DSLoggerFactory::GetErrorMessageEnUS(const Support::ErrorException& in_exception)
{
    DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver();
    if (!driver)
        return talvik_wstring();
    Support::ErrorException copy(in_exception);
    return copy.GetMessageText(driver->GetMessageSource(), "en-US");
}

void DSLoggerFactory::SetActivityId(const talvik_wstring&, DSLogger*) {}

}  // namespace DriverSupport
}  // namespace Talvik
