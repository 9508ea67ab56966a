// 1 MB of UTF-16 text to UTF-8, whole and in 4 KB pieces, through
// DSITypeUtilities::OutputConvertedStringData and, in the same run, through
// ICU's ucnv_fromUChars; the ratios follow the table.
#include <benchmark/benchmark.h>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "AutoPtr.h"
#include "DSITypeUtilities.h"
#include "TimeKeepingReporter.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace {

using Talvik::DSI::DSITypeUtilities;
using namespace Talvik::Support;

// This counts bytes: the text is half as many UTF-16 units, 524288.
const size_t TEXT_BYTES = 1 << 20;
const int32_t PIECE = 4096;

// Mostly ASCII with two- and three-byte UTF-8 characters.
const std::vector<char16_t>& Text()
{
    static std::vector<char16_t> s_text;
    if (s_text.empty()) {
        std::mt19937 random(7);
        // Four of the eight units take one byte in UTF-8, two take two and two take three, on
        // average 1.75, so the whole text comes to about 917500 bytes. None is a surrogate, so the
        // text can be cut after any unit.
        const char16_t mix[] = {u'a', u'b', u' ', u'1', 0x00E9, 0x00FC, 0x65E5, 0x20AC};
        s_text.resize(TEXT_BYTES / 2);
        for (char16_t& unit : s_text)
            unit = mix[random() % 8];
    }
    return s_text;
}

// The initialisers run in the order of declaration and each uses members above it: the factory
// needs utilities, the metadata needs the factory and the data needs both dataFactory and
// metadata. Reordering the members would use objects not yet constructed.
struct Holder {
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory factory{&utilities, ENC_UTF_8, ENC_UTF_16LE};
    AutoPtr<SqlTypeMetadata> metadata{factory.CreateNewSqlTypeMetadata(12, false, TDW_BUFFER_OWNED)};
    SqlDataFactory dataFactory;
    AutoPtr<SqlData> data{dataFactory.CreateNewSqlData(*metadata)};
};

void BM_OutputWhole(benchmark::State& state)
{
    const std::vector<char16_t>& text = Text();
    Holder holder;
    for (auto _ : state) {
        // The source length is in bytes although the pointer is to 16-bit units. Offset 0 with -1
        // as the piece size asks for the whole text in one call.
        DSITypeUtilities::OutputConvertedStringData(text.data(), TEXT_BYTES, ENC_UTF_16LE, holder.data.Get(), 0, -1);
        benchmark::DoNotOptimize(holder.data->GetBuffer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TEXT_BYTES));
}

void BM_OutputPieces(benchmark::State& state)
{
    const std::vector<char16_t>& text = Text();
    Holder holder;
    for (auto _ : state) {
        int32_t offset = 0;
        bool more = true;
        while (more) {
            more = DSITypeUtilities::OutputConvertedStringData(text.data(), TEXT_BYTES, ENC_UTF_16LE,
                                                               holder.data.Get(), offset, PIECE);
            // Moves on by the length the holder reports, not by PIECE, because a piece, at least
            // the last one, can be shorter.
            offset += static_cast<int32_t>(holder.data->GetLength());
        }
        benchmark::DoNotOptimize(offset);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TEXT_BYTES));
}

// ICU whole: one ucnv_fromUChars.
void BM_IcuWhole(benchmark::State& state)
{
    const std::vector<char16_t>& text = Text();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("UTF-8", &status);
    // One UTF-16 unit needs at most three bytes of UTF-8, so 524288 units take at most 1572864
    // bytes and fit in these 2097152.
    std::vector<char> out(TEXT_BYTES * 2);
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        // The capacity is in bytes but the source length is in units, unlike the byte count passed
        // to OutputConvertedStringData.
        const int32_t n = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                          reinterpret_cast<const UChar*>(text.data()),
                                          static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(n);
    }
    ucnv_close(converter);
    // All four benchmarks count source bytes, so their throughputs can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TEXT_BYTES));
}

// ICU in pieces: consecutive source slices whose text takes at most 4 KB,
// converted one after the other (the ideal streaming reader).
void BM_IcuPieces(benchmark::State& state)
{
    const std::vector<char16_t>& text = Text();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("UTF-8", &status);
    std::vector<char> out(PIECE);
    // 4096 / 3 is 1365 units, which take at most 4095 bytes even if each needs three, so a slice
    // always fits in out.
    const size_t slice = PIECE / 3;
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += slice) {
            status = U_ZERO_ERROR;
            // 384 full slices cover 524160 units, and the last one holds the remaining 128.
            const size_t units = std::min(slice, text.size() - at);
            // Each call starts the converter afresh, so a slice must not end inside a surrogate
            // pair; the text contains none.
            benchmark::DoNotOptimize(ucnv_fromUChars(converter, out.data(), PIECE,
                                                     reinterpret_cast<const UChar*>(text.data() + at),
                                                     static_cast<int32_t>(units), &status));
        }
    }
    ucnv_close(converter);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TEXT_BYTES));
}

}  // namespace

int main(int argc, char** argv)
{
    const char* names[][2] = {{"output_whole", "icu_whole"}, {"output_4k_pieces", "icu_4k_pieces"}};
    benchmark::RegisterBenchmark("output_whole", BM_OutputWhole)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("icu_whole", BM_IcuWhole)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("output_4k_pieces", BM_OutputPieces)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("icu_4k_pieces", BM_IcuPieces)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& pair : names) {
        const double ours = reporter.TimeOf(pair[0]);
        const double icu = reporter.TimeOf(pair[1]);
        // Prints a pair only when both times are positive, which also rules out a division by
        // zero. A ratio below 1 means the first benchmark was faster: 3 ms against 4 ms prints
        // 0.75.
        if (ours > 0 && icu > 0)
            std::printf("%s / %s time ratio: %.2f\n", pair[0], pair[1], ours / icu);
    }
    benchmark::Shutdown();
    return 0;
}
