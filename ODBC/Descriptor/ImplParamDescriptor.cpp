/*
 * Holds the parameter records of a statement and fills them from field calls, from the data
 * store's query executor or by copying another descriptor. Records sit in m_records under their
 * own number, with slot 0 kept empty and null for a parameter nobody has described. While the
 * executor runs, RegisterParameter and GetParameter hand it sources built on the records; these
 * are deleted when the executor returns. Methods that take the lock call one another, so the
 * statement's critical section must let the same thread enter again.
 */
#include "ImplParamDescriptor.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <limits>

#include "Connection.h"
#include "DSIException.h"
#include "DataParamSource.h"
#include "DescFieldType.h"
#include "DescFieldValue.h"
#include "DescriptorHelper.h"
#include "EncodingInfo.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "IDescriptorOwner.h"
#include "IQueryExecutor.h"
#include "ImplParamSource.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "RecordList.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "AttributeData.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;

namespace {

[[noreturn]] void ThrowError(Support::DiagState in_state, const char* in_key)
{
    TALVIK_THROW(Support::ErrorException(in_state, Support::ODBC_ERROR, talvik_wstring(in_key)));
}

void CheckNotBookmark(uint16_t in_record)
{
    if (in_record == 0)
        ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "BookmarkColumnNotSupported");
}

// SQL_DESC_ARRAY_SIZE, SQL_DESC_BIND_TYPE and SQL_DESC_BIND_OFFSET_PTR, which DescriptorHeader
// also holds, are not among these, so GetField and SetField handle them as record fields.
bool IsHeaderField(int16_t in_field)
{
    return in_field == SQL_DESC_ARRAY_STATUS_PTR || in_field == SQL_DESC_ROWS_PROCESSED_PTR ||
           in_field == SQL_DESC_COUNT || in_field == SQL_DESC_ALLOC_TYPE;
}

// A source without the field (an application descriptor) refuses it with HY091.
bool IsMissingField(const Support::ErrorException& in_error)
{
    return in_error.GetStateKey() == Support::DIAG_INVALID_DSCPTR_FIELD_IDENT;
}

DSI::IConnection& DataStoreConnection(IDescriptorOwner* in_statement)
{
    // Takes the statement as an argument because the constructor calls this from its initializer
    // list, before m_statement is set. A missing connection is a broken precondition and aborts
    // instead of giving a diagnostic.
    Connection* connection = in_statement->GetParentConnection();
    if (!connection || !connection->GetDSIConnection())
        talvik_abort(__FILE__, __LINE__, "Assertion Failed: %s", "dsiConnection");
    return *connection->GetDSIConnection();
}

// A value of any non-string field width.
union FieldBuffer {
    SQLLEN m_signedNative;
    SQLULEN m_unsignedNative;
    int32_t m_int32;
    int16_t m_int16;
    void* m_pointer;
};

}  // namespace

// The statement must outlive the descriptor, which keeps using its lock, connection and
// diagnostics. The list starts with the empty slot 0 alone, and m_defaultRecord answers reads of
// parameters that have no record.
ImplParamDescriptor::ImplParamDescriptor(void* in_handle, Support::IMessageSource* in_messageSource,
                                         Support::ILogger* in_log, IDescriptorOwner* in_statement)
    : Descriptor(in_handle, in_messageSource, in_log, in_statement->GetCriticalSection(),
                 in_statement->GetParentConnection()),
      m_records(1, nullptr),
      m_defaultRecord(DataStoreConnection(in_statement), 0),
      m_populating(false),
      m_statement(in_statement)
{
    m_header.m_allocType = SQL_DESC_ALLOC_AUTO;
    m_header.m_count = 0;
    m_header.m_arrayStatusPtr = nullptr;
    m_header.m_rowsProcessedPtr = nullptr;
}

ImplParamDescriptor::~ImplParamDescriptor()
{
    // Sources go first because they were built on the records deleted below.
    DeleteParameterSources();
    for (ImplParamDescriptorRecord* record : m_records)
        delete record;
}

// Ends the life of every source handed out so far, so an executor must not keep one after
// PopulateParameters or UpdateParameters returns.
void ImplParamDescriptor::DeleteParameterSources()
{
    for (ImplParamSource* source : m_parameterSources)
        delete source;
    m_parameterSources.clear();
}

void ImplParamDescriptor::CheckRecords() const
{
    for (const ImplParamDescriptorRecord* record : m_records) {
        // Empty slots are gaps and have nothing to check. The first inconsistent record throws,
        // and the ones after it go unchecked.
        if (record)
            record->CheckConsistency(record->GetConciseType(), record->GetMetadata());
    }
}

