// The token-service provider over the real TLS library against the HTTPS
// token-service fake (tests/peers/cloud/sts_fake.py), which checks every
// AssumeRole body and its version-4 signature: credentials and their
// expiry, retries by failure class as counted by the fake, the reply cap,
// the profile provider's role cases, shutdown order, and secrets wiped
// before their blocks are released.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestSupport.h"
#include "ImdsFake.h"
#include "QtlTlsTestSupport.h"
#include "ScanningAllocator.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/auth/http_function_table.h"
#include "zyl/auth/profile_provider.h"
#include "zyl/auth/sts_provider.h"
#include "zyl/common/error.h"
#include "zyl/io/tls_channel_handler.h"

using auth_test::ScanningAllocator;
using io_test::Eventually;
using io_test::Latch;

namespace {

// What the fake issues (tests/peers/cloud/sts_fake.py).
constexpr char kRoleAccessKey[] = "ASIAFAKESTSROLE";
constexpr char kRoleSecret[] = "stsFakeSecret/role+0123456789abcdef";
constexpr char kRoleToken[] = "stsFakeSessionToken-role-9f8e7d6c5b4a";

constexpr char kSourceKey[] = "AKIDSOURCE";
constexpr char kSourceSecret[] = "sourceSecret/abc+def";
constexpr char kSourceToken[] = "sourceSessionToken-abc123";
// Every expected expiration is computed from this instant, so results are exact: a 900 second
// session ends at 1893456900.
constexpr uint64_t kNowSeconds = 1893456000;

// Copies by the cursor's length, because a cursor is a pointer and a size and need not end in a
// zero byte.
std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

// Reports the fixed instant in nanoseconds, while credentials count their expiration in seconds.
// The product, about 1.9e18, fits in 64 bits.
int FixedClock(uint64_t* now) {
  *now = kNowSeconds * 1000000000ULL;
  return 0;
}

// A Python fake as a child process; collects the lines it prints.
class Fake {
 public:
  // Runs the fake and returns the port it listens on. The arguments pass through a shell, so a
  // value holding a space must arrive already quoted.
  uint16_t Start(const std::string& args) {
    // With exec the shell is replaced by Python, so no shell is left between this process and the
    // fake when it is signalled and waited for.
    out_ = popen(("exec python3 " STS_FAKE " " + args).c_str(), "r");
    EXPECT_NE(nullptr, out_);
    int port = 0;
    // The port and pid are read here, before the reader thread exists, because afterwards that
    // thread owns all reading from the pipe. What is left of this first line reaches the reader as
    // an ordinary entry, which neither the exact match in Count nor the prefix match in Posts
    // picks up.
    EXPECT_EQ(2, fscanf(out_, "%d %d", &port, &pid_));
    reader_ = std::thread([this] {
      char line[1024];
      while (fgets(line, sizeof(line), out_) != nullptr) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stores the text up to the newline, so tests compare whole lines without it.
        lines_.emplace_back(line, strcspn(line, "\n"));
      }
    });
    return static_cast<uint16_t>(port);
  }
  // The order matters: ending the process closes its end of the pipe, which makes fgets return
  // null and lets the reader finish; pclose comes last because the reader uses the stream until it
  // is joined. The pid check matters too, since kill with pid 0 would signal the test's own
  // process group.
  ~Fake() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (reader_.joinable()) reader_.join();
    if (out_ != nullptr) pclose(out_);
  }
  // The request lines read so far, once at least `at_least` have arrived (the
  // reader thread can lag behind the provider's completion).
  std::vector<std::string> Requests(size_t at_least = 1) {
    // A timeout is not reported here: the lines that did arrive are returned, and the caller's
    // comparison shows what is lacking. The mutex must not be held by the caller, since Posts
    // takes it on each poll.
    Eventually([&] { return Posts().size() >= at_least; });
    return Posts();
  }
  int Count(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    // Adds one for each line equal to the whole text, so "open" does not match a longer line that
    // contains it.
    for (const std::string& l : lines_) n += l == line;
    return n;
  }
  // Also true before any connection was made, as 0 == 0, so it says something only after a fetch
  // has completed. Callers poll it, because close lines can arrive after the provider is gone.
  bool AllClosed() { return Count("open") == Count("close"); }

 private:
  // Picks the lines that begin with "POST ", in the order the fake printed them; open and close
  // lines are left out.
  std::vector<std::string> Posts() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const std::string& l : lines_) {
      if (l.rfind("POST ", 0) == 0) out.push_back(l);
    }
    return out;
  }

  FILE* out_ = nullptr;
  int pid_ = 0;
  std::thread reader_;
  // Guards lines_, which the reader thread appends to while the test thread counts and copies.
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Receives one answer of a provider. The callback may run on another thread, so the plain fields
// are to be read after done has been waited for, and the object must outlive the request.
struct Result {
  Latch done;
  std::atomic<int> calls{0};
  // Starts at a value that is not success, so a callback that never ran cannot pass for error 0.
  int error = -1;
  std::string access_key, secret, token;
  uint64_t expiration = 0;
  static void On(zyl_credentials* credentials, int error_code, void* ud) {
    auto* r = static_cast<Result*>(ud);
    r->error = error_code;
    // On failure there are no credentials, and the strings stay empty and the expiration 0. On
    // success the values are copied out, so the result does not depend on the credentials object
    // afterwards.
    if (credentials != nullptr) {
      r->access_key = Str(zyl_credentials_get_access_key_id(credentials));
      r->secret = Str(zyl_credentials_get_secret_access_key(credentials));
      r->token = Str(zyl_credentials_get_session_token(credentials));
      r->expiration = zyl_credentials_get_expiration_timepoint_seconds(credentials);
    }
    // Counted before the latch opens, so a waiter that gets through sees at least 1; a second
    // callback that has come by then shows as 2.
    ++r->calls;
    r->done.CountDown();
  }
};

