// Native start-up gateway for the benchmarks: the plain-text subset of
// tests/peers/startup_gateway.py. It takes the service's extra start-up
// parameters off the start-up packet, answers TLS and GSS requests "N",
// passes cancel requests through and then relays bytes both ways unchanged,
// one thread per direction with TCP_NODELAY on both sockets, so that a
// round trip through it costs two socket hops and no interpreter.
//
//   startup_gateway_native --port PORT --upstream-port PORT [--upstream-host HOST]
//
// Serves until killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// main listens on the loopback address and gives each accepted client a detached thread running
// Serve, which owns both sockets of that session until it closes them. Serve reads length-prefixed
// packets until one is neither a TLS nor a GSS request, connects upstream, and then either
// forwards a cancel request or sends the filtered start-up packet and runs two Pump loops. The
// upstream address is global, written by main before the first thread starts and only read
// afterwards, so it needs no lock.
constexpr uint32_t kSslRequest = 80877103;
constexpr uint32_t kGssRequest = 80877104;
// The request codes stand where a start-up packet has its protocol version and use 1234 as the
// major part: 1234 * 65536 + 5678 = 80877102.
constexpr uint32_t kCancelRequest = 80877102;
constexpr uint32_t kMaxPacket = 10000;

const char* const kServiceParams[] = {"client_protocol_version", "driver_version", "os_version",
                                      "plugin_name", "idp_type", "provider_name"};

std::string g_upstreamHost = "127.0.0.1";
int g_upstreamPort = 0;