void ImplParamDescriptor::PopulateParameters(DSI::IQueryExecutor* in_executor)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    // Opens RegisterParameter for the length of the call. The flag is cleared on both ways out, or
    // a later registration outside a populate would be accepted.
    m_populating = true;
    try {
        in_executor->PopulateParameters(this);
    } catch (...) {
        m_populating = false;
        DeleteParameterSources();
        throw;
    }
    m_populating = false;
    DeleteParameterSources();
    CheckRecords();
}

// m_populating is not set here, so the executor can reach existing parameters with GetParameter
// but cannot register new ones. With in_check false the records stay as the executor set them,
// consistent or not.
void ImplParamDescriptor::UpdateParameters(DSI::IQueryExecutor* in_executor, bool in_check)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    try {
        in_executor->UpdateParameters(this);
    } catch (...) {
        DeleteParameterSources();
        throw;
    }
    DeleteParameterSources();
    if (in_check)
        CheckRecords();
}

DSI::IParameterSource* ImplParamDescriptor::HandOutSource(ImplParamDescriptorRecord* in_record)
{
    // Room is made before the allocation so that push_back cannot throw and leak the new source.
    // Each call makes another source, even for a record that already has one.
    m_parameterSources.reserve(m_parameterSources.size() + 1);
    AutoPopulateParamSource* source = new AutoPopulateParamSource(in_record);
    m_parameterSources.push_back(source);
    return source;
}

DSI::IParameterSource* ImplParamDescriptor::RegisterParameter(uint16_t in_paramNumber)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (in_paramNumber == 0)
        TALVIK_THROW(DSI::CallbackException(Support::ODBC_ERROR, talvik_wstring("InvalidParamRegistIndex")));
    if (!m_populating)
        TALVIK_THROW(DSI::BadStateException(Support::ODBC_ERROR, talvik_wstring("ParamRegistNotPermit")));
    try {
        // A missing record is created, so numbers may come in any order and leave gaps. An
        // ErrorException, such as the one for a number above 32767, reaches the executor as a
        // CallbackException with the same diagnostic, row and column.
        return HandOutSource(FindOrCreateRecord(in_paramNumber));
    } catch (const Support::ErrorException& error) {
        TALVIK_THROW(DSI::CallbackException(error.GetLocalizableDiagnostic(), error.GetRowNumber(),
                                            error.GetColumnNumber()));
    }
}

DSI::IParameterSource* ImplParamDescriptor::GetParameter(uint16_t in_paramNumber)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (in_paramNumber == 0)
        TALVIK_THROW(DSI::CallbackException(Support::ODBC_ERROR, talvik_wstring("InvalidParamRegistIndex")));
    // Looks up without creating, and works whether or not a populate is running.
    ImplParamDescriptorRecord* record = FindRecord(in_paramNumber);
    if (!record)
        return nullptr;
    try {
        return HandOutSource(record);
    } catch (const Support::ErrorException& error) {
        TALVIK_THROW(DSI::CallbackException(error.GetLocalizableDiagnostic(), error.GetRowNumber(),
                                            error.GetColumnNumber()));
    }
}

void ImplParamDescriptor::ResizeRecords(size_t in_size)
{
    // At least one element stays, because slot 0 must exist for record numbers to match indexes.
    ResizeRecordList(m_records, in_size < 1 ? 1 : in_size);
}

void ImplParamDescriptor::DropRecords()
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    ResizeRecords(1);
    m_header.m_count = 0;
    m_header.m_allocType = SQL_DESC_ALLOC_AUTO;
}

void ImplParamDescriptor::DropRecordsUpTo(uint16_t in_last)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    // The end is capped at the list, so in_last may lie beyond it. With records 1, 2 and 5 and
    // in_last 2, end is min(6, 3) = 3: 1 and 2 go, 5 stays, and the list keeps six slots with a
    // count of 5.
    const size_t end = std::min(m_records.size(), static_cast<size_t>(in_last) + 1);
    for (size_t i = 1; i < end; ++i) {
        delete m_records[i];
        m_records[i] = nullptr;
    }
    ResizeRecords(static_cast<size_t>(HighestRecordNumber(m_records)) + 1);
    UpdateCount();
    m_header.m_allocType = SQL_DESC_ALLOC_AUTO;
}

