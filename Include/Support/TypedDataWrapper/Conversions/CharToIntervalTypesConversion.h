// Character text into interval values: SQL interval values (parameters) and
// the application's SQL_INTERVAL_STRUCT (columns). A text is an interval
// literal (INTERVAL '1 02:03' DAY TO MINUTE, plain or in escape form) or
// plain field text (1 02:03). Every problem is posted to the listener, at
// most one result per call; nothing is thrown for bad text.
#pragma once

#include <cstdint>

#include "EncodingType.h"
#include "IntervalParser/IntervalType.h"
#include "TypedDataWrapper/TDWType.h"

struct tagSQL_INTERVAL_STRUCT;

namespace Talvik {
namespace Support {

class IConversionListener;
class IntervalParserFacade;

enum ConversionStatus : int32_t {
    CONV_STATUS_SUCCESS = 0,
    CONV_STATUS_INVALID_CHAR = 1,
    CONV_STATUS_OVERFLOW_UNKNOWN = 2,   // more than nine fraction digits
    CONV_STATUS_OVERFLOW_NEGATIVE = 3,
    CONV_STATUS_OVERFLOW_POSITIVE = 4,
    CONV_STATUS_TRUNCATION_NEGATIVE = 5,
    CONV_STATUS_TRUNCATION_POSITIVE = 6
};

// Day-time fields as read from a text (the fraction in units of 10^-positions).
struct DaySecondValueStruct {
    uint32_t Day = 0;
    uint32_t Hour = 0;
    uint32_t Minute = 0;
    uint32_t Second = 0;
    uint32_t Fraction = 0;
    int32_t LeadingPrecision = 0;       // from a literal
    int16_t FractionalPrecision = 0;    // from a literal
    bool IsNegative = false;
    bool IsLeadingPrecisionGiven = false;
    bool IsFractionalPrecisionGiven = false;
    uint32_t FieldMask = 0;             // day 1, hour 2, minute 4, second 8
    uint16_t FractionPositions = 0;     // digit positions of Fraction
};

struct YearMonthValueStruct {
    uint32_t Year = 0;   // the first number read
    uint32_t Month = 0;
    int32_t LeadingPrecision = 0;
    bool IsSingleField = true;
    bool IsNegative = false;
    bool IsLeadingPrecisionGiven = false;
    uint32_t FieldMask = 0;  // year 1, month 2
};

class CharToIntervalTypesConversion {
public:
    // Into the SQL value type of SqlType (TDW_SQL_INTERVAL_DAY ... _YEAR_TO_MONTH):
    // TDWSingleFieldInterval for the one-field kinds, else the kind's own type.
    // io_targetLength becomes the size of the value type. The precisions are
    // the target's; a null facade makes a temporary one for the call.
    template <TDWType SqlType, typename V>
    static void ConvertCharToSqlInterval(const char* in_text, uint32_t in_length, V& out_target,
                                         int32_t& io_targetLength, int16_t in_fractionPrecision,
                                         uint32_t in_leadingPrecision,
                                         IConversionListener* in_listener,
                                         IntervalParserFacade* in_facade);
    template <TDWType SqlType, typename V>
    static void ConvertWCharToSqlInterval(const void* in_text, uint32_t in_byteLength,
                                          EncodingType in_encoding, V& out_target,
                                          int32_t& io_targetLength, int16_t in_fractionPrecision,
                                          uint32_t in_leadingPrecision,
                                          IConversionListener* in_listener,
                                          IntervalParserFacade* in_facade);

    // Into an application SQL_INTERVAL_STRUCT for CType (TDW_C_INTERVAL_DAY ...
    // _YEAR_TO_MONTH); io_targetLength becomes the struct's size.
    template <TDWType CType>
    static void ConvertCharToCInterval(const char* in_text, uint32_t in_length,
                                       tagSQL_INTERVAL_STRUCT* out_target,
                                       int32_t& io_targetLength, int16_t in_fractionPrecision,
                                       uint32_t in_leadingPrecision,
                                       IConversionListener* in_listener,
                                       IntervalParserFacade* in_facade);
    template <TDWType CType>
    static void ConvertWCharToCInterval(const void* in_text, uint32_t in_byteLength,
                                        EncodingType in_encoding,
                                        tagSQL_INTERVAL_STRUCT* out_target,
                                        int32_t& io_targetLength, int16_t in_fractionPrecision,
                                        uint32_t in_leadingPrecision,
                                        IConversionListener* in_listener,
                                        IntervalParserFacade* in_facade);

