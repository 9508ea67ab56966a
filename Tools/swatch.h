// The socket watch set over epoll: steady members are watched for
// readability all the time; unsteady members are armed one report at a time
// for the direction they need next.
#pragma once

#include <vector>

struct swatch_s {
    std::vector<int> unsteady;
    std::vector<int> steady;
    int epfd;
};

// What an unsteady member waits for.
enum SWATCH_NEED { SWATCH_NONE = 0, SWATCH_WRITE = 1, SWATCH_READ = 2, SWATCH_BOTH = 3 };

// A member that reported neither readability nor writability, with the raw
// event bits (error, hang-up).
struct sw_errors {
    int skt;
    int events;
};

// Null when the epoll descriptor cannot be made (errno kept); throws
// std::bad_alloc when memory is short.
swatch_s* swatch_create();
void swatch_destroy(swatch_s* my);
// 0, or -1 (errno kept) when the event-poll descriptor refuses the socket
// (a file that cannot be polled, the watch limit reached): the socket is then
// no member, so a later swatch_need on it is the caller's mistake, not the
// environment's.
int swatch_add(swatch_s* my, int in_skt, int in_steady);
void swatch_need(swatch_s* my, int in_skt, int in_need);
void swatch_del(swatch_s* my, int in_skt);
// All members: steady first, then unsteady, each in array order.
void swatch_socks(const swatch_s* my, std::vector<int>& out_skts);
// Waits up to in_seconds (negative: no limit) and fills the readable and
// writable arrays (emptied first); reports of neither kind are appended to
// out_errors when given. Returns the number of reports or the error class.
int swatch_get(swatch_s* my, int in_seconds, std::vector<int>& out_readable,
               std::vector<int>& out_writable, std::vector<sw_errors>* out_errors);
