/*
 * Creates the value object that matches a metadata's TDW type. The pointer overload first offers
 * the metadata to the custom hook. Only when that returns null does it switch on the type,
 * choosing either a variable-length holder by buffer ownership or a fixed-length holder templated
 * on the C++ value type. The reference overload calls the pointer one and puts the result under an
 * AutoPtr. Types that have no value object end in an exception or in the invalid-enum macro.
 */
#include "TypedDataWrapper/SqlDataFactory.h"

#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlFixedLengthType.h"
#include "TypedDataWrapper/SqlVarLengthType.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace Talvik {
namespace Support {

namespace {

// Marked noreturn so that the case labels which call it need no break or return after them. The
// type's name is the one parameter of the error.
[[noreturn]] void ThrowTypeNotSupported(const char* in_typeName)
{
    TALVIK_THROW(SupportException(SupportError(SI_ERR_INVALID_SQL_TDW_TYPE),
                                  std::vector<talvik_wstring>{talvik_wstring(in_typeName)}));
}

}  // namespace

// Null here means "not a custom value" and sends the caller on to the built-in switch. A non-null
// result is handed out unchanged and ends up in an AutoPtr when the reference overload is used, so
// it must be an object the caller can own.
SqlData* SqlDataFactory::CreateNewCustomSqlData(SqlTypeMetadata* /*in_metadata*/)
{
    return nullptr;
}

SqlData* SqlDataFactory::CreateNewSqlData(SqlTypeMetadata* in_metadata)
{
    TALVIK_ASSERT(in_metadata);
    // Asked before the type is read, so a custom value can also take the place of a built-in one,
    // and TDW_SQL_CUSTOM reaches its throwing case only when this gives null.
    if (SqlData* custom = CreateNewCustomSqlData(in_metadata))
        return custom;

    TDWType type = in_metadata->GetTDWType();
    switch (type) {
    case TDW_SQL_CHAR:
    case TDW_SQL_VARCHAR:
    case TDW_SQL_LONGVARCHAR:
    case TDW_SQL_WCHAR:
    case TDW_SQL_WVARCHAR:
    case TDW_SQL_WLONGVARCHAR:
    case TDW_SQL_BINARY:
    case TDW_SQL_VARBINARY:
    case TDW_SQL_LONGVARBINARY:
        // Character and binary values share the same two holders; the choice depends on the buffer
        // ownership alone, not on the encoding or the exact type.
        switch (in_metadata->GetBufferOwnership()) {
        case TDW_BUFFER_OWNED:
            return new SqlVarLengthOwnedType(in_metadata);
        case TDW_BUFFER_ATTACHED:
            return new SqlVarLengthAttachedType(in_metadata);
        }
        // Reached only for an ownership value outside the two cases. Control must not go past it,
        // as the BIT case comes next.
        TALVIK_INVALID_ENUM(in_metadata->GetBufferOwnership());
    case TDW_SQL_BIT:
    case TDW_SQL_UTINYINT:
        return new SqlFixedLengthType<unsigned char>(in_metadata);
    case TDW_SQL_NUMERIC:
    case TDW_SQL_DECIMAL:
        return new SqlFixedLengthType<TDWExactNumericType>(in_metadata);
    case TDW_SQL_STINYINT:
        return new SqlFixedLengthType<signed char>(in_metadata);
    case TDW_SQL_SSMALLINT:
        return new SqlFixedLengthType<short>(in_metadata);
    case TDW_SQL_USMALLINT:
        return new SqlFixedLengthType<unsigned short>(in_metadata);
    case TDW_SQL_SINTEGER:
        return new SqlFixedLengthType<int>(in_metadata);
    case TDW_SQL_UINTEGER:
        return new SqlFixedLengthType<unsigned int>(in_metadata);
    case TDW_SQL_SBIGINT:
        return new SqlFixedLengthType<long long>(in_metadata);
    case TDW_SQL_UBIGINT:
        return new SqlFixedLengthType<unsigned long long>(in_metadata);
    case TDW_SQL_REAL:
        return new SqlFixedLengthType<float>(in_metadata);
    case TDW_SQL_FLOAT:
    case TDW_SQL_DOUBLE:
        return new SqlFixedLengthType<double>(in_metadata);
    case TDW_SQL_TYPE_DATE:
        return new SqlFixedLengthType<TDWDate>(in_metadata);
    case TDW_SQL_TYPE_TIME:
        return new SqlFixedLengthType<TDWTime>(in_metadata);
    case TDW_SQL_TYPE_TIMESTAMP:
        return new SqlFixedLengthType<TDWTimestamp>(in_metadata);
    // These five share one value type; SECOND and the multi-field intervals have value types of
    // their own.
    case TDW_SQL_INTERVAL_DAY:
    case TDW_SQL_INTERVAL_HOUR:
    case TDW_SQL_INTERVAL_MINUTE:
    case TDW_SQL_INTERVAL_MONTH:
    case TDW_SQL_INTERVAL_YEAR:
        return new SqlFixedLengthType<TDWSingleFieldInterval>(in_metadata);
    case TDW_SQL_INTERVAL_DAY_TO_HOUR:
        return new SqlFixedLengthType<TDWDayHourInterval>(in_metadata);
    case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
        return new SqlFixedLengthType<TDWDayMinuteInterval>(in_metadata);
    case TDW_SQL_INTERVAL_DAY_TO_SECOND:
        return new SqlFixedLengthType<TDWDaySecondInterval>(in_metadata);
    case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
        return new SqlFixedLengthType<TDWHourMinuteInterval>(in_metadata);
    case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
        return new SqlFixedLengthType<TDWHourSecondInterval>(in_metadata);
    case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
        return new SqlFixedLengthType<TDWMinuteSecondInterval>(in_metadata);
    case TDW_SQL_INTERVAL_SECOND:
        return new SqlFixedLengthType<TDWSecondInterval>(in_metadata);
    case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
        return new SqlFixedLengthType<TDWYearMonthInterval>(in_metadata);
    case TDW_SQL_GUID:
        return new SqlFixedLengthType<TDWGuid>(in_metadata);
    case TDW_SQL_NOTYPE:
        ThrowTypeNotSupported("TDW_SQL_NOTYPE");
    case TDW_SQL_CUSTOM:
        ThrowTypeNotSupported("TDW_SQL_CUSTOM");
    default:
        break;
    }
    TALVIK_INVALID_ENUM(type);
}

AutoPtr<SqlData> SqlDataFactory::CreateNewSqlData(SqlTypeMetadata& in_metadata)
{
    // Passing the address selects the pointer overload, so this is no recursion, and the AutoPtr
    // owns the object before the assertion runs.
    AutoPtr<SqlData> result(CreateNewSqlData(&in_metadata));
    TALVIK_ASSERT(!result.IsNull());
    return result;
}

}  // namespace Support
}  // namespace Talvik
