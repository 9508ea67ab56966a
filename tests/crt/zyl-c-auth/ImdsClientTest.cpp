// The metadata client against the metadata fake on loopback: token fetch and
// sharing, the fallbacks of each token-service mode, 401 refresh, status
// failures, the reply cap and shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "HttpTestSupport.h"
#include "ImdsFake.h"
#include "ScanningAllocator.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/auth/http_function_table.h"
#include "zyl/auth/imds_client.h"
#include "zyl/auth/imds_provider.h"
#include "zyl/common/error.h"

using auth_test::ImdsFake;
using io_test::Eventually;
using io_test::Latch;

namespace {

struct Reply {
  Latch done;
  int error = -1;
  bool has_body = false;
  std::string body;
  std::atomic<int> calls{0};
  static void On(const zyl_byte_buf* resource, int error_code, void* ud) {
    auto* r = static_cast<Reply*>(ud);
    r->error = error_code;
    if (resource != nullptr) {
      r->has_body = true;
      r->body.assign(reinterpret_cast<const char*>(resource->buffer), resource->len);
    }
    ++r->calls;
    r->done.CountDown();
  }
};

class ImdsClientTest : public http_test::RuntimeTest {
 protected:
  void SetUp() override {
    http_test::RuntimeTest::SetUp();
    zyl_auth_library_init(zyl_default_allocator());
  }
  void TearDown() override {
    if (client_ != nullptr) ReleaseClient();
    zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor{}, 0);
    http_test::RuntimeTest::TearDown();
  }

  void NewClient(uint16_t port, zyl_imds_protocol_version version = IMDS_PROTOCOL_V2,
                 const zyl_auth_http_function_table* table = nullptr) {
    ASSERT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor_from_c_str("127.0.0.1"),
                                                port));
    zyl_imds_client_options options = {};
    options.shutdown_options.shutdown_callback = [](void* ud) {
      auto* t = static_cast<ImdsClientTest*>(ud);
      ++t->shutdowns_;
      t->gone_->CountDown();
    };
    options.shutdown_options.shutdown_user_data = this;
    options.bootstrap = client_bootstrap_;
    options.imds_version = version;
    options.function_table = table;
    client_ = zyl_imds_client_new(zyl_default_allocator(), &options);
    ASSERT_NE(nullptr, client_);
  }

  void ReleaseClient() {
    zyl_imds_client_release(client_);
    client_ = nullptr;
    EXPECT_TRUE(gone_->Wait());
    EXPECT_EQ(1, shutdowns_.load());
  }

  void Get(const char* path, Reply* reply) {
    ASSERT_EQ(0, zyl_imds_client_get_resource_async(client_, zyl_byte_cursor_from_c_str(path), Reply::On, reply));
    ASSERT_TRUE(reply->done.Wait());
    EXPECT_EQ(1, reply->calls.load());
  }

  zyl_imds_client* client_ = nullptr;

 public:  // reached from the tests' callbacks
  void Renew() {
    gone_ = std::make_unique<Latch>(1);
    shutdowns_ = 0;
  }

  std::unique_ptr<Latch> gone_ = std::make_unique<Latch>(1);
  std::atomic<int> shutdowns_{0};
};

TEST_F(ImdsClientTest, FiveQueriesShareOneTokenAndShutdownFollowsTheLastConnection) {
  ImdsFake fake;
  NewClient(fake.Start("v2"));
  Reply replies[5];
  for (Reply& r : replies) {
    ASSERT_EQ(0, zyl_imds_client_get_instance_id(client_, Reply::On, &r));
  }
  for (Reply& r : replies) {
    ASSERT_TRUE(r.done.Wait());
    EXPECT_EQ(0, r.error);
    EXPECT_EQ("i-0fake1234", r.body);
  }
  EXPECT_TRUE(fake.Sees("PUT /latest/api/token token=no", 1));
  EXPECT_TRUE(fake.Sees("GET /latest/meta-data/instance-id token=yes", 5));
  ReleaseClient();
  EXPECT_TRUE(Eventually([&] { return fake.Count("open") == fake.Count("close"); }));
}

