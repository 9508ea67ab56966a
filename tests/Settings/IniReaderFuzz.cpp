// libFuzzer target: the INI file reader on arbitrary file contents, read for
// one section and for all of them. A refused file raises ErrorException.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ErrorException.h"
#include "IniFileConfigurationReader.h"

using namespace Talvik::Support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        char templ[] = "/tmp/plenth-ini-fuzz.XXXXXX";
        const char* made = mkdtemp(templ);
        return std::string(made ? made : "/tmp");
    }();
    FILE* f = std::fopen((dir + "/f.ini").c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const talvik_wstring section("Driver");
    for (const talvik_wstring* filter : {&section, static_cast<const talvik_wstring*>(nullptr)}) {
        ConfigurationMap map;
        try {
            IniFileConfigurationReader(false).LoadConfiguration(map, talvik_wstring(dir),
                                                                talvik_wstring("f.ini"), filter);
        } catch (const ErrorException&) {
        }
    }
    return 0;
}
