// 0-RTT between our own client and server over a socketpair: a resumed
// session sends early data that the server accepts, rejects when it does not
// ask for it, or decides on in its callback (at once or later).
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "QtlHelloTestSupport.h"
#include "tls/qtl_early_data.h"
#include "tls/qtl_quic.h"
#include "tls/qtl_record.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_session_state.h"
#include "tls/qtl_tls13_handshake.h"

namespace {

using qtl_test::Bytes;
using qtl_test::ReadText;

// Keeps serialised session tickets in order of arrival. Keep runs as the client's ticket callback
// with a Sessions pointer as its context, so the object has to stay alive for as long as that
// configuration can make connections.
struct Sessions {
  std::vector<Bytes> blobs;
  static int Keep(qtl_connection*, void* ctx, qtl_session_ticket* ticket) {
    size_t len = 0;
    // The length is asked for first so that the buffer fits the ticket exactly. A failure in
    // either call returns -1 and leaves blobs as it was.
    if (qtl_session_ticket_get_data_len(ticket, &len) != 0) return -1;
    Bytes data(len);
    if (qtl_session_ticket_get_data(ticket, len, data.data()) != 0) return -1;
    static_cast<Sessions*>(ctx)->blobs.push_back(data);
    return 0;
  }
};

// The server's callback: decides at once, or leaves the decision for later.
struct Decision {
  // kLater neither accepts nor rejects: Decide stores the offer in pending and returns 0, and the
  // test settles it afterwards through that pointer.
  enum What { kAccept, kReject, kLater };
  What what = kAccept;
  int calls = 0;
  qtl_offered_early_data* pending = nullptr;
  // Decide is registered without a context argument, so it finds its object through this static. A
  // test must point it at a live Decision before the handshake runs, because Decide dereferences
  // it unchecked.
  static Decision* current;
  static int Decide(qtl_connection*, qtl_offered_early_data* offered) {
    ++current->calls;
    if (current->what == kAccept) return qtl_offered_early_data_accept(offered);
    if (current->what == kReject) return qtl_offered_early_data_reject(offered);
    current->pending = offered;
    return 0;
  }
};
Decision* Decision::current = nullptr;

// SetUp runs one full handshake to win a ticket, Resume makes a fresh pair that uses it, and Run
// drives both ends by turns in a single thread.
class QtlZeroRtt : public qtl_test::HelloFixture {
 protected:
  void SetUp() override {
    HelloFixture::SetUp();
    qtl_test::InstallCcsRows(nullptr);
    ASSERT_EQ(qtl_config_set_session_tickets_onoff(client_config_, 1), 0);
    ASSERT_EQ(qtl_config_set_session_ticket_cb(client_config_, Sessions::Keep, &sessions_), 0);
    ASSERT_EQ(qtl_config_set_session_tickets_onoff(server_config_, 1), 0);
    uint8_t material[32];
    memset(material, 0x33, sizeof(material));
    ASSERT_EQ(qtl_config_add_ticket_crypto_key(server_config_, reinterpret_cast<const uint8_t*>("0rtt"), 4, material,
                                               32, static_cast<uint64_t>(time(nullptr)) - 60),
              0);
    // Set before the first handshake because the ticket carries the limit to the client. With 64
    // here, a client that offers 100 bytes sends 64.
    ASSERT_EQ(qtl_config_set_server_max_early_data_size(server_config_, 64), 0);
    // A first, full handshake brings the ticket.
    Pair("default_tls13", "default_tls13");
    ASSERT_EQ(Pump(APPLICATION_DATA), 0) << qtl_strerror_name(qtl_errno);
    char byte = 'x';
    int blocked = 0;
    // TLS 1.3 servers send tickets after the handshake, so one byte of application data is sent to
    // give the client something to read. The client takes in the ticket while reading, which is
    // when Keep is called.
    ASSERT_EQ(qtl_send(server_, &byte, 1, &blocked), 1);
    // Bounded at 50 reads, so a ticket that never comes fails the assertion below instead of
    // hanging the test.
    for (int i = 0; i < 50 && sessions_.blobs.empty(); ++i) qtl_recv(client_, &byte, 1, &blocked);
    ASSERT_FALSE(sessions_.blobs.empty());
  }
  // A second pair, the client resuming the saved session.
  void Resume() {
    // The session has to be set on the new client before any handshake step. The first blob is
    // used each time, so one test can call Resume repeatedly.
    Pair("default_tls13", "default_tls13");
    ASSERT_EQ(qtl_connection_set_session(client_, sessions_.blobs[0].data(), sessions_.blobs[0].size()), 0)
        << qtl_strerror_name(qtl_errno);
  }
  // The client offers `early`; the server runs qtl_recv_early_data when
  // `server_asks`, else a plain handshake. Both sides run to the end.
  // The bytes the client sent and the server received.
  void Run(const std::string& early, bool server_asks, ssize_t* sent, std::string* received) {
    *sent = 0;
    // Each round gives the client one step and then the server one, since either may block until
    // the other has acted. The limit of 64 rounds turns a stall into a failure at the end. A
    // second Run starts sent at 0 again but keeps appending to received.
    bool client_done = false, server_done = false, client_sent = false;
    char buf[256];
    for (int round = 0; round < 64 && !(client_done && server_done); ++round) {
      int blocked = 0;
      if (!client_done) {
        if (!client_sent) {
          ssize_t n = 0;
          // A blocked call is repeated with the rest of the data.
          const int rc = qtl_send_early_data(client_, reinterpret_cast<const uint8_t*>(early.data()) + *sent,
                                             static_cast<ssize_t>(early.size()) - *sent, &n, &blocked);
          *sent += n;
          // An error other than IO_BLOCKED also ends the early data phase without failing the
          // test: the connection can still finish its handshake through qtl_negotiate from the
          // next round on. After IO_BLOCKED the call is repeated from offset sent.
          if (rc == 0 || qtl_errno != QTL_ERR_IO_BLOCKED) client_sent = true;
        } else if (qtl_negotiate(client_, &blocked) == 0) {
          client_done = true;
        } else {
          ASSERT_EQ(qtl_errno, QTL_ERR_IO_BLOCKED) << "client " << qtl_strerror_name(qtl_errno);
        }
      }
      if (!server_done) {
        if (server_asks) {
          ssize_t n = 0;
          // The bytes are appended before the result is looked at, because a call that reports
          // blocked may already have delivered some. With n reset to 0 each round, a call that
          // brought nothing appends nothing.
          const int rc = qtl_recv_early_data(server_, reinterpret_cast<uint8_t*>(buf), sizeof(buf), &n, &blocked);
          received->append(buf, static_cast<size_t>(n));
          // Success means early data is over, so later rounds finish the server's handshake with
          // qtl_negotiate.
          if (rc == 0) server_asks = false;
          if (rc != 0) {
            ASSERT_TRUE(qtl_errno == QTL_ERR_IO_BLOCKED || qtl_errno == QTL_ERR_ASYNC_BLOCKED)
                << "server " << qtl_strerror_name(qtl_errno);
          }
          // Nothing moves until the application decides, so Run gives up here and skips the
          // completion check. The caller settles the offer and calls Run again on the same pair.
          if (rc != 0 && qtl_errno == QTL_ERR_ASYNC_BLOCKED) return;
        } else if (qtl_negotiate(server_, &blocked) == 0) {
          server_done = true;
        } else {
          ASSERT_TRUE(qtl_errno == QTL_ERR_IO_BLOCKED || qtl_errno == QTL_ERR_ASYNC_BLOCKED)
              << "server " << qtl_strerror_name(qtl_errno);
          if (qtl_errno == QTL_ERR_ASYNC_BLOCKED) return;
        }
      }
    }
    EXPECT_TRUE(client_done && server_done);
  }
  static qtl_early_data_status Status(qtl_connection* conn) {
    qtl_early_data_status status = QTL_EARLY_DATA_STATUS_OK;
    EXPECT_EQ(qtl_connection_get_early_data_status(conn, &status), 0);
    return status;
  }
  // Sends five bytes, without the terminating zero, and wants exactly those on the server.
  // Leftover early data would show up in front of them, so this also proves that the switch to
  // normal application data was complete.
  void ExpectData() {
    int blocked = 0;
    const char text[] = "after";
    ASSERT_EQ(qtl_send(client_, text, 5, &blocked), 5) << qtl_strerror_name(qtl_errno);
    char buf[8] = {0};
    ssize_t n = -1;
    // A read may return nothing while the server still works through other records, hence up to 20
    // tries; n starts at -1 so that the loop is entered.
    for (int i = 0; i < 20 && n <= 0; ++i) n = qtl_recv(server_, buf, sizeof(buf), &blocked);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "after");
  }

