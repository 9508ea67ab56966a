// The dialect fixture (tests/peers/fixtures/dialect.sql) in a database of its
// own on a PostgreSQL peer: made and loaded once per server, by the superuser.
#pragma once

#include <unistd.h>

#include <string>

#include "TestEnv.h"

namespace dialecttest {

const char DIALECT_DATABASE[] = "dialect";

// A shell word holding in_s.
inline std::string ShellQuote(const std::string& in_s)
{
    std::string out = "'";
    for (char c : in_s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The psql command line of the superuser on the server, to which a database
// option ("-d NAME") and the input are appended.
inline std::string SuperuserPsql(const plenth_test::PgServer& in_server)
{
    const std::string runas = ::getuid() == 0 ? "runuser -u postgres -- " : "";
    return runas + "psql -X -q -v ON_ERROR_STOP=1 -h " + ShellQuote(in_server.SocketDir()) + " -p " +
           std::to_string(in_server.Port()) + " -U postgres ";
}

// Creates and loads the database unless this process already did for the
// server; false with psql's output in out_error when that fails.
inline bool LoadDialectFixture(const plenth_test::PgServer& in_server, std::string* out_error)
{
    static int s_loadedPort = 0;
    if (s_loadedPort == in_server.Port())
        return true;
    const std::string psql = SuperuserPsql(in_server);
    const std::string file = std::string(PLENTH_PEERS_DIR) + "/fixtures/dialect.sql";
    const std::string cmd = "(" + psql + "-d postgres -c " +
                            ShellQuote(std::string("DROP DATABASE IF EXISTS ") + DIALECT_DATABASE) + " -c " +
                            ShellQuote(std::string("CREATE DATABASE ") + DIALECT_DATABASE) + " && " + psql +
                            "-d " + DIALECT_DATABASE + " < " + ShellQuote(file) + ") 2>&1";
    std::string out;
    if (plenth_test::RunCommand(cmd, &out) != 0) {
        if (out_error)
            *out_error = out;
        return false;
    }
    s_loadedPort = in_server.Port();
    return true;
}

// A libpq conninfo for a role in the dialect database.
inline std::string DialectConnInfo(const plenth_test::PgServer& in_server, const std::string& in_user)
{
    return in_server.ConnInfo(in_user, std::string("sslmode=disable dbname=") + DIALECT_DATABASE);
}

}  // namespace dialecttest
