// The readers of character SQL values that live with the string helpers:
// the string constructor and the right trimmer over a SqlData.
#include <climits>
#include <new>

#include "RightTrimmer.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

talvik_wstring::talvik_wstring(SqlData& in_data) : talvik_wstring()
{
    SqlTypeMetadata* metadata = in_data.GetMetadata();
    TALVIK_ASSERT(metadata);
    TALVIK_ASSERT(metadata->IsAnyCharacterType());
    if (in_data.IsNull())
        return;
    const uint32_t length = in_data.GetLength();
    if (length == 0) {
        *this = talvik_wstring("");
        return;
    }
    // A string holds at most 2147483647 bytes.
    if (length > static_cast<uint32_t>(INT_MAX))
        TALVIK_THROW(std::bad_alloc());
    *this = talvik_wstring(static_cast<const unsigned char*>(in_data.GetBuffer()),
                           static_cast<int>(length), metadata->GetEncoding());
}

RightTrimmer::Result RightTrimmer::RightTrim(SqlData& in_data)
{
    if (in_data.IsNull())
        return RightTrim(nullptr, 0);
    return RightTrim(static_cast<const unsigned char*>(in_data.GetBuffer()), in_data.GetLength());
}

}  // namespace Support
}  // namespace Talvik
