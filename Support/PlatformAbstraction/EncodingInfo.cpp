#include "EncodingInfo.h"

#include <cstring>

#include "ErrorException.h"
#include "ICUUtils.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace Support {

const char* const ICUUtils::s_encodings[ENC_MAX + 1] = {
    "UTF-8",
    "UTF-16LE",
    "UTF-16BE",
    "UTF-32LE",
    "UTF-32BE",
    "latin1",
    "cp1252",
    "US-ASCII",
    "ISO-8859-2",
    "ISO-8859-3",
    "ISO-8859-4",
    "ISO-8859-5",
    "ISO-8859-6",
    "ISO-8859-7",
    "ISO-8859-8",
    "ISO-8859-9",
    "ISO-8859-10",
    "ISO_2022,locale=ja,version=1",
    "SJIS",
    "EUC-JP",
    "ISO_646.irv:1991",
    "KS-C-5601",
    "ISO_2022,locale=ko,version=0",
    "EUC-KR",
    "ISO_2022,locale=ja,version=0",
    "ISO_2022,locale=ja,version=2",
    "GB-2312",
    "ISO-2022-CN",
    "ISO-2022-CN-EXT",
    "ISO-8859-13",
    "ISO-8859-14",
    "ISO-8859-15",
    "GBK",
    "HP-ROMAN8",
    "CP850",
    "IBM852",
    "IBM437",
    "Windows-31J",
    "GB2312",
    "BIG5",
    "macintosh",
    "IBM037",
    "IBM273",
    "IBM277",
    "IBM278",
    "IBM280",
    "IBM284",
    "IBM285",
    "IBM290",
    "IBM297",
    "IBM420",
    "IBM424",
    "IBM500",
    "IBM851",
    "IBM855",
    "IBM857",
    "IBM860",
    "IBM861",
    "IBM863",
    "IBM864",
    "IBM865",
    "IBM869",
    "IBM870",
    "IBM871",
    "IBM918",
    "IBM1026",
    "KOI8-R",
    "HZ-GB-2312",
    "IBM866",
    "IBM775",
    "IBM00858",
    "IBM01140",
    "IBM01141",
    "IBM01142",
    "IBM01143",
    "IBM01144",
    "IBM01145",
    "IBM01146",
    "IBM01147",
    "IBM01148",
    "IBM01149",
    "IBM1047",
    "cp1250",
    "cp1251",
    "cp1253",
    "cp1254",
    "cp1255",
    "cp1256",
    "cp1257",
    "cp1258",
    "windows-874",
    "ibm-1250",
    "ibm-5346",
    "ibm-1251",
    "ibm-5347",
    "ibm-1252",
    "ibm-5348",
    "ibm-1253",
    "ibm-5349",
    "ibm-1254",
    "ibm-5350",
    "ibm-9447",
    "ibm-5351",
    "ibm-9448",
    "ibm-5352",
    "ibm-9449",
    "ibm-5353",
    "ibm-1258",
    "ibm-5354",
    "MS874",
    "ibm-874",
    "windows-949-2000",
    "ibm-1363_P11B-1998",
    "windows-936-2000",
    "ibm-1386",
    "windows-950-2000",
    "ibm-1373",
    "IBM862",
    "IBM868",
    "td_kanjieuc_0u",
    "td_kanjisjis_0s",
    "td_ebcdic",
    "td_ebcdic037_0e",
    "td_ebcdic273_0e",
    "td_ebcdic277_0e",
    "td_hangulebcdic933_1ii",
    "td_hangulksc5601_2r4",
    "td_kanjiebcdic5026_0i",
    "td_kanjiebcdic5035_0i",
    "td_katakanaebcdic",
    "td_latin1252_0a",
    "td_latin1_0a",
    "td_latin9_0a",
    "td_schebcdic935_2ij",
    "td_schgb2312_1t0",
    "td_tchbig5_1r0",
    "td_tchebcdic937_3ib",
    "td_hangul949_7r0",
    "td_schinese936_6r0",
    "td_tchinese950_8r0",
    "CESU-8",
};

