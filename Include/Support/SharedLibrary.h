// Loads shared libraries at run time and looks up their symbols.
#pragma once

#include <string>
#include <vector>

#include "AutoPtr.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class ILogger;

class SharedLibrary
{
public:
    // Decides whether a library that loaded is the one wanted.
    class Predicate
    {
    public:
        virtual ~Predicate() {}
        virtual bool IsAcceptable(const SharedLibrary& in_library) const
        {
            (void)in_library;
            return true;
        }
    };

    // Loads the path; the NULL string loads the running process.
    explicit SharedLibrary(const talvik_wstring& in_sharedLibraryPath, ILogger* in_log = nullptr);
    // Loads the first candidate that loads and that the predicate accepts.
    SharedLibrary(const std::vector<talvik_wstring>& in_sharedLibraryPaths,
                  const Predicate& in_predicate, ILogger* in_log = nullptr);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The symbol's address; null when missing and not required, an exception
    // when missing and required.
    void* GetSymbol(const std::string& in_symbol, bool in_isRequired) const;
    static void* GetSymbolFromProcess(const char* in_symbol, bool in_isRequired,
                                      ILogger* in_log = nullptr);

    const talvik_wstring& GetPath() const { return m_sharedLibraryPath; }

    // A path as written in logs and messages: in double quotes, inner ones doubled.
    static talvik_wstring GetDisplayPath(const talvik_wstring& in_path);

private:
    // dlopen of the path; null with the loader's text in out_error on failure.
    static void* Open(const talvik_wstring& in_path, std::string& out_error);

    talvik_wstring m_sharedLibraryPath;
    void* m_handle;
};

// An ODBC translation library and its two conversion functions.
class SqlTranslation
{
public:
    explicit SqlTranslation(const talvik_wstring& in_path);
    ~SqlTranslation();
    SqlTranslation(const SqlTranslation&) = delete;
    SqlTranslation& operator=(const SqlTranslation&) = delete;

    static AutoPtr<SqlTranslation> MakeNewSqlTranslationFromPath(const talvik_wstring& in_path);

    void* GetDriverToDataSource() const { return m_driverToDataSource; }
    void* GetDataSourceToDriver() const { return m_dataSourceToDriver; }

private:
    SharedLibrary* m_library;
    void* m_driverToDataSource;
    void* m_dataSourceToDriver;
};

}  // namespace Support
}  // namespace Talvik
