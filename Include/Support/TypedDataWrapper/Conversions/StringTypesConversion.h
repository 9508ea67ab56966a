// Stateless primitives that read character text as typed values (integers,
// exact and approximate numbers, bits, dates, times, timestamps, GUIDs and
// hexadecimal binary) and copy character data between buffers. Data problems
// are posted to the listener, never thrown; the wide forms narrow the text to
// one byte per code unit first (a unit above 255 is 22018).
//
// Text is a pointer and a byte count, not terminated. A direction flag
// in_isSqlTarget is true when the target is a SQL value (a parameter) and
// false for an application buffer; ODBC asks for an error in one direction
// where it asks for a warning in the other.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "EncodingType.h"
#include "TypedDataWrapper/TDWType.h"

struct tagDATE_STRUCT;
struct tagTIME_STRUCT;
struct tagTIMESTAMP_STRUCT;
struct tagSQL_NUMERIC_STRUCT;
struct tagSQLGUID;

namespace Talvik {
namespace Support {

class IConversionListener;
class IWStreamConverter;
class TDWExactNumericType;
class TDWGuid;
class TDWTimestamp;

// Ten to the power of in_exponent (0 to 19; 20 and more give 10^19).
uint64_t talvik_pow10(int32_t in_exponent);

class StringTypesConversion {
public:
    // Integers: signed char, short, int, long long and their unsigned kinds
    // (SQLINTEGER and SQLUINTEGER are int and unsigned int on every build),
    // and int64_t/uint64_t where they are other types.
    template <typename T>
    static void StringToInteger(const char* in_text, uint32_t in_length, bool in_isSqlTarget,
                                T& out_value, IConversionListener* in_listener);

    // Into an application integer (SQL-to-C); io_length becomes sizeof(T).
    // A null target only checks the text.
    template <typename T>
    static void ConvertWCharToCNum(const void* in_text, uint32_t in_byteLength, T* out_target,
                                   int32_t& io_length, EncodingType in_encoding,
                                   IConversionListener* in_listener);

    // Reads the trimmed text as an exact number; false after posting a problem.
    static bool DoConvertCharToSqlExactNumeric(const char* in_text, uint32_t in_length,
                                               TDWExactNumericType& out_value,
                                               IConversionListener* in_listener,
                                               const char** out_first = nullptr,
                                               const char** out_last = nullptr);

    // Into a SQL value of TDW_SQL_NUMERIC (precision and scale must hold the
    // value: dropped digits are 22003) or TDW_SQL_DECIMAL (rescaled; the
    // precision is not checked).
    template <TDWType SqlType>
    static bool ConvertCCharToSqlExactNumeric(const char* in_text, uint32_t in_length,
                                              int16_t in_precision, int16_t in_scale,
                                              TDWExactNumericType& out_value,
                                              IConversionListener* in_listener);

    // Into an application SQL_NUMERIC_STRUCT (null: only checked).
    static void ConvertWCharToExactNum(const void* in_text, uint32_t in_byteLength,
                                       int16_t in_unused, EncodingType in_encoding,
                                       tagSQL_NUMERIC_STRUCT* out_target, int16_t in_precision,
                                       int16_t in_scale, IConversionListener* in_listener);

    // Into a double (in_isDouble) or float; a null target only checks.
    static void ConvertCharToApproxNum(const char* in_text, uint32_t in_length, void* out_target,
                                       int32_t& io_length, IConversionListener* in_listener,
                                       bool in_isDouble);
    static void ConvertWCharToApproxNum(const void* in_text, uint32_t in_byteLength,
                                        EncodingType in_encoding, void* out_target,
                                        int32_t& io_length, IConversionListener* in_listener,
                                        bool in_isDouble);

    static void ConvertCharToBit(const char* in_text, uint32_t in_length, unsigned char& out_bit,
                                 IConversionListener* in_listener);
    static void ConvertWCharToBit(const void* in_text, uint32_t in_byteLength,
                                  EncodingType in_encoding, unsigned char* out_bit,
                                  IConversionListener* in_listener);

    static void StringToDate(const char* in_text, uint32_t in_length, bool in_isSqlTarget,
                             int16_t& out_year, uint16_t& out_month, uint16_t& out_day,
                             IConversionListener* in_listener);
    // in_precision: fraction digits kept (0 to 9).
    static void StringToTime(const char* in_text, uint32_t in_length, bool in_isSqlTarget,
                             int16_t in_precision, uint16_t& out_hour, uint16_t& out_minute,
                             uint16_t& out_second, uint32_t& out_fraction,
                             IConversionListener* in_listener);
    static void StringToTimestamp(const char* in_text, uint32_t in_length, bool in_isSqlTarget,
                                  int16_t in_precision, TDWTimestamp& out_value,
                                  IConversionListener* in_listener);

