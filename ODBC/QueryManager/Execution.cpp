/*
 * Runs a prepared query from the parameter checks to its results. Begin checks the descriptors,
 * then the factory walks the layer-handled data-at-execution parameters and builds the
 * ExecutionContext once none of them waits. With that context DoExecute looks for pushed
 * parameters and answers SQL_NEED_DATA while one is left; DoCompleteExecution then calls the data
 * store, and FinishExecution wraps what it produced. PutData picks the group a piece belongs to by
 * whether the context exists yet. The context refers to the sets, the pre-converted values and the
 * converter, so it has to go before any of them is reset.
 */
#include "Execution.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "AppDescriptor.h"
#include "AttributeData.h"
#include "DSIConnPropertyKey.h"
#include "DSIException.h"
#include "DataParamSource.h"
#include "DiagManager.h"
#include "ErrorException.h"
#include "ExecutionResults.h"
#include "IConnection.h"
#include "ILogger.h"
#include "IQueryExecutor.h"
#include "ImplParamDescriptor.h"
#include "ODBCInternalException.h"
#include "ParameterSetStatusSet.h"
#include "QueryExecutorStatement.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlCDataPool.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace ODBC {

namespace {

const char FILE_NAME[] = "QueryManager/Execution.cpp";
const char NAMESPACE[] = "Talvik::ODBC";

[[noreturn]] void ThrowDescRecNotSeq()
{
    TALVIK_THROW(Support::ErrorException(Support::DIAG_WRONG_COUNT_FIELD, Support::ODBC_ERROR,
                                         Support::talvik_wstring("DescRecNotSeq"), -1, -1));
}

[[noreturn]] void ThrowDescRecNotFound()
{
    TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("DescRecNotFound")));
}

// Pieces of a pushed parameter go to the data store as they come.
class PushTarget : public PushedParamConverter::ConversionTarget {
public:
    PushTarget(DSI::IQueryExecutor& in_executor, PushParamSource& in_source, uint32_t in_set)
        : m_executor(in_executor), m_source(in_source), m_set(in_set)
    {
    }
    // A null value asks for the parameter's default, and the source has to know this before the
    // push because the executor receives only the source. A target lives for one SQLPutData piece,
    // while its source is looked up by parameter number and can serve several pieces.
    void Process(Support::SqlData* in_value) override
    {
        m_source.SetInputDefault(!in_value);
        m_executor.PushParamData(m_set, &m_source);
    }

private:
    DSI::IQueryExecutor& m_executor;
    PushParamSource& m_source;
    uint32_t m_set;
};

}  // namespace

// OutputIter is built from StatusSet, so StatusSet must stay declared before it in the struct:
// members are initialized in declaration order, not in the order of this list.
ExecutionContext::ExecutionContext(QueryExecutorStatement& in_statement,
                                   DSI::IQueryExecutor& in_executor, const ParameterSets& in_sets,
                                   uint16_t in_numParams, ParamValueConverter& io_converter,
                                   PreConvertedPushedParameterData* in_preConverted)
    : StatusSet(in_statement, in_executor, in_sets),
      InputIter(in_statement, in_numParams, in_sets, io_converter, in_preConverted),
      OutputIter(in_statement, StatusSet, in_numParams)
{
}

ExecutionContextFactory::ExecutionContextFactory(QueryExecutorStatement& in_statement,
                                                 DSI::IQueryExecutor& in_executor,
                                                 PushedParamConverter* in_converter)
    : m_statement(in_statement),
      m_executor(&in_executor),
      m_converter(in_converter),
      m_paramSetsCurrent(false),
      m_preConvertedCurrent(false),
      m_currentParam(1),
      m_pending(false)
{
}

void ExecutionContextFactory::Reset()
{
    // The context reads the sets and the values; the walk reads the sets.
    m_context.reset();
    m_cachingPosition.reset();
    m_numParams.reset();
    // The flags are cleared but the two stores stay allocated. The next use sees a stale flag and
    // calls Reload in place of building a new object.
    m_paramSetsCurrent = false;
    m_preConvertedCurrent = false;
    m_currentParam = 1;
    m_pending = false;
}

