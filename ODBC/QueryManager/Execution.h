// One execution of a prepared query: the parameter checks, the
// data-at-execution protocol (SQLParamData/SQLPutData), the data store's
// Execute over iterators of the application's parameter sets, and the
// results it leaves. Two kinds exist: ClassicExecution collects every
// data-at-execution value first and executes once at the end; a streaming
// execution starts the data store first and feeds the values it asks for.
//
// Data-at-execution parameters fall into two groups: those this layer
// converts itself (the statement's ShouldZORQHandlePushedParamsFor), whose
// pieces are kept pre-converted and reach the data store like bound input;
// and pushed ones, whose pieces go to IQueryExecutor::PushParamData as they come.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "InputParamSetIter.h"
#include "OutputParamSetIter.h"
#include "ParameterSetStatusSet.h"
#include "ParameterSets.h"
#include "PreConvertedPushedParameterData.h"
#include "PushedParamConverter.h"

namespace Talvik {
namespace DSI {
class IQueryExecutor;
class IResults;
}  // namespace DSI

namespace ODBC {

class QueryExecutorStatement;

// What IQueryExecutor::Execute receives.
struct ExecutionContext {
    ExecutionContext(QueryExecutorStatement& in_statement, DSI::IQueryExecutor& in_executor,
                     const ParameterSets& in_sets, uint16_t in_numParams,
                     ParamValueConverter& io_converter, PreConvertedPushedParameterData* in_preConverted);
    ExecutionContext(const ExecutionContext&) = delete;
    ExecutionContext& operator=(const ExecutionContext&) = delete;

    ParameterSetStatusSet StatusSet;
    InputParamSetIter InputIter;
    OutputParamSetIter OutputIter;
};

// The parameter bookkeeping of one execution: the parameter count, the sets,
// the pre-converted values of the layer-handled parameters and the context
// built once none of them waits for data.
class ExecutionContextFactory {
public:
    ExecutionContextFactory(QueryExecutorStatement& in_statement, DSI::IQueryExecutor& in_executor,
                            PushedParamConverter* in_converter);

    // Forgets the previous execution's count, sets, values and context; the
    // storage of the sets stays for the next execution.
    void Reset();
    // The data store's executor of the next executions (after Reset).
    void Rebind(DSI::IQueryExecutor& in_executor) { m_executor = &in_executor; }

    // The data store's count, unless connection property 178 lets the bound
    // and described count stand in (cached).
    uint16_t GetNumParams();
    ParameterSets& GetParameterSets();
    // Null while a layer-handled parameter waits for data.
    ExecutionContext* GetExecutionContext(ParamValueConverter& io_converter);
    // Announces the next (row, parameter) of a layer-handled parameter that
    // needs data and answers true; false once none is left (the context is then built).
    bool MoveToNextPushedParamToCache(bool in_advance, ParamValueConverter& io_converter);
    // One SQLPutData piece of the pending layer-handled parameter.
    void PutData(const void* in_data, SQLLEN in_length);

    bool IsPending() const { return m_pending; }
    uint16_t GetCurrentParameter() const { return m_currentParam; }
    // 1-based application row of the pending parameter.
    uint32_t GetCachingRow() const { return m_cachingPosition ? m_cachingPosition->GetCurrentRow() : 0; }
    ExecutionContext* GetContext() { return m_context ? &*m_context : nullptr; }
    PreConvertedPushedParameterData* GetPreConverted()
    {
        return m_preConvertedCurrent ? &*m_preConverted : nullptr;
    }

private:
    QueryExecutorStatement& m_statement;
    DSI::IQueryExecutor* m_executor;
    PushedParamConverter* m_converter;
    std::optional<ParameterSets> m_paramSets;
    // The sets were read from the APD for this execution.
    bool m_paramSetsCurrent;
    std::optional<PreConvertedPushedParameterData> m_preConverted;
    // The pre-converted store was read from the records for this execution.
    bool m_preConvertedCurrent;
    std::optional<ParameterSets::Iterator> m_cachingPosition;
    std::optional<ExecutionContext> m_context;
    uint16_t m_currentParam;
    std::optional<uint16_t> m_numParams;
    bool m_pending;
};

class Execution {
public:
    enum LocateResult { FOUND = 0, FOUND_DROP = 1, NONE_LEFT = 2 };

