// The product values with and without driver-ID overrides, branding, log file
// names, the configuration-file override and the driver-wide settings. Each
// case runs in a fresh process: the values are set once per process.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unicode/uloc.h>
#include <unistd.h>

#include <cstdlib>

#include "DSDirectoryUtils.h"
#include "DSILogger.h"
#include "DSProductHelper.h"
#include "DidTestUtil.h"
#include "Platform.h"
#include "TalvikSettingReader.h"

using Talvik::DriverSupport::DSDirectoryUtils;
using Talvik::DriverSupport::DSPlatformUtils;
using Talvik::DriverSupport::DSProductHelper;
using Talvik::Support::LogLevel;
using Talvik::Support::TalvikSettingReader;
using Talvik::Support::talvik_wstring;
using namespace didtest;

namespace {

talvik_wstring W(const std::string& in_text) { return talvik_wstring(in_text); }

// Captures what LogProductInfo writes. It keeps the formatted message and drops the level and the
// three name arguments, so a test can compare whole lines in their order.
class RecordingLogger : public Talvik::DSI::DSILogger {
public:
    RecordingLogger() : DSILogger(Talvik::Support::LOG_DEBUG, "", "en-US") {}
    void LogLine(LogLevel, const char*, const char*, const char*, const char* in_format,
                 va_list in_args) override
    {
        // vsnprintf cuts a message after 511 characters and always terminates it. The product
        // lines compared in these tests are far shorter, so none is cut.
        char text[512];
        vsnprintf(text, sizeof(text), in_format, in_args);
        lines.push_back(text);
    }
    // In order of arrival; one test relies on the position, reading the access-mode line as
    // lines[3].
    std::vector<std::string> lines;
};

// Gives each test its own temporary folder and the pieces to start up the product values. Start-up
// is not part of SetUp: a test calls StartUp inside its DID_IN_CHILD block, because the values
// hold for the rest of the process that sets them.
class ProductHelper : public ::testing::Test {
protected:
    void SetUp() override { m_dir = plenth_test::MakeTempDir("product"); }

    // The driver-ID file name that start-up gives: relative to the directory
    // of this binary, naming a file in the temporary folder.
    std::string DidName(const std::string& in_file) const
    {
        // The file need not exist: tests that want the plain start-up values pass the name of a
        // file they never create.
        return DidNameFor(m_dir + "/" + in_file);
    }

    // The driver name holds a space, a colon and a slash because the getters clean it differently:
    // log file names lose all three ("mydriver23"), while the user agent loses just the space
    // ("MyDriver:2/3"). The vendor's space shows the same kind of difference between the two
    // brandings.
    static void StartUp(const std::string& in_didName, const std::string& in_vendor = "Example Co")
    {
        DSProductHelper::SetProductInfo(W(in_didName), W("My Driver: 2/3"), W("1.4.52.1000"),
                                        "Example Product", nullptr, nullptr, W(in_vendor));
    }

