/*
 * Writes output values into the application's bound buffers, one step behind the data store. Each
 * Next first pushes the values left in the current set and only then moves on, so the last set is
 * written by the call that returns false. UpdateAPD pairs the parameter sources with descriptor
 * records and must have supplied a descriptor before Next runs. Converters are made on first use,
 * kept per parameter across rows and discarded when the descriptor changes.
 */
#include "OutputParamSetIter.h"

#include <sql.h>
#include <sqlext.h>

#include <limits>

#include "AppDescriptor.h"
#include "DataParamSource.h"
#include "DiagManager.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "OutputDataConverter.h"
#include "OutputDataMultipartConverter.h"
#include "ParameterSetStatusSet.h"
#include "QueryExecutorStatement.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace ODBC {

OutputParamSetIter::OutputParamSetIter(QueryExecutorStatement& in_statement,
                                       ParameterSetStatusSet& in_statusSet, uint16_t in_numParams)
    : m_apd(nullptr),
      m_set(in_statement.GetIPD(), in_numParams),
      m_listener(&in_statement.GetDiagManager()),
      m_statusSet(&in_statusSet),
      m_walk(in_statusSet.GetParameterSets(), false),
      m_connection(&in_statement.GetDSIConnection()),
      m_current(false)
{
    // Runs after the members are built because it reads the sources in m_set.
    UpdateAPD(in_statement.GetAPD());
}

OutputParamSetIter::~OutputParamSetIter()
{
    DeleteConverters();
}

// The list owns its converters through raw pointers; setting them to null makes a second call
// harmless.
void OutputParamSetIter::DeleteConverters()
{
    for (OutputDataConverter*& converter : m_converters) {
        delete converter;
        converter = nullptr;
    }
}

// A null descriptor is accepted and leaves no bindings, but Next aborts until a real one is set.
void OutputParamSetIter::UpdateAPD(AppDescriptor* in_apd)
{
    // Must precede the assign below, which would overwrite the owned pointers and leak the
    // converters.
    DeleteConverters();
    // Only output parameters use the lists: an execution without any
    // allocates none.
    const size_t slots = m_set.IsEmpty() ? 0 : m_set.GetTotalNumParams();
    // Sized by all parameters, not just the outputs, because slots are indexed by parameter number
    // minus one: an output at parameter 3 uses slot 2.
    m_converters.assign(slots, nullptr);
    m_multipart.assign(slots, false);
    m_apd = in_apd;
    m_bindings.clear();
    if (!in_apd)
        return;
    for (ExecuteParamSource* source : m_set.GetSources()) {
        const uint16_t param = source->GetParameterNumber();
        // Parameter numbers index the record list directly, so a list of size 3 reaches parameter
        // 2 at most. Parameters without a record get no binding and are not written.
        if (param < in_apd->GetRecordListSize()) {
            if (AppDescriptorRecord* record = in_apd->GetAllocatedRecord(param))
                m_bindings.emplace_back(source, record);
        }
    }
}

void OutputParamSetIter::SetOffsetOnAPD(uint32_t in_row)
{
    for (std::pair<ExecuteParamSource*, AppDescriptorRecord*>& binding : m_bindings)
        binding.second->SetOffset(in_row);
}

int32_t OutputParamSetIter::DiagRow() const
{
    const uint32_t set = m_set.GetParameterSetIndex();
    // The set index is unsigned but diagnostics take a signed row, so 2147483648 is reported as an
    // unknown row instead of turning negative.
    return set > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
               ? SQL_ROW_NUMBER_UNKNOWN
               : static_cast<int32_t>(set);
}

// With three sets, the first call writes nothing and moves to set 1, the second writes set 1, and
// the fourth writes set 3 and returns false.
bool OutputParamSetIter::Next()
{
    if (!m_apd)
        TALVIK_ABORT("APD not set!");
    if (m_current) {
        try {
            SetOffsetOnAPD(m_walk.GetCurrentRow());
            PushOutput();
        } catch (...) {
            // The status is set before m_set.Next, while the index still names the failed set. The
            // walk then advances before the rethrow, so a further call continues with the
            // following set instead of writing the failed one again.
            m_statusSet->SetStatus(m_set.GetParameterSetIndex(), DSI::DSI_PARAMSET_ERROR);
            m_set.Next();
            m_current = m_walk.GetNextParameterSet();
            throw;
        }
    }
    m_set.Next();
    m_current = m_walk.GetNextParameterSet();
    return m_current;
}

