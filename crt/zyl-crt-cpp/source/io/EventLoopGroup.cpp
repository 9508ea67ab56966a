// The event-loop group wrapper.
#include "zyl/crt/io/EventLoopGroup.h"

#include "zyl/common/error.h"
#include "zyl/crt/Api.h"

namespace Zyl {
namespace Crt {
namespace Io {

// Owns one reference to a C event-loop group, created with default settings or pinned to a CPU
// group. A failed creation leaves a null handle and the reason in m_lastError. Moving transfers
// the reference and marks the source as failed.
EventLoopGroup::EventLoopGroup(uint16_t threadCount, Allocator* allocator) noexcept
    : m_eventLoopGroup(nullptr), m_lastError(0) {
  m_eventLoopGroup =
      zyl_event_loop_group_new_default(allocator != nullptr ? allocator : g_allocator, threadCount, nullptr);
  if (m_eventLoopGroup == nullptr) {
    m_lastError = zyl_last_error();
  }
}

EventLoopGroup::EventLoopGroup(uint16_t cpuGroup, uint16_t threadCount, Allocator* allocator) noexcept
    : m_eventLoopGroup(nullptr), m_lastError(0) {
  // The C function takes the thread count before the CPU group, the reverse of this constructor's
  // order.
  m_eventLoopGroup = zyl_event_loop_group_new_default_pinned_to_cpu_group(
      allocator != nullptr ? allocator : g_allocator, threadCount, cpuGroup, nullptr);
  if (m_eventLoopGroup == nullptr) {
    m_lastError = zyl_last_error();
  }
}

EventLoopGroup::~EventLoopGroup() { zyl_event_loop_group_release(m_eventLoopGroup); }

EventLoopGroup::EventLoopGroup(EventLoopGroup&& other) noexcept
    : m_eventLoopGroup(other.m_eventLoopGroup), m_lastError(other.m_lastError) {
  // Clearing the source keeps its destructor from releasing the group a second time.
  other.m_eventLoopGroup = nullptr;
  other.m_lastError = ZYL_ERROR_UNKNOWN;
}

EventLoopGroup& EventLoopGroup::operator=(EventLoopGroup&& other) noexcept {
  // Without this test, assigning a group to itself would release its handle and then set it to
  // null.
  if (this != &other) {
    zyl_event_loop_group_release(m_eventLoopGroup);
    m_eventLoopGroup = other.m_eventLoopGroup;
    m_lastError = other.m_lastError;
    other.m_eventLoopGroup = nullptr;
    other.m_lastError = ZYL_ERROR_UNKNOWN;
  }
  return *this;
}

zyl_event_loop_group* EventLoopGroup::GetUnderlyingHandle() noexcept { return *this ? m_eventLoopGroup : nullptr; }

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl
