// The socket layer: TCP clients and servers by host text and port, name
// resolution to address texts, options by a small index, readiness waits.
//
// Descriptors are plain ints (-1 for none). A failing operation returns the
// error class of getSockErr (-2 would block, -1 any other error, 0 none) and
// leaves the detail in errno. Every socket made here is close-on-exec.
#pragma once

#include <cstdio>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/uio.h>

// Room for the longest address text (IPv6) and its NUL.
enum { SOCK_IP_MAX = 46 };

// Socket kinds of sock_type.
enum { UDP4 = 0, UDP6 = 1, TCP4 = 2, TCP6 = 3 };

// Option indexes of sock_getopt and sock_setopt (names as sockoptname prints).
enum sock_opt {
    SOCK_KEEPALIVE = 0,
    SOCK_NODELAY = 1,
    SOCK_CORK = 2,
    SOCK_NOWAIT = 3,
    SOCK_EXCLOSE = 4,
    SOCK_RCVSIZE = 5,
    SOCK_SNDSIZE = 6,
    SOCK_ERRNO = 7,
    SOCK_LINGER = 8,
    SOCK_QUACK = 9,
    SOCK_REUSEADDR = 10,
    SOCK_IPV6ONLY = 11,
    SOCK_MUCAST_LOOP = 12,
    SOCK_MUCAST_TTL = 13,
    SOCK_LOOPBACK_FAST_PATH = 14,
};

// Resolver hints of a connect: numeric service, any family, TCP stream.
extern const struct addrinfo SOCK_CONNECT_HINT;

// Start-up and shut-down hooks; nothing to do on this platform.
void sock_init();
void sock_exit();

int getSockErr();
void sock_close(int in_skt);
// Closes (unless -1) keeping errno, and returns -1.
int eclose(int in_skt);
void sock_error(char* out_text, int* out_errno);
// out_text holds 512 bytes.
void sock_error_string(int in_errno, char* out_text);

// Readiness: writable when in_write is non-zero, else readable. A negative
// wait has no limit, 0 polls once. Returns 1, 0 or -1.
int sock_ready(int in_skt, int in_write, int in_seconds);
int sock_recv(int in_skt, void* out_buffer, unsigned int in_size);
int sock_send(int in_skt, const void* in_bytes, unsigned int in_size);
int sock_sendv(int in_skt, int in_count, const struct iovec* in_vector);
int sock_peek(int in_skt, void* out_buffer, unsigned int in_size, int in_nowait);

int sock_getopt(int in_skt, int in_option);
int sock_setopt(int in_skt, int in_option, int in_value);
int sock_flush(int in_skt);

int sock_accept(int in_listener);
int sock_connect(const char* in_host, int in_port, int in_nowait);
int sock_connects(const char* in_host, int in_port, int in_timeout);
int sock_bind(const char* in_host, int in_port);

// Own and peer address texts (SOCK_IP_MAX bytes), ports and host names.
int sock_addr(int in_skt, char* out_addr, int* out_port, char* out_name, int in_size);
int sock_peer(int in_skt, char* out_addr, int* out_port, char* out_name, int in_size);

int sock_type(int in_skt);
const char* sock_typename(int in_type);
void sock_dump(FILE* in_stream, int in_first, int in_last);

// Resolves the host into address texts separated by blanks; returns the
// number of entries walked (also those that did not fit), 0 or -1.
int host_ips(const char* in_host, int in_port, char* out_ips, unsigned int in_size,
             unsigned int in_max);
struct addrinfo* GETADDRINFO(const char* in_node, const char* in_service,
                             const struct addrinfo* in_hints);
int is_local(const char* in_ip);

// Internal: the first address of a host (its text in out_ip, SOCK_IP_MAX
// bytes) as a socket address with the port; false when the host does not
// resolve to exactly one address.
bool sock_hostaddr(const char* in_host, int in_port, char* out_ip,
                   struct sockaddr_storage& out_addr, socklen_t& out_length);
// Internal: an address of a resolver entry as text (SOCK_IP_MAX bytes); the
// tool assertion stops the process when the platform cannot write it.
void sock_ai2ip(const struct sockaddr* in_addr, char* out_ip, const char* in_condition);
