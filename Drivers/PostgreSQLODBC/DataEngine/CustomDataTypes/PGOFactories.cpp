// Value and converter factories of the driver.
#include "PGOFactories.h"

#include <sqlext.h>

#include <cstring>

#include "DSCharBaseDataType.h"
#include "DSCharConverter.h"
#include "EncodingInfo.h"
#include "ConvertFromCharFunctor.h"
#include "PGOCharDataTypes.h"
#include "TypedDataWrapper/ConversionFunctors/SqlApproxNumToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctorPairs.h"
#include "TypedDataWrapper/Conversions/SqlToCBuildRecipes.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SingleRowConversionListener.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWGuid.h"

using namespace Talvik::Support;
using namespace Talvik::DriverSupport;

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

// The room in bytes that the text and GUID converters work with: a fixed-length C type answers
// with its fixed capacity, any other with the octet length from its metadata, cast to 32 bits.
int32_t Capacity(const SqlCTypeMetadata& in_metadata)
{
    return in_metadata.IsFixedLength() ? in_metadata.GetFixedCapacity()
                                       : static_cast<int32_t>(in_metadata.GetOctetLength());
}

// The converter between a character-backed value and a C buffer, or null
// when the pair takes the shared tables.
template <typename Converter>
AutoPtr<Converter> TextOrGuidConverter(const SqlTypeMetadata& in_sql, const SqlCTypeMetadata& in_c)
{
    const int32_t capacity = Capacity(in_c);
    // These SQL types are held as the server's text, so a character buffer exchanges that text
    // directly instead of a parsed value written out again. A wide type whose code unit is one
    // byte needs no widening and shares the narrow converter; that test has to come before the
    // general wide one, which would match it too.
    if (in_sql.GetSqlType() == SQL_INTERVAL_DAY_TO_SECOND || in_sql.IsIntegerType() ||
        in_sql.IsApproximateNumericType() || in_sql.IsExactNumericType() || in_sql.IsDatetimeType()) {
        if (in_c.IsCharacterType() ||
            (in_c.IsWideCharacterType() && EncodingInfo::GetNumBytesInCodeUnit(in_c.GetEncoding()) == 1))
            return AutoPtr<Converter>(new DSCharConverter(capacity));
        if (in_c.IsWideCharacterType())
            return AutoPtr<Converter>(new DSWCharConverter(capacity, in_c.GetEncoding()));
        // A number, date or interval paired with a C type that is not character stays with the
        // shared tables, which work on the parsed value.
        return AutoPtr<Converter>();
    }
    // Only the binary pairing of a GUID is taken over here; a GUID with any other C type reaches
    // the null below.
    if (in_sql.GetSqlType() == SQL_GUID && in_c.IsBinaryType())
        return AutoPtr<Converter>(new PGOGuidBinaryConverter(capacity));
    return AutoPtr<Converter>();
}

ConversionResult* OutOfRange()
{
    return ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN).Clone();
}

// NUMERIC and DECIMAL (not money) into a target that refuses NaN and the
// infinities (RefusesNonFinite): the server's words go as the double that
// holds them (NonFiniteConversion says why), as in bulk; any other value,
// and text made stale by a write to the value, takes the tables' converter.
template <TDWType T>
class PGONumericNonFiniteConverter : public ISqlToCConverter {
public:
    PGONumericNonFiniteConverter(AutoPtr<ISqlToCConverter> in_fallback,
                                 const NonFiniteConversion<T>& in_conversion, int32_t in_capacity)
        : m_fallback(std::move(in_fallback)), m_conversion(in_conversion), m_capacity(in_capacity)
    {
    }

