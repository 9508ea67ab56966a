// The connection manager: a pool of client connections to one endpoint.
// Every operation changes the counters under the lock and collects the work
// into a transaction, which runs once the lock is dropped.
#include "zyl/http/connection_manager.h"

#include <string.h>

#include "zyl/common/linked_list.h"
#include "zyl/common/logging.h"
#include "zyl/common/mutex.h"
#include "zyl/common/string.h"
#include "zyl/http/connection_monitor.h"
#include "zyl/http/private/connection_impl.h"
#include "zyl/http/proxy.h"
#include "zyl/io/channel.h"
#include "zyl/io/channel_bootstrap.h"
#include "zyl/io/event_loop.h"
#include "zyl/io/socket.h"
#include "zyl/io/tls_channel_handler.h"

namespace {

// Hands pooled client connections to callers and opens new ones while the limit allows. An
// acquisition is queued, then matched under the lock with an idle connection or covered by a new
// connect; connection setup, connection shutdown and returned connections run the same matching
// step again. User callbacks, connects and releases follow without the lock. When the last outside
// reference goes, the manager stops pooling, fails the waiters and lives on until its vended,
// connecting, open and releasing counts are zero; one transaction then claims the destruction.
enum ManagerState { kReady = 1, kShuttingDown = 2 };

bool DefaultIsCallersThread(zyl_channel* channel) { return zyl_channel_thread_is_callers_thread(channel); }

// The entries are positional and must stay in the order of the table's fields. Tests or other
// transports can replace them through zyl_http_connection_manager_set_system_vtable.
zyl_http_connection_manager_system_vtable s_default_system_vtable = {
    zyl_http_client_connect,           zyl_http_connection_close,   zyl_http_connection_release,
    zyl_http_connection_new_requests_allowed, zyl_high_res_clock_get_ticks, DefaultIsCallersThread,
    zyl_http_connection_get_channel};

// Converts milliseconds to nanoseconds and sticks at the maximum instead of wrapping. 30000 ms
// gives 30000000000 ns, while 18446744073710 ms no longer fits and gives UINT64_MAX. A wrapped
// value would turn a very long idle limit into a short one.
uint64_t MsToNsSaturating(uint64_t ms) {
  uint64_t ns = 0;
  return __builtin_mul_overflow(ms, static_cast<uint64_t>(1000000), &ns) ? UINT64_MAX : ns;
}

// Stops at UINT64_MAX as well, so a deadline built from a saturated limit stays far in the future.
uint64_t AddSaturating(uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

}  // namespace

// Apart from the lists and counters, most fields are set while the manager is created and then
// read without the lock. The counters describe where connections and waiters currently are, and
// shutdown depends on them being exact.
struct zyl_http_connection_manager {
  zyl_allocator* allocator;
  // A borrowed pointer; the table must live as long as the manager.
  const zyl_http_connection_manager_system_vtable* system_vtable;
  // Told once that a successfully created manager has gone. May be null.
  zyl_http_connection_manager_shutdown_complete_fn* shutdown_complete_callback;
  void* shutdown_complete_user_data;
  // Guards the state, both lists, the counters, external_ref_count and destruction_claimed. It is
  // not held during user callbacks or connection releases, since those may come back into the
  // manager.
  zyl_mutex lock;
  // Moves from kReady to kShuttingDown once and does not go back.
  ManagerState state;
  size_t idle_connection_count;
  // Filled at the back and handed out from the back, so the connection used last is reused first
  // and the longest idle ones gather at the front, where culling looks.
  zyl_linked_list idle_connections;
  // Served from the front, in order of arrival. In the ready state this list and the idle list are
  // not both filled after a transaction has been built.
  zyl_linked_list pending_acquisitions;
  size_t pending_acquisition_count;
  // Connects that were promised under the lock and have not yet reported. It is raised before the
  // connect call is made, so that another thread does not start connects for the same waiters.
  size_t pending_connects_count;
  // Connections handed to callers and not yet returned through
  // zyl_http_connection_manager_release_connection, including any that have closed meanwhile.
  size_t vended_connection_count;
  // Connections that were set up and whose shutdown has not been reported, whether idle, vended or
  // being released.
  size_t open_connection_count;
  // Connections a transaction took out of the pool and has still to release
  // outside the lock: the manager stays alive until each is released, since
  // such a connection's shutdown can run on its own thread meanwhile.
  size_t releasing_connection_count;
  // Set once by the transaction that will destroy the manager: with the
  // releases counted outside the lock, two transactions can both find the
  // counts at zero, and only one may destroy.
  bool destruction_claimed;
  zyl_client_bootstrap* bootstrap;
  size_t initial_window_size;
  zyl_socket_options socket_options;
  // Owned copy, or null for cleartext connections.
  zyl_tls_connection_options* tls_connection_options;
  zyl_http_connection_monitoring_options monitoring_options;
  bool has_monitoring_options;
  zyl_string* host;
  zyl_http_proxy_config* proxy_config;
  // The tls_options pointer inside this copy refers to proxy_ev_tls_options, not to the caller's
  // options.
  zyl_proxy_env_var_settings proxy_ev_settings;
  zyl_tls_connection_options* proxy_ev_tls_options;
  bool has_proxy_ev_settings;
  uint16_t port;
  // Bounds the vended connections plus the pending connects; it is not compared with
  // open_connection_count.
  size_t max_connections;
  // References held by users. The manager does not vanish at zero but starts to shut down.
  size_t external_ref_count;
  bool enable_read_back_pressure;
  uint64_t max_connection_idle_in_milliseconds;
  // One task that is rescheduled after each run. Null when no idle limit was set.
  zyl_task* cull_task;
  // The loop that runs both the culling and the final destruction. Null when culling is off.
  zyl_event_loop* cull_event_loop;
  zyl_task* final_destruction_task;
};

namespace {

// Pool entry for one idle connection. It exists only while the connection is idle or on its way to
// being released.
struct IdleConnection {
  zyl_allocator* allocator;
  zyl_linked_list_node node;
  // Clock value in nanoseconds from which the connection may be culled.
  uint64_t cull_timestamp;
  zyl_http_connection* connection;
};

// One waiting caller. It moves from pending_acquisitions to a transaction's completions through
// the same node, so it must be off the first list before it joins the second.
struct Acquisition {
  zyl_allocator* allocator;
  zyl_linked_list_node node;
  zyl_http_connection_manager* manager;
  zyl_http_connection_manager_on_connection_setup_fn* callback;
  void* user_data;
  zyl_http_connection* connection;
  int error_code;
  // Embedded so that moving the callback to another thread needs no further allocation that could
  // fail.
  zyl_channel_task acquisition_task;
};

// Copy of the state and counters taken under the lock, so the log line shows values that belong
// together although it is written after unlocking.
struct Snapshot {
  // Stays false when an operation changed nothing, such as a release that leaves other references.
  bool initialized;
  ManagerState state;
  size_t idle_connection_count;
  size_t pending_acquire_count;
  size_t pending_connect_count;
  size_t vended_connection_count;
  size_t open_connection_count;
  size_t external_ref_count;
};

// Lives on the stack of one operation. It is filled under the lock and carried out afterwards, and
// the connections and acquisitions it holds are no longer reachable through the manager's lists.
struct Transaction {
  zyl_http_connection_manager* manager;
  zyl_allocator* allocator;
  zyl_linked_list completions;
  // At most one connection per transaction, stored without a pool entry. Connections taken from
  // the pool in bulk go into connections_to_release.
  zyl_http_connection* connection_to_release;
  zyl_linked_list connections_to_release;
  Snapshot snapshot;
  // Already counted in pending_connects_count, so each of them must end in a setup callback or be
  // taken back after a failed start.
  size_t new_connections;
  // Connections of this transaction counted in releasing_connection_count.
  size_t releasing;
  bool should_destroy;
};

void InitTransaction(Transaction* work, zyl_http_connection_manager* manager) {
  memset(work, 0, sizeof(*work));
  work->manager = manager;
  work->allocator = manager->allocator;
  zyl_linked_list_init(&work->completions);
  zyl_linked_list_init(&work->connections_to_release);
}

// Under the lock: the transaction releases the connection once it runs.
void TakeForRelease(Transaction* work, zyl_http_connection* connection) {
  // Overwrites the single slot, so a transaction may call this once. Its three callers each take
  // no more than one connection.
  work->connection_to_release = connection;
  ++work->manager->releasing_connection_count;
  ++work->releasing;
}

// Needs the lock, since it reads the counters that other threads change.
void TakeSnapshot(Transaction* work) {
  const zyl_http_connection_manager* m = work->manager;
  work->snapshot = {true,
                    m->state,
                    m->idle_connection_count,
                    m->pending_acquisition_count,
                    m->pending_connects_count,
                    m->vended_connection_count,
                    m->open_connection_count,
                    m->external_ref_count};
}

void* Id(const zyl_http_connection_manager* manager) { return const_cast<zyl_http_connection_manager*>(manager); }

// Allocates a pool entry or returns null. Callers treat null as a reason to release the connection
// rather than as an error, so running out of memory costs reuse and nothing else.
IdleConnection* NewIdleRecord(zyl_http_connection_manager* manager, zyl_http_connection* connection,
                              uint64_t cull_timestamp) {
  auto* idle = static_cast<IdleConnection*>(zyl_mem_calloc(manager->allocator, 1, sizeof(IdleConnection)));
  if (idle == nullptr) {
    return nullptr;
  }
  idle->allocator = manager->allocator;
  idle->connection = connection;
  idle->cull_timestamp = cull_timestamp;
  return idle;
}

uint64_t CullTimeFromNow(zyl_http_connection_manager* manager) {
  uint64_t now = 0;
  // The clock entry is optional for this function. Without it, or when it fails, the deadline
  // counts from zero.
  if (manager->system_vtable->get_monotonic_time == nullptr || manager->system_vtable->get_monotonic_time(&now)) {
    now = 0;
  }
  return AddSaturating(now, MsToNsSaturating(manager->max_connection_idle_in_milliseconds));
}

// Moves an acquisition into the completions with its outcome.
void CompleteAcquisition(Transaction* work, Acquisition* acquisition, zyl_http_connection* connection, int error) {
  acquisition->connection = connection;
  acquisition->error_code = error;
  if (connection == nullptr && error == 0) {
    ZYL_LOGF_FATAL(ZYL_LS_HTTP_CONNECTION_MANAGER,
                   "id=%p: Connection acquisition completed with NULL connection and no error code.  Investigate.",
                   Id(work->manager));
    acquisition->error_code = ZYL_ERROR_UNKNOWN;
  }
  zyl_linked_list_push_back(&work->completions, &acquisition->node);
}

// Fails acquisitions from the front while fewer connects are in flight than
// acquisitions wait.
void FailExcessAcquisitions(Transaction* work, const int* errors, size_t error_count, int error) {
  zyl_http_connection_manager* manager = work->manager;
  size_t i = 0;
  // Stops as soon as the remaining waiters are covered. With 2 connects pending and 3 waiters a
  // single acquisition fails, the oldest one.
  while (manager->pending_connects_count < manager->pending_acquisition_count) {
    int code = error;
    if (errors != nullptr) {
      // Spreads the recorded errors over the waiters and repeats the last one: two errors for
      // three waiters are used as entries 0, 1 and 1. With an array the count must be at least 1,
      // or the index would wrap.
      code = errors[i < error_count ? i : error_count - 1];
    }
    ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Failing excess connection acquisition with error code %d",
                   Id(manager), code);
    auto* acquisition =
        ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&manager->pending_acquisitions), Acquisition, node);
    --manager->pending_acquisition_count;
    CompleteAcquisition(work, acquisition, nullptr, code);
    ++i;
  }
}

