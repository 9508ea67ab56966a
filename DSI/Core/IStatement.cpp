// IStatement's own members: the batch execution that every statement shares,
// with its intercepting warning listener, batch result and the parameter
// objects of a statement without parameters.
#include "IStatement.h"

#include <string>
#include <utility>
#include <vector>

#include "AttributeData.h"
#include "AutoPtr.h"
#include "CriticalSection.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIDriverSingleton.h"
#include "DSIException.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "IDataEngine.h"
#include "IDriver.h"
#include "ILogger.h"
#include "IParameters.h"
#include "IQueryExecutor.h"
#include "IResult.h"
#include "IWarningListener.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"
#include "trace.h"

namespace Talvik {
namespace DSI {

using Support::CriticalSection;
using Support::CriticalSectionLock;
using Support::DiagState;
using Support::ErrorException;
using Support::IWarningListener;
using Support::SQLState;
using Support::talvik_wstring;

namespace {

// Static so that GetCurrentErrors() can return a reference to it for entries that hold no errors.
const std::vector<ErrorException> g_emptyErrorVector;
const std::string g_defaultLocale("en-US");

const char LOG_FILE[] = "Core/IStatement.cpp";
const char LOG_NS[] = "Talvik::DSI";
const char LOG_CLASS[] = "IStatement";
const char LOG_FN[] = "ExecuteBatch";

// Active in all builds, since it doesn't depend on NDEBUG. The condition's text goes in as a %s
// argument, so a percent sign in it isn't read as a format, and the do/while makes the macro one
// statement under an unbraced if.
#define BATCH_ASSERT(condition)                                  \
    do {                                                         \
        if (!(condition))                                        \
            TALVIK_ABORT("Assertion Failed: %s", #condition);    \
    } while (0)

// Holds one entry for each executed statement, in order, and then plays them back. Filling comes
// first: AddRowCount() and AddErrors(), then one Finish(), then MoveNext() before either getter;
// asserts enforce that order. Error lists sit in a vector of their own, so for a batch of 5 rows,
// an error and 2 rows, m_results has three entries and m_errors one.
class BatchResult : public IBatchResult {
public:
    enum Type { KNOWN_ROWCOUNT = 0, UNKNOWN_ROWCOUNT = 1, ERRORS = 2 };
    // FINISHED stands for both ends of playback, before the first entry and past the last; the
    // result iterator tells which.
    enum AddState { ADDING = 0, FINISHED = 1, RETURNING = 2 };

    static const char* TypeName(Type in_type)
    {
        switch (in_type) {
        case KNOWN_ROWCOUNT:
            return "KNOWN_ROWCOUNT";
        case UNKNOWN_ROWCOUNT:
            return "UNKNOWN_ROWCOUNT";
        default:
            return "ERRORS";
        }
    }

    explicit BatchResult(size_t in_capacity) : m_addState(ADDING)
    {
        m_results.reserve(in_capacity);
        m_resultItr = m_results.end();
        m_errorItr = m_errors.end();
    }

    void AddRowCount(uint64_t in_rowCount, bool in_known)
    {
        BATCH_ASSERT(ADDING == m_addState);
        m_results.push_back(std::make_pair(in_known ? KNOWN_ROWCOUNT : UNKNOWN_ROWCOUNT, in_rowCount));
    }

    // Swaps with a fresh vector, which leaves the caller's list empty. ExecuteBatch() passes the
    // listener's own list, so this also clears it for the next statement.
    void AddErrors(std::vector<ErrorException>& io_errors)
    {
        BATCH_ASSERT(ADDING == m_addState);
        m_results.push_back(std::make_pair(ERRORS, static_cast<uint64_t>(0)));
        m_errors.push_back(std::vector<ErrorException>());
        m_errors.back().swap(io_errors);
    }

    void Finish()
    {
        BATCH_ASSERT(ADDING == m_addState);
        // Iterators are taken only now, when no further growth can invalidate them; the state
        // change then makes later additions assert.
        m_resultItr = m_results.begin();
        m_errorItr = m_errors.begin();
        m_addState = FINISHED;
    }

    // The first call only switches to RETURNING and stays on the first entry; later calls step
    // first and then report. For a row count followed by an error it gives ROWCOUNT_RESULT,
    // ERROR_RESULT, NO_MORE_RESULTS, and NO_MORE_RESULTS again on further calls. An empty batch
    // gives NO_MORE_RESULTS at once.
    ResultType MoveNext() override
    {
        BATCH_ASSERT(ADDING != m_addState);
        if (m_resultItr == m_results.end()) {
            m_addState = FINISHED;
            return NO_MORE_RESULTS;
        }
        if (RETURNING == m_addState) {
            // The entry being left decides whether the error iterator moves, so this must come
            // before m_resultItr is advanced; otherwise later errors would be paired with the
            // wrong entries.
            if (ERRORS == m_resultItr->first) {
                BATCH_ASSERT(m_errorItr != m_errors.end());
                ++m_errorItr;
            }
            ++m_resultItr;
            if (m_resultItr == m_results.end()) {
                m_addState = FINISHED;
                return NO_MORE_RESULTS;
            }
        } else {
            m_addState = RETURNING;
        }
        if (ERRORS == m_resultItr->first) {
            BATCH_ASSERT(m_errorItr != m_errors.end());
            return ERROR_RESULT;
        }
        BATCH_ASSERT((KNOWN_ROWCOUNT == m_resultItr->first) || (UNKNOWN_ROWCOUNT == m_resultItr->first));
        return ROWCOUNT_RESULT;
    }

    // Leaves out_rowCount alone and gives false for an unknown count. On an error entry it
    // asserts, so callers go by what MoveNext() returned.
    bool GetCurrentRowCount(uint64_t& out_rowCount) const override
    {
        BATCH_ASSERT(RETURNING == m_addState);
        BATCH_ASSERT(m_results.end() != m_resultItr);
        if (KNOWN_ROWCOUNT == m_resultItr->first) {
            out_rowCount = m_resultItr->second;
            return true;
        }
        BATCH_ASSERT(UNKNOWN_ROWCOUNT == m_resultItr->first);
        return false;
    }

    // The reference points into this object and lasts as long as it does, or to the shared empty
    // list for a row count entry.
    const std::vector<ErrorException>& GetCurrentErrors() const override
    {
        BATCH_ASSERT(RETURNING == m_addState);
        BATCH_ASSERT(m_results.end() != m_resultItr);
        if (ERRORS != m_resultItr->first)
            return g_emptyErrorVector;
        BATCH_ASSERT(m_errorItr != m_errors.end());
        return *m_errorItr;
    }

private:
    std::vector<std::pair<Type, uint64_t> > m_results;
    std::vector<std::vector<ErrorException> > m_errors;
    std::vector<std::pair<Type, uint64_t> >::const_iterator m_resultItr;
    std::vector<std::vector<ErrorException> >::const_iterator m_errorItr;
    AddState m_addState;
};

class EmptyParameterSet : public IParameterSet {
public:
    void GetParamSources(std::vector<IParameterSource*>& out_sources) override { out_sources.clear(); }
    uint16_t GetTotalNumParams() override { return 0; }
};

// One set of no parameters.
class EmptyParamSetIter : public EmptyParameterSet, public IParameterSetIter {
public:
    EmptyParamSetIter() : m_done(false) {}
    bool Next() override
    {
        if (m_done)
            return false;
        m_done = true;
        return true;
    }
    IParameterSet* GetParameterSet() override { return this; }
    uint32_t GetParameterSetIndex() override { return 1; }
    uint32_t GetParameterSetCount() override { return 1; }
    // One set exists even though it has no parameters, so an executor that loops over the sets
    // runs the statement once.
    bool IsEmpty() override { return false; }

private:
    bool m_done;
};

// Status of the single set, index 1. It starts as unused, so ProcessResults() can tell that the
// executor never reported on it.
class EmptyParamSetStatusSet : public IParameterSetStatusSet {
public:
    EmptyParamSetStatusSet() : m_status(DSI_PARAMSET_UNUSED) {}
    DSIParamSetStatus GetStatus(uint32_t in_index) override
    {
        BATCH_ASSERT(1 == in_index);
        return m_status;
    }
    void SetStatus(uint32_t in_index, DSIParamSetStatus in_status) override
    {
        BATCH_ASSERT(1 == in_index);
        m_status = in_status;
    }
    uint32_t GetStatusSetCount() const override { return 1; }
    bool IsEmpty() override { return false; }

private:
    DSIParamSetStatus m_status;
};

}  // namespace

// Stands between the statement and its registered listener during a batch:
// warnings pass through, errors are captured for the batch result.
class InterceptingWarningListener : public IWarningListener {
public:
    // m_wrapped doubles as the mode switch: null means detached, when calls go to the statement's
    // current listener; non-null means a batch is running and errors are kept.
    explicit InterceptingWarningListener(IStatement* in_statement)
        : m_statement(in_statement), m_wrapped(nullptr)
    {
    }

