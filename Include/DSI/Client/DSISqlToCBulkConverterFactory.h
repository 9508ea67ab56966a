// The bulk converter factories: a table of builder functions per SQL type
// row and TDWType column, filled once from a generator when the connection
// makes its factory.
#pragma once

#include <type_traits>

#include "IConnection.h"
#include "ISqlToCBulkConverterFactory.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/Conversions/SqlToCBulkGenericBuilders.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace DSI {

// Makes the converter of one (SQL, C) pair; a pair without bulk support has
// no builder.
using SqlToCBulkBuilder = Support::AutoPtr<Support::ISqlToCBulkConverter> (*)(
    IConnection&, const Support::SqlTypeMetadata&, const Support::SqlCTypeMetadata&);

// Cells per row: one per TDWType number 0 to 80.
constexpr int SQLTOC_BULK_COLUMNS = 81;

// Generator G provides
//   static void FillBulkTable(int in_firstSqlType, int in_lastSqlType,
//                             SqlToCBulkBuilder (*io_rows)[SQLTOC_BULK_COLUMNS]);
// storing the builder of each supported pair whose SQL type lies in the range
// into row S - in_firstSqlType, cell C.
template <class G, int StartSqlType, int EndSqlType>
class DSISqlToCBulkConverterFactoryForSqlRange : public ISqlToCBulkConverterFactory {
public:
    static_assert(StartSqlType <= EndSqlType, "empty range");

    explicit DSISqlToCBulkConverterFactoryForSqlRange(IConnection& in_connection)
        : m_connection(in_connection)
    {
        G::FillBulkTable(StartSqlType, EndSqlType, m_table);
    }

    Support::AutoPtr<Support::ISqlToCBulkConverter> Create(
        const Support::SqlTypeMetadata& in_source, const Support::SqlCTypeMetadata& in_target,
        Support::IWarningListener&) const override
    {
        const int sourceType = in_source.GetTDWType();
        int targetType = in_target.GetTDWType();
        if (targetType == Support::TDW_C_DEFAULT)
            targetType = Support::TypeConversionInfo::GetCDefaultType(in_source.GetTDWType());
        if (sourceType < StartSqlType)
            TALVIK_ABORT("Assertion Failed: %s", "sourceType >= StartSqlType");
        // A type outside the table has no bulk converter: row by row decides.
        if (sourceType > EndSqlType || targetType < 0 || targetType >= SQLTOC_BULK_COLUMNS)
            return Support::AutoPtr<Support::ISqlToCBulkConverter>();
        const SqlToCBulkBuilder builder = m_table[sourceType - StartSqlType][targetType];
        if (!builder)
            return Support::AutoPtr<Support::ISqlToCBulkConverter>();
        return builder(m_connection, in_source, in_target);
    }

    // The cell of a pair, for the table's own checks.
    SqlToCBulkBuilder GetBuilder(int in_sqlType, int in_cType) const
    {
        return m_table[in_sqlType - StartSqlType][in_cType];
    }

private:
    IConnection& m_connection;
    SqlToCBulkBuilder m_table[EndSqlType - StartSqlType + 1][SQLTOC_BULK_COLUMNS] = {};
};

// The full range, SQL CHAR (39) to SQL CUSTOM (80).
template <class G>
class DSISqlToCBulkConverterFactory
    : public DSISqlToCBulkConverterFactoryForSqlRange<G, Support::TDW_SQL_CHAR,
                                                      Support::TDW_SQL_CUSTOM> {
public:
    explicit DSISqlToCBulkConverterFactory(IConnection& in_connection)
        : DSISqlToCBulkConverterFactoryForSqlRange<G, Support::TDW_SQL_CHAR,
                                                   Support::TDW_SQL_CUSTOM>(in_connection)
    {
    }
};

namespace Impl {

// Names the converter class around a functor.
struct DSISqlToCBulkConverterWrapperMap {
    template <class F>
    using Wrapper = Support::SqlToCBulkConverter<F, false>;
};

constexpr bool IsCharacterSqlType(int in_type)
{
    return in_type >= Support::TDW_SQL_CHAR && in_type <= Support::TDW_SQL_WLONGVARCHAR;
}

// The builder of one supported pair, the one function in the pair's cell.
// Character columns into C CHAR or C WCHAR follow the encodings (a copy of
// the shared encoding's code units, else a transcoding). The other pairs of
// the character, BIT, binary and interval sources run the pair's SQL-to-C
// functor, made by the pair's builder in the shared code with the
// connection answering the conversion flags. Any other pair takes the
// recipe that FunctorMap gives it (FunctorMap::BuildTyped<S, C>).
template <bool Supported, int SqlType, int CType, class FunctorMap, class WrapperMap,
          template <int> class IdentityFunctor, class ConversionFunctor>
struct SqlToCBulkBuilderFuncGenerator {
    static_assert(Supported, "an unsupported pair has an empty cell, not a builder");

    static constexpr bool IsCharacterPair =
        IsCharacterSqlType(SqlType) &&
        (CType == Support::TDW_C_CHAR || CType == Support::TDW_C_WCHAR);

    static Support::AutoPtr<Support::ISqlToCBulkConverter> Builder(
        IConnection& in_connection, const Support::SqlTypeMetadata& in_source,
        const Support::SqlCTypeMetadata& in_target)
    {
        if constexpr (IsCharacterPair) {
            // The character converters are instantiated once in the shared
            // code, the commonest road of a bulk fetch; the family's functor
            // and wrapper arguments must name those very classes.
            static_assert(std::is_same<typename WrapperMap::template Wrapper<IdentityFunctor<1>>,
                                       Support::SqlToCBulkConverter<
                                           Support::CharToCharIdentEncCvtFunctor<1>, false>>::value,
                          "the character copy is the shared code's");
            static_assert(std::is_same<ConversionFunctor, Support::CharToFromWCharCvtFunctor>::value,
                          "the character transcoding is the shared code's");
            return Support::MakeCharacterPairBulkConverter(in_source, in_target);
        } else if constexpr (Support::IsGenericBulkCell(SqlType, CType)) {
            const Support::SqlToCBulkGenericBuilder builder =
                Support::GetGenericSqlToCBulkBuilder(SqlType, CType);
            if (!builder)
                TALVIK_ABORT("Assertion Failed: %s", "builder");
            return builder(in_connection, in_source, in_target);
        } else {
            return FunctorMap::template BuildTyped<SqlType, CType>(in_connection, in_source,
                                                                    in_target);
        }
    }
};

}  // namespace Impl
}  // namespace DSI
}  // namespace Talvik
