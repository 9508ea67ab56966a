#include "DSDirectoryUtils.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "CriticalSection.h"

using Talvik::Support::CriticalSection;
using Talvik::Support::CriticalSectionLock;
using Talvik::Support::talvik_wstring;

namespace Talvik {
namespace DriverSupport {

namespace {

struct DriverPath {
    CriticalSection lock;  // DRIVER_PATH_CRITICAL_SECTION
    talvik_wstring directoryPath;
    talvik_wstring libFileName;
    talvik_wstring binaryPath;
};

DriverPath& Path()
{
    static DriverPath* path = new DriverPath();  // lives until process exit
    return *path;
}

}  // namespace

void DSDirectoryUtils::ReadDriverLibDirPathAndLibFileName()
{
    // Any function of this library tells the loader which object holds it.
    Dl_info info;
    if (0 == dladdr(reinterpret_cast<void*>(&DSDirectoryUtils::ReadDriverLibDirPathAndLibFileName),
                    &info) ||
        !info.dli_fname) {
        return;
    }
    const std::string path(info.dli_fname);
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return;
    DriverPath& p = Path();
    p.directoryPath = talvik_wstring(path.substr(0, slash + 1));
    p.libFileName = talvik_wstring(path.substr(slash + 1));
}

const talvik_wstring& DSDirectoryUtils::GetDirectoryPath()
{
    DriverPath& p = Path();
    CriticalSectionLock lock(p.lock);
    if (p.directoryPath.IsNull())
        ReadDriverLibDirPathAndLibFileName();
    return p.directoryPath;
}

const talvik_wstring& DSDirectoryUtils::GetDirectoryPath(unsigned int) { return GetDirectoryPath(); }

const talvik_wstring& DSDirectoryUtils::GetDriverLibFileName()
{
    DriverPath& p = Path();
    CriticalSectionLock lock(p.lock);
    if (p.libFileName.IsNull())
        ReadDriverLibDirPathAndLibFileName();
    return p.libFileName;
}

const talvik_wstring& DSDirectoryUtils::GetBinaryPath()
{
    DriverPath& p = Path();
    CriticalSectionLock lock(p.lock);
    if (p.binaryPath.IsNull()) {
        talvik_wstring path(GetDirectoryPath().IsNull() ? talvik_wstring("") : GetDirectoryPath());
        if (!GetDriverLibFileName().IsNull())
            path += GetDriverLibFileName();
        p.binaryPath = path;
    }
    return p.binaryPath;
}

const talvik_wstring& DSDirectoryUtils::GetBinaryPath(unsigned int) { return GetBinaryPath(); }

int32_t DSPlatformUtils::GetNumberOfCores()
{
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores < 1 ? 1 : static_cast<int32_t>(cores);
}

}  // namespace DriverSupport
}  // namespace Talvik
