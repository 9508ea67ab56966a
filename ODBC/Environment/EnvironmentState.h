// The environment's states. A state either throws a diagnostic or carries the
// call out and names the next state (null: stay) with a return code (0: the
// frame decides from the diagnostics).
#pragma once

#include <sqltypes.h>

#include <utility>

namespace Talvik {
namespace ODBC {

class Connection;
class Environment;
class EnvironmentState;

typedef std::pair<EnvironmentState*, SQLRETURN> EnvironmentTransition;

class EnvironmentState {
public:
    explicit EnvironmentState(Environment* in_environment) : m_environment(in_environment) {}
    virtual ~EnvironmentState() {}

    virtual EnvironmentTransition SQLAllocHandle(SQLSMALLINT in_handleType,
                                                 SQLHANDLE in_inputHandle,
                                                 SQLHANDLE* out_handle) = 0;
    virtual EnvironmentTransition SQLEndTran(SQLSMALLINT in_completionType) = 0;
    virtual EnvironmentState* SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle) = 0;
    virtual void SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value,
                               SQLINTEGER in_stringLength) = 0;
    void SQLGetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                       SQLINTEGER* out_length);

protected:
    // Makes, lists and registers a new connection; nothing of it survives a
    // failure. E1 lists it through the E2 state it returns.
    Connection* MakeConnection(SQLHANDLE* out_handle, bool in_appendNow);

    Environment* m_environment;

private:
    EnvironmentState(const EnvironmentState&) = delete;
    EnvironmentState& operator=(const EnvironmentState&) = delete;
};

// E1: no connection exists.
class EnvironmentState1Allocated : public EnvironmentState {
public:
    explicit EnvironmentState1Allocated(Environment* in_environment)
        : EnvironmentState(in_environment)
    {
    }
    EnvironmentTransition SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                         SQLHANDLE* out_handle) override;
    EnvironmentTransition SQLEndTran(SQLSMALLINT in_completionType) override;
    EnvironmentState* SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle) override;
    void SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value,
                       SQLINTEGER in_stringLength) override;
};

// E2: at least one connection exists.
class EnvironmentState2Connection : public EnvironmentState {
public:
    // Lists the connection that moved the environment to E2.
    EnvironmentState2Connection(Environment* in_environment, Connection* in_connection);
    EnvironmentTransition SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                         SQLHANDLE* out_handle) override;
    EnvironmentTransition SQLEndTran(SQLSMALLINT in_completionType) override;
    EnvironmentState* SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle) override;
    void SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value,
                       SQLINTEGER in_stringLength) override;
};

}  // namespace ODBC
}  // namespace Talvik