// Bit 1 of the property lets the count fall below the data store's, bit 2 lets it rise above. The
// count given is the smaller of the contiguous bound and described records. With 3 demanded, 2
// bound and 3 described, bit 1 yields 2 and bit 2 alone leaves 3; with 2 demanded and 4 bound and
// described, bit 2 yields 4. The answer is cached until Reset, so records bound later in the same
// execution do not change it.
uint16_t ExecutionContextFactory::GetNumParams()
{
    if (m_numParams)
        return *m_numParams;
    const uint16_t demanded = m_executor->GetNumParams();
    uint32_t flags = 0;
    if (Support::AttributeData* value =
            m_statement.GetDSIConnection().GetProperty(DSI::DSI_CONN_ODBC_VALIDATE_PARAMETER_COUNT))
        flags = value->GetUInt32Value();
    // Without either check the data store's count stands; no records are walked.
    if ((flags & 3) == 0) {
        m_numParams = demanded;
        return demanded;
    }
    ImplParamDescriptor* ipd = m_statement.GetIPD();
    uint16_t answer = demanded;
    // Without a first IPD record nothing is described, so the given count is 0 and only bit 1 can
    // matter.
    if (!ipd->FindRecord(1)) {
        if (demanded > 0 && (flags & 1))
            answer = 0;
    } else {
        uint16_t described = 0;
        // The bound stops the count at 65535; one step further the cast would wrap to record 0.
        while (described < 0xFFFF && ipd->FindRecord(static_cast<uint16_t>(described + 1)))
            ++described;
        const uint16_t bound = m_statement.GetAPD()->GetNumContiguousBoundRecords();
        const uint16_t given = std::min(bound, described);
        if ((given < demanded && (flags & 1)) || (given > demanded && (flags & 2)))
            answer = given;
    }
    if (answer != demanded) {
        // A failure to log must not fail the execution, so it is swallowed here.
        try {
            TALVIK_LOG_INFO(m_statement.GetLog(), FILE_NAME, NAMESPACE,
                            "QueryExecutor::Execution::ExecutionContextFactory", "GetNumParams",
                            "Sending %u params despite query demanding %u due to "
                            "DSI_CONN_ODBC_VALIDATE_PARAMETER_COUNT",
                            static_cast<unsigned>(answer), static_cast<unsigned>(demanded));
        } catch (...) {
        }
    }
    m_numParams = answer;
    return answer;
}

// Reads the sets from the APD at most once per execution. The object stays at the same address
// over a Reload, but its contents change, so an iterator or context made from the earlier contents
// has to be gone by then; Reset sees to that.
ParameterSets& ExecutionContextFactory::GetParameterSets()
{
    if (!m_paramSets)
        m_paramSets.emplace(*m_statement.GetAPD(), GetNumParams() != 0);
    else if (!m_paramSetsCurrent)
        m_paramSets->Reload(*m_statement.GetAPD(), GetNumParams() != 0);
    m_paramSetsCurrent = true;
    return *m_paramSets;
}

// Null means that a layer-handled parameter waits for data, and PutData of Execution relies on
// this to route a piece. The call is not a plain getter: the first one of an execution loads the
// pre-converted store, starts the walk and may announce a parameter or build the context.
ExecutionContext* ExecutionContextFactory::GetExecutionContext(ParamValueConverter& io_converter)
{
    if (m_pending)
        return nullptr;
    if (ExecutionContext* context = GetContext())
        return context;
    bool advance = true;
    if (!m_preConvertedCurrent) {
        if (m_preConverted)
            m_preConverted->Reload(m_statement, GetNumParams());
        else
            m_preConverted.emplace(m_statement, GetNumParams());
        m_preConvertedCurrent = true;
        // The walk has not reported a position yet, so there is nothing to step past.
        advance = false;
    }
    return MoveToNextPushedParamToCache(advance, io_converter) ? nullptr : GetContext();
}

