// The left-most handler of a socket channel: reads from the socket into
// pooled messages, at most max_read_size bytes per loop tick, and writes the
// channel's outgoing messages to it.
#pragma once

#include "zyl/io/channel.h"
#include "zyl/io/socket.h"

struct zyl_channel_handler* zyl_socket_handler_new(struct zyl_allocator* allocator, struct zyl_socket* socket,
                                                    struct zyl_channel_slot* slot, size_t max_read_size);
