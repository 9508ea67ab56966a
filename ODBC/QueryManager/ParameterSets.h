// ParameterSets: the rows of an execution's parameter arrays that are to be
// executed, as runs (chunks) of consecutive rows that are not ignored, and the
// iterator that walks them in order.
#pragma once

#include <cstdint>
#include <vector>

namespace Talvik {
namespace ODBC {

class AppDescriptor;

class ParameterSets {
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

    static ChunkVector CreateChunks(const AppDescriptor& in_apd, bool in_hasParameters);
    static uint32_t GetUnignoredParamSets(const ChunkVector& in_chunks);
    static bool ComparePhysicalIndices(const ParamSetChunk& in_left, const ParamSetChunk& in_right)
    {
        return in_left.StartOffset < in_right.StartOffset;
    }

    uint32_t GetTotalNumParameterSets() const { return m_total; }
    uint32_t GetNumParameterSets() const { return m_count; }
    const ChunkVector& GetChunks() const { return m_chunks; }

private:
    ChunkVector m_chunks;
    uint32_t m_total;
    uint32_t m_count;
};

}  // namespace ODBC
}  // namespace Talvik
