// AppDescriptor: an application row or parameter descriptor, the bindings of
// result columns or parameters to application memory, as a list of records
// indexed by number (record 0 is the bookmark column). Every conversion-
// relevant change of a record is counted, and each descriptor carries a unique
// identifier, so that a cursor can tell when a binding changed.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "AppDescriptorRecord.h"
#include "Descriptor.h"
#include "ParameterSets.h"

namespace Talvik {
namespace DSI {
class IConnection;
}  // namespace DSI

namespace ODBC {

class AppDescriptor : public Descriptor {
public:
    static const size_t DESCRIPTOR_ID_SIZE = 16;

    // With bookmarks, record 0 exists from the start.
    AppDescriptor(void* in_handle, Support::IMessageSource* in_messageSource,
                  Support::ILogger* in_log, bool in_supportsBookmarks,
                  Support::CriticalSection& in_criticalSection, Connection* in_parentConnection);
    // Destroys the records, which give their C value holders back to the pool.
    ~AppDescriptor() override;

    void GetField(Support::IWarningListener* in_listener, uint16_t in_record, int16_t in_field,
                  void* out_value, int32_t in_bufferLength, int32_t* out_length,
                  bool in_isLengthInChars) const override;
    void SetField(uint16_t in_record, int16_t in_field, void* in_value,
                  int32_t in_length) override;
    bool DynamicHasRecord(uint16_t in_record) const override;
    // Unbinds: the record goes; at the count the list is cut and the count
    // falls to the highest record left.
    void DropRecord(uint16_t in_record) override;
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
    // SQL_DESC_ALLOC_TYPE and SQL_DESC_NUM_PREC_RADIX: HY091 "ReadOnlyDescField".
    void RejectReadOnlyField(int16_t in_field) const override;
    bool IsSupportedHeaderField(int16_t in_field) const override;

    // The record, made when it is not allocated yet; raises the count to it.
    // A number the count cannot hold (above 32767) is 07009.
    AppDescriptorRecord* FindOrCreateRecord(uint16_t in_record);
    // The record, or the default record for an unallocated one; beyond the
    // list a no-data error (SQL_NO_DATA at the descriptor functions).
    const AppDescriptorRecord& GetRecordOrDefault(uint16_t in_record) const;
    // The allocated record or null.
    AppDescriptorRecord* GetAllocatedRecord(uint16_t in_record) const;

    // SQLBindCol with a non-null data pointer.
    void SqlBindCol(uint16_t in_column, int16_t in_cType, SQLLEN in_bufferLength, void* in_data,
                    SQLLEN* in_stringLength, SQLLEN* in_indicator);
    // 07002 "DescRecNotSeq" unless records 1 to in_count are all allocated.
    void CheckSequentialRecords(uint16_t in_count) const;
    // Allocated records 1, 2, ... without a gap.
    uint16_t GetNumContiguousBoundRecords() const;
    // From the iterator's row on, the next row whose octet length for
    // parameter in_parameter asks for data at execution; the iterator stays
    // on it. False, with the iterator at the end, when there is none.
    bool FindNextDataAtExecParam(ParameterSets::Iterator& io_iterator, uint16_t in_parameter);
    // The allocated record when its C type declares in_field as a custom field.
    AppDescriptorRecord* CheckValidCustomFieldForRecord(uint16_t in_record, int16_t in_field) const;
    // SQL_DESC_COUNT := the highest allocated record of 1 or more, else 0.
    void UpdateCount();

    // The bind offset of the current execution or fetch.
    SQLLEN GetBindOffset() const { return m_bindOffset; }
    void SetBindOffset(SQLLEN in_bindOffset) { m_bindOffset = in_bindOffset; }
    uint32_t GetBindType() const { return m_header.m_bindType; }
    bool SupportsBookmarks() const { return m_supportsBookmarks; }
    // Made when first asked for (a fetch comparing bindings asks; most
    // statements' descriptors never are), once, whichever thread asks. Made
    // at construction, it would draw on the process-wide id source, and take
    // its lock, twice for every statement allocated, which would serialise
    // applications allocating statements on many threads; the id is unique
    // and fixed all the same, which is all the cursor's comparison needs.
    const unsigned char* GetDescriptorId() const
    {
        std::call_once(m_descriptorIdMade, [this] { MakeDescriptorId(); });
        return m_descriptorId;
    }
    // The change counter of a record number; 0 for a number never created.
    uint64_t GetRecordChangeCount(uint16_t in_record) const;
    void CountRecordChange(uint16_t in_record);
    size_t GetRecordListSize() const { return m_records.size(); }
    DSI::IConnection& GetDSIConnection() const { return *m_dsiConnection; }

private:
    void MakeDescriptorId() const;
    bool IsRecordField(int16_t in_field) const;
    // The list with in_size entries; records past it are destroyed.
    void ResizeRecords(size_t in_size);
    // 07009 "BookmarkColumnNotSupported" for record 0 without bookmarks.
    void CheckBookmarkRecord(uint16_t in_record) const;

    std::vector<AppDescriptorRecord*> m_records;  // owned; null: unallocated
    AppDescriptorRecord m_defaultRecord;
    bool m_supportsBookmarks;
    SQLLEN m_bindOffset;
    DSI::IConnection* m_dsiConnection;
    mutable std::once_flag m_descriptorIdMade;
    mutable unsigned char m_descriptorId[DESCRIPTOR_ID_SIZE];
    std::vector<uint64_t> m_recordChangeCounts;
};

}  // namespace ODBC
}  // namespace Talvik
