// Client and server bootstraps: resolution, connection attempts racing on
// one loop, channel set-up with socket, TLS and ALPN handlers, listeners and
// their accepted channels.
#include "zyl/io/channel_bootstrap.h"

#include <string.h>

#include "zyl/common/string.h"
#include "zyl/io/io.h"
#include "zyl/io/socket_channel_handler.h"

namespace {

// Passed to each socket handler, client and server alike, because both sides build theirs in
// AddSocketHandler.
constexpr size_t kMaxFragmentSize = 16384;

// ---- client ----

struct ClientChannelData {
  zyl_channel* channel;
  zyl_socket* socket;
  zyl_tls_connection_options tls_options;
  zyl_channel_on_protocol_negotiated_fn* on_protocol_negotiated;
  zyl_tls_on_data_read_fn* user_on_data_read;
  zyl_tls_on_negotiation_result_fn* user_on_negotiation_result;
  zyl_tls_on_error_fn* user_on_error;
  void* tls_user_data;
  bool use_tls;
};

// Shared state of one connection request, kept alive by counting references. One belongs to the
// request and is dropped when set-up is reported; each attempt holds another, and the winner's
// passes to its channel until shutdown. With three addresses the count reaches 1 + 3 = 4: two
// losing attempts, the set-up report and the channel shutdown each release one.
struct ClientConnectionArgs {
  zyl_client_bootstrap* bootstrap;
  zyl_client_bootstrap_on_channel_event_fn* creation_callback;
  zyl_client_bootstrap_on_channel_event_fn* setup_callback;
  zyl_client_bootstrap_on_channel_event_fn* shutdown_callback;
  ClientChannelData channel_data;
  zyl_socket_options outgoing_options;
  uint16_t outgoing_port;
  // Filled for IPv4 and IPv6 targets; a local endpoint leaves it null, because its path goes
  // straight into the socket endpoint.
  zyl_string* host_name;
  void* user_data;
  uint8_t addresses_count;
  // Compared with addresses_count after a failure. When the two are equal no attempt is left that
  // could still succeed, so the last error is reported as the result of the set-up.
  uint8_t failed_count;
  // Set by the first connection that succeeds. Later successes see it and give their sockets back.
  bool connection_chosen;
  bool setup_called;
  bool enable_read_back_pressure;
  zyl_ref_count ref_count;
};

// All that one attempt needs, owned by its task and freed when the task ends. The address is a
// copy of its own, because the task runs after the resolver callback has handed over its list.
struct ConnectionTaskData {
  zyl_task task;
  zyl_socket_endpoint endpoint;
  zyl_socket_options options;
  zyl_host_address host_address;
  ClientConnectionArgs* args;
  zyl_event_loop* connect_loop;
};

// Strips const so that a pointer can be passed as the void* that a %p log argument expects.
void* Id(const void* p) { return const_cast<void*>(p); }

void ReleaseClientArgs(ClientConnectionArgs* args) { zyl_ref_count_release(&args->ref_count); }

// Runs when the last reference goes. The bootstrap pointer is read first and released last: its
// allocator frees args, and this may be the reference that keeps the bootstrap alive.
void DestroyClientArgs(void* object) {
  auto* args = static_cast<ClientConnectionArgs*>(object);
  zyl_client_bootstrap* bootstrap = args->bootstrap;
  if (args->channel_data.use_tls) {
    zyl_tls_connection_options_clean_up(&args->channel_data.tls_options);
  }
  zyl_string_destroy(args->host_name);
  zyl_mem_release(bootstrap->allocator, args);
  zyl_client_bootstrap_release(bootstrap);
}

// Delivered at most once; a failed set-up is never followed by a shutdown
// callback.
void ConnectionSetupNotify(ClientConnectionArgs* args, int error_code, zyl_channel* channel) {
  // Returning here also skips the release below, so the request's own reference is dropped a
  // single time however many paths report.
  if (args->setup_called) {
    return;
  }
  args->setup_callback(args->bootstrap, error_code, error_code == 0 ? channel : nullptr, args->user_data);
  args->setup_called = true;
  if (error_code != 0) {
    // ClientChannelShutdown tests this pointer before it calls out.
    args->shutdown_callback = nullptr;
  }
  // Drops the request's reference. A caller that goes on using args must hold another one, as an
  // attempt or a channel does; without one, args may be gone on return.
  ReleaseClientArgs(args);
}

// Installed in place of the caller's negotiation callback. The caller's runs first, then the
// outcome decides set-up: success reports the channel, failure shuts it down, and
// ClientChannelShutdown then reports the error because setup_called is still false.
void ClientTlsNegotiationResult(zyl_channel_handler* handler, zyl_channel_slot* slot, int err_code,
                                void* user_data) {
  auto* args = static_cast<ClientConnectionArgs*>(user_data);
  if (args->channel_data.user_on_negotiation_result != nullptr) {
    args->channel_data.user_on_negotiation_result(handler, slot, err_code, args->channel_data.tls_user_data);
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: tls negotiation result %d on channel %p", Id(args->bootstrap),
                 err_code, static_cast<void*>(slot->channel));
  if (err_code != 0) {
    zyl_channel_shutdown(slot->channel, err_code);
  } else {
    ConnectionSetupNotify(args, 0, slot->channel);
  }
}

void ClientTlsDataRead(zyl_channel_handler* handler, zyl_channel_slot* slot, zyl_byte_buf* buffer,
                       void* user_data) {
  auto* args = static_cast<ClientConnectionArgs*>(user_data);
  // Needs no null test, because CopyTlsOptions installs this wrapper only if the caller gave a
  // data callback. The same holds for the error wrapper.
  args->channel_data.user_on_data_read(handler, slot, buffer, args->channel_data.tls_user_data);
}

void ClientTlsError(zyl_channel_handler* handler, zyl_channel_slot* slot, int err, const char* message,
                    void* user_data) {
  auto* args = static_cast<ClientConnectionArgs*>(user_data);
  args->channel_data.user_on_error(handler, slot, err, message, args->channel_data.tls_user_data);
}

// The id appears in the log line and nowhere else; client and server pass their bootstrap. On
// failure the caller is expected to shut the channel down with the last error.
int AddSocketHandler(void* id, zyl_channel* channel, zyl_socket* socket, zyl_allocator* allocator) {
  zyl_channel_slot* socket_slot = zyl_channel_slot_new(channel);
  if (socket_slot == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_channel_handler* socket_handler = zyl_socket_handler_new(allocator, socket, socket_slot, kMaxFragmentSize);
  if (socket_handler == nullptr) {
    // Takes the empty slot out again, so that the channel is not left with a slot that has no
    // handler.
    zyl_channel_slot_remove(socket_slot);
    return ZYL_OP_ERR;
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: Setting up socket handler on channel %p with handler %p on slot %p.",
                 id, static_cast<void*>(channel), static_cast<void*>(socket_handler), static_cast<void*>(socket_slot));
  return zyl_channel_slot_set_handler(socket_slot, socket_handler);
}

// A TLS handler at the end of the channel and, with a protocol callback, an
// ALPN handler right of it.
zyl_channel_handler* AddTlsHandlers(void* id, zyl_channel* channel, zyl_allocator* allocator,
                                    zyl_tls_connection_options* tls_options, bool server,
                                    zyl_channel_on_protocol_negotiated_fn* on_protocol_negotiated,
                                    void* alpn_user_data) {
  zyl_channel_slot* tls_slot = zyl_channel_slot_new(channel);
  if (tls_slot == nullptr) {
    return nullptr;
  }
  // The two sides differ only in this constructor; slot order and ALPN handling are the same for
  // both.
  zyl_channel_handler* tls_handler = server ? zyl_tls_server_handler_new(allocator, tls_options, tls_slot)
                                            : zyl_tls_client_handler_new(allocator, tls_options, tls_slot);
  if (tls_handler == nullptr) {
    // The slot has not been inserted yet, so it is freed directly instead of being removed from
    // the channel.
    zyl_mem_release(tls_slot->alloc, tls_slot);
    return nullptr;
  }
  zyl_channel_slot_insert_end(channel, tls_slot);
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: Setting up %s TLS on channel %p with handler %p on slot %p",
                 id, server ? "server" : "client", static_cast<void*>(channel), static_cast<void*>(tls_handler),
                 static_cast<void*>(tls_slot));
  if (zyl_channel_slot_set_handler(tls_slot, tls_handler) != ZYL_OP_SUCCESS) {
    // From here on the slot is part of the channel, so it is not freed by hand. Both callers
    // answer a null result by shutting the channel down.
    return nullptr;
  }
  // Without a protocol callback nobody would receive the negotiated name, so the channel ends with
  // the TLS slot.
  if (on_protocol_negotiated != nullptr) {
    zyl_channel_slot* alpn_slot = zyl_channel_slot_new(channel);
    if (alpn_slot == nullptr) {
      return nullptr;
    }
    zyl_channel_handler* alpn_handler = zyl_tls_alpn_handler_new(allocator, on_protocol_negotiated, alpn_user_data);
    if (alpn_handler == nullptr) {
      zyl_mem_release(alpn_slot->alloc, alpn_slot);
      return nullptr;
    }
    ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: Setting up ALPN handler on channel %p with handler %p on slot %p",
                   id, static_cast<void*>(channel), static_cast<void*>(alpn_handler),
                   static_cast<void*>(alpn_slot));
    // Placed next to the TLS slot, which gives the order socket, TLS, ALPN from left to right.
    zyl_channel_slot_insert_right(tls_slot, alpn_slot);
    if (zyl_channel_slot_set_handler(alpn_slot, alpn_handler) != ZYL_OP_SUCCESS) {
      return nullptr;
    }
  }
  // The TLS handler is returned even when an ALPN handler sits behind it, because the client needs
  // it to start the negotiation.
  return tls_handler;
}

