// SDK start-up and shut-down: the default options, logging at Info, the
// runtime seam and the process-wide objects.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CapturingLog.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "core/Api.h"
#include "core/RuntimeServices.h"
#include "core/Version.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/CoreErrors.h"
#include "core/http/HttpClient.h"
#include "core/http/HttpClientFactory.h"
#include "core/utils/EnumParseOverflowContainer.h"
#include "core/utils/logging/ZylLogging.h"

using Zyl::SDKOptions;
using Zyl::Utils::Logging::LogLevel;

namespace {

// Linux shows one directory per thread of the process under /proc/self/task, so the entries left
// after dropping "." and ".." are the live threads.
size_t ThreadCount() {
  size_t n = 0;
  DIR* d = opendir("/proc/self/task");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

// Gives bare names without the directory, so a caller has to put the path in front again. Names
// that begin with a dot are left out, which drops "." and ".." but would hide a dot file too.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(d);
  return names;
}

// Stands in for the runtime wrapper: records the calls the SDK makes and
// hands out marker objects whose release it sees.
class RecordingRuntime : public Zyl::RuntimeServices {
 public:
  // Keeps the allocator so that later calls can be checked against it. The handle is just the
  // address of an int member: it is unique and not null, but it must not be dereferenced.
  Zyl::Crt::ApiHandle* CreateApiHandle(zyl_allocator* allocator) override {
    calls.push_back("handle");
    m_allocator = allocator;
    return reinterpret_cast<Zyl::Crt::ApiHandle*>(&m_handleMarker);
  }
  void DestroyApiHandle(Zyl::Crt::ApiHandle* handle) override {
    // A pointer other than the one handed out is recorded as "~other", which makes the comparison
    // of the whole call list fail.
    calls.push_back(handle == reinterpret_cast<Zyl::Crt::ApiHandle*>(&m_handleMarker) ? "~handle" : "~other");
    m_allocator = nullptr;
  }
  zyl_allocator* GetRuntimeAllocator() override { return m_allocator; }
  std::shared_ptr<Zyl::Crt::Io::ClientBootstrap> CreateDefaultClientBootstrap(zyl_allocator* allocator,
                                                                              uint16_t threads, size_t hosts,
                                                                              size_t ttl) override {
    // The first number is 1 when the allocator is the one given to CreateApiHandle. "bootstrap 1 0
    // 8 30" therefore means the same allocator, 0 threads, 8 hosts and a ttl of 30.
    calls.push_back("bootstrap " + std::to_string(allocator == m_allocator) + " " + std::to_string(threads) + " " +
                    std::to_string(hosts) + " " + std::to_string(ttl));
    // The deleter records the release instead of deleting, because the pointer refers to a member
    // of this object. It captures this, so the runtime has to outlive the last copy of the
    // pointer.
    return std::shared_ptr<Zyl::Crt::Io::ClientBootstrap>(
        reinterpret_cast<Zyl::Crt::Io::ClientBootstrap*>(&m_bootstrapMarker),
        [this](Zyl::Crt::Io::ClientBootstrap*) { calls.push_back("~bootstrap"); });
  }
  std::shared_ptr<Zyl::Crt::Io::TlsConnectionOptions> CreateDefaultTlsConnectionOptions(
      zyl_allocator* allocator) override {
    calls.push_back("tls " + std::to_string(allocator == m_allocator));
    return std::shared_ptr<Zyl::Crt::Io::TlsConnectionOptions>(
        reinterpret_cast<Zyl::Crt::Io::TlsConnectionOptions*>(&m_tlsMarker),
        [this](Zyl::Crt::Io::TlsConnectionOptions*) { calls.push_back("~tls"); });
  }
  std::shared_ptr<Zyl::Crt::Http::HttpRequest> CreateHttpRequest(
      zyl_allocator*, const std::shared_ptr<std::iostream>&, const std::vector<std::pair<std::string, std::string>>&,
      const std::string&, const std::string&) override {
    return nullptr;
  }
  std::vector<std::string> calls;

