// The driver base's properties, log prefix and log, the info-type map, the
// driver-manager dependent ODBC version, and the environment base.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <typeinfo>

#include "DMCharacteristics.h"
#include "DSIDriverProperties.h"
#include "DSIEnvProperties.h"
#include "DSIException.h"
#include "FileTestUtil.h"
#include "IMessageSource.h"
#include "Platform.h"
#include "SingletonWrapperT.h"
#include "StartupFixture.h"
#include "TalvikSettingReader.h"
#include "TestEnv.h"

using Talvik::DSI::DSIDriver;
using Talvik::Support::AttributeData;
using Talvik::Support::TalvikSettingReader;
using Talvik::Support::talvik_wstring;
using namespace startuptest;

namespace {

std::string Text(AttributeData* in_value)
{
    return in_value->GetWStringValue()->GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

// A settings store and platform as start-up leaves them, without a driver.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteIni("");
        TalvikSettingReader::InitializeInstance(talvik_wstring("talvik.ini"),
                                                talvik_wstring("TALVIKINI"),
                                                talvik_wstring("Driver"));
        Talvik::Support::Platform::InitializePlatform(false);
    }
    void TearDown() override
    {
        Talvik::Support::Platform::UninitializePlatform();
        TalvikSettingReader::Finalize();
        WriteIni("");
    }
};

}  // namespace

TEST_F(DriverTest, DefaultPropertiesOfEveryKey)
{
    using Talvik::Support::AttributeType;
    const struct {
        int key;
        AttributeType type;
        long long number;
        const char* text;
    } table[] = {
        {1, Talvik::Support::ATTR_UINT16, 0, nullptr},   {2, Talvik::Support::ATTR_UINT32, 2, nullptr},
        {3, Talvik::Support::ATTR_WSTRING, 0, ""},       {4, Talvik::Support::ATTR_WSTRING, 0, "03.80"},
        {5, Talvik::Support::ATTR_WSTRING, 0, "10.01.1193"}, {6, Talvik::Support::ATTR_UINT16, 0, nullptr},
        {7, Talvik::Support::ATTR_INT32, 65532, nullptr}, {8, Talvik::Support::ATTR_INT32, 65532, nullptr},
        {9, Talvik::Support::ATTR_INT32, 65532, nullptr}, {10, Talvik::Support::ATTR_INT32, 0, nullptr},
        {11, Talvik::Support::ATTR_UINT32, 1, nullptr},  {12, Talvik::Support::ATTR_INT16, 1, nullptr},
        {13, Talvik::Support::ATTR_UINT32, 2, nullptr},  {15, Talvik::Support::ATTR_INT16, 3, nullptr},
        {16, Talvik::Support::ATTR_WSTRING, 0, "1995"},  {17, Talvik::Support::ATTR_UINT32, 0, nullptr},
        {18, Talvik::Support::ATTR_UINT16, 2, nullptr},  {19, Talvik::Support::ATTR_UINT_NATIVE, 1024, nullptr},
        {20, Talvik::Support::ATTR_UINT32, 0, nullptr},  {21, Talvik::Support::ATTR_UINT32, 0, nullptr},
        {22, Talvik::Support::ATTR_UINT32, 1, nullptr},  {23, Talvik::Support::ATTR_UINT16, 80, nullptr},
        {25, Talvik::Support::ATTR_UINT32, 0, nullptr},  {26, Talvik::Support::ATTR_UINT32, 0, nullptr},
        {27, Talvik::Support::ATTR_UINT32, 1, nullptr},  {28, Talvik::Support::ATTR_UINT32, 1, nullptr},
        {29, Talvik::Support::ATTR_UINT32, 1, nullptr},  {30, Talvik::Support::ATTR_UINT32, 1, nullptr},
        {31, Talvik::Support::ATTR_UINT_NATIVE, 0, nullptr}, {32, Talvik::Support::ATTR_UINT32, 0, nullptr},
        {33, Talvik::Support::ATTR_UINT32, 0, nullptr},  {34, Talvik::Support::ATTR_UINT32, 1, nullptr},
        {35, Talvik::Support::ATTR_UINT32, 0, nullptr},  {36, Talvik::Support::ATTR_UINT32, 0, nullptr},
        {37, Talvik::Support::ATTR_UINT32, 0, nullptr},  {38, Talvik::Support::ATTR_UINT32, 1, nullptr},
        {39, Talvik::Support::ATTR_UINT32, 0, nullptr},  {40, Talvik::Support::ATTR_INT32, 4, nullptr},
    };
    StartupDriver driver;
    for (const auto& row : table) {
        AttributeData* value = driver.GetProperty(row.key);
        ASSERT_NE(nullptr, value) << row.key;
        EXPECT_EQ(row.type, value->GetType()) << row.key;
        if (row.text) {
            EXPECT_FALSE(value->GetWStringValue()->IsNull()) << row.key;
            EXPECT_EQ(row.text, Text(value)) << row.key;
            continue;
        }
        long long number = 0;
        switch (row.type) {
        case Talvik::Support::ATTR_INT16: number = value->GetInt16Value(); break;
        case Talvik::Support::ATTR_UINT16: number = value->GetUInt16Value(); break;
        case Talvik::Support::ATTR_INT32: number = value->GetInt32Value(); break;
        case Talvik::Support::ATTR_UINT32: number = value->GetUInt32Value(); break;
        default: number = static_cast<long long>(value->GetUIntNativeValue()); break;
        }
        EXPECT_EQ(row.number, number) << row.key;
    }
    // Key 14 is the application encoding; key 24 the NULL string.
    EXPECT_EQ(Talvik::Support::talvik_wstring::s_appCharEncoding,
              driver.GetProperty(14)->GetInt16Value());
    EXPECT_TRUE(driver.GetProperty(24)->GetWStringValue()->IsNull());
    // The conversion flags read their properties.
    EXPECT_FALSE(driver.ShouldNumericToStringKeepLeadingZero());
    EXPECT_TRUE(driver.ShouldNumericToStringTruncateZero());
    EXPECT_FALSE(driver.IsKeepTimestampZeroFraction());
}

