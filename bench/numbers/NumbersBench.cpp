// talvik_strtod and the unchecked integer parser against the C library's
// strtod_l (C locale) and strtoll, over the same server text.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include "NumberConverter.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "talvik_strtod.h"

using Talvik::Support::NumberConverter;

namespace {

// The text a server sends for float8 columns: shortest round-trip forms of
// random values of many magnitudes, plus short decimals as in money columns.
const std::vector<std::string>& DoubleCorpus() {
    static const std::vector<std::string> s_corpus = [] {
        std::vector<std::string> texts;
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
        std::uniform_int_distribution<int> exponent(-30, 30);
        char buf[64];
        for (int i = 0; i < 4096; ++i) {
            const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
            // Shortest text that reads back to v (what %.17g trims to).
            for (int p = 1; p <= 17; ++p) {
                std::snprintf(buf, sizeof buf, "%.*g", p, v);
                if (std::strtod(buf, nullptr) == v)
                    break;
            }
            texts.emplace_back(buf);
            std::snprintf(buf, sizeof buf, "%lld.%02d", static_cast<long long>(rng() % 100000),
                          static_cast<int>(rng() % 100));
            texts.emplace_back(buf);
        }
        return texts;
    }();
    return s_corpus;
}

// Shortest texts of 17 significant digits of doubles from random bits (all
// magnitudes): what a server sends for most float8 values, and the texts
// the fast path of at most 15 digits cannot take.
const std::vector<std::string>& SeventeenDigitCorpus() {
    static const std::vector<std::string> s_corpus = [] {
        std::vector<std::string> texts;
        std::mt19937_64 rng(17);
        char buf[64];
        while (texts.size() < 4096) {
            const uint64_t bits = rng() & 0x7FFFFFFFFFFFFFFFULL;
            if ((bits >> 52) == 0 || (bits >> 52) == 0x7FF)
                continue;
            double v;
            std::memcpy(&v, &bits, sizeof v);
            std::snprintf(buf, sizeof buf, "%.16g", v);
            if (std::strtod(buf, nullptr) == v)
                continue;  // shorter than 17 digits
            std::snprintf(buf, sizeof buf, "%.17g", v);
            texts.emplace_back(buf);
        }
        return texts;
    }();
    return s_corpus;
}

// int8 column text: values of every digit count, some negative.
const std::vector<std::string>& IntegerCorpus() {
    static const std::vector<std::string> s_corpus = [] {
        std::vector<std::string> texts;
        std::mt19937_64 rng(7);
        for (int i = 0; i < 8192; ++i) {
            const int digits = 1 + static_cast<int>(rng() % 18);
            long long v = static_cast<long long>(rng() % 1000000000000000000ULL);
            for (int d = digits; d < 18; ++d)
                v /= 10;
            if (rng() % 4 == 0)
                v = -v;
            texts.push_back(std::to_string(v));
        }
        return texts;
    }();
    return s_corpus;
}

// Runs in_parse over the corpus, one text per iteration.
template <typename F>
void RunOver(benchmark::State& state, const std::vector<std::string>& in_corpus, F in_parse) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(in_parse(in_corpus[i]));
        if (++i == in_corpus.size())
            i = 0;
    }
}

void BM_TalvikStrtod(benchmark::State& state) {
    RunOver(state, DoubleCorpus(), [](const std::string& t) { return talvik_strtod(t.c_str(), nullptr); });
}
BENCHMARK(BM_TalvikStrtod);

void BM_StrtodL(benchmark::State& state) {
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    RunOver(state, DoubleCorpus(), [c](const std::string& t) { return strtod_l(t.c_str(), nullptr, c); });
}
BENCHMARK(BM_StrtodL);

void BM_TalvikStrtod17(benchmark::State& state) {
    RunOver(state, SeventeenDigitCorpus(),
            [](const std::string& t) { return talvik_strtod(t.c_str(), nullptr); });
}
BENCHMARK(BM_TalvikStrtod17);

void BM_StrtodL17(benchmark::State& state) {
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    RunOver(state, SeventeenDigitCorpus(),
            [c](const std::string& t) { return strtod_l(t.c_str(), nullptr, c); });
}
BENCHMARK(BM_StrtodL17);

// The whole floating-point reader: special words, copy, whole-text rule,
// with the reader the driver's start-up chooses.
void BM_ConvertStringToDouble(benchmark::State& state) {
    Talvik::Support::ConversionUtilities::s_UseStdlibStrtod = true;
    RunOver(state, DoubleCorpus(), [](const std::string& t) {
        return NumberConverter::ConvertStringToFloatingPoint<double>(
            t.data(), static_cast<unsigned int>(t.size()), true, nullptr);
    });
}
BENCHMARK(BM_ConvertStringToDouble);

void BM_UnsafeInt64(benchmark::State& state) {
    RunOver(state, IntegerCorpus(), [](const std::string& t) {
        return NumberConverter::ConvertStringToIntegerTypeUnsafe<long long>(
            t.data(), static_cast<unsigned int>(t.size()));
    });
}
BENCHMARK(BM_UnsafeInt64);

void BM_StrictInt64(benchmark::State& state) {
    RunOver(state, IntegerCorpus(), [](const std::string& t) {
        return NumberConverter::ConvertStringToInt64(t.data(), static_cast<unsigned int>(t.size()),
                                                     true);
    });
}
BENCHMARK(BM_StrictInt64);

void BM_Strtoll(benchmark::State& state) {
    RunOver(state, IntegerCorpus(),
            [](const std::string& t) { return std::strtoll(t.c_str(), nullptr, 10); });
}
BENCHMARK(BM_Strtoll);

}  // namespace

BENCHMARK_MAIN();
