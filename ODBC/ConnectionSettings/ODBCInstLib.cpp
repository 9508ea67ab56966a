#include "ODBCInstLib.h"

#include <dlfcn.h>

#include "ErrorException.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "TalvikAssert.h"
#include "TalvikSettingReader.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using namespace Support;

namespace {

// A driver manager that does not link the installer library unloads the
// driver, and with it the library, when its last connection closes; the
// library's caches would be lost at every connect made alone. Once loaded it
// stays loaded for the life of the process (this handle is never closed).
void PinLoaded(const talvik_wstring& in_path)
{
    if (in_path.IsNull())
        return;
    const std::string name = in_path.GetAsAnsiString(ENC_UTF_8);
    dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

bool ODBCInstLibPredicate::IsAcceptable(const SharedLibrary& in_library) const
{
    m_address = in_library.GetSymbol("SQLGetPrivateProfileString", false);
    return m_address != nullptr;
}

ODBCInstLib::ODBCInstLib(const std::vector<std::string>& in_candidates)
    : m_getPrivateProfileString(nullptr)
{
    try {
        // The NULL name is the running process: a driver manager that has its
        // installer library loaded already offers the function there.
        std::vector<talvik_wstring> names;
        names.reserve(in_candidates.size() + 1);
        names.push_back(talvik_wstring());
        for (const std::string& candidate : in_candidates)
            names.push_back(talvik_wstring(
                reinterpret_cast<const unsigned char*>(candidate.data()),
                static_cast<int>(candidate.size()), ENC_UTF_8));
        ODBCInstLibPredicate predicate;
        m_library.Attach(new SharedLibrary(names, predicate));
        m_getPrivateProfileString =
            reinterpret_cast<GetPrivateProfileStringFunction>(predicate.GetAddress());
        PinLoaded(m_library->GetPath());
    } catch (...) {
        const LocalizableDiagnostic cause = ErrorException::GetCurrentExceptionLocalizableDiagnostic();
        TALVIK_THROW(ODBCInternalException(LocalizableDiagnostic(
            ODBC_ERROR, talvik_wstring("NoSQLGetPrivateProfileString"),
            std::vector<LocalizableString>{cause})));
    }
    if (!m_getPrivateProfileString)
        TALVIK_ABORT("Assertion Failed: %s", "!!GetPrivateProfileStringFn.Get()");
}

const ODBCInstLib* ODBCInstLibSingleton::DoCreateInstance()
{
    return new ODBCInstLib(TalvikSettingReader::GetODBCInstLibs());
}

void ODBCInstLibSingleton::Unload()
{
    const ODBCInstLib* instance = nullptr;
    {
        CriticalSectionLock lock(m_criticalSection);
        instance = TakeInstanceLocked();
    }
    delete instance;
}

}  // namespace ODBC
}  // namespace Talvik
