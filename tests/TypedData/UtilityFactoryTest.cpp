// The utility factory, the process-wide start-up and shut-down of the value
// model, and a connection's own set of products.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <typeinfo>

#include "SingletonWrapperT.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlCDataPool.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/UtilityFactory.h"
#include "talvik_wstring.h"

using namespace Talvik::Support;

namespace {

using Flags = tdw_test::NeutralConversionFlags;

// A converter factory with empty tables.
struct RecordingConverterFactory : SqlConverterFactory {};

// Adds nothing to its base; the distinct type lets a dynamic_cast tell a product of the override
// from the default one.
struct MyDataFactory : SqlDataFactory {};

// Overrides only the two products a driver replaces.
struct DriverUtilityFactory : UtilityFactory {
    AutoPtr<SqlConverterFactory> CreateSqlConverterFactory() override
    {
        return AutoPtr<SqlConverterFactory>(new RecordingConverterFactory());
    }
    AutoPtr<SqlDataFactory> CreateSqlDataFactory() override
    {
        return AutoPtr<SqlDataFactory>(new MyDataFactory());
    }
};

// Passes both encodings on unchanged. As with the factories above, only its type matters, so that
// a dynamic_cast can recognise it.
struct MyMetadataFactory : SqlTypeMetadataFactory {
    MyMetadataFactory(EncodingType in_char, EncodingType in_wchar)
        : SqlTypeMetadataFactory(in_char, in_wchar)
    {
    }
};

// Shows whether the no-argument overload of CreateSqlTypeMetadataFactory reaches the two-argument
// override. Overriding one overload hides the others of the same name, so the using declaration is
// needed for a call without arguments to compile on this type.
struct EncodingUtilityFactory : DriverUtilityFactory {
    // Stays ENC_INVALID until the override runs, so a call that bypasses the override shows up as
    // a wrong encoding.
    EncodingType charEncoding = ENC_INVALID;
    using UtilityFactory::CreateSqlTypeMetadataFactory;
    AutoPtr<SqlTypeMetadataFactory> CreateSqlTypeMetadataFactory(EncodingType in_char,
                                                                 EncodingType in_wchar) override
    {
        charEncoding = in_char;
        return AutoPtr<SqlTypeMetadataFactory>(new MyMetadataFactory(in_char, in_wchar));
    }
};

// Restores the process-wide encodings a test changes.
struct SavedEncodings {
    // The initialisers read the statics when the object is constructed, so a test must declare it
    // before its first assignment to any of them.
    EncodingType app = talvik_wstring::s_appCharEncoding;
    EncodingType db = talvik_wstring::s_databaseCharEncoding;
    EncodingType dbw = talvik_wstring::s_databaseWCharEncoding;
    // Runs also when a failed ASSERT returns early from the test, so a changed encoding does not
    // leak into later tests of the same process.
    ~SavedEncodings()
    {
        talvik_wstring::s_appCharEncoding = app;
        talvik_wstring::s_databaseCharEncoding = db;
        talvik_wstring::s_databaseWCharEncoding = dbw;
    }
};

TEST(UtilityFactoryTest, SubclassKeepsTheOtherDefaults)
{
    SavedEncodings saved;
    talvik_wstring::s_databaseCharEncoding = ENC_US_ASCII;
    talvik_wstring::s_databaseWCharEncoding = ENC_UTF_16LE;
    // Has to be set before the factory makes its C metadata factory below, which takes the
    // application encoding at that moment.
    talvik_wstring::s_appCharEncoding = ENC_UTF_16LE;
    DriverUtilityFactory factory;
    EXPECT_EQ(factory.GetAssociatedConnection(), nullptr);
    // The temporary AutoPtr lives until the end of the full expression, so the object still exists
    // while its type is checked.
    EXPECT_NE(dynamic_cast<RecordingConverterFactory*>(factory.CreateSqlConverterFactory().Get()),
              nullptr);
    EXPECT_NE(dynamic_cast<MyDataFactory*>(factory.CreateSqlDataFactory().Get()), nullptr);
    EXPECT_FALSE(factory.CreateSqlDataTypeUtilities().IsNull());
    EXPECT_FALSE(factory.CreateSqlCDataTypeUtilities().IsNull());
    AutoPtr<SqlTypeMetadataFactory> metadata = factory.CreateSqlTypeMetadataFactory();
    // The call without arguments takes the two database encodings from the process-wide statics
    // set above.
    EXPECT_EQ(metadata->GetSqlCharEncoding(), ENC_US_ASCII);
    EXPECT_EQ(metadata->GetSqlWCharEncoding(), ENC_UTF_16LE);
    EXPECT_EQ(metadata->GetConversionFlagsSource(), nullptr);

    AutoPtr<SqlCTypeMetadataFactory> cMetadata = factory.CreateSqlCTypeMetadataFactory();
    // Changed after creation on purpose: the C metadata factory must go on reporting ENC_UTF_16LE,
    // which shows that it holds the encoding it was created with and does not read the static on
    // each call.
    talvik_wstring::s_appCharEncoding = ENC_UTF_8;
    EXPECT_EQ(cMetadata->GetCCharEncoding(), ENC_UTF_16LE);
    // A C metadata factory straight from the utility factory has no utilities attached. In the
    // result of CreateConnectionValueModel they are linked, as the last test checks.
    EXPECT_EQ(cMetadata->GetSqlCDataTypeUtilities(), nullptr);
}

// The plain factory's converter factory is the plain one, its tables filled.
TEST(UtilityFactoryTest, PlainFactoryMakesTheTabledConverterFactory)
{
    UtilityFactory plain;
    AutoPtr<SqlConverterFactory> converters = plain.CreateSqlConverterFactory();
    ASSERT_FALSE(converters.IsNull());
    // The typeid comparison demands the exact class; a dynamic_cast would accept a subclass such
    // as RecordingConverterFactory too.
    EXPECT_TRUE(typeid(*converters.Get()) == typeid(SqlConverterFactory));
    EXPECT_EQ(converters->GetConversionFlagsSource(), nullptr);
    // One pair from each direction (SQL to C, C to SQL, SQL to SQL), so a table that was left
    // empty fails its own line.
    EXPECT_TRUE(converters->HasSqlToCBuilder(TDW_SQL_SINTEGER, TDW_C_CHAR));
    EXPECT_TRUE(converters->HasCToSqlBuilder(TDW_C_SLONG, TDW_SQL_WCHAR));
    EXPECT_TRUE(converters->HasSqlToSqlBuilder(TDW_SQL_VARCHAR, TDW_SQL_SINTEGER));
}

TEST(UtilityFactoryTest, NoArgumentMetadataFactoryGoesThroughTheOverride)
{
    SavedEncodings saved;
    talvik_wstring::s_databaseCharEncoding = ENC_US_ASCII;
    EncodingUtilityFactory factory;
    AutoPtr<SqlTypeMetadataFactory> metadata = factory.CreateSqlTypeMetadataFactory();
    EXPECT_NE(dynamic_cast<MyMetadataFactory*>(metadata.Get()), nullptr);
    // The override was given the process-wide character encoding, so the no-argument overload
    // fills in the arguments and then dispatches virtually.
    EXPECT_EQ(factory.charEncoding, ENC_US_ASCII);
}

TEST(UtilityFactoryTest, MissingInstancesStopTheProcess)
{
    // GetInstance only stops the process while nothing is installed, so an instance left behind by
    // another test has to be ruled out first.
    ASSERT_FALSE(SingletonWrapperT<SqlConverterFactory>::HasInstance());
    // EXPECT_DEATH runs the statement in a child process and matches the second argument, a
    // regular expression, against its stderr. That is why the parentheses in the patterns below
    // are escaped.
    EXPECT_DEATH(SingletonWrapperT<SqlConverterFactory>::GetInstance(), "s_instance");
    Flags flags;
    EXPECT_DEATH(InstallProcessWideValueModel(AutoPtr<UtilityFactory>(), flags),
                 "!in_utilityFactory.IsNull\\(\\)");
    struct NullConverterFactory : DriverUtilityFactory {
        AutoPtr<SqlConverterFactory> CreateSqlConverterFactory() override
        {
            return AutoPtr<SqlConverterFactory>();
        }
    };
    // The factory itself is valid here, so the check that fires is the one on the product being
    // installed, in_instance, and not the one on in_utilityFactory. Whatever was installed before
    // the stop exists in the child process only, so this test needs no shut-down.
    EXPECT_DEATH(InstallProcessWideValueModel(AutoPtr<UtilityFactory>(new NullConverterFactory()),
                                              flags),
                 "Assertion Failed: !in_instance.IsNull\\(\\)");
    // A null product of the other kinds stops the process at its install.
    struct NullDataFactory : DriverUtilityFactory {
        AutoPtr<SqlDataFactory> CreateSqlDataFactory() override { return AutoPtr<SqlDataFactory>(); }
    };
    EXPECT_DEATH(InstallProcessWideValueModel(AutoPtr<UtilityFactory>(new NullDataFactory()), flags),
                 "Assertion Failed: !in_instance.IsNull\\(\\)");
}

TEST(UtilityFactoryTest, StartUpInstallsAndShutDownRemoves)
{
    // The installed products hand back this very address as their flags source, so the object must
    // live until DeleteProcessWideValueModel has run.
    Flags driver;
    InstallProcessWideValueModel(AutoPtr<UtilityFactory>(new DriverUtilityFactory()), driver);
    auto* converters =
        dynamic_cast<RecordingConverterFactory*>(SingletonWrapperT<SqlConverterFactory>::GetInstance());
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(converters, nullptr);
    EXPECT_EQ(converters->GetConversionFlagsSource(), &driver);
    EXPECT_NE(dynamic_cast<MyDataFactory*>(SingletonWrapperT<SqlDataFactory>::GetInstance()), nullptr);
    EXPECT_TRUE(SingletonWrapperT<SqlDataTypeUtilities>::HasInstance());
    EXPECT_TRUE(SingletonWrapperT<SqlCDataTypeUtilities>::HasInstance());
    EXPECT_EQ(SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance()->GetConversionFlagsSource(),
              &driver);
    ASSERT_NE(SqlCDataPool::s_poolInstance, nullptr);

    // The process-wide pool works over the installed C metadata factory.
    AutoPtr<SqlCData> value = SqlCDataPool::s_poolInstance->Get(SQL_C_SLONG);
    EXPECT_EQ(&value->GetFactory(), SingletonWrapperT<SqlCTypeMetadataFactory>::GetInstance());
    SqlCDataPool::s_poolInstance->Release(value);

    // A second start-up replaces the products and keeps the pool.
    SqlCDataPool* pool = SqlCDataPool::s_poolInstance;
    // From here on, converters serves only as an address to compare with; it must not be
    // dereferenced once its factory has been replaced.
    InstallProcessWideValueModel(AutoPtr<UtilityFactory>(new DriverUtilityFactory()), driver);
    EXPECT_NE(SingletonWrapperT<SqlConverterFactory>::GetInstance(), converters);
    EXPECT_EQ(SqlCDataPool::s_poolInstance, pool);

    // Besides being checked, the removal leaves the process clean for the tests that require
    // HasInstance() to be false. A test that installs the process-wide model must also delete it.
    DeleteProcessWideValueModel();
    EXPECT_FALSE(SingletonWrapperT<SqlConverterFactory>::HasInstance());
    EXPECT_FALSE(SingletonWrapperT<SqlDataFactory>::HasInstance());
    EXPECT_FALSE(SingletonWrapperT<SqlDataTypeUtilities>::HasInstance());
    EXPECT_FALSE(SingletonWrapperT<SqlTypeMetadataFactory>::HasInstance());
    EXPECT_FALSE(SingletonWrapperT<SqlCDataTypeUtilities>::HasInstance());
    EXPECT_FALSE(SingletonWrapperT<SqlCTypeMetadataFactory>::HasInstance());
    EXPECT_EQ(SqlCDataPool::s_poolInstance, nullptr);
}

TEST(UtilityFactoryTest, ConnectionGetsItsOwnProducts)
{
    SavedEncodings saved;
    // Set before the connection's products are made; the encodings of the C metadata factory and
    // of the pooled value below both derive from it.
    talvik_wstring::s_appCharEncoding = ENC_US_ASCII;
    // The factory only keeps the connection's address.
    alignas(8) unsigned char storage[16] = {};
    Talvik::DSI::IConnection& connection = *reinterpret_cast<Talvik::DSI::IConnection*>(storage);
    Flags connectionFlags;

    // Notes which connection the factory is associated with at the moment a product is requested.
    // The factory is handed over in an AutoPtr, so it reports through a pointer to a variable of
    // the test instead of a member that would have to be read afterwards.
    struct SeeingFactory : DriverUtilityFactory {
        Talvik::DSI::IConnection** seen;
        explicit SeeingFactory(Talvik::DSI::IConnection** out_seen) : seen(out_seen) {}
        AutoPtr<SqlDataFactory> CreateSqlDataFactory() override
        {
            *seen = GetAssociatedConnection();
            // Goes on to the parent's override, so the product is still a MyDataFactory.
            return DriverUtilityFactory::CreateSqlDataFactory();
        }
    };
    Talvik::DSI::IConnection* seen = nullptr;
    ValueModelServices services = CreateConnectionValueModel(
        AutoPtr<UtilityFactory>(new SeeingFactory(&seen)), connection, connectionFlags);
    // Proves the order inside CreateConnectionValueModel: the connection is associated before the
    // data factory is requested. Otherwise seen would still be null.
    EXPECT_EQ(seen, &connection);
    EXPECT_EQ(services.m_sqlConverterFactory->GetConversionFlagsSource(), &connectionFlags);
    ASSERT_FALSE(services.m_typeConversionInfo.IsNull());
    // Compares addresses: the converter factory must refer to the same conversion info object that
    // services holds, not to an equal one.
    EXPECT_EQ(&services.m_sqlConverterFactory->GetTypeConversionInfo(),
              services.m_typeConversionInfo.Get());
    EXPECT_TRUE(services.m_typeConversionInfo->IsSupportedCType(SQL_C_SLONG));
    EXPECT_EQ(services.m_sqlTypeMetadataFactory->GetConversionFlagsSource(), &connectionFlags);
    EXPECT_EQ(services.m_sqlCTypeMetadataFactory->GetCCharEncoding(), ENC_US_ASCII);
    // The C metadata factory is likewise linked to the utilities held in the same services object,
    // so these products belong together and should not be mixed with those of another connection.
    EXPECT_EQ(services.m_sqlCTypeMetadataFactory->GetSqlCDataTypeUtilities(),
              services.m_sqlCDataTypeUtilities.Get());
    ASSERT_FALSE(services.m_sqlCDataPool.IsNull());
    // The pool needs no process-wide instance: it uses the connection's factory.
    EXPECT_FALSE(SingletonWrapperT<SqlCDataTypeUtilities>::HasInstance());
    AutoPtr<SqlCData> value = services.m_sqlCDataPool->Get(SQL_C_CHAR);
    EXPECT_EQ(&value->GetFactory(), services.m_sqlCTypeMetadataFactory.Get());
    EXPECT_EQ(value->GetMetadata()->GetEncoding(), ENC_US_ASCII);
    // The value goes back while services, and with it the pool and the factory the value refers
    // to, still exists.
    services.m_sqlCDataPool->Release(value);
    // Building a connection's products must not install anything process-wide as a side effect.
    EXPECT_FALSE(SingletonWrapperT<SqlConverterFactory>::HasInstance());
}

}  // namespace