TEST_F(DriverTest, MemoryManagerAndSwapEncryptionSettings)
{
    const struct {
        const char* key;
        const char* text;
        int property;
        unsigned long long expected;
    } table[] = {
        {"MemoryManagerStrategy", "7", 18, 2},       {"MemoryManagerStrategy", "3", 18, 3},
        {"MemoryManagerStrategy", "1", 18, 1},       {"MemoryManagerStrategy", "abc", 18, 2},
        {"MemoryManagerStrategy", "0", 18, 2},       {"MemoryManagerThresholdPercent", "101", 23, 80},
        {"MemoryManagerThresholdPercent", "100", 23, 100}, {"MemoryManagerThresholdPercent", "x", 23, 80},
        {"MemoryManagerMemoryLimit", "0", 19, 1024}, {"MemoryManagerMemoryLimit", "512", 19, 512},
        {"MemoryManagerMemoryLimit", "-5", 19, 1024}, {"MemoryManagerSwapDiskLimit", "2048", 31, 2048},
        {"MemoryManagerSwapDiskLimit", "lots", 31, 0}, {"EncryptSwapFile", "1", 33, 1},
        {"EncryptSwapFile", "true", 33, 0},          {"EncryptSwapFile", " 1", 33, 0},
    };
    for (const auto& row : table) {
        TalvikSettingReader::SetSetting(row.key, row.text, true);
        StartupDriver driver;
        AttributeData* value = driver.GetProperty(row.property);
        const unsigned long long got =
            value->GetType() == Talvik::Support::ATTR_UINT16 ? value->GetUInt16Value()
            : value->GetType() == Talvik::Support::ATTR_UINT32
                ? value->GetUInt32Value()
                : static_cast<unsigned long long>(value->GetUIntNativeValue());
        EXPECT_EQ(row.expected, got) << row.key << "=" << row.text;
        TalvikSettingReader::SetSetting(row.key, "", true);
    }
}

// A driver that keeps the base's utility factory gets the plain one, whose
// products are the defaults, the converter factory with its tables.
TEST_F(DriverTest, BaseHandsOutThePlainUtilityFactory)
{
    struct PlainDriver : DSIDriver {
        Talvik::DSI::IEnvironment* CreateEnvironment() override { return nullptr; }
    } driver;
    Talvik::Support::AutoPtr<Talvik::Support::UtilityFactory> factory(driver.CreateUtilityFactory());
    ASSERT_FALSE(factory.IsNull());
    EXPECT_TRUE(typeid(*factory.Get()) == typeid(Talvik::Support::UtilityFactory));
    EXPECT_EQ(factory->GetAssociatedConnection(), nullptr);
    Talvik::Support::AutoPtr<Talvik::Support::SqlConverterFactory> converters =
        factory->CreateSqlConverterFactory();
    ASSERT_FALSE(converters.IsNull());
    EXPECT_TRUE(typeid(*converters.Get()) == typeid(Talvik::Support::SqlConverterFactory));
    EXPECT_TRUE(converters->HasSqlToCBuilder(Talvik::Support::TDW_SQL_SINTEGER,
                                             Talvik::Support::TDW_C_CHAR));
}

