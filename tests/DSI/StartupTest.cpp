// Process start-up and shut-down through a test driver factory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "DMCharacteristics.h"
#include "DSIDriverFactory.h"
#include "DSIDriverSingleton.h"
#include "ErrorException.h"
#include "Platform.h"
#include "SharedSingletonManager.h"
#include "SingletonWrapperT.h"
#include "StartupFixture.h"
#include "SupportException.h"
#include "TalvikSecurity.h"
#include "TalvikSettingReader.h"
#include "FileTestUtil.h"
#include "TestEnv.h"
#include "ThreadPool.h"
#include "TypedDataWrapper/SqlCDataPool.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "cpucache.h"
#include "talvik_wstring.h"

using Talvik::DSI::DSIDriverSingleton;
using Talvik::DSI::SharedSingletonManager;
using Talvik::Support::SingletonWrapperT;
using namespace startuptest;
using filetest::ReadAll;

namespace startuptest {

// Drives process start-up and shut-down through a replaceable driver factory and looks at which
// singletons exist at each stage. A test sets g_factory and the INI text first, then calls
// SharedSingletonManager::Initialize, which reaches DSIDriverFactory below. The last matching
// Uninitialize deletes the driver, whose destructor leaves a snapshot in g_teardown. These globals
// and the singletons are shared by the whole process, so a StartupTest case must balance its
// Initialize calls and the fixture resets the controls before each one.
Teardown g_teardown;
FactoryControl g_factory;

// Runs inside the final Uninitialize and copies the state of that moment into a global, because
// the driver itself is gone when the test looks. The fields of Teardown start with the opposite of
// the values expected after a shut-down, so a destructor that never ran fails the checks.
StartupDriver::~StartupDriver()
{
    g_teardown.deleted = true;
    g_teardown.unloading = IsDriverUnloading();
    g_teardown.dmCharacteristics = SingletonWrapperT<Talvik::Support::DMCharacteristics>::HasInstance();
    g_teardown.converterFactory =
        SingletonWrapperT<Talvik::Support::SqlConverterFactory>::HasInstance();
    g_teardown.cDataPool = Talvik::Support::SqlCDataPool::s_poolInstance != nullptr;
    g_teardown.security = SingletonWrapperT<Talvik::Support::TalvikSecurity>::HasInstance();
    g_teardown.settingsPlatform = Talvik::Support::Platform::s_platform != nullptr;
}

}  // namespace startuptest

// The platform's level-2 cache size as this program sees it: this definition
// is linked in place of the platform's (whose answer tools_test checks
// against getconf), so that the test sets what the platform answers.
namespace {
// The first variable is the answer to give, the second counts the questions, which lets a test
// prove that the answer was cached.
int32_t g_platformCacheSize = 0;
int g_platformCacheAsks = 0;
}  // namespace

int32_t GetL2CacheSize()
{
    ++g_platformCacheAsks;
    return g_platformCacheSize;
}

namespace Talvik {
namespace DSI {

// Its behaviour is chosen by g_factory. Throwing is tested before returning null, and both happen
// before out_instanceId is written or a driver is allocated, so the failing paths leave nothing
// behind to free. On success the caller receives a raw pointer, and the driver is deleted at
// shut-down.
IDriver* DSIDriverFactory(uint32_t& out_instanceId)
{
    if (g_factory.throwError)
        throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, Support::DSI_ERROR,
                                      Support::talvik_wstring("FactoryFailed"), -1, -1);
    if (g_factory.returnNull)
        return nullptr;
    // The nested-calls test reads this number back through GetInstanceID, which shows that
    // start-up hands the id on to the driver.
    out_instanceId = 42;
    StartupDriver* driver = new StartupDriver();
    // The size is set before the driver is returned, so start-up already finds it when it checks
    // the range: -1 ends the process and 0 passes.
    driver->SetProperty(DSI_DRIVER_MAXIMUM_PUSH_PARAM_DATA_CHUNK_SIZE,
                        Support::AttributeData::MakeNewInt32AttributeData(g_factory.pushChunk));
    return driver;
}

}  // namespace DSI
}  // namespace Talvik