// Fills the new channel with handlers. A plain connection is reported from here; with TLS the
// report waits for ClientTlsNegotiationResult, so the caller does not receive a channel whose
// handshake is still open.
void ClientChannelSetup(zyl_channel* channel, int error_code, void* user_data) {
  auto* args = static_cast<ClientConnectionArgs*>(user_data);
  zyl_client_bootstrap* bootstrap = args->bootstrap;
  if (error_code != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: channel %p setup failed with error %d.", Id(bootstrap),
                   static_cast<void*>(channel), error_code);
    zyl_channel_shutdown(channel, error_code);
    return;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: channel %p setup succeeded: bootstrapping.", Id(bootstrap),
                 static_cast<void*>(channel));
  if (AddSocketHandler(bootstrap, channel, args->channel_data.socket, bootstrap->allocator) != ZYL_OP_SUCCESS) {
    // Nothing is freed or reported here. The shutdown ends in ClientChannelShutdown, which turns
    // the error into a failed set-up and releases channel, socket and reference.
    zyl_channel_shutdown(channel, zyl_last_error());
    return;
  }
  if (!args->channel_data.use_tls) {
    ConnectionSetupNotify(args, 0, channel);
    return;
  }
  zyl_channel_handler* tls_handler =
      AddTlsHandlers(bootstrap, channel, bootstrap->allocator, &args->channel_data.tls_options, false,
                     args->channel_data.on_protocol_negotiated, args->user_data);
  // The null test must come first, since the second call uses the handler. If both pass, nothing
  // is reported yet.
  if (tls_handler == nullptr || zyl_tls_client_handler_start_negotiation(tls_handler) != ZYL_OP_SUCCESS) {
    zyl_channel_shutdown(channel, zyl_last_error());
  }
}

// Last step in the life of a client channel. Depending on setup_called it tells the caller either
// that set-up failed or that a working channel has closed, then gives back what the channel held.
void ClientChannelShutdown(zyl_channel* channel, int error_code, void* user_data) {
  auto* args = static_cast<ClientConnectionArgs*>(user_data);
  zyl_client_bootstrap* bootstrap = args->bootstrap;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: channel %p shutdown with error %d.", Id(bootstrap),
                 static_cast<void*>(channel), error_code);
  if (!args->setup_called) {
    // A channel can close with code 0 before set-up was reported. ConnectionSetupNotify reads 0 as
    // success, so the code is replaced: 0 becomes ZYL_ERROR_UNKNOWN, any other value is passed on
    // unchanged.
    ConnectionSetupNotify(args, error_code != 0 ? error_code : ZYL_ERROR_UNKNOWN, nullptr);
  } else if (args->shutdown_callback != nullptr) {
    args->shutdown_callback(bootstrap, error_code, channel, args->user_data);
  }
  // Destroyed after the callbacks, which may still use the channel, and before the socket, on
  // which the channel's socket handler was built.
  zyl_channel_destroy(channel);
  zyl_socket_clean_up(args->channel_data.socket);
  zyl_mem_release(bootstrap->allocator, args->channel_data.socket);
  // This is the reference the winning attempt left to its channel. It comes last because it may
  // destroy both args and the bootstrap.
  ReleaseClientArgs(args);
}

