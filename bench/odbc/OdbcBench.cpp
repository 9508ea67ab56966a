// Statements through unixODBC on this driver and on Debian's psqlODBC, both
// reaching one PostgreSQL 15 through the same start-up gateway: a bound
// rowset fetch of a million rows (rowset 1000 and rowset 1), SQLGetData per
// cell as text and as native C types, parameter-array INSERTs (10k-set arrays,
// and one 100k-set array with autocommit on and off), many small prepared
// queries and many small direct statements, and a 16-thread mix of inserts,
// selects and rollbacks, each through the plain and the wide exports; and
// the fetch modes' peak memory (copied rows among them).
//
// Every case connects on its own, so that bench/odbc/run.sh can run each in
// a process of its own (peak RSS is per process) and print the ratios. The
// connection strings come from PLENTH_BENCH_OURS, PLENTH_BENCH_THEIRS_PLAIN
// (psqlodbca) and PLENTH_BENCH_THEIRS_WIDE (psqlodbcw).
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OdbcMeasures.h"

namespace {

using odbc_bench::Diagnostic;
using odbc_bench::PeakRssMiB;

constexpr SQLULEN kRowset = 1000;
constexpr SQLULEN kParamRows = 10000;
constexpr long long kTableRows = 1000000;
constexpr long long kGetDataRows = 200000;
constexpr int kColumns = 8;  // bench_rows: id, big, amount, label, ts, flag, ratio, day
constexpr SQLLEN kCell = 40;

std::vector<SQLWCHAR> Wide(const std::string& in_text)
{
    std::vector<SQLWCHAR> out(in_text.begin(), in_text.end());  // the texts are ASCII
    out.push_back(0);
    return out;
}

// One connection and one statement of the driver and export family a case names.
class Session {
public:
    Session(benchmark::State& io_state, bool in_theirs, bool in_wide, const char* in_extra = "")
        : m_state(io_state), m_wide(in_wide)
    {
        const char* variable = !in_theirs ? "PLENTH_BENCH_OURS"
                               : in_wide  ? "PLENTH_BENCH_THEIRS_WIDE"
                                          : "PLENTH_BENCH_THEIRS_PLAIN";
        const char* base = std::getenv(variable);
        if (!base) {
            Fail(std::string(variable) + " is not set (run bench/odbc/run.sh)");
            return;
        }
        const std::string text = std::string(base) + in_extra;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        SQLRETURN rc;
        if (m_wide)
            rc = SQLDriverConnectW(m_dbc, nullptr, Wide(text).data(), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT);
        else
            rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, nullptr, 0,
                                  nullptr, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            Fail("connect: " + Diagnostic(SQL_HANDLE_DBC, m_dbc));
            return;
        }
        m_connected = true;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt);
    }

    ~Session()
    {
        if (m_stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        if (m_connected)
            SQLDisconnect(m_dbc);
        if (m_dbc)
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        if (m_env)
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    bool Ok() const { return !m_failed; }
    SQLHSTMT Stmt() const { return m_stmt; }
    SQLHDBC Dbc() const { return m_dbc; }

    // False (and the case skipped) when in_rc failed.
    bool Check(SQLRETURN in_rc, const char* in_what)
    {
        if (SQL_SUCCEEDED(in_rc) || in_rc == SQL_NO_DATA)
            return true;
        Fail(std::string(in_what) + ": " + Diagnostic(SQL_HANDLE_STMT, m_stmt));
        return false;
    }

    bool Fail(const std::string& in_why)
    {
        if (!m_failed)
            m_state.SkipWithError(in_why.c_str());
        m_failed = true;
        return false;
    }

    SQLRETURN ExecDirect(const char* in_sql)
    {
        return m_wide ? SQLExecDirectW(m_stmt, Wide(in_sql).data(), SQL_NTS)
                      : SQLExecDirect(m_stmt, (SQLCHAR*)in_sql, SQL_NTS);
    }

    SQLRETURN Prepare(const char* in_sql)
    {
        return m_wide ? SQLPrepareW(m_stmt, Wide(in_sql).data(), SQL_NTS)
                      : SQLPrepare(m_stmt, (SQLCHAR*)in_sql, SQL_NTS);
    }

    // Runs a statement on a second handle, for set-up outside the timing.
    bool Side(const char* in_sql)
    {
        SQLHSTMT side = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &side);
        const SQLRETURN rc = m_wide ? SQLExecDirectW(side, Wide(in_sql).data(), SQL_NTS)
                                    : SQLExecDirect(side, (SQLCHAR*)in_sql, SQL_NTS);
        const bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
        if (!ok)
            Fail(std::string(in_sql) + ": " + Diagnostic(SQL_HANDLE_STMT, side));
        SQLFreeHandle(SQL_HANDLE_STMT, side);
        return ok;
    }

private:
    benchmark::State& m_state;
    bool m_wide;
    bool m_failed = false;
    bool m_connected = false;
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

struct Row {
    char cell[kColumns][kCell];
    SQLLEN length[kColumns];
};

// Binds all columns row-wise as SQL_C_CHAR into in_rows with a rowset of in_size.
bool BindRowset(Session& io_session, std::vector<Row>& io_rows, SQLULEN in_size, SQLULEN* out_fetched)
{
    io_rows.assign(in_size, Row{});
    SQLHSTMT stmt = io_session.Stmt();
    if (!io_session.Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                                         reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0),
                          "row bind type") ||
        !io_session.Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                         reinterpret_cast<SQLPOINTER>(in_size), 0),
                          "rowset size") ||
        !io_session.Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, out_fetched, 0),
                          "rows fetched"))
        return false;
    for (int c = 0; c < kColumns; c++)
        if (!io_session.Check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR,
                                         io_rows[0].cell[c], kCell, &io_rows[0].length[c]),
                              "bind"))
            return false;
    return true;
}

