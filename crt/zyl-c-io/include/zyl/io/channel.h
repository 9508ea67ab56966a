// Channels: a chain of slots, each with one handler, that carries a
// connection's messages on one event loop (reads left to right, writes right
// to left), with read windows, tasks safe from any thread and a two-phase
// orderly shutdown.
#pragma once

#include "zyl/common/mutex.h"
#include "zyl/common/ref_count.h"
#include "zyl/common/task_scheduler.h"
#include "zyl/io/event_loop.h"
#include "zyl/io/message_pool.h"

// Declares the interface for building a handler chain, moving messages through it and taking it
// down. Slots are linked through their neighbour pointers, and a handler is reached from its slot
// and dispatched through its vtable, with private state behind impl. A send, a window increment or
// a shutdown step enters at a slot and is answered by a handler function of the same kind. Channel
// tasks and local objects go to the event loop named in the options. Set-up and shutdown report
// through callbacks, so a return from the starting call is not yet the outcome.
enum zyl_channel_direction {
  ZYL_CHANNEL_DIR_READ = 0,
  ZYL_CHANNEL_DIR_WRITE = 1,
};

struct zyl_channel;
struct zyl_channel_slot;
struct zyl_channel_handler;
struct zyl_channel_task;

typedef void(zyl_channel_on_setup_completed_fn)(struct zyl_channel* channel, int error_code, void* user_data);
typedef void(zyl_channel_on_shutdown_completed_fn)(struct zyl_channel* channel, int error_code, void* user_data);
// The status argument is the callback's sign of why it is being invoked, so look at it before
// doing the normal work.
typedef void(zyl_channel_task_fn)(struct zyl_channel_task* channel_task, void* arg, enum zyl_task_status status);

// Only the two statistics entries may be null, so test those before a call; a new kind of handler
// has to supply the other seven. The size queries and destroy have no error return.
struct zyl_channel_handler_vtable {
  int (*process_read_message)(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                              struct zyl_io_message* message);
  int (*process_write_message)(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                               struct zyl_io_message* message);
  int (*increment_read_window)(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot, size_t size);
  // Takes one direction per call, so the read and write sides close as separate steps. Completion
  // has its own function, zyl_channel_slot_on_handler_shutdown_complete, which lets a handler
  // finish a step after this call has returned.
  int (*shutdown)(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                  enum zyl_channel_direction dir, int error_code, bool free_scarce_resources_immediately);
  size_t (*initial_window_size)(struct zyl_channel_handler* handler);
  size_t (*message_overhead)(struct zyl_channel_handler* handler);
  void (*destroy)(struct zyl_channel_handler* handler);
  void (*reset_statistics)(struct zyl_channel_handler* handler);                                // may be null
  void (*gather_statistics)(struct zyl_channel_handler* handler, struct zyl_array_list* stats);  // may be null
};

// The code behind the vtable casts impl back to its own type. The slot field is the reverse of the
// slot's handler field, and the two have to agree whenever a handler is placed.
struct zyl_channel_handler {
  struct zyl_channel_handler_vtable* vtable;
  struct zyl_allocator* alloc;
  struct zyl_channel_slot* slot;
  void* impl;
};

// Neighbours point at each other, so a change to the chain touches both sides: putting C between A
// and B means setting A's adj_right and B's adj_left as well as C's own two links.
struct zyl_channel_slot {
  struct zyl_allocator* alloc;
  struct zyl_channel* channel;
  struct zyl_channel_slot* adj_left;
  struct zyl_channel_slot* adj_right;
  struct zyl_channel_handler* handler;
  // Unsigned, so taking a larger message size from a smaller window would wrap to a huge value;
  // compare before subtracting.
  size_t window_size;
  size_t upstream_message_overhead;
  size_t current_window_update_batch_size;
};

// The loop task and the list node are embedded, so queueing needs no extra allocation. In return
// the struct must stay valid while it is queued, and one instance cannot be queued twice at once.
struct zyl_channel_task {
  struct zyl_task wrapper_task;
  zyl_channel_task_fn* task_fn;
  void* arg;
  const char* type_tag;
  struct zyl_linked_list_node node;
};

struct zyl_channel_options {
  struct zyl_event_loop* event_loop;
  zyl_channel_on_setup_completed_fn* on_setup_completed;
  zyl_channel_on_shutdown_completed_fn* on_shutdown_completed;
  void* setup_user_data;
  void* shutdown_user_data;
  bool enable_read_back_pressure;
};

// A plain variable shared by the whole process, so change it before other threads are using
// channels.
extern size_t g_zyl_channel_max_fragment_size;

