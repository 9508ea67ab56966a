// The socket layer.
#include "sock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "buf.h"
#include "swatch.h"
#include "trace.h"
#include "tstring.h"

namespace {

// Level and name of each option index; name 0 is unimplemented here.
struct SockOption {
    // Protocol level handed to getsockopt and setsockopt. It is 0 in the two fcntl rows and in the
    // unimplemented one, where no socket call uses it.
    int level;
    int name;
};
// Indexed directly by the sock_opt values, so the rows must stay in enum order. A new row also
// means raising the limit of 14 tested in sock_getopt and sock_setopt. The two fcntl rows are
// caught by FlagOption before their names could reach a socket call.
const SockOption opts[15] = {
    {SOL_SOCKET, SO_KEEPALIVE}, {IPPROTO_TCP, TCP_NODELAY},  {IPPROTO_TCP, TCP_CORK},
    {0, F_SETFL},               {0, F_SETFD},                {SOL_SOCKET, SO_RCVBUF},
    {SOL_SOCKET, SO_SNDBUF},    {SOL_SOCKET, SO_ERROR},      {SOL_SOCKET, SO_LINGER},
    {IPPROTO_TCP, TCP_QUICKACK}, {SOL_SOCKET, SO_REUSEADDR}, {IPPROTO_IPV6, IPV6_V6ONLY},
    {IPPROTO_IP, IP_MULTICAST_LOOP}, {IPPROTO_IP, IP_MULTICAST_TTL}, {0, 0}};

// Returns a string so that it suits "%s"; callers with a "%c" format dereference it to get the
// single letter.
const char* Yn(int in_flag) { return in_flag ? "y" : "n"; }
const char* OrNull(const char* in_text) { return in_text ? in_text : "<NULL>"; }

// Lets an argument check fail in the same way as a system call: errno holds the reason and the
// result is its class, so EINVAL gives -1.
int FailWith(int in_errno)
{
    errno = in_errno;
    return getSockErr();
}

// The descriptor flag word of NOWAIT (status flags) or EXCLOSE (descriptor flags).
bool FlagOption(int in_option, int& out_get, int& out_set, int& out_bit)
{
    // These two options live in separate fcntl words, hence different get and set commands. For
    // any other index the outputs stay unset, and callers may read them only after a true result.
    if (in_option == SOCK_NOWAIT) {
        out_get = F_GETFL;
        out_set = F_SETFL;
        out_bit = O_NONBLOCK;
        return true;
    }
    if (in_option == SOCK_EXCLOSE) {
        out_get = F_GETFD;
        out_set = F_SETFD;
        out_bit = FD_CLOEXEC;
        return true;
    }
    return false;
}

int GetInt(int in_skt, int in_level, int in_name, int& out_value)
{
    socklen_t length = sizeof out_value;
    // Gives the caller a defined value even when getsockopt fails. The result is the raw 0 or -1,
    // which callers pass through getSockErr where they need the error class.
    out_value = 0;
    return getsockopt(in_skt, in_level, in_name, &out_value, &length);
}

int SetInt(int in_skt, int in_level, int in_name, int in_value)
{
    return setsockopt(in_skt, in_level, in_name, &in_value, sizeof in_value);
}

// Keep-alive timers so that a dead peer is noticed after about in_seconds.
int TuneKeepalive(int in_skt, int in_seconds)
{
    int interval = 0, count = 0;
    // An unreadable interval falls back to the default below, whereas an unreadable probe count
    // ends the tuning with an error.
    if (GetInt(in_skt, IPPROTO_TCP, TCP_KEEPINTVL, interval) != 0)
        interval = 0;
    if (GetInt(in_skt, IPPROTO_TCP, TCP_KEEPCNT, count) != 0)
        return -1;
    if (interval == 0)
        interval = 75;
    if (count == 0)
        count = 9;
    TALVIK_TRACE(2, "KEEPALIVE delay:%d count:%d retry:%d", in_seconds, count, interval);
    // The peer counts as dead after idle + interval * count seconds, so the idle time is what
    // remains once the probes are paid for. With interval 75 and count 9, a request of 7200 gives
    // 7200 - 675 = 6525.
    int idle = in_seconds - interval * count;
    if (idle < 1) {
        // The request is too short for the current probes, so it is split evenly into one idle
        // period and count intervals. For 60 seconds and 9 probes, both become 60 / 10 = 6, and 6
        // + 9 * 6 = 60. The division rounds down: 65 seconds also ends up as 60.
        interval = idle = in_seconds / (count + 1);
        if (idle == 0) {
            // With fewer seconds than count + 1 the division yields 0, so one-second steps are
            // used and the probe count shrinks instead. For 5 seconds that is 1 idle second plus 4
            // probes.
            idle = interval = 1;
            count = in_seconds - 1;
        }
    }
    TALVIK_TRACE(2, "< delay=%d retry=%d count=%d", idle, interval, count);
    // The chain stops at the first failure, and the timers set before it stay in force.
    if (SetInt(in_skt, IPPROTO_TCP, TCP_KEEPIDLE, idle) != 0 ||
        SetInt(in_skt, IPPROTO_TCP, TCP_KEEPINTVL, interval) != 0 ||
        SetInt(in_skt, IPPROTO_TCP, TCP_KEEPCNT, count) != 0)
        return -1;
    TALVIK_TRACE(2, "KEEPALIVE %d => delay=%d count=%d retry=%d", in_seconds, idle, count,
                 interval);
    return 0;
}

// A numeric IPv4 or IPv6 text, normalised into out_ip (SOCK_IP_MAX bytes).
bool NumericIp(const char* in_text, char* out_ip)
{
    // Sized for the larger IPv6 address, so the same bytes serve both attempts.
    unsigned char addr[sizeof(struct in6_addr)];
    // inet_pton returns 1 only for a valid address text of the given family. Writing the bytes
    // back gives one spelling per address: "0:0:0:0:0:0:0:1" comes out as "::1".
    if (inet_pton(AF_INET, in_text, addr) == 1)
        return inet_ntop(AF_INET, addr, out_ip, SOCK_IP_MAX) != nullptr;
    if (inet_pton(AF_INET6, in_text, addr) == 1)
        return inet_ntop(AF_INET6, addr, out_ip, SOCK_IP_MAX) != nullptr;
    return false;
}

int AddrPort(const struct sockaddr_storage& in_addr)
{
    // Both families keep the port in network byte order but are read through their own structure.
    // Whatever is not IPv6 is read as IPv4, so callers must pass an address of one of these two
    // families.
    if (in_addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const struct sockaddr_in6*>(&in_addr)->sin6_port);
    return ntohs(reinterpret_cast<const struct sockaddr_in*>(&in_addr)->sin_port);
}

// Writes one resolver entry for the trace and recurses into ai_next, so a list appears as nested
// braces with "<NULL>" at the innermost Next. The socket address is shown as raw hex bytes.
void AppendEntry(BUF* io_text, const struct addrinfo* in_entry)
{
    // "%zu" without the space flag: the flag only signs a signed number, and
    // the format checks refuse it on an unsigned one; the text is the same.
    buf_printf(io_text, "{ Flags=%d Family=%d SockType=%d Protocol=%d AddrLen=%zu Addr=",
               in_entry->ai_flags, in_entry->ai_family, in_entry->ai_socktype,
               in_entry->ai_protocol, (size_t)in_entry->ai_addrlen);
    if (in_entry->ai_addr) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in_entry->ai_addr);
        for (socklen_t i = 0; i < in_entry->ai_addrlen; ++i)
            buf_printf(io_text, "%02X", bytes[i]);
    } else {
        buf_printf(io_text, "<NULL>");
    }
    if (in_entry->ai_canonname)
        buf_printf(io_text, " CanonName=%s%s%s", "\"", in_entry->ai_canonname, "\"");
    else
        buf_printf(io_text, " CanonName=%s%s%s", "", "<NULL>", "");
    buf_printf(io_text, " Next=");
    if (in_entry->ai_next)
        AppendEntry(io_text, in_entry->ai_next);
    else
        buf_printf(io_text, "<NULL>");
    buf_printf(io_text, " }");
}

