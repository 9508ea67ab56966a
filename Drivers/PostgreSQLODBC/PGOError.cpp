#include "PGOError.h"

#include <cstring>

namespace Talvik {
namespace PostgreSQLODBC {

using Support::talvik_wstring;

namespace {

talvik_wstring FromUtf8(const char* in_text, size_t in_length)
{
    if (!in_text || in_length == 0)
        return talvik_wstring(std::string());
    return talvik_wstring(reinterpret_cast<const unsigned char*>(in_text),
                          static_cast<int>(in_length), Support::ENC_UTF_8);
}

talvik_wstring FromUtf8(const char* in_text)
{
    return FromUtf8(in_text, in_text ? std::strlen(in_text) : 0);
}

}  // namespace

PGOError::PGOError()
    : m_errorMessage(std::string()), m_connStatus(CONN_OK), m_keepServerSqlState(false)
{
}

PGOError::PGOError(const pg_conn* in_connection, bool in_keepServerSqlState)
    : m_errorMessage(FromUtf8(PQerrorMessage(in_connection))),
      m_sqlState(PQsqlState(in_connection) ? PQsqlState(in_connection) : ""),
      m_connStatus(PQstatus(in_connection)),
      m_keepServerSqlState(in_keepServerSqlState)
{
}

PGOError::PGOError(const pg_conn* in_connection, const pg_result* in_result,
                   bool in_keepServerSqlState)
    : PGOError(in_connection, in_keepServerSqlState)
{
    const char* message = in_result ? PQresultErrorMessage(in_result) : nullptr;
    if (!message || !*message)
        return;
    m_errorMessage = FromUtf8(message);
    const char* state = PQresultErrorField(in_result, PG_DIAG_SQLSTATE);
    m_sqlState = state ? state : "";
    // A FATAL or PANIC error is the server's last message: it closes the
    // session after it (an administrator's termination, an idle timeout).
    // The wire client reads the close only later, so the status may still
    // say OK here; the session is broken all the same, and reads 08S01 as
    // on every later call. Servers without the unlocalized field send the
    // severity in English in the other.
    const char* severity = PQresultErrorField(in_result, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (!severity)
        severity = PQresultErrorField(in_result, PG_DIAG_SEVERITY);
    if (severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0))
        m_connStatus = CONN_BAD;
}

PGOError::PGOError(const talvik_wstring& in_errorMessage, const std::string& in_sqlState,
                   ConnStatusType in_connStatus, const std::string& in_nativeErrorCode,
                   bool in_keepServerSqlState)
    : m_errorMessage(in_errorMessage),
      m_sqlState(in_sqlState),
      m_connStatus(in_connStatus),
      m_nativeErrorCode(in_nativeErrorCode),
      m_keepServerSqlState(in_keepServerSqlState)
{
}

std::string PGOError::GetSqlState() const
{
    if (m_sqlState.size() == 5 && (m_keepServerSqlState || m_connStatus != CONN_BAD))
        return m_sqlState;
    return m_connStatus == CONN_BAD ? "08S01" : "HY000";
}

talvik_wstring PGOError::GetDetailedErrorMessage() const
{
    talvik_wstring detailed("[SQLState " + GetSqlState() + "] ");
    if (!m_errorMessage.IsNull())
        detailed += m_errorMessage;
    return detailed;
}

void PGOError::SetErrorMessage(const std::string& in_errorMessage)
{
    m_errorMessage = FromUtf8(in_errorMessage.data(), in_errorMessage.size());
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