// Fetches the open result to its end; false (and the case skipped) on a
// failure or when it held other than in_expected rows.
bool FetchExactly(Session& io_session, const std::vector<Row>& in_rows, const SQLULEN& in_fetched,
                  long long in_expected, long long& io_bytes)
{
    long long rows = 0;
    for (;;) {
        const SQLRETURN rc = SQLFetch(io_session.Stmt());
        if (rc == SQL_NO_DATA)
            break;
        if (!io_session.Check(rc, "fetch"))
            return false;
        for (SQLULEN r = 0; r < in_fetched; r++)
            io_bytes += in_rows[r].length[0] + in_rows[r].length[kColumns - 1];
        rows += static_cast<long long>(in_fetched);
    }
    SQLCloseCursor(io_session.Stmt());
    return rows == in_expected || io_session.Fail("fetched " + std::to_string(rows) + " rows");
}

void Rates(benchmark::State& io_state, long long in_rows)
{
    io_state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(in_rows),
                                                         benchmark::Counter::kIsRate);
    io_state.counters["peak_MiB"] = PeakRssMiB();
}

// Bound-column fetch of the whole table, in_extra selecting the driver's fetch mode.
void RunFetch(benchmark::State& io_state, bool in_theirs, bool in_wide, const char* in_extra,
              const char* in_sql, long long in_expected, SQLULEN in_rowset = kRowset)
{
    Session session(io_state, in_theirs, in_wide, in_extra);
    std::vector<Row> rows;
    SQLULEN fetched = 0;
    if (!session.Ok() || !BindRowset(session, rows, in_rowset, &fetched))
        return;
    long long total = 0, bytes = 0;
    for (auto _ : io_state) {
        if (!session.Check(session.ExecDirect(in_sql), "execute") ||
            !FetchExactly(session, rows, fetched, in_expected, bytes))
            return;
        total += in_expected;
    }
    benchmark::DoNotOptimize(bytes);
    Rates(io_state, total);
}

void FetchBound(benchmark::State& io_state)
{
    RunFetch(io_state, io_state.range(0), io_state.range(1), "", "select * from bench_rows",
             kTableRows);
}

