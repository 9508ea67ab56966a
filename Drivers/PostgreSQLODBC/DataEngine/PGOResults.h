// The result list of one query executor: the results gathered while executing
// and, on demand, the execution's later server results.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DSIResults.h"
#include "DSISimpleResultSet.h"

namespace Talvik {
namespace Support {
class IWarningListener;
}

namespace PostgreSQLODBC {

class PGOClient;
class PGOResultSet;
class PGOSetCountsResult;

class PGOResults : public DSI::DSIResults {
public:
    explicit PGOResults(int in_executionNumber)
        : m_client(nullptr), m_executionNumber(in_executionNumber), m_finished(false)
    {
    }

    // Borrowed; set by the executor's first execution.
    void SetClient(PGOClient* in_client) { m_client = in_client; }
    // The server's notices that came before a later result of the list,
    // moved out of in_notices, for the listener of the statement now reading
    // it: warnings of the Next that makes the result current, or of the
    // Clear that drops it unread.
    void KeepNotices(const DSI::IResult* in_result, std::vector<std::string>& in_notices);

    // Take the result, known to be of its kind: the list then reaches it
    // without a cast. A result added as a plain IResult is asked its kind.
    void AddResultSet(PGOResultSet* in_result);
    void AddSetCounts(PGOSetCountsResult* in_result);
    void AddOtherResult(DSI::IResult* in_result);

    // The next result: one already listed, else the server's next one (the
    // turn is given back when none is left or the new one only counts rows).
    bool Next() override;
    // Empties the list and drops what the server still has for the execution.
    void Clear();
    // Before what the server still has for the execution is dropped: a
    // single-row stream still running is cancelled rather than read.
    void CancelStreaming();
    // The current result gives the turn back when the server has nothing
    // more to send for the execution.
    void ReleaseIfNothingLeft();
    // The server has nothing more for the execution: Next stops at the end
    // of the list, without asking for the turn again.
    void SetExecutionFinished() { m_finished = true; }
    // The execution ends: the turn goes on and the list is finished. Every
    // end of an execution whose results the list holds comes through here.
    void EndExecution(PGOClient& io_client);

private:
    enum Mark : uint8_t { UNMARKED = 0, RESULT_SET = 1, SET_COUNTS = 2, OTHER = 3 };
    // The current result as each kind; null when it is of another.
    PGOResultSet* CurrentResultSet();
    PGOSetCountsResult* CurrentSetCounts();

    // Posts the notices kept for in_result (all of them when null).
    void PostKeptNotices(const DSI::IResult* in_result);

    PGOClient* m_client;
    int m_executionNumber;
    bool m_finished;
    // The notices kept, made at the first: most executions never keep one,
    // and their results are made and dropped without its code.
    struct NoticeList;
    struct NoticeListDelete {
        void operator()(NoticeList* in_list) const;
    };
    std::unique_ptr<NoticeList, NoticeListDelete> m_keptNotices;
};

// The row counts of the parameter sets that one multi-row statement ran,
// one set after another from a single result: each set inserted its one row
// when the statement's count is its row count; otherwise a set's own count
// is not known.
class PGOSetCountsResult : public DSI::DSISimpleRowCountResult {
public:
    PGOSetCountsResult(uint32_t in_sets, uint64_t in_statementCount)
        : DSI::DSISimpleRowCountResult(in_statementCount == in_sets ? 1u : 0xFFFFFFFFu),
          m_setsLeft(in_sets)
    {
    }
    // Moves to the next set's count; false after the last set.
    bool NextSet() { return m_setsLeft > 1 && --m_setsLeft > 0; }

private:
    uint32_t m_setsLeft;
};

// The notice processor of the wire connection: every server notice becomes a
// 01000 warning of the listener (an IWarningListener) it was registered with.
struct AutoNotificationProcessor {
    static void PostLibPQWarning(void* in_listener, const char* in_message);
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
