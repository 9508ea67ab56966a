/*
 * Reduces an application's parameter array to runs of consecutive rows that are to be executed,
 * and translates between array rows and the gapless set numbers of the data store. FillChunks
 * builds the runs in ascending order and gives each one the number of sets before it, so a lookup
 * in either direction is a binary search and an addition. The counts come from the same run list,
 * so whatever replaces the list must renew them with it. Iterators point into the list and hold
 * only while it is unchanged.
 */
#include "ParameterSets.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "AppDescriptor.h"
#include "TalvikAssert.h"
#include "trace.h"

namespace Talvik {
namespace ODBC {

namespace {

// SQL_DESC_ARRAY_SIZE and SQL_DESC_ARRAY_STATUS_PTR of the APD. An array
// size beyond 32 bits counts as the largest 32-bit number.
uint32_t ArraySize(const AppDescriptor& in_apd)
{
    const SQLULEN size = in_apd.GetHeader().m_arraySize;
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

}  // namespace

ParameterSets::Iterator::Iterator(const ParameterSets& in_sets, bool in_moveToFirst)
    : m_numSets(in_sets.GetNumParameterSets()),
      m_end(in_sets.m_chunks.end()),
      m_current(in_sets.m_chunks.begin()),
      m_position(0)
{
    if (!in_moveToFirst)
        return;
    // FillChunks never makes an empty chunk, but a list given to the chunk constructor may hold
    // one, so empty chunks are stepped over here and in GetNextParameterSet.
    while (m_current != m_end && m_current->NumParamSets == 0)
        ++m_current;
    if (m_current == m_end)
        TALVIK_ABORT("Assertion Failed: %s", "GetNextParameterSet(unused)");
    m_position = 1;
}

bool ParameterSets::Iterator::GetNextParameterSet()
{
    if (m_current == m_end)
        return false;
    // An iterator made without in_moveToFirst has position 0, so its first call only raises that
    // to 1 and stands on the first set of the first chunk.
    if (m_position < m_current->NumParamSets) {
        ++m_position;
        return true;
    }
    do {
        ++m_current;
    } while (m_current != m_end && m_current->NumParamSets == 0);
    if (m_current == m_end) {
        m_position = 0;
        return false;
    }
    m_position = 1;
    return true;
}

uint32_t ParameterSets::Iterator::GetCurrentRow() const
{
    // A 0-based start plus a 1-based position gives a 1-based row: start 3 and position 2 is row
    // 5. The end answers 0, which is no row.
    return m_current == m_end ? 0 : m_current->StartOffset + m_position;
}

ParameterSets::ParameterSets(const AppDescriptor& in_apd, bool in_hasParameters)
    : m_total(0), m_count(0), m_lastChunk(0)
{
    Reload(in_apd, in_hasParameters);
}

void ParameterSets::Reload(const AppDescriptor& in_apd, bool in_hasParameters)
{
    FillChunks(in_apd, in_hasParameters, m_chunks);
    // The total counts ignored rows too, while m_count covers only the rows to execute.
    m_total = in_hasParameters ? ArraySize(in_apd) : 1;
    m_count = GetUnignoredParamSets(m_chunks);
    m_lastChunk = 0;
}

ParameterSets::ParameterSets(const ChunkVector& in_chunks, uint32_t in_totalNumParameterSets)
    : m_chunks(in_chunks),
      m_total(in_totalNumParameterSets),
      m_count(GetUnignoredParamSets(m_chunks)),
      m_lastChunk(0)
{
}

ParameterSets::ParameterSets(const ParameterSets& in_other)
    : IParameterSetMapper(),
      m_chunks(in_other.m_chunks),
      m_total(in_other.m_total),
      m_count(in_other.m_count),
      m_lastChunk(0)
{
}

ParameterSets& ParameterSets::operator=(const ParameterSets& in_other)
{
    m_chunks = in_other.m_chunks;
    m_total = in_other.m_total;
    m_count = in_other.m_count;
    m_lastChunk = 0;
    return *this;
}

ParameterSets::~ParameterSets() {}

const ParameterSets::ParamSetChunk& ParameterSets::FindChunkOfDSIIIndex(uint32_t in_index) const
{
    if (m_lastChunk < m_chunks.size()) {
        const ParamSetChunk& last = m_chunks[m_lastChunk];
        // The lower bound is tested first so that the unsigned subtraction cannot wrap.
        if (in_index >= last.DSIIStartOffset && in_index - last.DSIIStartOffset < last.NumParamSets)
            return last;
    }
    // The last chunk whose first data-store index is not above in_index.
    ChunkVector::const_iterator it = std::upper_bound(
        m_chunks.begin(), m_chunks.end(), in_index,
        [](uint32_t in_value, const ParamSetChunk& in_chunk) {
            return in_value < in_chunk.DSIIStartOffset;
        });
    // FillChunks starts its first chunk at data-store index 0, so the search ends at the beginning
    // only for an empty list, which the callers' check against m_count has already ruled out.
    TALVIK_ASSERT(it != m_chunks.begin());
    --it;
    m_lastChunk = static_cast<size_t>(it - m_chunks.begin());
    return *it;
}

int ParameterSets::MapDSIIParameterSetToApplicationParameterSet(int in_dsiiParamSet) const
{
    if (in_dsiiParamSet < 1)
        return in_dsiiParamSet;
    if (static_cast<uint32_t>(in_dsiiParamSet) > m_count) {
        TALVIK_TRACE(1, "Invalid DSII paramset %zd, only %zu non-ignored paramsets in total.",
                     static_cast<ptrdiff_t>(in_dsiiParamSet), static_cast<size_t>(m_count));
        return SQL_ROW_NUMBER_UNKNOWN;
    }
    const uint32_t index = static_cast<uint32_t>(in_dsiiParamSet) - 1;
    const ParamSetChunk& chunk = FindChunkOfDSIIIndex(index);
    // With row 2 of 4 ignored the chunks are {0,1,0} and {2,2,1}. Set 3 has index 2, falls into
    // the second chunk and becomes 2 - 1 + 2 + 1 = row 4.
    return static_cast<int>(index - chunk.DSIIStartOffset + chunk.StartOffset + 1);
}

uint32_t ParameterSets::MapDSIIParameterSetToApplicationParameterSetStrict(
    uint32_t in_dsiiParamSet) const
{
    if (in_dsiiParamSet < 1 || in_dsiiParamSet > m_count)
        TALVIK_ABORT("Invalid row %zu passed in (must be in [1, %zu])",
                     static_cast<size_t>(in_dsiiParamSet), static_cast<size_t>(m_count));
    const uint32_t index = in_dsiiParamSet - 1;
    const ParamSetChunk& chunk = FindChunkOfDSIIIndex(index);
    return index - chunk.DSIIStartOffset + chunk.StartOffset + 1;
}

uint32_t ParameterSets::MapApplicationParameterSetToDSIIParameterSet(uint32_t in_physicalIndex) const
{
    TALVIK_ASSERT(in_physicalIndex < GetTotalNumParameterSets());
    // Only StartOffset takes part in the comparison, so the other two fields of the probe are
    // fillers.
    const ParamSetChunk probe{in_physicalIndex, 0, 0};
    ChunkVector::const_iterator it =
        std::upper_bound(m_chunks.begin(), m_chunks.end(), probe, ComparePhysicalIndices);
    // The test for the beginning must come first, since it - 1 does not exist there. The second
    // test catches rows in the gap behind a chunk.
    if (it == m_chunks.begin() || in_physicalIndex - (it - 1)->StartOffset >= (it - 1)->NumParamSets)
        TALVIK_ABORT("Ignored parameter set index %zu passed in.", static_cast<size_t>(in_physicalIndex));
    --it;
    return it->DSIIStartOffset + (in_physicalIndex - it->StartOffset) + 1;
}

ParameterSets::ChunkVector ParameterSets::CreateChunks(const AppDescriptor& in_apd,
                                                       bool in_hasParameters)
{
    ChunkVector chunks;
    FillChunks(in_apd, in_hasParameters, chunks);
    return chunks;
}

void ParameterSets::FillChunks(const AppDescriptor& in_apd, bool in_hasParameters,
                               ChunkVector& out_chunks)
{
    ChunkVector& chunks = out_chunks;
    chunks.clear();
    if (!in_hasParameters) {
        // A statement without parameters still executes once, as a single set.
        chunks.push_back(ParamSetChunk{0, 1, 0});
        return;
    }
    const uint32_t rows = ArraySize(in_apd);
    // An array size of 0 leaves no chunks: the count is 0, and an iterator told to move to the
    // first set aborts.
    if (rows == 0)
        return;
    const SQLUSMALLINT* operations = in_apd.GetHeader().m_arrayStatusPtr;
    if (!operations) {
        chunks.push_back(ParamSetChunk{0, rows, 0});
        return;
    }
    uint32_t setsBefore = 0;
    bool open = false;
    uint32_t start = 0;
    for (uint32_t row = 0; row < rows; ++row) {
        // Only SQL_PARAM_IGNORE excludes a row; any other operation value executes it.
        if (operations[row] == SQL_PARAM_IGNORE) {
            if (open) {
                // An ignored row ends the open run. For execute, execute, ignore, execute this
                // adds {0,2,0} at row 2, and the run {3,1,2} is added after the loop.
                chunks.push_back(ParamSetChunk{start, row - start, setsBefore});
                setsBefore += row - start;
                open = false;
            }
        } else if (!open) {
            open = true;
            start = row;
        }
    }
    // A run that reaches the last row meets no ignored row to end it, so it is added here.
    if (open)
        chunks.push_back(ParamSetChunk{start, rows - start, setsBefore});
}

uint32_t ParameterSets::GetUnignoredParamSets(const ChunkVector& in_chunks)
{
    // The last chunk knows the sets before it, so no summing is needed: {3,1,2} gives 2 + 1 = 3.
    return in_chunks.empty() ? 0 : in_chunks.back().DSIIStartOffset + in_chunks.back().NumParamSets;
}

}  // namespace ODBC
}  // namespace Talvik
