#include "Cursor.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "AppDescriptor.h"
#include "AppDescriptorRecord.h"
#include "CriticalSection.h"
#include "DiagManager.h"
#include "IColumn.h"
#include "IColumns.h"
#include "IConnection.h"
#include "ILogger.h"
#include "IResult.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "SqlToCBulkConverterWrapper.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/ISqlToCConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataPool.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace ODBC {

namespace {

// Whether a throw writes its trace line ("Throwing: ...").
bool TakesThrowTrace()
{
    return talvik_trace_mode.load(std::memory_order_relaxed) != 0;
}

// Whether an error thrown out of a call writes a line: to the statement's
// log, when it takes errors, or to the trace.
bool TakesErrorLines(Support::ILogger* in_log)
{
    return TakesThrowTrace() || Support::Impl::WillLogOrTr4ce(in_log, Support::LOG_ERROR);
}

// TakesErrorLines of the statement's log, asked of a cell's conversion only
// once it reported something.
bool StatementTakesErrorLines(void* in_statement)
{
    return TakesErrorLines(static_cast<ICursorStatement*>(in_statement)->GetLog());
}

const char FILE_NAME[] = "Cursor/Cursor.cpp";
const char NAMESPACE[] = "Talvik::ODBC";
const char CLASS_NAME[] = "Cursor";
const unsigned char DATA_NEEDED_UNTOLD = 2;

[[noreturn]] void ThrowError(Support::DiagState in_state, const char* in_key, int in_row, int in_column)
{
    TALVIK_THROW(Support::ErrorException(in_state, Support::ODBC_ERROR, Support::talvik_wstring(in_key),
                                         in_row, in_column));
}

// The inner converter of a cell whose C type the column has no conversion
// into, where ODBC still gives a NULL as SQL_NULL_DATA: a NULL converts as
// into any C type, a value is 07006. Kept out of the cell converter's own
// file, so its conversions call the converter they are given as before.
class NullOnlyConverter : public Support::ISqlToCConverter {
public:
    explicit NullOnlyConverter(uint16_t in_column) : m_column(in_column) {}

    Support::ConversionResult* Convert(Support::SqlData& in_source, Support::SqlCData& io_target) override
    {
        if (!in_source.IsNull())
            ThrowError(Support::DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, "DataConvNotSupported", 0, m_column);
        io_target.SetNull(true);
        return nullptr;
    }

private:
    uint16_t m_column;
};

void SetNullOnlyTarget(FixedWidthCellConverter& io_converter, Support::SqlCData* in_target, uint16_t in_column)
{
    io_converter.SetTarget(in_target, new NullOnlyConverter(in_column));
}

bool IsCharOrBinary(const Support::TypeMetadata& in_metadata)
{
    return in_metadata.IsAnyCharacterType() || in_metadata.IsBinaryType();
}

// What a cell made from the metadata depends on, packed for comparison.
void PackShape(const Support::SqlTypeMetadata& in_metadata, uint64_t (&out_shape)[4])
{
    out_shape[0] = (static_cast<uint64_t>(static_cast<uint32_t>(in_metadata.GetTDWType())) << 32) |
                   (static_cast<uint64_t>(static_cast<uint16_t>(in_metadata.GetSqlType())) << 16) |
                   static_cast<uint16_t>(in_metadata.GetDataSourceType());
    out_shape[1] = (static_cast<uint64_t>(in_metadata.GetLengthOrIntervalPrecision()) << 32) |
                   in_metadata.GetOctetLength();
    out_shape[2] = (static_cast<uint64_t>(static_cast<uint16_t>(in_metadata.GetPrecision())) << 48) |
                   (static_cast<uint64_t>(static_cast<uint16_t>(in_metadata.GetScale())) << 32) |
                   (static_cast<uint64_t>(static_cast<uint32_t>(in_metadata.GetEncoding()) & 0x7FFFFFFFu) << 1) |
                   (in_metadata.IsUnsigned() ? 1u : 0u);
    out_shape[3] = (static_cast<uint64_t>(in_metadata.GetStoredColumnSize()) << 32) |
                   (static_cast<uint64_t>(static_cast<uint16_t>(in_metadata.GetIntervalCode())) << 16) |
                   (static_cast<uint64_t>(static_cast<uint32_t>(in_metadata.GetBufferOwnership()) & 0xFFu) << 8) |
                   (in_metadata.IsWideType() ? 2u : 0u) | (in_metadata.IsFixedPrecScale() ? 1u : 0u);
}

}  // namespace

