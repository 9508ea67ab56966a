// An event-stream message as the signers see it: typed headers ordered by
// name and a payload of bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/Array.h"

namespace Zyl {
namespace Utils {
namespace Event {

class EventHeaderValue {
 public:
  // The wire type codes; the signers write byte buffers and timestamps.
  enum class EventHeaderType : int8_t {
    BOOL_TRUE = 0,
    BOOL_FALSE = 1,
    BYTE = 2,
    INT16 = 3,
    INT32 = 4,
    INT64 = 5,
    BYTE_BUF = 6,
    STRING = 7,
    TIMESTAMP = 8,
    UUID = 9,
  };

  // Type 6.
  explicit EventHeaderValue(const ByteBuffer& bytes) : m_type(EventHeaderType::BYTE_BUF), m_bytes(bytes) {}
  // Type 8: milliseconds since the epoch.
  static EventHeaderValue Timestamp(int64_t millisSinceEpoch) {
    EventHeaderValue value{EventHeaderType::TIMESTAMP};
    value.m_int = millisSinceEpoch;
    return value;
  }

  EventHeaderType GetType() const { return m_type; }
  const ByteBuffer& GetEventHeaderValueAsBytebuf() const { return m_bytes; }
  int64_t GetEventHeaderValueAsTimestamp() const { return m_int; }

 private:
  explicit EventHeaderValue(EventHeaderType type) : m_type(type) {}

  EventHeaderType m_type;
  ByteBuffer m_bytes;
  int64_t m_int = 0;
};

class Message {
 public:
  using EventHeaderValueCollection = std::map<std::string, EventHeaderValue>;

  const EventHeaderValueCollection& GetEventHeaders() const { return m_eventHeaders; }
  // A header already present under the name keeps its value.
  void InsertEventHeader(const std::string& name, const EventHeaderValue& value) {
    m_eventHeaders.emplace(name, value);
  }

  const std::vector<unsigned char>& GetEventPayload() const { return m_eventPayload; }
  void WriteEventPayload(const unsigned char* data, size_t length) {
    m_eventPayload.insert(m_eventPayload.end(), data, data + length);
  }
  void WriteEventPayload(const std::string& text) {
    WriteEventPayload(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }

 private:
  EventHeaderValueCollection m_eventHeaders;
  std::vector<unsigned char> m_eventPayload;
};

}  // namespace Event
}  // namespace Utils
}  // namespace Zyl
