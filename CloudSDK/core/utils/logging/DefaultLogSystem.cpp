#include "core/utils/logging/DefaultLogSystem.h"

#include <fstream>

namespace Zyl {
namespace Utils {
namespace Logging {

namespace {

const size_t BUFFERED_MSG_COUNT = 100;

std::shared_ptr<std::ostream> MakeDefaultLogFile(const std::string& filenamePrefix, const DateTime& now) {
  const std::string name = filenamePrefix + now.ToGmtString("%Y-%m-%d-%H") + ".log";
  return std::make_shared<std::ofstream>(name.c_str(), std::ofstream::out | std::ofstream::app);
}

void LogThread(DefaultLogSystem::LogSynchronizationData* syncData, std::shared_ptr<std::ostream> logFile,
               const std::string filenamePrefix, bool rollLog, DefaultLogSystem::Clock clock) {
  int lastRolledHour = rollLog ? clock().GetHour(false) : 0;
  std::vector<std::string> messages;
  for (;;) {
    {
      std::unique_lock<std::mutex> locker(syncData->m_logQueueMutex);
      if (syncData->m_stopLogging && syncData->m_queuedLogMessages.empty()) break;
      syncData->m_queueSignal.wait(locker, [syncData] {
        return syncData->m_stopLogging.load() || !syncData->m_queuedLogMessages.empty();
      });
      if (syncData->m_queuedLogMessages.empty()) break;  // stopped with nothing left
      messages.swap(syncData->m_queuedLogMessages);
      syncData->m_queuedLogMessages.clear();
      syncData->m_queuedLogMessages.reserve(BUFFERED_MSG_COUNT);
    }
    if (!messages.empty()) {
      if (rollLog) {
        const DateTime now = clock();
        const int hour = now.GetHour(false);
        if (hour != lastRolledHour) {
          logFile = MakeDefaultLogFile(filenamePrefix, now);
          lastRolledHour = hour;
        }
      }
      for (const std::string& line : messages) (*logFile) << line;
      logFile->flush();
      // A stream that could not be opened drops the lines silently.
      messages.clear();
    }
  }
}

}  // namespace

DefaultLogSystem::DefaultLogSystem(LogLevel logLevel, const std::string& filenamePrefix, Clock clock)
    : FormattedLogSystem(logLevel) {
  m_syncData.m_queuedLogMessages.reserve(BUFFERED_MSG_COUNT);
  std::shared_ptr<std::ostream> file = MakeDefaultLogFile(filenamePrefix, clock());
  m_loggingThread = std::thread(LogThread, &m_syncData, file, filenamePrefix, true, std::move(clock));
}

DefaultLogSystem::DefaultLogSystem(LogLevel logLevel, const std::shared_ptr<std::ostream>& logFile)
    : FormattedLogSystem(logLevel) {
  m_syncData.m_queuedLogMessages.reserve(BUFFERED_MSG_COUNT);
  m_loggingThread = std::thread(LogThread, &m_syncData, logFile, std::string(), false, Clock(&DateTime::Now));
}

DefaultLogSystem::~DefaultLogSystem() {
  {
    std::lock_guard<std::mutex> locker(m_syncData.m_logQueueMutex);
    m_syncData.m_stopLogging = true;
  }
  m_syncData.m_queueSignal.notify_one();
  if (m_loggingThread.joinable()) m_loggingThread.join();
}

void DefaultLogSystem::Flush() { m_syncData.m_queueSignal.notify_one(); }

void DefaultLogSystem::ProcessFormattedStatement(std::string&& statement) {
  std::unique_lock<std::mutex> locker(m_syncData.m_logQueueMutex);
  m_syncData.m_queuedLogMessages.push_back(std::move(statement));
  if (m_syncData.m_queuedLogMessages.size() >= BUFFERED_MSG_COUNT) {
    locker.unlock();
    m_syncData.m_queueSignal.notify_one();
  }
}

}  // namespace Logging
}  // namespace Utils
}  // namespace Zyl
