/*
 * Routes reads and writes of descriptor fields to one of three places: the header, a numbered
 * record, or a custom field that the record's C type declares. Records are made on demand, and the
 * list index is the record number, so a null entry marks a gap that reads as the default record.
 * The list length, the header's count and the per-record change counters are kept in step by
 * FindOrCreateRecord, ResizeRecords and DropRecord, so new code should go through them. SetRecord,
 * SqlBindCol and CopyDesc are built from SetField calls whose order matters. Public methods that
 * change records take the critical section and then call each other, so it must be re-enterable by
 * its owner.
 */
#include "AppDescriptor.h"

#include <sql.h>
#include <sqlext.h>

#include <limits>

#include "Connection.h"
#include "DescFieldType.h"
#include "DescFieldValue.h"
#include "DescriptorHelper.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "RecordList.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "uuid.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;

namespace {

// Being noreturn, it lets callers use it as a guard and carry on below with the checked condition
// known to hold.
[[noreturn]] void ThrowError(Support::DiagState in_state, const char* in_key)
{
    TALVIK_THROW(Support::ErrorException(in_state, Support::ODBC_ERROR, talvik_wstring(in_key)));
}

// These fields belong to the descriptor as a whole, so GetField and SetField test for them first
// and ignore the record number when one matches.
bool IsHeaderField(int16_t in_field)
{
    switch (in_field) {
    case SQL_DESC_ARRAY_SIZE:
    case SQL_DESC_ARRAY_STATUS_PTR:
    case SQL_DESC_BIND_OFFSET_PTR:
    case SQL_DESC_BIND_TYPE:
    case SQL_DESC_COUNT:
    case SQL_DESC_ALLOC_TYPE:
        return true;
    default:
        return false;
    }
}

// A source without the field (an implementation descriptor) refuses it with HY091.
bool IsMissingField(const Support::ErrorException& in_error)
{
    return in_error.GetStateKey() == Support::DIAG_INVALID_DSCPTR_FIELD_IDENT;
}

}  // namespace

// The default record has no owning descriptor and stands in for gaps on reads; it is never an
// entry of the list. The change counter of record 0 starts at 1, so with bookmarks the creation
// below raises it to 2.
AppDescriptor::AppDescriptor(void* in_handle, Support::IMessageSource* in_messageSource,
                             Support::ILogger* in_log, bool in_supportsBookmarks,
                             Support::CriticalSection& in_criticalSection,
                             Connection* in_parentConnection)
    : Descriptor(in_handle, in_messageSource, in_log, in_criticalSection, in_parentConnection),
      m_records(1, nullptr),
      m_defaultRecord(*in_parentConnection->GetDSIConnection(), nullptr, 0),
      m_supportsBookmarks(in_supportsBookmarks),
      m_bindOffset(0),
      m_dsiConnection(in_parentConnection->GetDSIConnection()),
      m_recordChangeCounts(1, 1)
{
    // This runs in the body because it uses the record list, the connection and the counters, the
    // last of which is initialised at the end of the member list.
    if (m_supportsBookmarks)
        FindOrCreateRecord(0);
}

// Const because the id is a mutable cache. GetDescriptorId runs it through call_once; calling it
// directly would change an id that a cursor may already have compared.
void AppDescriptor::MakeDescriptorId() const { uuid_gen(m_descriptorId); }

AppDescriptor::~AppDescriptor()
{
    for (AppDescriptorRecord* record : m_records)
        delete record;
}

bool AppDescriptor::IsRecordField(int16_t in_field) const
{
    return AppDescriptorRecord::IsSupportedField(in_field) ||
           AppDescriptorRecord::IsSupportedSDKField(in_field);
}

bool AppDescriptor::IsSupportedHeaderField(int16_t in_field) const
{
    return IsHeaderField(in_field);
}

// SetDescField applies this before anything else. SetField does not, so code that calls SetField
// directly bypasses the read-only rule.
void AppDescriptor::RejectReadOnlyField(int16_t in_field) const
{
    if (in_field == SQL_DESC_ALLOC_TYPE || in_field == SQL_DESC_NUM_PREC_RADIX)
        ThrowError(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "ReadOnlyDescField");
}

