// 256 MB written and read back through an encrypted random-access file and
// through a plain BinaryFile on the same disk. Prints the encrypted / plain
// time ratio after the benchmark table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "AutoPtr.h"
#include "BinaryFile.h"
#include "EncryptedRandomAccessFile.h"
#include "Platform.h"
#include "TimeKeepingReporter.h"

using namespace Talvik::Support;

namespace {

// A single benchmark body does the work for both cases and receives a factory function that
// decides which kind of file it gets. The encrypted case wraps the same BinaryFile that the plain
// case uses directly, so the difference in time is the wrapper's cost. main creates a temporary
// folder, stores it in Folder() for the benchmark to build its path from, and removes it at the
// end.
const int64_t TOTAL_BYTES = 256LL * 1024 * 1024;
// Each direction takes 256 chunks of this size.
const int64_t CHUNK_BYTES = 1024 * 1024;

// Returns a writable reference: main assigns the path before the run, and the benchmark reads it.
std::string& Folder()
{
    static std::string folder;
    return folder;
}

std::unique_ptr<IFile> MakePlain(const std::string& in_path)
{
    return std::unique_ptr<IFile>(
        new BinaryFile(talvik_wstring(in_path), OPENMODE_READWRITE_NEW, nullptr, true));
}

std::unique_ptr<IFile> MakeEncrypted(const std::string& in_path)
{
    // The move hands the stored file over to the encrypting one.
    AutoPtr<IFile> stored(new BinaryFile(talvik_wstring(in_path), OPENMODE_READWRITE_NEW, nullptr, true));
    return std::unique_ptr<IFile>(new EncryptedRandomAccessFile(std::move(stored), nullptr));
}

void BM_WriteAndRead(benchmark::State& state, std::unique_ptr<IFile> (*in_make)(const std::string&))
{
    std::vector<unsigned char> chunk(CHUNK_BYTES), back(CHUNK_BYTES);
    // The bytes start 7, 138, 13. As 131 is odd, each stretch of 256 bytes contains every byte
    // value once.
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<unsigned char>(i * 131 + 7);
    const std::string path = Folder() + "/bench.dat";
    for (auto _ : state) {
        std::unique_ptr<IFile> file = in_make(path);
        // Set before the first write, since the results of Write are not looked at below.
        file->SetErrorMode(IFile::ERRORMODE_THROW);
        for (int64_t done = 0; done < TOTAL_BYTES; done += CHUNK_BYTES)
            file->Write(chunk.data(), CHUNK_BYTES);
        // Reading uses the same open file, so the position has to go back to the start first.
        file->Seek(0, IFile::DIRECTION_FROM_START);
        for (int64_t done = 0; done < TOTAL_BYTES; done += CHUNK_BYTES) {
            // Both the count and the content must match. The break leaves only the read loop, so
            // the file is still closed and deleted.
            if (file->Read(back.data(), CHUNK_BYTES) != CHUNK_BYTES || back != chunk) {
                state.SkipWithError("read back other bytes");
                break;
            }
        }
        file->Close();
        file.reset();
        // Deleting the file keeps the folder empty, which rmdir in main depends on.
        unlink(path.c_str());
    }
    // The factor 2 counts the write and the read, 512 MB per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * TOTAL_BYTES);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* tmp = getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one. mkdtemp replaces the six X characters in
    // place, so the string must be writable.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/swap-bench-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        perror("mkdtemp");
        return 1;
    }
    Folder() = pattern;
    Platform::InitializePlatform(false);
    // Iterations(2) adds "/iterations:2" to the reported name, which the lookups below have to
    // include.
    benchmark::RegisterBenchmark("swap/plain_binary_file", BM_WriteAndRead, &MakePlain)
        ->Iterations(2)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("swap/encrypted_file", BM_WriteAndRead, &MakeEncrypted)
        ->Iterations(2)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.TimeOf("swap/plain_binary_file/iterations:2");
    const double encrypted = reporter.TimeOf("swap/encrypted_file/iterations:2");
    if (plain > 0 && encrypted > 0)
        printf("256 MB written and read: encrypted / plain time ratio: %.2f\n", encrypted / plain);
    benchmark::Shutdown();
    Platform::UninitializePlatform();
    rmdir(Folder().c_str());
    return 0;
}
