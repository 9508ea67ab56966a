// The runtime's compression library: start-up and its error table (slot 3).
#pragma once

#include "zyl/common/error.h"

#define ZYL_C_COMPRESSION_PACKAGE_ID 3

enum zyl_compression_error {
  ZYL_ERROR_COMPRESSION_UNKNOWN_SYMBOL = ZYL_ERROR_ENUM_BEGIN_RANGE(ZYL_C_COMPRESSION_PACKAGE_ID),
  ZYL_ERROR_END_COMPRESSION_RANGE = ZYL_ERROR_ENUM_END_RANGE(ZYL_C_COMPRESSION_PACKAGE_ID)
};

struct zyl_allocator;

// Once per process until clean-up; later calls do nothing.
void zyl_compression_library_init(struct zyl_allocator* allocator);
void zyl_compression_library_clean_up(void);
