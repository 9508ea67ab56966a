/*
 * Builds the set of factories and utilities that handle SQL and C data, either for the whole
 * process or for one connection. Both routes take over a UtilityFactory and let MakeProducts call
 * its Create methods in a fixed order. The process route moves the products into singletons and
 * adds a shared data pool, to be undone by DeleteProcessWideValueModel. The connection route keeps
 * them in the returned ValueModelServices, which owns them and the conversion info and pool that
 * link them.
 */
#include "TypedDataWrapper/UtilityFactory.h"

#include "SingletonWrapperT.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TalvikAbortAt.h"
#include "TalvikAssert.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlCDataPool.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

UtilityFactory::~UtilityFactory() {}

AutoPtr<SqlConverterFactory> UtilityFactory::CreateSqlConverterFactory()
{
    return AutoPtr<SqlConverterFactory>(new SqlConverterFactory());
}

AutoPtr<SqlDataFactory> UtilityFactory::CreateSqlDataFactory()
{
    return AutoPtr<SqlDataFactory>(new SqlDataFactory());
}

AutoPtr<SqlDataTypeUtilities> UtilityFactory::CreateSqlDataTypeUtilities()
{
    return AutoPtr<SqlDataTypeUtilities>(new SqlDataTypeUtilities());
}

AutoPtr<SqlTypeMetadataFactory> UtilityFactory::CreateSqlTypeMetadataFactory()
{
    // The database encodings are read at the time of the call, so they must be set before the
    // factory is made.
    return CreateSqlTypeMetadataFactory(talvik_wstring::s_databaseCharEncoding,
                                        talvik_wstring::s_databaseWCharEncoding);
}

AutoPtr<SqlTypeMetadataFactory> UtilityFactory::CreateSqlTypeMetadataFactory(
    EncodingType in_sqlCharEncoding, EncodingType in_sqlWCharEncoding)
{
    return AutoPtr<SqlTypeMetadataFactory>(
        new SqlTypeMetadataFactory(in_sqlCharEncoding, in_sqlWCharEncoding));
}

AutoPtr<SqlCDataTypeUtilities> UtilityFactory::CreateSqlCDataTypeUtilities()
{
    return AutoPtr<SqlCDataTypeUtilities>(new SqlCDataTypeUtilities());
}

AutoPtr<SqlCTypeMetadataFactory> UtilityFactory::CreateSqlCTypeMetadataFactory()
{
    return AutoPtr<SqlCTypeMetadataFactory>(new SqlCTypeMetadataFactory());
}

// These members are defined here, where the headers included above make the product classes
// complete.
ValueModelServices::ValueModelServices() {}
ValueModelServices::ValueModelServices(ValueModelServices&&) noexcept = default;
ValueModelServices& ValueModelServices::operator=(ValueModelServices&&) noexcept = default;
ValueModelServices::~ValueModelServices() {}

namespace {

// The six products in start-up order; the flags source goes to the converter
// factory and the SQL metadata factory as soon as each exists. Those two are
// checked as they are made, before the flags source is handed to them, with
// the text of the install's check.
ValueModelServices MakeProducts(UtilityFactory& io_factory, IConversionFlagsSource& in_flags)
{
    ValueModelServices products;
    products.m_sqlConverterFactory = io_factory.CreateSqlConverterFactory();
    TALVIK_ASSERT_AS(!products.m_sqlConverterFactory.IsNull(), "!in_instance.IsNull()");
    products.m_sqlConverterFactory->AssociateConversionFlagsSource(in_flags);
    products.m_sqlDataFactory = io_factory.CreateSqlDataFactory();
    products.m_sqlDataTypeUtilities = io_factory.CreateSqlDataTypeUtilities();
    products.m_sqlTypeMetadataFactory = io_factory.CreateSqlTypeMetadataFactory();
    TALVIK_ASSERT_AS(!products.m_sqlTypeMetadataFactory.IsNull(), "!in_instance.IsNull()");
    products.m_sqlTypeMetadataFactory->AssociateConversionFlagsSource(&in_flags);
    products.m_sqlCDataTypeUtilities = io_factory.CreateSqlCDataTypeUtilities();
    products.m_sqlCTypeMetadataFactory = io_factory.CreateSqlCTypeMetadataFactory();
    return products;
}

// Detach empties the caller's pointer and hands the object to the singleton, so the later
// destruction of the products does not delete what was installed.
template <typename T>
void Install(AutoPtr<T>& in_instance)
{
    TALVIK_ASSERT(!in_instance.IsNull());
    SingletonWrapperT<T>::SetInstance(in_instance.Detach());
}

}  // namespace

