#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "SingletonWrapperT.h"
#include "SupportException.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypeFamilyFlags.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

namespace {

// Codes from here on are data-store specific C types.
const int16_t FIRST_CUSTOM_C_TYPE = SQL_DRIVER_C_TYPE_BASE;

struct CRow {
    int16_t cType;
    TDWType tdwType;
    bool fixed;
    int32_t capacity;
    int16_t precision;
    int16_t scale;
    uint32_t length;
    uint32_t radix;
    unsigned flags;
};

// SQL_C_GUID is a fixed 16-byte value (SQLGUID): a smaller or variable
// capacity would cut a GUID on fetch.
const CRow C_ROWS[] = {
    {SQL_C_CHAR, TDW_C_CHAR, false, 0, 1, 0, 1, 0, TFF_CHARACTER},
    {SQL_C_WCHAR, TDW_C_WCHAR, false, 0, 0, 0, 0, 0, TFF_WIDE},
    {SQL_C_BINARY, TDW_C_BINARY, false, 0, 1, 0, 1, 0, TFF_BINARY},
    {SQL_C_BIT, TDW_C_BIT, true, 1, 0, 0, 0, 0, 0},
    {SQL_C_NUMERIC, TDW_C_NUMERIC, true, 19, 38, 0, 38, 10, TFF_EXACT},
    {SQL_C_STINYINT, TDW_C_STINYINT, true, 1, 0, 0, 0, 0, TFF_INTEGER},
    {SQL_C_TINYINT, TDW_C_STINYINT, true, 1, 0, 0, 0, 0, TFF_INTEGER},
    {SQL_C_UTINYINT, TDW_C_UTINYINT, true, 1, 0, 0, 0, 0, TFF_INTEGER},
    {SQL_C_SBIGINT, TDW_C_SBIGINT, true, 8, 0, 0, 0, 0, TFF_INTEGER},
    {SQL_C_UBIGINT, TDW_C_UBIGINT, true, 8, 0, 0, 0, 0, TFF_INTEGER},
    {SQL_C_SSHORT, TDW_C_SSHORT, true, 2, 0, 0, 0, 0, TFF_INTEGER},
    {SQL_C_SHORT, TDW_C_SSHORT, true, 2, 0, 0, 0, 0, TFF_INTEGER},
    {SQL_C_USHORT, TDW_C_USHORT, true, 2, 0, 0, 0, 0, TFF_INTEGER},
    {SQL_C_SLONG, TDW_C_SLONG, true, 4, 0, 0, 0, 0, TFF_INTEGER},
    {SQL_C_LONG, TDW_C_SLONG, true, 4, 0, 0, 0, 0, TFF_INTEGER},
    {SQL_C_ULONG, TDW_C_ULONG, true, 4, 0, 0, 0, 0, TFF_INTEGER},
    {SQL_C_FLOAT, TDW_C_FLOAT, true, 4, 24, 0, 24, 2, TFF_APPROXIMATE},
    {SQL_C_DOUBLE, TDW_C_DOUBLE, true, 8, 53, 0, 53, 2, TFF_APPROXIMATE},
    {SQL_C_DATE, TDW_C_TYPE_DATE, true, 6, 0, 0, 0, 0, TFF_DATETIME},
    {SQL_C_TYPE_DATE, TDW_C_TYPE_DATE, true, 6, 0, 0, 0, 0, TFF_DATETIME},
    {SQL_C_TIME, TDW_C_TYPE_TIME, true, 6, 0, 0, 0, 0, TFF_DATETIME | TFF_TIME},
    {SQL_C_TYPE_TIME, TDW_C_TYPE_TIME, true, 6, 0, 0, 0, 0, TFF_DATETIME | TFF_TIME},
    {SQL_C_TIMESTAMP, TDW_C_TYPE_TIMESTAMP, true, 16, 6, 6, 0, 0, TFF_DATETIME | TFF_TIME},
    {SQL_C_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP, true, 16, 6, 6, 0, 0, TFF_DATETIME | TFF_TIME},
    {SQL_C_GUID, TDW_C_GUID, true, 16, 16, 0, 16, 0, 0},
    {SQL_C_DEFAULT, TDW_C_DEFAULT, false, 0, 0, 0, 0, 0, 0},
};

struct CIntervalRow {
    int16_t cType;
    TDWType tdwType;
    bool hasSeconds;
};

const CIntervalRow C_INTERVAL_ROWS[] = {
    {SQL_C_INTERVAL_YEAR, TDW_C_INTERVAL_YEAR, false},
    {SQL_C_INTERVAL_MONTH, TDW_C_INTERVAL_MONTH, false},
    {SQL_C_INTERVAL_DAY, TDW_C_INTERVAL_DAY, false},
    {SQL_C_INTERVAL_HOUR, TDW_C_INTERVAL_HOUR, false},
    {SQL_C_INTERVAL_MINUTE, TDW_C_INTERVAL_MINUTE, false},
    {SQL_C_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND, true},
    {SQL_C_INTERVAL_YEAR_TO_MONTH, TDW_C_INTERVAL_YEAR_TO_MONTH, false},
    {SQL_C_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY_TO_HOUR, false},
    {SQL_C_INTERVAL_DAY_TO_MINUTE, TDW_C_INTERVAL_DAY_TO_MINUTE, false},
    {SQL_C_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_DAY_TO_SECOND, true},
    {SQL_C_INTERVAL_HOUR_TO_MINUTE, TDW_C_INTERVAL_HOUR_TO_MINUTE, false},
    {SQL_C_INTERVAL_HOUR_TO_SECOND, TDW_C_INTERVAL_HOUR_TO_SECOND, true},
    {SQL_C_INTERVAL_MINUTE_TO_SECOND, TDW_C_INTERVAL_MINUTE_TO_SECOND, true},
};

// The byte size of the ODBC interval structure.
const int32_t INTERVAL_CAPACITY = 28;

}  // namespace

