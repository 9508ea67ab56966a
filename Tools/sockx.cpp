// Local sockets, socket pairs, UDP and the interface listing.
#include "sockx.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "trace.h"

namespace {

const size_t PATH_LIMIT = sizeof(sockaddr_un::sun_path);

bool LocalAddr(const char* in_path, struct sockaddr_un& out_addr, socklen_t& out_length)
{
    size_t length = in_path ? strlen(in_path) : PATH_LIMIT + 1;
    if (length > PATH_LIMIT) {
        errno = EINVAL;
        return false;
    }
    memset(&out_addr, 0, sizeof out_addr);
    out_addr.sun_family = AF_UNIX;
    memcpy(out_addr.sun_path, in_path, length);
    out_length = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + length);
    return true;
}

int LocalSocket()
{
    int skt = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (skt >= 0 && sock_setopt(skt, SOCK_EXCLOSE, 1) != 0)
        return eclose(skt);
    return skt;
}

// Closes keeping errno and returns the error class of that errno.
int CloseFailing(int in_skt)
{
    eclose(in_skt);
    return getSockErr();
}

double Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

bool Fits(size_t in_used, size_t in_need, size_t in_size) { return in_used + in_need < in_size; }

void Append(char* io_text, size_t& io_used, const char* in_piece)
{
    size_t n = strlen(in_piece);
    memcpy(io_text + io_used, in_piece, n + 1);
    io_used += n;
}

// The control header of a descriptor-passing message: one descriptor. Its
// size is the platform's: 16 bytes and a length of 20 on x86_64 (12 and 16 on
// the 32-bit build).
const struct cmsghdr fdc_hdr = [] {
    struct cmsghdr header;
    memset(&header, 0, sizeof header);
    header.cmsg_len = CMSG_LEN(sizeof(int));
    header.cmsg_level = SOL_SOCKET;
    header.cmsg_type = SCM_RIGHTS;
    return header;
}();

// A descriptor-passing message: the filler byte, the payload when there is
// one, and room for one SCM_RIGHTS control message.
struct FdMessage {
    FdMessage(char in_filler, void* in_payload, unsigned int in_size) : filler(in_filler)
    {
        parts[0].iov_base = &filler;
        parts[0].iov_len = 1;
        parts[1].iov_base = in_payload;
        parts[1].iov_len = in_size;
        memset(&control, 0, sizeof control);
        memset(&message, 0, sizeof message);
        message.msg_iov = parts;
        message.msg_iovlen = in_payload && in_size ? 2 : 1;
        message.msg_control = control.bytes;
        message.msg_controllen = sizeof control.bytes;
    }
    FdMessage(const FdMessage&) = delete;
    FdMessage& operator=(const FdMessage&) = delete;

    char filler;
    struct iovec parts[2];
    struct {
        alignas(struct cmsghdr) char bytes[CMSG_SPACE(sizeof(int))];
    } control;
    struct msghdr message;
};

}  // namespace

int pipe_bind(const char* in_path)
{
    struct sockaddr_un addr;
    socklen_t length;
    int rc;
    if (!LocalAddr(in_path, addr, length) || (unlink(in_path) != 0 && errno != ENOENT)) {
        rc = getSockErr();
    } else {
        int skt = LocalSocket();
        if (skt < 0)
            rc = getSockErr();
        else if (sock_setopt(skt, SOCK_REUSEADDR, 1) != 0 ||
                 bind(skt, reinterpret_cast<struct sockaddr*>(&addr), length) != 0 ||
                 listen(skt, 128) != 0)
            rc = CloseFailing(skt);
        else
            rc = skt;
    }
    TALVIK_TRACE(1, "< path=%s > %d ", in_path ? in_path : "<NULL>", rc);
    return rc;
}

