// Selector: waits until one of the registered descriptors can be read. It
// waits with poll, so any descriptor number works.
#pragma once

#include <poll.h>
#include <sys/time.h>

#include <vector>

namespace Talvik {
namespace Support {
class ILogger;
}
}  // namespace Talvik

class Selector {
public:
    explicit Selector(Talvik::Support::ILogger* in_log);

    // Adds the descriptor; -1 is ignored.
    void Register(int in_fd);
    void Unregister(int in_fd);
    // True when a registered descriptor became readable (or hung up) within
    // the time-out; false at the time-out or on an error of the wait.
    bool Select(const timeval& in_timeout);

private:
    Talvik::Support::ILogger* m_log;
    int m_maxFd;
    std::vector<pollfd> m_fds;
};
