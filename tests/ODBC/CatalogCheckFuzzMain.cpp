// libFuzzer entry over the catalog argument checks (see CatalogCheckFuzz.h):
// one statement of the scripted data store serves every input.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "CatalogCheckFuzz.h"
#include "Driver.h"
#include "Environment.h"
#include "ScriptedDataStore.h"

namespace {

// Builds a connected statement without a real connect and feeds libFuzzer's inputs to the catalog
// check round on it. MakeStatement writes a settings file, installs the scripted store, and then
// creates environment, connection and statement in that order, since each needs the one before. A
// failed setup step that is checked aborts the process.
Talvik::ODBC::Statement* MakeStatement()
{
    char folder[] = "/tmp/catalogfuzzXXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    const std::string ini = std::string(folder) + "/talvik.ini";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // driver is first asked for.
    std::ofstream(ini) << "[Driver]\nDRIVERMANAGERENCODING=UTF-16\nERRORMESSAGESPATH=" PLENTH_MESSAGES_DIR "\n";
    setenv("TALVIKINI", ini.c_str(), 1);
    odbctest::InstallScriptedStore();
    Talvik::ODBC::Driver* driver = Talvik::ODBC::Driver::GetDriver();
    SQLHANDLE environmentHandle = nullptr;
    if (driver->CreateEnvironment(&environmentHandle) != SQL_SUCCESS)
        std::abort();
    Talvik::ODBC::Environment* environment = driver->GetEnvironment(environmentHandle);
    environment->SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHANDLE connectionHandle = nullptr;
    if (environment->SQLAllocHandle(SQL_HANDLE_DBC, nullptr, &connectionHandle) != SQL_SUCCESS)
        std::abort();
    Talvik::ODBC::Connection* connection =
        driver->GetConnectionHandleMap().MapConnectionHandle(connectionHandle);
    // Moves the state machine to connected directly; no connection string or login is involved.
    connection->GetStateManager().NotifyConnected();
    void* handle = driver->GenerateStatementHandle();
    Talvik::ODBC::Statement* statement = new Talvik::ODBC::Statement(handle, connection);
    driver->RegisterStatement(handle, statement);
    connection->AddStatement(statement);
    return statement;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    // Initialised on the first input only, so later inputs skip the setup.
    static Talvik::ODBC::Statement* statement = MakeStatement();
    // An abort is what libFuzzer reports as a crash, keeping the input that led to it.
    if (!plenth_test::CatalogCheckRound(*statement, in_data, in_size))
        std::abort();
    return 0;
}