void Cursor::RecordCache::Clear()
{
    m_record = nullptr;
    m_cData = nullptr;
    m_changeCount = 0;
    m_multipart.Reset();
    m_fixedWidth.Reset();
}

Cursor::Cursor(ICursorStatement& in_statement, DSI::IResult* in_result, DiagManager* in_diagMgr,
               bool in_useVariableBookmarks, bool in_restrictGetData)
    : m_statement(in_statement),
      m_result(in_result),
      m_diagMgr(in_diagMgr),
      m_columnCount(0),
      m_typeConversionInfo(nullptr),
      m_connection(&in_statement.GetDSIConnection()),
      m_semantics(&DriverSemantics()),
      m_dsiStatement(in_statement.GetDSIStatement()),
      m_cDataPool(nullptr)
{
    TALVIK_ASSERT(m_result);
    TALVIK_ASSERT(m_diagMgr);
    Begin(in_useVariableBookmarks, in_restrictGetData);
    m_typeConversionInfo = m_connection->GetTypeConversionInfo();
    m_cDataPool = m_connection->GetSqlCDataPool();
    TALVIK_ASSERT(m_typeConversionInfo && m_cDataPool);
    LoadResult();
}

void Cursor::Begin(bool in_useVariableBookmarks, bool in_restrictGetData)
{
    m_useVariableBookmarks = in_useVariableBookmarks;
    m_restrictGetData = in_restrictGetData;
    m_location = BEFORE_RESULT_SET;
    m_highestBoundRecord = 0;
    m_hasBoundArdId = false;
    std::memset(m_boundArdId, 0, sizeof(m_boundArdId));
    m_lastGetDataColumn = 0;
    m_reportNoData = true;
    m_getDataInProgress = false;
    m_getDataAllowed.clear();
}

void Cursor::LoadResult()
{
    DSI::IColumns* columns = m_result->GetSelectColumns();
    m_columnCount = columns ? columns->GetColumnCount() : 0;
    if (m_columnCount == 0) {
        TALVIK_LOG_WARNING(m_statement.GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Cursor",
                           "Treating the result set as a row count because no columns have been "
                           "returned.");
    }
    m_columnTypeInfos.clear();
    m_columnTypeInfos.reserve(m_columnCount);
    for (uint16_t i = 0; i < m_columnCount; ++i) {
        Support::SqlTypeMetadata* metadata = columns->GetColumn(i)->GetMetadata();
        TALVIK_ASSERT(metadata);
        m_columnTypeInfos.push_back(
            ColumnTypeInfo{metadata, metadata->GetSqlType(), IsCharOrBinary(*metadata)});
    }
    m_recordCaches.resize(static_cast<size_t>(m_columnCount) + 1);
    // The C data buffers of columns past the new count go back to the pool.
    for (size_t i = m_columnCount; i < m_getDataCaches.size(); ++i) {
        if (!m_getDataCaches[i].m_cData.IsNull())
            m_cDataPool->Release(m_getDataCaches[i].m_cData);
    }
    m_getDataCaches.resize(m_columnCount);
    m_dataNeededTold.assign(m_columnCount, DATA_NEEDED_UNTOLD);
}

