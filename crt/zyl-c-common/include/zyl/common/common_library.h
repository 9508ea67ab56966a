// Start-up and clean-up of the common library; every runtime library calls
// these first from its own start-up.
#pragma once

#include "zyl/common/allocator.h"

void zyl_common_library_init(struct zyl_allocator* allocator);
void zyl_common_library_clean_up(void);
void zyl_common_fatal_assert_library_initialized(void);
