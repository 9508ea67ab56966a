/*
 * Describes how SQL values are laid out in memory, as lists of typed fields with byte offsets plus
 * a total size. A Field settles its own width, and the TypeDescriptor constructors reject fields
 * that overlap or outgrow the total. The fixed layouts are built once during static initialisation
 * and pass through those same checks. GetDescriptorForStandardType then copies one of them out for
 * a type, or builds a variable-length one from the encoding and length in the metadata.
 */
#include "TypeDescriptor.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "DSIDriverSingleton.h"
#include "EncodingInfo.h"
#include "IDriver.h"
#include "ILogger.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWType.h"
#include "trace.h"

namespace Talvik {
namespace DSI {

namespace {

const char* const FILE_NAME = "Client/TypeDescriptor.cpp";

// A strict less-than, as std::stable_sort requires; fields with equal offsets keep the order they
// were given in.
bool ByOffset(const Field& in_left, const Field& in_right)
{
    return in_left.m_offset < in_right.m_offset;
}

// The end of a field, in 64 bits so that offset plus size never wraps.
uint64_t EndOf(const Field& in_field)
{
    return static_cast<uint64_t>(in_field.m_offset) + in_field.m_size;
}

// The size passed here has no effect, since the Field constructor sets the width of fixed-width
// types itself.
Field U32(unsigned int in_offset)
{
    return Field(Field::FIELD_UINT32, in_offset, 0);
}

Field U16(unsigned int in_offset)
{
    return Field(Field::FIELD_UINT16, in_offset, 0);
}

Field S16(unsigned int in_offset)
{
    return Field(Field::FIELD_INT16, in_offset, 0);
}

Field U8(unsigned int in_offset)
{
    return Field(Field::FIELD_UINT8, in_offset, 0);
}

// An interval of in_words 32-bit fields followed by its negative flag.
TypeDescriptor Interval(unsigned int in_words, size_t in_size)
{
    std::vector<Field> fields;
    for (unsigned int i = 0; i < in_words; ++i)
        fields.push_back(U32(4 * i));
    // The flag follows the last word directly: with three words it sits at offset 12 and ends at
    // 13, so a total of 16 leaves three trailing bytes.
    fields.push_back(U8(4 * in_words));
    return TypeDescriptor(fields, in_size);
}

// The fixed-layout descriptors, made when the library is loaded.
const TypeDescriptor s_sInt8Desc(Field(Field::FIELD_INT8, 0, 0), 1);
// An exception thrown while these constants are built cannot be caught by a caller and ends the
// process, so a wrong offset or size shows up at load.
const TypeDescriptor s_uInt8Desc(Field(Field::FIELD_UINT8, 0, 0), 1);
const TypeDescriptor s_sInt16Desc(Field(Field::FIELD_INT16, 0, 0), 2);
const TypeDescriptor s_uInt16Desc(Field(Field::FIELD_UINT16, 0, 0), 2);
const TypeDescriptor s_sInt32Desc(Field(Field::FIELD_INT32, 0, 0), 4);
const TypeDescriptor s_uInt32Desc(Field(Field::FIELD_UINT32, 0, 0), 4);
const TypeDescriptor s_sInt64Desc(Field(Field::FIELD_INT64, 0, 0), 8);
const TypeDescriptor s_uInt64Desc(Field(Field::FIELD_UINT64, 0, 0), 8);
const TypeDescriptor s_realDesc(Field(Field::FIELD_FLOAT, 0, 0), 4);
const TypeDescriptor s_doubleDesc(Field(Field::FIELD_DOUBLE, 0, 0), 8);
const TypeDescriptor s_exactNumericTypeDesc(TypeDescriptor::InitExactNumericDesc());
const TypeDescriptor s_dateDesc(std::vector<Field>{S16(0), U16(2), U16(4)}, 6);
// The 16-bit fields end at byte 6 and the 32-bit one starts at 8; bytes 6 and 7 belong to no
// field, which the overlap check permits.
const TypeDescriptor s_timeDesc(std::vector<Field>{U16(0), U16(2), U16(4), U32(8)}, 12);
const TypeDescriptor s_timestampDesc(std::vector<Field>{S16(0), U16(2), U16(4), U16(6), U16(8), U16(10),
                                                        U32(12)},
                                     16);
// The byte array covers offsets 8 to 15 and the last field ends at 17, leaving three of the 20
// bytes uncovered.
const TypeDescriptor s_guidDesc(std::vector<Field>{U32(0), U16(4), U16(6), Field(Field::FIELD_BYTES, 8, 8),
                                                   U8(16)},
                                20);
const TypeDescriptor s_singleFieldIntervalDesc(Interval(1, 8));
const TypeDescriptor s_twoFieldIntervalDesc(Interval(2, 12));
const TypeDescriptor s_threeFieldIntervalDesc(Interval(3, 16));
const TypeDescriptor s_fourFieldIntervalDesc(Interval(4, 20));
const TypeDescriptor s_fiveFieldIntervalDesc(Interval(5, 24));

void LogInvalidType(int32_t in_tdwType, int16_t in_sqlType)
{
    TALVIK_TRACE(1, "Invalid TDWType %d (SQL type is: %d)", static_cast<int>(in_tdwType),
                 static_cast<int>(in_sqlType));
    // Failures while reaching the driver or writing its log are swallowed, so that the caller
    // still throws its own error about the type instead of a logging one.
    try {
        IDriver* driver = DSIDriverSingleton::GetDSIDriver();
        Support::ILogger* log = driver ? driver->GetDriverLog() : nullptr;
        TALVIK_LOG_ERROR(log, FILE_NAME, "Talvik::Vorrel", "TypeDescriptor", "GetDescriptorForStandardType",
                         "Invalid TDWType %d (SQL type is: %d)", static_cast<int>(in_tdwType),
                         static_cast<int>(in_sqlType));
    } catch (...) {
        TALVIK_TRACE(1, "Logging the invalid type failed");
    }
}

}  // namespace

// in_size counts only for the two byte types; the others overwrite it. Field(FIELD_UINT32, 8, 0)
// gets m_size 4, so EndOf gives 12.
Field::Field(FieldType in_type, unsigned int in_offset, unsigned int in_size)
    : m_type(in_type), m_offset(in_offset), m_size(in_size)
{
    switch (in_type) {
    case FIELD_INT8:
    case FIELD_UINT8: m_size = 1; break;
    case FIELD_INT16:
    case FIELD_UINT16: m_size = 2; break;
    case FIELD_INT32:
    case FIELD_UINT32:
    case FIELD_FLOAT: m_size = 4; break;
    case FIELD_INT64:
    case FIELD_UINT64:
    case FIELD_DOUBLE: m_size = 8; break;
    case FIELD_BYTES:
    case FIELD_VAR_BYTES: break;
    default: TALVIK_THROW(std::runtime_error("Talvik::Field::Field(): Invalid Field type."));
    }
}

// Both byte types share code 0, so the mapping cannot be reversed for them. Each unsigned
// integer's code is its signed partner's plus 5, such as 3 and 8.
int32_t Field::FieldTypeToColType(FieldType in_type)
{
    switch (in_type) {
    case FIELD_INT8: return 1;
    case FIELD_UINT8: return 6;
    case FIELD_INT16: return 2;
    case FIELD_UINT16: return 7;
    case FIELD_INT32: return 3;
    case FIELD_UINT32: return 8;
    case FIELD_INT64: return 4;
    case FIELD_UINT64: return 9;
    case FIELD_DOUBLE: return 5;
    case FIELD_FLOAT: return 10;
    case FIELD_BYTES:
    case FIELD_VAR_BYTES: return 0;
    }
    // The switch has no default label, so a value outside the listed types drops through to this
    // throw.
    TALVIK_THROW(std::runtime_error("Talvik::Field::FieldTypeToColType(): Invalid Field type."));
}

TypeDescriptor::TypeDescriptor(const std::vector<Field>& in_fields, size_t in_typeSize,
                               ValidateFunction in_validate, const void* in_opaque)
    : m_typeSize(in_typeSize), m_validate(in_validate), m_opaque(in_opaque)
{
    if (in_fields.empty())
        TALVIK_THROW(
            std::runtime_error("Talvik::TypeDescriptor::TypeDescriptor(): in_fields is empty."));
    // Sorting a copy lets the checks compare neighbours only, while the caller's order survives
    // for m_fields.
    std::vector<Field> sorted(in_fields);
    std::stable_sort(sorted.begin(), sorted.end(), ByOffset);
    for (size_t i = 1; i < sorted.size(); ++i) {
        // Touching fields pass: one that ends at 4 may be followed by one at offset 4.
        if (sorted[i].m_offset < EndOf(sorted[i - 1]))
            TALVIK_THROW(
                std::runtime_error("Talvik::TypeDescriptor::TypeDescriptor(): Fields overlap."));
        // Looks at the predecessor, so the last field is exempt. This also catches a zero-sized
        // variable field in the middle, which the overlap test lets through.
        if (Field::FIELD_VAR_BYTES == sorted[i - 1].m_type)
            TALVIK_THROW(std::runtime_error("Talvik::TypeDescriptor::TypeDescriptor(): Only "
                                            "highest-offset field may be of type "
                                            "FIELD_VAR_BYTES."));
    }
    // After the overlap check the last sorted field has the greatest end. A total of 0 skips the
    // test; the timestamp layout just passes, with 12 + 4 = 16.
    if (0 != in_typeSize && in_typeSize < EndOf(sorted.back()))
        TALVIK_THROW(std::runtime_error("Talvik::TypeDescriptor::TypeDescriptor(const "
                                        "std::vector<Field>&, size_t): in_typeSize "
                                        "non-zero and too small for given field(s)."));
    m_fields = in_fields;
}

// A single field cannot overlap anything, so only the total size is checked, and again not when it
// is 0.
TypeDescriptor::TypeDescriptor(const Field& in_field, size_t in_typeSize, ValidateFunction in_validate,
                               const void* in_opaque)
    : m_typeSize(in_typeSize), m_validate(in_validate), m_opaque(in_opaque)
{
    if (0 != in_typeSize && in_typeSize < EndOf(in_field))
        TALVIK_THROW(std::runtime_error("Talvik::TypeDescriptor::TypeDescriptor(const Field&, "
                                        "size_t): in_typeSize non-zero and "
                                        "too small for given field."));
    m_fields.push_back(in_field);
}

// A descriptor without a check function accepts any value. m_opaque is handed over as it was
// given, so what it points to must outlive the calls.
void TypeDescriptor::Validate(const void* in_value, unsigned int in_length) const
{
    if (m_validate)
        m_validate(m_opaque, in_value, in_length);
}

TypeDescriptor TypeDescriptor::InitExactNumericDesc()
{
    std::vector<Field> fields;
    // Fourteen words at offsets 4 to 56 end at byte 60, where the 16-bit field starts.
    for (unsigned int i = 0; i < 14; ++i)
        fields.push_back(U32(4 + 4 * i));
    fields.push_back(U16(60));
    fields.push_back(Field(Field::FIELD_INT8, 64, 0));
    fields.push_back(Field(Field::FIELD_INT8, 65, 0));
    // Listed last although it lies at offset 0, and m_fields keeps it last; code that walks the
    // fields must not assume ascending offsets.
    fields.push_back(Field(Field::FIELD_INT32, 0, 0));
    return TypeDescriptor(fields, 68, &Support::TDWExactNumericType::Validate, nullptr);
}

// Returns by value, so callers get their own copy and the shared constants stay untouched.
TypeDescriptor TypeDescriptor::GetDescriptorForStandardType(const Support::SqlTypeMetadata& in_metadata)
{
    using namespace Support;
    if (0 != in_metadata.GetUserDataType() || 1 != in_metadata.GetDataTypeVersion())
        TALVIK_THROW(std::runtime_error(
            "Talvik::TypeDescriptor::GetDescriptorForStandardType(): Non-standard type given."));
    const TDWType type = in_metadata.GetTDWType();
    switch (type) {
    case TDW_SQL_BIT:
    case TDW_SQL_UTINYINT: return s_uInt8Desc;
    case TDW_SQL_NUMERIC:
    case TDW_SQL_DECIMAL: return s_exactNumericTypeDesc;
    case TDW_SQL_STINYINT: return s_sInt8Desc;
    case TDW_SQL_SSMALLINT: return s_sInt16Desc;
    case TDW_SQL_USMALLINT: return s_uInt16Desc;
    case TDW_SQL_SINTEGER: return s_sInt32Desc;
    case TDW_SQL_UINTEGER: return s_uInt32Desc;
    case TDW_SQL_SBIGINT: return s_sInt64Desc;
    case TDW_SQL_UBIGINT: return s_uInt64Desc;
    case TDW_SQL_REAL: return s_realDesc;
    case TDW_SQL_FLOAT:
    case TDW_SQL_DOUBLE: return s_doubleDesc;
    case TDW_SQL_TYPE_DATE: return s_dateDesc;
    case TDW_SQL_TYPE_TIME: return s_timeDesc;
    case TDW_SQL_TYPE_TIMESTAMP: return s_timestampDesc;
    case TDW_SQL_GUID: return s_guidDesc;
    case TDW_SQL_INTERVAL_YEAR:
    case TDW_SQL_INTERVAL_MONTH:
    case TDW_SQL_INTERVAL_DAY:
    case TDW_SQL_INTERVAL_HOUR:
    case TDW_SQL_INTERVAL_MINUTE: return s_singleFieldIntervalDesc;
    case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
    case TDW_SQL_INTERVAL_DAY_TO_HOUR:
    case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
    // Seconds take two words wherever they occur, hence two here, three for minute to second and
    // five for day to second.
    case TDW_SQL_INTERVAL_SECOND: return s_twoFieldIntervalDesc;
    case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
    case TDW_SQL_INTERVAL_MINUTE_TO_SECOND: return s_threeFieldIntervalDesc;
    case TDW_SQL_INTERVAL_HOUR_TO_SECOND: return s_fourFieldIntervalDesc;
    case TDW_SQL_INTERVAL_DAY_TO_SECOND: return s_fiveFieldIntervalDesc;
    default: break;
    }
    // Types inside this range that have no case above are treated as character or binary data, so
    // a new fixed-layout type needs its own case.
    if (type < TDW_SQL_CHAR || type > TDW_SQL_GUID) {
        LogInvalidType(type, in_metadata.GetSqlType());
        TALVIK_THROW(std::runtime_error(
            "Talvik::TypeDescriptor::GetDescriptorForStandardType(): Invalid TDWType."));
    }
    // Character and binary values: bytes per code unit times the length,
    // clamped to 32 bits (the product of two 32-bit numbers may not fit).
    const uint64_t bytes = static_cast<uint64_t>(EncodingInfo::GetNumBytesInCodeUnit(in_metadata.GetEncoding())) *
                           in_metadata.GetLengthOrIntervalPrecision();
    // Two bytes per unit and a length of 3,000,000,000 make 6,000,000,000, which becomes
    // 4,294,967,295.
    const uint32_t size = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    // The total of 0 turns off the size check, and the field's size carries the computed byte
    // count.
    return TypeDescriptor(Field(Field::FIELD_VAR_BYTES, 0, size), 0);
}

}  // namespace DSI
}  // namespace Talvik
