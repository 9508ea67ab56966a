/*
 * Picks the hasher that matches a column's SQL type and hands it back already seeded. CreateHasher
 * reads the column's metadata, asks the collation for character types and builds a type-specific
 * hasher for the others it knows; a null result means the column has no hasher here.
 * ExactNumericHasher is the one hasher whose Hash is implemented in this code, and it hashes
 * through the numeric object instead of its raw bytes.
 */
#include "DSIHasherFactory.h"

#include "TalvikAbortAt.h"
#include "ICollation.h"
#include "IColumn.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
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
namespace DSI {

using namespace Support;

// The seed comes from m_seed, so Seed has to run before the first call for the result to depend on
// the caller's seed.
uint64_t ExactNumericHasher::Hash(const unsigned char* in_data, unsigned int in_length)
{
    // Null data takes the binary hasher's path with length 0, before the length check, so a null
    // value never reaches the abort below.
    if (!in_data)
        return DSIBinaryHasher::Hash(nullptr, 0);
    // The buffer must hold one whole TDWExactNumericType object, since the cast below reads it in
    // place.
    if (in_length != sizeof(TDWExactNumericType))
        TALVIK_ABORT_AT("Client/DSIHasherFactory", __LINE__, "Invalid length for ExactNumericHasher");
    return reinterpret_cast<const TDWExactNumericType*>(in_data)->Hash(m_seed);
}

// The returned AutoPtr owns the hasher. Callers must test it for null before use.
AutoPtr<IHasher> DSIHasherFactory::CreateHasher(const IColumn& in_column, unsigned int in_seed)
{
    SqlTypeMetadata* metadata = in_column.GetMetadata();
    AutoPtr<IHasher> hasher;
    // A column with a nonzero user data type gets no hasher, even if its TDW type has a case
    // below.
    if (!metadata || metadata->GetUserDataType() != 0)
        return hasher;
    switch (metadata->GetTDWType()) {
    case TDW_SQL_CHAR:
    case TDW_SQL_VARCHAR:
    case TDW_SQL_LONGVARCHAR:
    case TDW_SQL_WCHAR:
    case TDW_SQL_WVARCHAR:
    case TDW_SQL_WLONGVARCHAR: {
        SharedPtr<ICollation> collation = in_column.GetCollation();
        // Without a collation the hasher stays null, as text equality depends on the collation.
        if (!collation.IsNull())
            hasher = collation->CreateHasher(metadata->GetEncoding());
        break;
    }
    // Signed and unsigned types of one width share a hasher; only the byte count, 1, 2, 4 or 8,
    // selects the template.
    case TDW_SQL_BIT:
    case TDW_SQL_STINYINT:
    case TDW_SQL_UTINYINT:
        hasher.Attach(new IntegerTypeHasher<1>());
        break;
    case TDW_SQL_SSMALLINT:
    case TDW_SQL_USMALLINT:
        hasher.Attach(new IntegerTypeHasher<2>());
        break;
    case TDW_SQL_SINTEGER:
    case TDW_SQL_UINTEGER:
        hasher.Attach(new IntegerTypeHasher<4>());
        break;
    case TDW_SQL_SBIGINT:
    case TDW_SQL_UBIGINT:
        hasher.Attach(new IntegerTypeHasher<8>());
        break;
    case TDW_SQL_BINARY:
    case TDW_SQL_VARBINARY:
    case TDW_SQL_LONGVARBINARY:
        hasher.Attach(new DSIBinaryHasher());
        break;
    case TDW_SQL_NUMERIC:
    case TDW_SQL_DECIMAL:
        hasher.Attach(new ExactNumericHasher());
        break;
    case TDW_SQL_TYPE_DATE:
        hasher.Attach(new FixedLenTypeHasher<TDWDate>());
        break;
    case TDW_SQL_TYPE_TIME:
        hasher.Attach(new FixedLenTypeHasher<TDWTime>());
        break;
    case TDW_SQL_TYPE_TIMESTAMP:
        hasher.Attach(new FixedLenTypeHasher<TDWTimestamp>());
        break;
    // These five share one value type, while INTERVAL_SECOND has its own case with
    // TDWSecondInterval.
    case TDW_SQL_INTERVAL_DAY:
    case TDW_SQL_INTERVAL_HOUR:
    case TDW_SQL_INTERVAL_MINUTE:
    case TDW_SQL_INTERVAL_MONTH:
    case TDW_SQL_INTERVAL_YEAR:
        hasher.Attach(new FixedLenTypeHasher<TDWSingleFieldInterval>());
        break;
    case TDW_SQL_INTERVAL_DAY_TO_HOUR:
        hasher.Attach(new FixedLenTypeHasher<TDWDayHourInterval>());
        break;
    case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
        hasher.Attach(new FixedLenTypeHasher<TDWDayMinuteInterval>());
        break;
    case TDW_SQL_INTERVAL_DAY_TO_SECOND:
        hasher.Attach(new FixedLenTypeHasher<TDWDaySecondInterval>());
        break;
    case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
        hasher.Attach(new FixedLenTypeHasher<TDWHourMinuteInterval>());
        break;
    case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
        hasher.Attach(new FixedLenTypeHasher<TDWHourSecondInterval>());
        break;
    case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
        hasher.Attach(new FixedLenTypeHasher<TDWMinuteSecondInterval>());
        break;
    case TDW_SQL_INTERVAL_SECOND:
        hasher.Attach(new FixedLenTypeHasher<TDWSecondInterval>());
        break;
    case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
        hasher.Attach(new FixedLenTypeHasher<TDWYearMonthInterval>());
        break;
    case TDW_SQL_GUID:
        hasher.Attach(new FixedLenTypeHasher<TDWGuid>());
        break;
    default:
        break;
    }
    // Seeding in one place covers the collation's hashers too; the test skips the null results.
    if (!hasher.IsNull())
        hasher->Seed(in_seed);
    return hasher;
}

}  // namespace DSI
}  // namespace Talvik
