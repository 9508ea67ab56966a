/*
 * Runs each ODBC descriptor function as a body inside RunFrame, which clears the diagnostics,
 * calls the body and turns its outcome into a return code. The bodies take the lock, refuse
 * negative record numbers and hand over to the virtual methods that the descriptor's kind
 * implements. Application values pass through SetDescField, which unpacks integers from the
 * pointer argument into the address form SetField expects. Getters hand the diagnostics manager
 * down as the warning listener, so a warning raised on the way changes SQL_SUCCESS into
 * SQL_SUCCESS_WITH_INFO. SQLCopyDesc runs on the target and holds the locks of both descriptors at
 * once.
 */
#include "Descriptor.h"

#include <sql.h>
#include <sqlext.h>

#include <limits>
#include <new>
#include <thread>

#include "AttributeData.h"
#include "Connection.h"
#include "DescriptorHelper.h"
#include "ErrorException.h"
#include "GeneralError.h"
#include "IConnection.h"
#include "ILogger.h"
#include "IMessageSource.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "TalvikAssert.h"
#include "TalvikSettingReader.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;
using Support::VoidPtrConverter;

namespace {

const char* const FILE_NAME = "Descriptor/Descriptor.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "Descriptor";

// Lets the constructor's initializer list check the pointer before it becomes a reference; a check
// in the constructor body would come after m_diagManager had already used it.
Support::IMessageSource& Source(Support::IMessageSource* in_messageSource)
{
    TALVIK_ASSERT(in_messageSource);
    return *in_messageSource;
}

// Must run before the record number is cast to uint16_t, where -1 would turn into record 65535.
// Zero passes, since it addresses the header and the bookmark record; an upper limit is left to
// the descriptor's kind.
void CheckRecordNumber(SQLSMALLINT in_record)
{
    if (in_record < 0)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_DSCPTR_INDEX, Support::ODBC_ERROR,
                                             talvik_wstring("InvalidDescIndex")));
}

// Holds two recursive sections. It never waits on one while holding the
// other: when the second is busy it lets the first go and waits on the second
// instead, so two threads taking the pair in opposite orders both get through.
class PairLock {
public:
    // Both sections may be the same object, as when a descriptor is copied onto itself: the
    // section is recursive, so TryEnter succeeds on the thread that already owns it, and the
    // destructor's two Leave calls balance the two entries.
    PairLock(Support::CriticalSection& io_first, Support::CriticalSection& io_second)
        : m_first(io_first), m_second(io_second)
    {
        Support::CriticalSection* wait = &m_first;
        Support::CriticalSection* other = &m_second;
        for (;;) {
            wait->Enter();
            if (other->TryEnter())
                return;
            wait->Leave();
            // The next round blocks on the section that was busy. If one thread holds A and finds
            // B taken, it frees A, waits for B and then tries A, so the thread that held B can get
            // A in the meantime.
            std::swap(wait, other);
            std::this_thread::yield();
        }
    }
    ~PairLock()
    {
        m_second.Leave();
        m_first.Leave();
    }

private:
    PairLock(const PairLock&) = delete;
    PairLock& operator=(const PairLock&) = delete;

    Support::CriticalSection& m_first;
    Support::CriticalSection& m_second;
};

// A value of any field width, for copying one field through the convention.
union FieldBuffer {
    SQLLEN m_signedNative;
    SQLULEN m_unsignedNative;
    int32_t m_int32;
    int16_t m_int16;
    void* m_pointer;
};

}  // namespace

// Without a parent connection the diagnostics take the driver-wide locale from the settings.
Descriptor::Descriptor(void* in_handle, Support::IMessageSource* in_messageSource,
                       Support::ILogger* in_log, Support::CriticalSection& in_criticalSection,
                       Connection* in_parentConnection)
    : m_handle(in_handle),
      // The connection's locale, as its statements take it.
      m_diagManager(Source(in_messageSource), in_parentConnection
                                                  ? in_parentConnection->GetDiagManager().GetLocale()
                                                  : Support::TalvikSettingReader::GetDriverLocale()),
      m_log(in_log),
      m_criticalSection(&in_criticalSection),
      m_parentConnection(in_parentConnection)
{
}

Descriptor::~Descriptor() {}

void Descriptor::RegisterListener(IDescriptorListener*)
{
    TALVIK_THROW(ODBCInternalException(talvik_wstring("CannotAssocNonExpDescWithDeleteListener")));
}

