/*
 * Finds an INI file among a few candidate paths and parses it line by line into maps of section,
 * key and value. The overload for a section map does the parsing and merges into what the caller
 * passes; the flat overload runs it on a temporary map and hands out one section. A missing file
 * gives false, while a malformed line or any other failure during parsing gives an exception with
 * file name and line number. Section names are upper-cased, and lookups use the comparator of the
 * caller's map.
 */
#include "IniFileConfigurationReader.h"

#include <memory>
#include <vector>

#include "ErrorException.h"
#include "NumberConverter.h"
#include "SupportException.h"
#include "TalvikThrow.h"
#include "TextFile.h"
#include "trace.h"
#include "tstring.h"

namespace Talvik {
namespace Support {

// File names are appended directly, so the value must end with a slash.
std::string IniFileConfigurationReader::s_systemConfigDir = "/etc/";

namespace {

const char* const WHITESPACE = " \v\n\t\r\f";

std::string Utf8(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(ENC_UTF_8);
}

talvik_wstring FromAnsi(const std::string& in_text) { return talvik_wstring(in_text); }

bool SameKey(const talvik_wstring::CaseInsensitiveComparator& in_cmp, const talvik_wstring& in_a,
             const talvik_wstring& in_b)
{
    // The comparator only says "less than"; two names are the same key when neither sorts before
    // the other.
    return !in_cmp(in_a, in_b) && !in_cmp(in_b, in_a);
}

// Returns an open file that the caller owns, or null. An ErrorException is only traced, so that
// the search can go on to the next candidate.
TextFile* TryOpen(const std::string& in_path)
{
    try {
        std::unique_ptr<TextFile> file(
            new TextFile(talvik_wstring(in_path), OPENMODE_READONLY, nullptr, false));
        if (file->IsOpen())
            return file.release();
    } catch (const ErrorException& e) {
        TALVIK_TRACE(1, "%s", Utf8(e.ToString()).c_str());
    }
    return nullptr;
}

// The module's two quote texts, made on first use: another module's static
// strings need not be built when this one's are.
const talvik_wstring& g_quote()
{
    static const talvik_wstring s_value(reinterpret_cast<const unsigned char*>("'"), 1, ENC_UTF_8);
    return s_value;
}

const talvik_wstring& g_doubleQuote()
{
    static const talvik_wstring s_value(reinterpret_cast<const unsigned char*>("\""), 1, ENC_UTF_8);
    return s_value;
}

// Whether an entry of the current section passes the section filter.
bool CheckSegmentFilter(const talvik_wstring::CaseInsensitiveComparator& in_cmp,
                        const talvik_wstring& in_section, const talvik_wstring& in_filter)
{
    const bool match = SameKey(in_cmp, in_section, in_filter);
    TALVIK_TRACE(3, "Curr=\"%s\" Filter=\"%s\" Result=%s", Utf8(in_section).c_str(),
                 Utf8(in_filter).c_str(), match ? "True" : "False");
    return match;
}

// Thrown inside the line loop for a malformed line; becomes "IniParseError".
struct MalformedLine
{
};

}  // namespace

IniFileConfigurationReader::IniFileConfigurationReader(bool in_keepKeyCase)
    : m_keepKeyCase(in_keepKeyCase)
{
}

// Returns the first candidate that opens, owned by the caller, or null. "$HOME" and "$ETC" each
// name a single place; any other directory is tried first, with both of those behind it. For
// directory "/opt/x" and name "a.ini" the order is /opt/x/a.ini, .a.ini in the home directory,
// then a.ini in the system directory.
TextFile* IniFileConfigurationReader::OpenIniFile(const talvik_wstring& in_directory,
                                                  const talvik_wstring& in_fileName)
{
    const std::string dir = Utf8(in_directory);
    const std::string name = in_fileName.IsNull()
                                 ? std::string()
                                 : in_fileName.GetAsAnsiString(talvik_wstring::s_appCharEncoding);
    std::vector<std::string> candidates;
    char* home = nullptr;
    talvik_getenv(&home, nullptr, "HOME");
    // In the home directory the file is looked for with a leading dot.
    const std::string homeCandidate = std::string(home ? home : "") + "/." + name;
    const std::string etcCandidate = s_systemConfigDir + name;
    if (dir == "$HOME") {
        candidates.push_back(homeCandidate);
    } else if (dir == "$ETC") {
        candidates.push_back(etcCandidate);
    } else {
        // Without a directory a bare name is not looked up in the working
        // directory: a file planted wherever the application happens to run
        // could otherwise choose the libraries and files the driver opens.
        if (!dir.empty())
            candidates.push_back(dir + "/" + name);
        else if (name.find('/') != std::string::npos)
            candidates.push_back(name);
        candidates.push_back(homeCandidate);
        candidates.push_back(etcCandidate);
    }
    for (const std::string& c : candidates)
        if (TextFile* f = TryOpen(c))
            return f;
    return nullptr;
}

// Adds to io_map without emptying it: repeated sections are merged, and entries from lines before
// a malformed one stay in the map when this throws. A null in_section loads all sections.
bool IniFileConfigurationReader::LoadConfiguration(SectionConfigurationMap& io_map,
                                                   const talvik_wstring& in_directory,
                                                   const talvik_wstring& in_fileName,
                                                   const talvik_wstring* in_section)
{
    TALVIK_TRACE(1, "%s/%s : [%s]", Utf8(in_directory).c_str(), Utf8(in_fileName).c_str(),
                 in_section ? Utf8(*in_section).c_str() : "");
    std::unique_ptr<TextFile> file(OpenIniFile(in_directory, in_fileName));
    if (!file) {
        TALVIK_TRACE(1, "Couldn't open file:");
        return false;
    }
    // The inner maps are created with the outer map's comparator, so sections and keys are
    // compared alike.
    const talvik_wstring::CaseInsensitiveComparator cmp = io_map.key_comp();
    talvik_wstring filter;
    if (in_section) {
        filter = *in_section;
        if (!filter.IsNull())
            filter.ToUpper(talvik_wstring::LOCALE_DEFAULT);
    }
    talvik_wstring section;  // the null-named section before the first header
    int lineNumber = 0;
    try {
        std::string raw;
        for (;;) {
            if (!file->ReadLine(raw))
                break;
            // Counted only after a successful read, so a failing read is reported with the number
            // of the last line that was read.
            ++lineNumber;
            TALVIK_TRACE(3, "Line=\"%s\"", raw.c_str());
            // The comment is cut before quotes are looked at, so '#' and ';' end the line inside a
            // quoted value too. With neither present find_first_of gives npos and the whole line
            // is kept.
            std::string line = raw.substr(0, raw.find_first_of("#;"));
            const std::string::size_type first = line.find_first_not_of(WHITESPACE);
            if (first == std::string::npos) {
                TALVIK_TRACE(3, "Blank line");
                continue;
            }
            line = line.substr(first, line.find_last_not_of(WHITESPACE) - first + 1);
            if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
                talvik_wstring name = FromAnsi(line.substr(1, line.size() - 2));
                TALVIK_TRACE(3, "Section=\"%s\"", Utf8(name).c_str());
                section = name.ToUpper(talvik_wstring::LOCALE_DEFAULT);
                continue;
            }
            const std::string::size_type eq = line.find('=');
            // The line is already trimmed, so refusing '=' in first place is enough to rule out an
            // empty key.
            if (eq == std::string::npos || eq == 0)
                TALVIK_THROW(MalformedLine());
            talvik_wstring key = FromAnsi(line.substr(0, eq));
            key.Trim();
            talvik_wstring value;
            // For "key=" the value stays null. Trailing blanks make no difference, as they were
            // trimmed with the line.
            if (eq + 1 < line.size()) {
                value = FromAnsi(line.substr(eq + 1));
                value.Trim();
            }
            // A single character cannot be a quoted pair, so a lone quote mark is kept as the
            // value.
            if (!value.IsNull() && value.GetLength() > 1) {
                const talvik_wstring* quote = value.StartsWith(g_quote())         ? &g_quote()
                                              : value.StartsWith(g_doubleQuote()) ? &g_doubleQuote()
                                                                                  : nullptr;
                if (quote) {
                    const int close = value.Find(*quote, 1);
                    // The next quote of the same kind must be the last character. 'ab' has length
                    // 4 and its closing quote at 3, so it becomes ab; 'a'b' has one at 2 and is
                    // malformed. The other kind of quote may appear inside.
                    if (close != value.GetLength() - 1) {
                        TALVIK_TRACE(1, "Value incorrectly quoted: %s", Utf8(value).c_str());
                        TALVIK_THROW(MalformedLine());
                    }
                    value = value.Substr(1, value.GetLength() - 2);
                }
            }
            TALVIK_TRACE(3, "Key=\"%s\" Value=\"%s\"", Utf8(key).c_str(), Utf8(value).c_str());
            // The filter comes after the syntax checks, so a malformed line in an unwanted section
            // still fails the load.
            if (in_section && !CheckSegmentFilter(cmp, section, filter))
                continue;
            if (!m_keepKeyCase)
                key.ToUpper(talvik_wstring::LOCALE_DEFAULT);
            SectionConfigurationMap::iterator it = io_map.find(section);
            // A section gets its map with its first accepted entry, so a header without entries
            // leaves no trace in io_map.
            if (it == io_map.end())
                it = io_map.insert(SectionConfigurationMap::value_type(section, ConfigurationMap(cmp)))
                         .first;
            // For a repeated key the last value wins, while the spelling of the first one stays in
            // the map.
            it->second[key] = Variant(value);
        }
    } catch (...) {
        std::vector<talvik_wstring> params;
        params.push_back(file->GetName());
        params.push_back(NumberConverter::ConvertInt32ToWString(lineNumber));
        TALVIK_THROW(ProductException(talvik_wstring(L"IniParseError"), params));
    }
    return true;
}

// Replaces io_map with one section and does not merge. Parsing goes into a temporary map, so
// io_map is unchanged when the file is missing or parsing throws.
bool IniFileConfigurationReader::LoadConfiguration(ConfigurationMap& io_map,
                                                   const talvik_wstring& in_directory,
                                                   const talvik_wstring& in_fileName,
                                                   const talvik_wstring* in_section)
{
    SectionConfigurationMap sections(io_map.key_comp());
    talvik_wstring filter;
    if (in_section)
        filter = *in_section;
    // The filter is always passed, even when in_section is null. A null name then selects the
    // entries before the first header, not all sections.
    if (!LoadConfiguration(sections, in_directory, in_fileName, &filter))
        return false;
    // Section names are stored in upper case, so the name is brought to the same form for the
    // lookup.
    if (!filter.IsNull())
        filter.ToUpper(talvik_wstring::LOCALE_DEFAULT);
    SectionConfigurationMap::iterator it = sections.find(filter);
    if (it == sections.end())
        io_map = ConfigurationMap(io_map.key_comp());
    else
        io_map.swap(it->second);
    return true;
}

}  // namespace Support
}  // namespace Talvik
