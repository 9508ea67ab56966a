// PGOKeptResults: the results of the turn's holder read off the wire ahead of
// it, in the order they came, until the holder takes them. A run of
// single-row-mode rows behind the first is kept compactly (copied rows: the
// texts back to back, a few bytes a cell), not as a server result per row,
// so that a transaction command that must first read the rest of a streaming
// result keeps those rows in less room than the whole result would take;
// each row becomes a row result of its own again as it is taken.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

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
    // Frees everything kept.
    void Clear()
    {
        if (!m_entries.empty())
            ClearEntries();
    }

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
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