void Cursor::Retire()
{
    DSI::IResult* result = m_result;
    m_result = nullptr;
    if (result)
        CloseResultCursor(*result);
    // Every converter reads from the result it was made for.
    for (RecordCache& entry : m_recordCaches) {
        entry.Clear();
        entry.m_dirty = false;
    }
    for (size_t i = 0; i < m_getDataCaches.size(); ++i) {
        GetDataCache& entry = m_getDataCaches[i];
        entry.m_multipart.Reset();
        // A converter for a C type named in the call may serve the same
        // column of the next result; one that followed an ARD record goes.
        entry.m_madeFor = nullptr;
        if (!entry.m_fixedWidth.IsNull() && !entry.m_record && i < m_columnTypeInfos.size()) {
            entry.m_madeFor = m_columnTypeInfos[i].m_metadata;
            PackShape(*entry.m_madeFor, entry.m_madeForShape);
        } else {
            entry.m_fixedWidth.Reset();
        }
    }
}

void Cursor::Renew(DSI::IResult* in_result, DiagManager* in_diagMgr, bool in_useVariableBookmarks,
                   bool in_restrictGetData)
{
    TALVIK_ASSERT(in_result && in_diagMgr && !m_result);
    // A kept converter posts into the diagnostics it was made with.
    const DiagManager* madeForDiag = m_diagMgr;
    m_diagMgr = in_diagMgr;
    Begin(in_useVariableBookmarks, in_restrictGetData);
    m_result = in_result;
    try {
        LoadResult();
    } catch (...) {
        m_result = nullptr;
        throw;
    }
    for (uint16_t i = 0; i < m_columnCount; ++i) {
        GetDataCache& entry = m_getDataCaches[i];
        if (!entry.m_fixedWidth.IsNull()) {
            // The cell borrows the metadata it was made from: only that same
            // object, holding what it held, lets the converter serve again,
            // with the C data as the last call left it.
            uint64_t shape[4];
            const Support::SqlTypeMetadata* metadata = m_columnTypeInfos[i].m_metadata;
            PackShape(*metadata, shape);
            const bool same = entry.m_madeFor == metadata && in_diagMgr == madeForDiag &&
                              std::memcmp(shape, entry.m_madeForShape, sizeof(shape)) == 0;
            entry.m_madeFor = nullptr;
            if (same) {
                // The C type last allowed stays allowed for the same SQL
                // type; GetData checks any other one before converting.
                entry.m_fixedWidth->SetResult(m_result);
                continue;
            }
            entry.m_fixedWidth.Reset();
        }
        // Else only the C data buffer is kept, back to its type's defaults as
        // the pool hands one out: each call sets its type, lengths and target.
        if (!entry.m_cData.IsNull())
            entry.m_cData->SetSqlCType(entry.m_cData->GetMetadata()->GetSqlCType());
        entry.m_cType = 0;
        entry.m_record = nullptr;
        entry.m_changeCount = 0;
        entry.m_fixedWidthLength = 0;
        entry.m_allowedCType = 0;
    }
}

void Cursor::CloseResultCursor(DSI::IResult& io_result)
{
    try {
        io_result.CloseCursor();
    } catch (const Support::ErrorException& e) {
        if (e.HasCustomState())
            m_diagMgr->PostWarning(e, e.GetCustomState());
        else
            m_diagMgr->PostWarning(e, e.GetStateKey());
    } catch (...) {
        TALVIK_LOG_ERROR(m_statement.GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "~Cursor",
                         "Closing the result's cursor failed.");
        m_diagMgr->PostError(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR,
                             Support::talvik_wstring("GenErr"), -1, -1);
    }
}

Cursor::~Cursor()
{
    if (m_result)
        CloseResultCursor(*m_result);
    for (GetDataCache& entry : m_getDataCaches) {
        entry.m_multipart.Reset();
        entry.m_fixedWidth.Reset();
        if (!entry.m_cData.IsNull())
            m_cDataPool->Release(entry.m_cData);
    }
}

