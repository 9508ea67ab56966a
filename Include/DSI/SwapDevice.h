// Where a swap manager keeps the images of row blocks that left memory.
// DiskSwapDevice appends them, back to back, to one scratch file and indexes
// them in memory only; the file cannot be read without that index.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "AutoPtr.h"
#include "IFile.h"

namespace Talvik {
namespace DSI {

class RowBlock;
class SwapManager;

class SwapDevice {
public:
    virtual ~SwapDevice() {}

    // Makes sure the device holds the block's image.
    virtual void FlushBlock(RowBlock& io_block) = 0;
    // Loads the image that holds the row into the block; answers the image's
    // first row number and row count.
    virtual std::pair<uint64_t, uint32_t> ReadBlock(uint64_t in_rowNumber, RowBlock& io_block) = 0;
    // Forgets every image.
    virtual void Reset() = 0;

protected:
    static void SerializeRowBlock(SwapManager& in_manager, RowBlock& io_block,
                                  unsigned char*& out_buffer, int64_t& out_length);
    static unsigned char* GetRowBlockBuffer(SwapManager& in_manager, RowBlock& io_block,
                                            int64_t in_length);
};

class DiskSwapDevice : public SwapDevice {
public:
    // Where one image lies; kept in memory, never written to the file.
    struct FileMarker {
        int64_t m_offset;
        int64_t m_length;
        uint64_t m_startRow;
        uint32_t m_rowCount;
    };
    struct FileMarkerLessThan {
        bool operator()(const FileMarker& in_left, const FileMarker& in_right) const
        {
            return in_left.m_startRow < in_right.m_startRow;
        }
    };
    typedef std::set<FileMarker, FileMarkerLessThan> FileMarkers;

    explicit DiskSwapDevice(SwapManager& in_swapManager);
    ~DiskSwapDevice() override;

    // Writes nothing when an image already holds the block's first row.
    void FlushBlock(RowBlock& io_block) override;
    std::pair<uint64_t, uint32_t> ReadBlock(uint64_t in_rowNumber, RowBlock& io_block) override;
    void Reset() override;

    // The image that holds the row.
    bool FindBlock(FileMarker& out_marker, uint64_t in_rowNumber) const;

    int64_t GetNextWritePosition() const { return m_nextWritePos; }
    const FileMarkers& GetFileMarkers() const { return m_fileMarkers; }
    Support::IFile& GetFile() { return *m_swapFile; }

protected:
    void DoFlushBlock(RowBlock& io_block);

private:
    DiskSwapDevice(const DiskSwapDevice&) = delete;
    DiskSwapDevice& operator=(const DiskSwapDevice&) = delete;

    SwapManager& m_swapManager;
    Support::AutoPtr<Support::IFile> m_swapFile;
    int64_t m_nextWritePos;
    FileMarkers m_fileMarkers;
};

class SwapDeviceFactory {
public:
    // Null under the memory-only strategy; a null manager is "InvalidNullParam".
    static Support::AutoPtr<SwapDevice> CreateSwapDevice(SwapManager* in_swapManager);
};

}  // namespace DSI
}  // namespace Talvik