void ImplParamDescriptor::DropRecord(uint16_t in_record)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (in_record == 0 || !FindRecord(in_record))
        return;
    delete m_records[in_record];
    // Cleared so that the destructor does not delete the record again. Dropping a record below the
    // count leaves a gap and the count unchanged; only dropping the one at the count shortens the
    // list.
    m_records[in_record] = nullptr;
    if (static_cast<int32_t>(in_record) != m_header.m_count)
        return;
    ResizeRecords(in_record);
    UpdateCount();
}

void ImplParamDescriptor::UpdateCount()
{
    m_header.m_count = HighestRecordNumber(m_records);
}

void ImplParamDescriptor::CheckSequentialRecords(uint16_t in_count) const
{
    if (in_count != 0 && !AreRecordsSequential(m_records, m_header.m_count, in_count))
        ThrowError(Support::DIAG_WRONG_COUNT_FIELD, "DescRecNotSeq");
}

ExecuteParamSource* ImplParamDescriptor::MakeNewExecuteParamSource(uint16_t in_record,
                                                                   bool in_isInput)
{
    ImplParamDescriptorRecord* record = FindRecord(in_record);
    if (!record)
        talvik_abort(__FILE__, __LINE__, "Assertion Failed: %s", "record");
    // Not entered in m_parameterSources, so DeleteParameterSources leaves it alone and the caller
    // has to delete it.
    return new ExecuteParamSource(record, in_isInput, false);
}

PushParamSource* ImplParamDescriptor::MakeNewPushParamSource(uint16_t in_record)
{
    ImplParamDescriptorRecord* record = FindRecord(in_record);
    if (!record)
        talvik_abort(__FILE__, __LINE__, "Assertion Failed: %s", "record");
    return new PushParamSource(record);
}

ImplParamDescriptorRecord* ImplParamDescriptor::FindOrCreateRecord(uint16_t in_record)
{
    // The count is an int16_t, so 32767 is the highest number it can hold; 32768 would turn
    // negative.
    if (in_record == 0 || in_record > std::numeric_limits<int16_t>::max())
        ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "InvalidDescIndex");
    if (in_record >= m_records.size()) {
        // Going from slot 0 alone to record 3 gives four slots, with 1 and 2 null, and a count of
        // 3.
        m_records.resize(static_cast<size_t>(in_record) + 1, nullptr);
        m_header.m_count = static_cast<int16_t>(in_record);
    }
    if (!m_records[in_record])
        m_records[in_record] = new ImplParamDescriptorRecord(DataStoreConnection(m_statement),
                                                             in_record);
    return m_records[in_record];
}

const ImplParamDescriptorRecord& ImplParamDescriptor::GetRecordOrDefault(uint16_t in_record) const
{
    // A number past the list is an error, while a gap inside it reads as defaults. With four slots
    // and slot 2 empty, 2 gives m_defaultRecord and 4 throws. Reading creates nothing.
    if (in_record >= m_records.size())
        ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "InvalidDescIndex");
    const ImplParamDescriptorRecord* record = m_records[in_record];
    return record ? *record : m_defaultRecord;
}

bool ImplParamDescriptor::DynamicHasRecord(uint16_t in_record) const
{
    return FindRecord(in_record) != nullptr;
}

ImplParamDescriptorRecord* ImplParamDescriptor::CheckValidCustomFieldForRecord(
    uint16_t in_record, int16_t in_field) const
{
    ImplParamDescriptorRecord* record = FindRecord(in_record);
    if (!record)
        return nullptr;
    const Support::SqlDataTypeUtilities* utilities =
        DataStoreConnection(m_statement).GetSqlDataTypeUtilities();
    // The answer depends on the record's present type, so the same custom field can be valid for
    // one parameter and refused for another, or refused after a change of type.
    const int16_t type = record->GetConciseType();
    if (utilities->IsSupportedType(type) && utilities->IsSupportedCustomMetadataField(type, in_field))
        return record;
    return nullptr;
}

bool ImplParamDescriptor::IsSupportedHeaderField(int16_t in_field) const
{
    return IsHeaderField(in_field);
}

// SetField does not call this, which lets CopyDesc write SQL_DESC_UNSIGNED and
// SQL_DESC_CASE_SENSITIVE, fields refused here.
void ImplParamDescriptor::RejectReadOnlyField(int16_t in_field) const
{
    switch (in_field) {
    case SQL_DESC_UNSIGNED:
    case SQL_DESC_FIXED_PREC_SCALE:
    case SQL_DESC_CASE_SENSITIVE:
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_NUM_PREC_RADIX:
    case SQL_DESC_NULLABLE:
    case SQL_DESC_ALLOC_TYPE:
        ThrowError(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "ReadOnlyDescField");
    default:
        break;
    }
}

