/*
 * Queues server results in arrival order and hands them back one at a time or, for streamed rows,
 * in blocks. Push folds a single-row result into the entry at the back when that entry is also a
 * row; TakeFront, TakeRows and DropFrontRows consume from the front, and PopFront retires each
 * finished entry. All of them keep m_count equal to the results still waiting, because TakeNotices
 * works out from it which notices are due.
 */
#include "PGOKeptResults.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "PGOCopiedRows.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace PostgreSQLODBC {

// A run of rows of one result, read from m_next on.
struct PGOKeptResults::Rows {
    PGOCopiedRows m_rows;
    size_t m_next = 0;
    // The cells of the row being taken.
    std::vector<pg_cell> m_cells;
};

namespace {
struct ResultFree {
    void operator()(pg_result* in_result) const { PQclear(in_result); }
};
typedef std::unique_ptr<pg_result, ResultFree> ResultPtr;
}  // namespace

// Defined here, not in the header, because destroying an Entry's unique_ptr needs Rows to be a
// complete type.
PGOKeptResults::PGOKeptResults() = default;

PGOKeptResults::~PGOKeptResults()
{
    Clear();
}

// The queue must not be empty.
ExecStatusType PGOKeptResults::FrontStatus() const
{
    const Entry& front = m_entries.front();
    return front.m_rows ? PGRES_SINGLE_TUPLE : PQresultStatus(front.m_result);
}

void PGOKeptResults::Push(pg_result* in_result)
{
    // Owns the result from the first line, so a folded row is freed on return, its cells having
    // been copied, and a throw from emplace_back frees it too.
    ResultPtr result(in_result);
    // Rows behind a row are the same result's: the wire gives its closing
    // result before another result's rows.
    if (PQresultStatus(in_result) == PGRES_SINGLE_TUPLE && !m_entries.empty()) {
        // A run's shape is a row result too.
        Entry& back = m_entries.back();
        if (PQresultStatus(back.m_result) == PGRES_SINGLE_TUPLE) {
            try {
                if (!back.m_rows) {
                    // The first row becomes the run's shape and its first row.
                    std::unique_ptr<Rows> rows(new Rows);
                    // The run is built aside and attached only when both rows went in; otherwise
                    // the back entry is still a plain row and the new one gets its own entry.
                    if (rows->m_rows.Append(back.m_result) && rows->m_rows.Append(in_result)) {
                        back.m_rows = std::move(rows);
                        ++m_count;
                        ++m_pushed;
                        return;
                    }
                } else if (back.m_rows->m_rows.Append(in_result)) {
                    ++m_count;
                    ++m_pushed;
                    return;
                }
            } catch (const std::bad_alloc&) {
                // Kept as the wire gave it, below.
            }
        }
    }
    m_entries.emplace_back();
    m_entries.back().m_result = result.release();
    ++m_count;
    ++m_pushed;
}

pg_result* PGOKeptResults::TakeFront()
{
    Entry& front = m_entries.front();
    if (!front.m_rows) {
        pg_result* result = front.m_result;
        // Cleared so that PopFront, which frees the entry's result, leaves the caller's alone.
        front.m_result = nullptr;
        PopFront();
        return result;
    }
    Rows& rows = *front.m_rows;
    const size_t columns = rows.m_rows.GetColumnCount();
    rows.m_cells.resize(columns);
    for (size_t c = 0; c < columns; ++c)
        rows.m_cells[c] = rows.m_rows.Cell(rows.m_next, c);
    pg_result* row = PQmakeRowResult(front.m_result, rows.m_cells.data());
    if (!row)
        TALVIK_THROW(std::bad_alloc());
    // Counted only once the row result exists, so a failed allocation changes nothing. PopFront
    // then subtracts the run's remaining rows, which is 0 here.
    --m_count;
    if (++rows.m_next == rows.m_rows.size())
        PopFront();
    return row;
}

void PGOKeptResults::TakeNotices(std::vector<std::string>& out_notices, bool in_all)
{
    // A notice carries the number of results pushed before it. One held after three pushes has
    // number 3: with three taken, 3 < 3 keeps it; once the fourth is taken, 3 < 4 releases it.
    const uint64_t taken = m_pushed - m_count;
    while (!m_notices.empty() && (in_all || m_notices.front().first < taken)) {
        out_notices.push_back(std::move(m_notices.front().second));
        m_notices.pop_front();
        --m_held;
    }
}

pg_result* PGOKeptResults::TakeRows(size_t in_max)
{
    if (m_entries.empty() || FrontStatus() != PGRES_SINGLE_TUPLE)
        return nullptr;
    // Copies the column descriptions without rows; PQsetvalue adds a row whenever the row index
    // equals the current row count.
    ResultPtr block(PQcopyResult(m_entries.front().m_result, PG_COPYRES_ATTRS));
    if (!block)
        TALVIK_THROW(std::bad_alloc());
    // Copied first, taken after: a failure leaves every row kept.
    size_t taken = 0;
    for (auto entry = m_entries.begin(); entry != m_entries.end() && taken < in_max; ++entry) {
        if (entry->m_rows) {
            const Rows& rows = *entry->m_rows;
            const size_t columns = rows.m_rows.GetColumnCount();
            for (size_t r = rows.m_next; r < rows.m_rows.size() && taken < in_max; ++r, ++taken)
                for (size_t c = 0; c < columns; ++c) {
                    const pg_cell cell = rows.m_rows.Cell(r, c);
                    if (!PQsetvalue(block.get(), static_cast<int>(taken), static_cast<int>(c), cell.value,
                                    cell.length))
                        TALVIK_THROW(std::bad_alloc());
                }
        } else if (PQresultStatus(entry->m_result) == PGRES_SINGLE_TUPLE) {
            const int columns = PQnfields(entry->m_result);
            for (int c = 0; c < columns; ++c) {
                const pg_cell cell = PQgetCell(entry->m_result, 0, c);
                if (!PQsetvalue(block.get(), static_cast<int>(taken), c, cell.value, cell.length))
                    TALVIK_THROW(std::bad_alloc());
            }
            ++taken;
        } else {
            break;
        }
    }
    // Nothing here allocates, so the removal cannot stop halfway. With 4 taken from a run of 5 at
    // m_next 2 followed by a lone row, the first pass drops 3 and the run, the second the lone
    // row.
    for (size_t left = taken; left != 0;) {
        Entry& front = m_entries.front();
        if (!front.m_rows) {
            PopFront();
            --left;
            continue;
        }
        const size_t here = std::min(left, front.m_rows->m_rows.size() - front.m_rows->m_next);
        front.m_rows->m_next += here;
        m_count -= here;
        left -= here;
        if (front.m_rows->m_next == front.m_rows->m_rows.size())
            PopFront();
    }
    return block.release();
}

// Dropped rows leave m_count and so count as taken, which makes their notices due.
void PGOKeptResults::DropFrontRows()
{
    while (!m_entries.empty() && FrontStatus() == PGRES_SINGLE_TUPLE)
        PopFront();
}

void PGOKeptResults::ClearEntries()
{
    while (!m_entries.empty())
        PopFront();
}

void PGOKeptResults::PopFront()
{
    Entry& front = m_entries.front();
    // Only the unread rows of a run are subtracted, since those read were already counted off.
    m_count -= front.m_rows ? front.m_rows->m_rows.size() - front.m_rows->m_next : 1;
    PQclear(front.m_result);
    m_entries.pop_front();
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