// Goes parameter by parameter and, within each, row by row. With two such parameters and two rows
// that all need data the order is row 1 and row 2 of parameter 1, then row 1 and row 2 of
// parameter 2. The pre-converted store must have been loaded by GetExecutionContext first, since
// it is dereferenced here without a check. With no parameter sets the walk is skipped and the
// context is built at once.
bool ExecutionContextFactory::MoveToNextPushedParamToCache(bool in_advance,
                                                           ParamValueConverter& io_converter)
{
    ParameterSets& sets = GetParameterSets();
    const uint16_t numParams = GetNumParams();
    if (sets.GetNumParameterSets() > 0) {
        // Stepping off the row announced last keeps it from being found again. When it was the
        // last row, the walk goes on with the next parameter.
        if (in_advance && m_cachingPosition && !m_cachingPosition->GetNextParameterSet()) {
            m_cachingPosition.reset();
            ++m_currentParam;
        }
        AppDescriptor* apd = m_statement.GetAPD();
        // The test against 0 ends the loop when the 16-bit number wraps after parameter 65535;
        // with numParams at 65535 the second test alone would hold for every value.
        while (m_currentParam != 0 && m_currentParam <= numParams) {
            if (m_preConverted->HasContext(m_currentParam)) {
                if (!m_cachingPosition)
                    m_cachingPosition.emplace(sets, true);
                if (apd->FindNextDataAtExecParam(*m_cachingPosition, m_currentParam)) {
                    // GetCurrentRow is 1-based while the mapping takes a 0-based row, so row 1 is
                    // passed as 0. The coordinate then carries the data store's set number, not
                    // the application's row.
                    const PushedParamCoord coord{
                        sets.MapApplicationParameterSetToDSIIParameterSet(
                            m_cachingPosition->GetCurrentRow() - 1),
                        m_currentParam};
                    m_converter->OnNewPushedParam(coord, sets, false);
                    m_pending = true;
                    return true;
                }
            }
            ++m_currentParam;
            m_cachingPosition.reset();
        }
        m_pending = false;
    }
    m_context.reset();
    m_context.emplace(m_statement, *m_executor, sets, numParams, io_converter, &*m_preConverted);
    return false;
}

void ExecutionContextFactory::PutData(const void* in_data, SQLLEN in_length)
{
    // Pieces of a layer-handled parameter go to the pre-converted store. A
    // long piece reaches the target as several values; all but the first
    // value of a row are appended, so that the row keeps one record.
    class AppendTarget : public PushedParamConverter::ConversionTarget {
    public:
        AppendTarget(PreConvertedPushedParameterData& in_store, uint16_t in_param)
            : m_store(in_store), m_param(in_param)
        {
        }
        void Process(Support::SqlData* in_value) override
        {
            // A row that has received data takes no NULL or default value.
            TALVIK_ASSERT(in_value);
            m_store.AppendDataToPreviouslyAddedConvertedValue(m_param, *in_value);
        }

    private:
        PreConvertedPushedParameterData& m_store;
        uint16_t m_param;
    };

    // The first value of a row makes its record; the rest of the piece is appended.
    class NewTarget : public PushedParamConverter::ConversionTarget {
    public:
        NewTarget(PreConvertedPushedParameterData& in_store, uint16_t in_param)
            : m_store(in_store), m_param(in_param), m_append(in_store, in_param), m_added(false)
        {
        }
        // If one piece is converted into three values, the first makes the record and the other
        // two are appended to it. m_added covers only this piece; for later pieces PutData chooses
        // AppendTarget by itself.
        void Process(Support::SqlData* in_value) override
        {
            if (m_added && in_value) {
                m_append.Process(in_value);
                return;
            }
            m_store.AddConvertedValue(m_param, in_value);
            m_added = in_value && !in_value->IsNull();
        }

    private:
        PreConvertedPushedParameterData& m_store;
        uint16_t m_param;
        AppendTarget m_append;
        bool m_added;
    };

    // Asked before the converter takes the piece, since the answer must tell whether an earlier
    // piece has already made this row's record.
    if (m_converter->HasReceivedPieces()) {
        AppendTarget target(*m_preConverted, m_currentParam);
        m_converter->PutData(in_data, in_length, target);
    } else {
        NewTarget target(*m_preConverted, m_currentParam);
        m_converter->PutData(in_data, in_length, target);
    }
}

Execution::Execution(QueryExecutorStatement& in_statement, DSI::IQueryExecutor& in_executor)
    : m_statement(in_statement),
      m_executor(&in_executor),
      m_converter(in_statement, *in_statement.GetDSIConnection().GetSqlCDataPool(),
                  *in_statement.GetDSIConnection().GetTypeConversionInfo()),
      m_factory(in_statement, in_executor, &m_converter)
{
    Begin();
}

Execution::~Execution() {}

