// One million info lines through DSIFileLogger and, in the same run, through
// fprintf and fflush on a plain file; prints the logger / fprintf time ratio
// after the table. Also times a call that the logger's level drops.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DSIFileLogger.h"
#include "Platform.h"
#include "TimeKeepingReporter.h"
#include "talvik_wstring.h"

using Talvik::DSI::DSIFileLogger;
using Talvik::Support::talvik_wstring;

namespace {

// Times logging of LINES lines through DSIFileLogger against fprintf with a flush per line, plus a
// debug call below the logger's level. main creates a temporary directory, publishes it through
// Folder and initializes the platform before a logger is built. The benchmarks put their files
// there, and the directory must be empty again before main can remove it.
const int LINES = 1000000;

// Returns a reference so that main can assign the path; it is empty until then.
std::string& Folder()
{
    static std::string folder;
    return folder;
}

// Large limits: the run measures writing, not rotation.
const uint32_t MAX_SIZE = 0;
const uint32_t MAX_COUNT = 2;

void BM_FileLogger(benchmark::State& state)
{
    const std::string path = Folder() + "/logger.log";
    for (auto _ : state) {
        // Built inside the timed loop, so its setup counts. It is destroyed at the end of the
        // pass, after timing has resumed, so its teardown counts too.
        DSIFileLogger logger(talvik_wstring(path), Talvik::Support::LOG_INFO, "", MAX_SIZE,
                             MAX_COUNT);
        for (int i = 0; i < LINES; ++i)
            logger.LogInfo("Talvik::ODBC", "Statement", "SQLExecute", "row %d of %s", i, "bench");
        // The deletion stays off the clock and lets the next pass start without an old file.
        state.PauseTiming();
        unlink(path.c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * LINES);
}

// The same text a logger line carries, formatted and flushed per line.
void BM_Fprintf(benchmark::State& state)
{
    const std::string path = Folder() + "/plain.log";
    for (auto _ : state) {
        FILE* file = fopen(path.c_str(), "a");
        if (!file) {
            state.SkipWithError("cannot open the file");
            return;
        }
        for (int i = 0; i < LINES; ++i) {
            fprintf(file,
                    "Dec 17 02:00:00.000 INFO  140000000000000 Talvik::ODBC::Statement::SQLExecute: "
                    "row %d of %s\n",
                    i, "bench");
            // Hands each line to the kernel at once instead of letting stdio gather many; it
            // doesn't force the data to disk.
            fflush(file);
        }
        fclose(file);
        state.PauseTiming();
        unlink(path.c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * LINES);
}

// A debug call on an info-level logger: level test only.
void BM_DroppedByLevel(benchmark::State& state)
{
    // Created before the loop, so only the calls are timed.
    DSIFileLogger logger(talvik_wstring(Folder() + "/dropped.log"), Talvik::Support::LOG_INFO, "",
                         MAX_SIZE, MAX_COUNT);
    int i = 0;
    for (auto _ : state) {
        logger.LogDebug("Talvik::ODBC", "Statement", "SQLExecute", "row %d", i++);
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const char* tmp = getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the six X characters in
    // place, so it needs a writable string.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/logging-bench-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        perror("mkdtemp");
        return 1;
    }
    Folder() = pattern;
    Talvik::Support::Platform::InitializePlatform(false);
    // Iterations(1) fixes the run at one pass and adds /iterations:1 to the reported name, which
    // the TimeOf lookups below must include.
    benchmark::RegisterBenchmark("logging/dsi_file_logger", BM_FileLogger)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("logging/fprintf_fflush", BM_Fprintf)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("logging/dropped_by_level", BM_DroppedByLevel);
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double logger = reporter.TimeOf("logging/dsi_file_logger/iterations:1");
    const double plain = reporter.TimeOf("logging/fprintf_fflush/iterations:1");
    if (logger > 0 && plain > 0)
        printf("1000000 info lines: DSIFileLogger / fprintf+fflush time ratio: %.2f\n",
               logger / plain);
    benchmark::Shutdown();
    Talvik::Support::Platform::UninitializePlatform();
    // rmdir fails on a directory that still holds a file, so this one goes first.
    unlink((Folder() + "/dropped.log").c_str());
    rmdir(Folder().c_str());
    return 0;
}
