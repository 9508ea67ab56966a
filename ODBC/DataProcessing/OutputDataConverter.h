// The output data converters that write one value into an application
// buffer: the base with its NULL handling, and the one-piece converters for C
// types of a fixed width, over a source adaptor or straight over a result cell.
#pragma once

#include <sqltypes.h>

#include <cstdint>

#include "AutoPtr.h"
#include "OutputDataSourceAdaptor.h"

namespace Talvik {
namespace Support {
class ISqlToCConverter;
class SqlCData;
class SqlData;
}  // namespace Support
namespace DSI {
class IConnection;
class IResult;
}  // namespace DSI

namespace ODBC {

class DiagManager;

class OutputDataConverter {
public:
    virtual ~OutputDataConverter();

    DiagManager* GetDiagManager() const { return m_diagManager; }
    uint16_t GetColumn() const { return m_column; }
    uint32_t GetRowNumber() const { return m_rowNumber; }
    void SetRowNumber(uint32_t in_row) { m_rowNumber = in_row; }
    OutputDataSourceAdaptor& GetAdaptor() const { return *m_adaptor; }
    DSI::IConnection& GetConnection() const { return m_connection; }
    void ResetSqlData(Support::SqlData* in_data) { m_adaptor->ResetSqlData(in_data); }

    // SQL_NULL_DATA into the indicator; without one the 22002 error
    // "NullIndPtrNotSupplied" for the row and column.
    void SetTargetNull(SQLLEN* in_indicator) const;
    static void SetTargetNull(SQLLEN* in_indicator, uint32_t in_row, uint16_t in_column);

protected:
    OutputDataConverter(DSI::IConnection& in_connection,
                        Support::AutoPtr<OutputDataSourceAdaptor> in_adaptor,
                        DiagManager* in_diagManager, uint16_t in_column);

    DSI::IConnection& m_connection;
    Support::AutoPtr<OutputDataSourceAdaptor> m_adaptor;
    DiagManager* m_diagManager;
    uint32_t m_rowNumber;
    uint16_t m_column;
};

// One-piece conversion of an output parameter (or any adaptor's value).
class OutputDataFixedWidthConverter : public OutputDataConverter {
public:
    OutputDataFixedWidthConverter(DSI::IConnection& in_connection,
                                  Support::AutoPtr<OutputDataSourceAdaptor> in_adaptor,
                                  DiagManager* in_diagManager, uint16_t in_column);
    ~OutputDataFixedWidthConverter() override;

    static Support::AutoPtr<OutputDataFixedWidthConverter> MakeNewOutputParameterFixedWidthConverter(
        DSI::IConnection& in_connection, DiagManager* in_diagManager, uint16_t in_parameter,
        Support::SqlData* in_data);

    // The target of the next conversions (borrowed); a C type other than the
    // one the inner converter was made for re-makes it.
    void SetTarget(Support::SqlCData* in_target);
    // The whole value into the target: the length is SQL_NO_TOTAL when the
    // source was not delivered completely, else the target's length. in_row
    // is the row (or parameter set) for diagnostics, -2 when there is none.
    void ConvertFixedWidthType(SQLLEN* out_length, SQLLEN* out_indicator, int32_t in_row);
    // Drops the inner converter.
    void Clear();

private:
    Support::AutoPtr<Support::ISqlToCConverter> m_converter;
    Support::SqlCData* m_target;
    int16_t m_cType;
};

// The cursor's one-piece converter of a result cell.
class FixedWidthCellConverter {
public:
    // in_column is 1-based.
    FixedWidthCellConverter(DSI::IConnection& in_connection, DSI::IResult* in_result,
                            DiagManager* in_diagManager, uint16_t in_column);
    ~FixedWidthCellConverter();

    // Points at the target and makes the inner converter for it.
    void SetTarget(Support::SqlCData* in_target);
    // Points at the target with in_converter (owned from here on) as the
    // inner converter, for a pair the connection's factory has none for.
    void SetTarget(Support::SqlCData* in_target, Support::ISqlToCConverter* in_converter);
    // Reads the same column of another result whose column metadata is the
    // object this converter's cell was made from.
    void SetResult(DSI::IResult* in_result);
    Support::SqlCData* GetTarget() const { return m_target; }
    int16_t GetCType() const { return m_cType; }
    // True when the conversion posted a warning (01S07, 01004); errors throw.
    bool ConvertFixedWidthType(SQLLEN* out_length, SQLLEN* out_indicator, int32_t in_row);

    // What a cell's conversion came to when its refusal is posted, not thrown.
    enum CellOutcome { CELL_CONVERTED, CELL_WARNED, CELL_REFUSED };
    // The same conversion with an error posted to the diagnostics as the
    // throw's catch posts it, and CELL_REFUSED: the buffers then stay as a
    // thrown error leaves them.
    CellOutcome ConvertOrPostRefusal(SQLLEN* out_length, SQLLEN* out_indicator, int32_t in_row);
    // Whether a refusal is thrown after all (for the lines its throw writes):
    // asked only once the conversion reported something.
    typedef bool (*ThrowsRefusal)(void* in_context);
    // As ConvertOrPostRefusal, but a refusal is thrown, as by
    // ConvertFixedWidthType, where in_throws(in_context) says so: the
    // question costs nothing while values convert.
    CellOutcome ConvertOrPostRefusal(SQLLEN* out_length, SQLLEN* out_indicator, int32_t in_row,
                                     ThrowsRefusal in_throws, void* in_context);

private:
    FixedWidthCellConverter(const FixedWidthCellConverter&) = delete;
    FixedWidthCellConverter& operator=(const FixedWidthCellConverter&) = delete;

    CellOutcome Convert(SQLLEN* out_length, SQLLEN* out_indicator, int32_t in_row,
                        ThrowsRefusal in_throws, void* in_context);

    DSI::IResult* m_result;
    Support::AutoPtr<Support::SqlData> m_cell;
    Support::SqlCData* m_target;
    DiagManager* m_diagManager;
    Support::AutoPtr<Support::ISqlToCConverter> m_converter;
    uint16_t m_columnIndex;
    int16_t m_cType;
    DSI::IConnection* m_connection;
};

}  // namespace ODBC
}  // namespace Talvik