namespace {

// True only when the complete set is present, so one missing member is enough to fail a check made
// after start-up.
bool ValueModelInstalled()
{
    using namespace Talvik::Support;
    return SingletonWrapperT<SqlConverterFactory>::HasInstance() &&
           SingletonWrapperT<SqlDataFactory>::HasInstance() &&
           SingletonWrapperT<SqlDataTypeUtilities>::HasInstance() &&
           SingletonWrapperT<SqlTypeMetadataFactory>::HasInstance() &&
           SingletonWrapperT<SqlCDataTypeUtilities>::HasInstance() &&
           SingletonWrapperT<SqlCTypeMetadataFactory>::HasInstance() &&
           SqlCDataPool::s_poolInstance != nullptr;
}

// Not simply the negation of ValueModelInstalled: a half-finished teardown makes both false. The
// thread pool is not covered here, which is why the nested-calls test checks it separately.
bool NothingInstalled()
{
    using namespace Talvik::Support;
    return !DSIDriverSingleton::GetDSIDriver() &&
           !SingletonWrapperT<DMCharacteristics>::HasInstance() &&
           !SingletonWrapperT<TalvikSecurity>::HasInstance() &&
           !SingletonWrapperT<SqlConverterFactory>::HasInstance() &&
           !SingletonWrapperT<SqlCTypeMetadataFactory>::HasInstance() &&
           SqlCDataPool::s_poolInstance == nullptr && Platform::s_platform == nullptr;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A setting such as pushChunk = -1 would otherwise leak from one test into the next, since
        // these are globals.
        g_factory = FactoryControl();
        g_teardown = Teardown();
        WriteIni("");
        // An unbalanced Initialize in an earlier test is caught here, before it can distort the
        // results of this one.
        ASSERT_TRUE(NothingInstalled());
    }
    void TearDown() override { WriteIni(""); }
};

}  // namespace

TEST_F(StartupTest, NestedCallsKeepThenReleaseEverySingleton)
{
    SharedSingletonManager::Initialize(false);
    // The second call only raises the count to 2; the same driver stays in place until two
    // Uninitialize calls have been made.
    SharedSingletonManager::Initialize(false);
    Talvik::DSI::IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    ASSERT_NE(nullptr, driver);
    EXPECT_EQ(42u, driver->GetInstanceID());
    EXPECT_NE(nullptr, Talvik::Support::Platform::s_platform);
    EXPECT_TRUE(SingletonWrapperT<Talvik::Support::DMCharacteristics>::HasInstance());
    EXPECT_TRUE(SingletonWrapperT<Talvik::Support::ThreadPool>::HasInstance());
    EXPECT_TRUE(SingletonWrapperT<Talvik::Support::TalvikSecurity>::HasInstance());
    EXPECT_TRUE(ValueModelInstalled());
    // The driver is the conversion-flags source of the converter factory.
    EXPECT_EQ(static_cast<Talvik::Support::IConversionFlagsSource*>(driver),
              SingletonWrapperT<Talvik::Support::SqlConverterFactory>::GetInstance()
                  ->GetConversionFlagsSource());
    EXPECT_EQ(65532, DSIDriverSingleton::m_maxRetrieveDataChunkSize);

    // The count drops from 2 to 1, so the driver pointer must be unchanged and its destructor must
    // not have run.
    SharedSingletonManager::Uninitialize();
    EXPECT_EQ(driver, DSIDriverSingleton::GetDSIDriver());
    EXPECT_TRUE(ValueModelInstalled());
    EXPECT_FALSE(g_teardown.deleted);

    // The count reaches 0 and the real teardown happens, which fills in g_teardown.
    SharedSingletonManager::Uninitialize();
    EXPECT_TRUE(g_teardown.deleted);
    EXPECT_TRUE(g_teardown.unloading);
    // Marked unloading first; the driver goes after the other singletons
    // and before the platform.
    EXPECT_FALSE(g_teardown.dmCharacteristics);
    EXPECT_FALSE(g_teardown.converterFactory);
    EXPECT_FALSE(g_teardown.cDataPool);
    EXPECT_FALSE(g_teardown.security);
    // The platform was still there while the driver was being destroyed, yet the next check finds
    // it gone, which fixes the order of the two.
    EXPECT_TRUE(g_teardown.settingsPlatform);
    EXPECT_TRUE(NothingInstalled());
    // The pool was never started, so it was stopped and went too.
    EXPECT_FALSE(SingletonWrapperT<Talvik::Support::ThreadPool>::HasInstance());

    // A new start-up begins afresh.
    SharedSingletonManager::Initialize(false);
    EXPECT_NE(nullptr, DSIDriverSingleton::GetDSIDriver());
    SharedSingletonManager::Uninitialize();
    EXPECT_TRUE(NothingInstalled());
}

