/*
 * Keeps the state of a conversion done in pieces between two fixed encodings; the converting
 * itself is left to DoConvert or DoConvertWithNul. A caller sets a source and a target, then calls
 * Convert, which returns the bytes written once the target is full or on a flush, and -1 when it
 * wants more source. The flags for finished source, full target and pending output decide what the
 * next call does. Buffers are held by pointer, neither copied nor freed, so they must outlive the
 * calls that use them.
 */
#include "AbstractWideStreamConverter.h"

#include "EncodingInfo.h"
#include "Platform.h"
#include "TalvikAssert.h"
#include "WideStringConverter.h"

namespace Talvik {
namespace Support {

namespace {

int NulTerminatedLength(const void* in_buffer, EncodingType in_encoding)
{
    return Platform::GetWStringConverterOrFallback()->GetNulTerminatedStringLength(
        static_cast<const unsigned char*>(in_buffer), in_encoding);
}

}  // namespace

// The source counts as finished from the start, so Convert called before SetSource returns without
// touching the null buffers. The largest code point is unit size times units: for UTF-16, 2 * 2 =
// 4 bytes.
AbstractWideStreamConverter::AbstractWideStreamConverter(EncodingType in_sourceEnc,
                                                         EncodingType in_targetEnc,
                                                         bool in_isNulTerminated)
    : m_sourceEnc(in_sourceEnc),
      m_targetEnc(in_targetEnc),
      m_isNulTerminated(in_isNulTerminated),
      m_finishedSource(true),
      m_targetFull(false),
      m_hasTargetDataLeft(false),
      m_sourceBuffer(nullptr),
      m_sourcePtr(nullptr),
      m_sourceLength(0),
      m_targetBuffer(nullptr),
      m_targetPtr(nullptr),
      m_targetLength(0),
      m_targetBytesWritten(0),
      m_targetCodeUnitSize(EncodingInfo::GetNumBytesInCodeUnit(in_targetEnc)),
      m_maxBytesInTargetCodePoint(static_cast<uint8_t>(
          EncodingInfo::GetNumBytesInCodeUnit(in_targetEnc) *
          EncodingInfo::GetMaxCodeUnitsInCodePoint(in_targetEnc))),
      m_flush(false)
{
}

void AbstractWideStreamConverter::SetSource(const void* in_sourceBuffer, int in_sourceLength)
{
    TALVIK_ASSERT(in_sourceBuffer || !in_sourceLength);
    int length = in_sourceLength;
    // -3 stands for text that ends at its terminator, so the length is measured in the source
    // encoding.
    if (length == -3)
        length = in_sourceBuffer ? NulTerminatedLength(in_sourceBuffer, m_sourceEnc) : 0;
    TALVIK_ASSERT(0 <= length);
    m_sourceBuffer = static_cast<const unsigned char*>(in_sourceBuffer);
    m_sourcePtr = m_sourceBuffer;
    m_sourceLength = length;
    m_finishedSource = false;
}

// Starts a new output buffer at count zero. m_hasTargetDataLeft is left alone, so output still
// pending can go into this buffer.
void AbstractWideStreamConverter::SetTarget(void* in_targetBuffer, int in_targetLength)
{
    TALVIK_ASSERT(in_targetBuffer);
    int length = in_targetLength;
    if (length == -3)
        length = NulTerminatedLength(in_targetBuffer, m_targetEnc);
    TALVIK_ASSERT(0 <= length);
    m_targetBuffer = static_cast<unsigned char*>(in_targetBuffer);
    m_targetPtr = m_targetBuffer;
    m_targetLength = length;
    m_targetBytesWritten = 0;
    m_targetFull = false;
}

bool AbstractWideStreamConverter::CanConvert(EncodingType in_source, EncodingType in_target) const
{
    return in_source == m_sourceEnc && in_target == m_targetEnc;
}

int AbstractWideStreamConverter::Convert(bool in_flush)
{
    // A full target stays full until SetTarget is called; until then the same count is returned.
    if (m_targetFull)
        return m_targetBytesWritten;
    if (m_finishedSource && !m_hasTargetDataLeft)
        return in_flush ? m_targetBytesWritten : -1;
    m_flush = in_flush;
    if (m_isNulTerminated)
        DoConvertWithNul();
    else
        DoConvert();
    if (m_targetFull || in_flush)
        return m_targetBytesWritten;
    if (m_finishedSource)
        return -1;
    // Reached only when source remains although the target has room, so the assertion fails
    // whenever control gets here.
    TALVIK_ASSERT(m_finishedSource);
    return -1;
}

bool AbstractWideStreamConverter::HasTargetDataLeft() const
{
    return !m_finishedSource || m_hasTargetDataLeft;
}

// Drops unread source and pending output. m_targetFull is kept, so after a full target SetTarget
// must come before the next Convert.
void AbstractWideStreamConverter::ReInitialize()
{
    m_hasTargetDataLeft = false;
    m_finishedSource = true;
}

}  // namespace Support
}  // namespace Talvik
