#include "core/utils/logging/FormattedLogSystem.h"

#include <cstdarg>
#include <cstdio>
#include <thread>

#include "core/utils/Array.h"
#include "core/utils/DateTime.h"

namespace Zyl {
namespace Utils {
namespace Logging {

namespace {

std::string CreateLogPrefixLine(LogLevel logLevel, const char* tag) {
  std::ostringstream ss;
  switch (logLevel) {
    case LogLevel::Fatal: ss << "[FATAL] "; break;
    case LogLevel::Error: ss << "[ERROR] "; break;
    case LogLevel::Warn: ss << "[WARN] "; break;
    case LogLevel::Info: ss << "[INFO] "; break;
    case LogLevel::Debug: ss << "[DEBUG] "; break;
    case LogLevel::Trace: ss << "[TRACE] "; break;
    default: ss << "[UNKOWN] "; break;
  }
  ss << DateTime::CalculateGmtTimeWithMsPrecision() << " " << tag << " [" << std::this_thread::get_id() << "] ";
  return ss.str();
}

}  // namespace

void FormattedLogSystem::Log(LogLevel logLevel, const char* tag, const char* formatStr, ...) {
  std::string line = CreateLogPrefixLine(logLevel, tag);
  va_list args;
  va_start(args, formatStr);
  va_list sizing;
  va_copy(sizing, args);
  const int needed = std::vsnprintf(nullptr, 0, formatStr, sizing);
  va_end(sizing);
  if (needed > 0) {
    Array<char> buffer(static_cast<uint32_t>(needed) + 1);
    if (buffer.GetData() != nullptr) {
      std::vsnprintf(buffer.GetData(), buffer.GetSize(), formatStr, args);
      line.append(buffer.GetData(), static_cast<size_t>(needed));
    }
  }
  va_end(args);
  line += '\n';
  ProcessFormattedStatement(std::move(line));
}

void FormattedLogSystem::LogStream(LogLevel logLevel, const char* tag, const std::ostringstream& messageStream) {
  std::string line = CreateLogPrefixLine(logLevel, tag);
  line += messageStream.str();
  line += '\n';
  ProcessFormattedStatement(std::move(line));
}

}  // namespace Logging
}  // namespace Utils
}  // namespace Zyl