  // The client configuration holds this member's address as callback context from SetUp on.
  Sessions sessions_;
};

TEST_F(QtlZeroRtt, AcceptedWhenTheServerAsksForIt) {
  Resume();
  ssize_t sent = 0;
  std::string received;
  // 100 bytes offered, 64 allowed: 64 go.
  const std::string early(100, 'e');
  // Without an early data callback, the server's call to qtl_recv_early_data is itself what
  // accepts the offer.
  Run(early, true, &sent, &received);
  EXPECT_EQ(sent, 64);
  EXPECT_EQ(received, std::string(64, 'e'));
  EXPECT_EQ(Status(client_), QTL_EARLY_DATA_STATUS_END);
  EXPECT_EQ(Status(server_), QTL_EARLY_DATA_STATUS_END);
  EXPECT_TRUE(qtl_handshake_type_check_tls13_flag(server_, WITH_EARLY_DATA));
  EXPECT_EQ(qtl_connection_is_session_resumed(server_), 1);
  ExpectData();
}

TEST_F(QtlZeroRtt, RejectedWhenTheServerDoesNotAsk) {
  Resume();
  ssize_t sent = 0;
  std::string received;
  Run("early bytes", false, &sent, &received);
  // All 11 characters of the text leave the client before it can learn of the rejection, so sent
  // counts bytes written, not bytes accepted.
  EXPECT_EQ(sent, 11);
  EXPECT_EQ(Status(client_), QTL_EARLY_DATA_STATUS_REJECTED);
  EXPECT_EQ(Status(server_), QTL_EARLY_DATA_STATUS_REJECTED);
  // The rejected records are dropped and the session still resumes.
  EXPECT_EQ(qtl_connection_is_session_resumed(server_), 1);
  ExpectData();
}