    std::string m_dir;
};

// The block never calls StartUp. The vendor getter then falls back to a built-in name, while the
// driver name stays a NULL string, so a caller that runs this early has to cope with NULL.
TEST_F(ProductHelper, BeforeStartUpTheDefaultsAnswer)
{
    DID_IN_CHILD({
        checks.Equal(U8(DSProductHelper::GetVendorName()), std::string("Talvik"), "vendor");
        checks.Check(DSProductHelper::GetDriverName().IsNull(), "driver name is NULL");
    });
}

// Each expected value derives from the arguments of StartUp. Version "1.4.52.1000" gives major 1,
// minor 4 and the "1.4" of the user agent. Vendor "Example Co" is lower-cased with its space for
// the file name ("example co.ini"), but upper-cased without it for the environment variable
// ("EXAMPLECO_ODBC_INI").
TEST_F(ProductHelper, StartUpValuesWithoutDriverIDFile)
{
    // No test creates absent.did, so no override can take part.
    const std::string did = DidName("absent.did");
    // Both boolean getters must return false and leave the caller's flag alone when there is no
    // value; flag starts as true so that a stray write of false would show. UINT64_MAX is the
    // longest connection number, 20 digits, and must come through uncut. The last log line is
    // built from the pointer size, so the test holds for 32-bit and 64-bit builds.
    DID_IN_CHILD({
        StartUp(did);
        checks.Equal(U8(DSProductHelper::GetDriverName()), std::string("My Driver: 2/3"), "name");
        checks.Equal(U8(DSProductHelper::GetVendorName()), std::string("Example Co"), "vendor");
        checks.Equal(U8(DSProductHelper::GetVersionNumber()), std::string("1.4.52.1000"), "version");
        checks.Equal(DSProductHelper::GetProductName(), std::string("Example Product"), "product");
        checks.Equal(DSProductHelper::GetTalvikMajorVersion(), 1u, "major");
        checks.Equal(DSProductHelper::GetTalvikMinorVersion(), 4u, "minor");
        checks.Equal(U8(DSProductHelper::GetConfigBranding(W(".ini"))), std::string("example co.ini"),
                     "config branding");
        checks.Equal(U8(DSProductHelper::GetUnixEnvBranding(W("_ODBC_INI"))),
                     std::string("EXAMPLECO_ODBC_INI"), "env branding");
        checks.Equal(U8(DSProductHelper::GetStandardizedDriverLogFileName()),
                     std::string("mydriver23.log"), "driver log");
        checks.Equal(U8(DSProductHelper::GetStandardizedConnectionLogFileName(7)),
                     std::string("mydriver23_connection_7.log"), "connection log");
        checks.Equal(U8(DSProductHelper::GetStandardizedConnectionLogFileName(UINT64_MAX)),
                     std::string("mydriver23_connection_18446744073709551615.log"), "20 digits");
        checks.Equal(U8(DSProductHelper::GetDriverLogFilename()), std::string("MyDriver23"),
                     "cleaned name keeps its case");
        checks.Equal(U8(DSProductHelper::GetUserAgentString(W(""), W(""))),
                     std::string("MyDriver:2/3/1.4 (GPN:Talvik;)"), "user agent");
        checks.Equal(U8(DSProductHelper::GetUserAgentString(W("odbc"), W(" x/1"))),
                     std::string("MyDriver:2/3/1.4 (GPN:Talvik;odbc) x/1"), "user agent with comment");
        checks.Check(DSProductHelper::IsDriverReadOnly(), "read-only without access-mode");
        checks.Check(DSProductHelper::GetUseFileNameForSqlDriverName(), "file name used");
        bool flag = true;
        checks.Check(!DSProductHelper::GetDriverIDBooleanValue(W("any"), flag) && flag, "no bool");
        checks.Check(!DSProductHelper::GetDisableOptimizedEncodingConverterDefaultValue(flag),
                     "no converter default");
        checks.Check(DSProductHelper::GetDriverIDValue(W("vendor-name")).IsNull(), "no value");
        RecordingLogger logger;
        DSProductHelper::LogProductInfo(&logger);
        const std::vector<std::string> expected = {
            "Vendor name: Example Co", "Driver name: My Driver: 2/3", "Driver version: 1.4.52.1000",
            "Driver is read-only",
            std::string("Unknown loaded this ") + std::to_string(sizeof(void*) * 8) + "-bit driver"};
        checks.Check(logger.lines == expected, "product lines");
    });
}

TEST_F(ProductHelper, DriverIDValuesOverrideStartUp)
{
    // The elements upper, zero and yes exist just for the boolean lookups below. The two log
    // prefixes replace the whole stem, not just the driver name: "conn-" with connection 7 gives
    // "conn-7.log", without the "_connection_" part that the default name has.
    ASSERT_TRUE(MakeDid(m_dir + "/brand.did",
                        "<driver>\n"
                        "  <driver-name>Example ODBC Driver</driver-name>\n"
                        "  <vendor-name>Other Vendor</vendor-name>\n"
                        "  <product-name>Other Product</product-name>\n"
                        "  <version-number>2.7.1.0</version-number>\n"
                        "  <access-mode>rw</access-mode>\n"
                        "  <use-file-name-for-sql-driver-name>0</use-file-name-for-sql-driver-name>\n"
                        "  <connection-log-file-name-prefix>conn-</connection-log-file-name-prefix>\n"
                        "  <driver-log-file-name-prefix>drv</driver-log-file-name-prefix>\n"
                        "  <upper>TRUE</upper><zero>0</zero><yes>yes</yes>\n"
                        "  <disable-optimized-encoding-converter-default-value>False"
                        "</disable-optimized-encoding-converter-default-value>\n"
                        "</driver>\n"));
    const std::string did = DidName("brand.did");
    // flag is set to the opposite of the expected result, or to a value that must survive, before
    // the lookups. "TRUE" has to turn false into true and "0" turns it back. For "yes" it is set
    // to true again, so that a refused value shows as an untouched flag. That same true then lets
    // "False" prove that the converter setting really writes its result.
    DID_IN_CHILD({
        StartUp(did);
        checks.Equal(U8(DSProductHelper::GetDriverName()), std::string("Example ODBC Driver"), "name");
        checks.Equal(U8(DSProductHelper::GetVendorName()), std::string("Other Vendor"), "vendor");
        checks.Equal(DSProductHelper::GetProductName(), std::string("Other Product"), "product");
        checks.Equal(U8(DSProductHelper::GetVersionNumber()), std::string("2.7.1.0"), "version");
        checks.Equal(DSProductHelper::GetTalvikMajorVersion(), 1u, "start-up major");
        checks.Equal(DSProductHelper::GetMajorVersion(DSProductHelper::GetVersionNumber()), 2u, "major");
        checks.Equal(DSProductHelper::GetMinorVersion(DSProductHelper::GetVersionNumber()), 7u, "minor");
        checks.Check(!DSProductHelper::IsDriverReadOnly(), "rw is read-write");
        checks.Check(!DSProductHelper::GetUseFileNameForSqlDriverName(), "0 turns it off");
        checks.Equal(U8(DSProductHelper::GetStandardizedDriverLogFileName()), std::string("drv.log"),
                     "driver log prefix");
        checks.Equal(U8(DSProductHelper::GetStandardizedConnectionLogFileName(7)),
                     std::string("conn-7.log"), "connection log prefix");
        checks.Equal(U8(DSProductHelper::GetUserAgentString(W(""), W(""))),
                     std::string("ExampleODBCDriver/2.7 (GPN:Talvik;)"), "user agent");
        checks.Equal(U8(DSProductHelper::GetConfigBranding(W(".ini"))), std::string("other vendor.ini"),
                     "branding from the file");
        bool flag = false;
        checks.Check(DSProductHelper::GetDriverIDBooleanValue(W("upper"), flag) && flag, "TRUE");
        checks.Check(DSProductHelper::GetDriverIDBooleanValue(W("zero"), flag) && !flag, "0");
        flag = true;
        checks.Check(!DSProductHelper::GetDriverIDBooleanValue(W("yes"), flag) && flag, "yes");
        checks.Check(DSProductHelper::GetDisableOptimizedEncodingConverterDefaultValue(flag) && !flag,
                     "False");
        RecordingLogger logger;
        DSProductHelper::LogProductInfo(&logger);
        checks.Check(logger.lines.size() == 5 && logger.lines[3] == "Driver is read-write",
                     "read-write line");
    });
}

// Values that are almost valid must behave as if they were absent. Matching is strict: "rw" in
// lower case gives read-write, "RW" does not, and "0" turns the file-name setting off while "00"
// does not.
TEST_F(ProductHelper, EmptyAndNearMissDriverIDValues)
{
    // After the XML escapes are resolved, the driver name consists solely of characters that the
    // log file name drops, so nothing remains before ".log". This also shows that the file was
    // read, since the start-up name would give "mydriver23.log". The root element is d here and
    // driver in the test above: its name does not matter.
    ASSERT_TRUE(MakeDid(m_dir + "/near.did",
                        "<d><vendor-name/><driver-name>#%&amp;{}\\&lt;&gt;*?/$!'\":@+`|= </driver-name>"
                        "<access-mode>RW</access-mode>"
                        "<use-file-name-for-sql-driver-name>00</use-file-name-for-sql-driver-name>"
                        "<disable-optimized-encoding-converter-default-value>1"
                        "</disable-optimized-encoding-converter-default-value></d>"));
    const std::string did = DidName("near.did");
    // An empty vendor element falls back to the start-up vendor instead of giving an empty name.
    // For the converter setting, flag must still be true after the call returns false.
    DID_IN_CHILD({
        StartUp(did);
        checks.Equal(U8(DSProductHelper::GetVendorName()), std::string("Example Co"),
                     "empty vendor counts as absent");
        checks.Equal(U8(DSProductHelper::GetStandardizedDriverLogFileName()), std::string(".log"),
                     "only removed characters");
        checks.Check(DSProductHelper::IsDriverReadOnly(), "RW is read-only");
        checks.Check(DSProductHelper::GetUseFileNameForSqlDriverName(), "00 is not 0");
        bool flag = true;
        checks.Check(!DSProductHelper::GetDisableOptimizedEncodingConverterDefaultValue(flag) && flag,
                     "1 is not recognised there");
    });
}

// OverrideIniFileLocation points the branded environment variable at an ini file beside the
// binary, provided that file exists and the variable is unset or empty. A value that the user has
// set is kept.
TEST_F(ProductHelper, OverrideIniFileLocation)
{
    // The candidate lies beside the driver library (this binary), under a
    // vendor name of this process only.
    const std::string vendor = "Override Vendor " + std::to_string(getpid());
    // This path already ends with a slash, as DirectoryUtils.FindsThisBinary checks.
    const std::string binDir = U8(DSDirectoryUtils::GetDirectoryPath());
    std::string fileName = vendor + ".ini";
    // Repeats the lower-casing of the config branding: with process 123 the name becomes "override
    // vendor 123.ini", spaces kept. The cast to unsigned char is needed because tolower is
    // undefined for negative char values.
    for (char& c : fileName)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // The extra slash is deliberate in the comparison: binDir ends with one, so the expected value
    // reads "dir//override vendor 123.ini", and the variable is compared as text. The file itself
    // is written and removed through binDir + fileName, which names the same file.
    const std::string candidate = binDir + "/" + fileName;
    // Environment branding drops the spaces and upper-cases: process 123 gives
    // "OVERRIDEVENDOR123_INI".
    const std::string variable = "OVERRIDEVENDOR" + std::to_string(getpid()) + "_INI";
    const std::string did = DidName("absent.did");
    // The stages build on one another. The variable is cleared first, since the environment may be
    // inherited; then come no file, file with unset variable, file with empty variable, and file
    // with an explicit value. The file must therefore appear after the first call and stay until
    // the last. It lies outside the temporary folder, so the block removes it itself. Where getenv
    // may return null, "<unset>" stands in, because a std::string cannot be built from a null
    // pointer.
    DID_IN_CHILD({
        StartUp(did, vendor);
        unsetenv(variable.c_str());
        DSProductHelper::OverrideIniFileLocation(W("_INI"), W(".ini"));
        checks.Check(!getenv(variable.c_str()), "no file: nothing set");

        WriteFile(binDir + fileName, "[Driver]\n");
        DSProductHelper::OverrideIniFileLocation(W("_INI"), W(".ini"));
        checks.Equal(std::string(getenv(variable.c_str()) ? getenv(variable.c_str()) : "<unset>"),
                     candidate, "unset: set to the file");

        setenv(variable.c_str(), "", 1);
        DSProductHelper::OverrideIniFileLocation(W("_INI"), W(".ini"));
        checks.Equal(std::string(getenv(variable.c_str())), candidate, "empty: set");

        setenv(variable.c_str(), "/elsewhere/x.ini", 1);
        DSProductHelper::OverrideIniFileLocation(W("_INI"), W(".ini"));
        checks.Equal(std::string(getenv(variable.c_str())), std::string("/elsewhere/x.ini"),
                     "explicit value wins");
        unlink((binDir + fileName).c_str());
    });
}

// The first GetDriverConfigurations call reads the file and fills the maps for both comparison
// modes; later calls, in either mode, answer from memory.
TEST_F(ProductHelper, DriverSectionIsReadOnceIntoBothMaps)
{
    const std::string ini = m_dir + "/example.ini";
    // LogLevel stands in two sections with different values: getting 4 and not 1 shows that the
    // entries come from [Driver]. Its three keys include Empty, which counts as an entry with an
    // empty value and so is not replaced by a caller's default.
    WriteFile(ini, "[Other]\nLogLevel=1\n[Driver]\nLogLevel=4\nLogPath=/var/log/x\nEmpty=\n");
    const std::string did = DidName("absent.did");
    // Order matters here. The variable and the ini file name have to be set before the first
    // GetDriverConfigurations call, since that is the one that reads. The file is then rewritten
    // before the second mode is asked for: that map must still have three entries, LogLevel 4 and
    // no New. GetDriverConfigPath, in contrast, follows the variable each time and turns NULL once
    // it is unset.
    DID_IN_CHILD({
        StartUp(did);
        // The variable's name is the vendor branding of "TALVIKINI".
        setenv("EXAMPLECOTALVIKINI", ini.c_str(), 1);
        checks.Equal(U8(DSProductHelper::GetDriverConfigPath()),
                     ini.substr(0, ini.rfind('/')), "config path");
        TalvikSettingReader::SetConfigurationIniFile(W("example.ini"));
        const auto& plain =
            DSProductHelper::GetDriverConfigurations(talvik_wstring::CASE_INSENSITIVE_DEFAULT);
        WriteFile(ini, "[Driver]\nLogLevel=6\nNew=1\n");
        const auto& turkish =
            DSProductHelper::GetDriverConfigurations(talvik_wstring::CASE_INSENSITIVE_FOLD_DOTTED_I);
        checks.Equal(plain.size(), size_t(3), "entries");
        checks.Equal(turkish.size(), size_t(3), "same entries, read once");
        checks.Check(&plain != &turkish, "two maps");
        checks.Equal(U8(DSProductHelper::GetDriverConfiguration(
                         W("loglevel"), talvik_wstring::CASE_INSENSITIVE_FOLD_DOTTED_I)),
                     std::string("4"), "case-insensitive lookup");
        checks.Check(DSProductHelper::GetDriverConfiguration(W("New"),
                                                             talvik_wstring::CASE_INSENSITIVE_DEFAULT)
                         .IsNull(),
                     "never reloaded");
        checks.Equal(U8(DSProductHelper::GetDriverConfiguration(
                         W("Missing"), W("dflt"), talvik_wstring::CASE_INSENSITIVE_DEFAULT)),
                     std::string("dflt"), "default for a missing key");
        checks.Equal(U8(DSProductHelper::GetDriverConfiguration(
                         W("Empty"), W("dflt"), talvik_wstring::CASE_INSENSITIVE_DEFAULT)),
                     std::string(""), "an empty value is kept");
        unsetenv("EXAMPLECOTALVIKINI");
        checks.Check(DSProductHelper::GetDriverConfigPath().IsNull(), "unset: NULL path");
    });
}

// Stores a setting under "MYKEY" plus U+0130 and reads it as "mykeyi". With a Turkish or
// Azerbaijani default locale the two are one key and "v" comes back; with en_US they differ and
// the result is empty.
TEST_F(ProductHelper, TurkishLocaleSwitchesTheKeyComparison)
{
    const std::string did = DidName("absent.did");
    // Capital dotted I: only the Turkish-aware comparison matches it to "i".
    for (const char* locale : {"tr_TR", "az_AZ", "en_US"}) {
        SCOPED_TRACE(locale);
        // Of the three locales, en_US alone starts with 'e'.
        const bool turkish = locale[0] != 'e';
        // Each locale needs its own process, as the start-up values cannot be set a second time.
        // ICU's default locale is changed before the platform is initialised and the product
        // values are set, so that both steps already run under it.
        DID_IN_CHILD({
            UErrorCode status = U_ZERO_ERROR;
            uloc_setDefault(locale, &status);
            Talvik::Support::Platform::InitializePlatform(false);
            StartUp(did);
            TalvikSettingReader::SetSetting("MYKEY\xC4\xB0", "v", false);
            checks.Equal(TalvikSettingReader::ReadSetting("mykeyi"), std::string(turkish ? "v" : ""),
                         "key comparison");
        });
    }
}

// The kernel's own list of online processors ("0-3,8-11") is the oracle.
TEST(PlatformUtils, CoresAreTheProcessorsOnline)
{
    std::ifstream online("/sys/devices/system/cpu/online");
    std::string list;
    // The list is a single line. Systems that do not offer the file skip the test instead of
    // failing.
    if (!std::getline(online, list))
        GTEST_SKIP() << "no /sys/devices/system/cpu/online";
    int32_t expected = 0;
    std::istringstream ranges(list);
    std::string range;
    // Sums the sizes of the ranges, both ends included: "0-3,8-11" gives (3 - 0 + 1) + (11 - 8 +
    // 1) = 8.
    while (std::getline(ranges, range, ',')) {
        const size_t dash = range.find('-');
        // For a lone processor such as "5", dash is npos and substr takes the whole text; first
        // and last are then both 5, which counts as one.
        const int first = std::stoi(range.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(range.substr(dash + 1));
        expected += last - first + 1;
    }
    // Guards against a list that parsed to nothing, which would make the comparison below
    // meaningless.
    ASSERT_GE(expected, 1);
    EXPECT_EQ(expected, DSPlatformUtils::GetNumberOfCores());
}

TEST(DirectoryUtils, FindsThisBinary)
{
    const std::string dir = U8(DSDirectoryUtils::GetDirectoryPath());
    // Has to stop the test, because back() on an empty string is undefined.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ('/', dir.back());
    // The three getters must fit together: directory, with its closing slash, plus file name is
    // the full path. Code that joins these parts relies on the slash being there.
    EXPECT_EQ(dir + U8(DSDirectoryUtils::GetDriverLibFileName()), U8(DSDirectoryUtils::GetBinaryPath()));
    struct stat st;
    // A zero result from stat proves that the path names an existing file; the details in st are
    // not used.
    EXPECT_EQ(0, stat(U8(DSDirectoryUtils::GetBinaryPath(0)).c_str(), &st));
}

}  // namespace