class StsProviderTest : public http_test::RuntimeTest {
 protected:
  // Prepares the runtime, a folder with the certificate chain and secrets the fake reads, and a
  // client TLS context that trusts the test root. The skip returns before the base SetUp runs,
  // which is what TearDown relies on to tell a skipped test.
  void SetUp() override {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl not installed";
    // Writing to a connection the peer has closed would otherwise raise SIGPIPE and end the whole
    // test process.
    signal(SIGPIPE, SIG_IGN);
    http_test::RuntimeTest::SetUp();
    zyl_auth_library_init(zyl_default_allocator());
    dir_ = io_test::TempDir();
    chain_ = dir_ + "/chain.pem";
    // The leaf comes first and its issuer after it, the order in which a TLS server presents a
    // chain. The temporary stream closes at the end of the statement, so the file is complete
    // before a fake opens it.
    std::ofstream(chain_) << qtl_test::ReadText("leaf.pem") << qtl_test::ReadText("inter.pem");
    WriteSecrets({{kSourceKey, kSourceSecret}});
    zyl_tls_ctx_options options;
    zyl_tls_ctx_options_init_default_client(&options, zyl_default_allocator());
    ASSERT_EQ(0, zyl_tls_ctx_options_override_default_trust_store_from_path(
                     &options, nullptr, qtl_test::PkiPath("root.pem").c_str()));
    tls_ctx_ = zyl_tls_client_ctx_new(zyl_default_allocator(), &options);
    zyl_tls_ctx_options_clean_up(&options);
    ASSERT_NE(nullptr, tls_ctx_);
  }
  void TearDown() override {
    if (group_ == nullptr) return;  // skipped
    zyl_tls_ctx_release(tls_ctx_);
    // The override is process-wide state, so it is reset here and does not carry this test's port
    // into the next one.
    zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_STS, zyl_byte_cursor{}, 0);
    http_test::RuntimeTest::TearDown();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Writes the key-to-secret table the fake checks signatures with, as in {"AKIDSOURCE":
  // "sourceSecret/abc+def"}. Opening the file truncates it, so a later call replaces the entries
  // SetUp wrote. Nothing is escaped: keys and secrets must hold no quotes or backslashes.
  void WriteSecrets(const std::map<std::string, std::string>& secrets) {
    std::ofstream out(dir_ + "/secrets.json");
    out << "{";
    const char* sep = "";
    for (const auto& s : secrets) {
      out << sep << "\"" << s.first << "\": \"" << s.second << "\"";
      sep = ", ";
    }
    out << "}";
  }

  // The fake answering by modes, expecting role, session and duration when given.
  uint16_t StartFake(Fake* fake, const std::string& modes, const std::string& expect = "") {
    // An empty expect adds no arguments, and the fake is then told no role, session or duration to
    // compare with.
    const uint16_t port = fake->Start(chain_ + " " + qtl_test::PkiPath("leaf.key") + " " + dir_ +
                                      "/secrets.json " + modes + " " + expect);
    // Points the token-service endpoint at this fake's port. Tests that start one fake per round
    // therefore start it before building that round's provider.
    EXPECT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_STS, zyl_byte_cursor_from_c_str("localhost"),
                                                port));
    return port;
  }

  // The shutdown callback given to every provider here. The user data is the fixture and does not
  // say which provider called, so names go by arrival: with next_name_ set to "source", the first
  // call records "source" and resets the name, and the second records "sts". The latch opens at
  // exactly two calls, so tests with a single provider look at shutdowns_ instead.
  static void Record(void* ud) {
    auto* t = static_cast<StsProviderTest*>(ud);
    std::lock_guard<std::mutex> lock(t->mutex_);
    t->shutdowns_.push_back(t->next_name_);
    t->next_name_ = "sts";
    if (t->shutdowns_.size() == 2) t->gone_->CountDown();
  }

  // A source with fixed keys, including a session token, which is why the fake reports token=yes
  // for it. Passing a secret other than the one in secrets.json makes the fake's signature check
  // fail.
  zyl_credentials_provider* NewStatic(zyl_allocator* allocator, const char* secret = kSourceSecret) {
    zyl_credentials_provider_static_options options = {};
    options.access_key_id = zyl_byte_cursor_from_c_str(kSourceKey);
    options.secret_access_key = zyl_byte_cursor_from_c_str(secret);
    options.session_token = zyl_byte_cursor_from_c_str(kSourceToken);
    options.shutdown_options = {Record, this};
    return zyl_credentials_provider_new_static(allocator, &options);
  }

  // The role holds a space, so the request body is right only if it is encoded. A duration of 0
  // leaves the choice to the provider, and the tests then expect 900 seconds.
  zyl_credentials_provider* NewSts(zyl_allocator* allocator, zyl_credentials_provider* source,
                                   uint16_t duration = 0) {
    zyl_credentials_provider_sts_options options = {};
    options.bootstrap = client_bootstrap_;
    options.tls_ctx = tls_ctx_;
    options.creds_provider = source;
    options.role_qrn = zyl_byte_cursor_from_c_str("qrn:nodex:iam::123456789012:role/fake role");
    options.session_name = zyl_byte_cursor_from_c_str("session~1");
    options.duration_seconds = duration;
    options.shutdown_options = {Record, this};
    options.system_clock_fn = FixedClock;
    return zyl_credentials_provider_new_sts(allocator, &options);
  }

  // An ASSERT here leaves this helper alone, not the calling test, which goes on to its own checks
  // with whatever the result holds.
  void Fetch(zyl_credentials_provider* provider, Result* result) {
    ASSERT_EQ(0, zyl_credentials_provider_get_credentials(provider, Result::On, result));
    ASSERT_TRUE(result->done.Wait());
    EXPECT_EQ(1, result->calls.load());
  }

  // Releases both providers: the source's callback, then the token service's.
  void ReleaseAndWait(zyl_credentials_provider* sts, zyl_credentials_provider* source) {
    // Set before the first release, since from then on Record may run on another thread and read
    // it.
    next_name_ = "source";
    zyl_credentials_provider_release(source);
    zyl_credentials_provider_release(sts);
    // Waits without holding mutex_, because Record takes it before opening the latch. The list is
    // compared under the mutex afterwards.
    ASSERT_TRUE(gone_->Wait());
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ((std::vector<std::string>{"source", "sts"}), shutdowns_);
  }

  std::string dir_;
  std::string chain_;
  zyl_tls_ctx* tls_ctx_ = nullptr;
  std::mutex mutex_;
  std::string next_name_ = "sts";
  std::vector<std::string> shutdowns_;
  // One count is enough, as Record itself waits for the second shutdown before counting down.
  std::unique_ptr<Latch> gone_ = std::make_unique<Latch>(1);

  // Starts a new round for tests that loop: the old latch is already open and the list still holds
  // the last round's names. It must run while no shutdown is pending, because it replaces the
  // latch Record would open.
  void Renew() {
    std::lock_guard<std::mutex> lock(mutex_);
    gone_ = std::make_unique<Latch>(1);
    shutdowns_.clear();
  }
};

