// 1,000,000 rows of eight mixed columns written and read back through a
// temporary table (held in memory, compressed, and swapping to an encrypted
// file under a 64 MB limit) and, in the same run, through a std::vector of
// row structs. Prints rows per second, the resident memory the rows took, and
// the time ratios against the vector.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "DSIDriverSingleton.h"
#include "IDriver.h"
#include "IMessageSource.h"
#include "ISwapAssistant.h"
#include "MemoryContextStub.h"
#include "MemoryManager.h"
#include "Platform.h"
#include "RowBlock.h"
#include "RowStorageFixture.h"
#include "SwapFile.h"
#include "TalvikSettingReader.h"
#include "TableInRowlist.h"
#include "TemporaryTable.h"
#include "TimeKeepingReporter.h"

using namespace Talvik;

namespace {

// Every benchmark handles this many rows. MakeRow casts the row number to int32_t, and 999,999
// fits easily; a count above 2^31 would not.
const uint64_t ROWS = 1000000;

// The properties that installing a driver and the row storage read.
class BenchDriver : public DSI::IDriver {
public:
    BenchDriver() : m_location(std::string(""))
    {
        for (DSI::DSIDriverPropertyKey key : {7, 8, 9})
            m_properties[key].reset(Support::AttributeData::MakeNewInt32AttributeData(65532));
        // Property 33 is the one SetEncryption switches. It starts at 0, and each benchmark that
        // depends on it sets it again before building its table.
        m_properties[33].reset(Support::AttributeData::MakeNewUInt32AttributeData(0));
    }
    DSI::IEnvironment* CreateEnvironment() override { return nullptr; }
    Support::ILogger* GetDriverLog() override { return nullptr; }
    DSI::ThreadEventHandler GetEventHandler() override { return nullptr; }
    uint32_t GetInstanceID() override { return 0; }
    Support::SharedPtr<Support::IMessageSource> GetMessageSource() override { return {}; }
    Support::AttributeData* GetProperty(DSI::DSIDriverPropertyKey in_key) override
    {
        // The map keeps ownership and the caller gets a borrowed pointer. A key that the
        // constructor did not fill gives null rather than a default value.
        auto found = m_properties.find(in_key);
        return found == m_properties.end() ? nullptr : found->second.get();
    }
    bool IsDriverUnloading() override { return false; }
    void SetDriverUnloadingFlag() override {}
    void SetInstanceID(uint32_t) override {}
    Support::UtilityFactory* CreateUtilityFactory() override { return nullptr; }
    Support::ICredentialFactory* CreateCredentialFactory() override { return nullptr; }
    const Support::talvik_wstring& GetDriverLocation() const override { return m_location; }
    // Replacing the value destroys the old AttributeData, so a pointer taken from GetProperty(33)
    // earlier is dead after this call. The benchmarks therefore call it before they build a table,
    // not while one is in use.
    void SetEncryption(bool in_on)
    {
        m_properties[33].reset(Support::AttributeData::MakeNewUInt32AttributeData(in_on ? 1 : 0));
    }

private:
    Support::talvik_wstring m_location;
    std::map<DSI::DSIDriverPropertyKey, std::unique_ptr<Support::AttributeData>> m_properties;
};

// Releases the least recently registered block whose use ended.
class FifoAssistant : public DSI::ISwapAssistant {
public:
    // A block starts out in use, so ReleaseBlock passes over it until one of the MarkFinish calls
    // clears the flag. Both containers are updated together: the map holds the state, the vector
    // the age.
    void RegisterBlock(DSI::RowBlock* in_block) override { m_busy[in_block] = true; m_order.push_back(in_block); }
    bool CanAllocateBlock(const DSI::RowBlockProperties&) override { return true; }
    // The clone starts empty and shares no blocks with this assistant.
    Support::AutoPtr<ISwapAssistant> Clone() override { return Support::AutoPtr<ISwapAssistant>(new FifoAssistant()); }
    uint64_t GetResidentBlockCount() override { return m_busy.size(); }
    DSI::RowBlock* GetResidentBlock(uint64_t in_row) override
    {
        // A linear search over the resident blocks, in pointer order rather than row order.
        for (auto& b : m_busy)
            if (b.first->HasRow(in_row)) {
                // Finding a block also puts it back in use. Without this, ReleaseBlock could pick
                // the block while the caller is still reading from it; MarkFinishRetrieving ends
                // the use.
                b.second = true;
                return b.first;
            }
        return nullptr;
    }
    void MarkFinishAppending(DSI::RowBlock* in_block) override { Finish(in_block); }
    void MarkFinishRetrieving(DSI::RowBlock* in_block) override { Finish(in_block); }
    DSI::RowBlock* ReleaseBlock() override
    {
        // Walks from the oldest registration and takes the first block that is not in use. With A,
        // B, C registered in that order, A in use and B finished, B is returned and A, C remain.
        // Being read again does not make a block younger.
        for (size_t i = 0; i < m_order.size(); ++i) {
            auto it = m_busy.find(m_order[i]);
            if (it != m_busy.end() && !it->second) {
                DSI::RowBlock* block = m_order[i];
                // The block leaves both containers, so it no longer counts as resident and
                // GetResidentBlock cannot find it until it is registered again.
                m_busy.erase(it);
                m_order.erase(m_order.begin() + long(i));
                return block;
            }
        }
        // Null means that every resident block is in use, or that there is none.
        return nullptr;
    }
    void Reset() override
    {
        m_busy.clear();
        m_order.clear();
    }

private:
    void Finish(DSI::RowBlock* in_block)
    {
        // Looked up with find, because operator[] would add an unknown block to the map and so
        // count it as resident.
        auto it = m_busy.find(in_block);
        if (it != m_busy.end())
            it->second = false;
    }
    // True while the block is being appended to or read, false once it may be released.
    std::map<DSI::RowBlock*, bool> m_busy;
    std::vector<DSI::RowBlock*> m_order;
};

// The position in this list is the column number that FillAndRead uses, so the two must change
// together. The widths leave room for what MakeRow produces: names of up to 14 characters in 32,
// up to 16 bytes in 16, and notes of up to 37 characters in 64.
const std::vector<rowstorage::Col>& Columns()
{
    static const std::vector<rowstorage::Col> cols = {
        {SQL_INTEGER},  {SQL_BIGINT},    {SQL_DOUBLE},   {SQL_VARCHAR, 32},
        {SQL_VARBINARY, 16}, {SQL_TYPE_DATE}, {SQL_SMALLINT}, {SQL_VARCHAR, 64}};
    return cols;
}

// Laid out like ODBC's date struct, a signed year followed by unsigned month and day. FillAndRead
// can therefore copy its 6 bytes straight into the SQL_TYPE_DATE cell.
struct Date {
    int16_t year;
    uint16_t month, day;
};

// One field per column in the order of Columns(), plus a flag, since a std::string has no null
// state of its own.
struct RowStruct {
    int32_t i;
    int64_t big;
    double d;
    std::string name;
    std::string bytes;
    Date date;
    int16_t small;
    std::string note;
    bool nullName;
};

// Every value follows from the row number alone, so the vector and the tables store identical data
// and both pay the same cost for generating it. Row 10 gives "customer 10" flagged as null, ten
// bytes of value 10, the date 2000-11-11 and the note "shipped".
RowStruct MakeRow(uint64_t in_row)
{
    RowStruct r;
    r.i = int32_t(in_row);
    r.big = int64_t(in_row) * 2654435761ll;
    r.d = double(in_row) / 7.0;
    r.name = "customer " + std::to_string(in_row % 50000);
    r.bytes.assign(in_row % 17, char(in_row));
    // The day stays within 1 to 28, so the date is valid in every month.
    r.date = Date{int16_t(1990 + in_row % 30), uint16_t(1 + in_row % 12), uint16_t(1 + in_row % 28)};
    r.small = int16_t(in_row % 1000);
    // One row in three gets the 37-character note. Common std::string implementations keep
    // "shipped" inside the object but need a heap block for the longer text.
    r.note = in_row % 3 ? "shipped" : "pending review by the regional office";
    r.nullName = in_row % 10 == 0;
    return r;
}

// The first two fields of statm are the total and the resident size in pages. With 4096-byte
// pages, 25,600 resident pages give 100 MiB. If the file cannot be read, the result is 0.
double ResidentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Linux reports ru_maxrss in KiB, hence one division by 1024. The value is a high-water mark that
// does not fall when memory is freed.
double PeakMiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_Vector(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = ResidentMiB();
        // Declared inside the loop, so that freeing the rows is timed too, as it is for the
        // tables. Nothing is reserved, so the time also includes the vector's regrowth and moving
        // the rows.
        std::vector<RowStruct> rows;
        for (uint64_t r = 0; r < ROWS; ++r)
            rows.push_back(MakeRow(r));
        // Taken after the last write and before the reading, while all rows are held.
        state.counters["rows_MiB"] = ResidentMiB() - before;
        uint64_t sum = 0;
        for (const RowStruct& row : rows)
            sum += uint64_t(row.i) + row.name.size() + row.note.size() + uint64_t(row.d);
        // Without a visible use of the sum, the compiler could drop the whole reading loop.
        benchmark::DoNotOptimize(sum);
    }
    // kIsRate divides the total by the measured time: one iteration of half a second shows as
    // 2,000,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(double(ROWS) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = PeakMiB();
}