// Needs the lock and is more than a query: a true result also claims the destruction, so later
// calls return false. The caller that gets true has to carry it through.
bool s_zyl_http_connection_manager_should_destroy(zyl_http_connection_manager* manager) {
  if (manager->state != kShuttingDown) {
    return false;
  }
  if (manager->external_ref_count != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: ref count is non zero while in the shut down state",
                   Id(manager));
    return false;
  }
  // Each of these counts stands for a callback or a call that will still use the manager. The last
  // such event asks again after lowering its count.
  if (manager->vended_connection_count > 0 || manager->pending_connects_count > 0 ||
      manager->open_connection_count > 0 || manager->releasing_connection_count > 0 ||
      manager->destruction_claimed) {
    return false;
  }
  // The build step moves idle connections out before it asks, so an entry left here would mean a
  // broken counter.
  ZYL_FATAL_ASSERT(manager->idle_connection_count == 0);
  manager->destruction_claimed = true;
  return true;
}

// Under the lock.
void s_zyl_http_connection_manager_build_transaction(Transaction* work) {
  zyl_http_connection_manager* manager = work->manager;
  if (manager->state == kReady) {
    while (!zyl_linked_list_empty(&manager->pending_acquisitions) &&
           !zyl_linked_list_empty(&manager->idle_connections)) {
      // Taking from the back picks the connection with the latest deadline and lets the older ones
      // run into their idle limit.
      auto* idle = ZYL_CONTAINER_OF(zyl_linked_list_pop_back(&manager->idle_connections), IdleConnection, node);
      zyl_http_connection* connection = idle->connection;
      ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Grabbing pooled connection (%p)", Id(manager),
                     static_cast<void*>(connection));
      auto* acquisition =
          ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&manager->pending_acquisitions), Acquisition, node);
      --manager->pending_acquisition_count;
      CompleteAcquisition(work, acquisition, connection, 0);
      // Counted as vended before the callback runs, so the manager cannot be destroyed while
      // delivery is still under way.
      ++manager->vended_connection_count;
      --manager->idle_connection_count;
      zyl_mem_release(idle->allocator, idle);
    }
    if (zyl_linked_list_empty(&manager->idle_connections) &&
        manager->pending_connects_count < manager->pending_acquisition_count) {
      // The subtraction below is unsigned, so a sum above the limit would wrap and allow a huge
      // number of connects.
      ZYL_FATAL_ASSERT(manager->max_connections >= manager->vended_connection_count + manager->pending_connects_count);
      const size_t room = manager->max_connections - (manager->pending_connects_count + manager->vended_connection_count);
      const size_t wanted = manager->pending_acquisition_count - manager->pending_connects_count;
      // With a limit of 5, 2 vended, 1 connect pending and 4 waiters, room is 2 and wanted is 3,
      // so 2 connects start and pending_connects_count becomes 3. The fourth waiter stays queued
      // until a connection comes back or a slot frees up.
      work->new_connections = room < wanted ? room : wanted;
      manager->pending_connects_count += work->new_connections;
    }
  } else {
    zyl_linked_list_move_all_back(&work->connections_to_release, &manager->idle_connections);
    // The count is raised before the lock is dropped, which makes the destroy check below return
    // false while these connections still await their release.
    manager->releasing_connection_count += manager->idle_connection_count;
    work->releasing += manager->idle_connection_count;
    manager->idle_connection_count = 0;
    const size_t failed = manager->pending_acquisition_count;
    while (!zyl_linked_list_empty(&manager->pending_acquisitions)) {
      auto* acquisition =
          ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&manager->pending_acquisitions), Acquisition, node);
      ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER,
                     "id=%p: Failing pending connection acquisition due to manager shut down", Id(manager));
      CompleteAcquisition(work, acquisition, nullptr, ZYL_ERROR_HTTP_CONNECTION_MANAGER_SHUTTING_DOWN);
    }
    ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: manager release, failing %zu pending acquisitions",
                  Id(manager), failed);
    manager->pending_acquisition_count = 0;
    // Asked after the idle list has been emptied and the releases counted. If releases are due it
    // returns false, and the execute step asks again once they are done.
    work->should_destroy = s_zyl_http_connection_manager_should_destroy(manager);
  }
  TakeSnapshot(work);
}

