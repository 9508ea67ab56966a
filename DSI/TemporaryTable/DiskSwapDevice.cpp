// Swap devices: images of row blocks appended to one scratch file.
#include "SwapDevice.h"

#include "DSIException.h"
#include "DiagState.h"
#include "ErrorException.h"
#include "LocalizableString.h"
#include "MemoryFile.h"
#include "MemoryManager.h"
#include "NumberConverter.h"
#include "RowBlock.h"
#include "SupportError.h"
#include "SupportException.h"
#include "SwapManager.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"

using namespace Talvik::Support;

namespace Talvik {
namespace DSI {

namespace {

// "SwapFileErr" with the file, the operation and the failure being handled.
[[noreturn]] void ThrowSwapFileError(IFile& in_file, const char* in_function)
{
    // Has to be called inside a catch block: the third parameter describes the exception in
    // flight, which the new one replaces.
    LocalizableStringVecBuilder params(3);
    params.AddParameter(in_file.GetName())
        .AddParameter(talvik_wstring(in_function))
        .AddParameter(ErrorException::GetCurrentExceptionLocalizableDiagnostic());
    TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR,
                              LocalizableDiagnostic(DSI_ERROR, talvik_wstring("SwapFileErr"),
                                                    params.Take())));
}

}  // namespace

void SwapDevice::SerializeRowBlock(SwapManager& in_manager, RowBlock& io_block,
                                   unsigned char*& out_buffer, int64_t& out_length)
{
    in_manager.SerializeRowBlock(io_block, out_buffer, out_length);
}

unsigned char* SwapDevice::GetRowBlockBuffer(SwapManager& in_manager, RowBlock& io_block,
                                             int64_t in_length)
{
    return in_manager.GetRowBlockBuffer(io_block, in_length);
}

DiskSwapDevice::DiskSwapDevice(SwapManager& in_swapManager)
    : m_swapManager(in_swapManager), m_swapFile(FileFactory::Create(nullptr)), m_nextWritePos(0)
{
    // The file must be open from the start, as no other method opens it.
    if (!(!m_swapFile.IsNull() && m_swapFile->IsOpen()))
        TALVIK_ABORT("Assertion Failed: %s", "!m_swapFile.IsNull() && m_swapFile->IsOpen()");
    // From here on file errors throw, which the catch blocks of the flush and read paths depend
    // on.
    m_swapFile->SetErrorMode(IFile::ERRORMODE_THROW);
}

DiskSwapDevice::~DiskSwapDevice()
{
    if (!(0 <= m_nextWritePos))
        TALVIK_ABORT("Assertion Failed: %s", "0 <= m_nextWritePos");
    m_fileMarkers.clear();
    m_swapFile.Reset();
}

// Finds the image holding a row: the last one starting at or before it, provided its count reaches
// that far. With images of rows 0 to 99 and 100 to 149, row 120 steps back to start 100 and 20 <
// 50 is a hit; row 150 gives 50 and is a miss. The start is never above the row, so the
// subtraction cannot wrap.
bool DiskSwapDevice::FindBlock(FileMarker& out_marker, uint64_t in_rowNumber) const
{
    FileMarker key = {0, 0, in_rowNumber, 0};
    FileMarkers::const_iterator next = m_fileMarkers.upper_bound(key);
    if (next == m_fileMarkers.begin())
        return false;
    --next;
    // Rows past the image; the sum cannot wrap for a real row count.
    if (in_rowNumber - next->m_startRow >= next->m_rowCount)
        return false;
    out_marker = *next;
    return true;
}

void DiskSwapDevice::FlushBlock(RowBlock& io_block)
{
    // A block whose first row already lies in an image is not written again; that first image is
    // what ReadBlock returns.
    FileMarker found;
    if (FindBlock(found, io_block.GetStartRowNum()))
        return;
    DoFlushBlock(io_block);
}

