#include "SharedLibrary.h"

#include <cerrno>
#include <dlfcn.h>
#include <new>
#include <typeinfo>

#include "ErrorException.h"
#include "ILogger.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "trace.h"

namespace Talvik {
namespace Support {

namespace {

const char* const LOG_FILE = "PlatformAbstraction/SharedLibrary.cpp";
const char* const LOG_NS = "Talvik::Support";
const char* const LOG_CLASS = "SharedLibrary";

std::string Narrow(const talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(talvik_wstring::s_appCharEncoding);
}

std::string Utf8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(ENC_UTF_8); }

std::string LoaderError()
{
    const char* e = dlerror();
    return e ? std::string(e) : std::string();
}

}  // namespace

talvik_wstring SharedLibrary::GetDisplayPath(const talvik_wstring& in_path)
{
    talvik_wstring quoted(in_path.IsNull() ? talvik_wstring(std::string()) : in_path);
    TALVIK_TRACE(3, "%s", Utf8(quoted).c_str());
    quoted.Replace(talvik_wstring("\""), talvik_wstring("\"\""));
    talvik_wstring display = talvik_wstring("\"") + quoted + talvik_wstring("\"");
    TALVIK_TRACE(3, "%s", Utf8(display).c_str());
    return display;
}

void* SharedLibrary::Open(const talvik_wstring& in_path, std::string& out_error)
{
    void* handle;
    if (in_path.IsNull()) {
        handle = dlopen(nullptr, RTLD_LAZY);
    } else {
        const std::string name = Narrow(in_path);
        handle = dlopen(name.c_str(), RTLD_LAZY);
    }
    if (!handle) {
        const int saved = errno;
        out_error = LoaderError();
        errno = saved;
    }
    return handle;
}

SharedLibrary::SharedLibrary(const talvik_wstring& in_sharedLibraryPath, ILogger* in_log)
    : m_sharedLibraryPath(in_sharedLibraryPath), m_handle(nullptr)
{
    std::string error;
    m_handle = Open(in_sharedLibraryPath, error);
    if (!m_handle) {
        if (in_sharedLibraryPath.IsNull()) {
            std::vector<talvik_wstring> params;
            params.push_back(talvik_wstring("dlopen"));
            params.push_back(talvik_wstring(error));
            TALVIK_THROW(SupportException(SupportError(SI_ERR_PROCESS_HANDLE), params));
        }
        std::vector<talvik_wstring> params;
        params.push_back(GetDisplayPath(in_sharedLibraryPath));
        params.push_back(talvik_wstring(error));
        TALVIK_THROW(SupportException(SupportError(SI_ERR_LIB_LOAD), params));
    }
    try {
        TALVIK_LOG_DEBUG(in_log, LOG_FILE, LOG_NS, LOG_CLASS, "SharedLibrary", "%s has been loaded",
                         Utf8(GetDisplayPath(in_sharedLibraryPath)).c_str());
    } catch (...) {
        TALVIK_TRACE(1, "Logging failed: %s",
                     Utf8(ErrorException::GetCurrentExceptionMessage()).c_str());
    }
}

SharedLibrary::SharedLibrary(const std::vector<talvik_wstring>& in_sharedLibraryPaths,
                             const Predicate& in_predicate, ILogger* in_log)
    : m_handle(nullptr)
{
    TALVIK_ASSERT(!in_sharedLibraryPaths.empty());
    // The base predicate accepts every library: it is not asked.
    const bool askPredicate = typeid(in_predicate) != typeid(Predicate);
    talvik_wstring tried;
    for (size_t i = 0; i < in_sharedLibraryPaths.size(); ++i) {
        const talvik_wstring& path = in_sharedLibraryPaths[i];
        const talvik_wstring display = GetDisplayPath(path);
        std::string error;
        m_handle = Open(path, error);
        if (m_handle) {
            m_sharedLibraryPath = path;
            bool accepted = true;
            try {
                if (askPredicate)
                    accepted = in_predicate.IsAcceptable(*this);
            } catch (...) {
                dlclose(m_handle);
                m_handle = nullptr;
                throw;
            }
            if (accepted) {
                TALVIK_LOG_DEBUG(in_log, LOG_FILE, LOG_NS, LOG_CLASS, "SharedLibrary",
                                 "%s accepted by passed-in predicate.", Utf8(display).c_str());
                return;
            }
            dlclose(m_handle);
            m_handle = nullptr;
            TALVIK_LOG_WARNING(in_log, LOG_FILE, LOG_NS, LOG_CLASS, "SharedLibrary",
                               "%s rejected by passed-in predicate.", Utf8(display).c_str());
        } else {
            TALVIK_LOG_WARNING(in_log, LOG_FILE, LOG_NS, LOG_CLASS, "SharedLibrary",
                               "Failed to load %s: %s", Utf8(display).c_str(), error.c_str());
        }
        if (i > 0)
            tried += talvik_wstring(", ");
        tried += display;
    }
    m_sharedLibraryPath.Clear();
    std::vector<talvik_wstring> params;
    params.push_back(tried);
    TALVIK_THROW(SupportException(SupportError(SI_ERR_LIBS_LOAD), params));
}

SharedLibrary::~SharedLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

void* SharedLibrary::GetSymbol(const std::string& in_symbol, bool in_isRequired) const
{
    dlerror();
    void* symbol = dlsym(m_handle, in_symbol.c_str());
    if (symbol || !in_isRequired)
        return symbol;
    const std::string error = LoaderError();
    std::vector<talvik_wstring> params;
    if (m_sharedLibraryPath.IsNull()) {
        params.push_back(talvik_wstring(in_symbol));
        params.push_back(talvik_wstring(error));
        TALVIK_THROW(SupportException(SupportError(SI_ERR_LOAD_FCT_MAIN_PROC), params));
    }
    params.push_back(GetDisplayPath(m_sharedLibraryPath));
    params.push_back(talvik_wstring(in_symbol));
    params.push_back(talvik_wstring(error));
    TALVIK_THROW(SupportException(SupportError(SI_ERR_LIB_FCT_LOAD), params));
}

void* SharedLibrary::GetSymbolFromProcess(const char* in_symbol, bool in_isRequired,
                                          ILogger* in_log)
{
    SharedLibrary process{talvik_wstring(), in_log};
    return process.GetSymbol(in_symbol, in_isRequired);
}

SqlTranslation::SqlTranslation(const talvik_wstring& in_path)
    : m_library(new SharedLibrary(in_path)),
      m_driverToDataSource(nullptr),
      m_dataSourceToDriver(nullptr)
{
    try {
        m_driverToDataSource = m_library->GetSymbol("SQLDriverToDataSource", true);
        m_dataSourceToDriver = m_library->GetSymbol("SQLDataSourceToDriver", true);
    } catch (...) {
        delete m_library;
        throw;
    }
}

SqlTranslation::~SqlTranslation() { delete m_library; }

AutoPtr<SqlTranslation> SqlTranslation::MakeNewSqlTranslationFromPath(const talvik_wstring& in_path)
{
    try {
        return AutoPtr<SqlTranslation>(new SqlTranslation(in_path));
    } catch (const std::bad_alloc&) {
        TALVIK_TRACE(1, "Rethrowing current exception");
        throw;
    } catch (const ErrorException& e) {
        TALVIK_THROW(ErrorException(DIAG_CANT_LOAD_TRANS_DLL, e.GetLocalizableDiagnostic()));
    } catch (...) {
        TALVIK_THROW(ErrorException(DIAG_CANT_LOAD_TRANS_DLL,
                                    ErrorException::GetCurrentExceptionLocalizableDiagnostic()));
    }
}

}  // namespace Support
}  // namespace Talvik
