// Helpers that put raw values into SqlData holders piece by piece (the
// contract of the 32-bit IResult::RetrieveData: the piece that begins at a
// byte offset and holds at most a limit of bytes, -1 meaning all the rest;
// the answer tells whether data remains beyond it) and turn bytes into
// hexadecimal text and back.
#pragma once
#include <cstdint>
#include <string>
#include "EncodingType.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class SqlData;
}  // namespace Support
namespace DSI {

static const int32_t RETRIEVE_ALL_DATA = -1;

class DSITypeUtilities {
public:
    // Copies into a holder that owns its buffer. A null pointer gives NULL.
    static bool OutputVarBinaryData(const void* in_data, uint32_t in_length, Support::SqlData* io_data,
                                    int32_t in_offset, int32_t in_maxSize);
    // Points the holder at the caller's bytes, which must outlive its use.
    static bool OutputAttachedVarBinaryData(const void* in_data, uint32_t in_length,
                                            Support::SqlData& io_data, int32_t in_offset,
                                            int32_t in_maxSize);
    static bool OutputVarCharStringData(const std::string& in_data, Support::SqlData* io_data,
                                        int32_t in_offset, int32_t in_maxSize);
    static bool OutputVarCharStringData(const std::string* in_data, Support::SqlData* io_data,
                                        int32_t in_offset, int32_t in_maxSize);
    static bool OutputVarCharStringData(const char* in_data, uint32_t in_length,
                                        Support::SqlData* io_data, int32_t in_offset,
                                        int32_t in_maxSize);
    // Converts from in_encoding into the holder's (character) encoding; the
    // offset and limit count bytes of the converted text. A piece asked with
    // a limit above 0 is never empty while data remains and never longer than
    // the limit; it ends on a code-point boundary unless the next code point
    // alone is longer than the limit.
    static bool OutputConvertedStringData(const void* in_data, uint32_t in_length,
                                          Support::EncodingType in_encoding, Support::SqlData* io_data,
                                          int32_t in_offset, int32_t in_maxSize);
    // A null pointer or the NULL string gives NULL.
    static bool OutputWVarCharStringData(const Support::talvik_wstring* in_data, Support::SqlData* io_data,
                                         int32_t in_offset, int32_t in_maxSize);
    static bool OutputWVarCharStringData(const Support::talvik_wstring& in_data, Support::SqlData* io_data,
                                         int32_t in_offset, int32_t in_maxSize);

    // Two upper-case digits per byte, no terminator.
    static void BinaryToHexString(const unsigned char* in_bytes, uint32_t in_length, char* out_hex);
    // Either case; an odd count or another character throws DSIException.
    static void HexStringToBinary(const char* in_hex, uint32_t in_count, unsigned char* out_bytes);
    // The ODBC name of the SQL type code, "UNKNOWN" for others.
    static void GetDefaultTypeName(int16_t in_sqlType, Support::talvik_wstring& out_name);
};

}  // namespace DSI
}  // namespace Talvik