    // Lets a caller hold the lock across HasErrors() or GetErrors() and the use of what they
    // return, since those two don't lock.
    CriticalSection& GetLock() { return m_lock; }

    // Under the lock held by the caller.
    bool HasErrors() const { return !m_errors.empty(); }
    std::vector<ErrorException>& GetErrors() { return m_errors; }

    void AddError(const ErrorException& in_error)
    {
        CriticalSectionLock lock(m_lock);
        m_errors.push_back(in_error);
    }

    // Hands captured errors to the statement's own diagnostics, last first.
    void FlushErrors()
    {
        CriticalSectionLock lock(m_lock);
        while (!m_errors.empty()) {
            // Needs an attached listener unless the list is empty. An error is removed only after
            // it was posted, so a throw here loses none.
            m_wrapped->PostError(m_errors.back());
            m_errors.pop_back();
        }
    }

    // The current listener is read before this one is registered, or it would wrap itself. A
    // second Attach() without a Detach() asserts, so batches on one statement can't nest.
    void Attach()
    {
        CriticalSectionLock lock(m_lock);
        BATCH_ASSERT(!m_wrapped);
        m_wrapped = m_statement->GetWarningListener();
        BATCH_ASSERT(m_wrapped);
        m_statement->RegisterWarningListener(this);
    }

