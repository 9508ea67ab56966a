/*
 * Converts between an application's narrow or wide character buffers and talvik_wstring, and
 * measures such text. Input is handed whole to the converter from Platform; output uses an ICU
 * converter that this object opens for the driver manager's encoding and closes at the end. That
 * converter keeps state between calls, so its users take m_converterLock, call FlushConverter, and
 * mark it dirty when they leave something behind. Text without surrogates, bound for little-endian
 * UTF-16 on a host of that order, is measured and, where it fits whole, copied without converter
 * or lock.
 */
#include "ODBCStringConverter.h"

#include <cstring>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "EncodingInfo.h"
#include "ErrorException.h"
#include "Platform.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "WideStringConverter.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

namespace {

// The length that means "up to the terminator".
const int NTS = -3;

IWStringConverter* WholeStringConverter()
{
    return Platform::GetWStringConverterOrFallback();
}

[[noreturn]] void Throw(DiagState in_state, int in_component, const wchar_t* in_key)
{
    TALVIK_THROW(ErrorException(in_state, in_component, talvik_wstring(in_key)));
}

// Whether the wide encoding is UTF-16 in the host's order and the text has
// no surrogate: then the text's own units are what the converter writes. A
// surrogate goes through the converter, which judges its pair.
bool IsNativeUtf16Text(EncodingType in_encoding, const talvik_wstring& in_string)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (in_encoding != ENC_UTF_16LE)
        return false;
    const int units = in_string.GetLength();
    const char16_t* text = in_string.GetConstBuffer();
    // One surrogate is enough to refuse the text: U+20AC passes as a single unit, while U+1F600 is
    // stored as D83D DE00 and returns false.
    for (int i = 0; i < units; ++i)
        if (text[i] >= 0xD800 && text[i] <= 0xDFFF)
            return false;
    return true;
#else
    (void)in_encoding;
    (void)in_string;
    return false;
#endif
}

// Writes the text with its terminator as it is, when it is native UTF-16
// text (above) and the buffer holds it whole: what the converter would
// write, without its lock.
bool CopyNativeUtf16(EncodingType in_encoding, const talvik_wstring& in_string, unsigned char* out_buffer,
                     int64_t in_capacityBytes)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const int units = in_string.GetLength();
    // The terminator counts towards the room: 5 units need (5 + 1) * 2 = 12 bytes. The sum is done
    // in 64 bits so that a long text cannot overflow it.
    if (in_capacityBytes < (int64_t(units) + 1) * 2 || !IsNativeUtf16Text(in_encoding, in_string))
        return false;
    const char16_t* text = in_string.GetConstBuffer();
    if (units > 0)
        std::memcpy(out_buffer, text, size_t(units) * 2);
    std::memset(out_buffer + size_t(units) * 2, 0, 2);
    return true;
#else
    (void)in_encoding;
    (void)in_string;
    (void)out_buffer;
    (void)in_capacityBytes;
    return false;
#endif
}

}  // namespace

void IODBCStringConverter::ConvertSQLCHARCharsToWString(const unsigned char* in_buffer,
                                                        int in_length, bool in_unused,
                                                        talvik_wstring& out_string)
{
    ConvertSQLCHARCharsToWString(in_buffer, talvik_wstring::s_appCharEncoding, in_length,
                                 in_unused, out_string);
}

// The sizes are computed from m_encoding, so the class must declare it before them. For UTF-16
// they are 2 bytes a unit, 2 units and 4 bytes a code point.
ODBCStringConverter::ODBCStringConverter()
    : m_encoding(talvik_wstring::s_driverManagerEncoding),
      m_codeUnitSize(EncodingInfo::GetNumBytesInCodeUnit(m_encoding)),
      m_maxCodeUnitsInCodePoint(EncodingInfo::GetMaxCodeUnitsInCodePoint(m_encoding)),
      m_maxBytesInCodePoint(static_cast<uint8_t>(m_codeUnitSize * m_maxCodeUnitsInCodePoint)),
      m_converter(nullptr),
      m_isConverterDirty(false)
{
    m_converter = OpenICUConverter(m_encoding);
}

