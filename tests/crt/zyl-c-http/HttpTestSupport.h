// Helpers of the HTTP tests: a running runtime (one event-loop thread, the
// default resolver, client and server bootstraps) and a logger that keeps
// the lines it is given.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "zyl/common/logging.h"
#include "zyl/io/channel_bootstrap.h"
#include "zyl/io/socket.h"

namespace http_test {

class CapturingLogger;

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The group's only loop, on which every channel of the test runs.
  zyl_event_loop* Loop();
  // A port nobody listens on at the moment of the call.
  static uint16_t FreePort();

  zyl_event_loop_group* group_ = nullptr;
  zyl_host_resolver* resolver_ = nullptr;
  zyl_client_bootstrap* client_bootstrap_ = nullptr;
  zyl_server_bootstrap* server_bootstrap_ = nullptr;
  io_test::Latch client_bootstrap_gone_{1};
  zyl_socket_options socket_options_ = {};
  // Set by a test that reads log lines; removed once the loop has stopped.
  std::unique_ptr<CapturingLogger> logger_;
};

// Installed for its lifetime; keeps every line at or above trace level.
class CapturingLogger {
 public:
  CapturingLogger();
  ~CapturingLogger();
  bool Has(const std::string& fragment);
  // A line holding the fragment was written on the subject of that name.
  bool HasOn(const std::string& subjectName, const std::string& fragment);
  // The position of the first line holding the fragment, -1 when none does.
  int IndexOf(const std::string& fragment);

 private:
  static int Log(zyl_logger* logger, zyl_log_level level, zyl_log_subject_t subject, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  zyl_logger logger_;
  zyl_logger* previous_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::string> subjects_;  // the subject name of each line
};

}  // namespace http_test
