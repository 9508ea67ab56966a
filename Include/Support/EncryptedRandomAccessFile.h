// An IFile whose bytes are stored encrypted in another IFile, normally an
// anonymous swap file. The key lives only in memory, so the stored bytes are
// unreadable once the object is gone.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "IFile.h"

namespace Talvik {
namespace Support {

class IBlockEncryption;
class IEncryptedBlockInputOutput;
class ILogger;

class EncryptedRandomAccessFile : public IFile {
public:
    // Takes the stored file over; an empty one is replaced by a new swap file
    // in the working directory. The plain size starts at 0 whatever the
    // stored file holds. Bytes that no write covered read back as zeros.
    EncryptedRandomAccessFile(AutoPtr<IFile> in_file, ILogger* in_logger);
    // Flushes nothing: a block still in memory is lost.
    ~EncryptedRandomAccessFile() override;

    EncryptedRandomAccessFile(const EncryptedRandomAccessFile&) = delete;
    EncryptedRandomAccessFile& operator=(const EncryptedRandomAccessFile&) = delete;

    bool IsOpen() override;
    void Flush() override;
    ErrorMode GetErrorMode() const override;
    const talvik_wstring& GetName() const override;
    int64_t GetPosition() override;
    int64_t Read(void* io_buffer, int64_t in_size) override;
    // Forgets the plain content, then reopens the stored file.
    bool ReOpen(FileOpenMode in_openMode) override;
    // DIRECTION_FROM_END takes the plain size minus in_position.
    int64_t Seek(int64_t in_position, SeekDirection in_direction) override;
    void SetErrorMode(ErrorMode in_mode) override;
    int64_t Write(const void* in_buffer, int64_t in_size) override;
    int64_t Extend(int64_t in_size) override;
    void Clear() override;
    // Writes the cached block back and closes the stored file; the plain size stays.
    void Close() override;

    // The plain size.
    int64_t GetSize() const { return m_logicalFileSize; }
    // The stored file, for callers that inspect what is stored.
    IFile& GetStoredFile() { return *m_file; }

private:
    // Zero blocks for the whole blocks between the plain size and the block
    // that holds the position, so that a gap never reads as stale bytes.
    void FillGap();
    // The last block of in_count (> 0) bytes from the position.
    int64_t LastBlockIndex(int64_t in_count) const;
    // Where the position lies in a block that holds it.
    int64_t OffsetInBlock(int64_t in_blockIndex) const;
    int64_t Failed(const char* in_function);

    AutoPtr<IFile> m_file;
    AutoPtr<IBlockEncryption> m_encryption;
    AutoPtr<IEncryptedBlockInputOutput> m_blockIO;
    int64_t m_logicalFileSize;
    int64_t m_logicalPosition;
    int64_t m_blockSize;
    AutoArrayPtr<unsigned char> m_scratchBlock;
    ILogger* m_logger;
};

}  // namespace Support
}  // namespace Talvik
