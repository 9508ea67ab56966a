#include "ParameterSetStatusSet.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "AppDescriptor.h"
#include "DSIException.h"
#include "ImplParamDescriptor.h"
#include "ODBCSemantics.h"
#include "ParameterSets.h"
#include "QueryExecutorStatement.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

namespace {

bool IsSuccessEntry(SQLUSMALLINT in_entry)
{
    return in_entry == SQL_PARAM_SUCCESS || in_entry == SQL_PARAM_DIAG_UNAVAILABLE ||
           in_entry == SQL_PARAM_SUCCESS_WITH_INFO;
}

[[noreturn]] void ThrowInvalidStatus()
{
    TALVIK_THROW(DSI::CallbackException(Support::ODBC_ERROR,
                                        Support::talvik_wstring("InvalidExecStatusCode")));
}

}  // namespace

ParameterSetStatusSet::ParameterSetStatusSet(QueryExecutorStatement& in_statement,
                                             DSI::IQueryExecutor& in_executor,
                                             const ParameterSets& in_paramSets)
    : m_ownEntry(SQL_PARAM_UNUSED),
      m_own(nullptr),
      m_statusArray(nullptr),
      m_paramSets(&in_paramSets),
      m_highestSetSet(0),
      m_numSuccessfulSets(0),
      m_numUnusedSets(in_paramSets.GetNumParameterSets())
{
    SQLUSMALLINT* operations = in_statement.GetAPD()->GetHeader().m_arrayStatusPtr;
    SQLUSMALLINT* statuses = in_statement.GetIPD()->GetHeader().m_arrayStatusPtr;
    const uint32_t total = in_paramSets.GetTotalNumParameterSets();
    const bool private_ =
        in_statement.GetSemantics().HandleParameterSetStatuses(in_executor, statuses, operations,
                                                               total) ||
        !statuses;
    if (private_) {
        m_statusArray = MakeOwnArray(total);
    } else {
        m_statusArray = statuses;
    }
    std::fill(m_statusArray, m_statusArray + total, static_cast<SQLUSMALLINT>(SQL_PARAM_UNUSED));
    // A text without markers runs once whatever SQL_ATTR_PARAMSET_SIZE says:
    // the application's entries past that one run are unused sets.
    const SQLULEN arraySize = in_statement.GetAPD()->GetHeader().m_arraySize;
    if (m_statusArray == statuses && arraySize > total)
        std::fill(statuses + total, statuses + arraySize, static_cast<SQLUSMALLINT>(SQL_PARAM_UNUSED));
}

ParameterSetStatusSet::~ParameterSetStatusSet() {}

SQLUSMALLINT* ParameterSetStatusSet::MakeOwnArray(uint32_t in_total)
{
    if (in_total <= 1) {
        m_own = &m_ownEntry;
    } else {
        m_ownArray.reset(new SQLUSMALLINT[in_total]);
        m_own = m_ownArray.get();
    }
    return m_own;
}

uint32_t ParameterSetStatusSet::FindRow(uint32_t in_statusIndex) const
{
    TALVIK_ASSERT(in_statusIndex);
    return m_paramSets->MapDSIIParameterSetToApplicationParameterSetStrict(in_statusIndex) - 1;
}

DSI::DSIParamSetStatus ParameterSetStatusSet::GetStatus(uint32_t in_statusIndex)
{
    switch (m_statusArray[FindRow(in_statusIndex)]) {
    case SQL_PARAM_SUCCESS:
        return DSI::DSI_PARAMSET_SUCCESS;
    case SQL_PARAM_SUCCESS_WITH_INFO:
        return DSI::DSI_PARAMSET_SUCCESS_WITH_INFO;
    case SQL_PARAM_UNUSED:
        return DSI::DSI_PARAMSET_UNUSED;
    case SQL_PARAM_DIAG_UNAVAILABLE:
        return DSI::DSI_PARAMSET_DIAG_UNAVAILABLE;
    case SQL_PARAM_ERROR:
        return DSI::DSI_PARAMSET_ERROR;
    default:
        ThrowInvalidStatus();
    }
}

