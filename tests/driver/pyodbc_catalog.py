#!/usr/bin/python3
"""pyodbc (on unixODBC) calls the catalog functions through the driver on a
database with the dialect and catalog fixtures: the catalog, schema and
table-type listings, tables by type list, primary keys, procedures, foreign
keys, the empty statistics, the type rows, one preparation per repeated call,
and patterns holding quotes and SQL kept out of the texts.
With a third argument "datashare" (the gateway reporting datashare_enabled=on)
the connection asks for every database and the cross-database views answer.
Run under with_gateway.sh: pyodbc_catalog.py DRIVER.so MESSAGES_DIR [datashare].
Prints "FAIL ..." per failed check."""
import os
import subprocess
import sys

import pyodbc_dm

pyodbc, port = pyodbc_dm.setup()
check = pyodbc_dm.Checks()

fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers", "fixtures")
psql = ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", os.environ["PGPEER_SOCKDIR"],
        "-p", os.environ["PGPEER_PORT"], "-U", "postgres"]
if os.getuid() == 0:
    psql = ["runuser", "-u", "postgres", "--"] + psql
# psql runs without the sanitizer runtimes preloaded for the driver.
plain = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
subprocess.run(psql + ["-d", "postgres", "-c", "CREATE DATABASE dialect"], check=True, env=plain,
               stdin=subprocess.DEVNULL, timeout=300)
for name in ("dialect.sql", "catalog.sql"):
    with open(os.path.join(fixtures, name)) as f:
        subprocess.run(psql + ["-d", "dialect"], stdin=f, check=True, env=plain, timeout=300)

datashare = len(sys.argv) > 3 and sys.argv[3] == "datashare"
connection = pyodbc.connect("DSN=plenth;Database=dialect;UID=scram_user;PWD=scram_user_pw" +
                            (";DatabaseMetadataCurrentDbOnly=0" if datashare else ""), autocommit=True)
cursor = connection.cursor()


def rows(result):
    return [tuple(r) for r in result.fetchall()]


def names(result):
    return [d[0].upper() for d in result.description]


listing = cursor.tables(catalog="%", schema="", table="")
check(names(listing) == ["TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"],
      "catalog listing columns %r" % names(listing))
found = rows(listing)
check(found == ([("dialect", None, None, None, ""), ("postgres", None, None, None, "")] if datashare
                else [("dialect", None, None, None, "")]), "catalog listing %r" % found)
if datashare:
    found = rows(cursor.tables(catalog="dial%", schema="catalog%", table="%"))
    check([(r[0], r[1], r[2], r[3]) for r in found] ==
          [("dialect", "catalog_fixture_ext", "sales", "EXTERNAL TABLE"), ("dialect", "catalog_fixture", "items", "TABLE"),
           ("dialect", "catalog_fixture", "orders", "TABLE"), ("dialect", "catalog_fixture", "item_counts", "VIEW"),
           ("dialect", "catalog_fixture", "item_names", "VIEW"), ("dialect", "catalog_fixture", "late_items", "VIEW")],
          "cross-database tables %r" % found)
    check(rows(cursor.tables(catalog="other", table="%")) == [], "another catalog's tables")
    connection.close()
    sys.exit(check.exit_code())
schemas = [r[1] for r in rows(cursor.tables(catalog="", schema="%", table=""))]
check("catalog_fixture" in schemas and "pg_catalog" not in schemas, "schema listing %r" % schemas)
types = [r[3] for r in rows(cursor.tables(catalog="", schema="", table="", tableType="%"))]
check(types == ["TABLE", "VIEW"], "table types %r" % types)

for type_list in ("'TABLE', 'VIEW'", "TABLE,VIEW"):
    found = [(r[2], r[3]) for r in rows(cursor.tables(schema="catalog_fixture", tableType=type_list))]
    check(found == [("items", "TABLE"), ("orders", "TABLE"), ("item_counts", "VIEW"), ("item_names", "VIEW"),
                    ("late_items", "VIEW")], "tables of %s: %r" % (type_list, found))
