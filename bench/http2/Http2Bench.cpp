// HPACK encoding and decoding of a header corpus, and decoding of a recorded
// server frame stream, beside the same work done by libnghttp2; prints the
// time ratios after the table.
#include <benchmark/benchmark.h>
#include <nghttp2/nghttp2.h>

#include <string>
#include <utility>
#include <vector>

#include "TimeKeepingReporter.h"
#include "zyl/http/private/h2_decoder.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Requests of a client session: the same few names, values that vary a little.
std::vector<Fields> Corpus() {
  std::vector<Fields> corpus;
  for (int i = 0; i < 64; ++i) {
    // The moduli decide how often a value repeats: every fourth request is a POST, the host cycles
    // through 3 values and page through 5, while path and x-request-id are new each time. 100000 +
    // i * 37 and 10 + i % 50 keep their digit counts fixed, reaching at most 102331 and 59.
    corpus.push_back({{":method", i % 4 ? "GET" : "POST"},
                      {":scheme", "https"},
                      {":authority", "cluster-" + std::to_string(i % 3) + ".eu-west-1.example.com"},
                      {":path", "/v1/statements/" + std::to_string(1000 + i) + "?page=" + std::to_string(i % 5)},
                      {"user-agent", "plenth-odbc/2.1 (linux; x86_64)"},
                      {"accept", "application/json"},
                      {"accept-encoding", "gzip, deflate"},
                      {"content-type", "application/x-amz-json-1.1"},
                      {"x-request-id", "3f1c9a2e-77b4-4c1e-9d2a-" + std::to_string(100000 + i * 37)},
                      {"x-date", "20261217T2130" + std::to_string(10 + i % 50) + "Z"}});
  }
  return corpus;
}

// The caller owns the returned list and gives it up with zyl_http_headers_release. Fields are
// added in order, so pseudo-headers such as :path stay ahead of the others, as HTTP/2 demands.
zyl_http_headers* ToHeaders(const Fields& fields) {
  zyl_http_headers* h = zyl_http_headers_new(zyl_default_allocator());
  for (const auto& f : fields) {
    zyl_http_headers_add(h, zyl_byte_cursor_from_array(f.first.data(), f.first.size()),
                         zyl_byte_cursor_from_array(f.second.data(), f.second.size()));
  }
  return h;
}

// The entries point into the strings of fields, so fields must outlive the result and stay
// unchanged. const_cast is needed because nghttp2_nv declares its pointers non-const.
std::vector<nghttp2_nv> ToNv(const Fields& fields) {
  std::vector<nghttp2_nv> nv;
  for (const auto& f : fields) {
    nv.push_back({reinterpret_cast<uint8_t*>(const_cast<char*>(f.first.data())),
                  reinterpret_cast<uint8_t*>(const_cast<char*>(f.second.data())), f.first.size(), f.second.size(),
                  NGHTTP2_NV_FLAG_NONE});
  }
  return nv;
}

// Header blocks of the corpus, encoded once by our encoder (standard HPACK,
// so either decoder reads them).
std::vector<std::string> EncodedCorpus() {
  std::vector<std::string> blocks;
  // One context for the whole corpus: a later block may refer to table entries that an earlier one
  // added, so the blocks have to be decoded in this order by one decoder that starts empty.
  zyl_hpack_context* ctx = zyl_hpack_context_new(zyl_default_allocator(), ZYL_LS_HTTP_ENCODER, nullptr);
  for (const Fields& f : Corpus()) {
    zyl_http_headers* h = ToHeaders(f);
    zyl_byte_buf out;
    zyl_byte_buf_init(&out, zyl_default_allocator(), 256);
    zyl_hpack_encode_header_block(ctx, h, &out);
    // Built with a length, since an encoded block may contain zero bytes. The copy lets out be
    // freed before the next round.
    blocks.emplace_back(reinterpret_cast<char*>(out.buffer), out.len);
    zyl_byte_buf_clean_up(&out);
    zyl_http_headers_release(h);
  }
  zyl_hpack_context_destroy(ctx);
  return blocks;
}

void BM_HpackEncode_Ours(benchmark::State& state) {
  std::vector<zyl_http_headers*> lists;
  for (const Fields& f : Corpus()) lists.push_back(ToHeaders(f));
  zyl_byte_buf out;
  zyl_byte_buf_init(&out, zyl_default_allocator(), 4096);
  for (auto _ : state) {
    // A new context per iteration starts with an empty dynamic table. One kept across iterations
    // would still hold fields from the round before and make later rounds encode less. Creation
    // and destruction are therefore timed, as on the nghttp2 side.
    zyl_hpack_context* ctx = zyl_hpack_context_new(zyl_default_allocator(), ZYL_LS_HTTP_ENCODER, nullptr);
    for (zyl_http_headers* h : lists) {
      out.len = 0;
      zyl_hpack_encode_header_block(ctx, h, &out);
      benchmark::DoNotOptimize(out.buffer);
    }
    zyl_hpack_context_destroy(ctx);
  }
  zyl_byte_buf_clean_up(&out);
  for (zyl_http_headers* h : lists) zyl_http_headers_release(h);
}

