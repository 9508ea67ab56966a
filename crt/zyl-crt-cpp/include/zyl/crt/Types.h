// Basic types of the object wrapper.
#pragma once

#include "zyl/common/allocator.h"
#include "zyl/common/byte_buf.h"

namespace Zyl {
namespace Crt {

using Allocator = zyl_allocator;
using ByteCursor = zyl_byte_cursor;

}  // namespace Crt
}  // namespace Zyl