namespace {

// Maximum code units per code point, indexed by EncodingType.
const uint8_t s_maxCodeUnitsInCodePoint[ENC_MAX + 1] = {
    4, 2, 2, 1, 1, 1, 1, 1, 1, 1,  // 0
    1, 1, 1, 1, 1, 1, 2, 6, 2, 3,  // 10
    2, 2, 8, 2, 6, 6, 2, 8, 8, 1,  // 20
    1, 1, 2, 2, 1, 2, 1, 2, 2, 2,  // 30
    1, 1, 1, 1, 1, 2, 1, 1, 1, 1,  // 40
    1, 2, 1, 2, 2, 2, 2, 2, 2, 2,  // 50
    2, 2, 1, 2, 2, 2, 1, 4, 1, 1,  // 60
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 70
    2, 2, 1, 1, 1, 1, 1, 1, 1, 2,  // 80
    2, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 90
    1, 1, 1, 1, 1, 1, 1, 1, 1, 2,  // 100
    2, 2, 2, 2, 2, 2, 2, 2, 2, 3,  // 110
    2, 2, 2, 2, 2, 3, 2, 3, 3, 3,  // 120
    2, 2, 2, 3, 2, 2, 3, 2, 2, 2,  // 130
    6,  // 140
};

bool InRange(EncodingType in_encType)
{
    return static_cast<uint32_t>(in_encType) <= static_cast<uint32_t>(ENC_MAX);
}

template <class Unit>
uint32_t CountUnits(const unsigned char* in_text)
{
    // Unit by unit through memcpy: the text need not be aligned.
    static const unsigned char zero[sizeof(Unit)] = {};
    uint32_t n = 0;
    while (memcmp(in_text + static_cast<size_t>(n) * sizeof(Unit), zero, sizeof(Unit)) != 0)
        ++n;
    return n;
}

} // namespace

const char* EncodingInfo::GetEncodingName(EncodingType in_encType)
{
    return ICUUtils::GetEncoding(in_encType);
}

EncodingType EncodingInfo::GetEncodingEnum(const std::string& in_name)
{
    return ICUUtils::GetEncodingEnum(in_name);
}

uint8_t EncodingInfo::GetMaxCodeUnitsInCodePoint(EncodingType in_encType)
{
    return InRange(in_encType) ? s_maxCodeUnitsInCodePoint[in_encType] : 2;
}

uint8_t EncodingInfo::GetMaxBytesInCodePoint(EncodingType in_encType)
{
    return static_cast<uint8_t>(GetNumBytesInCodeUnit(in_encType) *
                                GetMaxCodeUnitsInCodePoint(in_encType));
}

uint32_t EncodingInfo::GetNullTerminatedStringLength(const void* in_text, EncodingType in_encType)
{
    const unsigned char* text = static_cast<const unsigned char*>(in_text);
    // The big-endian forms are measured like the little-endian ones: a zero
    // code unit is all zero bytes in either order, while ICU given a source
    // length of -1 would stop at the first zero byte, inside a character.
    switch (in_encType) {
    case ENC_UTF_16LE:
    case ENC_UTF_16BE:
        return CountUnits<uint16_t>(text) * 2;
    case ENC_UTF_32LE:
    case ENC_UTF_32BE:
        return CountUnits<uint32_t>(text) * 4;
    default:
        return static_cast<uint32_t>(strlen(reinterpret_cast<const char*>(text)));
    }
}

uint32_t EncodingInfo::GetMaxBytesAfterConversion(uint32_t in_numBytes, EncodingType in_source,
                                                  EncodingType in_target)
{
    if (in_source == in_target)
        return in_numBytes;
    const double ratio = static_cast<double>(GetMaxBytesInCodePoint(in_target)) /
                         static_cast<double>(GetNumBytesInCodeUnit(in_source));
    const double bytes = static_cast<double>(in_numBytes);
    if (bytes > 4294967295.0 / ratio)
        return 0xFFFFFFFFu;
    const double bound = bytes * ratio;
    uint32_t result = static_cast<uint32_t>(bound);
    if (static_cast<double>(result) < bound)
        ++result;
    return result;
}

uint32_t EncodingInfo::GetMaxCodeUnitsAfterConversion(uint32_t in_numCodePoints,
                                                      EncodingType in_target)
{
    const uint32_t units = GetMaxCodeUnitsInCodePoint(in_target);
    if (0xFFFFFFFFu / units < in_numCodePoints)
        return 0xFFFFFFFFu;
    return in_numCodePoints * units;
}

bool EncodingInfo::IsAsciiCompatible(EncodingType in_encType)
{
    switch (static_cast<int32_t>(in_encType)) {
    case 0:
    case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14:
    case 15: case 16:
    case 20:
    case 29: case 30: case 31:
    case 33: case 34: case 35: case 36:
    case 40:
    case 54: case 55: case 56: case 57: case 58: case 59: case 60: case 61:
    case 68: case 69: case 70:
    case 82: case 83:
    case 85: case 86: case 87: case 88: case 89:
    case 91: case 92: case 93: case 94: case 95: case 96: case 97: case 98: case 99: case 100:
    case 101: case 102: case 103: case 104: case 105: case 106: case 107: case 108:
    case 140:
        return true;
    default:
        return false;
    }
}