void AppDescriptor::CheckBookmarkRecord(uint16_t in_record) const
{
    if (in_record == 0 && !m_supportsBookmarks)
        ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "BookmarkColumnNotSupported");
}

// The size is one more than the highest record number to keep, since entry 0 is the bookmark
// record. The change counters are deliberately not cut: a record counted to 5, destroyed and made
// again continues at 6, so it cannot be mistaken for the earlier binding.
void AppDescriptor::ResizeRecords(size_t in_size)
{
    ResizeRecordList(m_records, in_size);
}

AppDescriptorRecord* AppDescriptor::FindOrCreateRecord(uint16_t in_record)
{
    // SQL_DESC_COUNT is a SQLSMALLINT: a record number above its range
    // would leave the count negative, so it is refused as an invalid index.
    if (in_record > std::numeric_limits<int16_t>::max())
        ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "InvalidDescIndex");
    // The list only grows here. Asking for record 5 when there are two entries gives six, and the
    // new entries before 5 stay null as gaps.
    if (in_record >= m_records.size())
        m_records.resize(static_cast<size_t>(in_record) + 1, nullptr);
    // Tested apart from the record list because the two can differ in length: dropping records
    // shortens the list but leaves the counters.
    if (in_record >= m_recordChangeCounts.size())
        m_recordChangeCounts.resize(static_cast<size_t>(in_record) + 1, 0);
    if (!m_records[in_record]) {
        // The entry is assigned only once construction succeeds, so a throwing constructor leaves
        // it null. Creation itself counts as a change.
        m_records[in_record] = new AppDescriptorRecord(*m_dsiConnection, this, in_record);
        CountRecordChange(in_record);
    }
    // The cast cannot turn negative because of the range check above. The count is only raised
    // here; lowering it is left to DropRecord and to writes of SQL_DESC_COUNT.
    if (static_cast<int16_t>(in_record) > m_header.m_count)
        m_header.m_count = static_cast<int16_t>(in_record);
    return m_records[in_record];
}

const AppDescriptorRecord& AppDescriptor::GetRecordOrDefault(uint16_t in_record) const
{
    // The list length, not the allocation, decides between the two outcomes. With four entries and
    // record 2 unallocated, record 2 yields the defaults while record 4 raises the no-data error.
    if (in_record >= m_records.size())
        TALVIK_THROW(NoDataException(talvik_wstring("InvalidDescIndex")));
    const AppDescriptorRecord* record = m_records[in_record];
    return record ? *record : m_defaultRecord;
}

AppDescriptorRecord* AppDescriptor::GetAllocatedRecord(uint16_t in_record) const
{
    return in_record < m_records.size() ? m_records[in_record] : nullptr;
}

bool AppDescriptor::DynamicHasRecord(uint16_t in_record) const
{
    return GetAllocatedRecord(in_record) != nullptr;
}

uint64_t AppDescriptor::GetRecordChangeCount(uint16_t in_record) const
{
    return in_record < m_recordChangeCounts.size() ? m_recordChangeCounts[in_record] : 0;
}

// Grows the counters itself, so a number they do not reach yet starts from 0 and becomes 1.
void AppDescriptor::CountRecordChange(uint16_t in_record)
{
    if (in_record >= m_recordChangeCounts.size())
        m_recordChangeCounts.resize(static_cast<size_t>(in_record) + 1, 0);
    ++m_recordChangeCounts[in_record];
}

void AppDescriptor::GetField(Support::IWarningListener* in_listener, uint16_t in_record,
                             int16_t in_field, void* out_value, int32_t in_bufferLength,
                             int32_t* out_length, bool in_isLengthInChars) const
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (IsHeaderField(in_field)) {
        m_header.GetField(in_field, out_value, out_length);
        return;
    }
    if (IsRecordField(in_field)) {
        CheckBookmarkRecord(in_record);
        // Reading a gap succeeds with default values and does not create the record, unlike a
        // write.
        GetRecordOrDefault(in_record).GetField(in_listener, in_field, out_value, in_bufferLength,
                                               out_length, in_isLengthInChars);
        return;
    }
    // A custom field has no default to fall back on: its validity depends on the C type the record
    // holds now, so an unallocated record is refused too.
    const AppDescriptorRecord* record = CheckValidCustomFieldForRecord(in_record, in_field);
    if (!record)
        ThrowError(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidDescFieldIdent");
    record->GetCustomField(in_listener, in_field, out_value, in_bufferLength, out_length,
                           in_isLengthInChars);
}

