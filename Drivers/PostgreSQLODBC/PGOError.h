// PGOError: a server or connection failure on its way to becoming an
// exception. It decides the SQLSTATE the application sees: a broken
// connection reads 08S01 unless the reported state is to be kept, and a
// missing or malformed state reads HY000.
#pragma once

#include <string>

#include "WireClient.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOError {
public:
    // Empty message and states, CONN_OK, keep flag off.
    PGOError();
    // The connection's last error: its message (UTF-8), SQLSTATE and status.
    PGOError(const pg_conn* in_connection, bool in_keepServerSqlState);
    // The error an error result carries, else the connection's: a result
    // read ahead keeps its own error while the connection's moves on. A
    // FATAL or PANIC result counts as a broken connection.
    PGOError(const pg_conn* in_connection, const pg_result* in_result, bool in_keepServerSqlState);
    PGOError(const Support::talvik_wstring& in_errorMessage, const std::string& in_sqlState,
             ConnStatusType in_connStatus, const std::string& in_nativeErrorCode,
             bool in_keepServerSqlState);

    Support::talvik_wstring GetErrorMessage() const { return m_errorMessage; }
    // Always five characters.
    std::string GetSqlState() const;
    ConnStatusType GetConnStatus() const { return m_connStatus; }
    std::string GetNativeErrorCode() const { return m_nativeErrorCode; }
    // "[SQLState <effective state>] <message>".
    Support::talvik_wstring GetDetailedErrorMessage() const;

    // The 8-bit message text is read as UTF-8.
    void SetErrorMessage(const std::string& in_errorMessage);
    void SetSqlState(const std::string& in_sqlState) { m_sqlState = in_sqlState; }
    void SetConnStatus(ConnStatusType in_connStatus) { m_connStatus = in_connStatus; }
    void SetNativeErrorCode(const std::string& in_code) { m_nativeErrorCode = in_code; }

private:
    Support::talvik_wstring m_errorMessage;
    std::string m_sqlState;
    ConnStatusType m_connStatus;
    std::string m_nativeErrorCode;
    bool m_keepServerSqlState;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