void RecordFailedAddress(ClientConnectionArgs* args, zyl_socket* socket) {
  // Local sockets did not come from the host resolver, so there is no address entry to mark.
  if (socket->options.domain != ZYL_SOCKET_IPV4 && socket->options.domain != ZYL_SOCKET_IPV6) {
    return;
  }
  zyl_string* address = zyl_string_new_from_c_str(args->bootstrap->allocator, socket->remote_endpoint.address);
  if (address == nullptr) {
    // Recording is a hint for later lookups. If memory runs out it is skipped, and the connection
    // result is handled as usual.
    return;
  }
  zyl_host_address host_address = {};
  host_address.allocator = args->bootstrap->allocator;
  // Borrowed from args, as the allocator is from the bootstrap. Only the address string belongs to
  // this function, so that string is destroyed at the end and not the whole record.
  host_address.host = args->host_name;
  host_address.address = address;
  host_address.record_type =
      socket->options.domain == ZYL_SOCKET_IPV6 ? ZYL_ADDRESS_RECORD_TYPE_AAAA : ZYL_ADDRESS_RECORD_TYPE_A;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: recording bad address %s.", Id(args->bootstrap),
                 socket->remote_endpoint.address);
  zyl_host_resolver_record_connection_failure(args->bootstrap->host_resolver, &host_address);
  zyl_string_destroy(address);
}

// Receives the result of each connect that was started. An error or a late success gives its
// socket back; the first success becomes the channel. In either case it takes over the socket and
// the attempt's reference.
void OnClientConnectionEstablished(zyl_socket* socket, int error_code, void* user_data) {
  auto* args = static_cast<ClientConnectionArgs*>(user_data);
  zyl_client_bootstrap* bootstrap = args->bootstrap;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: client connection on socket %p completed with error %d.",
                 Id(bootstrap), static_cast<void*>(socket), error_code);
  if (error_code != 0) {
    ++args->failed_count;
    // Must run before the socket is cleaned up, because the address text and the domain are read
    // from it.
    RecordFailedAddress(args, socket);
  }
  if (error_code != 0 || args->connection_chosen) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL_BOOTSTRAP,
                   "id=%p: releasing socket %p either because we already have a successful connection or because "
                   "it errored out.",
                   Id(bootstrap), static_cast<void*>(socket));
    zyl_socket_close(socket);
    zyl_socket_clean_up(socket);
    zyl_mem_release(bootstrap->allocator, socket);
    // With two addresses, the first error gives 1 against 2 and stays silent; the second gives 2
    // against 2 and reports its own code. A late success does not reach the report, since its
    // error code is 0.
    if (error_code != 0 && args->failed_count == args->addresses_count) {
      ZYL_LOGF_ERROR(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: Connection failed with error_code %d.", Id(bootstrap),
                     error_code);
      ConnectionSetupNotify(args, error_code, nullptr);
    }
    // Ends this attempt's hold on args, which may be destroyed here, so nothing may touch it
    // afterwards.
    ReleaseClientArgs(args);
    return;
  }
  // Set before the channel is built, so that a further success on this loop takes the release
  // branch above.
  args->connection_chosen = true;
  args->channel_data.socket = socket;
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: Successful connection, creating a new channel using socket %p.",
                 Id(bootstrap), static_cast<void*>(socket));
  zyl_channel_options channel_options = {};
  // The channel runs on the loop that made the connection, so its callbacks and the remaining
  // attempts share one loop.
  channel_options.event_loop = zyl_socket_get_event_loop(socket);
  channel_options.on_setup_completed = ClientChannelSetup;
  channel_options.on_shutdown_completed = ClientChannelShutdown;
  // Set-up and shutdown receive the same args, kept alive by this attempt's reference. That
  // reference is not released on the success path; ClientChannelShutdown does it.
  channel_options.setup_user_data = args;
  channel_options.shutdown_user_data = args;
  channel_options.enable_read_back_pressure = args->enable_read_back_pressure;
  args->channel_data.channel = zyl_channel_new(bootstrap->allocator, &channel_options);
  if (args->channel_data.channel == nullptr) {
    // Keeps the code from being 0, which ConnectionSetupNotify would take for success.
    const int error = zyl_last_error() != 0 ? zyl_last_error() : ZYL_ERROR_UNKNOWN;
    zyl_socket_clean_up(socket);
    zyl_mem_release(bootstrap->allocator, socket);
    args->channel_data.socket = nullptr;
    if (++args->failed_count == args->addresses_count) {
      ConnectionSetupNotify(args, error, nullptr);
    }
    // No channel exists to inherit the reference, so it is dropped here.
    ReleaseClientArgs(args);
    return;
  }
  // Optional, unlike the set-up and shutdown callbacks. It hands out the channel before its
  // handlers have been reported as ready.
  if (args->creation_callback != nullptr) {
    args->creation_callback(bootstrap, 0, args->channel_data.channel, args->user_data);
  }
}

// Ends an attempt that did not get as far as a running connect. It does the counting, reporting
// and releasing that OnClientConnectionEstablished does for the others, so args may be gone when
// it returns.
void AttemptFailed(ClientConnectionArgs* args, int error) {
  ZYL_LOGF_ERROR(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: failed to create socket with error %d", Id(args->bootstrap),
                 error);
  if (++args->failed_count == args->addresses_count) {
    ConnectionSetupNotify(args, error, nullptr);
  }
  ReleaseClientArgs(args);
}

void AttemptConnectionTask(zyl_task*, void* arg, zyl_task_status status) {
  auto* task_data = static_cast<ConnectionTaskData*>(arg);
  ClientConnectionArgs* args = task_data->args;
  // Fetched up front, since AttemptFailed can destroy args while the task data still has to be
  // freed below.
  zyl_allocator* allocator = args->bootstrap->allocator;
  if (status == ZYL_TASK_STATUS_CANCELED) {
    // The loop went away before the attempt ran: no attempt error exists.
    AttemptFailed(args, ZYL_ERROR_IO_OPERATION_CANCELLED);
  } else {
    auto* socket = static_cast<zyl_socket*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_socket)));
    // Stays 0 when the connect has started. Socket and reference then belong to
    // OnClientConnectionEstablished, and this task must leave both alone.
    int error = 0;
    if (socket == nullptr || zyl_socket_init(socket, allocator, &task_data->options) != ZYL_OP_SUCCESS) {
      error = zyl_last_error();
      zyl_mem_release(allocator, socket);
    } else if (zyl_socket_connect(socket, &task_data->endpoint, task_data->connect_loop,
                                  OnClientConnectionEstablished, args) != ZYL_OP_SUCCESS) {
      error = zyl_last_error();
      // Reported to the resolver because the connect to this address was refused. A failed
      // allocation or socket initialisation says nothing about the address and is not recorded.
      zyl_host_resolver_record_connection_failure(args->bootstrap->host_resolver, &task_data->host_address);
      zyl_socket_clean_up(socket);
      zyl_mem_release(allocator, socket);
    }
    if (error != 0) {
      AttemptFailed(args, error);
    }
  }
  // Reached on each path, cancelled or not, because the task owns its data whatever became of the
  // connection.
  zyl_host_address_clean_up(&task_data->host_address);
  zyl_mem_release(allocator, task_data);
}