// Per token-service mode: what the first resource request carries and whether it succeeds.
TEST_F(ImdsClientTest, TokenServiceModes) {
  struct Case {
    const char* mode;
    zyl_imds_protocol_version version;
    int puts;
    const char* get_line;  // null: no resource request reaches the fake
    bool succeeds;
  } cases[] = {
      {"v1", IMDS_PROTOCOL_V1, 0, "GET /latest/meta-data/instance-id token=no", true},
      {"v1", IMDS_PROTOCOL_V2, 1, "GET /latest/meta-data/instance-id token=no", true},
      {"token-403", IMDS_PROTOCOL_V2, 1, "GET /latest/meta-data/instance-id token=no", true},
      {"token-404", IMDS_PROTOCOL_V2, 1, "GET /latest/meta-data/instance-id token=no", true},
      {"token-405", IMDS_PROTOCOL_V2, 1, "GET /latest/meta-data/instance-id token=no", true},
      {"token-400", IMDS_PROTOCOL_V2, 1, nullptr, false},
      {"expire-once", IMDS_PROTOCOL_V2, 2, "GET /latest/meta-data/instance-id token=yes", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ImdsFake fake;
    NewClient(fake.Start(c.mode), c.version);
    Reply reply;
    Get("/latest/meta-data/instance-id", &reply);
    if (c.succeeds) {
      EXPECT_EQ(0, reply.error);
      EXPECT_EQ("i-0fake1234", reply.body);
    } else {
      EXPECT_NE(0, reply.error);
      EXPECT_FALSE(reply.has_body);
    }
    EXPECT_TRUE(fake.Sees("PUT /latest/api/token token=no", c.puts));
    if (c.get_line != nullptr) {
      EXPECT_TRUE(Eventually([&] { return fake.Count(c.get_line) >= 1; }));
    } else {
      for (const std::string& line : fake.Lines()) EXPECT_EQ(std::string::npos, line.find("GET "));
    }
    if (std::string(c.mode) == "expire-once") {
      EXPECT_TRUE(fake.Sees(c.get_line, 2));
    }
    ReleaseClient();
    Renew();
  }
}

TEST_F(ImdsClientTest, ResourceStatusesOtherThan200FailTheQuery) {
  // 401 fetches one new token for the query; the second 401 fails it too.
  for (const char* mode : {"resource-404", "resource-500", "resource-403", "resource-401"}) {
    SCOPED_TRACE(mode);
    ImdsFake fake;
    NewClient(fake.Start(mode));
    Reply reply;
    Get("/latest/meta-data/iam/security-credentials/", &reply);
    EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, reply.error);
    EXPECT_FALSE(reply.has_body);
    EXPECT_TRUE(fake.Sees("PUT /latest/api/token token=no", std::string(mode) == "resource-401" ? 2 : 1));
    ReleaseClient();
    Renew();
  }
}

TEST_F(ImdsClientTest, ReplyCapAndTransportFailure) {
  ImdsFake fake;
  NewClient(fake.Start("v2"));
  Reply below;
  Get("/latest/meta-data/big-65535", &below);
  EXPECT_EQ(0, below.error);
  EXPECT_EQ(65535u, below.body.size());
  Reply at;
  Get("/latest/meta-data/big-65536", &at);
  EXPECT_NE(0, at.error);
  EXPECT_FALSE(at.has_body);
  ReleaseClient();
  Renew();

  NewClient(FreePort());
  Reply refused;
  Get("/latest/meta-data/instance-id", &refused);
  EXPECT_NE(0, refused.error);
  EXPECT_FALSE(refused.has_body);
}

// Streams that fail to activate: the first g_failing_activations of them
// fail with ZYL_ERROR_INVALID_STATE, the others go through.
std::atomic<int> g_failing_activations{0};
int FailingActivate(zyl_http_stream* stream) {
  if (g_failing_activations.fetch_sub(1) > 0) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  return zyl_auth_http_imds_default_function_table()->zyl_http_stream_activate(stream);
}

