/*
 * Bridges two ways of reading results: executors that expose an IResults list, and the statement
 * layer, which pulls results one at a time through Results::Next(). The default
 * GetResults(Result&) calls the plain GetResults() and wraps its list, so an executor must
 * override one or the other, or the call aborts. Prepare() is paired likewise, its two-argument
 * form wrapping the pointer from the one-argument form.
 */
#include "IQueryExecutor.h"

#include <string>
#include <vector>

#include "DSIExecutionTypes.h"
#include "IDataEngine.h"
#include "IResult.h"
#include "IResults.h"
#include "Exceptions/InvalidOperation.h"
#include "TalvikAbort.h"
#include "trace.h"

namespace Talvik {
namespace DSI {

using Support::talvik_wstring;

namespace {

// The statement layer's view over an IResults: the first Next gives the
// current result, each later one moves the list on.
class ResultsWrapper : public IQueryExecutor::Results {
public:
    // in_owned decides whether the destructor deletes the list: false for GetResults(), whose list
    // is left alone, and true for WrapIResults(), which takes it over.
    ResultsWrapper(IResults* in_results, bool in_owned)
        : m_results(in_results), m_owned(in_owned), m_started(false)
    {
    }

    ~ResultsWrapper() override
    {
        if (m_owned)
            delete m_results;
    }

    bool GetResultsCount(uint64_t& out_count) override
    {
        if (!m_results)
            return false;
        out_count = m_results->GetResultsCount();
        return true;
    }

    bool GetSourceParameterSet(uint32_t& out_paramSet) const override
    {
        return m_results && m_results->GetSourceParameterSet(out_paramSet);
    }

    // With results A and B, the calls give A, B, then null. The first call must not advance,
    // because the list already stands on A.
    IResult* Next(Support::IWarningListener&, IParameterSetIter&, IParameterSetStatusSet&) override
    {
        if (!m_results)
            return nullptr;
        if (!m_started) {
            m_started = true;
            return m_results->GetCurrentResult();
        }
        if (!m_results->Next())
            return nullptr;
        return m_results->GetCurrentResult();
    }

private:
    ResultsWrapper(const ResultsWrapper&) = delete;
    ResultsWrapper& operator=(const ResultsWrapper&) = delete;

    IResults* m_results;
    bool m_owned;
    bool m_started;
};

}  // namespace

// Gives null when there is no list, no current result, or a current result of another type, such
// as a row count; columns come back only for a RESULT_SET.
IColumns* IQueryExecutor::GetPrepareMetadata()
{
    IResults* results = GetResults();
    if (!results) {
        TALVIK_TRACE(1, "GetResults() returned NULL!");
        return nullptr;
    }
    IResult* result = results->GetCurrentResult();
    if (!result) {
        TALVIK_TRACE(1, "GetResults()->GetCurrentResult() returned NULL!");
        return nullptr;
    }
    return result->GetResultType() == RESULT_SET ? result->GetSelectColumns() : nullptr;
}

void IQueryExecutor::UpdateParameters(IParameterModifier*)
{
}

IResults* IQueryExecutor::GetResults()
{
    TALVIK_ABORT("Talvik::DSI::IQueryExecutor::GetResults() not overriden!");
}

IQueryExecutor::Results* IQueryExecutor::GetResults(Result& out_code)
{
    out_code = RESULT_0;
    return new ResultsWrapper(GetResults(), false);
}

// With mode 0, batch execution finalizes the pushed parameters before Execute() and doesn't call
// GetNextPushedParamRequested(), whose default throws.
int32_t IQueryExecutor::GetPushedParamMode()
{
    return 0;
}

bool IQueryExecutor::GetNextPushedParamRequested(uint32_t&, uint16_t&)
{
    ThrowInvalidOperation(L"GetNextPushedParamRequested", L"IQueryExecutor.h", L"497");
}

void IQueryExecutor::Reset()
{
}

IQueryExecutor::Results* IQueryExecutor::WrapIResults(Support::AutoPtr<IResults> in_results)
{
    // The list stays in the AutoPtr until the wrapper holds it, so a failed
    // allocation deletes it.
    Results* wrapper = new ResultsWrapper(in_results.Get(), true);
    in_results.Detach();
    return wrapper;
}

IQueryExecutor* IDataEngine::Prepare(const talvik_wstring&)
{
    TALVIK_ABORT("Not implemented");
}

Support::AutoPtr<IQueryExecutor> IDataEngine::Prepare(const talvik_wstring& in_sql, bool)
{
    return Support::AutoPtr<IQueryExecutor>(Prepare(in_sql));
}

}  // namespace DSI
}  // namespace Talvik
