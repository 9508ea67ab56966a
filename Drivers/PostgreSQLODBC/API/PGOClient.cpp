#include "PGOClient.h"

#include <poll.h>

#include <sys/utsname.h>

#include <chrono>
#include <cstring>

#include "DSIException.h"
#include "DSProductHelper.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "NumberConverter.h"
#include "PGOColumnCache.h"
#include "PGOConnectionKeys.h"
#include "PGOError.h"
#include "PGOMessageComponent.h"
#include "PGOProductUtils.h"
#include "PGOSettings.h"
#include "PGOUtils.h"
#include "StepUtilities.h"
#include "TalvikThrow.h"
#include "Thread.h"
#include "WaitBound.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::CriticalSectionLock;
using Support::NumberConverter;
using Support::talvik_wstring;

namespace {

const char FILE_NAME[] = "API/PGOClient.cpp";
const char NAMESPACE[] = "Talvik::PostgreSQLODBC";
const char CLASS_NAME[] = "PGOClient";

[[noreturn]] void ThrowEmptyKey(const char* in_key)
{
    TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, PGO_COMPONENT_ID,
                                         talvik_wstring("PGOEmptyKeyError"),
                                         std::vector<talvik_wstring>(1, talvik_wstring(in_key)),
                                         -1, -1));
}

std::string Utf8(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(Support::ENC_UTF_8);
}

talvik_wstring FromUtf8(const char* in_text)
{
    talvik_wstring text;
    text.SetFromUTF8(in_text ? std::string(in_text) : std::string());
    return text;
}