void Descriptor::UnregisterListener(IDescriptorListener*)
{
    TALVIK_THROW(ODBCInternalException(talvik_wstring("CannotAssocNonExpDescWithDeleteListener")));
}

void Descriptor::DropRecord(uint16_t)
{
    TALVIK_THROW(ODBCInternalException(talvik_wstring("CannotDropRecOfImplRowDesc")));
}

// Each integer case copies the value out of the pointer argument into a local of the field's width
// and passes the local's address. Setting a 16-bit field to 3 arrives as the pointer value 3 and
// reaches SetField as the address of an int16_t holding 3. That address is valid only during the
// call, so SetField must read the value and not keep the pointer.
void Descriptor::SetDescField(uint16_t in_record, int16_t in_field, void* in_value,
                              int32_t in_length)
{
    // Comes before the type lookup, so that a read-only field gets its kind's own refusal whatever
    // its value type is.
    RejectReadOnlyField(in_field);
    const DescFieldType type = DescriptorHelper::GetFieldType(
        in_field, *m_parentConnection->GetDSIConnection()->GetSqlDataTypeUtilities());
    switch (type) {
    case DESC_FIELD_INT16: {
        int16_t value = VoidPtrConverter::GetInt16FromVoidPtr(in_value);
        SetField(in_record, in_field, &value, in_length);
        break;
    }
    case DESC_FIELD_UINT16: {
        uint16_t value = VoidPtrConverter::GetUInt16FromVoidPtr(in_value);
        SetField(in_record, in_field, &value, in_length);
        break;
    }
    case DESC_FIELD_INT32: {
        int32_t value = VoidPtrConverter::GetInt32FromVoidPtr(in_value);
        SetField(in_record, in_field, &value, in_length);
        break;
    }
    case DESC_FIELD_UINT32: {
        uint32_t value = VoidPtrConverter::GetUInt32FromVoidPtr(in_value);
        SetField(in_record, in_field, &value, in_length);
        break;
    }
    case DESC_FIELD_INT_NATIVE: {
        SQLLEN value = static_cast<SQLLEN>(VoidPtrConverter::GetIntNativeFromVoidPtr(in_value));
        SetField(in_record, in_field, &value, in_length);
        break;
    }
    case DESC_FIELD_UINT_NATIVE: {
        SQLULEN value = static_cast<SQLULEN>(VoidPtrConverter::GetUIntNativeFromVoidPtr(in_value));
        SetField(in_record, in_field, &value, in_length);
        break;
    }
    // These already have the form SetField expects: the pointer is itself the value, or it is the
    // string buffer, whose length travels in in_length.
    case DESC_FIELD_POINTER:
    case DESC_FIELD_WSTRING:
        SetField(in_record, in_field, in_value, in_length);
        break;
    // DESC_FIELD_UNKNOWN ends up here, because without a known width the argument can't be
    // unpacked.
    default:
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidDescFieldType")));
    }
}

void Descriptor::GetHeaderField(int16_t in_field, void* out_value, int32_t* out_length) const
{
    if (!IsSupportedHeaderField(in_field))
        TALVIK_THROW(ODBCInternalException(DescriptorHelper::OdbcErrDescFieldNotSupported));
    GetField(nullptr, 0, in_field, out_value, 0, out_length, false);
}

// Expects the field value convention, so an integer is passed by address and not inside the
// pointer as in SetDescField. RejectReadOnlyField isn't consulted on this path; the kind's
// SetField decides what it accepts.
void Descriptor::SetHeaderField(int16_t in_field, void* in_value)
{
    if (!IsSupportedHeaderField(in_field))
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, Support::ODBC_ERROR,
                                             talvik_wstring("InvalidDescFieldIdent")));
    SetField(0, in_field, in_value, 0);
}

// String fields are refused because this call has no buffer length to give GetField and no way to
// return the string's length. out_value must have room for the field's full width. A caller that
// already holds the lock may call this, since the section is recursive.
void Descriptor::GetNonStringField(uint16_t in_record, int16_t in_field, void* out_value) const
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (!out_value)
        TALVIK_THROW(ODBCInternalException(DescriptorHelper::OdbcErrInvalidOutputBuff));
    if (DescriptorHelper::IsStringField(in_field))
        TALVIK_THROW(ODBCInternalException(talvik_wstring("CannotGetStrDescFieldInNonStrMethod")));
    GetField(nullptr, in_record, in_field, out_value, 0, nullptr, false);
}