    ConversionResult* Convert(SqlData& in_source, SqlCData& io_target) override
    {
        // Three kinds of source go to the fallback before any text is read: a value that is not
        // character-backed, a null, and a value written to since its text arrived. Reading stale
        // text would deliver the old number.
        DSCharBaseDataType* holder = m_holders.Find(&in_source);
        if (!holder || holder->IsNull() || holder->IsCharBufferStale())
            return m_fallback->Convert(in_source, io_target);
        // length goes in as the room in the target and comes back as the length to report.
        int32_t length = m_capacity;
        SingleRowConversionListener listener;
        // When the target takes no data the pointer is null, so the call below works out only the
        // length and the result.
        void* target = io_target.IsWriteData() ? io_target.GetValuePointer() : nullptr;
        // False means the text is not one of the non-finite words. An ordinary 12.50 therefore
        // leaves through the fallback, which also sets the null flag and the length of io_target.
        if (!WriteNumericNonFinite<T>(m_conversion, holder->GetCharBuffer(),
                                      holder->GetCharLength(), target, length, listener))
            return m_fallback->Convert(in_source, io_target);
        io_target.SetNull(false);
        io_target.SetConvertedLength(length);
        return listener.TakeResult();
    }

private:
    AutoPtr<ISqlToCConverter> m_fallback;
    NonFiniteConversion<T> m_conversion;
    DSCharHolderLookup m_holders;
    int32_t m_capacity;
};

template <TDWType T>
AutoPtr<ISqlToCConverter> MakeNonFiniteConverter(AutoPtr<ISqlToCConverter> in_fallback,
                                                 const SqlTypeMetadata& in_sql,
                                                 const SqlCTypeMetadata& in_c)
{
    // One set of inputs supplies the capacity to both the conversion and the converter, so the two
    // cannot disagree about the size of the target.
    const SqlToCBuild::Inputs inputs{in_sql, in_c, SqlToCBuild::TargetCapacity(in_sql, in_c),
                                     false};
    return AutoPtr<ISqlToCConverter>(new PGONumericNonFiniteConverter<T>(
        std::move(in_fallback), MakeNonFiniteConversion<T>(inputs), inputs.capacity));
}

// The converter of a numeric into target in_target that refuses NaN and the
// infinities; in_fallback itself for any other target.
AutoPtr<ISqlToCConverter> WithNonFiniteRefusal(AutoPtr<ISqlToCConverter> in_fallback,
                                               const SqlTypeMetadata& in_sql,
                                               const SqlCTypeMetadata& in_c)
{
    // The macro makes one case for each target in the shared list. RefusesNonFinite is a
    // compile-time constant there, so a case either returns the wrapper or breaks out to the plain
    // return at the end.
    switch (in_c.GetTDWType()) {
#define PGO_NON_FINITE_CASE(S, T, M, H, R)                                                  \
    case T:                                                                                 \
        if constexpr (RefusesNonFinite(T))                                                  \
            return MakeNonFiniteConverter<T>(std::move(in_fallback), in_sql, in_c);         \
        break;
        // The list is expanded for NUMERIC alone, yet DECIMAL sources use the same cases, because
        // the switch looks only at the target type.
        PLENTH_SQLTOC_EXACT_SOURCE(PGO_NON_FINITE_CASE, TDW_SQL_NUMERIC)
#undef PGO_NON_FINITE_CASE
    default: break;
    }
    // in_fallback is moved from only on a path that returns a wrapper, so it still holds the
    // converter here.
    return in_fallback;
}

}  // namespace

// The two factories made by this class depend on each other: the converters look for the
// character-backed values that the data factory creates, and fall back to the tables when they are
// given another kind of value.
AutoPtr<SqlConverterFactory> PGOUtilityFactory::CreateSqlConverterFactory()
{
    return AutoPtr<SqlConverterFactory>(new PGOSqlConverterFactory());
}

AutoPtr<SqlDataFactory> PGOUtilityFactory::CreateSqlDataFactory()
{
    return AutoPtr<SqlDataFactory>(new PGOSqlDataFactory());
}

