// The shipped English message files: well-formed for xmllint and for the
// reader, markers that match Params, unique codes, and a text for every key
// that the code raises with a component id.
#include <gtest/gtest.h>

#include <cctype>
#include <dirent.h>
#include <fstream>
#include <map>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "DSITestDriver.h"
#include "DSIXmlMessageReader.h"
#include "SupportError.h"
#include "TalvikSettingReader.h"
#include "TestEnv.h"

using namespace Talvik::DSI;
using Talvik::Support::TalvikSettingReader;
using Talvik::Support::talvik_wstring;

namespace {

const std::string s_messages = PLENTH_MESSAGES_DIR;
const std::string s_sources = PLENTH_SOURCE_DIR;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no error.
std::string ReadAll(const std::string& in_path)
{
    std::ifstream in(in_path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Walks the subfolders too and returns paths in the order readdir gives them, which is not sorted.
// A folder that cannot be opened adds nothing, so a wrong path shows only in the numbers the tests
// check.
std::vector<std::string> Files(const std::string& in_dir, const std::string& in_suffix)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(in_dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // Without this the walk would enter the same folder and its parent again without end.
            if (name == "." || name == "..")
                continue;
            const std::string path = in_dir + "/" + name;
            // A file name must be longer than the suffix, so a file called just ".xml" is passed
            // over and the subtraction of the sizes cannot wrap below zero.
            if (e->d_type == DT_DIR)
                for (const std::string& sub : Files(path, in_suffix))
                    out.push_back(sub);
            else if (name.size() > in_suffix.size() &&
                     name.compare(name.size() - in_suffix.size(), in_suffix.size(), in_suffix) == 0)
                out.push_back(path);
        }
        ::closedir(d);
    }
    return out;
}

std::string Unescape(std::string in_text)
{
    // "&amp;" comes last so that the ampersand it yields is not taken for the start of another
    // entity: "&amp;lt;" becomes "&lt;" and not "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& e : entities)
        for (size_t p; (p = in_text.find(e.first)) != std::string::npos;)
            in_text.replace(p, std::strlen(e.first), e.second);
    return in_text;
}

// What one Error element states; params is 0 when the element has no Params attribute.
struct Declared {
    int params;
    int code;
};

// (component, key) to Params and code, from the raw text of every en-US file.
std::map<std::pair<int, std::string>, Declared> ScanDeclared(std::set<int>& out_codes)
{
    // The files are read here with regular expressions and not with DSIXmlMessageReader, which
    // gives the reader test an independent account to compare with.
    std::map<std::pair<int, std::string>, Declared> out;
    const std::regex package("<Package\\s[^>]*ID=\"(-?\\d+)\"");
    const std::regex error("<Error\\s([^>]*)>");
    const std::regex attr("(\\w+)=\"([^\"]*)\"");
    for (const std::string& file : Files(s_messages + "/en-US", ".xml")) {
        const std::string text = ReadAll(file);
        // Offsets of the Package tags, ascending because the iterator runs from front to back; the
        // search for an error's package relies on that order.
        std::vector<std::pair<size_t, int>> packages;
        for (std::sregex_iterator it(text.begin(), text.end(), package), end; it != end; ++it)
            packages.push_back({static_cast<size_t>(it->position()), std::stoi((*it)[1])});
        for (std::sregex_iterator it(text.begin(), text.end(), error), end; it != end; ++it) {
            // The last package that starts before the error wins: with packages at offsets 100 and
            // 900, an error at 500 belongs to the first. An error ahead of every package keeps 0.
            int component = 0;
            for (const auto& p : packages)
                if (p.first < static_cast<size_t>(it->position()))
                    component = p.second;
            std::map<std::string, std::string> attrs;
            const std::string body = (*it)[1];
            for (std::sregex_iterator a(body.begin(), body.end(), attr), aend; a != aend; ++a)
                attrs[(*a)[1]] = Unescape((*a)[2]);
            const std::string key = attrs["Key"];
            // A missing NativeErrorCode reads as an empty string, on which stoi throws.
            const int code = std::stoi(attrs["NativeErrorCode"]);
            // insert reports false for a value already present. The set spans all the files, so a
            // native code must be unique across components, whereas a key need be unique only
            // within its own.
            EXPECT_TRUE(out_codes.insert(code).second) << "native code used twice: " << code;
            EXPECT_TRUE(out.insert({{component, key},
                                    {attrs.count("Params") ? std::stoi(attrs["Params"]) : 0, code}})
                            .second)
                << "key twice in package " << component << ": " << key;
        }
    }
    return out;
}

// The keys the sources raise with a component id they name.
std::set<std::pair<int, std::string>> RaisedKeys()
{
    std::set<std::pair<int, std::string>> out;
    // These keys come straight from the table that holds them, not from a pattern; both bounds are
    // included.
    for (int k = Talvik::Support::SI_ERR_MIN; k <= Talvik::Support::SI_ERR_MAX; ++k)
        out.insert({3, Talvik::Support::SupportError::s_errorTable[k].m_msgKey});
    // Matches a string literal, bare or wrapped in talvik_wstring, with or without the L. Its one
    // group is the key, so any capturing group placed ahead of it in a rule shifts the key's
    // number.
    const std::string lit = "(?:\\(\\s*)?(?:(?:Support::)?talvik_wstring\\s*\\(\\s*)?L?\"([A-Za-z0-9]+)\"";
    // Every match of a rule begins, at a word boundary, with one of its anchors; the
    // pattern is tried only there, which finds the same matches as a search of the whole
    // text in a fraction of the time.
    const struct {
        std::regex pattern;
        // When this is not 0, the key is group 1; when it is 0, group 1 is the constant and group
        // 2 the key.
        int component;  // 0: the constant in the first group
        // Each alternative that can begin a match of the pattern needs an anchor here, or its
        // matches are never tried.
        std::vector<std::string> anchors;
    } rules[] = {
        {std::regex("\\b(ODBC_ERROR|DSI_ERROR|SUPPORT_ERROR)\\s*,\\s*" + lit), 0,
         {"ODBC_ERROR", "DSI_ERROR", "SUPPORT_ERROR"}},
        {std::regex("\\bFILE_THROW(?:_ERROR)?\\(\\s*\"([A-Za-z0-9]+)\""), 3, {"FILE_THROW"}},
        {std::regex("\\bTALVIK_THROW_STR_TO_NUM\\(\\s*\\w+\\s*,\\s*L\"([A-Za-z0-9]+)\""), 3,
         {"TALVIK_THROW_STR_TO_NUM"}},
        {std::regex("\\b(?:ProductException|NumberConversion\\w*Exception)\\(\\s*" + lit), 3,
         {"ProductException", "NumberConversion"}},
        {std::regex("\\b(?:s_\\w*[kK]ey\\w*|SI_EK_\\w+)\\s*\\(\\s*L\"([A-Za-z0-9]+)\""), 3, {"s_", "SI_EK_"}},
        {std::regex("\\b(?:DSIException|BadColumnException|BadDefaultParamException)\\(\\s*"
                    "(?:(?:Support::)?DIAG_\\w+\\s*,\\s*)?" + lit), 2,
         {"DSIException", "BadColumnException", "BadDefaultParamException"}},
        // The driver's own component, and server failures raised with their key.
        {std::regex("\\bPGO_COMPONENT_ID\\s*,\\s*" + lit), 101, {"PGO_COMPONENT_ID"}},
        {std::regex("\\bThrowPGOError\\([^;]*?,\\s*\"([A-Za-z0-9]+)\"\\s*\\)"), 101, {"ThrowPGOError"}},
    };
    // Agrees with what \b in the patterns takes for a word character. The cast is needed because
    // isalnum is undefined for negative values other than EOF.
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::vector<std::string> files;
    for (const char* dir : {"Support", "Tools", "DSI", "Drivers", "ODBC", "DriverSupport", "FederatedLogin"})
        for (const std::string& f : Files(s_sources + "/" + dir, ".cpp"))
            files.push_back(f);
    for (const std::string& file : files) {
        const std::string text = ReadAll(file);
        for (const auto& rule : rules) {
            // The anchors are searched one after another; the set puts their positions back into
            // text order, which the skip by "done" needs.
            std::set<size_t> starts;
            for (const std::string& anchor : rule.anchors)
                for (size_t p = text.find(anchor); p != std::string::npos; p = text.find(anchor, p + 1))
                    if (p == 0 || !word(text[p - 1]))
                        starts.insert(p);
            size_t done = 0;  // matches do not overlap, as in a search from the start
            for (size_t p : starts) {
                if (p < done)
                    continue;
                std::smatch m;
                // match_continuous lets a match begin only at p itself. match_prev_avail says that
                // the character before p may be read, so that \b judges the real neighbour; at p =
                // 0 there is none.
                const auto flags = std::regex_constants::match_continuous |
                                   (p ? std::regex_constants::match_prev_avail : std::regex_constants::match_default);
                if (!std::regex_search(text.cbegin() + std::ptrdiff_t(p), text.cend(), m, rule.pattern, flags))
                    continue;
                // A match of 40 characters at 100 sets this to 140, so an anchor at 120, inside
                // the match, is skipped.
                done = p + size_t(m.length(0));
                if (rule.component) {
                    out.insert({rule.component, m[1]});
                } else {
                    const std::string c = m[1];
                    out.insert({c == "ODBC_ERROR" ? 1 : c == "DSI_ERROR" ? 2 : 3, m[2]});
                }
            }
        }
    }
    return out;
}

}  // namespace

