// The data-store connection's default bulk converter factory: two range
// factories over the default table, SQL CHAR (39) to FLOAT (60) and DOUBLE
// (61) to CUSTOM (80). Its converters take every cell in the native form of
// its SQL type.
#pragma once

#include "Client/DSISqlToCBulkConverterFactory.h"

namespace Talvik {
namespace Support {
template <TDWType S, TDWType T, typename>
class SqlToCFunctor;
}  // namespace Support

namespace DSI {

// The default table: the character cells follow the encodings, every other
// supported pair runs the generic SQL-to-C functor of the pair.
struct DSISqlToCBulkConverterFunctorMap {
    template <int S, int C>
    using Functor = Support::SqlToCFunctor<static_cast<Support::TDWType>(S),
                                           static_cast<Support::TDWType>(C), void>;

    // The converter of a numeric, date/time or GUID pair on the SQL type's own
    // value (defined with the default table's typed cells).
    template <int S, int C>
    static Support::AutoPtr<Support::ISqlToCBulkConverter> BuildTyped(
        IConnection& in_connection, const Support::SqlTypeMetadata& in_source,
        const Support::SqlCTypeMetadata& in_target);
};

// The builder in each filled cell of the default table.
template <int S, int C>
using DefaultSqlToCBulkBuilder =
    Impl::SqlToCBulkBuilderFuncGenerator<true, S, C, DSISqlToCBulkConverterFunctorMap,
                                         Impl::DSISqlToCBulkConverterWrapperMap,
                                         Support::CharToCharIdentEncCvtFunctor,
                                         Support::CharToFromWCharCvtFunctor>;

struct DefaultSqlToCBulkBuilderFuncGenerator {
    static void FillBulkTable(int in_firstSqlType, int in_lastSqlType,
                              SqlToCBulkBuilder (*io_rows)[SQLTOC_BULK_COLUMNS]);
};

using DSIDefaultSqlToCBulkConverterFactory_CharToFloat =
    DSISqlToCBulkConverterFactoryForSqlRange<DefaultSqlToCBulkBuilderFuncGenerator,
                                             Support::TDW_SQL_CHAR, Support::TDW_SQL_FLOAT>;
using DSIDefaultSqlToCBulkConverterFactory_DoubleToMax =
    DSISqlToCBulkConverterFactoryForSqlRange<DefaultSqlToCBulkBuilderFuncGenerator,
                                             Support::TDW_SQL_DOUBLE, Support::TDW_SQL_CUSTOM>;

// The two parts, each new and owned by the caller.
ISqlToCBulkConverterFactory* InitializeDSIDefaultSqlToCBulkConverterFactory_CharToFloat(
    IConnection& in_connection);
ISqlToCBulkConverterFactory* InitializeDSIDefaultSqlToCBulkConverterFactory_DoubleToMax(
    IConnection& in_connection);

// Sends each request to the part that holds its source type. A throw while
// the high part is made releases the low one.
template <class G>
class DSIMultiPartDefaultSqlToCBulkConverterFactory : public ISqlToCBulkConverterFactory {
public:
    explicit DSIMultiPartDefaultSqlToCBulkConverterFactory(IConnection& in_connection)
        : m_low(InitializeDSIDefaultSqlToCBulkConverterFactory_CharToFloat(in_connection)),
          m_high(InitializeDSIDefaultSqlToCBulkConverterFactory_DoubleToMax(in_connection))
    {
    }

    // The high part goes first.
    ~DSIMultiPartDefaultSqlToCBulkConverterFactory() override
    {
        m_high.Reset();
        m_low.Reset();
    }

    Support::AutoPtr<Support::ISqlToCBulkConverter> Create(
        const Support::SqlTypeMetadata& in_source, const Support::SqlCTypeMetadata& in_target,
        Support::IWarningListener& in_listener) const override
    {
        const ISqlToCBulkConverterFactory& part =
            in_source.GetTDWType() <= Support::TDW_SQL_FLOAT ? *m_low : *m_high;
        return part.Create(in_source, in_target, in_listener);
    }

    const ISqlToCBulkConverterFactory& GetLowPart() const { return *m_low; }
    const ISqlToCBulkConverterFactory& GetHighPart() const { return *m_high; }

private:
    Support::AutoPtr<ISqlToCBulkConverterFactory> m_low;
    Support::AutoPtr<ISqlToCBulkConverterFactory> m_high;
};

using DSIDefaultSqlToCBulkConverterFactory =
    DSIMultiPartDefaultSqlToCBulkConverterFactory<DefaultSqlToCBulkBuilderFuncGenerator>;

}  // namespace DSI
}  // namespace Talvik
