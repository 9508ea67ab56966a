// Packs and unpacks 100,000 rows of eight mixed columns with slick, and
// compresses and decompresses their uncompressed row images with LZ4, in
// the same run. Counters: bytes in and out, ratio, MB (per second) of the raw row images.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Slick/slick.h"

namespace {

// Rows() makes one fixed data set in two forms: typed columns, which Pack feeds to slick value by
// value, and a flat image of fixed-width rows, which LZ4 gets as a single buffer. Report measures
// both packers against the size of that image, so their ratios and rates share a base. The Huffman
// benchmark stands apart and makes its own input. The order of these types must agree with kWidths
// and with the column numbers used in Pack.
const uint kTypes[8] = {I32, I64, DBL, U08, FLT, ETC, ETC, ETC};
const uint32_t kRows = 100000;
// This has to divide kRows evenly, here into 10 blocks, because Pack fills whole blocks and would
// otherwise read past the end of the columns.
const uint32_t kBlockRows = 10000;
// Row image widths as an uncompressed block keeps them (indicator, length, data).
const uint32_t kWidths[8] = {8, 12, 12, 5, 8, 8 + 24, 8 + 12, 8 + 40};

// Each column vector holds kRows entries, and index r in all of them belongs to the same row.
struct Data {
    std::vector<int32_t> i32;
    std::vector<int64_t> i64;
    std::vector<double> dbl;
    std::vector<uint8_t> u08;
    std::vector<float> flt;
    std::vector<std::string> words, states, keys;
    std::vector<unsigned char> image;  // the uncompressed rows
    // Bytes of the bare values, without indicators, length fields or padding.
    size_t raw = 0;
};

const Data& Rows()
{
    // Built once on the first call and shared by the benchmarks. The fixed seed gives the same
    // rows in each run.
    static Data d = [] {
        Data d;
        std::mt19937_64 rng(42);
        const char* states[] = {"open", "closed", "pending", "archived"};
        for (uint32_t r = 0; r < kRows; ++r) {
            d.i32.push_back((int32_t)(r * 3));
            // The range is -500000 to 499999, so both signs occur.
            d.i64.push_back((int64_t)(rng() % 1000000) - 500000);
            d.dbl.push_back((double)(rng() % 100000) / 100.0);
            d.u08.push_back((uint8_t)(rng() % 2));
            // Multiples of one eighth, from 0 to 124.875, which a float holds exactly.
            d.flt.push_back((float)(rng() % 1000) / 8.0f);
            // Words are 4 to 19 letters long, which fits the 24 data bytes their column has in the
            // image.
            std::string w(4 + rng() % 16, 'e');
            for (char& c : w)
                c = "etaoinshrdlu"[rng() % 12];
            d.words.push_back(w);
            d.states.push_back(states[rng() % 4]);
            // The long shared prefix makes this column repetitive. The longest key has 25
            // characters, within its 40 data bytes.
            d.keys.push_back("customer/2026/region-" + std::to_string(rng() % 5000));
        }
        // Each width is rounded up to a multiple of 4, so 5 becomes 8. The row comes to 8 + 12 +
        // 12 + 8 + 8 + 32 + 20 + 48 = 148 bytes and the image to 14,800,000.
        uint32_t rowSize = 0;
        for (uint32_t w : kWidths)
            rowSize += (w + 3) & ~3u;
        // Zero filling gives the unused tail of a short string and the padding a defined value,
        // and LZ4 compresses those bytes too.
        d.image.assign((size_t)rowSize * kRows, 0);
        for (uint32_t r = 0; r < kRows; ++r) {
            unsigned char* p = d.image.data() + (size_t)r * rowSize;
            // Writes the indicator at offset 0 and the value at offset 4, then moves p on, so the
            // calls below must follow column order.
            auto fixed = [&](const void* v, uint32_t n, uint32_t w) {
                p[0] = 1;
                memcpy(p + 4, v, n);
                p += (w + 3) & ~3u;
            };
            // A string has its length at offset 4 and its data from offset 8, so it may be at most
            // w - 8 bytes long or it would run into the next column.
            auto var = [&](const std::string& s, uint32_t w) {
                p[0] = 1;
                uint32_t n = (uint32_t)s.size();
                memcpy(p + 4, &n, 4);
                memcpy(p + 8, s.data(), n);
                p += (w + 3) & ~3u;
            };
            fixed(&d.i32[r], 4, kWidths[0]);
            fixed(&d.i64[r], 8, kWidths[1]);
            fixed(&d.dbl[r], 8, kWidths[2]);
            fixed(&d.u08[r], 1, kWidths[3]);
            fixed(&d.flt[r], 4, kWidths[4]);
            var(d.words[r], kWidths[5]);
            var(d.states[r], kWidths[6]);
            var(d.keys[r], kWidths[7]);
            // The 25 is the fixed columns together: 4 + 8 + 8 + 1 + 4.
            d.raw += 25 + d.words[r].size() + d.states[r].size() + d.keys[r].size();
        }
        return d;
    }();
    return d;
}

// Packs all rows into one buffer per block. A single encoder serves them all, being filled again
// after each save.
std::vector<std::vector<byte>> Pack(enslick* e, const Data& d)
{
    std::vector<std::vector<byte>> blocks;
    for (uint32_t start = 0; start < kRows; start += kBlockRows) {
        for (uint32_t r = start; r < start + kBlockRows; ++r) {
            enslick_putval(e, 0, &d.i32[r], 4);
            enslick_putval(e, 1, &d.i64[r], 8);
            enslick_putval(e, 2, &d.dbl[r], 8);
            enslick_putval(e, 3, &d.u08[r], 1);
            enslick_putval(e, 4, &d.flt[r], 4);
            enslick_putval(e, 5, d.words[r].data(), (int32_t)d.words[r].size());
            enslick_putval(e, 6, d.states[r].data(), (int32_t)d.states[r].size());
            enslick_putval(e, 7, d.keys[r].data(), (int32_t)d.keys[r].size());
        }
        // The buffer is sized by enslick_size before saving, then cut to the length enslick_save
        // returns.
        std::vector<byte> out(enslick_size(e));
        out.resize((size_t)enslick_save(e, out.data()));
        blocks.push_back(std::move(out));
    }
    return blocks;
}

size_t Total(const std::vector<std::vector<byte>>& in_blocks)
{
    size_t n = 0;
    for (const auto& b : in_blocks)
        n += b.size();
    return n;
}

// The ratio is raw over packed, so larger is better. MB is a rate counter: the library divides the
// total by the elapsed time.
void Report(benchmark::State& state, size_t in_raw, size_t in_packed)
{
    state.counters["raw_bytes"] = (double)in_raw;
    state.counters["packed_bytes"] = (double)in_packed;
    state.counters["ratio"] = (double)in_raw / (double)in_packed;
    state.counters["MB"] = benchmark::Counter((double)in_raw * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_SlickPack(benchmark::State& state)
{
    // Fetching the rows before the loop keeps their generation out of the timing.
    const Data& d = Rows();
    enslick* e = enslick_create(8, kTypes, 0);
    size_t packed = 0;
    for (auto _ : state)
        packed = Total(Pack(e, d));
    enslick_destroy(e);
    Report(state, d.image.size(), packed);
    state.counters["value_bytes"] = (double)d.raw;
}

void BM_SlickUnpack(benchmark::State& state)
{
    const Data& d = Rows();
    enslick* e = enslick_create(8, kTypes, 0);
    // Packing happens once ahead of the loop, so only loading and mapping are timed.
    auto blocks = Pack(e, d);
    enslick_destroy(e);
    deslick* ds = deslick_create(8, kTypes, 0);
    // One entry per column and row of a block, 8 * 10000 = 80000. Each block overwrites the
    // entries of the one before.
    std::vector<val_s> map((size_t)8 * kBlockRows);
    for (auto _ : state) {
        for (const auto& b : blocks) {
            deslick_load(ds, b.data(), b.size());
            deslick_map(ds, map.data());
            benchmark::DoNotOptimize(map.data());
        }
    }
    deslick_destroy(ds);
    Report(state, d.image.size(), Total(blocks));
}

void BM_Lz4Pack(benchmark::State& state)
{
    const Data& d = Rows();
    // LZ4_compressBound gives the worst-case size, so compression cannot fail for lack of room.
    std::vector<char> out(LZ4_compressBound((int)d.image.size()));
    int packed = 0;
    for (auto _ : state)
        packed = LZ4_compress_default((const char*)d.image.data(), out.data(), (int)d.image.size(),
                                      (int)out.size());
    Report(state, d.image.size(), (size_t)packed);
}

void BM_Lz4Unpack(benchmark::State& state)
{
    const Data& d = Rows();
    std::vector<char> out(LZ4_compressBound((int)d.image.size()));
    int packed = LZ4_compress_default((const char*)d.image.data(), out.data(), (int)d.image.size(),
                                      (int)out.size());
    // The decompressor needs the original size as its output limit, since an LZ4 block does not
    // store it.
    std::vector<char> back(d.image.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LZ4_decompress_safe(out.data(), back.data(), packed, (int)back.size()));
    Report(state, d.image.size(), (size_t)packed);
}

// The Huffman decoder alone over 256 KB whose alphabet of Arg symbols (a
// skewed draw) gives codes of up to about log2(Arg) + 2 bits: 4 and 16 take
// the block path, 64 the symbol-at-a-time one.
void BM_HuffDecode(benchmark::State& state)
{
    const uint alphabet = (uint)state.range(0);
    std::mt19937 rng(7);
    std::vector<byte> in(256 * 1024);
    // Taking the smaller of two draws favours low symbols. With an alphabet of 4 the chances are
    // 7, 5, 3 and 1 in 16.
    for (byte& b : in)
        b = (byte)('!' + std::min<uint>(rng() % alphabet, rng() % alphabet));
    std::vector<byte> coded(in.size() + 64);
    byte* end = enhuff(coded.data(), in.data(), (uint)in.size(), 100);
    // An end exactly one input length in is taken to mean that the encoder declined, and there
    // would be nothing to decode.
    if (end == coded.data() + in.size()) {
        state.SkipWithError("declined");
        return;
    }
    std::vector<byte> back(in.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            dehuff_n(back.data(), coded.data(), end, (uint)back.size()));
    // The check comes after the loop, so it costs no measured time.
    if (back != in)
        state.SkipWithError("decoded wrong");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
}

BENCHMARK(BM_SlickPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuffDecode)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlickUnpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4Pack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4Unpack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
