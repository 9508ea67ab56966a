/*
 * Keeps the posted diagnostic records and the header fields, and answers the ODBC diagnostic reads
 * from them. A post resolves its text and SQLSTATE, takes a record from the pool, fills it and
 * sets the error or warning flag; a read sorts the records and then counts them from 1.
 * ClearPosted returns the records to the pool for later posts. Methods take m_lock again while
 * they already hold it, so it must stay re-entrant. Records of the two frequent truncation
 * warnings point at texts held in members, which therefore may change only after those records
 * have taken copies.
 */
#include "DiagManager.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <limits>

#include "DMCharacteristics.h"
#include "DataWarningOrError.h"
#include "EncodingInfo.h"
#include "ErrorException.h"
#include "ExecutedSQLInfo.h"
#include "IResult.h"
#include "IMessageSource.h"
#include "IParameterSetMapper.h"
#include "NumberConverter.h"
#include "SingletonWrapperT.h"
#include "StateUtilities.h"
#include "TalvikAbort.h"
#include "TalvikAssert.h"
#include "TalvikSettingReader.h"
#include "TalvikThrow.h"
#include "TalvikWStringHelper.h"
#include "trace.h"

namespace Talvik {
namespace ODBC {

using namespace Support;

namespace {

const talvik_wstring& TruncationKey()
{
    // Built on first use and returned by reference, so comparing a key on each post makes no new
    // string.
    static const talvik_wstring s_key("StrRightTruncWarn");
    return s_key;
}

// The shared code's key of a value cut in the application's buffer.
const talvik_wstring& ValueCutKey()
{
    static const talvik_wstring s_key("StrRightTrunc");
    return s_key;
}

// Texts longer than this reach some driver managers cut without a word.
const SQLSMALLINT DIAG_MESSAGE_LIMIT = 512;

bool NeedsTruncWorkaround()
{
    // Without a DMCharacteristics instance nothing is known of the driver manager, and the
    // workaround stays off.
    return SingletonWrapperT<DMCharacteristics>::HasInstance() &&
           SingletonWrapperT<DMCharacteristics>::GetInstance()->NeedsDiagMessageTruncWorkaround();
}

// Must run inside a catch handler, because it reads the message of the exception in flight.
void TraceCurrentException(const char* in_function)
{
    // Leaves before the message is built when nobody would see it.
    if (!talvik_trace_enabled(1))
        return;
    bool failed = false;
    char* text = talvik_getCurrentExceptionMessageNoFail(&failed);
    talvik_trace(1, in_function, __FILE__, __LINE__, "Exception: %s", text);
    // The text is the caller's to free only when it could be built; after a failure it must not be
    // passed to free.
    if (!failed)
        std::free(text);
}

// A five-character SQLSTATE written as its UTF-16 units and terminator, when
// the driver manager's text is UTF-16 in the host's order, the buffer holds
// it whole and the trace is below level 2: what GetStringField writes and
// answers for it, without the string it makes of the state.
bool WriteNativeState(const SQLState& in_state, SQLSMALLINT in_bufferLength,
                      bool in_isLengthInBytes, SQLPOINTER out_buffer, bool& out_isTruncated,
                      SQLSMALLINT* out_length)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const char* state = in_state.c_str();
    // A negative length is left to GetStringField, which refuses it with a diagnostic. At trace
    // level 2 the general road runs too, so that its trace lines appear.
    if (talvik_wstring::s_driverManagerEncoding != ENC_UTF_16LE || !state ||
        std::strlen(state) != 5 || in_bufferLength < 0 || talvik_trace_enabled(2))
        return false;
    // Counts in UTF-16 units: 12 bytes give room for 6, just the state and its terminator, while
    // 11 bytes give 5 and the call declines.
    const int room = in_isLengthInBytes ? in_bufferLength / 2 : in_bufferLength;
    // Without a buffer nothing is written, so a caller who asks only for the length is answered
    // whatever the room.
    if (out_buffer && room < 6)
        return false;
    // Only seven-bit characters have the same value as a byte and as a UTF-16 unit. The check
    // comes before any output, so declining leaves the caller's buffer untouched.
    for (int i = 0; i < 5; ++i)
        if (static_cast<unsigned char>(state[i]) >= 0x80)
            return false;
    if (out_buffer) {
        // The sixth unit stays zero and is the terminator.
        char16_t units[6] = {0};
        for (int i = 0; i < 5; ++i)
            units[i] = static_cast<char16_t>(state[i]);
        // Copied as bytes, since the application's pointer need not be aligned for 16-bit units.
        std::memcpy(out_buffer, units, sizeof units);
    }
    out_isTruncated = false;
    // The terminator is not counted: 5 characters, or 10 bytes when the caller measures in bytes.
    if (out_length)
        *out_length = static_cast<SQLSMALLINT>(in_isLengthInBytes ? 10 : 5);
    return true;
#else
    (void)in_state;
    (void)in_bufferLength;
    (void)in_isLengthInBytes;
    (void)out_buffer;
    (void)out_isTruncated;
    (void)out_length;
    // On other byte orders the caller takes the general road for every state.
    return false;
#endif
}

std::string Utf8(const talvik_wstring& in_text)
{
    // A null string has no text to convert and is traced as an empty one.
    return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(ENC_UTF_8);
}

}  // namespace

// Takes the locale from the driver settings. The message source is kept by address and must
// outlive the manager.
DiagManager::DiagManager(IMessageSource& in_messageSource, const talvik_wstring& in_serverName,
                         const talvik_wstring& in_connectionName)
    : m_serverName(in_serverName),
      m_connectionName(in_connectionName),
      m_cachedTruncationSQLState(DIAG_STR_RIGHT_TRUNC_WARNING),
      m_locale(TalvikSettingReader::GetDriverLocale()),
      m_messageSource(&in_messageSource),
      m_parameterSetMapper(nullptr),
      m_cachedTruncationNativeError(-1),
      m_isTruncationCached(false),
      m_cachedValueCutNativeError(-1),
      m_isValueCutCached(false),
      m_isValueCutSevenBit(false),
      m_recordCount(0),
      m_hasError(false),
      m_hasWarning(false),
      m_isSorted(false),
      m_odbcVersion(SQL_OV_ODBC3_80)
{
}

// For a caller that already knows its locale; the driver settings are not read.
DiagManager::DiagManager(IMessageSource& in_messageSource, const std::string& in_locale)
    : m_serverName(""),
      m_connectionName(""),
      m_cachedTruncationSQLState(DIAG_STR_RIGHT_TRUNC_WARNING),
      m_locale(in_locale),
      m_messageSource(&in_messageSource),
      m_parameterSetMapper(nullptr),
      m_cachedTruncationNativeError(-1),
      m_isTruncationCached(false),
      m_cachedValueCutNativeError(-1),
      m_isValueCutCached(false),
      m_isValueCutSevenBit(false),
      m_recordCount(0),
      m_hasError(false),
      m_hasWarning(false),
      m_isSorted(false),
      m_odbcVersion(SQL_OV_ODBC3_80)
{
}

// Deletes the posted records only; the pool deletes those it holds. A record is in one of the two
// lists at a time, so none is deleted twice.
DiagManager::~DiagManager()
{
    for (DiagRecord* record : m_records)
        delete record;
}

DiagManager::DiagRecordPool::~DiagRecordPool()
{
    for (DiagRecord* record : m_free)
        delete record;
}

// Hands out the record released last, or a new one when the pool is empty. A reused record may
// still hold its former contents, so it must be initialized before anyone reads it.
DiagRecord* DiagManager::DiagRecordPool::Take()
{
    if (m_free.empty())
        return new DiagRecord();
    DiagRecord* record = m_free.back();
    m_free.pop_back();
    return record;
}

// Takes ownership in either case; the caller must not touch the record afterwards.
void DiagManager::DiagRecordPool::Release(DiagRecord* in_record)
{
    try {
        m_free.push_back(in_record);
    } catch (...) {
        // The pool only saves allocations: a record it has no room for goes.
        delete in_record;
    }
}

void DiagManager::DiagRecordPool::ReleaseAll(std::vector<DiagRecord*>& io_records)
{
    // Swapping moves all the records without an allocation and leaves io_records empty. With 3
    // records and an empty pool, the pool then holds 3.
    if (m_free.empty()) {
        m_free.swap(io_records);
    } else {
        // With 2 pooled records and 3 posted ones the pool grows to 5. The source is cleared after
        // the insertion, so if that throws the records still belong to io_records.
        m_free.insert(m_free.end(), io_records.begin(), io_records.end());
        io_records.clear();
    }
}

// ---------------------------------------------------------------- settings

void DiagManager::SetLocale(const std::string& in_locale)
{
    CriticalSectionLock lock(m_lock);
    // Keeps the cached texts when nothing changes.
    if (in_locale == m_locale)
        return;
    // Records of the old locale keep their text when the cache is reloaded.
    for (DiagRecord* record : m_records) {
        // A record may point at either cached member, so it is offered both. This must happen
        // before the next load swaps new text into the members.
        record->OwnText(m_cachedTruncationText);
        record->OwnText(m_cachedValueCutText);
    }
    m_locale = in_locale;
    // The texts are loaded again, in the new locale, when the next truncation is posted.
    m_isTruncationCached = false;
    m_isValueCutCached = false;
}

void DiagManager::SetODBCVersion(uint32_t in_version)
{
    if (in_version != SQL_OV_ODBC2 && in_version != SQL_OV_ODBC3 &&
        in_version != SQL_OV_ODBC3_80) {
        // Thrown before the assignment, so a refused value leaves the version as it was.
        TALVIK_THROW(ErrorException(DIAG_INVALID_ATTR_VAL, ODBC_ERROR,
                                    talvik_wstring("InvalidAttrVal")));
    }
    m_odbcVersion = in_version;
}

// Compares by listing the versions that satisfy the request, and an unknown value answers false.
// The setter admits only three versions, so ODBC 2 is satisfied by each of them.
bool DiagManager::IsAtLeastODBCVersion(uint32_t in_version) const
{
    switch (in_version) {
    case SQL_OV_ODBC2:
        return true;
    case SQL_OV_ODBC3:
        return m_odbcVersion == SQL_OV_ODBC3 || m_odbcVersion == SQL_OV_ODBC3_80;
    case SQL_OV_ODBC3_80:
        return m_odbcVersion == SQL_OV_ODBC3_80;
    default:
        return false;
    }
}

// The mapper is kept by address, so it must be unregistered before it is destroyed.
void DiagManager::RegisterParameterSetMapper(const IParameterSetMapper& in_mapper)
{
    CriticalSectionLock lock(m_lock);
    // Only one mapper may be active, since a row can be translated just one way; registering a
    // second, even the same one again, stops the process.
    if (m_parameterSetMapper)
        TALVIK_ABORT("Calling RegisterParameterSetMapper() when a mapper is already registered!");
    m_parameterSetMapper = &in_mapper;
}

void DiagManager::UnregisterParameterSetMapper(const IParameterSetMapper& in_mapper)
{
    CriticalSectionLock lock(m_lock);
    // Compared by address: the same object that was registered must be given back.
    if (m_parameterSetMapper != &in_mapper)
        TALVIK_ABORT("Unregistering mapper which wasn't registered!");
    m_parameterSetMapper = nullptr;
}

int DiagManager::MapRow(int in_row) const
{
    // Without a mapper the data store's row numbers are already those of the application.
    if (!m_parameterSetMapper)
        return in_row;
    return m_parameterSetMapper->MapDSIIParameterSetToApplicationParameterSet(in_row);
}

// ---------------------------------------------------------------- results

void DiagManager::OnNoResult()
{
    CriticalSectionLock lock(m_lock);
    // Only the header is reset; posted records and their flags stay until ClearPosted.
    m_header.Reset();
}

void DiagManager::OnNewResult(DSI::IResult& in_result)
{
    uint64_t count = 0;
    // Stays -1 when the result knows no count or the count does not fit. Where SQLLEN has 32 bits,
    // 3000000000 is traced and reported as -1; where it has 64 bits, it is reported as it is.
    SQLLEN value = -1;
    if (in_result.GetRowCount(count)) {
        // The limit is that of SQLLEN, which is pointer-sized: a 64-bit
        // build reports counts of 2^31 and more that a 32-bit build cannot.
        if (count > static_cast<uint64_t>(std::numeric_limits<SQLLEN>::max()))
            TALVIK_TRACE(2, "Rowcount truncated, originally %llu", static_cast<unsigned long long>(count));
        else
            value = static_cast<SQLLEN>(count);
    }
    const DSI::DSIResultType type = in_result.GetResultType();
    const DSI::ExecutedSQLInfo& info = in_result.GetExecutedSQLInfo();
    // Taken only after the result has been queried, so the lock is not held while the data store
    // works out the count.
    CriticalSectionLock lock(m_lock);
    m_header.m_dynamicFunction = info.GetDescription();
    m_header.m_dynamicFunctionCode = info.GetCode();
    // A count of affected rows is the row count; a row set's is the cursor
    // row count: each answers -1 for the other kind.
    switch (type) {
    case DSI::ROW_COUNT:
        m_header.m_rowCount = value;
        m_header.m_cursorRowCount = -1;
        break;
    case DSI::RESULT_SET:
        m_header.m_cursorRowCount = value;
        m_header.m_rowCount = -1;
        break;
    default:
        TALVIK_ABORT("Invalid enum value %ld", static_cast<long>(type));
    }
}

void DiagManager::ClearPosted()
{
    CriticalSectionLock lock(m_lock);
    // The flags decide whether there is anything to clear, so each road that appends records must
    // set one of them. Records without a flag would stay visible in the next call.
    if (!m_hasError && !m_hasWarning)
        return;
    // The records are kept for reuse, so a fetch that posts many of them does not allocate them
    // again each time.
    m_recordPool.ReleaseAll(m_records);
    // Follows the change of the list at once, because IsPastLastRecord reads the count without the
    // lock.
    PublishRecordCount();
    m_header.Reset();
    m_hasError = false;
    m_hasWarning = false;
    m_isSorted = false;
}

SQLINTEGER DiagManager::GetNumberOfRecords()
{
    CriticalSectionLock lock(m_lock);
    return static_cast<SQLINTEGER>(m_records.size());
}

bool DiagManager::HasRecordWithODBC3xState(const SQLState& in_sqlState)
{
    CriticalSectionLock lock(m_lock);
    // Records are stored with the state of the application's version, so the wanted state is
    // converted the same way before comparing. Under ODBC 2, HY000 is looked up as S1000.
    const SQLState wanted = m_odbcVersion == SQL_OV_ODBC2
                                ? StateUtilities::ConvertODBC3xTo2xState(in_sqlState)
                                : in_sqlState;
    for (const DiagRecord* record : m_records) {
        if (record->GetSQLState() == wanted)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- posting

SQLState DiagManager::StoredState(DiagState in_diagState) const
{
    // The state is fixed when the record is posted; changing the version later does not rewrite
    // records that already exist.
    const SQLState state = StateUtilities::GetODBC3xState(in_diagState);
    return m_odbcVersion == SQL_OV_ODBC2 ? StateUtilities::ConvertODBC3xTo2xState(state) : state;
}

// Needs m_lock held. The record is in the list but not yet initialized, so the caller must fill it
// or take it out before releasing the lock.
DiagRecord* DiagManager::AppendRecord()
{
    DiagRecord* record = m_recordPool.Take();
    try {
        m_records.push_back(record);
    } catch (...) {
        // The list did not take the record, so it goes back to the pool instead of leaking.
        m_recordPool.Release(record);
        throw;
    }
    PublishRecordCount();
    return record;
}

// Needs m_lock held, and leaves it to the caller to set the error or warning flag. With
// in_copyText false the record refers to the given string, which must then outlive it; only the
// cached member texts are passed that way.
void DiagManager::PostDiagnostic(int in_rowNum, int in_colNum, DiagState in_diagState,
                                 const SQLState& in_sqlState, int in_nativeErrorCode,
                                 const talvik_wstring& in_msgText, bool in_copyText)
{
    DiagRecord* record = AppendRecord();
    try {
        // The row is mapped inside the try block, so an exception from the mapper also removes the
        // half-made record.
        record->InitializeRecord(MapRow(in_rowNum), in_colNum, in_diagState, in_sqlState,
                                 in_nativeErrorCode, in_msgText, in_copyText);
    } catch (...) {
        // The record is still the last one, since nothing sorts or appends between the two steps.
        // After this the list is as it was before the call.
        m_records.pop_back();
        PublishRecordCount();
        m_recordPool.Release(record);
        throw;
    }
    // The new record stands at the end whatever its row and rank, so the next read has to sort
    // again.
    m_isSorted = false;
}

void DiagManager::DoPostWarning(int in_rowNum, int in_colNum, DiagState in_diagState,
                                const SQLState& in_sqlState, int in_nativeErrorCode,
                                const talvik_wstring& in_msgText, bool in_copyText)
{
    CriticalSectionLock lock(m_lock);
    PostWarningLocked(in_rowNum, in_colNum, in_diagState, in_sqlState, in_nativeErrorCode,
                      in_msgText, in_copyText);
}

// For callers that already hold m_lock. The flag is set only once the record is in the list, so a
// failed post leaves it alone.
void DiagManager::PostWarningLocked(int in_rowNum, int in_colNum, DiagState in_diagState,
                                    const SQLState& in_sqlState, int in_nativeErrorCode,
                                    const talvik_wstring& in_msgText, bool in_copyText)
{
    PostDiagnostic(in_rowNum, in_colNum, in_diagState, in_sqlState, in_nativeErrorCode,
                   in_msgText, in_copyText);
    m_hasWarning = true;
}

// The keyed forms post what PostError of their ErrorException posts (its
// text loaded through the message source in the manager's locale, its state
// stored for the ODBC version, its row and column) without making the
// exception and the copy its text is made on: a value's refusal in every
// row of a fetch comes here.
// An exception's custom state, when it has one, stands as it is.
SQLState DiagManager::CustomOrStored(const SQLState& in_sqlState) const
{
    // An unset custom state falls back to the general error in the form of the application's ODBC
    // version.
    return in_sqlState.IsSet() ? in_sqlState : StoredState(DIAG_GENERAL_ERROR);
}

// Common end of the four keyed PostError overloads. Parameters come by pointer so that null can
// mean none. The text is local to this call, so the record has to copy it.
void DiagManager::PostKeyedError(DiagState in_diagState, const SQLState& in_sqlState,
                                 int in_componentId, const talvik_wstring& in_msgKey,
                                 const std::vector<talvik_wstring>* in_msgParams, int in_rowNum,
                                 int in_colNum)
{
    CriticalSectionLock lock(m_lock);
    talvik_wstring text;
    int nativeError = 0;
    // An empty list is treated like no list, and both load the message without parameters.
    if (in_msgParams && !in_msgParams->empty())
        m_messageSource->LoadMessage(m_locale, in_msgKey, in_componentId, *in_msgParams, text,
                                     nativeError);
    else
        m_messageSource->LoadMessage(m_locale, in_msgKey, in_componentId, text, nativeError);
    PostDiagnostic(in_rowNum, in_colNum, in_diagState, in_sqlState, nativeError, text, true);
    m_hasError = true;
}

void DiagManager::PostError(DiagState in_diagState, int in_componentId,
                            const talvik_wstring& in_msgKey,
                            const std::vector<talvik_wstring>& in_msgParams, int in_rowNum,
                            int in_colNum)
{
    // The DiagState is kept beside the SQLSTATE made from it, since the record holds both and the
    // subclass origin is later found from its state.
    PostKeyedError(in_diagState, StoredState(in_diagState), in_componentId, in_msgKey,
                   &in_msgParams, in_rowNum, in_colNum);
}

void DiagManager::PostError(DiagState in_diagState, int in_componentId,
                            const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum)
{
    PostKeyedError(in_diagState, StoredState(in_diagState), in_componentId, in_msgKey, nullptr,
                   in_rowNum, in_colNum);
}

void DiagManager::PostError(const SQLState& in_sqlState, int in_componentId,
                            const talvik_wstring& in_msgKey,
                            const std::vector<talvik_wstring>& in_msgParams, int in_rowNum,
                            int in_colNum)
{
    // A custom SQLSTATE has no DiagState of its own, so the record is classed as a general error
    // while the application sees the custom state.
    PostKeyedError(DIAG_GENERAL_ERROR, CustomOrStored(in_sqlState), in_componentId, in_msgKey, &in_msgParams,
                   in_rowNum, in_colNum);
}

void DiagManager::PostError(const SQLState& in_sqlState, int in_componentId,
                            const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum)
{
    PostKeyedError(DIAG_GENERAL_ERROR, CustomOrStored(in_sqlState), in_componentId, in_msgKey, nullptr, in_rowNum,
                   in_colNum);
}

void DiagManager::PostError(const ErrorException& in_exception)
{
    CriticalSectionLock lock(m_lock);
    // The text is made on a copy: the caller's exception stays as thrown.
    ErrorException exception(in_exception);
    const talvik_wstring text = exception.GetMessageText(m_messageSource, m_locale);
    const int nativeError = exception.GetNativeErrorCode(m_messageSource, m_locale);
    // A custom state is stored unchanged even for an ODBC 2 application; only a state derived from
    // the key is converted.
    const SQLState sqlState = exception.HasCustomState() ? exception.GetCustomState()
                                                         : StoredState(exception.GetStateKey());
    PostDiagnostic(exception.GetRowNumber(), exception.GetColumnNumber(), exception.GetStateKey(),
                   sqlState, nativeError, text, true);
    m_hasError = true;
}

void DiagManager::PostPreformattedError(DiagState in_diagState, int in_nativeErrorCode,
                                        const talvik_wstring& in_msgText, int in_rowNum,
                                        int in_colNum)
{
    CriticalSectionLock lock(m_lock);
    // The text is finished and goes in without a lookup, but the state is still converted for the
    // ODBC version.
    PostDiagnostic(in_rowNum, in_colNum, in_diagState, StoredState(in_diagState),
                   in_nativeErrorCode, in_msgText, true);
    m_hasError = true;
}

void DiagManager::PostPreformattedError(const SQLState& in_sqlState, int in_nativeErrorCode,
                                        const talvik_wstring& in_msgText, int in_rowNum,
                                        int in_colNum)
{
    CriticalSectionLock lock(m_lock);
    PostDiagnostic(in_rowNum, in_colNum, DIAG_GENERAL_ERROR, in_sqlState, in_nativeErrorCode,
                   in_msgText, true);
    m_hasError = true;
}

void DiagManager::PostPreformattedWarning(DiagState in_diagState, int in_nativeErrorCode,
                                          const talvik_wstring& in_msgText, int in_rowNum,
                                          int in_colNum)
{
    DoPostWarning(in_rowNum, in_colNum, in_diagState, StoredState(in_diagState),
                  in_nativeErrorCode, in_msgText, true);
}

void DiagManager::PostPreformattedWarning(const SQLState& in_sqlState, int in_nativeErrorCode,
                                          const talvik_wstring& in_msgText, int in_rowNum,
                                          int in_colNum)
{
    // Classed as a general warning for the same reason that custom errors are classed as general
    // errors.
    DoPostWarning(in_rowNum, in_colNum, DIAG_GENERAL_WARNING, in_sqlState, in_nativeErrorCode,
                  in_msgText, true);
}

// Loads the text on first use and answers whether the shared copy can be used. Needs m_lock held,
// because it fills the cache members.
bool DiagManager::FindsValueCutText()
{
    if (m_isValueCutCached)
        return true;
    talvik_wstring text;
    int nativeError = -1;
    m_messageSource->LoadMessage(m_locale, ValueCutKey(), SUPPORT_ERROR, text, nativeError);
    // A key the message files lack keeps the road that loads it for each
    // record, as it posts it.
    if (nativeError == -1)
        return false;
    // The member keeps its address and only its contents change. No record points at it by now:
    // either none was posted with it, or SetLocale made those records own their text.
    m_cachedValueCutText.Swap(text);
    m_cachedValueCutNativeError = nativeError;
    // Worked out once here and handed to each record, so the shared text need not be examined for
    // every cut cell.
    m_isValueCutSevenBit = DiagRecord::IsSevenBit(m_cachedValueCutText);
    m_isValueCutCached = true;
    return true;
}

void DiagManager::PostWarning(DiagState in_diagState, int in_componentId,
                              const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum)
{
    CriticalSectionLock lock(m_lock);
    // The component and key are compared first, so the cached text is looked for only when this
    // very warning is posted. The same key in another component takes the general road.
    if (in_componentId == SUPPORT_ERROR && in_msgKey == ValueCutKey() && FindsValueCutText()) {
        // SQLGetData cuts every cell of a column read into a short buffer:
        // the record points at the text loaded once for the locale (the
        // message source gives the same text for the same key and locale),
        // without a load and a copy per cell.
        PostWarningLocked(in_rowNum, in_colNum, in_diagState, StoredState(in_diagState),
                          m_cachedValueCutNativeError, m_cachedValueCutText, false);
        // The record just posted is still the last one, since the lock is held and sorting happens
        // only on reads.
        m_records.back()->SetSevenBitText(m_isValueCutSevenBit);
        return;
    }
    talvik_wstring text;
    int nativeError = -1;
    // Messages other than the shared one are loaded for each post, and the record copies the local
    // text.
    m_messageSource->LoadMessage(m_locale, in_msgKey, in_componentId, text, nativeError);
    PostWarningLocked(in_rowNum, in_colNum, in_diagState, StoredState(in_diagState), nativeError,
                      text, true);
}

void DiagManager::PostWarning(const SQLState& in_sqlState, int in_componentId,
                              const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum)
{
    CriticalSectionLock lock(m_lock);
    talvik_wstring text;
    int nativeError = -1;
    m_messageSource->LoadMessage(m_locale, in_msgKey, in_componentId, text, nativeError);
    PostWarningLocked(in_rowNum, in_colNum, DIAG_GENERAL_WARNING, in_sqlState, nativeError, text,
                      true);
}

void DiagManager::PostWarning(DiagState in_diagState, int in_componentId,
                              const talvik_wstring& in_msgKey,
                              const std::vector<talvik_wstring>& in_msgParams, int in_rowNum,
                              int in_colNum)
{
    CriticalSectionLock lock(m_lock);
    // The shared text is loaded without parameters, so any given with this key are ignored.
    if (in_componentId == ODBC_ERROR && in_msgKey == TruncationKey()) {
        // A fetch can truncate every cell: one shared text, loaded once.
        const talvik_wstring& text = GetCachedTruncationWarning();
        // The native code is read after the call that may just have loaded it; taken earlier, it
        // could still be -1 on the first truncation.
        PostWarningLocked(in_rowNum, in_colNum, in_diagState,
                          StateUtilities::GetODBC3xState(in_diagState),
                          m_cachedTruncationNativeError, text, false);
        return;
    }
    talvik_wstring text;
    int nativeError = -1;
    m_messageSource->LoadMessage(m_locale, in_msgKey, in_componentId, in_msgParams, text,
                                 nativeError);
    PostWarningLocked(in_rowNum, in_colNum, in_diagState, StoredState(in_diagState), nativeError,
                      text, true);
}

void DiagManager::PostWarning(const SQLState& in_sqlState, int in_componentId,
                              const talvik_wstring& in_msgKey,
                              const std::vector<talvik_wstring>& in_msgParams, int in_rowNum,
                              int in_colNum)
{
    CriticalSectionLock lock(m_lock);
    talvik_wstring text;
    int nativeError = -1;
    m_messageSource->LoadMessage(m_locale, in_msgKey, in_componentId, in_msgParams, text,
                                 nativeError);
    PostWarningLocked(in_rowNum, in_colNum, DIAG_GENERAL_WARNING, in_sqlState, nativeError, text,
                      true);
}

// The state is a DiagState or a SQLState; the virtual posts of that kind
// take it from here.
template <typename TState>
void DiagManager::PostExceptionAsWarning(const ErrorException& in_exception,
                                         const TState& in_state)
{
    // The posts called below take the lock again. Holding it here keeps the locale the same from
    // the making of the native code to the posting of the record.
    CriticalSectionLock lock(m_lock);
    // A finished text must not be looked up as a message key, so it goes to the preformatted road.
    if (in_exception.HasPreformattedMessage()) {
        ErrorException exception(in_exception);
        PostPreformattedWarning(in_state, exception.GetNativeErrorCode(m_messageSource, m_locale),
                                exception.GetMessageKeyOrText(), exception.GetRowNumber(),
                                exception.GetColumnNumber());
        return;
    }
    PostWarning(in_state, in_exception.GetComponentId(), in_exception.GetMessageKeyOrText(),
                in_exception.GetMessageParams(), in_exception.GetRowNumber(),
                in_exception.GetColumnNumber());
}

void DiagManager::PostWarning(const ErrorException& in_exception, DiagState in_diagState)
{
    PostExceptionAsWarning(in_exception, in_diagState);
}

void DiagManager::PostWarning(const ErrorException& in_exception, const SQLState& in_sqlState)
{
    PostExceptionAsWarning(in_exception, in_sqlState);
}

void DiagManager::PostDataWarningOrError(const DataWarningOrError& in_exception)
{
    if (in_exception.IsError()) {
        PostError(in_exception);
    } else if (in_exception.HasMessageParams()) {
        // The overload is chosen by whether there are parameters. That matters for speed too: the
        // one without them has the shortcut for a cut value, the one with them the shortcut for
        // the fetch truncation.
        PostWarning(in_exception.GetStateKey(), in_exception.GetComponentId(),
                    in_exception.GetMessageKeyOrText(), in_exception.GetMessageParams(),
                    in_exception.GetRowNumber(), in_exception.GetColumnNumber());
    } else {
        PostWarning(in_exception.GetStateKey(), in_exception.GetComponentId(),
                    in_exception.GetMessageKeyOrText(), in_exception.GetRowNumber(),
                    in_exception.GetColumnNumber());
    }
}

const talvik_wstring& DiagManager::GetCachedTruncationWarning()
{
    CriticalSectionLock lock(m_lock);
    // Loaded at most once for each locale, since SetLocale clears the flag.
    if (!m_isTruncationCached) {
        talvik_wstring text;
        int nativeError = -1;
        m_messageSource->LoadMessage(m_locale, TruncationKey(), ODBC_ERROR, text, nativeError);
        m_cachedTruncationText.Swap(text);
        m_cachedTruncationNativeError = nativeError;
        // Set before the extra warning is posted, so that a failure of that post does not cause
        // another load and another warning.
        m_isTruncationCached = true;
        if (nativeError == -1) {
            // The message files lack the key: say so once, beside the fallback text.
            PostPreformattedWarning(DIAG_GENERAL_WARNING, -1, m_cachedTruncationText, -1, -1);
        }
    }
    return m_cachedTruncationText;
}

// Posts one shared-text warning for each cell under a single lock. The cells may come in any
// order, as reads sort the records.
void DiagManager::PostCachedTruncationWarnings(const std::vector<CellCoordinate>& in_cells)
{
    CriticalSectionLock lock(m_lock);
    // Returning here keeps the text from being loaded and the warning flag from being set when no
    // cell was cut.
    if (in_cells.empty())
        return;
    const talvik_wstring& text = GetCachedTruncationWarning();
    // Makes room once for the whole batch; 10 records and 200 cells reserve 210, so the list does
    // not grow step by step.
    m_records.reserve(m_records.size() + in_cells.size());
    m_isSorted = false;
    // Set before the loop: if a later cell throws, the records already appended are still found by
    // ClearPosted.
    m_hasWarning = true;
    for (const CellCoordinate& cell : in_cells) {
        DiagRecord* record = AppendRecord();
        record->InitializeRecord(cell.m_row, cell.m_column, DIAG_STR_RIGHT_TRUNC_WARNING,
                                 m_cachedTruncationSQLState, m_cachedTruncationNativeError, text,
                                 false);
    }
}

// ---------------------------------------------------------------- reading

void DiagManager::SortRecords()
{
    // One record is in order by itself, so the ranks are worked out only from two records on.
    if (m_isSorted || m_records.size() < 2)
        return;
    // The comparison uses the ranks, so they all have to be current before sorting starts.
    for (DiagRecord* record : m_records)
        record->UpdateRank();
    // Stable: records equal in row and rank keep their posting order, which
    // is as good as any and the same on every read.
    std::stable_sort(m_records.begin(), m_records.end(), &DiagRecord::RecordCompare);
    // Holds until the next post, so reading many records one after another sorts only once.
    m_isSorted = true;
}

void DiagManager::GetStringField(const talvik_wstring& in_text, SQLSMALLINT in_bufferLength,
                                 bool in_isLengthInBytes, SQLPOINTER out_buffer,
                                 bool& out_isTruncated, SQLSMALLINT* out_length)
{
    // A negative length cannot describe a character buffer. The exception becomes SQL_ERROR in the
    // wide entry points.
    if (in_bufferLength < 0)
        TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR,
                                    talvik_wstring("NoBinaryDiagFields")));
    const bool inChars = !in_isLengthInBytes;
    bool done = false;
    // Large buffers measured in characters are first tried with the limit as their size.
    // Byte-measured calls, such as those of SQLGetDiagFieldW, skip this step.
    if (inChars && in_bufferLength >= DIAG_MESSAGE_LIMIT) {
        TalvikWStringHelper::ExtractWStringForODBCReturnValue(
            in_text, true, out_buffer, DIAG_MESSAGE_LIMIT, out_length, nullptr, &out_isTruncated);
        done = true;
        if (out_isTruncated) {
            if (NeedsTruncWorkaround()) {
                // 511 characters and the terminator arrive; the length says
                // they are all there is, so the manager does not cut again.
                out_isTruncated = false;
                if (out_length)
                    *out_length = DIAG_MESSAGE_LIMIT;
            } else {
                // No workaround is needed, so the text is written again with the real size. For
                // 700 characters and a buffer of 1024, the first attempt is cut at the limit and
                // the second writes them all.
                done = false;
            }
        }
    }
    if (!done) {
        TalvikWStringHelper::ExtractWStringForODBCReturnValue(
            in_text, inChars, out_buffer, in_bufferLength, out_length, nullptr, &out_isTruncated);
    }
    // Tested before the macro so that the text is converted to UTF-8 only when it will be traced.
    if (talvik_trace_enabled(2)) {
        TALVIK_TRACE(2, "Str=\"%s\" Buf=%p BufLen=%d LenInBytes=%s Truncated=%s",
                     Utf8(in_text).c_str(), out_buffer, static_cast<int>(in_bufferLength),
                     in_isLengthInBytes ? "true" : "false", out_isTruncated ? "true" : "false");
        if (out_length)
            TALVIK_TRACE(2, "outLen=%d", static_cast<int>(*out_length));
    }
}

void DiagManager::GetField(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier,
                           SQLSMALLINT in_bufferLength, bool in_isLengthInBytes,
                           SQLPOINTER out_buffer, bool& out_isTruncated, SQLSMALLINT* out_length)
{
    CriticalSectionLock lock(m_lock);
    GetFieldLocked(in_recNumber, in_diagIdentifier, in_bufferLength, in_isLengthInBytes, out_buffer,
                   out_isTruncated, out_length);
}

// Needs m_lock held. Header fields ignore the record number; record fields need one between 1 and
// the number of records.
void DiagManager::GetFieldLocked(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier,
                                 SQLSMALLINT in_bufferLength, bool in_isLengthInBytes,
                                 SQLPOINTER out_buffer, bool& out_isTruncated,
                                 SQLSMALLINT* out_length)
{
    // Integer fields leave this as it is; only the string fields can set it.
    out_isTruncated = false;
    switch (in_diagIdentifier) {
    case SQL_DIAG_NUMBER:
        // A null buffer is accepted for the integer fields and nothing is written.
        if (out_buffer)
            *static_cast<SQLINTEGER*>(out_buffer) = static_cast<SQLINTEGER>(m_records.size());
        return;
    // ODBC types the row count, the cursor row count and the row number as
    // SQLLEN: on a 64-bit build the application's buffer is 8 bytes, and a
    // 32-bit write would leave its upper half as it was (-1 read as 4294967295).
    case SQL_DIAG_ROW_COUNT:
        if (out_buffer)
            *static_cast<SQLLEN*>(out_buffer) = m_header.m_rowCount;
        return;
    case SQL_DIAG_CURSOR_ROW_COUNT:
        if (out_buffer)
            *static_cast<SQLLEN*>(out_buffer) = m_header.m_cursorRowCount;
        return;
    case SQL_DIAG_DYNAMIC_FUNCTION:
        GetStringField(m_header.m_dynamicFunction, in_bufferLength, in_isLengthInBytes,
                       out_buffer, out_isTruncated, out_length);
        return;
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
        if (out_buffer)
            *static_cast<SQLINTEGER*>(out_buffer) = m_header.m_dynamicFunctionCode;
        return;
    case SQL_DIAG_SQLSTATE:
    case SQL_DIAG_NATIVE:
    case SQL_DIAG_MESSAGE_TEXT:
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
    case SQL_DIAG_ROW_NUMBER:
    case SQL_DIAG_COLUMN_NUMBER:
        break;
    default:
        // An unknown identifier is refused here, before the record number is looked at.
        TALVIK_THROW(ErrorException(
            DIAG_GENERAL_ERROR, ODBC_ERROR, talvik_wstring("InvalidDiagIdent"),
            std::vector<talvik_wstring>{NumberConverter::ConvertInt32ToWString(in_diagIdentifier)}));
    }

    // Callers must have checked the number already; both wide entry points do so and answer
    // SQL_NO_DATA for a number past the end.
    TALVIK_ASSERT(in_recNumber >= 1 && static_cast<size_t>(in_recNumber) <= m_records.size());
    // Record numbers refer to the sorted order. A post between two reads can therefore move a
    // record to another number.
    SortRecords();
    const DiagRecord& record = *m_records[static_cast<size_t>(in_recNumber) - 1];
    switch (in_diagIdentifier) {
    case SQL_DIAG_SQLSTATE:
        // The general road runs only when the direct one declines, which it does without having
        // written anything.
        if (!WriteNativeState(record.GetSQLState(), in_bufferLength, in_isLengthInBytes, out_buffer,
                              out_isTruncated, out_length))
            GetStringField(talvik_wstring(record.GetSQLState().c_str()), in_bufferLength,
                           in_isLengthInBytes, out_buffer, out_isTruncated, out_length);
        break;
    case SQL_DIAG_NATIVE:
        if (out_buffer)
            *static_cast<SQLINTEGER*>(out_buffer) = record.GetNativeErrorCode();
        break;
    case SQL_DIAG_MESSAGE_TEXT:
        GetStringField(record.GetText(), in_bufferLength, in_isLengthInBytes, out_buffer,
                       out_isTruncated, out_length);
        break;
    case SQL_DIAG_CLASS_ORIGIN:
        GetStringField(talvik_wstring(StateUtilities::GetClassOrigin(record.GetSQLState())),
                       in_bufferLength, in_isLengthInBytes, out_buffer, out_isTruncated,
                       out_length);
        break;
    case SQL_DIAG_SUBCLASS_ORIGIN:
        GetStringField(talvik_wstring(StateUtilities::GetSubclassOrigin(record.GetState())),
                       in_bufferLength, in_isLengthInBytes, out_buffer, out_isTruncated,
                       out_length);
        break;
    case SQL_DIAG_CONNECTION_NAME:
        GetStringField(m_connectionName, in_bufferLength, in_isLengthInBytes, out_buffer,
                       out_isTruncated, out_length);
        break;
    case SQL_DIAG_SERVER_NAME:
        GetStringField(m_serverName, in_bufferLength, in_isLengthInBytes, out_buffer,
                       out_isTruncated, out_length);
        break;
    case SQL_DIAG_ROW_NUMBER:
        if (out_buffer)
            *static_cast<SQLLEN*>(out_buffer) = record.GetRowNumber();
        break;
    // Unlike the row number, the column number is a 32-bit SQLINTEGER, so a wider write would run
    // past the application's variable.
    case SQL_DIAG_COLUMN_NUMBER:
        if (out_buffer)
            *static_cast<SQLINTEGER*>(out_buffer) = record.GetColumnNumber();
        break;
    default:
        break;
    }
}

SQLRETURN DiagManager::SQLGetDiagRecW(SQLSMALLINT in_recNumber, SQLWCHAR* out_sqlState,
                                      SQLINTEGER* out_nativeError, SQLWCHAR* out_messageText,
                                      SQLSMALLINT in_bufferLength, SQLSMALLINT* out_textLength)
{
    try {
        SQLRETURN rc = SQL_SUCCESS;
        // Tries the short road first, which also settles record numbers below 1. The conversion to
        // size_t below relies on that, as a negative number would become a huge one.
        if (ReadWholeRecordW(in_recNumber, out_sqlState, out_nativeError, out_messageText, in_bufferLength,
                             out_textLength, rc))
            return rc;
        // The short road has released the lock, so the records may have changed since, and the
        // number is checked again.
        CriticalSectionLock lock(m_lock);
        if (static_cast<size_t>(in_recNumber) > m_records.size())
            return SQL_NO_DATA;
        bool truncated = false;
        if (out_nativeError)
            GetFieldLocked(in_recNumber, SQL_DIAG_NATIVE, 0, false, out_nativeError, truncated,
                           nullptr);
        // The 6 characters hold the five of the state and the terminator.
        if (out_sqlState)
            GetFieldLocked(in_recNumber, SQL_DIAG_SQLSTATE, 6, false, out_sqlState, truncated,
                           nullptr);
        // Only a cut message may lead to SQL_SUCCESS_WITH_INFO. When no message or length is asked
        // for, the flag left by the state would otherwise decide the answer.
        truncated = false;
        if (out_messageText || out_textLength) {
            GetFieldLocked(in_recNumber, SQL_DIAG_MESSAGE_TEXT, in_bufferLength, false,
                           out_messageText, truncated, out_textLength);
        }
        return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    } catch (...) {
        // An ODBC call answers by return code, so exceptions end here and are only traced.
        TraceCurrentException("SQLGetDiagRecW");
        return SQL_ERROR;
    }
}

// Returns true when the call is fully answered, with its code in out_rc. False means that nothing
// was written and the general road must do the whole job.
bool DiagManager::ReadWholeRecordW(SQLSMALLINT in_recNumber, SQLWCHAR* out_sqlState,
                                   SQLINTEGER* out_nativeError, SQLWCHAR* out_messageText,
                                   SQLSMALLINT in_bufferLength, SQLSMALLINT* out_textLength,
                                   SQLRETURN& out_rc)
{
    // Runs before the lock, so the usual last read of a loop, one past the final record, does not
    // wait for it.
    if (AnswersWithoutRecord(in_recNumber, out_rc))
        return true;
    // A request without a message buffer is left to the general road, which can answer with the
    // length alone.
    if (!out_messageText)
        return false;
    CriticalSectionLock lock(m_lock);
    // The count read without the lock may be out of date by now, so the list itself is asked.
    if (static_cast<size_t>(in_recNumber) > m_records.size()) {
        out_rc = SQL_NO_DATA;
        return true;
    }
    if (!WriteNativeRecord(in_recNumber, out_sqlState, out_nativeError, out_messageText,
                           in_bufferLength, out_textLength))
        return false;
    out_rc = SQL_SUCCESS;
    return true;
}

bool DiagManager::AnswersWithoutRecord(SQLSMALLINT in_recNumber, SQLRETURN& out_rc) const
{
    // Must come first: converted to size_t, -1 would pass for a very large record number and
    // answer SQL_NO_DATA instead of an error.
    if (in_recNumber <= 0) {
        out_rc = SQL_ERROR;
        return true;
    }
    if (IsPastLastRecord(in_recNumber)) {
        out_rc = SQL_NO_DATA;
        return true;
    }
    return false;
}

bool DiagManager::IsPastLastRecord(SQLSMALLINT in_recNumber) const
{
    // The count is written under m_lock at every change of the records: a
    // number past it was past the last record when it was read, which is
    // what a read under the lock at that moment answers (SQL_NO_DATA, nothing
    // written). A number within it takes the lock to read its record.
    return static_cast<size_t>(in_recNumber) > m_recordCount.load(std::memory_order_acquire);
}

// Finds the record at the given number if its text can be copied whole, unit by unit, or returns
// null. Needs m_lock held and a number already checked. A negative in_room means that no buffer
// limits the text.
const DiagRecord* DiagManager::FindWholeSevenBitRecord(SQLSMALLINT in_recNumber, SQLSMALLINT in_room)
{
    SortRecords();
    DiagRecord& record = *m_records[static_cast<size_t>(in_recNumber) - 1];
    const char* state = record.GetSQLState().c_str();
    // Both callers write a state of exactly five characters; any other length is left to the
    // general road.
    if (!state || std::strlen(state) != 5)
        return nullptr;
    const int length = record.GetText().GetLength();
    // Leaves one place for the terminator: with in_room 512 a text of 511 characters passes, with
    // in_room 511 it does not.
    if (length >= DIAG_MESSAGE_LIMIT || (in_room >= 0 && length >= in_room) || !record.IsSevenBitText())
        return nullptr;
    return &record;
}

bool DiagManager::WriteNativeRecord(SQLSMALLINT in_recNumber, SQLWCHAR* out_sqlState,
                                    SQLINTEGER* out_nativeError, SQLWCHAR* out_messageText,
                                    SQLSMALLINT in_bufferLength, SQLSMALLINT* out_textLength)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Every record the driver manager collects after a cut cell is read
    // here: a seven-bit text is its own UTF-16 units, which GetStringField
    // measures and converts through the string converter to the same units.
    if (talvik_wstring::s_driverManagerEncoding != ENC_UTF_16LE || in_bufferLength <= 0 ||
        talvik_trace_enabled(2))
        return false;
    // Whole, with its terminator, in the buffer and under the message limit:
    // the general road cuts nothing and answers SQL_SUCCESS.
    const DiagRecord* found = FindWholeSevenBitRecord(in_recNumber, in_bufferLength);
    // The text does not fit, is not seven-bit or has an unusual state, and the general road deals
    // with these.
    if (!found)
        return false;
    const DiagRecord& record = *found;
    const char16_t* units = record.GetText().GetConstBuffer();
    const int length = record.GetText().GetLength();
    // The state as the general road writes it (which writes nothing when it
    // declines).
    bool stateCut = false;
    // Written before the native code and the text because it can still decline; after this point
    // nothing fails, so a declined call leaves no output behind.
    if (out_sqlState && !WriteNativeState(record.GetSQLState(), 6, false, out_sqlState, stateCut, nullptr))
        return false;
    if (out_nativeError)
        *out_nativeError = record.GetNativeErrorCode();
    std::memcpy(out_messageText, units, static_cast<size_t>(length) * sizeof(char16_t));
    const char16_t terminator = 0;
    // Fits because the record was accepted only with fewer characters than in_bufferLength.
    std::memcpy(out_messageText + length, &terminator, sizeof terminator);
    if (out_textLength)
        *out_textLength = static_cast<SQLSMALLINT>(length);
    return true;
#else
    (void)in_recNumber;
    (void)out_sqlState;
    (void)out_nativeError;
    (void)out_messageText;
    (void)in_bufferLength;
    (void)out_textLength;
    return false;
#endif
}

