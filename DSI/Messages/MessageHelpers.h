// Small helpers shared by the message reader, manager and source.
#pragma once

#include <string>

#include "DSIDriverSingleton.h"
#include "IDriver.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {
namespace MessageHelpers {

// The process driver's log, or null without a driver (lines then go to the
// trace only).
inline Support::ILogger* DriverLog()
{
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    return driver ? driver->GetDriverLog() : nullptr;
}

inline Support::talvik_wstring FromUtf8(const std::string& in_text)
{
    Support::talvik_wstring out;
    out.SetFromUTF8(in_text);
    return out;
}

inline std::string ToUtf8(const Support::talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(Support::ENC_UTF_8);
}

}  // namespace MessageHelpers
}  // namespace DSI
}  // namespace Talvik
