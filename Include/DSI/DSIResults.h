// DSIResults: the results of one execution, owned and kept in order, with a
// current position. The driver's executor appends each result as the server
// returns it.
#pragma once
#include <cstdint>
#include <vector>
#include "AutoPtr.h"
#include "AutoVector.h"
#include "IResult.h"
#include "IResults.h"

namespace Talvik {
namespace DSI {

class DSIResults : public IResults {
public:
    // One entry: the owned result and the 1-based parameter set that produced
    // it (0: none recorded).
    struct Record {
        Record(IResult* in_result, uint32_t in_sourceParamSet);
        ~Record();
        IResult* m_result;
        uint32_t m_sourceParamSet;

    private:
        Record(const Record&) = delete;
        Record& operator=(const Record&) = delete;
    };

    DSIResults();
    // A capacity above 0x3FFFFFFF records throws std::length_error.
    explicit DSIResults(uint32_t in_capacity);
    // Take over the records or results; io_* is left empty.
    explicit DSIResults(std::vector<Record*>& io_records);
    explicit DSIResults(std::vector<IResult*>& io_results);
    ~DSIResults() override;

    IResult* GetCurrentResult() override;
    bool GetSourceParameterSet(uint32_t& out_paramSet) const override;
    // Saturates at 65535.
    uint16_t GetResultsCount() override;
    bool Next() override;
    void Reset() override;

    void AddResult(Support::AutoPtr<IResult> in_result, uint32_t in_sourceParamSet);
    // Takes the (non-null) result.
    void AddResult(IResult* in_result);
    void AddResults(std::vector<Record*>& io_records);
    void AddResults(std::vector<IResult*>& io_results);
    void Clear();
    // An index at or past the count is ignored; the current index stays.
    void EraseResult(uint32_t in_index);

private:
    DSIResults(const DSIResults&) = delete;
    DSIResults& operator=(const DSIResults&) = delete;

    void Append(Record* in_record);
    void WrapResults(std::vector<IResult*>& io_results);

    Support::AutoVector<Record> m_records;
    uint32_t m_currentIndex;
};

}  // namespace DSI
}  // namespace Talvik
