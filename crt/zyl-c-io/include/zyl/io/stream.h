// Input streams: the pull interface through which message bodies are read.
#pragma once

#include <stdint.h>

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
  // Appends to the free space of the destination.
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
// 0 at once when the destination has no free space.
int zyl_input_stream_read(struct zyl_input_stream* stream, struct zyl_byte_buf* dest);
int zyl_input_stream_get_status(struct zyl_input_stream* stream, struct zyl_stream_status* status);
int zyl_input_stream_get_length(struct zyl_input_stream* stream, int64_t* out_length);
// Null is ignored.
void zyl_input_stream_destroy(struct zyl_input_stream* stream);

// Over caller memory, which must outlive the stream; nothing is copied.
struct zyl_input_stream* zyl_input_stream_new_from_cursor(struct zyl_allocator* allocator,
                                                          const struct zyl_byte_cursor* cursor);
