// The sockets of the local web server, its address list, the stream over an
// accepted socket and the readiness wait.
#include "Http/Socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "Http/Selector.h"
#include "Http/SocketStream.h"
#include "ILogger.h"
#include "TalvikThrow.h"

namespace {

const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char SOCKET_FILE[] = "Http/Socket.cpp";

// Milliseconds for poll, rounded up so that a wait never ends early.
int PollMilliseconds(Socket::Clock::duration in_wait)
{
    // Zero is returned only when the time is up, which Receive relies on to end its loop.
    if (in_wait <= Socket::Clock::duration::zero())
        return 0;
    // A rest of 1.2 ms becomes 2 and one of 0.4 ms becomes 1; rounding down would turn the latter
    // into "time is up".
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(in_wait).count();
    return ms > 1000 ? 1000 : static_cast<int>(ms);
}

}  // namespace

// Resolves the port for the IPv4 loopback address, so the server is reachable from this machine
// only. The object owns the resulting list, and pointers from it are valid only while it lives.
AddrInformation::AddrInformation(Talvik::Support::ILogger* in_log, const std::string& in_port)
    : m_log(in_log), m_list(nullptr)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "AddrInformation", "AddrInformation");
    addrinfo hints = {};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // getaddrinfo would take a number above 65535 modulo 65536: another port.
    const bool digits = !in_port.empty() && in_port.find_first_not_of("0123456789") == std::string::npos;
    // Leading zeros are dropped before the length is judged: "00080" becomes "80", and "000"
    // becomes empty, which counts as small enough. A port that is not all digits skips the range
    // check and goes to getaddrinfo as a service name.
    const std::string number = digits ? in_port.substr(std::min(in_port.find_first_not_of('0'), in_port.size())) : "";
    // The length test comes first, so stoul sees at most five digits and cannot overflow. "65535"
    // passes, "65536" does not.
    const bool tooLarge = number.size() > 5 || (!number.empty() && std::stoul(number) > 65535);
    if (tooLarge || getaddrinfo("127.0.0.1", in_port.c_str(), &hints, &m_list) != 0) {
        m_list = nullptr;
        TALVIK_THROW(std::runtime_error("Unable to get address information."));
    }
}

AddrInformation::~AddrInformation()
{
    if (m_list != nullptr)
        freeaddrinfo(m_list);
}

// Takes ownership of the descriptor, which the destructor closes; a negative one stands for "no
// socket". The deadline starts at the far end of the clock, so it limits nothing until one is set.
Socket::Socket(Talvik::Support::ILogger* in_log, int in_descriptor, int in_backlog)
    : m_log(in_log), m_backlog(in_backlog), m_descriptor(in_descriptor), m_deadline(Clock::time_point::max())
{
}

Socket::~Socket()
{
    Close();
}

// Binds the first address that works and leaves the socket listening and non-blocking. A failed
// socket or bind call moves on to the next address; the other failures close the descriptor and
// raise.
void Socket::PrepareListenSocket(const std::string& in_port)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Socket", "PrepareListenSocket");
    const AddrInformation addresses(m_log, in_port);
    bool bound = false;
    for (const addrinfo* address = addresses.GetList(); address != nullptr && !bound; address = address->ai_next) {
        // Close-on-exec keeps the port from staying open in programs this process starts.
        m_descriptor = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (m_descriptor < 0)
            continue;
        // Address reuse has to be set before bind to have an effect; it lets a new login take the
        // port while old connections still linger in TIME_WAIT.
        if (!SetReusable()) {
            Close();
            TALVIK_THROW(std::runtime_error("Unable to reuse the address."));
        }
        bound = Bind(*address);
        if (!bound)
            Close();
    }
    if (!bound)
        TALVIK_THROW(std::runtime_error("Can not start listening on port: " + in_port));
    // Non-blocking mode matters for Accept: a client may vanish between the readiness report and
    // the accept, which would otherwise block the listener past its deadline.
    if (!SetNonBlocking()) {
        Close();
        TALVIK_THROW(std::runtime_error("Unable to set socket to non-blocking mode."));
    }
    if (!Listen()) {
        Close();
        TALVIK_THROW(std::runtime_error("Can not start listening on port: " + in_port));
    }
}

// Returns as soon as data is there, rather than collecting for a fixed second
// with 200 ms sleeps between empty reads: a window of one second per buffer
// reads about 2 KiB a second, so a signed SAML response of a few hundred KiB
// (the reason the request cap is 1 MiB) would need minutes and its login
// would time out. The request still ends only at a second of silence or the
// peer's close, as with the fixed window, and never past the login deadline.
int Socket::Receive(char* out_buffer, int in_size, int)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Socket", "Receive");
    // One byte of the buffer stays unused, so a size of 1 leaves no room to read into.
    if (in_size <= 1 || m_descriptor < 0)
        return 0;
    const Clock::time_point now = Clock::now();
    // The window is one second or the time left to the deadline, whichever is shorter: with 300 ms
    // left it lasts 300 ms.
    const Clock::time_point windowEnd =
        m_deadline - now < std::chrono::seconds(1) ? m_deadline : now + std::chrono::seconds(1);
    for (;;) {
        const int wait = PollMilliseconds(windowEnd - Clock::now());
        // Silence returns 0, just like the peer's close below, so callers treat both as the end of
        // the data.
        if (wait == 0)
            return 0;
        pollfd entry = {m_descriptor, POLLIN, 0};
        const int ready = poll(&entry, 1, wait);
        if (ready < 0 && errno != EINTR)
            return -1;
        // After a time-out or a signal the remaining wait is computed anew, so interruptions do
        // not lengthen the window.
        if (ready <= 0)
            continue;
        const ssize_t got = recv(m_descriptor, out_buffer, static_cast<size_t>(in_size - 1), 0);
        if (got >= 0)
            return static_cast<int>(got);
        // Readiness can turn out to be false; the loop then polls again instead of reporting an
        // error.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return -1;
    }
}

