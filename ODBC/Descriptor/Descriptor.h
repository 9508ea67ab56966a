// Descriptor: the object behind an ODBC descriptor handle. It holds the header,
// the handle's diagnostics, the lock it shares with its owner and its
// connection, and runs the five descriptor functions in one frame; the kinds
// (application, implementation row and parameter descriptors) hold the
// records and the rules of each field.
#pragma once

#include <sqltypes.h>

#include <cstdint>

#include "CriticalSection.h"
#include "DescriptorHeader.h"
#include "DiagManager.h"

namespace Talvik {
namespace Support {
class ILogger;
class IMessageSource;
class IWarningListener;
}  // namespace Support

namespace ODBC {

class Connection;
class IDescriptorListener;

class Descriptor {
public:
    // Borrows everything; the message source and the lock outlive the descriptor.
    Descriptor(void* in_handle, Support::IMessageSource* in_messageSource,
               Support::ILogger* in_log, Support::CriticalSection& in_criticalSection,
               Connection* in_parentConnection);
    virtual ~Descriptor();

    virtual bool IsExplicit() const { return false; }
    // Only explicit descriptors keep listeners: the base raises an internal error.
    virtual void RegisterListener(IDescriptorListener* in_listener);
    virtual void UnregisterListener(IDescriptorListener* in_listener);

    // Field values follow the descriptor convention: the address of an integer
    // value, the pointer itself for pointer fields, the buffer for strings.
    // Record 0 addresses the header as well as the bookmark record.
    virtual void GetField(Support::IWarningListener* in_listener, uint16_t in_record,
                          int16_t in_field, void* out_value, int32_t in_bufferLength,
                          int32_t* out_length, bool in_isLengthInChars) const = 0;
    virtual void SetField(uint16_t in_record, int16_t in_field, void* in_value,
                          int32_t in_length) = 0;
    virtual bool DynamicHasRecord(uint16_t in_record) const = 0;
    // The base raises an internal error: a kind without records to drop.
    virtual void DropRecord(uint16_t in_record);
    // From the application's SQLSetDescField argument, where integers travel
    // in the pointer, to the field value convention.
    virtual void SetDescField(uint16_t in_record, int16_t in_field, void* in_value,
                              int32_t in_length);
    // The target side of SQLCopyDesc, under both locks.
    virtual void CopyDesc(const Descriptor* in_source) = 0;
    virtual void GetRecord(Support::IWarningListener* in_listener, uint16_t in_record,
                           SQLWCHAR* out_name, int16_t in_bufferLength, int16_t* out_stringLength,
                           int16_t* out_type, int16_t* out_subType, SQLLEN* out_length,
                           int16_t* out_precision, int16_t* out_scale,
                           int16_t* out_nullable) const = 0;
    virtual void SetRecord(uint16_t in_record, int16_t in_type, int16_t in_subType,
                           SQLLEN in_length, int16_t in_precision, int16_t in_scale,
                           void* in_data, SQLLEN* in_stringLength, SQLLEN* in_indicator) = 0;
    // Raises the kind's refusal for a field the application may not write.
    virtual void RejectReadOnlyField(int16_t in_field) const = 0;
    virtual bool IsSupportedHeaderField(int16_t in_field) const = 0;