void InstallProcessWideValueModel(AutoPtr<UtilityFactory> in_utilityFactory,
                                  IConversionFlagsSource& in_driverFlags)
{
    TALVIK_ASSERT(!in_utilityFactory.IsNull());
    // All six products exist before the first is installed, so a Create call that throws leaves
    // the singletons as they were.
    ValueModelServices products = MakeProducts(*in_utilityFactory, in_driverFlags);

    Install(products.m_sqlConverterFactory);
    Install(products.m_sqlDataFactory);
    Install(products.m_sqlDataTypeUtilities);
    Install(products.m_sqlTypeMetadataFactory);
    Install(products.m_sqlCDataTypeUtilities);
    Install(products.m_sqlCTypeMetadataFactory);

    // Must follow the installs, because the pool is built on the installed C metadata factory. An
    // existing pool is kept.
    if (!SqlCDataPool::s_poolInstance)
        SqlCDataPool::s_poolInstance =
            new SqlCDataPool(*SingletonWrapperT<SqlCTypeMetadataFactory>::GetInstance());
    in_utilityFactory.Reset();
}

void DeleteProcessWideValueModel()
{
    SingletonWrapperT<SqlCDataTypeUtilities>::DeleteInstance();
    SingletonWrapperT<SqlCTypeMetadataFactory>::DeleteInstance();
    SingletonWrapperT<SqlConverterFactory>::DeleteInstance();
    SingletonWrapperT<SqlDataFactory>::DeleteInstance();
    SingletonWrapperT<SqlDataTypeUtilities>::DeleteInstance();
    SingletonWrapperT<SqlTypeMetadataFactory>::DeleteInstance();
    delete SqlCDataPool::s_poolInstance;
    // Clearing the pointer is what lets a later install build a new pool.
    SqlCDataPool::s_poolInstance = nullptr;
}

// Builds a model that belongs to the caller and leaves the singletons alone. The utility factory
// is used up: it is released before the products are returned.
ValueModelServices CreateConnectionValueModel(AutoPtr<UtilityFactory> in_utilityFactory,
                                              DSI::IConnection& in_connection,
                                              IConversionFlagsSource& in_connectionFlags)
{
    TALVIK_ASSERT(!in_utilityFactory.IsNull());
    // Comes before MakeProducts so that the factory knows its connection when the first Create
    // method runs.
    in_utilityFactory->AssociateConnection(in_connection);
    ValueModelServices products = MakeProducts(*in_utilityFactory, in_connectionFlags);
    // MakeProducts checks only the converter factory and the SQL metadata factory, so this product
    // is checked before its first use.
    TALVIK_ASSERT(!products.m_sqlCTypeMetadataFactory.IsNull());
    products.m_sqlCTypeMetadataFactory->SetCCharEncoding(talvik_wstring::s_appCharEncoding);
    // Utilities already set by the factory are left in place; otherwise it borrows the ones from
    // this set, which products still owns.
    if (!products.m_sqlCTypeMetadataFactory->GetSqlCDataTypeUtilities())
        products.m_sqlCTypeMetadataFactory->SetSqlCDataTypeUtilities(products.m_sqlCDataTypeUtilities.Get());
    // Gets plain pointers to three products, so it must be made after them and used only while
    // they live. Returning products moves the owning pointers, not the objects, so these stay
    // valid.
    products.m_typeConversionInfo.Reset(new TypeConversionInfo(products.m_sqlCDataTypeUtilities.Get(),
                                                               products.m_sqlDataTypeUtilities.Get(),
                                                               products.m_sqlConverterFactory.Get()));
    // The converter factory and the conversion info refer to each other, so this half of the link
    // has to wait until the info exists.
    products.m_sqlConverterFactory->AssociateTypeConversionInfo(*products.m_typeConversionInfo);
    // Built on this connection's own metadata factory, unlike the process-wide pool, so it works
    // with the encoding and utilities set above.
    products.m_sqlCDataPool.Reset(new SqlCDataPool(*products.m_sqlCTypeMetadataFactory));
    in_utilityFactory.Reset();
    return products;
}

}  // namespace Support
}  // namespace Talvik