TEST_F(StsProviderTest, AssumeRoleSignedWithTheSourceKeysGivesExpiringRoleCredentials) {
  Fake fake;
  // The inner quotes keep the role with its space a single shell argument. 900 is expected
  // although NewSts passes a duration of 0.
  StartFake(&fake, "xml", "'qrn:nodex:iam::123456789012:role/fake role' session~1 900");
  zyl_credentials_provider* source = NewStatic(zyl_default_allocator());
  zyl_credentials_provider* sts = NewSts(zyl_default_allocator(), source);
  ASSERT_NE(nullptr, sts);
  Result result;
  Fetch(sts, &result);
  EXPECT_EQ(0, result.error) << zyl_error_name(result.error);
  EXPECT_EQ(kRoleAccessKey, result.access_key);
  EXPECT_EQ(kRoleSecret, result.secret);
  EXPECT_EQ(kRoleToken, result.token);
  EXPECT_EQ(kNowSeconds + 900, result.expiration);
  // Comparing the full list also shows that exactly one request was seen, signed with the source's
  // key and carrying its session token.
  EXPECT_EQ((std::vector<std::string>{"POST / body=ok sig=ok key=AKIDSOURCE token=yes answer=xml"}), fake.Requests());
  ReleaseAndWait(sts, source);
  EXPECT_TRUE(Eventually([&] { return fake.AllClosed(); }));
}

