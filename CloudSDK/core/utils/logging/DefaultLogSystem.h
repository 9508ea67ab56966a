#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/utils/DateTime.h"
#include "core/utils/logging/FormattedLogSystem.h"

namespace Zyl {
namespace Utils {
namespace Logging {

// Queues formatted lines; a log thread appends them to an hourly file (prefix,
// "%Y-%m-%d-%H" in UTC, ".log") or to a given stream. The writer is woken once
// per 100 queued lines or by Flush; destruction writes what is queued first.
class DefaultLogSystem : public FormattedLogSystem {
 public:
  // The clock names the file and decides the hour roll; tests pass their own.
  using Clock = std::function<DateTime()>;

  DefaultLogSystem(LogLevel logLevel, const std::string& filenamePrefix, Clock clock = &DateTime::Now);
  DefaultLogSystem(LogLevel logLevel, const std::shared_ptr<std::ostream>& logFile);
  ~DefaultLogSystem() override;
  DefaultLogSystem(const DefaultLogSystem&) = delete;
  DefaultLogSystem& operator=(const DefaultLogSystem&) = delete;

  void Flush() override;

  struct LogSynchronizationData {
    std::mutex m_logQueueMutex;
    std::condition_variable m_queueSignal;
    std::vector<std::string> m_queuedLogMessages;
    std::atomic<bool> m_stopLogging{false};
  };

 protected:
  void ProcessFormattedStatement(std::string&& statement) override;

 private:
  LogSynchronizationData m_syncData;
  std::thread m_loggingThread;
};

}  // namespace Logging
}  // namespace Utils
}  // namespace Zyl