// Returns false to send the caller to the wide road. When it returns true, out_rc holds the code
// and out_isCut tells apart whether the text was shortened, since out_rc stays SQL_SUCCESS for a
// cut text.
bool DiagManager::GetPlainDiagRec(SQLSMALLINT in_recNumber, SQLCHAR* out_sqlState,
                                  SQLINTEGER* out_nativeError, SQLCHAR* out_messageText,
                                  SQLSMALLINT in_bufferLength, SQLSMALLINT in_wideLength,
                                  SQLSMALLINT* out_textLength, SQLRETURN& out_rc, bool& out_isCut)
{
    // Every record of a fetch that cuts or refuses its values is read here:
    // the wide road fills a wide buffer, measures the text, and converts it
    // into a string and again into the plain encoding, where a seven-bit
    // text is its own bytes.
    if (!EncodingInfo::WritesSevenBitUnitsAsBytes(talvik_wstring::s_appCharEncoding))
        return false;
    // Declines so that the wide road writes its level 2 trace lines.
    if (talvik_trace_enabled(2))
        return false;
    out_isCut = false;
    if (AnswersWithoutRecord(in_recNumber, out_rc))
        return true;
    CriticalSectionLock lock(m_lock);
    // Checked again under the lock, as records may have been cleared since the count was read.
    if (static_cast<size_t>(in_recNumber) > m_records.size()) {
        out_rc = SQL_NO_DATA;
        return true;
    }
    // The text must fit the buffer the wide road would use, or that road would cut it there first.
    // Without a message buffer only the message limit applies.
    const DiagRecord* found =
        FindWholeSevenBitRecord(in_recNumber, out_messageText ? in_wideLength : SQLSMALLINT(-1));
    if (!found)
        return false;
    const DiagRecord& record = *found;
    const char* state = record.GetSQLState().c_str();
    const char16_t* units = record.GetText().GetConstBuffer();
    const int length = record.GetText().GetLength();
    if (out_nativeError)
        *out_nativeError = record.GetNativeErrorCode();
    if (out_sqlState) {
        // The caller's state buffer must hold 6 bytes, five for the state and one for the
        // terminator.
        std::memcpy(out_sqlState, state, 5);
        out_sqlState[5] = 0;
    }
    // The full length is reported even if the text is cut below, so the application can see how
    // much room it needs.
    if (out_textLength)
        *out_textLength = static_cast<SQLSMALLINT>(length);
    out_rc = SQL_SUCCESS;
    if (!out_messageText)
        return true;
    // There is no room even for the terminator, so the text buffer stays untouched and the text
    // counts as cut.
    if (in_bufferLength <= 0) {
        out_isCut = true;
        return true;
    }
    // Ten characters and a buffer of 8 give room 7: seven characters, the terminator at index 7,
    // and a cut text. With a buffer of 11 all ten fit and nothing is cut.
    const int room = length + 1 > in_bufferLength ? in_bufferLength - 1 : length;
    for (int i = 0; i < room; ++i)
        out_messageText[i] = static_cast<SQLCHAR>(units[i]);
    out_messageText[room] = 0;
    out_isCut = room < length;
    return true;
}

