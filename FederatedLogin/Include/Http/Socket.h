// Socket and AddrInformation: the TCP sockets of the local web server, the
// listening one on 127.0.0.1 and the accepted ones, and the address list they
// bind to. Every descriptor is close-on-exec, so a browser started during a
// login holds none of them.
#pragma once

#include <netdb.h>

#include <chrono>
#include <string>

class Selector;

namespace Talvik {
namespace Support {
class ILogger;
}
}  // namespace Talvik

class AddrInformation {
public:
    // getaddrinfo of "127.0.0.1" and the port text (a service name works too);
    // raises std::runtime_error "Unable to get address information.".
    AddrInformation(Talvik::Support::ILogger* in_log, const std::string& in_port);
    ~AddrInformation();
    AddrInformation(const AddrInformation&) = delete;
    AddrInformation& operator=(const AddrInformation&) = delete;

    const addrinfo* GetList() const { return m_list; }

private:
    Talvik::Support::ILogger* m_log;
    addrinfo* m_list;
};

class Socket {
public:
    using Clock = std::chrono::steady_clock;

    explicit Socket(Talvik::Support::ILogger* in_log, int in_descriptor = -1, int in_backlog = 10);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Binds the first address of 127.0.0.1 at the port that takes it, makes
    // the socket non-blocking and listens; raises std::runtime_error.
    void PrepareListenSocket(const std::string& in_port);
    // Waits up to one second (never past the deadline) for data and returns
    // what one recv gave, at most in_size - 1 bytes; 0 after a second of
    // silence, the peer's close or the deadline; -1 on an error.
    int Receive(char* out_buffer, int in_size, int in_unused);
    // Sends until all is sent or a call sends nothing or fails; the bytes
    // sent, else the last result. Never raises SIGPIPE.
    int Send(const char* in_data, int in_length, int in_flags);
    // True when a descriptor was open and closing it succeeded.
    bool Close();

    bool SetReusable();
    bool Bind(const addrinfo& in_address);
    bool SetNonBlocking();
    bool Listen();
    // The accepted descriptor, or -1.
    int Accept();
    // The bound port in host byte order; raises std::runtime_error.
    int GetListenPort();
    void Register(Selector& io_selector);

    int GetDescriptor() const { return m_descriptor; }
    // Receive never waits past this point.
    void SetDeadline(Clock::time_point in_deadline) { m_deadline = in_deadline; }

private:
    Talvik::Support::ILogger* m_log;
    int m_backlog;
    int m_descriptor;
    Clock::time_point m_deadline;
};