void BM_HpackEncode_Nghttp2(benchmark::State& state) {
  // Kept in a variable because the nghttp2_nv lists point into its strings.
  const std::vector<Fields> corpus = Corpus();
  std::vector<std::vector<nghttp2_nv>> lists;
  for (const Fields& f : corpus) lists.push_back(ToNv(f));
  std::vector<uint8_t> out(4096);
  for (auto _ : state) {
    nghttp2_hd_deflater* deflater = nullptr;
    nghttp2_hd_deflate_new(&deflater, 4096);
    for (auto& nv : lists) {
      benchmark::DoNotOptimize(nghttp2_hd_deflate_hd(deflater, out.data(), out.size(), nv.data(), nv.size()));
    }
    nghttp2_hd_deflate_del(deflater);
  }
}

void BM_HpackDecode_Ours(benchmark::State& state) {
  const std::vector<std::string> blocks = EncodedCorpus();
  for (auto _ : state) {
    zyl_hpack_context* ctx = zyl_hpack_context_new(zyl_default_allocator(), ZYL_LS_HTTP_DECODER, nullptr);
    for (const std::string& b : blocks) {
      zyl_byte_cursor cur = zyl_byte_cursor_from_array(b.data(), b.size());
      while (cur.len > 0) {
        zyl_hpack_decode_result r;
        if (zyl_hpack_decode(ctx, &cur, &r)) {
          state.SkipWithError("decode failed");
          break;
        }
        benchmark::DoNotOptimize(r.data.header_field.value.ptr);
      }
    }
    zyl_hpack_context_destroy(ctx);
  }
}

void BM_HpackDecode_Nghttp2(benchmark::State& state) {
  const std::vector<std::string> blocks = EncodedCorpus();
  for (auto _ : state) {
    nghttp2_hd_inflater* inflater = nullptr;
    nghttp2_hd_inflate_new(&inflater);
    for (const std::string& b : blocks) {
      const uint8_t* in = reinterpret_cast<const uint8_t*>(b.data());
      size_t left = b.size();
      for (;;) {
        nghttp2_nv nv;
        int flags = 0;
        // Each call yields at most one field and returns the number of bytes it used. The last
        // argument, 1, says that no more input follows for this block.
        const ssize_t n = nghttp2_hd_inflate_hd2(inflater, &nv, &flags, in, left, 1);
        if (n < 0) {
          state.SkipWithError("nghttp2 inflate failed");
          break;
        }
        in += n;
        left -= static_cast<size_t>(n);
        if (flags & NGHTTP2_HD_INFLATE_EMIT) benchmark::DoNotOptimize(nv.value);
        if (flags & NGHTTP2_HD_INFLATE_FINAL) {
          // Needed before the inflater takes the next block; its dynamic table is kept.
          nghttp2_hd_inflate_end_headers(inflater);
          break;
        }
        // Zero bytes used with a field emitted is still progress; without one the loop would never
        // end.
        if (n == 0 && !(flags & NGHTTP2_HD_INFLATE_EMIT)) break;
      }
    }
    nghttp2_hd_inflate_del(inflater);
  }
}

constexpr int kStreams = 20;
constexpr size_t kBodySize = 3000;  // 20 x 3000 stays inside the initial windows

std::string Frame(uint8_t type, uint8_t flags, uint32_t stream, const std::string& payload) {
  const uint32_t len = static_cast<uint32_t>(payload.size());
  // Frame header of 9 bytes, big-endian: 24-bit length, type, flags, 32-bit stream number. For
  // 3000 bytes of DATA ending stream 1 it is 00 0B B8 00 01 00 00 00 01. It is built from a list
  // of characters, so the zero bytes stay in the string; a payload must be shorter than 2^24.
  std::string out = {static_cast<char>(len >> 16), static_cast<char>(len >> 8), static_cast<char>(len),
                     static_cast<char>(type),      static_cast<char>(flags),    static_cast<char>(stream >> 24),
                     static_cast<char>(stream >> 16), static_cast<char>(stream >> 8), static_cast<char>(stream)};
  return out + payload;
}