void ImplParamDescriptor::GetField(Support::IWarningListener* in_listener, uint16_t in_record,
                                   int16_t in_field, void* out_value, int32_t in_bufferLength,
                                   int32_t* out_length, bool in_isLengthInChars) const
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (IsHeaderField(in_field)) {
        m_header.GetField(in_field, out_value, out_length);
        return;
    }
    if (ImplParamDescriptorRecord::IsSupportedField(in_field) ||
        ImplParamDescriptorRecord::IsSupportedSDKField(in_field)) {
        CheckNotBookmark(in_record);
        const ImplParamDescriptorRecord& record = GetRecordOrDefault(in_record);
        if (in_field == SQL_DESC_CONCISE_TYPE) {
            // The record keeps its own code and only the value handed out is adapted: an ODBC 2
            // application reads a stored 93 as 11.
            const int16_t type = DescriptorHelper::AdaptConciseTypeWithOdbcVersion(
                record.GetConciseType(), m_statement->GetDiagManager().GetODBCVersion());
            WriteFieldValue(type, out_value, out_length);
            return;
        }
        record.GetField(in_listener, in_field, out_value, in_bufferLength, out_length,
                        in_isLengthInChars);
        return;
    }
    const ImplParamDescriptorRecord* record = CheckValidCustomFieldForRecord(in_record, in_field);
    if (!record)
        ThrowError(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidDescFieldIdent");
    record->GetCustomField(in_listener, in_field, out_value, in_bufferLength, out_length);
}

void ImplParamDescriptor::SetField(uint16_t in_record, int16_t in_field, void* in_value,
                                   int32_t in_length)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (IsHeaderField(in_field)) {
        m_header.SetField(in_field, in_value);
        // A new count cuts or extends the list to match, 3 giving slots 0 to 3. The cast relies on
        // the count not being negative.
        if (in_field == SQL_DESC_COUNT)
            ResizeRecords(static_cast<size_t>(m_header.m_count) + 1);
        return;
    }
    if (!ImplParamDescriptorRecord::IsSupportedField(in_field) && in_field != SQL_DESC_DATA_PTR)
        ThrowError(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidDescFieldIdent");
    CheckNotBookmark(in_record);
    FindOrCreateRecord(in_record)->SetField(in_field, in_value, in_length);
}

void ImplParamDescriptor::SetDescField(uint16_t in_record, int16_t in_field, void* in_value,
                                       int32_t in_length)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (in_field == SQL_DESC_UNNAMED) {
        CheckNotBookmark(in_record);
        // SQL_UNNAMED may be set directly, but a record becomes named only by setting
        // SQL_DESC_NAME.
        if (Support::VoidPtrConverter::GetInt16FromVoidPtr(in_value) == SQL_NAMED)
            ThrowError(Support::DIAG_INVALID_ATTR_OPT_IDENT, "DescUnnamedNotAllowed");
    } else if (ImplParamDescriptorRecord* record =
                   CheckValidCustomFieldForRecord(in_record, in_field)) {
        record->SetCustomField(in_field, in_value, in_length);
        return;
    }
    Descriptor::SetDescField(in_record, in_field, in_value, in_length);
}

void ImplParamDescriptor::SetRecord(uint16_t in_record, int16_t in_type, int16_t in_subType,
                                    SQLLEN in_length, int16_t in_precision, int16_t in_scale,
                                    void* in_data, SQLLEN*, SQLLEN*)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    CheckNotBookmark(in_record);
    FindOrCreateRecord(in_record);
    // The type fields go in before the data pointer, since in ODBC setting SQL_DESC_DATA_PTR is
    // what prompts the consistency check. The last two arguments are ignored.
    SetRecordTypeFields(in_record, in_type, in_subType, in_length, in_precision, in_scale);
    SetField(in_record, SQL_DESC_DATA_PTR, in_data, SQL_IS_POINTER);
}