// Seconds on the monotonic clock, so a deadline computed from it does not move when the system
// time is changed. Only differences between two readings mean anything.
double Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

}  // namespace

// Initialised by position, so the values must follow the member order of struct addrinfo: flags,
// family, socket type, protocol, then length and the three pointers.
const struct addrinfo SOCK_CONNECT_HINT = {AI_NUMERICSERV, AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP,
                                           0,              nullptr,   nullptr,     nullptr};

void sock_init() {}
void sock_exit() {}

// Turns errno into the error class. It must be called before anything else can change errno after
// the failing call. The value is put back after the trace, so the caller can still read the
// detail.
int getSockErr()
{
    int err = errno;
    int result = err == EAGAIN ? -2 : err ? -1 : 0;
    TALVIK_TRACE(4, "err = %d ", result);
    errno = err;
    return result;
}

// Accepts -1, so cleanup code need not test first. A failing close is only traced, and errno may
// change on the way; eclose is the variant for error paths.
void sock_close(int in_skt)
{
    if (in_skt == -1)
        return;
    TALVIK_TRACE(2, "skt=%d", in_skt);
    if (close(in_skt) != 0)
        // With the socket's number: a lone "%" names no argument.
        TALVIK_TRACE(1, "close(%d) 'failed'?:", in_skt);
}

int eclose(int in_skt)
{
    // The errno of the operation that failed is held across the close, so a failure path can write
    // "return eclose(skt)" and still report the original cause.
    int err = errno;
    sock_close(in_skt);
    errno = err;
    return -1;
}

void sock_error(char* out_text, int* out_errno)
{
    // Either output may be null. errno is saved first and restored last because building the text
    // may change it; it is not cleared for the caller.
    int err = errno;
    if (out_errno)
        *out_errno = err;
    if (out_text)
        sock_error_string(err, out_text);
    errno = err;
}

void sock_error_string(int in_errno, char* out_text)
{
    TOOL_ASSERT_TEXT(out_text, "out_errorString");
    std::string text = Talvik::talvik_strerror(in_errno);
    // The caller's buffer is 512 bytes, so the text may have at most 511 characters. The copy
    // below takes one byte more than the length for the NUL.
    TOOL_ASSERT_TEXT(text.size() < 512, "strlen(errorString) < 512");
    memcpy(out_text, text.c_str(), text.size() + 1);
}

