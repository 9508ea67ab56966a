// Bounded string functions, error and option names, and string helpers.
#include "tstring.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <new>

#include "Support/TalvikThrow.h"
#include "buf.h"

namespace {

const char* const _errname[133] = {
    "", "EPERM", "ENOENT", "ESRCH", "EINTR", "EIO", "ENXIO", "E2BIG", "ENOEXEC", "EBADF",
    "ECHILD", "EAGAIN", "ENOMEM", "EACCES", "EFAULT", "ENOTBLK", "EBUSY", "EEXIST", "EXDEV",
    "ENODEV", "ENOTDIR", "EISDIR", "EINVAL", "ENFILE", "EMFILE", "ENOTTY", "ETXTBSY", "EFBIG",
    "ENOSPC", "ESPIPE", "EROFS", "EMLINK", "EPIPE", "EDOM", "ERANGE", "EDEADLK", "ENAMETOOLONG",
    "ENOLCK", "ENOSYS", "ENOTEMPTY", "ELOOP", "E041", "ENOMSG", "EIDRM", "ECHRNG", "EL2NSYNC",
    "EL3HLT", "EL3RST", "ELNRNG", "EUNATCH", "ENOCSI", "EL2HLT", "EBADE", "EBADR", "EXFULL",
    "ENOANO", "EBADRQC", "EBADSLT", "E058", "EBFONT", "ENOSTR", "ENODATA", "ETIME", "ENOSR",
    "ENONET", "ENOPKG", "EREMOTE", "ENOLINK", "EADV", "ESRMNT", "ECOMM", "EPROTO", "EMULTIHOP",
    "EDOTDOT", "EBADMSG", "EOVERFLOW", "ENOTUNIQ", "EBADFD", "EREMCHG", "ELIBACC", "ELIBBAD",
    "ELIBSCN", "ELIBMAX", "ELIBEXEC", "EILSEQ", "ERESTART", "ESTRPIPE", "EUSERS", "ENOTSOCK",
    "EDESTADDRREQ", "EMSGSIZE", "EPROTOTYPE", "ENOPROTOOPT", "EPROTONOSUPPORT",
    "ESOCKTNOSUPPORT", "EOPNOTSUPP", "EPFNOSUPPORT", "EAFNOSUPPORT", "EADDRINUSE",
    "EADDRNOTAVAIL", "ENETDOWN", "ENETUNREACH", "ENETRESET", "ECONNABORTED", "ECONNRESET",
    "ENOBUFS", "EISCONN", "ENOTCONN", "ESHUTDOWN", "ETOOMANYREFS", "ETIMEDOUT", "ECONNREFUSED",
    "EHOSTDOWN", "EHOSTUNREACH", "EALREADY", "EINPROGRESS", "ESTALE", "EUCLEAN", "ENOTNAM",
    "ENAVAIL", "EISNAM", "EREMOTEIO", "EDQUOT", "ENOMEDIUM", "EMEDIUMTYPE", "ECANCELED",
    "ENOKEY", "EKEYEXPIRED", "EKEYREVOKED", "EKEYREJECTED", "EOWNERDEAD", "ENOTRECOVERABLE",
    "ERFKILL"};

const char* const sock_optname[15] = {
    "KEEPALIVE", "NODELAY", "CORK",   "NOWAIT",    "EXCLOSE",   "RCVSIZE",     "SNDSIZE",
    "ERRNO",     "LINGER",  "QUACK",  "REUSEADDR", "IPV6ONLY",  "MUCAST_LOOP", "MUCAST_TTL",
    "LOOPBACK_FAST_PATH"};

}  // namespace

const char* errname(int in_errno)
{
    long long n = in_errno < 0 ? -(long long)in_errno : (long long)in_errno;
    if (n >= 10000)
        n -= 10000;
    if (n > 132)
        return "Eunknown";
    return _errname[n];
}

const char* eai_name(int in_code) { return gai_strerror(in_code); }

const char* sockoptname(unsigned int in_option)
{
    return in_option > 14 ? "invalid sock_opt" : sock_optname[in_option];
}

std::string talvik_strerror(int in_errno)
{
    char buffer[256];
    memset(buffer, 0, sizeof buffer);
    const char* text = strerror_r(in_errno, buffer, sizeof buffer);
    return text ? std::string(text) : std::string(buffer);
}