void AppDescriptor::SetField(uint16_t in_record, int16_t in_field, void* in_value,
                             int32_t in_length)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (IsHeaderField(in_field)) {
        m_header.SetField(in_field, in_value);
        // The list must follow the new count at once. A count of 3 gives four entries, and
        // lowering it to 0 destroys records 1 and up but keeps entry 0.
        if (in_field == SQL_DESC_COUNT)
            ResizeRecords(static_cast<size_t>(m_header.m_count) + 1);
        return;
    }
    // Custom fields are refused here as well; SetDescField is the path that accepts them.
    if (!IsRecordField(in_field))
        ThrowError(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidDescFieldIdent");
    // The bookmark record of a descriptor without bookmarks takes anything and keeps nothing.
    if (in_record == 0 && !m_supportsBookmarks)
        return;
    // Writing any record field allocates the record and may raise the count, even when the field
    // is not a pointer.
    FindOrCreateRecord(in_record)->SetField(&m_diagManager, in_field, in_value, in_length);
}

void AppDescriptor::SetDescField(uint16_t in_record, int16_t in_field, void* in_value,
                                 int32_t in_length)
{
    RejectReadOnlyField(in_field);
    if (IsHeaderField(in_field) || IsRecordField(in_field)) {
        Descriptor::SetDescField(in_record, in_field, in_value, in_length);
        return;
    }
    // A custom field never creates its record. The record must already exist with a C type that
    // declares the field, so the type has to be set first.
    Support::CriticalSectionLock lock(*m_criticalSection);
    AppDescriptorRecord* record = CheckValidCustomFieldForRecord(in_record, in_field);
    if (!record)
        ThrowError(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidDescFieldIdent");
    record->SetCustomField(&m_diagManager, in_field, in_value, in_length);
}

void AppDescriptor::DropRecord(uint16_t in_record)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (!GetAllocatedRecord(in_record))
        return;
    delete m_records[in_record];
    // The entry must be cleared before the list is resized, because resizing destroys the records
    // it cuts off and would delete this one a second time.
    m_records[in_record] = nullptr;
    // Below the count, the drop just leaves a gap and the count stands. With records 1, 2 and 4
    // allocated, dropping 2 keeps the count at 4, while dropping 4 lowers it to 2.
    if (static_cast<int16_t>(in_record) != m_header.m_count)
        return;
    ResizeRecords(in_record);
    UpdateCount();
}

void AppDescriptor::UpdateCount()
{
    m_header.m_count = HighestRecordNumber(m_records);
}

// The name and nullable outputs are unnamed and left unwritten. A null pointer for any other
// output skips that field.
void AppDescriptor::GetRecord(Support::IWarningListener* in_listener, uint16_t in_record,
                              SQLWCHAR*, int16_t, int16_t*, int16_t* out_type,
                              int16_t* out_subType, SQLLEN* out_length, int16_t* out_precision,
                              int16_t* out_scale, int16_t*) const
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    CheckBookmarkRecord(in_record);
    const AppDescriptorRecord& record = GetRecordOrDefault(in_record);
    if (out_type)
        record.GetField(in_listener, SQL_DESC_TYPE, out_type, 0, nullptr, false);
    if (out_subType)
        record.GetField(in_listener, SQL_DESC_DATETIME_INTERVAL_CODE, out_subType, 0, nullptr,
                        false);
    if (out_length)
        record.GetField(in_listener, SQL_DESC_OCTET_LENGTH, out_length, 0, nullptr, false);
    if (out_precision)
        record.GetField(in_listener, SQL_DESC_PRECISION, out_precision, 0, nullptr, false);
    if (out_scale)
        record.GetField(in_listener, SQL_DESC_SCALE, out_scale, 0, nullptr, false);
}