    // The ODBC functions. They clear the diagnostics, hold the lock for their
    // body and turn every failure into a record.
    SQLRETURN SQLGetDescFieldW(SQLSMALLINT in_record, SQLSMALLINT in_field, SQLPOINTER out_value,
                               SQLINTEGER in_bufferLength, SQLINTEGER* out_stringLength);
    SQLRETURN SQLSetDescFieldW(SQLSMALLINT in_record, SQLSMALLINT in_field, SQLPOINTER in_value,
                               SQLINTEGER in_bufferLength);
    SQLRETURN SQLGetDescRecW(SQLSMALLINT in_record, SQLWCHAR* out_name, SQLSMALLINT in_bufferLength,
                             SQLSMALLINT* out_stringLength, SQLSMALLINT* out_type,
                             SQLSMALLINT* out_subType, SQLLEN* out_length,
                             SQLSMALLINT* out_precision, SQLSMALLINT* out_scale,
                             SQLSMALLINT* out_nullable);
    SQLRETURN SQLSetDescRec(SQLSMALLINT in_record, SQLSMALLINT in_type, SQLSMALLINT in_subType,
                            SQLLEN in_length, SQLSMALLINT in_precision, SQLSMALLINT in_scale,
                            SQLPOINTER in_data, SQLLEN* in_stringLength, SQLLEN* in_indicator);
    // Called on the target. Holds both locks together without ever waiting on
    // one while holding the other, so opposite copies cannot deadlock.
    SQLRETURN SQLCopyDesc(const Descriptor* in_source);

    // For the statement layer and the other descriptors; the caller holds the
    // lock, except for GetNonStringField, which takes it.
    // An unsupported field is an internal error "DescFieldNotSupported".
    void GetHeaderField(int16_t in_field, void* out_value, int32_t* out_length) const;
    // An unsupported field is HY091 "InvalidDescFieldIdent".
    void SetHeaderField(int16_t in_field, void* in_value);
    void GetNonStringField(uint16_t in_record, int16_t in_field, void* out_value) const;
    // The source's SQL_DESC_COUNT and SQL_DESC_ARRAY_STATUS_PTR, straight
    // into this header (no record is made or dropped).
    void CopyCommonHeaderFields(const Descriptor* in_source);
    // The seven type fields of a record, type first.
    void CopyCommonRecordFields(const Descriptor* in_source, uint16_t in_sourceRecord,
                                uint16_t in_targetRecord);

    void* GetHandle() const { return m_handle; }
    DiagManager& GetDiagManager() { return m_diagManager; }
    Connection* GetParentConnection() const { return m_parentConnection; }
    Support::CriticalSection& GetCriticalSection() const { return *m_criticalSection; }
    Support::ILogger* GetLog() const { return m_log; }
    const DescriptorHeader& GetHeader() const { return m_header; }

protected:
    // SQLGetDescRec's outputs read through GetField, each when not null: the
    // name (lengths in characters), type, sub-type, octet length, precision,
    // scale and nullable.
    void GetRecordThroughFields(Support::IWarningListener* in_listener, uint16_t in_record,
                                SQLWCHAR* out_name, int16_t in_bufferLength,
                                int16_t* out_stringLength, int16_t* out_type, int16_t* out_subType,
                                SQLLEN* out_length, int16_t* out_precision, int16_t* out_scale,
                                int16_t* out_nullable) const;

    // SQLSetDescRec's type, length, precision and scale through SetField: a
    // datetime or interval type sets the concise type of its sub-type.
    void SetRecordTypeFields(uint16_t in_record, int16_t in_type, int16_t in_subType,
                             SQLLEN in_length, int16_t in_precision, int16_t in_scale);

    void* m_handle;
    DescriptorHeader m_header;
    // Mutable: the const readers post warnings through it.
    mutable DiagManager m_diagManager;
    Support::ILogger* m_log;
    Support::CriticalSection* m_criticalSection;
    Connection* m_parentConnection;

private:
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // Logs the entry (and the field, when in_logField), clears the
    // diagnostics and runs the body, which takes the locks. in_isSetter turns
    // illegal types into HY021; in_isGetter lets a missing record answer
    // SQL_NO_DATA without a record.
    template <typename TBody>
    SQLRETURN RunFrame(const char* in_function, bool in_isSetter, bool in_isGetter,
                       bool in_logField, SQLSMALLINT in_field, const TBody& in_body);
    // Posts the exception being handled; called in a catch handler.
    void PostCurrentException(const char* in_function, bool in_isSetter);
};

}  // namespace ODBC
}  // namespace Talvik
