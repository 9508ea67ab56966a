// Plain bytes at any position over encrypted 4096-byte blocks of a stored file.
#include "EncryptedRandomAccessFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "BinaryFile.h"
#include "EncryptedBlockIO.h"
#include "FileSupport.h"
#include "IBlockEncryption.h"
#include "SwapFile.h"
#include "TalvikAssert.h"
#include "trace.h"

using namespace Talvik::Support;
using namespace Talvik::Support::FileSupport;

namespace {

const char* const NS = "Talvik::Support";
const char* const CLS = "EncryptedRandomAccessFile";

}  // namespace

EncryptedRandomAccessFile::EncryptedRandomAccessFile(AutoPtr<IFile> in_file, ILogger* in_logger)
    : m_file(std::move(in_file)),
      m_logicalFileSize(0),
      m_logicalPosition(0),
      m_blockSize(0),
      m_logger(in_logger)
{
    if (m_file.IsNull())
        m_file.Attach(new SwapFile(talvik_wstring("."), in_logger));
    m_encryption = BlockEncryptionFactory::CreateDefaultBlockEncryption(in_logger);
    if (m_encryption.IsNull()) {
        TALVIK_TRACE(1, "CreateBlockEncryptor returned no instance");
        TALVIK_THROW(SupportException(
            SupportError(SI_ERR_SWAP_ENCRYPT),
            std::vector<talvik_wstring>{
                talvik_wstring("EncryptedRandomAccessFile::EncryptedRandomAccessFile"),
                talvik_wstring("No instance of default block encryption returned by factory")}));
    }
    m_blockIO.Attach(new EncryptedBlockIOSingleCache(*m_file, *m_encryption));
    m_blockSize = m_blockIO->GetBlockSize();
    TALVIK_ASSERT(0 <= m_blockSize);
    m_scratchBlock.Resize(static_cast<uint32_t>(m_blockSize));
}

EncryptedRandomAccessFile::~EncryptedRandomAccessFile() = default;

int64_t EncryptedRandomAccessFile::Failed(const char* in_function)
{
    if (GetErrorMode() == ERRORMODE_THROW) {
        TALVIK_TRACE(1, "Rethrowing current exception");
        throw;
    }
    LogCurrent(m_logger, NS, CLS, in_function);
    return -1;
}

// ---------------------------------------------------------------------------
// State

bool EncryptedRandomAccessFile::IsOpen()
{
    return m_file->IsOpen();
}

void EncryptedRandomAccessFile::Flush()
{
    m_blockIO->Flush();
}

IFile::ErrorMode EncryptedRandomAccessFile::GetErrorMode() const
{
    return m_file->GetErrorMode();
}

void EncryptedRandomAccessFile::SetErrorMode(ErrorMode in_mode)
{
    m_file->SetErrorMode(in_mode);
}

const talvik_wstring& EncryptedRandomAccessFile::GetName() const
{
    return m_file->GetName();
}

int64_t EncryptedRandomAccessFile::GetPosition()
{
    return m_logicalPosition;
}

// ---------------------------------------------------------------------------
// Reads and writes

int64_t EncryptedRandomAccessFile::LastBlockIndex(int64_t in_count) const
{
    const int64_t firstBlockIndex = m_logicalPosition / m_blockSize;
    const int64_t lastBlockIndex = (m_logicalPosition + in_count - 1) / m_blockSize;
    TALVIK_ASSERT(firstBlockIndex <= lastBlockIndex);
    return lastBlockIndex;
}

int64_t EncryptedRandomAccessFile::OffsetInBlock(int64_t in_blockIndex) const
{
    const int64_t blockFileOffset = in_blockIndex * m_blockSize;
    TALVIK_ASSERT(blockFileOffset <= m_logicalPosition);
    const int64_t inBlockOffset = m_logicalPosition - blockFileOffset;
    TALVIK_ASSERT((0 <= inBlockOffset) && (inBlockOffset < m_blockSize));
    return inBlockOffset;
}

