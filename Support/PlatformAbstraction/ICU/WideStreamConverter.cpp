/*
 * Converts text between two encodings with a pair of ICU converters, going through a block of
 * UTF-16 units in m_intermediateBuffer. ConvertSourceToIntermediate refills that block, and
 * DoRegularConvert empties it into the target until the target is full or the source ends. For
 * terminated targets, DoConvertWithNul converts the bulk this way, then lets
 * FinishConvertForNulTerminated go unit by unit near the end. State between calls lies in the
 * unread part of the block, in the converters themselves and in m_targetPartialBuffer, so calls
 * must follow the order of the text until ReInitialize.
 */
#include "WideStreamConverter.h"

#include <cstring>
#include <string>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include "EncodingInfo.h"
#include "ErrorException.h"
#include "ICUUtils.h"
#include "NumberConverter.h"
#include "PlatformAbstraction/TypeConverter.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "WideStringConverter.h"

namespace Talvik {
namespace Support {

namespace {

// These three codes mean that the text itself is at fault, so they get the message that names both
// encodings and shows source bytes.
bool IsEncodingErrorCode(int in_status)
{
    return in_status == U_INVALID_CHAR_FOUND || in_status == U_TRUNCATED_CHAR_FOUND ||
           in_status == U_ILLEGAL_CHAR_FOUND;
}

}  // namespace

WideStreamConverter::WideStreamConverter(EncodingType in_sourceEnc, EncodingType in_targetEnc,
                                         bool in_isNulTerminated)
    : AbstractWideStreamConverter(in_sourceEnc, in_targetEnc, in_isNulTerminated),
      m_sourceConverter(nullptr),
      m_targetConverter(nullptr),
      m_intermediatePtr(m_intermediateBuffer),
      m_intermediateEnd(m_intermediateBuffer),
      m_targetPartialLength(0)
{
    std::memset(m_targetPartialBuffer, 0, sizeof(m_targetPartialBuffer));
    m_sourceConverter = OpenICUConverter(in_sourceEnc);
    try {
        m_targetConverter = OpenICUConverter(in_targetEnc);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the converter
        // already open is closed here.
        ucnv_close(m_sourceConverter);
        throw;
    }
    // The partial buffer must be able to hold the longest character of the target encoding.
    TALVIK_ASSERT(sizeof(m_targetPartialBuffer) >= m_maxBytesInTargetCodePoint);
}

WideStreamConverter::~WideStreamConverter()
{
    ucnv_close(m_sourceConverter);
    ucnv_close(m_targetConverter);
}

void WideStreamConverter::ThrowEncodingError(int in_status) const
{
    // Room for two bytes as four hex digits and a closing zero; without source bytes the text
    // stays empty.
    char hex[5] = {0, 0, 0, 0, 0};
    if (m_sourceBuffer && m_sourceLength > 0)
        TypeConverter::ConvertToHexString(m_sourceBuffer, m_sourceLength >= 2 ? 2u : 1u, hex,
                                          false);
    std::vector<talvik_wstring> params;
    params.push_back(NumberConverter::ConvertInt64ToWString(in_status));
    params.push_back(talvik_wstring(std::string(u_errorName(static_cast<UErrorCode>(in_status)))));
    params.push_back(talvik_wstring(std::string(ICUUtils::GetEncoding(m_sourceEnc))));
    params.push_back(talvik_wstring(std::string(ICUUtils::GetEncoding(m_targetEnc))));
    params.push_back(talvik_wstring(std::string(hex)));
    TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                                talvik_wstring(L"ICUEncodingError"), params));
}

// Raises for every code but 0 and the buffer overflow.
void WideStreamConverter::CheckCode(int in_status) const
{
    if (IsEncodingErrorCode(in_status))
        ThrowEncodingError(in_status);
    // An overflow is let through because callers read it as a full target. The test is for
    // equality, so an ICU warning, which is a negative code, raises as well.
    if (in_status != U_ZERO_ERROR && in_status != U_BUFFER_OVERFLOW_ERROR)
        ThrowICUConvError(in_status);
}

// Overwrites the block from its start, so it may be called only when the old content is used up.
void WideStreamConverter::ConvertSourceToIntermediate()
{
    UErrorCode status = U_ZERO_ERROR;
    UChar* target = reinterpret_cast<UChar*>(m_intermediateBuffer);
    const char* source = reinterpret_cast<const char*>(m_sourcePtr);
    ucnv_toUnicode(m_sourceConverter, &target,
                   reinterpret_cast<UChar*>(m_intermediateBuffer + INTERMEDIATE_UNITS), &source,
                   reinterpret_cast<const char*>(m_sourceBuffer + m_sourceLength), nullptr,
                   m_flush, &status);
    // The positions are stored before the status is looked at, since ICU has moved them on an
    // overflow too.
    m_sourcePtr = reinterpret_cast<const unsigned char*>(source);
    m_intermediatePtr = m_intermediateBuffer;
    m_intermediateEnd = reinterpret_cast<char16_t*>(target);
    m_hasTargetDataLeft = true;
    if (status == U_ZERO_ERROR) {
        m_finishedSource = true;
        return;
    }
    if (IsEncodingErrorCode(status))
        ThrowEncodingError(status);
    // The block is full and source bytes remain. m_finishedSource stays as it was, so the caller's
    // loop comes back for the rest.
    if (status == U_BUFFER_OVERFLOW_ERROR)
        return;
    ThrowICUConvError(status);
}