    void Detach()
    {
        CriticalSectionLock lock(m_lock);
        BATCH_ASSERT(m_wrapped);
        // Flushing needs m_wrapped, so it precedes the reset below. FlushErrors() takes the lock
        // again on the same thread, so m_lock has to allow recursive entry.
        FlushErrors();
        m_statement->RegisterWarningListener(m_wrapped);
        m_wrapped = nullptr;
    }

    const std::string& GetLocale() const override
    {
        CriticalSectionLock lock(m_lock);
        return m_wrapped ? m_wrapped->GetLocale() : g_defaultLocale;
    }

    // During a batch the error is stored, not posted, and so can decide the statement's outcome;
    // while detached it goes straight to the statement's listener. The other error overloads
    // follow the same rule.
    void PostError(DiagState in_state, int in_component, const talvik_wstring& in_key,
                   const std::vector<talvik_wstring>& in_params, int in_row, int in_col) override
    {
        CriticalSectionLock lock(m_lock);
        if (m_wrapped)
            m_errors.push_back(ErrorException(in_state, in_component, in_key, in_params, in_row, in_col));
        else
            Current()->PostError(in_state, in_component, in_key, in_params, in_row, in_col);
    }

    void PostError(DiagState in_state, int in_component, const talvik_wstring& in_key, int in_row,
                   int in_col) override
    {
        CriticalSectionLock lock(m_lock);
        if (m_wrapped)
            m_errors.push_back(ErrorException(in_state, in_component, in_key, in_row, in_col));
        else
            Current()->PostError(in_state, in_component, in_key, in_row, in_col);
    }

