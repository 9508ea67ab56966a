// Data-source files for the installer-library tests: each test writes its own
// odbc.ini into a fresh folder and points ODBCSYSINI and ODBCINI at it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "TestEnv.h"

namespace plenth_test {

inline void UseOdbcIni(const std::string& in_contents)
{
    const std::string dir = MakeTempDir("odbcini");
    std::ofstream(dir + "/odbc.ini") << in_contents;
    std::ofstream(dir + "/odbcinst.ini") << "";
    ::setenv("ODBCSYSINI", dir.c_str(), 1);
    ::setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
}

// A section whose key list (keys of about 60 characters and a NUL each) takes
// in_bytes bytes. Long keys keep the installers' per-key reads few.
inline std::string SectionWithKeyListOf(const std::string& in_name, size_t in_bytes)
{
    std::string section = "[" + in_name + "]\n";
    size_t used = 0;
    int n = 0;
    while (used < in_bytes) {
        std::string key = "K" + std::to_string(10000 + n++) + std::string(54, 'x');
        const size_t left = in_bytes - used;
        if (left < 2 * (key.size() + 1))  // the last key takes what is left
            key = key.substr(0, 6) + std::string(left - 7, 'y');
        used += key.size() + 1;
        section += key + "=v" + std::to_string(n) + "\n";
    }
    return section;
}

}  // namespace plenth_test
