// A BinaryFile for temporary data that outgrows memory: an anonymous file
// (unlinked as soon as it is made) whose disk use counts against one
// process-wide limit.
#pragma once

#include <cstdint>

#include "BinaryFile.h"

namespace Talvik {
namespace Support {

class ILogger;

class SwapFile : public BinaryFile {
public:
    // Makes "swp<pid>-<n>.tmp" in the working directory, as a hidden name
    // (the prefix is ".").
    explicit SwapFile(ILogger* in_logger);
    // in_directory is a prefix of the name, not a path component: it must end
    // with a separator ("/tmp/" gives "/tmp/swp4711-1.tmp").
    SwapFile(const talvik_wstring& in_directory, ILogger* in_logger);
    ~SwapFile() override;

    // The limit on the bytes all swap files of the process hold; 0 is none.
    // A limit below the present use throws InvalidArgumentException.
    static void SetSwapFileLimit(uint64_t in_limit);
    // The bytes all swap files of the process hold now.
    static uint64_t GetUsedSwapDiskSize();

    // Charges in_size more bytes to this file; throws "SwapLimitErr" (nothing
    // charged) when they do not fit under the limit.
    void ReserveSpace(int64_t in_size);
    // Returns in_size bytes (all, without argument) of this file's charge.
    void FreeSpace(int64_t in_size);
    void FreeSpace();
    // The bytes charged to this file: its size as far as the class knows.
    uint64_t GetFileSize() const { return m_fileSize; }

    int64_t GetPosition() override;
    int64_t Read(void* io_buffer, int64_t in_size) override;
    // Always refused: the name is gone.
    bool ReOpen(FileOpenMode in_openMode) override;
    int64_t Seek(int64_t in_position, SeekDirection in_direction) override;
    int64_t Write(const void* in_buffer, int64_t in_size) override;
    int64_t Extend(int64_t in_size) override;
    void Clear() override;
    void Close() override;
    void Delete() override;

private:
    // Frees the charge of a growth that a failed or short operation did not use.
    int64_t FailReservation(const char* in_function);

    uint64_t m_fileSize;
    int64_t m_currentPosition;
};

}  // namespace Support
}  // namespace Talvik