TEST_F(StartupTest, BrokenInvariantsEndTheProcess)
{
    // The count is 0 here, so there is nothing to release. As with the other death checks in this
    // test, the call runs in a child process, and the Initialize calls below leave no count or
    // singleton in the parent.
    EXPECT_DEATH(SharedSingletonManager::Uninitialize(), "Assertion Failed: s_initCount");
    EXPECT_DEATH(
        {
            SharedSingletonManager::Initialize(false);
            SharedSingletonManager::Initialize(true);
        },
        "Can't initialize Server with ODBC or OLEDB\\.");
    // The control is set outside the death statement so that the child process starts with it, and
    // it is put back before the next case so that only one thing is wrong at a time.
    g_factory.returnNull = true;
    EXPECT_DEATH(SharedSingletonManager::Initialize(false), "Assertion Failed: dsiDriver");
    g_factory.returnNull = false;
    g_factory.pushChunk = -1;
    EXPECT_DEATH(SharedSingletonManager::Initialize(false),
                 "DSI_DRIVER_MAXIMUM_PUSH_PARAM_DATA_CHUNK_SIZE was -1, must be non-negative\\.");
}

TEST_F(StartupTest, ZeroChunkSizeIsAccepted)
{
    // Zero is the lower edge of the accepted range, one above the -1 that ends the process in the
    // previous test.
    g_factory.pushChunk = 0;
    SharedSingletonManager::Initialize(false);
    EXPECT_EQ(0, DSIDriverSingleton::m_maxPushParamDataChunkSize);
    SharedSingletonManager::Uninitialize();
}

TEST_F(StartupTest, BadDriverManagerEncodingCompletesStartupThenThrows)
{
    // The encoding name is the only thing wrong in this INI text, so the exception comes from it.
    WriteIni("[Driver]\nDRIVERMANAGERENCODING=UTF-7\n");
    bool thrown = false;
    try {
        SharedSingletonManager::Initialize(false);
    } catch (const Talvik::Support::StartupInitException&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    // Start-up stays counted with every singleton in place.
    EXPECT_NE(nullptr, DSIDriverSingleton::GetDSIDriver());
    EXPECT_TRUE(ValueModelInstalled());
    // Count trace: the call that threw left 1, this one makes it 2, the next Uninitialize brings
    // it back to 1 with the driver still present, and the last one reaches 0. A caller that
    // catches StartupInitException therefore still owes one Uninitialize.
    SharedSingletonManager::Initialize(false);
    SharedSingletonManager::Uninitialize();
    EXPECT_NE(nullptr, DSIDriverSingleton::GetDSIDriver());
    SharedSingletonManager::Uninitialize();
    EXPECT_TRUE(NothingInstalled());
}

TEST_F(StartupTest, ThrowingFactoryUndoesTheStartup)
{
    // Unlike a bad encoding, a failing factory leaves no driver to work with, so the start-up is
    // rolled back before the exception reaches the caller. No Uninitialize is owed after it.
    g_factory.throwError = true;
    bool thrown = false;
    try {
        SharedSingletonManager::Initialize(false);
    } catch (const Talvik::Support::ErrorException& e) {
        thrown = e.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8) ==
                 "FactoryFailed";
    }
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(NothingInstalled());
    // The count went back to 0.
    EXPECT_DEATH(SharedSingletonManager::Uninitialize(), "s_initCount");
    // A failed attempt does not block a later one: with the factory working again, start-up
    // succeeds in the same process.
    g_factory.throwError = false;
    SharedSingletonManager::Initialize(false);
    EXPECT_NE(nullptr, DSIDriverSingleton::GetDSIDriver());
    SharedSingletonManager::Uninitialize();
}

TEST_F(StartupTest, VersionLinesReachALogAtFatalButNotOneThatIsOff)
{
    const std::string dir = plenth_test::MakeTempDir("versions");
    // Level 1 is LOG_FATAL, as the check below confirms, so ordinary INFO lines would be filtered
    // out. The version lines are expected regardless.
    WriteIni("[Driver]\nLogLevel=1\nLogPath=" + dir + "\n");
    SharedSingletonManager::Initialize(false);
    EXPECT_EQ(Talvik::Support::LOG_FATAL,
              DSIDriverSingleton::GetDSIDriver()->GetDriverLog()->GetLogLevel());
    // The log is read only after shut-down, when the driver that owns it has been deleted.
    SharedSingletonManager::Uninitialize();
    const std::string log = ReadAll(dir + "/driver.log");
    // Two conditions are folded into one: if no INFO line exists, the inner expression yields npos
    // and the check fails, otherwise it depends on the SDK version text being found.
    EXPECT_NE(std::string::npos,
              log.find(" INFO  ") != std::string::npos
                  ? log.find("Talvik::DSI::SharedSingletonManager::LogVersions: SDK Version: "
                             "10.01.23.1193")
                  : std::string::npos)
        << log;
    EXPECT_NE(std::string::npos, log.find("LogVersions: DSII Version: 10.01.1193")) << log;

    const std::string off = plenth_test::MakeTempDir("versions-off");
    WriteIni("[Driver]\nLogLevel=0\nLogPath=" + off + "\n");
    SharedSingletonManager::Initialize(false);
    SharedSingletonManager::Uninitialize();
    EXPECT_EQ("", ReadAll(off + "/driver.log"));
}