// A stream that cannot be activated completes its query with the thread's
// error and gives the connection back. A failed token request is a transport
// failure, so the resource goes on without a token (the fake needs none).
TEST_F(ImdsClientTest, FailedActivationCompletesTheQuery) {
  struct Case {
    zyl_imds_protocol_version version;
    int failing;
    int error;
    const char* get_line;  // null: no resource request reaches the fake
  } cases[] = {
      {IMDS_PROTOCOL_V1, 1, ZYL_ERROR_INVALID_STATE, nullptr},
      {IMDS_PROTOCOL_V2, 2, ZYL_ERROR_INVALID_STATE, nullptr},
      {IMDS_PROTOCOL_V2, 1, 0, "GET /latest/meta-data/instance-id token=no"},
  };
  zyl_auth_http_function_table table = *zyl_auth_http_imds_default_function_table();
  table.zyl_http_stream_activate = FailingActivate;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " failing " + std::to_string(c.failing));
    g_failing_activations = c.failing;
    ImdsFake fake;
    NewClient(fake.Start("v1"), c.version, &table);
    Reply reply;
    Get("/latest/meta-data/instance-id", &reply);
    EXPECT_EQ(c.error, reply.error) << zyl_error_name(reply.error);
    EXPECT_EQ(c.error == 0, reply.has_body);
    EXPECT_TRUE(fake.Sees("PUT /latest/api/token token=no", 0));
    if (c.get_line != nullptr) {
      EXPECT_TRUE(fake.Sees(c.get_line, 1));
    } else {
      for (const std::string& line : fake.Lines()) EXPECT_EQ(std::string::npos, line.find("GET "));
    }
    ReleaseClient();
    Renew();
    EXPECT_TRUE(Eventually([&] { return fake.Count("open") == fake.Count("close"); }));
  }
}

TEST_F(ImdsClientTest, RoleAndCredentialsGetters) {
  ImdsFake fake;
  NewClient(fake.Start("v2"));
  Reply role;
  ASSERT_EQ(0, zyl_imds_client_get_attached_iam_role(client_, Reply::On, &role));
  ASSERT_TRUE(role.done.Wait());
  EXPECT_EQ("fake-role", role.body);

  struct Creds {
    Latch done;
    int error = -1;
    std::string key_id;
    std::string secret;
  } creds;
  ASSERT_EQ(0, zyl_imds_client_get_credentials(
                   client_, zyl_byte_cursor_from_c_str("fake-role"),
                   [](const zyl_credentials* c, int error, void* ud) {
                     auto* out = static_cast<Creds*>(ud);
                     out->error = error;
                     if (c != nullptr) {
                       zyl_byte_cursor id = zyl_credentials_get_access_key_id(c);
                       zyl_byte_cursor secret = zyl_credentials_get_secret_access_key(c);
                       out->key_id.assign(reinterpret_cast<const char*>(id.ptr), id.len);
                       out->secret.assign(reinterpret_cast<const char*>(secret.ptr), secret.len);
                     }
                     out->done.CountDown();
                   },
                   &creds));
  ASSERT_TRUE(creds.done.Wait());
  EXPECT_EQ(0, creds.error);
  EXPECT_EQ("FAKEIMDSACCESS", creds.key_id);
  EXPECT_EQ("fakeSecretKey/imds+0123456789", creds.secret);

  struct Groups {
    Latch done;
    std::vector<std::string> lines;
  } groups;
  ASSERT_EQ(0, zyl_imds_client_get_security_groups(
                   client_,
                   [](const zyl_array_list* list, int, void* ud) {
                     auto* g = static_cast<Groups*>(ud);
                     for (size_t i = 0; i < zyl_array_list_length(list); ++i) {
                       zyl_byte_cursor line;
                       zyl_array_list_get_at(list, &line, i);
                       g->lines.emplace_back(reinterpret_cast<const char*>(line.ptr), line.len);
                     }
                     g->done.CountDown();
                   },
                   &groups));
  ASSERT_TRUE(groups.done.Wait());
  EXPECT_EQ((std::vector<std::string>{"sg-one", "sg-two"}), groups.lines);
  EXPECT_TRUE(fake.Sees("PUT /latest/api/token token=no", 1));
}