bool EqualsNoCase(const std::string& in_left, const char* in_right)
{
    if (in_left.size() != std::strlen(in_right))
        return false;
    for (size_t i = 0; i < in_left.size(); ++i) {
        char a = in_left[i], b = in_right[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

}  // namespace

namespace Impl {

std::string OperatingSystemText()
{
    struct utsname name;
    if (uname(&name) != 0)
        return "Unknown";
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

std::vector<std::pair<std::string, std::string>> BuildConnectionParameters(
    const PGOSettings& in_settings)
{
    const PGOSettings& s = in_settings;
    if (!s.m_iamAuth) {
        if (s.m_user.empty())
            ThrowEmptyKey(PGO_UID_KEY);
        if (s.m_password.empty() && !s.m_useKerberos && Utf8(s.m_sslClientCert).empty() &&
            Utf8(s.m_sslClientKey).empty())
            ThrowEmptyKey(PGO_PWD_KEY);
        if (s.m_server.empty())
            ThrowEmptyKey(PGO_SERVERNAME_KEY);
    }

    std::vector<std::pair<std::string, std::string>> p;
    // An address goes out as hostaddr and also as host, so that verify-full
    // has a name to check the certificate's address entries against.
    const bool isAddress = PGOUtils::IsIpAddress(s.m_server);
    p.emplace_back(isAddress ? "hostaddr" : "host", s.m_server);
    if (isAddress)
        p.emplace_back("host", s.m_server);
    p.emplace_back("port", std::to_string(s.m_port));
    if (s.m_database.empty())
        ThrowEmptyKey(PGO_DATABASE_KEY);
    p.emplace_back("dbname", s.m_database);
    p.emplace_back("user", s.m_user);
    p.emplace_back("password", s.m_password);
    p.emplace_back("sslmode", s.m_sslMode);
    p.emplace_back("keepalives", std::to_string(s.m_keepAlives));
    if (s.m_keepAlivesIdle != 0)
        p.emplace_back("keepalives_idle", std::to_string(s.m_keepAlivesIdle));
    if (s.m_keepAlivesInterval != 0)
        p.emplace_back("keepalives_interval", std::to_string(s.m_keepAlivesInterval));
    if (s.m_keepAlivesCount != 0)
        p.emplace_back("keepalives_count", std::to_string(s.m_keepAlivesCount));
    if (!s.m_proxyHost.empty()) {
        p.emplace_back("proxyhost", s.m_proxyHost);
        p.emplace_back("proxyport", std::to_string(s.m_proxyPort));
        if (!s.m_proxyCredentials.empty()) {
            p.emplace_back("proxyauthtype", "Basic");
            p.emplace_back("proxycredentials", s.m_proxyCredentials);
        }
    }
    p.emplace_back("options", "-c extra_float_digits=2");
    p.emplace_back("driver_version", Utf8(PGOProductUtils::GetDriverVersionInfo()));
    p.emplace_back("os_version", OperatingSystemText());
    p.emplace_back("plugin_name",
                   s.m_iamAuth && !s.m_pluginName.empty() ? s.m_pluginName : std::string("none"));
    p.emplace_back("idp_type", s.m_iamAuth && EqualsNoCase(s.m_pluginName, "JWT")
                                   ? std::string("AzureAD")
                                   : std::string());
    if (!s.m_providerName.empty())
        p.emplace_back("provider_name", s.m_providerName);
    if (!s.m_webIdentityToken.empty())
        p.emplace_back("aad_token", s.m_webIdentityToken);
    p.emplace_back("client_protocol_version", std::to_string(s.m_clientProtocolVersion));
    if (!Utf8(s.m_sslCertPath).empty())
        p.emplace_back("sslrootcert", Utf8(s.m_sslCertPath));
    p.emplace_back("ssldefaultrootcert",
                   Utf8(DriverSupport::DSProductHelper::GetDirectoryPath()) + "root.crt");
    if (!Utf8(s.m_sslClientCert).empty())
        p.emplace_back("sslcert", Utf8(s.m_sslClientCert));
    if (!Utf8(s.m_sslClientKey).empty())
        p.emplace_back("sslkey", Utf8(s.m_sslClientKey));
    p.emplace_back("min_tls", std::to_string(static_cast<uint16_t>(s.m_minTlsVersion)));
    if (s.m_connectionTimeout != 0)
        p.emplace_back("connect_timeout", std::to_string(s.m_connectionTimeout));
    return p;
}

}  // namespace Impl

PGOClient::PGOClient(const PGOSettings& in_settings, Support::ILogger* in_logger,
                     PGOConnection* in_connection)
    : m_pgoSettings(in_settings),
      m_logger(in_logger),
      m_parentConnection(in_connection),
      m_pgConn(nullptr),
      m_result(nullptr),
      m_describeResult(nullptr),
      m_maxRows(0),
      m_dbmsFlavor(0),
      m_declareFetch(false),
      m_reusePreparedResults(false),
      m_copyResults(false),
      m_copyRefused(false),
      m_columnMetadataGeneration(0),
      m_columnCache(std::make_shared<PGOColumnCache>()),
      m_resultSetFactory(nullptr),
      m_executionNumber(-1),
      m_executionThread(0),
      m_timedContexts(0),
      m_nullExtendingContexts(0)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "PGOClient");
    const std::vector<std::pair<std::string, std::string>> parameters =
        Impl::BuildConnectionParameters(m_pgoSettings);
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& p : parameters) {
        keywords.push_back(p.first.c_str());
        values.push_back(p.second.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    if (m_pgoSettings.m_connectionTimeout != 0)
        TALVIK_LOG_DEBUG(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "PGOClient",
                         "ConnectionTimeout: %u, connect_timeout: %s",
                         m_pgoSettings.m_connectionTimeout,
                         std::to_string(m_pgoSettings.m_connectionTimeout).c_str());

    // Expand flag 0: a database value is a name, never a connection string
    // that could replace the host, port or TLS mode.
    m_pgConn = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (PQstatus(m_pgConn) == CONN_BAD) {
        PGOError error(m_pgConn, true);
        // The wire client's own text when the connect deadline passed: the
        // login timeout expired, which ODBC reports as HYT00, not as the
        // connection failure the error would otherwise carry.
        const char* text = PQerrorMessage(m_pgConn);
        if (text && std::strcmp(text, "timeout expired\n") == 0)
            error = PGOError(talvik_wstring("timeout expired"), "HYT00", CONN_BAD, std::string(),
                             true);
        PQfinish(m_pgConn);
        m_pgConn = nullptr;
        PGOUtils::ThrowPGOError(error, "PGOConnectionError");
    }
    // All text of the session is UTF-8: a session that cannot speak it is
    // refused rather than misread.
    if (PQsetClientEncoding(m_pgConn, "UTF8") != 0) {
        const char* encoding = PQparameterStatus(m_pgConn, "client_encoding");
        if (!encoding || std::strcmp(encoding, "UTF8") != 0) {
            const PGOError error(m_pgConn, false);
            PQfinish(m_pgConn);
            m_pgConn = nullptr;
            PGOUtils::ThrowPGOError(error, "PGOConnectionError");
        }
    }
    // Set once, before the session is shared: statements change where a
    // notice goes through their execution context, never the hooks.
    PQsetNoticeProcessor(m_pgConn, &PGOClient::PostNotice, this);
    PQsetWaitTick(m_pgConn, &PGOClient::OnWaitTick, this, CANCEL_RESEND_MS);
    m_dbmsFlavor = 1;
    TALVIK_LOG_INFO(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "PGOClient",
                    "Server PostgreSQL Type: %s",
                    PGOProductUtils::GetDataSourceName(false)
                        .GetAsAnsiString(talvik_wstring::s_appCharEncoding)
                        .c_str());
}

PGOClient::~PGOClient()
{
    if (m_pgConn)
        PQfinish(m_pgConn);
    PQclear(m_describeResult);
    PQclear(m_result);
    ClearKeptResults();
}

talvik_wstring PGOClient::ConnStatusTypeToString(ConnStatusType in_status)
{
    static const char* const names[] = {
        "CONNECTION_OK",          "CONNECTION_BAD",       "CONNECTION_STARTED",
        "CONNECTION_MADE",        "CONNECTION_AWAITING_RESPONSE", "CONNECTION_AUTH_OK",
        "CONNECTION_SETENV",      "CONNECTION_SSL_STARTUP",       "CONNECTION_NEEDED"};
    const int value = static_cast<int>(in_status);
    if (value < 0 || value >= static_cast<int>(sizeof(names) / sizeof(names[0])))
        return talvik_wstring("CONNECTION_STATUS_UNKNOWN");
    return talvik_wstring(names[value]);
}

talvik_wstring PGOClient::DescribeConnStatus(ConnStatusType in_status)
{
    switch (in_status) {
    case CONN_OK:
        return talvik_wstring("the session is open");
    case CONN_STARTED:
    case CONN_MADE:
    case CONN_AWAITING_RESPONSE:
    case CONN_AUTH_OK:
    case CONN_SETENV:
    case CONN_SSL_STARTUP:
    case CONN_NEEDED:
        return talvik_wstring("the session's start-up did not finish");
    default:
        return talvik_wstring("the server ended the session, or the network connection to it broke");
    }
}

bool PGOClient::IsSessionOpen() const { return PQstatus(m_pgConn) == CONN_OK; }

void PGOClient::CheckConnectionStatus() const
{
    const ConnStatusType status = PQstatus(m_pgConn);
    if (status == CONN_OK)
        return;
    // The status in words rather than its name (ConnStatusTypeToString):
    // the text reaches the application's user.
    const char* state = PQsqlState(m_pgConn);
    PGOUtils::ThrowPGOError(
        PGOError(DescribeConnStatus(status), state ? state : "", status, std::string(), false),
        "PGOConnectionDead");
}

bool PGOClient::NoteLossMet(int in_executionNumber, bool in_wasOpen)
{
    if (!in_wasOpen)
        return false;
    const ConnStatusType status = PQstatus(m_pgConn);
    if (status == CONN_OK)
        return false;
    const char* state = PQsqlState(m_pgConn);
    std::lock_guard<std::mutex> lock(m_lossLock);
    LossNote& note = m_loss;
    note.m_number = in_executionNumber;
    note.m_state = state ? state : "";
    note.m_status = status;
    if (m_lossText.empty())
        note.m_message = DescribeConnStatus(status);
    else
        note.m_message.SetFromUTF8(m_lossText);
    m_lossText.clear();
    m_lossNumber.store(in_executionNumber, std::memory_order_release);
    return true;
}

void PGOClient::RaiseLossSince(int in_executionNumber, bool in_wasOpen)
{
    NoteLossMet(in_executionNumber, in_wasOpen);
    if (in_executionNumber == -1 || m_lossNumber.load(std::memory_order_acquire) != in_executionNumber)
        return;
    LossNote note;
    {
        std::lock_guard<std::mutex> lock(m_lossLock);
        if (m_loss.m_number != in_executionNumber)
            return;
        std::swap(note, m_loss);
        m_lossNumber.store(-1, std::memory_order_release);
    }
    PGOUtils::ThrowPGOError(PGOError(note.m_message, note.m_state, note.m_status, std::string(), false),
                            "PGOConnectionDead");
}

talvik_wstring PGOClient::GetDatabase()
{
    CheckConnectionStatus();
    return FromUtf8(PQdb(m_pgConn));
}

talvik_wstring PGOClient::GetDatabaseVersion()
{
    CheckConnectionStatus();
    const int version = PQserverVersion(m_pgConn);
    return talvik_wstring(std::to_string(version / 10000) + "." +
                          std::to_string(version % 10000 / 100) + "." +
                          std::to_string(version % 100));
}

int32_t PGOClient::GetExtendedProtocolVersion()
{
    CheckConnectionStatus();
    // Every result set asks: the text is parsed again only after the server
    // changed it. The word packs the change count the level was parsed at
    // (plus one; 0: not parsed yet) and the level, so that readers on other
    // threads see the two together.
    const uint32_t changes = PQextendedProtocolChanges(m_pgConn);
    const uint64_t parsed = m_protocolLevel.load(std::memory_order_acquire);
    if (parsed >> 32 == uint64_t(changes) + 1)
        return static_cast<int32_t>(static_cast<uint32_t>(parsed));
    const char* level = PQextendedProtocolVersion(m_pgConn);
    const int32_t value = NumberConverter::ConvertStringToInt32(level ? level : "0", true);
    m_protocolLevel.store((uint64_t(changes) + 1) << 32 | static_cast<uint32_t>(value), std::memory_order_release);
    return value;
}

int PGOClient::GetDbmsFlavor() const
{
    CheckConnectionStatus();
    return m_dbmsFlavor;
}

talvik_wstring PGOClient::GetHost()
{
    CheckConnectionStatus();
    const char* host = PQhost(m_pgConn);
    return host ? FromUtf8(host) : FromUtf8(m_pgoSettings.m_server.c_str());
}

namespace {
// "turn_woken" once a wait for the turn returned, however it ended; made
// before the turn's lock, so that it is sent after the lock is let go.
struct WokenStep {
    bool m_waited = false;
    ~WokenStep()
    {
        if (m_waited)
            Support::StepUtilities::SendStepMessage("turn_woken");
    }
};
}  // namespace

// A waiter's place in the turn's order: drawn behind the calls waiting (or
// the thread's kept one adopted), and given up when the wait fails, under the
// turn's lock. A place given up from the first ticket of a free turn wakes the
// next.
class PGOClient::TurnTicket {
public:
    TurnTicket(PGOClient& io_client, std::unique_lock<std::mutex>& io_turn, uint64_t in_kept)
        : m_client(io_client), m_turn(io_turn)
    {
        ExecutionSemaphore& semaphore = m_client.m_executionSemaphore;
        if (in_kept != 0) {
            m_ticket = in_kept;
        } else {
            m_ticket = semaphore.m_nextTicket++;
            semaphore.m_waiting.push_back(m_ticket);
        }
    }
    ~TurnTicket()
    {
        if (m_ticket == 0)
            return;
        if (m_turn.owns_lock()) {
            Leave();
        } else {
            // Not io_turn: a step message after the wait must find the lock
            // let go.
            std::lock_guard<std::mutex> turn(m_client.m_executionLock);
            Leave();
        }
    }
    TurnTicket(const TurnTicket&) = delete;
    TurnTicket& operator=(const TurnTicket&) = delete;

    uint64_t Number() const { return m_ticket; }
    // The wait ended with the turn free for the ticket, the lock held: the
    // caller takes the turn.
    void Taken()
    {
        m_client.m_executionSemaphore.m_waiting.pop_front();
        m_ticket = 0;
    }
    // Likewise, but the place stays first, kept for the calling thread.
    void Keep(uint64_t in_thread)
    {
        m_client.m_executionSemaphore.m_keptThread = in_thread;
        m_client.m_executionSemaphore.m_keptTicket = m_ticket;
        m_ticket = 0;
    }

private:
    void Leave()
    {
        ExecutionSemaphore& semaphore = m_client.m_executionSemaphore;
        for (auto at = semaphore.m_waiting.begin(); at != semaphore.m_waiting.end(); ++at) {
            if (*at == m_ticket) {
                semaphore.m_waiting.erase(at);
                break;
            }
        }
        if (!semaphore.m_taken && !semaphore.m_waiting.empty())
            semaphore.m_freed.notify_all();
    }

    PGOClient& m_client;
    std::unique_lock<std::mutex>& m_turn;
    uint64_t m_ticket;
};

void PGOClient::TakeTurn(int in_executionNumber)
{
    const uint64_t self = Support::Thread::GetActingThreadId();
    std::unique_lock<std::mutex> turn(m_executionLock);
    const int current = m_executionNumber.load(std::memory_order_relaxed);
    if (current == in_executionNumber) {
        m_wireIdle.store(false, std::memory_order_relaxed);
        return;
    }
    if (m_pgoSettings.m_enforceSingleStatement && current >= 0)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_LIMIT_ON_NUM_HANDLES_EXCEEDED, PGO_COMPONENT_ID,
                                             talvik_wstring("PGOConcurrentStatementError"), -1, -1));
    if (m_executionThread.load(std::memory_order_relaxed) != self) {
        // A kept place is a ticket waiting, so a free turn nobody waits for
        // is all the usual call looks at.
        if (!m_executionSemaphore.IsFreeFor(0)) {
            TakeTurnAfterWait(in_executionNumber, current, self, turn);
            return;
        }
        m_executionSemaphore.m_taken = true;
        m_executionThread.store(self, std::memory_order_relaxed);
    }
    HoldTurn(in_executionNumber, turn);
}

void PGOClient::TakeTurnAfterWait(int in_executionNumber, int in_current, uint64_t in_self,
                                  std::unique_lock<std::mutex>& io_turn)
{
    ExecutionSemaphore& semaphore = m_executionSemaphore;
    uint64_t kept = 0;
    if (semaphore.m_keptThread == in_self) {
        kept = semaphore.m_keptTicket;
        semaphore.m_keptThread = 0;
        semaphore.m_keptTicket = 0;
        if (semaphore.IsFreeFor(kept)) {
            semaphore.m_waiting.pop_front();
            semaphore.m_taken = true;
            m_executionThread.store(in_self, std::memory_order_relaxed);
            HoldTurn(in_executionNumber, io_turn);
            return;
        }
    }
    // Sent once the turn's lock is let go (HoldTurn), or once the wait failed.
    WokenStep woken;
    woken.m_waited = true;
    // Drawn before the lock is let go: the order is the order of asking.
    TurnTicket ticket(*this, io_turn, kept);
    WaitForTurn(in_executionNumber, in_current, ticket.Number(), io_turn);
    ticket.Taken();
    m_executionSemaphore.m_taken = true;
    m_executionThread.store(in_self, std::memory_order_relaxed);
    HoldTurn(in_executionNumber, io_turn);
}

inline void PGOClient::HoldTurn(int in_executionNumber, std::unique_lock<std::mutex>& io_turn)
{
    // The calling thread holds the turn for another number: waiting would
    // never end.
    if (m_executionNumber.load(std::memory_order_relaxed) >= 0) {
        io_turn.unlock();
        TALVIK_THROW(Support::ErrorException(Support::DIAG_LIMIT_ON_NUM_HANDLES_EXCEEDED, PGO_COMPONENT_ID,
                                             talvik_wstring("PGOConcurrentStatementError"), -1, -1));
    }
    // The fetch mode set for one statement is never another's.
    if (in_executionNumber != m_lastHolder) {
        m_declareFetch = false;
        m_lastHolder = in_executionNumber;
    }
    m_wireIdle.store(false, std::memory_order_relaxed);
    // A cancel asked for an earlier turn's call is not this turn's.
    m_canceledCall.store(-1, std::memory_order_relaxed);
    m_executionNumber.store(in_executionNumber, std::memory_order_release);
    io_turn.unlock();
    TALVIK_LOG_DEBUG(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "CheckForValidExecutionNumber",
                     "Updated current execution number to: %i", in_executionNumber);
}

void PGOClient::WaitForTurn(int in_executionNumber, int in_current, uint64_t in_ticket,
                            std::unique_lock<std::mutex>& io_turn)
{
    io_turn.unlock();
    // Written only where a call waits: one that finds the turn free takes it
    // at once, and a log that said every call waits would mislead whoever
    // reads it for the statements that did.
    TALVIK_LOG_DEBUG(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "CheckForValidExecutionNumber",
                     "Current execution number: %i. New execution number %i will wait for current "
                     "execution to finish.",
                     in_current, in_executionNumber);
    Support::StepUtilities::SendStepMessage("turn_wait");
    // A statement of another thread waits, but not past its own query
    // timeout, counted from its call's first wait, nor past a cancel of its
    // call: the holder may keep the turn until its application reads on,
    // which may wait for this very statement.
    const auto free = [this, in_ticket] { return m_executionSemaphore.IsFreeFor(in_ticket); };
    Support::WaitBound* bound = Support::WaitBound::Current();
    uint32_t seconds = 0;
    bool timedOut = false;
    if (bound) {
        const Support::WaitBound::Outcome outcome =
            bound->Wait(m_executionLock, m_executionSemaphore.m_freed, io_turn, free);
        if (outcome == Support::WaitBound::CANCELED) {
            TALVIK_LOG_WARNING(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME,
                               "CheckForValidExecutionNumber",
                               "Canceled while waiting for execution %i.", in_current);
            TALVIK_THROW(DSI::OperationCanceledException(Support::ODBC_ERROR,
                                                         talvik_wstring("OperationCanceled")));
        }
        seconds = bound->GetTimeoutSeconds();
        timedOut = outcome == Support::WaitBound::TIMED_OUT;
    } else {
        {
            CriticalSectionLock lock(m_contextLock);
            if (const ExecutionContext* context = FindContext(in_executionNumber))
                seconds = context->m_queryTimeout;
        }
        io_turn.lock();
        if (seconds == 0)
            m_executionSemaphore.m_freed.wait(io_turn, free);
        else
            timedOut = !m_executionSemaphore.m_freed.wait_for(io_turn, std::chrono::seconds(seconds), free);
    }
    if (!timedOut)
        return;
    if (io_turn.owns_lock())
        io_turn.unlock();
    TALVIK_LOG_WARNING(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "CheckForValidExecutionNumber",
                       "Query timeout of %u seconds passed waiting for execution %i.", seconds,
                       in_current);
    std::vector<talvik_wstring> params(1, talvik_wstring(std::to_string(seconds)));
    TALVIK_THROW(Support::ErrorException(Support::DIAG_TIMEOUT_EXPIRED, PGO_COMPONENT_ID,
                                         talvik_wstring("PGOTurnTimeout"), params, -1, -1));
}

bool PGOClient::IsTurnHeldByExecution()
{
    std::lock_guard<std::mutex> turn(m_executionLock);
    return m_executionSemaphore.m_taken && m_executionNumber.load(std::memory_order_relaxed) >= 0;
}

void PGOClient::WaitWhileTurnHeldElsewhere()
{
    const uint64_t self = Support::Thread::GetActingThreadId();
    WokenStep woken;
    std::unique_lock<std::mutex> turn(m_executionLock);
    ExecutionSemaphore& semaphore = m_executionSemaphore;
    if (m_executionThread.load(std::memory_order_relaxed) == self || semaphore.m_keptThread == self ||
        semaphore.IsFreeFor(0))
        return;
    woken.m_waited = true;
    // In line with the calls that take the turn: one that gives it back and
    // asks again at once must not pass this caller each time it comes back
    // for the connection lock.
    TurnTicket ticket(*this, turn, 0);
    WaitForTurn(-1, m_executionNumber.load(std::memory_order_relaxed), ticket.Number(), turn);
    ticket.Keep(self);
}

void PGOClient::ReleaseKeptPlace()
{
    const uint64_t self = Support::Thread::GetActingThreadId();
    std::lock_guard<std::mutex> turn(m_executionLock);
    ExecutionSemaphore& semaphore = m_executionSemaphore;
    if (semaphore.m_keptThread != self)
        return;
    // Kept first, so it is the front.
    semaphore.m_waiting.pop_front();
    semaphore.m_keptThread = 0;
    semaphore.m_keptTicket = 0;
    if (!semaphore.m_taken && !semaphore.m_waiting.empty())
        semaphore.m_freed.notify_all();
}

void PGOClient::ActForHolder(bool in_acting)
{
    m_actingFor = in_acting ? m_executionNumber.load(std::memory_order_acquire) : -1;
    m_actingThread.store(in_acting ? Support::Thread::GetActingThreadId() : 0,
                         std::memory_order_relaxed);
}

bool PGOClient::TakeIdleTurn()
{
    std::lock_guard<std::mutex> turn(m_executionLock);
    // A call waiting (or a place kept) has the turn next.
    if (!m_executionSemaphore.IsFreeFor(0))
        return false;
    m_executionSemaphore.m_taken = true;
    return true;
}

void PGOClient::GiveIdleTurn()
{
    bool waiting;
    {
        std::lock_guard<std::mutex> turn(m_executionLock);
        m_executionSemaphore.m_taken = false;
        waiting = !m_executionSemaphore.m_waiting.empty();
    }
    // Every waiter: only the first ticket's takes the turn, and the others
    // wait on.
    if (waiting)
        m_executionSemaphore.m_freed.notify_all();
}

bool PGOClient::ReadIfIdle()
{
    // Holding the free turn keeps every sender out while the socket is read.
    if (!TakeIdleTurn())
        return true;
    struct Give {
        PGOClient& m_client;
        ~Give() { m_client.GiveIdleTurn(); }
    } give{*this};
    // A server that ends the session sends its error, then closes: read on
    // while the socket stays readable, so the close itself is seen.
    for (int reads = 0; reads < 8; ++reads) {
        if (PQconsumeInput(m_pgConn) == 0 || PQstatus(m_pgConn) == CONN_BAD)
            return false;
        // Parses what came (notices, notifications) and frees the buffer.
        PQisBusy(m_pgConn);
        pollfd poller{PQsocket(m_pgConn), POLLIN, 0};
        if (poll(&poller, 1, 0) <= 0)
            break;
    }
    return PQstatus(m_pgConn) != CONN_BAD;
}

void PGOClient::ResetExecutionOptions(int in_executionNumber)
{
    const int holder = m_executionNumber.load(std::memory_order_acquire);
    if (holder != in_executionNumber) {
        // Options already reset need no turn; set ones wait for a free one.
        if (holder != -1 || (m_maxRows.load(std::memory_order_relaxed) == 0 &&
                             !m_copyResults.load(std::memory_order_relaxed)))
            return;
        std::lock_guard<std::mutex> turn(m_executionLock);
        if (m_executionNumber.load(std::memory_order_relaxed) != -1)
            return;
        m_maxRows = 0;
        m_copyResults = false;
        return;
    }
    m_maxRows = 0;
    m_copyResults = false;
}

void PGOClient::ResetMaxRows(int in_executionNumber)
{
    const int holder = m_executionNumber.load(std::memory_order_acquire);
    if (holder != in_executionNumber) {
        if (holder != -1 || m_maxRows.load(std::memory_order_relaxed) == 0)
            return;
        std::lock_guard<std::mutex> turn(m_executionLock);
        if (m_executionNumber.load(std::memory_order_relaxed) == -1)
            m_maxRows = 0;
        return;
    }
    m_maxRows = 0;
}

void PGOClient::GiveTurnBack(int in_executionNumber)
{
    // The execution's status set is no longer the session's to mark, nor
    // its results read ahead the next holder's to read.
    m_pendingBatch = PendingBatch();
    if (IsCursorTransaction(in_executionNumber))
        EndCursorTransaction(in_executionNumber);
    ClearKeptResults();
    m_cursorRest.Clear();
    m_cursorRestOf = -1;
    // A copy refused for this execution has no statement of the next to fail.
    m_copyRefused = false;
    bool waiting;
    {
        std::unique_lock<std::mutex> turn(m_executionLock);
        // A cancel request for this execution's command still on its way
        // would reach the next holder's.
        if (m_cancelsSending != 0) {
            turn.unlock();
            Support::StepUtilities::SendStepMessage("turn_waits_for_cancel");
            turn.lock();
            m_cancelsSent.wait(turn, [this] { return m_cancelsSending == 0; });
        }
        m_executionNumber.store(-1, std::memory_order_release);
        m_executionThread.store(0, std::memory_order_relaxed);
        m_executionSemaphore.m_taken = false;
        waiting = !m_executionSemaphore.m_waiting.empty();
    }
    Support::StepUtilities::SendStepMessage("turn_give");
    // Every waiter: only the first ticket's takes the turn (a call that asks
    // again at once waits behind it), and the others wait on.
    if (waiting)
        m_executionSemaphore.m_freed.notify_all();
    TALVIK_LOG_DEBUG(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "FinishExecution",
                     "Execution number: %i has left the execution lock.", in_executionNumber);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