    // The bodies over the value type V that holds the folded fields, for the
    // kinds without seconds (read with no fraction digits) and with seconds
    // (the target's fraction digits). in_code is the C type's SQLINTERVAL code.
    template <typename V>
    static void ConvertToSqlInterval(const char* in_text, uint32_t in_length,
                                     IntervalType in_type, V& out_target,
                                     int32_t& io_targetLength, uint32_t in_leadingPrecision,
                                     IConversionListener* in_listener,
                                     IntervalParserFacade& in_facade);
    template <typename V>
    static void ConvertToSqlIntervalSeconds(const char* in_text, uint32_t in_length,
                                            IntervalType in_type, V& out_target,
                                            int32_t& io_targetLength,
                                            int16_t in_fractionPrecision,
                                            uint32_t in_leadingPrecision,
                                            IConversionListener* in_listener,
                                            IntervalParserFacade& in_facade);
    template <typename V>
    static void ConvertToCInterval(const char* in_text, uint32_t in_length, IntervalType in_type,
                                   int32_t in_code, tagSQL_INTERVAL_STRUCT* out_target,
                                   int32_t& io_targetLength, uint32_t in_leadingPrecision,
                                   IConversionListener* in_listener,
                                   IntervalParserFacade& in_facade);
    template <typename V>
    static void ConvertToCIntervalSeconds(const char* in_text, uint32_t in_length,
                                          IntervalType in_type, int32_t in_code,
                                          tagSQL_INTERVAL_STRUCT* out_target,
                                          int32_t& io_targetLength, int16_t in_fractionPrecision,
                                          uint32_t in_leadingPrecision,
                                          IConversionListener* in_listener,
                                          IntervalParserFacade& in_facade);

    // Literal first, plain field text when the text is no literal.
    static ConversionStatus CharIntervalLiteralToDaySecondInterval(
        const char* in_text, uint32_t in_length, DaySecondValueStruct& out_value,
        IntervalType in_type, IntervalParserFacade& in_facade, int16_t in_fractionPrecision);
    static ConversionStatus CharIntervalLiteralToYearMonthInterval(const char* in_text,
                                                                   uint32_t in_length,
                                                                   YearMonthValueStruct& out_value,
                                                                   IntervalType in_type,
                                                                   IntervalParserFacade& in_facade);

    // Plain field text. A fraction with fewer digits than in_fractionPrecision
    // is scaled up to that many positions.
    static ConversionStatus CharToDaySecondInterval(const char* in_text, uint32_t in_length,
                                                    DaySecondValueStruct& out_value,
                                                    IntervalType in_type,
                                                    int16_t in_fractionPrecision);
    static ConversionStatus CharToYearMonthInterval(const char* in_text, uint32_t in_length,
                                                    YearMonthValueStruct& out_value,
                                                    IntervalType in_type);

    // One field: up to nine digits for a leading field, two for the others.
    static ConversionStatus ParseIntervalField(const char*& io_cursor, const char* in_end,
                                               bool in_isLeading, bool in_isNegative,
                                               uint32_t& out_value);

    // Whether the mask holds exactly the fields of the kind.
    static bool HasValuesForFields(IntervalType in_type, uint32_t in_mask);

    // A status posted for a SQL target (a truncation is an error) and for a
    // C target (a truncation is 01S07).
    static void ConvertWarningToErrorPosting(ConversionStatus in_status,
                                             IConversionListener* in_listener);
    static void ConvertErrorPosting(ConversionStatus in_status, IConversionListener* in_listener);
};

}  // namespace Support
}  // namespace Talvik
