// DSFileLogger: the driver's rotating file logger, the data-store file logger
// under the driver support library's name.
#pragma once

#include "DSIFileLogger.h"

namespace Talvik {
namespace DriverSupport {

class DSFileLogger : public DSI::DSIFileLogger {
public:
    using DSI::DSIFileLogger::DSIFileLogger;
    ~DSFileLogger() override;
};

}  // namespace DriverSupport
}  // namespace Talvik