// Every getter asks for its own path (unknown paths are 404 pages at the fake,
// so each query fails; the converting getters still call back once).
TEST_F(ImdsClientTest, GettersAskForTheirPaths) {
  ImdsFake fake;
  NewClient(fake.Start("v2"));
  using ResourceGetter = int (*)(zyl_imds_client*, zyl_imds_client_on_get_resource_callback_fn*, void*);
  using ListGetter = int (*)(zyl_imds_client*, zyl_imds_client_on_get_array_callback_fn*, void*);
  const std::pair<ResourceGetter, const char*> resources[] = {
      {zyl_imds_client_get_kel_id, "/latest/meta-data/kel-id"},
      {zyl_imds_client_get_kel_launch_index, "/latest/meta-data/kel-launch-index"},
      {zyl_imds_client_get_kel_manifest_path, "/latest/meta-data/kel-manifest-path"},
      {zyl_imds_client_get_instance_action, "/latest/meta-data/instance-action"},
      {zyl_imds_client_get_instance_type, "/latest/meta-data/instance-type"},
      {zyl_imds_client_get_mac_address, "/latest/meta-data/mac"},
      {zyl_imds_client_get_private_ip_address, "/latest/meta-data/local-ipv4"},
      {zyl_imds_client_get_availability_zone, "/latest/meta-data/placement/availability-zone"},
      {zyl_imds_client_get_product_codes, "/latest/meta-data/product-codes"},
      {zyl_imds_client_get_public_key, "/latest/meta-data/public-keys/0/openssh-key"},
      {zyl_imds_client_get_ramdisk_id, "/latest/meta-data/ramdisk-id"},
      {zyl_imds_client_get_reservation_id, "/latest/meta-data/reservation-id"},
      {zyl_imds_client_get_user_data, "/latest/user-data/"},
      {zyl_imds_client_get_instance_signature, "/latest/dynamic/instance-identity/signature"},
  };
  for (const auto& r : resources) {
    SCOPED_TRACE(r.second);
    Reply reply;
    ASSERT_EQ(0, r.first(client_, Reply::On, &reply));
    ASSERT_TRUE(reply.done.Wait());
    EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, reply.error);
    EXPECT_TRUE(fake.Sees(std::string("GET ") + r.second + " token=yes", 1));
  }
  const std::pair<ListGetter, const char*> lists[] = {
      {zyl_imds_client_get_ancestor_kel_ids, "/latest/meta-data/ancestor-kel-ids"},
      {zyl_imds_client_get_block_device_mapping, "/latest/meta-data/block-device-mapping"},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(l.second);
    Latch done;
    ASSERT_EQ(0, l.first(client_, [](const zyl_array_list*, int, void* ud) { static_cast<Latch*>(ud)->CountDown(); },
                         &done));
    ASSERT_TRUE(done.Wait());
    EXPECT_TRUE(fake.Sees(std::string("GET ") + l.second + " token=yes", 1));
  }
  Latch profile;
  ASSERT_EQ(0, zyl_imds_client_get_iam_profile(
                   client_, [](const zyl_imds_iam_profile*, int, void* ud) { static_cast<Latch*>(ud)->CountDown(); },
                   &profile));
  ASSERT_TRUE(profile.Wait());
  Latch info;
  ASSERT_EQ(0, zyl_imds_client_get_instance_info(
                   client_, [](const zyl_imds_instance_info*, int, void* ud) { static_cast<Latch*>(ud)->CountDown(); },
                   &info));
  ASSERT_TRUE(info.Wait());
  EXPECT_TRUE(fake.Sees("GET /latest/meta-data/iam/info token=yes", 1));
  EXPECT_TRUE(fake.Sees("GET /latest/dynamic/instance-identity/document token=yes", 1));
  EXPECT_TRUE(fake.Sees("PUT /latest/api/token token=no", 1));
}

