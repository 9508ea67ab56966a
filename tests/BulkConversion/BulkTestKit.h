// Helpers of the bulk conversion tests.
#pragma once

#include <cstdint>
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

}  // namespace bulk_test