// Only the count and the status array pointer are taken over; array size, bind type and the other
// header fields keep the target's values. The status array itself is not duplicated, so both
// descriptors then point to the same application memory.
void Descriptor::CopyCommonHeaderFields(const Descriptor* in_source)
{
    try {
        in_source->GetHeaderField(SQL_DESC_COUNT, &m_header.m_count, nullptr);
    } catch (const NoDataException&) {
        // A row descriptor of a result without columns answers no count.
        m_header.m_count = 0;
    }
    // Stands outside the try block, so a NoDataException from this read reaches the caller instead
    // of being taken as an empty result.
    in_source->GetHeaderField(SQL_DESC_ARRAY_STATUS_PTR, &m_header.m_arrayStatusPtr, nullptr);
}

// The order of the table matters: under ODBC's rules setting a type can reset length, precision
// and scale to that type's defaults, so the concise type goes first and the source's own values
// then overwrite the defaults.
void Descriptor::CopyCommonRecordFields(const Descriptor* in_source, uint16_t in_sourceRecord,
                                        uint16_t in_targetRecord)
{
    static const struct {
        int16_t field;
        int32_t lengthCode;
    } s_fields[] = {
        {SQL_DESC_CONCISE_TYPE, SQL_IS_SMALLINT},
        {SQL_DESC_DATETIME_INTERVAL_CODE, SQL_IS_SMALLINT},
        {SQL_DESC_DATETIME_INTERVAL_PRECISION, SQL_IS_INTEGER},
        {SQL_DESC_PRECISION, SQL_IS_SMALLINT},
        {SQL_DESC_SCALE, SQL_IS_SMALLINT},
        {SQL_DESC_LENGTH, SQL_IS_UINTEGER},
        {SQL_DESC_OCTET_LENGTH, SQL_IS_UINTEGER},
    };
    for (const auto& entry : s_fields) {
        FieldBuffer value;
        // Clears the widest integer member, so that a field that fills just two or four bytes
        // leaves no stray bytes from the previous stack contents in the rest of the buffer.
        value.m_unsignedNative = 0;
        // Enters the source's lock for this one read. During SQLCopyDesc the thread owns it
        // already and just enters it once more.
        in_source->GetNonStringField(in_sourceRecord, entry.field, &value);
        SetField(in_targetRecord, entry.field, &value, entry.lengthCode);
    }
}

// Outputs the caller left null are not looked up at all, so a field nobody asked for can't raise
// an error or a warning.
void Descriptor::GetRecordThroughFields(Support::IWarningListener* in_listener,
                                        uint16_t in_record, SQLWCHAR* out_name,
                                        int16_t in_bufferLength, int16_t* out_stringLength,
                                        int16_t* out_type, int16_t* out_subType,
                                        SQLLEN* out_length, int16_t* out_precision,
                                        int16_t* out_scale, int16_t* out_nullable) const
{
    if (out_name || out_stringLength) {
        // SQLGetDescRec sizes its name buffer in characters, where
        // SQLGetDescField counts bytes (ODBC's own rule for the two).
        int32_t length = 0;
        GetField(in_listener, in_record, SQL_DESC_NAME, out_name, in_bufferLength,
                 out_stringLength ? &length : nullptr, true);
        // The length is read as 32 bits and capped for the 16-bit output: a name of 40000
        // characters reports 32767 rather than wrapping to a negative number.
        if (out_stringLength)
            *out_stringLength = static_cast<int16_t>(
                length > std::numeric_limits<int16_t>::max() ? std::numeric_limits<int16_t>::max()
                                                             : length);
    }
    // Each output is written at its field's own width, so the pointer types must match: the octet
    // length goes to an SQLLEN, the others to 16-bit integers.
    const struct {
        int16_t field;
        void* out;
    } fields[] = {{SQL_DESC_TYPE, out_type},           {SQL_DESC_DATETIME_INTERVAL_CODE, out_subType},
                  {SQL_DESC_OCTET_LENGTH, out_length}, {SQL_DESC_PRECISION, out_precision},
                  {SQL_DESC_SCALE, out_scale},         {SQL_DESC_NULLABLE, out_nullable}};
    for (const auto& entry : fields) {
        if (entry.out)
            GetField(in_listener, in_record, entry.field, entry.out, 0, nullptr, false);
    }
}

