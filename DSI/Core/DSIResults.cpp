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

DSIResults::DSIResults() : m_first{nullptr, 0, 0}, m_count(0), m_currentIndex(0)
{
}

DSIResults::DSIResults(uint32_t in_capacity) : m_first{nullptr, 0, 0}, m_count(0), m_currentIndex(0)
{
    if (in_capacity > MAX_RECORDS)
        TALVIK_THROW(std::length_error("DSIResults: too many results"));
    Reserve(in_capacity);
}

DSIResults::DSIResults(std::vector<Record*>& io_records) : m_first{nullptr, 0, 0}, m_count(0), m_currentIndex(0)
{
    AddResults(io_records);
}

DSIResults::DSIResults(std::vector<IResult*>& io_results) : m_first{nullptr, 0, 0}, m_count(0), m_currentIndex(0)
{
    WrapResults(io_results);
}

DSIResults::~DSIResults()
{
    Clear();
}

IResult* DSIResults::GetCurrentResult()
{
    return m_currentIndex < m_count ? At(m_currentIndex).m_result : nullptr;
}

bool DSIResults::GetSourceParameterSet(uint32_t& out_paramSet) const
{
    if (m_currentIndex >= m_count)
        return false;
    out_paramSet = At(m_currentIndex).m_sourceParamSet;
    return 0 != out_paramSet;
}

uint16_t DSIResults::GetResultsCount()
{
    // Wrapping would report a list of 65536 results as empty.
    return m_count > 0xFFFFu ? 0xFFFFu : static_cast<uint16_t>(m_count);
}

bool DSIResults::Next()
{
    if (m_currentIndex >= m_count)
        return false;
    ++m_currentIndex;
    return m_currentIndex < m_count;
}

void DSIResults::Reset()
{
    m_currentIndex = 0;
}

void DSIResults::Reserve(size_t in_more)
{
    const size_t wanted = m_count + in_more;
    if (wanted > 1)
        m_more.reserve(wanted - 1);
}

void DSIResults::Append(IResult* in_result, uint32_t in_sourceParamSet, uint8_t in_mark)
{
    if (!in_result)
        TALVIK_ABORT("Assertion Failed: %s", "!Result.IsNull()");
    if (m_count >= MAX_RECORDS) {
        delete in_result;
        TALVIK_THROW(std::length_error("DSIResults: too many results"));
    }
    if (m_count == 0) {
        m_first = Entry{in_result, in_sourceParamSet, in_mark};
    } else {
        try {
            m_more.push_back(Entry{in_result, in_sourceParamSet, in_mark});
        } catch (...) {
            delete in_result;
            throw;
        }
    }
    ++m_count;
}

void DSIResults::Append(Record* in_record)
{
    // The record's result moves into the list; the empty record goes.
    IResult* result = in_record->m_result;
    const uint32_t paramSet = in_record->m_sourceParamSet;
    in_record->m_result = nullptr;
    delete in_record;
    Append(result, paramSet);
}

void DSIResults::AddResult(Support::AutoPtr<IResult> in_result, uint32_t in_sourceParamSet)
{
    Append(in_result.Detach(), in_sourceParamSet);
}

void DSIResults::AddResult(IResult* in_result)
{
    Append(in_result, 0);
}

void DSIResults::AddMarkedResult(IResult* in_result, uint8_t in_mark)
{
    Append(in_result, 0, in_mark);
}

namespace {

// Takes every entry of io_entries (left empty) and hands each to in_add in
// order; when one fails, in_add has dealt with it and the rest are deleted.
template <typename T, typename Reserve, typename Add>
void TakeAll(std::vector<T*>& io_entries, Reserve in_reserve, Add in_add)
{
    std::vector<T*> entries;
    entries.swap(io_entries);
    size_t i = 0;
    try {
        in_reserve(entries.size());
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
    TakeAll(io_records, [this](size_t in_more) { Reserve(in_more); },
            [this](Record* in_record) { Append(in_record); });
}

void DSIResults::WrapResults(std::vector<IResult*>& io_results)
{
    TakeAll(io_results, [this](size_t in_more) { Reserve(in_more); },
            [this](IResult* in_result) { Append(in_result, 0); });
}

void DSIResults::AddResults(std::vector<IResult*>& io_results)
{
    WrapResults(io_results);
}

void DSIResults::Clear()
{
    // In order, as the results came.
    if (m_count > 0)
        delete m_first.m_result;
    for (Entry& entry : m_more)
        delete entry.m_result;
    m_first = Entry{nullptr, 0, 0};
    m_more.clear();
    m_count = 0;
    m_currentIndex = 0;
}

void DSIResults::EraseResult(uint32_t in_index)
{
    if (in_index >= m_count)
        return;
    IResult* erased = At(in_index).m_result;
    if (in_index == 0) {
        if (!m_more.empty()) {
            m_first = m_more.front();
            m_more.erase(m_more.begin());
        } else {
            m_first = Entry{nullptr, 0, 0};
        }
    } else {
        m_more.erase(m_more.begin() + (in_index - 1));
    }
    --m_count;
    delete erased;
}

}  // namespace DSI
}  // namespace Talvik
