// DSIResults: the results of one execution, owned and kept in order, with a
// current position. The driver's executor appends each result as the server
// returns it.
#pragma once
#include <cstdint>
#include <vector>
#include "AutoPtr.h"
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

protected:
    // A result with a mark of the list's own (0 when none is given), for a
    // subclass to tell its results apart without asking each one.
    void AddMarkedResult(IResult* in_result, uint8_t in_mark);
    uint8_t GetCurrentMark() const { return m_currentIndex < m_count ? At(m_currentIndex).m_mark : 0; }

private:
    DSIResults(const DSIResults&) = delete;
    DSIResults& operator=(const DSIResults&) = delete;

    // An owned result and its parameter set; records become entries, so
    // that a result costs no allocation of its own.
    struct Entry {
        IResult* m_result;
        uint32_t m_sourceParamSet;
        uint8_t m_mark;
    };

    // Takes the result (non-null): deleted when it cannot be appended.
    void Append(IResult* in_result, uint32_t in_sourceParamSet, uint8_t in_mark = 0);
    void Append(Record* in_record);
    void Reserve(size_t in_more);
    void WrapResults(std::vector<IResult*>& io_results);
    const Entry& At(uint32_t in_index) const { return in_index == 0 ? m_first : m_more[in_index - 1]; }

    // The first result is held in place; the later ones in m_more, whose
    // room stays for the next results after a Clear.
    Entry m_first;
    std::vector<Entry> m_more;
    uint32_t m_count;
    uint32_t m_currentIndex;
};

}  // namespace DSI
}  // namespace Talvik