void EncodingInfo::CheckEncodingType(int32_t in_value)
{
    if (static_cast<uint32_t>(in_value) > static_cast<uint32_t>(ENC_MAX))
        TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, L"EncodingNotRecog"));
}

namespace {

bool IsUtf16(EncodingType in_encType)
{
    return in_encType == ENC_UTF_16LE || in_encType == ENC_UTF_16BE;
}

uint16_t Utf16Unit(const unsigned char* in_bytes, EncodingType in_encType)
{
    return in_encType == ENC_UTF_16LE ? static_cast<uint16_t>(in_bytes[0] | (in_bytes[1] << 8))
                                      : static_cast<uint16_t>((in_bytes[0] << 8) | in_bytes[1]);
}

// The bytes a UTF-8 sequence takes by its lead byte; 0 for a byte that cannot lead.
uint32_t Utf8SequenceLength(unsigned char in_lead)
{
    if (in_lead < 0x80)
        return 1;
    if (in_lead >= 0xC2 && in_lead <= 0xDF)
        return 2;
    if (in_lead >= 0xE0 && in_lead <= 0xEF)
        return 3;
    if (in_lead >= 0xF0 && in_lead <= 0xF4)
        return 4;
    return 0;
}

}  // namespace

uint32_t EncodingInfo::GetIncompleteTailLength(const void* in_text, uint32_t in_bytes,
                                               EncodingType in_encType)
{
    const unsigned char* text = static_cast<const unsigned char*>(in_text);
    if (in_encType == ENC_UTF_8) {
        // The last lead byte among the final three; a sequence it does not
        // complete is held back. Malformed text is left to the converter.
        const uint32_t back = in_bytes < 3 ? in_bytes : 3;
        for (uint32_t i = 1; i <= back; ++i) {
            const unsigned char byte = text[in_bytes - i];
            if ((byte & 0xC0) == 0x80)
                continue;
            const uint32_t length = Utf8SequenceLength(byte);
            return length > i ? i : 0;
        }
        return 0;
    }
    const uint32_t unit = GetNumBytesInCodeUnit(in_encType);
    if (unit == 1)
        return 0;
    uint32_t tail = in_bytes % unit;
    if (IsUtf16(in_encType) && in_bytes - tail >= 2) {
        const uint16_t last = Utf16Unit(text + in_bytes - tail - 2, in_encType);
        if (last >= 0xD800 && last <= 0xDBFF)
            tail += 2;
    }
    return tail;
}

CharacterCounter::CharacterCounter(EncodingType in_encType)
    : m_encoding(in_encType),
      m_unitBytes(EncodingInfo::GetNumBytesInCodeUnit(in_encType)),
      m_partial{0, 0, 0, 0},
      m_partialLength(0),
      m_count(0),
      m_bytes(0)
{
}

void CharacterCounter::Reset()
{
    m_partialLength = 0;
    m_count = 0;
    m_bytes = 0;
}

void CharacterCounter::Add(const void* in_text, uint64_t in_bytes)
{
    const unsigned char* text = static_cast<const unsigned char*>(in_text);
    m_bytes += in_bytes;
    if (m_encoding == ENC_UTF_8) {
        for (uint64_t i = 0; i < in_bytes; ++i)
            m_count += (text[i] & 0xC0) != 0x80;
        return;
    }
    if (m_unitBytes == 1)
        return;
    // Whole code units only: a cut one waits for the rest of its bytes.
    uint64_t i = 0;
    while (i < in_bytes) {
        if (m_partialLength == 0 && in_bytes - i >= m_unitBytes) {
            const unsigned char* unit = text + i;
            m_count += !IsUtf16(m_encoding) || (Utf16Unit(unit, m_encoding) & 0xFC00) != 0xDC00;
            i += m_unitBytes;
            continue;
        }
        m_partial[m_partialLength++] = text[i++];
        if (m_partialLength == m_unitBytes) {
            m_count +=
                !IsUtf16(m_encoding) || (Utf16Unit(m_partial, m_encoding) & 0xFC00) != 0xDC00;
            m_partialLength = 0;
        }
    }
}

uint64_t CharacterCounter::GetCount() const
{
    if (m_encoding == ENC_UTF_8 || m_unitBytes != 1)
        return m_count;
    const uint64_t most = EncodingInfo::GetMaxBytesInCodePoint(m_encoding);
    return most > 1 ? (m_bytes + most - 1) / most : m_bytes;
}

uint64_t CharacterCounter::Count(const void* in_text, uint64_t in_bytes, EncodingType in_encType)
{
    CharacterCounter counter(in_encType);
    counter.Add(in_text, in_bytes);
    return counter.GetCount();
}

} // namespace Support
} // namespace Talvik
