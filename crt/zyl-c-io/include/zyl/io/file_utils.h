// Whole-file reads, path helpers and PEM sanitising.
#pragma once

#include <stdio.h>

#include "zyl/common/byte_buf.h"

struct zyl_string;

// A new buffer holding the whole file, NUL-terminated beyond its length.
int zyl_byte_buf_init_from_file(struct zyl_byte_buf* out_buf, struct zyl_allocator* alloc, const char* filename);
bool zyl_is_any_directory_separator(char value);
char zyl_get_platform_directory_separator(void);
// The value of HOME as a new string, or null.
struct zyl_string* zyl_get_home_directory(struct zyl_allocator* allocator);
bool zyl_path_exists(const char* path);
int zyl_fseek(FILE* file, int64_t offset, int whence);
int zyl_file_get_length(FILE* file, int64_t* length);

// Keeps only the PEM blocks of the buffer, each ending in one line feed.
int zyl_sanitize_pem(struct zyl_byte_buf* pem, struct zyl_allocator* allocator);