// Concurrent requests are independent and share at most two connections.
TEST_F(StsProviderTest, ConcurrentRequestsShareTwoConnections) {
  Fake fake;
  StartFake(&fake, "xml");
  zyl_credentials_provider* source = NewStatic(zyl_default_allocator());
  zyl_credentials_provider* sts = NewSts(zyl_default_allocator(), source);
  ASSERT_NE(nullptr, sts);
  Result results[6];
  // All six requests are started before any is waited for, so they overlap and must share
  // connections.
  for (Result& r : results) ASSERT_EQ(0, zyl_credentials_provider_get_credentials(sts, Result::On, &r));
  for (Result& r : results) {
    ASSERT_TRUE(r.done.Wait());
    EXPECT_EQ(1, r.calls.load());
    EXPECT_EQ(0, r.error) << zyl_error_name(r.error);
    EXPECT_EQ(kRoleToken, r.token);
  }
  EXPECT_EQ(6u, fake.Requests(6).size());
  EXPECT_LE(fake.Count("open"), 2);
  ReleaseAndWait(sts, source);
  EXPECT_TRUE(Eventually([&] { return fake.AllClosed(); }));
}

TEST_F(StsProviderTest, DurationBelowTheMinimumIsRaisedAndAboveItKept) {
  // 899 is sent as 900 and gives expiration 1893456900; 3600 is sent unchanged and gives
  // 1893459600. The fake checks the sent value and the expiration checks the one the provider
  // used.
  for (uint16_t duration : {uint16_t{899}, uint16_t{3600}}) {
    Fake fake;
    const std::string sent = std::to_string(duration < 900 ? 900 : duration);
    StartFake(&fake, "xml", "'qrn:nodex:iam::123456789012:role/fake role' session~1 " + sent);
    zyl_credentials_provider* source = NewStatic(zyl_default_allocator());
    zyl_credentials_provider* sts = NewSts(zyl_default_allocator(), source, duration);
    Result result;
    Fetch(sts, &result);
    EXPECT_EQ(0, result.error) << duration;
    EXPECT_EQ(kNowSeconds + std::stoul(sent), result.expiration);
    EXPECT_EQ(1u, fake.Requests().size());
    EXPECT_NE(std::string::npos, fake.Requests()[0].find("body=ok")) << fake.Requests()[0];
    // Clears the previous round's two names and its open latch; without it the second round would
    // not wait and would compare four names.
    Renew();
    ReleaseAndWait(sts, source);
  }
}

