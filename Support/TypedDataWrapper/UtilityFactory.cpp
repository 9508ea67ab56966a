#include "TypedDataWrapper/UtilityFactory.h"

#include "SingletonWrapperT.h"
#include "TalvikAssert.h"
#include "TypedDataWrapper/ISqlConverterFactory.h"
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

ValueModelServices::ValueModelServices() {}
ValueModelServices::ValueModelServices(ValueModelServices&&) noexcept = default;
ValueModelServices& ValueModelServices::operator=(ValueModelServices&&) noexcept = default;
ValueModelServices::~ValueModelServices() {}

namespace {

// The six products in start-up order; the flags source goes to the converter
// factory and the SQL metadata factory as soon as each exists.
ValueModelServices MakeProducts(UtilityFactory& io_factory, IConversionFlagsSource& in_flags)
{
    ValueModelServices products;
    products.m_converterFactory = io_factory.CreateSqlConverterFactory();
    TALVIK_ASSERT(!products.m_converterFactory.IsNull());
    products.m_converterFactory->AssociateConversionFlagsSource(in_flags);
    products.m_dataFactory = io_factory.CreateSqlDataFactory();
    products.m_sqlTypeUtilities = io_factory.CreateSqlDataTypeUtilities();
    products.m_sqlTypeMetadataFactory = io_factory.CreateSqlTypeMetadataFactory();
    TALVIK_ASSERT(!products.m_sqlTypeMetadataFactory.IsNull());
    products.m_sqlTypeMetadataFactory->AssociateConversionFlagsSource(&in_flags);
    products.m_cTypeUtilities = io_factory.CreateSqlCDataTypeUtilities();
    products.m_cTypeMetadataFactory = io_factory.CreateSqlCTypeMetadataFactory();
    return products;
}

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
    ValueModelServices products = MakeProducts(*in_utilityFactory, in_driverFlags);

    Install(products.m_converterFactory);
    Install(products.m_dataFactory);
    Install(products.m_sqlTypeUtilities);
    Install(products.m_sqlTypeMetadataFactory);
    Install(products.m_cTypeUtilities);
    Install(products.m_cTypeMetadataFactory);

    if (!SqlCDataPool::s_poolInstance)
        SqlCDataPool::s_poolInstance =
            new SqlCDataPool(*SingletonWrapperT<SqlCTypeMetadataFactory>::GetInstance());
    in_utilityFactory.Reset();
}

void DeleteProcessWideValueModel()
{
    SingletonWrapperT<SqlCDataTypeUtilities>::DeleteInstance();
    SingletonWrapperT<SqlCTypeMetadataFactory>::DeleteInstance();
    SingletonWrapperT<ISqlConverterFactory>::DeleteInstance();
    SingletonWrapperT<SqlDataFactory>::DeleteInstance();
    SingletonWrapperT<SqlDataTypeUtilities>::DeleteInstance();
    SingletonWrapperT<SqlTypeMetadataFactory>::DeleteInstance();
    delete SqlCDataPool::s_poolInstance;
    SqlCDataPool::s_poolInstance = nullptr;
}

ValueModelServices CreateConnectionValueModel(AutoPtr<UtilityFactory> in_utilityFactory,
                                              DSI::IConnection& in_connection,
                                              IConversionFlagsSource& in_connectionFlags)
{
    TALVIK_ASSERT(!in_utilityFactory.IsNull());
    in_utilityFactory->AssociateConnection(in_connection);
    ValueModelServices products = MakeProducts(*in_utilityFactory, in_connectionFlags);
    TALVIK_ASSERT(!products.m_cTypeMetadataFactory.IsNull());
    products.m_cTypeMetadataFactory->SetCCharEncoding(talvik_wstring::s_appCharEncoding);
    if (!products.m_cTypeMetadataFactory->GetSqlCDataTypeUtilities())
        products.m_cTypeMetadataFactory->SetSqlCDataTypeUtilities(products.m_cTypeUtilities.Get());
    products.m_cDataPool.Reset(new SqlCDataPool(*products.m_cTypeMetadataFactory));
    in_utilityFactory.Reset();
    return products;
}

}  // namespace Support
}  // namespace Talvik
