// A log system that keeps its lines, installed for the scope of a test.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/utils/logging/FormattedLogSystem.h"
#include "core/utils/logging/ZylLogging.h"

namespace sdk_test {

class CapturingLogSystem : public Zyl::Utils::Logging::FormattedLogSystem {
 public:
  using FormattedLogSystem::FormattedLogSystem;
  // Lines are kept in memory as they arrive, so there is nothing to write out.
  void Flush() override {}
  // Returns a copy made under the lock, so a caller can walk the lines while other threads go on
  // logging.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  // Lines containing text.
  size_t Count(const std::string& text) {
    size_t n = 0;
    for (const std::string& l : Lines()) n += l.find(text) != std::string::npos;
    return n;
  }
  // Lines under the tag whose message ends with text.
  size_t CountTagged(const std::string& tag, const std::string& text) {
    size_t n = 0;
    for (const std::string& l : Lines()) {
      // The space before the tag and the " [" after it keep a tag from matching as the tail of a
      // longer one.
      const size_t at = l.find(" " + tag + " [");
      const std::string line = l.size() > 0 && l.back() == '\n' ? l.substr(0, l.size() - 1) : l;
      // The size test comes first because the subtraction below would wrap around for a line
      // shorter than text.
      n += at != std::string::npos && line.size() >= text.size() &&
           line.compare(line.size() - text.size(), text.size(), text) == 0;
    }
    return n;
  }

 protected:
  void ProcessFormattedStatement(std::string&& statement) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(std::move(statement));
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// Installs the log for the whole process, so captures must not overlap. The log member is still
// readable until the scope ends.
struct ScopedCapture {
  explicit ScopedCapture(Zyl::Utils::Logging::LogLevel level = Zyl::Utils::Logging::LogLevel::Trace)
      : log(std::make_shared<CapturingLogSystem>(level)) {
    Zyl::Utils::Logging::InitializeZYLLogging(log);
  }
  ~ScopedCapture() { Zyl::Utils::Logging::ShutdownZYLLogging(); }
  std::shared_ptr<CapturingLogSystem> log;
};

}  // namespace sdk_test