// Per answer of the fake: the error reported and the attempts the fake saw.
TEST_F(StsProviderTest, FailuresAreRetriedByClassAsCountedByTheFake) {
  // One row per scenario. The modes are a comma-separated list of successive answers, and a lone
  // mode answers every attempt: "500" is seen 9 times, the first try and 8 retries, while
  // "500,429,408,cut,xml" succeeds on the fifth.
  struct Case {
    const char* modes;
    int error;  // -1: any transport error
    size_t attempts;
    const char* source_secret;
  } cases[] = {
      {"403", ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, 1, kSourceSecret},
      {"no-token", ZYL_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE, 1, kSourceSecret},
      {"500", ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, 9, kSourceSecret},
      {"429", ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, 9, kSourceSecret},
      {"408", ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, 9, kSourceSecret},
      {"cut", -1, 9, kSourceSecret},
      {"500,429,408,cut,xml", 0, 5, kSourceSecret},
      // The fake's signature check refuses another secret: 403, not retried.
      {"xml", ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, 1, "anotherSecret"},
      // The reply cap: 65535 bytes pass, 65536 fail and are not retried.
      {"big-65535", 0, 1, kSourceSecret},
      {"big-65536", ZYL_ERROR_SHORT_BUFFER, 1, kSourceSecret},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.modes) + " " + c.source_secret);
    Fake fake;
    StartFake(&fake, c.modes);
    zyl_credentials_provider* source = NewStatic(zyl_default_allocator(), c.source_secret);
    zyl_credentials_provider* sts = NewSts(zyl_default_allocator(), source);
    Result result;
    Fetch(sts, &result);
    // The exact transport error is left open, but it must not be the status failure, which would
    // mean that a complete response had been received.
    if (c.error == -1) {
      EXPECT_NE(0, result.error);
      EXPECT_NE(ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, result.error) << zyl_error_name(result.error);
    } else {
      EXPECT_EQ(c.error, result.error) << zyl_error_name(result.error);
    }
    // The issued secret must appear on success and must be absent after a failure.
    EXPECT_EQ(c.error == 0, result.secret == kRoleSecret);
    const std::vector<std::string> requests = fake.Requests(c.attempts);
    EXPECT_EQ(c.attempts, requests.size());
    // With the other secret the body is still well formed, so body=ok is expected in every row and
    // only the signature verdict flips.
    const bool good_signature = strcmp(c.source_secret, kSourceSecret) == 0;
    for (const std::string& r : requests) {
      EXPECT_NE(std::string::npos, r.find("body=ok")) << r;
      EXPECT_EQ(good_signature, r.find("sig=ok") != std::string::npos) << r;
    }
    Renew();
    ReleaseAndWait(sts, source);
    EXPECT_TRUE(Eventually([&] { return fake.AllClosed(); }));
  }
}

// Each round leaves out one of bootstrap, TLS context and source, with role and session present,
// so the refusal comes from that one part.
TEST_F(StsProviderTest, ConstructorRefusesMissingParts) {
  zyl_credentials_provider* source = NewStatic(zyl_default_allocator());
  for (int missing = 0; missing < 3; ++missing) {
    zyl_credentials_provider_sts_options options = {};
    options.bootstrap = missing == 0 ? nullptr : client_bootstrap_;
    options.tls_ctx = missing == 1 ? nullptr : tls_ctx_;
    options.creds_provider = missing == 2 ? nullptr : source;
    options.role_qrn = zyl_byte_cursor_from_c_str("r");
    options.session_name = zyl_byte_cursor_from_c_str("s");
    // Clears the thread's last error, so the value checked below was raised in this round and not
    // left over from the one before.
    zyl_raise_error(0);
    EXPECT_EQ(nullptr, zyl_credentials_provider_new_sts(zyl_default_allocator(), &options)) << missing;
    EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error()) << missing;
  }
  next_name_ = "source";
  zyl_credentials_provider_release(source);
  // Checked right after the release, without waiting: the source must shut down within it. A
  // reference kept by any of the three refused constructors would leave the list empty.
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ((std::vector<std::string>{"source"}), shutdowns_);
}

