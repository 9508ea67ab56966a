/*
 * Checks DSIMessageSource, the layer that puts parameters into texts and passes lookups and
 * registrations on to the message manager. The fixture writes an English and a German file to a
 * fresh folder and creates the source after the messages path is set. Substitution is tested
 * directly with a table of texts, the rest through LoadMessage, where texts come back with vendor,
 * component and code in front. Much of what is checked lies in the driver's log, which the tests
 * read and clear between cases. The failure test sets up its own settings file and driver instead
 * of using the fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "DSIException.h"
#include "DSIMessageSource.h"
#include "MessageFixture.h"
#include "TalvikSettingReader.h"

using namespace Talvik::DSI;
using Talvik::Support::SharedPtr;
using Talvik::Support::TalvikSettingReader;
using Talvik::Support::talvik_wstring;
using dsitest::PutMessageFile;
using dsitest::Utf8;

namespace {

// Goes through std::string to choose the narrow-text constructor of talvik_wstring. An empty list
// gives an empty vector, which means no parameters.
std::vector<talvik_wstring> Params(std::initializer_list<const char*> in_values)
{
    std::vector<talvik_wstring> out;
    for (const char* v : in_values)
        out.push_back(talvik_wstring(std::string(v)));
    return out;
}

class SourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = plenth_test::MakeTempDir("source");
        TalvikSettingReader::SetErrorMessagesPath(m_dir);
        PutMessageFile(m_dir, "en-US", "ODBCMessages",
                       {{2, "Invalid", 20010, "Value %1% is not valid for %2%."},
                        {2, "Plain", 20011, "No markers here."}});
        // The German code, 99, differs from the English 20010 on purpose, so a test can tell which
        // file a code came from.
        PutMessageFile(m_dir, "de-DE", "ODBCMessages",
                       {{2, "Invalid", 99, "Wert %1% ist nicht gueltig fuer %2%."}});
        m_source.Reset(new DSIMessageSource(true));
    }
    void TearDown() override
    {
        // The source goes before the path changes, so it never sees the folder setting move under
        // it.
        m_source.Reset();
        TalvikSettingReader::SetErrorMessagesPath("");
    }

    // Returns the warnings and empties the whole log, errors included, so a test that also checks
    // errors has to read them first.
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> out = m_driver.driver.log.Of("WARNING");
        m_driver.driver.log.lines.clear();
        return out;
    }

    dsitest::ScopedDriver m_driver;
    std::string m_dir;
    SharedPtr<DSIMessageSource> m_source;
};

// Start of a substitution warning as the log stores it: level, then class and method.
const std::string s_warn = "WARNING Talvik::DSI::DSIMessageSource::GetParameterizedMessage: ";

}  // namespace

TEST_F(SourceTest, SubstitutionTableWithItsWarnings)
{
    // One text with its parameters, the expected result and the exact log. The last two members
    // have defaults, so rows that log no error leave them out.
    struct Case {
        const char* text;
        std::vector<talvik_wstring> params;
        const char* result;
        std::vector<std::string> warnings;
        size_t notNumbers = 0;  // texts between "%" (or after a last one) logged as no number
        const char* tooLarge = nullptr;  // a number read first, logged as out of the int's range
    };
    // Markers count from 1 and the logged indexes from 0: %3% is index 2 and %-2% is index -3. A
    // marker out of range stays in the text. A "%" that closes no number opens the next marker: in
    // "50% of %1%" the text " of " is logged as no number, then "1" is read and replaced, giving
    // "50% of x". Likewise "%%1%" keeps its first "%" and gives "%p". A warning repeats a "(1)"
    // that begins the text; without one that place stays empty.
    const Case cases[] = {
        {"(7) Value %1% is not valid for %2%.", Params({"abc", "Col"}),
         "(7) Value abc is not valid for Col.", {}},
        {"%2% before %1%", Params({"a", "b"}), "b before a", {}},
        {"(1) %1% and %1%", Params({"a"}), "(1) a and a",
         {"The parameter with index = 0 has been used multiple times in error" + std::string(29, ' ') +
          "message (1)\n."}},
        {"Only %3%", Params({"a"}), "Only %3%",
         {"The parameter with index = 2 is out of range in error message \n.",
          "The parameter with index = 0 has not been used in error message \n."}},
        {"100% done", Params({}), "100% done", {}, 1},
        {"50% of %1%", Params({"x"}), "50% of x", {}, 1},
        {"%0%", Params({"a"}), "%0%",
         {"The parameter with index = 0 has not been used in error message \n."}, 1},
        {"%-2% stays", Params({}), "%-2% stays",
         {"The parameter with index = -3 is out of range in error message \n."}},
        // The native int (32 bits) cannot hold the number: no index, so the
        // second "%" opens a marker that never closes.
        {"%99999999999% stays", Params({}), "%99999999999% stays", {}, 1, "StrToNumConvFailedOverflow"},
        {"%%1%", Params({"p"}), "%p", {}, 1},
        {"No markers", Params({}), "No markers", {}},
        {"", Params({}), "", {}},
        {"%1%%2%%3%", Params({"a", "b", "c"}), "abc", {}},
        {"trailing %", Params({}), "trailing %", {}, 1},
        {"%1% of 5%", Params({"x"}), "x of 5%", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Clears what SetUp or an earlier case that failed may have left, so each case sees only
        // its own lines.
        m_driver.driver.log.lines.clear();
        EXPECT_EQ(c.result,
                  Utf8(m_source->GetParameterizedMessage(talvik_wstring(std::string(c.text)), c.params)));
        std::vector<std::string> errors;
        // The overflow comes first because the number is read before the unclosed marker after it.
        if (c.tooLarge)
            errors.push_back(std::string("ERROR GetParameterIndex: ") + c.tooLarge);
        // Adds one equal line per text that is no number; a count of 0 adds nothing.
        errors.insert(errors.end(), c.notNumbers, "ERROR GetParameterIndex: StrToNumConvFailed");
        EXPECT_EQ(errors, m_driver.driver.log.Of("ERROR"));
        std::vector<std::string> expected;
        for (const std::string& w : c.warnings)
            expected.push_back(s_warn + w);
        // Must come after the error check, since Warnings() empties the log.
        EXPECT_EQ(expected, Warnings());
    }
}

TEST_F(SourceTest, LoadMessageSubstitutesStoredTextsOnly)
{
    talvik_wstring text;
    int code = 0;
    // No vendor name is set in this test, yet the text starts with [Talvik]: the source brings
    // that name itself.
    m_source->LoadMessage("en-US", talvik_wstring(L"Invalid"), 2, Params({"abc", "Col"}), text, code);
    EXPECT_EQ("[Talvik][C2] (20010) Value abc is not valid for Col.", Utf8(text));
    EXPECT_EQ(20010, code);
    // The overload without parameters does not substitute, so the markers stay in the text.
    m_source->LoadMessage("en-US", talvik_wstring(L"Invalid"), 2, text);
    EXPECT_EQ("[Talvik][C2] (20010) Value %1% is not valid for %2%.", Utf8(text));

    // A failure text keeps a marker that a parameter brought in.
    m_source->LoadMessage("en-US", talvik_wstring(L"Missing"), 2, Params({"%1%"}), text, code);
    EXPECT_EQ(-1, code);
    EXPECT_NE(std::string::npos, Utf8(text).find("with message parameters ['%1%']"));

    // Diagnostics in German, native codes from the English file.
    m_source->LoadMessage("de-DE", talvik_wstring(L"Invalid"), 2, Params({"x", "y"}), text, code);
    EXPECT_EQ("[Talvik][C2] (99) Wert x ist nicht gueltig fuer y.", Utf8(text));
    // GetNativeErrorCode takes no locale and gives the English code even right after a German
    // lookup. An unknown key gives -1.
    EXPECT_EQ(20010, m_source->GetNativeErrorCode(talvik_wstring(L"Invalid"), 2));
    EXPECT_EQ(-1, m_source->GetNativeErrorCode(talvik_wstring(L"Missing"), 2));
}

// A source whose every lookup fails, as when memory is exhausted.
class FailingSource : public Talvik::Support::IMessageSource {
public:
    // Every overload throws the same exception, so the test does not depend on which one is called
    // to word a failure.
    int GetNativeErrorCode(const talvik_wstring&, int) override { throw std::runtime_error("no memory"); }
    void LoadMessage(const std::string&, const talvik_wstring&, int, talvik_wstring&) override
    {
        throw std::runtime_error("no memory");
    }
    void LoadMessage(const std::string&, const talvik_wstring&, int, talvik_wstring&, int&) override
    {
        throw std::runtime_error("no memory");
    }
    void LoadMessage(const std::string&, const talvik_wstring&, int, const std::vector<talvik_wstring>&,
                     talvik_wstring&) override
    {
        throw std::runtime_error("no memory");
    }
    void LoadMessage(const std::string&, const talvik_wstring&, int, const std::vector<talvik_wstring>&,
                     talvik_wstring&, int&) override
    {
        throw std::runtime_error("no memory");
    }
};

// A failure of the manager's own failure handling reaches LoadMessage, which
// logs the exception and the lookup, then rethrows it. Here the settings file
// cannot be read, and the driver's source cannot word that reason.
TEST(SourceFailureTest, AnExceptionInsideLoadMessageIsLoggedAndRethrown)
{
    // Without the variable there is no file to write, so the test stops before it touches the
    // settings.
    const char* ini = std::getenv("TALVIKINI");
    ASSERT_NE(nullptr, ini);
    TalvikSettingReader::Finalize();
    dsitest::WriteFile(ini, "[Driver]\nERRORMESSAGESPATH=\"unclosed\n");
    TalvikSettingReader::InitializeInstance(talvik_wstring(L"talvik.ini"), talvik_wstring(L"TALVIKINI"),
                                            talvik_wstring(L"Driver"));
    {
        dsitest::ScopedDriver driver;
        // Two sources are in play: the driver's one, which fails when asked to word the settings
        // error, and the one under test below, whose LoadMessage has to pass that exception on.
        driver.driver.source.Reset(new FailingSource());
        SharedPtr<DSIMessageSource> source(new DSIMessageSource(true));
        talvik_wstring text;
        int code = 0;
        EXPECT_THROW(source->LoadMessage("en-US", talvik_wstring(L"K"), 2, text), std::runtime_error);
        // Calls with another locale and with parameters, so that the log lines of both forms can
        // be compared.
        EXPECT_THROW(source->LoadMessage("de-DE", talvik_wstring(L"K"), 2, Params({"a", "b'c"}), text, code),
                     std::runtime_error);
        // Each failed call logs two lines, first the exception's text, then the lookup. The
        // arguments appear only when the caller passed a list, and a quote inside one is not
        // escaped: b'c becomes 'b'c'.
        EXPECT_EQ((std::vector<std::string>{
                      "ERROR LoadMessage: no memory",
                      "ERROR Talvik::DSI::DSIMessageSource::LoadMessage: Error occurred while attempting to "
                      "load message with key 'K' for "
                      "locale 'en-US' in component 2.",
                      "ERROR LoadMessage: no memory",
                      "ERROR Talvik::DSI::DSIMessageSource::LoadMessage: Error occurred while attempting to "
                      "load message with key 'K' and "
                      "arguments ['a', 'b'c'] for locale 'de-DE' in component 2."}),
                  driver.driver.log.Of("ERROR"));
        // Both sources are released inside this block, before the driver ends and the settings are
        // finalized.
        source.Reset();
        driver.driver.source.Reset();
    }
    ::unlink(ini);
    TalvikSettingReader::Finalize();
}

TEST_F(SourceTest, SecondLookupIsServedFromTheCache)
{
    talvik_wstring first;
    m_source->LoadMessage("en-US", talvik_wstring(L"Plain"), 2, first);
    // Changes both text and code on disk. The second lookup must still give 20011 and the old
    // text, which shows that the file was not read again.
    PutMessageFile(m_dir, "en-US", "ODBCMessages", {{2, "Plain", 1, "rewritten"}});
    talvik_wstring second;
    m_source->LoadMessage("en-US", talvik_wstring(L"Plain"), 2, second);
    EXPECT_EQ(first, second);
    EXPECT_EQ("[Talvik][C2] (20011) No markers here.", Utf8(second));

    // A change of the messages folder forgets what was read.
    const std::string other = plenth_test::MakeTempDir("other");
    PutMessageFile(other, "en-US", "ODBCMessages", {{2, "Plain", 5, "from the other folder"}});
    // Nothing tells the source about the new folder: it has to notice the changed path on its next
    // lookup. The code 5 shows which file answered.
    TalvikSettingReader::SetErrorMessagesPath(other);
    m_source->LoadMessage("en-US", talvik_wstring(L"Plain"), 2, second);
    EXPECT_EQ("[Talvik][C2] (5) from the other folder", Utf8(second));
}

TEST_F(SourceTest, DriverRegistrationsGoThroughTheSource)
{
    PutMessageFile(m_dir, "en-US", "PGOMessages", {{101, "PgoKey", 1010001, "driver %1%"}});
    // Registering has to come before the lookup, which would otherwise end in an invalid component
    // ID. The file may be added after the source was created, because it is not opened until a
    // text is needed.
    m_source->RegisterMessages("PGOMessages", 101);
    m_source->SetComponentName(101, talvik_wstring(L"Orvane Plenth"));
    m_source->SetVendorName(talvik_wstring(L"Orvane"));
    talvik_wstring text;
    m_source->LoadMessage("en-US", talvik_wstring(L"PgoKey"), 101, Params({"text"}), text);
    EXPECT_EQ("[Orvane][Orvane Plenth] (1010001) driver text", Utf8(text));
    // 101 already belongs to PGOMessages, and the manager's exception comes through the source
    // unchanged. This also covers the overload that takes a list.
    EXPECT_THROW(m_source->RegisterMessages("Other", std::vector<int>{102, 101}), DSIException);
    // Turning the prefix off also applies to a text already loaded. The component name stays, and
    // the lookup without parameters shows the bare marker again.
    m_source->SetVendorStringPrefixed(false);
    m_source->LoadMessage("en-US", talvik_wstring(L"PgoKey"), 101, text);
    EXPECT_EQ("[Orvane Plenth] (1010001) driver %1%", Utf8(text));
}