SqlData* PGOSqlDataFactory::CreateNewCustomSqlData(SqlTypeMetadata* in_metadata)
{
    switch (in_metadata->GetTDWType()) {
    case TDW_SQL_BIT: return new DSCharBitType(in_metadata);
    case TDW_SQL_NUMERIC:
    case TDW_SQL_DECIMAL: return new PGOCharExactNumericType(in_metadata);
    case TDW_SQL_STINYINT: return new DSCharIntType<signed char>(in_metadata);
    case TDW_SQL_UTINYINT: return new DSCharIntType<unsigned char>(in_metadata);
    case TDW_SQL_SSMALLINT: return new DSCharIntType<short>(in_metadata);
    case TDW_SQL_USMALLINT: return new DSCharIntType<unsigned short>(in_metadata);
    case TDW_SQL_SINTEGER: return new DSCharIntType<int>(in_metadata);
    case TDW_SQL_UINTEGER: return new DSCharIntType<unsigned int>(in_metadata);
    case TDW_SQL_SBIGINT: return new DSCharIntType<long long>(in_metadata);
    case TDW_SQL_UBIGINT: return new DSCharIntType<unsigned long long>(in_metadata);
    case TDW_SQL_REAL: return new DSCharRealType(in_metadata);
    // FLOAT and DOUBLE share one class while REAL has its own, matching the bulk sources, where
    // the first two parse to double and REAL to float.
    case TDW_SQL_FLOAT:
    case TDW_SQL_DOUBLE: return new PGOCharDoubleType(in_metadata);
    case TDW_SQL_TYPE_DATE: return new PGOCharDateType(in_metadata);
    case TDW_SQL_TYPE_TIME: return new DSCharTimeType(in_metadata);
    case TDW_SQL_TYPE_TIMESTAMP: return new PGOCharTimestampType(in_metadata);
    case TDW_SQL_INTERVAL_DAY_TO_SECOND: return new DSCharIntervalDaySecondType(in_metadata);
    case TDW_SQL_GUID: return new DSCharGuidType(in_metadata);
    default: return nullptr;
    }
}

// The tests run from the special cases to the general one, and the first that yields a converter
// decides; null leaves the pair to the shared tables. For example, INTEGER into C CHAR skips the
// numeric tests and gets the text converter from the last line, while INTEGER into a C integer
// gets null there.
AutoPtr<ISqlToCConverter> PGOSqlConverterFactory::CreateNewCustomSqlToCConverter(
    const SqlData& in_source, const SqlCData& in_target, IWarningListener*)
{
    const SqlTypeMetadata& sql = *in_source.GetMetadata();
    const SqlCTypeMetadata& c = *in_target.GetMetadata();
    const TDWType source = sql.GetTDWType();
    const TDWType target = c.GetTDWType();
    // SQL_C_DEFAULT stands for the column's default C type, C CHAR for NUMERIC
    // and DECIMAL: the server's text, as a C CHAR target and a bound rowset get
    // it, never the number written again (which drops the zero of -0.5 and
    // refuses NaN).
    if ((source == TDW_SQL_NUMERIC || source == TDW_SQL_DECIMAL) && target == TDW_C_DEFAULT &&
        TypeConversionInfo::GetCDefaultType(source) == TDW_C_CHAR)
        return AutoPtr<ISqlToCConverter>(new DSCharConverter(Capacity(c)));
    // Floating targets are tested before the general refusal test, so they get the converter that
    // can write NaN and the infinities. Money is kept out because that converter parses with
    // default MoneyParseSettings, which do not mark the text as money.
    if ((source == TDW_SQL_NUMERIC || source == TDW_SQL_DECIMAL) &&
        (target == TDW_C_DOUBLE || target == TDW_C_FLOAT) &&
        sql.GetDataSourceType() != PGO_MONEY_TYPE) {
        // The tables' own builder makes the fallback, so values the wrapper declines convert as
        // they would without it. An empty slot means there is no fallback to wrap, and control
        // moves on to the later tests.
        const SqlToCBuilder builder = m_sqlToCBuilders[Index(source, target)];
        if (builder)
            return AutoPtr<ISqlToCConverter>(new PGONumericFloatingConverter(
                builder(sql, c, m_flagsSource), Capacity(c), target == TDW_C_DOUBLE));
    }
    if ((source == TDW_SQL_NUMERIC || source == TDW_SQL_DECIMAL) && RefusesNonFinite(target) &&
        sql.GetDataSourceType() != PGO_MONEY_TYPE) {
        const SqlToCBuilder builder = m_sqlToCBuilders[Index(source, target)];
        if (builder)
            return WithNonFiniteRefusal(builder(sql, c, m_flagsSource), sql, c);
    }
    // A money column into a C double arrives here after failing both money tests, gets null since
    // the target is not character, and so takes the tables' converter.
    return TextOrGuidConverter<ISqlToCConverter>(sql, c);
}