// Bound fetch of 200k rows with a rowset of one row.
void FetchRowset1(benchmark::State& io_state)
{
    const std::string sql = "select * from bench_rows where id <= " + std::to_string(kGetDataRows);
    RunFetch(io_state, io_state.range(0), io_state.range(1), "", sql.c_str(), kGetDataRows, 1);
}

// Peak memory by fetch mode: declare/fetch (declare 1) for both drivers;
// with declare 0 this driver's single-row mode and psqlODBC's default (the
// whole result); with declare 2 this driver's copied rows (UseMultipleStatements=1).
void FetchModes(benchmark::State& io_state)
{
    const bool theirs = io_state.range(0);
    const long long declare = io_state.range(1);
    const long long millions = io_state.range(2);
    const char* extra = declare == 1 ? ";UseDeclareFetch=1;Fetch=1000"
                        : declare == 2 ? ";UseMultipleStatements=1"
                        : theirs       ? ""
                                       : ";SingleRowMode=1";
    const std::string sql = millions == 1 ? "select * from bench_rows"
                                          : "select b.* from bench_rows b, generate_series(1, " +
                                                std::to_string(millions) + ") g";
    RunFetch(io_state, theirs, false, extra, sql.c_str(), kTableRows * millions);
}

// Runs the 200k-row query per iteration and calls in_row(stmt) after each
// SQLFetch; in_row reads the cells and returns false on a failure.
template <class ReadRow>
void RunGetData(benchmark::State& io_state, Session& io_session, ReadRow in_row)
{
    if (!io_session.Ok())
        return;
    const std::string sql = "select * from bench_rows where id <= " + std::to_string(kGetDataRows);
    SQLHSTMT stmt = io_session.Stmt();
    long long total = 0;
    double executeSeconds = 0;
    for (auto _ : io_state) {
        // The execution's share: in the default mode it returns once the
        // whole result has arrived, so this is the server's delivery plus
        // the receive; the rest of the iteration is the per-cell work.
        const auto start = std::chrono::steady_clock::now();
        if (!io_session.Check(io_session.ExecDirect(sql.c_str()), "execute"))
            return;
        executeSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        long long rows = 0;
        for (;;) {
            const SQLRETURN rc = SQLFetch(stmt);
            if (rc == SQL_NO_DATA)
                break;
            if (!io_session.Check(rc, "fetch") || !in_row(stmt))
                return;
            rows++;
        }
        SQLCloseCursor(stmt);
        if (rows != kGetDataRows)
            return void(io_session.Fail("fetched " + std::to_string(rows) + " rows"));
        total += rows;
    }
    Rates(io_state, total);
    if (io_state.iterations() > 0)
        io_state.counters["execute_ms"] =
            1000 * executeSeconds / static_cast<double>(io_state.iterations());
    io_state.counters["cells_per_s"] =
        benchmark::Counter(static_cast<double>(total * kColumns), benchmark::Counter::kIsRate);
}

void GetDataPerCell(benchmark::State& io_state)
{
    Session session(io_state, io_state.range(0), io_state.range(1));
    long long bytes = 0;
    RunGetData(io_state, session, [&](SQLHSTMT in_stmt) {
        char cell[kCell];
        SQLLEN length = 0;
        for (SQLUSMALLINT c = 1; c <= kColumns; c++) {
            if (!session.Check(SQLGetData(in_stmt, c, SQL_C_CHAR, cell, sizeof cell, &length),
                               "get data"))
                return false;
            bytes += length;
        }
        return true;
    });
    benchmark::DoNotOptimize(bytes);
}

