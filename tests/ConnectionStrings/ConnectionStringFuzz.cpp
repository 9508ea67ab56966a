// libFuzzer target: the connection-string parser on arbitrary UTF-8 text. A
// refused text raises the parser's exception; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ConnectionSettingParser.h"
#include "ErrorException.h"
#include "SupportException.h"

using namespace Talvik::Support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const talvik_wstring text(data, static_cast<int>(size), ENC_UTF_8);
    ConnStrValueMap values;
    ConnStrValueMap asWritten;
    try {
        ConnectionSettingParser::ParseConnectionString(text, values, asWritten);
    } catch (const SupportException&) {
    } catch (const ErrorException&) {
    }
    ConnSettingMap settings;
    try {
        ConnectionSettingParser::ParseConnectionString(text, settings);
    } catch (const SupportException&) {
    } catch (const ErrorException&) {
    }
    return 0;
}
