#include "ODBCIniReader.h"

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
              const char* in_entry, const char* in_fileName, std::vector<char>& io_buffer)
{
    for (;;) {
        const int size = static_cast<int>(io_buffer.size());
        int length = in_function(in_section, in_entry, "", io_buffer.data(), size, in_fileName);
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

    std::vector<char> keys(INITIAL_BUFFER_SIZE, '\0');
    const int keysLength = ReadEntry(getEntry, section.c_str(), nullptr, fileName, keys);
    if (keysLength <= 0)
        return;

    std::vector<char> value(INITIAL_BUFFER_SIZE, '\0');
    int position = 0;
    while (position < keysLength && keys[static_cast<size_t>(position)] != '\0') {
        const char* rawKey = keys.data() + position;
        const std::string raw(rawKey);
        // Step by the key's bytes: the list is a run of NUL-terminated keys.
        position += static_cast<int>(raw.size()) + 1;

        talvik_wstring key(reinterpret_cast<const unsigned char*>(raw.data()),
                           static_cast<int>(raw.size()), encoding);
        key.Trim();
        const std::string trimmedKey = key.GetAsAnsiString(encoding);
        const int valueLength =
            ReadEntry(getEntry, section.c_str(), trimmedKey.c_str(), fileName, value);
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