void s_zyl_http_connection_manager_on_connection_setup(zyl_http_connection* connection, int error_code,
                                                       void* user_data);
void s_zyl_http_connection_manager_on_connection_shutdown(zyl_http_connection* connection, int error_code,
                                                          void* user_data);
void DestroyManager(zyl_http_connection_manager* manager);
void ScheduleDestruction(zyl_http_connection_manager* manager);

// Delivers a vended connection on the connection's own thread and then frees the acquisition.
void s_connection_acquisition_task(zyl_channel_task*, void* arg, zyl_task_status status) {
  auto* acquisition = static_cast<Acquisition*>(arg);
  zyl_http_connection_manager* manager = acquisition->manager;
  if (status == ZYL_TASK_STATUS_CANCELED) {
    ZYL_LOGF_WARN(ZYL_LS_HTTP_CONNECTION_MANAGER,
                  "id=%p: Failed to complete connection acquisition because the connection was closed", Id(manager));
    acquisition->callback(nullptr, ZYL_ERROR_HTTP_CONNECTION_CLOSED, acquisition->user_data);
    // The callback got no connection, so the user will not return it. Handing it back here lowers
    // the vended count, without which the limit would shrink for good and shutdown would never
    // finish.
    zyl_http_connection_manager_release_connection(manager, acquisition->connection);
  } else {
    ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER,
                   "id=%p: Successfully completed connection acquisition with connection id=%p", Id(manager),
                   static_cast<void*>(acquisition->connection));
    acquisition->callback(acquisition->connection, acquisition->error_code, acquisition->user_data);
  }
  zyl_mem_release(acquisition->allocator, acquisition);
}

