// Encrypted whole blocks of a stored file with a one-block plain cache.
#include "EncryptedBlockIO.h"

#include <cstring>
#include <string>
#include <vector>

#include "IBlockEncryption.h"
#include "IFile.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"

using namespace Talvik::Support;

namespace {

[[noreturn]] void Fail(const char* in_place, const char* in_problem)
{
    TALVIK_THROW(SupportException(SupportError(SI_ERR_SWAP_ENCRYPT),
                                  std::vector<talvik_wstring>{talvik_wstring(in_place),
                                                              talvik_wstring(in_problem)}));
}

void CheckIndex(int64_t in_blockIndex, const char* in_place)
{
    if (in_blockIndex < 0)
        Fail(in_place, "Invalid negative block index");
}

}  // namespace

EncryptedBlockIOSingleCache::SingleBufferCache::SingleBufferCache()
    : m_blockSize(BLOCK_SIZE), m_blockIndex(-1), m_modified(false),
      m_block(static_cast<uint32_t>(BLOCK_SIZE))
{
    TALVIK_ASSERT(0 <= m_blockSize);
}

EncryptedBlockIOSingleCache::EncryptedBlockIOSingleCache(IFile& in_file,
                                                         IBlockEncryption& in_encryption)
    : m_file(in_file), m_encryption(in_encryption), m_cache(),
      m_cipherBuffer(static_cast<uint32_t>(BLOCK_SIZE))
{
    TALVIK_ASSERT(0 == (BLOCK_SIZE % m_encryption.ComputeEncryptedSize(1)));
}

EncryptedBlockIOSingleCache::~EncryptedBlockIOSingleCache() = default;

void EncryptedBlockIOSingleCache::DoWriteBlock(int64_t in_blockIndex, const void* in_data)
{
    const int64_t offset = in_blockIndex * BLOCK_SIZE;
    const uint64_t encrypted = m_encryption.EncryptBlock(offset, in_data, BLOCK_SIZE,
                                                         m_cipherBuffer.Get(), BLOCK_SIZE);
    if (encrypted != static_cast<uint64_t>(BLOCK_SIZE))
        Fail("EncryptedBlockIOSingleCache::DoWriteBlock", "Unexpected encrypted size");
    if (m_file.Seek(offset, IFile::DIRECTION_FROM_START) != offset)
        Fail("EncryptedBlockIOSingleCache::DoWriteBlock", "Disk seek error");
    if (m_file.Write(m_cipherBuffer.Get(), BLOCK_SIZE) != BLOCK_SIZE)
        Fail("EncryptedBlockIOSingleCache::DoWriteBlock", "Disk write error");
}

void EncryptedBlockIOSingleCache::DoReadBlock(int64_t in_blockIndex, void* out_data)
{
    const int64_t offset = in_blockIndex * BLOCK_SIZE;
    if (m_file.Seek(offset, IFile::DIRECTION_FROM_START) != offset)
        Fail("EncryptedBlockIOSingleCache::DoReadBlock", "Disk seek error");
    if (m_file.Read(m_cipherBuffer.Get(), BLOCK_SIZE) != BLOCK_SIZE)
        Fail("EncryptedBlockIOSingleCache::DoReadBlock", "Disk read error");
    const uint64_t decrypted = m_encryption.DecryptBlock(offset, m_cipherBuffer.Get(), BLOCK_SIZE,
                                                         out_data, BLOCK_SIZE);
    if (decrypted != static_cast<uint64_t>(BLOCK_SIZE))
        Fail("EncryptedBlockIOSingleCache::DoReadBlock", "Unexpected decrypted size");
}

void EncryptedBlockIOSingleCache::WriteBackCachedBlock()
{
    if (!m_cache.IsModified())
        return;
    TALVIK_ASSERT(0 <= m_cache.GetBlockIndex() && (NULL != m_cache.Get()));
    DoWriteBlock(m_cache.GetBlockIndex(), m_cache.Get());
    m_cache.Hold(m_cache.GetBlockIndex(), false);
}

void EncryptedBlockIOSingleCache::WriteBlock(int64_t in_blockIndex, const void* in_data,
                                             bool in_cacheIt)
{
    CheckIndex(in_blockIndex, "EncryptedBlockIOSingleCache::WriteBlock");
    if (in_blockIndex == m_cache.GetBlockIndex()) {
        // The cached copy would hide a direct write: it takes the data instead.
        std::memcpy(m_cache.Get(), in_data, BLOCK_SIZE);
        m_cache.Hold(in_blockIndex, true);
        return;
    }
    if (!in_cacheIt) {
        DoWriteBlock(in_blockIndex, in_data);
        return;
    }
    WriteBackCachedBlock();
    std::memcpy(m_cache.Get(), in_data, BLOCK_SIZE);
    m_cache.Hold(in_blockIndex, true);
}

void EncryptedBlockIOSingleCache::UpdateBlock(int64_t in_blockIndex, const void* in_data,
                                              int64_t in_offset, int64_t in_size)
{
    CheckIndex(in_blockIndex, "EncryptedBlockIOSingleCache::UpdateBlock");
    if (in_offset < 0 || in_size < 0 || in_offset > BLOCK_SIZE || in_size > BLOCK_SIZE - in_offset) {
        Fail("EncryptedBlockIOSingleCache::UpdateBlock",
             "Invalid offset or size or trying to update past a block boundaries");
    }
    if (in_blockIndex != m_cache.GetBlockIndex()) {
        WriteBackCachedBlock();
        // Until the read succeeds the cache holds nothing valid.
        m_cache.Hold(-1, false);
        DoReadBlock(in_blockIndex, m_cache.Get());
        m_cache.Hold(in_blockIndex, true);
    }
    if (in_size > 0)
        std::memcpy(m_cache.Get() + in_offset, in_data, static_cast<size_t>(in_size));
    m_cache.Hold(in_blockIndex, true);
}

void EncryptedBlockIOSingleCache::ReadBlock(int64_t in_blockIndex, void* out_data)
{
    CheckIndex(in_blockIndex, "EncryptedBlockIOSingleCache::ReadBlock");
    if (in_blockIndex == m_cache.GetBlockIndex()) {
        std::memcpy(out_data, m_cache.Get(), BLOCK_SIZE);
        return;
    }
    DoReadBlock(in_blockIndex, out_data);
}

void EncryptedBlockIOSingleCache::Flush()
{
    WriteBackCachedBlock();
    m_file.Flush();
}

void EncryptedBlockIOSingleCache::Clear()
{
    if (m_cache.GetBlockIndex() >= 0)
        m_cache.Hold(-1, false);
    TALVIK_ASSERT((0 > m_cache.GetBlockIndex()) && !m_cache.IsModified());
    m_file.Clear();
}
