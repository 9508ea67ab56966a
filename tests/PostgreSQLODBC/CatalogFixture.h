// The catalog fixture (tests/peers/fixtures/catalog.sql): the service's catalog
// views over PostgreSQL's own catalogs, loaded by the superuser into the
// dialect fixture's database, so that both fixtures serve the catalog queries.
#pragma once

#include <string>

#include "DialectFixture.h"

namespace dialecttest {

const char CATALOG_DATABASE[] = "dialect";

// Loads catalog.sql into the fixture database (made first when this process has
// not made it yet), also when it was loaded before; false with psql's output
// in out_error when that fails.
inline bool InstallCatalogFixture(const plenth_test::PgServer& in_server, std::string* out_error)
{
    if (!LoadDialectFixture(in_server, out_error))
        return false;
    const std::string file = std::string(PLENTH_PEERS_DIR) + "/fixtures/catalog.sql";
    const std::string cmd =
        "(" + SuperuserPsql(in_server) + "-d " + CATALOG_DATABASE + " < " + ShellQuote(file) + ") 2>&1";
    std::string out;
    if (plenth_test::RunCommand(cmd, &out) != 0) {
        if (out_error)
            *out_error = out;
        return false;
    }
    return true;
}

// Loads both fixtures unless this process already did for the server.
inline bool LoadCatalogFixture(const plenth_test::PgServer& in_server, std::string* out_error)
{
    static int s_loadedPort = 0;
    if (s_loadedPort == in_server.Port())
        return true;
    if (!InstallCatalogFixture(in_server, out_error))
        return false;
    s_loadedPort = in_server.Port();
    return true;
}

// A libpq conninfo for a role in the catalog fixture's database.
inline std::string CatalogConnInfo(const plenth_test::PgServer& in_server, const std::string& in_user)
{
    return in_server.ConnInfo(in_user, std::string("sslmode=disable dbname=") + CATALOG_DATABASE);
}

}  // namespace dialecttest