void ReleaseConnection(zyl_http_connection_manager* manager, zyl_http_connection* connection) {
  ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Releasing connection (id=%p)", Id(manager),
                static_cast<void*>(connection));
  manager->system_vtable->release_connection(connection);
}

// Without the lock.
void s_zyl_http_connection_manager_execute_transaction(Transaction* work) {
  zyl_http_connection_manager* manager = work->manager;
  const Snapshot& s = work->snapshot;
  if (s.initialized) {
    ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER,
                   "id=%p: snapshot - state=%d, idle_connection_count=%zu, pending_acquire_count=%zu, "
                   "pending_connect_count=%zu, vended_connection_count=%zu, open_connection_count=%zu, ref_count=%zu",
                   Id(manager), static_cast<int>(s.state), s.idle_connection_count, s.pending_acquire_count,
                   s.pending_connect_count, s.vended_connection_count, s.open_connection_count,
                   s.external_ref_count);
  } else {
    ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: snapshot not initialized by control flow", Id(manager));
  }

  while (!zyl_linked_list_empty(&work->connections_to_release)) {
    auto* idle = ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&work->connections_to_release), IdleConnection, node);
    ReleaseConnection(manager, idle->connection);
    zyl_mem_release(idle->allocator, idle);
  }
  if (work->connection_to_release != nullptr) {
    ReleaseConnection(manager, work->connection_to_release);
  }

  bool should_destroy = work->should_destroy;
  // Settled only after the releases have returned. A released connection may have run its shutdown
  // callback on another thread already; that callback saw the count above zero and left the
  // destruction to this check.
  if (work->releasing > 0) {
    zyl_mutex_lock(&manager->lock);
    ZYL_FATAL_ASSERT(manager->releasing_connection_count >= work->releasing);
    manager->releasing_connection_count -= work->releasing;
    // The or keeps a claim that the build step has already made, since a second query returns
    // false once the destruction is claimed.
    should_destroy = s_zyl_http_connection_manager_should_destroy(manager) || should_destroy;
    zyl_mutex_unlock(&manager->lock);
  }
  if (work->new_connections > 0) {
    ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Requesting %zu new connections from http", Id(manager),
                  work->new_connections);
    // The array may fail to allocate. The connects still go ahead, and last_error then stands in
    // for the separate codes.
    int* errors = static_cast<int*>(zyl_mem_calloc(work->allocator, work->new_connections, sizeof(int)));
    size_t error_count = 0;
    int last_error = 0;
    for (size_t i = 0; i < work->new_connections; ++i) {
      zyl_http_client_connection_options options = {};
      options.self_size = sizeof(options);
      options.allocator = manager->allocator;
      options.bootstrap = manager->bootstrap;
      options.host_name = zyl_byte_cursor_from_string(manager->host);
      options.port = manager->port;
      options.socket_options = &manager->socket_options;
      options.tls_options = manager->tls_connection_options;
      zyl_http_proxy_options proxy_options;
      if (manager->proxy_config != nullptr) {
        // Rebuilt in each round, because the proxy options live on the stack for the duration of
        // one connect call.
        zyl_http_proxy_options_init_from_config(&proxy_options, manager->proxy_config);
        options.proxy_options = &proxy_options;
      }
      options.proxy_ev_settings = manager->has_proxy_ev_settings ? &manager->proxy_ev_settings : nullptr;
      // Invalid options are left out here. Passing them on would make
      // zyl_http_client_connect_internal reject the connect.
      if (manager->has_monitoring_options &&
          zyl_http_connection_monitoring_options_is_valid(&manager->monitoring_options)) {
        options.monitoring_options = &manager->monitoring_options;
      }
      options.initial_window_size = manager->initial_window_size;
      options.manual_window_management = manager->enable_read_back_pressure;
      options.on_setup = s_zyl_http_connection_manager_on_connection_setup;
      options.on_shutdown = s_zyl_http_connection_manager_on_connection_shutdown;
      options.user_data = manager;
      // A connect that fails right here brings no setup callback, so its share of
      // pending_connects_count has to be taken back below. One that starts is settled by the
      // callback instead.
      if (manager->system_vtable->create_connection(&options)) {
        last_error = zyl_last_error();
        ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: http connection creation failed with error code %d(%s)",
                       Id(manager), last_error, zyl_error_name(last_error));
        if (errors != nullptr) {
          errors[error_count] = last_error;
        }
        ++error_count;
      }
    }
    if (error_count > 0) {
      zyl_mutex_lock(&manager->lock);
      ZYL_FATAL_ASSERT(manager->pending_connects_count >= error_count);
      // The count is lowered before the excess is worked out; otherwise the failed connects would
      // still seem to cover waiters.
      manager->pending_connects_count -= error_count;
      // Adds the failed acquisitions to this same transaction, so the completion loop below
      // reports them too.
      FailExcessAcquisitions(work, errors, errors != nullptr ? error_count : 0, last_error);
      should_destroy = s_zyl_http_connection_manager_should_destroy(manager) || should_destroy;
      zyl_mutex_unlock(&manager->lock);
    }
    zyl_mem_release(work->allocator, errors);
  }

  // Runs without the lock, so a callback can acquire or return connections on the same manager.
  while (!zyl_linked_list_empty(&work->completions)) {
    auto* acquisition = ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&work->completions), Acquisition, node);
    if (acquisition->error_code != 0) {
      ZYL_LOGF_WARN(ZYL_LS_HTTP_CONNECTION_MANAGER,
                    "id=%p: Failed to complete connection acquisition with error_code %d(%s)", Id(manager),
                    acquisition->error_code, zyl_error_name(acquisition->error_code));
      acquisition->callback(nullptr, acquisition->error_code, acquisition->user_data);
    } else {
      zyl_channel* channel = manager->system_vtable->connection_get_channel(acquisition->connection);
      // A connection is handed over on its own channel's thread. If this is another thread, the
      // acquisition becomes a task there; errors have no channel and are reported directly.
      if (!manager->system_vtable->is_callers_thread(channel)) {
        zyl_channel_task_init(&acquisition->acquisition_task, s_connection_acquisition_task, acquisition,
                              "s_connection_acquisition_task");
        zyl_channel_schedule_task_now(channel, &acquisition->acquisition_task);
        // The acquisition now belongs to the task, which frees it. Falling through to the release
        // below would free it while it is still scheduled.
        continue;
      }
      ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER,
                     "id=%p: Successfully completed connection acquisition with connection id=%p", Id(manager),
                     static_cast<void*>(acquisition->connection));
      acquisition->callback(acquisition->connection, 0, acquisition->user_data);
    }
    zyl_mem_release(acquisition->allocator, acquisition);
  }

  if (should_destroy) {
    // Nothing may touch the manager after this call, since it may already be freed when the call
    // returns.
    ScheduleDestruction(manager);
  }
}

