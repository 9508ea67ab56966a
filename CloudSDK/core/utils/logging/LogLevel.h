#pragma once

#include <cstdint>

namespace Zyl {
namespace Utils {
namespace Logging {

// The runtime's levels carry the same numbers.
enum class LogLevel : int32_t { Off = 0, Fatal = 1, Error = 2, Warn = 3, Info = 4, Debug = 5, Trace = 6 };

// "FATAL" to "TRACE" for 1 to 6, empty for every other value.
const char* GetLogLevelName(LogLevel logLevel);

}  // namespace Logging
}  // namespace Utils
}  // namespace Zyl