void EncryptedRandomAccessFile::FillGap()
{
    if (m_logicalPosition <= m_logicalFileSize)
        return;
    // The block holding the plain end already reads as zeros past it.
    const int64_t firstGapBlock = m_logicalFileSize / m_blockSize +
                                  (m_logicalFileSize % m_blockSize != 0 ? 1 : 0);
    const int64_t positionBlock = m_logicalPosition / m_blockSize;
    if (firstGapBlock >= positionBlock)
        return;
    unsigned char* zeros = m_scratchBlock.Get();
    std::memset(zeros, 0, static_cast<size_t>(m_blockSize));
    for (int64_t i = firstGapBlock; i < positionBlock; ++i)
        m_blockIO->WriteBlock(i, zeros, false);
}

int64_t EncryptedRandomAccessFile::Write(const void* in_buffer, int64_t in_size)
{
    if (!BinaryFile::DoRWParamChecks(*this, m_logger, in_buffer, in_size, false, false, NS, CLS))
        return -1;
    if (in_size == 0)
        return 0;
    TALVIK_ASSERT(0 <= m_logicalPosition);
    TALVIK_ASSERT(0 <= m_logicalFileSize);
    const int64_t initialFilePosition = m_logicalPosition;
    // The end position must stay a 64-bit offset: past it the block indexes
    // and the plain size would wrap.
    if (in_size > INT64_MAX - m_logicalPosition) {
        try {
            FILE_THROW("BinaryFileRWSizeTooLarge", talvik_wstring(NS), talvik_wstring(CLS),
                       talvik_wstring("Write"), GetName(), NumberText(in_size),
                       NumberText(INT64_MAX - m_logicalPosition));
        } catch (...) {
            return Failed("Write");
        }
    }
    try {
        FillGap();
        const unsigned char* source = static_cast<const unsigned char*>(in_buffer);
        const int64_t lastBlockIndex = LastBlockIndex(in_size);
        int64_t remaining = in_size;
        for (int64_t i = m_logicalPosition / m_blockSize; i <= lastBlockIndex; ++i) {
            const int64_t blockFileOffset = i * m_blockSize;
            const int64_t inBlockOffset = OffsetInBlock(i);
            const int64_t bytesToCopy = std::min(m_blockSize - inBlockOffset, remaining);
            TALVIK_ASSERT(0 <= bytesToCopy && bytesToCopy <= m_blockSize && bytesToCopy <= in_size &&
                          (inBlockOffset + bytesToCopy) <= m_blockSize);
            if (bytesToCopy == m_blockSize) {
                m_blockIO->WriteBlock(i, source, false);
            } else if (blockFileOffset < m_logicalFileSize) {
                m_blockIO->UpdateBlock(i, source, inBlockOffset, bytesToCopy);
            } else {
                // A new block: what the write does not cover stays zero.
                unsigned char* scratch = m_scratchBlock.Get();
                std::memset(scratch, 0, static_cast<size_t>(m_blockSize));
                std::memcpy(scratch + inBlockOffset, source, static_cast<size_t>(bytesToCopy));
                m_blockIO->WriteBlock(i, scratch, true);
            }
            m_logicalPosition += bytesToCopy;
            m_logicalFileSize = std::max(m_logicalFileSize, m_logicalPosition);
            source += bytesToCopy;
            remaining -= bytesToCopy;
        }
    } catch (...) {
        return Failed("Write");
    }
    TALVIK_ASSERT(initialFilePosition <= m_logicalPosition);
    return m_logicalPosition - initialFilePosition;
}