void ImplParamDescriptor::GetRecord(Support::IWarningListener* in_listener, uint16_t in_record,
                                    SQLWCHAR* out_name, int16_t in_bufferLength,
                                    int16_t* out_stringLength, int16_t* out_type,
                                    int16_t* out_subType, SQLLEN* out_length,
                                    int16_t* out_precision, int16_t* out_scale,
                                    int16_t* out_nullable) const
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    CheckNotBookmark(in_record);
    // Called only for its range check: a number past the list throws here, before any output has
    // been written.
    GetRecordOrDefault(in_record);
    GetRecordThroughFields(in_listener, in_record, out_name, in_bufferLength, out_stringLength,
                           out_type, out_subType, out_length, out_precision, out_scale,
                           out_nullable);
}

bool ImplParamDescriptor::CopyRecordField(const Descriptor* in_source, uint16_t in_record,
                                          int16_t in_field)
{
    FieldBuffer value;
    value.m_unsignedNative = 0;
    try {
        in_source->GetNonStringField(in_record, in_field, &value);
    } catch (const Support::ErrorException& error) {
        if (IsMissingField(error))
            return false;
        throw;
    }
    // The address of the buffer suits integer fields, which are read at their own width. A pointer
    // field takes the pointer itself, as SQL_DESC_ROWS_PROCESSED_PTR does in CopyDesc.
    SetField(in_record, in_field, &value, 0);
    return true;
}

void ImplParamDescriptor::CopyName(const Descriptor* in_source, uint16_t in_record)
{
    const bool hadWarning = m_diagManager.HasWarning();
    int32_t length = 0;
    std::vector<unsigned char> buffer;
    try {
        // The first call asks for the length in bytes, the second reads into a buffer with room
        // for the terminator: five UTF-16 code units give 10 and then a buffer of 12.
        in_source->GetField(&m_diagManager, in_record, SQL_DESC_NAME, nullptr, 0, &length, false);
        if (length < 0)
            length = 0;
        buffer.assign(static_cast<size_t>(length) +
                          Support::EncodingInfo::GetNumBytesInCodeUnit(
                              talvik_wstring::s_driverManagerEncoding),
                      0);
        in_source->GetField(&m_diagManager, in_record, SQL_DESC_NAME, buffer.data(),
                            static_cast<int32_t>(buffer.size()), &length, false);
    } catch (const Support::ErrorException& error) {
        if (IsMissingField(error))
            return;
        throw;
    }
    // A warning would mean the name was cut short in spite of the measured buffer. One that was
    // present before the copy would hide a new one, so the test is skipped then.
    if (!hadWarning && m_diagManager.HasWarning())
        talvik_abort(__FILE__, __LINE__, "Assertion Failed: %s", "no warning while copying a name");
    SetField(in_record, SQL_DESC_NAME, buffer.data(), length);
}

void ImplParamDescriptor::CopyDesc(const Descriptor* in_source)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    CopyCommonHeaderFields(in_source);
    // Kept aside because creating records below overwrites m_count.
    const int16_t count = m_header.m_count;
    ResizeRecords(1);
    try {
        void* rowsProcessed = nullptr;
        in_source->GetNonStringField(0, SQL_DESC_ROWS_PROCESSED_PTR, &rowsProcessed);
        SetField(0, SQL_DESC_ROWS_PROCESSED_PTR, rowsProcessed, SQL_IS_POINTER);
    } catch (const Support::ErrorException& error) {
        // A source without the field leaves this descriptor's own pointer in place; other errors
        // go on to the caller.
        if (!IsMissingField(error))
            throw;
    }
    static const int16_t s_extraFields[] = {SQL_DESC_UNSIGNED, SQL_DESC_PARAMETER_TYPE,
                                            SQL_DESC_CASE_SENSITIVE, SQL_DESC_UNNAMED};
    // The counter is wider than the count, since an int16_t could not step past 32767 to end the
    // loop.
    for (int32_t n = 1; n <= count; ++n) {
        const uint16_t record = static_cast<uint16_t>(n);
        // A gap in the source stays a gap; reading it could turn defaults into a real record here.
        if (!in_source->DynamicHasRecord(record))
            continue;
        CopyCommonRecordFields(in_source, record, record);
        // The name before SQL_DESC_UNNAMED: writing a name marks the record named.
        CopyName(in_source, record);
        for (int16_t field : s_extraFields)
            CopyRecordField(in_source, record, field);
    }
    // The list spans the copied count, also when its last records were absent.
    if (m_records.size() < static_cast<size_t>(count) + 1)
        m_records.resize(static_cast<size_t>(count) + 1, nullptr);
    // Creating records leaves the count at the highest one created. With a copied count of 5 and
    // only 1 and 2 in the source, that is 2, so 5 is put back.
    m_header.m_count = count;
}

}  // namespace ODBC
}  // namespace Talvik
