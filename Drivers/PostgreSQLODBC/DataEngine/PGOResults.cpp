// The result list, deferred errors' home, and the notice processor.
#include "PGOResults.h"

#include "IWarningListener.h"
#include "PGOClient.h"
#include "PGOResultSet.h"

namespace Talvik {
namespace PostgreSQLODBC {

void PGOResults::AddResultSet(PGOResultSet* in_result)
{
    AddMarkedResult(static_cast<DSI::IResult*>(in_result), RESULT_SET);
}

void PGOResults::AddSetCounts(PGOSetCountsResult* in_result)
{
    AddMarkedResult(static_cast<DSI::IResult*>(in_result), SET_COUNTS);
}

void PGOResults::AddOtherResult(DSI::IResult* in_result) { AddMarkedResult(in_result, OTHER); }

namespace {

// The result as a T when its mark is in_kind's; an unmarked one is asked.
template <typename T>
T* OfKind(DSI::IResult* in_result, uint8_t in_mark, uint8_t in_kind, uint8_t in_unmarked)
{
    if (in_mark == in_kind)
        return static_cast<T*>(in_result);
    return in_mark == in_unmarked && in_result ? dynamic_cast<T*>(in_result) : nullptr;
}

}  // namespace

PGOResultSet* PGOResults::CurrentResultSet()
{
    return OfKind<PGOResultSet>(GetCurrentResult(), GetCurrentMark(), RESULT_SET, UNMARKED);
}

PGOSetCountsResult* PGOResults::CurrentSetCounts()
{
    return OfKind<PGOSetCountsResult>(GetCurrentResult(), GetCurrentMark(), SET_COUNTS, UNMARKED);
}

bool PGOResults::Next()
{
    // Wherever the application left the current result, what is left of
    // its rows goes first and the results after them join the list.
    if (PGOSetCountsResult* counts = CurrentSetCounts())
        if (counts->NextSet())
            return true;
    if (PGOResultSet* current = CurrentResultSet())
        current->FinishRows();
    if (DSI::DSIResults::Next()) {
        if (m_keptNotices)
            PostKeptNotices(GetCurrentResult());
        ReleaseIfNothingLeft();
        return true;
    }
    if (!m_client || m_finished)
        return false;
    // The turn goes on only once nothing of the execution is still to come
    // (or what was left was dropped): there is nothing more to ask for.
    if (!m_client->HoldsTurn(m_executionNumber)) {
        m_finished = true;
        return false;
    }
    IPGOResultSet* next = nullptr;
    try {
        next = m_client->GetNextResult(m_executionNumber);
    } catch (...) {
        // The execution ends with the error: nothing is current, nothing follows.
        m_finished = true;
        throw;
    }
    if (!next) {
        EndExecution(*m_client);
        return false;
    }
    PGOResultSet* set = static_cast<PGOResultSet*>(next);
    AddResultSet(set);
    set->SetOwningResults(this);
    ReleaseIfNothingLeft();
    // A count holds the turn only while the server may still send more:
    // handed on with later results of this execution still due, the turn
    // would let another statement's command read them as its own.
    if (set->GetResultType() == DSI::ROW_COUNT && m_client->IsExecutionComplete(m_executionNumber, false))
        EndExecution(*m_client);
    return true;
}

void PGOResults::EndExecution(PGOClient& io_client)
{
    io_client.FinishExecution(m_executionNumber);
    m_finished = true;
}

void PGOResults::ReleaseIfNothingLeft()
{
    // A row result whose rows are all on the client hands the turn on at
    // once; the others once their last row is taken.
    if (PGOResultSet* current = CurrentResultSet())
        current->ReleaseIfNothingLeft();
}

void PGOResults::CancelStreaming()
{
    try {
        if (PGOResultSet* current = CurrentResultSet())
            current->CancelRemainingRows();
    } catch (...) {
        // Not cancelled: the rows are read and dropped instead.
    }
}

void PGOResults::Clear()
{
    const bool drain = m_client && GetResultsCount() > 0 && !m_finished;
    if (drain)
        CancelStreaming();
    m_finished = false;
    if (m_keptNotices)
        PostKeptNotices(nullptr);
    DSI::DSIResults::Clear();
    if (drain)
        m_client->DiscardPendingResults(m_executionNumber);
}

struct PGOResults::NoticeList {
    struct Kept {
        const DSI::IResult* m_result;
        Support::IWarningListener* m_listener;
        std::vector<std::string> m_notices;
    };
    std::vector<Kept> m_kept;
};

void PGOResults::NoticeListDelete::operator()(NoticeList* in_list) const
{
    delete in_list;
}

void PGOResults::KeepNotices(const DSI::IResult* in_result, std::vector<std::string>& in_notices)
{
    if (in_notices.empty() || !m_client)
        return;
    if (!m_keptNotices)
        m_keptNotices.reset(new NoticeList);
    m_keptNotices->m_kept.push_back(NoticeList::Kept{in_result, m_client->HolderListener(), std::move(in_notices)});
    in_notices.clear();
}

void PGOResults::PostKeptNotices(const DSI::IResult* in_result)
{
    std::vector<NoticeList::Kept>& all = m_keptNotices->m_kept;
    auto kept = all.begin();
    while (kept != all.end()) {
        if (in_result && kept->m_result != in_result) {
            ++kept;
            continue;
        }
        for (const std::string& notice : kept->m_notices)
            AutoNotificationProcessor::PostLibPQWarning(kept->m_listener, notice.c_str());
        kept = all.erase(kept);
    }
    if (all.empty())
        m_keptNotices.reset();
}

void AutoNotificationProcessor::PostLibPQWarning(void* in_listener, const char* in_message)
{
    if (!in_listener || !in_message)
        return;
    // Notices arrive in the client encoding, UTF-8.
    Support::talvik_wstring text;
    text.SetFromUTF8(std::string(in_message));
    static_cast<Support::IWarningListener*>(in_listener)
        ->PostPreformattedWarning(Support::DIAG_GENERAL_WARNING, 0, text, -1, -1);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