TEST_F(StartupTest, ServerModeReadsItsSectionAndSkipsDriverManagerDetection)
{
    const std::string dir = plenth_test::MakeTempDir("server");
    // The two sections disagree on purpose. With level 0 from [Driver] no version line would be
    // written, so finding one in the log shows that the [Server] values were used.
    WriteIni("[Driver]\nLogLevel=0\n[Server]\nLogLevel=4\nLogPath=" + dir + "\n");
    SharedSingletonManager::Initialize(true);
    EXPECT_FALSE(SingletonWrapperT<Talvik::Support::DMCharacteristics>::HasInstance());
    SharedSingletonManager::Uninitialize();
    EXPECT_NE(std::string::npos, ReadAll(dir + "/driver.log").find("SDK Version"));
}

TEST_F(StartupTest, SwapFolderAndItsEncryption)
{
    SharedSingletonManager::Initialize(false);
    EXPECT_EQ("/tmp//", DSIDriverSingleton::GetRedidoduFilePath().GetAsAnsiString(
                            Talvik::Support::ENC_UTF_8));
    SharedSingletonManager::Uninitialize();

    const std::string dir = plenth_test::MakeTempDir("swap");
    // Only the temporary folder exists so far; neither data nor data/swap does. The stat call
    // below succeeds only if both levels were created. The returned path has two slashes appended,
    // as the default /tmp// also shows.
    WriteIni("[Driver]\nSWAPFILEPATH=" + dir + "/data/swap\nLogLevel=3\nLogPath=" + dir + "\n");
    SharedSingletonManager::Initialize(false);
    EXPECT_EQ(dir + "/data/swap//", DSIDriverSingleton::GetRedidoduFilePath().GetAsAnsiString(
                                        Talvik::Support::ENC_UTF_8));
    struct stat st;
    EXPECT_EQ(0, stat((dir + "/data/swap").c_str(), &st));
    SharedSingletonManager::Uninitialize();

    // With encryption on, the result is an empty path rather than a fallback to an unencrypted
    // folder, and the reason goes to the log as a warning. Level 3 lets that warning through.
    WriteIni("[Driver]\nSWAPFILEPATH=" + dir + "/enc\nEncryptSwapFile=1\nLogLevel=3\nLogPath=" +
             dir + "\n");
    SharedSingletonManager::Initialize(false);
    EXPECT_EQ(1u, DSIDriverSingleton::GetDSIDriver()
                      ->GetProperty(Talvik::DSI::DSI_DRIVER_ENCRYPT_SWAP_FILES)
                      ->GetUInt32Value());
    EXPECT_EQ("", DSIDriverSingleton::GetRedidoduFilePath().GetAsAnsiString(
                      Talvik::Support::ENC_UTF_8));
    SharedSingletonManager::Uninitialize();
    EXPECT_NE(std::string::npos,
              ReadAll(dir + "/driver.log")
                  .find("WARN  ")) << ReadAll(dir + "/driver.log");
    EXPECT_NE(std::string::npos,
              ReadAll(dir + "/driver.log")
                  .find("DSIDriverSingleton::GetRedidoduFilePath: Cannot create encrypted folder "
                        "for Redidodu on Non-Windows platform currently"));
}

// The platform is asked once; an answer it cannot give (negative) becomes
// 262144 bytes. Each case runs in a child process, which starts with nothing
// asked yet.
TEST(DriverSingleton, CacheSizeIsAskedOnceAndFallsBackWhenThePlatformCannotTell)
{
    // Negative answers are replaced, while 0 is kept as a real answer: -1 and -7 give 262144, 0
    // gives 0. INT32_MAX shows that large values are not capped.
    const struct {
        int32_t platform;
        int32_t expected;
    } cases[] = {{-1, 262144}, {-7, 262144}, {0, 0}, {1048576, 1048576}, {INT32_MAX, INT32_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        // The platform's answer changes to 4096 between the two calls, so a second question would
        // show up both in the value and in the counter. The child exits with 0 only if both
        // results match and the platform was asked once; any other outcome gives 1.
        EXPECT_EXIT(
            {
                g_platformCacheSize = c.platform;
                const int32_t first = DSIDriverSingleton::GetL2CacheSize();
                g_platformCacheSize = 4096;
                const int32_t second = DSIDriverSingleton::GetL2CacheSize();
                std::exit(first == c.expected && second == c.expected && g_platformCacheAsks == 1
                              ? 0
                              : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
