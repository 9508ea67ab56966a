// Relative seeks of the fixed and growable buffers, mapped to their seekpos.
#pragma once

#include <ios>

namespace Zyl {
namespace Utils {
namespace Stream {
namespace Detail {

// current is the get offset when which is exactly input, else the put offset.
template <typename SeekPos>
std::streampos SeekOffset(std::streamoff off, std::ios_base::seekdir dir, std::ios_base::openmode which,
                          std::streamoff getOffset, std::streamoff putOffset, std::streamoff length,
                          SeekPos seekpos) {
  switch (dir) {
    case std::ios_base::beg: return seekpos(off, which);
    case std::ios_base::end: return seekpos(length + off, which);
    case std::ios_base::cur: return seekpos((which == std::ios_base::in ? getOffset : putOffset) + off, which);
    default: return std::streampos(std::streamoff(-1));
  }
}

}  // namespace Detail
}  // namespace Stream
}  // namespace Utils
}  // namespace Zyl
