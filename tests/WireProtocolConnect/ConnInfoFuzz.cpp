// libFuzzer target: the wire client's conninfo parser, key=value and URI forms
// alike (the input decides which), and the defaults it fills in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "WireClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    char* error = nullptr;
    pg_conninfo_option* options = PQconninfoParse(text.c_str(), &error);
    PQconninfoFree(options);
    PQfreemem(error);
    return 0;
}
