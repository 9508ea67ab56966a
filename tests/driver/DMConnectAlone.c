/* Connections that never overlap, one after another on one thread, by data
 * source name: the driver manager unloads the driver when each one closes and
 * loads it again for the next. Run with LeakSanitizer on: whatever the driver
 * loads for reading the data sources must keep its memory reachable across
 * those unloads, not orphan it at every connect. */
#include "DMSession.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("FAIL usage: %s DRIVER.so MESSAGES_DIR\n", argv[0]);
        return 1;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    WriteDataSources(argv[1], argv[2], "", "DRIVERMANAGERENCODING=UTF-16\n");
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    for (int i = 0; i < 150; ++i) {
        SQLHDBC dbc = ConnectTo(env, "DSN=plenth;UID=scram_user;PWD=scram_user_pw", "");
        CHECK(Number(dbc, "select 1") == 1, "connect %d", i);
        EndConnection(dbc);
        if (g_failures)
            break;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%s\n", g_failures ? "FAIL" : "ok");
    return g_failures ? 1 : 0;
}
