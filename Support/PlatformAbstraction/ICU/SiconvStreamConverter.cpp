/*
 * Converts text piece by piece with a siconv function, moving the source and target pointers kept
 * in the base class. Two small records carry state between calls: m_unconvertedBuff holds the
 * first bytes of a character whose end has not arrived, and m_convertedBuff holds output that did
 * not fit the last target. Both convert paths hand out waiting output first, then convert straight
 * into the target, and last convert into m_convertedBuff to cut a character across two targets.
 * ReInitialize empties both records, so that one text does not begin with the rest of another.
 */
#include "SiconvStreamConverter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "ICUUtils.h"
#include "PlatformAbstraction/TypeConverter.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace Support {

namespace {

// The record borrows in_data. in_put is the number of bytes already readable: the full size for a
// source, 0 for a target that is still to be filled.
BUF MappedRecord(unsigned char* in_data, uint32_t in_size, uint32_t in_put)
{
    BUF b = BUF_INIT;
    b.data = in_data;
    b.size = in_size;
    b.flags = BUF_MAPPED;
    b.get = 0;
    b.put = in_put;
    return b;
}

// The record's bytes and its free room, under the names of the checks below.
long buf_len(const BUF* my) { return static_cast<long>(buf_length(my)); }
// Counts only the room behind put; bytes already consumed in front of get are not part of it.
uint32_t buf_left(const BUF* my) { return my->size - my->put; }

}  // namespace

SiconvStreamConverter::SiconvStreamConverter(siconv_fn in_siconvConv, EncodingType in_sourceEnc,
                                             EncodingType in_targetEnc, bool in_isNulTerminated)
    : AbstractWideStreamConverter(in_sourceEnc, in_targetEnc, in_isNulTerminated),
      m_siconvConv(in_siconvConv)
{
    std::memset(m_unconvertedStorage, 0, sizeof(m_unconvertedStorage));
    std::memset(m_convertedStorage, 0, sizeof(m_convertedStorage));
    // The records hold addresses of this object's own arrays, so they are only good as long as the
    // object stays where it is.
    m_unconvertedBuff = MappedRecord(m_unconvertedStorage, sizeof(m_unconvertedStorage), 0);
    m_convertedBuff = MappedRecord(m_convertedStorage, sizeof(m_convertedStorage), 0);
    TALVIK_ASSERT(NULL != m_siconvConv);
}

void SiconvStreamConverter::ReInitialize()
{
    // The base goes first so that the m_finishedSource value set below is the one that stands.
    AbstractWideStreamConverter::ReInitialize();
    m_unconvertedBuff.get = m_unconvertedBuff.put = 0;
    m_convertedBuff.get = m_convertedBuff.put = 0;
    m_finishedSource = true;
}

void SiconvStreamConverter::ThrowBadInput(const BUF& in_source) const
{
    const uint32_t left = buf_length(&in_source);
    // Two bytes give four hex digits, and the fifth element keeps the text terminated.
    char hex[5] = {0, 0, 0, 0, 0};
    TypeConverter::ConvertToHexString(buf_head(&in_source), left < 2 ? left : 2, hex, false);
    std::vector<talvik_wstring> params;
    params.push_back(talvik_wstring(std::string(ICUUtils::GetEncoding(m_sourceEnc))));
    params.push_back(talvik_wstring(std::string(hex)));
    TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, talvik_wstring(L"ICUBadInputErr"),
                                params));
}

