// talvik_wstring as data: storage, construction, conversion in and out,
// lengths, the writable buffer and the process-wide encodings.
#include "talvik_wstring.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "EncodingInfo.h"
#include "ErrorException.h"
#include "ICUUtils.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "TalvikSettingReader.h"
#include "PlatformAbstraction/WStringInternal.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"
#include "trace.h"

namespace Talvik {
namespace Support {

EncodingType talvik_wstring::s_appCharEncoding = ENC_UTF_8;
EncodingType talvik_wstring::s_driverManagerEncoding = ENC_UTF_8;
EncodingType talvik_wstring::s_databaseCharEncoding = ENC_UTF_8;
EncodingType talvik_wstring::s_databaseWCharEncoding = ENC_UTF_8;

namespace WStringInternal {

namespace {
void TraceThrow(const char* in_function, const char* in_file, int in_line, const char* in_what)
{
    if (talvik_trace_enabled(1)) {
        talvik_trace(1, in_function, in_file, in_line, "Throwing: %s", in_what);
        talvik_tstack(1, in_function, in_file, in_line);
    }
}
} // namespace

void ThrowBadAlloc(const char* in_function, const char* in_file, int in_line)
{
    TraceThrow(in_function, in_file, in_line, "std::bad_alloc()");
    // Untraced: traced just above, under the caller's place.
    throw std::bad_alloc();
}

void ThrowLogicError(const char* in_function, const char* in_file, int in_line,
                     const char* in_what)
{
    std::string text = std::string("std::logic_error(\"") + in_what + "\")";
    TraceThrow(in_function, in_file, in_line, text.c_str());
    // Untraced: traced just above, under the caller's place.
    throw std::logic_error(in_what);
}

} // namespace WStringInternal

namespace {

const char16_t kReplacement = 0xFFFD;

// Little-endian 32-bit read of possibly unaligned bytes.
uint32_t ReadUInt32LE(const unsigned char* in_bytes)
{
    return static_cast<uint32_t>(in_bytes[0]) | (static_cast<uint32_t>(in_bytes[1]) << 8) |
           (static_cast<uint32_t>(in_bytes[2]) << 16) | (static_cast<uint32_t>(in_bytes[3]) << 24);
}

// UTF-32LE into UTF-16; code points that are no characters and an incomplete
// last unit become U+FFFD.
void DecodeUTF32LE(const unsigned char* in_bytes, int32_t in_length, icu::UnicodeString& out_text)
{
    const int32_t units = in_length / 4;
    const int32_t rest = in_length % 4;
    char16_t* buffer = out_text.getBuffer(units * 2 + 1);
    if (!buffer)
        WSTRING_THROW_BAD_ALLOC();
    int32_t written = 0;
    for (int32_t i = 0; i < units; ++i) {
        const uint32_t c = ReadUInt32LE(in_bytes + static_cast<size_t>(i) * 4);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            buffer[written++] = kReplacement;
        } else if (c >= 0x10000) {
            buffer[written++] = U16_LEAD(c);
            buffer[written++] = U16_TRAIL(c);
        } else {
            buffer[written++] = static_cast<char16_t>(c);
        }
    }
    if (rest)
        buffer[written++] = kReplacement;
    out_text.releaseBuffer(written);
}

[[noreturn]] void ConverterUnavailable(const char* in_name)
{
    // For example the "td_" names, which ICU's data does not hold. Raised, as
    // the platform's converter raises it for the same encoding: decoding
    // through ICU's codepage constructor instead would leave an empty value in
    // place of the text without a word.
    TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, L"ICUCreateUConverterErr",
                                std::vector<talvik_wstring>{talvik_wstring(in_name)}));
}