    void PostError(const SQLState& in_state, int in_component, const talvik_wstring& in_key,
                   const std::vector<talvik_wstring>& in_params, int in_row, int in_col) override
    {
        CriticalSectionLock lock(m_lock);
        if (m_wrapped)
            m_errors.push_back(ErrorException(in_state, in_component, in_key, in_params, in_row, in_col));
        else
            Current()->PostError(in_state, in_component, in_key, in_params, in_row, in_col);
    }

    void PostError(const SQLState& in_state, int in_component, const talvik_wstring& in_key,
                   int in_row, int in_col) override
    {
        CriticalSectionLock lock(m_lock);
        if (m_wrapped)
            m_errors.push_back(ErrorException(in_state, in_component, in_key, in_row, in_col));
        else
            Current()->PostError(in_state, in_component, in_key, in_row, in_col);
    }

    void PostError(const ErrorException& in_exception) override
    {
        CriticalSectionLock lock(m_lock);
        if (m_wrapped)
            m_errors.push_back(ErrorException(in_exception));
        else
            Current()->PostError(in_exception);
    }

    void PostPreformattedError(DiagState in_state, int in_nativeCode, const talvik_wstring& in_text,
                               int in_row, int in_col) override
    {
        CriticalSectionLock lock(m_lock);
        if (m_wrapped)
            m_errors.push_back(ErrorException(true, in_state, in_nativeCode, in_text, in_row, in_col));
        else
            Current()->PostPreformattedError(in_state, in_nativeCode, in_text, in_row, in_col);
    }

    void PostPreformattedError(const SQLState& in_state, int in_nativeCode,
                               const talvik_wstring& in_text, int in_row, int in_col) override
    {
        CriticalSectionLock lock(m_lock);
        if (m_wrapped)
            m_errors.push_back(ErrorException(true, in_state, in_nativeCode, in_text, in_row, in_col));
        else
            Current()->PostPreformattedError(in_state, in_nativeCode, in_text, in_row, in_col);
    }

    // Warnings are forwarded even during a batch, so they don't land in m_errors and can't turn a
    // statement into an error result. The same holds for the PostWarning() overloads.
    void PostPreformattedWarning(DiagState in_state, int in_nativeCode,
                                 const talvik_wstring& in_text, int in_row, int in_col) override
    {
        CriticalSectionLock lock(m_lock);
        Target()->PostPreformattedWarning(in_state, in_nativeCode, in_text, in_row, in_col);
    }

    void PostPreformattedWarning(const SQLState& in_state, int in_nativeCode,
                                 const talvik_wstring& in_text, int in_row, int in_col) override
    {
        CriticalSectionLock lock(m_lock);
        Target()->PostPreformattedWarning(in_state, in_nativeCode, in_text, in_row, in_col);
    }

    void PostWarning(DiagState in_state, int in_component, const talvik_wstring& in_key, int in_row,
                     int in_col) override
    {
        CriticalSectionLock lock(m_lock);
        Target()->PostWarning(in_state, in_component, in_key, in_row, in_col);
    }

    void PostWarning(const SQLState& in_state, int in_component, const talvik_wstring& in_key,
                     int in_row, int in_col) override
    {
        CriticalSectionLock lock(m_lock);
        Target()->PostWarning(in_state, in_component, in_key, in_row, in_col);
    }

    void PostWarning(DiagState in_state, int in_component, const talvik_wstring& in_key,
                     const std::vector<talvik_wstring>& in_params, int in_row, int in_col) override
    {
        CriticalSectionLock lock(m_lock);
        Target()->PostWarning(in_state, in_component, in_key, in_params, in_row, in_col);
    }

