// Prints the text that a diagnostic of a component and message key shows,
// with its parameters put in, as the driver's message source delivers it:
//   plenth_message [--dir FOLDER] [--locale TAG] COMPONENT KEY [PARAMETER...]
// FOLDER holds the locale folders (default: the current folder).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DSIMessageSource.h"
#include "ErrorException.h"
#include "NumberConverter.h"
#include "SharedPtr.h"
#include "TalvikSettingReader.h"

using Talvik::DSI::DSIMessageSource;
using Talvik::Support::talvik_wstring;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: plenth_message [--dir FOLDER] [--locale TAG] COMPONENT KEY "
                         "[PARAMETER...]\n");
    return 2;
}

talvik_wstring FromUtf8(const char* in_text)
{
    talvik_wstring out;
    out.SetFromUTF8(in_text, static_cast<int>(std::strlen(in_text)));
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = ".";
    std::string locale = "en-US";
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0)
            dir = argv[i + 1];
        else if (std::strcmp(argv[i], "--locale") == 0)
            locale = argv[i + 1];
        else
            return Usage();
    }
    if (argc - i < 2)
        return Usage();
    try {
        const int component =
            Talvik::Support::NumberConverter::ConvertStringToInt32(std::string(argv[i]), true);
        const talvik_wstring key = FromUtf8(argv[i + 1]);
        std::vector<talvik_wstring> params;
        for (int p = i + 2; p < argc; ++p)
            params.push_back(FromUtf8(argv[p]));

        // An absolute folder: the setting takes relative ones below the driver's.
        if (dir.empty() || dir[0] != '/') {
            const char* pwd = std::getenv("PWD");
            dir = std::string(pwd ? pwd : ".") + "/" + dir;
        }
        Talvik::Support::TalvikSettingReader::SetErrorMessagesPath(dir);
        Talvik::Support::SharedPtr<DSIMessageSource> source(new DSIMessageSource(true));
        source->RegisterMessages("PGOMessages", 101);
        source->RegisterMessages("DSMessages", 110);
        source->RegisterMessages("DSIamMessages", 860);
        talvik_wstring text;
        int code = 0;
        source->LoadMessage(locale, key, component, params, text, code);
        std::printf("%s\n", text.GetAsAnsiString(Talvik::Support::ENC_UTF_8).c_str());
        return code == -1 ? 1 : 0;
    } catch (...) {
        std::fprintf(stderr, "plenth_message: %s\n",
                     Talvik::Support::ErrorException::GetCurrentExceptionMessage()
                         .GetAsAnsiString(Talvik::Support::ENC_UTF_8)
                         .c_str());
        return 2;
    }
}