// Receives the outcome of one connect. A new connection goes through the idle list first, and the
// build step hands it to the oldest waiter under the same lock, so no other thread can take it in
// between.
void s_zyl_http_connection_manager_on_connection_setup(zyl_http_connection* connection, int error_code,
                                                       void* user_data) {
  auto* manager = static_cast<zyl_http_connection_manager*>(user_data);
  Transaction work;
  InitTransaction(&work, manager);
  if (connection != nullptr) {
    ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Received new connection (id=%p) from http layer",
                   Id(manager), static_cast<void*>(connection));
    const uint64_t cull_time = CullTimeFromNow(manager);
    zyl_mutex_lock(&manager->lock);
    ZYL_FATAL_ASSERT(manager->pending_connects_count > 0);
    --manager->pending_connects_count;
    // During shutdown no entry is made. A null entry, for that reason or for lack of memory, sends
    // the connection straight to release.
    IdleConnection* idle = manager->state == kReady ? NewIdleRecord(manager, connection, cull_time) : nullptr;
    if (idle == nullptr) {
      ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: New connection (id=%p) releasing immediately",
                     Id(manager), static_cast<void*>(connection));
      TakeForRelease(&work, connection);
    } else {
      zyl_linked_list_push_back(&manager->idle_connections, &idle->node);
      ++manager->idle_connection_count;
    }
    // Counted even if the connection is released at once, because its shutdown callback will lower
    // the count either way.
    ++manager->open_connection_count;
  } else {
    ZYL_LOGF_WARN(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Failed to obtain new connection from http layer, error %d(%s)",
                  Id(manager), error_code, zyl_error_name(error_code));
    zyl_mutex_lock(&manager->lock);
    ZYL_FATAL_ASSERT(manager->pending_connects_count > 0);
    --manager->pending_connects_count;
    // Runs before the build step, so the build finds the remaining waiters covered and starts no
    // new connect in response to this failure.
    FailExcessAcquisitions(&work, nullptr, 0, error_code);
  }
  s_zyl_http_connection_manager_build_transaction(&work);
  zyl_mutex_unlock(&manager->lock);
  s_zyl_http_connection_manager_execute_transaction(&work);
}

// Lowers the open count and drops the connection from the pool if it was idle. A vended connection
// is not found here; it stays vended until the user returns it, when the availability check
// decides its fate.
void s_zyl_http_connection_manager_on_connection_shutdown(zyl_http_connection* connection, int, void* user_data) {
  auto* manager = static_cast<zyl_http_connection_manager*>(user_data);
  Transaction work;
  InitTransaction(&work, manager);
  ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: shutdown received for connection (id=%p)", Id(manager),
                 static_cast<void*>(connection));
  zyl_mutex_lock(&manager->lock);
  ZYL_FATAL_ASSERT(manager->open_connection_count > 0);
  --manager->open_connection_count;
  for (zyl_linked_list_node* node = zyl_linked_list_begin(&manager->idle_connections);
       node != zyl_linked_list_end(&manager->idle_connections); node = zyl_linked_list_next(node)) {
    auto* idle = ZYL_CONTAINER_OF(node, IdleConnection, node);
    if (idle->connection == connection) {
      zyl_linked_list_remove(node);
      --manager->idle_connection_count;
      // The pool held a reference to the idle connection, which is released once the lock is
      // dropped.
      TakeForRelease(&work, connection);
      zyl_mem_release(idle->allocator, idle);
      // The entry has just been freed, so the loop must not read its next link. A connection has
      // at most one entry.
      break;
    }
  }
  s_zyl_http_connection_manager_build_transaction(&work);
  zyl_mutex_unlock(&manager->lock);
  s_zyl_http_connection_manager_execute_transaction(&work);
}

void ScheduleCull(zyl_http_connection_manager* manager);

