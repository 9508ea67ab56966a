// DiagManager: the diagnostic header and records of one environment,
// connection, statement or descriptor handle, and the warning listener that
// every object of that handle posts to.
#pragma once

#include <sqltypes.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "CriticalSection.h"
#include "DiagRecord.h"
#include "IWarningListener.h"
#include "SQLState.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class IMessageSource;
}  // namespace Support

namespace DSI {
class IResult;
}  // namespace DSI

namespace ODBC {

class DataWarningOrError;
class IParameterSetMapper;

class DiagManager : public Support::IWarningListener {
public:
    // One string-truncated cell of a fetch or of an output parameter. The
    // row is signed: an output parameter's cell whose parameter set has no
    // number carries SQL_ROW_NUMBER_UNKNOWN (-2), as its diagnostic must.
    struct CellCoordinate {
        CellCoordinate() : m_row(0), m_column(0) {}
        CellCoordinate(int32_t in_row, uint16_t in_column) : m_row(in_row), m_column(in_column) {}
        int32_t m_row;
        uint16_t m_column;
    };

    // The message source is borrowed; its owner keeps it alive. The locale is
    // the driver's setting.
    DiagManager(Support::IMessageSource& in_messageSource,
                const Support::talvik_wstring& in_serverName = Support::talvik_wstring(""),
                const Support::talvik_wstring& in_connectionName = Support::talvik_wstring(""));
    // In the locale given: a handle's parts take their owner's, as SetLocale
    // would give them, without reading the driver's settings (whose lock is
    // the process's) for each new statement and descriptor.
    DiagManager(Support::IMessageSource& in_messageSource, const std::string& in_locale);
    ~DiagManager() override;

    // IWarningListener, in its slot order.
    const std::string& GetLocale() const override { return m_locale; }
    void PostError(Support::DiagState in_diagState, int in_componentId,
                   const Support::talvik_wstring& in_msgKey,
                   const std::vector<Support::talvik_wstring>& in_msgParams, int in_rowNum,
                   int in_colNum) override;
    void PostError(Support::DiagState in_diagState, int in_componentId,
                   const Support::talvik_wstring& in_msgKey, int in_rowNum,
                   int in_colNum) override;
    void PostError(const Support::SQLState& in_sqlState, int in_componentId,
                   const Support::talvik_wstring& in_msgKey,
                   const std::vector<Support::talvik_wstring>& in_msgParams, int in_rowNum,
                   int in_colNum) override;
    void PostError(const Support::SQLState& in_sqlState, int in_componentId,
                   const Support::talvik_wstring& in_msgKey, int in_rowNum,
                   int in_colNum) override;
    void PostError(const Support::ErrorException& in_exception) override;
    void PostPreformattedError(Support::DiagState in_diagState, int in_nativeErrorCode,
                               const Support::talvik_wstring& in_msgText, int in_rowNum,
                               int in_colNum) override;
    void PostPreformattedError(const Support::SQLState& in_sqlState, int in_nativeErrorCode,
                               const Support::talvik_wstring& in_msgText, int in_rowNum,
                               int in_colNum) override;
    void PostPreformattedWarning(Support::DiagState in_diagState, int in_nativeErrorCode,
                                 const Support::talvik_wstring& in_msgText, int in_rowNum,
                                 int in_colNum) override;
    void PostPreformattedWarning(const Support::SQLState& in_sqlState, int in_nativeErrorCode,
                                 const Support::talvik_wstring& in_msgText, int in_rowNum,
                                 int in_colNum) override;
    void PostWarning(Support::DiagState in_diagState, int in_componentId,
                     const Support::talvik_wstring& in_msgKey, int in_rowNum,
                     int in_colNum) override;
    void PostWarning(const Support::SQLState& in_sqlState, int in_componentId,
                     const Support::talvik_wstring& in_msgKey, int in_rowNum,
                     int in_colNum) override;
    void PostWarning(Support::DiagState in_diagState, int in_componentId,
                     const Support::talvik_wstring& in_msgKey,
                     const std::vector<Support::talvik_wstring>& in_msgParams, int in_rowNum,
                     int in_colNum) override;
    void PostWarning(const Support::SQLState& in_sqlState, int in_componentId,
                     const Support::talvik_wstring& in_msgKey,
                     const std::vector<Support::talvik_wstring>& in_msgParams, int in_rowNum,
                     int in_colNum) override;
    void PostWarning(const Support::ErrorException& in_exception,
                     Support::DiagState in_diagState) override;
    void PostWarning(const Support::ErrorException& in_exception,
                     const Support::SQLState& in_sqlState) override;
    // A different locale drops the cached truncation text.
    void SetLocale(const std::string& in_locale) override;

    // An error as an error record, a warning as a warning record.
    virtual void PostDataWarningOrError(const DataWarningOrError& in_exception);

    // The text of "StrRightTruncWarn" in the current locale, loaded once per
    // locale; a text the message source could not find is also posted once as
    // a 01000 warning.
    const Support::talvik_wstring& GetCachedTruncationWarning();
    // One 01004 record per cell, all sharing the cached text.
    void PostCachedTruncationWarnings(const std::vector<CellCoordinate>& in_cells);