int sock_ready(int in_skt, int in_write, int in_seconds)
{
    struct pollfd pfd;
    pfd.fd = in_skt;
    pfd.events = in_write ? POLLOUT : POLLIN;
    pfd.revents = 0;
    // poll counts in milliseconds and takes -1 as no limit, so every negative wait is mapped to
    // that one value.
    int timeout = in_seconds < 0 ? -1 : in_seconds * 1000;
    int rc;
    do {
        rc = poll(&pfd, 1, timeout);
    } while (rc < 0 && errno == EINTR);
    // Error and hang-up conditions are only traced here and the result stays 1. The caller learns
    // of them from its next recv or send, or from SO_ERROR.
    if (rc > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)))
        TALVIK_TRACE(1, "< skt=%d mode=%c wait=%d > error %s%s%s", in_skt, in_write ? 'w' : 'r',
                     in_seconds, (pfd.revents & POLLERR) ? " POLLERR" : "",
                     (pfd.revents & POLLHUP) ? " POLLHUP" : "",
                     (pfd.revents & POLLNVAL) ? " POLLNVAL" : "");
    return rc < 0 ? -1 : rc;
}

// Returns the bytes read, which may be fewer than asked for. On a stream, 0 for a non-zero size
// means that the peer has finished sending; an empty non-blocking socket gives -2.
int sock_recv(int in_skt, void* out_buffer, unsigned int in_size)
{
    ssize_t rc;
    do {
        rc = recv(in_skt, out_buffer, in_size, 0);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? getSockErr() : (int)rc;
}

int sock_send(int in_skt, const void* in_bytes, unsigned int in_size)
{
    ssize_t rc;
    do {
        // MSG_NOSIGNAL turns a write to a broken connection into an EPIPE error instead of a
        // SIGPIPE that could end the process. The count returned can be less than in_size, and
        // sending the rest is up to the caller.
        rc = send(in_skt, in_bytes, in_size, MSG_NOSIGNAL);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? getSockErr() : (int)rc;
}

int sock_sendv(int in_skt, int in_count, const struct iovec* in_vector)
{
    struct msghdr message;
    memset(&message, 0, sizeof message);
    // msg_iov is not declared const although sendmsg only reads the vector, so the cast does not
    // let the caller's data change.
    message.msg_iov = const_cast<struct iovec*>(in_vector);
    message.msg_iovlen = (size_t)in_count;
    ssize_t rc;
    do {
        rc = sendmsg(in_skt, &message, MSG_NOSIGNAL);
    } while (rc < 0 && errno == EINTR);
    // Unlike sock_send, this gives -1 for a full non-blocking socket too; errno tells that case
    // apart from the others.
    return rc < 0 ? -1 : (int)rc;
}

int sock_peek(int in_skt, void* out_buffer, unsigned int in_size, int in_nowait)
{
    TALVIK_TRACE(4, "skt=%d size=%u nowait=%s", in_skt, in_size, Yn(in_nowait));
    // On a blocking socket a poll without waiting comes first, and an empty queue returns 0 rather
    // than stalling in recv. Here 0 can therefore mean "nothing yet" as well as a closed peer.
    if (sock_getopt(in_skt, SOCK_NOWAIT) == 0 && sock_ready(in_skt, 0, 0) == 0)
        return 0;
    ssize_t rc;
    do {
        // MSG_PEEK leaves the bytes queued, so the next sock_recv delivers them again.
        rc = recv(in_skt, out_buffer, in_size, MSG_PEEK);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? getSockErr() : (int)rc;
}

int sock_getopt(int in_skt, int in_option)
{
    // The range check must precede the table lookup below, which uses the index as it is.
    if (in_skt == -1 || in_option < 0 || in_option > 14)
        return FailWith(EINVAL);
    const SockOption& opt = opts[in_option];
    int get, set, bit;
    if (FlagOption(in_option, get, set, bit)) {
        int flags = fcntl(in_skt, get);
        return flags < 0 ? getSockErr() : (flags & bit) ? 1 : 0;
    }
    // An option without an implementation reads as 0 and is not an error; sock_setopt likewise
    // accepts it and changes nothing.
    if (opt.name == 0) {
        TALVIK_TRACE(2, "%s: unimplemented", sockoptname((unsigned)in_option));
        return 0;
    }
    if (in_option == SOCK_LINGER) {
        struct linger value;
        socklen_t length = sizeof value;
        if (getsockopt(in_skt, opt.level, opt.name, &value, &length) != 0) {
            TALVIK_TRACE(1, "LINGER:");
            return getSockErr();
        }
        // Gives the linger seconds, so 0 stands both for linger switched off and for linger on
        // with a zero time.
        return value.l_onoff ? value.l_linger : 0;
    }
    if (in_option == SOCK_MUCAST_LOOP || in_option == SOCK_MUCAST_TTL) {
        // These two IPv4 multicast options are exchanged as a single byte, here and in
        // sock_setopt, not as the int used by the general path.
        unsigned char value = 0;
        socklen_t length = sizeof value;
        if (getsockopt(in_skt, opt.level, opt.name, &value, &length) != 0)
            return getSockErr();
        return value;
    }
    int value;
    // For SOCK_ERRNO this read also clears the socket's pending error, so a second read reports 0
    // unless a new error has arisen.
    if (GetInt(in_skt, opt.level, opt.name, value) != 0)
        return getSockErr();
    if (in_option == SOCK_KEEPALIVE && value) {
        int idle, count, interval;
        if (GetInt(in_skt, IPPROTO_TCP, TCP_KEEPIDLE, idle) != 0 ||
            GetInt(in_skt, IPPROTO_TCP, TCP_KEEPCNT, count) != 0 ||
            GetInt(in_skt, IPPROTO_TCP, TCP_KEEPINTVL, interval) != 0)
            return getSockErr();
        TALVIK_TRACE(1, "KEEPALIVE delay:%d count:%d retry:%d", idle, count, interval);
        // The reverse of TuneKeepalive: timers of 6 idle seconds and 9 probes 6 seconds apart read
        // back as 6 + 9 * 6 = 60. Because of the rounding there, the result can be lower than the
        // value once set. A disabled keep-alive reads as 0.
        return idle + count * interval;
    }
    return value;
}

int sock_setopt(int in_skt, int in_option, int in_value)
{
    // A negative index is no table entry, and a negative value is no byte
    // value either (it would wrap to a large TTL or a loop flag of 255).
    if (in_option < 0 || in_option > 14 ||
        ((in_option == SOCK_MUCAST_LOOP || in_option == SOCK_MUCAST_TTL) &&
         (in_value < 0 || in_value > 255)))
        return FailWith(EINVAL);
    errno = 0;
    const SockOption& opt = opts[in_option];
    int rc;
    int get, set, bit;
    if (FlagOption(in_option, get, set, bit)) {
        // The whole flag word is read first and only the one bit changed, since writing the bit
        // alone would drop the other flags.
        int flags = fcntl(in_skt, get);
        rc = flags < 0 ? -1 : fcntl(in_skt, set, in_value ? (flags | bit) : (flags & ~bit));
    } else if (opt.name == 0) {
        TALVIK_TRACE(2, "%s(%d): unimpl", sockoptname((unsigned)in_option), in_value);
        return 0;
    } else if (in_option == SOCK_LINGER) {
        struct linger value;
        // Zero and negative values switch linger off; a positive one is the number of seconds that
        // close may wait for unsent data.
        value.l_onoff = in_value > 0;
        value.l_linger = in_value;
        rc = setsockopt(in_skt, opt.level, opt.name, &value, sizeof value);
    } else if (in_option == SOCK_MUCAST_LOOP || in_option == SOCK_MUCAST_TTL) {
        unsigned char value = (unsigned char)in_value;
        rc = setsockopt(in_skt, opt.level, opt.name, &value, sizeof value);
    } else {
        rc = SetInt(in_skt, opt.level, opt.name, in_value);
        // The value does two jobs for keep-alive: non-zero switches it on, and from 1 upwards it
        // is also the number of seconds to spread over the timers. If the tuning fails, the option
        // itself remains on.
        if (rc == 0 && in_option == SOCK_KEEPALIVE && in_value >= 1)
            rc = TuneKeepalive(in_skt, in_value);
    }
    TALVIK_TRACE(4, "skt=%d opt=%s val=%d > %d ", in_skt, sockoptname((unsigned)in_option),
                 in_value, rc);
    return rc == 0 ? 0 : getSockErr();
}

int sock_flush(int in_skt)
{
    // An uncorked socket holds nothing back, so there is nothing to do; a failed read of the
    // option ends here with 0 as well.
    if (sock_getopt(in_skt, SOCK_CORK) <= 0)
        return 0;
    // Removing the cork makes TCP send the partial segment it was holding. It is then put back so
    // that later writes are gathered again.
    sock_setopt(in_skt, SOCK_CORK, 0);
    return sock_setopt(in_skt, SOCK_CORK, 1);
}

int sock_accept(int in_listener)
{
    int skt;
    do {
        // The close-on-exec flag is set in the accept itself, leaving no moment in which another
        // thread's fork and exec could inherit the descriptor.
        skt = accept4(in_listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (skt < 0 && errno == EINTR);
    if (skt < 0)
        return getSockErr();
    // Failing to switch off send coalescing is tolerated, while a failure of the close-on-exec
    // step below gives up the connection.
    sock_setopt(skt, SOCK_NODELAY, 1);
    if (sock_setopt(skt, SOCK_EXCLOSE, 1) != 0) {
        // eclose preserves errno, so getSockErr on the next line still classifies the failed
        // option and not the close.
        eclose(skt);
        return getSockErr();
    }
    TALVIK_TRACE(2, "skt=%d > %d", in_listener, skt);
    return skt;
}

int sock_connect(const char* in_host, int in_port, int in_nowait)
{
    TALVIK_TRACE(1, "host=%s port=%d nowait=%c", OrNull(in_host), in_port, *Yn(in_nowait));
    char ip[SOCK_IP_MAX];
    // Asks for a single address, so a host with several is tried on its first one only;
    // sock_connects tries them all. This call also checks the port range before the port is
    // narrowed to unsigned short.
    if (host_ips(in_host, in_port, ip, sizeof ip, 1) != 1)
        return -1;
    // The longest port text, "65535", needs 6 bytes with its NUL.
    char service[7];
    snprintf(service, sizeof service, "%hu", (unsigned short)in_port);
    // The host is already a numeric text here, so this builds the socket address without a second
    // name lookup. The list must be released on each path below.
    struct addrinfo* list = GETADDRINFO(ip, service, &SOCK_CONNECT_HINT);
    if (!list)
        return -1;
    int skt = socket(list->ai_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (skt < 0 || sock_setopt(skt, SOCK_EXCLOSE, 1) != 0) {
        freeaddrinfo(list);
        return skt < 0 ? -1 : eclose(skt);
    }
    TOOL_ASSERT_TEXT(!sock_setopt(skt, SOCK_NODELAY, 1), "!sock_setopt(fd, SOCK_NODELAY, 1)");
    if (in_nowait)
        TOOL_ASSERT_TEXT(!sock_setopt(skt, SOCK_NOWAIT, 1), "!sock_setopt(fd, SOCK_NOWAIT, 1)");
    int rc;
    do {
        rc = connect(skt, list->ai_addr, list->ai_addrlen);
    } while (rc < 0 && errno == EINTR);
    freeaddrinfo(list);
    TALVIK_TRACE(1, "host=%s port=%d nowait=%c > %d ", in_host, in_port, *Yn(in_nowait), rc);
    // A non-blocking connect normally ends with EINPROGRESS, and the socket is returned although
    // it is not connected yet. The caller must wait until it is writable and then read SO_ERROR,
    // as sock_connects does.
    if (rc == 0 || errno == EINPROGRESS || errno == EAGAIN)
        return skt;
    return eclose(skt);
}

// Starts a non-blocking connect to every address that could be listed and returns the first socket
// to succeed, so one silent address does not hold up the others. The losers are closed before
// returning, and the winner belongs to the caller.
int sock_connects(const char* in_host, int in_port, int in_timeout)
{
    TALVIK_TRACE(1, "host=%s port=%d timeout=%d", OrNull(in_host), in_port, in_timeout);
    std::vector<char> ips(9999);
    // One byte held back for the blank appended behind the last address.
    int count = host_ips(in_host, in_port, ips.data(), (unsigned)ips.size() - 1, 999);
    TALVIK_TRACE(2, "ips[%d]: %s", count, ips.data());
    if (count <= 0)
        return -1;
    // With this blank each address, the last included, ends in one, so the loop below can cut at
    // every blank and stop at the NUL. The loop follows the text and not count, which may include
    // addresses that did not fit.
    strcat(ips.data(), " ");
    swatch_s* set = nullptr;
    try {
        set = swatch_create();
    } catch (const std::bad_alloc&) {
        // An allocation failure is folded into the null case, so one check handles both.
        set = nullptr;
    }
    if (!set) {
        TALVIK_TRACE(1, "failed to ceate swatch");
        return -1;
    }
    int pending = 0;
    for (char* ip = ips.data(); *ip;) {
        char* end = strchr(ip, ' ');
        *end = '\0';
        int skt = sock_connect(ip, in_port, 1);
        if (skt >= 0) {
            if (swatch_add(set, skt, 0) == 0) {
                swatch_need(set, skt, SWATCH_WRITE);
                ++pending;
            } else {
                // A socket that did not get into the set would be missed by the sweep at the end,
                // so it is closed here.
                sock_close(skt);
            }
        }
        ip = end + 1;
    }
    int result = -1;
    if (pending) {
        // A refused connect is writable too: keep only a socket whose connect
        // succeeded, and wait on for the others until the time-out.
        double deadline = Now() + (in_timeout ? in_timeout : 1);
        std::vector<int> readable, writable;
        while (result < 0 && pending > 0) {
            // Rounds the remaining time up to whole seconds so that a last fraction still gets a
            // wait: 2.3 becomes 3 and 0.4 becomes 1. Only about the last millisecond becomes 0,
            // which ends the loop.
            int left = (int)(deadline - Now() + 0.999);
            if (left <= 0)
                break;
            if (swatch_get(set, left, readable, writable, nullptr) <= 0)
                break;
            // swatch_get lists the reports last to first: walking the array
            // backwards meets the first socket reported writable first.
            for (size_t i = writable.size(); i-- > 0 && result < 0;) {
                int skt = writable[i];
                int err = 0;
                socklen_t length = sizeof err;
                if (getsockopt(skt, SOL_SOCKET, SO_ERROR, &err, &length) == 0 && err == 0) {
                    result = skt;
                } else {
                    // The socket leaves the set before it is closed, because the system may give
                    // the same number to a new descriptor. Counting it off lets the loop end early
                    // once every attempt has failed.
                    swatch_del(set, skt);
                    sock_close(skt);
                    --pending;
                }
            }
        }
        if (result >= 0) {
            // The connect needed non-blocking mode, but the caller receives a blocking socket.
            sock_setopt(result, SOCK_NOWAIT, 0);
            // The winner must be out of the set before the sweep below, which closes whatever is
            // still in it.
            swatch_del(set, result);
        }
    }
    std::vector<int> rest;
    swatch_socks(set, rest);
    for (int skt : rest)
        sock_close(skt);
    swatch_destroy(set);
    TALVIK_TRACE(1, "host=%s port=%d timeout=%d > %d:", in_host, in_port, in_timeout, result);
    return result;
}

int sock_bind(const char* in_host, int in_port)
{
    char ip[SOCK_IP_MAX];
    struct sockaddr_storage addr;
    socklen_t length = 0;
    if (!sock_hostaddr(in_host, in_port, ip, addr, length))
        return -1;
    TALVIK_TRACE(2, "host=%s port=%d > ip=%s fam=%d addrlen=%d", in_host, in_port, ip,
                 (int)addr.ss_family, (int)length);
    int skt = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (skt < 0)
        return -1;
    if (sock_setopt(skt, SOCK_EXCLOSE, 1) != 0)
        return eclose(skt);
    // Lets a socket bound to "::" accept IPv4 clients as well, whatever the system default is. It
    // has to be set before bind.
    if (addr.ss_family == AF_INET6 && SetInt(skt, IPPROTO_IPV6, IPV6_V6ONLY, 0) != 0)
        return eclose(skt);
    // Also needed before bind: it allows a restarted server to take its port again while old
    // connections are still in TIME_WAIT.
    if (sock_setopt(skt, SOCK_REUSEADDR, 1) != 0) {
        TALVIK_TRACE(1, "%s failed:", "sock_setopt(SOCK_REUSEADDR)");
        return eclose(skt);
    }
    if (bind(skt, reinterpret_cast<struct sockaddr*>(&addr), length) != 0) {
        TALVIK_TRACE(1, "%s failed:", "bind");
        return eclose(skt);
    }
    if (listen(skt, 128) != 0) {
        TALVIK_TRACE(1, "%s failed:", "listen");
        return eclose(skt);
    }
    int port = in_port;
    // With port 0 the system picks a free port at bind. It is read back only for the trace; a
    // caller that needs it asks sock_addr.
    if (port == 0)
        sock_addr(skt, nullptr, &port, nullptr, 0);
    TALVIK_TRACE(1, "host=%s port=%d > skt=%d ", in_host, port, skt);
    return skt;
}

namespace {

bool MakeAddr(const char* in_ip, int in_port, struct sockaddr_storage& out_addr,
              socklen_t& out_length)
{
    // Clears the fields not filled below, such as the IPv6 flow label and scope.
    memset(&out_addr, 0, sizeof out_addr);
    struct sockaddr_in* v4 = reinterpret_cast<struct sockaddr_in*>(&out_addr);
    if (inet_pton(AF_INET, in_ip, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons((uint16_t)in_port);
        // The length is that of the family's own structure, not of the larger storage, and is what
        // sock_bind hands to bind.
        out_length = sizeof *v4;
        return true;
    }
    struct sockaddr_in6* v6 = reinterpret_cast<struct sockaddr_in6*>(&out_addr);
    if (inet_pton(AF_INET6, in_ip, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons((uint16_t)in_port);
        out_length = sizeof *v6;
        return true;
    }
    return false;
}

}  // namespace

bool sock_hostaddr(const char* in_host, int in_port, char* out_ip,
                   struct sockaddr_storage& out_addr, socklen_t& out_length)
{
    // MakeAddr runs only after a successful lookup, so the address and length are not written when
    // the host does not resolve.
    return host_ips(in_host, in_port, out_ip, SOCK_IP_MAX, 1) == 1 &&
           MakeAddr(out_ip, in_port, out_addr, out_length);
}

void sock_ai2ip(const struct sockaddr* in_addr, char* out_ip, const char* in_condition)
{
    // The address bytes lie at a different offset in each family. Any other family takes the IPv4
    // branch, but inet_ntop then refuses it and control reaches the assertion below.
    const void* bytes = in_addr->sa_family == AF_INET6
                            ? (const void*)&reinterpret_cast<const struct sockaddr_in6*>(in_addr)->sin6_addr
                            : (const void*)&reinterpret_cast<const struct sockaddr_in*>(in_addr)->sin_addr;
    if (inet_ntop(in_addr->sa_family, bytes, out_ip, SOCK_IP_MAX))
        return;
    TALVIK_TRACE(1, "inet_ntop(%d, %p, out_ip, %u) failed:", (int)in_addr->sa_family, bytes,
                 (unsigned)SOCK_IP_MAX);
    if (talvik_trace_enabled(1))
        talvik_tdump(1, __func__, __FILE__, __LINE__, in_addr, (int)sizeof(struct sockaddr), "addr");
    tool_assert_fail(__func__, __FILE__, __LINE__, in_condition);
}

int sock_addr(int in_skt, char* out_addr, int* out_port, char* out_name, int in_size)
{
    TOOL_ASSERT_TEXT(in_size >= 0, "size >= 0");
    char own[SOCK_IP_MAX];
    // The text is needed further down even when the caller does not want it, so a local buffer
    // stands in.
    char* ip = out_addr ? out_addr : own;
    struct sockaddr_storage addr;
    socklen_t length = sizeof addr;
    if (getsockname(in_skt, reinterpret_cast<struct sockaddr*>(&addr), &length) != 0)
        return -1;
    sock_ai2ip(reinterpret_cast<struct sockaddr*>(&addr), ip,
               "!ai2ip(*(INxADDR*)aip->ai_addr, out_addr)");
    int port = AddrPort(addr);
    if (out_port)
        *out_port = port;
    TALVIK_TRACE(1, "ip=%s port=%d", ip, port);
    int rc = 0;
    if (out_name && in_size > 0) {
        errno = 0;
        out_name[0] = '\0';
        // A wildcard address belongs to no single host, so no reverse lookup is made for it; the
        // machine's own host name is resolved instead.
        if (strcmp(ip, "::") != 0 && strcmp(ip, "0.0.0.0") != 0) {
            int gai = getnameinfo(reinterpret_cast<struct sockaddr*>(&addr), length, out_name,
                                  (socklen_t)in_size, nullptr, 0, 0);
            if (gai != 0) {
                TALVIK_TRACE(1, "getnameinfo(%s) > %d", ip, gai);
                rc = -1;
            }
        } else {
            char host[1024];
            // gethostname need not terminate a name that was cut short, so the last byte is kept
            // out of the call and set to NUL below.
            if (gethostname(host, sizeof host - 1) != 0) {
                TALVIK_TRACE(1, "gethostname(%p, %zu) failed:", (void*)host, sizeof host - 1);
                return -1;
            }
            host[sizeof host - 1] = '\0';
            TALVIK_TRACE(2, "hostname: %s", host);
            struct addrinfo hints;
            memset(&hints, 0, sizeof hints);
            hints.ai_flags = AI_PASSIVE | AI_CANONNAME;
            struct addrinfo* list = nullptr;
            if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) {
                if (list)
                    freeaddrinfo(list);
                return -1;
            }
            // Replaces the wildcard text by the host's first address. If the caller passed
            // out_addr it sees this one, but only when it also asked for a name.
            sock_ai2ip(list->ai_addr, ip, "!ai2ip(*(INxADDR*)aip->ai_addr, out_addr)");
            TALVIK_TRACE(2, "family=%d type=%d protocol=%d ip=%s canon=%s", list->ai_family,
                         list->ai_socktype, list->ai_protocol, ip, OrNull(list->ai_canonname));
            const char* canon = list->ai_canonname ? list->ai_canonname : host;
            size_t n = strlen(canon);
            // A name that is too long is cut and still counts as success, with ENAMETOOLONG in
            // errno as the sign. An 11-character name with in_size 8 keeps 7 characters and the
            // NUL.
            if (n >= (size_t)in_size) {
                n = (size_t)in_size - 1;
                errno = ENAMETOOLONG;
            }
            memcpy(out_name, canon, n);
            out_name[n] = '\0';
            freeaddrinfo(list);
        }
    }
    TALVIK_TRACE(2, "< skt=%d > ip=%s port=%d name=%s > %d ", in_skt, ip, port,
                 out_name ? out_name : "<NULL>", rc);
    return rc;
}

int sock_peer(int in_skt, char* out_addr, int* out_port, char* out_name, int in_size)
{
    struct sockaddr_storage addr;
    socklen_t length = sizeof addr;
    if (getpeername(in_skt, reinterpret_cast<struct sockaddr*>(&addr), &length) != 0)
        return getSockErr();
    char own[SOCK_IP_MAX];
    char* ip = out_addr ? out_addr : own;
    sock_ai2ip(reinterpret_cast<struct sockaddr*>(&addr), ip, "!ai2ip(*xp, out_ipstr)");
    if (out_port)
        *out_port = AddrPort(addr);
    if (out_name && in_size > 0) {
        out_name[0] = '\0';
        // NI_NAMEREQD makes the lookup fail when the peer has no name, where sock_addr's lookup
        // would give the numeric text. The address and port are already stored by then and remain
        // usable.
        int gai = getnameinfo(reinterpret_cast<struct sockaddr*>(&addr), length, out_name,
                              (socklen_t)in_size, nullptr, 0, NI_NOFQDN | NI_NAMEREQD);
        if (gai != 0) {
            // Resolver codes go into errno, so getSockErr returns -1 for them. With EAI_SYSTEM
            // errno already holds the real cause and must not be overwritten.
            if (gai != EAI_SYSTEM)
                errno = gai;
            return getSockErr();
        }
    }
    return 0;
}

// Combines the socket type with the family of its local address. Sockets of other families or
// types give -1, just like a failed query, and sock_typename prints that as "INVALID".
int sock_type(int in_skt)
{
    if (in_skt == -1)
        return -1;
    int type;
    if (GetInt(in_skt, SOL_SOCKET, SO_TYPE, type) != 0)
        return -1;
    struct sockaddr_storage addr;
    socklen_t length = sizeof addr;
    if (getsockname(in_skt, reinterpret_cast<struct sockaddr*>(&addr), &length) != 0)
        return -1;
    bool v6 = addr.ss_family == AF_INET6;
    if (!v6 && addr.ss_family != AF_INET)
        return -1;
    if (type == SOCK_STREAM)
        return v6 ? TCP6 : TCP4;
    if (type == SOCK_DGRAM)
        return v6 ? UDP6 : UDP4;
    return -1;
}

const char* sock_typename(int in_type)
{
    switch (in_type) {
    case UDP4: return "UDP4";
    case UDP6: return "UDP6";
    case TCP4: return "TCP4";
    case TCP6: return "TCP6";
    case -1: return "INVALID";
    default: return "UNKNOWN";
    }
}

void sock_dump(FILE* in_stream, int in_first, int in_last)
{
    FILE* out = in_stream ? in_stream : stderr;
    if (in_last == -1) {
        // A new descriptor gets the lowest free number, so the probe's number serves as the upper
        // end of the scan. Open sockets above a gap are listed only when the caller passes
        // in_last.
        int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0) {
            fprintf(out, "sock_dump(): Failed to create socket\n");
            return;
        }
        close(probe);
        in_last = probe;
    }
    for (int fd = in_first; fd <= in_last; ++fd) {
        struct stat st;
        // Skips closed numbers and descriptors that are not sockets, such as files and pipes.
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        char ip[SOCK_IP_MAX] = "?", name[1000] = "?";
        int port = 0;
        fprintf(out, "%3u: ", (unsigned)fd);
        if (sock_addr(fd, ip, &port, name, sizeof name) != 0 && !name[0])
            strcpy(name, "?");
        fprintf(out, "%s:%d %s >", ip, port, name[0] ? name : "?");
        // sock_peer leaves its outputs alone when there is no peer, as on a listening socket.
        // Without this reset the line would show the socket's own address twice.
        strcpy(ip, "?");
        strcpy(name, "?");
        port = 0;
        if (sock_peer(fd, ip, &port, name, sizeof name) != 0 && !name[0])
            strcpy(name, "?");
        fprintf(out, "> %s:%d %s\n", ip, port, name[0] ? name : "?");
    }
}

int host_ips(const char* in_host, int in_port, char* out_ips, unsigned int in_size,
             unsigned int in_max)
{
    if (in_port < 0 || in_port > 65535 || in_size == 0 || !out_ips) {
        errno = EINVAL;
        return -1;
    }
    out_ips[0] = '\0';
    // No host is not an error: the text is empty, the count is 0 and errno is 0, which tells it
    // apart from a failed lookup.
    if (!in_host || !*in_host) {
        errno = 0;
        return 0;
    }
    char ip[SOCK_IP_MAX];
    if (NumericIp(in_host, ip)) {
        // The count is 1 even though nothing was stored, in line with the resolver path, which
        // also counts entries that do not fit.
        if (strlen(ip) + 1 > in_size) {
            TALVIK_TRACE(1, "No space to return '%s'", ip);
            errno = 0;
            return 1;
        }
        strcpy(out_ips, ip);
        errno = 0;
        return 1;
    }
    char service[7];
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // Port 0 stays out of the query, so the resolver is asked about the host alone.
    const char* svc = nullptr;
    if (in_port > 0) {
        snprintf(service, sizeof service, "%hu", (unsigned short)in_port);
        svc = service;
        hints.ai_flags = AI_NUMERICSERV;
    }
    struct addrinfo* list = nullptr;
    int gai = getaddrinfo(in_host, svc, &hints, &list);
    // The service or socket type was refused for TCP, so the lookup is repeated for UDP; only the
    // addresses are used, not the protocol.
    if (gai == EAI_SERVICE || gai == EAI_SOCKTYPE) {
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
        gai = getaddrinfo(in_host, svc, &hints, &list);
    }
    if (gai != 0) {
        TALVIK_TRACE(1, "node=%s svc=%s >%d %s", in_host, OrNull(svc), gai, eai_name(gai));
        // An unresolved host returns 0, not -1, and errno holds the resolver's code unless that
        // code refers to errno itself.
        if (gai != EAI_SYSTEM)
            errno = gai;
        return 0;
    }
    unsigned int count = 0;
    size_t used = 0;
    bool full = false;
    for (struct addrinfo* curr = list; curr && count < in_max; curr = curr->ai_next) {
        ++count;
        // After the first address that does not fit, the rest are only counted. A shorter one is
        // not squeezed in, so the output is the unbroken start of the list.
        if (full)
            continue;
        sock_ai2ip(curr->ai_addr, ip, "!ai2ip(*(INxADDR*)curr->ai_addr, ip)");
        size_t need = strlen(ip) + (used ? 1 : 0) + 1;
        if (used + need > in_size) {
            TALVIK_TRACE(1, "Output buffer overflow after returning %u IPs", count - 1);
            TALVIK_TRACE(1, "No space to return '%s'", ip);
            full = true;
            continue;
        }
        // The blank overwrites the previous NUL, which used does not count; strcpy then writes a
        // new one.
        if (used)
            out_ips[used++] = ' ';
        strcpy(out_ips + used, ip);
        used += strlen(ip);
    }
    freeaddrinfo(list);
    TALVIK_TRACE(3, "host=%s port=%d > count=%u ips='%s' ", in_host, in_port, count, out_ips);
    errno = 0;
    return (int)count;
}

// On success the caller owns the list and releases it with freeaddrinfo. On failure the result is
// null and errno holds either the system error or the resolver's code.
struct addrinfo* GETADDRINFO(const char* in_node, const char* in_service,
                             const struct addrinfo* in_hints)
{
    TOOL_ASSERT_TEXT(in_node || in_service, "in_node || in_service");
    struct addrinfo* list = nullptr;
    int gai = getaddrinfo(in_node, in_service, in_hints, &list);
    if (gai != 0) {
        TALVIK_TRACE(1, "node=%s svc=%s >%d %s", OrNull(in_node), OrNull(in_service), gai,
                     eai_name(gai));
        if (gai != EAI_SYSTEM)
            errno = gai;
        return nullptr;
    }
    // The dump is built only when this trace level is on, since it formats every entry of the
    // list.
    if (talvik_trace_enabled(3)) {
        BUF text = BUF_INIT;
        AppendEntry(&text, list);
        // Makes room for the NUL that is written at the tail, so that the buffer can be printed as
        // a C string.
        buf_fit(&text, 1);
        *buf_tail(&text) = '\0';
        TALVIK_TRACE(3, "node=%s svc=%s > %s:", OrNull(in_node), OrNull(in_service),
                     reinterpret_cast<const char*>(buf_head(&text)));
        buf_free(&text);
    }
    return list;
}

int is_local(const char* in_ip)
{
    return in_ip && (strcmp(in_ip, "::1") == 0 || strcmp(in_ip, "127.0.0.1") == 0);
}