// recv may deliver less than asked, so this loops until in_n bytes are in. False means the peer
// closed or an error came, possibly with part of the buffer filled.
bool ReadExact(int in_fd, void* out_buf, size_t in_n)
{
    char* p = static_cast<char*>(out_buf);
    while (in_n > 0) {
        const ssize_t got = recv(in_fd, p, in_n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        in_n -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteAll(int in_fd, const void* in_buf, size_t in_n)
{
    const char* p = static_cast<const char*>(in_buf);
    while (in_n > 0) {
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and end the whole
        // process with all its sessions.
        const ssize_t put = send(in_fd, p, in_n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        in_n -= static_cast<size_t>(put);
    }
    return true;
}

uint32_t Be32(const unsigned char* in_p)
{
    return (uint32_t(in_p[0]) << 24) | (uint32_t(in_p[1]) << 16) | (uint32_t(in_p[2]) << 8) | in_p[3];
}

void PutBe32(std::vector<unsigned char>& io_out, size_t in_at, uint32_t in_v)
{
    io_out[in_at] = static_cast<unsigned char>(in_v >> 24);
    io_out[in_at + 1] = static_cast<unsigned char>(in_v >> 16);
    io_out[in_at + 2] = static_cast<unsigned char>(in_v >> 8);
    io_out[in_at + 3] = static_cast<unsigned char>(in_v);
}

// One packet's body (after its length word); false on a short read or a bad length.
bool ReadPacket(int in_fd, std::vector<unsigned char>& out_body)
{
    unsigned char len[4];
    if (!ReadExact(in_fd, len, 4))
        return false;
    const uint32_t length = Be32(len);
    // 8 is the length word plus a four-byte code, so an accepted body has the four bytes that
    // Serve and StripParams read without a check. It also keeps length - 4 from wrapping, and the
    // upper bound limits how much a client can make us allocate.
    if (length < 8 || length > kMaxPacket)
        return false;
    out_body.resize(length - 4);
    return ReadExact(in_fd, out_body.data(), out_body.size());
}

bool IsServiceParam(const char* in_key)
{
    for (const char* name : kServiceParams)
        if (std::strcmp(name, in_key) == 0)
            return true;
    return false;
}

// The start-up packet (length word included) without the service's parameters.
std::vector<unsigned char> StripParams(const std::vector<unsigned char>& in_body)
{
    // Four bytes are held for the length, which PutBe32 fills in when the size is known. A body of
    // 27 bytes with user=bob and os_version=x (4 code, 9, 13, 1 end byte) gives 4 + 4 + 9 + 1 =
    // 18, and the word reads 18.
    std::vector<unsigned char> out(4);
    out.insert(out.end(), in_body.begin(), in_body.begin() + 4);
    size_t at = 4;
    const size_t end = in_body.size();
    while (at < end && in_body[at] != 0) {
        const char* key = reinterpret_cast<const char*>(&in_body[at]);
        const size_t keyLen = strnlen(key, end - at);
        const size_t valueAt = at + keyLen + 1;
        // Also covers a key without a terminator: strnlen then returns end - at and valueAt lies
        // past the end. After this check the key is known to be terminated, as strcmp in
        // IsServiceParam needs.
        if (valueAt >= end)
            break;
        const char* value = reinterpret_cast<const char*>(&in_body[valueAt]);
        const size_t valueLen = strnlen(value, end - valueAt);
        if (!IsServiceParam(key)) {
            out.insert(out.end(), in_body.begin() + at, in_body.begin() + valueAt + valueLen + 1);
        }
        at = valueAt + valueLen + 1;
    }
    out.push_back(0);
    PutBe32(out, 0, static_cast<uint32_t>(out.size()));
    return out;
}

void NoDelay(int in_fd)
{
    const int on = 1;
    setsockopt(in_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int ConnectUpstream()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(g_upstreamPort));
    // inet_pton takes a dotted IPv4 address only; a host name fails here and the client is closed.
    if (inet_pton(AF_INET, g_upstreamHost.c_str(), &addr.sin_addr) != 1 ||
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    NoDelay(fd);
    return fd;
}

void Pump(int in_from, int in_to)
{
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t got = recv(in_from, buf.data(), buf.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !WriteAll(in_to, buf.data(), static_cast<size_t>(got)))
            break;
    }
    // Wakes the other Pump, which may be blocked on these same sockets, so that Serve's join
    // returns. The descriptors are not closed here because that thread may still use them.
    shutdown(in_from, SHUT_RDWR);
    shutdown(in_to, SHUT_RDWR);
}

void Serve(int in_client)
{
    NoDelay(in_client);
    std::vector<unsigned char> body;
    uint32_t code = 0;
    for (;;) {
        if (!ReadPacket(in_client, body))
            return void(close(in_client));
        code = Be32(body.data());
        if (code == kSslRequest || code == kGssRequest) {
            // The client goes on in plain text on the same connection, so the next packet is read
            // here again.
            if (!WriteAll(in_client, "N", 1))
                return void(close(in_client));
            continue;
        }
        break;
    }
    const int upstream = ConnectUpstream();
    if (upstream < 0)
        return void(close(in_client));
    if (code == kCancelRequest) {
        std::vector<unsigned char> packet(4);
        PutBe32(packet, 0, static_cast<uint32_t>(body.size() + 4));
        packet.insert(packet.end(), body.begin(), body.end());
        char ignored;
        // The server closes the connection after a cancel without replying; waiting for that keeps
        // the client's socket open until the request has been taken.
        if (WriteAll(upstream, packet.data(), packet.size()))
            (void)recv(upstream, &ignored, 1, 0);
    } else {
        const std::vector<unsigned char> startup = StripParams(body);
        if (WriteAll(upstream, startup.data(), startup.size())) {
            std::thread back(Pump, upstream, in_client);
            Pump(in_client, upstream);
            // back uses both descriptors until it ends, so the closes below must wait for it.
            back.join();
        }
    }
    close(upstream);
    close(in_client);
}

}  // namespace

int main(int argc, char** argv)
{
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--port")
            port = std::atoi(argv[i + 1]);
        else if (flag == "--upstream-port")
            g_upstreamPort = std::atoi(argv[i + 1]);
        else if (flag == "--upstream-host")
            g_upstreamHost = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown flag %s\n", argv[i]);
            return 2;
        }
    }
    if (port <= 0 || g_upstreamPort <= 0) {
        std::fprintf(stderr, "usage: %s --port PORT --upstream-port PORT [--upstream-host HOST]\n",
                     argv[0]);
        return 2;
    }
    const int srv = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(srv, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(srv, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(srv, 16) != 0) {
        std::perror("listen");
        return 1;
    }
    for (;;) {
        const int client = accept(srv, nullptr, nullptr);
        if (client < 0) {
            // These two concern one connection only; other accept errors end the gateway.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            std::perror("accept");
            return 1;
        }
        std::thread(Serve, client).detach();
    }
}
