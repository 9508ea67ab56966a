// The sources of output values: a cell of a data-store result, read in pieces
// from a byte offset, or an output parameter's value already in memory.
#pragma once

#include <cstdint>

#include "AutoPtr.h"

namespace Talvik {
namespace Support {
class SqlData;
class SqlDataFactory;
class SqlTypeMetadata;
}  // namespace Support
namespace DSI {
class IResult;
}  // namespace DSI

namespace ODBC {

// SQL_NO_TOTAL and SQL_NULL_DATA as the output road counts them.
const int64_t OUTPUT_NO_TOTAL = -4;
const int64_t OUTPUT_NULL_DATA = -1;

// The largest capacity the output road hands on: a buffer length below 0
// counts as 0, one above 2^31-1 as 2^31-1.
inline int32_t ClampCapacity(int64_t in_length)
{
    if (in_length < 0)
        return 0;
    if (in_length > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(in_length);
}

class OutputDataSourceAdaptor {
public:
    virtual ~OutputDataSourceAdaptor();

    // The holder of the piece of the value that begins at in_offset and holds
    // at most in_maxSize bytes (-1: no limit).
    virtual Support::SqlData* GetData(int64_t in_offset, int32_t in_maxSize) = 0;
    virtual void ResetSqlData(Support::SqlData* in_data) = 0;
    // The whole value, in a holder other than GetData's, when the last
    // retrieval said how many bytes are left (the source holds the value);
    // null otherwise. Leaves GetData's holder and the remaining count alone.
    virtual Support::SqlData* PeekWholeValue() = 0;

    // Before each new value.
    void Reset()
    {
        m_dataRemaining = OUTPUT_NO_TOTAL;
        m_retrieved = false;
    }
    // True while bytes of the value may remain (also while unknown).
    bool DataRemaining() const { return m_dataRemaining != 0; }
    // Bytes left after the last retrieval, or OUTPUT_NO_TOTAL.
    int64_t GetDataRemaining() const { return m_dataRemaining; }
    bool HasRetrieved() const { return m_retrieved; }
    Support::SqlData* GetSqlData() const { return m_data; }
    Support::SqlTypeMetadata* GetMetadata() const { return m_metadata; }
    uint16_t GetNumber() const { return m_number; }

protected:
    OutputDataSourceAdaptor(Support::SqlData* in_data, uint16_t in_number);

    Support::SqlData* m_data;
    Support::SqlTypeMetadata* m_metadata;
    uint16_t m_number;
    int64_t m_dataRemaining;
    bool m_retrieved;
};

// Reads the cell of whatever row the result is positioned on.
class ResultSetAdaptor : public OutputDataSourceAdaptor {
public:
    // in_column is 1-based; the holder is made for the column's metadata.
    ResultSetAdaptor(Support::SqlDataFactory& in_dataFactory, DSI::IResult& in_result,
                     uint16_t in_column);
    ~ResultSetAdaptor() override;

    Support::SqlData* GetData(int64_t in_offset, int32_t in_maxSize) override;
    // A result cell has no replaceable holder: "InvalidSrcData".
    void ResetSqlData(Support::SqlData* in_data) override;
    Support::SqlData* PeekWholeValue() override;

private:
    static Support::SqlTypeMetadata& ColumnMetadata(DSI::IResult& in_result, uint16_t in_column);

    Support::SqlDataFactory& m_dataFactory;
    Support::AutoPtr<Support::SqlData> m_ownedData;
    Support::AutoPtr<Support::SqlData> m_peekData;  // made at the first peek
    DSI::IResult& m_result;
    uint16_t m_columnIndex;
};

// Delivers its (borrowed) value once per reset.
class OutputParamAdaptor : public OutputDataSourceAdaptor {
public:
    OutputParamAdaptor(Support::SqlData* in_data, uint16_t in_parameter);
    ~OutputParamAdaptor() override;

    // The whole value; a second call before a reset is "NoMoreDataToGet".
    Support::SqlData* GetData(int64_t in_offset, int32_t in_maxSize) override;
    void ResetSqlData(Support::SqlData* in_data) override;
    // The value itself once it was delivered.
    Support::SqlData* PeekWholeValue() override;
};

}  // namespace ODBC
}  // namespace Talvik
