// ParameterSetStatusSet: the per-row status array of an execution (the
// application's SQL_ATTR_PARAM_STATUS_PTR or a private one), the counts from
// which the execution derives its return code and the rows-processed count.
// Every entry holds SQL_PARAM_SUCCESS, _DIAG_UNAVAILABLE, _ERROR,
// _SUCCESS_WITH_INFO or _UNUSED; an error is never overwritten.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <memory>

#include "IParameters.h"

namespace Talvik {
namespace DSI {
class IQueryExecutor;
}  // namespace DSI

namespace ODBC {

class ImplParamDescriptor;
class ParameterSets;
class QueryExecutorStatement;

class ParameterSetStatusSet : public DSI::IParameterSetStatusSet {
public:
    // Every entry of the array in use (ignored rows too) starts SQL_PARAM_UNUSED.
    ParameterSetStatusSet(QueryExecutorStatement& in_statement, DSI::IQueryExecutor& in_executor,
                          const ParameterSets& in_paramSets);
    ~ParameterSetStatusSet() override;

    // Set numbers are the data store's, 1 to the number of sets to execute.
    // An unknown status value is a CallbackException "InvalidExecStatusCode".
    DSI::DSIParamSetStatus GetStatus(uint32_t in_statusIndex) override;
    void SetStatus(uint32_t in_statusIndex, DSI::DSIParamSetStatus in_status) override;
    uint32_t GetStatusSetCount() const override;
    bool IsEmpty() override { return GetStatusSetCount() == 0; }

    // The value for the application's rows-processed pointer.
    uint32_t GetParamsProcessed() const;
    // Stores a count through the IPD's rows-processed pointer when one is set.
    static void StoreParamsProcessed(ImplParamDescriptor& in_ipd, uint32_t in_count);
    bool AnySucceeded() const { return m_numSuccessfulSets != 0; }
    // At least one row holds SQL_PARAM_ERROR.
    bool AnyFailed() const;
    // The IPD's status array when set now, else the private one.
    void UpdateStatusArrayPtr(ImplParamDescriptor& in_ipd);

    const ParameterSets& GetParameterSets() const { return *m_paramSets; }
    const SQLUSMALLINT* GetStatusArray() const { return m_statusArray; }

private:
    ParameterSetStatusSet(const ParameterSetStatusSet&) = delete;
    ParameterSetStatusSet& operator=(const ParameterSetStatusSet&) = delete;

    // The 0-based application row of a set number.
    uint32_t FindRow(uint32_t in_statusIndex) const;

    // The private array of in_total entries: one set's entry lives in the
    // object, more on the heap.
    SQLUSMALLINT* MakeOwnArray(uint32_t in_total);

    std::unique_ptr<SQLUSMALLINT[]> m_ownArray;
    SQLUSMALLINT m_ownEntry;
    SQLUSMALLINT* m_own;
    SQLUSMALLINT* m_statusArray;
    const ParameterSets* m_paramSets;
    uint32_t m_highestSetSet;
    uint32_t m_numSuccessfulSets;
    uint32_t m_numUnusedSets;
};

}  // namespace ODBC
}  // namespace Talvik
