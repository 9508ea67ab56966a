// ODBCIniReader: the key-value entries of one section of the driver manager's
// data-source files. Values are read through its installer library; the key
// names come from the files it reads (its key lists leak).
#pragma once

#include "ConnectionSettingParser.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

class ODBCIniReader {
public:
    enum Source {
        SOURCE_ODBC_INI = 0,      // ".odbc.ini"
        SOURCE_ODBCINST_INI = 1   // ".odbcinst.ini"
    };

    // Adds every key of the section, trimmed, with its value; a key already in
    // the map gets the new value. A missing section adds nothing. Raises
    // "NoSQLGetPrivateProfileString" when no installer library can be loaded.
    static void GetKeyValuePairs(Source in_source, const Support::talvik_wstring& in_section,
                                 Support::ConnStrValueMap& io_keyValuePairs);

    // Releases the installer library; the next read loads it again.
    static void UnloadODBCInstLib();
};

}  // namespace ODBC
}  // namespace Talvik
