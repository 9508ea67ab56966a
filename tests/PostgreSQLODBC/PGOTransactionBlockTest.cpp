// The statements the server runs only outside a transaction block, as the
// driver tells them from the text (the list checked against PostgreSQL 15).
#include <gtest/gtest.h>

#include "DialectTestUtil.h"
#include "PGOTransactionBlock.h"

using Talvik::PostgreSQLODBC::IsRefusedInTransactionBlock;
using Talvik::PostgreSQLODBC::IsSingleQuery;
using namespace dialecttest;

namespace {

TEST(PGOTransactionBlock, RefusedStatements)
{
    for (const char* sql : {
             "vacuum", "VACUUM;", "  vacuum full analyze t", "vacuum (verbose, analyze) t",
             "-- routine\nVacuum t", "/* a /* nested */ comment */ vacuum", "create database d",
             "DROP DATABASE IF EXISTS d", "create tablespace s location '/x'", "drop tablespace s",
             "alter system set work_mem = '4MB'", "alter database d set tablespace s",
             "create index concurrently i on t(a)", "create unique index concurrently on t(a)",
             "drop index concurrently if exists i", "reindex table concurrently t",
             "reindex (verbose) index concurrently i", "reindex database d", "reindex system d",
             "REINDEX SCHEMA public", "reindex (verbose) schema s", "cluster", "cluster verbose;",
             "discard all", "commit prepared 'x'", "rollback prepared 'x'",
             "alter table p detach partition p1 concurrently", "vacuum; select 1"})
        EXPECT_TRUE(IsRefusedInTransactionBlock(W(sql))) << sql;
}

TEST(PGOTransactionBlock, StatementsThatRunInABlock)
{
    for (const char* sql : {
             "", "   ", "analyze", "analyze t", "select 'vacuum'", "select 1; vacuum",
             "create table database(a int)", "create index i on t(a)", "create index concurrently_i on t(a)",
             "drop index i", "reindex table t", "reindex index i", "cluster t", "cluster verbose t",
             "cluster t using i", "discard plans", "commit", "rollback", "alter database d rename to e",
             "alter table p detach partition p1", "alter table t add column concurrently int",
             "\"vacuum\"", "E'vacuum'", "vacuumdb", "with x as (select 1) select * from x",
             "/* unclosed vacuum", "-- vacuum"})
        EXPECT_FALSE(IsRefusedInTransactionBlock(W(sql))) << sql;
    EXPECT_FALSE(IsRefusedInTransactionBlock(Talvik::Support::talvik_wstring()));
}

// The texts a streaming cursor may run behind a savepoint and cancel back to
// it: one query that cannot end the block and writes nothing of its own.
TEST(PGOTransactionBlock, SingleQueries)
{
    const struct {
        const char* sql;
        bool single;
    } cases[] = {
        {"select 1", true},
        {"  SELECT * FROM t;  ; -- done", true},
        {"(select 1) union (select 2)", true},
        {"values (1), (2)", true},
        {"table t", true},
        {"with x as (select 1) select * from x", true},
        {"select 'insert; delete' from t", true},
        {"select \"update\" from t /* delete */", true},
        {"select updated_at, inserts from t", true},
        {"select 1; select 2", false},
        {"select 1; commit", false},
        {"commit", false},
        {"insert into t values (1)", false},
        {"with d as (delete from t returning *) select * from d", false},
        {"WITH u AS (UPDATE t SET a = 1 RETURNING a) SELECT a FROM u", false},
        {"with i as (insert into t values (1) returning a) select a from i", false},
        {"with m as (select 1) merge into t using m on true when matched then do nothing", false},
        {"selectx 1", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.single, IsSingleQuery(c.sql, false)) << c.sql;
    // A backslash escapes the quote only where the session reads it so:
    // then the word stands outside the strings.
    EXPECT_FALSE(IsSingleQuery("select 'a\\'' delete'", true));
    EXPECT_TRUE(IsSingleQuery("select 'a\\'' delete'", false));
}

}  // namespace