ODBCStringConverter::~ODBCStringConverter()
{
    if (m_converter)
        ucnv_close(m_converter);
}

// Call it with m_converterLock held, before using the converter. The reset happens only after a
// use that marked it dirty.
void ODBCStringConverter::FlushConverter()
{
    TALVIK_ASSERT(m_converter);
    if (m_isConverterDirty) {
        ucnv_reset(m_converter);
        m_isConverterDirty = false;
    }
}

// The result serves as a byte count in ConvertSQLWCHARCharsToWString.
int ODBCStringConverter::GetSQLWCHARStringLength(const void* in_buffer)
{
    return WholeStringConverter()->GetNulTerminatedStringLength(
        static_cast<const unsigned char*>(in_buffer), m_encoding);
}

// A null buffer clears the result, a zero length sets it to an empty string, and a negative length
// other than NTS throws.
void ODBCStringConverter::ConvertSQLCHARCharsToWString(const unsigned char* in_buffer,
                                                       EncodingType in_encoding, int in_length,
                                                       bool, talvik_wstring& out_string)
{
    if (!in_buffer) {
        out_string.Clear();
        return;
    }
    if (in_length == NTS)
        in_length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(in_buffer)));
    else if (in_length < 0)
        Throw(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, L"InvalidStrOrBuffLen");
    if (in_length == 0) {
        out_string.SetImpl(new icu::UnicodeString());
        return;
    }
    WholeStringConverter()->ConvertToWString(in_buffer, in_length, in_encoding, out_string);
}

// Gives an upper bound without converting, taking each input byte as at most one code point. For
// UTF-16, 10 bytes and a terminator give 11 * 4 = 44 bytes, or 22 units.
int64_t ODBCStringConverter::GetSQLCHARToSQLWCHARMaxBufferLength(const unsigned char* in_buffer,
                                                                 int in_length, bool in_inBytes,
                                                                 bool in_withNulTerminator)
{
    if (!in_buffer)
        Throw(DIAG_GENERAL_ERROR, SUPPORT_ERROR, L"InvalidNullParam");
    // Widened before the multiplication, which could overflow an int.
    int64_t length = in_length;
    if (in_length == NTS)
        length = static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(in_buffer)));
    else if (in_length < 0)
        Throw(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, L"InvalidStrOrBuffLen");
    if (in_withNulTerminator)
        ++length;
    return length * (in_inBytes ? m_maxBytesInCodePoint : m_maxCodeUnitsInCodePoint);
}

void ODBCStringConverter::ConvertSQLWCHARCharsToWString(const void* in_buffer, int in_length,
                                                        bool in_isLengthInBytes,
                                                        talvik_wstring& out_string,
                                                        bool in_keepEmbeddedNuls)
{
    if (!in_buffer) {
        out_string.Clear();
        return;
    }
    if (in_length == 0) {
        out_string.SetImpl(new icu::UnicodeString());
        return;
    }
    const unsigned char* data = static_cast<const unsigned char*>(in_buffer);
    int64_t bytes;
    if (in_length == NTS) {
        bytes = GetSQLWCHARStringLength(in_buffer);
    } else {
        if (in_length < 0)
            Throw(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, L"InvalidStrOrBuffLen");
        bytes = in_isLengthInBytes ? in_length : static_cast<int64_t>(in_length) * m_codeUnitSize;
        // A byte length must hold whole code units: 5 bytes of UTF-16 are refused. The scan below
        // relies on this to stay within the given length.
        if (bytes % m_codeUnitSize != 0)
            Throw(DIAG_GENERAL_ERROR, SUPPORT_ERROR, L"StrByteAlignErr");
        // A count of code units whose bytes pass 32 bits cannot be handed on
        // as one length: refused as a bad length, never wrapped.
        if (bytes > 0x7FFFFFFF)
            Throw(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, L"InvalidStrOrBuffLen");
        // Unless told to keep them, the text ends at the first NUL even when the length goes
        // further. All bytes of a unit must be zero: 41 00 00 00 42 00 in UTF-16 stops at offset 2
        // and keeps one unit, though the byte at offset 1 is zero.
        if (!in_keepEmbeddedNuls) {
            for (int64_t off = 0; off < bytes; off += m_codeUnitSize) {
                bool zero = true;
                for (int b = 0; b < m_codeUnitSize; ++b)
                    if (data[off + b] != 0) {
                        zero = false;
                        break;
                    }
                if (zero) {
                    bytes = off;
                    break;
                }
            }
        }
    }
    WholeStringConverter()->ConvertToWString(data, static_cast<int>(bytes), m_encoding, out_string);
}

