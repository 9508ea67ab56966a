#include "RightTrimmer.h"

#include "EncodingInfo.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "TalvikAssert.h"
#include "TalvikNumberCast.h"

namespace Talvik {
namespace Support {

namespace {

bool IsSingleByteAsciiTrimmable(EncodingType in_encoding)
{
    const int e = static_cast<int>(in_encoding);
    return e == 0 || (e >= 5 && e <= 16) || e == 20 || (e >= 29 && e <= 31) ||
           (e >= 33 && e <= 36) || e == 40 || (e >= 54 && e <= 61) || (e >= 68 && e <= 70) ||
           e == 82 || e == 83 || (e >= 85 && e <= 89);
}

}  // namespace

RightTrimmer* RightTrimmer::CreateRightTrimmer(EncodingType in_encoding)
{
    if (IsSingleByteAsciiTrimmable(in_encoding))
        return new InplaceRightTrimmer<uint8_t, 0x20, 0x09>();
    switch (in_encoding) {
    case ENC_UTF_16LE:
        return new InplaceRightTrimmer<uint16_t, 0x0020, 0x0009>();
    case ENC_UTF_16BE:
        return new InplaceRightTrimmer<uint16_t, 0x2000, 0x0900>();
    case ENC_UTF_32LE:
        return new InplaceRightTrimmer<uint32_t, 0x00000020u, 0x00000009u>();
    case ENC_UTF_32BE:
        return new InplaceRightTrimmer<uint32_t, 0x20000000u, 0x09000000u>();
    default:
        // The platform's converter; a trimmer made while no platform exists
        // gets the process-wide one instead of a null converter.
        return new CopyingRightTrimmer(Platform::GetWStringConverterOrFallback(), in_encoding);
    }
}

CopyingRightTrimmer::CopyingRightTrimmer(IWStringConverter* in_converter, EncodingType in_encoding)
    : m_converter(in_converter), m_capacity(0), m_buffer(nullptr), m_encoding(in_encoding)
{
}

CopyingRightTrimmer::~CopyingRightTrimmer() { delete[] m_buffer; }

RightTrimmer::Result CopyingRightTrimmer::RightTrim(const unsigned char* in_data,
                                                    uint32_t in_length)
{
    if (!in_data)
        return Result(nullptr, 0);
    if (in_length == 0)
        return Result(in_data, 0);
    const int length = TALVIK_NUMBER_CAST(int, in_length);
    m_converter->ConvertToWString(in_data, length, m_encoding, m_workString);
    m_workString.RTrim();
    // Some re-encodings (CESU-8, ISO-2022, HZ; U+FFFD for a bad byte) come
    // out longer than the input, and a buffer of the input's length would
    // stop the process on a value that merely holds such text: the buffer is
    // sized by the target encoding's upper bound when that is larger.
    const int bound = m_converter->GetUpperBoundLengthAsEncoding(m_workString, m_encoding);
    const uint32_t need = bound > length ? static_cast<uint32_t>(bound) : in_length;
    if (m_capacity < need) {
        unsigned char* fresh = new unsigned char[need];
        delete[] m_buffer;
        m_buffer = fresh;
        m_capacity = need;
    }
    bool truncated = false;
    const int written = m_converter->ConvertFromWString(
        m_workString, m_buffer, static_cast<int>(m_capacity), m_encoding, truncated);
    TALVIK_ASSERT(!truncated);
    return Result(m_buffer, static_cast<uint32_t>(written));
}

}  // namespace Support
}  // namespace Talvik
