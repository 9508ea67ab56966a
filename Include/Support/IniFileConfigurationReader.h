// Reads INI files into maps of Variant values keyed by section and key.
#pragma once

#include <map>
#include <string>

#include "Variant.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class TextFile;

typedef std::map<talvik_wstring, Variant, talvik_wstring::CaseInsensitiveComparator>
    ConfigurationMap;
typedef std::map<talvik_wstring, ConfigurationMap, talvik_wstring::CaseInsensitiveComparator>
    SectionConfigurationMap;

class IniFileConfigurationReader
{
public:
    // With in_keepKeyCase false every key is upper-cased.
    explicit IniFileConfigurationReader(bool in_keepKeyCase);
    virtual ~IniFileConfigurationReader() {}

    // Adds every section (or only the filtered one) to io_map; false when no
    // file could be opened. A malformed line raises "IniParseError".
    bool LoadConfiguration(SectionConfigurationMap& io_map, const talvik_wstring& in_directory,
                           const talvik_wstring& in_fileName, const talvik_wstring* in_section);
    // Replaces io_map with one section's entries (the lines before the first
    // header when in_section is null); on false io_map is untouched.
    bool LoadConfiguration(ConfigurationMap& io_map, const talvik_wstring& in_directory,
                           const talvik_wstring& in_fileName, const talvik_wstring* in_section);

    // The first candidate that opens: the file in the directory, then
    // "$HOME/.name", then the name in the system configuration directory. A
    // bare name is never looked for in the working directory. "$HOME" and
    // "$ETC" as the directory select only that one candidate. Owned by the caller.
    static TextFile* OpenIniFile(const talvik_wstring& in_directory,
                                 const talvik_wstring& in_fileName);

    // The system configuration directory ("/etc/"); tests point it elsewhere.
    static std::string s_systemConfigDir;

private:
    bool m_keepKeyCase;
};

class ConfigurationReader
{
public:
    explicit ConfigurationReader(bool in_keepKeyCase) : m_keepKeyCase(in_keepKeyCase) {}
    virtual ~ConfigurationReader() {}

    bool LoadConfiguration(SectionConfigurationMap& io_map, const talvik_wstring& in_directory,
                           const talvik_wstring& in_fileName, const talvik_wstring* in_section)
    {
        return IniFileConfigurationReader(m_keepKeyCase)
            .LoadConfiguration(io_map, in_directory, in_fileName, in_section);
    }
    bool LoadConfiguration(ConfigurationMap& io_map, const talvik_wstring& in_directory,
                           const talvik_wstring& in_fileName, const talvik_wstring* in_section)
    {
        return IniFileConfigurationReader(m_keepKeyCase)
            .LoadConfiguration(io_map, in_directory, in_fileName, in_section);
    }

private:
    bool m_keepKeyCase;
};

}  // namespace Support
}  // namespace Talvik
