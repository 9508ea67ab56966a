// QUIC mode: a whole TLS 1.3 handshake between our client and server over
// bare handshake messages, with the secrets handed out and the transport
// parameters carried; and the message framing (65,535 read, 65,536
// refused, a header split over two reads).
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "QtlHelloTestSupport.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_quic.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_tls13_handshake.h"

namespace {

constexpr uint8_t kClientHello = 1;
constexpr uint8_t kFinished = 20;

using qtl_test::Bytes;
using qtl_test::ReadText;

// The secrets one side handed out, by type.
struct Secrets {
  std::map<int, Bytes> by_type;
  static int Keep(void* ctx, qtl_connection*, int type, uint8_t* secret, uint8_t size) {
    static_cast<Secrets*>(ctx)->by_type[type] = Bytes(secret, secret + size);
    return 0;
  }
};

class QtlQuic : public qtl_test::HelloFixture {
 protected:
  void SetUp() override {
    HelloFixture::SetUp();
    qtl_test::InstallCcsRows(nullptr);
    qtl_config_free(client_config_);
    client_config_ = qtl_config_new();
    ASSERT_NE(client_config_, nullptr);
    ASSERT_EQ(qtl_config_add_pem_to_trust_store(client_config_, ReadText("root.pem").c_str()), 0);
  }
};

TEST_F(QtlQuic, HandshakeOverBareMessagesBetweenOurPeers) {
  // The server follows its configuration, the client its own flag.
  ASSERT_EQ(qtl_config_enable_quic(server_config_), 0);
  Pair("default_tls13", "default_tls13");
  ASSERT_EQ(qtl_set_server_name(client_, "localhost"), 0);
  EXPECT_TRUE(qtl_connection_is_quic_enabled(server_));
  EXPECT_FALSE(qtl_connection_is_quic_enabled(client_));
  ASSERT_EQ(qtl_connection_enable_quic(client_), 0);
  EXPECT_TRUE(qtl_connection_is_quic_enabled(client_));

  const Bytes client_params = {0x01, 0x02, 0x40, 0x64};
  const Bytes server_params = {0x03, 0x02, 0x45, 0xC0, 0x0F, 0x00};
  const Bytes replaced = {0xFF};
  ASSERT_EQ(qtl_connection_set_quic_transport_parameters(client_, replaced.data(), 1), 0);
  ASSERT_EQ(qtl_connection_set_quic_transport_parameters(client_, client_params.data(), 4), 0);
  ASSERT_EQ(qtl_connection_set_quic_transport_parameters(server_, server_params.data(), 6), 0);
  Secrets client_secrets, server_secrets;
  EXPECT_QTL_ERROR(qtl_connection_set_secret_callback(client_, nullptr, nullptr), QTL_ERR_NULL);
  ASSERT_EQ(qtl_connection_set_secret_callback(client_, Secrets::Keep, &client_secrets), 0);
  ASSERT_EQ(qtl_connection_set_secret_callback(server_, Secrets::Keep, &server_secrets), 0);

  // The ClientHello goes out as a bare message: type 1, no record header.
  int blocked = 0;
  EXPECT_TRUE(qtl_failed(qtl_negotiate(client_, &blocked)));
  EXPECT_EQ(qtl_errno, QTL_ERR_IO_BLOCKED);
  uint8_t first[4] = {0};
  ASSERT_EQ(recv(fds_[1], first, sizeof(first), MSG_PEEK), 4);
  EXPECT_EQ(first[0], kClientHello);

  ASSERT_EQ(Pump(APPLICATION_DATA), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(qtl_connection_get_actual_protocol_version(client_), QTL_TLS13);
  // No middlebox compatibility mode over QUIC.
  EXPECT_FALSE(client_->handshake.handshake_type & MIDDLEBOX_COMPAT);

  const uint8_t* peer = nullptr;
  uint16_t peer_len = 0;
  ASSERT_EQ(qtl_connection_get_quic_transport_parameters(server_, &peer, &peer_len), 0);
  EXPECT_EQ(Bytes(peer, peer + peer_len), client_params);
  ASSERT_EQ(qtl_connection_get_quic_transport_parameters(client_, &peer, &peer_len), 0);
  EXPECT_EQ(Bytes(peer, peer + peer_len), server_params);

  // Both sides derived the same handshake and application secrets.
  for (int type : {QTL_CLIENT_HANDSHAKE_TRAFFIC_SECRET, QTL_SERVER_HANDSHAKE_TRAFFIC_SECRET,
                   QTL_CLIENT_APPLICATION_TRAFFIC_SECRET, QTL_SERVER_APPLICATION_TRAFFIC_SECRET}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(client_secrets.by_type.count(type), 1u);
    EXPECT_EQ(client_secrets.by_type[type].size(), 32u);
    EXPECT_EQ(client_secrets.by_type[type], server_secrets.by_type[type]);
  }
  EXPECT_NE(client_secrets.by_type[QTL_CLIENT_APPLICATION_TRAFFIC_SECRET],
            client_secrets.by_type[QTL_SERVER_APPLICATION_TRAFFIC_SECRET]);

  // Application data does not pass through TLS in QUIC mode.
  char buf[4] = {'a', 'b', 'c', 'd'};
  EXPECT_QTL_ERROR(qtl_send(client_, buf, 4, &blocked), QTL_ERR_UNSUPPORTED_WITH_QUIC);
  EXPECT_QTL_ERROR(qtl_recv(server_, buf, 4, &blocked), QTL_ERR_UNSUPPORTED_WITH_QUIC);
}

// Bytes handed to a connection's receive callback in set portions; an empty
// portion is a read that would block.
struct Feed {
  Bytes data;
  std::vector<size_t> portions;
  size_t at = 0, next = 0;
  std::vector<std::pair<size_t, uint32_t>> asked;  // bytes delivered before, bytes asked
  static int Recv(void* ctx, uint8_t* buf, uint32_t len) {
    auto* self = static_cast<Feed*>(ctx);
    self->asked.emplace_back(self->at, len);
    if (self->next >= self->portions.size() || self->portions[self->next] == 0) {
      if (self->next < self->portions.size()) ++self->next;
      errno = EAGAIN;
      return -1;
    }
    size_t n = std::min<size_t>({len, self->portions[self->next], self->data.size() - self->at});
    self->portions[self->next] -= n;
    if (self->portions[self->next] == 0) ++self->next;
    memcpy(buf, self->data.data() + self->at, n);
    self->at += n;
    return static_cast<int>(n);
  }
};

TEST_F(QtlQuic, MessageFraming) {
  struct Case {
    const char* name;
    uint32_t length;  // announced in the header
    std::vector<size_t> portions;
    int32_t first_error;  // of the first call; 0 when it completes
    int32_t error;        // of the last call
  };
  const Case cases[] = {
      {"65,535 bytes", 65535, {4 + 65535}, 0, 0},
      {"65,536 bytes", 65536, {4 + 65536}, QTL_ERR_BAD_MESSAGE, QTL_ERR_BAD_MESSAGE},
      {"empty body", 0, {4}, 0, 0},
      {"header split over two reads", 300, {2, 0, 2, 300}, QTL_ERR_IO_BLOCKED, 0},
      {"body split", 300, {4, 100, 0, 200}, QTL_ERR_IO_BLOCKED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qtl_connection* conn = New(QTL_SERVER, "default_tls13");
    ASSERT_EQ(qtl_connection_enable_quic(conn), 0);
    Feed feed;
    feed.data = Bytes{kClientHello, static_cast<uint8_t>(c.length >> 16), static_cast<uint8_t>(c.length >> 8),
                      static_cast<uint8_t>(c.length)};
    for (uint32_t i = 0; i < c.length; ++i) feed.data.push_back(static_cast<uint8_t>(i * 7));
    feed.portions = c.portions;
    ASSERT_EQ(qtl_connection_set_recv_cb(conn, Feed::Recv), 0);
    ASSERT_EQ(qtl_connection_set_recv_ctx(conn, &feed), 0);
    uint8_t type = 0;
    qtl_errno = 0;
    qtl_result r = qtl_quic_read_handshake_message(conn, &type);
    EXPECT_EQ(qtl_failed(r) ? qtl_errno : 0, c.first_error) << qtl_strerror_name(qtl_errno);
    for (int retry = 0; qtl_failed(r) && qtl_errno == QTL_ERR_IO_BLOCKED && retry < 4; ++retry) {
      r = qtl_quic_read_handshake_message(conn, &type);
    }
    EXPECT_EQ(qtl_failed(r) ? qtl_errno : 0, c.error) << qtl_strerror_name(qtl_errno);
    // No read reached past the header before the header was whole.
    for (const auto& ask : feed.asked) {
      if (ask.first < 4) {
        EXPECT_LE(ask.first + ask.second, 4u);
      }
    }
    if (c.error != 0) continue;
    EXPECT_EQ(type, kClientHello);
    // The header is left to be read again, the body in the record buffer.
    EXPECT_EQ(qtl_stuffer_data_available(&conn->handshake.io), 4u);
    ASSERT_EQ(qtl_stuffer_data_available(&conn->in), c.length);
    EXPECT_EQ(Bytes(conn->in.blob.data, conn->in.blob.data + c.length), Bytes(feed.data.begin() + 4, feed.data.end()));
  }

  // Writing queues the whole message in the output buffer.
  qtl_connection* conn = New(QTL_CLIENT, "default_tls13");
  ASSERT_EQ(qtl_connection_enable_quic(conn), 0);
  Bytes message = {kFinished, 0, 0, 2, 0xAB, 0xCD};
  qtl_blob blob = qtl_test::BlobOf(message);
  ASSERT_FALSE(qtl_failed(qtl_quic_write_handshake_message(conn, &blob)));
  ASSERT_FALSE(qtl_failed(qtl_quic_write_handshake_message(conn, &blob)));
  EXPECT_GE(conn->out.blob.size, static_cast<uint32_t>(QTL_EXPECTED_QUIC_MESSAGE_SIZE));
  ASSERT_EQ(qtl_stuffer_data_available(&conn->out), 12u);
  EXPECT_EQ(Bytes(conn->out.blob.data, conn->out.blob.data + 6), message);
}

}  // namespace
