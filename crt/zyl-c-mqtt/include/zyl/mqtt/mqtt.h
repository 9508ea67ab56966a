// Start-up of the messaging-protocol library (error block slot 5, three log
// subjects) and its topic validators.
#pragma once

#include "zyl/common/byte_buf.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"

// Selects the block of numbers from which both the error codes and the log subjects below are
// drawn, so changing it renumbers them all.
#define ZYL_C_MQTT_PACKAGE_ID 5

// The values count up from the start of the package's block. A code inserted in the middle shifts
// those after it, so new ones go just before the end marker, with a matching row in s_errors.
enum zyl_mqtt_error {
  ZYL_ERROR_MQTT_INVALID_RESERVED_BITS = ZYL_ERROR_ENUM_BEGIN_RANGE(ZYL_C_MQTT_PACKAGE_ID),
  ZYL_ERROR_MQTT_BUFFER_TOO_BIG,
  ZYL_ERROR_MQTT_INVALID_REMAINING_LENGTH,
  ZYL_ERROR_MQTT_UNSUPPORTED_PROTOCOL_NAME,
  ZYL_ERROR_MQTT_UNSUPPORTED_PROTOCOL_LEVEL,
  ZYL_ERROR_MQTT_INVALID_CREDENTIALS,
  ZYL_ERROR_MQTT_INVALID_QOS,
  ZYL_ERROR_MQTT_INVALID_PACKET_TYPE,
  ZYL_ERROR_MQTT_INVALID_TOPIC,
  ZYL_ERROR_MQTT_TIMEOUT,
  ZYL_ERROR_MQTT_PROTOCOL_ERROR,
  ZYL_ERROR_MQTT_NOT_CONNECTED,
  ZYL_ERROR_MQTT_ALREADY_CONNECTED,
  ZYL_ERROR_MQTT_BUILT_WITHOUT_WEBSOCKETS,
  ZYL_ERROR_MQTT_UNEXPECTED_HANGUP,
  ZYL_ERROR_MQTT_CONNECTION_SHUTDOWN,
  ZYL_ERROR_MQTT_CONNECTION_DESTROYED,
  ZYL_ERROR_MQTT_CONNECTION_DISCONNECTING,
  ZYL_ERROR_MQTT_CANCELLED_FOR_CLEAN_SESSION,
  ZYL_ERROR_MQTT_QUEUE_FULL,
  ZYL_ERROR_END_MQTT_RANGE = ZYL_ERROR_ENUM_END_RANGE(ZYL_C_MQTT_PACKAGE_ID)
};

// Each subject needs a row in s_subjects in mqtt.cpp, which gives it its name in the log.
enum zyl_mqtt_log_subject {
  ZYL_LS_MQTT_GENERAL = ZYL_LOG_SUBJECT_BEGIN_RANGE(ZYL_C_MQTT_PACKAGE_ID),
  ZYL_LS_MQTT_CLIENT,
  ZYL_LS_MQTT_TOPIC_TREE,
};

// Guarded by a plain flag: the first clean-up tears the library down.
void zyl_mqtt_library_init(struct zyl_allocator* allocator);
void zyl_mqtt_library_clean_up(void);
// Logs a fatal message and then asserts if the library has not been started.
void zyl_mqtt_fatal_assert_library_initialized(void);

// For names that are published to, so wildcards are refused. A null or empty cursor is invalid.
bool zyl_mqtt_is_valid_topic(const struct zyl_byte_cursor* topic);
// For subscriptions, where "+" and "#" are allowed but must each fill a whole level.
bool zyl_mqtt_is_valid_topic_filter(const struct zyl_byte_cursor* topic_filter);