TEST(MessageFilesTest, XmllintAcceptsEveryFile)
{
    const std::vector<std::string> files = Files(s_messages + "/en-US", ".xml");
    // The reader test names its four files by hand, so a file added to the folder has to be added
    // there as well. The count also catches a wrong folder, with which the loop would check
    // nothing.
    ASSERT_EQ(4u, files.size());
    for (const std::string& f : files) {
        std::string out;
        // The redirection puts the complaints of xmllint into "out", so a failure shows them.
        EXPECT_EQ(0, plenth_test::RunCommand("xmllint --noout '" + f + "' 2>&1", &out))
            << f << ": " << out << " (xmllint comes with libxml2-utils)";
    }
}

TEST(MessageFilesTest, TheReaderReadsEveryTextWithMarkersOneToParams)
{
    std::set<int> codes;
    const auto declared = ScanDeclared(codes);
    dsitest::ScopedDriver driver;
    TalvikSettingReader::SetErrorMessagesPath(s_messages);
    // Counts what the reader returns. The loop can notice a message that was not declared, but
    // only the comparison with declared.size() at the end notices one that the reader left out.
    size_t read = 0;
    const std::regex marker("%(-?\\d+)%");
    for (const char* name : {"ODBCMessages", "PGOMessages", "DSMessages", "DSIamMessages"}) {
        SCOPED_TRACE(name);
        DSIXmlMessageReader reader(talvik_wstring(std::string(name)), "en-US", false, nullptr);
        ComponentMessageMap messages;
        bool found = true;
        // A key no file holds: the reader passes every message into the map.
        ASSERT_TRUE(reader.GetErrorMessage(talvik_wstring(L"?"), -7, nullptr, messages, found));
        EXPECT_FALSE(found);
        for (const auto& component : messages) {
            for (const auto& entry : component.second) {
                const std::string key = dsitest::Utf8(entry.first);
                SCOPED_TRACE(key);
                ++read;
                auto it = declared.find({component.first, key});
                // An ASSERT, because the iterator is dereferenced below.
                ASSERT_NE(declared.end(), it);
                EXPECT_EQ(it->second.code, entry.second.second);
                const std::string text = dsitest::Utf8(entry.second.first);
                // The reader, as set up here, puts the native code before the text: code 42 gives
                // "(42) ".
                const std::string prefix = "(" + std::to_string(it->second.code) + ") ";
                ASSERT_EQ(0u, text.find(prefix));
                EXPECT_GT(text.size(), prefix.size()) << "empty text";
                std::set<int> seen;
                for (std::sregex_iterator m(text.begin(), text.end(), marker), end; m != end; ++m)
                    seen.insert(std::stoi((*m)[1]));
                // Sets are compared, so markers may repeat and come in any order, but Params="2"
                // needs exactly %1% and %2%; a gap, a %0% or a %3% fails.
                std::set<int> expected;
                for (int i = 1; i <= it->second.params; ++i)
                    expected.insert(i);
                EXPECT_EQ(expected, seen);
            }
        }
    }
    EXPECT_EQ(declared.size(), read);
    TalvikSettingReader::SetErrorMessagesPath("");
}

TEST(MessageFilesTest, EveryRaisedKeyHasATextInItsComponent)
{
    std::set<int> codes;
    const auto declared = ScanDeclared(codes);
    const auto raised = RaisedKeys();
    // Guards against passing with little to check, as would happen with a wrong source folder or
    // with patterns that no longer match the code.
    EXPECT_GT(raised.size(), 100u);
    // Checked in this direction only: a declared text whose key is not found in the sources does
    // not fail the test.
    for (const auto& k : raised)
        EXPECT_EQ(1u, declared.count(k)) << "component " << k.first << " lacks " << k.second;
}
