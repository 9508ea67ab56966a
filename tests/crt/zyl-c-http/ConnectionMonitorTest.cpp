// The throughput monitor fed synthetic statistics lists, one call per
// one-second sample.
#include <gtest/gtest.h>

#include "HttpTestSupport.h"
#include "zyl/common/array_list.h"
#include "zyl/common/ref_count.h"
#include "zyl/http/connection_monitor.h"
#include "zyl/http/http.h"
#include "zyl/http/statistics.h"
#include "zyl/io/message_pool.h"

namespace {

class ConnectionMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zyl_http_library_init(zyl_default_allocator());
    // Sample passes two records, one for the socket and one for the HTTP channel; the observer
    // checks that and counts the call in observed_.
    options_.statistics_observer_fn = [](zyl_channel*, const zyl_array_list* list, void* ud) {
      EXPECT_EQ(2u, zyl_array_list_length(list));
      ++*static_cast<int*>(ud);
    };
    options_.statistics_observer_user_data = &observed_;
    monitor_ = zyl_crt_statistics_handler_new_http_connection_monitor(zyl_default_allocator(), &options_);
    ASSERT_NE(nullptr, monitor_);
  }
  void TearDown() override {
    // The monitor goes before the library that it came from is cleaned up.
    zyl_crt_statistics_handler_destroy(monitor_);
    zyl_http_library_clean_up();
  }

  // One sample: written and read bytes, the pending times and the stream ids.
  uint64_t Sample(uint64_t written, uint64_t out_ms, uint32_t out_id, uint64_t read = 0, uint64_t in_ms = 0,
                  uint32_t in_id = 0) {
    zyl_crt_statistics_socket socket = {ZYL_CRT_STAT_CAT_SOCKET, read, written};
    zyl_crt_statistics_http1_channel http = {ZYL_CRT_STAT_CAT_HTTP1_CHANNEL, out_ms, in_ms, out_id, in_id};
    void* storage[2];
    zyl_array_list list;
    // The list lives on the stack storage and holds pointers, so the push_back calls below take
    // the address of a pointer variable, not of the record itself.
    zyl_array_list_init_static(&list, storage, 2, sizeof(void*));
    void* socket_record = &socket;
    void* http_record = &http;
    zyl_array_list_push_back(&list, &socket_record);
    zyl_array_list_push_back(&list, &http_record);
    zyl_crt_statistics_sample_interval interval = {0, 1000};
    zyl_crt_statistics_handler_process_statistics(monitor_, &interval, &list, nullptr);
    return zyl_http_connection_monitor_get_state(monitor_)->consecutive_failure_time_ms;
  }

  // A minimum of 1000 bytes per second, tolerated below that for 2 seconds; SetUp fills in the two
  // observer fields.
  zyl_http_connection_monitoring_options options_ = {1000, 2, nullptr, nullptr};
  zyl_crt_statistics_handler* monitor_ = nullptr;
  int observed_ = 0;
};

// 500 bytes over 1000 ms pending is 500 bytes per second, half the minimum, so the samples after
// the first add their 1000 ms. The limit has to be exceeded: 2000 ms equals the 2 seconds and logs
// nothing, 3000 ms does.
TEST_F(ConnectionMonitorTest, SlowStreamAccumulatesFailureTimeUntilTheThreshold) {
  http_test::CapturingLogger logger;
  EXPECT_EQ(1000u, zyl_crt_statistics_handler_get_report_interval_ms(monitor_));
  EXPECT_EQ(0u, Sample(500, 1000, 1));  // only records the stream id
  EXPECT_EQ(500u, zyl_http_connection_monitor_get_state(monitor_)->last_measured_throughput);
  EXPECT_EQ(1000u, Sample(500, 1000, 1));
  EXPECT_EQ(2000u, Sample(500, 1000, 1));
  EXPECT_FALSE(logger.Has("threshold exceeded"));
  EXPECT_EQ(3000u, Sample(500, 1000, 1));
  EXPECT_TRUE(logger.Has("Channel low throughput threshold exceeded (< 1000 bytes per second for more than 2 seconds)"));
  EXPECT_EQ(4, observed_);
}

// Failure time belongs to one stream. A changed stream id or a rate that reaches the minimum puts
// it back to 0, and counting starts again with the next slow sample.
TEST_F(ConnectionMonitorTest, ResetsOnANewStreamOrEnoughThroughput) {
  EXPECT_EQ(0u, Sample(500, 1000, 1));
  EXPECT_EQ(1000u, Sample(500, 1000, 1));
  EXPECT_EQ(0u, Sample(500, 1000, 3));  // another stream
  EXPECT_EQ(1000u, Sample(500, 1000, 3));
  EXPECT_EQ(0u, Sample(1000, 1000, 3));  // at the minimum
  // Reading and writing add up; the larger pending time is the increment.
  EXPECT_EQ(1000u, Sample(300, 500, 3, 300, 1000, 0));  // 600 + 300 = 900
  EXPECT_EQ(900u, zyl_http_connection_monitor_get_state(monitor_)->last_measured_throughput);
  EXPECT_EQ(0u, Sample(0, 0, 0, 400, 800, 5));  // the outgoing stream is gone, incoming 5 is new
  // The increment is the pending time, 800 ms, not the 1000 ms length of the sample. The rate is
  // 400 bytes in 0.8 seconds, 500 per second.
  EXPECT_EQ(800u, Sample(0, 0, 0, 400, 800, 5));
  EXPECT_EQ(500u, zyl_http_connection_monitor_get_state(monitor_)->last_measured_throughput);
  // Rates that do not fit saturate instead of wrapping.
  EXPECT_EQ(0u, Sample(UINT64_MAX, 1, 7, UINT64_MAX, 1, 5));
  EXPECT_EQ(UINT64_MAX, zyl_http_connection_monitor_get_state(monitor_)->last_measured_throughput);
}

TEST_F(ConnectionMonitorTest, InvalidOptionsIgnoreSamples) {
  // The monitor is made anew with the changed options; the old one is destroyed first, and
  // TearDown then destroys the replacement.
  zyl_crt_statistics_handler_destroy(monitor_);
  options_.allowable_throughput_failure_interval_seconds = 0;
  EXPECT_FALSE(zyl_http_connection_monitoring_options_is_valid(&options_));
  EXPECT_FALSE(zyl_http_connection_monitoring_options_is_valid(nullptr));
  monitor_ = zyl_crt_statistics_handler_new_http_connection_monitor(zyl_default_allocator(), &options_);
  // Creation succeeds even with options that fail the validity check. The handler then ignores its
  // samples: the observer is not called and no stream id is recorded.
  ASSERT_NE(nullptr, monitor_);
  Sample(1, 1000, 1);
  Sample(1, 1000, 1);
  EXPECT_EQ(0, observed_);
  EXPECT_EQ(0u, zyl_http_connection_monitor_get_state(monitor_)->last_outgoing_stream_id);
}

}  // namespace