// Continues a request once its name is resolved. All attempts are prepared first and scheduled
// only when each one has its data, so an error halfway can be undone while nothing is running.
void OnHostResolved(zyl_host_resolver*, const zyl_string*, int err_code, const zyl_array_list* host_addresses,
                    void* user_data) {
  auto* args = static_cast<ClientConnectionArgs*>(user_data);
  zyl_client_bootstrap* bootstrap = args->bootstrap;
  if (err_code != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_CHANNEL_BOOTSTRAP,
                   "id=%p: dns resolution failed, or all socket connections to the endpoint failed.", Id(bootstrap));
    // No attempt has started, so the request's reference is the only one and this call also
    // destroys args.
    ConnectionSetupNotify(args, err_code, nullptr);
    return;
  }
  const size_t count = zyl_array_list_length(host_addresses);
  // Success with an empty list breaks the contract with the resolver. Going on would start no
  // attempt, and the caller would not hear back.
  if (count == 0) {
    zyl_fatal_assert("host_addresses_len > 0", __FILE__, __LINE__);
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL_BOOTSTRAP,
                 "id=%p: dns resolution completed. Kicking off connections on %llu addresses. First one back wins.",
                 Id(bootstrap), static_cast<unsigned long long>(count));
  // A single loop serves all attempts of this request. Their tasks run one after another there,
  // which is why the counters and flags in args are plain fields without a lock.
  zyl_event_loop* connect_loop = zyl_event_loop_group_get_next_loop(bootstrap->event_loop_group);
  // The counters are 8 bits wide; more addresses than that are not tried.
  const size_t used = count > UINT8_MAX ? UINT8_MAX : count;
  // Written before any task is scheduled, since attempts compare their failures with it. For 300
  // addresses, used is 255, so the cast loses nothing.
  args->addresses_count = static_cast<uint8_t>(used);
  ConnectionTaskData* tasks[UINT8_MAX] = {};
  for (size_t i = 0; i < used; ++i) {
    zyl_host_address* address = nullptr;
    zyl_array_list_get_at_ptr(host_addresses, reinterpret_cast<void**>(&address), i);
    auto* task_data = static_cast<ConnectionTaskData*>(zyl_mem_calloc(bootstrap->allocator, 1,
                                                                      sizeof(ConnectionTaskData)));
    // The endpoint holds at most 107 characters: a longer address text from a
    // resolver is refused rather than copied past it.
    const size_t text_len = address->address->len;
    if (task_data == nullptr || text_len >= ZYL_ADDRESS_MAX_LEN ||
        zyl_host_address_copy(address, &task_data->host_address) != ZYL_OP_SUCCESS) {
      // Only the length check leaves no error behind, so it raises one itself; the other two
      // failures have already set theirs.
      if (task_data != nullptr && text_len >= ZYL_ADDRESS_MAX_LEN) {
        zyl_raise_error(ZYL_IO_SOCKET_INVALID_ADDRESS);
      }
      const int error = zyl_last_error();
      zyl_mem_release(bootstrap->allocator, task_data);
      // Undoes the finished entries only. If entry 2 fails, entries 0 and 1 are cleaned up here,
      // while entry 2 has no completed address copy and was just freed.
      for (size_t j = 0; j < i; ++j) {
        zyl_host_address_clean_up(&tasks[j]->host_address);
        zyl_mem_release(bootstrap->allocator, tasks[j]);
      }
      ZYL_LOGF_ERROR(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: failed to allocate connection task data: err=%d",
                     Id(bootstrap), error);
      // None of the prepared attempts holds a reference yet, so this report drops the last one.
      ConnectionSetupNotify(args, error, nullptr);
      return;
    }
    memcpy(task_data->endpoint.address, zyl_string_c_str(address->address), text_len);
    // The copy above leaves out the terminator. The length check guarantees room for it, at index
    // 107 at most.
    task_data->endpoint.address[text_len] = 0;
    task_data->endpoint.port = args->outgoing_port;
    task_data->options = args->outgoing_options;
    // The family follows the record and overrides the one in the caller's options, so one request
    // can try IPv4 and IPv6 addresses side by side.
    task_data->options.domain =
        address->record_type == ZYL_ADDRESS_RECORD_TYPE_AAAA ? ZYL_SOCKET_IPV6 : ZYL_SOCKET_IPV4;
    task_data->args = args;
    task_data->connect_loop = connect_loop;
    tasks[i] = task_data;
  }
  for (size_t i = 0; i < used; ++i) {
    // Taken before the task is scheduled, because the attempt may run and release it as soon as
    // the loop has it.
    zyl_ref_count_acquire(&args->ref_count);
    zyl_task_init(&tasks[i]->task, AttemptConnectionTask, tasks[i], "attempt_connection");
    zyl_event_loop_schedule_task_now(connect_loop, &tasks[i]->task);
  }
}

// The callback and its argument are copied out because the callback runs last, after the bootstrap
// is freed and its group and resolver references are dropped. It therefore gets the user data and
// no bootstrap pointer.
void DestroyClientBootstrap(void* object) {
  auto* bootstrap = static_cast<zyl_client_bootstrap*>(object);
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: destroying", object);
  zyl_client_bootstrap_shutdown_complete_fn* on_shutdown_complete = bootstrap->on_shutdown_complete;
  void* user_data = bootstrap->user_data;
  zyl_event_loop_group_release(bootstrap->event_loop_group);
  zyl_host_resolver_release(bootstrap->host_resolver);
  zyl_mem_release(bootstrap->allocator, bootstrap);
  if (on_shutdown_complete != nullptr) {
    on_shutdown_complete(user_data);
  }
}