SQLRETURN Cursor::FetchRowset(int16_t in_orientation, int32_t in_offset, SQLULEN in_rowsetSize,
                              AppDescriptor& in_ard, SQLUSMALLINT* out_rowStatuses,
                              SQLULEN* out_rowsFetched)
{
    // A new rowset ends any SQLGetData continuation, also when the fetch fails.
    m_getDataInProgress = false;
    m_lastGetDataColumn = 0;
    if (in_rowsetSize != 1)
        m_getDataAllowed.clear();
    const SQLRETURN result = DoFetchRowset(in_orientation, in_offset, in_rowsetSize, in_ard,
                                           out_rowStatuses, out_rowsFetched);
    m_getDataInProgress = false;
    m_lastGetDataColumn = 0;
    if (in_rowsetSize != 1)
        m_getDataAllowed.clear();
    return result;
}

bool Cursor::CheckBoundColumns(AppDescriptor& in_ard)
{
    bool changed = false;
    const unsigned char* id = in_ard.GetDescriptorId();
    if (!m_hasBoundArdId || std::memcmp(id, m_boundArdId, sizeof(m_boundArdId)) != 0) {
        for (RecordCache& entry : m_recordCaches) {
            if (entry.m_record)
                entry.m_dirty = true;
            entry.Clear();
        }
    }
    uint16_t highest = 0;
    for (uint16_t i = 1; i <= m_columnCount; ++i) {
        RecordCache& entry = m_recordCaches[i];
        AppDescriptorRecord* record = i < in_ard.GetRecordListSize() ? in_ard.GetAllocatedRecord(i)
                                                                     : nullptr;
        if (record && record->GetDataPtr()) {
            const uint64_t count = in_ard.GetRecordChangeCount(i);
            if (entry.m_record != record || entry.m_changeCount != count) {
                // A C type the column has no conversion into is not 07006 for
                // the whole fetch: ODBC gives a NULL as SQL_NULL_DATA into any
                // C type (psqlODBC does so too), so the rows still come and
                // each non-NULL value fails its own row with 07006. Unmapped
                // codes throw their "TDWTypeNotFound..." errors on the way.
                entry.m_refused = !m_typeConversionInfo->CanConvertSqlToC(
                    m_columnTypeInfos[i - 1].m_sqlType, record->GetConciseType());
                entry.m_record = record;
                entry.m_cData = &record->GetSqlCData();
                entry.m_changeCount = count;
                entry.m_dirty = true;
            }
            // Another statement may share the descriptor: the element size
            // of a SQL_C_DEFAULT binding follows this result's column.
            if (SQL_C_DEFAULT == record->GetCMetadata()->GetSqlCType())
                record->ResolveDefaultElementSize(*m_columnTypeInfos[i - 1].m_metadata);
            highest = i;
        } else if (entry.m_record) {
            entry.Clear();
            entry.m_dirty = true;
        }
        changed = changed || entry.m_dirty;
    }
    if (!m_restrictGetData) {
        for (uint16_t i = 0; i < m_columnCount; ++i)
            TellDataNeeded(i, true);
    }
    m_highestBoundRecord = highest;
    m_getDataAllowed.resize(static_cast<size_t>(m_columnCount) + 1, 1);
    if (!m_restrictGetData) {
        m_getDataAllowed[0] = m_useVariableBookmarks ? 1 : 0;
    } else {
        m_getDataAllowed[0] = m_useVariableBookmarks && highest == 0 ? 1 : 0;
        for (uint16_t i = 1; i <= m_columnCount; ++i) {
            m_getDataAllowed[i] = i > highest ? 1 : 0;
            TellDataNeeded(static_cast<uint16_t>(i - 1), m_getDataAllowed[i] || m_recordCaches[i].m_record);
        }
    }
    std::memcpy(m_boundArdId, id, sizeof(m_boundArdId));
    m_hasBoundArdId = true;
    return changed;
}

void Cursor::TellDataNeeded(uint16_t in_columnIndex, bool in_needed)
{
    // The cursor is the only one to tell its result, so what it told last
    // still holds.
    const unsigned char told = in_needed ? 1 : 0;
    if (m_dataNeededTold[in_columnIndex] == told)
        return;
    m_result->SetDataNeeded(in_columnIndex, in_needed);
    m_dataNeededTold[in_columnIndex] = told;
}

