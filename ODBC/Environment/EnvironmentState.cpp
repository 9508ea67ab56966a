/*
 * Implements the two states of an ODBC environment, one without connections and one with at least
 * one. Allocating the first connection moves the environment from EnvironmentState1Allocated to
 * EnvironmentState2Connection, and freeing the last one moves it back; each call returns the next
 * state, or null to stay. MakeConnection serves both states, and they differ in who puts the
 * connection on the environment's list. A connection has to be both listed in the environment and
 * registered with the Driver for its handle, so failures must undo whichever of the two was done.
 */
#include "EnvironmentState.h"

#include <sql.h>

#include "AutoPtr.h"
#include "Connection.h"
#include "Driver.h"
#include "Environment.h"
#include "EnvironmentAttributes.h"
#include "ErrorException.h"
#include "ICredentialFactory.h"
#include "ICredentials.h"
#include "IConnection.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "ILogger.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "AttributeData.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

namespace {

const char* const FILE_NAME = "Environment/EnvironmentState.cpp";

// Bit 0 of data-store driver property 20 asks for the local credentials.
bool UsesLocalCredentials(DSI::IDriver& in_driver)
{
    // A driver without the property counts as one that does not ask for them.
    const Support::AttributeData* value = in_driver.GetProperty(20);
    if (!value)
        return false;
    // A value of another type than unsigned is read as a signed 32-bit integer. Only the lowest
    // bit counts: 5 (binary 101) answers true, 4 (binary 100) false.
    const uint32_t flags = value->GetType() == Support::ATTR_UINT32
                               ? value->GetUInt32Value()
                               : static_cast<uint32_t>(value->GetInt32Value());
    return (flags & 1) != 0;
}

}  // namespace

void EnvironmentState::SQLGetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER out_value,
                                     SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    // Reading attributes works the same in both states, so this method is not virtual; only
    // setting depends on the state.
    m_environment->GetAttributes()->GetAttribute(in_attribute, out_value, in_bufferLength,
                                                 out_length);
}

Connection* EnvironmentState::MakeConnection(SQLHANDLE* out_handle, bool in_appendNow)
{
    DSI::IEnvironment* dsiEnvironment = m_environment->GetDSIEnvironment();
    DSI::IDriver* dsiDriver = dsiEnvironment->GetParentDriver();
    // Declared before the credentials, so on leaving the function the credentials are destroyed
    // before the factory that made them.
    Support::AutoPtr<Support::ICredentialFactory> factory;
    Support::AutoPtr<Support::ICredentials> credentials;
    if (dsiDriver && UsesLocalCredentials(*dsiDriver)) {
        factory.Attach(dsiDriver->CreateCredentialFactory());
        if (!factory.IsNull())
            credentials.Attach(factory->GetLocalCredentials());
    }
    // Without a driver, the flag, a factory or credentials, the data store is asked for a
    // connection without credentials.
    Support::AutoPtr<DSI::IConnection> dsiConnection(
        credentials.IsNull() ? dsiEnvironment->CreateConnection()
                             : dsiEnvironment->CreateConnection(credentials.Get()));
    if (dsiConnection.IsNull())
        TALVIK_THROW(ODBCInternalException(
            Support::talvik_wstring("GenErr1"),
            {Support::talvik_wstring("The data store made no connection.")}));

    Support::AutoPtr<Connection> connection(
        new Connection(m_environment, dsiConnection.Get(), credentials));
    // The new Connection owns the data-store connection from here. Detaching earlier would leak it
    // if the constructor threw; not detaching would leave it with two owners.
    dsiConnection.Detach();

    // These two variables record how far the setup got, so that the handler undoes only the steps
    // that were done.
    bool appended = false;
    void* handle = nullptr;
    Driver* driver = Driver::GetDriver();
    try {
        if (in_appendNow) {
            m_environment->AddConnection(connection.Get());
            appended = true;
        }
        connection->GetDSIConnection()->RegisterWarningListener(&connection->GetDiagManager());
        handle = driver->RegisterConnection(connection.Get());
        connection->SetHandle(handle);
        *out_handle = handle;
    } catch (...) {
        if (handle)
            driver->UnregisterConnection(handle);
        // The connection must leave the list before the rethrow, because the AutoPtr deletes it
        // during unwinding and the environment would keep a dangling pointer.
        if (appended)
            m_environment->RemoveConnection(connection.Get());
        throw;
    }
    return connection.Detach();
}