// The type is set before length, precision and scale, since setting it can replace them with
// defaults. The sub-type counts only for SQL_DATETIME and SQL_INTERVAL: SQL_DATETIME with
// SQL_CODE_DATE, for instance, sets the concise type SQL_TYPE_DATE. For other types it is ignored.
void Descriptor::SetRecordTypeFields(uint16_t in_record, int16_t in_type, int16_t in_subType,
                                     SQLLEN in_length, int16_t in_precision, int16_t in_scale)
{
    if (in_type == SQL_DATETIME || in_type == SQL_INTERVAL) {
        int16_t concise = in_type == SQL_DATETIME
                              ? DescriptorHelper::GetConciseTypeForDatetimeSubcode(in_subType)
                              : DescriptorHelper::GetConciseTypeForIntervalSubcode(in_subType);
        SetField(in_record, SQL_DESC_CONCISE_TYPE, &concise, SQL_IS_SMALLINT);
    } else {
        SetField(in_record, SQL_DESC_TYPE, &in_type, SQL_IS_SMALLINT);
    }
    SetField(in_record, SQL_DESC_OCTET_LENGTH, &in_length, SQL_IS_INTEGER);
    SetField(in_record, SQL_DESC_PRECISION, &in_precision, SQL_IS_SMALLINT);
    SetField(in_record, SQL_DESC_SCALE, &in_scale, SQL_IS_SMALLINT);
}

// The template can be defined here because it is private and its callers are the functions below.
// Entry logging lies inside the try block too, so no exception from the body or from logging
// crosses the C interface of ODBC.
template <typename TBody>
SQLRETURN Descriptor::RunFrame(const char* in_function, bool in_isSetter, bool in_isGetter,
                               bool in_logField, SQLSMALLINT in_field, const TBody& in_body)
{
    try {
        TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, in_function);
        // Has to come before the body: HasWarning below must see only the warnings of this call,
        // not those left from an earlier one.
        m_diagManager.Clear();
        if (in_logField)
            TALVIK_LOG_INFO(m_log, FILE_NAME, NS, CLS, in_function, "FieldIdentifier: %s (%d)",
                            DescriptorHelper::GetFieldName(in_field), static_cast<int>(in_field));
        in_body();
        return m_diagManager.HasWarning() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    } catch (const NoDataException&) {
        // A missing record is a normal answer for a getter and leaves no diagnostic. For a setter
        // or a copy it is a failure and gets posted like the others.
        if (in_isGetter)
            return SQL_NO_DATA;
        PostCurrentException(in_function, in_isSetter);
    } catch (...) {
        PostCurrentException(in_function, in_isSetter);
    }
    return SQL_ERROR;
}

// Rethrows the exception in flight to sort it by type, so that RunFrame's handlers can share this
// code. Calling it with no exception being handled would end the process, as a bare throw then
// calls std::terminate.
void Descriptor::PostCurrentException(const char* in_function, bool in_isSetter)
{
    try {
        throw;
    } catch (const InvalidTypeException& error) {
        if (!in_isSetter) {
            PostCurrentExceptionTo(m_diagManager, m_log, FILE_NAME, NS, CLS, in_function);
            return;
        }
        // An illegal concise type while setting or copying is HY021.
        try {
            // Keeps the message, row and column of the first error and changes only the diagnostic
            // state. The empty handler below absorbs a failure to build or post the new error;
            // RunFrame returns SQL_ERROR either way.
            const Support::ErrorException remapped(
                Support::DIAG_INCONSISTENT_DSCPTR_INFO, error.GetLocalizableDiagnostic(),
                error.GetRowNumber(), error.GetColumnNumber());
            PostAndLogError(m_diagManager, m_log, FILE_NAME, NS, CLS, in_function, remapped);
        } catch (...) {
        }
    } catch (...) {
        PostCurrentExceptionTo(m_diagManager, m_log, FILE_NAME, NS, CLS, in_function);
    }
}

