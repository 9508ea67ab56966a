// A file held entirely in memory, in fixed-size blocks that the memory manager
// grants, for code written against IFile when swapping to disk is off; and the
// factory that picks a memory file or a (possibly encrypted) swap file.
#pragma once

#include <cstdint>
#include <vector>

#include "AutoPtr.h"
#include "IFile.h"

namespace Talvik {
namespace Support {
class ILogger;
}
namespace DSI {

class MemoryFileBlock;

class MemoryFile : public Support::IFile {
public:
    // A block size of 0 stops the process.
    explicit MemoryFile(uint32_t in_blockSize);
    ~MemoryFile() override;

    bool IsOpen() override { return true; }
    void Flush() override {}
    ErrorMode GetErrorMode() const override { return m_errorMode; }
    const Support::talvik_wstring& GetName() const override;
    int64_t GetPosition() override { return m_filePosition; }
    int64_t Read(void* out_buffer, int64_t in_size) override;
    // The "new" modes empty the file; every mode succeeds.
    bool ReOpen(Support::FileOpenMode in_mode) override;
    int64_t Seek(int64_t in_position, SeekDirection in_direction) override;
    void SetErrorMode(ErrorMode in_mode) override;
    int64_t Write(const void* in_buffer, int64_t in_size) override;
    int64_t Extend(int64_t in_size) override;
    // Gives every block back to the memory manager.
    void Clear() override;
    void Close() override {}

private:
    friend class FileLengthUpdater;

    // A block from the memory manager for an empty entry; false when refused.
    bool FillEntry(size_t in_entry);

    std::vector<MemoryFileBlock*> m_blocks;
    int64_t m_filePosition;
    int64_t m_fileLength;
    uint32_t m_blockSize;
    ErrorMode m_errorMode;
};

class FileFactory {
public:
    // A memory file under the memory-only strategy, else a swap file in the
    // swap folder, encrypted when the driver's swap encryption is on.
    static Support::AutoPtr<Support::IFile> Create(Support::ILogger* in_log);
    // The name and the mode play no part.
    static Support::AutoPtr<Support::IFile> Create(const Support::talvik_wstring& in_fileName,
                                                   Support::FileOpenMode in_mode,
                                                   Support::ILogger* in_log);
};

}  // namespace DSI
}  // namespace Talvik