int16_t Cursor::ResolveCType(uint16_t in_column, int16_t in_cType) const
{
    if (in_cType != SQL_C_DEFAULT)
        return in_cType;
    const Support::TDWType type = m_columnTypeInfos[in_column - 1].m_metadata->GetTDWType();
    return Support::TypeConversionInfo::GetSqlTypeForTDWType(
        Support::TypeConversionInfo::GetCDefaultType(type));
}

void Cursor::PrepareStrategy(OutputDataMultipartConverter& io_converter, uint16_t in_column,
                             Support::SqlCData* in_cData)
{
    const int16_t cType = ResolveCType(in_column, in_cData->GetMetadata()->GetSqlCType());
    OutputDataMultipartStrategy* strategy = io_converter.GetStrategy();
    if (!strategy || strategy->GetCType() != cType) {
        io_converter.InitializeStrategy(cType);
        strategy = io_converter.GetStrategy();
    }
    strategy->SetTarget(in_cData);
}

void Cursor::CreateConverters()
{
    for (uint16_t i = 1; i <= m_columnCount; ++i) {
        RecordCache& entry = m_recordCaches[i];
        if (!entry.m_cData) {
            entry.m_multipart.Reset();
            entry.m_fixedWidth.Reset();
            entry.m_dirty = false;
            continue;
        }
        if (!entry.m_dirty && (entry.m_multipart || entry.m_fixedWidth))
            continue;
        const Support::SqlCTypeMetadata* cMeta = entry.m_cData->GetMetadata();
        if (!entry.m_refused && m_columnTypeInfos[i - 1].m_isCharOrBinary &&
            (IsCharOrBinary(*cMeta) || cMeta->GetSqlCType() == SQL_C_DEFAULT)) {
            if (!entry.m_multipart) {
                entry.m_fixedWidth.Reset();
                entry.m_multipart = OutputDataMultipartConverter::MakeNewResultSetMultipartConverter(
                    *m_connection, m_diagMgr, i, m_result, true);
            }
            PrepareStrategy(*entry.m_multipart, i, entry.m_cData);
        } else {
            if (!entry.m_fixedWidth) {
                entry.m_multipart.Reset();
                entry.m_fixedWidth.Reset(
                    new FixedWidthCellConverter(*m_connection, m_result, m_diagMgr, i));
            }
            if (entry.m_refused)
                SetNullOnlyTarget(*entry.m_fixedWidth, entry.m_cData, i);
            else
                entry.m_fixedWidth->SetTarget(entry.m_cData);
        }
        entry.m_dirty = false;
    }
}

SQLUSMALLINT Cursor::FetchRow(uint32_t in_row)
{
    TALVIK_ASSERT(in_row <= static_cast<uint32_t>(INT32_MAX));
    TALVIK_ASSERT(m_highestBoundRecord <= m_columnCount);
    SQLUSMALLINT status = SQL_ROW_SUCCESS;
    bool truncated = false;
    const int32_t row = static_cast<int32_t>(in_row);
    for (uint16_t i = 1; i <= m_highestBoundRecord; ++i) {
        RecordCache& entry = m_recordCaches[i];
        if (!entry.m_record)
            continue;
        AppDescriptorRecord& record = *entry.m_record;
        // The elements of this row, with the bind offset and type of the rowset.
        record.SetOffset(in_row);
        SQLLEN* length = record.GetOctetLengthElement();
        SQLLEN* indicator = record.GetIndicatorElement();
        try {
            if (entry.m_multipart) {
                OutputDataMultipartStrategy* strategy = entry.m_multipart->GetStrategy();
                entry.m_multipart->GetAdaptor().Reset();
                strategy->ReInitialize();
                entry.m_multipart->SetRowNumber(in_row);
                if (strategy->Convert(length, indicator)) {
                    OnTruncation(in_row, i);
                    truncated = true;
                }
            } else if (entry.m_fixedWidth) {
                // A posted warning (a cut fraction) makes the row's status
                // SQL_ROW_SUCCESS_WITH_INFO, as on the bulk road. A value's
                // refusal is posted as the catch below posts it, without the
                // throw (kept while the trace writes its line).
                const FixedWidthCellConverter::CellOutcome outcome =
                    TakesThrowTrace() ? (entry.m_fixedWidth->ConvertFixedWidthType(length, indicator, row)
                                             ? FixedWidthCellConverter::CELL_WARNED
                                             : FixedWidthCellConverter::CELL_CONVERTED)
                                      : entry.m_fixedWidth->ConvertOrPostRefusal(length, indicator, row);
                if (outcome == FixedWidthCellConverter::CELL_WARNED)
                    truncated = true;
                else if (outcome == FixedWidthCellConverter::CELL_REFUSED)
                    status = SQL_ROW_ERROR;
            }
        } catch (...) {
            const bool error = PostCurrentCellException(*m_diagMgr, row, i);
            status = (error || status == SQL_ROW_ERROR) ? SQL_ROW_ERROR : SQL_ROW_SUCCESS_WITH_INFO;
        }
    }
    if (truncated && status == SQL_ROW_SUCCESS)
        status = SQL_ROW_SUCCESS_WITH_INFO;
    return status;
}