SqlCTypeMetadataFactory::SqlCTypeMetadataFactory()
    : m_cCharEncoding(talvik_wstring::s_appCharEncoding), m_sqlCDataTypeUtilities(nullptr)
{
}

SqlCTypeMetadataFactory::SqlCTypeMetadataFactory(SqlCDataTypeUtilities* in_utilities)
    : m_cCharEncoding(talvik_wstring::s_appCharEncoding), m_sqlCDataTypeUtilities(in_utilities)
{
}

SqlCTypeMetadataFactory::~SqlCTypeMetadataFactory() {}

bool SqlCTypeMetadataFactory::ShouldCallCreateNewCustomSqlCTypeMetadata(int16_t in_sqlCType) const
{
    SqlCDataTypeUtilities& utilities = GetUtilities();
    return in_sqlCType >= FIRST_CUSTOM_C_TYPE && utilities.IsSupportedCustomType(in_sqlCType);
}

bool SqlCTypeMetadataFactory::ResetCustomTypeDefaults(SqlCTypeMetadata* /*io_metadata*/)
{
    return false;
}

AutoPtr<SqlCTypeMetadata> SqlCTypeMetadataFactory::CreateNewCustomSqlCTypeMetadata(
    int16_t /*in_sqlCType*/)
{
    TALVIK_THROW(InvalidOperationException(
        SupportError(SI_ERR_INVALID_OPR),
        TALVIK_BROKEN_CALL_PARAMS("SqlCTypeMetadataFactory::CreateNewCustomSqlCTypeMetadata")));
}

AutoPtr<SqlCTypeMetadata> SqlCTypeMetadataFactory::CreateNewSqlCTypeMetadata(int16_t in_sqlCType)
{
    if (ShouldCallCreateNewCustomSqlCTypeMetadata(in_sqlCType))
        return CreateNewCustomSqlCTypeMetadata(in_sqlCType);
    AutoPtr<SqlCTypeMetadata> metadata(
        new SqlCTypeMetadata(in_sqlCType, GetUtilities().RequiresPrecision(in_sqlCType)));
    ResetTypeDefaults(metadata.Get());
    return metadata;
}

void SqlCTypeMetadataFactory::ResetTypeDefaults(SqlCTypeMetadata* io_metadata)
{
    io_metadata->ClearTypeFlags();
    if (!ResetCustomTypeDefaults(io_metadata))
        SetupStandardTypeDefaults(*io_metadata);
}

void SqlCTypeMetadataFactory::SetupStandardTypeDefaults(SqlCTypeMetadata& io_metadata)
{
    const int16_t cType = io_metadata.GetSqlCType();
    io_metadata.SetEncoding(cType == SQL_C_CHAR ? GetCCharEncoding()
                                                : talvik_wstring::s_driverManagerEncoding);
    for (const CRow& row : C_ROWS) {
        if (row.cType != cType)
            continue;
        io_metadata.SetTDWType(row.tdwType);
        if (row.fixed)
            io_metadata.SetFixedCapacity(row.capacity);
        io_metadata.SetPrecision(row.precision);
        io_metadata.SetScale(row.scale);
        io_metadata.SetLengthOrIntervalPrecision(row.length);
        io_metadata.SetRadix(row.radix);
        SetTypeFamilyFlags(io_metadata, row.flags);
        return;
    }
    for (const CIntervalRow& row : C_INTERVAL_ROWS) {
        if (row.cType != cType)
            continue;
        if (row.hasSeconds)
            SetupIntervalSecondsMetadata(io_metadata, row.tdwType);
        else
            SetupIntervalMetadata(io_metadata, row.tdwType);
        return;
    }
    TALVIK_THROW(InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG_PARAM),
                                          TALVIK_BROKEN_CALL_PARAMS("io_typeMetadata")));
}

void SqlCTypeMetadataFactory::SetupIntervalMetadata(SqlCTypeMetadata& io_metadata, TDWType in_type)
{
    io_metadata.SetTDWType(in_type);
    io_metadata.SetFixedCapacity(INTERVAL_CAPACITY);
    io_metadata.SetPrecision(0);
    io_metadata.SetScale(0);
    io_metadata.SetLengthOrIntervalPrecision(2);
    io_metadata.SetRadix(0);
    io_metadata.SetIsIntervalType(true);
}

void SqlCTypeMetadataFactory::SetupIntervalSecondsMetadata(SqlCTypeMetadata& io_metadata,
                                                           TDWType in_type)
{
    SetupIntervalMetadata(io_metadata, in_type);
    io_metadata.SetPrecision(6);
    io_metadata.SetScale(6);
    io_metadata.SetEncoding(talvik_wstring::s_driverManagerEncoding);
}

int32_t SqlCTypeMetadataFactory::GetStandardFixedCapacity(TDWType in_tdwType)
{
    for (const CRow& row : C_ROWS)
        if (row.tdwType == in_tdwType)
            return row.fixed ? row.capacity : 0;
    for (const CIntervalRow& row : C_INTERVAL_ROWS)
        if (row.tdwType == in_tdwType)
            return INTERVAL_CAPACITY;
    return 0;
}

SqlCDataTypeUtilities& SqlCTypeMetadataFactory::GetUtilities() const
{
    return m_sqlCDataTypeUtilities ? *m_sqlCDataTypeUtilities
                                   : *SingletonWrapperT<SqlCDataTypeUtilities>::GetInstance();
}

}  // namespace Support
}  // namespace Talvik
