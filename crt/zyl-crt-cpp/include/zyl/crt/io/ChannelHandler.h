// A base for channel handlers written as wrapper objects: the runtime channel
// reaches the virtual operations through a static table of trampolines. The
// two TLS refinements are the hook for an outside TLS implementation.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "zyl/common/task_scheduler.h"
#include "zyl/crt/Types.h"
#include "zyl/io/channel.h"
#include "zyl/io/message_pool.h"
#include "zyl/io/tls_channel_handler.h"

namespace Zyl {
namespace Crt {
namespace Io {

enum class ChannelDirection {
  Read = ZYL_CHANNEL_DIR_READ,
  Write = ZYL_CHANNEL_DIR_WRITE,
};

enum class MessageType {
  ApplicationData = ZYL_IO_MESSAGE_APPLICATION_DATA,
};

enum class TaskStatus {
  RunReady = ZYL_TASK_STATUS_RUN_READY,
  Canceled = ZYL_TASK_STATUS_CANCELED,
};

class ChannelHandler {
 public:
  virtual ~ChannelHandler() = default;
  ChannelHandler(const ChannelHandler&) = delete;
  ChannelHandler& operator=(const ChannelHandler&) = delete;

  // Keeps this object alive while the channel holds it and returns the record
  // to seat in a slot; a pointer to another object stops the process.
  zyl_channel_handler* SeatForCInterop(const std::shared_ptr<ChannelHandler>& selfRef);
  zyl_channel_slot* GetSlot() const noexcept { return m_handler.slot; }

 protected:
  explicit ChannelHandler(Allocator* allocator = nullptr);

  virtual int ProcessReadMessage(zyl_io_message* message) = 0;
  virtual int ProcessWriteMessage(zyl_io_message* message) = 0;
  virtual int IncrementReadWindow(size_t size) = 0;
  // Calls OnShutdownComplete once its work is done.
  virtual void ProcessShutdown(ChannelDirection dir, int errorCode, bool freeScarceResourcesImmediately) = 0;
  virtual size_t InitialWindowSize() = 0;
  virtual size_t MessageOverhead() = 0;
  virtual void ResetStatistics() {}
  virtual void GatherStatistics(zyl_array_list*) {}

  zyl_io_message* AcquireMessageFromPool(MessageType messageType, size_t sizeHint);
  zyl_io_message* AcquireMaxSizeMessageForWrite();
  void ShutDownChannel(int errorCode);
  bool ChannelsThreadIsCallersThread() const;
  bool SendMessage(zyl_io_message* message, ChannelDirection direction);
  bool IncrementUpstreamReadWindow(size_t windowUpdateSize);
  void OnShutdownComplete(ChannelDirection direction, int errorCode, bool freeScarceResourcesImmediately);
  // 0 on the last slot of a channel.
  size_t DownstreamReadWindow() const;
  size_t UpstreamMessageOverhead() const;

  // Runs on the channel's thread, also when the task is cancelled; a task
  // record that cannot be allocated runs the function at once as cancelled.
  void ScheduleTask(std::function<void(TaskStatus)>&& task, std::chrono::nanoseconds run_in);
  void ScheduleTask(std::function<void(TaskStatus)>&& task);

  Allocator* m_allocator;

 private:
  friend class TlsChannelHandler;

  zyl_channel_handler m_handler;
  std::shared_ptr<ChannelHandler> m_selfReference;

  static zyl_channel_handler_vtable s_vtable;

  static int s_ProcessReadMessage(zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*);
  static int s_ProcessWriteMessage(zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*);
  static int s_IncrementReadWindow(zyl_channel_handler*, zyl_channel_slot*, size_t size);
  static int s_ProcessShutdown(zyl_channel_handler*, zyl_channel_slot*, enum zyl_channel_direction, int errorCode,
                               bool freeScarceResourcesImmediately);
  static size_t s_InitialWindowSize(zyl_channel_handler*);
  static size_t s_MessageOverhead(zyl_channel_handler*);
  static void s_Destroy(zyl_channel_handler*);
  static void s_ResetStatistics(zyl_channel_handler*);
  static void s_GatherStatistics(zyl_channel_handler*, zyl_array_list* statsList);
};

class TlsChannelHandler : public ChannelHandler {
 public:
  ~TlsChannelHandler() override;
  // The protocol the handshake agreed on.
  virtual String GetProtocol() const = 0;

 protected:
  TlsChannelHandler(zyl_channel_slot* slot, const zyl_tls_connection_options& options, Allocator* allocator = nullptr);
  // Reports the handshake's outcome to the connection options' callback.
  void CompleteTlsNegotiation(int errorCode);

 private:
  zyl_tls_on_negotiation_result_fn* m_OnNegotiationResult;
  void* m_userData;
  ByteBuf m_protocol;
};

class ClientTlsChannelHandler : public TlsChannelHandler {
 public:
  // Starts the client's handshake.
  virtual void StartNegotiation() = 0;

 protected:
  ClientTlsChannelHandler(zyl_channel_slot* slot, const zyl_tls_connection_options& options,
                          Allocator* allocator = nullptr);
};

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl
