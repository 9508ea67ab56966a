// PGOClient: the server session of one connection. It owns the wire
// connection, opens it from the connection's settings record and hands the
// session to one execution at a time (the execution turn).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CriticalSection.h"
#include "Semaphore.h"
#include "WireClient.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class ILogger;
}

namespace PostgreSQLODBC {

class PGOConnection;
struct PGOSettings;

class PGOClient {
public:
    // Opens the session; throws "PGOEmptyKeyError" for a missing required
    // setting and "PGOConnectionError" when the server refuses. The settings
    // and the connection are borrowed and outlive the session.
    PGOClient(const PGOSettings& in_settings, Support::ILogger* in_logger,
              PGOConnection* in_connection);
    ~PGOClient();

    PGOClient(const PGOClient&) = delete;
    PGOClient& operator=(const PGOClient&) = delete;

    // Throws "PGOConnectionDead" unless the wire connection is CONN_OK.
    void CheckConnectionStatus() const;
    static Support::talvik_wstring ConnStatusTypeToString(ConnStatusType in_status);

    // Session facts; each checks the connection first.
    Support::talvik_wstring GetDatabase();
    // "major.minor.revision".
    Support::talvik_wstring GetDatabaseVersion();
    // The server's protocol extension level ("server_protocol_version").
    int32_t GetExtendedProtocolVersion();
    int GetDbmsFlavor() const;
    Support::talvik_wstring GetHost();

    // The execution turn. Taking it again with the number that holds it
    // passes; another number waits until the holder finishes, or is refused
    // with HY014 "PGOConcurrentStatementError" when single statements are
    // enforced or the calling thread holds the turn itself.
    void CheckForValidExecutionNumber(int in_executionNumber);
    // Gives the turn back; a number that does not hold it changes nothing.
    void FinishExecution(int in_executionNumber);

    PGOConnection* GetParentConnection() const { return m_parentConnection; }
    // For callers that read results or server parameters directly.
    pg_conn* GetPGConn() const { return m_pgConn; }

private:
    const PGOSettings& m_pgoSettings;
    Support::ILogger* m_logger;
    PGOConnection* m_parentConnection;
    pg_conn* m_pgConn;
    int m_dbmsFlavor;
    int m_executionNumber;
    Support::CriticalSection m_executionLock;
    Support::Semaphore m_executionSemaphore;
    // Written only by the thread that passed the semaphore.
    std::atomic<uint64_t> m_executionThread;
};

namespace Impl {

// The keywords and values handed to the wire client, in order; throws
// "PGOEmptyKeyError" for a missing required setting.
std::vector<std::pair<std::string, std::string>> BuildConnectionParameters(
    const PGOSettings& in_settings);

// "<system> <release> <machine>" from uname, "Unknown" when it fails.
std::string OperatingSystemText();

}  // namespace Impl
}  // namespace PostgreSQLODBC
}  // namespace Talvik
