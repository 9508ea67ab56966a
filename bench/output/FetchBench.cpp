// Fetching 1M rows of 8 columns from an in-memory result through the
// forward-only cursor into bound arrays (rowsets of 1 and of 100), and a plain
// glibc loop (memcpy, snprintf) that fills the same buffers; the ratio of the
// two is printed at the end.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "AppDescriptor.h"
#include "Connection.h"
#include "DSIColumnMetadata.h"
#include "DSIResultSetColumn.h"
#include "DSIResultSetColumns.h"
#include "DSIStatement.h"
#include "DiagManager.h"
#include "Driver.h"
#include "Environment.h"
#include "ExplicitAppDescriptor.h"
#include "ForwardOnlyCursor.h"
#include "ICursorStatement.h"
#include "IResult.h"
#include "TestDataStore.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace {

using namespace Talvik;

// A multiple of both rowset sizes used below, so every rowset comes out full: 1000000 rows make
// 10000 rowsets of 100.
const int64_t ROWS = 1000000;
const int DISTINCT = 1000;
const int TEXT_SIZE = 32;
// SQL_TYPES, C_TYPES and C_SIZES are parallel arrays indexed by the column from 0, and Rows::cells
// follows the same order. A change to one column has to be made in all four, and the loops over
// columns count to a literal 8.
const int16_t SQL_TYPES[8] = {SQL_INTEGER, SQL_BIGINT, SQL_DOUBLE, SQL_VARCHAR,
                              SQL_INTEGER, SQL_DOUBLE, SQL_VARCHAR, SQL_BIGINT};
const int16_t C_TYPES[8] = {SQL_C_SLONG, SQL_C_SBIGINT, SQL_C_DOUBLE, SQL_C_CHAR,
                            SQL_C_SLONG, SQL_C_DOUBLE, SQL_C_CHAR, SQL_C_SBIGINT};
// Bytes from one row's value to the next in a bound array, so row 5 of column 3 starts at byte 5 *
// 32 = 160. The text size includes the terminating zero.
const int C_SIZES[8] = {4, 8, 8, TEXT_SIZE, 4, 8, TEXT_SIZE, 8};

// 1000 distinct rows repeated up to ROWS; cells are kept as they would lie in
// a row buffer (fixed values as their C struct, text as UTF-8 bytes).
struct Rows {
    // Indexed by column first, then by distinct row.
    std::vector<std::string> cells[8];
    Rows()
    {
        for (int r = 0; r < DISTINCT; ++r) {
            // The last row, 999, gets 6993, 999002997 and 249.75, so the integers fit their 32 and
            // 64 bits. The fixed values are stored with an explicit length because their bytes may
            // contain zeros.
            const int32_t i = r * 7;
            const int64_t b = int64_t(r) * 1000003;
            const double d = r * 0.25;
            char text[TEXT_SIZE];
            // The longest text is "customer 999", 12 characters, or 16 with " ltd" in column 6.
            // Both fit TEXT_SIZE with the terminator, so neither side of the comparison has to
            // truncate.
            std::snprintf(text, sizeof(text), "customer %d", r);
            cells[0].emplace_back(reinterpret_cast<const char*>(&i), 4);
            cells[1].emplace_back(reinterpret_cast<const char*>(&b), 8);
            cells[2].emplace_back(reinterpret_cast<const char*>(&d), 8);
            cells[3].emplace_back(text);
            cells[4].emplace_back(reinterpret_cast<const char*>(&i), 4);
            cells[5].emplace_back(reinterpret_cast<const char*>(&d), 8);
            cells[6].emplace_back(std::string(text) + " ltd");
            cells[7].emplace_back(reinterpret_cast<const char*>(&b), 8);
        }
    }
};
const Rows& TheRows()
{
    // Built on the first call, which can fall inside a timed pass of the cursor benchmark. Both
    // benchmarks keep their fastest pass, so a slow first one does not set the result.
    static Rows rows;
    return rows;
}