// Appends the image and records where it lies. Position and marker change only after the write
// succeeded, so a failed write leaves no marker and the next flush starts at the same offset.
void DiskSwapDevice::DoFlushBlock(RowBlock& io_block)
{
    try {
        m_swapFile->Seek(m_nextWritePos, IFile::DIRECTION_FROM_START);
    } catch (...) {
        ThrowSwapFileError(*m_swapFile, "Talvik::DSI::DiskSwapDevice::DoFlushBlock");
    }
    unsigned char* buffer = nullptr;
    int64_t length = 0;
    // Outside both try blocks, so a failure to serialize keeps its own exception and is not
    // reported as a swap-file error.
    SerializeRowBlock(m_swapManager, io_block, buffer, length);
    if (!(0 <= length))
        TALVIK_ABORT("Assertion Failed: %s", "0 <= len");
    try {
        if (length > 0)
            m_swapFile->Write(buffer, length);
    } catch (...) {
        ThrowSwapFileError(*m_swapFile, "Talvik::DSI::DiskSwapDevice::DoFlushBlock");
    }
    // Images lie end to end: lengths 4096 and 1000 get offsets 0 and 4096, and the next write goes
    // to 5096.
    const int64_t offset = m_nextWritePos;
    m_nextWritePos += length;
    FileMarker marker = {offset, length, io_block.GetStartRowNum(), io_block.GetNumRows()};
    m_fileMarkers.insert(marker);
}

// Any row of a flushed block will do. The returned pair is the image's first row and row count, so
// the block may begin before the row asked for. A row in no image throws.
std::pair<uint64_t, uint32_t> DiskSwapDevice::ReadBlock(uint64_t in_rowNumber, RowBlock& io_block)
{
    FileMarker marker;
    if (!FindBlock(marker, in_rowNumber))
        TALVIK_THROW(InvalidOperationException(
            SupportError(SI_ERR_INVALID_OPR),
            std::vector<talvik_wstring>{talvik_wstring("DiskSwapDevice::ReadBlock"),
                                        talvik_wstring("TemporaryTable/DiskSwapDevice"),
                                        NumberConverter::ConvertInt32ToWString(__LINE__)}));
    try {
        m_swapFile->Seek(marker.m_offset, IFile::DIRECTION_FROM_START);
        // The buffer is requested for the stored image length, and ReadFully has to fill all of
        // it.
        unsigned char* buffer = GetRowBlockBuffer(m_swapManager, io_block, marker.m_length);
        m_swapFile->ReadFully(buffer, marker.m_length);
        // The block takes its first row and row count before it checks its
        // rows: checked with the count it held before the read, a stored
        // block would be checked over another block's rows. A compressed image
        // is checked by loading it, so that a damaged file is reported as a
        // swap-file failure like any other read failure.
        io_block.Update(marker.m_startRow, marker.m_rowCount);
        io_block.Validate();
        if (!io_block.IsReadable())
            io_block.PrepareRead();
    } catch (...) {
        ThrowSwapFileError(*m_swapFile, "Talvik::DSI::DiskSwapDevice::ReadBlock");
    }
    return std::make_pair(marker.m_startRow, marker.m_rowCount);
}

// The file is cleared first; if that throws, the markers still stand. Afterwards every earlier
// image is gone and writing starts again at offset 0.
void DiskSwapDevice::Reset()
{
    m_swapFile->Clear();
    if (!(0 <= m_nextWritePos))
        TALVIK_ABORT("Assertion Failed: %s", "0 <= m_nextWritePos");
    m_nextWritePos = 0;
    m_fileMarkers.clear();
}

// The caller gets a null pointer under memory strategy 1 and has to be ready to work without a
// swap device. The device keeps a reference to the manager, which must outlive it.
AutoPtr<SwapDevice> SwapDeviceFactory::CreateSwapDevice(SwapManager* in_swapManager)
{
    if (!in_swapManager)
        TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                                    talvik_wstring("InvalidNullParam")));
    if (MemoryManager::GetInstance()->GetMemoryStrategy() == 1)
        return AutoPtr<SwapDevice>();
    return AutoPtr<SwapDevice>(new DiskSwapDevice(*in_swapManager));
}

}  // namespace DSI
}  // namespace Talvik