// Where a throwing conversion check would stand: a pair without a converter
// is no error of the call itself, since a NULL cell still converts (see
// CheckBoundColumns); a value of such a pair fails with 07006.
bool Cursor::Converts(GetDataCache& io_entry, int16_t in_sqlType)
{
    // The column's type is fixed for the result: one look-up per C type
    // allowed. Unmapped codes throw their "TDWTypeNotFound..." errors on the way.
    if (io_entry.m_allowedCType == io_entry.m_cType)
        return true;
    if (!m_typeConversionInfo->CanConvertSqlToC(in_sqlType, io_entry.m_cType))
        return false;
    io_entry.m_allowedCType = io_entry.m_cType;
    return true;
}

void Cursor::CheckForGetDataErrors(uint16_t in_column)
{
    if (in_column > m_columnCount)
        ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "InvalidColNumInResultSet", 0, in_column);
    if (in_column == 0) {
        if (m_useVariableBookmarks)
            TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("BookmarkColumnNotSupported")));
        ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "BookmarkColumnNotSupported", -1, -1);
    }
    // Before the first fetch no column is allowed yet; the cursor state is the
    // error (ODBC's 24000 for SQLGetData before a fetch), so it goes first.
    if (m_location == BEFORE_RESULT_SET)
        ThrowError(Support::DIAG_INVALID_CURSOR_STATE, "InvalidCursorPos", -1, -1);
    if (in_column >= m_getDataAllowed.size() || !m_getDataAllowed[in_column])
        ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "InvalidColNumInResultSet", 0, in_column);
    if (m_restrictGetData && in_column < m_lastGetDataColumn) {
        m_reportNoData = false;
        ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "NotAllowedToGetSpecifiedColumn", 0,
                   in_column);
    }
    if (m_location != ON_ROWSET)
        ThrowError(Support::DIAG_INVALID_CURSOR_STATE, "InvalidCursorPos", -1, -1);
}

void Cursor::WritePiece(GetDataCache& io_entry, uint16_t in_column, SQLLEN* out_lengthOrIndicator,
                        bool in_probe)
{
    io_entry.m_multipart->SetRowNumber(1);
    OutputDataMultipartStrategy* strategy = io_entry.m_multipart->GetStrategy();
    // SQLGetData reads ahead for a full length only when asked for the length
    // alone: the probe starts the value again from its first byte anyway.
    const bool computeFullLength = strategy->GetComputeFullLength();
    strategy->SetComputeFullLength(in_probe);
    bool more = false;
    try {
        more = strategy->Convert(out_lengthOrIndicator, out_lengthOrIndicator);
    } catch (...) {
        strategy->SetComputeFullLength(computeFullLength);
        throw;
    }
    strategy->SetComputeFullLength(computeFullLength);
    if (more)
        m_diagMgr->PostCachedTruncationWarnings(
            std::vector<DiagManager::CellCoordinate>{DiagManager::CellCoordinate(1, in_column)});
}

