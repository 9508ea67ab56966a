#include <gtest/gtest.h>

#include <dlfcn.h>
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
    EXPECT_EQ(ReadAll(out), "unixODBC\n1\nlibodbcinst.so\n") << log;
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
    EXPECT_EQ(ReadAll(out), "iODBC\n3\nlibiodbcinst.so\n") << log;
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
    EXPECT_EQ(ReadAll(out), "Unknown\n3\nlibiodbcinst.so\n") << log;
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
    EXPECT_EQ(ReadAll(out), "Unknown\n3\nlibiodbcinst.so\n");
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