 private:
  zyl_allocator* m_allocator = nullptr;
  int m_handleMarker = 0;
  int m_bootstrapMarker = 0;
  int m_tlsMarker = 0;
};

TEST(SdkApi, DefaultOptionsStartNoThreadNoLogAndCanRunTwice) {
  const std::string dir = plenth_test::MakeTempDir("api");
  char cwd[4096];
  // The old directory is saved so the last step can go back to it. While the test runs in the
  // temporary directory, a log file opened under a relative name would land there and be found at
  // the end.
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(dir.c_str()));
  // The count is taken before the first start, as a baseline: the process may already have threads
  // that the SDK did not make.
  const size_t threads = ThreadCount();
  // The second round starts from what the first shutdown left behind, so leftover state from round
  // one would show here.
  for (int round = 0; round < 2; ++round) {
    SDKOptions options;
    Zyl::InitAPI(options);
    EXPECT_EQ(threads, ThreadCount());
    EXPECT_EQ(nullptr, Zyl::Utils::Logging::GetLogSystem());
    EXPECT_EQ(nullptr, Zyl::GetApiHandle());
    EXPECT_EQ(nullptr, Zyl::GetDefaultClientBootstrap());
    ASSERT_NE(nullptr, Zyl::GetEnumOverflowContainer());
    Zyl::GetEnumOverflowContainer()->StoreOverflow(7, "seven");
    EXPECT_EQ("seven", Zyl::GetEnumOverflowContainer()->RetrieveOverflow(7));
    EXPECT_EQ(Zyl::Client::CoreErrors::THROTTLING,
              Zyl::Client::CoreErrorsMapper::GetErrorForName("Throttling").GetErrorType());
    auto client = Zyl::Http::CreateHttpClient(Zyl::Client::ClientConfiguration());
    EXPECT_NE(nullptr, client);
    // A second start while started changes nothing.
    Zyl::Utils::EnumParseOverflowContainer* container = Zyl::GetEnumOverflowContainer();
    Zyl::InitAPI(options);
    EXPECT_EQ(container, Zyl::GetEnumOverflowContainer());
    // The client is let go while the SDK is still started, ahead of the shutdown that takes the
    // HTTP factory away.
    client.reset();
    // Starts are not counted: InitAPI ran twice in this round, yet one shutdown is enough to clear
    // the process-wide objects.
    Zyl::ShutdownAPI(options);
    EXPECT_EQ(nullptr, Zyl::GetEnumOverflowContainer());
    EXPECT_EQ(nullptr, Zyl::Http::CreateHttpClient(Zyl::Client::ClientConfiguration()));
    EXPECT_EQ(threads, ThreadCount());
    // A further shutdown with nothing started has to be harmless, and the next round has to start
    // normally after it.
    Zyl::ShutdownAPI(options);
  }
  EXPECT_TRUE(FilesIn(dir).empty());
  ASSERT_EQ(0, chdir(cwd));
}

TEST(SdkApi, AtInfoTheFirstLineNamesTheVersion) {
  for (LogLevel level : {LogLevel::Info, LogLevel::Warn}) {
    const std::string dir = plenth_test::MakeTempDir("apilog");
    const std::string prefix = dir + "/sdk_";
    SDKOptions options;
    options.logLevel = level;
    options.logFilePrefix = prefix.c_str();
    Zyl::InitAPI(options);
    EXPECT_NE(nullptr, Zyl::Utils::Logging::GetLogSystem());
    Zyl::ShutdownAPI(options);
    EXPECT_EQ(nullptr, Zyl::Utils::Logging::GetLogSystem());
    std::vector<std::string> files = FilesIn(dir);
    // The logger adds its own ending to the prefix, so the file is found by listing the directory.
    // It has to exist at Warn as well, where the version line is filtered out.
    ASSERT_EQ(1u, files.size());
    const std::string log = sdk_test::ReadFile(dir + "/" + files[0]);
    const std::string first = log.substr(0, log.find('\n'));
    if (level == LogLevel::Info) {
      EXPECT_NE(std::string::npos, first.find(" Zyl_Init_Cleanup [")) << first;
      EXPECT_NE(std::string::npos, first.find("] Initiate ZYL SDK for C++ with Version:1.9.136")) << first;
      // "1.9.136" has 7 characters, so a match position plus 7 equal to the length means that the
      // line ends with the version.
      EXPECT_EQ(first.size(), first.find("1.9.136") + 7) << first;
    } else {
      EXPECT_EQ(std::string::npos, log.find("Initiate ZYL SDK")) << log;
    }
  }
}