// Copies the caller's TLS options and routes their callbacks through the
// bootstrap, which reports set-up itself.
template <typename Data>
int CopyTlsOptions(Data* data, const zyl_tls_connection_options* tls_options,
                   zyl_channel_on_protocol_negotiated_fn* on_protocol_negotiated, void* record,
                   zyl_tls_on_negotiation_result_fn* negotiation_wrapper, zyl_tls_on_data_read_fn* data_wrapper,
                   zyl_tls_on_error_fn* error_wrapper) {
  // Works for ClientChannelData and ServerConnectionArgs alike, because both use the same field
  // names.
  if (zyl_tls_connection_options_copy(&data->tls_options, tls_options) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // Set only after the copy has succeeded. The destroy functions test it, so they do not clean up
  // options that were not copied.
  data->use_tls = true;
  // Saved from the caller's options, because the same field in the copy is redirected to the
  // bootstrap's record below.
  data->tls_user_data = tls_options->user_data;
  data->on_protocol_negotiated = on_protocol_negotiated;
  if (on_protocol_negotiated != nullptr) {
    data->tls_options.advertise_alpn_message = true;
  }
  // Wrapped only when present. Without a caller's callback the copied field keeps its null, and
  // the wrapper may rely on a target being there.
  if (tls_options->on_data_read != nullptr) {
    data->user_on_data_read = tls_options->on_data_read;
    data->tls_options.on_data_read = data_wrapper;
  }
  if (tls_options->on_error != nullptr) {
    data->user_on_error = tls_options->on_error;
    data->tls_options.on_error = error_wrapper;
  }
  // May be null, yet the wrapper is installed regardless: the bootstrap learns from it that the
  // handshake is over. The wrappers therefore test this pointer before calling it.
  data->user_on_negotiation_result = tls_options->on_negotiation_result;
  // On the client this stays in force for the connection. On a server it is the listener's record,
  // which ServerChannelSetup replaces in each connection's own copy.
  data->tls_options.user_data = record;
  data->tls_options.on_negotiation_result = negotiation_wrapper;
  return ZYL_OP_SUCCESS;
}

// ---- server ----

struct ServerConnectionArgs {
  zyl_server_bootstrap* bootstrap;
  // Embedded, not pointed to. The caller is given the address of this field, and the destroy call
  // works back from it to the whole record.
  zyl_socket listener;
  zyl_server_bootstrap_on_accept_channel_setup_fn* incoming_callback;
  zyl_server_bootstrap_on_accept_channel_shutdown_fn* shutdown_callback;
  zyl_server_bootstrap_on_server_listener_destroy_fn* destroy_callback;
  zyl_tls_connection_options tls_options;
  zyl_channel_on_protocol_negotiated_fn* on_protocol_negotiated;
  zyl_tls_on_data_read_fn* user_on_data_read;
  zyl_tls_on_negotiation_result_fn* user_on_negotiation_result;
  zyl_tls_on_error_fn* user_on_error;
  // Part of the record, so that taking the listener down needs no allocation that could fail.
  zyl_task listener_destroy_task;
  void* tls_user_data;
  void* user_data;
  bool use_tls;
  bool enable_read_back_pressure;
  zyl_ref_count ref_count;
};

// State of one accepted connection. Its incoming_called flag tells ServerChannelShutdown whether
// the caller already knows the channel or still has to hear of a failure.
struct ServerChannelData {
  zyl_channel* channel;
  zyl_socket* socket;
  ServerConnectionArgs* server_connection_args;
  bool incoming_called;
};

void ReleaseServerArgs(ServerConnectionArgs* args) { zyl_ref_count_release(&args->ref_count); }

void DestroyServerArgs(void* object) {
  auto* args = static_cast<ServerConnectionArgs*>(object);
  zyl_server_bootstrap* bootstrap = args->bootstrap;
  // Called once the listener and its accepted connections have let go of the record. The bootstrap
  // reference is still held, so the pointer passed is valid.
  if (args->destroy_callback != nullptr) {
    args->destroy_callback(bootstrap, args->user_data);
  }
  if (args->use_tls) {
    zyl_tls_connection_options_clean_up(&args->tls_options);
  }
  zyl_mem_release(bootstrap->allocator, args);
  zyl_server_bootstrap_release(bootstrap);
}

void ServerTlsNegotiationResult(zyl_channel_handler* handler, zyl_channel_slot* slot, int err_code,
                                void* user_data) {
  // The user data here is the connection's own record and not the listener's, since
  // ServerChannelSetup redirects it.
  auto* channel_data = static_cast<ServerChannelData*>(user_data);
  ServerConnectionArgs* args = channel_data->server_connection_args;
  if (args->user_on_negotiation_result != nullptr) {
    args->user_on_negotiation_result(handler, slot, err_code, args->tls_user_data);
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: tls negotiation result %d on channel %p", Id(args->bootstrap),
                 err_code, static_cast<void*>(slot->channel));
  if (err_code != 0) {
    // The caller is told about the failure by ServerChannelShutdown, which finds incoming_called
    // still false.
    zyl_channel_shutdown(slot->channel, err_code);
    return;
  }
  args->incoming_callback(args->bootstrap, 0, slot->channel, args->user_data);
  channel_data->incoming_called = true;
}

void ServerTlsDataRead(zyl_channel_handler* handler, zyl_channel_slot* slot, zyl_byte_buf* buffer,
                       void* user_data) {
  ServerConnectionArgs* args = static_cast<ServerChannelData*>(user_data)->server_connection_args;
  args->user_on_data_read(handler, slot, buffer, args->tls_user_data);
}

void ServerTlsError(zyl_channel_handler* handler, zyl_channel_slot* slot, int err, const char* message,
                    void* user_data) {
  ServerConnectionArgs* args = static_cast<ServerChannelData*>(user_data)->server_connection_args;
  args->user_on_error(handler, slot, err, message, args->tls_user_data);
}

// Both callers destroy the channel first. The listener's reference goes last, because it may free
// the bootstrap whose record supplied the allocator.
void FreeServerChannel(ServerChannelData* channel_data) {
  ServerConnectionArgs* args = channel_data->server_connection_args;
  zyl_allocator* allocator = args->bootstrap->allocator;
  zyl_socket_clean_up(channel_data->socket);
  zyl_mem_release(allocator, channel_data->socket);
  zyl_mem_release(allocator, channel_data);
  ReleaseServerArgs(args);
}

void ServerChannelSetup(zyl_channel* channel, int error_code, void* user_data) {
  auto* channel_data = static_cast<ServerChannelData*>(user_data);
  ServerConnectionArgs* args = channel_data->server_connection_args;
  zyl_server_bootstrap* bootstrap = args->bootstrap;
  if (error_code != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: channel %p setup failed with error %d.", Id(bootstrap),
                   static_cast<void*>(channel), error_code);
    // This branch cleans up the whole connection by itself: channel, report, then socket and
    // record.
    zyl_channel_destroy(channel);
    args->incoming_callback(bootstrap, error_code, nullptr, args->user_data);
    FreeServerChannel(channel_data);
    return;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: channel %p setup succeeded: bootstrapping.", Id(bootstrap),
                 static_cast<void*>(channel));
  if (AddSocketHandler(bootstrap, channel, channel_data->socket, bootstrap->allocator) != ZYL_OP_SUCCESS) {
    zyl_channel_shutdown(channel, zyl_last_error());
    return;
  }
  if (!args->use_tls) {
    args->incoming_callback(bootstrap, 0, channel, args->user_data);
    channel_data->incoming_called = true;
    return;
  }
  // The options in args are shared by all connections of the listener, but the callbacks need to
  // know which connection they serve. Each connection therefore gets a copy whose user data can be
  // changed.
  zyl_tls_connection_options tls_options;
  if (zyl_tls_connection_options_copy(&tls_options, &args->tls_options) != ZYL_OP_SUCCESS) {
    zyl_channel_shutdown(channel, zyl_last_error());
    return;
  }
  tls_options.user_data = channel_data;
  zyl_channel_handler* tls_handler = AddTlsHandlers(bootstrap, channel, bootstrap->allocator, &tls_options, true,
                                                    args->on_protocol_negotiated, args->user_data);
  // The handler has taken what it needs from the copy.
  zyl_tls_connection_options_clean_up(&tls_options);
  // No negotiation is started on success, unlike on the client, because in TLS the client speaks
  // first. The channel is reported later by ServerTlsNegotiationResult.
  if (tls_handler == nullptr) {
    zyl_channel_shutdown(channel, zyl_last_error());
  }
}