// Converts into io_target; true when it stopped with source bytes left.
bool SiconvStreamConverter::DoSiconvConvert(BUF* io_target)
{
    TALVIK_ASSERT(m_siconvConv != NULL);
    const long sourceRemaining = static_cast<long>(m_sourceLength - (m_sourcePtr - m_sourceBuffer));
    // A source pointer past the end gives an empty record instead of a huge unsigned size.
    BUF source = MappedRecord(const_cast<unsigned char*>(m_sourcePtr),
                              static_cast<uint32_t>(sourceRemaining > 0 ? sourceRemaining : 0),
                              static_cast<uint32_t>(sourceRemaining > 0 ? sourceRemaining : 0));
    const int flags = m_flush ? 1 : 0;

    const uint32_t carried = buf_length(&m_unconvertedBuff);
    if (carried > 0) {
        TALVIK_ASSERT(0 <= sourceRemaining);
        // The new bytes are appended behind the carried ones so that siconv sees the cut character
        // in one run. They also stay counted in source until the result shows how many were used.
        const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(sourceRemaining),
                                              buf_left(&m_unconvertedBuff));
        std::memcpy(buf_tail(&m_unconvertedBuff), m_sourcePtr, n);
        buf_gain(&m_unconvertedBuff, n);
        const uint32_t startGet = m_unconvertedBuff.get;
        const int r = m_siconvConv(&m_unconvertedBuff, io_target, flags);
        if (r == -1)
            ThrowBadInput(source);
        const uint32_t g = m_unconvertedBuff.get - startGet;
        // Nothing was used, so the character is still incomplete. The new bytes stay in the carry
        // and the source counts as finished; the assertion checks that all of them fitted there.
        if (r == -2 && g == 0) {
            buf_lose(&source, n);
            TALVIK_ASSERT(!buf_len(&source));
            m_sourcePtr = m_sourceBuffer + m_sourceLength;
            m_finishedSource = true;
            return false;
        }
        // The used bytes include the carried ones, which source does not hold. With 1 carried, 7
        // appended and 6 used, c is 5 and source moves on by 5.
        const uint32_t c = g >= carried ? g - carried : 0;
        buf_lose(&source, c);
        if (r == -3) {
            m_sourcePtr = buf_head(&source);
            m_finishedSource = buf_length(&source) == 0;
            // The appended but unused bytes (7 - 5 = 2 in that example) are taken off the carry,
            // because source still holds them and they would be converted twice.
            m_unconvertedBuff.put -= (n - c);
            buf_pack(&m_unconvertedBuff);
            return true;
        }
        m_unconvertedBuff.get = m_unconvertedBuff.put = 0;
        if (!buf_length(&source)) {
            m_sourcePtr = m_sourceBuffer + m_sourceLength;
            m_finishedSource = true;
            return false;
        }
    }

    if (!buf_length(&source)) {
        m_finishedSource = true;
        return false;
    }
    const int r = m_siconvConv(&source, io_target, flags);
    if (r == -1)
        ThrowBadInput(source);
    // The source ends inside a character, for example after 2 bytes of a 3-byte UTF-8 sequence.
    // Those bytes move to the carry and count as consumed, so this source is finished.
    if (r == -2) {
        const uint32_t srcLeft = buf_length(&source);
        TALVIK_ASSERT(srcLeft < buf_left(&m_unconvertedBuff));
        std::memcpy(buf_tail(&m_unconvertedBuff), buf_head(&source), srcLeft);
        buf_gain(&m_unconvertedBuff, srcLeft);
        buf_lose(&source, srcLeft);
    }
    m_sourcePtr = buf_head(&source);
    if (!buf_length(&source)) {
        m_finishedSource = true;
        return false;
    }
    return true;
}

bool SiconvStreamConverter::DoSiconvConvert(unsigned char* in_targetEndPtr)
{
    // put starts at 0, so after the call it is the number of bytes produced, which moves both the
    // pointer and the total.
    BUF target = MappedRecord(m_targetPtr, static_cast<uint32_t>(in_targetEndPtr - m_targetPtr), 0);
    const bool stopped = DoSiconvConvert(&target);
    m_targetPtr += target.put;
    m_targetBytesWritten += static_cast<int>(target.put);
    m_targetFull = stopped || target.put == target.size;
    return stopped;
}

// A terminated piece is filled to its last whole code unit: a character that
// does not fit whole (a surrogate pair, a multi-byte sequence) is split there,
// its first units ending this piece and the rest starting the next. Holding
// it back whole would leave a piece short of its buffer and, in a buffer with
// room for one unit, give no piece at all however often it is asked.
void SiconvStreamConverter::DoConvertWithNul()
{
    if (m_targetLength < m_targetCodeUnitSize) {
        m_targetFull = true;
        m_hasTargetDataLeft = true;
        return;
    }
    unsigned char* const end = m_targetBuffer + m_targetLength - m_targetCodeUnitSize;
    // When waiting output does not fit, the short circuit keeps newer text from being converted
    // ahead of it, and SplitAtEnd returns early because m_convertedBuff is not empty.
    if (TakeSplitRest(end) && !DoSiconvConvert(end))
        m_hasTargetDataLeft = false;
    else
        SplitAtEnd(end);
    std::memset(m_targetPtr, 0, m_targetCodeUnitSize);
}

