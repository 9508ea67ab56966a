// Messaging-protocol library start-up and topic validation.
#include "zyl/mqtt/mqtt.h"

#include <string.h>

#include "zyl/common/thread.h"
#include "zyl/http/http.h"
#include "zyl/io/io.h"

namespace {

#define MQTT_ERROR(C, ES) ZYL_DEFINE_ERROR_INFO(C, ES, "libzyl-msglib")

// One row for each code in zyl_mqtt_error, in the same order and without the end marker. Keep the
// two in step when adding a code.
const zyl_error_info s_errors[] = {
    MQTT_ERROR(ZYL_ERROR_MQTT_INVALID_RESERVED_BITS, "Bits marked as reserved in the MQTT spec were incorrectly set."),
    MQTT_ERROR(ZYL_ERROR_MQTT_BUFFER_TOO_BIG, "[MQTT-1.5.3] Encoded UTF-8 buffers may be no bigger than 65535 bytes."),
    MQTT_ERROR(ZYL_ERROR_MQTT_INVALID_REMAINING_LENGTH, "[MQTT-2.2.3] Encoded remaining length field is malformed."),
    MQTT_ERROR(ZYL_ERROR_MQTT_UNSUPPORTED_PROTOCOL_NAME, "[MQTT-3.1.2-1] Protocol name specified is unsupported."),
    MQTT_ERROR(ZYL_ERROR_MQTT_UNSUPPORTED_PROTOCOL_LEVEL, "[MQTT-3.1.2-2] Protocol level specified is unsupported."),
    MQTT_ERROR(ZYL_ERROR_MQTT_INVALID_CREDENTIALS,
               "[MQTT-3.1.2-21] Connect packet may not include password when no username is present."),
    MQTT_ERROR(ZYL_ERROR_MQTT_INVALID_QOS, "Both bits in a QoS field must not be set."),
    MQTT_ERROR(ZYL_ERROR_MQTT_INVALID_PACKET_TYPE, "Packet type in packet fixed header is invalid."),
    MQTT_ERROR(ZYL_ERROR_MQTT_INVALID_TOPIC, "Topic or filter is invalid."),
    MQTT_ERROR(ZYL_ERROR_MQTT_TIMEOUT, "Time limit between request and response has been exceeded."),
    MQTT_ERROR(ZYL_ERROR_MQTT_PROTOCOL_ERROR, "Protocol error occurred."),
    MQTT_ERROR(ZYL_ERROR_MQTT_NOT_CONNECTED, "The requested operation is invalid as the connection is not open."),
    MQTT_ERROR(ZYL_ERROR_MQTT_ALREADY_CONNECTED,
               "The requested operation is invalid as the connection is already open."),
    MQTT_ERROR(ZYL_ERROR_MQTT_BUILT_WITHOUT_WEBSOCKETS, "Library built without MQTT_WITH_WEBSOCKETS option."),
    MQTT_ERROR(ZYL_ERROR_MQTT_UNEXPECTED_HANGUP, "The connection was closed unexpectedly."),
    MQTT_ERROR(ZYL_ERROR_MQTT_CONNECTION_SHUTDOWN, "MQTT operation interrupted by connection shutdown."),
    MQTT_ERROR(ZYL_ERROR_MQTT_CONNECTION_DESTROYED,
               "Connection has started destroying process, all uncompleted requests will fail."),
    MQTT_ERROR(ZYL_ERROR_MQTT_CONNECTION_DISCONNECTING,
               "Connection is disconnecting, it's not safe to do this operation until the connection finishes "
               "shutdown."),
    MQTT_ERROR(ZYL_ERROR_MQTT_CANCELLED_FOR_CLEAN_SESSION,
               "Old requests from the previous session are cancelled, and offline request will not be accept."),
    MQTT_ERROR(ZYL_ERROR_MQTT_QUEUE_FULL, "MQTT request queue is full."),
};

// Registered and unregistered by address, so the list and its rows have static storage and outlive
// the registration.
const zyl_error_info_list s_error_list = {s_errors, static_cast<uint16_t>(ZYL_ARRAY_SIZE(s_errors))};

const zyl_log_subject_info s_subjects[] = {
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_MQTT_GENERAL, "mqtt", "Misc MQTT logging"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_MQTT_CLIENT, "mqtt-client", "MQTT client and connections"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_MQTT_TOPIC_TREE, "mqtt-topic-tree", "MQTT subscription tree"),
};

const zyl_log_subject_info_list s_subject_list = {s_subjects, ZYL_ARRAY_SIZE(s_subjects)};

