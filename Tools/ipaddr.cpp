// Address tests, the address value type, descriptor sets and SIGPIPE
// suppression.
#include "sockx.h"

#include <alloca.h>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <new>
#include <pthread.h>
#include <stdexcept>
#include <sys/socket.h>

#include "Support/TalvikThrow.h"
#include "trace.h"

namespace {

bool MappedV4(const struct in6_addr& in_addr)
{
    static const unsigned char s_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return memcmp(in_addr.s6_addr, s_prefix, 12) == 0;
}

// Kind of a binary address, its text written to out_ip when given.
int Classify(int in_family, const void* in_bytes, char* out_ip)
{
    char ip[SOCK_IP_MAX];
    if (in_family == AF_INET) {
        inet_ntop(AF_INET, in_bytes, ip, sizeof ip);
        if (out_ip)
            memcpy(out_ip, ip, strlen(ip) + 1);
        return IP_V4;
    }
    const struct in6_addr* v6 = static_cast<const struct in6_addr*>(in_bytes);
    if (MappedV4(*v6)) {
        inet_ntop(AF_INET, v6->s6_addr + 12, ip, sizeof ip);
        if (out_ip)
            memcpy(out_ip, ip, strlen(ip) + 1);
        return IP_V4_MAPPED;
    }
    inet_ntop(AF_INET6, in_bytes, ip, sizeof ip);
    if (out_ip)
        memcpy(out_ip, ip, strlen(ip) + 1);
    return IP_V6;
}

// A set's word is the platform's fd_set word: 64 bits on x86_64 (32 on the
// 32-bit build), so the words read, cleared and returned are those; bit i of
// word n is descriptor n * WORD_BITS + i either way.
const int WORD_BITS = (int)(8 * sizeof(__fd_mask));

// Words covering the descriptor count; the first 64 bits (two 32-bit words)
// for 0 or -1.
int Words(int in_count)
{
    if (in_count <= 0)
        return 64 / WORD_BITS;
    int words = (in_count + WORD_BITS - 1) / WORD_BITS;
    int most = (int)(sizeof(fd_set) / sizeof(__fd_mask));
    return words < most ? words : most;
}

__fd_mask* Bits(fd_set* in_set) { return __FDS_BITS(in_set); }
const __fd_mask* Bits(const fd_set* in_set) { return __FDS_BITS(in_set); }

struct SigPipeSuppressionState {
    size_t RefCount;
    bool pending;
    bool blocked;
    static void Destructor(void* in_state) { delete static_cast<SigPipeSuppressionState*>(in_state); }
};

// The key lives for the whole process; it is never deleted.
struct ThreadVar {
    ThreadVar() { ok = pthread_key_create(&key, &SigPipeSuppressionState::Destructor) == 0; }
    pthread_key_t key;
    bool ok;
};
ThreadVar g_suppressionState;

bool SigPipePending()
{
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

int is_mucast(const char* in_ip)
{
    if (!in_ip)
        return 0;
    struct in_addr v4;
    struct in6_addr v6;
    if (inet_pton(AF_INET, in_ip, &v4) == 1)
        return (ntohl(v4.s_addr) & 0xF0000000u) == 0xE0000000u;
    if (inet_pton(AF_INET6, in_ip, &v6) == 1)
        return v6.s6_addr[0] == 0xff;
    return 0;
}

int in_cidr(const char* in_ip, const char* in_entry)
{
    int result = 0;
    char net[SOCK_IP_MAX];
    unsigned int bits = 0;
    char rest = 0;
    struct in_addr a, b;
    // An entry with anything after its prefix length ("10.0.0.0/8.5") is
    // malformed and allows nothing: an address list must not match more than
    // it says.
    if (in_ip && in_entry && sscanf(in_entry, "%45[0-9.:]/%u%c", net, &bits, &rest) == 2 &&
        bits <= 32 && inet_pton(AF_INET, net, &b) == 1 && inet_pton(AF_INET, in_ip, &a) == 1) {
        uint32_t mask = bits == 0 ? 0u : 0xFFFFFFFFu << (32 - bits);
        result = (ntohl(a.s_addr) & mask) == (ntohl(b.s_addr) & mask);
    }
    TALVIK_TRACE(3, "%s %s: %u", in_ip ? in_ip : "<NULL>", in_entry ? in_entry : "<NULL>",
                 (unsigned)result);
    return result;
}

int in_cidrs(const char* in_ip, const char* in_list, const char* in_separators)
{
    if (!in_list || !*in_list)
        return 1;
    size_t length = strlen(in_list);
    // The copy's own stack bound: up to 1,023 bytes, beyond the shared
    // scratch rule's 1,007 (address lists are short and read often).
    const size_t size = length + 17;
    void* stack = size <= 1023 ? alloca(size + TOOL_BLOCK_HEADER) : nullptr;
    void* block = tool_block_mark(stack, size);
    char* copy = static_cast<char*>(block);
    memcpy(copy, in_list, length + 1);
    const char* separators = in_separators ? in_separators : "";
    int found = 0;
    for (char* p = copy; *p && !found;) {
        size_t skip = strspn(p, separators);
        p += skip;
        size_t n = strcspn(p, separators);
        if (n == 0)
            break;
        char saved = p[n];
        p[n] = '\0';
        // Entries longer than an address, a slash and a prefix never match.
        if (n <= 49)
            found = in_cidr(in_ip, p);
        p[n] = saved;
        p += n;
    }
    _freea(block);
    if (!found)
        TALVIK_TRACE(1, "%s not in %s", in_ip ? in_ip : "<NULL>", in_list);
    return found;
}

int ip_type(const char* in_text, char* out_ip)
{
    if (out_ip)
        out_ip[0] = '\0';
    if (!in_text)
        return IP_NONE;
    unsigned char bytes[sizeof(struct in6_addr)];
    if (inet_pton(AF_INET, in_text, bytes) == 1)
        return Classify(AF_INET, bytes, out_ip);
    if (inet_pton(AF_INET6, in_text, bytes) == 1)
        return Classify(AF_INET6, bytes, out_ip);
    struct addrinfo* list = nullptr;
    if (getaddrinfo(in_text, nullptr, nullptr, &list) != 0 || !list)
        return IP_NONE;
    int kind = IP_NONE;
    if (list->ai_family == AF_INET)
        kind = Classify(AF_INET, &reinterpret_cast<struct sockaddr_in*>(list->ai_addr)->sin_addr,
                        out_ip);
    else if (list->ai_family == AF_INET6)
        kind = Classify(AF_INET6,
                        &reinterpret_cast<struct sockaddr_in6*>(list->ai_addr)->sin6_addr, out_ip);
    freeaddrinfo(list);
    return kind;
}

namespace Talvik {

namespace {

IP MakeInvalid()
{
    IP value = IP::FromHostnameOrIP("", false, IP_NONE);
    memset(const_cast<char*>(value.GetText()), 0xCD, SOCK_IP_MAX);
    return value;
}

}  // namespace

const IP IP::Invalid = MakeInvalid();

bool IP::IsValid() const { return memchr(m_text, '\0', SOCK_IP_MAX) != nullptr; }

IP IP::FromHostnameOrIP(const char* in_text, bool in_validate, IP_TYPE in_allowed)
{
    IP value;
    const void* nul = in_text ? memchr(in_text, '\0', SOCK_IP_MAX) : nullptr;
    if (nul) {
        memcpy(value.m_text, in_text, (size_t)(static_cast<const char*>(nul) - in_text) + 1);
    } else {
        memset(value.m_text, 0xCD, SOCK_IP_MAX);
        TALVIK_TRACE(3, "Special case, source address isn't null-terminated or too long.");
    }
    if (!in_validate)
        return value;
    if (!value.IsValid()) {
        TALVIK_THROW(std::runtime_error("Invalid address! Either not null terminated, or too long."));
    }
    if (in_allowed == IP_NONE)
        return value;
    if ((int)in_allowed > 3) {
        TALVIK_TRACE(1, "Invalid in_allowedTypes=%d!", (int)in_allowed);
        fprintf(stderr, "Invalid in_allowedTypes=%d!\n", (int)in_allowed);
        abort();
    }
    if (in_allowed == IP_V4_MAPPED || value.GetType() == in_allowed)
        return value;
    TALVIK_THROW(std::runtime_error("Invalid address for expected type!"));
}

IP IP::FromIP(const char* in_text, bool in_validate, IP_TYPE in_allowed)
{
    return FromHostnameOrIP(in_text, in_validate, in_allowed == IP_NONE ? IP_V4_MAPPED : in_allowed);
}

IP_TYPE IP::GetType(IP* out_normal) const
{
    if (!IsValid()) {
        TALVIK_TRACE(3, "Special case, source address isn't null-terminated or too long.");
        if (out_normal)
            *out_normal = Invalid;
        return IP_NONE;
    }
    char normal[SOCK_IP_MAX];
    IP_TYPE kind = (IP_TYPE)ip_type(m_text, normal);
    if (out_normal)
        *out_normal = FromHostnameOrIP(normal, false, IP_NONE);
    return kind;
}

}  // namespace Talvik

int get_fds(const fd_set* in_set, int in_count, int* out_fds)
{
    TOOL_ASSERT_TEXT(in_set && out_fds, "fds && fdv");
    int k = 0;
    const __fd_mask* bits = Bits(in_set);
    for (int w = 0, words = Words(in_count); w < words; ++w) {
        for (int b = 0; b < WORD_BITS; ++b)
            if ((unsigned long)bits[w] & (1UL << b))
                out_fds[++k] = w * WORD_BITS + b;
    }
    out_fds[0] = k;
    return k;
}

void clr_fds(const fd_set* in_source, int in_count, fd_set* io_target)
{
    TOOL_ASSERT_TEXT(in_source && io_target, "src && dst");
    const __fd_mask* src = Bits(in_source);
    __fd_mask* dst = Bits(io_target);
    for (int i = 0, words = Words(in_count); i < words; ++i) {
        dst[i] &= ~src[i];
        TOOL_ASSERT_TEXT(!(src[i] & dst[i]), "!(src->fds_bits[i] & dst->fds_bits[i])");
    }
}

void sync_clr_fds(const fd_set* in_source, int in_count, fd_set* io_target)
{
    TOOL_ASSERT_TEXT(in_source && io_target, "src && dst");
    const __fd_mask* src = Bits(in_source);
    __fd_mask* dst = Bits(io_target);
    for (int i = 0, words = Words(in_count); i < words; ++i) {
        __fd_mask old = __atomic_load_n(&dst[i], __ATOMIC_RELAXED);
        while (!__atomic_compare_exchange_n(&dst[i], &old, old & ~src[i], false, __ATOMIC_SEQ_CST,
                                            __ATOMIC_RELAXED)) {
        }
    }
}

long sync_fd_set(int in_fd, fd_set* io_set)
{
    __fd_mask* word = Bits(io_set) + in_fd / WORD_BITS;
    __fd_mask bit = (__fd_mask)(1UL << (in_fd % WORD_BITS));
    __fd_mask old = __atomic_load_n(word, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(word, &old, old | bit, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_RELAXED)) {
    }
    return (long)old;
}

long sync_fd_clr(int in_fd, fd_set* io_set)
{
    __fd_mask* word = Bits(io_set) + in_fd / WORD_BITS;
    __fd_mask bit = (__fd_mask)(1UL << (in_fd % WORD_BITS));
    __fd_mask old = __atomic_load_n(word, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(word, &old, old & ~bit, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_RELAXED)) {
    }
    return (long)old;
}

int suppress_epipe_if_needed()
{
    SigPipeSuppressionState* state =
        g_suppressionState.ok
            ? static_cast<SigPipeSuppressionState*>(pthread_getspecific(g_suppressionState.key))
            : nullptr;
    if (!state) {
        state = g_suppressionState.ok ? new (std::nothrow) SigPipeSuppressionState() : nullptr;
        if (!state || pthread_setspecific(g_suppressionState.key, state) != 0) {
            delete state;
            TALVIK_TRACE(1, "Failed to allocate suppresion state.");
            errno = ENOMEM;
            return 1;
        }
    }
    TALVIK_TRACE(3, "count=%zu", state->RefCount);
    if (state->RefCount == 0) {
        state->pending = SigPipePending();
        if (!state->pending) {
            sigset_t pipe, old;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            int rc = pthread_sigmask(SIG_BLOCK, &pipe, &old);
            if (rc != 0) {
                errno = rc;
                TALVIK_TRACE(1, "pthread_sigmask(SIG_BLOCK) failed:");
                return 1;
            }
            state->blocked = sigismember(&old, SIGPIPE) == 1;
        }
    }
    TOOL_ASSERT_TEXT(++state->RefCount, "++RefCount");
    return 0;
}

int unsuppress_epipe_if_needed()
{
    SigPipeSuppressionState* state =
        g_suppressionState.ok
            ? static_cast<SigPipeSuppressionState*>(pthread_getspecific(g_suppressionState.key))
            : nullptr;
    TOOL_ASSERT(state && state->RefCount);
    if (state->RefCount > 1 || state->pending) {
        --state->RefCount;
        return 0;
    }
    if (SigPipePending()) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        int taken = 0, rc;
        do {
            rc = sigwait(&pipe, &taken);
        } while (rc == EINTR);
        if (rc != 0) {
            errno = rc;
            TALVIK_TRACE(1, "sigwait() failed:");
            return 1;
        }
    }
    if (!state->blocked) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    }
    TOOL_ASSERT_TEXT(state->RefCount--, "RefCount--");
    return 0;
}