// What a server sends for kStreams requests: SETTINGS, then per stream a
// HEADERS block and a DATA frame ending the stream.
std::string RecordedStream() {
  // An empty SETTINGS frame on stream 0, which HTTP/2 requires first from a server.
  std::string wire = Frame(4, 0, 0, "");
  zyl_hpack_context* ctx = zyl_hpack_context_new(zyl_default_allocator(), ZYL_LS_HTTP_ENCODER, nullptr);
  const std::string body(kBodySize, 'd');
  for (int i = 0; i < kStreams; ++i) {
    zyl_http_headers* h = ToHeaders({{":status", "200"},
                                     {"content-type", "application/json"},
                                     {"content-length", std::to_string(kBodySize)},
                                     {"date", "Thu, 17 Dec 2026 21:30:00 GMT"},
                                     {"x-request-id", "r-" + std::to_string(i)}});
    zyl_byte_buf out;
    zyl_byte_buf_init(&out, zyl_default_allocator(), 256);
    zyl_hpack_encode_header_block(ctx, h, &out);
    // Clients open odd streams, so i gives 1, 3 and so on up to 39. Flag 0x4 ends the header block
    // in this one frame. The encoder context is shared by all streams, as HPACK state belongs to
    // the connection, so the frames have to stay in this order.
    wire += Frame(1, 0x4, 1 + 2 * i, std::string(reinterpret_cast<char*>(out.buffer), out.len));
    wire += Frame(0, 0x1, 1 + 2 * i, body);
    zyl_byte_buf_clean_up(&out);
    zyl_http_headers_release(h);
  }
  zyl_hpack_context_destroy(ctx);
  return wire;
}

void BM_FrameDecode_Ours(benchmark::State& state) {
  const std::string wire = RecordedStream();
  static const zyl_h2_decoder_vtable kEmpty = {};
  for (auto _ : state) {
    // A decoder holds the state of one connection and the wire data starts over in each iteration,
    // so the decoder is made anew too, within the timing. No callback is set and no streams are
    // opened beforehand, unlike the nghttp2 test.
    zyl_h2_decoder_params params = {zyl_default_allocator(), &kEmpty, nullptr, nullptr, false, false};
    zyl_h2_decoder* d = zyl_h2_decoder_new(&params);
    zyl_byte_cursor cur = zyl_byte_cursor_from_array(wire.data(), wire.size());
    if (zyl_h2err_failed(zyl_h2_decode(d, &cur))) state.SkipWithError("decode failed");
    zyl_h2_decoder_destroy(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}

void BM_FrameDecode_Nghttp2(benchmark::State& state) {
  const std::string wire = RecordedStream();
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  // Counts the body bytes, so that a session that gave up early is seen.
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
      callbacks, [](nghttp2_session*, uint8_t, int32_t, const uint8_t*, size_t len, void* ud) {
        *static_cast<size_t*>(ud) += len;
        return 0;
      });
  size_t body_bytes = 0;
  const Fields request = {{":method", "GET"}, {":scheme", "http"}, {":authority", "a"}, {":path", "/"}};
  std::vector<nghttp2_nv> nv = ToNv(request);
  for (auto _ : state) {
    // The session needs the streams opened, as a client would have: not timed.
    state.PauseTiming();
    nghttp2_session* session = nullptr;
    nghttp2_session_client_new(&session, callbacks, &body_bytes);
    body_bytes = 0;
    // nghttp2 numbers client requests itself, 1, 3 and so on up to 39, which matches the recorded
    // stream.
    for (int i = 0; i < kStreams; ++i) nghttp2_submit_request(session, nullptr, nv.data(), nv.size(), nullptr, nullptr);
    const uint8_t* sent = nullptr;
    // Draining the output is what sends the requests and opens their streams; without it the
    // recorded HEADERS would arrive for streams the session does not have. The bytes are
    // discarded.
    while (nghttp2_session_mem_send(session, &sent) > 0) {
    }
    state.ResumeTiming();
    const ssize_t n =
        nghttp2_session_mem_recv(session, reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
    // All bytes must be taken and 20 * 3000 = 60000 body bytes seen. The cast keeps the comparison
    // signed, as n is negative on error.
    if (n != static_cast<ssize_t>(wire.size()) || body_bytes != kStreams * kBodySize) {
      const std::string what = "nghttp2 took " + std::to_string(n) + " bytes, " + std::to_string(body_bytes) +
                               " of body";
      state.SkipWithError(what.c_str());
      // The break skips the deletion below, so the session is freed here.
      nghttp2_session_del(session);
      break;
    }
    state.PauseTiming();
    nghttp2_session_del(session);
    state.ResumeTiming();
  }
  nghttp2_session_callbacks_del(callbacks);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}

BENCHMARK(BM_HpackEncode_Ours);
BENCHMARK(BM_HpackEncode_Nghttp2);
BENCHMARK(BM_HpackDecode_Ours);
BENCHMARK(BM_HpackDecode_Nghttp2);
BENCHMARK(BM_FrameDecode_Ours);
BENCHMARK(BM_FrameDecode_Nghttp2);

}  // namespace

int main(int argc, char** argv) {
  zyl_http_library_init(zyl_default_allocator());
  benchmark::Initialize(&argc, argv);
  plenth_bench::TimeKeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // BENCHMARK names each entry after its function, so these strings must match the function names.
  static const char* const kPairs[][2] = {
      {"BM_HpackEncode_Ours", "BM_HpackEncode_Nghttp2"},
      {"BM_HpackDecode_Ours", "BM_HpackDecode_Nghttp2"},
      {"BM_FrameDecode_Ours", "BM_FrameDecode_Nghttp2"},
  };
  reporter.PrintRatios(kPairs);
  benchmark::Shutdown();
  zyl_http_library_clean_up();
  return 0;
}
