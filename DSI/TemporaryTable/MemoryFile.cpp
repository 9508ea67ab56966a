/*
 * Keeps a file's bytes in fixed-size memory blocks and chooses which kind of file a caller gets. A
 * position splits into a block index and an offset; Write fills missing blocks from MemoryManager,
 * Read copies out of them, and both advance the same position. The length is kept apart from the
 * blocks, and between calls the position never lies beyond it. Failures are mostly returned or
 * thrown, as the error mode says. The factory follows the memory manager's strategy and hands out
 * a memory file or a swap file, the latter encrypted if the driver asks for it.
 */
#include "MemoryFile.h"

#include <limits>
#include <new>

#include "TalvikAbortAt.h"
#include "AttributeData.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIDriverSingleton.h"
#include "DSIException.h"
#include "DiagState.h"
#include "EncryptedRandomAccessFile.h"
#include "IDriver.h"
#include "MemoryManager.h"
#include "NumberConverter.h"
#include "SupportError.h"
#include "SupportException.h"
#include "SwapFile.h"
#include "TalvikAssert.h"
#include "TalvikSettingReader.h"
#include "TalvikThrow.h"
#include "tool.h"
#include "trace.h"

using namespace Talvik::Support;

namespace Talvik {
namespace DSI {

namespace {

// There is no file on disk, so all memory files share this name in GetName and in error messages.
const talvik_wstring g_fakeFileName("MemoryFile");
const char* const MF_EK_MEM_ALLOC_ERROR = "DSIMemAllocErr";
const char* const MF_EK_READ_ERROR = "SwapReadError";
const int64_t MAX_POSITION = std::numeric_limits<int64_t>::max();
const uint32_t FACTORY_BLOCK_SIZE = 16384;

#define MF_TRACE(...)                                                           \
    do {                                                                        \
        if (talvik_trace_mode.load(std::memory_order_relaxed))                  \
            ::talvik_trace(1, __func__, __FILE__, __LINE__, __VA_ARGS__);       \
    } while (0)

#define MF_THROW_INVALID_ARG()                                                          \
    TALVIK_THROW(InvalidArgumentException(                                              \
        SupportError(SI_ERR_INVALID_ARG),                                               \
        std::vector<talvik_wstring>{talvik_wstring("MemoryFile"),                       \
                                    NumberConverter::ConvertInt32ToWString(__LINE__)}))

}  // namespace

// Makes the file at least as long as the position when the scope ends, on
// every path.
class FileLengthUpdater {
public:
    explicit FileLengthUpdater(MemoryFile& io_file) : m_file(io_file)
    {
        // Checked on entry so that any length added by the destructor comes from this scope alone.
        if (!(m_file.m_filePosition <= m_file.m_fileLength))
            TALVIK_ABORT("Assertion Failed: %s", "Position <= Length");
    }
    ~FileLengthUpdater()
    {
        // The length only grows here. With a length of 100, writing 20 bytes at 90 ends at 110 and
        // makes the length 110, while writing 20 bytes at 10 leaves it at 100.
        if (m_file.m_filePosition > m_file.m_fileLength)
            m_file.m_fileLength = m_file.m_filePosition;
    }

private:
    MemoryFile& m_file;
};

// A new file reports errors by return code; LongDataCache switches its own file to throwing right
// after creating it.
MemoryFile::MemoryFile(uint32_t in_blockSize)
    : m_filePosition(0), m_fileLength(0), m_blockSize(in_blockSize), m_errorMode(ERRORMODE_RETURN_CODE)
{
    TALVIK_ASSERT(0 < in_blockSize);
}

MemoryFile::~MemoryFile()
{
    MemoryManager* manager = MemoryManager::GetInstance();
    // Entries can be null where no block was filled; ReleaseBlock accepts null.
    for (MemoryFileBlock* block : m_blocks)
        manager->ReleaseBlock(block);
}

const talvik_wstring& MemoryFile::GetName() const { return g_fakeFileName; }

// Returns the blocks to the manager, which lowers the memory total and wakes waiting reservations,
// and leaves an empty file that can be written again.
void MemoryFile::Clear()
{
    MemoryManager* manager = MemoryManager::GetInstance();
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
        manager->ReleaseBlock(*it);
    m_blocks.clear();
    m_filePosition = 0;
    m_fileLength = 0;
}

bool MemoryFile::ReOpen(FileOpenMode in_mode)
{
    // The other modes keep the contents and also the current position.
    if (in_mode == OPENMODE_WRITE_NEW || in_mode == OPENMODE_READWRITE_NEW)
        Clear();
    return true;
}

void MemoryFile::SetErrorMode(ErrorMode in_mode)
{
    // A bad mode throws even while the file is set to return codes.
    if (in_mode != ERRORMODE_RETURN_CODE && in_mode != ERRORMODE_THROW)
        MF_THROW_INVALID_ARG();
    m_errorMode = in_mode;
}

int64_t MemoryFile::Seek(int64_t in_position, SeekDirection in_direction)
{
    // Because of this guard, seeking past the end lengthens the file when the method returns. No
    // block is allocated for the bytes jumped over.
    FileLengthUpdater updater(*this);
    int64_t target = 0;
    bool ok = true;
    switch (in_direction) {
    case DIRECTION_FORWARD:
        // Compared by subtraction, since the sum itself could overflow. A negative distance moves
        // back and cannot overflow, as the position is never negative.
        if (in_position >= 0 && in_position > MAX_POSITION - m_filePosition)
            ok = false;
        else
            target = m_filePosition + in_position;
        break;
    case DIRECTION_BACKWARD:
        // A negative distance moves forward; it may not pass the largest position.
        if (in_position > m_filePosition ||
            (in_position < 0 && -(in_position + 1) >= MAX_POSITION - m_filePosition))
            ok = false;
        else
            target = m_filePosition - in_position;
        break;
    case DIRECTION_FROM_START:
        target = in_position;
        break;
    case DIRECTION_FROM_END:
        // The smallest 64-bit number has no positive counterpart, so -(in_position + 1) is
        // compared instead of -in_position. For -5 this gives 4: with room for 4 more bytes, 4 >=
        // 4 refuses the move, and with room for 5 it goes through.
        if (in_position > m_fileLength ||
            (in_position < 0 && -(in_position + 1) >= MAX_POSITION - m_fileLength))
            ok = false;
        else
            target = m_fileLength - in_position;
        break;
    default:
        TALVIK_INVALID_ENUM(in_direction);
    }
    if (!ok) {
        if (m_errorMode == ERRORMODE_THROW)
            TALVIK_THROW(ProductException(
                talvik_wstring("MemFileSeekError"),
                std::vector<talvik_wstring>{
                    NumberConverter::ConvertInt64ToWString(in_position),
                    talvik_wstring(in_direction == DIRECTION_FORWARD ? "DIRECTION_FORWARD"
                                                                     : "DIRECTION_BACKWARD"),
                    NumberConverter::ConvertInt64ToWString(m_filePosition)}));
        return -1;
    }
    // A target before the start, such as -1 from the start, aborts in either error mode; ok covers
    // the overflows and distances tested above.
    if (!(target >= 0))
        TALVIK_ABORT("Assertion Failed: %s", "m_filePosition >= 0");
    m_filePosition = target;
    return m_filePosition;
}

int64_t MemoryFile::Read(void* out_buffer, int64_t in_size)
{
    if (!out_buffer || in_size < 0) {
        if (m_errorMode == ERRORMODE_THROW)
            MF_THROW_INVALID_ARG();
        return -1;
    }
    // Reading at the end is no error and gives zero bytes; a request reaching past the end is cut
    // to what is left.
    if (in_size == 0 || m_filePosition >= m_fileLength)
        return 0;
    const int64_t amount = std::min(in_size, m_fileLength - m_filePosition);
    unsigned char* out = static_cast<unsigned char*>(out_buffer);
    int64_t done = 0;
    // Copies one block's share per round. With blocks of 16384 bytes, reading 10 bytes at 16380
    // takes 4 from the end of block 0 and then 6 from the start of block 1.
    while (done < amount) {
        const uint64_t entry = uint64_t(m_filePosition / m_blockSize);
        if (entry >= m_blocks.size() || !m_blocks[entry]) {
            MF_TRACE("Trying to read non-existent data (should never happen in normal use)");
            // Bytes copied before the gap are reported as a short read, with the position just
            // after them. If nothing was copied, it is an error.
            if (done > 0)
                return done;
            if (m_errorMode == ERRORMODE_THROW)
                TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring(MF_EK_READ_ERROR)));
            return -1;
        }
        const uint32_t offset = uint32_t(m_filePosition % m_blockSize);
        const int64_t chunk = std::min<int64_t>(m_blockSize - offset, amount - done);
        talvik_memcpy(out + done, size_t(amount - done), &m_blocks[entry]->m_buffer[offset],
                      size_t(chunk));
        done += chunk;
        m_filePosition += chunk;
    }
    return done;
}

