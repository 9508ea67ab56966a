// The driver manager's installer library, loaded at run time for its
// SQLGetPrivateProfileString, and the process-wide holder that loads it once.
#pragma once

#include <string>
#include <vector>

#include "AutoPtr.h"
#include "SharedLibrary.h"
#include "ThreadSafeLazy.h"

namespace Talvik {
namespace ODBC {

// The installer interface's form: section, entry (null lists the section's
// keys), default, buffer, buffer size in bytes, file name; returns the bytes
// written without the terminator.
typedef int (*GetPrivateProfileStringFunction)(const char* in_section, const char* in_entry,
                                               const char* in_default, char* out_buffer,
                                               int in_bufferSize, const char* in_fileName);

// Accepts a loaded candidate that offers SQLGetPrivateProfileString and
// remembers where it is.
class ODBCInstLibPredicate : public Support::SharedLibrary::Predicate {
public:
    ODBCInstLibPredicate() : m_address(nullptr) {}
    bool IsAcceptable(const Support::SharedLibrary& in_library) const override;
    void* GetAddress() const { return m_address; }

private:
    mutable void* m_address;
};

class ODBCInstLib {
public:
    // The running process first, then the candidates in order; raises
    // ODBCInternalException "NoSQLGetPrivateProfileString", naming what was
    // tried, when none offers the function.
    explicit ODBCInstLib(const std::vector<std::string>& in_candidates);

    GetPrivateProfileStringFunction GetPrivateProfileStringFn() const
    {
        return m_getPrivateProfileString;
    }
    const Support::talvik_wstring& GetPath() const { return m_library->GetPath(); }

private:
    ODBCInstLib(const ODBCInstLib&) = delete;
    ODBCInstLib& operator=(const ODBCInstLib&) = delete;

    Support::AutoPtr<Support::SharedLibrary> m_library;
    GetPrivateProfileStringFunction m_getPrivateProfileString;
};

// Created on first use from the "ODBCInstLib" setting or the detected driver
// manager's names; a failed creation leaves it empty, so the next use tries
// again.
class ODBCInstLibSingleton
    : public Support::ThreadSafeLazy<const ODBCInstLib, ODBCInstLibSingleton> {
public:
    // Unloads the library; the next GetInstance loads it again.
    void Unload();

protected:
    const ODBCInstLib* DoCreateInstance() override;
};

}  // namespace ODBC
}  // namespace Talvik