// The token's life in the log: fetch, a 401 that invalidates it, a second
// fetch, then a query that copies the cached one. No line shows a token.
TEST_F(ImdsClientTest, LogFollowsTheTokenWithoutShowingIt) {
  logger_ = std::make_unique<http_test::CapturingLogger>();
  ImdsFake fake;
  NewClient(fake.Start("expire-once"));
  Reply first, second;
  Get("/latest/meta-data/instance-id", &first);
  EXPECT_EQ(0, first.error);
  Get("/latest/meta-data/instance-id", &second);
  EXPECT_EQ(0, second.error);
  EXPECT_TRUE(fake.Sees("PUT /latest/api/token token=no", 2));
  for (const char* fragment : {"IMDS client's token is invalid and is now updating.",
                               "IMDS client updated the cached token successfully.",
                               "IMDS client query received http status code 401 for requester",
                               "IMDS client's cached token is set to be invalid by requester",
                               "IMDS client query received http status code 200 for requester",
                               "IMDS client copied token to requester"}) {
    EXPECT_TRUE(logger_->Has(fragment)) << fragment;
  }
  int tokens = 0;
  for (const std::string& line : fake.Lines()) {
    if (line.rfind("token ", 0) != 0) continue;
    ++tokens;
    EXPECT_FALSE(logger_->Has(line.substr(6)));
  }
  EXPECT_EQ(2, tokens);
}

// The provider: role, then its credentials; failures of either step are the
// metadata source's failure; shutdown once the client's connections are gone.
TEST_F(ImdsClientTest, ProviderFetchesTheAttachedRolesCredentials) {
  struct Case {
    const char* mode;
    int error;
    const char* key_id;
    int credential_requests;
  } cases[] = {
      {"v2", 0, "FAKEIMDSACCESS", 1},
      {"no-role", ZYL_AUTH_CREDENTIALS_PROVIDER_IMDS_SOURCE_FAILURE, "", 0},
      {"resource-404", ZYL_AUTH_CREDENTIALS_PROVIDER_IMDS_SOURCE_FAILURE, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ImdsFake fake;
    ASSERT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor_from_c_str("127.0.0.1"),
                                                fake.Start(c.mode)));
    Renew();
    zyl_credentials_provider_imds_options options = {};
    options.shutdown_options.shutdown_callback = [](void* ud) {
      auto* t = static_cast<ImdsClientTest*>(ud);
      ++t->shutdowns_;
      t->gone_->CountDown();
    };
    options.shutdown_options.shutdown_user_data = this;
    options.bootstrap = client_bootstrap_;
    zyl_credentials_provider* provider = zyl_credentials_provider_new_imds(zyl_default_allocator(), &options);
    ASSERT_NE(nullptr, provider);
    struct Out {
      Latch done;
      int error = -1;
      std::string key_id;
      std::atomic<int> calls{0};
    } out;
    ASSERT_EQ(0, zyl_credentials_provider_get_credentials(
                     provider,
                     [](zyl_credentials* credentials, int error, void* ud) {
                       auto* o = static_cast<Out*>(ud);
                       o->error = error;
                       if (credentials != nullptr) {
                         zyl_byte_cursor id = zyl_credentials_get_access_key_id(credentials);
                         o->key_id.assign(reinterpret_cast<const char*>(id.ptr), id.len);
                       }
                       ++o->calls;
                       o->done.CountDown();
                     },
                     &out));
    ASSERT_TRUE(out.done.Wait());
    EXPECT_EQ(c.error, out.error);
    EXPECT_EQ(c.key_id, out.key_id);
    EXPECT_TRUE(fake.Sees("GET /latest/meta-data/iam/security-credentials/ token=yes", 1));
    EXPECT_TRUE(fake.Sees("GET /latest/meta-data/iam/security-credentials/fake-role token=yes", c.credential_requests));
    zyl_credentials_provider_release(provider);
    ASSERT_TRUE(gone_->Wait());
    EXPECT_EQ(1, shutdowns_.load());
    EXPECT_EQ(1, out.calls.load());
    EXPECT_TRUE(Eventually([&] { return fake.Count("open") == fake.Count("close"); }));
  }
}

