// Tab files: a header line of one format digit per column, then one line per
// row of tab-separated values; BEL stands for NULL.
#pragma once

#include <cstdint>
#include <cstdio>

#include "Slick/slick.h"

enum { TABFILE_LINE_SIZE = 9999 };

struct tabfile {
    FILE* file;
    uint32_t ncols;
    char* line;              // TABFILE_LINE_SIZE bytes
    unsigned char* formats;  // ncols format codes (0 to 9)
};

// A new file (emptied when it exists) with its header line; null on failure.
tabfile* tabfile_create(const char* in_path, uint32_t in_ncols, const unsigned char* in_formats);
// Reads a file; without formats (and in_ncols 0) the columns come from its
// header line. Null when it cannot be opened or is empty.
tabfile* tabfile_open(const char* in_path, uint32_t in_ncols, const unsigned char* in_formats);
void tabfile_close(tabfile* io_file);
uint32_t tabfile_size(const tabfile* in_file, const val_s* in_vals);
void tabfile_put(tabfile* io_file, const val_s* in_vals);
// 1 when a line was read and split into out_vals (pointing into the line
// buffer until the next read); 0 at end of file, on a short line or on a line
// longer than the buffer (whose rest is skipped).
int tabfile_map(tabfile* io_file, val_s* out_vals);
void tabfile_rewind(tabfile* io_file);
uint32_t tabfile_cols(const tabfile* in_file);
const unsigned char* tabfile_formats(const tabfile* in_file);
void tabfile_dump(const tabfile* in_file, FILE* in_stream);