TEST(SdkApi, RuntimeObjectsAreMadeThroughTheSeamAndReleasedBeforeTheHandle) {
  RecordingRuntime runtime;
  // The seam has to be set before InitAPI, which is where the handle, the bootstrap and the TLS
  // options are made.
  Zyl::SetRuntimeServices(&runtime);
  SDKOptions options;
  Zyl::InitAPI(options);
  EXPECT_NE(nullptr, Zyl::GetApiHandle());
  EXPECT_NE(nullptr, Zyl::GetDefaultClientBootstrap());
  EXPECT_NE(nullptr, Zyl::GetDefaultTlsConnectionOptions());
  Zyl::ShutdownAPI(options);
  // The list checks order as well as content: the handle comes first and goes last, since the
  // other two were made with the allocator that came with it.
  EXPECT_EQ((std::vector<std::string>{"handle", "bootstrap 1 0 8 30", "tls 1", "~bootstrap", "~tls", "~handle"}),
            runtime.calls);
  EXPECT_EQ(nullptr, Zyl::GetApiHandle());
  EXPECT_EQ(nullptr, Zyl::GetDefaultClientBootstrap());
  EXPECT_EQ(nullptr, Zyl::GetDefaultTlsConnectionOptions());

  // Set creators replace the default steps: the SDK makes neither object.
  runtime.calls.clear();
  int mine = 0;
  bool released = false;
  // The pointer refers to the local variable, so the deleter just sets a flag. Both locals outlive
  // the shutdown that drops the pointer.
  options.clientBootstrapCreator = [&] {
    return std::shared_ptr<Zyl::Crt::Io::ClientBootstrap>(reinterpret_cast<Zyl::Crt::Io::ClientBootstrap*>(&mine),
                                                          [&](Zyl::Crt::Io::ClientBootstrap*) { released = true; });
  };
  // An empty pointer from a creator is taken as the answer; the SDK does not fall back to its own
  // default.
  options.tlsConnectionOptionsCreator = [] { return std::shared_ptr<Zyl::Crt::Io::TlsConnectionOptions>(); };
  Zyl::InitAPI(options);
  EXPECT_EQ(reinterpret_cast<Zyl::Crt::Io::ClientBootstrap*>(&mine), Zyl::GetDefaultClientBootstrap());
  EXPECT_EQ(nullptr, Zyl::GetDefaultTlsConnectionOptions());
  Zyl::ShutdownAPI(options);
  EXPECT_TRUE(released);
  EXPECT_EQ((std::vector<std::string>{"handle", "~handle"}), runtime.calls);
  // The runtime is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  Zyl::SetRuntimeServices(nullptr);
}

TEST(SdkApi, VersionsAndTheNetworkStubsOfThisPlatform) {
  EXPECT_STREQ("1.9.136", Zyl::Version::GetVersionString());
  EXPECT_EQ(1u, Zyl::Version::GetVersionMajor());
  EXPECT_EQ(9u, Zyl::Version::GetVersionMinor());
  EXPECT_EQ(136u, Zyl::Version::GetVersionPatch());
  EXPECT_STREQ("GCC/5.5.0", Zyl::Version::GetCompilerVersionString());
  // This holds although the test itself has not called InitAPI.
  EXPECT_TRUE(Zyl::Net::IsNetworkInitiated());
}

}  // namespace