found = rows(cursor.tables(schema="catalog_fixture", tableType="TABLE,"))
check([r[2] for r in found] == ["items", "orders"], "tables of TABLE, %r" % found)
found = rows(cursor.tables(schema="catalog\\_fixture\\_ext", table="%"))
check([(r[1], r[2], r[3]) for r in found] == [("catalog_fixture_ext", "sales", "TABLE")],
      "external tables %r" % found)
# A pattern that matches an ordinary and an external schema: every table and
# column of both, as the listing of every schema has them.
every = sorted((r[1], r[2], r[3]) for r in rows(cursor.tables(schema="%")) if r[1].startswith("catalog_fixture"))
found = sorted((r[1], r[2], r[3]) for r in rows(cursor.tables(schema="catalog_fixture%")))
check(found == every and ("catalog_fixture", "items", "TABLE") in found and
      ("catalog_fixture_ext", "sales", "TABLE") in found, "tables of both kinds %r, not %r" % (found, every))
every = sorted((r[1], r[2], r[3]) for r in rows(cursor.columns(schema="%")) if r[1].startswith("catalog_fixture"))
found = sorted((r[1], r[2], r[3]) for r in rows(cursor.columns(schema="catalog_fixture%")))
check(found == every and ("catalog_fixture", "items", "price") in found and
      ("catalog_fixture_ext", "sales", "amount") in found, "columns of both kinds %r, not %r" % (found, every))
# psqlODBC, where installed, lists the same tables for the pattern, and the
# same columns of its tables (views differ on purpose: a late-binding view's
# columns come from the service's own function, which psqlODBC does not ask;
# psqlODBC also lists the columns of indexes and materialized views).
peer_so = os.environ.get("PLENTH_PSQLODBC_SO")
if peer_so:
    with open(os.path.join(os.environ["PLENTH_TEST_DIR"], "odbcinst.ini"), "a") as f:
        f.write("\n[psqlODBC]\nDriver=%s\n" % peer_so)
    peer = pyodbc.connect("DRIVER={psqlODBC};Server=127.0.0.1;Port=%s;Database=dialect;UID=scram_user;"
                          "PWD=scram_user_pw;SSLmode=disable" % port, autocommit=True)
    theirs = sorted((r[1], r[2]) for r in peer.cursor().tables(schema="catalog_fixture%").fetchall())
    ours = sorted((r[1], r[2]) for r in rows(cursor.tables(schema="catalog_fixture%")))
    check(ours == theirs, "tables of both kinds %r, psqlODBC %r" % (ours, theirs))
    tables = {(r[1], r[2]) for r in rows(cursor.tables(schema="catalog_fixture%", tableType="TABLE"))}
    theirs = sorted((r[1], r[2], r[3]) for r in peer.cursor().columns(schema="catalog_fixture%").fetchall()
                    if (r[1], r[2]) in tables)
    ours = sorted((r[1], r[2], r[3]) for r in rows(cursor.columns(schema="catalog_fixture%"))
                  if (r[1], r[2]) in tables)
    check(ours == theirs and ("catalog_fixture_ext", "sales") in tables and ("catalog_fixture", "items") in tables,
          "columns of both kinds %r, psqlODBC %r" % (ours, theirs))
    peer.close()
found = rows(cursor.columns(schema="catalog_fixture%", table="sales", column="amount"))
check([(r[1], r[2], r[3], r[4], r[6], r[8]) for r in found] == [("catalog_fixture_ext", "sales", "amount", 3, 12, 3)],
      "an external column among both kinds %r" % found)

for _ in range(2):
    keys = rows(cursor.primaryKeys("items", schema="catalog_fixture"))
    check([(r[3], r[4], r[5]) for r in keys] == [("region", 1, "items_pkey"), ("id", 2, "items_pkey")],
          "primary keys %r" % keys)