int pipe_connect(const char* in_path)
{
    struct sockaddr_un addr;
    socklen_t length;
    struct stat st;
    if (!LocalAddr(in_path, addr, length))
        return getSockErr();
    if (stat(in_path, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        errno = EINVAL;
        return getSockErr();
    }
    int skt = LocalSocket();
    if (skt < 0)
        return getSockErr();
    int rc;
    do {
        rc = connect(skt, reinterpret_cast<struct sockaddr*>(&addr), length);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0 || errno == EAGAIN)
        return skt;
    return CloseFailing(skt);
}

int pipe_accept(int in_listener) { return sock_accept(in_listener); }
int pipe_ready(int in_skt, int in_seconds) { return sock_ready(in_skt, 0, in_seconds); }
int pipe_recv(int in_skt, void* out_buffer, unsigned int in_size)
{
    return sock_recv(in_skt, out_buffer, in_size);
}
int pipe_send(int in_skt, const void* in_bytes, unsigned int in_size)
{
    return sock_send(in_skt, in_bytes, in_size);
}
int pipe_close(int in_fd) { return close(in_fd); }

int pipe_sendfd(int in_skt, int in_fd, const void* in_payload, unsigned int in_size)
{
    FdMessage fdm('x', const_cast<void*>(in_payload), in_size);
    struct cmsghdr* cmsg = CMSG_FIRSTHDR(&fdm.message);
    memcpy(cmsg, &fdc_hdr, sizeof fdc_hdr);
    memcpy(CMSG_DATA(cmsg), &in_fd, sizeof(int));
    ssize_t rc;
    do {
        rc = sendmsg(in_skt, &fdm.message, MSG_NOSIGNAL);
    } while (rc < 0 && errno == EINTR);
    int result = rc < 0 ? -1 : (int)rc - 1;
    if (talvik_trace_enabled(3) && in_payload && in_size) {
        TALVIK_TRACE(3, "hnd=%d size=%d: %d ", in_skt, (int)in_size, result);
        talvik_tdump(3, __func__, __FILE__, __LINE__, in_payload, (int)in_size, "payload");
    }
    TALVIK_TRACE(1, "< hnd=%d fd=%d buflen=%d > %d ", in_skt, in_fd, (int)in_size, result);
    return result;
}

int pipe_recvfd(int in_skt, int* out_fd, void* out_buffer, unsigned int in_size)
{
    FdMessage fdm('?', out_buffer, in_size);
    ssize_t rc;
    do {
        rc = recvmsg(in_skt, &fdm.message, MSG_CMSG_CLOEXEC);
    } while (rc < 0 && errno == EINTR);
    int fd = -1;
    int result;
    if (rc < 0) {
        result = getSockErr();
    } else {
        struct cmsghdr* cmsg = CMSG_FIRSTHDR(&fdm.message);
        if (cmsg && (cmsg->cmsg_len != fdc_hdr.cmsg_len || cmsg->cmsg_level != fdc_hdr.cmsg_level ||
                     cmsg->cmsg_type != fdc_hdr.cmsg_type)) {
            errno = ENOMSG;
            result = -1;
        } else {
            if (cmsg)
                memcpy(&fd, CMSG_DATA(cmsg), sizeof(int));
            int flags = fcntl(fd, F_GETFD);
            if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0)
                result = getSockErr();
            else
                result = rc > 0 ? (int)rc - 1 : 0;
        }
    }
    if (out_fd)
        *out_fd = fd;
    if (talvik_trace_enabled(3) && result > 0 && out_buffer) {
        TALVIK_TRACE(3, "hnd=%d size=%d: %d ", in_skt, (int)in_size, result);
        talvik_tdump(3, __func__, __FILE__, __LINE__, out_buffer, result, "payload");
    }
    TALVIK_TRACE(1, "< hnd=%d > %d fd=%d ", in_skt, result, fd);
    return result;
}

int unpipe(int out_pair[2])
{
    if (!out_pair) {
        errno = EINVAL;
        return -1;
    }
    out_pair[0] = out_pair[1] = -1;
    int pair[2];
    int rc = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    if (rc == 0 && (sock_setopt(pair[0], SOCK_EXCLOSE, 1) != 0 ||
                    sock_setopt(pair[1], SOCK_EXCLOSE, 1) != 0)) {
        eclose(pair[0]);
        eclose(pair[1]);
        rc = -1;
    }
    if (rc == 0) {
        out_pair[0] = pair[0];
        out_pair[1] = pair[1];
    }
    TALVIK_TRACE(1, "> %d pair=(%d,%d) ", rc, out_pair[0], out_pair[1]);
    return rc;
}

int _unpipe(int out_pair[2])
{
    out_pair[0] = out_pair[1] = -1;
    int listener = sock_bind("localhost", 0);
    if (listener < 0) {
        TALVIK_TRACE(1, "%d ", -1);
        return -1;
    }
    char ip[SOCK_IP_MAX];
    int port = 0;
    int client = -1, server = -1;
    bool notReady = false;
    bool ok = sock_addr(listener, ip, &port, nullptr, 0) == 0;
    if (ok) {
        TOOL_ASSERT(port);
        client = sock_connect(ip, port, 1);
        ok = client >= 0;
    }
    if (ok) {
        double start = Now();
        int ready = sock_ready(client, 1, 1);
        TALVIK_TRACE(2, "unpipe writy:%d after %.6f secs", ready, Now() - start);
        if (ready != 1) {
            TALVIK_TRACE(1, "sock_ready(pair[1], 1, 1) > rc:");
            ok = false;
            notReady = true;
        }
    }
    if (ok) {
        server = sock_accept(listener);
        ok = server >= 0;
    }
    sock_close(listener);
    if (!ok) {
        // Every failure leaves one line: the wait's own, or the result.
        if (!notReady)
            TALVIK_TRACE(1, "%d ", -1);
        eclose(client);
        if (server >= 0)
            eclose(server);
        return -1;
    }
    TOOL_ASSERT_TEXT(!sock_setopt(client, SOCK_NOWAIT, 0), "!sock_setopt(pair[1], SOCK_NOWAIT, 0)");
    out_pair[0] = server;
    out_pair[1] = client;
    return 0;
}

