/*
 * Converts one SQL value at a time into an application's C buffer and writes its length and NULL
 * indicator beside it. OutputDataFixedWidthConverter takes the value from an adaptor over an
 * SqlData, while FixedWidthCellConverter reads it from a column of a result. Both need SetTarget
 * before a conversion, because it supplies the target and the converter that the conversion
 * asserts. A conversion's result goes through CheckResult first, and lengths and indicators are
 * written after it, so a thrown error leaves them as they were. NULL values from both classes end
 * in the static SetTargetNull.
 */
#include "OutputDataConverter.h"

#include <sql.h>
#include <sqlext.h>

#include "DataWarningOrError.h"
#include "DiagManager.h"
#include "IColumn.h"
#include "IColumns.h"
#include "IConnection.h"
#include "IResult.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/ISqlToCConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"

namespace Talvik {
namespace ODBC {

namespace {

const char g_nullIndPtrNotrSuppliuedMessageKey[] = "NullIndPtrNotSupplied";

// A conversion result checked against the listener: a warning is posted;
// an error is thrown, or posted when in_throwOnError is false.
FixedWidthCellConverter::CellOutcome CheckResult(Support::ConversionResult* in_result,
                                                 DiagManager* in_diagManager, int32_t in_column,
                                                 int32_t in_row, bool in_throwOnError = true)
{
    if (!in_result)
        return FixedWidthCellConverter::CELL_CONVERTED;
    // Takes ownership before Check runs, so the result is released even when Check throws.
    Support::AutoPtr<Support::ConversionResult> owned(in_result);
    // A return of 0 from Check means the value was delivered with a warning; any other value means
    // it was refused.
    return 0 == owned->Check(in_diagManager, in_column, in_row, in_throwOnError)
               ? FixedWidthCellConverter::CELL_WARNED
               : FixedWidthCellConverter::CELL_REFUSED;
}

// A NULL value leaves a separate length buffer alone (only the indicator
// tells NULL), as the bulk road does, so both roads give the same buffers.
void WriteLength(SQLLEN* out_length, bool in_incomplete, const Support::SqlCData& in_target)
{
    if (!out_length || in_target.IsNull())
        return;
    *out_length = in_incomplete ? static_cast<SQLLEN>(OUTPUT_NO_TOTAL)
                                : static_cast<SQLLEN>(in_target.GetConvertedLength());
}

}  // namespace

// Takes over the adaptor, which must not be null. The row number stays 0 until a conversion sets
// it.
OutputDataConverter::OutputDataConverter(DSI::IConnection& in_connection,
                                         Support::AutoPtr<OutputDataSourceAdaptor> in_adaptor,
                                         DiagManager* in_diagManager, uint16_t in_column)
    : m_connection(in_connection),
      m_adaptor(std::move(in_adaptor)),
      m_diagManager(in_diagManager),
      m_rowNumber(0),
      m_column(in_column)
{
    TALVIK_ASSERT(!m_adaptor.IsNull());
}

OutputDataConverter::~OutputDataConverter() {}

// Reports against the row stored by the current conversion, so m_rowNumber has to be set before
// this is called.
void OutputDataConverter::SetTargetNull(SQLLEN* in_indicator) const
{
    SetTargetNull(in_indicator, m_rowNumber, m_column);
}

void OutputDataConverter::SetTargetNull(SQLLEN* in_indicator, uint32_t in_row, uint16_t in_column)
{
    if (in_indicator) {
        *in_indicator = static_cast<SQLLEN>(OUTPUT_NULL_DATA);
        return;
    }
    // Without an indicator there is nowhere to report NULL, so the cell becomes an error carrying
    // its row and column.
    TALVIK_THROW(DataWarningOrError(true, Support::DIAG_INDICATOR_VAR_REQD_NOT_SUPPLIED,
                                    Support::talvik_wstring(g_nullIndPtrNotrSuppliuedMessageKey),
                                    static_cast<int>(in_row), in_column));
}

OutputDataFixedWidthConverter::OutputDataFixedWidthConverter(
    DSI::IConnection& in_connection, Support::AutoPtr<OutputDataSourceAdaptor> in_adaptor,
    DiagManager* in_diagManager, uint16_t in_column)
    : OutputDataConverter(in_connection, std::move(in_adaptor), in_diagManager, in_column),
      m_target(nullptr),
      m_cType(0)
{
}

OutputDataFixedWidthConverter::~OutputDataFixedWidthConverter() {}

// The parameter number serves both the adaptor and the diagnostics, where it stands in the column
// position.
Support::AutoPtr<OutputDataFixedWidthConverter>
OutputDataFixedWidthConverter::MakeNewOutputParameterFixedWidthConverter(
    DSI::IConnection& in_connection, DiagManager* in_diagManager, uint16_t in_parameter,
    Support::SqlData* in_data)
{
    Support::AutoPtr<OutputDataSourceAdaptor> adaptor(new OutputParamAdaptor(in_data, in_parameter));
    return Support::AutoPtr<OutputDataFixedWidthConverter>(new OutputDataFixedWidthConverter(
        in_connection, std::move(adaptor), in_diagManager, in_parameter));
}

void OutputDataFixedWidthConverter::SetTarget(Support::SqlCData* in_target)
{
    TALVIK_ASSERT(in_target);
    m_target = in_target;
    const Support::SqlCTypeMetadata* meta = in_target->GetMetadata();
    // A converter is kept only while the C type stays the same and is neither character nor
    // binary. Binding SQL_C_SLONG twice makes one converter; binding SQL_C_CHAR twice makes two,
    // as the buffer length may differ.
    const int16_t cType = meta->GetSqlCType();
    // A text or binary target's converter holds the buffer length it was made for.
    if (m_converter.IsNull() || cType != m_cType || meta->IsAnyCharacterType() ||
        meta->IsBinaryType()) {
        m_converter = m_connection.GetSqlConverterFactory()->CreateNewSqlToCConverter(
            *m_adaptor->GetSqlData(), *in_target, m_diagManager);
        m_cType = cType;
    }
}

// Drops the converter but not the target, so SetTarget must run again before the next conversion;
// it then makes a new converter whatever the C type.
void OutputDataFixedWidthConverter::Clear()
{
    m_converter.Reset();
    m_cType = 0;
}

void OutputDataFixedWidthConverter::ConvertFixedWidthType(SQLLEN* out_length,
                                                          SQLLEN* out_indicator, int32_t in_row)
{
    TALVIK_ASSERT(m_target && !m_converter.IsNull());
    // Stored first because SetTargetNull below reads it for its diagnostic.
    m_rowNumber = static_cast<uint32_t>(in_row);
    m_adaptor->Reset();
    Support::SqlData* source = m_adaptor->GetData(0, -1);
    CheckResult(m_converter->Convert(*source, *m_target), m_diagManager, m_column, in_row);
    // A separate indicator of a value that is not NULL reads 0 (ODBC's rule
    // when the indicator and the length are bound apart).
    if (out_indicator && !m_target->IsNull())
        *out_indicator = 0;
    // Written after the indicator's 0 on purpose: when both pointers name one buffer, the length
    // must be what remains. A 4-byte value then leaves 4 there, not 0.
    WriteLength(out_length, m_adaptor->DataRemaining(), *m_target);
    if (m_target->IsNull())
        SetTargetNull(out_indicator);
}

// in_column counts from 1 and is kept as an index from 0: column 3 is read as index 2 and reported
// as 3 again in diagnostics. The connection is held by pointer and must outlive this object.
FixedWidthCellConverter::FixedWidthCellConverter(DSI::IConnection& in_connection,
                                                 DSI::IResult* in_result,
                                                 DiagManager* in_diagManager, uint16_t in_column)
    : m_result(in_result),
      m_target(nullptr),
      m_diagManager(in_diagManager),
      m_columnIndex(static_cast<uint16_t>(in_column - 1)),
      m_cType(0),
      m_connection(&in_connection)
{
    TALVIK_ASSERT(m_result);
    DSI::IColumns* columns = m_result->GetSelectColumns();
    TALVIK_ASSERT(columns && in_column >= 1 && in_column <= columns->GetColumnCount());
    // One cell, made from the column's metadata, is reused for each row converted.
    m_cell = in_connection.GetSqlDataFactory()->CreateNewSqlData(
        *columns->GetColumn(m_columnIndex)->GetMetadata());
}

FixedWidthCellConverter::~FixedWidthCellConverter() {}

// Swaps only the source. The cell and converter still follow the earlier column's metadata, so the
// new result's column has to match it.
void FixedWidthCellConverter::SetResult(DSI::IResult* in_result)
{
    TALVIK_ASSERT(in_result);
    m_result = in_result;
}

// Makes a new converter on each call, even for an unchanged C type.
void FixedWidthCellConverter::SetTarget(Support::SqlCData* in_target)
{
    TALVIK_ASSERT(in_target);
    m_target = in_target;
    m_converter = m_connection->GetSqlConverterFactory()->CreateNewSqlToCConverter(
        *m_cell, *in_target, m_diagManager);
    m_cType = in_target->GetMetadata()->GetSqlCType();
}

// Takes ownership of in_converter, which must suit this column's SQL type and the target's C type,
// as neither is checked here.
void FixedWidthCellConverter::SetTarget(Support::SqlCData* in_target,
                                        Support::ISqlToCConverter* in_converter)
{
    TALVIK_ASSERT(in_target && in_converter);
    m_target = in_target;
    m_converter.Reset(in_converter);
    m_cType = in_target->GetMetadata()->GetSqlCType();
}

namespace {
bool AlwaysThrows(void*) { return true; }
bool NeverThrows(void*) { return false; }
}  // namespace

// True only for a cell converted with a warning; a refusal is thrown.
bool FixedWidthCellConverter::ConvertFixedWidthType(SQLLEN* out_length, SQLLEN* out_indicator,
                                                    int32_t in_row)
{
    return CELL_WARNED == Convert(out_length, out_indicator, in_row, AlwaysThrows, nullptr);
}

FixedWidthCellConverter::CellOutcome FixedWidthCellConverter::ConvertOrPostRefusal(
    SQLLEN* out_length, SQLLEN* out_indicator, int32_t in_row)
{
    return Convert(out_length, out_indicator, in_row, NeverThrows, nullptr);
}

// Lets the caller decide, refusal by refusal, whether to throw or to post.
FixedWidthCellConverter::CellOutcome FixedWidthCellConverter::ConvertOrPostRefusal(
    SQLLEN* out_length, SQLLEN* out_indicator, int32_t in_row, ThrowsRefusal in_throws, void* in_context)
{
    return Convert(out_length, out_indicator, in_row, in_throws, in_context);
}

FixedWidthCellConverter::CellOutcome FixedWidthCellConverter::Convert(SQLLEN* out_length,
                                                                      SQLLEN* out_indicator,
                                                                      int32_t in_row,
                                                                      ThrowsRefusal in_throws,
                                                                      void* in_context)
{
    TALVIK_ASSERT(m_target && !m_converter.IsNull());
    // The cell still carries the previous row's state, so a NULL there must not leak into this
    // row.
    m_cell->SetNull(false);
    const int64_t totalSourceLengthInBytes = m_result->RetrieveData(m_columnIndex, *m_cell, 0, -1);
    TALVIK_ASSERT((SQL_NO_TOTAL == totalSourceLengthInBytes) || (totalSourceLengthInBytes >= 0));
    // The value is incomplete if its total is unknown or exceeds what the cell holds: a total of
    // 500 bytes with 200 in the cell makes the length OUTPUT_NO_TOTAL, since the converted length
    // would describe only the part fetched.
    const bool incomplete = totalSourceLengthInBytes == SQL_NO_TOTAL ||
                            (!m_cell->IsNull() && totalSourceLengthInBytes > m_cell->GetLength());
    Support::ConversionResult* result = m_converter->Convert(*m_cell, *m_target);
    // in_throws is asked only when the converter returned a result, warnings included, so a cell
    // without one never calls it.
    const CellOutcome outcome =
        result ? CheckResult(result, m_diagManager, m_columnIndex + 1, in_row, in_throws(in_context))
               : CELL_CONVERTED;
    // A posted refusal leaves the length and indicator buffers untouched.
    if (outcome == CELL_REFUSED)
        return outcome;
    // As above: a separate indicator of a value that is not NULL reads 0.
    if (out_indicator && !m_target->IsNull())
        *out_indicator = 0;
    WriteLength(out_length, incomplete, *m_target);
    // in_throws has no say here: a NULL without an indicator throws even from
    // ConvertOrPostRefusal.
    if (m_target->IsNull())
        OutputDataConverter::SetTargetNull(out_indicator, static_cast<uint32_t>(in_row),
                                           static_cast<uint16_t>(m_columnIndex + 1));
    return outcome;
}

}  // namespace ODBC
}  // namespace Talvik
