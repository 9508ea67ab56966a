// A prepared query: it describes and receives parameters, executes over
// parameter sets and hands back its results. A driver supplies CancelExecute,
// ClearCancel, PopulateParameters, PushParamData, FinalizePushedParamData,
// Execute, the first GetResults and GetNumParams; the others have defaults.
// The slot order is fixed.
#pragma once
#include <cstdint>
#include "AutoPtr.h"

namespace Talvik {
namespace Support {
class IWarningListener;
}  // namespace Support
namespace DSI {

class IColumns;
class IParameterManager;
class IParameterModifier;
class IParameterSetIter;
class IParameterSetStatusSet;
class IParameterSource;
class IResult;
class IResults;

class IQueryExecutor {
public:
    // The code the second GetResults reports beside the results.
    enum Result : int32_t {
        RESULT_0 = 0,
        RESULT_1 = 1,
        RESULT_2 = 2
    };

    // The statement layer's forward-only view of one execution's results.
    class Results {
    public:
        virtual ~Results() {}
        // False when the count is not known.
        virtual bool GetResultsCount(uint64_t& out_count) = 0;
        virtual bool GetSourceParameterSet(uint32_t& out_paramSet) const = 0;
        // Borrowed; null once there are no more, and ever after.
        virtual IResult* Next(Support::IWarningListener& in_listener,
                              IParameterSetIter& in_outputParams,
                              IParameterSetStatusSet& in_statuses) = 0;
    };

    virtual ~IQueryExecutor() {}

    virtual void CancelExecute() = 0;
    virtual void ClearCancel() = 0;
    // Borrowed; the columns of the current result when it is a row set.
    virtual IColumns* GetPrepareMetadata();
    virtual void PopulateParameters(IParameterManager* in_manager) = 0;
    virtual void UpdateParameters(IParameterModifier* in_modifier);
    virtual void PushParamData(uint32_t in_paramIndex, IParameterSource* in_source) = 0;
    virtual void FinalizePushedParamData() = 0;
    virtual void Execute(Support::IWarningListener* in_listener, IParameterSetIter* in_inputParams,
                         IParameterSetIter* in_outputParams,
                         IParameterSetStatusSet* in_statuses) = 0;
    // Borrowed: the executor keeps its results. The default ends the process.
    virtual IResults* GetResults();
    // Owned by the caller; must not outlive the executor.
    virtual Results* GetResults(Result& out_code);
    virtual uint16_t GetNumParams() = 0;
    // 0: data at execution is pushed before Execute; 1: streamed afterwards,
    // as GetNextPushedParamRequested names it.
    virtual int32_t GetPushedParamMode();
    virtual bool GetNextPushedParamRequested(uint32_t& out_paramSetIndex,
                                             uint16_t& out_paramIndex);
    virtual void Reset();
    // The two below come after the fixed operations, which keep their order;
    // the statement layer needs them to let SQLCancel and a transaction's end
    // on another thread act on a cursor whose rows are still streaming.
    // From another thread while Reset runs (SQLCancel beside the
    // application's close): ends what Reset still reads from the data
    // source, which Reset then answers as any failure of that read; the
    // default: nothing is read, nothing to end.
    virtual void CancelReset() {}
    // True while rows of the current result, and nothing after it, are still
    // to come from the data source, which keeps its connection for them; the
    // default: never.
    virtual bool IsStreamingRows() const { return false; }

protected:
    // For executors that build their results themselves: the view owns them.
    static Results* WrapIResults(Support::AutoPtr<IResults> in_results);
};

}  // namespace DSI
}  // namespace Talvik
