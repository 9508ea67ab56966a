// Whole-text conversion between bytes in an EncodingType and talvik_wstring.
#pragma once

#include "EncodingType.h"

namespace Talvik {
namespace Support {

class talvik_wstring;

class IWStringConverter
{
public:
    virtual ~IWStringConverter() {}

    // Replaces io_string with the text of the bytes. A null pointer gives the
    // NULL string, -3 measures NUL-terminated text, 0 gives the empty string.
    virtual void ConvertToWString(const unsigned char* in_buffer, int in_length,
                                  EncodingType in_encoding, talvik_wstring& io_string) = 0;

    virtual int GetUpperBoundLengthAsEncoding(const talvik_wstring& in_string,
                                              EncodingType in_encoding) = 0;
    virtual int GetUpperBoundLengthAsEncoding(const char16_t* in_source, unsigned int in_length,
                                              EncodingType in_encoding) = 0;

    virtual int GetLengthAsEncoding(const talvik_wstring& in_string,
                                    EncodingType in_encoding) = 0;
    virtual int GetLengthAsEncoding(const char16_t* in_source, unsigned int in_length,
                                    EncodingType in_encoding) = 0;

    // Returns the byte length of the converted text (more than the buffer
    // when truncated); writes no terminator.
    virtual int ConvertFromWString(const talvik_wstring& in_string, unsigned char* in_buffer,
                                   int in_bufferLength, EncodingType in_encoding,
                                   bool& out_isTruncated) = 0;
    virtual int ConvertFromWString(const char16_t* in_source, unsigned int in_length,
                                   unsigned char* in_buffer, int in_bufferLength,
                                   EncodingType in_encoding, bool& out_isTruncated) = 0;

    virtual int GetNulTerminatedStringLength(const unsigned char* in_buffer,
                                             EncodingType in_encoding) = 0;

    virtual bool ConvertFromASCIIString(const char* in_source, int in_sourceLength,
                                        void* out_buffer, int in_bufferLength,
                                        EncodingType in_encoding, bool in_addNulTerminator) = 0;
    virtual bool ConvertToASCIIString(const unsigned char* in_source, int in_sourceLength,
                                      EncodingType in_encoding, char* out_buffer,
                                      int in_bufferLength) = 0;
};

}  // namespace Support
}  // namespace Talvik