bool s_mqtt_library_initialized = false;

// Rules shared by topics and filters. MQTT puts a two-byte length before a string, which gives the
// limit of 65535 bytes, and its strings may not contain a null character. The pointer and length
// tests come first so that memchr gets a valid range.
bool IsValidTopicCommon(const zyl_byte_cursor* topic) {
  return topic != nullptr && topic->ptr != nullptr && topic->len >= 1 && topic->len <= 65535 &&
         memchr(topic->ptr, 0, topic->len) == nullptr;
}

// Calls fn on every level split on "/", empty ones included; stops at false.
template <typename Fn>
bool AllLevels(const zyl_byte_cursor& topic, Fn fn) {
  size_t start = 0;
  // Goes one step past the last byte so that the end closes the final level. "a//b" gives "a", ""
  // and "b", and "a/" gives "a" and "".
  for (size_t i = 0; i <= topic.len; ++i) {
    if (i == topic.len || topic.ptr[i] == '/') {
      if (!fn(zyl_byte_cursor{i - start, topic.ptr + start})) {
        return false;
      }
      start = i + 1;
    }
  }
  return true;
}

// Finds a wildcard anywhere in the level, so it is true for "+" alone as well as for "a+". Callers
// decide whether that is allowed.
bool HasWildcard(const zyl_byte_cursor& level) {
  return memchr(level.ptr, '+', level.len) != nullptr || memchr(level.ptr, '#', level.len) != nullptr;
}

}  // namespace

void zyl_mqtt_library_init(struct zyl_allocator* allocator) {
  if (s_mqtt_library_initialized) {
    return;
  }
  // The flag is not atomic, so start-up and clean-up must not run at the same time on different
  // threads.
  s_mqtt_library_initialized = true;
  // The io and http libraries come up before this library registers its own tables; the clean-up
  // takes things down in the opposite order.
  zyl_io_library_init(allocator);
  zyl_http_library_init(allocator);
  zyl_register_error_info(&s_error_list);
  zyl_register_log_subject_info_list(&s_subject_list);
}

void zyl_mqtt_library_clean_up(void) {
  if (!s_mqtt_library_initialized) {
    return;
  }
  s_mqtt_library_initialized = false;
  // Managed threads are joined first, because they might still log or look up errors through the
  // tables removed next or use the libraries shut down after them.
  zyl_thread_join_all_managed();
  zyl_unregister_error_info(&s_error_list);
  zyl_unregister_log_subject_info_list(&s_subject_list);
  zyl_http_library_clean_up();
  zyl_io_library_clean_up();
}

void zyl_mqtt_fatal_assert_library_initialized(void) {
  if (!s_mqtt_library_initialized) {
    // Logged before the assertion, so the reason is on record if the assertion ends the process.
    ZYL_LOGF_FATAL(ZYL_LS_MQTT_GENERAL,
                   "zyl_mqtt_library_init() must be called before using any functionality in zyl-msglib.");
    ZYL_FATAL_ASSERT(s_mqtt_library_initialized);
  }
}

bool zyl_mqtt_is_valid_topic(const struct zyl_byte_cursor* topic) {
  if (!IsValidTopicCommon(topic)) {
    return false;
  }
  // "a/b" and "/a" pass, the latter with an empty first level. "a/+" and "a#/b" fail, since a
  // published name must stand for a single topic.
  return AllLevels(*topic, [](const zyl_byte_cursor& level) { return level.len == 0 || !HasWildcard(level); });
}

bool zyl_mqtt_is_valid_topic_filter(const struct zyl_byte_cursor* topic_filter) {
  if (!IsValidTopicCommon(topic_filter)) {
    return false;
  }
  // Lives outside the lambda and is captured by reference, so it carries over from one level to
  // the next.
  bool seen_hash = false;
  return AllLevels(*topic_filter, [&seen_hash](const zyl_byte_cursor& level) {
    // Tested before the empty-level case, so "#/" fails as well: its second level is empty but
    // still follows the "#".
    if (seen_hash) {
      return false;  // "#" must be the last level
    }
    if (level.len == 0) {
      return true;
    }
    // In a longer level a wildcard is not alone, so "a+/b" and "a/b#" are refused, while "a/+/b"
    // passes because its "+" is a level of length 1.
    if (level.len > 1 && HasWildcard(level)) {
      return false;
    }
    if (level.len == 1 && level.ptr[0] == '#') {
      // Accepts the "#" for now; the filter fails only if another level follows. "a/#" passes and
      // "a/#/b" fails at "b".
      seen_hash = true;
    }
    return true;
  });
}