// Runs from the constructor as well as from Restart, so it relies on nothing that a derived class
// adds. The processed count is set to 0 first: if a check below throws, the application does not
// read the count of an earlier execution.
void Execution::Begin()
{
    ParameterSetStatusSet::StoreParamsProcessed(*m_statement.GetIPD(), 0);
    const uint16_t numParams = m_factory.GetNumParams();
    m_statement.GetAPD()->CheckSequentialRecords(numParams);
    m_statement.GetIPD()->CheckSequentialRecords(numParams);
    // The check looks up record 1 without asking for the count, so a query without parameters must
    // not reach it.
    if (numParams > 0)
        CheckForIllegalConversionAndInitEncodings(numParams);
    m_converter.ResizeParameterLists(numParams);
    m_converter.GetValueConverter().Reset();
}

// Clear has to come first, because Begin would otherwise get the cached parameter count of the
// previous execution. If a check throws, the execution is left cleared.
void Execution::Restart()
{
    Clear();
    Begin();
}

void Execution::Clear()
{
    // The context first: it reads the sets, the values and the converter.
    m_factory.Reset();
    m_converter.Reset();
    // This is a virtual call. From a base constructor or destructor it would not reach the derived
    // class's walk.
    ResetWalk();
}

// The factory keeps its own pointer for the count and for new contexts, so both must change
// together. A context built earlier still refers to the old executor, hence Clear before this
// call.
void Execution::Rebind(DSI::IQueryExecutor& in_executor)
{
    m_executor = &in_executor;
    m_factory.Rebind(in_executor);
}

void Execution::CheckForIllegalConversionAndInitEncodings(uint16_t in_numParams)
{
    AppDescriptor* apd = m_statement.GetAPD();
    ImplParamDescriptor* ipd = m_statement.GetIPD();
    if (!apd->GetAllocatedRecord(1))
        ThrowDescRecNotSeq();
    if (!ipd->FindRecord(1))
        ThrowDescRecNotFound();
    const Support::TypeConversionInfo& info = *m_statement.GetDSIConnection().GetTypeConversionInfo();
    // The counter is wider than the parameter number so that the loop can end at 65535; a 16-bit
    // counter would wrap to 0 and go on.
    for (uint32_t param = 1; param <= in_numParams; ++param) {
        const uint16_t number = static_cast<uint16_t>(param);
        ImplParamDescriptorRecord* ipdRecord = ipd->FindRecord(number);
        if (!ipdRecord)
            ThrowDescRecNotFound();
        AppDescriptorRecord* apdRecord = apd->GetAllocatedRecord(number);
        if (!apdRecord)
            ThrowDescRecNotSeq();
        // Done before the concise type is read, so that the check below works on the record as the
        // override leaves it.
        apdRecord->OverrideEncodingIfNeeded(*ipdRecord->GetMetadata());
        const int16_t cType = apdRecord->GetConciseType();
        const int16_t sqlType = ipdRecord->GetMetadata()->GetSqlType();
        bool convertible = true;
        // Input and input/output parameters are checked only from C to SQL, output ones only from
        // SQL to C. An output parameter bound as SQL_C_DEFAULT, or with a SQL type outside -28 to
        // 539, passes unchecked, as does any other parameter type.
        switch (ipdRecord->GetParameterType()) {
        case SQL_PARAM_INPUT:
        case SQL_PARAM_INPUT_OUTPUT:
            convertible = info.CanConvertCToSql(cType, sqlType);
            break;
        case SQL_PARAM_OUTPUT:
            if (cType != SQL_C_DEFAULT && sqlType >= -28 && sqlType <= 539)
                convertible = info.CanConvertSqlToC(sqlType, cType);
            break;
        default:
            break;
        }
        if (!convertible)
            TALVIK_THROW(Support::ErrorException(Support::DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION,
                                                 Support::ODBC_ERROR,
                                                 Support::talvik_wstring("DataConvNotSupported"), 0,
                                                 static_cast<int>(param)));
    }
}

// A parameter that lacks either record counts as not layer-handled, so the classic walk examines
// it as a pushed one.
bool Execution::IsLayerHandled(uint16_t in_param)
{
    ImplParamDescriptorRecord* ipdRecord = m_statement.GetIPD()->FindRecord(in_param);
    AppDescriptorRecord* apdRecord = m_statement.GetAPD()->GetAllocatedRecord(in_param);
    return ipdRecord && apdRecord &&
           m_statement.ShouldZORQHandlePushedParamsFor(*ipdRecord->GetMetadata(), *apdRecord);
}