struct zyl_channel* zyl_channel_new(struct zyl_allocator* allocator, const struct zyl_channel_options* creation_args);
void zyl_channel_destroy(struct zyl_channel* channel);
void zyl_channel_acquire_hold(struct zyl_channel* channel);
void zyl_channel_release_hold(struct zyl_channel* channel);
int zyl_channel_shutdown(struct zyl_channel* channel, int error_code);
struct zyl_event_loop* zyl_channel_get_event_loop(struct zyl_channel* channel);
struct zyl_channel_slot* zyl_channel_get_first_slot(struct zyl_channel* channel);
int zyl_channel_current_clock_time(struct zyl_channel* channel, uint64_t* time_nanos);
bool zyl_channel_thread_is_callers_thread(struct zyl_channel* channel);
// Local objects live in the event loop, not in the channel, so channels on the same loop see the
// same entries and need distinct keys for distinct purposes.
int zyl_channel_fetch_local_object(struct zyl_channel* channel, const void* key,
                                   struct zyl_event_loop_local_object* obj);
int zyl_channel_put_local_object(struct zyl_channel* channel, struct zyl_event_loop_local_object* obj);
int zyl_channel_remove_local_object(struct zyl_channel* channel, const void* key,
                                    struct zyl_event_loop_local_object* removed_obj);
// 0 setting up, 1 active, 2 shutting down, 3 shut down.
int zyl_channel_get_state(struct zyl_channel* channel);

// The size is a hint, not a promise: check the capacity of message_data before writing, and spread
// larger data over several messages.
struct zyl_io_message* zyl_channel_acquire_message_from_pool(struct zyl_channel* channel,
                                                             enum zyl_io_message_type message_type, size_t size_hint);

struct zyl_channel_slot* zyl_channel_slot_new(struct zyl_channel* channel);
// With a chain A, B, inserting C to the right of A gives A, C, B, the same as inserting it to the
// left of B.
int zyl_channel_slot_insert_right(struct zyl_channel_slot* slot, struct zyl_channel_slot* to_add);
int zyl_channel_slot_insert_left(struct zyl_channel_slot* slot, struct zyl_channel_slot* to_add);
int zyl_channel_slot_insert_end(struct zyl_channel* channel, struct zyl_channel_slot* to_add);
int zyl_channel_slot_remove(struct zyl_channel_slot* slot);
int zyl_channel_slot_replace(struct zyl_channel_slot* remove, struct zyl_channel_slot* new_slot);
int zyl_channel_slot_set_handler(struct zyl_channel_slot* slot, struct zyl_channel_handler* handler);
int zyl_channel_slot_increment_read_window(struct zyl_channel_slot* slot, size_t window);
size_t zyl_channel_slot_downstream_read_window(struct zyl_channel_slot* slot);
size_t zyl_channel_slot_upstream_message_overhead(struct zyl_channel_slot* slot);
// The direction picks the neighbour: a read goes to adj_right and its process_read_message, a
// write to adj_left and its process_write_message.
int zyl_channel_slot_send_message(struct zyl_channel_slot* slot, struct zyl_io_message* message,
                                  enum zyl_channel_direction dir);
int zyl_channel_slot_shutdown(struct zyl_channel_slot* slot, enum zyl_channel_direction dir, int err_code,
                              bool free_scarce_resources_immediately);
int zyl_channel_slot_on_handler_shutdown_complete(struct zyl_channel_slot* slot, enum zyl_channel_direction dir,
                                                  int err_code, bool free_scarce_resources_immediately);
struct zyl_io_message* zyl_channel_slot_acquire_max_message_for_write(struct zyl_channel_slot* slot);

int zyl_channel_handler_process_read_message(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                                             struct zyl_io_message* message);
int zyl_channel_handler_process_write_message(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                                              struct zyl_io_message* message);
int zyl_channel_handler_increment_read_window(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                                              size_t size);
int zyl_channel_handler_shutdown(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                                 enum zyl_channel_direction dir, int error_code,
                                 bool free_scarce_resources_immediately);
size_t zyl_channel_handler_initial_window_size(struct zyl_channel_handler* handler);
void zyl_channel_handler_destroy(struct zyl_channel_handler* handler);

// Takes no allocator, so the type_tag text is not duplicated and has to outlive the task; a string
// literal does.
void zyl_channel_task_init(struct zyl_channel_task* channel_task, zyl_channel_task_fn* task_fn, void* arg,
                           const char* type_tag);
void zyl_channel_schedule_task_now(struct zyl_channel* channel, struct zyl_channel_task* task);
// The time is absolute on the channel's clock, not a delay. To run in 5 ms, read
// zyl_channel_current_clock_time and add 5000000.
void zyl_channel_schedule_task_future(struct zyl_channel* channel, struct zyl_channel_task* task,
                                      uint64_t run_at_nanos);

int zyl_channel_set_statistics_handler(struct zyl_channel* channel, struct zyl_crt_statistics_handler* handler);