TEST_F(DriverTest, MissingKeyThrowsAndSetPropertyReplaces)
{
    StartupDriver driver;
    const filetest::Caught caught = filetest::CatchError([&] { driver.GetProperty(41); });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ("DSIDriverPropNotFound", caught.key);
    EXPECT_EQ((std::vector<std::string>{"41"}), caught.params);
    EXPECT_EQ(Talvik::Support::DIAG_GENERAL_ERROR, caught.state);
    EXPECT_EQ(Talvik::Support::DSI_ERROR, caught.component);

    // The old value is deleted (the leak checker sees it otherwise).
    driver.SetProperty(3, AttributeData::MakeNewWStringAttributeData(talvik_wstring("Plenth")));
    EXPECT_EQ("Plenth", Text(driver.GetProperty(3)));
    driver.SetDefaultPropertyValues();
    EXPECT_EQ("", Text(driver.GetProperty(3)));
}

TEST(DriverDeathTest, VersionOutsideItsFormatStops)
{
    EXPECT_DEATH(
        {
            StartupDriver driver;
            driver.SetDefaultDriverVersion(100, 1, 0, 1193);
        },
        "Assertion Failed: 10 == Talvik::Support::talvik_sprintf");
}

TEST_F(DriverTest, LogPrefixAndTheDefaultDriverLog)
{
    const std::string dir = plenth_test::MakeTempDir("prefix");
    TalvikSettingReader::SetSetting("LogPath", dir, true);
    EXPECT_EQ("", DSIDriver::GetDriverLogPrefix().GetAsAnsiString(Talvik::Support::ENC_UTF_8));

    TalvikSettingReader::SetUseLogPrefix(true);
    struct passwd* user = getpwuid(getuid());
    ASSERT_NE(nullptr, user);
    const std::string prefix = std::string(user->pw_name) + "_" + std::to_string(getpid()) + "_";
    EXPECT_EQ(prefix, DSIDriver::GetDriverLogPrefix().GetAsAnsiString(Talvik::Support::ENC_UTF_8));
    {
        StartupDriver driver;
        Talvik::Support::ILogger* log = driver.GetDriverLog();
        EXPECT_EQ(log, driver.GetDriverLog());
        log->SetLogLevel(Talvik::Support::LOG_ERROR);
        log->LogError("Talvik::DSI", "T", "f", "prefixed %d", 1);
    }
    struct stat st;
    EXPECT_EQ(0, stat((dir + "/" + prefix + "driver.log").c_str(), &st));

    // Made once: the platform is not asked again.
    Talvik::Support::Platform::UninitializePlatform();
    EXPECT_EQ(prefix, DSIDriver::GetDriverLogPrefix().GetAsAnsiString(Talvik::Support::ENC_UTF_8));
    Talvik::Support::Platform::InitializePlatform(false);
    DSIDriver::SetDriverLogPrefix(talvik_wstring(std::string()));
}

TEST(DriverProperties, InfoTypesMapToDriverKeys)
{
    const std::pair<int, int> table[] = {{116, 1}, {10023, 28}, {10021, 2}, {77, 4},
                                         {84, 6},  {152, 11},   {166, 13},  {10000, 16}};
    const auto& map = Talvik::DSI::DSIDriverProperties::GetInstance();
    for (const auto& row : table) {
        Talvik::DSI::DSIDriverPropertyKey key = -1;
        EXPECT_TRUE(map.MapDriverInfoKeyToDSIDriverPropKey(row.first, key)) << row.first;
        EXPECT_EQ(row.second, key) << row.first;
    }
    Talvik::DSI::DSIDriverPropertyKey key = -7;
    EXPECT_FALSE(map.MapDriverInfoKeyToDSIDriverPropKey(6, key));
    EXPECT_EQ(-7, key);
}