namespace Talvik {

FILE* talvik_fopen(FILE** out_stream, const char* in_path, const char* in_mode)
{
    *out_stream = fopen(in_path, in_mode);
    return *out_stream;
}

char* talvik_getenv(char** out_value, unsigned int* out_length, const char* in_name)
{
    char* value = getenv(in_name);
    *out_value = value;
    if (out_length)
        *out_length = value ? (unsigned int)strlen(value) : 0u;
    return value;
}

char* talvik_getenv(const char* in_name)
{
    const char* value = getenv(in_name);
    return value ? strdup(value) : nullptr;
}

char* talvik_strcat(char* io_dest, unsigned int in_size, const char* in_source)
{
    size_t have = strlen(io_dest);
    if (in_size < have)
        return nullptr;
    size_t srclen = strlen(in_source) + 1;
    size_t dstsize = in_size - have;
    TOOL_ASSERT(srclen <= dstsize);
    memcpy(io_dest + have, in_source, srclen);
    return io_dest + have;
}

char* talvik_strcpy(char* io_dest, unsigned int in_size, const char* in_source)
{
    size_t srclen = strlen(in_source) + 1;
    size_t dstsize = in_size;
    TOOL_ASSERT(srclen <= dstsize);
    memcpy(io_dest, in_source, srclen);
    return io_dest;
}

char* talvik_strncpy(char* io_dest, unsigned int in_size, const char* in_source, unsigned int in_n)
{
    size_t srclen = (int)in_n < 0 ? strlen(in_source) + 1 : (size_t)in_n;
    size_t dstsize = in_size;
    TOOL_ASSERT(srclen <= dstsize);
    memcpy(io_dest, in_source, srclen);
    return io_dest;
}

int talvik_vsnprintf(char* io_dest, unsigned int in_size, unsigned int in_count,
                     const char* in_format, va_list in_args)
{
    if (in_count >= in_size)
        return -1;
    int ret = vsnprintf(io_dest, (size_t)in_count + 1, in_format, in_args);
    if (ret < 0 || (unsigned int)ret > in_count)
        return -1;
    return ret;
}

}  // namespace Talvik

int talvik_sprintf(char* io_dest, unsigned int in_size, const char* in_format, ...)
{
    if (in_size == 0)
        return -1;
    va_list args;
    va_start(args, in_format);
    int ret = Talvik::talvik_vsnprintf(io_dest, in_size, in_size - 1,
                                       in_format, args);
    va_end(args);
    return ret;
}

int talvik_asprintf(char** out_result, const char* in_format, ...)
{
    if (!out_result)
        return -1;
    enum { SCRATCH = 999 };
    BUF text;
    void* block = buf_local_max > 998 ? _malloca(SCRATCH) : nullptr;
    if (block) {
        buf_auto_init(&text, block, SCRATCH);
    } else {
        text = BUF_INIT;
        _buf_fit(&text, SCRATCH);
    }
    va_list args;
    va_start(args, in_format);
    buf_vprintf(&text, in_format, args);
    va_end(args);
    uint32_t len = buf_length(&text);
    char* result = static_cast<char*>(malloc((size_t)len + 1));
    if (!result) {
        if (block)
            buf_auto_release(&text, block);
        else
            buf_free(&text);
        TALVIK_THROW(std::bad_alloc());
    }
    memcpy(result, buf_head(&text), len);
    result[len] = '\0';
    if (block)
        buf_auto_release(&text, block);
    else
        buf_free(&text);
    *out_result = result;
    return (int)len;
}

int memsame(const void* in_a, const void* in_b, int in_n)
{
    const unsigned char* a = static_cast<const unsigned char*>(in_a);
    const unsigned char* b = static_cast<const unsigned char*>(in_b);
    int i = 0;
    while (i < in_n && a[i] == b[i])
        ++i;
    return i;
}

const char* strbal(const char* in_text)
{
    static const char opens[] = "([{";
    static const char closes[] = ")]}";
    const char* which = in_text[0] ? strchr(opens, in_text[0]) : nullptr;
    if (!which)
        return in_text;
    const char open = *which;
    const char close = closes[which - opens];
    int depth = 1;
    for (const char* p = in_text + 1; *p; ++p) {
        if (*p == '\'' || *p == '"' || *p == '`') {
            const char* end = strchr(p + 1, *p);
            if (!end)
                return in_text;
            p = end;
        } else if (*p == open) {
            ++depth;
        } else if (*p == close && --depth == 0) {
            return p;
        }
    }
    return in_text;
}

char* strjoin(char in_sep, const char* const* in_texts, int in_count)
{
    int count = in_count;
    if (count < 0)
        for (count = 0; in_texts[count]; ++count) {
        }
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += strlen(in_texts[i]);
    total += (size_t)count;
    char* out = static_cast<char*>(malloc(total ? total : 1));
    if (!out)
        return nullptr;
    char* p = out;
    for (int i = 0; i < count; ++i) {
        size_t len = strlen(in_texts[i]);
        memcpy(p, in_texts[i], len);
        p += len;
        *p++ = in_sep;
    }
    if (count)
        p[-1] = '\0';
    else
        *p = '\0';
    return out;
}