// A result that stores no rows of its own: Move advances a counter and RetrieveData looks the cell
// up in TheRows. The counter never goes back, so an object serves one pass over the rows.
class BenchResult : public DSI::IResult {
public:
    explicit BenchResult(DSI::IConnection& in_connection)
    {
        // Columns are added in the order of SQL_TYPES, which lets RetrieveData use its column
        // number as an index into that array. Text is declared UTF-8 because the cells hold UTF-8
        // bytes.
        for (int16_t type : SQL_TYPES) {
            Support::AutoPtr<Support::SqlTypeMetadata> metadata(
                in_connection.GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(
                    type, false, Support::TDW_BUFFER_OWNED));
            if (type == SQL_VARCHAR)
                metadata->SetEncoding(Support::ENC_UTF_8);
            m_columns.AddColumn(Support::AutoPtr<DSI::IColumn>(new DSI::DSIResultSetColumn(
                std::move(metadata),
                Support::AutoPtr<DSI::DSIColumnMetadata>(new DSI::DSIColumnMetadata()))));
        }
    }
    // Goes with IsBulkFetchSupported, which answers false: values are delivered by RetrieveData
    // alone, one cell at a time.
    uint32_t BulkFetch(uint32_t, const std::vector<DSI::IBulkProcessor*>&) override { return 0; }
    void CloseCursor() override {}
    void SetDataNeeded(uint16_t, bool) override {}
    bool GetDataNeeded(uint16_t) override { return true; }
    using IResult::RetrieveData;
    // Copies one cell, or a part of a text cell, and returns true while bytes remain after that
    // part. The column counts from 0 here, whereas SqlBindCol below counts from 1.
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override
    {
        // Row 1234 reads distinct row 234. Move must have succeeded first, since the starting
        // value of -1 gives no valid index.
        const std::string& cell = TheRows().cells[in_column][static_cast<size_t>(m_row % DISTINCT)];
        // A fixed-size value is copied whole, ignoring the offset and the size limit, so the
        // buffer must have room for its 4 or 8 bytes.
        if (SQL_TYPES[in_column] != SQL_VARCHAR) {
            std::memcpy(io_data->GetBuffer(), cell.data(), cell.size());
            return false;
        }
        // An offset past the end is cut to the cell's size, which keeps the subtraction below from
        // wrapping. For "customer 7" (10 bytes) with offset 4 and limit 3, the copy is "ome" and
        // the result is true, as 7 is less than 10.
        const size_t offset = std::min(cell.size(), static_cast<size_t>(in_offset));
        size_t count = cell.size() - offset;
        // A negative limit means the whole remainder.
        if (in_maxSize >= 0)
            count = std::min(count, static_cast<size_t>(in_maxSize));
        // The length is set before the buffer's address is taken, so the copy would still go to
        // the right place if setting it moved the buffer.
        io_data->SetLength(static_cast<uint32_t>(count));
        std::memcpy(io_data->GetBuffer(), cell.data() + offset, count);
        return offset + count < cell.size();
    }
    void MarkCell(uint16_t) override {}
    DSI::DSIResultType GetResultType() override { return DSI::RESULT_SET; }
    bool HasRowCount() override { return false; }
    DSI::IColumns* GetSelectColumns() override { return &m_columns; }
    bool IsBulkFetchSupported(std::set<uint32_t>&) override { return false; }
    void SetCursorType(DSI::DSICursorType) override {}
    void SetFetchRowsetSize(uint32_t) override {}
    // Direction and distance are ignored: each call steps one row forward. The first call lands on
    // row 0, and the call after row 999999 returns false.
    bool Move(DSI::DSIDirection, int32_t) override { return ++m_row < ROWS; }

private:
    DSI::DSIResultSetColumns m_columns;
    int64_t m_row = -1;
};

// Has no data engine because nothing is prepared or executed here; the benchmark hands its result
// straight to the cursor.
class BenchStatement : public DSI::DSIStatement {
public:
    explicit BenchStatement(DSI::IConnection* in_connection) : DSIStatement(in_connection, true) {}
    DSI::IDataEngine* CreateDataEngine() override { return nullptr; }
};

// Gives the cursor the statement and connection it asks for. It holds the connection by reference
// and hands out a pointer to its own statement member, so it must outlive the cursors built on it.
struct Owner : ODBC::ICursorStatement {
    explicit Owner(DSI::IConnection& in_connection) : connection(in_connection), statement(&in_connection) {}
    DSI::IStatement* GetDSIStatement() override { return &statement; }
    DSI::IConnection& GetDSIConnection() override { return connection; }
    Support::ILogger* GetLog() override { return nullptr; }
    DSI::IConnection& connection;
    BenchStatement statement;
};

// A connection of the test data store, made once for the process.
ODBC::Connection& TheConnection()
{
    // The object is reached through a pointer that is never deleted, so it stays valid for every
    // benchmark run in the process.
    static ODBC::Connection* connection = [] {
        char dir[] = "/tmp/plenth-fetch-bench-XXXXXX";
        // mkdtemp writes the final name over the X characters, which is why dir is a writable
        // array.
        if (!::mkdtemp(dir))
            std::abort();
        const std::string ini = std::string(dir) + "/talvik.ini";
        ::setenv("TALVIKINI", ini.c_str(), 1);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the driver is first asked for.
        std::ofstream(ini) << "[Driver]\nDRIVERMANAGERENCODING=UTF-16\nERRORMESSAGESPATH="
                           << PLENTH_MESSAGES_DIR << "\n";
        odbctest::g_store.Reset();
        void* environmentHandle = nullptr;
        ODBC::Driver::GetDriver()->CreateEnvironment(&environmentHandle);
        ODBC::Environment* environment =
            ODBC::Driver::GetDriverUnchecked()->GetEnvironment(environmentHandle);
        // ODBC requires the version to be set on an environment before a connection is allocated
        // from it.
        environment->SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        void* handle = nullptr;
        environment->SQLAllocHandle(SQL_HANDLE_DBC, nullptr, &handle);
        return ODBC::Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(handle);
    }();
    return *connection;
}