// Key 4 under each driver manager. The manager is recognised by a symbol in
// the process's global scope, which cannot be taken back: each case runs in a
// child process that loads one stand-in library.
TEST(DriverManagerVersionDeathTest, Key4FollowsTheDetectedManager)
{
    const struct {
        const char* library;
        const char* expected;
    } table[] = {
        {PLENTH_FAKE_DM_DIR "/libdsi_fake_dddm.so", "03.52"},
        {PLENTH_FAKE_DM_DIR "/libdsi_fake_unixodbc.so", "03.80"},
        {PLENTH_FAKE_DM_DIR "/libdsi_fake_iodbc.so", "03.80"},
        {nullptr, "03.80"},
    };
    for (const auto& row : table) {
        EXPECT_EXIT(
            {
                if (row.library && !dlopen(row.library, RTLD_NOW | RTLD_GLOBAL))
                    _exit(2);
                TalvikSettingReader::InitializeInstance(talvik_wstring("talvik.ini"),
                                                        talvik_wstring("TALVIKINI"),
                                                        talvik_wstring("Driver"));
                Talvik::Support::SingletonWrapperT<Talvik::Support::DMCharacteristics>::SetInstance(
                    new Talvik::Support::DMCharacteristics());
                StartupDriver driver;
                _exit(Text(driver.GetProperty(4)) == row.expected ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << (row.library ? row.library : "no manager");
    }
}

TEST_F(DriverTest, EnvironmentDefaultsAndPropertyRules)
{
    StartupDriver driver;
    TestEnvironment environment(&driver);
    EXPECT_EQ(3, environment.GetProperty(3)->GetInt32Value());
    EXPECT_EQ(1u, environment.GetProperty(1)->GetUInt32Value());
    EXPECT_EQ(0u, environment.GetProperty(2)->GetUInt16Value());
    for (int key : {5, 6}) {
        EXPECT_FALSE(environment.GetProperty(key)->GetWStringValue()->IsNull());
        EXPECT_EQ("", Text(environment.GetProperty(key)));
    }

    filetest::Caught caught = filetest::CatchError(
        [&] { environment.SetProperty(1, AttributeData::MakeNewUInt32AttributeData(0)); });
    EXPECT_EQ("EnvAttrOutputNtsNotSupported", caught.key);
    EXPECT_EQ(Talvik::Support::DIAG_OPTL_FEAT_NOT_IMPLD, caught.state);
    EXPECT_EQ(Talvik::Support::DSI_ERROR, caught.component);
    environment.SetProperty(1, AttributeData::MakeNewUInt32AttributeData(5));
    EXPECT_EQ(1u, environment.GetProperty(1)->GetUInt32Value());

    environment.SetProperty(3, AttributeData::MakeNewInt32AttributeData(2));
    EXPECT_EQ(2, environment.GetProperty(3)->GetInt32Value());
    caught = filetest::CatchError([&] { environment.GetProperty(4); });
    EXPECT_EQ("DSIEnvPropNotFound", caught.key);
    EXPECT_EQ((std::vector<std::string>{"4"}), caught.params);

    caught = filetest::CatchError([&] { environment.CreateConnection(nullptr); });
    EXPECT_EQ("FuncNotSupported", caught.key);
    EXPECT_EQ(Talvik::Support::DIAG_GENERAL_ERROR, caught.state);

    EXPECT_EQ(&driver, environment.GetParentDriver());
    EXPECT_EQ(nullptr, environment.GetWarningListener());
}

TEST_F(DriverTest, EnvironmentsShareTheDriversLogAndMessages)
{
    StartupDriver driver;
    std::unique_ptr<Talvik::DSI::IEnvironment> first(driver.CreateEnvironment());
    std::unique_ptr<Talvik::DSI::IEnvironment> second(driver.CreateEnvironment());
    EXPECT_EQ(first->GetLog(), second->GetLog());
    EXPECT_EQ(driver.GetDriverLog(), first->GetLog());
    EXPECT_EQ(first->GetMessageSource().Get(), second->GetMessageSource().Get());
    EXPECT_NE(nullptr, first->GetMessageSource().Get());
}

TEST(EnvProperties, AttributesAndInfoTypesMapToEnvironmentKeys)
{
    const auto& map = Talvik::DSI::DSIEnvProperties::GetInstance();
    const std::pair<int, int> attributes[] = {{10001, 1}, {200, 3}, {203, 5}, {204, 6}};
    for (const auto& row : attributes) {
        Talvik::DSI::DSIEnvPropertyKey key = -1;
        EXPECT_TRUE(map.MapEnvAttrKeyToDSIEnvPropKey(row.first, key)) << row.first;
        EXPECT_EQ(row.second, key);
    }
    Talvik::DSI::DSIEnvPropertyKey key = -1;
    EXPECT_FALSE(map.MapEnvAttrKeyToDSIEnvPropKey(201, key));
    EXPECT_TRUE(map.MapEnvInfoKeyToDSIEnvPropKey(0, key));
    EXPECT_EQ(2, key);
    EXPECT_FALSE(map.MapEnvInfoKeyToDSIEnvPropKey(116, key));
}
