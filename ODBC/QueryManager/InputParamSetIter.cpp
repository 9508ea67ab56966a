/*
 * Walks the application's parameter rows and turns each into input values for the data store. Next
 * advances the walk and the set index, PullInput points the descriptor records at the row, and
 * ConvertOne fills one source from the bound buffer, from the pre-converted store, or by marking
 * it as pushed. The sources are reused from row to row. The pre-converted store is read in
 * sequence, so when a row fails, its unread values are skipped before the error goes on.
 */
#include "InputParamSetIter.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>

#include "AppDescriptor.h"
#include "DataParamSource.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "PreConvertedPushedParameterData.h"
#include "QueryExecutorStatement.h"
#include "TalvikAssert.h"
#include "TypedDataWrapper/SqlData.h"
#include "trace.h"

namespace Talvik {
namespace ODBC {

namespace {

// Call this only from inside a catch handler, as it reports the exception being handled.
[[noreturn]] void AbortOnUnexpected()
{
    char* text = talvik_getCurrentExceptionMessageNoFail(nullptr);
    TALVIK_ABORT("Unexpected exception occurred: %s", text);
}

}  // namespace

InputParamSetIter::InputParamSetIter(QueryExecutorStatement& in_statement, uint16_t in_numParams,
                                     const ParameterSets& in_paramSets,
                                     ParamValueConverter& io_converter,
                                     PreConvertedPushedParameterData* in_preConverted)
    : m_apd(in_statement.GetAPD()),
      m_set(in_statement.GetIPD(), in_numParams),
      m_walk(in_paramSets, false),
      m_preConverted(in_preConverted),
      m_converter(io_converter)
{
    // Reserved on the member, which has taken over the cache of the converter passed in.
    m_converter.ReserveSlots(in_numParams);
}

// Warnings still kept back belong to sets that were never executed.
InputParamSetIter::~InputParamSetIter() { m_converter.DropWarnings(); }

bool InputParamSetIter::Next()
{
    if (m_walk.IsAtEnd() || !m_walk.GetNextParameterSet())
        return false;
    // The index moves before the conversion because ConvertOne puts it into its diagnostics; the
    // other order would blame the previous set.
    m_set.Next();
    PullInput(m_walk.GetCurrentRow());
    return true;
}

void InputParamSetIter::PullInput(uint32_t in_row)
{
    const std::vector<ExecuteParamSource*>& sources = m_set.GetSources();
    // Declared outside the try so that the handler knows which source failed.
    size_t index = 0;
    try {
        for (; index < sources.size(); ++index) {
            const uint16_t param = sources[index]->GetParameterNumber();
            AppDescriptorRecord* record = m_apd->GetAllocatedRecord(param);
            TALVIK_ASSERT(record);
            record->SetOffset(in_row);
            ConvertOne(*sources[index], *record, param);
        }
    } catch (...) {
        if (talvik_trace_mode.load(std::memory_order_relaxed)) {
            // Building the trace record may itself throw; the inner try keeps that from replacing
            // the conversion error rethrown below.
            try {
                Support::Impl::TraceError(__func__, __FILE__, __LINE__,
                                          Support::ErrorException::GetCurrentExceptionAsErrorException());
            } catch (...) {
                TALVIK_TRACE(1, "TALVIK_ERROR_TRACE(ErrorException::GetCurrentExceptionAsErrorException()) threw!");
            }
        }
        // Starts at the failing source itself, since an error that gets here was raised before its
        // stored value was read. With four sources and a failure at index 1, indexes 1 to 3 are
        // skipped and index 0 has already been consumed.
        SkipPreConverted(index, in_row);
        TALVIK_TRACE(1, "Rethrowing current exception");
        throw;
    }
}

void InputParamSetIter::SkipPreConverted(size_t in_first, uint32_t in_row)
{
    if (!m_preConverted)
        return;
    try {
        const std::vector<ExecuteParamSource*>& sources = m_set.GetSources();
        for (size_t index = in_first; index < sources.size(); ++index) {
            const uint16_t param = sources[index]->GetParameterNumber();
            AppDescriptorRecord* record = m_apd->GetAllocatedRecord(param);
            if (!record)
                continue;
            record->SetOffset(in_row);
            const SQLLEN* octet = record->GetOctetLengthElement();
            const SQLLEN* indicator = record->GetIndicatorElement();
            const SQLLEN length = octet ? AppDescriptorRecord::ReadLength(octet) : 0;
            // A length given in advance is encoded as -100 minus the length, so 20 bytes arrive as
            // -120 and pass the second test. SQL_NTS (-3) passes neither.
            const bool atExec =
                octet && (length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET);
            // A NULL indicator overrides the data-at-execution length, so no stored value is
            // skipped for it.
            if (atExec && (!indicator || AppDescriptorRecord::ReadLength(indicator) != SQL_NULL_DATA) &&
                m_preConverted->HasContext(param))
                m_preConverted->SkipNextConvertedValue(param);
        }
    } catch (...) {
        AbortOnUnexpected();
    }
}

void InputParamSetIter::ConvertOne(ExecuteParamSource& io_source, AppDescriptorRecord& io_record,
                                   uint16_t in_paramNum)
{
    // The source still carries the previous row's flags; without these resets a NULL or default
    // would leak into this row.
    io_source.GetSqlData()->SetNull(false);
    io_source.SetPushed(false);
    io_source.SetInputDefault(false);

    Support::SqlCData& cData = io_record.GetSqlCData();
    const SQLLEN* indicator = io_record.GetIndicatorElement();
    const int32_t paramSet = static_cast<int32_t>(m_set.GetParameterSetIndex());
    const SQLLEN indicatorValue = indicator ? AppDescriptorRecord::ReadLength(indicator) : 0;
    // A null buffer is an error when the indicator promises data, as 0, 12 or SQL_NTS do.
    // SQL_NULL_DATA and the data-at-execution codes need no buffer and pass.
    if (!cData.GetBuffer() && indicator && (indicatorValue >= 0 || indicatorValue == SQL_NTS))
        ParamValueConverter::ThrowInvalidUseOfNullPointerException(paramSet, in_paramNum);
    const SQLLEN* octet = io_record.GetOctetLengthElement();
    if (m_converter.ConvertInputParamValue(octet, indicator, cData, paramSet, in_paramNum, io_source))
        return;
    // The converter left the value open and nothing is stored for it here, so it is marked as
    // pushed.
    if (!m_preConverted || !m_preConverted->HasContext(in_paramNum)) {
        io_source.SetPushed(true);
        return;
    }
    try {
        if (!m_preConverted->GetNextConvertedValue(in_paramNum, *io_source.GetInputSqlData()))
            io_source.SetInputDefault(true);
    } catch (...) {
        // After a failed read it is unknown whether the value was consumed, so the skip in
        // PullInput could put later rows out of step.
        AbortOnUnexpected();
    }
}

}  // namespace ODBC
}  // namespace Talvik
