// libFuzzer target: arbitrary bytes as a message file for the reader, and
// arbitrary texts and parameters for substitution. Built with
// -DPLENTH_BUILD_FUZZ=ON and clang; run by hand, for example:
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DPLENTH_BUILD_FUZZ=ON \
//       -DPLENTH_BUILD_TESTS=ON -DPLENTH_SERVER_TESTS=OFF
//   cmake --build build/fuzz -j3 --target dsi_message_fuzz
//   build/fuzz/tests/DSI/dsi_message_fuzz -max_total_time=300 -max_len=20000
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "DSIMessageSource.h"
#include "DSIXmlMessageReader.h"
#include "ErrorException.h"
#include "SharedPtr.h"
#include "TalvikSettingReader.h"

using namespace Talvik::DSI;
using Talvik::Support::talvik_wstring;

namespace {

// The lambda runs once per process, on the first call, and also points the messages path at the
// folder as a side effect. The process ID in the name keeps fuzzers running side by side from
// overwriting each other's file.
std::string Folder()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string d = std::string(tmp ? tmp : "/tmp") + "/dsi-fuzz-" + std::to_string(::getpid());
        ::mkdir(d.c_str(), 0700);
        ::mkdir((d + "/en-US").c_str(), 0700);
        Talvik::Support::TalvikSettingReader::SetErrorMessagesPath(d);
        return d;
    }();
    return folder;
}

talvik_wstring Utf8(const std::string& in_text)
{
    talvik_wstring out;
    out.SetFromUTF8(in_text);
    return out;
}

void FuzzFile(const uint8_t* in_data, size_t in_size)
{
    // Folder() has to run before the reader looks anything up, since it sets the path.
    const std::string path = Folder() + "/en-US/F.xml";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(in_data, 1, in_size, f);
        std::fclose(f);
    }
    DSIXmlMessageReader reader(talvik_wstring(L"F"), "en-US", true, nullptr);
    ComponentMessageMap messages;
    // One reader and one map serve three lookups, A in component 0, then B in 1 and 2, so later
    // calls meet whatever state an earlier one left, even after an exception.
    for (int i = 0; i < 3; ++i) {
        bool found = false;
        try {
            reader.GetErrorMessage(talvik_wstring(i == 0 ? L"A" : L"B"), i, nullptr, messages, found);
        } catch (const std::exception&) {
        } catch (const Talvik::Support::ErrorException&) {
        }
    }
}

// Splits the input at zero bytes: "%1%", 0, "x" gives the text "%1%" and the single parameter "x".
// Two zeros in a row give an empty parameter, and parts starts with one element so that parts[0]
// exists for empty input too.
void FuzzSubstitution(const uint8_t* in_data, size_t in_size)
{
    static Talvik::Support::SharedPtr<DSIMessageSource> source(new DSIMessageSource(false));
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < in_size; ++i) {
        if (in_data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(in_data[i]);
    }
    std::vector<talvik_wstring> params;
    for (size_t i = 1; i < parts.size(); ++i)
        params.push_back(Utf8(parts[i]));
    source->GetParameterizedMessage(Utf8(parts[0]), params);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The low bit of the first byte picks the target, so an empty input has nothing to choose by:
    // '1' (0x31) feeds the file reader, '0' (0x30) the substitution.
    if (size == 0)
        return 0;
    if (data[0] & 1)
        FuzzFile(data + 1, size - 1);
    else
        FuzzSubstitution(data + 1, size - 1);
    return 0;
}
