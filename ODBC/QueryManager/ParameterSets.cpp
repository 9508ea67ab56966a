#include "ParameterSets.h"

#include <sql.h>
#include <sqlext.h>

#include "AppDescriptor.h"
#include "TalvikAssert.h"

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
    return m_current == m_end ? 0 : m_current->StartOffset + m_position;
}

ParameterSets::ParameterSets(const AppDescriptor& in_apd, bool in_hasParameters)
    : m_chunks(CreateChunks(in_apd, in_hasParameters)),
      m_total(in_hasParameters ? ArraySize(in_apd) : 1),
      m_count(GetUnignoredParamSets(m_chunks))
{
}

ParameterSets::ParameterSets(const ChunkVector& in_chunks, uint32_t in_totalNumParameterSets)
    : m_chunks(in_chunks), m_total(in_totalNumParameterSets), m_count(GetUnignoredParamSets(m_chunks))
{
}

ParameterSets::ChunkVector ParameterSets::CreateChunks(const AppDescriptor& in_apd,
                                                       bool in_hasParameters)
{
    ChunkVector chunks;
    if (!in_hasParameters) {
        chunks.push_back(ParamSetChunk{0, 1, 0});
        return chunks;
    }
    const uint32_t rows = ArraySize(in_apd);
    if (rows == 0)
        return chunks;
    const SQLUSMALLINT* operations = in_apd.GetHeader().m_arrayStatusPtr;
    if (!operations) {
        chunks.push_back(ParamSetChunk{0, rows, 0});
        return chunks;
    }
    uint32_t setsBefore = 0;
    bool open = false;
    uint32_t start = 0;
    for (uint32_t row = 0; row < rows; ++row) {
        if (operations[row] == SQL_PARAM_IGNORE) {
            if (open) {
                chunks.push_back(ParamSetChunk{start, row - start, setsBefore});
                setsBefore += row - start;
                open = false;
            }
        } else if (!open) {
            open = true;
            start = row;
        }
    }
    if (open)
        chunks.push_back(ParamSetChunk{start, rows - start, setsBefore});
    return chunks;
}

uint32_t ParameterSets::GetUnignoredParamSets(const ChunkVector& in_chunks)
{
    return in_chunks.empty() ? 0 : in_chunks.back().DSIIStartOffset + in_chunks.back().NumParamSets;
}

}  // namespace ODBC
}  // namespace Talvik