    // Runs the checks of a badly bound statement before anything is sent:
    // 07002 "DescRecNotSeq", HY000 "DescRecNotFound", 07006 "DataConvNotSupported".
    Execution(QueryExecutorStatement& in_statement, DSI::IQueryExecutor& in_executor);
    virtual ~Execution();

    // Whether Restart may ready this execution for the next one of its query.
    virtual bool CanRestart() const { return false; }
    // Readies the execution for the next execution of the same query, as a
    // new one would start: nothing of the previous execution is left and the
    // checks of the constructor run again (and throw as it does).
    void Restart();
    // Drops what the previous execution left (its context, values, data at
    // execution and converters) without the checks: what is left holds no
    // reference to the statement's descriptors or to the data store's executor.
    void Clear();
    // The data store's executor of the next executions, after Clear, for an
    // execution kept from another query of the same statement.
    void Rebind(DSI::IQueryExecutor& in_executor);

    // True when the owner is to discard this execution.
    virtual bool CancelExecute(bool in_isInCall) = 0;
    virtual bool UseClearCancel() const = 0;
    virtual SQLRETURN DoExecute(ExecutionContext& io_context,
                                std::unique_ptr<DSI::IResults>& out_results) = 0;
    virtual SQLRETURN DoCompleteExecution(ExecutionContext& io_context,
                                          std::unique_ptr<DSI::IResults>& out_results) = 0;
    // Fills the coordinate with the 1-based application row and parameter.
    virtual LocateResult LocateNextNeedDataParam(PushedParamCoord& out_coord) = 0;

    // Whether a pushed parameter needs data; announces it to the converter.
    bool FindNextNeedDataParam();
    // The status set's processed count through the rows-processed pointer.
    void SetParamsProcessed();
    SQLRETURN FinishExecution(ExecutionContext& io_context, std::unique_ptr<DSI::IResults>& out_results);
    // One SQLPutData piece, for a layer-handled or a pushed parameter.
    void PutData(const void* in_data, SQLLEN in_length);

    ExecutionContextFactory& GetFactory() { return m_factory; }
    PushedParamConverter& GetConverter() { return m_converter; }

protected:
    // The data store's Execute with BadDefaultParamException as 07S01.
    void ExecuteOnDataStore(ExecutionContext& io_context);
    // Whether the statement has this layer convert parameter in_param.
    bool IsLayerHandled(uint16_t in_param);
    // The kind's own walk state back to its start.
    virtual void ResetWalk() {}

    QueryExecutorStatement& m_statement;
    DSI::IQueryExecutor* m_executor;
    PushedParamConverter m_converter;
    ExecutionContextFactory m_factory;

private:
    // The parameter checks and the per-parameter lists of a new execution.
    void Begin();
    void CheckForIllegalConversionAndInitEncodings(uint16_t in_numParams);
};

class ClassicExecution : public Execution {
public:
    ClassicExecution(QueryExecutorStatement& in_statement, DSI::IQueryExecutor& in_executor);
    ~ClassicExecution() override;

    bool CancelExecute(bool in_isInCall) override;
    bool UseClearCancel() const override { return true; }
    bool CanRestart() const override { return true; }
    SQLRETURN DoExecute(ExecutionContext& io_context, std::unique_ptr<DSI::IResults>& out_results) override;
    SQLRETURN DoCompleteExecution(ExecutionContext& io_context,
                                  std::unique_ptr<DSI::IResults>& out_results) override;
    LocateResult LocateNextNeedDataParam(PushedParamCoord& out_coord) override;

protected:
    void ResetWalk() override;

private:
    std::optional<ParameterSets::Iterator> m_rowWalk;
    uint16_t m_currentParam;
};

// Registers the sets as the diagnostics' row mapper for its lifetime.
class ParameterSetMapperScope {
public:
    ParameterSetMapperScope(QueryExecutorStatement& in_statement, const ParameterSets& in_sets);
    ~ParameterSetMapperScope();

private:
    QueryExecutorStatement& m_statement;
    const ParameterSets& m_sets;
};

}  // namespace ODBC
}  // namespace Talvik