// A connection manager standing in for the HTTP library's: made or refused as
// the test says, and shut down at once when released.
struct ManagerStandIn {
  // The state is static because the function table holds plain function pointers, which carry no
  // object. The test resets the flag and counters each round.
  static bool refuse;
  static int made, released;
  static zyl_http_connection_manager_shutdown_complete_fn* on_shutdown;
  static void* shutdown_user_data;
  static zyl_http_connection_manager* New(zyl_allocator*, const zyl_http_connection_manager_options* options) {
    if (refuse) {
      zyl_raise_error(ZYL_ERROR_INVALID_STATE);
      return nullptr;
    }
    ++made;
    on_shutdown = options->shutdown_complete_callback;
    shutdown_user_data = options->shutdown_complete_user_data;
    // Its address serves as a non-null opaque handle. There is no manager behind it, so it suits
    // only paths that create and release a manager without using it.
    static int manager;
    return reinterpret_cast<zyl_http_connection_manager*>(&manager);
  }
  static void Release(zyl_http_connection_manager*) {
    ++released;
    // Runs the shutdown callback inside the release call, so the constructor's cleanup meets it
    // before Release returns.
    if (on_shutdown != nullptr) on_shutdown(shutdown_user_data);
  }
};
bool ManagerStandIn::refuse = false;
int ManagerStandIn::made = 0;
int ManagerStandIn::released = 0;
zyl_http_connection_manager_shutdown_complete_fn* ManagerStandIn::on_shutdown = nullptr;
void* ManagerStandIn::shutdown_user_data = nullptr;

// The constructor's steps run in order: TLS options, the connection manager,
// the source's shutdown taken over, the retry strategy. With a bootstrap
// whose event-loop group is missing the retry strategy cannot be made, so
// the first failure logged tells which step ran first; a refused provider
// calls no shutdown callback of its own and hands the source's back.
TEST_F(StsProviderTest, ConstructionFailsAtTheFirstFailingStepInOrder) {
  // A copy of the default table with two entries replaced, so the other HTTP functions stay real
  // and the shared default table is untouched.
  zyl_auth_http_function_table table = *zyl_auth_http_default_function_table();
  table.zyl_http_connection_manager_new = ManagerStandIn::New;
  table.zyl_http_connection_manager_release = ManagerStandIn::Release;
  // A shallow copy, so clearing its group leaves the fixture's own bootstrap intact for the source
  // and for TearDown.
  zyl_client_bootstrap without_group = *client_bootstrap_;
  without_group.event_loop_group = nullptr;
  const std::string manager_failed = "failed to create a connection manager";
  const std::string retry_failed = "failed to create a retry strategy";
  logger_ = std::make_unique<http_test::CapturingLogger>();
  // The refused round must come first: one logger captures both rounds, and the check that no
  // retry failure was logged holds only before the second round logs one.
  for (const bool refuse_manager : {true, false}) {
    SCOPED_TRACE(refuse_manager ? "manager refused" : "manager made");
    ManagerStandIn::refuse = refuse_manager;
    ManagerStandIn::made = ManagerStandIn::released = 0;
    Renew();
    zyl_credentials_provider* source = NewStatic(zyl_default_allocator());
    zyl_credentials_provider_sts_options options = {};
    options.bootstrap = &without_group;
    options.tls_ctx = tls_ctx_;
    options.creds_provider = source;
    options.role_qrn = zyl_byte_cursor_from_c_str("r");
    options.session_name = zyl_byte_cursor_from_c_str("s");
    options.shutdown_options = {Record, this};
    options.function_table = &table;
    EXPECT_EQ(nullptr, zyl_credentials_provider_new_sts(zyl_default_allocator(), &options));
    if (refuse_manager) {
      EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
      EXPECT_GE(logger_->IndexOf(manager_failed), 0);
      EXPECT_EQ(-1, logger_->IndexOf(retry_failed));
      EXPECT_EQ(0, ManagerStandIn::released);
    } else {
      EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
      EXPECT_GE(logger_->IndexOf(retry_failed), 0);
      EXPECT_EQ(1, ManagerStandIn::made);
      // The manager made before the failing step is released once, not leaked and not released
      // twice.
      EXPECT_EQ(1, ManagerStandIn::released);
    }
    next_name_ = "source";
    zyl_credentials_provider_release(source);
    std::lock_guard<std::mutex> lock(mutex_);
    // The one entry proves two things: the source calls its original callback again, and the
    // refused provider made no call, which would have added a second name.
    EXPECT_EQ((std::vector<std::string>{"source"}), shutdowns_);
  }
}

