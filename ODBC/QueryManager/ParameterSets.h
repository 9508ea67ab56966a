// ParameterSets: the rows of an execution's parameter arrays that are to be
// executed, as runs (chunks) of consecutive rows that are not ignored, and the
// iterator that walks them in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "IParameterSetMapper.h"

namespace Talvik {
namespace ODBC {

class AppDescriptor;

// The data store numbers only the sets it executes (1, 2, 3, ... without
// gaps); the application numbers its rows by array position. The mappings
// below translate between the two; the set-number lookups first try the chunk
// of the previous lookup, so they are not reentrant on one object.
class ParameterSets : public IParameterSetMapper {
public:
    struct ParamSetChunk {
        uint32_t StartOffset;      // application row (0-based) of the first set
        uint32_t NumParamSets;     // consecutive rows, at least 1
        uint32_t DSIIStartOffset;  // sets to execute before this chunk
    };
    typedef std::vector<ParamSetChunk> ChunkVector;

    // Walks the sets to execute; its row is 1-based among the application's rows.
    class Iterator {
    public:
        // With in_moveToFirst the iterator stands on the first set at once;
        // there must then be one.
        Iterator(const ParameterSets& in_sets, bool in_moveToFirst);

        // Moves to the next set to execute; false (and at the end) when none is left.
        bool GetNextParameterSet();
        bool IsAtEnd() const { return m_current == m_end; }
        // The application row (1-based) of the current set: the position in
        // the chunk plus the chunk's start offset.
        uint32_t GetCurrentRow() const;
        // 1-based within the current chunk; 0 before the first set and at the end.
        uint32_t GetPosition() const { return m_position; }
        // The number of sets to execute.
        uint32_t GetNumSets() const { return m_numSets; }

    private:
        uint32_t m_numSets;
        ChunkVector::const_iterator m_end;
        ChunkVector::const_iterator m_current;
        uint32_t m_position;
    };

    // The sets of the APD's arrays (SQL_DESC_ARRAY_SIZE rows, the operation
    // array in SQL_DESC_ARRAY_STATUS_PTR); one row when there are no parameters.
    ParameterSets(const AppDescriptor& in_apd, bool in_hasParameters);
    // The chunks as given, for callers that know them.
    ParameterSets(const ChunkVector& in_chunks, uint32_t in_totalNumParameterSets);
    // A copy's lookup cache starts at its own first chunk.
    ParameterSets(const ParameterSets& in_other);
    ParameterSets& operator=(const ParameterSets& in_other);
    ~ParameterSets() override;

    // The sets of the APD as it is now, in the storage of the previous ones;
    // iterators made before are invalid.
    void Reload(const AppDescriptor& in_apd, bool in_hasParameters);

    static ChunkVector CreateChunks(const AppDescriptor& in_apd, bool in_hasParameters);
    // CreateChunks into out_chunks, whose entries are replaced.
    static void FillChunks(const AppDescriptor& in_apd, bool in_hasParameters,
                           ChunkVector& out_chunks);
    static uint32_t GetUnignoredParamSets(const ChunkVector& in_chunks);
    static bool ComparePhysicalIndices(const ParamSetChunk& in_left, const ParamSetChunk& in_right)
    {
        return in_left.StartOffset < in_right.StartOffset;
    }

    uint32_t GetTotalNumParameterSets() const { return m_total; }
    uint32_t GetNumParameterSets() const { return m_count; }
    const ChunkVector& GetChunks() const { return m_chunks; }

    // Lenient, for diagnostics: a number below 1 passes unchanged, one above
    // the count is traced and becomes -2 (SQL_ROW_NUMBER_UNKNOWN); otherwise
    // the application row (1-based).
    int MapDSIIParameterSetToApplicationParameterSet(int in_dsiiParamSet) const override;
    // The set number must lie in 1 to the count (an internal error otherwise).
    uint32_t MapDSIIParameterSetToApplicationParameterSetStrict(uint32_t in_dsiiParamSet) const;
    // A 0-based application row of a chunk to its 1-based set number; an
    // ignored row or one beyond the total is an internal error.
    uint32_t MapApplicationParameterSetToDSIIParameterSet(uint32_t in_physicalIndex) const;

private:
    // The chunk that holds 0-based data-store index in_index (below the count).
    const ParamSetChunk& FindChunkOfDSIIIndex(uint32_t in_index) const;

    ChunkVector m_chunks;
    uint32_t m_total;
    uint32_t m_count;
    mutable size_t m_lastChunk;  // index into m_chunks of the latest lookup
};

}  // namespace ODBC
}  // namespace Talvik