    void PostWarning(const SQLState& in_state, int in_component, const talvik_wstring& in_key,
                     const std::vector<talvik_wstring>& in_params, int in_row, int in_col) override
    {
        CriticalSectionLock lock(m_lock);
        Target()->PostWarning(in_state, in_component, in_key, in_params, in_row, in_col);
    }

    void PostWarning(const ErrorException& in_exception, DiagState in_state) override
    {
        CriticalSectionLock lock(m_lock);
        Target()->PostWarning(in_exception, in_state);
    }

    void PostWarning(const ErrorException& in_exception, const SQLState& in_state) override
    {
        CriticalSectionLock lock(m_lock);
        Target()->PostWarning(in_exception, in_state);
    }

    // Has no effect while detached or when the locale is unchanged; a different locale during a
    // batch aborts.
    void SetLocale(const std::string& in_locale) override
    {
        CriticalSectionLock lock(m_lock);
        if (!m_wrapped || in_locale == m_wrapped->GetLocale())
            return;
        TALVIK_ABORT("Attempting to change statement WarningListener locale from \"%s\" to \"%s\" "
                     "during IStatement::ExecuteBatch().",
                     m_wrapped->GetLocale().c_str(), in_locale.c_str());
    }

private:
    // The statement's listener of the moment (while detached).
    IWarningListener* Current()
    {
        IWarningListener* current = m_statement->GetWarningListener();
        // If this listener were still registered here, forwarding would call back into itself
        // without end.
        BATCH_ASSERT(current && current != this);
        return current;
    }
    IWarningListener* Target() { return m_wrapped ? m_wrapped : Current(); }

