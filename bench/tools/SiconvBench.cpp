// UTF-8 to UTF-16LE: the small converter against ICU's converter on the same
// texts. Prints the throughput ratio per text after the benchmark table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unicode/ucnv.h>

#include "TimeKeepingReporter.h"
#include "siconv.h"

namespace {

// Times two UTF-8 to UTF-16 converters on the same three texts and then prints how their speeds
// compare. main registers a pair of benchmarks for each text, named by a prefix plus the map key,
// and runs them through a reporter that PrintRatios later asks for the times by the same names, so
// both spellings must stay in step. The texts are short literals, decoded to code points and
// repeated through this encoder until they are large.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        // U+00F6 becomes 0xC3 0xB6: its upper bits, 3, go into the lead byte and its lower six,
        // 0x36, into the continuation byte.
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3F));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

// About 256 KiB of text built from a repeated sentence.
std::string Corpus(const std::vector<uint32_t>& sentence)
{
    std::string text;
    // The size is tested only between whole sentences, so the text never ends inside a multi-byte
    // sequence but may run a little past the limit. The sentence must not be empty, or the loop
    // would not end.
    while (text.size() < 256 * 1024)
        for (uint32_t c : sentence)
            AppendUtf8(text, c);
    return text;
}

std::vector<uint32_t> Codepoints(const char* in_utf8)
{
    std::vector<uint32_t> cps;
    BUF in = BUF_INIT;
    buf_printf(&in, "%s", in_utf8);
    while (in.get < in.put)
        cps.push_back((uint32_t)utf8_parse(&in, SICONV_LAST));
    buf_free(&in);
    return cps;
}

const std::map<std::string, std::string>& Texts()
{
    static const std::map<std::string, std::string> texts = {
        {"ascii", Corpus(Codepoints("SELECT id, name, amount FROM orders WHERE region = 'north' ORDER BY 2; "))},
        {"latin", Corpus(Codepoints("Größere Übungen für Äpfel, café crème à la française, niño señor. "))},
        {"cjk", Corpus(Codepoints("データウェアハウスの接続文字列と結果セット、数据仓库查询。"))},
    };
    return texts;
}

void BM_Siconv(benchmark::State& state, const std::string& text)
{
    std::vector<unsigned char> output((size_t)siconv_size(SICONV_UTF8, SICONV_UTF16, (int)text.size()));
    for (auto _ : state) {
        // Both descriptors are rebuilt in each pass so that every conversion starts at the
        // beginning; the output storage is allocated once, outside the timed loop.
        BUF in = {(unsigned char*)text.data(), (uint32_t)text.size(), BUF_MAPPED, 0, (uint32_t)text.size()};
        BUF out = {output.data(), (uint32_t)output.size(), BUF_MAPPED, 0, 0};
        int rc = utf8_utf16(&in, &out, SICONV_LAST);
        if (rc != 0)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.put);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void BM_Icu(benchmark::State& state, const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("UTF-8", &status);
    // UTF-16 never needs more units than UTF-8 needs bytes: three bytes give one unit, four give
    // two. The extra slot leaves room for ICU's terminating NUL.
    std::vector<UChar> output(text.size() + 1);
    for (auto _ : state) {
        // ICU functions return at once when handed a failing status, so it is cleared before each
        // call.
        status = U_ZERO_ERROR;
        int32_t n = ucnv_toUChars(conv, output.data(), (int32_t)output.size(), text.data(),
                                  (int32_t)text.size(), &status);
        if (U_FAILURE(status))
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(n);
    }
    ucnv_close(conv);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void PrintRatios(const plenth_bench::TimeKeepingReporter& in_reporter)
{
    for (const auto& t : Texts()) {
        const double s = in_reporter.TimeOf("utf8_utf16le/siconv/" + t.first);
        const double i = in_reporter.TimeOf("utf8_utf16le/icu/" + t.first);
        if (s <= 0 || i <= 0)
            continue;
        // Both texts have the same size, so the throughput ratio is the inverse of the time ratio:
        // 300 for ICU against 100 gives 3.00.
        printf("UTF-8 -> UTF-16LE %-6s small converter / ICU throughput ratio: %.2f\n", t.first.c_str(),
               i / s);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    for (const auto& t : Texts()) {
        benchmark::RegisterBenchmark(("utf8_utf16le/siconv/" + t.first).c_str(), BM_Siconv, t.second);
        benchmark::RegisterBenchmark(("utf8_utf16le/icu/" + t.first).c_str(), BM_Icu, t.second);
    }
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
