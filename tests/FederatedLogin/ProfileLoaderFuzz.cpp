// The profile loader on arbitrary files; what it read must survive being
// written and read again with the same names. A name holding a square
// bracket cannot: the header it is written in ends at its first closing
// bracket, so such reads are not written back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "IAMProfileConfigLoader.h"

using Talvik::DriverIamSupport::IAMConfigFileProfileConfigLoader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/plenth-profile-fuzz-" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    IAMConfigFileProfileConfigLoader loader(path, (size & 1) != 0);
    loader.Load();
    const auto first = loader.GetProfiles();
    for (const auto& entry : first) {
        if (entry.first.find_first_of("[]") != std::string::npos)
            return 0;
    }
    if (!loader.PersistProfiles(first))
        return 0;
    IAMConfigFileProfileConfigLoader again(path, (size & 1) != 0);
    again.Load();
    for (const auto& entry : again.GetProfiles()) {
        if (first.count(entry.first) == 0)
            __builtin_trap();
    }
    return 0;
}