// Gives the table entry a zero-filled block unless it has one already; the entry itself must
// exist. If the manager refuses, the entry stays null and a later write can try again.
bool MemoryFile::FillEntry(size_t in_entry)
{
    if (m_blocks[in_entry])
        return true;
    m_blocks[in_entry] = MemoryManager::GetInstance()->AllocateMemoryFileBlock(m_blockSize);
    if (m_blocks[in_entry])
        return true;
    MF_TRACE("Failed to allocate %zu bytes", size_t(m_blockSize));
    return false;
}

int64_t MemoryFile::Write(const void* in_buffer, int64_t in_size)
{
    // Zero bytes is an error here, unlike in Read, so a caller has to skip empty chunks as
    // LongDataCache::WriteData does.
    if (in_size <= 0) {
        if (m_errorMode == ERRORMODE_THROW)
            MF_THROW_INVALID_ARG();
        return -1;
    }
    // Has to come before the sum below, which could otherwise overflow.
    if (in_size > MAX_POSITION - m_filePosition) {
        MF_TRACE("Too much data, would cause overflow of file position.");
        if (m_errorMode == ERRORMODE_THROW)
            MF_THROW_INVALID_ARG();
        return -1;
    }
    // A write far beyond the data needs a table that memory may not hold.
    const uint64_t entries = uint64_t((m_filePosition + in_size) / m_blockSize) + 1;
    // Beyond max_size, resize would throw length_error, which the handler below does not catch. A
    // write ending on a block boundary leaves one spare null entry: 16384 bytes at 0 in blocks of
    // 16384 need 16384 / 16384 + 1 = 2 entries.
    bool grown = entries <= m_blocks.max_size();
    if (grown && m_blocks.size() < entries) {
        try {
            m_blocks.resize(size_t(entries), nullptr);
        } catch (const std::bad_alloc&) {
            grown = false;
        }
    }
    if (!grown) {
        MF_TRACE("Failed to allocate a table of %llu blocks", (unsigned long long)entries);
        if (m_errorMode == ERRORMODE_THROW)
            TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring(MF_EK_MEM_ALLOC_ERROR)));
        return -1;
    }
    // The first block is obtained before anything is copied, so a refusal here leaves position and
    // length as they were.
    if (!FillEntry(size_t(m_filePosition / m_blockSize))) {
        if (m_errorMode == ERRORMODE_THROW)
            TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring(MF_EK_MEM_ALLOC_ERROR)));
        return -1;
    }
    FileLengthUpdater updater(*this);
    const unsigned char* in = static_cast<const unsigned char*>(in_buffer);
    int64_t done = 0;
    while (done < in_size) {
        const size_t entry = size_t(m_filePosition / m_blockSize);
        if (done > 0 && !FillEntry(entry)) {
            // The bytes already copied stay, and the guard lengthens the file over them.
            // LongDataCache moves its write position only after a whole value, so its next value
            // starts over these remains.
            if (m_errorMode == ERRORMODE_THROW)
                TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring(MF_EK_MEM_ALLOC_ERROR)));
            return done;
        }
        const uint32_t offset = uint32_t(m_filePosition % m_blockSize);
        const int64_t chunk = std::min<int64_t>(m_blockSize - offset, in_size - done);
        talvik_memcpy(&m_blocks[entry]->m_buffer[offset], m_blockSize - offset, in + done,
                      size_t(chunk));
        done += chunk;
        m_filePosition += chunk;
    }
    return in_size;
}