// Counts without the terminator, in bytes or code units as asked. A null string counts as 0.
int ODBCStringConverter::GetLengthAsSQLWCHARString(const talvik_wstring& in_string,
                                                   bool in_isLengthInBytes)
{
    if (in_string.IsNull())
        return 0;
    // Every record read asks for its text's length: native UTF-16 text is
    // counted without the converter and its process-wide lock.
    if (IsNativeUtf16Text(m_encoding, in_string))
        return in_isLengthInBytes ? in_string.GetLength() * 2 : in_string.GetLength();
    CriticalSectionLock lock(m_converterLock);
    FlushConverter();
    UErrorCode status = U_ZERO_ERROR;
    // With no buffer and no capacity, extract only works out the length needed. An overflow status
    // is therefore the normal outcome, and the check below lets it through.
    const int32_t bytes = in_string.GetImpl()->extract(nullptr, 0, m_converter, status);
    if (status != U_ZERO_ERROR && status != U_BUFFER_OVERFLOW_ERROR &&
        status != U_STRING_NOT_TERMINATED_WARNING) {
        // Set before throwing, since the assignment further down is not reached then.
        m_isConverterDirty = true;
        ThrowICUConvError(status);
    }
    m_isConverterDirty = status != U_ZERO_ERROR;
    if (bytes % m_codeUnitSize != 0)
        Throw(DIAG_GENERAL_ERROR, SUPPORT_ERROR, L"StrByteAlignErr");
    return in_isLengthInBytes ? bytes : bytes / m_codeUnitSize;
}