// Returns true when it stopped at in_targetLimit with output pending, and false when the source is
// used up. The first pass may have an empty block; it still writes out bytes that the target
// converter kept from an earlier overflow.
bool WideStreamConverter::DoRegularConvert(unsigned char* in_targetLimit)
{
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        char* target = reinterpret_cast<char*>(m_targetPtr);
        const UChar* source = reinterpret_cast<const UChar*>(m_intermediatePtr);
        // Flushed only with the last of the source: a surrogate pair split
        // between two intermediate blocks must stay pending, not become two
        // substitution characters.
        ucnv_fromUnicode(m_targetConverter, &target, reinterpret_cast<char*>(in_targetLimit),
                         &source, reinterpret_cast<const UChar*>(m_intermediateEnd), nullptr,
                         m_flush && m_finishedSource, &status);
        m_targetBytesWritten += static_cast<int>(reinterpret_cast<unsigned char*>(target) - m_targetPtr);
        m_targetPtr = reinterpret_cast<unsigned char*>(target);
        m_intermediatePtr = const_cast<char16_t*>(reinterpret_cast<const char16_t*>(source));
        CheckCode(status);
        if (status == U_BUFFER_OVERFLOW_ERROR)
            return true;
        if (m_intermediatePtr != m_intermediateEnd)
            return true;
        // Tested before the refill, so m_finishedSource must be false when a new source is to be
        // read.
        if (m_finishedSource)
            return false;
        ConvertSourceToIntermediate();
    }
}

void WideStreamConverter::DoConvert()
{
    unsigned char* end = m_targetBuffer + m_targetLength;
    const bool pending = DoRegularConvert(end);
    // A target filled exactly counts as full even if nothing is pending.
    m_targetFull = pending || m_targetPtr == end;
    m_hasTargetDataLeft = pending;
}

// The whole code units of a character cut by the end of a terminated piece
// stay in it, so that the piece is filled (a surrogate pair is split between
// two pieces); only the bytes of a cut code unit wait for the next piece.
// Holding the character back whole would leave a buffer with room for one
// code unit empty at every call.
void WideStreamConverter::HoldBackPartial(unsigned char* in_from)
{
    // in_from must be where the cut character began. More bytes than one character can have means
    // that the caller passed another position.
    const long written = static_cast<long>(m_targetPtr - in_from);
    if (written > m_maxBytesInTargetCodePoint)
        TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                                    talvik_wstring(L"InvalidNumCodePtInBuffer")));
    // With 4-byte units and 6 bytes written, 4 are kept and 2 held. With 1-byte units nothing is
    // held, and the rest of the character waits in the ICU converter alone.
    const long kept = written - written % m_targetCodeUnitSize;
    const long held = written - kept;
    unsigned char* const cut = in_from + kept;
    std::memcpy(m_targetPartialBuffer, cut, static_cast<size_t>(held));
    std::memset(cut, 0, static_cast<size_t>(held));
    // The held bytes are taken off the total now and counted again when
    // ConvertWholeCodePointWithPartials puts them back.
    m_targetBytesWritten -= static_cast<int>(held);
    m_targetPartialLength = static_cast<uint8_t>(held);
    m_targetPtr = cut;
    m_targetFull = true;
    m_hasTargetDataLeft = true;
}