// One reusable cell per column, serving first as the source of every write and then as the target
// of every read, so no cell is allocated per row.
struct Holders {
    std::vector<std::unique_ptr<rowstorage::Holder>> cells;
    Holders()
    {
        for (const auto& c : Columns())
            cells.emplace_back(new rowstorage::Holder(c.sqlType, c.size));
    }
};

void Put(Support::SqlData& io_data, const void* in_bytes, size_t in_length, bool in_variable)
{
    // The cell may still be null from an earlier row: the name is null in row 10 and must not stay
    // so in row 11.
    io_data.SetNull(false);
    if (in_variable)
        io_data.SetLength(uint32_t(in_length));
    // Empty values do occur: the binary column has no bytes in row 0 and in every 17th row after
    // it. The caller must make sure that in_length fits the cell, as nothing here checks it.
    if (in_length)
        memcpy(io_data.GetBuffer(), in_bytes, in_length);
}

// Writes the rows (in_rowDone ends each, in_finish the last), then reads
// every cell back.
template <typename RowDone, typename Finish>
void FillAndRead(DSI::ITemporaryTable* table, Holders& holders, benchmark::State& state, double before,
                 RowDone in_rowDone, Finish in_finish)
{
    for (uint64_t r = 0; r < ROWS; ++r) {
        const RowStruct row = MakeRow(r);
        // The row has to be opened before its cells are written, and the cells then follow in
        // column order.
        table->AppendRow();
        auto& h = holders.cells;
        Put(*h[0]->data, &row.i, 4, false);
        table->WriteData(0, h[0]->data.Get(), 0);
        Put(*h[1]->data, &row.big, 8, false);
        table->WriteData(1, h[1]->data.Get(), 0);
        Put(*h[2]->data, &row.d, 8, false);
        table->WriteData(2, h[2]->data.Get(), 0);
        Put(*h[3]->data, row.name.data(), row.name.size(), true);
        // Must come after Put, which clears the flag. The text is copied even for a null name.
        h[3]->data->SetNull(row.nullName);
        table->WriteData(3, h[3]->data.Get(), 0);
        Put(*h[4]->data, row.bytes.data(), row.bytes.size(), true);
        table->WriteData(4, h[4]->data.Get(), 0);
        Put(*h[5]->data, &row.date, 6, false);
        table->WriteData(5, h[5]->data.Get(), 0);
        Put(*h[6]->data, &row.small, 2, false);
        table->WriteData(6, h[6]->data.Get(), 0);
        Put(*h[7]->data, row.note.data(), row.note.size(), true);
        table->WriteData(7, h[7]->data.Get(), 0);
        in_rowDone();
    }
    // Runs before the memory is measured and before the first Move, so that whatever the table
    // still has to complete is part of both.
    in_finish();
    state.counters["rows_MiB"] = ResidentMiB() - before;
    uint64_t sum = 0, count = 0;
    // The first Move must land on the first row, or the count would come out one short of ROWS.
    while (table->Move(DSI::DSI_DIR_NEXT, 0)) {
        for (uint16_t c = 0; c < 8; ++c) {
            table->RetrieveData(c, holders.cells[c]->data.Get(), 0, -1);
            // Adding up the lengths gives the retrieved cells a use; the total itself is not
            // checked.
            sum += holders.cells[c]->data->GetLength();
        }
        ++count;
    }
    if (count != ROWS)
        state.SkipWithError("rows lost");
    benchmark::DoNotOptimize(sum);
}

