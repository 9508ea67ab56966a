// DSLoggerFactory: how the rest of the driver makes loggers and takes the
// US-English text of an error for a log line.
#pragma once

#include "ErrorException.h"
#include "ILogger.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DriverSupport {

class DSLogger;

class DSLoggerFactory {
public:
    // Owned by the caller.
    static Support::ILogger* CreateLogger(const Support::talvik_wstring& in_logFileName);
    // The exception's text in US English; NULL before the driver exists.
    static Support::talvik_wstring GetErrorMessageEnUS(const Support::ErrorException& in_exception);
    static void SetActivityId(const Support::talvik_wstring& in_activityId, DSLogger* in_logger);

    DSLoggerFactory() = delete;
};

}  // namespace DriverSupport
}  // namespace Talvik