// Repeats partial sends and returns the number of bytes sent, which can be less than in_length: if
// 60 of 100 bytes go out before an error, the result is 60. A failure before the first byte gives
// -1, and an empty text gives 0.
int Socket::Send(const char* in_data, int in_length, int in_flags)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Socket", "Send");
    int sent = 0;
    ssize_t last = 0;
    while (sent < in_length) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE could end the whole process.
        last = send(m_descriptor, in_data + sent, static_cast<size_t>(in_length - sent), in_flags | MSG_NOSIGNAL);
        if (last < 0 && errno == EINTR)
            continue;
        if (last <= 0)
            break;
        sent += static_cast<int>(last);
    }
    return sent != 0 ? sent : static_cast<int>(last);
}

bool Socket::Close()
{
    // Makes a second call harmless, such as the destructor's after an explicit Close.
    if (m_descriptor < 0)
        return false;
    const bool closed = close(m_descriptor) == 0;
    // Cleared even when close reports an error, because Linux has released the number by then and
    // a retry could close a descriptor that another thread just opened.
    m_descriptor = -1;
    return closed;
}

bool Socket::SetReusable()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Socket", "SetReusable");
    const int on = 1;
    return setsockopt(m_descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0;
}

bool Socket::Bind(const addrinfo& in_address)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Socket", "Bind");
    return bind(m_descriptor, in_address.ai_addr, in_address.ai_addrlen) == 0;
}

bool Socket::SetNonBlocking()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Socket", "SetNonBlocking");
    // Accept's result is wrapped in a Socket unchecked, so a failed accept shows up here as a
    // negative descriptor and returns false.
    const int flags = m_descriptor < 0 ? -1 : fcntl(m_descriptor, F_GETFL, 0);
    // The flags are read first so that the others already set are kept.
    return flags >= 0 && fcntl(m_descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool Socket::Listen()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Socket", "Listen");
    return listen(m_descriptor, m_backlog) == 0;
}

// Returns a descriptor the caller must own, or -1. On Linux the new socket does not inherit
// non-blocking mode from the listening one, so the caller has to set it.
int Socket::Accept()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Socket", "Accept");
    sockaddr_storage peer;
    socklen_t length = sizeof(peer);
    return accept4(m_descriptor, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
}

// Asks the kernel for the port actually bound, which is the only way to learn it when port "0" let
// the system choose. It must be called after the bind.
int Socket::GetListenPort()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Socket", "GetListenPort");
    sockaddr_storage bound;
    socklen_t length = sizeof(bound);
    if (getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        TALVIK_THROW(std::runtime_error("Unable to read the listening port."));
    if (bound.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

void Socket::Register(Selector& io_selector)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Socket", "Register");
    // The selector holds just the number, not the socket. Unregister therefore has to come before
    // Close, which resets the number to -1.
    io_selector.Register(m_descriptor);
}

// No read area is set yet, so the first read goes straight to underflow. The socket is held by
// reference and must outlive the stream.
SocketStream::SocketStream(Socket& in_socket) : m_received(0), m_buffer(), m_socket(in_socket)
{
}

SocketStream::int_type SocketStream::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    const int got = m_socket.Receive(m_buffer, static_cast<int>(sizeof(m_buffer)) - 1, 0);
    // Close, silence, an error and an oversized request all look like the end of the stream. The
    // chunk that would pass the limit is dropped whole, and the subtraction keeps the test from
    // overflowing.
    if (got <= 0 || got > MAX_REQUEST_SIZE - m_received)
        return traits_type::eof();
    m_received += got;
    setg(m_buffer, m_buffer, m_buffer + got);
    // to_int_type keeps a 0xFF byte distinct from the end-of-file value.
    return traits_type::to_int_type(*gptr());
}

Selector::Selector(Talvik::Support::ILogger* in_log) : m_log(in_log), m_maxFd(0)
{
}

void Selector::Register(int in_fd)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Selector", "Register");
    if (in_fd < 0)
        return;
    // A descriptor is kept once, so registering it again changes nothing.
    for (const pollfd& entry : m_fds) {
        if (entry.fd == in_fd)
            return;
    }
    m_fds.push_back({in_fd, POLLIN, 0});
    m_maxFd = std::max(m_maxFd, in_fd);
}

void Selector::Unregister(int in_fd)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Selector", "Unregister");
    m_fds.erase(std::remove_if(m_fds.begin(), m_fds.end(), [in_fd](const pollfd& e) { return e.fd == in_fd; }),
                m_fds.end());
}

// Tells whether at least one registered descriptor is ready, not which one.
bool Selector::Select(const timeval& in_timeout)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, SOCKET_FILE, NAMESPACE, "Selector", "Select");
    const auto wait = std::chrono::seconds(in_timeout.tv_sec) + std::chrono::microseconds(in_timeout.tv_usec);
    // Rounded up, so 300 microseconds wait 1 ms instead of making the caller spin. A negative
    // time-out polls once without waiting, as poll would take it as "forever".
    const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    for (pollfd& entry : m_fds)
        entry.revents = 0;
    // A time-out, a signal and an error all give false; the server's loop simply tries again until
    // its deadline.
    if (poll(m_fds.data(), m_fds.size(), ms < 0 ? 0 : ms) <= 0)
        return false;
    for (const pollfd& entry : m_fds) {
        // poll reports hang-ups and errors without being asked; they count as ready so that the
        // following call on the socket meets the condition.
        if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            return true;
    }
    return false;
}