void s_cull_task(zyl_task*, void* arg, zyl_task_status status) {
  // DestroyManager cancels the task, and a canceled run must not touch the manager or schedule
  // itself again.
  if (status != ZYL_TASK_STATUS_RUN_READY) {
    return;
  }
  auto* manager = static_cast<zyl_http_connection_manager*>(arg);
  ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: culling idle connections", Id(manager));
  uint64_t now = 0;
  if (manager->system_vtable->get_monotonic_time(&now) == ZYL_OP_SUCCESS) {
    Transaction work;
    InitTransaction(&work, manager);
    zyl_mutex_lock(&manager->lock);
    if (manager->state == kReady) {
      while (!zyl_linked_list_empty(&manager->idle_connections)) {
        auto* idle = ZYL_CONTAINER_OF(zyl_linked_list_front(&manager->idle_connections), IdleConnection, node);
        // The front has waited longest, so the first entry that is not yet due ends the search. A
        // deadline equal to now counts as due.
        if (idle->cull_timestamp > now) {
          break;
        }
        zyl_linked_list_remove(&idle->node);
        // The entry moves along with its connection, and the execute step frees it after the
        // release.
        zyl_linked_list_push_back(&work.connections_to_release, &idle->node);
        --manager->idle_connection_count;
        // Released outside the lock like every other connection a
        // transaction takes out of the pool: counted, so that a release of
        // the manager meanwhile cannot destroy it under the release.
        ++manager->releasing_connection_count;
        ++work.releasing;
        ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: culling idle connection (%p)", Id(manager),
                       static_cast<void*>(idle->connection));
      }
    }
    // The matching step is skipped here, as idle connections imply that no acquisition waits, so
    // the snapshot has to be taken directly.
    TakeSnapshot(&work);
    zyl_mutex_unlock(&manager->lock);
    s_zyl_http_connection_manager_execute_transaction(&work);
  }
  ScheduleCull(manager);
}

// Sets the next culling run. Without an idle limit it does nothing.
void ScheduleCull(zyl_http_connection_manager* manager) {
  if (manager->cull_task == nullptr || manager->cull_event_loop == nullptr) {
    return;
  }
  uint64_t now = 0;
  if (manager->system_vtable->get_monotonic_time(&now)) {
    return;
  }
  // With an empty pool one full limit ahead is early enough, since a connection parked later
  // expires later. With a limit of 1 s and a clock at 5 s the task wakes at 6 s; if a connection
  // was parked at 5.4 s, that run finds it not yet due and schedules 6.4 s.
  uint64_t next = AddSaturating(now, MsToNsSaturating(manager->max_connection_idle_in_milliseconds));
  zyl_mutex_lock(&manager->lock);
  if (!zyl_linked_list_empty(&manager->idle_connections)) {
    next = ZYL_CONTAINER_OF(zyl_linked_list_front(&manager->idle_connections), IdleConnection, node)->cull_timestamp;
  }
  zyl_mutex_unlock(&manager->lock);
  // Called after unlocking, so the event loop is not entered with the manager's lock held.
  zyl_event_loop_schedule_task_future(manager->cull_event_loop, manager->cull_task, next);
}

void DestroyManager(zyl_http_connection_manager* manager) {
  if (manager->cull_task != nullptr && manager->cull_event_loop != nullptr) {
    // The task refers to the manager and is freed below, so it has to leave the loop first.
    zyl_event_loop_cancel_task(manager->cull_event_loop, manager->cull_task);
  }
  ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Destroying self", Id(manager));
  ZYL_FATAL_ASSERT(manager->pending_connects_count == 0);
  ZYL_FATAL_ASSERT(manager->vended_connection_count == 0);
  ZYL_FATAL_ASSERT(manager->pending_acquisition_count == 0);
  ZYL_FATAL_ASSERT(manager->open_connection_count == 0);
  ZYL_FATAL_ASSERT(zyl_linked_list_empty(&manager->pending_acquisitions));
  ZYL_FATAL_ASSERT(zyl_linked_list_empty(&manager->idle_connections));
  zyl_string_destroy(manager->host);
  zyl_http_proxy_config_destroy(manager->proxy_config);
  if (manager->tls_connection_options != nullptr) {
    // Frees what the options hold, then the struct itself, mirroring the two steps in
    // CopyTlsOptions.
    zyl_tls_connection_options_clean_up(manager->tls_connection_options);
    zyl_mem_release(manager->allocator, manager->tls_connection_options);
  }
  if (manager->proxy_ev_tls_options != nullptr) {
    zyl_tls_connection_options_clean_up(manager->proxy_ev_tls_options);
    zyl_mem_release(manager->allocator, manager->proxy_ev_tls_options);
  }
  zyl_mem_release(manager->allocator, manager->cull_task);
  zyl_mutex_clean_up(&manager->lock);
  if (manager->bootstrap != nullptr) {
    zyl_client_bootstrap_release(manager->bootstrap);
  }
  if (manager->shutdown_complete_callback != nullptr) {
    // Runs after the manager's own resources are gone but before its memory is released, because
    // the callback and its argument are read from it.
    manager->shutdown_complete_callback(manager->shutdown_complete_user_data);
  }
  zyl_mem_release(manager->allocator, manager->final_destruction_task);
  zyl_mem_release(manager->allocator, manager);
}

void FinalDestructionTask(zyl_task*, void* arg, zyl_task_status) {
  DestroyManager(static_cast<zyl_http_connection_manager*>(arg));
}

// With a cull loop the destruction is queued there as a task of its own. The caller may be
// s_cull_task, which still uses the manager to schedule its next run after the transaction, so
// destroying in place would pull it away.
void ScheduleDestruction(zyl_http_connection_manager* manager) {
  if (manager->cull_event_loop != nullptr) {
    manager->final_destruction_task = static_cast<zyl_task*>(zyl_mem_calloc(manager->allocator, 1, sizeof(zyl_task)));
    if (manager->final_destruction_task != nullptr) {
      zyl_task_init(manager->final_destruction_task, FinalDestructionTask, manager, "final_scheduled_destruction");
      zyl_event_loop_schedule_task_now(manager->cull_event_loop, manager->final_destruction_task);
      return;
    }
  }
  DestroyManager(manager);
}

