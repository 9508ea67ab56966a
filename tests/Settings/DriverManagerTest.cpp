#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>

#include "DMCharacteristics.h"
#include "TestEnv.h"

using Talvik::Support::DMCharacteristics;

namespace {

// Registers the probe driver under the data source "probe" in a fresh folder.
[[maybe_unused]] std::string MakeOdbcConfig()
{
    const std::string dir = plenth_test::MakeTempDir("odbc");
    std::ofstream(dir + "/odbcinst.ini") << "[ProbeDriver]\nDriver=" << DM_PROBE_DRIVER << "\n";
    std::ofstream(dir + "/odbc.ini") << "[ODBC Data Sources]\nprobe=ProbeDriver\n\n"
                                     << "[probe]\nDriver=" << DM_PROBE_DRIVER << "\n";
    return dir;
}

std::string ReadAll(const std::string& in_path)
{
    std::ifstream f(in_path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The environment a driver manager needs to find the probe, and for a
// sanitized probe the sanitizer runtime loaded first.
[[maybe_unused]] std::string ProbeEnvironment(const std::string& in_dir, const std::string& in_out)
{
    std::string env = "ODBCSYSINI='" + in_dir + "' ODBCINI='" + in_dir + "/odbc.ini' ODBCINSTINI='" +
                      in_dir + "/odbcinst.ini' PLENTH_DM_PROBE_OUT='" + in_out + "' ";
#ifdef PLENTH_ASAN_RUNTIME
    env += "LD_PRELOAD='" PLENTH_ASAN_RUNTIME "' ASAN_OPTIONS=detect_leaks=0 ";
#endif
    return env;
}

}  // namespace

#ifdef PLENTH_HOST_DRIVER_MANAGERS
TEST(DriverManagerDetection, UnixOdbcIsqlLoadsTheDriver)
{
    const std::string dir = MakeOdbcConfig();
    const std::string out = dir + "/result.txt";
    std::string log;
    plenth_test::RunCommand(ProbeEnvironment(dir, out) + "isql -b probe </dev/null 2>&1", &log);
    EXPECT_EQ(ReadAll(out), "unixODBC\n1\nlibodbcinst.so\n2.2.14 or 2.3.x branch\n") << log;
}

TEST(DriverManagerDetection, IodbcApplicationLoadsTheDriver)
{
#ifndef IODBC_CLIENT
    GTEST_SKIP() << "libiodbc.so.2 is not installed (Debian package libiodbc2)";
#else
    const std::string dir = MakeOdbcConfig();
    const std::string out = dir + "/result.txt";
    std::string log;
    plenth_test::RunCommand(ProbeEnvironment(dir, out) + "'" IODBC_CLIENT "' probe </dev/null 2>&1", &log);
    EXPECT_EQ(ReadAll(out).rfind("iODBC\n3\nlibiodbcinst.so\n", 0), 0u) << ReadAll(out) << log;
#endif
}

// Debian's iodbctest carries the iODBC manager inside the program and exports
// none of its symbols, so nothing tells it apart from a plain program; the
// fallback is iODBC's encoding and installer libraries all the same.
TEST(DriverManagerDetection, IodbcTestFallsBackToIodbcDefaults)
{
    if (plenth_test::RunCommand("command -v iodbctest >/dev/null") != 0)
        GTEST_SKIP() << "iodbctest is not installed (Debian package iodbc)";
    const std::string dir = MakeOdbcConfig();
    const std::string out = dir + "/result.txt";
    std::string log;
    plenth_test::RunCommand(ProbeEnvironment(dir, out) + "iodbctest 'DSN=probe' </dev/null 2>&1", &log);
    EXPECT_EQ(ReadAll(out), "Unknown\n3\nlibiodbcinst.so\nUnknown\n") << log;
}
#endif  // PLENTH_HOST_DRIVER_MANAGERS

TEST(DriverManagerDetection, PlainProgramFindsNoManager)
{
    const std::string dir = plenth_test::MakeTempDir("plain");
    const std::string out = dir + "/result.txt";
    setenv("PLENTH_DM_PROBE_OUT", out.c_str(), 1);
    void* lib = dlopen(DM_PROBE_DRIVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    typedef short (*AllocHandle)(short, void*, void**);
    AllocHandle alloc = reinterpret_cast<AllocHandle>(dlsym(lib, "SQLAllocHandle"));
    ASSERT_NE(alloc, nullptr);
    void* handle = nullptr;
    alloc(1 /* SQL_HANDLE_ENV */, nullptr, &handle);
    dlclose(lib);
    EXPECT_EQ(ReadAll(out), "Unknown\n3\nlibiodbcinst.so\nUnknown\n");
}

TEST(DriverManagerDetection, LibraryNamesAndEntryPoints)
{
    EXPECT_TRUE(DMCharacteristics::MatchDMLib("/usr/lib/x86_64-linux-gnu/libodbc.so.2"));
    EXPECT_TRUE(DMCharacteristics::MatchDMLib("/usr/lib/libiodbc.so.2.1.20"));
    EXPECT_TRUE(DMCharacteristics::MatchDMLib("/opt/LIBODBC.DYLIB"));
    EXPECT_FALSE(DMCharacteristics::MatchDMLib("/usr/lib/libodbcinst.so.2"));
    EXPECT_FALSE(DMCharacteristics::MatchDMLib("/usr/lib/libpq.so.5"));
    EXPECT_EQ(DMCharacteristics::DoNeedsDiagMessageTruncWorkaround("SQLExecDirect"), 0);
    EXPECT_EQ(DMCharacteristics::DoNeedsDiagMessageTruncWorkaround("SQLGetDiagRecW"), 1);
    EXPECT_EQ(DMCharacteristics::DoNeedsDiagMessageTruncWorkaround("sqlerror"), 1);
    EXPECT_EQ(DMCharacteristics::DoNeedsDiagMessageTruncWorkaround("__handle_error"), 2);
    EXPECT_EQ(DMCharacteristics::DoNeedsDiagMessageTruncWorkaround("SQ"), 2);
    EXPECT_FALSE(DMCharacteristics().NeedsDiagMessageTruncWorkaround());
}

namespace {

// The conversation of an application with unixODBC over the probe in diag
// mode, in a child process (it sets the environment the manager reads): connect and a failing SQLExecDirect (whose diagnostics the manager
// fetches at once), "app" in the log; then a SQLExecDirect that succeeds with
// information (the manager defers the fetch), "info" in the log, and the
// application's own SQLGetDiagRec. 0 when every call answered as expected.
int TalkThroughUnixOdbc(const std::string& in_dir, const std::string& in_log)
{
    setenv("ODBCSYSINI", in_dir.c_str(), 1);
    setenv("ODBCINI", (in_dir + "/odbc.ini").c_str(), 1);
    setenv("ODBCINSTINI", (in_dir + "/odbcinst.ini").c_str(), 1);
    setenv("PLENTH_DM_PROBE_DIAG", in_log.c_str(), 1);
    void* dm = dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!dm)
        return 10;
    typedef short (*AllocHandle)(short, void*, void**);
    typedef short (*SetEnvAttr)(void*, int, void*, int);
    typedef short (*Connect)(void*, const char*, short, const char*, short, const char*, short);
    typedef short (*ExecDirect)(void*, const char*, int);
    typedef short (*GetDiagRec)(short, void*, short, char*, int*, char*, short, short*);
    AllocHandle alloc = reinterpret_cast<AllocHandle>(dlsym(dm, "SQLAllocHandle"));
    SetEnvAttr setEnvAttr = reinterpret_cast<SetEnvAttr>(dlsym(dm, "SQLSetEnvAttr"));
    Connect connect = reinterpret_cast<Connect>(dlsym(dm, "SQLConnect"));
    ExecDirect execDirect = reinterpret_cast<ExecDirect>(dlsym(dm, "SQLExecDirect"));
    GetDiagRec getDiagRec = reinterpret_cast<GetDiagRec>(dlsym(dm, "SQLGetDiagRec"));
    if (!alloc || !setEnvAttr || !connect || !execDirect || !getDiagRec)
        return 11;
    void* env = nullptr;
    void* dbc = nullptr;
    void* stmt = nullptr;
    if (alloc(1 /* SQL_HANDLE_ENV */, nullptr, &env) != 0 ||
        setEnvAttr(env, 200 /* SQL_ATTR_ODBC_VERSION */, reinterpret_cast<void*>(3), 0) != 0 ||
        alloc(2 /* SQL_HANDLE_DBC */, env, &dbc) != 0)
        return 12;
    if (connect(dbc, "probe", -3 /* SQL_NTS */, "", 0, "", 0) != 0)
        return 13;
    if (alloc(3 /* SQL_HANDLE_STMT */, dbc, &stmt) != 0)
        return 14;
    if (execDirect(stmt, "select 1", -3) != -1 /* SQL_ERROR */)
        return 15;
    std::ofstream(in_log, std::ios::app) << "app\n";
    char state[6];
    int native = 0;
    char text[64];
    short length = 0;
    getDiagRec(3, stmt, 1, state, &native, text, sizeof(text), &length);
    if (execDirect(stmt, "info", -3) != 1 /* SQL_SUCCESS_WITH_INFO */)
        return 16;
    std::ofstream(in_log, std::ios::app) << "info\n";
    getDiagRec(3, stmt, 1, state, &native, text, sizeof(text), &length);
    return 0;
}

}  // namespace

// unixODBC fetches the driver's diagnostics by itself inside a failed
// SQLExecDirect: there the workaround applies; inside the application's own
// SQLGetDiagRec, which reaches the driver for deferred information, it does not. The manager runs in a child process, which ends
// without the leak check: the manager keeps what it allocated.
TEST(DriverManagerDetection, WorkaroundAppliesToDiagnosticsTheManagerFetchesItself)
{
    void* dm = dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!dm)
        GTEST_SKIP() << "libodbc.so.2 is not installed (Debian package libodbc2)";
    dlclose(dm);
    const std::string dir = MakeOdbcConfig();
    const std::string log = dir + "/diag.txt";
    EXPECT_EXIT(_exit(TalkThroughUnixOdbc(dir, log)), ::testing::ExitedWithCode(0), "")
        << ReadAll(log);

    const std::string all = ReadAll(log);
    const size_t app = all.find("app\n");
    const size_t info = all.find("info\n");
    ASSERT_NE(app, std::string::npos) << all;
    ASSERT_NE(info, std::string::npos) << all;
    const std::string insideExec = all.substr(0, app);
    const std::string insideApplicationCall = all.substr(info + 5);
    EXPECT_NE(insideExec.find("SQLGetDiagRec 1\n"), std::string::npos) << all;
    EXPECT_EQ(insideExec.find(" 0\n"), std::string::npos) << all;
    EXPECT_NE(insideApplicationCall.find("SQLGetDiagRec 0\n"), std::string::npos) << all;
    EXPECT_EQ(insideApplicationCall.find(" 1\n"), std::string::npos) << all;
}