// Parameters are written in binding order. If one throws, those before it in the row have already
// reached the application's buffers.
void OutputParamSetIter::PushOutput()
{
    const int32_t row = DiagRow();
    for (std::pair<ExecuteParamSource*, AppDescriptorRecord*>& binding : m_bindings) {
        ExecuteParamSource& source = *binding.first;
        AppDescriptorRecord& record = *binding.second;
        const uint16_t param = source.GetParameterNumber();
        Support::SqlCData& cData = record.GetSqlCData();
        SQLLEN* indicator = record.GetIndicatorElement();
        if (!cData.GetBuffer()) {
            // Only a NULL-indicating row may leave its value unbound.
            if (indicator && *indicator == SQL_NULL_DATA)
                continue;
            TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH,
                                                 Support::ODBC_ERROR,
                                                 Support::talvik_wstring("InvalidStrOrBuffLen"),
                                                 row, param));
        }
        SQLLEN* octet = record.GetOctetLengthElement();
        Support::SqlData* value = source.GetSqlData();
        if (source.GetParameterType() == DSI::DSI_PARAM_INPUT_OUTPUT && !indicator &&
            !source.WasSqlDataForOutputRequested())
            continue;  // the buffer keeps its input value

        const int16_t cType = record.GetConciseType();
        OutputDataConverter*& converter = m_converters[param - 1];
        if (converter) {
            // A cached converter is pointed at the source's current value before it is used for
            // this row.
            converter->ResetSqlData(value);
            if (m_multipart[param - 1]) {
                // The whole value is written again for this row.
                converter->GetAdaptor().Reset();
                if (OutputDataMultipartStrategy* strategy =
                        static_cast<OutputDataMultipartConverter*>(converter)->GetStrategy())
                    strategy->ReInitialize();
            }
        } else {
            const bool multipart = OutputDataMultipartConverter::RequiresMultipartConverter(
                *m_connection, value->GetMetadata()->GetSqlType(), cType);
            // Detach hands the new converter to the m_converters slot, and DeleteConverters frees
            // it.
            if (multipart)
                converter = OutputDataMultipartConverter::MakeNewOutputParameterMultipartConverter(
                                *m_connection, m_listener, param, value)
                                .Detach();
            else
                converter = OutputDataFixedWidthConverter::MakeNewOutputParameterFixedWidthConverter(
                                *m_connection, m_listener, param, value)
                                .Detach();
            // Kept in step with the converter, as the static casts here rely on this flag to tell
            // the two kinds apart.
            m_multipart[param - 1] = multipart;
        }

        if (m_multipart[param - 1]) {
            OutputDataMultipartConverter& pieces =
                *static_cast<OutputDataMultipartConverter*>(converter);
            int16_t targetType = cType;
            // SQL_C_DEFAULT is resolved from the value's own type first, so that the comparison
            // with the strategy's type below uses a concrete C type.
            if (targetType == SQL_C_DEFAULT)
                targetType = Support::TypeConversionInfo::GetSqlTypeForTDWType(
                    Support::TypeConversionInfo::GetCDefaultType(value->GetMetadata()->GetTDWType()));
            OutputDataMultipartStrategy* strategy = pieces.GetStrategy();
            // The strategy is reused while the target type stays the same. Initializing may
            // replace it, so the pointer is fetched again afterwards.
            if (!strategy || strategy->GetCType() != targetType) {
                pieces.InitializeStrategy(targetType);
                strategy = pieces.GetStrategy();
            }
            strategy->SetTarget(&cData);
            pieces.SetRowNumber(static_cast<uint32_t>(row));
            // A true result leads to posting the cached truncation warnings, which are given their
            // row and parameter here.
            if (strategy->Convert(octet, indicator))
                m_listener->PostCachedTruncationWarnings({DiagManager::CellCoordinate(row, param)});
        } else {
            OutputDataFixedWidthConverter& whole =
                *static_cast<OutputDataFixedWidthConverter*>(converter);
            whole.SetTarget(&cData);
            // The fixed-width path takes the row as an argument and needs no separate warning step
            // here.
            whole.ConvertFixedWidthType(octet, indicator, row);
        }
    }
}

}  // namespace ODBC
}  // namespace Talvik