// Returns an owned copy or null. If copying the contents fails, just the bare struct is released,
// since there is nothing in it to clean up.
zyl_tls_connection_options* CopyTlsOptions(zyl_allocator* allocator, const zyl_tls_connection_options* from) {
  auto* to = static_cast<zyl_tls_connection_options*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_tls_connection_options)));
  if (to == nullptr) {
    return nullptr;
  }
  if (zyl_tls_connection_options_copy(to, from)) {
    zyl_mem_release(allocator, to);
    return nullptr;
  }
  return to;
}

// Logs, raises the error and returns null, so zyl_http_connection_manager_new can use it directly
// in its return statements.
zyl_http_connection_manager* InvalidManagerOptions(const char* message) {
  ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION_MANAGER, "%s", message);
  zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  return nullptr;
}

}  // namespace

// Checks the four entries that create, close, release and test a connection; the others are not
// looked at.
bool zyl_http_connection_manager_system_vtable_is_valid(
    const struct zyl_http_connection_manager_system_vtable* table) {
  return table != nullptr && table->create_connection != nullptr && table->close_connection != nullptr &&
         table->release_connection != nullptr && table->is_connection_available != nullptr;
}

// The swap takes no lock, so it belongs before the first acquisition, while no other thread uses
// the manager.
void zyl_http_connection_manager_set_system_vtable(struct zyl_http_connection_manager* manager,
                                                   const struct zyl_http_connection_manager_system_vtable* table) {
  ZYL_FATAL_ASSERT(zyl_http_connection_manager_system_vtable_is_valid(table));
  manager->system_vtable = table;
}

const struct zyl_http_connection_manager_system_vtable* zyl_http_connection_manager_default_system_vtable(void) {
  return &s_default_system_vtable;
}

// Creates a manager with one outside reference, which the caller gives up through
// zyl_http_connection_manager_release. Options are checked first and then copied, so they need not
// outlive the call; no connection is opened until one is acquired.
struct zyl_http_connection_manager* zyl_http_connection_manager_new(
    struct zyl_allocator* allocator, const struct zyl_http_connection_manager_options* options) {
  zyl_http_fatal_assert_library_initialized();
  if (options == nullptr) {
    return InvalidManagerOptions("Invalid options - options is null");
  }
  if (options->socket_options == nullptr) {
    return InvalidManagerOptions("Invalid options - socket_options is null");
  }
  // With a limit of 0 there would never be room for a connect, and each acquisition would wait
  // forever.
  if (options->max_connections == 0) {
    return InvalidManagerOptions("Invalid options - max_connections cannot be 0");
  }
  // Zeroed memory gives the counters their starting value and leaves the optional pointers null,
  // which DestroyManager relies on for a half-built manager.
  auto* manager =
      static_cast<zyl_http_connection_manager*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_http_connection_manager)));
  if (manager == nullptr) {
    return nullptr;
  }
  manager->allocator = allocator;
  manager->system_vtable = &s_default_system_vtable;
  zyl_linked_list_init(&manager->idle_connections);
  zyl_linked_list_init(&manager->pending_acquisitions);
  manager->state = kReady;
  manager->external_ref_count = 1;
  manager->initial_window_size = options->initial_window_size;
  manager->port = options->port;
  manager->max_connections = options->max_connections;
  manager->enable_read_back_pressure = options->enable_read_back_pressure;
  manager->max_connection_idle_in_milliseconds = options->max_connection_idle_in_milliseconds;
  manager->socket_options = *options->socket_options;
  if (options->monitoring_options != nullptr) {
    manager->monitoring_options = *options->monitoring_options;
    manager->has_monitoring_options = true;
  }
  bool ok = zyl_mutex_init(&manager->lock) == ZYL_OP_SUCCESS;
  if (!ok) {
    // Released directly and not through ScheduleDestruction, which would go on to clean up a mutex
    // that was never initialized.
    zyl_mem_release(allocator, manager);
    return nullptr;
  }
  manager->host = zyl_string_new_from_cursor(allocator, &options->host);
  // From here on ok carries the first failure past the remaining steps to a single clean-up at the
  // end.
  ok = manager->host != nullptr;
  if (ok && options->tls_connection_options != nullptr) {
    manager->tls_connection_options = CopyTlsOptions(allocator, options->tls_connection_options);
    ok = manager->tls_connection_options != nullptr;
  }
  if (ok && options->proxy_options != nullptr) {
    manager->proxy_config = zyl_http_proxy_config_new_from_manager_options(allocator, options);
    ok = manager->proxy_config != nullptr;
  }
  if (ok && options->proxy_ev_settings != nullptr) {
    manager->proxy_ev_settings = *options->proxy_ev_settings;
    manager->has_proxy_ev_settings = true;
    if (options->proxy_ev_settings->tls_options != nullptr) {
      manager->proxy_ev_tls_options = CopyTlsOptions(allocator, options->proxy_ev_settings->tls_options);
      ok = manager->proxy_ev_tls_options != nullptr;
    }
    // The struct copy still holds the caller's pointer, which may not outlive this call. It is
    // replaced by the owned copy, or by null when there were no TLS options.
    manager->proxy_ev_settings.tls_options = manager->proxy_ev_tls_options;
  }
  // Taken even after a failure, so that DestroyManager can release the bootstrap in the same way
  // in both cases.
  manager->bootstrap = zyl_client_bootstrap_acquire(options->bootstrap);
  manager->shutdown_complete_callback = options->shutdown_complete_callback;
  manager->shutdown_complete_user_data = options->shutdown_complete_user_data;
  // A limit of 0 turns culling off: no task is made, and idle connections stay until they close or
  // the manager shuts down.
  if (ok && options->max_connection_idle_in_milliseconds > 0) {
    manager->cull_task = static_cast<zyl_task*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_task)));
    ok = manager->cull_task != nullptr;
    if (ok) {
      zyl_task_init(manager->cull_task, s_cull_task, manager, "cull_idle_connections");
      manager->cull_event_loop = zyl_event_loop_group_get_next_loop(manager->bootstrap->event_loop_group);
      ScheduleCull(manager);
    }
  }
  if (!ok) {
    // The half-built manager has nothing in flight; its creator hears of the
    // failure through the result, not the shutdown callback.
    manager->shutdown_complete_callback = nullptr;
    manager->state = kShuttingDown;
    manager->external_ref_count = 0;
    // On each failing path cull_event_loop is still null, so the destruction happens before this
    // call returns.
    ScheduleDestruction(manager);
    return nullptr;
  }
  ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Successfully created", Id(manager));
  return manager;
}