void ServerChannelShutdown(zyl_channel* channel, int error_code, void* user_data) {
  auto* channel_data = static_cast<ServerChannelData*>(user_data);
  ServerConnectionArgs* args = channel_data->server_connection_args;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: channel %p shutdown with error %d.", Id(args->bootstrap),
                 static_cast<void*>(channel), error_code);
  if (!channel_data->incoming_called) {
    // The incoming callback reads 0 as an accepted channel, so a close with code 0 during set-up
    // is reported as ZYL_ERROR_UNKNOWN with a null channel.
    args->incoming_callback(args->bootstrap, error_code != 0 ? error_code : ZYL_ERROR_UNKNOWN, nullptr,
                            args->user_data);
  } else if (args->shutdown_callback != nullptr) {
    args->shutdown_callback(args->bootstrap, error_code, channel, args->user_data);
  }
  // Comes after the callback, which may still look at the channel.
  zyl_channel_destroy(channel);
  FreeServerChannel(channel_data);
}

void OnServerConnectionResult(zyl_socket*, int error_code, zyl_socket* new_socket, void* user_data) {
  auto* args = static_cast<ServerConnectionArgs*>(user_data);
  zyl_server_bootstrap* bootstrap = args->bootstrap;
  // Taken for the new connection before anything else. Each failure path below releases it; on
  // success the channel keeps it until FreeServerChannel.
  zyl_ref_count_acquire(&args->ref_count);
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: server connection on socket %p completed with error %d.",
                 Id(bootstrap), static_cast<void*>(new_socket), error_code);
  if (error_code != 0) {
    args->incoming_callback(bootstrap, error_code, nullptr, args->user_data);
    ReleaseServerArgs(args);
    return;
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: creating a new channel for incoming connection using socket %p.",
                 Id(bootstrap), static_cast<void*>(new_socket));
  auto* channel_data =
      static_cast<ServerChannelData*>(zyl_mem_calloc(bootstrap->allocator, 1, sizeof(ServerChannelData)));
  // Accepted connections are handed to the group's next loop, so they are spread out and need not
  // stay on the loop that accepts.
  zyl_event_loop* loop = zyl_event_loop_group_get_next_loop(bootstrap->event_loop_group);
  // The socket has to belong to the loop before a channel is created on that same loop.
  if (channel_data != nullptr && zyl_socket_assign_to_event_loop(new_socket, loop) == ZYL_OP_SUCCESS) {
    channel_data->socket = new_socket;
    channel_data->server_connection_args = args;
    zyl_channel_options channel_options = {};
    channel_options.event_loop = loop;
    channel_options.on_setup_completed = ServerChannelSetup;
    channel_options.on_shutdown_completed = ServerChannelShutdown;
    channel_options.setup_user_data = channel_data;
    channel_options.shutdown_user_data = channel_data;
    channel_options.enable_read_back_pressure = args->enable_read_back_pressure;
    channel_data->channel = zyl_channel_new(bootstrap->allocator, &channel_options);
    if (channel_data->channel != nullptr) {
      // From here the channel callbacks own the record, the socket and the reference.
      return;
    }
  }
  // Common end for a failed allocation, loop assignment or channel creation. The error is read
  // before the clean-up calls can change it.
  args->incoming_callback(bootstrap, zyl_last_error(), nullptr, args->user_data);
  zyl_mem_release(bootstrap->allocator, channel_data);
  zyl_socket_clean_up(new_socket);
  zyl_mem_release(bootstrap->allocator, new_socket);
  ReleaseServerArgs(args);
}

// Runs on the listener's own loop. The status is ignored, so the listener is taken down even if
// the task was cancelled.
void ListenerDestroyTask(zyl_task*, void* arg, zyl_task_status) {
  auto* args = static_cast<ServerConnectionArgs*>(arg);
  // Accepting stops before the socket is cleaned up, so that no new connection arrives on a closed
  // listener.
  zyl_socket_stop_accept(&args->listener);
  zyl_socket_clean_up(&args->listener);
  // Gives up the listener's reference. Channels that are still open keep the record, and the
  // listener field inside it, in memory.
  ReleaseServerArgs(args);
}

void DestroyServerBootstrap(void* object) {
  auto* bootstrap = static_cast<zyl_server_bootstrap*>(object);
  zyl_event_loop_group_release(bootstrap->event_loop_group);
  zyl_mem_release(bootstrap->allocator, bootstrap);
}

}  // namespace

// ---- client bootstrap ----

struct zyl_client_bootstrap* zyl_client_bootstrap_new(struct zyl_allocator* allocator,
                                                      const struct zyl_client_bootstrap_options* options) {
  auto* bootstrap =
      static_cast<zyl_client_bootstrap*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_client_bootstrap)));
  if (bootstrap == nullptr) {
    return nullptr;
  }
  ZYL_LOGF_INFO(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: Initializing client bootstrap with event-loop group %p",
                static_cast<void*>(bootstrap), static_cast<void*>(options->event_loop_group));
  bootstrap->allocator = allocator;
  bootstrap->event_loop_group = zyl_event_loop_group_acquire(options->event_loop_group);
  bootstrap->host_resolver = zyl_host_resolver_acquire(options->host_resolver);
  bootstrap->on_shutdown_complete = options->on_shutdown_complete;
  bootstrap->user_data = options->user_data;
  if (options->host_resolution_config != nullptr) {
    // Copied by value, so the caller's configuration struct need not outlive this call.
    bootstrap->host_resolver_config = *options->host_resolution_config;
  } else {
    bootstrap->host_resolver_config = {zyl_default_dns_resolve, 30, nullptr};
  }
  // Set last, when the fields used by DestroyClientBootstrap are in place. The caller owns the
  // first reference.
  zyl_ref_count_init(&bootstrap->ref_count, bootstrap, DestroyClientBootstrap);
  return bootstrap;
}