TEST_F(StsProviderTest, ReleasedBlocksHoldNoneOfTheIssuedSecrets) {
  Fake fake;
  // A reply of 60000 bytes grows the reply buffer after the secrets arrived.
  StartFake(&fake, "500,big-60000");
  // Both providers allocate through this one, so the blocks they release can be searched for
  // secrets. The strings in Result use the standard allocator and do not count.
  ScanningAllocator scanning;
  zyl_credentials_provider* source = NewStatic(scanning.get());
  zyl_credentials_provider* sts = NewSts(scanning.get(), source);
  ASSERT_NE(nullptr, sts);
  Result result;
  Fetch(sts, &result);
  EXPECT_EQ(0, result.error) << zyl_error_name(result.error);
  EXPECT_EQ(kRoleSecret, result.secret);
  ReleaseAndWait(sts, source);
  // Polled, because blocks may still be returned shortly after the last shutdown callback. The
  // searches below come after it, so they cover every block.
  EXPECT_TRUE(Eventually([&] { return scanning.Live() == 0; }));
  EXPECT_GT(scanning.Released(), 50u);  // connections, streams, requests and replies went through it
  // Covers the issued secrets, which arrive in the reply, and the source's own, which pass through
  // signing and the request.
  for (const char* secret : {kRoleSecret, kRoleToken, kSourceSecret, kSourceToken}) {
    EXPECT_EQ(0, scanning.Hits(secret)) << secret;
  }
}

// The profile provider's role cases: files in a temporary folder.
class ProfileRoleTest : public StsProviderTest {
 protected:
  // Writes both files and remembers their paths. It must run before NewProfile, which takes the
  // paths from the members.
  void WriteFiles(const std::string& config, const std::string& credentials) {
    std::ofstream(dir_ + "/config") << config;
    std::ofstream(dir_ + "/credentials") << credentials;
    config_path_ = dir_ + "/config";
    credentials_path_ = dir_ + "/credentials";
  }
  // Sets no clock, so these tests compare keys, tokens and requests but not the expiration.
  zyl_credentials_provider* NewProfile(const char* name) {
    zyl_credentials_provider_profile_options options = {};
    options.shutdown_options = {Record, this};
    options.profile_name_override = zyl_byte_cursor_from_c_str(name);
    options.config_file_name_override = zyl_byte_cursor_from_c_str(config_path_.c_str());
    options.credentials_file_name_override = zyl_byte_cursor_from_c_str(credentials_path_.c_str());
    options.bootstrap = client_bootstrap_;
    options.tls_ctx = tls_ctx_;
    return zyl_credentials_provider_new_profile(zyl_default_allocator(), &options);
  }
  // The role provider's callback is the only one the caller sees.
  void ReleaseOne(zyl_credentials_provider* provider) {
    // Polls for one entry instead of using the latch, which opens at two shutdowns and would not
    // open here.
    zyl_credentials_provider_release(provider);
    ASSERT_TRUE(Eventually([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      return shutdowns_.size() == 1;
    }));
  }
  std::string config_path_;
  std::string credentials_path_;
};

// The profile base has static keys and also names a role with a source that is not defined. Its
// keys are expected to sign directly, in one request, without following that second role.
TEST_F(ProfileRoleTest, SourceProfileKeysSignEvenWhenTheSourceNamesARoleItself) {
  const std::string long_name(100, 'n');
  WriteFiles("[profile dev]\nrole_qrn = qrn:role/dev\nsource_profile = base\nrole_session_name = " + long_name +
                 "\n[profile base]\nrole_qrn = qrn:role/base-role\nsource_profile = other\n",
             "[base]\nzyl_access_key_id = AKIDBASE\nzyl_secret_access_key = baseSecret\n");
  WriteSecrets({{"AKIDBASE", "baseSecret"}});
  Fake fake;
  // The 100 character session name is expected cut to its first 64 characters.
  StartFake(&fake, "xml", "qrn:role/dev " + long_name.substr(0, 64) + " 900");
  zyl_credentials_provider* provider = NewProfile("dev");
  ASSERT_NE(nullptr, provider);
  Result result;
  Fetch(provider, &result);
  EXPECT_EQ(0, result.error) << zyl_error_name(result.error);
  EXPECT_EQ(kRoleToken, result.token);
  // token=no, because base has no session token; AKIDBASE shows whose keys signed.
  EXPECT_EQ((std::vector<std::string>{"POST / body=ok sig=ok key=AKIDBASE token=no answer=xml"}), fake.Requests());
  ReleaseOne(provider);
  EXPECT_TRUE(Eventually([&] { return fake.AllClosed(); }));
}