bool Execution::FindNextNeedDataParam()
{
    ParameterSets& sets = m_factory.GetParameterSets();
    if (m_factory.GetNumParams() == 0 || sets.GetNumParameterSets() == 0)
        return false;
    // Answered without a new search, so the walk keeps its place and no parameter is passed over.
    if (m_converter.IsInInitialState())
        return true;
    PushedParamCoord coord{0, 0};
    const LocateResult found = LocateNextNeedDataParam(coord);
    switch (found) {
    case NONE_LEFT:
        return false;
    case FOUND:
    case FOUND_DROP:
        // The walk reports the application's 1-based row; the converter gets the data store's set
        // number, as in MoveToNextPushedParamToCache. FOUND_DROP differs from FOUND only in the
        // flag handed on.
        coord.ParameterSet = sets.MapApplicationParameterSetToDSIIParameterSet(coord.ParameterSet - 1);
        m_converter.OnNewPushedParam(coord, sets, found == FOUND_DROP);
        return true;
    default:
        TALVIK_INVALID_ENUM(found);
    }
}

// Needs a built context, since the count lives in its status set; a call while a layer-handled
// parameter still waits aborts.
void Execution::SetParamsProcessed()
{
    ExecutionContext* context = m_factory.GetContext();
    if (!context)
        TALVIK_ABORT("Assertion Failed: %s", "result");
    ParameterSetStatusSet::StoreParamsProcessed(*m_statement.GetIPD(), context->StatusSet.GetParamsProcessed());
}

// On SQL_ERROR the new results are destroyed and out_results stays as it was. On other codes the
// results keep pointers to the status set and the output iterator of io_context, so the context
// must outlive them.
SQLRETURN Execution::FinishExecution(ExecutionContext& io_context,
                                     std::unique_ptr<DSI::IResults>& out_results)
{
    std::unique_ptr<ExecutionResults> results(new (m_statement.GetSpareBlocks(QueryExecutorStatement::SPARE_RESULTS))
                                                    ExecutionResults(m_statement));
    const SQLRETURN code = results->Initialize(*m_executor, io_context.StatusSet, io_context.OutputIter);
    // Detached only after Initialize, which may move through the data store's results and have
    // output written on the way. Later moves attach the APD again for their own duration.
    io_context.OutputIter.UpdateAPD(nullptr);
    if (code != SQL_ERROR)
        out_results = std::move(results);
    return code;
}

void Execution::PutData(const void* in_data, SQLLEN in_length)
{
    AppDescriptor* apd = m_statement.GetAPD();
    ImplParamDescriptor* ipd = m_statement.GetIPD();
    // The APD is locked before the IPD, the same order as in
    // IQueryExecutorResultsToIResults::Next. Taking them the other way round in one place could
    // deadlock two threads.
    Support::CriticalSectionLock apdLock(apd->GetCriticalSection());
    Support::CriticalSectionLock ipdLock(ipd->GetCriticalSection());
    if (!m_factory.GetExecutionContext(m_converter.GetValueConverter())) {
        m_factory.PutData(in_data, in_length);
        return;
    }
    const PushedParamCoord& coord = m_converter.GetCurrentCoord();
    PushTarget target(*m_executor, *m_converter.GetOrCreatePushSource(coord.ParameterNumber),
                      coord.ParameterSet);
    m_converter.PutData(in_data, in_length, target);
}

void Execution::ExecuteOnDataStore(ExecutionContext& io_context)
{
    try {
        m_executor->Execute(&m_statement.GetDiagManager(), &io_context.InputIter,
                           &io_context.OutputIter, &io_context.StatusSet);
    } catch (const DSI::BadDefaultParamException& error) {
        // The row number is passed on as the data store gave it, a set number; DoCompleteExecution
        // turns it into the application's row.
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_DFLT_PARAM,
                                             error.GetLocalizableDiagnostic(), error.GetRowNumber(),
                                             error.GetColumnNumber()));
    }
}

ParameterSetMapperScope::ParameterSetMapperScope(QueryExecutorStatement& in_statement,
                                                 const ParameterSets& in_sets)
    : m_statement(in_statement), m_sets(in_sets)
{
    // The sets are registered by reference and must outlive this scope. The destructor unregisters
    // the same object, also when an exception leaves the scope.
    m_statement.GetDiagManager().RegisterParameterSetMapper(m_sets);
}