    // 2, 3 or 380; any other value raises HY024 "InvalidAttrVal".
    void SetODBCVersion(uint32_t in_version);
    uint32_t GetODBCVersion() const { return m_odbcVersion; }
    bool IsAtLeastODBCVersion(uint32_t in_version) const;

    // While parameter sets execute, row numbers posted by the data store are
    // mapped through the registered mapper (borrowed).
    void RegisterParameterSetMapper(const IParameterSetMapper& in_mapper);
    void UnregisterParameterSetMapper(const IParameterSetMapper& in_mapper);
    int MapRow(int in_row) const;

    // A statement that produced no result leaves the header at its defaults.
    void OnNoResult();
    // The header takes the first result's executed-statement code and text
    // and its row count (when the result knows one).
    void OnNewResult(DSI::IResult& in_result);

    // Records go back to the pool and the header is reset, but only when
    // something was posted since the last Clear. Inline: nearly every call
    // finds nothing posted.
    void Clear()
    {
        if (HasError() || HasWarning())
            ClearPosted();
    }

    const DiagHeader& GetHeader() const { return m_header; }
    Support::IMessageSource& GetMessageSource() const { return *m_messageSource; }
    SQLINTEGER GetNumberOfRecords();
    bool HasError() const { return m_hasError.load(std::memory_order_acquire); }
    bool HasWarning() const { return m_hasWarning.load(std::memory_order_acquire); }
    // The argument is a 3.x SQLSTATE; a version-2 manager compares its 2.x form.
    bool HasRecordWithODBC3xState(const Support::SQLState& in_sqlState);

    // The diagnostic functions. They never post about themselves: every
    // failure is SQL_ERROR, traced only.
    SQLRETURN SQLGetDiagRecW(SQLSMALLINT in_recNumber, SQLWCHAR* out_sqlState,
                             SQLINTEGER* out_nativeError, SQLWCHAR* out_messageText,
                             SQLSMALLINT in_bufferLength, SQLSMALLINT* out_textLength);
    SQLRETURN SQLGetDiagFieldW(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier,
                               SQLPOINTER out_diagInfo, SQLSMALLINT in_bufferLength,
                               SQLSMALLINT* out_stringLength);
    // SQLGetDiagRecW's answer when it needs no more than the record count or
    // a record WriteNativeRecord writes whole (SQL_ERROR for a number below
    // 1, SQL_NO_DATA past the last record, SQL_SUCCESS); false (nothing
    // written) for any other read. Never throws, and does no floating-point
    // work.
    bool ReadWholeRecordW(SQLSMALLINT in_recNumber, SQLWCHAR* out_sqlState, SQLINTEGER* out_nativeError,
                          SQLWCHAR* out_messageText, SQLSMALLINT in_bufferLength,
                          SQLSMALLINT* out_textLength, SQLRETURN& out_rc);
    // SQLGetDiagRec's plain record straight from the record, for a record
    // the wide road (SQLGetDiagRecW into in_wideLength units, then its text
    // made plain) would give whole: a five-character SQLSTATE, a seven-bit
    // text shorter than in_wideLength and than the manager's message limit,
    // a seven-bit application encoding, the trace below level 2. False when
    // the record is not such (nothing written); else out_rc as that road
    // answers, out_isCut when the plain buffer cut the text.
    bool GetPlainDiagRec(SQLSMALLINT in_recNumber, SQLCHAR* out_sqlState,
                         SQLINTEGER* out_nativeError, SQLCHAR* out_messageText,
                         SQLSMALLINT in_bufferLength, SQLSMALLINT in_wideLength,
                         SQLSMALLINT* out_textLength, SQLRETURN& out_rc, bool& out_isCut);

    // One field of the header or of record in_recNumber (1-based, in sorted
    // order, within the records). Raises "InvalidDiagIdent" for an unknown
    // identifier and "NoBinaryDiagFields" for a negative string length.
    void GetField(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier,
                  SQLSMALLINT in_bufferLength, bool in_isLengthInBytes, SQLPOINTER out_buffer,
                  bool& out_isTruncated, SQLSMALLINT* out_length);

private:
    DiagManager(const DiagManager&) = delete;
    DiagManager& operator=(const DiagManager&) = delete;