void AppDescriptor::SetRecord(uint16_t in_record, int16_t in_type, int16_t in_subType,
                              SQLLEN in_length, int16_t in_precision, int16_t in_scale,
                              void* in_data, SQLLEN* in_stringLength, SQLLEN* in_indicator)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    // Without this check, SetField would silently ignore record 0 on a descriptor without
    // bookmarks, and the caller would take the call for a success.
    CheckBookmarkRecord(in_record);
    FindOrCreateRecord(in_record);
    SetRecordTypeFields(in_record, in_type, in_subType, in_length, in_precision, in_scale);
    SetField(in_record, SQL_DESC_OCTET_LENGTH_PTR, in_stringLength, SQL_IS_POINTER);
    SetField(in_record, SQL_DESC_INDICATOR_PTR, in_indicator, SQL_IS_POINTER);
    // Last, so the consistency check sees every other field in place.
    SetField(in_record, SQL_DESC_DATA_PTR, in_data, SQL_IS_POINTER);
}

void AppDescriptor::SqlBindCol(uint16_t in_column, int16_t in_cType, SQLLEN in_bufferLength,
                               void* in_data, SQLLEN* in_stringLength, SQLLEN* in_indicator)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    // As SQLSetDescRec: no bookmark record is made where bookmarks are not
    // supported (a later read or copy of it would fail).
    CheckBookmarkRecord(in_column);
    FindOrCreateRecord(in_column);
    // Numeric fields are passed by address, whereas pointer fields are passed as the pointer
    // itself.
    SetField(in_column, SQL_DESC_CONCISE_TYPE, &in_cType, SQL_IS_SMALLINT);
    SetField(in_column, SQL_DESC_OCTET_LENGTH, &in_bufferLength, SQL_IS_INTEGER);
    // Type and length come before the data pointer because, under ODBC, changing them afterwards
    // unbinds the record. The octet length and indicator pointers do not unbind it, so they may
    // follow.
    SetField(in_column, SQL_DESC_DATA_PTR, in_data, SQL_IS_POINTER);
    SetField(in_column, SQL_DESC_OCTET_LENGTH_PTR, in_stringLength, SQL_IS_POINTER);
    SetField(in_column, SQL_DESC_INDICATOR_PTR, in_indicator, SQL_IS_POINTER);
}

void AppDescriptor::CopyDesc(const Descriptor* in_source)
{
    CopyCommonHeaderFields(in_source);
    // The first refused read ends this block, and the header fields not yet read keep this
    // descriptor's own values. Any other error still propagates.
    try {
        in_source->GetNonStringField(0, SQL_DESC_ARRAY_SIZE, &m_header.m_arraySize);
        in_source->GetNonStringField(0, SQL_DESC_BIND_OFFSET_PTR, &m_header.m_bindOffsetPtr);
        in_source->GetNonStringField(0, SQL_DESC_BIND_TYPE, &m_header.m_bindType);
    } catch (const Support::ErrorException& error) {
        if (!IsMissingField(error))
            throw;
    }

    // Saved first, because writing the zero below overwrites the header's count.
    int16_t count = m_header.m_count;
    int16_t zero = 0;
    // Going through zero destroys the old records from 1 up, and the second write makes empty
    // entries for the source's count. Otherwise records that the source lacks would survive the
    // copy.
    SetField(0, SQL_DESC_COUNT, &zero, 0);
    SetField(0, SQL_DESC_COUNT, &count, 0);

    static const int16_t s_pointerFields[] = {SQL_DESC_INDICATOR_PTR, SQL_DESC_OCTET_LENGTH_PTR,
                                              SQL_DESC_DATA_PTR};
    // The counter is wider than the count so that the loop can end: at a count of 32767 a 16-bit
    // counter could not step past it.
    for (int32_t n = m_supportsBookmarks ? 0 : 1; n <= count; ++n) {
        const uint16_t record = static_cast<uint16_t>(n);
        if (!in_source->DynamicHasRecord(record))
            continue;
        CopyCommonRecordFields(in_source, record, record);
        // Ensures the record exists even if the source then refuses the pointer fields.
        FindOrCreateRecord(record);
        try {
            // The data pointer is last in the array, for the same reason as in SetRecord. A
            // refusal skips the remaining pointers of this record only, as the try block is inside
            // the loop.
            for (int16_t field : s_pointerFields) {
                void* pointer = nullptr;
                in_source->GetNonStringField(record, field, &pointer);
                SetField(record, field, pointer, SQL_IS_POINTER);
            }
        } catch (const Support::ErrorException& error) {
            if (!IsMissingField(error))
                throw;
        }
    }
}