    IStatement* m_statement;
    IWarningListener* m_wrapped;
    std::vector<ErrorException> m_errors;
    mutable CriticalSection m_lock;
};

namespace {

// Raised inside the try block of ExecuteStatementForBatch(), so it ends as an error entry for that
// statement, not as an exception to the caller of ExecuteBatch().
[[noreturn]] void ThrowBatchError(const wchar_t* in_key)
{
    TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring(in_key)));
}

// Accepts just one row count result for a statement. No result, a result set or a second result
// throws; captured errors give ERRORS; otherwise the set's status decides. out_rowCount is written
// only when the count is known.
BatchResult::Type ProcessResults(IQueryExecutor& in_executor, IParameterSetIter& in_outputParams,
                                 IParameterSetStatusSet& in_paramSetStatusSet,
                                 InterceptingWarningListener& in_listener, uint64_t& out_rowCount)
{
    IQueryExecutor::Result code = IQueryExecutor::RESULT_0;
    Support::AutoPtr<IQueryExecutor::Results> results(in_executor.GetResults(code));
    BATCH_ASSERT(!results.IsNull());

    IResult* result = results->Next(in_listener, in_outputParams, in_paramSetStatusSet);
    if (!result)
        ThrowBatchError(L"ExecuteBatchNoResults");
    if (ROW_COUNT != result->GetResultType())
        ThrowBatchError(L"ExecuteBatchResultSet");

    bool hasErrors = false;
    {
        // Checked after Next(), which is given the listener and so can still post errors; the lock
        // covers just the read.
        CriticalSectionLock lock(in_listener.GetLock());
        hasErrors = in_listener.HasErrors();
    }

    BatchResult::Type outcome = BatchResult::ERRORS;
    if (hasErrors) {
        BATCH_ASSERT(DSI_PARAMSET_ERROR == in_paramSetStatusSet.GetStatus(1));
    } else {
        const DSIParamSetStatus status = in_paramSetStatusSet.GetStatus(1);
        switch (status) {
        case DSI_PARAMSET_SUCCESS:
        case DSI_PARAMSET_SUCCESS_WITH_INFO:
        case DSI_PARAMSET_DIAG_UNAVAILABLE:
            TALVIK_TRACE(2, "%d", static_cast<int>(status));
            outcome = result->GetRowCount(out_rowCount) ? BatchResult::KNOWN_ROWCOUNT
                                                        : BatchResult::UNKNOWN_ROWCOUNT;
            break;
        case DSI_PARAMSET_UNUSED:
            TALVIK_ABORT("The only parameter set was unused!");
        // A failed status with nothing captured is turned into an error here, so that an ERRORS
        // outcome comes with at least one entry in the listener.
        case DSI_PARAMSET_ERROR:
            ThrowBatchError(L"ExecuteBatchUnknownError");
        default:
            TALVIK_ABORT("Invalid enum value %ld", static_cast<long>(status));
        }
    }

    // Runs even when the outcome is already known: a second result throws and replaces a good row
    // count with ERRORS.
    if (results->Next(in_listener, in_outputParams, in_paramSetStatusSet))
        ThrowBatchError(L"ExecuteBatchMultipleResults");
    return outcome;
}

// Runs one statement with an engine and executor of its own. What is thrown in the try block
// becomes a captured error and an ERRORS outcome, so the batch can go on to the next text.
BatchResult::Type ExecuteStatementForBatch(IStatement& in_statement, const talvik_wstring& in_sql,
                                           InterceptingWarningListener& in_listener,
                                           uint64_t& out_rowCount)
{
    try {
        Support::AutoPtr<IDataEngine> engine(in_statement.CreateDataEngine());
        engine->SetDirectExecute();
        // The executor goes before the engine that made it.
        Support::AutoPtr<IQueryExecutor> executor(engine->Prepare(in_sql));
        // A batch has no parameter values to bind, so a statement that wants some is refused
        // before it executes.
        if (0 != executor->GetNumParams())
            ThrowBatchError(L"ExecuteBatchParameters");

        EmptyParamSetStatusSet statuses;
        EmptyParamSetIter inputParams;
        EmptyParamSetIter outputParams;

        const int32_t mode = executor->GetPushedParamMode();
        // Mode 1 asks for parameters after Execute(), so finalizing waits until then; in other
        // modes, such as the default 0, it comes before Execute().
        if (1 != mode)
            executor->FinalizePushedParamData();
        executor->Execute(&in_listener, &inputParams, &outputParams, &statuses);
        if (1 == mode) {
            uint32_t paramSet = 0;
            uint16_t param = 0;
            if (executor->GetNextPushedParamRequested(paramSet, param))
                TALVIK_ABORT("A query without parameters may not return true from "
                             "IQueryExecutor::GetNextPushedParamRequested()");
            executor->FinalizePushedParamData();
        }
        const BatchResult::Type outcome =
            ProcessResults(*executor, outputParams, statuses, in_listener, out_rowCount);
        // Resetting here, while statuses and the iterators still exist, matters because those were
        // declared later and would otherwise be destroyed before the executor that was given them.
        executor.Reset();
        engine.Reset();
        return outcome;
    } catch (...) {
        in_listener.AddError(ErrorException::GetCurrentExceptionAsErrorException());
        return BatchResult::ERRORS;
    }
}

}  // namespace

IStatement::IStatement() : m_interceptingListener(nullptr)
{
}

IStatement::~IStatement()
{
    delete m_interceptingListener;
}

// Runs the texts in order and returns a result that the caller owns, ready for its first
// MoveNext(). A failing statement becomes an entry in it, while an exception outside statement
// execution, such as one from ToNativeSQL(), ends the batch and reaches the caller.
IBatchResult* IStatement::ExecuteBatch(const std::vector<talvik_wstring>& in_sqlTexts)
{
    Support::AutoPtr<BatchResult> batch(new BatchResult(in_sqlTexts.size()));

    IConnection* connection = GetParentConnection();
    // Only bit 0 counts: 1 and 3 stop the batch at the first error, 0 and 2 let it go on.
    const bool stopOnError = 0 != (connection->GetProperty(DSI_CONN_STOP_ON_ERROR)->GetUInt32Value() & 1u);
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    const int32_t nativeSqlOnPrepare =
        driver->GetProperty(DSI_DRIVER_NATIVE_SQL_ON_PREPARE)->GetInt32Value();
    const int32_t queryLogLevel =
        driver->GetProperty(DSI_DRIVER_PREPARED_QUERY_LOG_LEVEL)->GetInt32Value();

    // Made at the first batch and kept for later ones; the destructor frees it.
    if (!m_interceptingListener)
        m_interceptingListener = new InterceptingWarningListener(this);
    InterceptingWarningListener& listener = *m_interceptingListener;
    listener.Attach();

    Support::ILogger* log = GetLog();
    try {
        for (size_t i = 0; i < in_sqlTexts.size(); ++i) {
            talvik_wstring sql = in_sqlTexts[i];
            if (1 == nativeSqlOnPrepare) {
                // Logging has its own try, so a failed conversion or log write is noted and the
                // statement still runs.
                try {
                    TALVIK_LOG_DEBUG(log, LOG_FILE, LOG_NS, LOG_CLASS, LOG_FN,
                                     "Query before IConnection::ToNativeSql: %s",
                                     in_sqlTexts[i].GetAsAnsiString(Support::ENC_UTF_8).c_str());
                } catch (...) {
                    ErrorException::LogCurrentException(log, LOG_FILE, LOG_NS, LOG_CLASS, LOG_FN, __LINE__);
                }
                talvik_wstring native(L"");
                connection->ToNativeSQL(in_sqlTexts[i], native);
                sql = native;
            }
            if (4 == queryLogLevel) {
                try {
                    TALVIK_LOG_INFO(log, LOG_FILE, LOG_NS, LOG_CLASS, LOG_FN, "Executing query: %s",
                                    sql.GetAsAnsiString(Support::ENC_UTF_8).c_str());
                } catch (...) {
                    ErrorException::LogCurrentException(log, LOG_FILE, LOG_NS, LOG_CLASS, LOG_FN, __LINE__);
                }
            }

            uint64_t rowCount = 0;
            const BatchResult::Type outcome = ExecuteStatementForBatch(*this, sql, listener, rowCount);
            // A count may have been written before a later failure: with 12 rows and then a second
            // result, the outcome is ERRORS, and the log would show ERRORS(12) instead of
            // ERRORS(0).
            if (BatchResult::KNOWN_ROWCOUNT != outcome)
                rowCount = 0;
            try {
                TALVIK_LOG_DEBUG(log, LOG_FILE, LOG_NS, LOG_CLASS, LOG_FN,
                                 "Result for statement %d is %s(%llu)", static_cast<int>(i),
                                 BatchResult::TypeName(outcome),
                                 static_cast<unsigned long long>(rowCount));
            } catch (...) {
                ErrorException::LogCurrentException(log, LOG_FILE, LOG_NS, LOG_CLASS, LOG_FN, __LINE__);
            }

            bool stop = false;
            if (BatchResult::KNOWN_ROWCOUNT == outcome) {
                batch->AddRowCount(rowCount, true);
            } else if (BatchResult::UNKNOWN_ROWCOUNT == outcome) {
                batch->AddRowCount(0, false);
            } else {
                // The lock covers the swap that empties the listener's list, so an error posted
                // from another thread can't slip in halfway.
                CriticalSectionLock lock(listener.GetLock());
                batch->AddErrors(listener.GetErrors());
                stop = stopOnError;
            }
            // What was posted after the outcome was taken goes to the statement.
            listener.FlushErrors();
            // Statements after the failed one get no entry: with five texts and an error in the
            // third, the result holds three.
            if (stop)
                break;
        }
    } catch (...) {
        // Restores the statement's own listener and passes on errors still held before the
        // exception leaves; without it the next batch would assert in Attach().
        listener.Detach();
        throw;
    }
    listener.Detach();
    // MoveNext() asserts until this has run.
    batch->Finish();
    return batch.Detach();
}

}  // namespace DSI
}  // namespace Talvik
