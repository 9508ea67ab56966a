/*
 * Checks how DSIXmlMessageReader locates an XML message file, parses it step by step and fills a
 * cache keyed by component id and message key. Small builders assemble the XML text, and the
 * fixture provides a fresh folder, the path setting that leads to it and a driver whose log can be
 * searched. A lookup has two results: the return value tells whether a file could be used, and the
 * found flag whether the message was in it. The reader keeps its place in the file between calls,
 * so the order of lookups within a test matters.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "DSITestDriver.h"
#include "DSIXmlMessageReader.h"
#include "TalvikSettingReader.h"
#include "TestEnv.h"

using namespace Talvik::DSI;
using Talvik::Support::TalvikSettingReader;
using Talvik::Support::talvik_wstring;
using dsitest::Utf8;
using dsitest::WriteFile;

namespace {

const char* const s_head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Messages>\n";

// The errors are pasted in as they are, without escaping. The line break after the start tag puts
// the first error on a line of its own.
std::string Package(int in_id, const std::string& in_errors,
                    const std::string& in_default = "Dflt")
{
    return "<Package ID=\"" + std::to_string(in_id) + "\" DefaultComponent=\"" + in_default +
           "\">\n" + in_errors + "</Package>\n";
}

// The text goes in raw, so a test can pass entities or nested tags on purpose. Extra attributes
// are placed inside the start tag and must begin with a blank.
std::string Error(const std::string& in_key, int in_code, const std::string& in_text,
                  const std::string& in_extra = "")
{
    return "<Error Key=\"" + in_key + "\" NativeErrorCode=\"" + std::to_string(in_code) + "\"" +
           in_extra + ">" + in_text + "</Error>\n";
}

std::string File(const std::string& in_packages)
{
    return s_head + in_packages + "</Messages>\n";
}

// A messages folder with the driver installed and ERRORMESSAGESPATH pointing at it.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = plenth_test::MakeTempDir("reader");
        ::mkdir((m_dir + "/en-US").c_str(), 0755);
        // The setting is static and outlives the test, which is why TearDown sets it back to
        // empty.
        TalvikSettingReader::SetErrorMessagesPath(m_dir);
    }
    void TearDown() override { TalvikSettingReader::SetErrorMessagesPath(""); }

    // Writes <dir>/en-US/T.xml.
    void Write(const std::string& in_text) { WriteFile(m_dir + "/en-US/T.xml", in_text); }

    // Cache-filling lookup into m_messages; returns the text or "" when not found.
    std::string Lookup(DSIXmlMessageReader& in_reader, const std::string& in_key, int in_id,
                       bool* out_found = nullptr, const talvik_wstring* in_prefix = nullptr)
    {
        // A true return is expected even for a missing message, since it only says that the file
        // could be used. Tests where no file opens, or where the parse fails, call the reader in
        // another way. The shared m_messages keeps what earlier lookups of the same test put
        // there.
        bool found = false;
        EXPECT_TRUE(in_reader.GetErrorMessage(talvik_wstring(in_key), in_id, in_prefix,
                                              m_messages, found));
        if (out_found)
            *out_found = found;
        if (!found)
            return "";
        return Utf8(m_messages[in_id][talvik_wstring(in_key)].first);
    }

    // The failure text of a lookup that throws.
    std::string LookupFailure(DSIXmlMessageReader& in_reader, const std::string& in_key)
    {
        // Looks in component 2 only. When nothing is thrown the fixed text comes back, so a
        // comparison with the expected failure shows that the parse went through.
        bool found = false;
        try {
            in_reader.GetErrorMessage(talvik_wstring(in_key), 2, nullptr, m_messages, found);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no failure";
    }

    bool HasLine(const std::string& in_part)
    {
        // A part of a line is enough, so tests can leave out the changing remainder of a log text.
        for (const std::string& l : m_driver.driver.log.lines)
            if (l.find(in_part) != std::string::npos)
                return true;
        return false;
    }

    dsitest::ScopedDriver m_driver;
    std::string m_dir;
    // Component id first, then message key; the value pairs the finished text with its native
    // error code.
    ComponentMessageMap m_messages;
};

}  // namespace

TEST_F(ReaderTest, ComponentNameComesFromTableThenErrorThenPackage)
{
    // Package 2 is in the name table and package 5 is not, and each has one error with a Component
    // of its own and one without.
    Write(File(Package(2, Error("A", 11, "alpha") + Error("B", -12, "beta", " Component=\"Own\"")) +
               Package(5, Error("C", 13, "gamma") + Error("D", 14, "delta", " Component=\"Own\""))));
    ComponentNameMap names;
    names[2] = talvik_wstring(L"Named");
    DSIXmlMessageReader reader(talvik_wstring(L"T"), "en-US", true, &names);
    // The table wins over everything: B names "Own" and still comes out as "Named". For package 5,
    // C falls back to the package default while D uses its own component.
    EXPECT_EQ("[Named] (11) alpha", Lookup(reader, "A", 2));
    EXPECT_EQ("[Named] (-12) beta", Lookup(reader, "B", 2));
    EXPECT_EQ("[Dflt] (13) gamma", Lookup(reader, "C", 5));
    EXPECT_EQ("[Own] (14) delta", Lookup(reader, "D", 5));

    // With the third argument false the component name is left off, while the code, here a
    // negative one, stays in front of the text.
    DSIXmlMessageReader plain(talvik_wstring(L"T"), "en-US", false, nullptr);
    ComponentMessageMap other;
    bool found = false;
    ASSERT_TRUE(plain.GetErrorMessage(talvik_wstring(L"B"), 2, nullptr, other, found));
    EXPECT_EQ("(-12) beta", Utf8(other[2][talvik_wstring(L"B")].first));
}

TEST_F(ReaderTest, EmptyTextDuplicatesAndIdsPerComponent)
{
    // Two packages share id 2 and both define Dup; package 9 defines it again for another
    // component.
    Write(File(Package(2, Error("E", 1, "") + Error("Dup", 2, "first")) +
               Package(2, Error("Dup", 3, "second")) + Package(9, Error("Dup", 4, "ninth"))));
    DSIXmlMessageReader reader(talvik_wstring(L"T"), "en-US", true, nullptr);
    bool found = false;
    // An empty text still counts as found. The message keeps its prefix and the blank after the
    // code, and the log gets a line about it.
    EXPECT_EQ("[Dflt] (1) ", Lookup(reader, "E", 2, &found));
    EXPECT_TRUE(found);
    EXPECT_TRUE(HasLine("Message for messagekey 'E' in file '" + m_dir + "/en-US/T.xml' is empty."));
    // Asking for component 9 first drives the parse past both packages with id 2. Only then does
    // the cache show that the first Dup stayed, with code 2, and that the second, with code 3, did
    // not replace it.
    EXPECT_EQ("[Dflt] (4) ninth", Lookup(reader, "Dup", 9));
    EXPECT_EQ("[Dflt] (2) first", Utf8(m_messages[2][talvik_wstring(L"Dup")].first));
    EXPECT_EQ(2, m_messages[2][talvik_wstring(L"Dup")].second);
}

TEST_F(ReaderTest, PrefixGoesInFrontOfEveryMessagePassed)
{
    Write(File(Package(2, Error("A", 1, "a") + Error("B", 2, "b"))));
    DSIXmlMessageReader reader(talvik_wstring(L"T"), "en-US", true, nullptr);
    const talvik_wstring prefix(L"[Vendor]");
    // Only B is asked for, but A lies before it in the file and is cached on the way. It must
    // carry the prefix too, because a later request may be answered from the cache.
    EXPECT_EQ("[Vendor][Dflt] (2) b", Lookup(reader, "B", 2, nullptr, &prefix));
    EXPECT_EQ("[Vendor][Dflt] (1) a", Utf8(m_messages[2][talvik_wstring(L"A")].first));
}

TEST_F(ReaderTest, LookupsResumeTheSuspendedParseAndReadToTheEndOnce)
{
    Write(File(Package(2, Error("A", 1, "a") + Error("B", 2, "b") + Error("C", 3, "c"))));
    DSIXmlMessageReader reader(talvik_wstring(L"T"), "en-US", true, nullptr);
    // The parse stops once B is reached, so C is not in the cache yet.
    EXPECT_EQ("[Dflt] (2) b", Lookup(reader, "B", 2));
    EXPECT_EQ(0u, m_messages[2].count(talvik_wstring(L"C")));
    // The open file is kept: removing its name does not stop the next lookup.
    ASSERT_EQ(0, ::unlink((m_dir + "/en-US/T.xml").c_str()));
    EXPECT_EQ("[Dflt] (3) c", Lookup(reader, "C", 2));

    // A message before the suspension point that is no longer cached.
    m_messages[2].erase(talvik_wstring(L"A"));
    // Starts as true so that the check proves the call itself sets it to false. The reader does
    // not go back, so A cannot be read a second time.
    bool found = true;
    Lookup(reader, "A", 2, &found);
    EXPECT_FALSE(found);
    // Read to its end: later misses say so again (true, found false), the file
    // is not reopened. A false here would have the manager report a file that
    // did open as one that could not be opened.
    Lookup(reader, "Z", 2, &found);
    EXPECT_FALSE(found);
    // The path stays known after the end of the file, in its quoted form.
    ASSERT_NE(nullptr, reader.GetActualPath());
    EXPECT_EQ("\"" + m_dir + "/en-US/T.xml\"", Utf8(*reader.GetActualPath()));
}

TEST_F(ReaderTest, NoFileAndPlainLocales)
{
    // Nothing has been written yet, so neither candidate path exists. The call returns false,
    // clears the flag and leaves no actual path.
    DSIXmlMessageReader missing(talvik_wstring(L"T"), "en-US", true, nullptr);
    bool found = true;
    EXPECT_FALSE(missing.GetErrorMessage(talvik_wstring(L"A"), 2, nullptr, m_messages, found));
    EXPECT_FALSE(found);
    EXPECT_EQ(nullptr, missing.GetActualPath());

    // A locale that is not a plain tag never becomes part of a path, even
    // where a file would be found through it.
    Write(File(Package(2, Error("A", 1, "a"))));
    ::mkdir((m_dir + "/x").c_str(), 0755);
    // With the folder x in place this name would lead to the existing en-US/T.xml, so the miss
    // comes from refusing the locale and not from a missing file.
    DSIXmlMessageReader climbing(talvik_wstring(L"T"), "x/../en-US", true, nullptr);
    EXPECT_FALSE(climbing.GetErrorMessage(talvik_wstring(L"A"), 2, nullptr, m_messages, found));
    // The last entry has 36 characters and is refused; the last one in the list of good names has
    // 35 and passes. The length limit lies between them, and a trailing line break is refused as
    // well.
    for (const char* bad : {"", "a b", "en/US", "..", "en-US\n", "abcdefghijklmnopqrstuvwxyz0123456789"})
        EXPECT_FALSE(DSIXmlMessageReader::IsPlainLocale(bad)) << bad;
    for (const char* good : {"en-US", "de_DE", "zh-Hant-TW", "abcdefghijklmnopqrstuvwxyz012345678"})
        EXPECT_TRUE(DSIXmlMessageReader::IsPlainLocale(good)) << good;
}

TEST_F(ReaderTest, CandidatePathsAndTheirOrder)
{
    // The folder name contains a quotation mark, so that plain and quoted paths differ by more
    // than the outer quotes.
    const std::string quoted = plenth_test::MakeTempDir("q\"uote");
    TalvikSettingReader::SetErrorMessagesPath(quoted);
    DSIXmlMessageReader reader(talvik_wstring(L"T"), "de-DE", true, nullptr);
    // The argument selects the form: false gives the bare path, true the path in quotes with each
    // quote inside it doubled.
    std::vector<talvik_wstring> plain = reader.GetCandidatePaths(false);
    ASSERT_EQ(2u, plain.size());
    EXPECT_EQ(quoted + "/de-DE/T.xml", Utf8(plain[0]));
    EXPECT_EQ(quoted + "/T_de-DE.xml", Utf8(plain[1]));
    std::string doubled = quoted;
    // Doubles only the first quotation mark, which suffices as long as the temporary path holds no
    // other.
    doubled.replace(doubled.find('"'), 1, "\"\"");
    EXPECT_EQ("\"" + doubled + "/de-DE/T.xml\"", Utf8(reader.GetCandidatePaths(true)[0]));

    // Only the second candidate exists: it is used.
    WriteFile(quoted + "/T_de-DE.xml", File(Package(2, Error("A", 1, "zweite"))));
    // The reader was built before this file was written and still finds it, so files are looked
    // for at the lookup and not in the constructor.
    EXPECT_EQ("[Dflt] (1) zweite", Lookup(reader, "A", 2));
    EXPECT_EQ("\"" + doubled + "/T_de-DE.xml\"", Utf8(*reader.GetActualPath()));

    // Both exist: the locale folder wins.
    ::mkdir((quoted + "/de-DE").c_str(), 0755);
    WriteFile(quoted + "/de-DE/T.xml", File(Package(2, Error("A", 1, "erste"))));
    // A new reader is needed because the first one has already settled on T_de-DE.xml. The new
    // cache is needed because m_messages already holds "zweite" under the same id and key.
    DSIXmlMessageReader both(talvik_wstring(L"T"), "de-DE", true, nullptr);
    ComponentMessageMap fresh;
    bool found = false;
    ASSERT_TRUE(both.GetErrorMessage(talvik_wstring(L"A"), 2, nullptr, fresh, found));
    EXPECT_EQ("[Dflt] (1) erste", Utf8(fresh[2][talvik_wstring(L"A")].first));

    // A relative setting is taken below the driver's folder.
    m_driver.driver.SetLocation(m_dir + "/");
    TalvikSettingReader::SetErrorMessagesPath("sub");
    EXPECT_EQ(m_dir + "/sub/de-DE/T.xml", Utf8(both.GetCandidatePaths(false)[0]));
    TalvikSettingReader::SetErrorMessagesPath("");
    EXPECT_EQ(m_dir + "/de-DE/T.xml", Utf8(both.GetCandidatePaths(false)[0]));
}

TEST_F(ReaderTest, EntitiesAndTextAcrossTheChunkBoundary)
{
    std::string head = s_head + std::string("<Package ID=\"2\" DefaultComponent=\"D\">\n");
    // Covers the named entities as well as a hexadecimal and a decimal character reference; 233 is
    // e-acute and must come out as its two UTF-8 bytes.
    head += Error("Ent", 1, "a &amp; b &lt;c&gt; &#x41;&#233; \"q\"");
    const std::string open = "<Error Key=\"Long\" NativeErrorCode=\"2\">";
    // Blanks fill the space before the last start tag so that the message text begins at offset
    // 8190. With chunks of 8192 bytes, "sp" ends the first chunk and "lit-here" starts the next,
    // so the pieces have to be joined. The content so far must be shorter than 8190 bytes, or the
    // unsigned subtraction would wrap.
    head += std::string(8190 - head.size() - open.size(), ' ') + open;
    ASSERT_EQ(8190u, head.size());
    const std::string longText = "split-here text with \xc3\xa9 across the boundary";
    Write(head + longText + "</Error>\n</Package>\n</Messages>\n");
    DSIXmlMessageReader reader(talvik_wstring(L"T"), "en-US", false, nullptr);
    EXPECT_EQ("(1) a & b <c> A\xc3\xa9 \"q\"", Lookup(reader, "Ent", 2));
    EXPECT_EQ("(2) " + longText, Lookup(reader, "Long", 2));
}

TEST_F(ReaderTest, FilesOfWholeChunksEndCleanly)
{
    // When the size is an exact multiple of the chunk, the last chunk is full and the end shows
    // only at a further read that returns nothing. That must count as a normal end of the file.
    for (size_t size : {8192u, 16384u}) {
        SCOPED_TRACE(size);
        std::string body = s_head + Package(2, Error("First", 1, "f") + Error("Last", 2, "l"));
        // The closing tag with its line break is 12 bytes long, so the padding brings the file to
        // exactly the wanted size.
        body += std::string(size - body.size() - 12, '\n') + "</Messages>\n";
        ASSERT_EQ(size, body.size());
        Write(body);
        DSIXmlMessageReader reader(talvik_wstring(L"T"), "en-US", false, nullptr);
        // A fresh cache per size, so that the second round cannot find messages left by the first.
        ComponentMessageMap messages;
        bool found = false;
        ASSERT_TRUE(reader.GetErrorMessage(talvik_wstring(L"Last"), 2, nullptr, messages, found));
        EXPECT_TRUE(found);
        // Last is found before the end of the document; only the missing key forces the reader
        // through the final read.
        ASSERT_TRUE(reader.GetErrorMessage(talvik_wstring(L"Missing"), 2, nullptr, messages, found));
        EXPECT_FALSE(found);
    }
}

TEST_F(ReaderTest, FormatErrorsStopTheParseWithExactTexts)
{
    const std::string path = m_dir + "/en-US/T.xml";
    // The file's whole text, the exact text of the exception and a part of the log line that must
    // appear. An empty logLine means that no particular line is checked.
    struct Case {
        std::string file;
        std::string failure;
        std::string logLine;
    } cases[] = {
        {"", "Error message file was empty.", "Error message file '" + path + "' was empty."},
        {s_head + std::string("<Package ID=\"2\"><Error Key=\"A\" NativeErrorCode=\"1\">a</Error></Package></Messages>"),
         "XML_Parse() failed while parsing error message file.",
         "'Package' element with no 'DefaultComponent' attribute found in file '" + path + "' line 3"},
        {s_head + std::string("<Package DefaultComponent=\"D\"></Package></Messages>"),
         "XML_Parse() failed while parsing error message file.",
         "'Package' element with no 'ID' attribute found in file '" + path + "' line 3"},
        {File(Package(2, "<Error NativeErrorCode=\"1\">a</Error>")),
         "XML_Parse() failed while parsing error message file.",
         "'Error' element with no 'Key' attribute found in file '" + path + "' line 4"},
        {File(Package(2, "<Error Key=\"A\"/>")),
         "XML_Parse() failed while parsing error message file.",
         "'Error' element with no 'NativeErrorCode' attribute found in file '" + path + "' line 4"},
        {File(Package(2, Error("A", 1, "a <b>bold</b>"))),
         "XML_Parse() failed while parsing error message file.",
         "Unexpected nested element 'b' found under 'Error' element in file '" + path + "' line 4"},
        {"<Empty/>" + File(Package(2, Error("A", 1, "a"))),
         "XML_Parse() failed while parsing error message file.",
         "Unexpected end tag 'Empty' occurred on line 1 of file \"" + path + "\""},
        {File("<Other/>" + Package(2, Error("A", 1, "a"))),
         "XML_Parse() failed while parsing error message file.",
         "Unexpected end tag 'Other' occurred on line"},
        {File(Package(2, "<Other></Other>" + Error("A", 1, "a"))),
         "XML_Parse() failed while parsing error message file.",
         "Unexpected end tag 'Other' occurred on line"},
        {File("<Package ID=\"two\" DefaultComponent=\"D\"></Package>"),
         "XML_Parse() failed while parsing error message file.",
         "Exception occured at line 3 of file '" + path + "'"},
        {File(Package(2, Error("A", 1, "a", " Params=\"many\""))),
         "XML_Parse() failed while parsing error message file.",
         "Exception occured at line 4 of file '" + path + "'"},
        {File(Package(2, "<Error Key=\"A\" NativeErrorCode=\"1\">a</Errr>")),
         "XML_Parse() failed while parsing error message file.",
         "Parsing error occurred at line 4 of file \"" + path + "\": (7) mismatched tag"},
        // Names in another case are not recognised: their end tags are unexpected.
        {s_head + std::string("<package ID=\"2\" DefaultComponent=\"D\"></package></Messages>"),
         "XML_Parse() failed while parsing error message file.",
         "Unexpected end tag 'package' occurred on line 3"},
        {"<messages><Package ID=\"2\" DefaultComponent=\"D\"></Package></messages>",
         "XML_Parse() failed while parsing error message file.",
         "Unexpected end tag 'Package' occurred on line 1"},
        {s_head + std::string("</Messages>"), "Error message file contained no package tag.", ""},
    };
    // Each entry breaks one rule. Unknown elements are reported at their end tag, even for the
    // short form such as <Empty/>, and element names are case-sensitive, so "package" counts as
    // unknown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The log is shared by all cases, so it is emptied first; otherwise a line from an earlier
        // case could satisfy this one.
        m_driver.driver.log.lines.clear();
        Write(c.file);
        // Every case needs its own reader, because a failure sticks to the reader that met it.
        DSIXmlMessageReader reader(talvik_wstring(L"T"), "en-US", true, nullptr);
        EXPECT_EQ(c.failure, LookupFailure(reader, "A"));
        if (!c.logLine.empty()) {
            EXPECT_TRUE(HasLine(c.logLine)) << ::testing::PrintToString(m_driver.driver.log.lines);
        }
        // A failure inside the parser also logs the general line with the position, in addition to
        // the specific one. The empty file and the file without a package fail outside it and are
        // not held to this.
        if (c.failure.find("XML_Parse") == 0) {
            EXPECT_TRUE(HasLine("Parsing error occurred at line"));
        }
        // A failed file stays failed: later lookups repeat the failure.
        EXPECT_EQ(c.failure, LookupFailure(reader, "A"));
    }
}

TEST_F(ReaderTest, MessagesBeforeAFormatErrorStayCached)
{
    // The broken element stands between two good ones, which shows exactly how far the parse got.
    Write(File(Package(2, Error("A", 1, "a") + "<Error Key=\"B\"/>" + Error("C", 3, "c"))));
    DSIXmlMessageReader reader(talvik_wstring(L"T"), "en-US", true, nullptr);
    EXPECT_EQ("XML_Parse() failed while parsing error message file.", LookupFailure(reader, "C"));
    // A was complete before the error and stays usable even though the lookup threw. B has no code
    // and C comes after the stop, so neither is cached. Using count avoids adding the keys while
    // checking for them.
    EXPECT_EQ(1u, m_messages[2].count(talvik_wstring(L"A")));
    EXPECT_EQ(0u, m_messages[2].count(talvik_wstring(L"B")));
    EXPECT_EQ(0u, m_messages[2].count(talvik_wstring(L"C")));
}

TEST_F(ReaderTest, SingleFormFindsOrExplains)
{
    Write(File(Package(2, Error("A", 5, "a"))));
    ComponentNameMap names;
    names[2] = talvik_wstring(L"Core");
    DSIXmlMessageReader reader(talvik_wstring(L"T"), "en-US", true, &names);
    talvik_wstring text;
    int32_t code = 0;
    // This form hands back the text and the code directly and needs no cache from the caller.
    EXPECT_TRUE(reader.GetErrorMessage("en-US", talvik_wstring(L"A"), 2, text, code));
    EXPECT_EQ("[Core] (5) a", Utf8(text));
    EXPECT_EQ(5, code);
    // A message missing from a file that opened still returns true. The text then says so under
    // the component's name from the table, and the code is -1.
    EXPECT_TRUE(reader.GetErrorMessage("en-US", talvik_wstring(L"Z"), 2, text, code));
    EXPECT_EQ("[Core]: Error message not found: Z", Utf8(text));
    EXPECT_EQ(-1, code);

    DSIXmlMessageReader none(talvik_wstring(L"None"), "fr-FR", true, nullptr);
    // With no file at all the call returns false but still fills in a text, which names the locale
    // and both candidate paths in quotes, in the order in which they are tried.
    EXPECT_FALSE(none.GetErrorMessage("fr-FR", talvik_wstring(L"K"), 2, text, code));
    EXPECT_EQ("[DSI] The error message K could not be found in the fr-FR locale. Check that \"" +
                  m_dir + "/fr-FR/None.xml\" or \"" + m_dir + "/None_fr-FR.xml\" exist.",
              Utf8(text));
}