void ParameterSetStatusSet::SetStatus(uint32_t in_statusIndex, DSI::DSIParamSetStatus in_status)
{
    const uint32_t row = FindRow(in_statusIndex);
    if (static_cast<uint32_t>(in_status) > DSI::DSI_PARAMSET_ERROR)
        ThrowInvalidStatus();
    SQLUSMALLINT& entry = m_statusArray[row];
    const SQLUSMALLINT old = entry;
    if (old != SQL_PARAM_SUCCESS && old != SQL_PARAM_DIAG_UNAVAILABLE &&
        old != SQL_PARAM_SUCCESS_WITH_INFO && old != SQL_PARAM_ERROR && old != SQL_PARAM_UNUSED)
        TALVIK_ABORT("Should never happen.");

    // An error is final; the unused status only takes back a success.
    if (old == SQL_PARAM_ERROR)
        return;
    SQLUSMALLINT next = old;
    switch (in_status) {
    case DSI::DSI_PARAMSET_SUCCESS:
        if (old == SQL_PARAM_DIAG_UNAVAILABLE || old == SQL_PARAM_UNUSED)
            next = SQL_PARAM_SUCCESS;
        break;
    case DSI::DSI_PARAMSET_SUCCESS_WITH_INFO:
        next = SQL_PARAM_SUCCESS_WITH_INFO;
        break;
    case DSI::DSI_PARAMSET_UNUSED:
        next = SQL_PARAM_UNUSED;
        break;
    case DSI::DSI_PARAMSET_DIAG_UNAVAILABLE:
        next = SQL_PARAM_DIAG_UNAVAILABLE;
        break;
    case DSI::DSI_PARAMSET_ERROR:
        next = SQL_PARAM_ERROR;
        break;
    }
    if (next == old)
        return;

    const bool wasSuccess = IsSuccessEntry(old);
    const bool isSuccess = IsSuccessEntry(next);
    if (old == SQL_PARAM_UNUSED) {
        if (!m_numUnusedSets)
            TALVIK_ABORT("Assertion Failed: %s", "m_numUnusedSets");
        --m_numUnusedSets;
    }
    if (wasSuccess && !isSuccess) {
        if (!m_numSuccessfulSets)
            TALVIK_ABORT("Assertion Failed: %s", "m_numSuccessfulSets");
        --m_numSuccessfulSets;
    }
    if (isSuccess && !wasSuccess)
        ++m_numSuccessfulSets;
    if (next == SQL_PARAM_UNUSED)
        ++m_numUnusedSets;
    entry = next;
    if (m_numUnusedSets + static_cast<uint64_t>(m_numSuccessfulSets) >
        m_paramSets->GetNumParameterSets())
        TALVIK_ABORT("Assertion Failed: %s",
                     "m_numUnusedSets + m_numSuccessfulSets <= m_paramSets.GetNumParameterSets()");

    if (old == SQL_PARAM_UNUSED) {
        m_highestSetSet = std::max(m_highestSetSet, row);
    } else if (next == SQL_PARAM_UNUSED) {
        if (row > m_highestSetSet)
            TALVIK_ABORT("Assertion Failed: %s", "paramSetIndexBaseZero <= m_highestSetSet");
        if (row == m_highestSetSet && row > 0) {
            uint32_t highest = 0;
            for (uint32_t j = row - 1; j >= 1; --j) {
                if (m_statusArray[j] != SQL_PARAM_UNUSED) {
                    highest = j;
                    break;
                }
            }
            m_highestSetSet = highest;
        }
    }
}

uint32_t ParameterSetStatusSet::GetStatusSetCount() const
{
    return m_paramSets->GetNumParameterSets();
}

uint32_t ParameterSetStatusSet::GetParamsProcessed() const
{
    const ParameterSets::ChunkVector& chunks = m_paramSets->GetChunks();
    if (chunks.empty())
        return m_paramSets->GetTotalNumParameterSets();
    const uint32_t last = chunks.back().StartOffset + chunks.back().NumParamSets - 1;
    if (m_highestSetSet != last)
        return m_highestSetSet + 1;
    if (m_statusArray[last] == SQL_PARAM_ERROR)
        return last + 1;
    return m_paramSets->GetTotalNumParameterSets();
}

void ParameterSetStatusSet::StoreParamsProcessed(ImplParamDescriptor& in_ipd, uint32_t in_count)
{
    if (SQLULEN* processed = in_ipd.GetHeader().m_rowsProcessedPtr)
        *processed = in_count;
}

bool ParameterSetStatusSet::AnyFailed() const
{
    return static_cast<uint64_t>(m_numSuccessfulSets) + m_numUnusedSets <
           m_paramSets->GetNumParameterSets();
}

void ParameterSetStatusSet::UpdateStatusArrayPtr(ImplParamDescriptor& in_ipd)
{
    SQLUSMALLINT* statuses = in_ipd.GetHeader().m_arrayStatusPtr;
    if (statuses) {
        m_statusArray = statuses;
        return;
    }
    if (!m_own) {
        const uint32_t total = m_paramSets->GetTotalNumParameterSets();
        SQLUSMALLINT* own = MakeOwnArray(total);
        std::fill(own, own + total, static_cast<SQLUSMALLINT>(SQL_PARAM_UNUSED));
    }
    m_statusArray = m_own;
}

}  // namespace ODBC
}  // namespace Talvik
