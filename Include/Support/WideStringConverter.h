// The process's whole-string converter: copies UTF-16LE, uses the small
// converter where it has a routine, and pooled ICU converters otherwise.
#pragma once

#include <vector>

#include "CriticalSection.h"
#include "IWStringConverter.h"

struct UConverter;

namespace Talvik {
namespace Support {

class WideStringConverter : public IWStringConverter
{
public:
    struct ConverterPool
    {
        std::vector<UConverter*> m_converters;
        CriticalSection m_lock;
    };

    WideStringConverter();
    ~WideStringConverter() override;
    WideStringConverter(const WideStringConverter&) = delete;
    WideStringConverter& operator=(const WideStringConverter&) = delete;

    void ConvertToWString(const unsigned char* in_buffer, int in_length, EncodingType in_encoding,
                          talvik_wstring& io_string) override;
    int GetUpperBoundLengthAsEncoding(const talvik_wstring& in_string,
                                      EncodingType in_encoding) override;
    int GetUpperBoundLengthAsEncoding(const char16_t* in_source, unsigned int in_length,
                                      EncodingType in_encoding) override;
    int GetLengthAsEncoding(const talvik_wstring& in_string, EncodingType in_encoding) override;
    int GetLengthAsEncoding(const char16_t* in_source, unsigned int in_length,
                            EncodingType in_encoding) override;
    int ConvertFromWString(const talvik_wstring& in_string, unsigned char* in_buffer,
                           int in_bufferLength, EncodingType in_encoding,
                           bool& out_isTruncated) override;
    int ConvertFromWString(const char16_t* in_source, unsigned int in_length,
                           unsigned char* in_buffer, int in_bufferLength,
                           EncodingType in_encoding, bool& out_isTruncated) override;
    int GetNulTerminatedStringLength(const unsigned char* in_buffer,
                                     EncodingType in_encoding) override;
    bool ConvertFromASCIIString(const char* in_source, int in_sourceLength, void* out_buffer,
                                int in_bufferLength, EncodingType in_encoding,
                                bool in_addNulTerminator) override;
    bool ConvertToASCIIString(const unsigned char* in_source, int in_sourceLength,
                              EncodingType in_encoding, char* out_buffer,
                              int in_bufferLength) override;

    // Small-converter type of an encoding: 0 to 6 for the encodings the small
    // converter knows (96 "ibm-5348" counts as 6 "cp1252"), else 7.
    static int GetSiconvType(EncodingType in_encoding);

    // Number of idle converters in an encoding's pool.
    size_t GetPoolSize(EncodingType in_encoding);

private:
    ConverterPool m_converterPools[ENC_MAX + 1];
};

// Opens an ICU converter for an encoding, raising "ICUCreateUConverterErr".
UConverter* OpenICUConverter(EncodingType in_encoding);

// Raises "ICUConvError" with the ICU code and its name.
[[noreturn]] void ThrowICUConvError(int in_errorCode);

// The byte offset of the first sequence of in_length bytes that is not text
// in the encoding (a stray or cut multi-byte sequence, an unmapped byte), or
// -1 when all of it is. The conversions substitute such bytes; callers that
// must not change a value check first.
int FindInvalidText(const unsigned char* in_buffer, int in_length, EncodingType in_encoding);

}  // namespace Support
}  // namespace Talvik