TEST_F(QtlZeroRtt, TheCallbackDecidesAtOnceOrLater) {
  Decision decision;
  Decision::current = &decision;
  ASSERT_EQ(qtl_config_set_early_data_cb(server_config_, Decision::Decide), 0);
  struct Case {
    const char* name;
    Decision::What what;
    qtl_early_data_status status;
    size_t received;
  };
  // The last column is what the server's application reads: all 5 bytes of "hello" when accepted,
  // even if late, and 0 when rejected although the client sent them.
  const Case cases[] = {
      {"accept", Decision::kAccept, QTL_EARLY_DATA_STATUS_END, 5},
      {"reject", Decision::kReject, QTL_EARLY_DATA_STATUS_REJECTED, 0},
      {"accept later", Decision::kLater, QTL_EARLY_DATA_STATUS_END, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, so current stays valid while calls and pending from the previous case are
    // cleared.
    decision = Decision{};
    decision.what = c.what;
    Resume();
    ssize_t sent = 0;
    std::string received;
    Run("hello", true, &sent, &received);
    if (c.what == Decision::kLater) {
      // The handshake waits for the decision, then goes on.
      ASSERT_NE(decision.pending, nullptr);
      int blocked = 0;
      // Asking again without having decided changes nothing: the server still reports that it is
      // waiting.
      EXPECT_QTL_ERROR(qtl_negotiate(server_, &blocked), QTL_ERR_ASYNC_BLOCKED);
      ASSERT_EQ(qtl_offered_early_data_accept(decision.pending), 0);
      // An empty offer adds no bytes but lets the client carry on, while the server now reads the
      // five bytes that were waiting. They are appended to received, which the first Run left
      // empty.
      Run("", true, &sent, &received);
    }
    // Holds for the late case too: resuming after the decision doesn't consult the callback a
    // second time.
    EXPECT_EQ(decision.calls, 1);
    EXPECT_EQ(Status(server_), c.status);
    EXPECT_EQ(received.size(), c.received);
    ExpectData();
  }
  // The object is local to this test, so the static must not keep its address.
  Decision::current = nullptr;
}

TEST_F(QtlZeroRtt, WrongSidesAndMessagesAreRefused) {
  Resume();
  uint8_t buf[4] = {0};
  ssize_t n = 0;
  int blocked = 0;
  EXPECT_QTL_ERROR(qtl_send_early_data(server_, buf, 4, &n, &blocked), QTL_ERR_SERVER_MODE);
  EXPECT_QTL_ERROR(qtl_recv_early_data(client_, buf, 4, &n, &blocked), QTL_ERR_CLIENT_MODE);
  EXPECT_QTL_ERROR(qtl_send_early_data(client_, buf, 4, nullptr, &blocked), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_recv_early_data(server_, buf, 4, &n, nullptr), QTL_ERR_NULL);
  // The flag is cleared again whatever happened.
  EXPECT_FALSE(client_->early_data_expected);
  // early_data_expected is raised only for the duration of an early data call. Left set after an
  // error, it would make the connection look as if the application were still inside one.
  EXPECT_FALSE(server_->early_data_expected);

  // EndOfEarlyData waits while the application is inside its early-data call.
  client_->early_data_state = EARLY_DATA_ACCEPTED;
  // The states here are set by hand so that single handshake functions can be called without a
  // peer. This flag stands for an early data call in progress.
  ASSERT_EQ(qtl_connection_set_early_data_expected(client_), 0);
  ASSERT_EQ(qtl_stuffer_write_uint8(&client_->handshake.io, 5), 0);
  EXPECT_QTL_ERROR(qtl_end_of_early_data_send(client_), QTL_ERR_EARLY_DATA_BLOCKED);
  // The byte written above is gone: the blocked send leaves no partial message in handshake.io, so
  // the retry starts from an empty buffer.
  EXPECT_EQ(qtl_stuffer_data_available(&client_->handshake.io), 0u);
  // Marks the application as finished with early data, after which the same send succeeds and
  // moves the state to the end.
  ASSERT_EQ(qtl_connection_set_end_of_early_data(client_), 0);
  EXPECT_EQ(qtl_end_of_early_data_send(client_), 0);
  EXPECT_EQ(client_->early_data_state, QTL_EARLY_DATA_END);

  // QUIC carries no EndOfEarlyData.
  server_->early_data_state = EARLY_DATA_ACCEPTED;
  ASSERT_EQ(qtl_connection_enable_quic(server_), 0);
  EXPECT_QTL_ERROR(qtl_end_of_early_data_recv(server_), QTL_ERR_BAD_MESSAGE);

  // A decision still pending blocks; outside "requested" nothing happens.
  server_->early_data_state = EARLY_DATA_REQUESTED;
  // A set conn makes the offer look as if a callback had received it and not answered yet.
  server_->offered_early_data.conn = server_;
  EXPECT_QTL_ERROR(qtl_early_data_accept_or_reject(server_), QTL_ERR_ASYNC_BLOCKED);
  EXPECT_EQ(qtl_offered_early_data_reject(&server_->offered_early_data), 0);
  // The rejection moved the state away from "requested", so this call returns 0 without deciding
  // anything. For the same reason the late accept below is refused: an offer can be settled once.
  EXPECT_EQ(qtl_early_data_accept_or_reject(server_), 0);
  EXPECT_QTL_ERROR(qtl_offered_early_data_accept(&server_->offered_early_data), QTL_ERR_INVALID_EARLY_DATA_STATE);
  server_->offered_early_data.conn = nullptr;
}

// A client that sends more early data than the ticket allows (its PSK's
// limit raised by hand): the server counts the records and stops.
TEST_F(QtlZeroRtt, ServerStopsEarlyDataBeyondItsMaximum) {
  Resume();
  void* element = nullptr;
  ASSERT_FALSE(qtl_failed(qtl_array_get(&client_->psk_params.psk_list, 0, &element)));
  // Only the client's copy of the limit changes. It now believes 1000 bytes are allowed and sends
  // all 200, while the server still holds to the 64 from its configuration.
  static_cast<qtl_psk*>(element)->early_data_config.max_early_data_size = 1000;
  const std::string early(200, 'x');
  int32_t server_error = 0;
  ssize_t sent = 0;
  bool client_sent = false;
  // The server reads in every round, and the loop stops at its first error other than IO_BLOCKED.
  for (int round = 0; round < 32 && server_error == 0; ++round) {
    int blocked = 0;
    if (!client_sent) {
      ssize_t n = 0;
      const int rc = qtl_send_early_data(client_, reinterpret_cast<const uint8_t*>(early.data()) + sent,
                                         static_cast<ssize_t>(early.size()) - sent, &n, &blocked);
      sent += n;
      if (rc == 0 || qtl_errno != QTL_ERR_IO_BLOCKED) client_sent = true;
    }
    uint8_t buf[512];
    ssize_t n = 0;
    if (qtl_recv_early_data(server_, buf, sizeof(buf), &n, &blocked) != 0 && qtl_errno != QTL_ERR_IO_BLOCKED) {
      server_error = qtl_errno;
    }
  }
  // Shows that the client really went past 64; otherwise the server's error would prove nothing
  // about its own counting.
  EXPECT_EQ(sent, 200);
  EXPECT_EQ(server_error, QTL_ERR_MAX_EARLY_DATA_SIZE) << qtl_strerror_name(server_error);
}

}  // namespace