// Bytes in any encoding into a new heap string, directly through ICU. The
// string's own forms (UTF-16LE, UTF-32LE) and UTF-8 are decoded here rather
// than through a codepage converter: the same code units, with U+FFFD for
// invalid input, at no converter opened per string during start-up.
icu::UnicodeString* DecodeDirect(const unsigned char* in_bytes, int32_t in_length,
                                 EncodingType in_encoding)
{
    const char* name = ICUUtils::GetEncoding(in_encoding);
    icu::UnicodeString* result = WSTRING_NEW_EMPTY();
    if (in_length == 0)
        return result;
    try {
        switch (in_encoding) {
        case ENC_UTF_16LE: {
            // The string's own form: copied unit by unit, not validated; an odd
            // last byte is not part of the text.
            const int32_t units = in_length / 2;
            char16_t* buffer = result->getBuffer(units);
            if (!buffer)
                WSTRING_THROW_BAD_ALLOC();
            for (int32_t i = 0; i < units; ++i)
                buffer[i] = static_cast<char16_t>(in_bytes[2 * i] | (in_bytes[2 * i + 1] << 8));
            result->releaseBuffer(units);
            break;
        }
        case ENC_UTF_32LE:
            DecodeUTF32LE(in_bytes, in_length, *result);
            break;
        case ENC_UTF_8: {
            UErrorCode status = U_ZERO_ERROR;
            int32_t units = 0;
            u_strFromUTF8WithSub(nullptr, 0, &units, reinterpret_cast<const char*>(in_bytes),
                                 in_length, kReplacement, nullptr, &status);
            status = U_ZERO_ERROR;
            char16_t* buffer = result->getBuffer(units);
            if (!buffer)
                WSTRING_THROW_BAD_ALLOC();
            u_strFromUTF8WithSub(buffer, units, &units, reinterpret_cast<const char*>(in_bytes),
                                 in_length, kReplacement, nullptr, &status);
            result->releaseBuffer(U_FAILURE(status) ? 0 : units);
            break;
        }
        default: {
            UErrorCode status = U_ZERO_ERROR;
            UConverter* converter = ucnv_open(name, &status);
            if (!converter || U_FAILURE(status)) {
                if (converter)
                    ucnv_close(converter);
                ConverterUnavailable(name);
            }
            icu::UnicodeString decoded(reinterpret_cast<const char*>(in_bytes), in_length,
                                       converter, status);
            ucnv_close(converter);
            WSTRING_CHECK(decoded);
            *result = decoded;
            WSTRING_CHECK(*result);
            break;
        }
        }
    } catch (...) {
        delete result;
        throw;
    }
    return result;
}

// Text of a string in any encoding, directly through ICU.
std::string EncodeDirect(const icu::UnicodeString& in_text, EncodingType in_encoding)
{
    const char* name = ICUUtils::GetEncoding(in_encoding);
    if (in_text.isEmpty())
        return std::string();
    UErrorCode status = U_ZERO_ERROR;
    if (in_encoding == ENC_UTF_8) {
        int32_t size = 0;
        u_strToUTF8WithSub(nullptr, 0, &size, in_text.getBuffer(), in_text.length(),
                           kReplacement, nullptr, &status);
        std::string out(static_cast<size_t>(size), '\0');
        status = U_ZERO_ERROR;
        u_strToUTF8WithSub(&out[0], size, &size, in_text.getBuffer(), in_text.length(),
                           kReplacement, nullptr, &status);
        out.resize(U_FAILURE(status) ? 0 : static_cast<size_t>(size));
        return out;
    }
    UConverter* converter = ucnv_open(name, &status);
    if (!converter || U_FAILURE(status)) {
        if (converter)
            ucnv_close(converter);
        ConverterUnavailable(name);
    }
    const int32_t size = ucnv_fromUChars(converter, nullptr, 0, in_text.getBuffer(),
                                         in_text.length(), &status);
    std::string out;
    try {
        out.resize(static_cast<size_t>(size));
    } catch (...) {
        ucnv_close(converter);
        throw;
    }
    status = U_ZERO_ERROR;
    ucnv_reset(converter);
    const int32_t written = ucnv_fromUChars(converter, size ? &out[0] : nullptr, size,
                                            in_text.getBuffer(), in_text.length(), &status);
    ucnv_close(converter);
    TALVIK_ASSERT(written == size);
    return out;
}

// Byte count of text handed over as a standard string or a wide count: the
// string holds at most 2147483647 bytes, so anything larger cannot be stored.
int ByteCount(size_t in_units, size_t in_unitSize)
{
    if (in_units > static_cast<size_t>(INT32_MAX) / in_unitSize)
        WSTRING_THROW_BAD_ALLOC();
    return static_cast<int>(in_units * in_unitSize);
}