// SQLGetData of every cell into the column's native C type: int4, int8,
// numeric and float8 as numbers, text as characters, timestamp and date as
// structures, bool as a bit. The values' sum is a counter, the same for
// both drivers when they read alike.
void GetDataNative(benchmark::State& io_state)
{
    Session session(io_state, io_state.range(0), io_state.range(1));
    double checksum = 0;
    RunGetData(io_state, session, [&](SQLHSTMT in_stmt) {
        SQLINTEGER id = 0;
        SQLBIGINT big = 0;
        double amount = 0, ratio = 0;
        char label[kCell];
        SQL_TIMESTAMP_STRUCT ts{};
        unsigned char flag = 0;
        SQL_DATE_STRUCT day{};
        SQLLEN length = 0;
        if (!session.Check(SQLGetData(in_stmt, 1, SQL_C_SLONG, &id, 0, &length), "id") ||
            !session.Check(SQLGetData(in_stmt, 2, SQL_C_SBIGINT, &big, 0, &length), "big") ||
            !session.Check(SQLGetData(in_stmt, 3, SQL_C_DOUBLE, &amount, 0, &length), "amount") ||
            !session.Check(SQLGetData(in_stmt, 4, SQL_C_CHAR, label, sizeof label, &length), "label") ||
            !session.Check(SQLGetData(in_stmt, 5, SQL_C_TYPE_TIMESTAMP, &ts, 0, &length), "ts") ||
            !session.Check(SQLGetData(in_stmt, 6, SQL_C_BIT, &flag, 0, &length), "flag") ||
            !session.Check(SQLGetData(in_stmt, 7, SQL_C_DOUBLE, &ratio, 0, &length), "ratio") ||
            !session.Check(SQLGetData(in_stmt, 8, SQL_C_TYPE_DATE, &day, 0, &length), "day"))
            return false;
        checksum += id + static_cast<double>(big % 1000) + amount + ratio + ts.second + flag +
                    day.day + length;
        return true;
    });
    if (io_state.iterations() > 0)
        io_state.counters["checksum"] = checksum / static_cast<double>(io_state.iterations());
}

struct ParamRow {
    char id[12];
    SQLLEN idLength;
    char label[24];
    SQLLEN labelLength;
    char amount[24];
    SQLLEN amountLength;
    char ts[24];
    SQLLEN tsLength;
};

// Prepares in_sql for row-wise ParamRow arrays of in_sets sets, with the
// processed count and the status array.
bool PrepareArray(Session& io_session, const char* in_sql, SQLULEN in_sets, SQLULEN* out_processed,
                  std::vector<SQLUSMALLINT>& io_statuses)
{
    SQLHSTMT stmt = io_session.Stmt();
    io_statuses.assign(in_sets, 0);
    return io_session.Check(io_session.Prepare(in_sql), "prepare") &&
           io_session.Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                                           reinterpret_cast<SQLPOINTER>(sizeof(ParamRow)), 0),
                            "param bind type") &&
           io_session.Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE,
                                           reinterpret_cast<SQLPOINTER>(in_sets), 0),
                            "paramset size") &&
           io_session.Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, out_processed, 0),
                            "processed") &&
           io_session.Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, io_statuses.data(), 0),
                            "statuses");
}

