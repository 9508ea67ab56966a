// Tab files of rows of text values.
#include "tabfile.h"

#include <cstdlib>
#include <cstring>

#include "tool.h"
#include "tstring.h"

namespace {

const size_t kStreamBuffer = 65536;

tabfile* NewRecord(FILE* in_file, uint32_t in_ncols, const unsigned char* in_formats)
{
    tabfile* tf = (tabfile*)calloc(1, sizeof(tabfile));
    tf->file = in_file;
    tf->ncols = in_ncols;
    tf->line = (char*)calloc(TABFILE_LINE_SIZE, 1);
    tf->formats = (unsigned char*)malloc(in_ncols ? in_ncols : 1);
    if (in_ncols)
        memcpy(tf->formats, in_formats, in_ncols);
    return tf;
}

// Reads one line; -1 at end of file, 0 for a line longer than the buffer
// (9,998 characters with its line feed; its rest is skipped), 1 otherwise.
// A longer line is refused whole: read in buffer-sized pieces its rest would
// come back as a row of its own.
int ReadLine(tabfile* io_file)
{
    if (!fgets(io_file->line, TABFILE_LINE_SIZE, io_file->file))
        return -1;
    const size_t length = strlen(io_file->line);
    if (length == TABFILE_LINE_SIZE - 1 && io_file->line[length - 1] != '\n') {
        int c;
        while ((c = fgetc(io_file->file)) != EOF && c != '\n') {
        }
        return 0;
    }
    return 1;
}

}  // namespace

tabfile* tabfile_create(const char* in_path, uint32_t in_ncols, const unsigned char* in_formats)
{
    FILE* f = nullptr;
    if (!Talvik::talvik_fopen(&f, in_path, "w+"))
        return nullptr;
    tabfile* tf = NewRecord(f, in_ncols, in_formats);
    for (uint32_t c = 0; c < in_ncols; ++c) {
        fputc('0' + in_formats[c], f);
        fputc(c + 1 < in_ncols ? '\t' : '\n', f);
    }
    return tf;
}

tabfile* tabfile_open(const char* in_path, uint32_t in_ncols, const unsigned char* in_formats)
{
    const unsigned char* formats = in_formats;
    const uint32_t ncols = in_ncols;
    if (!(formats && ncols))
        TOOL_ASSERT(!formats && !ncols);
    FILE* f = nullptr;
    if (!Talvik::talvik_fopen(&f, in_path, "r"))
        return nullptr;
    setvbuf(f, nullptr, _IOFBF, kStreamBuffer);
    if (formats)
        return NewRecord(f, ncols, formats);
    tabfile* tf = NewRecord(f, 0, nullptr);
    if (!fgets(tf->line, TABFILE_LINE_SIZE, f)) {
        tabfile_close(tf);
        return nullptr;
    }
    unsigned char digits[TABFILE_LINE_SIZE];
    uint32_t count = 0;
    for (const char* p = tf->line; *p; ++p)
        if (*p >= '0' && *p <= '9')
            digits[count++] = (unsigned char)(*p - '0');
    free(tf->formats);
    tf->formats = (unsigned char*)malloc(count ? count : 1);
    memcpy(tf->formats, digits, count);
    tf->ncols = count;
    return tf;
}

void tabfile_close(tabfile* io_file)
{
    if (!io_file)
        return;
    if (io_file->file)
        fclose(io_file->file);
    free(io_file->line);
    free(io_file->formats);
    free(io_file);
}

uint32_t tabfile_size(const tabfile* in_file, const val_s* in_vals)
{
    uint32_t size = in_file->ncols;
    for (uint32_t c = 0; c < in_file->ncols; ++c)
        size += in_vals[c].leng < 0 ? 1 : (uint32_t)in_vals[c].leng;
    return size;
}

void tabfile_put(tabfile* io_file, const val_s* in_vals)
{
    for (uint32_t c = 0; c < io_file->ncols; ++c) {
        const val_s& v = in_vals[c];
        if (!v.addr || v.leng < 0) {
            fputc('\a', io_file->file);
        } else {
            // Up to the length or an earlier zero byte, as the value made a C
            // string would be, without storing that zero byte after the value
            // in the caller's buffer, which need not have room for it.
            const void* zero = memchr(v.addr, 0, (size_t)v.leng);
            const size_t n = zero ? (size_t)((const char*)zero - (const char*)v.addr) : (size_t)v.leng;
            fwrite(v.addr, 1, n, io_file->file);
        }
        fputc(c + 1 < io_file->ncols ? '\t' : '\n', io_file->file);
    }
}

int tabfile_map(tabfile* io_file, val_s* out_vals)
{
    if (ReadLine(io_file) != 1)
        return 0;
    char* pos = io_file->line;
    for (uint32_t c = 0; c < io_file->ncols; ++c) {
        char* sep = strpbrk(pos, "\t\r\n");
        if (!sep)
            return 0;
        *sep = 0;
        const size_t length = (size_t)(sep - pos);
        out_vals[c].addr = pos;
        if (length == 1 && (unsigned char)pos[0] >= 1 && (unsigned char)pos[0] <= 15)
            out_vals[c].leng = -1;
        else
            out_vals[c].leng = (int32_t)length;
        pos = sep + 1;
    }
    return 1;
}

void tabfile_rewind(tabfile* io_file) { rewind(io_file->file); }

uint32_t tabfile_cols(const tabfile* in_file) { return in_file->ncols; }

const unsigned char* tabfile_formats(const tabfile* in_file) { return in_file->formats; }

void tabfile_dump(const tabfile* in_file, FILE* in_stream)
{
    FILE* out = in_stream ? in_stream : stderr;
    fprintf(out, "TABFILE %p { ncols=%u", (const void*)in_file, in_file->ncols);
    for (uint32_t c = 0; c < in_file->ncols; ++c)
        fprintf(out, " %u", (unsigned)in_file->formats[c]);
    fputs(" }\n", out);
}