// The platform's whole-string converter, or null while no platform exists.
IWStringConverter* PlatformConverter()
{
    Platform* platform = Platform::s_platform;
    return platform ? platform->GetWStringConverter() : nullptr;
}

// Seven-bit text narrowed directly into an ASCII-based encoding, which
// writes every such unit as its own byte; false for any other unit. A road in
// front of the converter for the common case: its bytes are the ones the
// converter writes, without a pooled converter taken and given back.
bool NarrowAscii(const icu::UnicodeString& in_text, EncodingType in_encoding, std::string& out_bytes)
{
    if (!EncodingInfo::WritesSevenBitUnitsAsBytes(in_encoding))
        return false;
    const char16_t* units = in_text.getBuffer();
    const int32_t length = in_text.length();
    if (!units)
        return false;
    char16_t any = 0;
    for (int32_t i = 0; i < length; ++i)
        any |= units[i];
    if (any >= 0x80)
        return false;
    out_bytes.resize(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i)
        out_bytes[static_cast<size_t>(i)] = static_cast<char>(units[i]);
    return true;
}

// Text of this string in an encoding through the platform's converter.
std::string EncodeWithConverter(IWStringConverter& io_converter, const talvik_wstring& in_text,
                                EncodingType in_encoding)
{
    const int bound = io_converter.GetUpperBoundLengthAsEncoding(in_text, in_encoding);
    TALVIK_ASSERT(0 != bound);
    std::string out(static_cast<size_t>(bound), '\0');
    bool truncated = false;
    const int written = io_converter.ConvertFromWString(
        in_text, reinterpret_cast<unsigned char*>(&out[0]), bound, in_encoding, truncated);
    TALVIK_ASSERT(!truncated);
    out.resize(static_cast<size_t>(written < bound ? written : bound));
    return out;
}

} // namespace

// Construction ---------------------------------------------------------------

talvik_wstring::talvik_wstring() : m_string(nullptr) {}

talvik_wstring::talvik_wstring(const talvik_wstring& in_other) : m_string(nullptr)
{
    if (in_other.m_string)
        m_string = WSTRING_NEW(*in_other.m_string);
}

talvik_wstring::talvik_wstring(talvik_wstring&& io_other) noexcept : m_string(io_other.m_string)
{
    io_other.m_string = nullptr;
}

talvik_wstring::talvik_wstring(const std::string& in_string) : m_string(nullptr)
{
    ConvertIn(reinterpret_cast<const unsigned char*>(in_string.data()),
              ByteCount(in_string.size(), 1), s_appCharEncoding);
}

talvik_wstring::talvik_wstring(const std::wstring& in_string) : m_string(nullptr)
{
    ConvertIn(reinterpret_cast<const unsigned char*>(in_string.data()),
              ByteCount(in_string.size(), 4), ENC_UTF_32LE);
}

talvik_wstring::talvik_wstring(char in_char, int in_count) : m_string(nullptr)
{
    // The byte with sign extension: 0x80 to 0xFF give 0xFF80 to 0xFFFF.
    const char16_t unit =
        static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(in_char)));
    if (in_count <= 0) {
        m_string = WSTRING_NEW_EMPTY();
        return;
    }
    m_string = WSTRING_NEW(in_count, static_cast<UChar32>(unit), in_count);
}

talvik_wstring::talvik_wstring(const char* in_string) : m_string(nullptr)
{
    if (in_string)
        ConvertIn(reinterpret_cast<const unsigned char*>(in_string),
                  ByteCount(strlen(in_string), 1), s_appCharEncoding);
}

talvik_wstring::talvik_wstring(const char* in_string, int in_length) : m_string(nullptr)
{
    ConvertIn(reinterpret_cast<const unsigned char*>(in_string), in_length, s_appCharEncoding);
}

talvik_wstring::talvik_wstring(const unsigned char* in_bytes, int in_length) : m_string(nullptr)
{
    ConvertIn(in_bytes, in_length, Platform::s_platform ? s_databaseWCharEncoding : s_appCharEncoding);
}