// Ten executions of a prepared INSERT with 10k-row parameter arrays (100k
// rows) per iteration; the table is emptied between iterations, untimed.
void InsertArrays(benchmark::State& io_state)
{
    Session session(io_state, io_state.range(0), io_state.range(1));
    if (!session.Ok() || !session.Side("create temp table bench_sink (id int4, label text, "
                                       "amount numeric(12,4), ts timestamp)"))
        return;
    constexpr int kExecutions = 10;
    std::vector<ParamRow> rows(kParamRows * kExecutions);
    for (size_t i = 0; i < rows.size(); i++) {
        ParamRow& p = rows[i];
        p.idLength = std::snprintf(p.id, sizeof p.id, "%zu", i);
        p.labelLength = std::snprintf(p.label, sizeof p.label, "name-%zu", i);
        p.amountLength = std::snprintf(p.amount, sizeof p.amount, "%zu.%04zu", i / 7, i % 10000);
        p.tsLength = std::snprintf(p.ts, sizeof p.ts, "2020-01-01 %02zu:%02zu:%02zu", i / 3600 % 24,
                                   i / 60 % 60, i % 60);
    }
    SQLHSTMT stmt = session.Stmt();
    SQLULEN processed = 0;
    std::vector<SQLUSMALLINT> statuses;
    if (!PrepareArray(session, "insert into bench_sink values (?, ?, ?, ?)", kParamRows, &processed,
                      statuses))
        return;
    long long total = 0;
    for (auto _ : io_state) {
        for (int e = 0; e < kExecutions; e++) {
            ParamRow& p = rows[static_cast<size_t>(e) * kParamRows];
            const bool bound =
                session.Check(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0,
                                               0, p.id, sizeof p.id, &p.idLength),
                              "bind") &&
                session.Check(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                               255, 0, p.label, sizeof p.label, &p.labelLength),
                              "bind") &&
                session.Check(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 12,
                                               4, p.amount, sizeof p.amount, &p.amountLength),
                              "bind") &&
                session.Check(SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR,
                                               SQL_TYPE_TIMESTAMP, 19, 0, p.ts, sizeof p.ts,
                                               &p.tsLength),
                              "bind");
            if (!bound || !session.Check(SQLExecute(stmt), "execute"))
                return;
            if (processed != kParamRows)
                return void(session.Fail("processed " + std::to_string(processed)));
            for (SQLUSMALLINT s : statuses)
                if (s != SQL_PARAM_SUCCESS && s != SQL_PARAM_SUCCESS_WITH_INFO)
                    return void(session.Fail("a set's status is " + std::to_string(s)));
            total += static_cast<long long>(processed);
        }
        io_state.PauseTiming();
        const bool emptied = session.Side("truncate bench_sink");
        io_state.ResumeTiming();
        if (!emptied)
            return;
    }
    Rates(io_state, total);
}

// One INSERT of a single 100k-set parameter array (int4, varchar, numeric)
// per iteration, autocommit on or off (then committed in the timing); the
// table is emptied between iterations, untimed. Past 32767 sets the driver
// runs an array set by set: this measures a statement per set.
void InsertBigArray(benchmark::State& io_state)
{
    const bool autocommit = io_state.range(2);
    Session session(io_state, io_state.range(0), io_state.range(1));
    if (!session.Ok() || !session.Side("create temp table bench_big (id int4, label varchar(255), "
                                       "amount numeric(12,4)) on commit preserve rows"))
        return;
    constexpr SQLULEN kSets = 100000;
    std::vector<ParamRow> rows(kSets);
    for (size_t i = 0; i < rows.size(); i++) {
        ParamRow& p = rows[i];
        p.idLength = std::snprintf(p.id, sizeof p.id, "%zu", i);
        p.labelLength = std::snprintf(p.label, sizeof p.label, "name-%zu", i);
        p.amountLength = std::snprintf(p.amount, sizeof p.amount, "%zu.%04zu", i / 7, i % 10000);
    }
    SQLHSTMT stmt = session.Stmt();
    SQLULEN processed = 0;
    std::vector<SQLUSMALLINT> statuses;
    ParamRow& p = rows[0];
    if (!PrepareArray(session, "insert into bench_big values (?, ?, ?)", kSets, &processed, statuses) ||
        !session.Check(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0,
                                        p.id, sizeof p.id, &p.idLength),
                       "bind") ||
        !session.Check(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0,
                                        p.label, sizeof p.label, &p.labelLength),
                       "bind") ||
        !session.Check(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 12, 4,
                                        p.amount, sizeof p.amount, &p.amountLength),
                       "bind"))
        return;
    if (!autocommit &&
        !session.Check(SQLSetConnectAttr(session.Dbc(), SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                       "autocommit"))
        return;
    long long total = 0;
    for (auto _ : io_state) {
        if (!session.Check(SQLExecute(stmt), "execute"))
            return;
        if (!autocommit && !session.Check(SQLEndTran(SQL_HANDLE_DBC, session.Dbc(), SQL_COMMIT),
                                          "commit"))
            return;
        if (processed != kSets)
            return void(session.Fail("processed " + std::to_string(processed)));
        for (SQLUSMALLINT s : statuses)
            if (s != SQL_PARAM_SUCCESS && s != SQL_PARAM_SUCCESS_WITH_INFO)
                return void(session.Fail("a set's status is " + std::to_string(s)));
        total += static_cast<long long>(processed);
        io_state.PauseTiming();
        const bool emptied = session.Side("truncate bench_big") &&
                             (autocommit || SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, session.Dbc(),
                                                                    SQL_COMMIT)));
        io_state.ResumeTiming();
        if (!emptied)
            return void(session.Fail("truncate"));
    }
    Rates(io_state, total);
}

