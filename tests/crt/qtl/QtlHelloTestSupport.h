// Set-up of the hello tests: configurations with the test PKI, connections
// over a socketpair or a socket, CCS rows that write and accept one byte,
// and a pump that drives both sides to a message.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "QtlTlsTestSupport.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "utils/qtl_safety.h"

namespace qtl_test {

using Bytes = std::vector<uint8_t>;

// The CCS messages belong to the Finished code; the hello tests only need
// them to pass.
inline int ChangeCipherSpecRow(qtl_connection* conn) {
  const qtl_handshake_state_row* state = qtl_handshake_current_state(conn);
  const bool writer = state->writer == (conn->mode == QTL_CLIENT ? 'C' : 'S');
  if (writer) return qtl_stuffer_write_uint8(&conn->handshake.io, 1);
  return 0;
}

inline void InstallCcsRows(qtl_handshake_handler handler) {
  for (qtl_message_type m : {CLIENT_CHANGE_CIPHER_SPEC, SERVER_CHANGE_CIPHER_SPEC}) {
    for (int mode = 0; mode < 2; ++mode) ASSERT_FALSE(qtl_failed(qtl_handshake_set_test_handler(m, mode, handler)));
  }
}

class HelloFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTls();
    ASSERT_EQ(qtl_in_unit_test_set(true), 0);
    InstallCcsRows(ChangeCipherSpecRow);
    client_config_ = qtl_config_new();
    server_config_ = qtl_config_new();
    ASSERT_NE(client_config_, nullptr);
    ASSERT_NE(server_config_, nullptr);
    ASSERT_EQ(qtl_config_disable_x509_verification(client_config_), 0);
    const std::string chain = ReadText("leaf.pem") + ReadText("inter.pem");
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(server_config_, chain.c_str(), ReadText("leaf.key").c_str()), 0)
        << qtl_strerror_name(qtl_errno);
  }
  void TearDown() override {
    for (qtl_connection* c : conns_) qtl_connection_free(c);
    qtl_config_free(client_config_);
    qtl_config_free(server_config_);
    InstallCcsRows(nullptr);
    for (int fd : fds_) close(fd);
  }
  qtl_connection* New(qtl_mode mode, const char* policy, int fd = -1) {
    qtl_connection* c = qtl_connection_new(mode);
    EXPECT_NE(c, nullptr);
    conns_.push_back(c);
    EXPECT_EQ(qtl_connection_set_config(c, mode == QTL_CLIENT ? client_config_ : server_config_), 0);
    // A failed record check would otherwise sleep 10-30 s before it returns.
    EXPECT_EQ(qtl_connection_set_blinding(c, QTL_SELF_SERVICE_BLINDING), 0);
    EXPECT_EQ(qtl_connection_set_cipher_preferences(c, policy), 0) << policy;
    if (fd >= 0) {
      EXPECT_EQ(qtl_connection_set_fd(c, fd), 0);
    }
    return c;
  }
  // A client and a server joined by a non-blocking socketpair.
  void Pair(const char* client_policy, const char* server_policy) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    for (int fd : pair) {
      ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
      fds_.push_back(fd);
    }
    client_ = New(QTL_CLIENT, client_policy, pair[0]);
    server_ = New(QTL_SERVER, server_policy, pair[1]);
  }
  // Runs both sides until each has reached `until` or one failed; the
  // failing side's error, or 0.
  int32_t Pump(qtl_message_type until) {
    bool client_done = false, server_done = false;
    for (int round = 0; round < 64 && !(client_done && server_done); ++round) {
      int blocked = 0;
      if (!client_done) {
        if (!qtl_failed(qtl_negotiate_until_message(client_, &blocked, until))) {
          client_done = true;
        } else if (qtl_errno != QTL_ERR_IO_BLOCKED) {
          return qtl_errno;
        }
      }
      if (!server_done) {
        if (!qtl_failed(qtl_negotiate_until_message(server_, &blocked, until))) {
          server_done = true;
        } else if (qtl_errno != QTL_ERR_IO_BLOCKED) {
          return qtl_errno;
        }
      }
    }
    return client_done && server_done ? 0 : QTL_ERR_IO_BLOCKED;
  }
  // The finished keys of both sides, derived from the handshake traffic
  // secrets once the ServerHello is through: equal only when the key
  // exchange and the transcripts agree.
  static Bytes FinishedKeys(qtl_connection* conn) {
    Bytes out(conn->handshake.client_finished, conn->handshake.client_finished + QTL_TLS_FINISHED_LEN);
    out.insert(out.end(), conn->handshake.server_finished, conn->handshake.server_finished + QTL_TLS_FINISHED_LEN);
    return out;
  }

  qtl_config* client_config_ = nullptr;
  qtl_config* server_config_ = nullptr;
  qtl_connection* client_ = nullptr;
  qtl_connection* server_ = nullptr;
  std::vector<qtl_connection*> conns_;
  std::vector<int> fds_;
};

}  // namespace qtl_test
