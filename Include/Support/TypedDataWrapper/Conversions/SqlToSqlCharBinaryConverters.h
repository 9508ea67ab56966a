// SQL-to-SQL converters that copy or re-encode text, copy values of one
// type, lay fixed-length values out as binary, turn binary into hexadecimal
// text and back, convert BIT to and from other types and GUIDs to and from
// text. Template arguments are the value types that hold the SQL values:
// char* and wchar_t* stand for character and wide-character text, unsigned
// char* for binary. The members the table uses are instantiated
// once, in the family's source file.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "EncodingType.h"
#include "IWStreamConverter.h"
#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/ISqlToSqlConverter.h"

namespace Talvik {
namespace Support {

class TDWDate;
class TDWDayHourInterval;
class TDWDayMinuteInterval;
class TDWDaySecondInterval;
class TDWExactNumericType;
class TDWGuid;
class TDWHourMinuteInterval;
class TDWHourSecondInterval;
class TDWMinuteSecondInterval;
class TDWSecondInterval;
class TDWSingleFieldInterval;
class TDWTime;
class TDWTimestamp;
class TDWYearMonthInterval;

// Re-encodes in_sourceBytes bytes of text through io_converter (kept, or
// replaced when it cannot serve the pair). out_written gets the bytes
// written into out_target (0 without a target); out_total, when given, the
// bytes the whole text needs. Null, or a new 01004 when the text did not fit.
ConversionResult* ConvertCharHelper(const void* in_source, int32_t in_sourceBytes,
                                    EncodingType in_sourceEncoding, void* out_target,
                                    int32_t in_targetBytes, EncodingType in_targetEncoding,
                                    int32_t& out_written, int32_t* out_total, bool in_terminate,
                                    AutoPtr<IWStreamConverter>& io_converter);

// The bytes of a binary, character or wide value as they are (the identity
// of binary values and of text in one encoding).
TALVIK_SQLTOSQL_CONVERTER(IdentVarLenCvt);

// Text into another encoding. The stream converter of the last pair is kept
// for the next value, so one object serves one thread at a time.
template <typename C>
class CharToCharCvt final : public ISqlToSqlConverter {
public:
    ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) override;

private:
    AutoPtr<IWStreamConverter> m_converter;
};

template <typename C>
class WCharToWCharCvt final : public ISqlToSqlConverter {
public:
    ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) override;

private:
    AutoPtr<IWStreamConverter> m_converter;
};

// A copy of a fixed-length value of one type.
template <typename T>
TALVIK_SQLTOSQL_CONVERTER(IdentFixedLenCvt);

// A fixed-length value as binary: little-endian fields without the holder's
// padding (exact numbers 68 bytes, dates 6, times 10, timestamps 16,
// intervals 8 to 24; see the source file for each layout).
template <typename T>
TALVIK_SQLTOSQL_CONVERTER(FixedToBinaryCvt);

// Hexadecimal text (pairs of digits, either case) into bytes. An odd number
// of digits or any other character is 22018.
template <typename C>
TALVIK_SQLTOSQL_CONVERTER(VarLenToBinCvt);

// Bytes as upper-case hexadecimal text, two digits a byte.
template <typename C>
TALVIK_SQLTOSQL_CONVERTER(BinaryCvt);

// BIT into a number, "0" or "1", or one byte.
template <typename T>
TALVIK_SQLTOSQL_CONVERTER(BitCvt);

// Text into BIT: "0", "1" or a number from 0 to 2 (exclusive).
template <typename C>
TALVIK_SQLTOSQL_CONVERTER(CharToBitCvt);

// GUID text (8-4-4-4-12 digits, in braces or as "{guid '...'}") into a
// GUID. From a SQL value a failure is 22003; from an application value
// (the second form) it is 22018.
template <typename C>
class CharToGuidCvt final : public ISqlToSqlConverter, public ICToSqlConverter {
public:
    ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) override;
    ConversionResult* Convert(SqlCData& in_source, SqlData& io_target) override;
};

// A GUID as its 36 upper-case characters.
template <typename C>
TALVIK_SQLTOSQL_CONVERTER(GuidToCharCvt);

// The members used by the SQL-to-SQL table. Only those a cell makes exist:
// no cell turns a GUID into binary, so there is no FixedToBinaryCvt over
// TDWGuid, and no SQL value is held as the ODBC numeric structure, so there
// is no BitCvt over it either (a converter that only ever refused would be
// code that nothing can reach).
#define TALVIK_SQLTOSQL_INTERVAL_VALUES(X)                                                     \
    X(TDWSingleFieldInterval) X(TDWYearMonthInterval) X(TDWDayHourInterval)                   \
    X(TDWHourMinuteInterval) X(TDWSecondInterval) X(TDWDayMinuteInterval)                     \
    X(TDWMinuteSecondInterval) X(TDWHourSecondInterval) X(TDWDaySecondInterval)
#define TALVIK_SQLTOSQL_TEXT_KINDS(X) X(char*) X(wchar_t*)

extern template class CharToCharCvt<unsigned char*>;
extern template class WCharToWCharCvt<wchar_t*>;
#define TALVIK_X(T)                                                                             \
    extern template class IdentFixedLenCvt<T>;                                                 \
    extern template class FixedToBinaryCvt<T>;                                                 \
    extern template class BitCvt<T>;
TALVIK_SQLTOSQL_INTEGERS(TALVIK_X)
TALVIK_SQLTOSQL_FLOATINGS(TALVIK_X)
#undef TALVIK_X
extern template class IdentFixedLenCvt<TDWDate>;
extern template class IdentFixedLenCvt<TDWGuid>;
#define TALVIK_X(T) extern template class FixedToBinaryCvt<T>;
TALVIK_SQLTOSQL_INTERVAL_VALUES(TALVIK_X)
TALVIK_X(TDWExactNumericType)
TALVIK_X(TDWDate)
TALVIK_X(TDWTime)
TALVIK_X(TDWTimestamp)
#undef TALVIK_X
extern template class BitCvt<TDWExactNumericType>;
extern template class BitCvt<unsigned char*>;
#define TALVIK_X(C)                                                                             \
    extern template class VarLenToBinCvt<C>;                                                   \
    extern template class BinaryCvt<C>;                                                        \
    extern template class BitCvt<C>;                                                           \
    extern template class CharToBitCvt<C>;                                                     \
    extern template class CharToGuidCvt<C>;                                                    \
    extern template class GuidToCharCvt<C>;
TALVIK_SQLTOSQL_TEXT_KINDS(TALVIK_X)
#undef TALVIK_X

}  // namespace Support
}  // namespace Talvik
