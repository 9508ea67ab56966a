// ImplRowDescriptor: a statement's implementation row descriptor. It holds no
// records: every record field is computed, at each call, from the data
// store's result columns it borrows and their SQL type metadata. The
// application may change only its two header pointers.
#pragma once

#include <sqltypes.h>

#include <cstdint>

#include "Descriptor.h"

namespace Talvik {
namespace DSI {
class IColumn;
class IColumns;
}  // namespace DSI

namespace ODBC {

class IDescriptorOwner;

class ImplRowDescriptor : public Descriptor {
public:
    // Shares the statement's lock and connection; not populated.
    ImplRowDescriptor(void* in_handle, Support::IMessageSource* in_messageSource,
                      Support::ILogger* in_log, IDescriptorOwner* in_statement);
    ~ImplRowDescriptor() override;

    // The columns (may be null: no columns) stay owned by the data store's
    // result and must outlive their use here. The caller holds the lock.
    void PopulateRecords(const DSI::IColumns* in_columns);
    void Reset();
    bool IsPopulated() const { return m_populated; }
    bool HasRecord(uint16_t in_record) const;
    // A record number outside 1 to the count is a no-data error "DescRecNotFound".
    DSI::IColumn* GetColumn(uint16_t in_record) const;

    void GetField(Support::IWarningListener* in_listener, uint16_t in_record, int16_t in_field,
                  void* out_value, int32_t in_bufferLength, int32_t* out_length,
                  bool in_lengthsInChars) const override;
    // Only the supported header fields; anything else is an internal error.
    void SetField(uint16_t in_record, int16_t in_field, void* in_value,
                  int32_t in_length) override;
    bool DynamicHasRecord(uint16_t in_record) const override;
    // HY016: the descriptor cannot be a copy target.
    void CopyDesc(const Descriptor* in_source) override;
    void GetRecord(Support::IWarningListener* in_listener, uint16_t in_record, SQLWCHAR* out_name,
                   int16_t in_bufferLength, int16_t* out_stringLength, int16_t* out_type,
                   int16_t* out_subType, SQLLEN* out_length, int16_t* out_precision,
                   int16_t* out_scale, int16_t* out_nullable) const override;
    // HY016.
    void SetRecord(uint16_t in_record, int16_t in_type, int16_t in_subType, SQLLEN in_length,
                   int16_t in_precision, int16_t in_scale, void* in_data,
                   SQLLEN* in_stringLength, SQLLEN* in_indicator) override;
    // HY016 "CannotModImpRowDesc" for all but SQL_DESC_ARRAY_STATUS_PTR and
    // SQL_DESC_ROWS_PROCESSED_PTR.
    void RejectReadOnlyField(int16_t in_field) const override;
    bool IsSupportedHeaderField(int16_t in_field) const override;

private:
    static bool IsRecordField(int16_t in_field);
    void CheckPopulated() const;
    void GetRecordField(Support::IWarningListener* in_listener, const DSI::IColumn& in_column,
                        int16_t in_field, void* out_value, int32_t in_bufferLength,
                        int32_t* out_length, bool in_lengthsInChars) const;
    void GetCustomField(Support::IWarningListener* in_listener, uint16_t in_record,
                        int16_t in_field, void* out_value, int32_t in_bufferLength,
                        int32_t* out_length, bool in_lengthsInChars) const;
    bool UsesBookmarks() const;
    // SQL_DESC_OCTET_LENGTH when the length is known.
    SQLLEN GetOctetLength(const DSI::IColumn& in_column) const;

    const DSI::IColumns* m_columns;
    bool m_populated;
    IDescriptorOwner* m_statement;
};

}  // namespace ODBC
}  // namespace Talvik
