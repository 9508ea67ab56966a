#include "HttpTestSupport.h"

#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include "SocketTestSupport.h"
#include "zyl/common/thread.h"
#include "zyl/http/http.h"

namespace http_test {

void RuntimeTest::SetUp() {
  zyl_http_library_init(zyl_default_allocator());
  group_ = zyl_event_loop_group_new_default(zyl_default_allocator(), 1, nullptr);
  ASSERT_NE(nullptr, group_);
  zyl_host_resolver_default_options resolver_options = {};
  resolver_options.max_entries = 8;
  resolver_options.el_group = group_;
  resolver_ = zyl_host_resolver_new_default(zyl_default_allocator(), &resolver_options);
  ASSERT_NE(nullptr, resolver_);
  zyl_client_bootstrap_options options = {};
  options.event_loop_group = group_;
  options.host_resolver = resolver_;
  options.on_shutdown_complete = [](void* ud) { static_cast<io_test::Latch*>(ud)->CountDown(); };
  options.user_data = &client_bootstrap_gone_;
  client_bootstrap_ = zyl_client_bootstrap_new(zyl_default_allocator(), &options);
  ASSERT_NE(nullptr, client_bootstrap_);
  server_bootstrap_ = zyl_server_bootstrap_new(zyl_default_allocator(), group_);
  ASSERT_NE(nullptr, server_bootstrap_);
  socket_options_ = io_test::StreamOptions(ZYL_SOCKET_IPV4);
}

void RuntimeTest::TearDown() {
  if (client_bootstrap_ != nullptr) {
    zyl_client_bootstrap_release(client_bootstrap_);
    EXPECT_TRUE(client_bootstrap_gone_.Wait());
  }
  zyl_server_bootstrap_release(server_bootstrap_);
  zyl_host_resolver_release(resolver_);
  zyl_event_loop_group_release(group_);
  // Work a test left on the loop keeps the group's thread alive, and the join
  // of the clean-up would wait for it for good: bound the join, so that the
  // program ends with the assertion that left the work as its last words. A
  // thread left running uses the library's state, so no later test can run.
  zyl_thread_set_managed_join_timeout_ns(30ULL * 1000 * 1000 * 1000);
  if (zyl_thread_join_all_managed() != ZYL_OP_SUCCESS) {
    ADD_FAILURE() << zyl_thread_get_managed_thread_count() << " event-loop threads still run 30 s after the release";
    fflush(stdout);
    _exit(1);
  }
  zyl_http_library_clean_up();
  zyl_thread_set_managed_join_timeout_ns(0);
  logger_.reset();
}

zyl_event_loop* RuntimeTest::Loop() { return zyl_event_loop_group_get_loop_at(group_, 0); }

uint16_t RuntimeTest::FreePort() { return io_test::FreePort(); }

CapturingLogger::CapturingLogger() : previous_(zyl_logger_get()) {
  static const zyl_logger_vtable kVtable = {
      Log, [](zyl_logger*, zyl_log_subject_t) { return ZYL_LL_TRACE; }, [](zyl_logger*) {},
      [](zyl_logger*, zyl_log_level) { return 0; }};
  logger_.vtable = &kVtable;
  logger_.allocator = zyl_default_allocator();
  logger_.p_impl = this;
  zyl_logger_set(&logger_);
}

CapturingLogger::~CapturingLogger() { zyl_logger_set(previous_); }

bool CapturingLogger::Has(const std::string& fragment) { return IndexOf(fragment) >= 0; }

bool CapturingLogger::HasOn(const std::string& subjectName, const std::string& fragment) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (subjects_[i] == subjectName && lines_[i].find(fragment) != std::string::npos) return true;
  }
  return false;
}

int CapturingLogger::IndexOf(const std::string& fragment) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].find(fragment) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

int CapturingLogger::Log(zyl_logger* logger, zyl_log_level, zyl_log_subject_t subject, const char* format, ...) {
  auto* self = static_cast<CapturingLogger*>(logger->p_impl);
  char line[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->lines_.push_back(line);
  const char* name = zyl_log_subject_name(subject);
  self->subjects_.push_back(name != nullptr ? name : "");
  return 0;
}

}  // namespace http_test
