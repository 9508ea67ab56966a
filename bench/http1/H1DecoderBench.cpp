// Decodes 100,000 pipelined responses (a few headers, a chunked body of two
// chunks) with the runtime's HTTP/1.1 decoder and with libhttp-parser, fed in
// 16 KiB reads as a socket would deliver them, and prints the time ratio.
#include <benchmark/benchmark.h>
#include <http_parser.h>

#include <cstdio>
#include <string>

#include "TimeKeepingReporter.h"
#include "zyl/common/allocator.h"
#include "zyl/http/http.h"
#include "zyl/http/private/h1_decoder.h"

namespace {

// Both benchmarks walk one shared buffer of identical responses in reads of kRead bytes and count
// finished messages through callbacks. A decode error or a count other than kResponses marks the
// benchmark as failed. The zyl decoder is made once and carries on from one iteration to the next,
// whereas http_parser is set up anew in each. main brackets the run with the library's init and
// clean-up and prints the ratio after the benchmarks have run.
constexpr size_t kResponses = 100000;
// Not a multiple of the 185-byte response, so reads cut messages at changing places: the first
// ends 18 bytes into the X-Request-Id line of the 89th response, and the decoders must keep state
// between calls.
constexpr size_t kRead = 16384;

const std::string& Data() {
  static const std::string data = [] {
    // The chunk sizes are hexadecimal: 10 announces the 16 bytes of the JSON text, then 5 follow,
    // 21 body bytes in all.
    const std::string one =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nDate: Thu, 17 Dec 2026 19:00:00 GMT\r\n"
        "X-Request-Id: 0123456789abcdef\r\nTransfer-Encoding: chunked\r\n\r\n"
        "10\r\n{\"rows\":[1,2,3]}\r\n5\r\n12345\r\n0\r\n\r\n";
    std::string all;
    all.reserve(one.size() * kResponses);
    for (size_t i = 0; i < kResponses; ++i) all += one;
    return all;
  }();
  return data;
}

struct Counts {
  size_t messages = 0;
  size_t body = 0;
};

void BM_ZylH1Decoder(benchmark::State& state) {
  const std::string& data = Data();
  Counts counts;
  zyl_h1_decoder_params params = {};
  params.alloc = zyl_default_allocator();
  params.scratch_space_initial_size = 256;
  params.user_data = &counts;
  params.vtable.on_header = [](const zyl_h1_decoded_header*, void*) { return 0; };
  params.vtable.on_body = [](const zyl_byte_cursor* d, bool, void* ud) {
    static_cast<Counts*>(ud)->body += d->len;
    return 0;
  };
  params.vtable.on_request = nullptr;
  params.vtable.on_response = [](int, void*) { return 0; };
  params.vtable.on_done = [](void* ud) {
    ++static_cast<Counts*>(ud)->messages;
    return 0;
  };
  // Reusing it across iterations works because the data ends on a message end, so the next
  // iteration starts at a status line.
  zyl_h1_decoder* decoder = zyl_h1_decoder_new(&params);
  for (auto _ : state) {
    // Assigned in place, so user_data keeps pointing at this object.
    counts = Counts();
    for (size_t offset = 0; offset < data.size(); offset += kRead) {
      zyl_byte_cursor piece = zyl_byte_cursor_from_array(data.data() + offset, std::min(kRead, data.size() - offset));
      // The decoder moves piece forward, so the loop ends when the read is used up.
      while (piece.len > 0) {
        if (zyl_h1_decode(decoder, &piece) != 0) {
          state.SkipWithError("decode failed");
          break;
        }
      }
    }
    if (counts.messages != kResponses) state.SkipWithError("wrong message count");
  }
  zyl_h1_decoder_destroy(decoder);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void BM_HttpParser(benchmark::State& state) {
  const std::string& data = Data();
  Counts counts;
  http_parser_settings settings;
  http_parser_settings_init(&settings);
  settings.on_body = [](http_parser* p, const char*, size_t len) {
    static_cast<Counts*>(p->data)->body += len;
    return 0;
  };
  settings.on_message_complete = [](http_parser* p) {
    ++static_cast<Counts*>(p->data)->messages;
    return 0;
  };
  settings.on_header_field = [](http_parser*, const char*, size_t) { return 0; };
  settings.on_header_value = [](http_parser*, const char*, size_t) { return 0; };
  for (auto _ : state) {
    counts = Counts();
    http_parser parser;
    http_parser_init(&parser, HTTP_RESPONSE);
    parser.data = &counts;
    for (size_t offset = 0; offset < data.size(); offset += kRead) {
      const size_t n = std::min(kRead, data.size() - offset);
      // http_parser reports an error by consuming fewer bytes than it was given.
      if (http_parser_execute(&parser, &settings, data.data() + offset, n) != n) {
        state.SkipWithError("parse failed");
        break;
      }
    }
    if (counts.messages != kResponses) state.SkipWithError("wrong message count");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

}  // namespace

BENCHMARK(BM_ZylH1Decoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpParser)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  zyl_http_library_init(zyl_default_allocator());
  benchmark::Initialize(&argc, argv);
  plenth_bench::TimeKeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  static const char* const kPairs[][2] = {{"BM_ZylH1Decoder", "BM_HttpParser"}};
  reporter.PrintRatios(kPairs);
  benchmark::Shutdown();
  zyl_http_library_clean_up();
  return 0;
}