// SQLExecDirect of a one-row query, its fetch and SQLCloseCursor, per iteration.
void SmallStatements(benchmark::State& io_state)
{
    Session session(io_state, io_state.range(0), io_state.range(1));
    if (!session.Ok())
        return;
    SQLHSTMT stmt = session.Stmt();
    long long sum = 0;
    for (auto _ : io_state) {
        SQLINTEGER value = 0;
        SQLLEN length = 0;
        if (!session.Check(session.ExecDirect("select 1"), "execute") ||
            !session.Check(SQLFetch(stmt), "fetch") ||
            !session.Check(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &length), "get data"))
            return;
        SQLCloseCursor(stmt);
        sum += value;
    }
    if (sum != static_cast<long long>(io_state.iterations()))
        session.Fail("the values summed to " + std::to_string(sum));
    io_state.counters["queries_per_s"] =
        benchmark::Counter(static_cast<double>(io_state.iterations()), benchmark::Counter::kIsRate);
    io_state.counters["peak_MiB"] = PeakRssMiB();
}

// One prepared ten-row query per iteration, its columns bound, its key a
// SQL_C_CHAR parameter.
void SmallQueries(benchmark::State& io_state)
{
    Session session(io_state, io_state.range(0), io_state.range(1));
    std::vector<Row> rows;
    SQLULEN fetched = 0;
    if (!session.Ok() || !BindRowset(session, rows, 10, &fetched))
        return;
    SQLHSTMT stmt = session.Stmt();
    char key[12];
    SQLLEN keyLength = 0;
    if (!session.Check(session.Prepare("select * from bench_rows where id between ? and ? + 9"),
                       "prepare"))
        return;
    for (SQLUSMALLINT p = 1; p <= 2; p++)
        if (!session.Check(SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0,
                                            key, sizeof key, &keyLength),
                           "bind"))
            return;
    long long total = 0, bytes = 0, n = 0;
    for (auto _ : io_state) {
        keyLength = std::snprintf(key, sizeof key, "%lld", 1 + (n++ * 9973) % (kTableRows - 10));
        if (!session.Check(SQLExecute(stmt), "execute") ||
            !FetchExactly(session, rows, fetched, 10, bytes))
            return;
        total += 10;
    }
    benchmark::DoNotOptimize(bytes);
    Rates(io_state, total);
    io_state.counters["queries_per_s"] =
        benchmark::Counter(static_cast<double>(io_state.iterations()), benchmark::Counter::kIsRate);
}

// A 16-thread mix, as an application server's pool runs it: each thread on
// a connection of its own (autocommit off) runs rounds of a one-row INSERT
// with two bound parameters, a one-row SELECT of that row by its key (fetch,
// SQLGetData, close) and the end of the transaction: a rollback every fourth
// round, else a commit. One iteration: every thread runs kMixRounds rounds.
constexpr int kMixThreads = 16;
constexpr int kMixRounds = 100;

