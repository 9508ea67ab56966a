// An application's interval structure into SQL interval values of the same
// family, into SQL character or wide-character interval text, and (C
// SECOND only) into an exact number. Problems are posted to the listener.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "EncodingType.h"
#include "TypedDataWrapper/TDWType.h"
#include "TypedDataWrapper/TDWTypeMapping.h"

struct tagSQL_INTERVAL_STRUCT;

namespace Talvik {
namespace Support {

class IConversionListener;
class TDWExactNumericType;

// Rescales a seconds fraction from one precision to another; posts 22015
// (direction unknown) and gives 0 when digits would be lost or it does not
// fit 32 bits.
uint32_t CTSConvertFractionalSeconds(uint32_t in_fraction, int16_t in_sourcePrecision,
                                     int16_t in_targetPrecision, IConversionListener* in_listener);

class CIntervalTypesConversion {
public:
    // CType TDW_C_INTERVAL_*, SqlType TDW_SQL_INTERVAL_* of the same family.
    // Carries, folds or splits the fields; dropped non-zero fields post 22015
    // once; a leading field longer than the target leading precision is
    // 22015 by sign.
    template <TDWType CType, TDWType SqlType>
    static void ConvertCIntervalToSqlInterval(const tagSQL_INTERVAL_STRUCT& in_source,
                                              int16_t in_sourceFractionPrecision,
                                              uint32_t in_sourceLeadingPrecision,
                                              typename TDWTypeMapping<SqlType>::DataType& out_target,
                                              int16_t in_targetFractionPrecision,
                                              uint32_t in_targetLeadingPrecision,
                                              int32_t& out_length,
                                              IConversionListener* in_listener);

    // The field moves of one pair (the target starts from zero).
    template <TDWType CType, TDWType SqlType>
    static void CopyFieldsCIntervalToSqlInterval(const tagSQL_INTERVAL_STRUCT& in_source,
                                                 int16_t in_sourceFractionPrecision,
                                                 uint32_t in_sourceLeadingPrecision,
                                                 typename TDWTypeMapping<SqlType>::DataType& out_target,
                                                 int16_t in_targetFractionPrecision,
                                                 uint32_t in_targetLeadingPrecision,
                                                 IConversionListener* in_listener);

    // The value, or 0 after 22015 when it exceeds 32 bits or the precision.
    static uint32_t CheckIntervalLeadingPrecision(uint64_t in_value, bool in_isNegative,
                                                  uint32_t in_leadingPrecision,
                                                  IConversionListener* in_listener);

    // The leading field of one value of kind T: of the structure for a C
    // interval kind, the first field for an SQL interval kind.
    template <TDWType T>
    static uint32_t GetLeadingFieldValue(const typename TDWTypeMapping<T>::DataType& in_value);

    // The interval-literal body of a kind with more than one field or a
    // fraction, built right to left into out_buffer (a new buffer of
    // ComputeCIntervalToSqlCharSize bytes, NUL-terminated); out_text points at
    // its start. A fraction with more digits than the precision posts 22015
    // and is written as zeros. The fields must have passed the kind's
    // Validate, and the leading field the leading precision.
    template <TDWType CType>
    static void ConvertCIntervalToAnsiCharArray(const tagSQL_INTERVAL_STRUCT& in_source,
                                                uint32_t in_leadingPrecision,
                                                int16_t in_fractionPrecision,
                                                AutoArrayPtr<char>& out_buffer, char*& out_text,
                                                IConversionListener* in_listener,
                                                bool in_padLeadingField);

    // The interval-literal body into a SQL character value (no terminator).
    // io_length is the capacity on entry and the bytes written on success; a
    // short target is 22001 with nothing written.
    template <TDWType CType>
    static void ConvertCIntervalToSqlChar(const tagSQL_INTERVAL_STRUCT& in_source,
                                          uint32_t in_leadingPrecision,
                                          int16_t in_fractionPrecision, char* out_target,
                                          int32_t& io_length, IConversionListener* in_listener,
                                          bool in_padLeadingField);
    template <TDWType CType>
    static void ConvertCIntervalToSqlWChar(const tagSQL_INTERVAL_STRUCT& in_source,
                                           uint32_t in_leadingPrecision,
                                           int16_t in_fractionPrecision, void* out_target,
                                           EncodingType in_encoding, int32_t& io_length,
                                           IConversionListener* in_listener,
                                           bool in_padLeadingField);

    // C SECOND (second and a fraction at in_sourceFractionPrecision) into an
    // exact number of the target precision and scale. A scale that would cut
    // non-zero fraction digits, or too many integer digits, is 22003.
    static void ConvertCIntervalSecondToSqlExactNumeric(const tagSQL_INTERVAL_STRUCT& in_source,
                                                        int16_t in_sourceFractionPrecision,
                                                        TDWExactNumericType& out_target,
                                                        int16_t in_targetPrecision,
                                                        int16_t in_targetScale,
                                                        int32_t& out_length,
                                                        IConversionListener* in_listener);

private:
    // Validates the fields and the leading precision, then builds the text;
    // false after posting. in_text and its length point into io_buffer.
    template <TDWType CType>
    static bool BuildIntervalText(const tagSQL_INTERVAL_STRUCT& in_source,
                                  uint32_t in_leadingPrecision, int16_t in_fractionPrecision,
                                  AutoArrayPtr<char>& io_buffer, char*& out_text,
                                  uint32_t& out_length, IConversionListener* in_listener,
                                  bool in_padLeadingField);
};

}  // namespace Support
}  // namespace Talvik
