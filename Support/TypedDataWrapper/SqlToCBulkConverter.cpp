#include "TypedDataWrapper/SqlToCBulkConverter.h"

namespace Talvik {
namespace Support {

namespace BulkConverterDetail {

// The converter's interface and walk name this path below the source root;
// the description of the generic-functor instances puts a build folder's
// "../../../" in front. One template serves both, and the interface, which
// defines the template, holds: a path relative to some build folder names
// nothing a reader of the diagnostic can find.
const char* const HEADER_PATH = "Include/Support/TypedDataWrapper/SqlToCBulkConverter";

void NormaliseCustomLengths(SQLLEN* io_lengths, int in_lengthStride, int in_rowCount)
{
    // Raw codes are 32-bit: read the slot's low half whatever its width, so a
    // code stored as a 32-bit pattern and one stored sign-extended agree.
    SQLLEN* slot = io_lengths;
    for (int row = 0; row < in_rowCount; ++row) {
        const int32_t code = static_cast<int32_t>(static_cast<uint32_t>(*slot));
        if (code == COLSEG_NULL_LENGTH)
            *slot = -1;
        else if (code < 0 && code > COLSEG_NULL_LENGTH + 5)
            *slot = -4;
        slot = NextSlot(slot, in_lengthStride);
    }
}

}  // namespace BulkConverterDetail

AbstractColumnSegment SliceColumnSegment(const AbstractColumnSegment& in_segment,
                                         uint32_t in_firstRow)
{
    if (in_segment.m_kind != COLSEG_STRIDED && in_segment.m_kind != COLSEG_DATA_LENGTH) {
        TALVIK_THROW(InvalidArgumentException(
            SupportError(SI_ERR_INVALID_ARG),
            std::vector<talvik_wstring>{talvik_wstring("Support/TypedDataWrapper/SqlToCBulkConverter.cpp"),
                                        NumberConverter::ConvertInt32ToWString(__LINE__)}));
    }
    AbstractColumnSegment slice = in_segment;
    const uint32_t skip = in_firstRow < in_segment.m_rowCount ? in_firstRow : in_segment.m_rowCount;
    slice.m_rowCount = in_segment.m_rowCount - skip;
    if (in_segment.m_kind == COLSEG_DATA_LENGTH) {
        slice.m_cells = in_segment.m_cells + skip;
    } else {
        AbstractColumnSegment::Strided& s = slice.m_strided;
        s.m_values = static_cast<const char*>(s.m_values) +
                     static_cast<ptrdiff_t>(skip) * s.m_valueStride;
        s.m_lengths = reinterpret_cast<const int32_t*>(
            reinterpret_cast<const char*>(s.m_lengths) +
            static_cast<ptrdiff_t>(skip) * s.m_lengthStride);
    }
    return slice;
}

}  // namespace Support
}  // namespace Talvik