void zyl_http_connection_manager_acquire(struct zyl_http_connection_manager* manager) {
  zyl_mutex_lock(&manager->lock);
  // A manager whose count has reached zero is already shutting down and cannot be revived, so a
  // new reference requires an existing one.
  ZYL_FATAL_ASSERT(manager->external_ref_count > 0);
  ++manager->external_ref_count;
  zyl_mutex_unlock(&manager->lock);
}

// Drops an outside reference. The last one starts the shutdown; vended connections stay with their
// users, and the manager goes once they have been returned and closed.
void zyl_http_connection_manager_release(struct zyl_http_connection_manager* manager) {
  Transaction work;
  InitTransaction(&work, manager);
  ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: release", Id(manager));
  zyl_mutex_lock(&manager->lock);
  if (manager->external_ref_count == 0) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Connection manager release called with a zero reference count",
                   Id(manager));
  } else {
    --manager->external_ref_count;
    if (manager->external_ref_count == 0) {
      ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: ref count now zero, starting shut down process",
                    Id(manager));
      manager->state = kShuttingDown;
      // Built in the same locked section as the state change, so no acquisition can slip in
      // between. Other releases leave the transaction empty, and running it then writes a log line
      // and little else.
      s_zyl_http_connection_manager_build_transaction(&work);
    }
  }
  zyl_mutex_unlock(&manager->lock);
  s_zyl_http_connection_manager_execute_transaction(&work);
}

// Queues a request and tries to serve it at once. The callback runs exactly one time, possibly
// before this function returns, so callers must not hold locks that it needs.
void zyl_http_connection_manager_acquire_connection(struct zyl_http_connection_manager* manager,
                                                    zyl_http_connection_manager_on_connection_setup_fn* callback,
                                                    void* user_data) {
  ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Acquire connection", Id(manager));
  auto* acquisition = static_cast<Acquisition*>(zyl_mem_calloc(manager->allocator, 1, sizeof(Acquisition)));
  if (acquisition == nullptr) {
    // Without a record there is nothing to queue, so the failure is reported right here on the
    // calling thread.
    callback(nullptr, zyl_last_error(), user_data);
    return;
  }
  acquisition->allocator = manager->allocator;
  acquisition->manager = manager;
  acquisition->callback = callback;
  acquisition->user_data = user_data;
  Transaction work;
  InitTransaction(&work, manager);
  zyl_mutex_lock(&manager->lock);
  // Logged but not refused here. The acquisition is queued all the same, and the build step then
  // fails it with ZYL_ERROR_HTTP_CONNECTION_MANAGER_SHUTTING_DOWN, so the caller gets its answer
  // through the usual path.
  if (manager->state != kReady) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Acquire connection called when manager in shut down state",
                   Id(manager));
  }
  zyl_linked_list_push_back(&manager->pending_acquisitions, &acquisition->node);
  ++manager->pending_acquisition_count;
  s_zyl_http_connection_manager_build_transaction(&work);
  zyl_mutex_unlock(&manager->lock);
  s_zyl_http_connection_manager_execute_transaction(&work);
}

// Takes back a vended connection: a usable one returns to the pool and may go straight to a
// waiter, another is released, and the slot it frees may start a new connect. The caller must not
// use the connection afterwards.
int zyl_http_connection_manager_release_connection(struct zyl_http_connection_manager* manager,
                                                   struct zyl_http_connection* connection) {
  Transaction work;
  InitTransaction(&work, manager);
  // Asked before the lock is taken, so the connection's own code does not run while the manager is
  // locked.
  const bool usable = manager->system_vtable->is_connection_available(connection);
  const uint64_t cull_time = CullTimeFromNow(manager);
  ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Releasing connection (id=%p)", Id(manager),
                 static_cast<void*>(connection));
  zyl_mutex_lock(&manager->lock);
  // Lowering the count from zero would wrap it and block both the limit and the shutdown. The call
  // is refused, and the connection is neither pooled nor released.
  if (manager->vended_connection_count == 0) {
    ZYL_LOGF_FATAL(ZYL_LS_HTTP_CONNECTION_MANAGER, "id=%p: Connection released when vended connection count is zero",
                   Id(manager));
    zyl_raise_error(ZYL_ERROR_HTTP_CONNECTION_MANAGER_VENDED_CONNECTION_UNDERFLOW);
    zyl_mutex_unlock(&manager->lock);
    s_zyl_http_connection_manager_execute_transaction(&work);
    return ZYL_OP_ERR;
  }
  --manager->vended_connection_count;
  // During shutdown a usable connection gets an entry as well; the build step below then moves it
  // from the idle list to the releases under the same lock.
  IdleConnection* idle = usable ? NewIdleRecord(manager, connection, cull_time) : nullptr;
  if (idle != nullptr) {
    zyl_linked_list_push_back(&manager->idle_connections, &idle->node);
    ++manager->idle_connection_count;
  } else {
    TakeForRelease(&work, connection);
  }
  s_zyl_http_connection_manager_build_transaction(&work);
  zyl_mutex_unlock(&manager->lock);
  s_zyl_http_connection_manager_execute_transaction(&work);
  return ZYL_OP_SUCCESS;
}