void AppDescriptor::CheckSequentialRecords(uint16_t in_count) const
{
    // A count of zero passes without looking at the records, since nothing needs to be bound.
    if (in_count != 0 && !AreRecordsSequential(m_records, m_header.m_count, in_count))
        ThrowError(Support::DIAG_WRONG_COUNT_FIELD, "DescRecNotSeq");
}

uint16_t AppDescriptor::GetNumContiguousBoundRecords() const
{
    if (m_records.size() < 2)
        return 0;
    uint16_t count = 0;
    // Stops at the first gap, so records 1, 2 and 4 give 2. Entry 0 is not looked at, so a
    // bookmark binding does not affect the result.
    while (static_cast<size_t>(count) + 1 < m_records.size() && m_records[count + 1])
        ++count;
    return count;
}

bool AppDescriptor::FindNextDataAtExecParam(ParameterSets::Iterator& io_iterator,
                                            uint16_t in_parameter)
{
    AppDescriptorRecord* record = GetAllocatedRecord(in_parameter);
    if (!record)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("DescRecNotFound")));
    // Places the record on the iterator's current row, so that the element tested next is that
    // row's.
    record->SetOffset(io_iterator.GetCurrentRow());
    // Without an octet length element no row can ask for data, so the search ends before the
    // iterator moves.
    if (!record->GetOctetLengthElement())
        return false;
    // The record's offsets stay those of the starting row; each row's
    // elements are found from its bind offset and length stride.
    const SQLULEN base = static_cast<SQLULEN>(record->GetBindOffset());
    const SQLULEN stride = static_cast<SQLULEN>(record->GetLengthStride());
    for (;;) {
        const SQLULEN row = io_iterator.GetCurrentRow();
        // Rows count from 1. With a bind offset of 100 and a stride of 8, row 3 is at 100 + 8 * 2
        // = 116. The arithmetic is unsigned because wrapping is then defined, which signed
        // overflow is not.
        const SQLLEN offset = static_cast<SQLLEN>(base + stride * (row - 1));
        const SQLLEN* indicator = AppDescriptorRecord::Element(record->GetIndicatorPtr(), offset);
        // A row whose indicator says NULL has no data to send, so its octet length is not
        // examined.
        if (!indicator || AppDescriptorRecord::ReadLength(indicator) != SQL_NULL_DATA) {
            const SQLLEN length = AppDescriptorRecord::ReadLength(
                AppDescriptorRecord::Element(record->GetOctetLengthPtr(), offset));
            // ODBC has two forms of the request: the plain constant, and SQL_LEN_DATA_AT_EXEC(n),
            // which encodes the length as -n - 100. A length of 20 is stored as -120 and matches,
            // while SQL_NTS, -3, does not.
            if (length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET)
                return true;
        }
        // The iterator moves only after a row fails the test. To search on for the same parameter,
        // the caller must advance it first, or the same row is found again.
        if (!io_iterator.GetNextParameterSet())
            return false;
    }
}

// Null covers three cases alike: no such record, a C type that is not custom, and a custom type
// without this field. GetField and SetDescField report them all as an invalid field identifier.
AppDescriptorRecord* AppDescriptor::CheckValidCustomFieldForRecord(uint16_t in_record,
                                                                   int16_t in_field) const
{
    AppDescriptorRecord* record = GetAllocatedRecord(in_record);
    if (!record)
        return nullptr;
    const Support::SqlCDataTypeUtilities* utilities = m_dsiConnection->GetSqlCDataTypeUtilities();
    const int16_t cType = record->GetConciseType();
    if (utilities->IsSupportedCustomType(cType) &&
        utilities->IsSupportedCustomMetadataField(cType, in_field))
        return record;
    return nullptr;
}

}  // namespace ODBC
}  // namespace Talvik
