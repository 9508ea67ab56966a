// The second half of the socket module: local stream sockets with descriptor
// passing, socket pairs, UDP with multicast groups, the interface listing,
// address tests, the address value type, descriptor-set operations and
// per-thread SIGPIPE suppression. Conventions as in sock.h.
#pragma once

#include <sys/select.h>

#include "sock.h"
#include "tool.h"

// Local sockets (paths of at most 108 bytes).
int pipe_bind(const char* in_path);
int pipe_connect(const char* in_path);
int pipe_accept(int in_listener);
int pipe_ready(int in_skt, int in_seconds);
int pipe_recv(int in_skt, void* out_buffer, unsigned int in_size);
int pipe_send(int in_skt, const void* in_bytes, unsigned int in_size);
int pipe_close(int in_fd);
// One message carrying a descriptor and an optional payload; results count
// payload bytes only.
int pipe_sendfd(int in_skt, int in_fd, const void* in_payload, unsigned int in_size);
int pipe_recvfd(int in_skt, int* out_fd, void* out_buffer, unsigned int in_size);
// A connected pair: local stream sockets, or TCP over loopback (_unpipe).
int unpipe(int out_pair[2]);
int _unpipe(int out_pair[2]);

// UDP (types UDP4 and UDP6).
int udp_open(int in_type);
int udp_bind(const char* in_host, int in_port);
int udp_recv(int in_skt, void* out_buffer, unsigned int in_size, char* out_addr, int* out_port);
int udp_send(int in_skt, const void* in_bytes, unsigned int in_size, const char* in_host,
             int in_port);

// Interface listing: "{ IP=<ip> Name=\"<name>\" FLAG|FLAG }" records separated by blanks.
void ifattrs(char* out_text, unsigned int in_size);

int is_mucast(const char* in_ip);
// in_entry is "<IPv4 address>/<prefix length>".
int in_cidr(const char* in_ip, const char* in_entry);
// 1 for a null or empty list, or when an entry contains the address.
int in_cidrs(const char* in_ip, const char* in_list, const char* in_separators);

// Address kinds: 0 none, 1 IPv4, 2 IPv6, 3 IPv4 mapped into IPv6. As an
// allowed-kinds argument, 3 means any kind and 0 no check; the fixed type
// holds any other value, which ends the process.
enum IP_TYPE : int { IP_NONE = 0, IP_V4 = 1, IP_V6 = 2, IP_V4_MAPPED = 3 };
// Writes the normalised address (SOCK_IP_MAX bytes) when out_ip is given.
int ip_type(const char* in_text, char* out_ip);

namespace Talvik {

// One NUL-terminated address or host text of at most 45 characters. The
// invalid value has all bytes 0xCD.
class IP {
public:
    static const IP Invalid;

    // Without validation the value is returned as built. With it, an invalid
    // value or a kind other than in_allowed throws std::runtime_error.
    static IP FromHostnameOrIP(const char* in_text, bool in_validate, IP_TYPE in_allowed);
    // As FromHostnameOrIP, allowed kinds 0 taken as any kind.
    static IP FromIP(const char* in_text, bool in_validate, IP_TYPE in_allowed);

    // The kind; 0 for the invalid value. out_normal takes the normalised text.
    IP_TYPE GetType(IP* out_normal = nullptr) const;

    bool IsValid() const;
    const char* GetText() const { return m_text; }

private:
    char m_text[SOCK_IP_MAX];
};

}  // namespace Talvik

// Descriptor sets. get_fds writes the set descriptors ascending to
// out_fds[1..k] and k to out_fds[0]; returns k.
int get_fds(const fd_set* in_set, int in_count, int* out_fds);
void clr_fds(const fd_set* in_source, int in_count, fd_set* io_target);
void sync_clr_fds(const fd_set* in_source, int in_count, fd_set* io_target);
long sync_fd_set(int in_fd, fd_set* io_set);
long sync_fd_clr(int in_fd, fd_set* io_set);

// Nested per-thread SIGPIPE suppression: 0 on success, 1 on failure. A
// SIGPIPE raised inside is taken before the thread's mask is restored.
int suppress_epipe_if_needed();
int unsuppress_epipe_if_needed();
