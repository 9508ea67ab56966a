// Helpers of the bulk conversion tests.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"

namespace bulk_test {

// Owns the row counter and records each post's state with the row the counter
// named at that moment.
class CountingListener : public Talvik::Support::IBulkConversionListener {
public:
    struct Post_ {
        uint32_t row;
        int state;
    };
    uint32_t counter = 0;
    int sourceCalls = 0;
    std::vector<Post_> posts;

    void Post(const Talvik::Support::ConversionResult& in_result) override
    {
        posts.push_back({counter, static_cast<int>(in_result.m_conversionState)});
    }
    const uint32_t& GetRowNumberSource() const override
    {
        ++const_cast<CountingListener*>(this)->sourceCalls;
        return counter;
    }
    void RegisterRowNumberSource(const uint32_t&) override {}
    void Reset() override {}

    std::vector<uint32_t> PostRows() const
    {
        std::vector<uint32_t> rows;
        for (const Post_& p : posts)
            rows.push_back(p.row);
        return rows;
    }
};

// The pairs with a bulk converter in both bulk tables, transcribed from their
// description: per SQL type, its C types as ranges. 885 pairs: SINTEGER also
// has its cell into C INTERVAL_MINUTE_TO_SECOND (29), like every other number
// source, so that an int4 NULL comes back as SQL_NULL_DATA and a value is
// refused with 22015 as for int2 and int8, rather than 07006 for int4 alone.
inline std::map<int, std::vector<std::pair<int, int>>> TranscribedPairs()
{
    std::map<int, std::vector<std::pair<int, int>>> t;
    for (int s : {39, 40, 42, 43, 44}) t[s] = {{0, 14}, {16, 34}};
    t[41] = {{0, 34}};
    t[45] = {{0, 17}, {21, 33}};
    for (int s : {46, 47, 48}) t[s] = {{0, 0}, {2, 3}};
    for (int s : {49, 50}) t[s] = {{0, 14}, {16, 17}, {21, 33}};
    // 55 (SINTEGER) into 29 (C INTERVAL_MINUTE_TO_SECOND) is kept like the
    // other integer sources' cells, so that an int4 column answers a NULL and
    // a refused value as int2 and int8 columns do (PGOSqlToCBulkPairs.h).
    for (int s : {51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61}) t[s] = {{0, 17}, {21, 33}};
    t[62] = {{0, 0}, {2, 3}, {18, 18}, {20, 20}};
    t[63] = {{0, 0}, {2, 3}, {19, 20}};
    t[64] = {{0, 0}, {2, 3}, {18, 20}};
    for (int s : {65, 69, 75}) t[s] = {{0, 0}, {2, 15}, {21, 29}, {31, 31}};
    t[72] = {{0, 0}, {2, 6}, {8, 15}, {21, 29}, {31, 31}};
    for (int s : {66, 67, 68, 70, 71, 73}) t[s] = {{0, 0}, {2, 3}, {21, 29}, {31, 31}};
    for (int s : {74, 76}) t[s] = {{0, 0}, {2, 15}, {30, 30}, {32, 33}};
    t[77] = {{0, 0}, {2, 3}, {30, 30}, {32, 33}};
    t[78] = {{0, 0}, {2, 3}, {34, 34}};
    return t;
}

}  // namespace bulk_test