// Puts the held bytes of a cut code unit in front, then has the converter write the rest of that
// character. Returns true when new text may follow.
bool WideStreamConverter::ConvertWholeCodePointWithPartials()
{
    if (m_targetPartialLength == 0)
        return true;
    unsigned char* const entry = m_targetPtr;
    unsigned char* const limit = m_targetBuffer + m_targetLength - m_targetCodeUnitSize;
    // The held bytes do not fit in front of the terminator, so they stay held and the target
    // pointer does not move.
    if (limit - m_targetPtr < m_targetPartialLength) {
        m_targetFull = true;
        m_hasTargetDataLeft = true;
        return false;
    }
    std::memcpy(m_targetPtr, m_targetPartialBuffer, m_targetPartialLength);
    m_targetPtr += m_targetPartialLength;
    m_targetBytesWritten += m_targetPartialLength;
    m_targetPartialLength = 0;
    std::memset(m_targetPartialBuffer, 0, m_maxBytesInTargetCodePoint);

    UErrorCode status = U_ZERO_ERROR;
    char* target = reinterpret_cast<char*>(m_targetPtr);
    const UChar* source = reinterpret_cast<const UChar*>(m_intermediatePtr);
    // Flushed only with the last of the source, as in DoRegularConvert.
    ucnv_fromUnicode(m_targetConverter, &target, reinterpret_cast<char*>(limit), &source, source,
                     nullptr, m_flush && m_finishedSource, &status);
    m_targetBytesWritten += static_cast<int>(reinterpret_cast<unsigned char*>(target) - m_targetPtr);
    m_targetPtr = reinterpret_cast<unsigned char*>(target);
    if (status == U_ZERO_ERROR)
        return true;
    CheckCode(status);
    // Measured from entry, so that the bytes just put back are included in the whole units.
    HoldBackPartial(entry);
    return false;
}

// Feeds one UTF-16 unit at a time, so that an overflow can cut only the character just being
// written and HoldBackPartial can find its start in before.
void WideStreamConverter::FinishConvertForNulTerminated()
{
    unsigned char* const limit = m_targetBuffer + m_targetLength - m_targetCodeUnitSize;
    bool first = true;
    for (;;) {
        unsigned char* const before = m_targetPtr;
        UErrorCode status = U_ZERO_ERROR;
        char* target = reinterpret_cast<char*>(m_targetPtr);
        const UChar* source = reinterpret_cast<const UChar*>(m_intermediatePtr);
        const UChar* sourceEnd = source;
        // The first pass passes no input and only writes out what the bulk conversion left in the
        // converter. Each later pass takes one unit.
        if (!first && m_intermediatePtr != m_intermediateEnd)
            sourceEnd = source + 1;
        first = false;
        ucnv_fromUnicode(m_targetConverter, &target, reinterpret_cast<char*>(limit), &source,
                         sourceEnd, nullptr, false, &status);
        m_targetBytesWritten += static_cast<int>(reinterpret_cast<unsigned char*>(target) - m_targetPtr);
        m_targetPtr = reinterpret_cast<unsigned char*>(target);
        m_intermediatePtr = const_cast<char16_t*>(reinterpret_cast<const char16_t*>(source));
        CheckCode(status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            HoldBackPartial(before);
            return;
        }
        if (m_intermediatePtr == m_intermediateEnd) {
            if (m_finishedSource)
                break;
            ConvertSourceToIntermediate();
        }
    }
    // Reached only when block and source are both used up, so the piece may be full with nothing
    // left over.
    m_targetFull = m_targetPtr == limit;
    m_hasTargetDataLeft = false;
}

void WideStreamConverter::DoConvertWithNul()
{
    // There is no room for even the terminator, so nothing is written and the data is reported as
    // left.
    if (m_targetLength < m_targetCodeUnitSize) {
        m_targetFull = true;
        m_hasTargetDataLeft = true;
        return;
    }
    unsigned char* const entry = m_targetPtr;
    if (ConvertWholeCodePointWithPartials()) {
        // The bulk stops one longest character and one terminator before the end, so that a
        // character cut at its limit can be completed. With 100 bytes, a longest character of 4, a
        // 2-byte terminator and nothing written, it gets 94.
        const long bulkRoom = static_cast<long>(m_targetBuffer + m_targetLength - entry) -
                              m_maxBytesInTargetCodePoint - m_targetCodeUnitSize -
                              m_targetBytesWritten;
        bool finished = false;
        // A bulk conversion that ends the source leaves at least the reserve free, so the target
        // is not full.
        if (bulkRoom >= 1 && !DoRegularConvert(m_targetPtr + bulkRoom)) {
            m_targetFull = false;
            m_hasTargetDataLeft = false;
            finished = true;
        }
        if (!finished)
            FinishConvertForNulTerminated();
    }
    // Written on the early exits above as well, at a position no later than one unit before the
    // end; it is not counted in m_targetBytesWritten.
    std::memset(m_targetPtr, 0, m_targetCodeUnitSize);
}

void WideStreamConverter::ReInitialize()
{
    // Both flags are read before the base call, which may change them, because they decide which
    // converters are reset.
    const bool finishedSource = m_finishedSource;
    const bool dataLeft = m_hasTargetDataLeft;
    AbstractWideStreamConverter::ReInitialize();
    m_targetPartialLength = 0;
    // A converter stopped midway may hold part of a character or a shift state, which would
    // otherwise run into the next text.
    if (!finishedSource)
        ucnv_reset(m_sourceConverter);
    if (dataLeft)
        ucnv_reset(m_targetConverter);
    m_intermediatePtr = m_intermediateBuffer;
    m_intermediateEnd = m_intermediateBuffer;
}

}  // namespace Support
}  // namespace Talvik