struct zyl_client_bootstrap* zyl_client_bootstrap_acquire(struct zyl_client_bootstrap* bootstrap) {
  // Null is accepted and handed back, so a caller can acquire an optional bootstrap without
  // testing it.
  if (bootstrap != nullptr) {
    zyl_ref_count_acquire(&bootstrap->ref_count);
  }
  return bootstrap;
}

void zyl_client_bootstrap_release(struct zyl_client_bootstrap* bootstrap) {
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: releasing bootstrap reference", static_cast<void*>(bootstrap));
  if (bootstrap != nullptr) {
    zyl_ref_count_release(&bootstrap->ref_count);
  }
}

int zyl_client_bootstrap_set_alpn_callback(struct zyl_client_bootstrap* bootstrap,
                                           zyl_channel_on_protocol_negotiated_fn* on_protocol_negotiated) {
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: Setting ALPN callback", static_cast<void*>(bootstrap));
  // Takes effect for TLS connections requested afterwards. A request copies the pointer when it is
  // made, so earlier ones keep theirs.
  bootstrap->on_protocol_negotiated = on_protocol_negotiated;
  return ZYL_OP_SUCCESS;
}

// ZYL_OP_ERR means that the request ended here and its callbacks are not used. After
// ZYL_OP_SUCCESS the outcome comes through the set-up callback, which may run on an event loop
// thread.
int zyl_client_bootstrap_new_socket_channel(struct zyl_socket_channel_bootstrap_options* options) {
  ZYL_FATAL_ASSERT(options->setup_callback);
  ZYL_FATAL_ASSERT(options->shutdown_callback);
  zyl_client_bootstrap* bootstrap = options->bootstrap;
  ZYL_FATAL_ASSERT(bootstrap);
  const zyl_socket_options* socket_options = options->socket_options;
  ZYL_FATAL_ASSERT(socket_options != NULL);
  const zyl_tls_connection_options* tls_options = options->tls_options;
  // TLS needs an ordered, reliable byte stream, so it is refused on other socket types.
  ZYL_FATAL_ASSERT(tls_options == NULL || socket_options->type == ZYL_SOCKET_STREAM);
  zyl_io_fatal_assert_library_initialized();

  auto* args = static_cast<ClientConnectionArgs*>(
      zyl_mem_calloc(bootstrap->allocator, 1, sizeof(ClientConnectionArgs)));
  if (args == nullptr) {
    return ZYL_OP_ERR;
  }
  const char* host_name = options->host_name;
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: attempting to initialize a new client channel to %s:%d",
                 static_cast<void*>(bootstrap), host_name, static_cast<int>(options->port));
  zyl_ref_count_init(&args->ref_count, args, DestroyClientArgs);
  args->user_data = options->user_data;
  // Has to be in place before the first path that releases args, because DestroyClientArgs takes
  // the allocator from it.
  args->bootstrap = zyl_client_bootstrap_acquire(bootstrap);
  args->creation_callback = options->creation_callback;
  args->setup_callback = options->setup_callback;
  args->shutdown_callback = options->shutdown_callback;
  args->outgoing_options = *socket_options;
  args->outgoing_port = options->port;
  args->enable_read_back_pressure = options->enable_read_back_pressure;
  if (tls_options != nullptr &&
      CopyTlsOptions(&args->channel_data, tls_options, bootstrap->on_protocol_negotiated, args,
                     ClientTlsNegotiationResult, ClientTlsDataRead, ClientTlsError) != ZYL_OP_SUCCESS) {
    ReleaseClientArgs(args);
    return ZYL_OP_ERR;
  }

  // Network targets go through the resolver, and the rest of the work happens in OnHostResolved.
  // Other domains connect directly below.
  if (socket_options->domain == ZYL_SOCKET_IPV4 || socket_options->domain == ZYL_SOCKET_IPV6) {
    args->host_name = zyl_string_new_from_c_str(bootstrap->allocator, host_name);
    if (args->host_name == nullptr ||
        zyl_host_resolver_resolve_host(bootstrap->host_resolver, args->host_name, OnHostResolved,
                                       &bootstrap->host_resolver_config, args) != ZYL_OP_SUCCESS) {
      // The lookup was not started, so OnHostResolved will not use args and the single reference
      // can go.
      ReleaseClientArgs(args);
      return ZYL_OP_ERR;
    }
    return ZYL_OP_SUCCESS;
  }

  // A local endpoint: the host name is the path.
  zyl_socket_endpoint endpoint = {};
  // The search stops at the limit, so an overlong path yields exactly ZYL_ADDRESS_MAX_LEN and is
  // refused. A shorter one leaves at least one zero byte of the cleared endpoint as its
  // terminator.
  const size_t path_len = strnlen(host_name, ZYL_ADDRESS_MAX_LEN);
  if (path_len >= ZYL_ADDRESS_MAX_LEN) {
    zyl_raise_error(ZYL_IO_SOCKET_INVALID_ADDRESS);
    ReleaseClientArgs(args);
    return ZYL_OP_ERR;
  }
  memcpy(endpoint.address, host_name, path_len);
  endpoint.port = 0;
  auto* socket = static_cast<zyl_socket*>(zyl_mem_calloc(bootstrap->allocator, 1, sizeof(zyl_socket)));
  if (socket == nullptr) {
    ReleaseClientArgs(args);
    return ZYL_OP_ERR;
  }
  if (zyl_socket_init(socket, bootstrap->allocator, socket_options) != ZYL_OP_SUCCESS) {
    zyl_mem_release(bootstrap->allocator, socket);
    ReleaseClientArgs(args);
    return ZYL_OP_ERR;
  }
  // The direct connect counts as one attempt. A failure then gives 1 against 1 and is reported;
  // with 0 here the two counters would not meet.
  args->addresses_count = 1;
  zyl_event_loop* connect_loop = zyl_event_loop_group_get_next_loop(bootstrap->event_loop_group);
  // The attempt's own reference, just as OnHostResolved takes one for each address.
  zyl_ref_count_acquire(&args->ref_count);
  if (zyl_socket_connect(socket, &endpoint, connect_loop, OnClientConnectionEstablished, args) != ZYL_OP_SUCCESS) {
    zyl_socket_clean_up(socket);
    zyl_mem_release(bootstrap->allocator, socket);
    // Two references are dropped, the attempt's and the request's, because neither the connect
    // callback nor a set-up report will do it.
    ReleaseClientArgs(args);
    ReleaseClientArgs(args);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// ---- server bootstrap ----

struct zyl_server_bootstrap* zyl_server_bootstrap_new(struct zyl_allocator* allocator,
                                                      struct zyl_event_loop_group* el_group) {
  auto* bootstrap =
      static_cast<zyl_server_bootstrap*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_server_bootstrap)));
  if (bootstrap == nullptr) {
    return nullptr;
  }
  ZYL_LOGF_INFO(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: Initializing server bootstrap with event-loop group %p",
                static_cast<void*>(bootstrap), static_cast<void*>(el_group));
  bootstrap->allocator = allocator;
  bootstrap->event_loop_group = zyl_event_loop_group_acquire(el_group);
  // The first reference is the caller's. Unlike the client bootstrap, this one has no shutdown
  // callback to run at the end.
  zyl_ref_count_init(&bootstrap->ref_count, bootstrap, DestroyServerBootstrap);
  return bootstrap;
}