    // GetField with m_lock held: the diagnostic functions read three fields
    // of a record under one hold of it.
    void GetFieldLocked(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier,
                        SQLSMALLINT in_bufferLength, bool in_isLengthInBytes, SQLPOINTER out_buffer,
                        bool& out_isTruncated, SQLSMALLINT* out_length);
    void ClearPosted();
    // Whether in_recNumber (at least 1) is past the records, read without
    // m_lock from m_recordCount.
    bool IsPastLastRecord(SQLSMALLINT in_recNumber) const;
    // A read's answer that needs no record, without m_lock: SQL_ERROR for a
    // number below 1, SQL_NO_DATA past the last record; else false.
    bool AnswersWithoutRecord(SQLSMALLINT in_recNumber, SQLRETURN& out_rc) const;
    // SQLGetDiagRecW's record straight from it, with m_lock held, for a
    // record that road gives whole: native UTF-16 text of the driver
    // manager, a five-character seven-bit SQLSTATE, a seven-bit text that fits
    // the buffer with its terminator and the message limit, the trace below
    // level 2. False (nothing written) for any other record.
    // With m_lock held, in_recNumber within the records: the record in
    // sorted order when its SQLSTATE has five characters and its text is
    // seven-bit and shorter than the message limit and than in_room units
    // (in_room -1: any room), else null.
    const DiagRecord* FindWholeSevenBitRecord(SQLSMALLINT in_recNumber, SQLSMALLINT in_room);
    bool WriteNativeRecord(SQLSMALLINT in_recNumber, SQLWCHAR* out_sqlState,
                           SQLINTEGER* out_nativeError, SQLWCHAR* out_messageText,
                           SQLSMALLINT in_bufferLength, SQLSMALLINT* out_textLength);
    // The SQLSTATE stored for a state: 2.x form for version 2.
    Support::SQLState StoredState(Support::DiagState in_diagState) const;
    Support::SQLState CustomOrStored(const Support::SQLState& in_sqlState) const;
    // The error of a message key, posted as PostError posts an ErrorException
    // of it (in_params null or empty: the text without parameters).
    void PostKeyedError(Support::DiagState in_diagState, const Support::SQLState& in_sqlState,
                        int in_componentId, const Support::talvik_wstring& in_msgKey,
                        const std::vector<Support::talvik_wstring>* in_msgParams, int in_rowNum,
                        int in_colNum);
    // With m_lock held (every post holds it).
    void PostDiagnostic(int in_rowNum, int in_colNum, Support::DiagState in_diagState,
                        const Support::SQLState& in_sqlState, int in_nativeErrorCode,
                        const Support::talvik_wstring& in_msgText, bool in_copyText);
    // DoPostWarning with m_lock held.
    void PostWarningLocked(int in_rowNum, int in_colNum, Support::DiagState in_diagState,
                           const Support::SQLState& in_sqlState, int in_nativeErrorCode,
                           const Support::talvik_wstring& in_msgText, bool in_copyText);
    void DoPostWarning(int in_rowNum, int in_colNum, Support::DiagState in_diagState,
                       const Support::SQLState& in_sqlState, int in_nativeErrorCode,
                       const Support::talvik_wstring& in_msgText, bool in_copyText);
    // With m_lock held: whether the value cut's text is cached (loaded now
    // when it was not yet and the message source finds it).
    bool FindsValueCutText();
    // With m_lock held: m_recordCount made m_records' size again.
    void PublishRecordCount() { m_recordCount.store(m_records.size(), std::memory_order_release); }
    template <typename TState>
    void PostExceptionAsWarning(const Support::ErrorException& in_exception,
                                const TState& in_state);
    // The free record objects, owned; posting reuses them.
    class DiagRecordPool {
    public:
        DiagRecordPool() {}
        ~DiagRecordPool();
        // The last free record, or a new one.
        DiagRecord* Take();
        // Gives a record back; never throws.
        void Release(DiagRecord* in_record);
        // Takes every record of io_records over and empties it.
        void ReleaseAll(std::vector<DiagRecord*>& io_records);

    private:
        DiagRecordPool(const DiagRecordPool&) = delete;
        DiagRecordPool& operator=(const DiagRecordPool&) = delete;

        std::vector<DiagRecord*> m_free;
    };

    // A record object from the pool (or a new one), appended to the records.
    DiagRecord* AppendRecord();
    void SortRecords();
    void GetStringField(const Support::talvik_wstring& in_text, SQLSMALLINT in_bufferLength,
                        bool in_isLengthInBytes, SQLPOINTER out_buffer, bool& out_isTruncated,
                        SQLSMALLINT* out_length);

    DiagHeader m_header;
    Support::talvik_wstring m_serverName;
    Support::talvik_wstring m_connectionName;
    Support::SQLState m_cachedTruncationSQLState;
    std::string m_locale;
    Support::CriticalSection m_lock;
    DiagRecordPool m_recordPool;
    std::vector<DiagRecord*> m_records;     // owned while current
    Support::IMessageSource* m_messageSource;
    const IParameterSetMapper* m_parameterSetMapper;
    Support::talvik_wstring m_cachedTruncationText;
    int32_t m_cachedTruncationNativeError;
    bool m_isTruncationCached;
    // The shared code's "StrRightTrunc" of a value cut in its buffer (SQLGetData
    // posts it for every cut cell), kept as the ODBC layer's text above, but
    // only once the message source found it.
    Support::talvik_wstring m_cachedValueCutText;
    int32_t m_cachedValueCutNativeError;
    bool m_isValueCutCached;
    bool m_isValueCutSevenBit;
    // The number of records, written under m_lock; read without it by a read
    // past the last record.
    std::atomic<size_t> m_recordCount;
    // Written under m_lock; read without it, so that a Clear with nothing
    // posted takes no lock.
    std::atomic<bool> m_hasError;
    std::atomic<bool> m_hasWarning;
    bool m_isSorted;
    uint32_t m_odbcVersion;
};

}  // namespace ODBC
}  // namespace Talvik
