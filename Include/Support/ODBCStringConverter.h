// SQLCHAR and SQLWCHAR buffers to and from talvik_wstring, with the ODBC
// length, truncation and terminator rules.
#pragma once

#include <cstdint>

#include "CriticalSection.h"
#include "EncodingType.h"

struct UConverter;

namespace Talvik {
namespace Support {

class talvik_wstring;

class IODBCStringConverter
{
public:
    virtual ~IODBCStringConverter() {}

    // Writes whole characters and a terminator when there is room; returns the
    // amount written (bytes or code units), the terminator not counted.
    virtual int ConvertWStringToSQLWCHARString(const talvik_wstring& in_string, void* out_buffer,
                                               int in_bufferLength, bool in_isLengthInBytes,
                                               bool& out_isTruncated) = 0;
    virtual int GetLengthAsSQLWCHARString(const talvik_wstring& in_string,
                                          bool in_isLengthInBytes) = 0;
    virtual void ConvertSQLWCHARCharsToWString(const void* in_buffer, int in_length,
                                               bool in_isLengthInBytes, talvik_wstring& out_string,
                                               bool in_keepEmbeddedNuls) = 0;
    virtual void ConvertSQLCHARCharsToWString(const unsigned char* in_buffer,
                                              EncodingType in_encoding, int in_length,
                                              bool in_unused, talvik_wstring& out_string) = 0;
    // In the application ANSI encoding current at the time of the call.
    virtual void ConvertSQLCHARCharsToWString(const unsigned char* in_buffer, int in_length,
                                              bool in_unused, talvik_wstring& out_string);
    virtual int64_t GetSQLCHARToSQLWCHARMaxBufferLength(const unsigned char* in_buffer,
                                                        int in_length, bool in_inBytes,
                                                        bool in_withNulTerminator) = 0;
};

class ODBCStringConverter : public IODBCStringConverter
{
public:
    // Converts SQLWCHAR text in the driver-manager encoding current now.
    ODBCStringConverter();
    ~ODBCStringConverter() override;
    ODBCStringConverter(const ODBCStringConverter&) = delete;
    ODBCStringConverter& operator=(const ODBCStringConverter&) = delete;

    using IODBCStringConverter::ConvertSQLCHARCharsToWString;

    int ConvertWStringToSQLWCHARString(const talvik_wstring& in_string, void* out_buffer,
                                       int in_bufferLength, bool in_isLengthInBytes,
                                       bool& out_isTruncated) override;
    int GetLengthAsSQLWCHARString(const talvik_wstring& in_string,
                                  bool in_isLengthInBytes) override;
    void ConvertSQLWCHARCharsToWString(const void* in_buffer, int in_length,
                                       bool in_isLengthInBytes, talvik_wstring& out_string,
                                       bool in_keepEmbeddedNuls) override;
    void ConvertSQLCHARCharsToWString(const unsigned char* in_buffer, EncodingType in_encoding,
                                      int in_length, bool in_unused,
                                      talvik_wstring& out_string) override;
    int64_t GetSQLCHARToSQLWCHARMaxBufferLength(const unsigned char* in_buffer, int in_length,
                                                bool in_inBytes,
                                                bool in_withNulTerminator) override;

    // Byte length of a NUL-terminated SQLWCHAR text, the terminator not counted.
    int GetSQLWCHARStringLength(const void* in_buffer);
    EncodingType GetEncoding() const { return m_encoding; }

private:
    void FlushConverter();

    EncodingType m_encoding;
    uint8_t m_codeUnitSize;
    uint8_t m_maxCodeUnitsInCodePoint;
    uint8_t m_maxBytesInCodePoint;
    UConverter* m_converter;
    CriticalSection m_converterLock;
    bool m_isConverterDirty;
};

}  // namespace Support
}  // namespace Talvik
