// The binary sources into application buffers: upper-case hexadecimal text
// for the character targets, the bytes as they are for SQL_C_BINARY.
#include "TypedDataWrapper/ConversionFunctors/SqlBinaryToCFunctor.h"

#include "SqlCommonToCFunctor.h"
#include "SqlVariableToCFunctor.h"

namespace Talvik {
namespace Support {
namespace BinarySourceToC {

using namespace SqlToC;

// The reported length is left to the helper of each target; the buffer is measured by
// m_targetLength, not by the incoming io_targetLength.
template <bool Wide, TDWType T, typename M>
void Run(const M& in_members, const void* in_source, int32_t in_sourceLength, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    static_assert(!Wide, "binary sources are bytes");
    const unsigned char* bytes = static_cast<const unsigned char*>(in_source);
    if constexpr (T == TDW_C_BINARY) {
        // The signed length goes through as it is: a negative one marks the first part of a longer
        // value and must still end in STRING_TRUNCATION, which a normalised length would hide.
        CopyToBinary(in_source, in_sourceLength, out_target, in_members.m_targetLength,
                     io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_CHAR) {
        // Text needs a plain byte count, so -3 reads three bytes (six hex digits) and a marker
        // reads none.
        BinaryToHexChar(bytes, NormalizeLength(in_sourceLength), static_cast<char*>(out_target),
                        in_members.m_targetLength, io_targetLength, in_listener);
    } else {
        // Stops the build if the pair list gains a target that has no branch here.
        static_assert(T == TDW_C_WCHAR, "binary sources have three targets");
        BinaryToHexWide(bytes, NormalizeLength(in_sourceLength), out_target,
                        in_members.m_targetLength, in_members.m_targetEncoding, io_targetLength,
                        in_listener);
    }
}

}  // namespace BinarySourceToC

#define PLENTH_SQLTOC_BINARY_DEFINE(S, T, M, H, R) PLENTH_SQLTOC_DEFINE(BinarySourceToC, S, T, M)
PLENTH_SQLTOC_BINARY_PAIRS(PLENTH_SQLTOC_BINARY_DEFINE)
#undef PLENTH_SQLTOC_BINARY_DEFINE

}  // namespace Support
}  // namespace Talvik
