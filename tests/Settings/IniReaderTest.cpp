/*
 * Tests the INI reader by writing small texts into temporary folders and checking what is loaded,
 * which error is raised and which folder a file is opened from. The grammar cases go through
 * helpers that reduce one load to a single string, so an expectation shows the key and value, or
 * the error with its parameters. The search-order case changes HOME, the working directory and the
 * reader's static system folder, all shared by the whole process, and relies on a guard object to
 * put them back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "ErrorException.h"
#include "IniFileConfigurationReader.h"
#include "TestEnv.h"
#include "TextFile.h"
#include "TraceCapture.h"

using namespace Talvik::Support;

namespace {

// Null and empty must stay distinguishable here, because the grammar gives "key=" a null value and
// "key=''" an empty one.
std::string Utf8(const talvik_wstring& s) { return s.IsNull() ? "<null>" : s.GetAsAnsiString(ENC_UTF_8); }

std::string WriteIni(const std::string& in_dir, const std::string& in_name, const std::string& in_text)
{
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // reader opens the file.
    std::ofstream(in_dir + "/" + in_name) << in_text;
    return in_dir + "/" + in_name;
}

// The value of one key of the Driver section of a one-file INI text.
std::string ValueOf(const std::string& in_line)
{
    const std::string dir = plenth_test::MakeTempDir("ini");
    WriteIni(dir, "t.ini", "[Driver]\n" + in_line + "\n");
    ConfigurationMap map;
    const talvik_wstring section("Driver");
    IniFileConfigurationReader(false).LoadConfiguration(map, talvik_wstring(dir), talvik_wstring("t.ini"),
                                                        &section);
    // The first entry alone is returned, so in_line should hold a single key.
    if (map.empty())
        return "<none>";
    return Utf8(map.begin()->first) + ": " + Utf8(map.begin()->second.GetWStringValue());
}

// Gives the message key followed by its parameters, separated by blanks, for example
// "IniParseError t.ini 2" for a bad second line.
std::string ErrorOf(const std::string& in_text)
{
    const std::string dir = plenth_test::MakeTempDir("ini");
    WriteIni(dir, "t.ini", in_text);
    ConfigurationMap map;
    const talvik_wstring section("Driver");
    try {
        IniFileConfigurationReader(false).LoadConfiguration(map, talvik_wstring(dir),
                                                            talvik_wstring("t.ini"), &section);
    } catch (const ErrorException& e) {
        std::string out = Utf8(e.GetMessageKeyOrText());
        for (const talvik_wstring& p : e.GetMessageParams()) {
            const std::string text = Utf8(p);
            // Cuts a path down to its file name, since the temporary folder differs between runs.
            // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole
            // text, such as a line number.
            out += " " + text.substr(text.rfind('/') + 1);
        }
        return out;
    }
    return "no error";
}

// Puts back what the search-order test changes: HOME (unset again when it
// was unset), the working directory and the system folder, also when an
// assertion ends the test early.
class SearchPlaces {
public:
    SearchPlaces() : m_hadHome(getenv("HOME") != nullptr), m_etc(IniFileConfigurationReader::s_systemConfigDir)
    {
        // HOME is copied into a string because a later setenv may invalidate the pointer from
        // getenv.
        if (m_hadHome)
            m_home = getenv("HOME");
        char cwd[4096];
        // If getcwd fails, m_cwd stays empty and the destructor leaves the working directory
        // alone.
        if (getcwd(cwd, sizeof cwd))
            m_cwd = cwd;
    }
    ~SearchPlaces()
    {
        if (m_hadHome)
            setenv("HOME", m_home.c_str(), 1);
        else
            unsetenv("HOME");
        IniFileConfigurationReader::s_systemConfigDir = m_etc;
        if (!m_cwd.empty()) {
            EXPECT_EQ(chdir(m_cwd.c_str()), 0);
        }
    }
    SearchPlaces(const SearchPlaces&) = delete;
    SearchPlaces& operator=(const SearchPlaces&) = delete;

private:
    bool m_hadHome;
    std::string m_home;
    std::string m_cwd;
    std::string m_etc;
};

}  // namespace

TEST(IniReader, LineGrammar)
{
    EXPECT_EQ(ValueOf("key = value # note"), "KEY: value");
    EXPECT_EQ(ValueOf("key="), "KEY: <null>");
    EXPECT_EQ(ValueOf("key=''"), "KEY: ");
    // A quote counts as a delimiter at the start of a value; inside one, or standing alone as in
    // "key='", it is plain text.
    EXPECT_EQ(ValueOf("key=it's"), "KEY: it's");
    EXPECT_EQ(ValueOf("key = 'a b '"), "KEY: a b ");
    EXPECT_EQ(ValueOf("key = \"x 'y' \""), "KEY: x 'y' ");
    EXPECT_EQ(ValueOf("key='"), "KEY: '");
    EXPECT_EQ(ValueOf("   ; only a comment"), "<none>");
    EXPECT_EQ(ErrorOf("[Driver]\nkey='a;b'\n"), "IniParseError t.ini 2");
    EXPECT_EQ(ErrorOf("[Driver]\na=1\nkey='it''s'\n"), "IniParseError t.ini 3");
    EXPECT_EQ(ErrorOf("=value\n"), "IniParseError t.ini 1");
    EXPECT_EQ(ErrorOf("[Driver]\n\njunk\n"), "IniParseError t.ini 3");
}

TEST(IniReader, SectionsMergeAndFilterExactly)
{
    const std::string dir = plenth_test::MakeTempDir("ini");
    WriteIni(dir, "s.ini",
             "top=1\n[DRIVER]\na=1\nb=1\n[ Driver ]\nc=2\n[driver]\nb=2\nlast=end");
    SectionConfigurationMap all;
    ASSERT_TRUE(IniFileConfigurationReader(false).LoadConfiguration(all, talvik_wstring(dir),
                                                                    talvik_wstring("s.ini"), nullptr));
    ASSERT_EQ(all.size(), 3u);
    const ConfigurationMap& driver = all.at(talvik_wstring("Driver"));
    EXPECT_EQ(driver.size(), 3u);
    // The three spellings of the section merge into a, b and last, and the later b=2 replaces b=1.
    EXPECT_EQ(Utf8(driver.at(talvik_wstring("B")).GetWStringValue()), "2");
    EXPECT_EQ(Utf8(driver.at(talvik_wstring("last")).GetWStringValue()), "end");
    // Blanks inside the brackets belong to the section name, so "[ Driver ]" stays apart from
    // "[DRIVER]", while case is ignored.
    EXPECT_EQ(all.at(talvik_wstring(" DRIVER ")).size(), 1u);
    EXPECT_EQ(all.at(talvik_wstring()).size(), 1u);

    // The one-section form without a section name gives the lines before the first header.
    ConfigurationMap top;
    ASSERT_TRUE(IniFileConfigurationReader(true).LoadConfiguration(top, talvik_wstring(dir),
                                                                   talvik_wstring("s.ini"), nullptr));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(Utf8(top.begin()->first), "top");
}

TEST(IniReader, SearchOrderNeverUsesTheWorkingDirectory)
{
    const std::string base = plenth_test::MakeTempDir("search");
    const std::string dir = base + "/dir", etc = base + "/etc", cwd = base + "/cwd", home = base + "/home";
    for (const std::string& d : {dir, etc, cwd, home})
        ASSERT_EQ(plenth_test::RunCommand("mkdir -p '" + d + "'"), 0);
    // The home candidate follows HOME, here a folder of this test's own.
    const SearchPlaces restore;
    ASSERT_EQ(setenv("HOME", home.c_str(), 1), 0);
    IniFileConfigurationReader::s_systemConfigDir = etc + "/";
    ASSERT_EQ(chdir(cwd.c_str()), 0);

    auto opened = [](const std::string& in_dir) -> std::string {
        TextFile* f = IniFileConfigurationReader::OpenIniFile(talvik_wstring(in_dir), talvik_wstring("a.ini"));
        // The name is taken before the delete, as the caller owns the returned file.
        std::string name = f ? Utf8(f->GetName()) : "none";
        delete f;
        return name;
    };
    // Files are added from the last candidate to the first, so each new one must win over those
    // already there. The copy in the working directory stays throughout and must not be opened.
    WriteIni(cwd, "a.ini", "planted=1\n");
    EXPECT_EQ(opened(""), "none");
    WriteIni(etc, "a.ini", "x=1\n");
    EXPECT_EQ(opened(""), etc + "/a.ini");
    WriteIni(home, ".a.ini", "x=1\n");
    EXPECT_EQ(opened(""), home + "/.a.ini");
    WriteIni(dir, "a.ini", "x=1\n");
    EXPECT_EQ(opened(dir), dir + "/a.ini");
    EXPECT_EQ(opened("$ETC"), etc + "/a.ini");
    EXPECT_EQ(opened("$HOME"), home + "/.a.ini");
}

TEST(IniReader, MalformedLineIsTracedWhereItIsThrown)
{
    // The capture must exist before the load. One bad line is expected to leave two throw traces.
    plenth_test::TraceCapture trace(1);
    EXPECT_EQ(ErrorOf("[Driver]\njunk\n"), "IniParseError t.ini 2");
    const std::string text = trace.Text();
    EXPECT_NE(text.find("Throwing: MalformedLine()"), std::string::npos) << text;
    EXPECT_NE(text.find("Throwing: ProductException"), std::string::npos) << text;
}