// The bound arrays of one rowset, column-wise.
struct Buffers {
    // Bound by address, so these vectors must not be resized while a descriptor points into them.
    std::vector<char> data[8];
    std::vector<SQLLEN> lengths[8];
    explicit Buffers(size_t in_rows)
    {
        for (int c = 0; c < 8; ++c) {
            data[c].assign(in_rows * C_SIZES[c], 0);
            lengths[c].assign(in_rows, 0);
        }
    }
};

// The fastest pass in seconds, keyed by rowset size. Each benchmark fills one map and main pairs
// the entries by key.
std::map<int64_t, double> g_cursorSeconds;
std::map<int64_t, double> g_glibcSeconds;

void BM_CursorFetchRowset(benchmark::State& state)
{
    const SQLULEN rowsetSize = static_cast<SQLULEN>(state.range(0));
    ODBC::Connection& connection = TheConnection();
    DSI::IConnection& dsi = *connection.GetDSIConnection();
    ODBC::DiagManager diag(connection.GetDiagManager().GetMessageSource());
    ODBC::ExplicitAppDescriptor ard(ODBC::Driver::GetDriverUnchecked()->GenerateDescriptorHandle(),
                                    &connection.GetDiagManager().GetMessageSource(),
                                    connection.GetLog(), &connection);
    Buffers buffers(rowsetSize);
    // The same array is passed twice, so length and indicator share one slot per row. The binding
    // is made once and serves all passes.
    for (int c = 0; c < 8; ++c)
        ard.SqlBindCol(static_cast<uint16_t>(c + 1), C_TYPES[c], C_SIZES[c], buffers.data[c].data(),
                       buffers.lengths[c].data(), buffers.lengths[c].data());
    std::vector<SQLUSMALLINT> statuses(rowsetSize);
    Owner owner(dsi);
    int64_t fetchedTotal = 0;
    double best = 1e300;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A fresh result and cursor for each pass, since both only go forward. Creating them is
        // part of the measured time.
        BenchResult result(dsi);
        ODBC::ForwardOnlyCursor cursor(owner, &result, &diag, false, false);
        SQLULEN fetched = 0;
        int64_t rows = 0;
        while (cursor.FetchRowset(SQL_FETCH_NEXT, 0, rowsetSize, ard, statuses.data(), &fetched) !=
               SQL_NO_DATA)
            rows += static_cast<int64_t>(fetched);
        benchmark::DoNotOptimize(buffers.data[6].data());
        fetchedTotal += rows;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // With three passes the total must be 3000000, which shows that no row was lost or counted
    // twice.
    if (fetchedTotal != ROWS * static_cast<int64_t>(state.iterations()))
        state.SkipWithError("wrong row count");
    g_cursorSeconds[state.range(0)] = best;
    state.SetItemsProcessed(fetchedTotal);
}

void BM_GlibcLoop(benchmark::State& state)
{
    const size_t rowsetSize = static_cast<size_t>(state.range(0));
    Buffers buffers(rowsetSize);
    const Rows& rows = TheRows();
    double best = 1e300;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int64_t first = 0; first < ROWS; first += static_cast<int64_t>(rowsetSize)) {
            for (size_t r = 0; r < rowsetSize && first + static_cast<int64_t>(r) < ROWS; ++r) {
                // The same mapping as in RetrieveData, so both benchmarks deliver the same values
                // in the same order.
                const size_t source = static_cast<size_t>((first + static_cast<int64_t>(r)) % DISTINCT);
                for (int c = 0; c < 8; ++c) {
                    const std::string& cell = rows.cells[c][source];
                    char* target = buffers.data[c].data() + r * C_SIZES[c];
                    if (C_TYPES[c] == SQL_C_CHAR) {
                        // snprintf returns the length without the terminator, and as no text is
                        // cut that is also the length stored.
                        const int n = std::snprintf(target, TEXT_SIZE, "%s", cell.c_str());
                        buffers.lengths[c][r] = n;
                    } else {
                        std::memcpy(target, cell.data(), cell.size());
                        buffers.lengths[c][r] = static_cast<SQLLEN>(cell.size());
                    }
                }
            }
            // Makes the compiler treat the buffers as read after each rowset; otherwise it could
            // drop writes that the next rowset overwrites.
            benchmark::ClobberMemory();
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    g_glibcSeconds[state.range(0)] = best;
    state.SetItemsProcessed(ROWS * static_cast<int64_t>(state.iterations()));
}

// Both registrations need the same arguments, since main compares only rowset sizes present in
// both maps.
BENCHMARK(BM_CursorFetchRowset)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GlibcLoop)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A size measured on one side only, as when a filter is given, prints nothing. A cursor time
    // of 0.3 s against 0.1 s prints 3.00.
    for (const auto& entry : g_cursorSeconds) {
        const auto glibc = g_glibcSeconds.find(entry.first);
        if (glibc != g_glibcSeconds.end() && glibc->second > 0)
            std::printf("rowset %lld: cursor / glibc loop = %.2f\n",
                        static_cast<long long>(entry.first), entry.second / glibc->second);
    }
    benchmark::Shutdown();
    return 0;
}
