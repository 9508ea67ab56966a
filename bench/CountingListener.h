// A conversion listener that only counts what is posted, for the benchmarks.
#pragma once

#include <cstddef>

#include "TypedDataWrapper/IConversionListener.h"

namespace plenth_bench {

class CountingListener : public Talvik::Support::IConversionListener {
public:
    void Post(const Talvik::Support::ConversionResult&) override { ++posts; }
    size_t posts = 0;
};

}  // namespace plenth_bench