EnvironmentTransition EnvironmentState1Allocated::SQLAllocHandle(SQLSMALLINT in_handleType,
                                                                 SQLHANDLE,
                                                                 SQLHANDLE* out_handle)
{
    if (in_handleType != SQL_HANDLE_DBC)
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("AllocNonConnInEnv")));
    // Passes false because the constructor of the E2 state does the listing; true would list the
    // connection twice.
    Connection* connection = MakeConnection(out_handle, false);
    try {
        return EnvironmentTransition(new EnvironmentState2Connection(m_environment, connection),
                                     SQL_SUCCESS);
    } catch (...) {
        // MakeConnection has already given up ownership and published the handle, so everything is
        // taken back by hand here. The handle is read from the connection and must therefore go
        // before the delete.
        Driver::GetDriver()->UnregisterConnection(connection->GetHandle());
        m_environment->RemoveConnection(connection);
        delete connection;
        *out_handle = nullptr;
        throw;
    }
}

EnvironmentTransition EnvironmentState1Allocated::SQLEndTran(SQLSMALLINT)
{
    // Nothing to end: an error without a record.
    return EnvironmentTransition(nullptr, SQL_ERROR);
}

// Without a connection there is no handle to free, so both arguments are ignored.
EnvironmentState* EnvironmentState1Allocated::SQLFreeHandle(SQLSMALLINT, SQLHANDLE)
{
    TALVIK_THROW(ODBCInternalException(
        Support::talvik_wstring("InvalidFreeHandleOperationInEnvAllocState")));
}

void EnvironmentState1Allocated::SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value,
                                               SQLINTEGER in_stringLength)
{
    m_environment->GetAttributes()->SetAttribute(in_attribute, in_value, in_stringLength);
}

EnvironmentState2Connection::EnvironmentState2Connection(Environment* in_environment,
                                                         Connection* in_connection)
    : EnvironmentState(in_environment)
{
    // If this throws, the state is not built and the handler in
    // EnvironmentState1Allocated::SQLAllocHandle discards the connection.
    m_environment->AddConnection(in_connection);
}

EnvironmentTransition EnvironmentState2Connection::SQLAllocHandle(SQLSMALLINT in_handleType,
                                                                  SQLHANDLE,
                                                                  SQLHANDLE* out_handle)
{
    if (in_handleType != SQL_HANDLE_DBC)
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("AllocNonConnInEnv")));
    // The returned pointer can be dropped because the environment's list now holds the connection.
    MakeConnection(out_handle, true);
    return EnvironmentTransition(nullptr, SQL_SUCCESS);
}

EnvironmentTransition EnvironmentState2Connection::SQLEndTran(SQLSMALLINT in_completionType)
{
    // Checked outside the try block, so that this diagnostic reaches the caller instead of being
    // logged and reduced to a bare SQL_ERROR below.
    if (in_completionType != SQL_COMMIT && in_completionType != SQL_ROLLBACK)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_TRANSACTION_OPCODE, Support::ODBC_ERROR,
                                             Support::talvik_wstring("InvalidTransType"), -1, -1));
    try {
        const SQLRETURN code = in_completionType == SQL_COMMIT
                                   ? m_environment->CommitAllTransactions()
                                   : m_environment->RollbackAllTransactions();
        return EnvironmentTransition(nullptr, code);
    } catch (...) {
        // The connections keep their own records; the environment gets none.
        try {
            // Logging has a handler of its own, so a logger that throws cannot change the
            // SQL_ERROR answer.
            Support::ErrorException::LogCurrentException(m_environment->GetLog(), FILE_NAME,
                                                         "Talvik::ODBC",
                                                         "EnvironmentState2Connection",
                                                         "SQLEndTran", __LINE__);
        } catch (...) {
        }
        return EnvironmentTransition(nullptr, SQL_ERROR);
    }
}

EnvironmentState* EnvironmentState2Connection::SQLFreeHandle(SQLSMALLINT, SQLHANDLE in_handle)
{
    Driver* driver = Driver::GetDriver();
    Connection* connection = driver->GetConnectionHandleMap().MapConnectionHandle(in_handle);
    // A connection of another environment is not this one's to free: its
    // handle must stay with the live object.
    if (!connection || connection->GetParentEnvironment() != m_environment)
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidConn")));
    m_environment->DeleteConnection(connection);
    // Uses in_handle and not the connection, which the line before has deleted. If that deletion
    // throws, the handle stays registered.
    driver->UnregisterConnection(in_handle);
    // Keeps the rule that E2 has at least one connection: with two, the first free leaves a count
    // of 1 and returns null, the second leaves 0 and returns E1.
    if (m_environment->NumAssociatedConnections() == 0)
        return new EnvironmentState1Allocated(m_environment);
    return nullptr;
}

void EnvironmentState2Connection::SQLSetEnvAttr(SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    TALVIK_THROW(Support::ErrorException(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                                         Support::talvik_wstring("FuncSeqErr"), -1, -1));
}

}  // namespace ODBC
}  // namespace Talvik