struct zyl_server_bootstrap* zyl_server_bootstrap_acquire(struct zyl_server_bootstrap* bootstrap) {
  if (bootstrap != nullptr) {
    zyl_ref_count_acquire(&bootstrap->ref_count);
  }
  return bootstrap;
}

void zyl_server_bootstrap_release(struct zyl_server_bootstrap* bootstrap) {
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: releasing server bootstrap reference",
                 static_cast<void*>(bootstrap));
  if (bootstrap != nullptr) {
    zyl_ref_count_release(&bootstrap->ref_count);
  }
}

int zyl_server_bootstrap_set_alpn_callback(struct zyl_server_bootstrap* bootstrap,
                                           zyl_channel_on_protocol_negotiated_fn* on_protocol_negotiated) {
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: Setting ALPN callback", static_cast<void*>(bootstrap));
  // Read when a listener is created, so listeners that already exist keep the callback they
  // started with.
  bootstrap->on_protocol_negotiated = on_protocol_negotiated;
  return ZYL_OP_SUCCESS;
}

// Returns the listener embedded in a larger record. The caller must not free it, but end it
// through zyl_server_bootstrap_destroy_socket_listener.
struct zyl_socket* zyl_server_bootstrap_new_socket_listener(
    const struct zyl_server_socket_channel_bootstrap_options* bootstrap_options) {
  zyl_server_bootstrap* bootstrap = bootstrap_options->bootstrap;
  auto* args = static_cast<ServerConnectionArgs*>(
      zyl_mem_calloc(bootstrap->allocator, 1, sizeof(ServerConnectionArgs)));
  if (args == nullptr) {
    return nullptr;
  }
  ZYL_LOGF_INFO(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: attempting to initialize a new server socket listener for %s:%d",
                static_cast<void*>(bootstrap), bootstrap_options->host_name,
                static_cast<int>(bootstrap_options->port));
  zyl_ref_count_init(&args->ref_count, args, DestroyServerArgs);
  args->user_data = bootstrap_options->user_data;
  args->bootstrap = zyl_server_bootstrap_acquire(bootstrap);
  args->incoming_callback = bootstrap_options->incoming_callback;
  args->shutdown_callback = bootstrap_options->shutdown_callback;
  // Once this is set, any release that destroys the record runs it. A failure further down
  // therefore calls it too, before null is returned.
  args->destroy_callback = bootstrap_options->destroy_callback;
  args->on_protocol_negotiated = bootstrap->on_protocol_negotiated;
  args->enable_read_back_pressure = bootstrap_options->enable_read_back_pressure;
  zyl_task_init(&args->listener_destroy_task, ListenerDestroyTask, args, "listener socket destroy");
  if (bootstrap_options->tls_options != nullptr) {
    ZYL_LOGF_INFO(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: using tls on listener",
                  static_cast<const void*>(bootstrap_options->tls_options));
    if (CopyTlsOptions(args, bootstrap_options->tls_options, args->on_protocol_negotiated, args,
                       ServerTlsNegotiationResult, ServerTlsDataRead, ServerTlsError) != ZYL_OP_SUCCESS) {
      // Here use_tls is still false, so the options that failed to copy are left alone.
      ReleaseServerArgs(args);
      return nullptr;
    }
  }
  zyl_event_loop* accept_loop = zyl_event_loop_group_get_next_loop(bootstrap->event_loop_group);
  if (zyl_socket_init(&args->listener, bootstrap->allocator, bootstrap_options->socket_options) != ZYL_OP_SUCCESS) {
    // The listener socket was not initialised, so only the record is released, without the socket
    // clean-up done further down.
    ReleaseServerArgs(args);
    return nullptr;
  }
  zyl_socket_endpoint endpoint = {};
  size_t host_name_len = 0;
  if (zyl_secure_strlen(bootstrap_options->host_name, ZYL_ADDRESS_MAX_LEN, &host_name_len) != ZYL_OP_SUCCESS) {
    zyl_raise_error(ZYL_IO_SOCKET_INVALID_ADDRESS);
  } else {
    memcpy(endpoint.address, bootstrap_options->host_name, host_name_len);
    endpoint.port = bootstrap_options->port;
    // The order is fixed: bind, listen, then accept. The first failure skips the remaining steps
    // and falls through to the shared clean-up.
    if (zyl_socket_bind(&args->listener, &endpoint) == ZYL_OP_SUCCESS &&
        zyl_socket_listen(&args->listener, 1024) == ZYL_OP_SUCCESS &&
        zyl_socket_start_accept(&args->listener, accept_loop, OnServerConnectionResult, args) == ZYL_OP_SUCCESS) {
      return &args->listener;
    }
  }
  // Saved because the clean-up, and the destroy callback it may run, can overwrite the last error.
  // It is raised again just before returning.
  const int error = zyl_last_error();
  zyl_socket_clean_up(&args->listener);
  ReleaseServerArgs(args);
  zyl_raise_error(error);
  return nullptr;
}

// Returns before the listener is gone, as the work happens in ListenerDestroyTask. Call it once
// per listener and do not use the pointer afterwards.
void zyl_server_bootstrap_destroy_socket_listener(struct zyl_server_bootstrap* bootstrap,
                                                  struct zyl_socket* listener) {
  // Valid only for a pointer returned by zyl_server_bootstrap_new_socket_listener, since it steps
  // back from the embedded field to the record around it.
  auto* args = ZYL_CONTAINER_OF(listener, ServerConnectionArgs, listener);
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: releasing bootstrap reference", static_cast<void*>(bootstrap));
  // Scheduled on the loop that accepts for this listener, so stopping cannot overlap with a
  // running accept callback.
  zyl_event_loop_schedule_task_now(listener->event_loop, &args->listener_destroy_task);
}
