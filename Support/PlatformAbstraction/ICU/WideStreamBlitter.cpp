/*
 * Copies bytes unchanged from source to target, for a pair of encodings that needs no conversion.
 * DoConvert and DoConvertWithNul work out the room, the second less one terminator, and
 * CopyWithMax copies and sets the progress flags in the base class.
 */
#include "WideStreamBlitter.h"

#include <cstring>

#include "ErrorException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace Support {

namespace {

[[noreturn]] void ThrowInvalidBuffPos()
{
    TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, talvik_wstring(L"InvalidBuffPos")));
}

}  // namespace

WideStreamBlitter::WideStreamBlitter(EncodingType in_sourceEnc, EncodingType in_targetEnc,
                                     bool in_isNulTerminated)
    : AbstractWideStreamConverter(in_sourceEnc, in_targetEnc, in_isNulTerminated)
{
}

// Copies the smaller of in_max and the bytes left. With 10 left and a limit of 6, 6 go out and the
// next call finds 4. If both are equal, the target is full but no data is left.
void WideStreamBlitter::CopyWithMax(long in_max)
{
    const long left = static_cast<long>(m_sourceBuffer + m_sourceLength - m_sourcePtr);
    if (left < 0)
        ThrowInvalidBuffPos();
    long n;
    if (in_max < left) {
        n = in_max;
        m_finishedSource = false;
        m_targetFull = true;
        m_hasTargetDataLeft = true;
    } else {
        n = left;
        m_finishedSource = true;
        m_targetFull = (left == in_max);
        m_hasTargetDataLeft = false;
    }
    // memcpy may not be given null pointers even for zero bytes, so an empty copy skips it.
    if (n > 0)
        std::memcpy(m_targetPtr, m_sourcePtr, static_cast<size_t>(n));
    m_sourcePtr += n;
    m_targetPtr += n;
    m_targetBytesWritten += static_cast<int>(n);
}

void WideStreamBlitter::DoConvert()
{
    const long room = static_cast<long>(m_targetBuffer + m_targetLength - m_targetPtr);
    if (room < 0)
        ThrowInvalidBuffPos();
    CopyWithMax(room);
}

void WideStreamBlitter::DoConvertWithNul()
{
    const long room = static_cast<long>(m_targetBuffer + m_targetLength - m_targetPtr);
    if (room < 0)
        ThrowInvalidBuffPos();
    if (room == 0) {
        m_targetFull = true;
        m_hasTargetDataLeft = true;
        return;
    }
    // A nul-terminated target shorter than one code unit is refused by every
    // caller; guard it anyway so no byte is written past the buffer.
    if (room < m_targetCodeUnitSize) {
        m_targetFull = true;
        m_hasTargetDataLeft = true;
        return;
    }
    CopyWithMax(room - m_targetCodeUnitSize);
    // The terminator is not counted in m_targetBytesWritten.
    std::memset(m_targetPtr, 0, m_targetCodeUnitSize);
}

}  // namespace Support
}  // namespace Talvik