int64_t EncryptedRandomAccessFile::Read(void* io_buffer, int64_t in_size)
{
    if (!BinaryFile::DoRWParamChecks(*this, m_logger, io_buffer, in_size, true, false, NS, CLS))
        return -1;
    if (in_size == 0 || m_logicalPosition >= m_logicalFileSize)
        return 0;
    TALVIK_ASSERT(0 <= m_logicalPosition);
    TALVIK_ASSERT(m_logicalPosition <= m_logicalFileSize);
    const int64_t initialFilePosition = m_logicalPosition;
    try {
        unsigned char* destination = static_cast<unsigned char*>(io_buffer);
        int64_t bytesAvailable = m_logicalFileSize - m_logicalPosition;
        const int64_t lastBlockIndex = LastBlockIndex(std::min(in_size, bytesAvailable));
        int64_t remaining = in_size;
        for (int64_t i = m_logicalPosition / m_blockSize; i <= lastBlockIndex; ++i) {
            const int64_t inBlockOffset = OffsetInBlock(i);
            const int64_t bytesToCopy =
                std::min(std::min(m_blockSize - inBlockOffset, remaining), bytesAvailable);
            TALVIK_ASSERT(0 <= bytesToCopy && bytesToCopy <= m_blockSize && bytesToCopy <= in_size &&
                          bytesToCopy <= bytesAvailable);
            if (bytesToCopy == m_blockSize) {
                m_blockIO->ReadBlock(i, destination);
            } else {
                unsigned char* scratch = m_scratchBlock.Get();
                m_blockIO->ReadBlock(i, scratch);
                std::memcpy(destination, scratch + inBlockOffset, static_cast<size_t>(bytesToCopy));
            }
            m_logicalPosition += bytesToCopy;
            destination += bytesToCopy;
            remaining -= bytesToCopy;
            bytesAvailable -= bytesToCopy;
            if (bytesAvailable == 0)
                break;
        }
    } catch (...) {
        return Failed("Read");
    }
    TALVIK_ASSERT(0 <= m_logicalPosition && initialFilePosition <= m_logicalPosition);
    return m_logicalPosition - initialFilePosition;
}

// ---------------------------------------------------------------------------
// Positions and sizes

int64_t EncryptedRandomAccessFile::Seek(int64_t in_position, SeekDirection in_direction)
{
    try {
        m_blockIO->Flush();
    } catch (...) {
        return Failed("Seek");
    }
    int64_t base;
    int64_t result;
    if (in_direction == DIRECTION_FROM_END) {
        base = m_file->Seek(m_logicalFileSize, DIRECTION_FROM_START);
        if (base < 0)
            return base;
        result = m_file->Seek(in_position, DIRECTION_BACKWARD);
    } else {
        base = m_file->Seek(m_logicalPosition, DIRECTION_FROM_START);
        if (base < 0)
            return base;
        result = m_file->Seek(in_position, in_direction);
    }
    if (result < 0)
        return result;
    m_logicalPosition = result;
    return result;
}

int64_t EncryptedRandomAccessFile::Extend(int64_t in_size)
{
    const bool throwing = GetErrorMode() == ERRORMODE_THROW;
    if (in_size < 0) {
        if (throwing) {
            FILE_THROW("BinaryFileNegSize", talvik_wstring(NS), talvik_wstring(CLS),
                       talvik_wstring("Extend"), m_file->GetName(), NumberText(in_size));
        }
        return -1;
    }
    if (in_size < m_logicalFileSize) {
        if (throwing) {
            FILE_THROW("BinaryFileExtendTooSmall",
                       talvik_wstring("Talvik::Support::EncryptedRandomAccessFile"),
                       NumberText(in_size), m_file->GetName(), NumberText(m_logicalFileSize));
        }
        return -1;
    }
    if (in_size == m_logicalFileSize)
        return in_size;
    try {
        if (Seek(in_size - 1, DIRECTION_FROM_START) != in_size - 1)
            return -1;
        const unsigned char zero = 0;
        if (Write(&zero, 1) != 1)
            return -1;
    } catch (...) {
        TALVIK_THROW(SupportException(
            SupportError(SI_ERR_SWAP_ENCRYPT),
            std::vector<LocalizableString>{
                LocalizableString(talvik_wstring("EncryptedRandomAccessFile::Extend")),
                ErrorException::GetCurrentExceptionLocalizableDiagnostic()}));
    }
    return in_size;
}

bool EncryptedRandomAccessFile::ReOpen(FileOpenMode in_openMode)
{
    try {
        m_blockIO->Flush();
    } catch (...) {
        Failed("ReOpen");
        return false;
    }
    m_logicalFileSize = 0;
    m_logicalPosition = 0;
    return m_file->ReOpen(in_openMode);
}

void EncryptedRandomAccessFile::Clear()
{
    m_logicalFileSize = 0;
    m_logicalPosition = 0;
    m_blockIO->Clear();
}

void EncryptedRandomAccessFile::Close()
{
    // A second Close has nothing left to write back.
    if (!m_file->IsOpen()) {
        m_logicalPosition = 0;
        return;
    }
    m_blockIO->Flush();
    m_logicalPosition = 0;
    m_file->Close();
}
