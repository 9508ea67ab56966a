// The wrapper channel handler and its trampolines.
#include "zyl/crt/io/ChannelHandler.h"

#include <new>

#include "zyl/common/error.h"
#include "zyl/crt/Api.h"

namespace Zyl {
namespace Crt {
namespace Io {

namespace {

// One scheduled function, made with the handler's allocator.
struct ChannelHandlerTask {
  // Embedded in the record, so the record has to stay allocated until the channel has run or
  // cancelled the task.
  zyl_channel_task task;
  Allocator* allocator;
  std::function<void(TaskStatus)> wrapped;
};

// Finds the record through arg, runs the function with the status it was given, and frees the
// record. This is the one place where a scheduled record is freed, so it relies on being called
// once for each task, cancelled ones included.
void RunChannelHandlerTask(zyl_channel_task*, void* arg, enum zyl_task_status status) {
  auto* record = static_cast<ChannelHandlerTask*>(arg);
  record->wrapped(static_cast<TaskStatus>(status));
  Allocator* allocator = record->allocator;
  record->~ChannelHandlerTask();
  zyl_mem_release(allocator, record);
}

}  // namespace

// One table shared by the handlers. The entries are positional and must keep the order of the
// fields in zyl_channel_handler_vtable. Each trampoline finds its object through handler->impl.
zyl_channel_handler_vtable ChannelHandler::s_vtable = {
    ChannelHandler::s_ProcessReadMessage,
    ChannelHandler::s_ProcessWriteMessage,
    ChannelHandler::s_IncrementReadWindow,
    ChannelHandler::s_ProcessShutdown,
    ChannelHandler::s_InitialWindowSize,
    ChannelHandler::s_MessageOverhead,
    ChannelHandler::s_Destroy,
    ChannelHandler::s_ResetStatistics,
    ChannelHandler::s_GatherStatistics,
};

ChannelHandler::ChannelHandler(Allocator* allocator) : m_allocator(allocator != nullptr ? allocator : g_allocator) {
  m_handler.vtable = &s_vtable;
  m_handler.alloc = m_allocator;
  m_handler.slot = nullptr;
  // The C side reaches the object through this address, so the object must stay where it was
  // built.
  m_handler.impl = this;
}

// Hands the embedded C handler to a channel and makes the object own itself, so it lives on when
// the caller drops its shared_ptr. selfRef must own this very object. The self reference lasts
// until s_Destroy runs.
zyl_channel_handler* ChannelHandler::SeatForCInterop(const std::shared_ptr<ChannelHandler>& selfRef) {
  ZYL_FATAL_ASSERT(this == selfRef.get());
  m_selfReference = selfRef;
  return &m_handler;
}

// Like the other calls that go through GetSlot(), this needs the handler to be seated in a channel
// slot; the constructor leaves the slot null.
zyl_io_message* ChannelHandler::AcquireMessageFromPool(MessageType messageType, size_t sizeHint) {
  return zyl_channel_acquire_message_from_pool(GetSlot()->channel, static_cast<zyl_io_message_type>(messageType),
                                               sizeHint);
}

zyl_io_message* ChannelHandler::AcquireMaxSizeMessageForWrite() {
  return zyl_channel_slot_acquire_max_message_for_write(GetSlot());
}

void ChannelHandler::ShutDownChannel(int errorCode) { zyl_channel_shutdown(GetSlot()->channel, errorCode); }

bool ChannelHandler::ChannelsThreadIsCallersThread() const {
  return zyl_channel_thread_is_callers_thread(GetSlot()->channel);
}

bool ChannelHandler::SendMessage(zyl_io_message* message, ChannelDirection direction) {
  return zyl_channel_slot_send_message(GetSlot(), message, static_cast<zyl_channel_direction>(direction)) ==
         ZYL_OP_SUCCESS;
}

bool ChannelHandler::IncrementUpstreamReadWindow(size_t windowUpdateSize) {
  return zyl_channel_slot_increment_read_window(GetSlot(), windowUpdateSize) == ZYL_OP_SUCCESS;
}

// A subclass calls this when its ProcessShutdown work for one direction is finished, so that the
// channel can carry on with its shut-down.
void ChannelHandler::OnShutdownComplete(ChannelDirection direction, int errorCode,
                                        bool freeScarceResourcesImmediately) {
  zyl_channel_slot_on_handler_shutdown_complete(GetSlot(), static_cast<zyl_channel_direction>(direction), errorCode,
                                                freeScarceResourcesImmediately);
}

size_t ChannelHandler::DownstreamReadWindow() const {
  // A handler with no right-hand neighbour has nothing downstream, so its window is 0 and the C
  // function is not asked.
  if (GetSlot()->adj_right == nullptr) {
    return 0;
  }
  return zyl_channel_slot_downstream_read_window(GetSlot());
}

size_t ChannelHandler::UpstreamMessageOverhead() const { return zyl_channel_slot_upstream_message_overhead(GetSlot()); }

// Runs task after a delay relative to now. If no record can be allocated, task is called at once,
// in the caller's own thread and before this returns, with TaskStatus::Canceled, so the function
// is never silently lost.
void ChannelHandler::ScheduleTask(std::function<void(TaskStatus)>&& task, std::chrono::nanoseconds run_in) {
  void* block = zyl_mem_calloc(m_allocator, 1, sizeof(ChannelHandlerTask));
  if (block == nullptr) {
    task(TaskStatus::Canceled);
    return;
  }
  auto* record = new (block) ChannelHandlerTask();
  record->allocator = m_allocator;
  record->wrapped = std::move(task);
  // The record is passed as arg, which is how RunChannelHandlerTask gets back to it. From
  // scheduling onwards that function owns it, and it must not be touched here.
  zyl_channel_task_init(&record->task, RunChannelHandlerTask, record, "cpp-crt-custom-channel-handler-task");
  uint64_t now = 0;
  zyl_channel_current_clock_time(GetSlot()->channel, &now);
  // The channel wants an absolute time on its own clock, in nanoseconds: with now at 1,000,000 and
  // run_in at 500,000 the task is due at 1,500,000.
  zyl_channel_schedule_task_future(GetSlot()->channel, &record->task, now + static_cast<uint64_t>(run_in.count()));
}

// Works like the delayed overload, including the immediate Canceled call when allocation fails,
// but needs no clock reading.
void ChannelHandler::ScheduleTask(std::function<void(TaskStatus)>&& task) {
  void* block = zyl_mem_calloc(m_allocator, 1, sizeof(ChannelHandlerTask));
  if (block == nullptr) {
    task(TaskStatus::Canceled);
    return;
  }
  auto* record = new (block) ChannelHandlerTask();
  record->allocator = m_allocator;
  record->wrapped = std::move(task);
  zyl_channel_task_init(&record->task, RunChannelHandlerTask, record, "cpp-crt-custom-channel-handler-task");
  zyl_channel_schedule_task_now(GetSlot()->channel, &record->task);
}

int ChannelHandler::s_ProcessReadMessage(zyl_channel_handler* handler, zyl_channel_slot*, zyl_io_message* message) {
  return static_cast<ChannelHandler*>(handler->impl)->ProcessReadMessage(message);
}

int ChannelHandler::s_ProcessWriteMessage(zyl_channel_handler* handler, zyl_channel_slot*, zyl_io_message* message) {
  return static_cast<ChannelHandler*>(handler->impl)->ProcessWriteMessage(message);
}

int ChannelHandler::s_IncrementReadWindow(zyl_channel_handler* handler, zyl_channel_slot*, size_t size) {
  return static_cast<ChannelHandler*>(handler->impl)->IncrementReadWindow(size);
}

// ProcessShutdown returns nothing, so success is reported here in any case. The end of the
// shut-down and its error code go through OnShutdownComplete instead.
int ChannelHandler::s_ProcessShutdown(zyl_channel_handler* handler, zyl_channel_slot*, enum zyl_channel_direction dir,
                                      int errorCode, bool freeScarceResourcesImmediately) {
  static_cast<ChannelHandler*>(handler->impl)
      ->ProcessShutdown(static_cast<ChannelDirection>(dir), errorCode, freeScarceResourcesImmediately);
  return ZYL_OP_SUCCESS;
}

size_t ChannelHandler::s_InitialWindowSize(zyl_channel_handler* handler) {
  return static_cast<ChannelHandler*>(handler->impl)->InitialWindowSize();
}

size_t ChannelHandler::s_MessageOverhead(zyl_channel_handler* handler) {
  return static_cast<ChannelHandler*>(handler->impl)->MessageOverhead();
}

// Gives up the reference taken in SeatForCInterop. The object is destroyed on return unless
// someone else still holds a shared_ptr to it.
void ChannelHandler::s_Destroy(zyl_channel_handler* handler) {
  // May destroy the object: move the reference out first.
  std::shared_ptr<ChannelHandler> last = std::move(static_cast<ChannelHandler*>(handler->impl)->m_selfReference);
}

void ChannelHandler::s_ResetStatistics(zyl_channel_handler* handler) {
  static_cast<ChannelHandler*>(handler->impl)->ResetStatistics();
}

void ChannelHandler::s_GatherStatistics(zyl_channel_handler* handler, zyl_array_list* statsList) {
  static_cast<ChannelHandler*>(handler->impl)->GatherStatistics(statsList);
}

// Keeps only the negotiation callback and its user data from options, so options itself need not
// outlive the constructor. The slot argument is not used here.
TlsChannelHandler::TlsChannelHandler(zyl_channel_slot*, const zyl_tls_connection_options& options, Allocator* allocator)
    : ChannelHandler(allocator), m_protocol() {
  m_OnNegotiationResult = options.on_negotiation_result;
  m_userData = options.user_data;
  // Starts with a capacity of 16 bytes from the handler's allocator; the destructor cleans the
  // buffer up.
  zyl_byte_buf_init(&m_protocol, m_allocator, 16);
}

TlsChannelHandler::~TlsChannelHandler() { zyl_byte_buf_clean_up(&m_protocol); }

// Reports the result of the handshake to the callback saved at construction, for a subclass to
// call when its negotiation ends, with errorCode telling success from failure.
void TlsChannelHandler::CompleteTlsNegotiation(int errorCode) {
  m_OnNegotiationResult(&this->m_handler, GetSlot(), errorCode, m_userData);
}

ClientTlsChannelHandler::ClientTlsChannelHandler(zyl_channel_slot* slot, const zyl_tls_connection_options& options,
                                                 Allocator* allocator)
    : TlsChannelHandler(slot, options, allocator) {}

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl
