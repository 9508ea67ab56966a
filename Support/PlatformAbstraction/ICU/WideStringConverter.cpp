/*
 * Converts text between UTF-16 strings and byte encodings. Each conversion tries the cheapest road
 * first: a plain copy for UTF-16LE, then a small siconv routine if one exists for the pair, then
 * an ICU converter. ICU converters are borrowed from one pool per encoding, shared by all calls on
 * the object; the pool's lock is held only while a converter is taken or put back, so conversions
 * run in parallel. Because a converter returns to its pool on scope exit, a failed call has to
 * reset it first. The length methods follow the same roads, so a caller can size a buffer before
 * converting into it.
 */
#include "WideStringConverter.h"

#include <cstring>
#include <string>
#include <vector>

#include <unicode/errorcode.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "EncodingInfo.h"
#include "ErrorException.h"
#include "ICUUtils.h"
#include "NumberConverter.h"
#include "TalvikAssert.h"
#include "TalvikNumberCast.h"
#include "TalvikThrow.h"
#include "buf.h"
#include "siconv.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

namespace {

// Borrows one converter of an encoding's pool for a scope.
class AutoPoolConverter
{
public:
    // Takes the converter last put back, or opens a new one if the pool is empty, so a pool grows
    // to the largest number of converters in use at once. The open comes after the lock is
    // released and does not hold up other threads.
    AutoPoolConverter(EncodingType in_encoding, WideStringConverter::ConverterPool* in_pools)
        : m_pool(nullptr), m_converter(nullptr)
    {
        // The encoding is used as an index into the pool array, in which ENC_MAX itself is a valid
        // slot.
        TALVIK_ASSERT(ENC_MAX >= in_encoding);
        TALVIK_ASSERT(0 <= static_cast<int32_t>(in_encoding));
        m_pool = &in_pools[in_encoding];
        {
            CriticalSectionLock lock(m_pool->m_lock);
            if (!m_pool->m_converters.empty()) {
                m_converter = m_pool->m_converters.back();
                m_pool->m_converters.pop_back();
            }
        }
        if (!m_converter)
            m_converter = OpenICUConverter(in_encoding);
    }

    ~AutoPoolConverter()
    {
        if (!m_converter)
            return;
        CriticalSectionLock lock(m_pool->m_lock);
        // push_back may fail to allocate, and this destructor also runs while a conversion error
        // unwinds the stack. The exception must not get out, so the converter is closed instead of
        // kept.
        try {
            m_pool->m_converters.push_back(m_converter);
        } catch (...) {
            ucnv_close(m_converter);
        }
    }

    // A copy would put the same converter back twice, and two later borrowers would then share its
    // state.
    AutoPoolConverter(const AutoPoolConverter&) = delete;
    AutoPoolConverter& operator=(const AutoPoolConverter&) = delete;

    UConverter* Get() const { return m_converter; }

private:
    // Points into the owner's array, so the WideStringConverter must outlive each borrowed
    // converter.
    WideStringConverter::ConverterPool* m_pool;
    UConverter* m_converter;
};

// Describes the caller's memory as a BUF without copying it. in_put is the count of bytes already
// filled: the full size for a source, 0 for a target. The const is cast away because BUF has one
// data pointer for both uses.
BUF MappedBuf(const void* in_data, uint32_t in_size, uint32_t in_put)
{
    BUF b = BUF_INIT;
    b.data = static_cast<unsigned char*>(const_cast<void*>(in_data));
    b.size = in_size;
    b.flags = BUF_MAPPED;
    b.get = 0;
    b.put = in_put;
    return b;
}

}  // namespace

namespace {

// Well-formed UTF-8: no stray continuation byte, overlong form, surrogate,
// code point above U+10FFFF or sequence cut by the end.
int FindInvalidUtf8(const unsigned char* in_text, int in_length)
{
    // The result is the index of the lead byte of the first bad sequence, not of the byte inside
    // it that broke the rule, or -1 when the whole text passes.
    int i = 0;
    while (i < in_length) {
        const unsigned char c = in_text[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // low and high bound the second byte only. Narrowing them for a few lead bytes is enough
        // to refuse overlong forms, surrogates and values that are too large, without decoding the
        // code point.
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 could only start overlong forms, so they fall to the last branch together with
        // stray bytes 80 to BF and leads from F5 up.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // E0 80 80 would be an overlong form, hence A0 as the lowest second byte. ED A0 80
            // would be U+D800, the first surrogate, hence 9F as the highest after ED.
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            // F0 90 80 80 is U+10000, the first code point that needs four bytes, and F4 8F BF BF
            // is U+10FFFF, the last one there is.
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        // The length test must stay first, since it keeps the second byte from being read past the
        // end. A lone E2 as the last byte gives 3 > 1 and returns before in_text[i + 1] is
        // touched.
        if (length > in_length - i || in_text[i + 1] < low || in_text[i + 1] > high)
            return i;
        for (int k = 2; k < length; ++k)
            if (in_text[i + k] < 0x80 || in_text[i + k] > 0xBF)
                return i;
        i += length;
    }
    return -1;
}

}  // namespace

// Returns the byte offset of the first invalid sequence, or -1 if there is none; null or empty
// input counts as valid. Encodings other than UTF-8 are run through ICU and the output is thrown
// away. The converter is opened for this call alone, so its changed callback never reaches a pool.
int FindInvalidText(const unsigned char* in_buffer, int in_length, EncodingType in_encoding)
{
    if (!in_buffer || in_length <= 0)
        return -1;
    if (in_encoding == ENC_UTF_8)
        return FindInvalidUtf8(in_buffer, in_length);
    UConverter* conv = OpenICUConverter(in_encoding);
    UErrorCode status = U_ZERO_ERROR;
    UConverterToUCallback oldAction = nullptr;
    const void* oldContext = nullptr;
    // By default ICU replaces bad bytes and goes on without an error. The stop callback makes it
    // report them, which the search depends on.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, &oldAction, &oldContext, &status);
    const char* const start = reinterpret_cast<const char*>(in_buffer);
    const char* source = start;
    UChar scratch[256];
    int offset = -1;
    for (;;) {
        UChar* target = scratch;
        status = U_ZERO_ERROR;
        ucnv_toUnicode(conv, &target, scratch + 256, &source, start + in_length, nullptr, true, &status);
        // A full scratch buffer is no error. ICU has moved source forward, so the next round
        // rewinds only the target and clears the status, which ICU would otherwise take as a
        // reason to do nothing.
        if (status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(status)) {
            char invalid[32];
            // Capacity on the way in, number of offending bytes on the way out.
            int8_t invalidLength = static_cast<int8_t>(sizeof(invalid));
            UErrorCode ignored = U_ZERO_ERROR;
            ucnv_getInvalidChars(conv, invalid, &invalidLength, &ignored);
            // ICU stops with source behind the offending bytes, so their count is taken off:
            // source at 12 with 2 invalid bytes reports offset 10.
            offset = static_cast<int>(source - start) - (U_SUCCESS(ignored) ? invalidLength : 0);
            if (offset < 0)
                offset = 0;
        }
        break;
    }
    ucnv_close(conv);
    return offset;
}

// The caller owns the result and must pass it to ucnv_close or hand it to a pool. This either
// returns a usable converter or throws, so callers need no null test.
UConverter* OpenICUConverter(EncodingType in_encoding)
{
    const char* name = ICUUtils::GetEncoding(in_encoding);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(name, &status);
    // An ambiguous alias still yields a working converter and is accepted. Any other warning is
    // refused like an error, and a converter that was opened all the same is closed before the
    // throw.
    if (!conv || (status != U_ZERO_ERROR && status != U_AMBIGUOUS_ALIAS_WARNING)) {
        if (conv)
            ucnv_close(conv);
        std::vector<talvik_wstring> params;
        params.push_back(talvik_wstring(std::string(name)));
        TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                                    talvik_wstring(L"ICUCreateUConverterErr"), params));
    }
    return conv;
}

// Does not return. The exception carries both the numeric ICU code and its symbolic name.
void ThrowICUConvError(int in_errorCode)
{
    std::vector<talvik_wstring> params;
    params.push_back(NumberConverter::ConvertInt64ToWString(in_errorCode));
    params.push_back(talvik_wstring(std::string(u_errorName(static_cast<UErrorCode>(in_errorCode)))));
    TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, talvik_wstring(L"ICUConvError"),
                                params));
}

WideStringConverter::WideStringConverter() {}

WideStringConverter::~WideStringConverter()
{
    // No lock is taken, so no other thread may still be converting. Only converters lying in the
    // pools are closed; one still borrowed would go back to a destroyed pool.
    for (int enc = ENC_MAX; enc >= 0; --enc) {
        for (UConverter* c : m_converterPools[enc].m_converters)
            ucnv_close(c);
        m_converterPools[enc].m_converters.clear();
    }
}

// Gives the number by which the siconv functions know an encoding; callers here pass 1 for the
// UTF-16 side. The range test relies on the order of the enumerators from ENC_UTF_8 to ENC_CP1252,
// so reordering them changes which routine is chosen.
int WideStringConverter::GetSiconvType(EncodingType in_encoding)
{
    if (in_encoding >= ENC_UTF_8 && in_encoding <= ENC_CP1252)
        return static_cast<int>(in_encoding);
    if (in_encoding == static_cast<EncodingType>(96))
        return 6;
    // All remaining encodings share this number. Callers still have to ask siconv_proc or
    // siconv_size whether the pair is supported and go to ICU if it is not.
    return 7;
}

// Counts idle converters only; those borrowed at the moment are not in the list.
size_t WideStringConverter::GetPoolSize(EncodingType in_encoding)
{
    TALVIK_ASSERT(ENC_MAX >= in_encoding);
    TALVIK_ASSERT(0 <= static_cast<int32_t>(in_encoding));
    CriticalSectionLock lock(m_converterPools[in_encoding].m_lock);
    return m_converterPools[in_encoding].m_converters.size();
}

// Replaces io_string with the decoded text. in_length is in bytes; -3 means the text is
// nul-terminated and its length is found first, and any other negative value trips the assertion.
// A null buffer clears the string.
void WideStringConverter::ConvertToWString(const unsigned char* in_buffer, int in_length,
                                           EncodingType in_encoding, talvik_wstring& io_string)
{
    if (!in_buffer) {
        io_string.Clear();
        return;
    }
    if (in_length == -3)
        in_length = GetNulTerminatedStringLength(in_buffer, in_encoding);
    TALVIK_ASSERT(in_length >= 0);
    if (in_length == 0) {
        // Zero bytes give an empty string, which is kept apart from the cleared one that a null
        // buffer gives.
        io_string.SetImpl(new icu::UnicodeString());
        return;
    }

    if (in_encoding == ENC_UTF_16LE) {
        char16_t* dst = io_string.GetWritableBuffer(in_length);
        // Buffer lengths are in bytes here, and an odd last byte is half a unit and is dropped: 5
        // bytes copy 4, giving two units.
        std::memcpy(dst, in_buffer, static_cast<size_t>(in_length) & ~static_cast<size_t>(1));
        io_string.ReleaseWritableBuffer(in_length & ~1);
        return;
    }

    // Seven-bit text in an ASCII-based encoding is widened unit by unit in
    // front of the small converter and ICU: the same code units either road
    // gives, without the routine's bound and buffer set-up per string.
    switch (in_encoding) {
    case ENC_UTF_8:
    case ENC_US_ASCII:
    case ENC_LATIN1:
    case ENC_CP1252:
        if (io_string.SetFromAscii(in_buffer, in_length))
            return;
        break;
    default:
        break;
    }

    const int type = GetSiconvType(in_encoding);
    if (siconv_fn routine = siconv_proc(type, 1)) {
        // A negative bound means that no output size is known for this pair, and the text goes to
        // ICU.
        const int bound = siconv_size(type, 1, in_length);
        if (bound >= 0) {
            char16_t* dst = io_string.GetWritableBuffer(bound);
            BUF src = MappedBuf(in_buffer, static_cast<uint32_t>(in_length),
                                static_cast<uint32_t>(in_length));
            BUF tgt = MappedBuf(dst, static_cast<uint32_t>(bound), 0);
            if (routine(&src, &tgt, 1) == 0) {
                io_string.ReleaseWritableBuffer(static_cast<int>(tgt.put));
                return;
            }
            // The routine refused the text, so its partial output is discarded. ICU starts again
            // from the first byte and decides whether this is an error.
            io_string.ReleaseWritableBuffer(0);
        }
    }

    AutoPoolConverter conv(in_encoding, m_converterPools);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString* text = new icu::UnicodeString(reinterpret_cast<const char*>(in_buffer),
                                                      in_length, conv.Get(), status);
    // Warnings count as failures too. The text is deleted and the converter reset before the
    // throw, because unwinding puts the converter back in its pool for the next caller.
    if (status != U_ZERO_ERROR) {
        delete text;
        ucnv_reset(conv.Get());
        ThrowICUConvError(status);
    }
    io_string.SetImpl(text);
}

int WideStringConverter::GetUpperBoundLengthAsEncoding(const talvik_wstring& in_string,
                                                       EncodingType in_encoding)
{
    return GetUpperBoundLengthAsEncoding(in_string.GetConstBuffer(),
                                         static_cast<unsigned int>(in_string.GetLength()),
                                         in_encoding);
}

// The result is in bytes and may exceed what the text needs. Only when siconv has no bound for the
// pair is the text measured exactly, which costs a full ICU pass.
int WideStringConverter::GetUpperBoundLengthAsEncoding(const char16_t* in_source,
                                                       unsigned int in_length,
                                                       EncodingType in_encoding)
{
    if (!in_source)
        return 0;
    if (in_encoding == ENC_UTF_16LE)
        return static_cast<int>(2 * in_length);
    const int bound = siconv_size(1, GetSiconvType(in_encoding), static_cast<int>(2 * in_length));
    if (bound == -1)
        return GetLengthAsEncoding(in_source, in_length, in_encoding);
    return bound;
}

int WideStringConverter::GetLengthAsEncoding(const talvik_wstring& in_string,
                                             EncodingType in_encoding)
{
    return GetLengthAsEncoding(in_string.GetConstBuffer(),
                               static_cast<unsigned int>(in_string.GetLength()), in_encoding);
}

// Gives the exact byte count without a terminator. UTF-16LE is plain arithmetic; the others are
// measured by ICU.
int WideStringConverter::GetLengthAsEncoding(const char16_t* in_source, unsigned int in_length,
                                             EncodingType in_encoding)
{
    if (!in_source)
        return 0;
    if (in_encoding == ENC_UTF_16LE) {
        // Twice the count is taken whole, not modulo 2^32, and a text too
        // long for a signed 32-bit byte count is refused with the throwing
        // cast, not the process-ending one: the text may be an application's
        // or a server's value, whose size must not end the process; the
        // caller's handle reports the refusal as a diagnostic.
        const uint64_t bytes = 2ull * in_length;
        return TALVIK_NUMBER_CAST(int, bytes);
    }
    AutoPoolConverter conv(in_encoding, m_converterPools);
    UErrorCode status = U_ZERO_ERROR;
    // With no buffer and capacity 0 ICU only counts. It then reports a buffer overflow for
    // non-empty text, which is the expected answer here and not a failure.
    const int32_t len = ucnv_fromUChars(conv.Get(), nullptr, 0,
                                        reinterpret_cast<const UChar*>(in_source),
                                        static_cast<int32_t>(in_length), &status);
    if (status != U_ZERO_ERROR)
        ucnv_reset(conv.Get());
    return len;
}

int WideStringConverter::ConvertFromWString(const talvik_wstring& in_string,
                                            unsigned char* in_buffer, int in_bufferLength,
                                            EncodingType in_encoding, bool& out_isTruncated)
{
    return ConvertFromWString(in_string.GetConstBuffer(),
                              static_cast<unsigned int>(in_string.GetLength()), in_buffer,
                              in_bufferLength, in_encoding, out_isTruncated);
}

// Writes at most in_bufferLength bytes. If the text is cut, the UTF-16LE road returns the bytes
// copied, while the ICU road returns the length the whole text would need, so check
// out_isTruncated before using the result as a count of bytes written.
int WideStringConverter::ConvertFromWString(const char16_t* in_source, unsigned int in_length,
                                            unsigned char* in_buffer, int in_bufferLength,
                                            EncodingType in_encoding, bool& out_isTruncated)
{
    TALVIK_ASSERT(in_bufferLength >= 0);
    TALVIK_ASSERT(in_buffer);
    if (!in_source) {
        out_isTruncated = false;
        return 0;
    }
    if (in_encoding == ENC_UTF_16LE) {
        const uint64_t want = 2ull * in_length;
        uint64_t n = want < static_cast<uint64_t>(in_bufferLength)
                         ? want
                         : static_cast<uint64_t>(in_bufferLength);
        // Rounds down so that no unit is split: 5 units into 7 bytes want 10, get 7, copy 6 and
        // report truncation.
        n &= ~static_cast<uint64_t>(1);
        std::memcpy(in_buffer, in_source, static_cast<size_t>(n));
        out_isTruncated = n < want;
        return static_cast<int>(n);
    }

    const int type = GetSiconvType(in_encoding);
    if (siconv_fn routine = siconv_proc(1, type)) {
        const int bound = siconv_size(1, type, static_cast<int>(2 * in_length));
        // The small routine is used only if the buffer holds the worst case, so it cannot run out
        // of room. Smaller buffers go to ICU, which can tell whether the text really fits.
        if (bound >= 0 && in_bufferLength >= bound) {
            BUF src = MappedBuf(in_source, 2u * in_length, 2u * in_length);
            BUF tgt = MappedBuf(in_buffer, static_cast<uint32_t>(in_bufferLength), 0);
            if (routine(&src, &tgt, 1) == 0) {
                out_isTruncated = false;
                return static_cast<int>(tgt.put);
            }
        }
    }

    AutoPoolConverter conv(in_encoding, m_converterPools);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = ucnv_fromUChars(conv.Get(), reinterpret_cast<char*>(in_buffer),
                                        in_bufferLength, reinterpret_cast<const UChar*>(in_source),
                                        static_cast<int32_t>(in_length), &status);
    if (status == U_ZERO_ERROR) {
        out_isTruncated = false;
    } else if (status == U_BUFFER_OVERFLOW_ERROR) {
        ucnv_reset(conv.Get());
        out_isTruncated = true;
    } else if (status == U_STRING_NOT_TERMINATED_WARNING) {
        ucnv_reset(conv.Get());
        out_isTruncated = false;
    } else {
        ucnv_reset(conv.Get());
        ThrowICUConvError(status);
    }
    return len;
}