prepared = rows(cursor.execute("select name from pg_prepared_statements where name like 'PGODBCStmt-%' "
                               "and name like '%PrimaryKeys%'"))
check(prepared == [("PGODBCStmt-PrimaryKeysSchemaTable",)], "prepared once %r" % prepared)

procedures = [(r[2], r[7]) for r in rows(cursor.procedures(schema="catalog_fixture"))]
check(procedures == [("add_item", 1), ("item_total", 2)], "procedures %r" % procedures)

references = rows(cursor.foreignKeys(table="items", schema="catalog_fixture"))
check([(r[2], r[3], r[6], r[7], r[8], r[11], r[12]) for r in references] ==
      [("items", "region", "orders", "region", 1, "orders_region_item_id_fkey", "items_pkey"),
       ("items", "id", "orders", "item_id", 2, "orders_region_item_id_fkey", "items_pkey")],
      "foreign keys %r" % references)

statistics = cursor.statistics("items", schema="catalog_fixture")
check(names(statistics)[:4] == ["TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "NON_UNIQUE"] and
      rows(statistics) == [], "statistics %r" % names(statistics))
type_rows = rows(cursor.getTypeInfo())
check(len(type_rows) == 41, "type rows %d" % len(type_rows))

columns = cursor.columns(table="items", schema="catalog_fixture")
check(names(columns)[:6] == ["TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME"],
      "columns' columns %r" % names(columns))
found = [(r[3], r[4], r[6], r[17]) for r in rows(columns)]
# region and id int4, name varchar(20), price numeric(10,2), doc text, bin bytea (UseUnicode on by default:
# the character columns are the wide codes).
check([f[0] for f in found] == ["region", "id", "name", "price", "doc", "bin"], "column names %r" % found)
check(found[0][1:] == (4, 10, "NO") and found[3][1:] == (2, 10, "YES"), "int and numeric columns %r" % found)
check(found[2][1] in (12, -9) and found[2][2] == 20, "varchar(20) column %r" % (found[2],))
check(found[5][1] in (-3, -4), "bytea column %r" % (found[5],))
found = [r[3] for r in rows(cursor.columns(table="items", schema="catalog_fixture", column="%i%"))]
check(found == ["region", "id", "price", "bin"], "column pattern %r" % found)

arguments = rows(cursor.procedureColumns(schema="catalog_fixture", procedure="add_item"))
check([(r[2], r[3], r[4], r[5]) for r in arguments] ==
      [("add_item", "r", 1, 4), ("add_item", "i", 1, 4), ("add_item", "n", 1, arguments[2][5] if arguments[2:] else 0)]
      and arguments[2][5] in (12, -9), "procedure arguments %r" % arguments)
returned = rows(cursor.procedureColumns(schema="catalog_fixture", procedure="item_total"))
check([(r[3], r[4], r[5]) for r in returned] == [("", 5, 2), ("r", 1, 4)], "function columns %r" % returned)

special = rows(cursor.rowIdColumns("items", schema="catalog_fixture"))
check(sorted(r[1] for r in special) == ["id", "region"], "row-id columns %r" % special)

for hostile in ("x'; drop table catalog_fixture.orders; --", "%' or '1'='1", "\\'; select 1; --"):
    check(rows(cursor.tables(schema=hostile, table="%")) == [], "pattern %r found rows" % hostile)
    check(rows(cursor.primaryKeys(hostile, schema="catalog_fixture")) == [], "key name %r found rows" % hostile)
check(rows(cursor.execute("select count(*) from catalog_fixture.orders")) == [(0,)], "orders kept")
texts = [r[0] for r in rows(cursor.execute("select statement from pg_prepared_statements "
                                           "where name like 'PGODBCStmt-%'"))]
leaks = [t for t in texts if "drop table" in t or "'1'='1" in t or "catalog_fixture" in t]
check(texts and not leaks, "argument text in a prepared statement %r" % leaks)
connection.close()
sys.exit(check.exit_code())