talvik_wstring::talvik_wstring(const unsigned char* in_bytes, int in_length,
                               EncodingType in_encoding)
    : m_string(nullptr)
{
    ConvertIn(in_bytes, in_length, in_encoding);
}

talvik_wstring::talvik_wstring(const wchar_t* in_string) : m_string(nullptr)
{
    if (in_string)
        ConvertIn(reinterpret_cast<const unsigned char*>(in_string),
                  ByteCount(WideCharStringLength(in_string), 4), ENC_UTF_32LE);
}

talvik_wstring::talvik_wstring(const wchar_t* in_string, int in_count) : m_string(nullptr)
{
    TALVIK_ASSERT(in_count >= 0);
    ConvertIn(reinterpret_cast<const unsigned char*>(in_string),
              ByteCount(static_cast<size_t>(in_count), 4), ENC_UTF_32LE);
}

talvik_wstring::~talvik_wstring()
{
    delete m_string;
}

// Conversion in: a null pointer gives NULL, -3 means NUL-terminated in the
// given encoding, 0 gives the empty value. Invalid input is replaced.
void talvik_wstring::ConvertIn(const unsigned char* in_bytes, int in_length,
                               EncodingType in_encoding)
{
    if (!in_bytes) {
        SetImpl(nullptr);
        return;
    }
    if (in_length == 0) {
        SetImpl(WSTRING_NEW_EMPTY());
        return;
    }
    if (IWStringConverter* converter = PlatformConverter()) {
        converter->ConvertToWString(in_bytes, in_length, in_encoding, *this);
        return;
    }
    // -3 means NUL-terminated here too: handed to ICU as a length it would give
    // the empty value, and text converted before the platform exists would be
    // lost.
    if (in_length == -3)
        in_length = ByteCount(EncodingInfo::GetNullTerminatedStringLength(in_bytes, in_encoding), 1);
    TALVIK_ASSERT(in_length >= 0);
    SetImpl(DecodeDirect(in_bytes, in_length, in_encoding));
}


// Assignment -----------------------------------------------------------------

talvik_wstring& talvik_wstring::operator=(const talvik_wstring& in_other)
{
    if (this == &in_other)
        return *this;
    if (!in_other.m_string) {
        SetImpl(nullptr);
    } else if (m_string) {
        *m_string = *in_other.m_string;
        WSTRING_CHECK(*m_string);
    } else {
        m_string = WSTRING_NEW(*in_other.m_string);
    }
    return *this;
}

talvik_wstring& talvik_wstring::operator=(talvik_wstring&& io_other) noexcept
{
    if (this != &io_other) {
        delete m_string;
        m_string = io_other.m_string;
        io_other.m_string = nullptr;
    }
    return *this;
}

talvik_wstring& talvik_wstring::operator=(const char* in_string)
{
    // A null pointer reaches ConvertIn, which makes the string NULL.
    ConvertIn(reinterpret_cast<const unsigned char*>(in_string),
              in_string ? ByteCount(strlen(in_string), 1) : 0, s_appCharEncoding);
    return *this;
}

talvik_wstring& talvik_wstring::operator=(const wchar_t* in_string)
{
    ConvertIn(reinterpret_cast<const unsigned char*>(in_string),
              in_string ? ByteCount(WideCharStringLength(in_string), 4) : 0, ENC_UTF_32LE);
    return *this;
}

talvik_wstring& talvik_wstring::operator=(const std::string& in_string)
{
    ConvertIn(reinterpret_cast<const unsigned char*>(in_string.data()),
              ByteCount(in_string.size(), 1), s_appCharEncoding);
    return *this;
}

talvik_wstring& talvik_wstring::operator=(const std::wstring& in_string)
{
    ConvertIn(reinterpret_cast<const unsigned char*>(in_string.data()),
              ByteCount(in_string.size(), 4), ENC_UTF_32LE);
    return *this;
}

void talvik_wstring::SetFromUTF8(const std::string& in_string)
{
    SetFromUTF8(reinterpret_cast<const unsigned char*>(in_string.data()),
                ByteCount(in_string.size(), 1));
}

