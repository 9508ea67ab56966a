// SqlToCBulkConverterWrapper: the bulk processor of one bound column. Each
// column segment the result hands it is converted at once into the next rows
// of the column's bound arrays; lengths become the ODBC lengths and
// indicators, and every row's problems are posted with its row and column,
// except string truncations, which are kept per row for the cursor to post
// once the rowset is complete. A cell whose conversion throws fails its own
// row only: the walk resumes on the next row.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <vector>

#include "AutoPtr.h"
#include "DiagManager.h"
#include "IBulkProcessor.h"
#include "TypedDataWrapper/MultiRowsConversionListener.h"

namespace Talvik {
namespace Support {
class ISqlToCBulkConverter;
class SqlCTypeMetadata;
class SqlTypeMetadata;
class TypeConversionInfo;
}  // namespace Support
namespace DSI {
class ISqlToCBulkConverterFactory;
}  // namespace DSI

namespace ODBC {

// Posts the exception being handled as the diagnostic of one cell (row and
// column 1-based); true when it was an error, false for a warning. Call it
// only from a catch block.
bool PostCurrentCellException(DiagManager& in_diagMgr, int32_t in_row, uint16_t in_column);

class SqlToCBulkConverterWrapper : public DSI::IBulkProcessor {
public:
    // The listener of the column's converter: truncations are cached per row,
    // everything else is posted at once for the current row.
    class DiagnosticListener : public Support::MultiRowsConversionListener {
    public:
        DiagnosticListener(uint16_t in_columnIndex, uint32_t& in_rowNumber,
                           DiagManager& in_diagMgr);
        ~DiagnosticListener() override;

        void Post(const Support::ConversionResult& in_result) override;
        // Also empties the truncation cache.
        void Reset() override;

        // Appends one cell per cached truncation, then empties the cache.
        void DrainCachedWarnings(std::vector<DiagManager::CellCoordinate>& io_cells);

    private:
        std::vector<uint32_t> m_truncatedRows;
        const Support::ConversionResult* m_truncation;
    };

    // Lengths and strides count bytes. Throws InvalidTypeConversionException
    // "DataConvAlgorithmNotSupported" when the factory has no converter for
    // the pair, or one whose lengths do not follow ODBC; the cursor then
    // fetches row by row.
    SqlToCBulkConverterWrapper(uint16_t in_columnIndex,
                               const Support::SqlTypeMetadata& in_sqlMetadata,
                               const Support::SqlCTypeMetadata& in_cMetadata, void* in_data,
                               SQLLEN in_elementLength, SQLLEN in_dataStride, SQLLEN* in_lengths,
                               SQLLEN* in_indicators, SQLLEN in_lengthStride,
                               DiagManager& in_diagMgr,
                               Support::TypeConversionInfo& in_typeConversionInfo,
                               const DSI::ISqlToCBulkConverterFactory& in_factory);
    ~SqlToCBulkConverterWrapper() override;

    // Points the wrapper at the buffers of a new rowset, from its first row.
    void Reset(void* in_data, SQLLEN in_elementLength, SQLLEN in_dataStride, SQLLEN* in_lengths,
               SQLLEN* in_indicators, SQLLEN in_lengthStride);

    uint16_t GetColumnIndex() override { return m_columnIndex; }
    // Converts the segment into the next rows; returns the rows converted.
    uint32_t Process(const Support::AbstractColumnSegment& in_segment) override;

    DiagnosticListener& GetListener() { return m_listener; }

private:
    SqlToCBulkConverterWrapper(const SqlToCBulkConverterWrapper&) = delete;
    SqlToCBulkConverterWrapper& operator=(const SqlToCBulkConverterWrapper&) = delete;

    void SetBuffers(void* in_data, SQLLEN in_elementLength, SQLLEN in_dataStride,
                    SQLLEN* in_lengths, SQLLEN* in_indicators, SQLLEN in_lengthStride);
    // Runs the converter over the segment, posting a throwing row's error and
    // going on with the rows after it.
    uint32_t ConvertRows(const Support::AbstractColumnSegment& in_segment, char* out_data,
                         SQLLEN* out_lengths, int in_lengthStride);
    void ProcessConvertedLengths(SQLLEN* io_lengths, int in_lengthStride, uint32_t in_first,
                                 uint32_t in_rowCount);
    void EmitNullValueErrors(const SQLLEN* in_lengths, int in_lengthStride, uint32_t in_first,
                             uint32_t in_rowCount);

    Support::AutoPtr<Support::ISqlToCBulkConverter> m_converter;
    uint16_t m_columnIndex;
    char* m_data;
    int m_elementLength;
    int m_dataStride;
    SQLLEN* m_lengths;
    SQLLEN* m_indicators;
    int m_lengthStride;
    uint32_t m_rowNumber;
    uint32_t m_rowsDone;
    DiagManager& m_diagMgr;
    DiagnosticListener m_listener;
    std::vector<SQLLEN> m_scratchLengths;
    // The application's slots before a direct conversion, and the rows (from
    // the segment's start) whose cell threw or posted an error: their slots
    // are put back, as the per-row path leaves a failed cell's indicator alone.
    std::vector<SQLLEN> m_savedSlots;
    std::vector<uint32_t> m_failedRows;
};

}  // namespace ODBC
}  // namespace Talvik