    // Into the application's structures (lengths 6, 6 and 16); a null target only checks.
    static void ConvertWCharToDate(const void* in_text, uint32_t in_byteLength,
                                   EncodingType in_encoding, tagDATE_STRUCT* out_target,
                                   int32_t& io_length, IConversionListener* in_listener);
    static void ConvertWCharToTime(const void* in_text, uint32_t in_byteLength,
                                   EncodingType in_encoding, tagTIME_STRUCT* out_target,
                                   int32_t& io_length, IConversionListener* in_listener);
    // Narrow text into the application's timestamp (a null target only checks).
    static void ConvertCharToTimestamp(const char* in_text, uint32_t in_length,
                                       int16_t in_precision, tagTIMESTAMP_STRUCT* out_target,
                                       int32_t& io_length, IConversionListener* in_listener);
    static void ConvertWCharToTimestamp(const void* in_text, uint32_t in_byteLength,
                                        EncodingType in_encoding, int16_t in_precision,
                                        tagTIMESTAMP_STRUCT* out_target, int32_t& io_length,
                                        IConversionListener* in_listener);

    // GUID text, also "{guid '...'}"; every failure is 22003 (direction unknown).
    static void ConvertCharToSqlGuid(const char* in_text, uint32_t in_length, TDWGuid& out_value,
                                     int32_t& io_length, IConversionListener* in_listener);
    static void ConvertCharToGuid(const char* in_text, uint32_t in_length, tagSQLGUID& out_value,
                                  int32_t& io_length, IConversionListener* in_listener);
    static void ConvertWCharToGuid(const void* in_text, uint32_t in_byteLength,
                                   EncodingType in_encoding, tagSQLGUID& out_value,
                                   int32_t& io_length, IConversionListener* in_listener);

    // Hexadecimal text ("0x" optional) to bytes. io_length holds the capacity
    // on entry and the length on exit. An odd digit count or any other
    // character is 22018. Too many bytes: a SQL target gets 22001 and
    // nothing; an application buffer is filled, 01004, and the length is
    // -capacity (the byte count with in_reportTotal).
    static void ConvertHexaStringToBinary(const char* in_text, uint32_t in_length,
                                          unsigned char* out_target, int32_t& io_length,
                                          bool in_reportTotal, IConversionListener* in_listener,
                                          bool in_isSqlTarget = false);
    static void ConvertCWCharToSqlBinary(const void* in_text, uint32_t in_byteLength,
                                         unsigned char* out_target, int32_t& io_length,
                                         EncodingType in_encoding,
                                         IConversionListener* in_listener);

    // Copy between buffers of one encoding of code-unit width W. With
    // Terminate a zero unit follows the copy; with TruncationIsError a text
    // that does not fit is 22001 and nothing is copied (io_outLength keeps
    // what the caller set), otherwise the largest whole number of units is
    // copied with 01004 and io_outLength is the full source length.
    template <int W, bool Terminate, bool TruncationIsError>
    static void CharIdenticalHelper(const void* in_source, int32_t in_sourceBytes, void* out_target,
                                    int32_t& io_outLength, int32_t in_capacity,
                                    IConversionListener* in_listener);

    // Copy between encodings through the caller's cached stream converter
    // (made or replaced when it cannot serve the pair). out_total, when
    // given, receives the bytes the whole text needs.
    static void ConvertCharHelper(const void* in_source, int32_t in_sourceBytes,
                                  EncodingType in_sourceEncoding, void* out_target,
                                  int32_t in_capacity, EncodingType in_targetEncoding,
                                  int32_t& out_written, int32_t* out_total, bool in_terminate,
                                  bool in_truncationIsError, AutoPtr<IWStreamConverter>& io_converter,
                                  IConversionListener* in_listener);
};

class UnicodeStringTypesConversion {
public:
    // One byte per code unit and a NUL (the length counts it); empty when a
    // unit is above 255.
    static AutoArrayPtr<char> ConvertToChar(const void* in_text, uint32_t in_byteLength,
                                            EncodingType in_encoding);
};

}  // namespace Support
}  // namespace Talvik
