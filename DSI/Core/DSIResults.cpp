#include "DSIResults.h"

#include <stdexcept>

#include "TalvikAbort.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DSI {

namespace {

const uint32_t MAX_RECORDS = 0x3FFFFFFFu;

}  // namespace

DSIResults::Record::Record(IResult* in_result, uint32_t in_sourceParamSet)
    : m_result(in_result), m_sourceParamSet(in_sourceParamSet)
{
    if (!m_result)
        TALVIK_ABORT("Assertion Failed: %s", "!Result.IsNull()");
}

DSIResults::Record::~Record()
{
    delete m_result;
}

DSIResults::DSIResults() : m_currentIndex(0)
{
}

DSIResults::DSIResults(uint32_t in_capacity) : m_currentIndex(0)
{
    if (in_capacity > MAX_RECORDS)
        TALVIK_THROW(std::length_error("DSIResults: too many results"));
    m_records.reserve(in_capacity);
}

DSIResults::DSIResults(std::vector<Record*>& io_records) : m_currentIndex(0)
{
    AddResults(io_records);
}

DSIResults::DSIResults(std::vector<IResult*>& io_results) : m_currentIndex(0)
{
    WrapResults(io_results);
}

DSIResults::~DSIResults()
{
}

IResult* DSIResults::GetCurrentResult()
{
    return m_currentIndex < m_records.size() ? m_records[m_currentIndex]->m_result : nullptr;
}

bool DSIResults::GetSourceParameterSet(uint32_t& out_paramSet) const
{
    if (m_currentIndex >= m_records.size())
        return false;
    out_paramSet = m_records[m_currentIndex]->m_sourceParamSet;
    return 0 != out_paramSet;
}

uint16_t DSIResults::GetResultsCount()
{
    // Wrapping would report a list of 65536 results as empty.
    return m_records.size() > 0xFFFFu ? 0xFFFFu : static_cast<uint16_t>(m_records.size());
}

bool DSIResults::Next()
{
    if (m_currentIndex >= m_records.size())
        return false;
    ++m_currentIndex;
    return m_currentIndex < m_records.size();
}

void DSIResults::Reset()
{
    m_currentIndex = 0;
}

void DSIResults::Append(Record* in_record)
{
    if (m_records.size() >= MAX_RECORDS) {
        delete in_record;
        TALVIK_THROW(std::length_error("DSIResults: too many results"));
    }
    // push_back deletes the record (and its result) when growing fails.
    m_records.push_back(in_record);
}

void DSIResults::AddResult(Support::AutoPtr<IResult> in_result, uint32_t in_sourceParamSet)
{
    Record* record = new Record(in_result.Get(), in_sourceParamSet);
    in_result.Detach();
    Append(record);
}

void DSIResults::AddResult(IResult* in_result)
{
    AddResult(Support::AutoPtr<IResult>(in_result), 0);
}

namespace {

// Takes every entry of io_entries (left empty) and hands each to in_add in
// order; when one fails, in_add has dealt with it and the rest are deleted.
template <typename T, typename Add>
void TakeAll(std::vector<T*>& io_entries, Support::AutoVector<DSIResults::Record>& io_records, Add in_add)
{
    std::vector<T*> entries;
    entries.swap(io_entries);
    size_t i = 0;
    try {
        io_records.reserve(io_records.size() + entries.size());
        for (; i < entries.size(); ++i)
            in_add(entries[i]);
    } catch (...) {
        for (size_t j = i + 1; j < entries.size(); ++j)
            delete entries[j];
        throw;
    }
}

}  // namespace

void DSIResults::AddResults(std::vector<Record*>& io_records)
{
    TakeAll(io_records, m_records, [this](Record* in_record) { Append(in_record); });
}

void DSIResults::WrapResults(std::vector<IResult*>& io_results)
{
    TakeAll(io_results, m_records, [this](IResult* in_result) { AddResult(in_result); });
}

void DSIResults::AddResults(std::vector<IResult*>& io_results)
{
    WrapResults(io_results);
}

void DSIResults::Clear()
{
    m_records.DeleteClear();
    m_currentIndex = 0;
}

void DSIResults::EraseResult(uint32_t in_index)
{
    if (in_index >= m_records.size())
        return;
    delete m_records.Erase(in_index);
}

}  // namespace DSI
}  // namespace Talvik