void talvik_wstring::SetFromUTF8(const char* in_bytes, int in_length)
{
    SetFromUTF8(reinterpret_cast<const unsigned char*>(in_bytes), in_length);
}

// Seven-bit bytes widened unit by unit: exactly what ICU's "UTF-8" codepage
// conversion makes of them, without opening a converter for each string.
// False, with the string untouched, when any byte is not seven-bit.
bool talvik_wstring::SetFromAscii(const unsigned char* in_bytes, int in_length)
{
    TALVIK_ASSERT(in_length >= 0);
    unsigned char any = 0;
    for (int i = 0; i < in_length; ++i)
        any |= in_bytes[i];
    if (any & 0x80)
        return false;
    icu::UnicodeString* widened = WSTRING_NEW(static_cast<int32_t>(in_length), static_cast<UChar32>(0), 0);
    std::unique_ptr<icu::UnicodeString> owner(widened);
    char16_t* units = widened->getBuffer(in_length);
    if (!units)
        WSTRING_THROW_BAD_ALLOC();
    for (int i = 0; i < in_length; ++i)
        units[i] = static_cast<char16_t>(in_bytes[i]);
    widened->releaseBuffer(in_length);
    SetImpl(owner.release());
    return true;
}

void talvik_wstring::SetFromUTF8(const unsigned char* in_bytes, int in_length)
{
    if (in_length == -3)
        in_length = in_bytes ? ByteCount(strlen(reinterpret_cast<const char*>(in_bytes)), 1) : 0;
    TALVIK_ASSERT(in_length >= 0);
    if (!in_bytes)
        in_length = 0;
    if (in_length > 0 && SetFromAscii(in_bytes, in_length))
        return;
    // ICU's codepage conversion under the converter name "UTF-8".
    icu::UnicodeString* decoded =
        WSTRING_NEW(reinterpret_cast<const char*>(in_bytes), in_length, "UTF-8");
    SetImpl(decoded);
}

void talvik_wstring::SetImpl(icu::UnicodeString* in_impl)
{
    if (in_impl == m_string)
        return;
    delete m_string;
    m_string = in_impl;
}

void talvik_wstring::Clear()
{
    SetImpl(nullptr);
}

void talvik_wstring::Swap(talvik_wstring& io_other) noexcept
{
    icu::UnicodeString* mine = m_string;
    m_string = io_other.m_string;
    io_other.m_string = mine;
}

// Conversion out ---------------------------------------------------------------

std::string talvik_wstring::GetAsAnsiString(EncodingType in_encoding) const
{
    TALVIK_ASSERT(1 == EncodingInfo::GetNumBytesInCodeUnit(in_encoding));
    if (!m_string || m_string->isEmpty())
        return std::string();
    std::string narrowed;
    if (NarrowAscii(*m_string, in_encoding, narrowed))
        return narrowed;
    if (IWStringConverter* converter = PlatformConverter())
        return EncodeWithConverter(*converter, *this, in_encoding);
    return EncodeDirect(*m_string, in_encoding);
}