// Sets a length that is equal or greater, never shorter. It allocates no block and leaves the
// position alone.
int64_t MemoryFile::Extend(int64_t in_size)
{
    if (in_size < 0) {
        if (m_errorMode == ERRORMODE_THROW)
            TALVIK_THROW(ProductException(
                talvik_wstring("BinaryFileNegSize"),
                std::vector<talvik_wstring>{talvik_wstring("Talvik::DSI"), talvik_wstring("MemoryFile"),
                                            talvik_wstring("Extend"), g_fakeFileName,
                                            NumberConverter::ConvertInt64ToWString(in_size)}));
        return -1;
    }
    if (in_size < m_fileLength) {
        if (m_errorMode == ERRORMODE_THROW)
            TALVIK_THROW(ProductException(
                talvik_wstring("BinaryFileExtendTooSmall"),
                std::vector<talvik_wstring>{talvik_wstring("Talvik::DSI::MemoryFile"),
                                            NumberConverter::ConvertInt64ToWString(in_size),
                                            g_fakeFileName,
                                            NumberConverter::ConvertInt64ToWString(m_fileLength)}));
        return -1;
    }
    m_fileLength = in_size;
    return in_size;
}

AutoPtr<IFile> FileFactory::Create(ILogger* in_log)
{
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    AttributeData* encrypt = driver ? driver->GetProperty(DSI_DRIVER_ENCRYPT_SWAP_FILES) : nullptr;
    const bool encrypted = encrypt && encrypt->GetUInt32Value() == 1;
    // Asked through the instance because creating the manager is what reads the strategy from the
    // driver's settings.
    const uint16_t strategy = MemoryManager::GetInstance()->GetMemoryStrategy();
    // Nothing reaches the disk under this strategy, so the encryption setting has no effect on it.
    if (strategy == 1)
        return AutoPtr<IFile>(new MemoryFile(FACTORY_BLOCK_SIZE));
    // Strategies 2 and 3 remain, and both use a swap file.
    if (strategy == 0 || strategy > 3)
        TALVIK_ABORT_AT("TemporaryTable/FileFactory", __LINE__, "Invalid memory strategy.");
    const std::string directory = TalvikSettingReader::GetSwapFilePath();
    AutoPtr<IFile> swapFile(
        new SwapFile(talvik_wstring(reinterpret_cast<const unsigned char*>(directory.data()),
                                    int(directory.size()), ENC_UTF_8),
                     in_log));
    // The encrypting file takes over the swap file and owns it from here on.
    if (encrypted)
        return AutoPtr<IFile>(new EncryptedRandomAccessFile(std::move(swapFile), in_log));
    return swapFile;
}

// Name and open mode are ignored; the result is the same as from the overload above.
AutoPtr<IFile> FileFactory::Create(const talvik_wstring&, FileOpenMode, ILogger* in_log)
{
    return Create(in_log);
}

}  // namespace DSI
}  // namespace Talvik
