// The socket watch set.
#include "swatch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/epoll.h>
#include <unistd.h>

#include "sock.h"
#include "tool.h"
#include "trace.h"

namespace {

bool Has(const std::vector<int>& in_list, int in_skt)
{
    return std::find(in_list.begin(), in_list.end(), in_skt) != in_list.end();
}

bool has_steady(const swatch_s* my, int in_skt) { return Has(my->steady, in_skt); }
bool has_unsteady(const swatch_s* my, int in_skt) { return Has(my->unsteady, in_skt); }

void Remove(std::vector<int>& io_list, int in_skt)
{
    io_list.erase(std::remove(io_list.begin(), io_list.end(), in_skt), io_list.end());
}

// A failed epoll_ctl is a broken invariant: the text goes to the trace and to
// standard error before the tool assertion stops the process.
[[noreturn]] void CtlFailed(const char* in_function, int in_line, const char* in_op, int in_epfd,
                            int in_skt, const void* in_event)
{
    char text[128];
    snprintf(text, sizeof text, "epoll_ctl(%d, %s, %d, %p) failed:", in_epfd, in_op, in_skt,
             in_event);
    TALVIK_TRACE(1, "%s", text);
    fprintf(stderr, "%s %s\n", text, strerror(errno));
    tool_assert_fail(in_function, __FILE__, in_line, text);
}

}  // namespace

swatch_s* swatch_create()
{
    swatch_s* my = new swatch_s();
    // Linux ignores epoll_create's size hint (16) since 2.6.8; epoll_create1
    // takes none, and close-on-exec keeps the set's own descriptor out of
    // children.
    my->epfd = epoll_create1(EPOLL_CLOEXEC);
    if (my->epfd < 0) {
        int err = errno;
        delete my;
        errno = err;
        return nullptr;
    }
    TALVIK_TRACE(3, "my=%p", (void*)my);
    return my;
}

void swatch_destroy(swatch_s* my)
{
    if (!my)
        return;
    sock_close(my->epfd);
    delete my;
}

int swatch_add(swatch_s* my, int in_skt, int in_steady)
{
    TOOL_ASSERT(my);
    struct epoll_event event;
    memset(&event, 0, sizeof event);
    event.data.fd = in_skt;
    if (in_steady) {
        TOOL_ASSERT_TEXT(!has_unsteady(my, in_skt), "!has_unsteady(my, skt)");
        event.events = EPOLLIN;
    } else {
        TOOL_ASSERT_TEXT(!has_steady(my, in_skt), "!has_steady(my, skt)");
        event.events = 0;
    }
    std::vector<int>& list = in_steady ? my->steady : my->unsteady;
    int rc = 0;
    // A member already in its array is not registered again: epoll would
    // refuse it (EEXIST) and the caller would read a failure for a socket
    // that is watched.
    if (!Has(list, in_skt)) {
        rc = epoll_ctl(my->epfd, EPOLL_CTL_ADD, in_skt, &event);
        if (rc == 0)
            list.push_back(in_skt);
    }
    if (rc != 0) {
        const int saved = errno;
        TALVIK_TRACE(2, "skt=%x > %d (nskts=%d):", in_skt, rc, (int)my->steady.size());
        errno = saved;
        return -1;
    }
    return 0;
}

void swatch_need(swatch_s* my, int in_skt, int in_need)
{
    TOOL_ASSERT(my);
    TOOL_ASSERT_TEXT(!has_steady(my, in_skt), "!has_steady(my, skt)");
    TALVIK_TRACE(3, "< skt %d need %d", in_skt, in_need);
    struct epoll_event event;
    memset(&event, 0, sizeof event);
    event.data.fd = in_skt;
    event.events = EPOLLONESHOT;
    if (in_need & SWATCH_WRITE)
        event.events |= EPOLLOUT;
    if (in_need & SWATCH_READ)
        event.events |= EPOLLIN;
    if (epoll_ctl(my->epfd, EPOLL_CTL_MOD, in_skt, &event) != 0)
        CtlFailed(__func__, __LINE__, "EPOLL_CTL_MOD", my->epfd, in_skt, &event);
    TALVIK_TRACE(3, "epoll_ctl(MOD,skt %d,need %d):", in_skt, in_need);
    if (!has_unsteady(my, in_skt))
        my->unsteady.push_back(in_skt);
}

void swatch_del(swatch_s* my, int in_skt)
{
    TOOL_ASSERT(my);
    TALVIK_TRACE(3, "my=%p skt %d", (void*)my, in_skt);
    struct epoll_event event;
    memset(&event, 0, sizeof event);
    if (epoll_ctl(my->epfd, EPOLL_CTL_DEL, in_skt, &event) != 0)
        CtlFailed(__func__, __LINE__, "EPOLL_CTL_DEL", my->epfd, in_skt, &event);
    Remove(my->steady, in_skt);
    Remove(my->unsteady, in_skt);
    TALVIK_TRACE(2, "epoll_ctl(DEL): (nskts=%u):", (unsigned)my->steady.size());
}

void swatch_socks(const swatch_s* my, std::vector<int>& out_skts)
{
    out_skts = my->steady;
    out_skts.insert(out_skts.end(), my->unsteady.begin(), my->unsteady.end());
}

int swatch_get(swatch_s* my, int in_seconds, std::vector<int>& out_readable,
               std::vector<int>& out_writable, std::vector<sw_errors>* out_errors)
{
    TOOL_ASSERT(my);
    size_t members = my->steady.size() + my->unsteady.size();
    // An empty set still gets one report slot: the kernel refuses a wait for
    // at most 0 events (EINVAL), so the wait only times out as it should.
    int nskts = members ? (int)members : 1;
    void* block = _malloca((size_t)nskts * sizeof(struct epoll_event));
    struct epoll_event* events = static_cast<struct epoll_event*>(block);
    memset(events, 0, (size_t)nskts * sizeof(struct epoll_event));
    out_readable.clear();
    out_writable.clear();
    int timeout = in_seconds < 0 ? -1 : in_seconds * 1000;
    int n;
    do {
        n = epoll_wait(my->epfd, events, nskts, timeout);
    } while (n < 0 && errno == EINTR);
    TALVIK_TRACE(3, "epoll_wait(nskts=%d, wait=%d): %d:", nskts, timeout, n);
    int result = n;
    if (n < 0) {
        result = getSockErr();
    } else {
        for (int i = n; i-- > 0;) {
            uint32_t bits = events[i].events;
            int skt = events[i].data.fd;
            if (bits & EPOLLIN)
                out_readable.push_back(skt);
            if (bits & EPOLLOUT)
                out_writable.push_back(skt);
            if (!(bits & (EPOLLIN | EPOLLOUT))) {
                TALVIK_TRACE(3, "eflags[%d], skt=%d", i, skt);
                if (out_errors)
                    out_errors->push_back(sw_errors{skt, (int)bits});
            }
        }
    }
    TALVIK_TRACE(3, "secs:%d > nevents:%d ready:%d writy:%d :", in_seconds, n,
                 (int)out_readable.size(), (int)out_writable.size());
    _freea(block);
    return result;
}