void BM_TemporaryTable(benchmark::State& state, uint32_t in_limitMiB, bool in_compressed, bool in_encrypted,
                       BenchDriver* in_driver)
{
    // Set on the shared driver before the table exists, so a setting left over from the previous
    // benchmark does not carry over.
    in_driver->SetEncryption(in_encrypted);
    // The limit is passed in bytes: 64 << 20 is 67,108,864. The shift is done in 32 bits, which
    // holds for the 2000 used here but would wrap from 4096 upwards.
    DSI::MemoryManager::SetInstance(new DSI::MemoryManager(in_limitMiB << 20, 100));
    auto columns = rowstorage::MakeColumns(Columns());
    benchstub::Context context;
    Holders holders;
    for (auto _ : state) {
        // Measured before the table is built, so the table's own structures count towards rows_MiB
        // along with the rows.
        const double before = ResidentMiB();
        Support::AutoPtr<DSI::TemporaryTableInfo> info(new DSI::TemporaryTableInfo(columns.Get()));
        std::unique_ptr<DSI::TemporaryTable> table(DSI::TemporaryTableFactory::MakeNewTemporaryTable(
            context, info, 256, in_compressed, new FifoAssistant(), 1 << 20, 2));
        FillAndRead(table.get(), holders, state, before, [] {}, [] {});
    }
    state.counters["rows/s"] = benchmark::Counter(double(ROWS) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = PeakMiB();
    // By now the last table has been destroyed at the end of its iteration, so none is left to use
    // the manager.
    DSI::MemoryManager::SetInstance(nullptr);
}

// The row-list table needs no source for long values: there are none here.
class BenchListTable : public DSI::TableInRowlist {
public:
    using TableInRowlist::TableInRowlist;
    bool RetrieveDataFromSource(uint16_t, Support::SqlData*, int32_t, int32_t) override { return false; }
    void WriteDataToCacheFromSource(uint16_t, uint16_t, Support::SqlData*, uint32_t) override {}
};

void BM_RowlistTable(benchmark::State& state, BenchDriver* in_driver)
{
    // The driver is shared, and a filtered run could start this benchmark right after the
    // encrypted one.
    in_driver->SetEncryption(false);
    auto columns = rowstorage::MakeColumns(Columns());
    Holders holders;
    for (auto _ : state) {
        const double before = ResidentMiB();
        Support::AutoPtr<DSI::TemporaryTableInfo> info(new DSI::TemporaryTableInfo(columns.Get()));
        BenchListTable table(info, 1 << 20, false);
        table.InitializeColumns({0, 1, 2, 3, 4, 5, 6, 7});
        // Unlike the other table, this one has to be told when each row is complete and when the
        // last one has been written, which is what the two callbacks do.
        FillAndRead(&table, holders, state, before, [&] { table.RowDone(); }, [&] { table.FlushDataBlock(); });
    }
    state.counters["rows/s"] = benchmark::Counter(double(ROWS) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = PeakMiB();
}

}  // namespace

int main(int argc, char** argv)
{
    // An empty TMPDIR is treated like an unset one, and /tmp is used.
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/temptable-bench-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer; from here on folder holds the real name.
    if (!mkdtemp(&folder[0])) {
        perror("mkdtemp");
        return 1;
    }
    Support::Platform::InitializePlatform(false);
    Support::TalvikSettingReader::SetSwapFilePath(folder + "/");
    BenchDriver driver;
    // The driver lives on main's stack, so it has to be taken out of the singleton again before
    // main returns.
    DSI::DSIDriverSingleton::SetInstance(&driver, 1);
    DSI::g_memoryStrategy = 2;
    // Smallest footprint first: the peak is the process's so far.
    benchmark::RegisterBenchmark("temptable/swap_encrypted_64MB", BM_TemporaryTable, 64u, false, true, &driver)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("temptable/compressed", BM_TemporaryTable, 2000u, true, false, &driver)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("temptable/memory", BM_TemporaryTable, 2000u, false, false, &driver)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("temptable/rowlist", BM_RowlistTable, &driver)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("temptable/std_vector", BM_Vector)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Iterations(1) appends "/iterations:1" to a benchmark's name. These lookups must repeat the
    // registered names with that suffix exactly.
    const double vec = reporter.TimeOf("temptable/std_vector/iterations:1");
    for (const char* name : {"memory", "compressed", "swap_encrypted_64MB", "rowlist"}) {
        const double t = reporter.TimeOf(std::string("temptable/") + name + "/iterations:1");
        // Both times must be positive, which also rules out a division by zero. A table that takes
        // 1500 ms against 500 ms for the vector prints 3.00, so values above 1 mean slower than
        // the vector.
        if (vec > 0 && t > 0)
            printf("1,000,000 rows written and read, %s / std::vector time ratio: %.2f\n", name, t / vec);
    }
    benchmark::Shutdown();
    DSI::DSIDriverSingleton::SetInstance(nullptr, 0);
    Support::Platform::UninitializePlatform();
    // rmdir removes only an empty folder; any file still inside keeps it in place.
    rmdir(folder.c_str());
    return 0;
}