void ThreadedMix(benchmark::State& io_state)
{
    std::vector<std::unique_ptr<Session>> sessions;
    for (int t = 0; t < kMixThreads; t++) {
        sessions.emplace_back(new Session(io_state, io_state.range(0), io_state.range(1)));
        Session& session = *sessions.back();
        if (!session.Ok() ||
            !session.Side("create temp table bench_mix (id int4, label varchar(40)) "
                          "on commit preserve rows") ||
            !session.Check(SQLSetConnectAttr(session.Dbc(), SQL_ATTR_AUTOCOMMIT,
                                             reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                           "autocommit"))
            return;
    }
    std::vector<std::string> failures(kMixThreads);
    int next = 0;
    for (auto _ : io_state) {
        const int base = next;
        next += kMixRounds;
        std::vector<std::thread> workers;
        for (int t = 0; t < kMixThreads; t++) {
            workers.emplace_back([&sessions, &failures, t, base] {
                Session& session = *sessions[t];
                SQLHSTMT stmt = session.Stmt();
                std::string& failure = failures[t];
                auto ok = [&](SQLRETURN in_rc, const char* in_what) {
                    if (SQL_SUCCEEDED(in_rc) || in_rc == SQL_NO_DATA)
                        return true;
                    failure = std::string(in_what) + ": " + Diagnostic(SQL_HANDLE_STMT, stmt);
                    return false;
                };
                SQLINTEGER id = 0;
                char label[40];
                SQLLEN labelLength = 0;
                if (!ok(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                         &id, 0, nullptr),
                        "bind") ||
                    !ok(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0,
                                         label, sizeof label, &labelLength),
                        "bind"))
                    return;
                for (int round = 0; round < kMixRounds; round++) {
                    id = base + round;
                    labelLength = std::snprintf(label, sizeof label, "row-%d-%d", t, id);
                    if (!ok(session.ExecDirect("insert into bench_mix values (?, ?)"), "insert"))
                        return;
                    // The select's one parameter is the key; the label is read back.
                    char read[40] = {0};
                    SQLLEN readLength = 0;
                    if (!ok(session.ExecDirect("select label from bench_mix where id = ?"), "select") ||
                        !ok(SQLFetch(stmt), "fetch") ||
                        !ok(SQLGetData(stmt, 1, SQL_C_CHAR, read, sizeof read, &readLength),
                            "get data"))
                        return;
                    SQLCloseCursor(stmt);
                    if (readLength != labelLength || std::memcmp(read, label, labelLength) != 0) {
                        failure = "read back " + std::string(read) + " for " + label;
                        return;
                    }
                    const SQLSMALLINT end = round % 4 == 3 ? SQL_ROLLBACK : SQL_COMMIT;
                    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, session.Dbc(), end))) {
                        failure = "end of transaction: " + Diagnostic(SQL_HANDLE_DBC, session.Dbc());
                        return;
                    }
                }
            });
        }
        for (std::thread& worker : workers)
            worker.join();
        for (int t = 0; t < kMixThreads; t++)
            if (!failures[t].empty())
                return void(sessions[t]->Fail("thread " + std::to_string(t) + ": " + failures[t]));
    }
    io_state.counters["statements_per_s"] = benchmark::Counter(
        static_cast<double>(io_state.iterations()) * kMixThreads * kMixRounds * 3,
        benchmark::Counter::kIsRate);
    io_state.counters["peak_MiB"] = PeakRssMiB();
}

void BothDriversBothExports(benchmark::internal::Benchmark* io_bench)
{
    io_bench->ArgNames({"psqlodbc", "wide"});
    for (int wide = 0; wide <= 1; wide++)
        for (int theirs = 0; theirs <= 1; theirs++)
            io_bench->Args({theirs, wide});
    io_bench->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(FetchBound)->Apply(BothDriversBothExports)->Iterations(3);
BENCHMARK(GetDataPerCell)->Apply(BothDriversBothExports)->Iterations(3);
BENCHMARK(InsertArrays)->Apply(BothDriversBothExports)->Iterations(3);
BENCHMARK(FetchRowset1)->Apply(BothDriversBothExports)->Iterations(3);
BENCHMARK(GetDataNative)->Apply(BothDriversBothExports)->Iterations(3);
BENCHMARK(SmallQueries)->Apply(BothDriversBothExports)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SmallStatements)->Apply(BothDriversBothExports)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ThreadedMix)->Apply(BothDriversBothExports)->Iterations(3);
BENCHMARK(InsertBigArray)
    ->ArgNames({"psqlodbc", "wide", "autocommit"})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FetchModes)
    ->ArgNames({"psqlodbc", "declare", "mrows"})
    ->Args({0, 0, 1})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Args({0, 2, 1})
    ->Args({1, 0, 1})
    ->Args({0, 0, 4})
    ->Args({0, 1, 4})
    ->Args({1, 1, 4})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