// Writes as much text as fits, in whole characters, and a terminator, and returns the length
// written without the terminator, in the caller's unit. That is not the full length when
// out_isTruncated is true; GetLengthAsSQLWCHARString gives that.
int ODBCStringConverter::ConvertWStringToSQLWCHARString(const talvik_wstring& in_string,
                                                        void* out_buffer, int in_bufferLength,
                                                        bool in_isLengthInBytes,
                                                        bool& out_isTruncated)
{
    int64_t limitBytes = in_bufferLength;
    // No room even for a terminator: the buffer is not touched.
    if (in_bufferLength == 0) {
        out_isTruncated = true;
        return 0;
    }
    if (in_bufferLength == NTS) {
        // SQL_NTS as an output buffer's length would measure what the
        // application's buffer happens to hold, reading past its end when no
        // terminator is there: refused as the invalid length it is (HY090).
        Throw(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, L"InvalidStrOrBuffLen");
    }
    if (in_bufferLength < 0)
        Throw(DIAG_GENERAL_ERROR, SUPPORT_ERROR, L"ICUBadInputLength");
    if (!in_isLengthInBytes)
        limitBytes *= m_codeUnitSize;
    // The most the text can take: each unit counted as a full code point, plus one for the
    // terminator. Two units in UTF-16 give (2 + 1) * 4 = 12 bytes, and a larger buffer is treated
    // as having 12.
    const int64_t need =
        (static_cast<int64_t>(in_string.IsNull() ? 0 : in_string.GetLength()) + 1) *
        m_maxBytesInCodePoint;
    if (limitBytes >= need)
        limitBytes = need;
    // Less than one code unit, such as 1 byte for UTF-16, cannot hold the terminator, so nothing
    // is written.
    if (limitBytes < m_codeUnitSize) {
        out_isTruncated = true;
        return 0;
    }
    unsigned char* const start = static_cast<unsigned char*>(out_buffer);
    if (in_string.IsNull()) {
        std::memset(start, 0, m_codeUnitSize);
        out_isTruncated = false;
        return 0;
    }

    if (CopyNativeUtf16(m_encoding, in_string, start,
                        in_isLengthInBytes ? in_bufferLength : int64_t(in_bufferLength) * m_codeUnitSize)) {
        out_isTruncated = false;
        const int units = in_string.GetLength();
        return in_isLengthInBytes ? units * 2 : units;
    }

    CriticalSectionLock lock(m_converterLock);
    FlushConverter();
    const UChar* src = reinterpret_cast<const UChar*>(in_string.GetConstBuffer());
    const UChar* const srcEnd = src + in_string.GetLength();
    char* out = reinterpret_cast<char*>(start);
    bool truncated = false;
    bool done = false;

    // The quick pass converts everything in one call, holding back room for one code point and the
    // terminator. One surrogate pair in a large buffer has a limit of 12 bytes, so 12 - 4 - 2 = 6
    // are offered, the pair takes 4, and the work is done.
    if (limitBytes > m_maxBytesInCodePoint + m_codeUnitSize) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(m_converter, &out,
                         reinterpret_cast<char*>(start) + limitBytes - m_maxBytesInCodePoint -
                             m_codeUnitSize,
                         &src, srcEnd, nullptr, false, &status);
        if (status == U_ZERO_ERROR) {
            done = true;
        } else if (status != U_BUFFER_OVERFLOW_ERROR) {
            m_isConverterDirty = true;
            ThrowICUConvError(status);
        }
    }
    // Runs when the quick pass overflowed or the buffer was too small for it. It goes on from
    // where src and out stand and now uses the room held back, except for the terminator.
    if (!done) {
        char* const limit = reinterpret_cast<char*>(start) + limitBytes - m_codeUnitSize;
        UErrorCode status = U_ZERO_ERROR;
        // After an overflow ICU keeps the bytes that did not fit inside the converter. This call
        // with no source writes them out first, before out is taken as a character boundary.
        ucnv_fromUnicode(m_converter, &out, limit, &src, src, nullptr, false, &status);
        if (status != U_ZERO_ERROR) {
            m_isConverterDirty = true;
            ThrowICUConvError(status);
        }
        // One unit at a time, so that a character that does not fit can be taken back whole. Take
        // a surrogate pair and a 4-byte UTF-16 buffer, of which 2 are for text: the first half is
        // held and writes nothing, the second overflows, and the result is empty text marked as
        // truncated.
        for (;;) {
            char* const mark = out;
            const UChar* unitEnd = src < srcEnd ? src + 1 : src;
            status = U_ZERO_ERROR;
            ucnv_fromUnicode(m_converter, &out, limit, &src, unitEnd, nullptr, false, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                // Wipes the part of the character already written and steps back to where it
                // began.
                std::memset(mark, 0, static_cast<size_t>(limit - mark));
                out = mark;
                truncated = true;
                break;
            }
            if (status != U_ZERO_ERROR) {
                m_isConverterDirty = true;
                ThrowICUConvError(status);
            }
            if (src == srcEnd) {
                truncated = false;
                break;
            }
            // The room is used up exactly while units remain, so the text is cut at a clean
            // boundary.
            if (out == limit) {
                truncated = true;
                break;
            }
        }
    }

    const int written = static_cast<int>(reinterpret_cast<unsigned char*>(out) - start);
    // Both limits above kept one code unit free, so the terminator has its place. The length was
    // taken before it and leaves it out.
    std::memset(out, 0, m_codeUnitSize);
    // A cut conversion can leave overflow bytes in the converter; without the mark they would turn
    // up at the start of the next text.
    if (truncated)
        m_isConverterDirty = true;
    out_isTruncated = truncated;
    return in_isLengthInBytes ? written : written / m_codeUnitSize;
}

}  // namespace Support
}  // namespace Talvik
