// DSDirectoryUtils: the directory and file name of the loaded driver library,
// asked of the dynamic loader once and kept for the process.
#pragma once

#include "talvik_wstring.h"

namespace Talvik {
namespace DriverSupport {

class DSDirectoryUtils {
public:
    // Ends with "/"; NULL while the loader cannot tell (asked again next time).
    static const Support::talvik_wstring& GetDirectoryPath();
    static const Support::talvik_wstring& GetDirectoryPath(unsigned int in_ignored);
    static const Support::talvik_wstring& GetDriverLibFileName();
    // The directory followed by the file name, fixed at the first call.
    static const Support::talvik_wstring& GetBinaryPath();
    static const Support::talvik_wstring& GetBinaryPath(unsigned int in_ignored);

    DSDirectoryUtils() = delete;

private:
    static void ReadDriverLibDirPathAndLibFileName();
};

class DSPlatformUtils {
public:
    // Processors online, at least 1.
    static int32_t GetNumberOfCores();

    DSPlatformUtils() = delete;
};

}  // namespace DriverSupport
}  // namespace Talvik