// The provider, the client and the JSON reader all allocate through a scanning
// allocator (the library's too, which cJSON uses); a 401 makes the client
// fetch a second token. No released block holds a token or a secret.
class ImdsSecretsTest : public http_test::RuntimeTest {
 protected:
  void SetUp() override {
    zyl_auth_library_clean_up();
    zyl_auth_library_init(scanning_.get());
    http_test::RuntimeTest::SetUp();
  }
  void TearDown() override {
    zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor{}, 0);
    http_test::RuntimeTest::TearDown();
    zyl_auth_library_clean_up();
    EXPECT_EQ(0u, scanning_.Live());
    for (const std::string& secret : secrets_) EXPECT_EQ(0, scanning_.Hits(secret)) << secret;
  }
  auth_test::ScanningAllocator scanning_;
  std::vector<std::string> secrets_ = {"fakeSecretKey/imds+0123456789", "fakeSessionToken-imds-abcdef"};
};

TEST_F(ImdsSecretsTest, ReleasedBlocksHoldNoTokenOrSecret) {
  ImdsFake fake;
  ASSERT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor_from_c_str("127.0.0.1"),
                                              fake.Start("expire-once")));
  Latch gone;
  zyl_credentials_provider_imds_options options = {};
  options.shutdown_options.shutdown_callback = [](void* ud) { static_cast<Latch*>(ud)->CountDown(); };
  options.shutdown_options.shutdown_user_data = &gone;
  options.bootstrap = client_bootstrap_;
  zyl_credentials_provider* provider = zyl_credentials_provider_new_imds(scanning_.get(), &options);
  ASSERT_NE(nullptr, provider);
  struct Out {
    Latch done;
    int error = -1;
    std::string secret;
  } out;
  ASSERT_EQ(0, zyl_credentials_provider_get_credentials(
                   provider,
                   [](zyl_credentials* credentials, int error, void* ud) {
                     auto* o = static_cast<Out*>(ud);
                     o->error = error;
                     if (credentials != nullptr) {
                       zyl_byte_cursor secret = zyl_credentials_get_secret_access_key(credentials);
                       o->secret.assign(reinterpret_cast<const char*>(secret.ptr), secret.len);
                     }
                     o->done.CountDown();
                   },
                   &out));
  ASSERT_TRUE(out.done.Wait());
  EXPECT_EQ(0, out.error) << zyl_error_name(out.error);
  EXPECT_EQ(secrets_[0], out.secret);
  zyl_credentials_provider_release(provider);
  ASSERT_TRUE(gone.Wait());
  EXPECT_TRUE(fake.Sees("PUT /latest/api/token token=no", 2));
  for (const std::string& line : fake.Lines()) {
    if (line.rfind("token ", 0) == 0) secrets_.push_back(line.substr(6));
  }
  EXPECT_EQ(4u, secrets_.size());
  EXPECT_GT(scanning_.Released(), 50u);  // connections, streams, requests and replies went through it
}

TEST(ImdsClientOptionsTest, BootstrapIsRequired) {
  zyl_imds_client_options options = {};
  EXPECT_EQ(nullptr, zyl_imds_client_new(zyl_default_allocator(), &options));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
}

// The provider refuses a missing bootstrap itself, on its own log subject.
TEST(ImdsClientOptionsTest, ProviderRefusesAMissingBootstrapOnItsSubject) {
  zyl_auth_library_init(zyl_default_allocator());
  {
    http_test::CapturingLogger logger;
    zyl_credentials_provider_imds_options options = {};
    zyl_raise_error(0);
    EXPECT_EQ(nullptr, zyl_credentials_provider_new_imds(zyl_default_allocator(), &options));
    EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
    EXPECT_TRUE(logger.HasOn("AuthCredentialsProvider", "Client bootstrap is required for querying IMDS"));
  }
  zyl_auth_library_clean_up();
}

}  // namespace
