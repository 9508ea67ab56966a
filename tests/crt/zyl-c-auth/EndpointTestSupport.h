// Helpers of the network provider tests: a Python fake as a child process
// whose event lines the test reads, a credentials fetch that waits for its
// answer, a provider shutdown probe and the test PKI's TLS contexts.
#pragma once

#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "IoTestSupport.h"
#include "zyl/auth/credentials.h"
#include "zyl/common/allocator.h"

struct zyl_tls_ctx;

namespace auth_test {

// A fake of tests/peers/cloud that prints "<port> <pid>" first, then one
// line per event.
class FakeProcess {
 public:
  FakeProcess() = default;
  FakeProcess(const FakeProcess&) = delete;
  FakeProcess& operator=(const FakeProcess&) = delete;
  ~FakeProcess();
  // The command line after "python3"; returns the port (0 when it did not start).
  uint16_t Start(const std::string& script_and_args);
  uint16_t port() const { return port_; }
  std::vector<std::string> Lines();
  int Count(const std::string& line);
  // Lines are written before the fake answers but read here on their own
  // thread: waits until n have arrived, then tells whether there are exactly n.
  bool Sees(const std::string& line, int n);
  bool SeesStarting(const std::string& prefix, size_t n);
  // Lines starting with prefix.
  std::vector<std::string> Starting(const std::string& prefix);
  // True once every connection the fake saw open it also saw closed.
  bool AllClosed();

 private:
  FILE* out_ = nullptr;
  int pid_ = 0;
  uint16_t port_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// One get-credentials answer.
struct Fetched {
  io_test::Latch done;
  std::atomic<int> calls{0};
  int error = -1;
  bool has_credentials = false;
  std::string access_key_id;
  std::string secret_access_key;
  std::string session_token;
  uint64_t expiration = 0;
  static void On(zyl_credentials* credentials, int error_code, void* user_data);
};

// Asks the provider and waits for the answer; fails the test when it never comes.
void Fetch(zyl_credentials_provider* provider, Fetched* out);

// Counts shutdown callbacks; Wait() is true once one has come.
struct ShutdownProbe {
  io_test::Latch gone;
  std::atomic<int> calls{0};
  zyl_credentials_provider_shutdown_options Options();
  static void On(void* user_data);
};

// Client contexts over the TLS library trusting the test root, with the
// device certificate when with_certificate; null on failure.
zyl_tls_ctx* TestClientContext(bool trust_test_root, bool with_certificate);
// Paths of the test PKI: the server chain (leaf + intermediate) and its key,
// the root.
std::string ServerChainPath();
std::string ServerKeyPath();
std::string RootPath();

std::string FakeScript();

// Fails its n-th acquire; counts live blocks, which go back on any thread.
struct SweepAllocator {
  zyl_allocator base;
  size_t fail_at;
  std::atomic<size_t> acquires{0};
  std::atomic<long> live{0};

  explicit SweepAllocator(size_t n) : base{Acquire, Release, nullptr, nullptr, this}, fail_at(n) {}
  static void* Acquire(zyl_allocator* a, size_t size) {
    auto* self = static_cast<SweepAllocator*>(a->impl);
    if (++self->acquires == self->fail_at) return nullptr;
    ++self->live;
    return zyl_default_allocator()->mem_acquire(zyl_default_allocator(), size);
  }
  static void Release(zyl_allocator* a, void* p) {
    --static_cast<SweepAllocator*>(a->impl)->live;
    zyl_default_allocator()->mem_release(zyl_default_allocator(), p);
  }
};

}  // namespace auth_test
