// The statements the server runs only outside a transaction block, as the
// driver tells them from the text (the list checked against PostgreSQL 15).
#include <gtest/gtest.h>

#include "DialectTestUtil.h"
#include "PGOTransactionBlock.h"

using Talvik::PostgreSQLODBC::IsRefusedInTransactionBlock;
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

}  // namespace
