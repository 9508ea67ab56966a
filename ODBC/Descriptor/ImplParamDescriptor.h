// ImplParamDescriptor: a statement's implementation parameter descriptor, one
// record per parameter marker. The application fills it (SQLBindParameter,
// SQLSetDescField, SQLSetDescRec); the data store fills it while it describes
// a prepared query, through the parameter registry it implements, and reads
// each execution's parameters through the sources it makes.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <vector>

#include "Descriptor.h"
#include "IParameters.h"
#include "ImplParamDescriptorRecord.h"

namespace Talvik {
namespace DSI {
class IQueryExecutor;
}  // namespace DSI

namespace ODBC {

class ExecuteParamSource;
class IDescriptorOwner;
class ImplParamSource;
class PushParamSource;

class ImplParamDescriptor : public Descriptor,
                            public DSI::IParameterManager,
                            public DSI::IParameterModifier {
public:
    // Shares the statement's lock and connection; no records.
    ImplParamDescriptor(void* in_handle, Support::IMessageSource* in_messageSource,
                        Support::ILogger* in_log, IDescriptorOwner* in_statement);
    ~ImplParamDescriptor() override;

    // Lets the data store register and describe every parameter, then checks
    // every record. A failure of the data store passes unchanged and leaves
    // the records registered so far.
    void PopulateParameters(DSI::IQueryExecutor* in_executor);
    // Lets the data store adjust the application's descriptions, then checks
    // every record unless in_check is false (records a description replaces
    // next).
    void UpdateParameters(DSI::IQueryExecutor* in_executor, bool in_check = true);
    void DropRecords();
    // Drops records 1 to in_last, which a description of a prepared text
    // replaces; the records past them stay, with the count at the highest.
    void DropRecordsUpTo(uint16_t in_last);
    void DropRecord(uint16_t in_record) override;
    // 07002 "DescRecNotSeq" unless records 1 to in_count all exist.
    void CheckSequentialRecords(uint16_t in_count) const;
    // Sources over the live record, owned by the caller; the record must exist.
    ExecuteParamSource* MakeNewExecuteParamSource(uint16_t in_record, bool in_isInput);
    PushParamSource* MakeNewPushParamSource(uint16_t in_record);

    // Inline: each execution asks it for every parameter, several times.
    ImplParamDescriptorRecord* FindRecord(uint16_t in_record) const
    {
        return in_record != 0 && in_record < m_records.size() ? m_records[in_record] : nullptr;
    }
    // Grows the list (and the count) to a number beyond it.
    ImplParamDescriptorRecord* FindOrCreateRecord(uint16_t in_record);
    // The default record for an empty element; 07009 beyond the list.
    const ImplParamDescriptorRecord& GetRecordOrDefault(uint16_t in_record) const;
    void UpdateCount();
    // The record when its type declares in_field as a custom field, else null.
    ImplParamDescriptorRecord* CheckValidCustomFieldForRecord(uint16_t in_record,
                                                              int16_t in_field) const;

    void GetField(Support::IWarningListener* in_listener, uint16_t in_record, int16_t in_field,
                  void* out_value, int32_t in_bufferLength, int32_t* out_length,
                  bool in_isLengthInChars) const override;
    void SetField(uint16_t in_record, int16_t in_field, void* in_value,
                  int32_t in_length) override;
    bool DynamicHasRecord(uint16_t in_record) const override;
    void SetDescField(uint16_t in_record, int16_t in_field, void* in_value,
                      int32_t in_length) override;
    void CopyDesc(const Descriptor* in_source) override;
    void GetRecord(Support::IWarningListener* in_listener, uint16_t in_record, SQLWCHAR* out_name,
                   int16_t in_bufferLength, int16_t* out_stringLength, int16_t* out_type,
                   int16_t* out_subType, SQLLEN* out_length, int16_t* out_precision,
                   int16_t* out_scale, int16_t* out_nullable) const override;
    void SetRecord(uint16_t in_record, int16_t in_type, int16_t in_subType, SQLLEN in_length,
                   int16_t in_precision, int16_t in_scale, void* in_data,
                   SQLLEN* in_stringLength, SQLLEN* in_indicator) override;
    // HY091 "ReadOnlyDescField" for the fields the data store describes.
    void RejectReadOnlyField(int16_t in_field) const override;
    bool IsSupportedHeaderField(int16_t in_field) const override;

    // Only while PopulateParameters runs; the source lives until it returns.
    DSI::IParameterSource* RegisterParameter(uint16_t in_paramNumber) override;
    // Null for an absent record; the source lives until the population or
    // update returns.
    DSI::IParameterSource* GetParameter(uint16_t in_paramNumber) override;

    bool IsPopulating() const { return m_populating; }

private:
    // The list with in_size entries; records past it are destroyed.
    void ResizeRecords(size_t in_size);
    void DeleteParameterSources();
    void CheckRecords() const;
    // A new source over the record, kept until the population or update ends.
    DSI::IParameterSource* HandOutSource(ImplParamDescriptorRecord* in_record);
    // Copies one field of a source record; false when the source lacks it.
    bool CopyRecordField(const Descriptor* in_source, uint16_t in_record, int16_t in_field);
    void CopyName(const Descriptor* in_source, uint16_t in_record);

    std::vector<ImplParamDescriptorRecord*> m_records;  // owned; element 0 stays empty
    ImplParamDescriptorRecord m_defaultRecord;
    bool m_populating;
    std::vector<ImplParamSource*> m_parameterSources;  // owned
    IDescriptorOwner* m_statement;
};

}  // namespace ODBC
}  // namespace Talvik