bool Cursor::GetData(AppDescriptor& in_ard, uint16_t in_column, int16_t in_cType, void* out_target,
                     SQLLEN in_bufferLength, SQLLEN* out_lengthOrIndicator)
{
    CheckForGetDataErrors(in_column);
    GetDataCache& entry = m_getDataCaches[in_column - 1];
    const ColumnTypeInfo& info = m_columnTypeInfos[in_column - 1];
    bool changed = false;
    const uint32_t capacity = static_cast<uint32_t>(ClampCapacity(static_cast<int64_t>(in_bufferLength)));

    if (in_cType == SQL_ARD_TYPE || in_cType == SQL_C_DEFAULT) {
        Support::CriticalSectionLock lock(in_ard.GetCriticalSection());
        AppDescriptorRecord* record = in_column < in_ard.GetRecordListSize()
                                          ? in_ard.GetAllocatedRecord(in_column)
                                          : nullptr;
        int16_t cType = in_cType;
        if (in_cType == SQL_ARD_TYPE) {
            if (!record)
                ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "InvalidDescIndex", -1, -1);
            cType = record->GetConciseType();
        }
        if (entry.m_cData.IsNull())
            entry.m_cData = m_cDataPool->Get(cType);
        else if (entry.m_cData->GetMetadata()->GetSqlCType() != cType)
            entry.m_cData->SetSqlCType(cType);
        if (record) {
            const uint64_t count = in_ard.GetRecordChangeCount(in_column);
            const bool sameArd = !m_hasBoundArdId || std::memcmp(in_ard.GetDescriptorId(),
                                                                 m_boundArdId,
                                                                 sizeof(m_boundArdId)) == 0;
            if (entry.m_record != record || entry.m_cType != cType || !sameArd ||
                entry.m_changeCount != count) {
                entry.m_record = record;
                entry.m_changeCount = count;
                Support::SqlCTypeMetadata* meta = entry.m_cData->GetMetadata();
                const Support::SqlCTypeMetadata* recordMeta = record->GetCMetadata();
                meta->SetLengthOrIntervalPrecision(recordMeta->GetLengthOrIntervalPrecision());
                meta->SetPrecision(recordMeta->GetPrecision());
                meta->SetScale(recordMeta->GetScale());
                changed = true;
            }
        } else {
            if (entry.m_cType != cType || entry.m_record)
                changed = true;
            entry.m_record = nullptr;
            entry.m_changeCount = 0;
        }
    } else {
        if (entry.m_cData.IsNull()) {
            entry.m_cData = m_cDataPool->Get(in_cType);
            changed = true;
        } else if (entry.m_cType != in_cType || entry.m_record) {
            entry.m_record = nullptr;
            entry.m_changeCount = 0;
            entry.m_cData->SetSqlCType(in_cType);
            changed = true;
        }
        Support::SqlCTypeMetadata* meta = entry.m_cData->GetMetadata();
        if (meta->IsCharacterType())
            meta->SetLengthOrIntervalPrecision(capacity);
    }

    Support::SqlCData& cData = *entry.m_cData;
    Support::SqlCTypeMetadata* meta = cData.GetMetadata();
    entry.m_cType = meta->GetSqlCType();
    cData.SetBuffer(out_target);
    cData.SetOffset(0);
    cData.SetNull(false);
    meta->SetOctetLength(capacity);
    m_semantics->SqlGetDataPreHook(*m_dsiStatement, in_column, *info.m_metadata, cData);

    const bool probe = in_bufferLength == 0 && entry.m_multipart.IsNull();
    const bool converts = Converts(entry, info.m_sqlType);
    if (probe && converts && out_lengthOrIndicator)
        *out_lengthOrIndicator = SQL_NO_TOTAL;

    if (m_getDataInProgress && in_column == m_lastGetDataColumn) {
        if (entry.m_multipart.IsNull() || !entry.m_multipart->GetStrategy()->HasMoreData()) {
            if (m_reportNoData)
                TALVIK_THROW(NoDataException(Support::talvik_wstring("NoMoreDataToFetch")));
            ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "NotAllowedToGetSpecifiedColumn", 0,
                       in_column);
        }
        OutputDataMultipartStrategy* strategy = entry.m_multipart->GetStrategy();
        if (ResolveCType(in_column, entry.m_cType) != strategy->GetCType())
            ThrowError(Support::DIAG_GENERAL_ERROR, "ChangeTypesInMultipartSQLGetDataNotSupported",
                       0, in_column);
        strategy->SetTarget(&cData);
        WritePiece(entry, in_column, out_lengthOrIndicator);
    } else if (!converts) {
        // Only a NULL cell gets through.
        entry.m_multipart.Reset();
        if (entry.m_fixedWidth.IsNull())
            entry.m_fixedWidth.Reset(
                new FixedWidthCellConverter(*m_connection, m_result, m_diagMgr, in_column));
        SetNullOnlyTarget(*entry.m_fixedWidth, &cData, in_column);
        entry.m_fixedWidth->ConvertFixedWidthType(out_lengthOrIndicator, out_lengthOrIndicator, 1);
    } else if (info.m_isCharOrBinary && (IsCharOrBinary(*meta) || entry.m_cType == SQL_C_DEFAULT)) {
        try {
            // A converter kept from an earlier row may now be asked for
            // another C type: it was checked above as a new one is.
            if (entry.m_multipart.IsNull()) {
                entry.m_fixedWidth.Reset();
                entry.m_multipart = OutputDataMultipartConverter::MakeNewResultSetMultipartConverter(
                    *m_connection, m_diagMgr, in_column, m_result, false);
            }
            PrepareStrategy(*entry.m_multipart, in_column, &cData);
            entry.m_multipart->GetAdaptor().Reset();
            entry.m_multipart->GetStrategy()->ReInitialize();
            WritePiece(entry, in_column, out_lengthOrIndicator, probe);
        } catch (...) {
            entry.m_multipart.Reset();
            throw;
        }
    } else {
        if (entry.m_fixedWidth.IsNull()) {
            entry.m_multipart.Reset();
            entry.m_fixedWidth.Reset(
                new FixedWidthCellConverter(*m_connection, m_result, m_diagMgr, in_column));
            entry.m_fixedWidth->SetTarget(&cData);
            entry.m_fixedWidthLength = in_bufferLength;
        } else {
            // A converter kept from an earlier row or from the last result of
            // the same shape, its C type checked above as a new one's is.
            if (changed || entry.m_fixedWidth->GetCType() != entry.m_cType ||
                (IsCharOrBinary(*meta) && entry.m_fixedWidthLength != in_bufferLength)) {
                // A text or binary target's converter holds the buffer length it
                // was made for: a call with another length makes a new one.
                entry.m_fixedWidth->SetTarget(&cData);
                entry.m_fixedWidthLength = in_bufferLength;
            }
        }
        // A value's refusal is posted where it is met and answered by the
        // return code: thrown, its unwinding and catch cost ten times the
        // value's own conversion. While the statement's log or the trace
        // takes errors the throw stays, for the lines it writes on its way.
        if (FixedWidthCellConverter::CELL_REFUSED ==
            entry.m_fixedWidth->ConvertOrPostRefusal(out_lengthOrIndicator, out_lengthOrIndicator, 1,
                                                     StatementTakesErrorLines, &m_statement)) {
            // As after a throw: no continuation begins.
            return false;
        }
    }

    if (probe) {
        // The next call starts the value from its first byte.
        entry.m_multipart.Reset();
        return true;
    }
    m_lastGetDataColumn = in_column;
    m_reportNoData = true;
    m_getDataInProgress = true;
    return true;
}

}  // namespace ODBC
}  // namespace Talvik