// Rounds the room down to whole code units: 7 bytes with 2-byte units give 6. A pointer at or past
// the end gives 0.
uint32_t SiconvStreamConverter::WholeUnits(const unsigned char* in_targetEndPtr) const
{
    const long room = static_cast<long>(in_targetEndPtr - m_targetPtr);
    return room <= 0 ? 0u : static_cast<uint32_t>(room - room % m_targetCodeUnitSize);
}

// Returns true when no output waits any more, so that new text may follow.
bool SiconvStreamConverter::TakeSplitRest(unsigned char* in_targetEndPtr)
{
    const uint32_t pending = buf_length(&m_convertedBuff);
    if (pending == 0)
        return true;
    const uint32_t n = std::min(WholeUnits(in_targetEndPtr), pending);
    std::memcpy(m_targetPtr, buf_head(&m_convertedBuff), n);
    buf_lose(&m_convertedBuff, n);
    m_targetPtr += n;
    m_targetBytesWritten += static_cast<int>(n);
    if (buf_length(&m_convertedBuff) == 0)
        return true;
    m_targetFull = true;
    m_hasTargetDataLeft = true;
    return false;
}

// Fills the last units with the start of the next character. With 2 bytes of room and a 4-byte
// surrogate pair, 2 bytes go out now and 2 wait for TakeSplitRest.
void SiconvStreamConverter::SplitAtEnd(unsigned char* in_targetEndPtr)
{
    m_hasTargetDataLeft = true;
    const uint32_t room = WholeUnits(in_targetEndPtr);
    if (room == 0 || buf_length(&m_convertedBuff) != 0)
        return;
    m_convertedBuff.get = m_convertedBuff.put = 0;
    DoSiconvConvert(&m_convertedBuff);
    const uint32_t n = std::min(room, buf_length(&m_convertedBuff));
    std::memcpy(m_targetPtr, buf_head(&m_convertedBuff), n);
    buf_lose(&m_convertedBuff, n);
    m_targetPtr += n;
    m_targetBytesWritten += static_cast<int>(n);
    m_targetFull = true;
}

void SiconvStreamConverter::DoConvert()
{
    unsigned char* end = m_targetBuffer + m_targetLength;
    const bool pending = DoSiconvConvertWithPartials(end);
    m_targetFull = pending || m_targetPtr == end;
    m_hasTargetDataLeft = pending;
}

// Returns true while something is left to deliver. Unlike the terminated path it fills the target
// to the last byte, so even a code unit may be cut.
bool SiconvStreamConverter::DoSiconvConvertWithPartials(unsigned char* in_targetEndPtr)
{
    TALVIK_ASSERT(m_siconvConv != NULL);
    TALVIK_ASSERT(in_targetEndPtr >= m_targetPtr);

    if (buf_length(&m_convertedBuff)) {
        const uint32_t room = static_cast<uint32_t>(in_targetEndPtr - m_targetPtr);
        const uint32_t n = std::min(room, buf_length(&m_convertedBuff));
        std::memcpy(m_targetPtr, buf_head(&m_convertedBuff), n);
        buf_lose(&m_convertedBuff, n);
        m_targetPtr += n;
        m_targetBytesWritten += static_cast<int>(n);
        const bool remain = buf_length(&m_convertedBuff) > 0;
        m_hasTargetDataLeft = remain;
        m_targetFull = m_targetPtr == in_targetEndPtr;
        if (m_targetFull)
            return remain;
    }

    if (!DoSiconvConvert(in_targetEndPtr))
        return false;
    if (m_targetPtr == in_targetEndPtr)
        return true;

    // The conversion stopped with room to spare, so the next character is longer than the room.
    // With 1 byte free and a 3-byte character, 1 byte goes out and 2 wait.
    const long targetRemaining = static_cast<long>(in_targetEndPtr - m_targetPtr);
    TALVIK_ASSERT(targetRemaining < m_maxBytesInTargetCodePoint);
    m_convertedBuff.get = m_convertedBuff.put = 0;
    DoSiconvConvert(&m_convertedBuff);
    // Without more output than room, the copy below would take bytes that were not produced.
    TALVIK_ASSERT(buf_len(&m_convertedBuff) > targetRemaining);
    std::memcpy(m_targetPtr, buf_head(&m_convertedBuff), static_cast<size_t>(targetRemaining));
    buf_lose(&m_convertedBuff, static_cast<unsigned int>(targetRemaining));
    m_targetPtr += targetRemaining;
    m_targetBytesWritten += static_cast<int>(targetRemaining);
    m_hasTargetDataLeft = true;
    m_targetFull = true;
    return true;
}

}  // namespace Support
}  // namespace Talvik