TEST_F(ProfileRoleTest, CredentialSourceEnvironmentIgnoresCaseAndTheDefaultSessionNameHasThePid) {
  WriteFiles("[profile dev]\nrole_qrn = qrn:role/dev\ncredential_source = ENVIRONMENT\n", "");
  WriteSecrets({{"AKIDENV", "envSecret"}});
  setenv("ZYL_ACCESS_KEY_ID", "AKIDENV", 1);
  setenv("ZYL_SECRET_ACCESS_KEY", "envSecret", 1);
  // A token inherited from the surrounding environment would turn token=no into token=yes below.
  unsetenv("ZYL_SESSION_TOKEN");
  Fake fake;
  StartFake(&fake, "xml",
            "qrn:role/dev zyl-common-runtime-profile-config-" + std::to_string(getpid()) + " 900");
  zyl_credentials_provider* provider = NewProfile("dev");
  ASSERT_NE(nullptr, provider);
  Result result;
  Fetch(provider, &result);
  // Removed only after the fetch has completed, since the provider may read the variables when
  // asked for credentials; later tests must not find them.
  unsetenv("ZYL_ACCESS_KEY_ID");
  unsetenv("ZYL_SECRET_ACCESS_KEY");
  EXPECT_EQ(0, result.error) << zyl_error_name(result.error);
  EXPECT_EQ((std::vector<std::string>{"POST / body=ok sig=ok key=AKIDENV token=no answer=xml"}), fake.Requests());
  ReleaseOne(provider);
}

// The metadata service's role credentials sign the AssumeRole request.
TEST_F(ProfileRoleTest, CredentialSourceInstanceMetadataSignsWithTheInstanceRole) {
  WriteFiles("[profile dev]\nrole_qrn = qrn:role/dev\ncredential_source = nodexinstancemetadata\n", "");
  WriteSecrets({{"FAKEIMDSACCESS", "fakeSecretKey/imds+0123456789"}});
  auth_test::ImdsFake imds;
  // The metadata fake is started while the arguments are evaluated, so its port is known when the
  // override is set, and both come before the provider is built.
  ASSERT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor_from_c_str("127.0.0.1"),
                                              imds.Start("v2")));
  Fake fake;
  StartFake(&fake, "xml");
  zyl_credentials_provider* provider = NewProfile("dev");
  ASSERT_NE(nullptr, provider);
  Result result;
  Fetch(provider, &result);
  EXPECT_EQ(0, result.error) << zyl_error_name(result.error);
  EXPECT_EQ(kRoleSecret, result.secret);
  EXPECT_EQ((std::vector<std::string>{"POST / body=ok sig=ok key=FAKEIMDSACCESS token=yes answer=xml"}),
            fake.Requests());
  // Confirms that the signing keys were really fetched from the metadata fake, by one request that
  // carried a token.
  EXPECT_TRUE(imds.Sees("GET /latest/meta-data/iam/security-credentials/fake-role token=yes", 1));
  ReleaseOne(provider);
  zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor{}, 0);
  EXPECT_TRUE(Eventually([&] { return imds.Count("open") == imds.Count("close"); }));
}

// A role with no source at all and a role with an unknown credential_source both give a null
// provider and an invalid-argument error.
TEST_F(ProfileRoleTest, RoleWithoutAUsableSourceGivesNoProvider) {
  struct Case {
    const char* profile;
    int error;
  } cases[] = {
      {"[profile dev]\nrole_qrn = qrn:role/dev\n", ZYL_ERROR_INVALID_ARGUMENT},
      {"[profile dev]\nrole_qrn = qrn:role/dev\ncredential_source = Elsewhere\n", ZYL_ERROR_INVALID_ARGUMENT},
  };
  for (const Case& c : cases) {
    WriteFiles(c.profile, "");
    zyl_raise_error(0);
    EXPECT_EQ(nullptr, NewProfile("dev")) << c.profile;
    EXPECT_EQ(c.error, zyl_last_error()) << c.profile;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A refused provider must not call the shutdown callback, since the caller never received
  // anything to release.
  EXPECT_TRUE(shutdowns_.empty());
}

}  // namespace
