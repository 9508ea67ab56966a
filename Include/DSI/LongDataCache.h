// Whole long values in a scratch file. A value is pulled from its source in
// pieces of the retrieve size, appended to the file and named by an 8-byte
// cache bookmark: its length and its position, 32 bits each in host order.
// The file only grows; one cache holds at most 4,294,967,295 bytes.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "AutoPtr.h"
#include "IFile.h"

namespace Talvik {
namespace Support {
class SqlData;
class SqlTypeMetadata;
}
namespace DSI {

class IColumns;
class IConnection;

class LongDataCache {
public:
    // The process-wide type and data factories.
    LongDataCache();
    // The connection's factories.
    explicit LongDataCache(IConnection& in_connection);
    virtual ~LongDataCache();

    // Puts into io_data up to in_maxSize bytes of the source column's current
    // value from in_offset on; true when more of the value remains.
    virtual bool RetrieveDataFromSource(uint16_t in_sourceColumn, Support::SqlData* io_data,
                                        int32_t in_offset, int32_t in_maxSize) = 0;

    // Starts afresh with a new, empty file.
    void Init(IConnection* in_connection);
    int32_t GetRetrieveSize() const { return m_retrieveSize; }
    static int32_t CalculateRetrieveSize();

    // Stores the source column's current value whole; answers the shared
    // holder of its cache bookmark, valid until the next call.
    Support::SqlData* WriteData(uint16_t in_sourceColumn, Support::SqlData* in_data);
    // A piece of a stored value (in_maxSize -1: all the rest); true when more
    // remains. An offset equal to the length delivers nothing.
    bool RetrieveData(Support::SqlData* in_cacheBookmark, Support::SqlData* io_data,
                      int32_t in_offset, int32_t in_maxSize);

    // The most bytes one cache holds.
    static const uint64_t MAX_CACHED_BYTES = 0xFFFFFFFFull;

protected:
    Support::AutoPtr<Support::SqlTypeMetadata> m_metadata;
    Support::AutoPtr<Support::SqlData> m_cacheBookmark;
    int32_t m_retrieveSize;
    Support::AutoPtr<Support::IFile> m_file;
    uint32_t m_readBufferSize;
    std::vector<unsigned char> m_readBuffer;
    uint32_t m_writePosition;

private:
    LongDataCache(const LongDataCache&) = delete;
    LongDataCache& operator=(const LongDataCache&) = delete;
};

// The columns of a cache table and where the result's long columns went.
class LongDataCacheInfo {
public:
    LongDataCacheInfo();
    ~LongDataCacheInfo();

    // One column per long column of the result, in the result's order.
    Support::AutoPtr<IColumns> m_cacheColumns;
    // Result column number -> cache column number.
    std::map<uint16_t, uint16_t> m_columnMap;
};

}  // namespace DSI
}  // namespace Talvik
