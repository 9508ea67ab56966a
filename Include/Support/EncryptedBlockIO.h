// Whole encrypted blocks between memory and a stored file, with one plain
// block kept in memory.
#pragma once

#include <cstdint>

#include "AutoPtr.h"

namespace Talvik {
namespace Support {

class IBlockEncryption;
class IFile;

class IEncryptedBlockInputOutput {
public:
    virtual ~IEncryptedBlockInputOutput() {}

    virtual int64_t GetBlockSize() const = 0;
    // Stores a whole block; with in_cacheIt it is kept in memory instead.
    virtual void WriteBlock(int64_t in_blockIndex, const void* in_data, bool in_cacheIt) = 0;
    // Changes in_size bytes at in_offset of a block, through the cache.
    virtual void UpdateBlock(int64_t in_blockIndex, const void* in_data, int64_t in_offset,
                             int64_t in_size) = 0;
    // Reads a whole plain block.
    virtual void ReadBlock(int64_t in_blockIndex, void* out_data) = 0;
    // Writes a modified cached block back, then flushes the stored file.
    virtual void Flush() = 0;
    // Forgets the cached block without writing it and empties the stored file.
    virtual void Clear() = 0;
};

// Plain block i is stored encrypted as exactly BLOCK_SIZE bytes at offset
// i * BLOCK_SIZE, under the block number i * BLOCK_SIZE. Failures throw
// SupportException SI_ERR_SWAP_ENCRYPT naming the place and the problem.
class EncryptedBlockIOSingleCache : public IEncryptedBlockInputOutput {
public:
    static const int64_t BLOCK_SIZE = 4096;

    // Both stay the caller's.
    EncryptedBlockIOSingleCache(IFile& in_file, IBlockEncryption& in_encryption);
    // A modified cached block is lost.
    ~EncryptedBlockIOSingleCache() override;

    EncryptedBlockIOSingleCache(const EncryptedBlockIOSingleCache&) = delete;
    EncryptedBlockIOSingleCache& operator=(const EncryptedBlockIOSingleCache&) = delete;

    int64_t GetBlockSize() const override { return BLOCK_SIZE; }
    void WriteBlock(int64_t in_blockIndex, const void* in_data, bool in_cacheIt) override;
    void UpdateBlock(int64_t in_blockIndex, const void* in_data, int64_t in_offset,
                     int64_t in_size) override;
    void ReadBlock(int64_t in_blockIndex, void* out_data) override;
    void Flush() override;
    void Clear() override;

    // The cached block's index (-1 for none) and whether it is modified.
    int64_t GetCachedBlockIndex() const { return m_cache.GetBlockIndex(); }
    bool IsCachedBlockModified() const { return m_cache.IsModified(); }

private:
    class SingleBufferCache {
    public:
        SingleBufferCache();
        int64_t GetBlockIndex() const { return m_blockIndex; }
        bool IsModified() const { return m_modified; }
        unsigned char* Get() const { return m_block.Get(); }
        void Hold(int64_t in_blockIndex, bool in_modified)
        {
            m_blockIndex = in_blockIndex;
            m_modified = in_modified;
        }

    private:
        int64_t m_blockSize;
        int64_t m_blockIndex;
        bool m_modified;
        AutoArrayPtr<unsigned char> m_block;
    };

    void DoWriteBlock(int64_t in_blockIndex, const void* in_data);
    void DoReadBlock(int64_t in_blockIndex, void* out_data);
    // Stores the cached block when it is modified; it stays cached, clean.
    void WriteBackCachedBlock();

    IFile& m_file;
    IBlockEncryption& m_encryption;
    SingleBufferCache m_cache;
    AutoArrayPtr<unsigned char> m_cipherBuffer;
};

}  // namespace Support
}  // namespace Talvik