SQLRETURN Descriptor::SQLGetDescFieldW(SQLSMALLINT in_record, SQLSMALLINT in_field,
                                       SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                       SQLINTEGER* out_stringLength)
{
    return RunFrame("SQLGetDescFieldW", false, true, true, in_field, [&]() {
        Support::CriticalSectionLock lock(*m_criticalSection);
        CheckRecordNumber(in_record);
        // The length goes through a local, so the application's variable is written only after
        // GetField has succeeded, and it is requested only if the application wants it.
        int32_t length = 0;
        GetField(&m_diagManager, static_cast<uint16_t>(in_record), in_field, out_value,
                 static_cast<int32_t>(in_bufferLength), out_stringLength ? &length : nullptr,
                 false);
        if (out_stringLength)
            *out_stringLength = static_cast<SQLINTEGER>(length);
    });
}

SQLRETURN Descriptor::SQLSetDescFieldW(SQLSMALLINT in_record, SQLSMALLINT in_field,
                                       SQLPOINTER in_value, SQLINTEGER in_bufferLength)
{
    return RunFrame("SQLSetDescFieldW", true, false, true, in_field, [&]() {
        Support::CriticalSectionLock lock(*m_criticalSection);
        CheckRecordNumber(in_record);
        // The bind type is a 32-bit field, so the argument is cut to 32 bits and widened again.
        // With 64-bit pointers, SetDescField then gets a value whose upper half is zero, whatever
        // the application left there.
        if (in_field == SQL_DESC_BIND_TYPE) {
            const uint32_t bindType = VoidPtrConverter::GetUInt32FromVoidPtr(in_value);
            SetDescField(static_cast<uint16_t>(in_record), in_field,
                         reinterpret_cast<void*>(static_cast<uintptr_t>(bindType)), 4);
            return;
        }
        SetDescField(static_cast<uint16_t>(in_record), in_field, in_value,
                     static_cast<int32_t>(in_bufferLength));
    });
}

SQLRETURN Descriptor::SQLGetDescRecW(SQLSMALLINT in_record, SQLWCHAR* out_name,
                                     SQLSMALLINT in_bufferLength, SQLSMALLINT* out_stringLength,
                                     SQLSMALLINT* out_type, SQLSMALLINT* out_subType,
                                     SQLLEN* out_length, SQLSMALLINT* out_precision,
                                     SQLSMALLINT* out_scale, SQLSMALLINT* out_nullable)
{
    // No single field identifier applies here, so field logging is off and the 0 is unused.
    // GetRecord receives the diagnostics manager as listener, which is how a warning about the
    // name can affect the return code.
    return RunFrame("SQLGetDescRecW", false, true, false, 0, [&]() {
        Support::CriticalSectionLock lock(*m_criticalSection);
        CheckRecordNumber(in_record);
        GetRecord(&m_diagManager, static_cast<uint16_t>(in_record), out_name, in_bufferLength,
                  out_stringLength, out_type, out_subType, out_length, out_precision, out_scale,
                  out_nullable);
    });
}

SQLRETURN Descriptor::SQLSetDescRec(SQLSMALLINT in_record, SQLSMALLINT in_type,
                                    SQLSMALLINT in_subType, SQLLEN in_length,
                                    SQLSMALLINT in_precision, SQLSMALLINT in_scale,
                                    SQLPOINTER in_data, SQLLEN* in_stringLength,
                                    SQLLEN* in_indicator)
{
    // The type and sizes arrive as plain values, unlike in SQLSetDescFieldW, so SetDescField and
    // its unpacking are bypassed and the kind's SetRecord applies its own rules.
    return RunFrame("SQLSetDescRec", true, false, false, 0, [&]() {
        Support::CriticalSectionLock lock(*m_criticalSection);
        CheckRecordNumber(in_record);
        SetRecord(static_cast<uint16_t>(in_record), in_type, in_subType, in_length, in_precision,
                  in_scale, in_data, in_stringLength, in_indicator);
    });
}

SQLRETURN Descriptor::SQLCopyDesc(const Descriptor* in_source)
{
    return RunFrame("SQLCopyDesc", true, false, false, 0, [&]() {
        // Both locks are needed for the whole copy, as it reads the source while changing the
        // target.
        PairLock lock(*m_criticalSection, in_source->GetCriticalSection());
        // Copying a descriptor onto itself succeeds without touching a field; only its diagnostics
        // have been cleared. Errors of a real copy are posted on the target, never on the source.
        if (in_source != this)
            CopyDesc(in_source);
    });
}

}  // namespace ODBC
}  // namespace Talvik