SQLRETURN DiagManager::SQLGetDiagFieldW(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier,
                                        SQLPOINTER out_diagInfo, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_stringLength)
{
    try {
        CriticalSectionLock lock(m_lock);
        // Header fields are answered whatever the record number, even when there are no records.
        switch (in_diagIdentifier) {
        case SQL_DIAG_NUMBER:
        case SQL_DIAG_ROW_COUNT:
        case SQL_DIAG_DYNAMIC_FUNCTION:
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
        case SQL_DIAG_CURSOR_ROW_COUNT:
            break;
        default:
            // Unknown identifiers come through here as well: past the last record they answer
            // SQL_NO_DATA, otherwise GetFieldLocked throws and the answer is SQL_ERROR.
            if (in_recNumber < 1)
                return SQL_ERROR;
            if (static_cast<size_t>(in_recNumber) > m_records.size())
                return SQL_NO_DATA;
            break;
        }
        bool truncated = false;
        // Passes true because this entry point measures its buffer and the returned length in
        // bytes, while SQLGetDiagRecW counts characters.
        GetFieldLocked(in_recNumber, in_diagIdentifier, in_bufferLength, true, out_diagInfo, truncated,
                 out_stringLength);
        return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    } catch (...) {
        TraceCurrentException("SQLGetDiagFieldW");
        return SQL_ERROR;
    }
}

}  // namespace ODBC
}  // namespace Talvik
