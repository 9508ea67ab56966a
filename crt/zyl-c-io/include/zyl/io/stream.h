// Input streams: the pull interface request bodies are read through, with
// implementations over a cursor and over a file.
#pragma once

#include <stdio.h>

#include "zyl/common/byte_buf.h"

struct zyl_input_stream;

enum zyl_stream_seek_basis {
  ZYL_SSB_BEGIN = 0,
  ZYL_SSB_END = 2,
};

struct zyl_stream_status {
  bool is_end_of_stream;
  bool is_valid;
};

struct zyl_input_stream_vtable {
  int (*seek)(struct zyl_input_stream* stream, int64_t offset, enum zyl_stream_seek_basis basis);
  // Appends to dest's free space.
  int (*read)(struct zyl_input_stream* stream, struct zyl_byte_buf* dest);
  int (*get_status)(struct zyl_input_stream* stream, struct zyl_stream_status* status);
  int (*get_length)(struct zyl_input_stream* stream, int64_t* out_length);
  void (*destroy)(struct zyl_input_stream* stream);
};

struct zyl_input_stream {
  struct zyl_allocator* allocator;
  void* impl;
  const struct zyl_input_stream_vtable* vtable;
};

int zyl_input_stream_seek(struct zyl_input_stream* stream, int64_t offset, enum zyl_stream_seek_basis basis);
int zyl_input_stream_read(struct zyl_input_stream* stream, struct zyl_byte_buf* dest);
int zyl_input_stream_get_status(struct zyl_input_stream* stream, struct zyl_stream_status* status);
int zyl_input_stream_get_length(struct zyl_input_stream* stream, int64_t* out_length);
void zyl_input_stream_destroy(struct zyl_input_stream* stream);

// The cursor's data is not copied and must outlive the stream.
struct zyl_input_stream* zyl_input_stream_new_from_cursor(struct zyl_allocator* allocator,
                                                           const struct zyl_byte_cursor* cursor);
struct zyl_input_stream* zyl_input_stream_new_from_file(struct zyl_allocator* allocator, const char* file_name);
// The caller keeps owning the handle.
struct zyl_input_stream* zyl_input_stream_new_from_open_file(struct zyl_allocator* allocator, FILE* file);
