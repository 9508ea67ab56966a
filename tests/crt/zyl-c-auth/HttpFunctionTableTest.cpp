// The providers' HTTP tables and the endpoint overrides, driven against the
// instance-metadata fake on loopback through the table's own slots.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestSupport.h"
#include "ImdsFake.h"
#include "zyl/auth/http_function_table.h"
#include "zyl/common/error.h"
#include "zyl/http/connection.h"
#include "zyl/http/request_response.h"

using auth_test::ImdsFake;
using io_test::Eventually;
using io_test::Latch;

namespace {

TEST(HttpFunctionTableTest, DefaultTablesHoldTheHttpLibraryFunctions) {
  const zyl_auth_http_function_table* providers = zyl_auth_http_default_function_table();
  const zyl_auth_http_function_table* imds = zyl_auth_http_imds_default_function_table();
  for (const zyl_auth_http_function_table* t : {providers, imds}) {
    EXPECT_EQ(&zyl_http_connection_manager_new, t->zyl_http_connection_manager_new);
    EXPECT_EQ(&zyl_http_connection_manager_release, t->zyl_http_connection_manager_release);
    EXPECT_EQ(&zyl_http_connection_manager_acquire_connection, t->zyl_http_connection_manager_acquire_connection);
    EXPECT_EQ(&zyl_http_connection_manager_release_connection, t->zyl_http_connection_manager_release_connection);
    EXPECT_EQ(&zyl_http_connection_make_request, t->zyl_http_connection_make_request);
    EXPECT_EQ(&zyl_http_stream_activate, t->zyl_http_stream_activate);
    EXPECT_EQ(&zyl_http_stream_get_incoming_response_status, t->zyl_http_stream_get_incoming_response_status);
    EXPECT_EQ(&zyl_http_stream_release, t->zyl_http_stream_release);
    EXPECT_EQ(&zyl_http_connection_close, t->zyl_http_connection_close);
  }
  EXPECT_EQ(nullptr, providers->zyl_http_stream_get_connection);
  EXPECT_EQ(&zyl_http_stream_get_connection, imds->zyl_http_stream_get_connection);

  EXPECT_TRUE(zyl_auth_http_function_table_is_valid(providers, false));
  EXPECT_FALSE(zyl_auth_http_function_table_is_valid(providers, true));
  EXPECT_TRUE(zyl_auth_http_function_table_is_valid(imds, true));
  EXPECT_FALSE(zyl_auth_http_function_table_is_valid(nullptr, false));
  zyl_auth_http_function_table partial = *imds;
  partial.zyl_http_connection_close = nullptr;
  EXPECT_FALSE(zyl_auth_http_function_table_is_valid(&partial, false));
}

TEST(HttpFunctionTableTest, EndpointOverrides) {
  zyl_auth_endpoint_value v;
  const zyl_byte_cursor sts = zyl_byte_cursor_from_c_str(ZYL_STS_HOST);
  EXPECT_FALSE(zyl_auth_get_endpoint(ZYL_AUTH_ENDPOINT_STS, sts, ZYL_STS_PORT, &v));
  EXPECT_EQ(ZYL_STS_HOST, std::string(v.host, v.host_len));
  EXPECT_EQ(ZYL_STS_PORT, v.port);

  ASSERT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_STS, zyl_byte_cursor_from_c_str("127.0.0.1"), 4321));
  EXPECT_TRUE(zyl_auth_get_endpoint(ZYL_AUTH_ENDPOINT_STS, sts, ZYL_STS_PORT, &v));
  EXPECT_EQ("127.0.0.1", std::string(v.host, v.host_len));
  EXPECT_EQ(4321, v.port);
  // Each endpoint has its own override.
  EXPECT_FALSE(zyl_auth_get_endpoint(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor_from_c_str("169.254.42.254"), 80, &v));
  EXPECT_EQ("169.254.42.254", std::string(v.host, v.host_len));

  const std::string longest(ZYL_AUTH_ENDPOINT_HOST_MAX, 'h');
  EXPECT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_CONTAINER,
                                              zyl_byte_cursor_from_array(longest.data(), longest.size()), 1));
  EXPECT_TRUE(zyl_auth_get_endpoint(ZYL_AUTH_ENDPOINT_CONTAINER, zyl_byte_cursor_from_c_str("x"), 80, &v));
  EXPECT_EQ(longest, std::string(v.host, v.host_len));
  const std::string too_long = longest + "h";
  EXPECT_EQ(-1, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_CONTAINER,
                                               zyl_byte_cursor_from_array(too_long.data(), too_long.size()), 1));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  EXPECT_EQ(-1, zyl_auth_set_endpoint_override(static_cast<zyl_auth_endpoint>(7), zyl_byte_cursor_from_c_str("a"), 1));

  // An empty host removes the override again.
  EXPECT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_STS, zyl_byte_cursor{}, 0));
  EXPECT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_CONTAINER, zyl_byte_cursor{}, 0));
  EXPECT_FALSE(zyl_auth_get_endpoint(ZYL_AUTH_ENDPOINT_STS, sts, ZYL_STS_PORT, &v));
  EXPECT_FALSE(zyl_auth_get_endpoint(ZYL_AUTH_ENDPOINT_CONTAINER, zyl_byte_cursor_from_c_str("x"), 80, &v));
}

class HttpFunctionTableFakeTest : public http_test::RuntimeTest {};

struct Exchange {
  Latch done;
  int error = -1;
  std::string body;
};