ParameterSetMapperScope::~ParameterSetMapperScope()
{
    m_statement.GetDiagManager().UnregisterParameterSetMapper(m_sets);
}

ClassicExecution::ClassicExecution(QueryExecutorStatement& in_statement,
                                   DSI::IQueryExecutor& in_executor)
    : Execution(in_statement, in_executor), m_currentParam(1)
{
}

ClassicExecution::~ClassicExecution() {}

void ClassicExecution::ResetWalk()
{
    // The iterator walks the factory's sets, which are reloaded for the next execution, so it
    // cannot be kept.
    m_rowWalk.reset();
    m_currentParam = 1;
}

// During a call the answer is false and the owner keeps the execution; outside a call it is to be
// discarded.
bool ClassicExecution::CancelExecute(bool in_isInCall)
{
    m_executor->CancelExecute();
    return !in_isInCall;
}

// Taking a context means that the layer-handled parameters are complete, so only pushed ones can
// still need data here. Nothing is executed while one is found; execution then waits for
// DoCompleteExecution.
SQLRETURN ClassicExecution::DoExecute(ExecutionContext& io_context,
                                      std::unique_ptr<DSI::IResults>& out_results)
{
    if (FindNextNeedDataParam())
        return SQL_NEED_DATA;
    return DoCompleteExecution(io_context, out_results);
}

SQLRETURN ClassicExecution::DoCompleteExecution(ExecutionContext& io_context,
                                                std::unique_ptr<DSI::IResults>& out_results)
{
    try {
        ParameterSetMapperScope mapper(m_statement, m_factory.GetParameterSets());
        // The pushed values are closed off before Execute, which is when the data store needs them
        // whole.
        m_executor->FinalizePushedParamData();
        ExecuteOnDataStore(io_context);
    } catch (...) {
        // The mapper's scope ends with the throw, before the error is posted:
        // the set number it names becomes the application's row here, as the
        // set numbers of the records posted while the sets ran became theirs
        // (with ignored rows the two differ).
        try {
            // Rethrown only to learn its type. The handler takes it by reference, so the changed
            // row number is in the same object that the last throw passes to the caller; other
            // types go through unchanged.
            throw;
        } catch (Support::ErrorException& error) {
            error.SetRowNumber(m_factory.GetParameterSets().MapDSIIParameterSetToApplicationParameterSet(
                                   error.GetRowNumber()),
                               true);
        } catch (...) {
        }
        try {
            Support::ErrorException::LogCurrentException(m_statement.GetLog(), FILE_NAME, NAMESPACE,
                                                         "ClassicQueryExecutor",
                                                         "DoCompleteExecution", __LINE__);
        } catch (...) {
        }
        // The sets that ran before the failure still count, so the processed count is stored on
        // this path too.
        SetParamsProcessed();
        throw;
    }
    return FinishExecution(io_context, out_results);
}

// The same walk as the factory's, over the parameters which the layer does not handle. Suppose
// only parameter 2 of 2 needs data, in rows 1 and 3 of 3. The first call finds nothing for
// parameter 1 and reports row 1; the second steps to row 2 and finds row 3; the third runs out of
// rows, moves to parameter 3 and answers NONE_LEFT. The place is kept between calls, so each call
// reports a new coordinate.
Execution::LocateResult ClassicExecution::LocateNextNeedDataParam(PushedParamCoord& out_coord)
{
    if (m_rowWalk && !m_rowWalk->GetNextParameterSet()) {
        m_rowWalk.reset();
        ++m_currentParam;
    }
    ParameterSets& sets = m_factory.GetParameterSets();
    AppDescriptor* apd = m_statement.GetAPD();
    const uint16_t numParams = m_factory.GetNumParams();
    while (m_currentParam != 0 && m_currentParam <= numParams) {
        if (!IsLayerHandled(m_currentParam)) {
            if (!m_rowWalk)
                m_rowWalk.emplace(sets, true);
            if (apd->FindNextDataAtExecParam(*m_rowWalk, m_currentParam)) {
                out_coord = PushedParamCoord{m_rowWalk->GetCurrentRow(), m_currentParam};
                return FOUND;
            }
        }
        ++m_currentParam;
        m_rowWalk.reset();
    }
    return NONE_LEFT;
}

}  // namespace ODBC
}  // namespace Talvik
