// PGOKeptResults: the results of the turn's holder read off the wire ahead of
// it, in the order they came, until the holder takes them. A run of
// single-row-mode rows behind the first is kept compactly (copied rows: the
// texts back to back, a few bytes a cell), not as a server result per row,
// so that a transaction command that must first read the rest of a streaming
// result keeps those rows in less room than the whole result would take;
// each row becomes a row result of its own again as it is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WireClient.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOKeptResults {
public:
    PGOKeptResults();
    ~PGOKeptResults();
    PGOKeptResults(const PGOKeptResults&) = delete;
    PGOKeptResults& operator=(const PGOKeptResults&) = delete;

    bool empty() const { return m_count == 0; }
    // The results kept, each row counted.
    size_t size() const { return m_count; }
    // The first result's status; empty: none to ask for.
    ExecStatusType FrontStatus() const;

    // Keeps in_result (owned from here on, also when this throws) behind
    // the others.
    void Push(pg_result* in_result);
    // The first result, handed over to the caller, who frees it; a row kept
    // compactly comes as the row result the wire gave, with the same columns
    // and cells. Throws std::bad_alloc when memory runs out (the row stays).
    pg_result* TakeFront();
    // Up to in_max of the single-row-mode rows at the front as one result
    // of their columns (PGRES_TUPLES_OK), handed over to the caller; null
    // when the front holds no rows. Throws std::bad_alloc when memory runs
    // out (the rows stay).
    pg_result* TakeRows(size_t in_max);
    // Frees the single-row-mode rows at the front.
    void DropFrontRows();
    // Frees everything kept (the notices held stay).
    void Clear()
    {
        if (!m_entries.empty())
            ClearEntries();
    }

    // A server notice held for the result it came before: the one kept
    // next, or taken off the wire next while none is kept (in_afterReady:
    // the wire had read a result not yet taken, which comes first). Posted
    // when it came, it would answer the call reading an earlier result.
    void HoldNotice(const char* in_text, bool in_afterReady)
    {
        m_notices.emplace_back(m_pushed + (in_afterReady ? 1 : 0), in_text);
        ++m_held;
    }
    // A result taken off the wire while none was kept: it counts among the
    // results taken.
    void CountTakenFromWire() { ++m_pushed; }
    bool HasNotices() const { return m_held != 0; }
    // Neither a result nor a notice is held.
    bool Idle() const { return (m_count | m_held) == 0; }
    // Moves into out_notices, in their order, the notices of the results
    // taken so far; in_all: every notice held.
    void TakeNotices(std::vector<std::string>& out_notices, bool in_all);

private:
    struct Rows;
    struct Entry {
        // A result, or the shape of a run of rows (a row result of theirs,
        // never handed out) when m_rows is set.
        pg_result* m_result = nullptr;
        std::unique_ptr<Rows> m_rows;
    };
    void PopFront();
    void ClearEntries();

    std::deque<Entry> m_entries;
    size_t m_count = 0;
    // Results kept (or taken off the wire) since construction: the results
    // taken are the first m_pushed - m_count of them.
    uint64_t m_pushed = 0;
    // Each held notice with the number of the result it came before.
    std::deque<std::pair<uint64_t, std::string>> m_notices;
    size_t m_held = 0;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
