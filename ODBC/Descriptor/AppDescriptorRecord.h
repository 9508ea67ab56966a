// AppDescriptorRecord: one record of an application row or parameter
// descriptor, the binding of a column or parameter to application memory: the
// C type and its attributes in a C value holder, the data, octet-length and
// indicator pointers, and the offsets of the current row's elements.
#pragma once

#include <cstring>

#include <sqltypes.h>

#include <cstdint>

#include "AutoPtr.h"
#include "DescriptorRecord.h"
#include "TypedDataWrapper/SqlCData.h"

namespace Talvik {
namespace Support {
class IWarningListener;
class SqlTypeMetadata;
}  // namespace Support

namespace ODBC {

class AppDescriptor;

class AppDescriptorRecord : public DescriptorRecord {
public:
    // Takes a C value holder of SQL_C_DEFAULT from the connection's pool. A
    // null parent makes a descriptor's default record, which counts nothing.
    AppDescriptorRecord(DSI::IConnection& in_connection, AppDescriptor* in_parent,
                        uint16_t in_recordNumber);
    // Gives the holder back to the pool.
    ~AppDescriptorRecord() override;

    // A supported C type code.
    bool IsLegalGeneralType(int16_t in_type) const override;
    // The C attributes take the new type's defaults and the data pointer is
    // cleared, also when the type is unchanged.
    bool SetConciseType(int16_t in_conciseType) override;

    // The record fields of an application descriptor, and the driver's own.
    static bool IsSupportedField(int16_t in_field);
    static bool IsSupportedSDKField(int16_t in_field);

    // Field values follow the descriptor convention. A failing field leaves
    // the record as it was; a counted change adds 1 to the parent's counter.
    void SetField(Support::IWarningListener* in_listener, int16_t in_field, void* in_value,
                  int32_t in_length);
    void GetField(Support::IWarningListener* in_listener, int16_t in_field, void* out_value,
                  int32_t in_bufferLength, int32_t* out_length, bool in_isLengthInChars) const;

    // Custom C metadata fields, for C types whose utilities declare them.
    void SetCustomField(Support::IWarningListener* in_listener, int16_t in_field, void* in_value,
                        int32_t in_length);
    void GetCustomField(Support::IWarningListener* in_listener, int16_t in_field, void* out_value,
                        int32_t in_bufferLength, int32_t* out_length,
                        bool in_isLengthInChars) const;

    // While bound as SQL_C_DEFAULT: the encoding of the parameter's default C
    // type (the driver manager's for SQL_C_WCHAR, the application's for SQL_C_CHAR).
    void OverrideEncodingIfNeeded(const Support::SqlTypeMetadata& in_sqlMetadata);

    // While bound as SQL_C_DEFAULT to a column whose default C type has a
    // fixed size: that size, the element size of column-wise arrays; 0 for
    // any other binding.
    void ResolveDefaultElementSize(const Support::SqlTypeMetadata& in_sqlMetadata);
    SQLLEN GetDefaultElementSize() const { return m_defaultElementSize; }

    // Places the elements of row in_row (1-based) with the parent's bind offset
    // and bind type.
    void SetOffset(SQLULEN in_row);
    // The address of row in_row's (1-based) data element, with the parent's
    // bind offset and bind type, the record's offsets left as they are; null
    // for a null data pointer.
    void* GetDataElementOfRow(SQLULEN in_row) const;

    Support::SqlCData& GetSqlCData() const { return *m_sqlCData; }
    Support::SqlCTypeMetadata* GetCMetadata() const { return m_sqlCData->GetMetadata(); }
    int16_t GetConciseType() const;
    void* GetDataPtr() const { return m_sqlCData->GetBuffer(); }
    SQLLEN* GetIndicatorPtr() const { return m_indicatorPtr; }
    SQLLEN* GetOctetLengthPtr() const { return m_octetLengthPtr; }
    SQLLEN GetBindOffset() const { return m_bindOffset; }
    SQLLEN GetLengthOffset() const { return m_lengthOffset; }
    SQLLEN GetLengthStride() const { return m_lengthStride; }
    SQLLEN GetDataStride() const { return m_dataStride; }
    AppDescriptor* GetParent() const { return m_parent; }
    uint16_t GetRecordNumber() const { return m_recordNumber; }

    // The current row's elements after SetOffset; null where a pointer is absent.
    void* GetDataElement() const { return m_sqlCData->GetValuePointer(); }
    SQLLEN* GetIndicatorElement() const { return Element(m_indicatorPtr, m_lengthOffset); }
    SQLLEN* GetOctetLengthElement() const { return Element(m_octetLengthPtr, m_lengthOffset); }

    // The address in_offset bytes after in_base, null for a null base.
    static SQLLEN* Element(SQLLEN* in_base, SQLLEN in_offset);
    // The length or indicator at an element's address. Applications lay out
    // row-wise parameters packed (pyodbc's fast_executemany puts each
    // indicator right after its value's bytes), so the address need not suit
    // an SQLLEN: it is copied, never read through the pointer.
    static SQLLEN ReadLength(const SQLLEN* in_element)
    {
        SQLLEN value;
        std::memcpy(&value, in_element, sizeof value);
        return value;
    }

private:
    AppDescriptorRecord(const AppDescriptorRecord&) = delete;
    AppDescriptorRecord& operator=(const AppDescriptorRecord&) = delete;

    void CountChange(bool in_changed);
    // The distance between two rows' length elements and data elements.
    void GetStrides(SQLLEN& out_lengthStride, SQLLEN& out_dataStride) const;
    bool IsIntervalRecord() const;
    // The length, and for every type but SQL_INTERVAL the precision too; true
    // when either changed (or, with in_markSet, the length was still the default).
    bool StoreLength(uint32_t in_length, int16_t in_precision, bool in_markSet);

    Support::AutoPtr<Support::SqlCData> m_sqlCData;
    SQLLEN* m_indicatorPtr;
    SQLLEN* m_octetLengthPtr;
    SQLLEN m_bindOffset;
    SQLLEN m_lengthOffset;
    SQLLEN m_lengthStride;
    SQLLEN m_dataStride;
    SQLLEN m_defaultElementSize;
    AppDescriptor* m_parent;
    uint16_t m_recordNumber;
};

}  // namespace ODBC
}  // namespace Talvik