std::wstring talvik_wstring::GetAsPlatformWString() const
{
    std::wstring out;
    if (!m_string || m_string->isEmpty())
        return out;
    if (IWStringConverter* converter = PlatformConverter()) {
        // The written bytes count, not the bound: a surrogate pair gives one
        // character.
        const std::string bytes = EncodeWithConverter(*converter, *this, ENC_UTF_32LE);
        TALVIK_ASSERT(0 == bytes.size() % 4);
        out.resize(bytes.size() / 4);
        memcpy(&out[0], bytes.data(), bytes.size());
        return out;
    }
    // Without the platform the units are widened here rather than through
    // ICU's "UTF-32LE" converter: the same characters, U+FFFD (that
    // converter's substitute) for an unpaired surrogate, no converter opened.
    const char16_t* units = m_string->getBuffer();
    const int32_t length = m_string->length();
    out.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(units, i, length, c);
        // An unpaired surrogate is no character of UTF-32.
        if (U_IS_SURROGATE(c))
            c = kReplacement;
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

// Lengths --------------------------------------------------------------------

int32_t talvik_wstring::GetLength() const
{
    return m_string ? m_string->length() : 0;
}

int32_t talvik_wstring::GetLengthInCodePoints() const
{
    return m_string ? m_string->countChar32() : 0;
}

int32_t talvik_wstring::GetLengthInBytes() const
{
    return m_string ? m_string->length() * 2 : 0;
}

// Buffer access --------------------------------------------------------------

const char16_t* talvik_wstring::GetConstBuffer() const
{
    return m_string ? m_string->getBuffer() : nullptr;
}

char16_t* talvik_wstring::GetWritableBuffer(int in_capacityInBytes)
{
    const unsigned int bytes = static_cast<unsigned int>(in_capacityInBytes);
    if (!m_string) {
        const unsigned int units = (bytes + 1u) / 2u;
        if (units > 0x7FFFFFFFu)
            WSTRING_THROW_BAD_ALLOC();
        m_string = WSTRING_NEW(static_cast<int32_t>(units), static_cast<UChar32>(0), 0);
    } else if (!m_string->isBogus() && !m_string->getBuffer()) {
        WStringInternal::ThrowLogicError(__func__, __FILE__, __LINE__,
                                         "talvik_wstring already open for writing.");
    }
    const unsigned int units = bytes / 2u;
    if (units > 0x7FFFFFFFu)
        WSTRING_THROW_BAD_ALLOC();
    char16_t* buffer = m_string->getBuffer(static_cast<int32_t>(units));
    if (!buffer)
        WSTRING_THROW_BAD_ALLOC();
    return buffer;
}

char16_t* talvik_wstring::GetWritableBuffer()
{
    if (!m_string)
        return nullptr;
    if (!m_string->isBogus() && !m_string->getBuffer())
        WStringInternal::ThrowLogicError(__func__, __FILE__, __LINE__,
                                         "talvik_wstring already open for writing.");
    char16_t* buffer = m_string->getBuffer(-1);
    if (!buffer)
        WSTRING_THROW_BAD_ALLOC();
    return buffer;
}

void talvik_wstring::ReleaseWritableBuffer(int in_lengthInBytes)
{
    if (!m_string)
        return;
    const int32_t capacity = m_string->getCapacity();
    if (in_lengthInBytes == -3) {
        m_string->releaseBuffer(-1);
        return;
    }
    const unsigned int units = static_cast<unsigned int>(in_lengthInBytes) / 2u;
    m_string->releaseBuffer(units > static_cast<unsigned int>(capacity)
                                ? capacity
                                : static_cast<int32_t>(units));
}

int32_t talvik_wstring::GetBufferLength() const
{
    return m_string ? m_string->getCapacity() * 2 : 0;
}

// Process-wide encodings -----------------------------------------------------

void talvik_wstring::InitializeAppCharEncoding()
{
    Platform::LogToStdErr("talvik_wstring::InitializeAnsiEncoding()");
    EncodingType encoding = TalvikSettingReader::GetAppCharEncoding();
    if (encoding == ENC_INVALID)
        encoding = ICUUtils::GetDefaultAnsiEncoding();
    s_appCharEncoding = encoding;
}

void talvik_wstring::SetDriverManagerEncoding(EncodingType in_encoding)
{
    Platform::LogToStdErr("talvik_wstring::SetDriverManagerEncoding()");
    s_driverManagerEncoding = in_encoding;
}

void talvik_wstring::SetDatabaseCharEncoding(EncodingType in_encoding)
{
    s_databaseCharEncoding = in_encoding;
}

void talvik_wstring::SetDatabaseWCharEncoding(EncodingType in_encoding)
{
    s_databaseWCharEncoding = in_encoding;
}

const char* talvik_wstring::GetEncodingName(EncodingType in_encoding)
{
    return ICUUtils::GetEncoding(in_encoding);
}

unsigned int talvik_wstring::WideCharStringLength(const wchar_t* in_string)
{
    return static_cast<unsigned int>(wcslen(in_string));
}

unsigned int talvik_wstring::WideCharStringLength(const wchar_t* in_string, unsigned int in_max)
{
    unsigned int n = 0;
    while (n < in_max && in_string[n] != L'\0')
        ++n;
    return n;
}

} // namespace Support
} // namespace Talvik
