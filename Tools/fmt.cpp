// Formatting tools beside the print buffer.
#include "fmt.h"

#include <cerrno>
#include <pthread.h>
#include <cstring>
#include <sys/file.h>

#include "hexrow.h"
#include "trace.h"

namespace {

int Grouped(char* out_dest, uint64_t in_value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + in_value % 10);
        in_value /= 10;
    } while (in_value);
    int len = 0;
    for (int i = n - 1; i >= 0; --i) {
        out_dest[len++] = digits[i];
        if (i && i % 3 == 0)
            out_dest[len++] = ',';
    }
    out_dest[len] = '\0';
    return len;
}

}  // namespace

int prettyint(char* out_dest, uint32_t in_value) { return Grouped(out_dest, in_value); }
int prettybig(char* out_dest, uint64_t in_value) { return Grouped(out_dest, in_value); }

void hexdumpf(FILE* in_stream, const void* in_bytes, int in_length, const char* in_label)
{
    FILE* stream = in_stream ? in_stream : stderr;
    const unsigned char* bytes = static_cast<const unsigned char*>(in_bytes);
    const bool labelled = in_label && *in_label;
    for (int offset = 0; offset < in_length; offset += HEXROW_BYTES) {
        char row[HEXROW_MAX + 1];
        int count = in_length - offset < HEXROW_BYTES ? in_length - offset : HEXROW_BYTES;
        size_t len = tool_hexrow(row, bytes + offset, count);
        row[len++] = '\n';
        if (labelled)
            fprintf(stream, "%s\t", in_label);
        fwrite(row, 1, len, stream);
    }
}

void talvik_prvec(int in_level, const char*, const char*, int, const int32_t* in_values,
                  unsigned int in_count)
{
    if (!talvik_trace_enabled(in_level))
        return;
    int savedErrno = errno;
    uint32_t all = 0;
    for (unsigned int i = 0; i < in_count; ++i)
        all |= (uint32_t)in_values[i];
    int width = 1;
    if (all) {
        int h = 31;
        while (!(all & (1u << h)))
            --h;
        width = (3 * h + 3) / 10 + 1;
    }
    const bool tag = (talvik_trace_mode.load() & TRACE_FLAG_THREAD) != 0;
    for (unsigned int start = 0; start < in_count; start += 16) {
        char row[16 * 13 + 16];
        size_t len = 0;
        row[len++] = '\t';
        for (unsigned int i = start; i < in_count && i < start + 16; ++i)
            len += (size_t)snprintf(row + len, sizeof row - len, " %*d", width, (int)in_values[i]);
        if (tag) {
            uint32_t id = (uint32_t)(uintptr_t)pthread_self();
            len += (size_t)snprintf(row + len, sizeof row - len, " #%04X", (id ^ (id >> 16)) & 0xFFFFu);
        }
        row[len++] = '\n';
        bool last = start + 16 >= in_count;
        talvik_trace_write(row, (int)len, last);
    }
    errno = savedErrno;
}

long long valvec_len(const valvec* in_values, unsigned int in_count)
{
    long long total = 0;
    for (unsigned int i = 0; i < in_count; ++i)
        if (in_values[i].leng > 0)
            total += in_values[i].leng;
    return total;
}

int valvec_cmp(unsigned int in_count, const int32_t* in_flags, const valvec* in_a,
               const valvec* in_b)
{
    for (unsigned int i = 0; i < in_count; ++i) {
        int32_t la = in_a[i].leng, lb = in_b[i].leng;
        int diff = 0;
        if (la == lb) {
            if (la > 0)
                diff = memcmp(in_a[i].data, in_b[i].data, (size_t)la);
        } else if (la < 0 && lb < 0) {
            diff = la ^ 1 ^ in_flags[i];
        } else if (la >= 0 && lb >= 0) {
            diff = memcmp(in_a[i].data, in_b[i].data, (size_t)(la < lb ? la : lb));
            if (!diff)
                diff = la - lb;
        } else {
            diff = la < 0 ? -1 : 1;  // an absent value orders first
        }
        if (diff)
            return diff;
    }
    return 0;
}