TEST_F(HttpFunctionTableFakeTest, TableSlotsCarryTokenAndResourceRequestsToTheOverriddenEndpoint) {
  ImdsFake fake;
  const uint16_t port = fake.Start("v2");
  ASSERT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor_from_c_str("127.0.0.1"), port));
  zyl_auth_endpoint_value endpoint;
  ASSERT_TRUE(zyl_auth_get_endpoint(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor_from_c_str("169.254.42.254"), 80,
                                    &endpoint));
  ASSERT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor{}, 0));

  const zyl_auth_http_function_table* t = zyl_auth_http_imds_default_function_table();
  Latch manager_gone;
  zyl_http_connection_manager_options options = {};
  options.bootstrap = client_bootstrap_;
  options.initial_window_size = 65535;
  options.socket_options = &socket_options_;
  options.host = zyl_byte_cursor_from_array(endpoint.host, endpoint.host_len);
  options.port = endpoint.port;
  options.max_connections = 2;
  options.shutdown_complete_user_data = &manager_gone;
  options.shutdown_complete_callback = [](void* ud) { static_cast<Latch*>(ud)->CountDown(); };
  zyl_http_connection_manager* manager = t->zyl_http_connection_manager_new(zyl_default_allocator(), &options);
  ASSERT_NE(nullptr, manager);

  struct Acquired {
    Latch done;
    zyl_http_connection* connection = nullptr;
    int error = -1;
  } acquired;
  t->zyl_http_connection_manager_acquire_connection(
      manager,
      [](zyl_http_connection* connection, int error, void* ud) {
        auto* a = static_cast<Acquired*>(ud);
        a->connection = connection;
        a->error = error;
        a->done.CountDown();
      },
      &acquired);
  ASSERT_TRUE(acquired.done.Wait());
  ASSERT_EQ(0, acquired.error);
  ASSERT_NE(nullptr, acquired.connection);

  // One request on the vended connection through the table; returns the status.
  auto send = [&](const char* method, const char* path, const char* header, const std::string& value,
                  Exchange* ex) -> int {
    zyl_http_message* request = zyl_http_message_new_request(zyl_default_allocator());
    zyl_http_message_set_request_method(request, zyl_byte_cursor_from_c_str(method));
    zyl_http_message_set_request_path(request, zyl_byte_cursor_from_c_str(path));
    zyl_http_message_add_header(request, {zyl_byte_cursor_from_c_str("Host"), options.host,
                                          ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE});
    if (header != nullptr) {
      zyl_http_message_add_header(request, {zyl_byte_cursor_from_c_str(header),
                                            zyl_byte_cursor_from_array(value.data(), value.size()),
                                            ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE});
    }
    zyl_http_make_request_options ro = {};
    ro.self_size = sizeof(ro);
    ro.request = request;
    ro.user_data = ex;
    ro.on_response_body = [](zyl_http_stream*, const zyl_byte_cursor* data, void* ud) {
      static_cast<Exchange*>(ud)->body.append(reinterpret_cast<const char*>(data->ptr), data->len);
      return 0;
    };
    ro.on_complete = [](zyl_http_stream*, int error, void* ud) {
      static_cast<Exchange*>(ud)->error = error;
      static_cast<Exchange*>(ud)->done.CountDown();
    };
    zyl_http_stream* stream = t->zyl_http_connection_make_request(acquired.connection, &ro);
    EXPECT_NE(nullptr, stream);
    int status = 0;
    if (stream != nullptr) {
      EXPECT_EQ(0, t->zyl_http_stream_activate(stream));
      EXPECT_TRUE(ex->done.Wait());
      EXPECT_EQ(0, ex->error);
      EXPECT_EQ(acquired.connection, t->zyl_http_stream_get_connection(stream));
      EXPECT_EQ(0, t->zyl_http_stream_get_incoming_response_status(stream, &status));
      t->zyl_http_stream_release(stream);
    }
    zyl_http_message_release(request);
    return status;
  };

  Exchange token;
  EXPECT_EQ(200, send("PUT", "/latest/api/token", "x-zyl-nodex-metadata-token-ttl-seconds", "21600", &token));
  EXPECT_EQ(48u, token.body.size());
  Exchange resource;
  EXPECT_EQ(200, send("GET", "/latest/meta-data/instance-id", "x-zyl-nodex-metadata-token", token.body, &resource));
  EXPECT_EQ("i-0fake1234", resource.body);
  Exchange bad;
  EXPECT_EQ(401, send("GET", "/latest/meta-data/instance-id", "x-zyl-nodex-metadata-token", "stale", &bad));
  Exchange no_ttl;
  EXPECT_EQ(400, send("PUT", "/latest/api/token", nullptr, "", &no_ttl));

  t->zyl_http_connection_close(acquired.connection);
  EXPECT_EQ(0, t->zyl_http_connection_manager_release_connection(manager, acquired.connection));
  t->zyl_http_connection_manager_release(manager);
  ASSERT_TRUE(manager_gone.Wait());

  EXPECT_TRUE(Eventually([&] { return fake.Count("close") == 1; }));
  EXPECT_TRUE(fake.Sees("open", 1));
  EXPECT_TRUE(fake.Sees("PUT /latest/api/token token=no", 2));
  EXPECT_TRUE(fake.Sees("GET /latest/meta-data/instance-id token=yes", 1));
  EXPECT_TRUE(fake.Sees("GET /latest/meta-data/instance-id token=bad", 1));
}

}  // namespace