char* strjoin(char in_sep, const char* in_t1, const char* in_t2, const char* in_t3,
              const char* in_t4, const char* in_t5, const char* in_t6)
{
    const char* texts[7] = {in_t1, in_t2, in_t3, in_t4, in_t5, in_t6, nullptr};
    return strjoin(in_sep, texts, -1);
}

char** strsplit(char in_sep, const char* in_text, int* out_count)
{
    if (!in_text) {
        char** block = static_cast<char**>(MALLOC(sizeof(char*)));
        block[0] = nullptr;
        if (out_count)
            *out_count = 0;
        return block;
    }
    int n = charcount(in_text, in_sep, -1);
    size_t textLen = strlen(in_text) + 1;
    size_t pointers = ((size_t)n + 2) * sizeof(char*);
    char** block = static_cast<char**>(MALLOC((unsigned int)(pointers + textLen)));
    char* copy = reinterpret_cast<char*>(block) + pointers;
    memcpy(copy, in_text, textLen);
    int piece = 0;
    block[piece++] = copy;
    for (char* p = copy; *p; ++p) {
        if (*p == in_sep) {
            *p = '\0';
            block[piece++] = p + 1;
        }
    }
    block[piece] = nullptr;
    if (out_count)
        *out_count = piece;
    return block;
}

char* strsub(const char* in_text, const char* in_find, const char* in_replacement)
{
    size_t findlen = strlen(in_find);
    TOOL_ASSERT(findlen > 0);
    size_t replLen = strlen(in_replacement);
    size_t count = 0;
    for (const char* p = strstr(in_text, in_find); p; p = strstr(p + findlen, in_find))
        ++count;
    size_t textLen = strlen(in_text);
    size_t outLen = textLen - count * findlen + count * replLen;
    char* out = static_cast<char*>(malloc(outLen + 1));
    if (!out)
        return nullptr;
    char* outend = out + outLen;
    char* dstp = out;
    const char* srcp = in_text;
    for (const char* p = strstr(srcp, in_find); p; p = strstr(srcp, in_find)) {
        bytecopy(dstp, (unsigned int)(outend - dstp), srcp, (unsigned int)(p - srcp));
        dstp += p - srcp;
        bytecopy(dstp, (unsigned int)(outend - dstp), in_replacement, (unsigned int)replLen);
        dstp += replLen;
        srcp = p + findlen;
    }
    size_t rest = strlen(srcp) + 1;
    TOOL_ASSERT_TEXT(rest <= (size_t)(outend - dstp + 1), "talvikcopy(dstp, outend-dstp+1, srcp)");
    memcpy(dstp, srcp, rest);
    return out;
}

char* dequote(const char* in_source, char* io_dest, unsigned int in_size)
{
    unsigned int srclen = (unsigned int)strlen(in_source) + 1;
    bytecopy(io_dest, in_size, in_source, srclen);
    size_t len = srclen - 1;
    if (len && (io_dest[0] == '"' || io_dest[0] == '\'') && io_dest[len - 1] == io_dest[0]) {
        if (len == 1) {
            io_dest[0] = '\0';
            return io_dest;
        }
        io_dest[len - 1] = '\0';
        return io_dest + 1;
    }
    return io_dest;
}

namespace {

char* CopyOrThrow(const char* in_text)
{
    size_t len = strlen(in_text) + 1;
    char* copy = static_cast<char*>(MALLOC((unsigned int)len));
    memcpy(copy, in_text, len);
    return copy;
}

}  // namespace

char* safequote(const char* in_text)
{
    if (!in_text)
        return nullptr;
    size_t len = strlen(in_text);
    if (len > 1 && (in_text[0] == '"' || in_text[0] == '\'') && in_text[len - 1] == in_text[0])
        return CopyOrThrow(in_text);
    if (len && !strpbrk(in_text, " '\""))
        return CopyOrThrow(in_text);
    const char* firstQuote = strpbrk(in_text, "'\"");
    char quote = (firstQuote && *firstQuote == '"') ? '\'' : '"';
    if (strchr(in_text, quote))
        return CopyOrThrow(in_text);
    char* out = static_cast<char*>(MALLOC((unsigned int)len + 3));
    out[0] = quote;
    memcpy(out + 1, in_text, len);
    out[len + 1] = quote;
    out[len + 2] = '\0';
    return out;
}

int charcount(const char* in_text, int in_char, int in_length)
{
    int count = 0;
    const char c = (char)in_char;
    if (in_length < 0) {
        for (const char* p = in_text; *p; ++p)
            count += *p == c;
    } else {
        for (int i = 0; i < in_length; ++i)
            count += in_text[i] == c;
    }
    return count;
}

void Split(const char* in_text, std::vector<std::string>& io_parts, const char* in_delimiters)
{
    const char* p = in_text;
    while (*p) {
        p += strspn(p, in_delimiters);
        size_t n = strcspn(p, in_delimiters);
        if (n)
            io_parts.emplace_back(p, n);
        p += n;
    }
}