AutoPtr<ICToSqlConverter> PGOSqlConverterFactory::CreateNewCustomCToSqlConverter(
    const SqlCData& in_source, const SqlData& in_target, IWarningListener*)
{
    // The helper expects the SQL side first in either direction, so the target's metadata is
    // passed before the source's.
    return TextOrGuidConverter<ICToSqlConverter>(*in_target.GetMetadata(), *in_source.GetMetadata());
}

// Follows the same steps as PGONumericNonFiniteConverter, but the choice between double and float
// is made at run time from m_isDouble, since the writer takes the C type as a template argument.
ConversionResult* PGONumericFloatingConverter::Convert(SqlData& in_source, SqlCData& io_target)
{
    DSCharBaseDataType* holder = m_holders.Find(&in_source);
    if (!holder || holder->IsNull() || holder->IsCharBufferStale())
        return m_fallback->Convert(in_source, io_target);
    int32_t length = m_capacity;
    SingleRowConversionListener listener;
    void* target = io_target.IsWriteData() ? io_target.GetValuePointer() : nullptr;
    const bool written =
        m_isDouble ? WriteNumericFloating<TDW_C_DOUBLE>(holder->GetCharBuffer(),
                                                        holder->GetCharLength(),
                                                        MoneyParseSettings(), target, length,
                                                        listener)
                   : WriteNumericFloating<TDW_C_FLOAT>(holder->GetCharBuffer(),
                                                       holder->GetCharLength(),
                                                       MoneyParseSettings(), target, length,
                                                       listener);
    // The text was not one the writer handles itself, so the exact value is converted instead. The
    // null flag and length are set below only after a successful write.
    if (!written)
        return m_fallback->Convert(in_source, io_target);
    io_target.SetNull(false);
    io_target.SetConvertedLength(length);
    return listener.TakeResult();
}

ConversionResult* PGOGuidBinaryConverter::Convert(SqlData& in_source, SqlCData& io_target)
{
    if (in_source.IsNull()) {
        io_target.SetNull(true);
        return nullptr;
    }
    io_target.SetNull(false);
    // The length is reported before the capacity is tested, so a caller with an 8-byte buffer gets
    // the out-of-range result and still learns that 16 bytes are needed. Nothing is written in
    // that case: a GUID is not cut short.
    io_target.SetConvertedLength(GUID_BINARY_LENGTH);
    if (m_capacity < GUID_BINARY_LENGTH)
        return OutOfRange();
    WriteGuidBinary(*static_cast<const TDWGuid*>(in_source.GetBuffer()), io_target.GetValuePointer());
    return nullptr;
}

ConversionResult* PGOGuidBinaryConverter::Convert(SqlCData& in_source, SqlData& io_target)
{
    if (in_source.IsNull()) {
        io_target.SetNull(true);
        return nullptr;
    }
    io_target.SetNull(false);
    // The length must match exactly, so 15 and 17 bytes are both refused and the GUID in io_target
    // is not overwritten. m_capacity plays no part in this direction.
    if (in_source.GetLength() != GUID_BINARY_LENGTH)
        return OutOfRange();
    const unsigned char* in = static_cast<const unsigned char*>(in_source.GetValuePointer());
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    // The fields lie at offsets 0, 4, 6 and 8. Copying bytes avoids any alignment demand on the
    // caller's buffer and keeps the machine's byte order: on a little-endian machine the bytes 33
    // 22 11 00 become data1 0x00112233.
    std::memcpy(&data1, in, 4);
    std::memcpy(&data2, in + 4, 2);
    std::memcpy(&data3, in + 6, 2);
    // A copy is valid whatever its source.
    const TDWGuid parsed(data1, data2, data3, in + 8);
    *static_cast<TDWGuid*>(io_target.GetBuffer()) = TDWGuid(parsed);
    return nullptr;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