int udp_open(int in_type)
{
    TOOL_ASSERT_TEXT(in_type == UDP4 || in_type == UDP6, "type == UDP4 || type == UDP6");
    int skt = socket(in_type == UDP4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (skt >= 0 && sock_setopt(skt, SOCK_EXCLOSE, 1) != 0)
        return eclose(skt);
    return skt;
}

int udp_bind(const char* in_host, int in_port)
{
    char ip[SOCK_IP_MAX];
    struct sockaddr_storage addr;
    socklen_t length;
    if (!sock_hostaddr(in_host, in_port, ip, addr, length))
        return -1;
    int type = addr.ss_family == AF_INET ? UDP4 : UDP6;
    int skt = udp_open(type);
    if (skt < 0)
        return -1;
    if (sock_setopt(skt, SOCK_REUSEADDR, 1) != 0 ||
        bind(skt, reinterpret_cast<struct sockaddr*>(&addr), length) != 0)
        return eclose(skt);
    if (is_mucast(ip)) {
        int rc;
        if (type == UDP4) {
            struct ip_mreq group;
            group.imr_multiaddr = reinterpret_cast<struct sockaddr_in*>(&addr)->sin_addr;
            group.imr_interface.s_addr = htonl(INADDR_ANY);
            rc = setsockopt(skt, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
        } else {
            struct ipv6_mreq group;
            group.ipv6mr_multiaddr = reinterpret_cast<struct sockaddr_in6*>(&addr)->sin6_addr;
            group.ipv6mr_interface = 0;
            rc = setsockopt(skt, IPPROTO_IPV6, IPV6_JOIN_GROUP, &group, sizeof group);
        }
        if (rc != 0) {
            // The call's own result (-1): a fixed "> 0" would read as a join
            // that succeeded.
            TALVIK_TRACE(1, "setsockopt(usock, IPPROTO_IP, IP_ADD_MEMBERSHIP) > %d :", rc);
            return eclose(skt);
        }
        if (sock_setopt(skt, SOCK_MUCAST_LOOP, 1) != 0 || sock_setopt(skt, SOCK_MUCAST_TTL, 15) != 0)
            return eclose(skt);
    }
    TALVIK_TRACE(2, "%s %d -> %d:", in_host, in_port, skt);
    return skt;
}

int udp_recv(int in_skt, void* out_buffer, unsigned int in_size, char* out_addr, int* out_port)
{
    struct sockaddr_storage from;
    socklen_t length = sizeof from;
    int flags = sock_getopt(in_skt, SOCK_NOWAIT) == 1 ? MSG_DONTWAIT : 0;
    ssize_t rc;
    do {
        length = sizeof from;
        rc = recvfrom(in_skt, out_buffer, in_size, flags, reinterpret_cast<struct sockaddr*>(&from),
                      &length);
    } while (rc < 0 && errno == EINTR);
    // %u: the size is unsigned (%d would show a large one as negative).
    TALVIK_TRACE(2, "< skt=%d size=%u > %d ", in_skt, in_size, (int)rc);
    if (rc < 0)
        return getSockErr();
    char ip[SOCK_IP_MAX] = "";
    int port = 0;
    if (from.ss_family == AF_INET || from.ss_family == AF_INET6) {
        sock_ai2ip(reinterpret_cast<struct sockaddr*>(&from), ip, "!ai2ip(*xp, out_ipstr)");
        port = from.ss_family == AF_INET6
                   ? ntohs(reinterpret_cast<struct sockaddr_in6*>(&from)->sin6_port)
                   : ntohs(reinterpret_cast<struct sockaddr_in*>(&from)->sin_port);
    }
    if (out_addr)
        memcpy(out_addr, ip, strlen(ip) + 1);
    if (out_port)
        *out_port = port;
    TALVIK_TRACE(2, "ip=%s port=%d", ip, port);
    if (talvik_trace_enabled(3) && rc > 0)
        talvik_tdump(3, __func__, __FILE__, __LINE__, out_buffer, (int)rc, "datagram");
    return (int)rc;
}

int udp_send(int in_skt, const void* in_bytes, unsigned int in_size, const char* in_host,
             int in_port)
{
    char ip[SOCK_IP_MAX];
    struct sockaddr_storage addr;
    socklen_t length;
    if (!sock_hostaddr(in_host, in_port, ip, addr, length))
        return -1;
    ssize_t rc;
    do {
        rc = sendto(in_skt, in_bytes, in_size, MSG_NOSIGNAL,
                    reinterpret_cast<struct sockaddr*>(&addr), length);
    } while (rc < 0 && errno == EINTR);
    // %u for the unsigned size, as in udp_recv.
    TALVIK_TRACE(2, "skt=%d to=%s:%d size=%u > %d ", in_skt, ip, in_port, in_size, (int)rc);
    return rc < 0 ? getSockErr() : (int)rc;
}

void ifattrs(char* out_text, unsigned int in_size)
{
    TOOL_ASSERT_TEXT(in_size >= 1, "size >= 1");
    out_text[0] = '\0';
    int skt = udp_bind("127.0.0.1", 0);
    if (skt < 0)
        return;
    struct ifconf ifc;
    memset(&ifc, 0, sizeof ifc);
    int rc = ioctl(skt, SIOCGIFCONF, &ifc);
    TALVIK_TRACE(3, "ioctl(sock, SIOCGIFCONF, &ifc (no buffer)) > %d ifc_len=%d ", rc, ifc.ifc_len);
    if (rc != 0 || ifc.ifc_len <= 0) {
        sock_close(skt);
        return;
    }
    size_t bytes = (size_t)ifc.ifc_len;
    void* block = _malloca(bytes);
    ifc.ifc_buf = static_cast<char*>(block);
    rc = ioctl(skt, SIOCGIFCONF, &ifc);
    TALVIK_TRACE(3, "ioctl(sock, SIOCGIFCONF, &ifc) > %d ifc_len=%d ", rc, ifc.ifc_len);
    static const struct {
        int bit;
        const char* name;
    } s_flags[] = {{IFF_UP, "UP"},           {IFF_BROADCAST, "BROADCAST"},
                   {IFF_LOOPBACK, "LOOPBACK"}, {IFF_RUNNING, "RUNNING"},
                   {IFF_PROMISC, "PROMISC"},   {IFF_ALLMULTI, "ALLMULTI"},
                   {IFF_MULTICAST, "MULTICAST"}};
    size_t used = 0;
    // Records are the platform's struct ifreq: 40 bytes on x86_64 (32 on the
    // 32-bit build).
    int records = rc == 0 ? ifc.ifc_len / (int)sizeof(struct ifreq) : 0;
    for (int i = 0; i < records; ++i) {
        struct ifreq* req = ifc.ifc_req + i;
        char ip[SOCK_IP_MAX] = "?";
        if (req->ifr_addr.sa_family == AF_INET || req->ifr_addr.sa_family == AF_INET6)
            sock_ai2ip(&req->ifr_addr, ip, "!ai2ip(*xp, out_ipstr)");
        if (used && !Fits(used, 2, in_size))
            break;
        if (used)
            Append(out_text, used, " ");
        if (!Fits(used, strlen(ip) + 11, in_size))
            break;
        Append(out_text, used, "{ IP=");
        Append(out_text, used, ip);
        Append(out_text, used, " Name=");
        struct ifreq flagsReq;
        memcpy(&flagsReq, req, sizeof flagsReq);
        int frc = ioctl(skt, SIOCGIFFLAGS, &flagsReq);
        TALVIK_TRACE(3, "ioctl(%d, SIOCGIFFLAGS, %p) > %d ", skt, (void*)&flagsReq, frc);
        char name[IFNAMSIZ + 1];
        memcpy(name, req->ifr_name, IFNAMSIZ);
        name[IFNAMSIZ] = '\0';
        if (!Fits(used, strlen(name) + 2, in_size))
            break;
        Append(out_text, used, "\"");
        Append(out_text, used, name);
        Append(out_text, used, "\"");
        bool first = true;
        for (const auto& flag : s_flags) {
            if (frc != 0 || !(flagsReq.ifr_flags & flag.bit))
                continue;
            if (!Fits(used, strlen(flag.name) + 2, in_size))
                break;
            Append(out_text, used, first ? " " : "|");
            Append(out_text, used, flag.name);
            first = false;
        }
        if (!Fits(used, 3, in_size))
            break;
        Append(out_text, used, " }");
    }
    _freea(block);
    sock_close(skt);
}
