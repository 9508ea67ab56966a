// An event-loop group wrapper holding one reference on the runtime group.
#pragma once

#include <cstdint>

#include "zyl/crt/Types.h"
#include "zyl/io/event_loop.h"

namespace Zyl {
namespace Crt {
namespace Io {

class EventLoopGroup final {
 public:
  // A thread count of 0 is the runtime's default; a null allocator is g_allocator.
  EventLoopGroup(uint16_t threadCount = 0, Allocator* allocator = nullptr) noexcept;
  EventLoopGroup(uint16_t cpuGroup, uint16_t threadCount, Allocator* allocator = nullptr) noexcept;
  ~EventLoopGroup();
  EventLoopGroup(const EventLoopGroup&) = delete;
  EventLoopGroup& operator=(const EventLoopGroup&) = delete;
  // The moved-from group reads invalid with ZYL_ERROR_UNKNOWN.
  EventLoopGroup(EventLoopGroup&& other) noexcept;
  EventLoopGroup& operator=(EventLoopGroup&& other) noexcept;

  explicit operator bool() const noexcept { return m_lastError == 0; }
  int LastError() const noexcept { return m_lastError; }
  zyl_event_loop_group* GetUnderlyingHandle() noexcept;

 private:
  zyl_event_loop_group* m_eventLoopGroup;
  int m_lastError;
};

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl
