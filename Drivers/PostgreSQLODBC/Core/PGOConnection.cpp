/*
 * Runs one ODBC connection to the server: it checks and reads the connection settings, opens the
 * session, answers attribute calls and passes transaction calls on to that session. The
 * constructor stores fixed property defaults; HandleUpdateConnectionSettings then checks which
 * keys are given, and HandleConnect fills m_settings, builds m_client from it and ends with
 * PublishServerProperties, which replaces some of those defaults with values of the live session.
 * A setting is looked up in the request first, then in the profile, then falls back to a default.
 * m_client is null before a connect and after Disconnect, so methods either throw through
 * RequireClient or treat the missing session as an ordinary state. Values passed to SetProperty
 * change owner: this class or its base frees them.
 */
#include "PGOConnection.h"

#include <poll.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "Core/DSConnectionUtils.h"
#include "DSCommonSSLUtils.h"
#include "DSIExceptionUtilities.h"
#include "DSIPropertyUtilities.h"
#include "DSLogger.h"
#include "DSLoggerFactory.h"
#include "DSODBCSemantics.h"
#include "ErrorException.h"
#include "IEnvironment.h"
#include "ILogger.h"
#include "IWarningListener.h"
#include "PGOClient.h"
#include "PGOIamClient.h"
#include "PGOParameterTexts.h"
#include "PGOParametericResultT.h"
#include "PGOConvertToLiteral.h"
#include "PGOConnectionKeys.h"
#include "PGODelegatedWarningListener.h"
#include "PGOMessageComponent.h"
#include "PGOProductUtils.h"
#include "PGOPropertyUtils.h"
#include "PGOStatement.h"
#include "PGOTransactionBlock.h"
#include "PGOUtils.h"
#include "Platform.h"
#include "Product/DSDirectoryUtils.h"
#include "Product/DSProductHelper.h"
#include "talvik_string.h"

namespace Talvik {
namespace PostgreSQLODBC {

using DSI::DSIConnSettingRequestMap;
using DSI::DSIConnSettingResponseMap;
using Support::AttributeData;
using Support::talvik_wstring;
using Support::Variant;

namespace {

const char FILE_NAME[] = "Core/PGOConnection.cpp";
const char NAMESPACE[] = "Talvik::PostgreSQLODBC";
const char CLASS_NAME[] = "PGOConnection";

// Connection logs made in this process; connections are made one at a time
// under the ODBC layer's allocation lock, atomic all the same.
std::atomic<uint32_t> s_counter(0);

// The two answers for SQL_ATTR_CONNECTION_DEAD, handed out and never copied;
// made when the library is loaded and released at process exit.
const std::unique_ptr<AttributeData> g_connDeadAttrData(AttributeData::MakeNewUInt32AttributeData(1));
const std::unique_ptr<AttributeData> g_connAliveAttrData(AttributeData::MakeNewUInt32AttributeData(0));

// A null wide string becomes an empty text here, so callers can compare or print the result
// without a null test of their own.
std::string Utf8(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(Support::ENC_UTF_8);
}

// A failed command's text as its error carries it: once the failure gave
// the turn back, the session's last error is another statement's.
std::string FailureText(const Support::ErrorException& in_error)
{
    // Only the first message parameter is taken as the failure's text. An error raised without
    // parameters gives an empty string, so the caller's log line still prints.
    const auto& given = in_error.GetLocalizableDiagnostic().GetMessageParameters();
    return given.empty() ? std::string() : Utf8(given[0].GetStringForLogging());
}

talvik_wstring FromUtf8(const std::string& in_text)
{
    talvik_wstring text;
    text.SetFromUTF8(in_text);
    return text;
}

// Lets the narrow key constants be used where the settings maps, properties and message keys take
// wide strings.
talvik_wstring W(const char* in_key) { return talvik_wstring(in_key); }

// Asks the base's lookup by its qualified name, so a profile value does not count as present. An
// empty value counts as absent: with the UID key given but empty and the user-name key set to bob,
// only the user-name flag is raised and that key is the one used.
bool IsPresent(const DSIConnSettingRequestMap& in_settings, const char* in_key)
{
    const Variant* value = nullptr;
    return DSI::DSIConnection::GetOptionalSetting(W(in_key), in_settings, &value) &&
           value->GetWStringValue().GetLength() > 0;
}

// The alias functions: each sets the flag of a key present with a non-empty
// value; only the request is consulted.
void GetUserIDKey(const DSIConnSettingRequestMap& in_settings, bool& io_uid, bool& io_username,
                  bool& io_user)
{
    // The three helpers only raise flags and leave the others as they were. A caller that reuses
    // its variables has to set them to false before each call, or a flag of the user keys would be
    // taken for a password or server key.
    if (IsPresent(in_settings, PGO_UID_KEY))
        io_uid = true;
    if (IsPresent(in_settings, PGO_USERNAME_KEY))
        io_username = true;
    if (IsPresent(in_settings, PGO_USERNAME_KEY_ALT))
        io_user = true;
}

void GetPasswordKey(const DSIConnSettingRequestMap& in_settings, bool& io_pwd, bool& io_password,
                    bool& io_epwd)
{
    if (IsPresent(in_settings, PGO_PWD_KEY))
        io_pwd = true;
    if (IsPresent(in_settings, PGO_PASSWORD_KEY))
        io_password = true;
    if (IsPresent(in_settings, "EPWD"))
        io_epwd = true;
}

void GetServerKey(const DSIConnSettingRequestMap& in_settings, bool& io_servername,
                  bool& io_server, bool& io_host)
{
    if (IsPresent(in_settings, PGO_SERVERNAME_KEY))
        io_servername = true;
    if (IsPresent(in_settings, PGO_HOST_KEY))
        io_server = true;
    if (IsPresent(in_settings, PGO_HOST_KEY_ALT))
        io_host = true;
}

// The argument order is the precedence: with the second and third flags set, the second key wins.
// With no flag set the first key is returned, so that a later required-setting failure names the
// main spelling of the key.
const char* FirstSet(bool in_first, bool in_second, bool in_third, const char* in_keys[3])
{
    if (in_first)
        return in_keys[0];
    if (in_second)
        return in_keys[1];
    if (in_third)
        return in_keys[2];
    return in_keys[0];
}

// "false", "no" (any case) and the single characters 0, F, f, N, n are false.
bool ReadFlagText(const std::string& in_text)
{
    // A single character is looked up in the set, so 0 and n are false while 1 and y are true.
    // Longer texts are false only for the two words, so 00 reads true. An empty text would read
    // true as well, which is why the callers test for a non-empty value first.
    if (in_text.size() == 1)
        return std::string("0FfNn").find(in_text[0]) == std::string::npos;
    return !Support::IsEqualCI(in_text, "false") && !Support::IsEqualCI(in_text, "no");
}

}  // namespace

// Reads a flag for which a wrong true would weaken the login. A non-empty request value decides;
// otherwise the boolean lookup goes on to the profile and ends at false, so a key given nowhere
// leaves the feature off.
bool PGOConnection::ReadSecurityFlag(const char* in_key, const DSIConnSettingRequestMap& in_settings)
{
    // "off" also reads false here: a negative word never turns federated
    // login or an unchecked certificate on.
    const Variant* value = nullptr;
    if (DSIConnection::GetOptionalSetting(W(in_key), in_settings, &value) &&
        value->GetWStringValue().GetLength() > 0) {
        const std::string text = value->GetStringValue();
        return ReadFlagText(text) && !Support::IsEqualCI(text, "off");
    }
    return GetOptionalSettingDefault(W(in_key), in_settings, false);
}

namespace {

// The comparison is exact, so callers lower-case the text first; a mode in capitals would
// otherwise be taken for an unknown one.
bool IsSslMode(const std::string& in_mode)
{
    for (const char* mode : {PGO_SSL_AUTH_DISABLE, PGO_SSL_AUTH_ALLOW, PGO_SSL_AUTH_PREFER,
                             PGO_SSL_AUTH_REQUIRE, PGO_SSL_AUTH_VERIFY_CA,
                             PGO_SSL_AUTH_VERIFY_FULL})
        if (in_mode == mode)
            return true;
    return false;
}

// Names the number keys for which a request value below 1 is replaced by the default in the
// int32_t form of GetOptionalSettingDefault. Only the alternate fetch key is listed; the main one
// is covered by the check of its own in ReadSizes.
bool IsRangeCheckedKey(const talvik_wstring& in_key)
{
    for (const char* key : {PGO_FETCH_KEY_ALT, PGO_MAX_LONGVARCHAR, PGO_MAX_BYTEA, PGO_MAX_VARCHAR})
        if (in_key.IsEqual(W(key), false))
            return true;
    return false;
}

// Wraps a profile member so that it can be handed out like a request value. Any kind other than
// integer and boolean is passed on as its text.
Variant ProfileValue(const PGOProfileMember& in_member)
{
    switch (in_member.kind) {
    case PGOProfileMember::INTEGER:
        return Variant(static_cast<long long>(in_member.integer));
    case PGOProfileMember::BOOLEAN:
        return Variant(in_member.boolean);
    default:
        return Variant(in_member.text);
    }
}

// Goes through the connection's own SetProperty, not the base's, so the keys handled specially
// there keep their effect: setting DSI_CONN_ACCESS_MODE this way on an open session sends a
// statement to the server. The freshly made value belongs to SetProperty from then on.
void SetU32(PGOConnection& io_connection, DSI::DSIConnPropertyKey in_key, uint32_t in_value)
{
    io_connection.SetProperty(in_key, AttributeData::MakeNewUInt32AttributeData(in_value));
}

void SetU16(PGOConnection& io_connection, DSI::DSIConnPropertyKey in_key, uint16_t in_value)
{
    io_connection.SetProperty(in_key, AttributeData::MakeNewUInt16AttributeData(in_value));
}

void SetText(PGOConnection& io_connection, DSI::DSIConnPropertyKey in_key,
             const talvik_wstring& in_value)
{
    io_connection.SetProperty(in_key, AttributeData::MakeNewWStringAttributeData(in_value));
}

}  // namespace

// No session exists yet, so the defaults set here are stored without any statement being sent. The
// sensitive keys have to be marked before HandleConnect, which passes the list to the logging of
// the settings.
PGOConnection::PGOConnection(DSI::IEnvironment* in_environment)
    : DSCommonConnection(in_environment), m_statementId(0), m_executionCounter(0)
{
    GetDSLogger();
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "PGOConnection");
    SetConnectionPropertyValues();
    PGOUtils::MarkSensitiveConnKeys(m_sensitiveKeys);
}

PGOConnection::~PGOConnection()
{
    m_iamClient.reset();
    m_authProfileJson = Zyl::Utils::Json::JsonValue();
    m_warningListener.reset();
    // The session writes to the log until it is gone.
    m_sessionHolderWord = nullptr;
    // m_sessionHolderWord holds an address obtained from the session in HandleConnect, so it is
    // cleared before the session is destroyed; afterwards it would point at freed memory.
    m_client.reset();
    m_log.reset();
}

Support::ILogger* PGOConnection::GetLog()
{
    // The log is made on first use and kept until the destructor, so returned pointers stay valid
    // for the life of the connection but are not the caller's to free. fetch_add returns the count
    // before adding: the first connection of the process gets number 0, the next one 1.
    if (!m_log) {
        const uint32_t number = s_counter.fetch_add(1);
        const talvik_wstring name =
            DriverSupport::DSProductHelper::GetStandardizedConnectionLogFileName(number);
        m_log.reset(new DriverSupport::DSLogger(name));
    }
    return m_log.get();
}

DriverSupport::DSLogger* PGOConnection::GetDSLogger()
{
    // Called for its effect of creating the log; m_log is then returned under its concrete type,
    // which GetLog hides behind ILogger.
    GetLog();
    return m_log.get();
}

// Runs from the constructor and again from HandleDoReset, so it must work with no session and must
// not send anything when there is one. That is why the isolation level below goes to the base
// directly: sent through SetProperty from the constructor, it would raise m_isolationRequested and
// make HandleConnect send a statement nobody asked for. Server name, user name and the character
// conversion masks hold only until PublishServerProperties replaces them.
void PGOConnection::SetConnectionPropertyValues()
{
    using namespace DSI;
    DSIPropertyUtilities::SetTransactionSupport(this, 2);
    SetText(*this, DSI_CONN_SERVER_NAME, W("PostgreSQLODBC"));
    SetText(*this, DSI_CONN_USER_NAME, W("User"));
    SetText(*this, DSI_CONN_ACCESSIBLE_PROCEDURES, W("N"));
    SetText(*this, DSI_CONN_ACCESSIBLE_TABLES, W("N"));
    SetU32(*this, DSI_CONN_ALTER_TABLE, 490539);
    SetU32(*this, DSI_CONN_BATCH_ROW_COUNT, 2);
    SetU32(*this, DSI_CONN_BATCH_SUPPORT, 3);
    SetU16(*this, DSI_CONN_CONCAT_NULL_BEHAVIOR, 1);
    SetU32(*this, DSI_CONN_CREATE_SCHEMA, 3);
    SetU32(*this, DSI_CONN_CREATE_TABLE, 14057);
    SetU32(*this, DSI_CONN_CREATE_VIEW, 1);
    // Every fetch mode keeps its cursors over a commit and a rollback: a
    // rollback that would drop a declared cursor reads its rest first.
    SetU16(*this, DSI_CONN_CURSOR_COMMIT_BEHAVIOR, 2);
    SetU16(*this, DSI_CONN_CURSOR_ROLLBACK_BEHAVIOR, 2);
    SetText(*this, DSI_CONN_DATA_SOURCE_READ_ONLY, W("N"));
    // 2 is the read committed bit in ISOLATION_LEVELS. It has to equal the value stored as the
    // current level just below, since that one is reported until the session gives another.
    SetU32(*this, DSI_CONN_DEFAULT_TXN_ISOLATION, 2);
    // Until the session says otherwise its level is the default one; stored
    // as is, not requested of the session.
    DSIConnection::SetProperty(DSI_CONN_TRANSACTION_ISOLATION,
                               AttributeData::MakeNewUInt32AttributeData(2));
    SetText(*this, DSI_CONN_DESCRIBE_PARAMETER, W("N"));
    SetU32(*this, DSI_CONN_DROP_SCHEMA, 7);
    SetU32(*this, DSI_CONN_DROP_TABLE, 7);
    SetU32(*this, DSI_CONN_DROP_VIEW, 7);
    SetU32(*this, DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES1, 1);
    SetU32(*this, DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES2, 4097);
    SetU16(*this, DSI_CONN_GROUP_BY, 1);
    SetU16(*this, DSI_CONN_IDENTIFIER_CASE, 2);
    SetText(*this, DSI_CONN_LIKE_ESCAPE_CLAUSE, W("N"));
    SetText(*this, DSI_CONN_MULT_RESULT_SETS, W("Y"));
    SetU16(*this, DSI_CONN_NON_NULLABLE_COLUMNS, 1);
    SetU16(*this, DSI_CONN_NULL_COLLATION, 0);
    SetU32(*this, DSI_CONN_PARAM_ARRAY_SELECTS, 1);
    SetText(*this, DSI_CONN_PROCEDURES, W("Y"));
    // Row versions are kept only by keyset-driven and mixed cursors, which
    // the driver does not offer.
    SetText(*this, DSI_CONN_ROW_UPDATES, W("N"));
    SetU32(*this, DSI_CONN_SCHEMA_USAGE, 29);
    SetText(*this, DSI_CONN_SPECIAL_CHARACTERS, W("_"));
    SetU32(*this, DSI_CONN_SQL92_FOREIGN_KEY_DELETE_RULE, 15);
    SetU32(*this, DSI_CONN_SQL92_FOREIGN_KEY_UPDATE_RULE, 15);
    SetU32(*this, DSI_CONN_SQL92_GRANT, 3424);
    SetU32(*this, DSI_CONN_SQL92_NUMERIC_VALUE_FUNCTIONS, 63);
    SetU32(*this, DSI_CONN_SQL92_RELATIONAL_JOIN_OPERATORS, 1022);
    SetU32(*this, DSI_CONN_SQL92_REVOKE, 13696);
    SetU32(*this, DSI_CONN_SQL92_STRING_FUNCTIONS, 255);
    SetU32(*this, DSI_CONN_SQL92_VALUE_EXPRESSIONS, 15);
    SetU32(*this, DSI_CONN_STRING_FUNCTIONS, 14680063);
    SetU32(*this, DSI_CONN_TIMEDATE_FUNCTIONS, 2097151);
    SetU16(*this, DSI_CONN_TXN_CAPABLE, 2);
    // 10 is 2 | 8, read committed and serializable, and must stay equal to OFFERED_ISOLATION:
    // ApplyIsolation refuses what that mask leaves out, so a wider value here would advertise
    // levels that then fail to be set.
    SetU32(*this, DSI_CONN_TXN_ISOLATION_OPTION, 10);
    SetU32(*this, DSI_CONN_ALTER_DOMAIN, 0);
    SetU32(*this, DSI_CONN_CATALOG_USAGE, 1);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_BIGINT_CONVERSIONS, 17407);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_BINARY_CONVERSIONS, 1793);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_BIT_CONVERSIONS, 21257);
    // The masks for CHAR, VARCHAR, LONGVARCHAR and their three W counterparts are written again at
    // connect. The defaults here agree with the non-Unicode branch there: 17029087 is 0x103D7DF
    // and 17031135 is 0x103DFDF, so a change to one place belongs in the other too.
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS, 17029087);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_DATE_CONVERSIONS, 164609);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_DECIMAL_CONVERSIONS, 17407);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_DOUBLE_CONVERSIONS, 17407);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_FLOAT_CONVERSIONS, 17407);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_INTEGER_CONVERSIONS, 21503);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_INTERVAL_YEAR_MONTH_CONVERSIONS, 1573633);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_INTERVAL_DAY_TIME_CONVERSIONS, 1573633);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_LONGVARBINARY_CONVERSIONS, 0);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_LONGVARCHAR_CONVERSIONS, 17031135);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_NUMERIC_CONVERSIONS, 17407);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_REAL_CONVERSIONS, 17407);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_SMALLINT_CONVERSIONS, 21503);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_TIME_CONVERSIONS, 66305);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_TIMESTAMP_CONVERSIONS, 230145);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_TINYINT_CONVERSIONS, 0);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_VARBINARY_CONVERSIONS, 2817);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_VARCHAR_CONVERSIONS, 17031135);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS, 0);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_WLONGVARCHAR_CONVERSIONS, 0);
    SetU32(*this, DSI_CONN_SUPPORTED_SQL_WVARCHAR_CONVERSIONS, 0);
    SetU16(*this, DSI_CONN_MAX_IDENTIFIER_LEN, 64);
    SetText(*this, DSI_CONN_MAX_ROW_SIZE_INCLUDES_LONG, W("Y"));
    SetText(*this, DSI_CONN_PROCEDURE_TERM, W("procedure"));
    SetU32(*this, DSI_CONN_SQL92_PREDICATES, 16007);
    SetU32(*this, DSI_CONN_SQL92_ROW_VALUE_CONSTRUCTOR, 3);
    SetU32(*this, DSI_CONN_SUBQUERIES, 15);
    SetU16(*this, DSI_CONN_MAX_CATALOG_NAME_LEN, 127);
    SetU16(*this, DSI_CONN_MAX_COLUMN_NAME_LEN, 127);
    SetU16(*this, DSI_CONN_MAX_SCHEMA_NAME_LEN, 127);
    SetU16(*this, DSI_CONN_MAX_TABLE_NAME_LEN, 127);
    // When the product does not ask for the file name, the property is left untouched and the
    // base's own value stays in force.
    if (DriverSupport::DSProductHelper::GetUseFileNameForSqlDriverName())
        SetText(*this, DSI_CONN_DRIVER_NAME,
                DriverSupport::DSDirectoryUtils::GetDriverLibFileName());
}

void PGOConnection::HandleDoReset()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "DoReset");
    SetConnectionPropertyValues();
}

// Guard for calls that make no sense without a session, such as the three transaction calls below.
// Methods for which a missing session is a normal answer test m_client themselves instead.
void PGOConnection::RequireClient() const
{
    if (!m_client)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_CONN_NOT_OPEN, PGO_COMPONENT_ID,
                                             talvik_wstring("PGONotConnected")));
}

void PGOConnection::BeginTransaction()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "BeginTransaction");
    RequireClient();
    // Statements of several threads may begin the same transaction: the
    // session sends one begin.
    m_client->BeginApplicationTransaction();
}

void PGOConnection::Commit()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Commit");
    RequireClient();
    // The argument picks the ending: true commits, and Rollback passes false to the same call.
    m_client->EndApplicationTransaction(true);
}

void PGOConnection::Rollback()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Rollback");
    RequireClient();
    m_client->EndApplicationTransaction(false);
}

void PGOConnection::Connect(const DSIConnSettingRequestMap& in_settings)
{
    HandleConnect(in_settings);
}

DSI::IStatement* PGOConnection::CreateStatement()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "CreateStatement");
    return new PGOStatement(this);
}

void PGOConnection::Disconnect()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Disconnect");
    // The holder word goes first because it refers to the session. Moving the session into a local
    // empties m_client before the session's destructor runs, so anything that calls back into this
    // connection meanwhile already finds it disconnected.
    m_sessionHolderWord = nullptr;
    std::unique_ptr<PGOClient> client(std::move(m_client));
}

AttributeData* PGOConnection::GetProperty(DSI::DSIConnPropertyKey in_key)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "GetProperty");
    // ReadSessionIsolation returns 0 when it cannot tell, and then the level last stored is the
    // answer. The level read is stored through the base, because this class's SetProperty would
    // try to change the session's level instead of merely noting it.
    if (in_key == DSI::DSI_CONN_TRANSACTION_ISOLATION) {
        // The level in force is the session's, whatever set it.
        if (const uint32_t level = ReadSessionIsolation())
            DSIConnection::SetProperty(in_key, AttributeData::MakeNewUInt32AttributeData(level));
        return DSIConnection::GetProperty(in_key);
    }
    if (in_key != DSI::DSI_CONN_CONNECTION_DEAD)
        return DSIConnection::GetProperty(in_key);
    // No session: nothing to talk to.
    if (!m_client)
        return g_connDeadAttrData.get();
    pg_conn* conn = m_client->GetPGConn();
    // PQstatus tells only what libpq has already noticed. A server that closed an idle session
    // shows up at the socket first, so the socket is polled too, with a timeout of zero so that
    // the attribute call does not wait.
    bool bad = PQstatus(conn) == CONN_BAD;
    // ready is -1 when there is no socket or poll fails, 0 when nothing is waiting and 1 when
    // there is something to read. Dead is answered for -1 or for bad. A waiting notice, for
    // example, gives 1, is read by ReadIfIdle with success, and the connection is still reported
    // alive.
    int ready = 0;
    const int socket = PQsocket(conn);
    if (socket < 0) {
        ready = -1;
    } else if (!bad) {
        pollfd poller{socket, POLLIN, 0};
        const int polled = poll(&poller, 1, 0);
        ready = polled < 0 ? -1 : (polled > 0 ? 1 : 0);
        // A readable idle session is read: a closed socket then shows as a
        // failed read, a notice or notification as a healthy one.
        if (ready == 1 && !m_client->ReadIfIdle())
            bad = true;
    }
    TALVIK_LOG_DEBUG(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "GetProperty",
                     "Current connection status: %s (pqReadReady: %d)",
                     bad ? "CONNECTION_BAD" : "CONNECTION_OK", ready);
    return (ready == -1 || bad) ? g_connDeadAttrData.get() : g_connAliveAttrData.get();
}

// Takes ownership of in_value and passes it on along one of several paths: to the base, which
// stores it, or to ApplyIsolation or ApplyAccessMode, which hold it in a unique_ptr until it is
// accepted. Only isolation, autocommit and access mode involve the session. Before a connect,
// autocommit falls through to the plain store, and HandleConnect applies it when the session
// opens.
void PGOConnection::SetProperty(DSI::DSIConnPropertyKey in_key, AttributeData* in_value)
{
    // A reset stores the defaults only; the session's level reads back as it is.
    if (in_key == DSI::DSI_CONN_TRANSACTION_ISOLATION && !IsBeingReset()) {
        ApplyIsolation(in_value);
        return;
    }
    // SQL_AUTOCOMMIT_OFF is 0, SQL_AUTOCOMMIT_ON 1.
    if (in_key == DSI::DSI_CONN_AUTOCOMMIT && m_client && in_value) {
        // Read before the hand-over, because the base owns in_value afterwards and may free it.
        // The attribute is stored first, so it keeps the requested value even when the session's
        // switch throws.
        const bool on = in_value->GetUInt32Value() != 0;
        DSIConnection::SetProperty(in_key, in_value);
        try {
            m_client->SetAutocommit(on);
        } catch (const Support::ErrorException& error) {
            // Only a declared cursor's own block was to end, which holds no
            // work of the application: the cursor's next call meets the
            // session as the server left it.
            TALVIK_LOG_ERROR(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "SetProperty", error);
        }
        return;
    }
    if (in_key != DSI::DSI_CONN_ACCESS_MODE) {
        DSIConnection::SetProperty(in_key, in_value);
        return;
    }
    ApplyAccessMode(in_value);
}

namespace {

// The offered levels by their SQL_TXN_* bits and the server's names.
const struct {
    // The names serve in both directions: SetSessionIsolation puts them into its statement and
    // ReadSessionIsolation compares them with the server's answer, so they need the server's exact
    // spelling. Levels that are not offered are listed too, so that ApplyIsolation can tell an
    // unsupported level from an invalid one, and a level set by plain SQL can still be reported.
    uint32_t level;
    const char* name;
} ISOLATION_LEVELS[] = {{1, "read uncommitted"},
                        {2, "read committed"},
                        {4, "repeatable read"},
                        {8, "serializable"}};
// SQL_TXN_READ_COMMITTED | SQL_TXN_SERIALIZABLE, as SQL_TXN_ISOLATION_OPTION says.
const uint32_t OFFERED_ISOLATION = 10;

}  // namespace

// Refuses in two steps before anything changes. Level 3 matches no table entry and is an invalid
// value; level 4 is in the table but 4 & 10 is 0, so it is an optional feature not implemented;
// level 8 passes, as 8 & 10 is 8. The attribute is stored only at the end, so any refusal, the
// server's included, leaves the earlier level stored while the unique_ptr frees the rejected
// value.
void PGOConnection::ApplyIsolation(AttributeData* in_value)
{
    std::unique_ptr<AttributeData> value(in_value);
    const uint32_t level = value->GetUInt32Value();
    bool known = false;
    for (const auto& entry : ISOLATION_LEVELS)
        known = known || entry.level == level;
    if (!known)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_ATTR_VAL, Support::ODBC_ERROR,
                                             talvik_wstring("InvalidAttrVal")));
    if ((level & OFFERED_ISOLATION) == 0) {
        std::vector<talvik_wstring> params{talvik_wstring(std::to_string(level))};
        TALVIK_THROW(Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, PGO_COMPONENT_ID,
                                             talvik_wstring("PGOIsolationNotSupported"), params,
                                             -1, -1));
    }
    if (m_client) {
        // ODBC asks for the open transaction to end first; the session would
        // only take the level for the transactions after it. One only due
        // is nothing open: the level holds from its begin on.
        if (m_client->GetOpenTransaction() != PGOClient::OpenTransaction::NOTHING)
            TALVIK_THROW(Support::ErrorException(Support::DIAG_ATTR_CANT_BE_SET_NOW,
                                                 Support::ODBC_ERROR,
                                                 talvik_wstring("AttrCantBeSetNow")));
        SetSessionIsolation(level);
    } else {
        // With no session to tell, the wish is only noted, and HandleConnect sends it once the
        // session is open. The flag separates a level the application chose from the stored
        // default, for which no statement is needed.
        m_isolationRequested = true;
    }
    DSIConnection::SetProperty(DSI::DSI_CONN_TRANSACTION_ISOLATION, value.release());
}

// Needs an open session, and throws what ExecuteTransaction throws. Level 8, for instance, sends
// the statement ending in serializable. A level outside the table sends nothing at all, so callers
// have to pass one that ApplyIsolation has accepted or that was stored as the default.
void PGOConnection::SetSessionIsolation(uint32_t in_level)
{
    for (const auto& entry : ISOLATION_LEVELS) {
        if (entry.level == in_level) {
            m_client->ExecuteTransaction(
                std::string("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL ") +
                entry.name);
            return;
        }
    }
}

// Returns 0 for not known, which is no level in the table. That covers a missing session, one
// whose turn this caller does not hold, a failed SHOW and a name the table does not list; the
// failure is swallowed because reading an attribute should not fail over it.
uint32_t PGOConnection::ReadSessionIsolation()
{
    // Another execution's turn is not waited for: the level last set stands.
    if (!m_client || !m_client->HoldsTurn(-1))
        return 0;
    std::string name;
    try {
        m_client->ExecuteTransaction("SHOW transaction_isolation", &name);
    } catch (const Support::ErrorException&) {
        return 0;
    }
    for (const auto& entry : ISOLATION_LEVELS)
        if (name == entry.name)
            return entry.level;
    return 0;
}

// Sets m_settings.m_readOnly first and builds the statement from it, so mode 1 sends SET readonly
// = true and mode 0 sends false. Any other number leaves the flag as it was and sends that state
// again. On success both properties are stored at the end; a refused read-only request leaves
// early and stores neither, while a refused read-write request is still stored.
void PGOConnection::ApplyAccessMode(AttributeData* in_value)
{
    static const char FUNCTION[] = "SetReadOnly";
    std::unique_ptr<AttributeData> value(in_value);
    const uint32_t mode = value->GetUInt32Value();
    if (mode == 1)
        m_settings.m_readOnly = true;
    else if (mode == 0)
        m_settings.m_readOnly = false;
    const std::string sql =
        std::string("SET readonly = ") + (m_settings.m_readOnly ? "true" : "false");
    if (!m_client) {
        // The mode is only remembered here. PublishServerProperties sets the same attribute again
        // after the session opens, and that second pass sends the statement.
        TALVIK_LOG_DEBUG(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                         "Query is not executed because connection has not been established: %s",
                         sql.c_str());
    } else {
        // Sent as it is, with nothing around it (a warehouse has no
        // savepoints): inside the application's open transaction a refusal
        // aborts the transaction on the server, and the answer says so, the
        // client's state following the server's (the next statement 25P02,
        // the commit 25S03). Outside one the refusal costs nothing more.
        bool aborted = false;
        try {
            // A step of its own: the orders beside a holder are forced here.
            Support::StepUtilities::SendStepMessage("end_protect");
            // aborted is declared outside the try block because the handler below reads it after
            // this call has thrown: it tells a plain refusal from one that also cost the
            // application its open transaction.
            m_client->ExecuteSetting(sql, aborted);
            TALVIK_LOG_DEBUG(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                             "Query executed: %s", sql.c_str());
        } catch (const Support::ErrorException& e) {
            TALVIK_LOG_DEBUG(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                             "Failed to execute query: %s: %s", sql.c_str(), FailureText(e).c_str());
            std::vector<talvik_wstring> params;
            // The warning texts get one parameter in either case: the server's message, or an
            // empty text when the error carried none.
            const auto& given = e.GetLocalizableDiagnostic().GetMessageParameters();
            params.push_back(given.empty() ? talvik_wstring("") : given[0].GetStringForLogging());
            Support::IWarningListener* listener = GetWarningListener();
            if (m_settings.m_readOnly) {
                // The server did not make the session read-only: say so and
                // keep read-write, rather than claim a protection not given.
                m_settings.m_readOnly = false;
                // 01S02 is the ODBC state for an option value that was changed, which fits a
                // request for read-only that ends as read-write. The message key differs when the
                // transaction was lost too, since the application then has to roll back before it
                // can go on.
                if (listener)
                    listener->PostWarning(Support::SQLState(std::string("01S02")), PGO_COMPONENT_ID,
                                          talvik_wstring(aborted ? "PGOReadOnlyAbortedTransaction"
                                                                 : "PGOReadOnlyNotApplied"),
                                          params, -1, -1);
                // Leaves before the two stores below, so neither property reports the refused
                // mode. The unique_ptr still owns the attribute and frees it.
                return;
            }
            // Read-write is what the connection then claims either way; a
            // lost transaction is never a silent success.
            if (aborted && listener)
                listener->PostWarning(Support::DIAG_GENERAL_WARNING, PGO_COMPONENT_ID,
                                      talvik_wstring("PGOReadWriteAbortedTransaction"), params, -1, -1);
        }
    }
    SetText(*this, DSI::DSI_CONN_DATA_SOURCE_READ_ONLY, W(m_settings.m_readOnly ? "Y" : "N"));
    // Stored through the base, because this class's SetProperty would route the key straight back
    // into this method.
    DSIConnection::SetProperty(DSI::DSI_CONN_ACCESS_MODE, value.release());
}

bool PGOConnection::IsSensitiveAttribute(const talvik_wstring& in_key)
{
    const std::string key = Utf8(in_key);
    // Compared without regard to case, as connection keys can be written in any case; a
    // differently cased password key must be masked as well.
    for (const std::string& sensitive : m_sensitiveKeys)
        if (Support::IsEqualCI(key, sensitive))
            return true;
    // The bases' lists too: a key they mask must never be shown here either.
    return DSCommonConnection::IsSensitiveAttribute(in_key);
}

bool PGOConnection::IsRefusedInTransaction(const talvik_wstring& in_sql)
{
    return IsRefusedInTransactionBlock(in_sql);
}

bool PGOConnection::IsSessionHeldElsewhere()
{
    // Without a session there is nothing to hold, so the answer is false. The three calls that
    // follow likewise do nothing when m_client is null, which lets them be made before a connect
    // or after a disconnect.
    return m_client && m_client->IsTurnHeldByExecution();
}

void PGOConnection::ActForSessionHolder(bool in_acting)
{
    if (m_client)
        m_client->ActForHolder(in_acting);
}

void PGOConnection::WaitForSessionElsewhere()
{
    if (m_client)
        m_client->WaitWhileTurnHeldElsewhere();
}

void PGOConnection::ReleaseSessionPlace()
{
    if (m_client)
        m_client->ReleaseKeptPlace();
}

// Translates the session's own enumeration into the interface's. A missing session and any state
// other than the two named ones are reported as nothing open.
DSI::IConnection::OpenTransaction PGOConnection::GetOpenTransaction()
{
    switch (m_client ? m_client->GetOpenTransaction() : PGOClient::OpenTransaction::NOTHING) {
    case PGOClient::OpenTransaction::APPLICATION:
        return OpenTransaction::APPLICATION;
    case PGOClient::OpenTransaction::CURSOR:
        return OpenTransaction::CURSOR;
    default:
        return OpenTransaction::NOTHING;
    }
}

// Tells whether a length merely repeats a configured maximum instead of describing the data. With
// the default sizes, 255 and 8190 are nominal for character types and 255 for binary types, while
// 256 is not. The size has to be positive before it is compared: a configured 0 must not match an
// empty length, and a negative number would turn into a huge one in the unsigned cast.
bool PGOConnection::IsNominalLength(int16_t in_sqlType, uint64_t in_length)
{
    const auto is = [in_length](int32_t in_size) {
        return in_size > 0 && in_length == static_cast<uint64_t>(in_size);
    };
    if (Impl::IsCharacterType(in_sqlType))
        return is(m_settings.m_maxVarchar) || is(m_settings.m_maxLongVarchar);
    return Impl::IsBinaryType(in_sqlType) && is(m_settings.m_maxBytea);
}

bool PGOConnection::CanPrompt(const DSI::ConnectionSettingsRequest&)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "CanPrompt");
    // No dialog is offered, so PromptDialog below returns false as well, and settings have to
    // arrive in the connection request or the profile.
    return false;
}

bool PGOConnection::PromptDialog(DSIConnSettingResponseMap&, DSIConnSettingRequestMap&, void*,
                                 DSI::PromptType)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "PromptDialog");
    return false;
}

void PGOConnection::UpdateConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                             DSIConnSettingResponseMap& io_response)
{
    HandleUpdateConnectionSettings(in_settings, io_response);
}

Support::IWarningListener* PGOConnection::GetConnectionIWarningListener()
{
    return GetWarningListener();
}

// fetch_add returns the count before adding, so the first statement gets 1. The atomic step keeps
// numbers distinct when several threads make statements at once.
uint32_t PGOConnection::GetStatementID() { return m_statementId.fetch_add(1) + 1; }

// The remainder lies between 0 and INT_MAX - 1, so adding 1 cannot overflow: a count of 0 gives 1,
// a count of 2147483646 gives 2147483647, and the next one starts again at 1. Numbers can
// therefore repeat after a very long run.
int PGOConnection::GetNextExecutionNumber()
{
    // Always positive: the session reserves -1 and negative numbers.
    return static_cast<int>(m_executionCounter.fetch_add(1) % INT_MAX) + 1;
}

// Announces the driver to the server as the session's application name. This is best effort: a
// refusal is only logged and the connection stays usable. PQexec is called on the raw connection,
// past the session's turn keeping, which fits its place in HandleConnect, before the connection is
// handed to any statement.
void PGOConnection::SetDriverVersion()
{
    // Quoted for the session's string syntax, as the server client quotes
    // every literal.
    const char* scs = PQparameterStatus(m_client->GetPGConn(), "standard_conforming_strings");
    // A setting the server did not report comes back as null and counts as off, so the literal is
    // then quoted the way a session with standard strings switched off needs it.
    const std::string version = Utf8(PGOProductUtils::GetDriverVersionInfo());
    const std::string sql =
        "SET application_name = " +
        Utf8(PGOConvertToLiteral(scs && std::strcmp(scs, "on") == 0)
                 .MakeStringLiteral(version.data(), version.size(), nullptr));
    pg_result* result = PQexec(m_client->GetPGConn(), sql.c_str());
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK)
        TALVIK_LOG_DEBUG(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "SetDriverVersion",
                         "Failed to execute query: %s: %s", sql.c_str(),
                         PQerrorMessage(m_client->GetPGConn()));
    // Reached on success and failure alike; PQclear accepts a null result, so the out-of-memory
    // case needs no branch.
    PQclear(result);
}

// Checks which settings are given and reports through io_response; no value is copied into
// m_settings, which is HandleConnect's work. Which keys are required depends on the login: with
// federated login, user and password are optional and the server key is not checked, and with
// Kerberos requested the password is optional.
void PGOConnection::HandleUpdateConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                   DSIConnSettingResponseMap& io_response)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "UpdateConnectionSettings");
    // Later steps post warnings, so a listener is set up when nobody registered one.
    // m_warningListener owns it, while the base is given only the raw pointer.
    if (!GetConnectionIWarningListener()) {
        m_warningListener.reset(new PGODelegatedWarningListener("en-US"));
        RegisterWarningListener(m_warningListener.get());
    }
    std::string locale = GetLocale();
    // A "LOCALE" key settles the locale; the base stops deriving it.
    if (DriverSupport::DSConnectionUtils::UpdateConnectionLocale(in_settings, GetWarningListener(),
                                                                 *GetLog(), locale))
        SetLocaleIfNeeded(in_settings);
    VerifyOptionalSetting(W(PGO_PORT_KEY), in_settings, io_response, true);
    VerifyRequiredSetting(W(PGO_DATABASE_KEY), in_settings, io_response);
    for (const char* key :
         {PGO_SSL_MODE, PGO_SINGLE_ROW_MODE, PGO_USE_DECLARE_FETCH_MODE, PGO_FETCH_KEY,
          PGO_KEEPALIVES, PGO_KEEPALIVE_TIME, PGO_KEEPALIVE_INTERVAL, PGO_KEEPALIVES_COUNT,
          PGO_CHECK_UNICODE, PGO_BOOL_AS_CHAR_KEY, PGO_MONEY_AS_DECIMAL_KEY,
          PGO_TEXT_AS_LONGVARCHAR, PGO_BYTEA_AS_LONGVARBINARY_KEY, PGO_MAX_VARCHAR,
          PGO_MAX_LONGVARCHAR, PGO_MAX_BYTEA, PGO_USE_MULTIPLE_STATEMENTS, PGO_PROXYHOST_KEY,
          PGO_PROXYPORT_KEY, PGO_PROXYUID_KEY, PGO_PROXYPWD_KEY, PGO_USE_KERBEROS_KEY,
          "KerberosServiceName"})
        VerifyOptionalSetting(W(key), in_settings, io_response, true);
    // Read with the stricter security reading, so a value of off leaves the user, password and
    // server keys required.
    const bool iam = ReadSecurityFlag("IAM", in_settings);
    const bool kerberos = GetOptionalSettingDefault(W(PGO_USE_KERBEROS_KEY), in_settings, false);

    const char* userKeys[3] = {PGO_UID_KEY, PGO_USERNAME_KEY, PGO_USERNAME_KEY_ALT};
    bool a = false, b = false, c = false;
    GetUserIDKey(in_settings, a, b, c);
    // Only one spelling is verified, the one the request uses. If the request gives the user under
    // an alternate key, that key is checked and the main one is not reported as missing; with none
    // given, the main one is.
    const talvik_wstring user = W(FirstSet(a, b, c, userKeys));
    if (iam)
        VerifyOptionalSetting(user, in_settings, io_response);
    else
        VerifyRequiredSetting(user, in_settings, io_response);

    const char* passwordKeys[3] = {PGO_PWD_KEY, PGO_PASSWORD_KEY, "EPWD"};
    // The flags are shared by the three key groups and the helpers never clear them, so they are
    // reset before each group.
    a = b = c = false;
    GetPasswordKey(in_settings, a, b, c);
    const talvik_wstring password = W(FirstSet(a, b, c, passwordKeys));
    if (iam || kerberos)
        VerifyOptionalSetting(password, in_settings, io_response);
    else
        VerifyRequiredSetting(password, in_settings, io_response);
    // Stops before the server keys, because a federated login can go on without a server name in
    // the request.
    if (iam)
        return;

    const char* serverKeys[3] = {PGO_SERVERNAME_KEY, PGO_HOST_KEY, PGO_HOST_KEY_ALT};
    a = b = c = false;
    GetServerKey(in_settings, a, b, c);
    VerifyRequiredSetting(W(FirstSet(a, b, c, serverKeys)), in_settings, io_response);
}

// ---- Key lookups ----

bool PGOConnection::GetOptionalSetting(const talvik_wstring& in_key,
                                       const DSIConnSettingRequestMap& in_settings,
                                       const Variant** out_value)
{
    // A non-empty request value wins over the profile; an empty one counts as not given. The
    // pointer handed out refers to storage owned elsewhere, either the request map or
    // m_connectionSettings, so it must not be freed or kept beyond the life of that map.
    const Variant* value = nullptr;
    if (DSIConnection::GetOptionalSetting(in_key, in_settings, &value) &&
        value->GetWStringValue().GetLength() > 0) {
        *out_value = value;
        return true;
    }
    PGOProfileMember member;
    if (FindProfileMember(Utf8(in_key), member)) {
        // member is a local, so its value is copied into m_connectionSettings to give the caller
        // something that outlives this call. As a side effect, that map also collects the profile
        // values that were looked up.
        Variant& stored = m_connectionSettings[in_key];
        stored = ProfileValue(member);
        *out_value = &stored;
        return true;
    }
    return false;
}

bool PGOConnection::GetOptionalSettingDefault(const talvik_wstring& in_key,
                                              const DSIConnSettingRequestMap& in_settings,
                                              bool in_default)
{
    // The request is read through the base so that text from it goes through ReadFlagText: no
    // gives false even where the default is true. From the profile only a real boolean counts; a
    // number or text under the same name is passed over and the default applies.
    const Variant* value = nullptr;
    if (DSIConnection::GetOptionalSetting(in_key, in_settings, &value) &&
        value->GetWStringValue().GetLength() > 0)
        return ReadFlagText(value->GetStringValue());
    std::string lower = Utf8(in_key);
    Support::StrToLower(lower);
    PGOProfileMember member;
    if (FindProfileMember(lower, member) &&
        member.kind == PGOProfileMember::BOOLEAN)
        return member.boolean;
    return in_default;
}

int32_t PGOConnection::GetOptionalSettingDefault(const talvik_wstring& in_key,
                                                 const DSIConnSettingRequestMap& in_settings,
                                                 int32_t in_default)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "GetOptionalSettingDefault");
    const Variant* value = nullptr;
    if (DSIConnection::GetOptionalSetting(in_key, in_settings, &value) &&
        value->GetWStringValue().GetLength() > 0) {
        const int32_t number = value->GetInt32Value();
        // For the keys IsRangeCheckedKey names, 0 or -5 becomes the default, for example 255 for
        // the largest varchar size. For other keys such numbers are returned unchanged. The check
        // covers request values only; profile numbers take the path below.
        if (number < 1 && IsRangeCheckedKey(in_key)) {
            TALVIK_LOG_WARNING(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME,
                               "GetOptionalSettingDefault",
                               "%s is out of range. Converting to default value: %d",
                               Utf8(in_key).c_str(), in_default);
            return in_default;
        }
        return number;
    }
    std::string lower = Utf8(in_key);
    Support::StrToLower(lower);
    PGOProfileMember member;
    // A profile number beyond 32 bits is no value of the key: the default,
    // never the number cut to its low bits.
    if (FindProfileMember(lower, member) &&
        member.kind == PGOProfileMember::INTEGER && member.integer >= INT32_MIN &&
        member.integer <= INT32_MAX)
        return static_cast<int32_t>(member.integer);
    return in_default;
}

const Variant& PGOConnection::GetRequiredSetting(const talvik_wstring& in_key,
                                                 const DSIConnSettingRequestMap& in_settings)
{
    // A profile value satisfies the requirement as well, since the lookup covers both sources. The
    // exception leaves the function before the pointer is used, so the dereference below does not
    // meet a null.
    const Variant* value = nullptr;
    if (!GetOptionalSetting(in_key, in_settings, &value))
        DSI::DSIExceptionUtilities::DSIThrowRequiredSettingNotFoundException(in_key);
    return *value;
}

// ---- Connect ----

void PGOConnection::HandleConnect(const DSIConnSettingRequestMap& in_settings)
{
    static const char FUNCTION[] = "Connect";
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION);
    DriverSupport::DSConnectionUtils::LogConnectionSettings(
        *GetLog(), in_settings, &m_sensitiveKeys,
        DriverSupport::DSODBCSemantics::GetCaseInsensitiveBehaviourForDriver(), true);
    // Chooses the key scope, machine or user, with which the encrypted password and the encrypted
    // proxy password are deciphered later. It is settled here, before the settings are read,
    // because both need it.
    const EncryptionMethod method =
        GetOptionalSettingDefault(W("SystemWideEncryption"), in_settings, false)
            ? ENCRYPTION_DPAPI_SYSTEM
            : ENCRYPTION_DPAPI_USER;
    const Variant* value = nullptr;
    if (GetOptionalSetting(W("ActivityId"), in_settings, &value))
        DriverSupport::DSLoggerFactory::SetActivityId(value->GetWStringValue(), m_log.get());
    // Replaces what an earlier connect left. Lookups after this point add the profile values they
    // find to this copy; the value fetched just above has already been used, so overwriting its
    // storage does no harm.
    m_connectionSettings = in_settings;
    // The base keeps the data-source name and the keys that carry a behaviour.
    SetConnectionSettings(in_settings);

    // Starting from a fresh object matters on a reconnect: ReadSslMode takes a non-empty mode as
    // already chosen and ReadProxy returns early without a proxy host, so values of the previous
    // connection would otherwise survive.
    m_settings = PGOSettings();
    ReadSettingsAndLogIn(in_settings, method);
    // A session that fails to open leaves the previous one (and the login
    // client) in place.
    try {
        m_client.reset(new PGOClient(m_settings, GetLog(), this));
        // Autocommit set before the session opened (none set: on).
        try {
            m_client->SetAutocommit(DSIConnection::GetProperty(DSI::DSI_CONN_AUTOCOMMIT)->GetUInt32Value() != 0);
        } catch (const Support::ErrorException&) {
        }
    } catch (const Support::ErrorException& e) {
        ExplainIamCertificateFailure(e);
        throw;
    }
    m_iamClient.reset();
    // Result sets are made by fetch mode; the maker has no state of its own.
    static PGOResultSetFactory s_resultSetFactory;
    // The session keeps a raw pointer, so the factory has to outlive it; a function-level static
    // does, and one object serves all connections.
    m_client->SetResultSetFactory(&s_resultSetFactory);
    SetDriverVersion();
    // PQparameterStatus returns null for a parameter the server did not report, and that counts as
    // disabled. Only the exact text on enables the flag.
    const char* datashare = PQparameterStatus(m_client->GetPGConn(), PGO_DATASHARE_ENABLED);
    m_settings.m_datashareEnabled = datashare && std::strcmp(datashare, "on") == 0;
    if (m_isolationRequested) {
        // A level set before the connection holds from its start.
        try {
            SetSessionIsolation(DSIConnection::GetProperty(DSI::DSI_CONN_TRANSACTION_ISOLATION)
                                    ->GetUInt32Value());
        } catch (...) {
            // The application asked for this level, so a session that could not take it is closed
            // and the connect fails, rather than going on at a different level unnoticed.
            m_client.reset();
            throw;
        }
    }
    // Taken only after the isolation step, which may still destroy the session and would leave
    // this pointer dangling. Disconnect and the destructor clear it before the session goes.
    m_sessionHolderWord = &m_client->GetTurnHolderWord();
    m_settings.m_isConnected = true;
    TALVIK_LOG_INFO(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                    "server_protocol_version: %d", m_client->GetExtendedProtocolVersion());
    // Comes last because it asks the live session for its host and version, and because setting
    // the access mode there sends a statement.
    PublishServerProperties();
}

uint32_t PGOConnection::ReadLoginTimeout(const DSIConnSettingRequestMap& in_settings)
{
    // The connection key, from the request or the profile, goes before the ODBC login timeout
    // attribute. If that attribute cannot be read, 0 is used and the connect goes on.
    const Variant* value = nullptr;
    if (GetOptionalSetting(W(PGO_CONNECTION_TIMEOUT_KEY), in_settings, &value))
        return value->GetUInt32Value();
    try {
        return GetProperty(DSI::DSI_CONN_LOGIN_TIMEOUT)->GetUInt32Value();
    } catch (const Support::ErrorException&) {
        return 0;
    }
}

// Fills m_settings in an order that matters. m_iamAuth must be decided beforehand, since it
// selects which keys are required; the password is read before it stands in for the secret key,
// and the fetch flags before their conflicts are resolved. A missing required key throws and ends
// the connect.
void PGOConnection::ReadSettings(const DSIConnSettingRequestMap& in_settings,
                                 EncryptionMethod in_method)
{
    static const char FUNCTION[] = "Connect";
    PGOSettings& s = m_settings;
    const Variant* value = nullptr;
    const char* userKeys[3] = {PGO_UID_KEY, PGO_USERNAME_KEY, PGO_USERNAME_KEY_ALT};
    bool a = false, b = false, c = false;
    if (s.m_iamAuth) {
        // With federated login the identity keys are optional.
        for (const char* key : userKeys)
            if (GetOptionalSetting(W(key), in_settings, &value)) {
                s.m_user = value->GetStringValue();
                break;
            }
    } else {
        // GetUserIDKey looks at the request alone, so with no user key there the main one is
        // chosen. Its value may still come from the profile; only if that has none either does the
        // call throw, naming the main key.
        GetUserIDKey(in_settings, a, b, c);
        s.m_user = GetRequiredSetting(W(FirstSet(a, b, c, userKeys)), in_settings).GetStringValue();
    }
    s.m_applicationName = Support::Platform::s_platform
                              ? Support::Platform::s_platform->GetApplicationName()
                              : W("Unknown");
    // ODBC 3 is assumed unless the environment clearly says 2. Versions 3 and 380 both leave the
    // flag true, as does an environment that has no version or fails to give it.
    s.m_odbc3 = true;
    try {
        // Property 3 is the environment's ODBC version.
        if (AttributeData* version = GetParentEnvironment()->GetProperty(3))
            s.m_odbc3 = version->GetInt32Value() != 2;
    } catch (const Support::ErrorException&) {
    }
    ReadFlags({{PGO_BOOL_AS_CHAR_KEY, true, &PGOSettings::m_boolsAsChar},
               {PGO_TEXT_AS_LONGVARCHAR, true, &PGOSettings::m_textAsLongVarchar},
               {PGO_TIMETZ_AS_VARCHAR, false, &PGOSettings::m_timetzAsVarchar},
               {PGO_CHECK_UNICODE, true, &PGOSettings::m_useUnicode},
               {PGO_MONEY_AS_DECIMAL_KEY, false, &PGOSettings::m_moneyAsDecimal},
               {PGO_BYTEA_AS_LONGVARBINARY_KEY, true, &PGOSettings::m_byteaAsLongVarBinary}},
              in_settings);
    GetOptionalSettingDefault(W(PGO_USE_KERBEROS_KEY), in_settings, false);
    s.m_useKerberos = false;

    ReadSslMode(in_settings);
    if (GetOptionalSetting(W("SSLCertPath"), in_settings, &value))
        s.m_sslCertPath = value->GetWStringValue();
    ReadPassword(in_settings, in_method);
    // Has to follow ReadPassword: with no secret key given, the password takes its place, and
    // before that call it would still be empty.
    if (s.m_secretAccessKey.empty())
        s.m_secretAccessKey = s.m_password;

    const char* serverKeys[3] = {PGO_SERVERNAME_KEY, PGO_HOST_KEY, PGO_HOST_KEY_ALT};
    if (s.m_iamAuth) {
        // Tries the spellings in order and stops at the first with a value in the request or the
        // profile. Finding none is no error here and leaves m_server unchanged.
        for (const char* key : serverKeys)
            if (GetOptionalSetting(W(key), in_settings, &value)) {
                s.m_server = value->GetStringValue();
                break;
            }
    } else {
        a = b = c = false;
        GetServerKey(in_settings, a, b, c);
        s.m_server = GetRequiredSetting(W(FirstSet(a, b, c, serverKeys)), in_settings).GetStringValue();
    }
    s.m_database = GetRequiredSetting(W(PGO_DATABASE_KEY), in_settings).GetStringValue();
    s.m_port = GetOptionalSetting(W(PGO_PORT_KEY), in_settings, &value) ? value->GetInt32Value()
                                                                        : 5439;
    ReadProxy(in_settings, in_method);

    s.m_singleRowMode = GetOptionalSettingDefault(W(PGO_SINGLE_ROW_MODE), in_settings, false);
    // Either spelling turns the mode on. A false under one key does not cancel a true under the
    // other.
    s.m_useDeclareFetch =
        GetOptionalSettingDefault(W(PGO_USE_DECLARE_FETCH_MODE), in_settings, false) ||
        GetOptionalSettingDefault(W(PGO_USE_DECLARE_FETCH_MODE_ALT), in_settings, false);
    ReadFlags({{PGO_USE_MULTIPLE_STATEMENTS, false, &PGOSettings::m_useMultipleStatements},
               {"UseSystemTrustStore", true, &PGOSettings::m_useSystemTrustStore},
               {"AllowSelfSignedServerCert", false, &PGOSettings::m_allowSelfSignedServerCert},
               {"CheckCertRevocation", false, &PGOSettings::m_checkCertRevocation}},
              in_settings);

    ReadSizes(in_settings);
    s.m_connectionTimeout = ReadLoginTimeout(in_settings);
    s.m_stsConnectionTimeout = GetOptionalSetting(W("StsConnectionTimeout"), in_settings, &value)
                                   ? value->GetInt64Value()
                                   : 0;
    // Must come after the single-row, declare/fetch and multiple-statement flags are all read, as
    // it compares them in pairs and switches some of them off.
    ResolveFetchModeConflicts();

    ReadFlags({{"EnforceSingleStatement", false, &PGOSettings::m_enforceSingleStatement},
               {"EnableTableTypes", false, &PGOSettings::m_enableTableTypes},
               {"ReadOnly", false, &PGOSettings::m_readOnly},
               {PGO_DATABASE_METADATA_CURRENT_DB_ONLY, true, &PGOSettings::m_currentDbOnly}},
              in_settings);
    // A starting value only: whether the server supports it is known after the session opens, when
    // HandleConnect sets the flag from the server's report.
    s.m_datashareEnabled = false;
    ReadMinTls(in_settings);

    s.m_keepAlives = ReadPair(PGO_KEEPALIVES, PGO_KEEPALIVES_ALT, in_settings, 1);
    s.m_keepAlivesIdle = ReadPair(PGO_KEEPALIVE_TIME, PGO_KEEPALIVE_TIME_ALT, in_settings, 0);
    s.m_keepAlivesInterval =
        ReadPair(PGO_KEEPALIVE_INTERVAL, PGO_KEEPALIVE_INTERVAL_ALT, in_settings, 0);
    s.m_keepAlivesCount = ReadPair(PGO_KEEPALIVES_COUNT, PGO_KEEPALIVES_COUNT_ALT, in_settings, 0);
    s.m_clientProtocolVersion =
        GetOptionalSetting(W("client_protocol_version"), in_settings, &value)
            ? value->GetInt32Value()
            : 1;
    TALVIK_LOG_INFO(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                    "client_protocol_version: %d", s.m_clientProtocolVersion);
}

void PGOConnection::ReadFlags(std::initializer_list<FlagKey> in_flags,
                              const DSIConnSettingRequestMap& in_settings)
{
    // Each entry pairs a key with its default and a pointer to the bool member it fills, so a new
    // flag needs only a new entry at the call. An entry is assigned even when its key is missing,
    // which then stores the default.
    for (const FlagKey& flag : in_flags)
        m_settings.*flag.field = GetOptionalSettingDefault(W(flag.key), in_settings, flag.fallback);
}

// Tries the request or profile, then the driver-ID value, then verify-ca. The text is lower-cased
// because IsSslMode compares exactly. An unknown mode is not an error: it leaves m_sslMode empty
// and the next source is tried, so a misspelt mode ends at a configured or verifying default.
void PGOConnection::ReadSslMode(const DSIConnSettingRequestMap& in_settings)
{
    const Variant* value = nullptr;
    if (GetOptionalSetting(W(PGO_SSL_MODE), in_settings, &value)) {
        std::string mode = value->GetStringValue();
        Support::StrToLower(mode);
        if (IsSslMode(mode))
            m_settings.m_sslMode = mode;
    }
    // Relies on m_sslMode having been empty on entry, which holds because HandleConnect starts
    // from a new PGOSettings.
    if (!m_settings.m_sslMode.empty())
        return;
    std::string fallback = Utf8(
        DriverSupport::DSProductHelper::GetDriverIDValue(talvik_wstring(PGO_SSL_DRIVER_ID_KEY)));
    Support::StrToLower(fallback);
    if (IsSslMode(fallback)) {
        m_settings.m_sslMode = fallback;
        TALVIK_LOG_INFO(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Connect",
                        "Invalid SSL mode, using default: %s", fallback.c_str());
    } else {
        m_settings.m_sslMode = PGO_SSL_AUTH_VERIFY_CA;
        TALVIK_LOG_INFO(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Connect",
                        "Invalid default SSL mode, using prefer or verify-ca.");
    }
}

void PGOConnection::ReadPassword(const DSIConnSettingRequestMap& in_settings,
                                 EncryptionMethod in_method)
{
    const Variant* value = nullptr;
    if (m_settings.m_iamAuth) {
        // Optional with federated login; EPWD only when neither plain key
        // gives a value.
        if (GetOptionalSetting(W(PGO_PWD_KEY), in_settings, &value) ||
            GetOptionalSetting(W(PGO_PASSWORD_KEY), in_settings, &value))
            m_settings.m_password = value->GetStringValue();
        else if (GetOptionalSetting(W("EPWD"), in_settings, &value))
            m_settings.m_password = DecryptOrEmpty(value->GetStringValue(), in_method);
        return;
    }
    bool pwd = false, password = false, epwd = false;
    GetPasswordKey(in_settings, pwd, password, epwd);
    // Plain keys win over the encrypted one. With both plain keys given the first is read, with
    // only the second given that one is, and the encrypted value is reached only if the request
    // has neither.
    if (pwd || password || !epwd) {
        // Without any password key this fails naming PWD.
        m_settings.m_password =
            GetRequiredSetting(W(pwd || !password ? PGO_PWD_KEY : PGO_PASSWORD_KEY), in_settings)
                .GetStringValue();
        return;
    }
    // A value that cannot be deciphered leaves the password empty; the server session
    // then refuses the empty password unless a client certificate stands in for it.
    m_settings.m_password =
        DecryptOrEmpty(GetRequiredSetting(W("EPWD"), in_settings).GetStringValue(), in_method);
}

// Turns a failed decryption into a log entry and an empty text, so one unreadable value does not
// stop the settings from being read. Callers cannot tell that result from an encrypted empty
// password.
std::string PGOConnection::DecryptOrEmpty(const std::string& in_text, EncryptionMethod in_method)
{
    try {
        return PGOPropertyUtils::DecryptProperty(in_text, in_method);
    } catch (const Support::ErrorException&) {
        Support::ErrorException::LogCurrentException(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME,
                                                     "Connect", __LINE__);
        return std::string();
    }
}

void PGOConnection::ReadProxy(const DSIConnSettingRequestMap& in_settings,
                              EncryptionMethod in_method)
{
    // Without a host the other proxy keys are ignored, and without a user no credentials are
    // built, even if a proxy password is given.
    const Variant* value = nullptr;
    if (!GetOptionalSetting(W(PGO_PROXYHOST_KEY), in_settings, &value))
        return;
    m_settings.m_proxyHost = value->GetStringValue();
    m_settings.m_proxyPort = GetOptionalSettingDefault(W(PGO_PROXYPORT_KEY), in_settings, 0);
    if (!GetOptionalSetting(W(PGO_PROXYUID_KEY), in_settings, &value))
        return;
    // The form is user, colon, password, encoded in Base64 as HTTP basic authentication expects:
    // user u with password p gives u:p and then dTpw. The colon stays when there is no password or
    // it could not be deciphered.
    std::string credentials = value->GetStringValue() + ":";
    if (GetOptionalSetting(W(PGO_PROXYPWD_KEY), in_settings, &value))
        credentials += value->GetStringValue();
    else if (GetOptionalSetting(W("EPROXYPWD"), in_settings, &value))
        credentials += DecryptOrEmpty(value->GetStringValue(), in_method);
    m_settings.m_proxyCredentials = Impl::Base64Encode(credentials);
}

// The first lookup only tests whether the first key has a value; the number is then read by the
// chosen key. With both given the first wins, and if its number is replaced by the default, the
// second is still not consulted. With only the second given as 30, the result is 30.
int32_t PGOConnection::ReadPair(const char* in_first, const char* in_second,
                                const DSIConnSettingRequestMap& in_settings, int32_t in_default)
{
    const Variant* value = nullptr;
    return GetOptionalSettingDefault(
        W(GetOptionalSetting(W(in_first), in_settings, &value) ? in_first : in_second),
        in_settings, in_default);
}

void PGOConnection::ReadSizes(const DSIConnSettingRequestMap& in_settings)
{
    m_settings.m_cacheSize = ReadPair(PGO_FETCH_KEY, PGO_FETCH_KEY_ALT, in_settings, 100);
    // Catches what the lookup lets through: the main fetch key is not range-checked there, and
    // profile numbers are not either. A main key of -5 ends as 100, so the row count per fetch is
    // at least 1.
    if (m_settings.m_cacheSize < 1)
        m_settings.m_cacheSize = 100;
    const struct {
        const char* key;
        int32_t PGOSettings::*field;
        int32_t fallback;
    } sizes[] = {{PGO_MAX_LONGVARCHAR, &PGOSettings::m_maxLongVarchar, 8190},
                 {PGO_MAX_VARCHAR, &PGOSettings::m_maxVarchar, 255},
                 {PGO_MAX_BYTEA, &PGOSettings::m_maxBytea, 255}};
    for (const auto& size : sizes) {
        // Request values below 1 have already become the fallback in the lookup, so the test for
        // negative numbers matters for profile values. A profile value of 0 stays 0, and
        // IsNominalLength then ignores that size.
        const int32_t read = GetOptionalSettingDefault(W(size.key), in_settings, size.fallback);
        m_settings.*size.field = read < 0 ? size.fallback : read;
    }
}

void PGOConnection::ResolveFetchModeConflicts()
{
    struct Conflict {
        // References, not copies: switching off a loser changes m_settings at once, and later rows
        // of the table see the new state.
        bool& winner;
        bool& loser;
        const char* firstKey;
        const char* secondKey;
    };
    PGOSettings& s = m_settings;
    // Declare/fetch beats single-row mode; each beats multiple statements.
    const Conflict conflicts[] = {
        {s.m_useDeclareFetch, s.m_singleRowMode, PGO_SINGLE_ROW_MODE, PGO_USE_DECLARE_FETCH_MODE},
        {s.m_singleRowMode, s.m_useMultipleStatements, PGO_USE_MULTIPLE_STATEMENTS,
         PGO_SINGLE_ROW_MODE},
        {s.m_useDeclareFetch, s.m_useMultipleStatements, PGO_USE_MULTIPLE_STATEMENTS,
         PGO_USE_DECLARE_FETCH_MODE}};
    // The row order carries the precedence. With all three modes on, the first row switches off
    // single-row mode, the second is skipped because its winner is now off, and the third switches
    // off multiple statements, leaving declare/fetch alone and two warnings posted. With
    // single-row mode and multiple statements only, the second row decides.
    for (const Conflict& conflict : conflicts) {
        if (!conflict.winner || !conflict.loser)
            continue;
        conflict.loser = false;
        const std::vector<talvik_wstring> params{W(conflict.firstKey), W(conflict.secondKey)};
        if (Support::IWarningListener* listener = GetWarningListener())
            listener->PostWarning(Support::DIAG_OPT_VAL_CHANGED, PGO_COMPONENT_ID,
                                  W("PGOOptionsGetResultSetsWarning"), params, -1, -1);
        else
            TALVIK_LOG_INFO(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Connect",
                            "%s and %s cannot be used together; one was turned off.",
                            conflict.firstKey, conflict.secondKey);
    }
}

void PGOConnection::ReadMinTls(const DSIConnSettingRequestMap& in_settings)
{
    // The unrestricted value doubles as the mark for nothing chosen. A text that parses to it is
    // therefore treated like a missing key, and the driver-ID value or the built-in default
    // decides.
    m_settings.m_minTlsVersion = DriverSupport::DS_MIN_TLS_UNRESTRICTED;
    const Variant* value = nullptr;
    if (GetOptionalSetting(W("Min_TLS"), in_settings, &value) ||
        GetOptionalSetting(W("MIN_TLS"), in_settings, &value))
        m_settings.m_minTlsVersion = PGOUtils::ParseTLSVersion(value->GetWStringValue());
    if (m_settings.m_minTlsVersion != DriverSupport::DS_MIN_TLS_UNRESTRICTED)
        return;
    // Without a chosen version the driver-ID value applies, else TLS 1.2, the
    // default every caller of the driver-ID lookup starts from: an unrecognised
    // text must not lower the floor to TLS 1.0. A driver-ID "unrestricted" ends
    // as TLS 1.0.
    DriverSupport::DSMinTLSVersion version = DriverSupport::DS_MIN_TLS_1_2;
    DriverSupport::DSCommonSSLUtils::GetDefaultMinTlsFromDID(version);
    if (version == DriverSupport::DS_MIN_TLS_UNRESTRICTED)
        version = DriverSupport::DS_MIN_TLS_1_0;
    m_settings.m_minTlsVersion = version;
    TALVIK_LOG_INFO(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Connect",
                    "Invalid minimum TLS Version, using default: 1.%d", static_cast<int>(version));
}

// Replaces the constructor's defaults with facts about the open session, so it needs m_client and
// the final m_settings. A changed default matters to applications only if it is not written again
// here.
void PGOConnection::PublishServerProperties()
{
    using namespace DSI;
    AttributeData* mode = GetProperty(DSI_CONN_ACCESS_MODE);
    // Read-only wins if either source asks for it: the access mode attribute set before the
    // connect, or the ReadOnly key. An attribute of 0 does not override a ReadOnly key that is
    // true.
    const uint32_t accessMode = (mode && mode->GetUInt32Value() == 1) ? 1 : m_settings.m_readOnly;
    // This goes through SetProperty to ApplyAccessMode and so sends SET readonly to the server,
    // for read-write as well. If the server refuses read-only, the flag falls back to read-write
    // there and a registered listener gets a warning.
    SetU32(*this, DSI_CONN_ACCESS_MODE, accessMode);
    SetText(*this, DSI_CONN_CURRENT_CATALOG, FromUtf8(m_settings.m_database));
    SetText(*this, DSI_CONN_USER_NAME, FromUtf8(m_settings.m_user));
    SetText(*this, DSI_CONN_DBMS_NAME, m_client->GetDbmsFlavor() == 1
                                           ? W("Plenth")
                                           : PGOProductUtils::GetDataSourceName(false));
    // SQL_DBMS_VER in ODBC's "##.##.####" form.
    SetText(*this, DSI_CONN_DBMS_VER,
            FromUtf8(PGOUtils::FormatDbmsVersion(PQserverVersion(m_client->GetPGConn()))));
    SetText(*this, DSI_CONN_SERVER_NAME, m_client->GetHost());
    const bool multiple = m_settings.m_useMultipleStatements;
    // Where every result of an execution is on the client once it executed
    // (the default fetch mode, multiple statements), any number of
    // statements can be active at once (0, no limit); rows streamed by
    // single-row mode or a declare/fetch cursor hold the connection until
    // they are read.
    const bool streams = m_settings.m_singleRowMode || m_settings.m_useDeclareFetch;
    SetU16(*this, DSI_CONN_MAX_CONCURRENT_ACTIVITIES, streams ? 1 : 0);
    // The two limits do not contradict each other, because ResolveFetchModeConflicts has left
    // multiple statements off whenever rows are streamed. The pairs are 1 and 1 when streaming, 0
    // and 0 with multiple statements, and 0 and 1 in the default mode.
    SetU32(*this, DSI_CONN_MAX_ASYNC_CONCURRENT_STATEMENTS, multiple ? 0 : 1);
    // With Unicode on, the conversions are announced for the wide character types and withdrawn
    // from the narrow ones; the other branch does the reverse. Both branches write the same six
    // keys, so a reconnect with the other setting leaves no mask of the earlier one behind. A key
    // added to one branch has to be added to the other.
    if (m_settings.m_useUnicode) {
        SetU32(*this, DSI_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS, 0x1E3D4DE);
        SetU32(*this, DSI_CONN_SUPPORTED_SQL_WLONGVARCHAR_CONVERSIONS, 0x1E3DCDE);
        SetU32(*this, DSI_CONN_SUPPORTED_SQL_WVARCHAR_CONVERSIONS, 0x1E3DCDE);
        SetU32(*this, DSI_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS, 0);
        SetU32(*this, DSI_CONN_SUPPORTED_SQL_VARCHAR_CONVERSIONS, 0);
        SetU32(*this, DSI_CONN_SUPPORTED_SQL_LONGVARCHAR_CONVERSIONS, 0);
    } else {
        SetU32(*this, DSI_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS, 0);
        SetU32(*this, DSI_CONN_SUPPORTED_SQL_WVARCHAR_CONVERSIONS, 0);
        SetU32(*this, DSI_CONN_SUPPORTED_SQL_WLONGVARCHAR_CONVERSIONS, 0);
        SetU32(*this, DSI_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS, 0x103D7DF);
        SetU32(*this, DSI_CONN_SUPPORTED_SQL_LONGVARCHAR_CONVERSIONS, 0x103DFDF);
        SetU32(*this, DSI_CONN_SUPPORTED_SQL_VARCHAR_CONVERSIONS, 0x103DFDF);
    }
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
