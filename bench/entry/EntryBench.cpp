// SQLGetEnvAttr and SQLGetDiagRec called straight into this driver and into
// Debian's psqlODBC (both loaded with dlopen, no driver manager): time per
// call of the entry frame and its handle lookup, and the ratio between them.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "TimeKeepingReporter.h"

namespace {

// Each driver gets a Driver of its own, which resolves five ODBC entry points and keeps one
// environment handle for the whole run. main writes the settings file and sets the environment
// variables before Load opens either library, then registers three benchmark functions once per
// driver. Those functions share the driver's single handle, so a diagnostic record that GetDiagRec
// causes can still be on it for what runs next. The handles are freed after the ratios are
// printed.
struct Driver {
    void* library = nullptr;
    SQLRETURN (*alloc)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*) = nullptr;
    SQLRETURN (*freeHandle)(SQLSMALLINT, SQLHANDLE) = nullptr;
    SQLRETURN (*getEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*) = nullptr;
    SQLRETURN (*setEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN (*getDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*,
                            SQLSMALLINT, SQLSMALLINT*) = nullptr;
    SQLHENV env = nullptr;

    bool Load(const char* in_path)
    {
        // RTLD_LOCAL keeps the two libraries' equally named ODBC symbols apart, and dlsym on each
        // handle then finds that library's own entry points. RTLD_NOW binds all symbols here, so
        // an unresolved one fails the load and no lazy binding falls into a timed call.
        library = dlopen(in_path, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "cannot load %s: %s\n", in_path, dlerror());
            return false;
        }
        alloc = reinterpret_cast<decltype(alloc)>(dlsym(library, "SQLAllocHandle"));
        freeHandle = reinterpret_cast<decltype(freeHandle)>(dlsym(library, "SQLFreeHandle"));
        getEnvAttr = reinterpret_cast<decltype(getEnvAttr)>(dlsym(library, "SQLGetEnvAttr"));
        setEnvAttr = reinterpret_cast<decltype(setEnvAttr)>(dlsym(library, "SQLSetEnvAttr"));
        getDiagRec = reinterpret_cast<decltype(getDiagRec)>(dlsym(library, "SQLGetDiagRec"));
        // The tests short-circuit: alloc is called only once all five pointers are known to be
        // set. SQL_SUCCEEDED also accepts SQL_SUCCESS_WITH_INFO.
        if (!alloc || !freeHandle || !getEnvAttr || !setEnvAttr || !getDiagRec ||
            !SQL_SUCCEEDED(alloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
            return false;
        // The version travels in the pointer argument itself, not behind it, as ODBC does for
        // integer environment attributes. GetEnvAttr reads this attribute back.
        setEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return true;
    }
};

Driver g_ours, g_theirs;

void GetEnvAttr(benchmark::State& io_state, Driver* in_driver)
{
    SQLINTEGER version = 0;
    for (auto _ : io_state) {
        benchmark::DoNotOptimize(in_driver->getEnvAttr(in_driver->env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr));
        benchmark::DoNotOptimize(version);
    }
}

void GetDiagRec(benchmark::State& io_state, Driver* in_driver)
{
    // Five SQLSTATE characters and the terminator.
    SQLCHAR state[6];
    SQLCHAR message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // One record to read: a value neither driver takes for the version.
    in_driver->setEnvAttr(in_driver->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(12345), 0);
    // An untimed first read picks the label, so the table shows whether the loop timed a real
    // record or, say, SQL_NO_DATA as "no record (rc 100)". Reading does not remove a record, so
    // the loop can read record 1 again each time.
    const SQLRETURN rc = in_driver->getDiagRec(SQL_HANDLE_ENV, in_driver->env, 1, state, &native, message,
                                               sizeof message, &length);
    io_state.SetLabel(SQL_SUCCEEDED(rc) ? "one record" : "no record (rc " + std::to_string(rc) + ")");
    for (auto _ : io_state)
        benchmark::DoNotOptimize(in_driver->getDiagRec(SQL_HANDLE_ENV, in_driver->env, 1, state, &native,
                                                       message, sizeof message, &length));
}

// Past the last record: the frame, the lookup and the record count only.
void GetDiagRecNoData(benchmark::State& io_state, Driver* in_driver)
{
    SQLCHAR state[6];
    SQLCHAR message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Record 2 is past the end both when GetDiagRec has left one record on the handle and when a
    // filter ran this benchmark alone.
    for (auto _ : io_state)
        benchmark::DoNotOptimize(in_driver->getDiagRec(SQL_HANDLE_ENV, in_driver->env, 2, state, &native,
                                                       message, sizeof message, &length));
}

}  // namespace

int main(int argc, char** argv)
{
    // Our driver reads a fresh settings file with logging off.
    char dir[] = "/tmp/entrybenchXXXXXX";
    // mkdtemp writes the generated name over the X's, which is why dir is a writable array.
    if (!mkdtemp(dir))
        return 1;
    const std::string ini = std::string(dir) + "/driver.ini";
    if (FILE* f = std::fopen(ini.c_str(), "w")) {
        std::fprintf(f, "[Driver]\nLogLevel=0\nErrorMessagesPath=%s\n", PLENTH_MESSAGES_DIR);
        std::fclose(f);
    }
    setenv("TALVIK_ORVANEPLENTH_ODBC_INI", ini.c_str(), 1);
    // ODBCSYSINI names a directory, ODBCINI a file.
    setenv("ODBCSYSINI", dir, 1);
    setenv("ODBCINI", ini.c_str(), 1);

    if (!g_ours.Load(PLENTH_DRIVER_SO) || !g_theirs.Load(PLENTH_PEER_DRIVER_SO))
        return 1;
    benchmark::RegisterBenchmark("GetEnvAttr/ours", GetEnvAttr, &g_ours);
    benchmark::RegisterBenchmark("GetEnvAttr/psqlodbc", GetEnvAttr, &g_theirs);
    benchmark::RegisterBenchmark("GetDiagRec/ours", GetDiagRec, &g_ours);
    benchmark::RegisterBenchmark("GetDiagRec/psqlodbc", GetDiagRec, &g_theirs);
    benchmark::RegisterBenchmark("GetDiagRecNoData/ours", GetDiagRecNoData, &g_ours);
    benchmark::RegisterBenchmark("GetDiagRecNoData/psqlodbc", GetDiagRecNoData, &g_theirs);
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    static const char* const pairs[][2] = {{"GetEnvAttr/ours", "GetEnvAttr/psqlodbc"},
                                           {"GetDiagRec/ours", "GetDiagRec/psqlodbc"},
                                           {"GetDiagRecNoData/ours", "GetDiagRecNoData/psqlodbc"}};
    reporter.PrintRatios(pairs);
    g_ours.freeHandle(SQL_HANDLE_ENV, g_ours.env);
    g_theirs.freeHandle(SQL_HANDLE_ENV, g_theirs.env);
    return 0;
}
