#include "ODBCIniReader.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ODBCInstLib.h"
#include "TalvikAssert.h"
#include "Variant.h"

namespace Talvik {
namespace ODBC {

using namespace Support;

namespace {

const char* const ODBC_INI_FILE = ".odbc.ini";
const char* const ODBCINST_INI_FILE = ".odbcinst.ini";

const int INITIAL_BUFFER_SIZE = 4096;
// Longer lists and values are cut at this size less the terminator.
const int MAX_BUFFER_SIZE = 16384;

ODBCInstLibSingleton s_odbcInstLib;

// Reads one entry (null: the section's key list) into io_buffer, doubling it
// while the answer takes half of it or more, up to MAX_BUFFER_SIZE; the last
// answer is kept. Half, not all: installers copy a key list in whole keys, so
// a list that does not fit can come back well short of the buffer's end.
int ReadEntry(GetPrivateProfileStringFunction in_function, const char* in_section,
              const char* in_entry, const char* in_default, const char* in_fileName,
              std::vector<char>& io_buffer)
{
    for (;;) {
        const int size = static_cast<int>(io_buffer.size());
        int length =
            in_function(in_section, in_entry, in_default, io_buffer.data(), size, in_fileName);
        // A library that answers more than it was given is not believed.
        if (length < 0)
            length = 0;
        if (length > size - 1)
            length = size - 1;
        io_buffer[static_cast<size_t>(length)] = '\0';
        if (length < size / 2 || size >= MAX_BUFFER_SIZE)
            return length;
        io_buffer.assign(static_cast<size_t>(size) * 2, '\0');
    }
}

// The default of the by-name probe: an answer equal to it means the
// installer holds no such key.
const char* const ABSENT = "\x01plenth-absent\x01";

std::string Trimmed(const std::string& in_text)
{
    const char* const blanks = " \t\r\n\f\v";
    const size_t first = in_text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return in_text.substr(first, in_text.find_last_not_of(blanks) - first + 1);
}

// ASCII letters in lower case: section and key names match without case.
std::string Folded(std::string in_text)
{
    for (char& c : in_text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return in_text;
}

// The files the driver managers read for a source, user file first:
// $ODBCINI or ~/.odbc.ini, then $ODBCSYSINI/odbc.ini (or /etc/odbc.ini) and
// iODBC's $SYSODBCINI; the same for odbcinst.ini.
std::vector<std::string> CandidateFiles(ODBCIniReader::Source in_source)
{
    const bool inst = in_source == ODBCIniReader::SOURCE_ODBCINST_INI;
    const char* const name = inst ? "odbcinst.ini" : "odbc.ini";
    std::vector<std::string> files;
    const char* user = std::getenv(inst ? "ODBCINSTINI" : "ODBCINI");
    const char* home = std::getenv("HOME");
    if (user && *user)
        files.push_back(user);
    else if (home && *home)
        files.push_back(std::string(home) + "/." + name);
    const char* system = std::getenv("ODBCSYSINI");
    files.push_back(std::string(system && *system ? system : "/etc") + "/" + name);
    const char* iodbcSystem = std::getenv(inst ? "SYSODBCINSTINI" : "SYSODBCINI");
    if (iodbcSystem && *iodbcSystem)
        files.push_back(iodbcSystem);
    return files;
}

// The key names of the section in the first candidate file that holds it, as
// the installers take a data source from that file alone, each once; false
// when no file holds the section. Only names are taken from the file: every
// value is the installer's.
bool ReadKeyNames(ODBCIniReader::Source in_source, const std::string& in_section,
                  std::vector<std::string>& out_keys)
{
    bool found = false;
    std::set<std::string> seen;
    for (const std::string& path : CandidateFiles(in_source)) {
        if (found)
            break;
        std::ifstream file(path);
        bool inSection = false;
        std::string line;
        while (std::getline(file, line)) {
            const std::string text = Trimmed(line);
            if (text.empty() || text[0] == '#' || text[0] == ';')
                continue;
            if (text[0] == '[') {
                const size_t close = text.find(']');
                inSection = close != std::string::npos &&
                            Folded(Trimmed(text.substr(1, close - 1))) == Folded(in_section);
                found = found || inSection;
                continue;
            }
            const size_t equals = text.find('=');
            if (!inSection || equals == std::string::npos)
                continue;
            const std::string key = Trimmed(text.substr(0, equals));
            if (!key.empty() && seen.insert(Folded(key)).second)
                out_keys.push_back(key);
        }
    }
    return found;
}

}  // namespace

void ODBCIniReader::GetKeyValuePairs(Source in_source, const talvik_wstring& in_section,
                                     ConnStrValueMap& io_keyValuePairs)
{
    const char* fileName = nullptr;
    switch (in_source) {
    case SOURCE_ODBC_INI:
        fileName = ODBC_INI_FILE;
        break;
    case SOURCE_ODBCINST_INI:
        fileName = ODBCINST_INI_FILE;
        break;
    default:
        TALVIK_INVALID_ENUM(in_source);
    }

    const EncodingType encoding = talvik_wstring::s_appCharEncoding;
    const std::string section = in_section.GetAsAnsiString(encoding);
    const GetPrivateProfileStringFunction getEntry =
        s_odbcInstLib.GetInstance()->GetPrivateProfileStringFn();

    // Installers keep every key-list answer (a null entry) in a cache that is
    // never freed, some bytes per call and so per connect. The names come from
    // the files the installer reads, the values from the installer by name;
    // a section none of those files holds is listed by the installer only
    // when the installer knows it.
    std::vector<std::string> names;
    std::vector<char> value(INITIAL_BUFFER_SIZE, '\0');
    const bool fromFiles = ReadKeyNames(in_source, section, names);
    // A data source in a file of the installer's that is not among ours
    // still has its Driver key.
    if (!fromFiles) {
        ReadEntry(getEntry, section.c_str(), "Driver", ABSENT, fileName, value);
        if (std::string(value.data()) == ABSENT)
            return;
        std::vector<char> keys(INITIAL_BUFFER_SIZE, '\0');
        const int keysLength = ReadEntry(getEntry, section.c_str(), nullptr, "", fileName, keys);
        int position = 0;
        while (position < keysLength && keys[static_cast<size_t>(position)] != '\0') {
            const std::string raw(keys.data() + position);
            // Step by the key's bytes: the list is a run of NUL-terminated keys.
            position += static_cast<int>(raw.size()) + 1;
            names.push_back(raw);
        }
    }

    for (const std::string& raw : names) {
        talvik_wstring key(reinterpret_cast<const unsigned char*>(raw.data()),
                           static_cast<int>(raw.size()), encoding);
        key.Trim();
        const std::string trimmedKey = key.GetAsAnsiString(encoding);
        const int valueLength =
            ReadEntry(getEntry, section.c_str(), trimmedKey.c_str(), "", fileName, value);
        const talvik_wstring valueText(reinterpret_cast<const unsigned char*>(value.data()),
                                       valueLength, encoding);
        io_keyValuePairs[key] = Variant(valueText);
    }
}

void ODBCIniReader::UnloadODBCInstLib()
{
    s_odbcInstLib.Unload();
}

}  // namespace ODBC
}  // namespace Talvik
