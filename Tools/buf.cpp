// BUF operations.
#include "buf.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

int32_t buf_dump_max = 1024;

namespace {

const size_t minBufferForFormattedStr = 1024;

// The capacity after the next doubling; one past 2^31 bytes would not fit the
// 32-bit size and would wrap to a smaller block than the text needs.
uint32_t NextCapacity(uint64_t in_need)
{
    uint64_t cap = 8;
    while (cap < in_need)
        cap <<= 1;
    TOOL_ASSERT_TEXT(cap <= 0x80000000ull, "newSize <= 0x80000000");
    return (uint32_t)cap;
}

}  // namespace

BUF* buf_pack(BUF* my)
{
    if (my->get) {
        uint32_t len = my->put - my->get;
        if (len)
            memmove(my->data, my->data + my->get, len);
        my->put = len;
        my->get = 0;
    }
    return my;
}

void _buf_fit(BUF* my, unsigned int n)
{
    TOOL_ASSERT(!buf_mapped(my));
    if (my->size - my->put >= n)
        return;
    buf_pack(my);
    if (my->size - my->put >= n)
        return;
    uint32_t newSize = NextCapacity((uint64_t)n + my->put);
    if (my->flags & BUF_AUTOMATIC) {
        unsigned char* old = my->data;
        TOOL_ASSERT_TEXT((my->data = (unsigned char*)malloc(newSize)),
                         "my->data = (byte*)malloc(newSize)");
        if (my->put)
            memcpy(my->data, old, my->put);
        my->flags &= ~BUF_AUTOMATIC;
    } else {
        TOOL_ASSERT_TEXT((my->data = (unsigned char*)realloc(my->data, newSize)),
                         "my->data = (byte*)realloc(my->data, newSize)");
    }
    my->size = newSize;
}

BUF* buf_vprintf(BUF* my, const char* in_format, va_list in_args)
{
    if (my->size - my->put < minBufferForFormattedStr)
        _buf_fit(my, minBufferForFormattedStr);
    size_t available = my->size - my->put;
    TOOL_ASSERT(available >= minBufferForFormattedStr);
    int ret;
    for (;;) {
        va_list args;
        va_copy(args, in_args);
        ret = vsnprintf((char*)my->data + my->put, available, in_format, args);
        va_end(args);
        TOOL_ASSERT(ret >= 0);
        if ((size_t)ret < available)
            break;
        available *= 2;
        if (my->size - my->put < available)
            _buf_fit(my, (unsigned int)available);
    }
    my->put += (uint32_t)ret;
    return my;
}

BUF* buf_printf(BUF* my, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    buf_vprintf(my, in_format, args);
    va_end(args);
    return my;
}

BUF* buf_fix(BUF* my)
{
    TOOL_ASSERT(!buf_mapped(my));
    buf_pack(my);
    if (!(my->flags & BUF_AUTOMATIC) && my->size > my->put && my->put) {
        TOOL_ASSERT_TEXT((my->data = (unsigned char*)realloc(my->data, my->size = my->put)),
                         "my->data = (byte*)realloc(my->data, my->size = my->put)");
    }
    return my;
}

BUF* buf_fill(BUF* my, int in_byte)
{
    if (my->size)
        memset(my->data, in_byte, my->size);
    my->get = 0;
    my->put = my->size;
    return my;
}

int buf_load(BUF* my, const char* in_path)
{
    bool useStdin = !in_path || !*in_path || !strcmp(in_path, "-");
    FILE* fp = useStdin ? stdin : fopen(in_path, "r");
    if (!fp)
        return -1;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        fclose(fp);
        return -1;
    }
    buf_pack(my);
    // A regular file that reports no size (the kernel's own files) is read in
    // chunks like a pipe, and so is one too large for a 32-bit count, which
    // then fails the growth check instead of wrapping.
    if (S_ISREG(st.st_mode) && st.st_size > 0 && (uint64_t)st.st_size < 0x7FFFFFFFu) {
        buf_fit(my, (unsigned int)st.st_size);
        size_t got = fread(my->data + my->put, 1, (size_t)st.st_size, fp);
        my->put += (uint32_t)got;
    } else {
        buf_fit(my, 4096);
        for (;;) {
            size_t room = my->size - my->put;
            size_t got = fread(my->data + my->put, 1, room, fp);
            my->put += (uint32_t)got;
            if (got < room)
                break;
            _buf_fit(my, my->size);  // double the storage
        }
        buf_fix(my);
    }
    fclose(fp);
    return 0;
}

int buf_save(BUF* my, const char* in_path)
{
    FILE* fp = in_path ? fopen(in_path, "w") : stdout;
    if (!fp)
        return -1;
    uint32_t len = my->put - my->get;
    int rc = -1;
    if (len && fwrite(my->data + my->get, len, 1, fp) == 1) {
        my->get = my->put;
        rc = 0;
    }
    fclose(fp);
    return rc;
}

void hexdumpf(FILE* in_stream, const void* in_bytes, int in_length, const char* in_label);

int buf_dump(const BUF* my, FILE* in_stream)
{
    fprintf(in_stream, "BUF %p { data=%p%s size=%zu get=%zu put=%zu ", (const void*)my,
            (const void*)my->data, buf_mapped(my) ? " mapped" : "", (size_t)my->size,
            (size_t)my->get, (size_t)my->put);
    uint32_t len = my->put - my->get;
    if (len && buf_dump_max > 0) {
        fputc('\n', in_stream);
        hexdumpf(in_stream, my->data + my->get,
                 (int)(len < (uint32_t)buf_dump_max ? len : (uint32_t)buf_dump_max), "");
    }
    return fputs("}\n", in_stream);
}

void buf_free(BUF* my)
{
    if (!(my->flags & (BUF_MAPPED | BUF_AUTOMATIC)))
        free(my->data);
    *my = BUF_INIT;
}

void buf_auto_release(BUF* my, void* in_block)
{
    int savedErrno = errno;
    if (!(my->flags & (BUF_AUTOMATIC | BUF_MAPPED)))
        free(my->data);
    my->data = nullptr;
    my->size = my->get = my->put = 0;
    _freea(in_block);
    errno = savedErrno;
}
