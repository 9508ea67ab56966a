// The application encoding read at start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unicode/ucnv.h>

#include "SupportException.h"
#include "TalvikSettingReader.h"
#include "talvik_wstring.h"

using namespace Talvik::Support;

namespace {

// Checks which source decides the process-wide encoding when InitializeAppCharEncoding runs: the
// environment variable first, then the ANSIENCODING setting, then ICU's default converter. Each
// test plants its sources, calls that function and reads s_appCharEncoding. Since the variable,
// the setting and the static outlive a test, the fixture clears the first two before and after,
// and puts the static back at the end.
class AppEncodingStartup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = talvik_wstring::s_appCharEncoding;
        unsetenv("TALVIK_APP_ANSI_ENCODING");
        TalvikSettingReader::SetSetting("ANSIENCODING", "", false);
    }
    void TearDown() override
    {
        unsetenv("TALVIK_APP_ANSI_ENCODING");
        TalvikSettingReader::SetSetting("ANSIENCODING", "", false);
        talvik_wstring::s_appCharEncoding = m_saved;
    }
    EncodingType m_saved = ENC_UTF_8;
};

} // namespace

TEST_F(AppEncodingStartup, TheEnvironmentWins)
{
    struct Case {
        const char* name;
        EncodingType expected;
    };
    // Near names can give different numbers: "CP1252" gives ENC_CP1252 but "windows-1252" gives
    // ENC_IBM_5348. The plain names "UTF-16" and "UTF-32" give the little-endian forms.
    const Case cases[] = {{"latin1", ENC_LATIN1},     {"UTF-16", ENC_UTF_16LE},
                          {"UTF-32", ENC_UTF_32LE},   {"UTF-8", ENC_UTF_8},
                          {"CP1252", ENC_CP1252},     {"ISO-8859-1", ENC_LATIN1},
                          {"windows-1252", ENC_IBM_5348}};
    // The setting names an encoding that no case expects, so a pass cannot come from it.
    TalvikSettingReader::SetSetting("ANSIENCODING", "ISO-8859-2", false);
    for (const Case& c : cases) {
        setenv("TALVIK_APP_ANSI_ENCODING", c.name, 1);
        talvik_wstring::InitializeAppCharEncoding();
        EXPECT_EQ(c.expected, talvik_wstring::s_appCharEncoding) << c.name;
    }
}

TEST_F(AppEncodingStartup, TheSettingThenIcuDefault)
{
    TalvikSettingReader::SetSetting("ANSIENCODING", "ISO-8859-2", false);
    talvik_wstring::InitializeAppCharEncoding();
    EXPECT_EQ(ENC_ISO_8859_2, talvik_wstring::s_appCharEncoding);
    // Narrow text is now read in that encoding.
    EXPECT_TRUE(talvik_wstring("\xC3") == talvik_wstring(L"\u0102"));

    TalvikSettingReader::SetSetting("ANSIENCODING", "", false);
    // Start from a value other than UTF-8, so that the result must come from the call.
    talvik_wstring::s_appCharEncoding = ENC_CP1252;
    talvik_wstring::InitializeAppCharEncoding();
    // ICU 72's default converter is UTF-8.
    EXPECT_STREQ("UTF-8", ucnv_getDefaultName());
    EXPECT_EQ(ENC_UTF_8, talvik_wstring::s_appCharEncoding);
}

TEST_F(AppEncodingStartup, AnUnknownNameKeepsTheEncoding)
{
    // A known value set beforehand shows that the failing call leaves the static untouched.
    talvik_wstring::s_appCharEncoding = ENC_CP1252;
    setenv("TALVIK_APP_ANSI_ENCODING", "no-such-encoding", 1);
    EXPECT_THROW(talvik_wstring::InitializeAppCharEncoding(), StartupInitException);
    EXPECT_EQ(ENC_CP1252, talvik_wstring::s_appCharEncoding);
}
