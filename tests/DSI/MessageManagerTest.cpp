/*
 * Checks DSIMessageManager by looking up messages in small XML files and comparing the texts and
 * codes that come back. The fixture points the static messages path at a fresh folder and fills it
 * with English files; a test then builds its own manager, sets names and registrations, and looks
 * texts up through one helper. A failed lookup is not an exception here but a text giving the
 * reason, with code -1. The cache tests rewrite a file between lookups, so an old text means the
 * cache answered and a new one that the file was read again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "DSIException.h"
#include "DSIMessageManager.h"
#include "DSIMessageSource.h"
#include "MessageFixture.h"
#include "TalvikSettingReader.h"

using namespace Talvik::DSI;
using Talvik::Support::TalvikSettingReader;
using Talvik::Support::talvik_wstring;
using dsitest::PutMessageFile;
using dsitest::Utf8;

namespace {

// Failure texts share this start. The key in quotes, the parameters if a list was passed, the
// component ID and the reason follow it.
const std::string s_retrieve = "An error occurred while attempting to retrieve the error message for key ";

// Gives each test a folder of its own with two English files: ODBCMessages, which the tests use
// without registering it, and Custom, which stays unknown to a manager until a test registers it
// for component 101.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = plenth_test::MakeTempDir("manager");
        TalvikSettingReader::SetErrorMessagesPath(m_dir);
        PutMessageFile(m_dir, "en-US", "ODBCMessages",
                       {{1, "OdbcKey", 10001, "odbc text"}, {2, "DsiKey", 20001, "dsi %1% text"},
                        {3, "SupKey", 30001, "support text"}});
        PutMessageFile(m_dir, "en-US", "Custom", {{101, "Known", 101001, "custom text"}});
    }
    // The path is static and would otherwise outlive the test and its folder.
    void TearDown() override { TalvikSettingReader::SetErrorMessagesPath(""); }

    // Returns the text as UTF-8 and hands out the code only when asked. A null in_params and an
    // empty list are different requests: the failure text leaves the parameters out for null and
    // shows [] for an empty list.
    std::string Get(DSIMessageManager& io_manager, const std::string& in_locale,
                    const std::string& in_key, int in_component,
                    const std::vector<talvik_wstring>* in_params = nullptr, int* out_code = nullptr)
    {
        talvik_wstring text;
        int code = 0;
        io_manager.GetErrorMessage(in_locale, talvik_wstring(in_key), in_component, text, code,
                                   in_params);
        if (out_code)
            *out_code = code;
        return Utf8(text);
    }

    dsitest::ScopedDriver m_driver;
    std::string m_dir;
};

}  // namespace

TEST_F(ManagerTest, StoredTextsCarryVendorComponentAndCode)
{
    // The constructor's flag turns the vendor prefix on. The "C2" and "C1" come from the
    // DefaultComponent attribute that MessageFile writes, and %1% stays because the manager itself
    // substitutes nothing.
    DSIMessageManager manager(true);
    manager.SetVendorName(talvik_wstring(L"Talvik"));
    int code = 0;
    EXPECT_EQ("[Talvik][C2] (20001) dsi %1% text", Get(manager, "en-US", "DsiKey", 2, nullptr, &code));
    EXPECT_EQ(20001, code);
    EXPECT_EQ("[Talvik][C1] (10001) odbc text", Get(manager, "en-US", "OdbcKey", 1));
    // The name is set before the first lookup in component 3. Set after a lookup it would drop the
    // texts already held for that component, as ComponentNamesDropThatComponentsTextsInEveryLocale
    // shows.
    manager.SetComponentName(3, talvik_wstring(L"Support"));
    EXPECT_EQ("[Talvik][Support] (30001) support text", Get(manager, "en-US", "SupKey", 3));
}

TEST_F(ManagerTest, UnknownComponentsAndTheirFailureTexts)
{
    DSIMessageManager manager(true);
    manager.SetVendorName(talvik_wstring(L"Talvik"));
    int code = 0;
    // An unmapped ID gives the same reason whether it is a custom one (9) or a built-in one
    // without a file (6).
    EXPECT_EQ("[Talvik][DSI] " + s_retrieve + "'K' and component ID 9: Invalid source component ID: 9",
              Get(manager, "en-US", "K", 9, nullptr, &code));
    EXPECT_EQ(-1, code);
    EXPECT_EQ("[Talvik][DSI] " + s_retrieve + "'K' and component ID 6: Invalid source component ID: 6",
              Get(manager, "en-US", "K", 6));
    const std::vector<talvik_wstring> none;
    EXPECT_EQ("[Talvik][DSI] " + s_retrieve + "'K' with message parameters [] and component ID 9: "
              "Invalid source component ID: 9",
              Get(manager, "en-US", "K", 9, &none));
    // Values are put in quotes but quotes inside them are not escaped, so a'b appears as 'a'b'.
    const std::vector<talvik_wstring> quoted = {talvik_wstring(L"a'b"), talvik_wstring(L"c")};
    EXPECT_EQ("[Talvik][DSI] " + s_retrieve + "'K' with message parameters ['a'b', 'c'] and "
              "component ID 9: Invalid source component ID: 9",
              Get(manager, "en-US", "K", 9, &quoted));

    // Failure texts are labelled with the name of component 2, not of the component asked for, so
    // renaming 2 turns [DSI] into [Core] for a lookup in 9. The same failing lookup takes up the
    // new name and prefix setting at once.
    manager.SetComponentName(2, talvik_wstring(L"Core"));
    EXPECT_EQ("[Talvik][Core] " + s_retrieve + "'K' and component ID 9: Invalid source component ID: 9",
              Get(manager, "en-US", "K", 9));
    manager.SetVendorStringPrefixed(false);
    EXPECT_EQ("[Core] " + s_retrieve + "'K' and component ID 9: Invalid source component ID: 9",
              Get(manager, "en-US", "K", 9));

    // Id 6 is built in but has no file: mapped, it finds no reader.
    manager.RegisterMessages(talvik_wstring(L"Six"), {6});
    EXPECT_EQ("[Core] " + s_retrieve + "'K' and component ID 6: No message found for the given "
              "MessageID/Component combination.",
              Get(manager, "en-US", "K", 6));
}

TEST_F(ManagerTest, RegistrationsAndDuplicates)
{
    DSIMessageManager manager(true);
    manager.RegisterMessages(talvik_wstring(L"A"), {100, 101});
    try {
        // IDs are mapped in list order until one is already taken: 102 goes to B, then 101 throws
        // because A holds it. The exception does not undo the first mapping.
        manager.RegisterMessages(talvik_wstring(L"B"), {102, 101});
        FAIL() << "no exception";
    } catch (const DSIException& e) {
        EXPECT_EQ(talvik_wstring(L"DuplicateComponentErr"), e.GetMessageKeyOrText());
        EXPECT_EQ(DSI_ERROR, e.GetComponentId());
        // ASSERT, because the checks below index the list. The parameters are the ID, the file
        // being registered and the file that already holds the ID, in that order.
        ASSERT_EQ(3u, e.GetMessageParams().size());
        EXPECT_EQ(talvik_wstring(L"101"), e.GetMessageParams()[0]);
        EXPECT_EQ(talvik_wstring(L"B"), e.GetMessageParams()[1]);
        EXPECT_EQ(talvik_wstring(L"A"), e.GetMessageParams()[2]);
    }
    // 102 was mapped before the duplicate: B has no file, so it cannot open.
    EXPECT_NE(std::string::npos, Get(manager, "en-US", "K", 102).find("/en-US/B.xml"));
    // Built-in IDs that have a file are taken from the start, so registering one fails even on a
    // manager where nothing clashed before. Id 6 is left out because it can be registered.
    for (int builtIn : {1, 2, 3, 4, 5, 7, 11})
        EXPECT_THROW(manager.RegisterMessages(talvik_wstring(L"X"), {builtIn}), DSIException);
    // Custom is not a plain range: 7 and 11 are built in while 8 between them is custom, and so is
    // a negative ID.
    EXPECT_FALSE(DSIMessageManager::IsCustomComponentID(7));
    EXPECT_TRUE(DSIMessageManager::IsCustomComponentID(8));
    EXPECT_TRUE(DSIMessageManager::IsCustomComponentID(-2));
    EXPECT_FALSE(DSIMessageManager::IsCustomComponentID(11));
}

TEST_F(ManagerTest, CustomFilesAndTheReasonsOfAMiss)
{
    DSIMessageManager manager(true);
    manager.SetVendorName(talvik_wstring(L"Talvik"));
    manager.RegisterMessages(talvik_wstring(L"Custom"), {101});
    EXPECT_EQ("[Talvik][C101] (101001) custom text", Get(manager, "en-US", "Known", 101));
    const std::vector<talvik_wstring> params = {talvik_wstring(L"a"), talvik_wstring(L"b")};
    // When the file opens but lacks the key, the reason names the full path of the file searched.
    const std::string notInFile = "[Talvik][DSI] " + s_retrieve +
                                  "'NoSuchKey' with message parameters ['a', 'b'] and component "
                                  "ID 101: Message not found in file \"" + m_dir +
                                  "/en-US/Custom.xml\"";
    EXPECT_EQ(notInFile, Get(manager, "en-US", "NoSuchKey", 101, &params));
    // The file was read to its end: a later miss says the same.
    EXPECT_EQ(notInFile, Get(manager, "en-US", "NoSuchKey", 101, &params));

    int code = 0;
    // There is no de-DE file, neither in a locale folder nor with the locale in its name, so the
    // reason lists both paths tried. The lookup does not fall back to the English text.
    EXPECT_EQ("[Talvik][DSI] " + s_retrieve + "'DsiKey' and component ID 2: Could not open error "
              "message files - Check that \"" + m_dir + "/de-DE/ODBCMessages.xml\" or \"" + m_dir +
              "/ODBCMessages_de-DE.xml\" exists and are accessible.",
              Get(manager, "de-DE", "DsiKey", 2, nullptr, &code));
    EXPECT_EQ(-1, code);
    // A locale that is no plain tag gets the same kind of text.
    EXPECT_NE(std::string::npos,
              Get(manager, "../en-US", "DsiKey", 2).find(": Could not open error message files"));
}

TEST_F(ManagerTest, AFileThatDoesNotParseSaysSo)
{
    // The two elements are never closed, so the parser fails at the end of the text. The en-US
    // folder already exists from SetUp.
    dsitest::WriteFile(m_dir + "/en-US/Broken.xml", "<Messages><Package ID=\"120\">");
    DSIMessageManager manager(false);
    manager.RegisterMessages(talvik_wstring(L"Broken"), {120});
    EXPECT_EQ("[DSI] " + s_retrieve + "'K' and component ID 120: XML_Parse() failed while parsing "
              "error message file.",
              Get(manager, "en-US", "K", 120));
    // The second lookup must repeat the parse failure and not turn into a plain "not found" for
    // the same file.
    EXPECT_EQ("[DSI] " + s_retrieve + "'K' and component ID 120: XML_Parse() failed while parsing "
              "error message file.",
              Get(manager, "en-US", "K", 120));
    // Only the part up to the colon is searched for, which leaves the reason open. A null
    // parameter list is logged as [], although the returned text leaves it out.
    bool logged = false;
    for (const std::string& l : m_driver.driver.log.lines)
        logged = logged || l.find("Exception caught - in_locale='en-US' in_messageID='K' "
                                  "in_messageParameters=[] in_sourceComponentID=120 : ") !=
                               std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(ManagerTest, VendorChangesInvalidateOnlyWhilePrefixed)
{
    // Starts with the prefix off, where a vendor name is not part of any text and changing it need
    // not discard the cache.
    DSIMessageManager manager(false);
    manager.SetVendorName(talvik_wstring(L"V1"));
    EXPECT_EQ("[C1] (10001) odbc text", Get(manager, "en-US", "OdbcKey", 1));
    // From here the file is rewritten before each change to the manager, with a text that tells
    // which version was read. PutMessageFile swaps the file in by renaming, so a reader still open
    // on the old one is not disturbed.
    PutMessageFile(m_dir, "en-US", "ODBCMessages", {{1, "OdbcKey", 10001, "new text"}});
    manager.SetVendorName(talvik_wstring(L"V2"));  // prefix off: cache kept
    EXPECT_EQ("[C1] (10001) odbc text", Get(manager, "en-US", "OdbcKey", 1));
    manager.SetVendorStringPrefixed(true);  // invalidates
    EXPECT_EQ("[V2][C1] (10001) new text", Get(manager, "en-US", "OdbcKey", 1));
    PutMessageFile(m_dir, "en-US", "ODBCMessages", {{1, "OdbcKey", 10001, "third text"}});
    manager.SetVendorName(talvik_wstring(L"V2"));  // unchanged: cache kept
    EXPECT_EQ("[V2][C1] (10001) new text", Get(manager, "en-US", "OdbcKey", 1));
    manager.SetVendorName(talvik_wstring(L"V3"));
    EXPECT_EQ("[V3][C1] (10001) third text", Get(manager, "en-US", "OdbcKey", 1));
    PutMessageFile(m_dir, "en-US", "ODBCMessages", {{1, "OdbcKey", 10001, "fourth text"}});
    manager.InvalidateCache();
    EXPECT_EQ("[V3][C1] (10001) fourth text", Get(manager, "en-US", "OdbcKey", 1));
    PutMessageFile(m_dir, "en-US", "ODBCMessages", {{1, "OdbcKey", 10001, "fifth text"}});
    // Like InvalidateCache just above, this makes the next lookup read the file anew, here "fifth
    // text".
    manager.MarkStale();
    EXPECT_EQ("[V3][C1] (10001) fifth text", Get(manager, "en-US", "OdbcKey", 1));
}

TEST_F(ManagerTest, ComponentNamesDropThatComponentsTextsInEveryLocale)
{
    PutMessageFile(m_dir, "de-DE", "ODBCMessages",
                   {{1, "OdbcKey", 10001, "odbc de"}, {2, "DsiKey", 20001, "dsi de"}});
    DSIMessageManager manager(false);
    // Fills both locales with texts of both components, so that the rename has something to drop
    // and something it must leave alone.
    Get(manager, "en-US", "DsiKey", 2);
    Get(manager, "de-DE", "DsiKey", 2);
    Get(manager, "en-US", "OdbcKey", 1);
    Get(manager, "de-DE", "OdbcKey", 1);
    manager.SetComponentName(2, talvik_wstring(L"Core"));
    EXPECT_EQ("[C1] (10001) odbc text", Get(manager, "en-US", "OdbcKey", 1));
    EXPECT_EQ("[C1] (10001) odbc de", Get(manager, "de-DE", "OdbcKey", 1));
    for (const char* locale : {"en-US", "de-DE"}) {
        const std::string text = Get(manager, locale, "DsiKey", 2);
        // The stored texts of component 2 are gone and are not reread under the new name: the
        // lookup ends in a failure text, itself labelled [Core]. Only its start is compared.
        EXPECT_EQ(0u, text.find("[Core] " + s_retrieve)) << text;
    }
}

// A settings file that cannot be read fails every read of the messages folder;
// the lookup and the localizing of its own failure end in a text, not a loop.
TEST(ManagerSettingsTest, AnUnreadableSettingsFileGivesAFailureText)
{
    // The variable holds the path of the settings file that this test writes and later removes.
    const char* ini = std::getenv("TALVIKINI");
    ASSERT_NE(nullptr, ini);
    // Settings already loaded must go first, so that InitializeInstance reads the file written
    // next.
    TalvikSettingReader::Finalize();
    // The quote never closes, which makes the whole file fail to parse.
    dsitest::WriteFile(ini, "[Driver]\nERRORMESSAGESPATH=\"unclosed\n");
    TalvikSettingReader::InitializeInstance(talvik_wstring(L"talvik.ini"),
                                            talvik_wstring(L"TALVIKINI"), talvik_wstring(L"Driver"));
    {
        dsitest::ScopedDriver driver;
        // The driver's source is a real one that reads the same settings, so wording the parse
        // error runs into that error again. This is the case that could go round in a loop.
        driver.driver.source.Reset(new Talvik::DSI::DSIMessageSource(true));
        DSIMessageManager manager(false);
        talvik_wstring text;
        int code = 0;
        manager.GetErrorMessage("en-US", talvik_wstring(L"K"), 2, text, code, nullptr);
        EXPECT_EQ(-1, code) << Utf8(text);
        EXPECT_EQ(0u, Utf8(text).find("[DSI] " + s_retrieve + "'K' and component ID 2: ")) << Utf8(text);
        // The text for the parse error cannot be loaded either, but its key still shows up in the
        // result.
        EXPECT_NE(std::string::npos, Utf8(text).find("IniParseError")) << Utf8(text);
        // The source is let go while the driver still exists, and both are gone before the
        // settings are finalized.
        driver.driver.source.Reset();
    }
    ::unlink(ini);
    // Drops the settings made from the broken file, so that later tests in this process do not
    // meet them.
    TalvikSettingReader::Finalize();
}