int WideStringConverter::GetNulTerminatedStringLength(const unsigned char* in_buffer,
                                                      EncodingType in_encoding)
{
    return static_cast<int>(EncodingInfo::GetNullTerminatedStringLength(in_buffer, in_encoding));
}

bool WideStringConverter::ConvertFromASCIIString(const char* in_source, int in_sourceLength,
                                                 void* out_buffer, int in_bufferLength,
                                                 EncodingType in_encoding,
                                                 bool in_addNulTerminator)
{
    if (in_sourceLength < 0)
        return true;
    const unsigned int codeUnitSize = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    TALVIK_ASSERT(0 < codeUnitSize);
    // Computed in 64 bits so that the product cannot wrap. Three characters in a two-byte encoding
    // with a terminator need 2 * (3 + 1) = 8 bytes.
    const uint64_t needed =
        static_cast<uint64_t>(codeUnitSize) * (static_cast<uint64_t>(in_sourceLength) + (in_addNulTerminator ? 1 : 0));
    unsigned char* out = static_cast<unsigned char*>(out_buffer);
    if (in_bufferLength < 0 || static_cast<uint64_t>(in_bufferLength) < needed) {
        // A buffer that is too small is zeroed whole, so the caller finds no partial text in it.
        if (in_bufferLength > 0)
            std::memset(out, 0, static_cast<size_t>(in_bufferLength));
        return false;
    }
    // Zeroing supplies the upper bytes of each unit and the terminator, so the loop has to set
    // only one byte per character.
    std::memset(out, 0, static_cast<size_t>(needed));
    // The character goes in the last byte of a big-endian unit and the first of any other: 'A' is
    // 00 41 in UTF-16BE and 41 00 in UTF-16LE.
    const bool bigEndian = in_encoding == ENC_UTF_16BE || in_encoding == ENC_UTF_32BE;
    for (int i = 0; i < in_sourceLength; ++i)
        out[static_cast<size_t>(i) * codeUnitSize + (bigEndian ? codeUnitSize - 1 : 0)] =
            static_cast<unsigned char>(in_source[i]);
    return true;
}

bool WideStringConverter::ConvertToASCIIString(const unsigned char* in_source, int in_sourceLength,
                                               EncodingType in_encoding, char* out_buffer,
                                               int in_bufferLength)
{
    if (in_sourceLength < 0)
        return true;
    const unsigned int codeUnitSize = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    TALVIK_ASSERT(0 < codeUnitSize);
    const int n = in_sourceLength / static_cast<int>(codeUnitSize);
    // Equality is refused as well, because the nul needs a place: 3 units need a buffer of at
    // least 4.
    if (n >= in_bufferLength)
        return false;
    const bool bigEndian = in_encoding == ENC_UTF_16BE || in_encoding == ENC_UTF_32BE;
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        const unsigned char* unit = in_source + static_cast<size_t>(i) * codeUnitSize;
        const unsigned int keep = bigEndian ? codeUnitSize - 1 : 0;
        out_buffer[i] = static_cast<char>(unit[keep]);
        // A unit with any other byte set does not fit in one char. The loop still goes on, so the
        // output is complete and terminated even when the result is false.
        for (unsigned int b = 0; b < codeUnitSize; ++b)
            if (b != keep && unit[b] != 0)
                ok = false;
    }
    out_buffer[n] = '\0';
    return ok;
}

}  // namespace Support
}  // namespace Talvik
