// The long-data cache: whole long values in a scratch file.
#include "LongDataCache.h"

#include <algorithm>
#include <cstring>

#include "AttributeData.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIDriverSingleton.h"
#include "DSIException.h"
#include "DSIResultSetColumns.h"
#include "DiagState.h"
#include "IConnection.h"
#include "IDriver.h"
#include "MemoryFile.h"
#include "NumberConverter.h"
#include "SingletonWrapperT.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "tool.h"

using namespace Talvik::Support;

namespace Talvik {
namespace DSI {

namespace {

const int16_t SQLT_BINARY = -2;
const uint32_t CACHE_BOOKMARK_SIZE = 8;
const int32_t UNLIMITED_RETRIEVE_SIZE = 1048576;

[[noreturn]] void ThrowInvalidArgument(int in_line)
{
    TALVIK_THROW(InvalidArgumentException(
        SupportError(SI_ERR_INVALID_ARG),
        std::vector<talvik_wstring>{talvik_wstring("TemporaryTable/LongDataCache"),
                                    NumberConverter::ConvertInt32ToWString(in_line)}));
}

uint32_t ReadWord(const unsigned char* in_bytes)
{
    uint32_t word;
    memcpy(&word, in_bytes, 4);
    return word;
}

}  // namespace

LongDataCache::LongDataCache()
    : m_retrieveSize(0), m_readBufferSize(0), m_writePosition(0)
{
    Init(nullptr);
}

LongDataCache::LongDataCache(IConnection& in_connection)
    : m_retrieveSize(0), m_readBufferSize(0), m_writePosition(0)
{
    Init(&in_connection);
}

LongDataCache::~LongDataCache()
{
    std::vector<unsigned char>().swap(m_readBuffer);
    m_file.Reset();
    m_cacheBookmark.Reset();
    m_metadata.Reset();
}

int32_t LongDataCache::CalculateRetrieveSize()
{
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    TALVIK_ASSERT(driver);
    AttributeData* property = driver->GetProperty(DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_CHUNK_SIZE);
    TALVIK_ASSERT(property);
    const int32_t size = property->GetInt32Value();
    return size <= 0 ? UNLIMITED_RETRIEVE_SIZE : size;
}

void LongDataCache::Init(IConnection* in_connection)
{
    m_retrieveSize = CalculateRetrieveSize();
    m_file = FileFactory::Create(nullptr);
    m_writePosition = 0;
    m_file->SetErrorMode(IFile::ERRORMODE_THROW);
    SqlTypeMetadataFactory* metadataFactory =
        in_connection ? in_connection->GetSqlTypeMetadataFactory()
                      : SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance();
    m_metadata.Reset(metadataFactory->CreateNewSqlTypeMetadata(SQLT_BINARY, false, TDW_BUFFER_OWNED));
    m_metadata->SetLengthOrIntervalPrecision(CACHE_BOOKMARK_SIZE);
    SqlDataFactory* dataFactory = in_connection ? in_connection->GetSqlDataFactory()
                                                : SingletonWrapperT<SqlDataFactory>::GetInstance();
    m_cacheBookmark = dataFactory->CreateNewSqlData(*m_metadata);
    m_cacheBookmark->SetNull(false);
    m_cacheBookmark->SetLength(m_metadata->GetLengthOrIntervalPrecision());
}

SqlData* LongDataCache::WriteData(uint16_t in_sourceColumn, SqlData* in_data)
{
    TALVIK_ASSERT(in_data);
    const uint32_t position = m_writePosition;
    m_file->Seek(position, IFile::DIRECTION_FROM_START);
    uint64_t total = 0;
    for (;;) {
        const bool more = RetrieveDataFromSource(in_sourceColumn, in_data, int32_t(total), m_retrieveSize);
        const uint32_t length = in_data->GetLength();
        // Positions and lengths are 32 bits: a value that would pass them is
        // refused, never wrapped over earlier values.
        if (uint64_t(position) + total + length > MAX_CACHED_BYTES)
            TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("LongDataCacheFull")));
        if (length > 0)
            m_file->Write(in_data->GetBuffer(), length);
        total += length;
        if (!more)
            break;
        // The source's offsets are 32-bit signed.
        if (total > uint64_t(INT32_MAX))
            TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("LongDataCacheFull")));
    }
    m_writePosition = uint32_t(position + total);
    const uint32_t size = uint32_t(total);
    unsigned char* bookmark = static_cast<unsigned char*>(m_cacheBookmark->GetBuffer());
    talvik_memcpy(bookmark, m_cacheBookmark->GetLength(), &size, 4);
    talvik_memcpy(bookmark + 4, m_cacheBookmark->GetLength() - 4, &position, 4);
    return m_cacheBookmark.Get();
}

bool LongDataCache::RetrieveData(SqlData* in_cacheBookmark, SqlData* io_data, int32_t in_offset,
                                 int32_t in_maxSize)
{
    TALVIK_ASSERT(in_cacheBookmark && io_data);
    if (in_cacheBookmark->IsNull())
        ThrowInvalidArgument(__LINE__);
    // Length and position take eight bytes: a shorter holder names no value,
    // and reading both words from it would run past its buffer.
    if (in_cacheBookmark->GetLength() < CACHE_BOOKMARK_SIZE)
        TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("InvalidTemporaryTableData")));
    const unsigned char* bookmark = static_cast<const unsigned char*>(in_cacheBookmark->GetBuffer());
    const uint32_t size = ReadWord(bookmark);
    const uint32_t position = ReadWord(bookmark + 4);
    // A bookmark naming bytes past the written end was not made by this cache.
    if (uint64_t(position) + size > m_writePosition)
        TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("InvalidTemporaryTableData")));
    // An offset at the end delivers nothing, as row cells do; beyond it is refused.
    if (in_offset < 0 || uint32_t(in_offset) > size)
        ThrowInvalidArgument(__LINE__);
    // -1 is the one size meaning "no limit"; another negative size is no piece
    // size and, taken unsigned, would read the whole rest of the value.
    if (in_maxSize < -1)
        ThrowInvalidArgument(__LINE__);
    uint32_t n = size - uint32_t(in_offset);
    bool more = false;
    if (in_maxSize != -1) {
        more = uint64_t(in_offset) + uint64_t(in_maxSize) < size;
        n = std::min(n, uint32_t(in_maxSize));
    }
    m_file->Seek(int64_t(position) + in_offset, IFile::DIRECTION_FROM_START);
    if (io_data->GetMetadata()->GetBufferOwnership() == TDW_BUFFER_ATTACHED) {
        // At least one byte, so that an empty piece still attaches a real buffer.
        if (n > m_readBufferSize || m_readBuffer.empty()) {
            m_readBuffer.assign(std::max<size_t>(n, 1), 0);
            m_readBufferSize = n;
        }
        m_file->ReadFully(m_readBuffer.data(), n);
        io_data->AttachBuffer(m_readBuffer.data(), n);
    } else {
        io_data->SetLength(n);
        m_file->ReadFully(io_data->GetBuffer(), n);
    }
    // The piece is a value: a holder left null by an earlier read would hide it.
    io_data->SetNull(false);
    m_file->Seek(m_writePosition, IFile::DIRECTION_FROM_START);
    return more;
}

LongDataCacheInfo::LongDataCacheInfo() {}

LongDataCacheInfo::~LongDataCacheInfo()
{
    m_columnMap.clear();
    m_cacheColumns.Reset();
}

}  // namespace DSI
}  // namespace Talvik
