// The extension framework (records, blocks, slots, lists) and the
// supported_versions and cookie records, on crafted blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QtlTlsTestSupport.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_extension_list.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Counts calls of a test record's operations.
struct Calls {
  // The counters tell a skipped operation from one that ran. The other two fields steer the
  // callbacks: should_send is what CountShouldSend answers, and a nonzero recv_result makes
  // CountRecv fail. SetUp resets the whole object, since it is shared by the tests.
  int send = 0, recv = 0, missing = 0;
  bool should_send = true;
  int recv_result = 0;
} calls;

// One fixed byte is enough to see the body and its length in the output: the framework has to put
// a length of 1 in front of it.
int CountSend(qtl_connection*, qtl_stuffer* out) {
  ++calls.send;
  return qtl_stuffer_write_uint8(out, 0xAB);
}
// The body is not read, so the tests may pass an empty one. The failure is QTL_ERR_BAD_MESSAGE
// with a return of -1, whatever nonzero value recv_result has.
int CountRecv(qtl_connection*, qtl_stuffer*) {
  ++calls.recv;
  if (calls.recv_result != 0) QTL_BAIL(QTL_ERR_BAD_MESSAGE);
  return 0;
}
bool CountShouldSend(qtl_connection*) { return calls.should_send; }
int CountMissing(qtl_connection*) {
  ++calls.missing;
  return 0;
}

// A request (ALPN's IANA value), a response (server_name's), a TLS 1.3-only
// request (key_share's) and a record of an unsupported value.
const qtl_extension_type request_ext = {16, 0, 0, CountSend, CountRecv, CountShouldSend, CountMissing};
// The fields are, in order, the IANA value, whether the record is a response, the minimum protocol
// version, and the send, receive, should-send and missing operations. A minimum of 0 sets no
// version limit.
const qtl_extension_type response_ext = {0, 1, 0, CountSend, CountRecv, CountShouldSend, CountMissing};
const qtl_extension_type tls13_ext = {51, 0, QTL_TLS13, CountSend, CountRecv, CountShouldSend, CountMissing};
const qtl_extension_type unknown_ext = {60, 0, 0, CountSend, CountRecv, CountShouldSend, CountMissing};

// Builds one extension as it stands on the wire: two bytes of type, two bytes of body length, both
// with the high byte first, then the body. Ext(16, {7}) gives 0, 16, 0, 1, 7.
Bytes Ext(uint16_t type, const Bytes& body) {
  Bytes out = {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), static_cast<uint8_t>(body.size() >> 8),
               static_cast<uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Joins extensions behind a two-byte total length that does not count itself. Block({Ext(43, {})})
// gives 0, 4, 0, 43, 0, 0, and an empty list gives 0, 0.
Bytes Block(const std::vector<Bytes>& exts) {
  Bytes body;
  for (const auto& e : exts) body.insert(body.end(), e.begin(), e.end());
  Bytes out = {static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Copies the bytes not yet read, between the two cursors, and moves neither, so it can be called
// again on the same stuffer.
Bytes Written(qtl_stuffer* s) { return Bytes(s->blob.data + s->read_cursor, s->blob.data + s->write_cursor); }

// The extension a record of this connection writes.
Bytes RecordExt(const qtl_extension_type& record, qtl_connection* conn) {
  // Calls the record's send operation directly, past the checks and request marks of
  // qtl_extension_send. Tests use the result as the expected bytes of a whole block, so what they
  // pin is the framing and the order of the extensions, not the content of these bodies. It works
  // only for records that write the same body when sent again.
  qtl_stuffer body{};
  EXPECT_EQ(qtl_stuffer_growable_alloc(&body, 64), 0);
  EXPECT_EQ(record.send(conn, &body), 0);
  const Bytes bytes = Written(&body);
  qtl_stuffer_free(&body);
  return Ext(record.iana_value, bytes);
}

class QtlExtension : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    // Without this reset, the counts and the failure switch of the previous test would carry over.
    calls = Calls{};
    conn_ = qtl_connection_new(QTL_CLIENT);
    ASSERT_NE(conn_, nullptr);
    ASSERT_EQ(qtl_connection_set_cipher_preferences(conn_, "default_tls13"), 0);
    ASSERT_EQ(qtl_stuffer_growable_alloc(&out_, 64), 0);
  }
  void TearDown() override {
    qtl_stuffer_free(&out_);
    qtl_stuffer_free(&in_);
    qtl_connection_free(conn_);
  }
  // Puts bytes into the input stuffer.
  qtl_stuffer* In(const Bytes& bytes) {
    // There is one input stuffer, so each call drops the previous input. On the first call it is
    // still zeroed, as it is in TearDown for tests that read nothing, and freeing it then must be
    // harmless.
    qtl_stuffer_free(&in_);
    EXPECT_EQ(qtl_stuffer_growable_alloc(&in_, 16), 0);
    // The data pointer of an empty vector may be null, so nothing is written for empty input.
    if (!bytes.empty()) {
      EXPECT_EQ(qtl_stuffer_write_bytes(&in_, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    }
    return &in_;
  }
  qtl_connection* conn_ = nullptr;
  qtl_stuffer out_{};
  qtl_stuffer in_{};
};

TEST_F(QtlExtension, IdLookup) {
  // Pairs of IANA value and expected internal id. Supported values map to ids below 19, and 19
  // itself stands for an unsupported value. The ids choose the slot in a parsed list and the bit
  // in the connection's request bitfields.
  const std::pair<uint16_t, int> cases[] = {{65281, 0}, {65025, 1}, {0, 2}, {51, 12}, {23, 18},
                                            {44, 13},   {60, 19},   {59, 19}, {65535, 19}};
  for (const auto& c : cases) EXPECT_EQ(qtl_extension_iana_value_to_id(c.first), c.second) << c.first;
  // Starts at 0, which is the id of a supported extension, so the check for 19 shows that the
  // failing lookup also wrote its result.
  qtl_extension_type_id id = 0;
  EXPECT_QTL_ERROR(qtl_extension_supported_iana_value_to_id(60, &id), QTL_ERR_UNRECOGNIZED_EXTENSION);
  EXPECT_EQ(id, 19);
  EXPECT_QTL_ERROR(qtl_extension_supported_iana_value_to_id(0, nullptr), QTL_ERR_NULL);
}

TEST_F(QtlExtension, SendWritesTypeLengthBodyAndMarksRequests) {
  conn_->actual_protocol_version = QTL_TLS12;
  EXPECT_QTL_OK(qtl_extension_send(&request_ext, conn_, &out_));
  EXPECT_EQ(Written(&out_), (Bytes{0, 16, 0, 1, 0xAB}));
  // The bitfield holds eight ids to a byte: id 8 is byte 8 / 8 = 1, bit 8 % 8 = 0, hence the value
  // 1.
  EXPECT_EQ(conn_->extension_requests_sent[1], 1u);  // id 8

  // Skipped: a response without the peer's request, below the minimum
  // version, and when should_send says no.
  ASSERT_EQ(qtl_stuffer_wipe(&out_), 0);
  EXPECT_QTL_OK(qtl_extension_send(&response_ext, conn_, &out_));
  EXPECT_QTL_OK(qtl_extension_send(&tls13_ext, conn_, &out_));
  calls.should_send = false;
  EXPECT_QTL_OK(qtl_extension_send(&request_ext, conn_, &out_));
  // A skipped extension leaves no bytes at all, not even a header with length 0. The send count is
  // still 1 from the first, successful send.
  EXPECT_EQ(qtl_stuffer_data_available(&out_), 0u);
  EXPECT_EQ(calls.send, 1);

  // A response goes out once the request came, and marks nothing.
  calls.should_send = true;
  // Marks server_name as requested by the peer: its id 2 is byte 0, bit 2.
  conn_->extension_requests_received[0] = 1 << 2;
  // Taken just before the send so that the comparison shows the effect of this response alone.
  const uint8_t sent_before = conn_->extension_requests_sent[0];
  EXPECT_QTL_OK(qtl_extension_send(&response_ext, conn_, &out_));
  EXPECT_EQ(Written(&out_), (Bytes{0, 0, 0, 1, 0xAB}));
  EXPECT_EQ(conn_->extension_requests_sent[0], sent_before);

  EXPECT_QTL_ERROR(qtl_extension_send(&unknown_ext, conn_, &out_), QTL_ERR_UNRECOGNIZED_EXTENSION);
  EXPECT_QTL_ERROR(qtl_extension_send(nullptr, conn_, &out_), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_extension_send(&request_ext, nullptr, &out_), QTL_ERR_NULL);
}

TEST_F(QtlExtension, ReceiveAndMissing) {
  conn_->actual_protocol_version = QTL_TLS12;
  // An answer to what we never asked.
  EXPECT_QTL_ERROR(qtl_extension_recv(&response_ext, conn_, In({})), QTL_ERR_UNSUPPORTED_EXTENSION);
  // TLS 1.2 ignores a TLS 1.3-only extension, also when missing.
  EXPECT_QTL_OK(qtl_extension_recv(&tls13_ext, conn_, In({})));
  EXPECT_QTL_OK(qtl_extension_is_missing(&tls13_ext, conn_));
  // Neither operation of the record ran: the version check comes before both.
  EXPECT_EQ(calls.recv + calls.missing, 0);
  // A request is accepted and marked.
  EXPECT_QTL_OK(qtl_extension_recv(&request_ext, conn_, In({})));
  EXPECT_EQ(conn_->extension_requests_received[1], 1u);
  // A failing receipt marks nothing.
  calls.recv_result = -1;
  // At TLS 1.3 the record passes the version check and its receive operation runs and fails. Had
  // it been marked, id 12 would have set bit 4 of byte 1 and the value would be 17 instead of 1.
  conn_->actual_protocol_version = QTL_TLS13;
  EXPECT_QTL_ERROR(qtl_extension_recv(&tls13_ext, conn_, In({})), QTL_ERR_BAD_MESSAGE);
  EXPECT_EQ(conn_->extension_requests_received[1], 1u);
  // A response not asked for is not missing; a request is.
  EXPECT_QTL_OK(qtl_extension_is_missing(&response_ext, conn_));
  EXPECT_EQ(calls.missing, 0);
  EXPECT_QTL_OK(qtl_extension_is_missing(&request_ext, conn_));
  EXPECT_EQ(calls.missing, 1);
}

TEST_F(QtlExtension, SharedOperations) {
  conn_->actual_protocol_version = QTL_TLS12;
  EXPECT_FALSE(qtl_extension_send_if_tls13_connection(conn_));
  conn_->actual_protocol_version = QTL_TLS13;
  EXPECT_TRUE(qtl_extension_send_if_tls13_connection(conn_));
  // These operations are shared by several records as ready-made callbacks. This one fails
  // whatever the connection's state, so a record that names it makes its extension mandatory.
  EXPECT_QTL_ERROR(qtl_extension_error_if_missing(conn_), QTL_ERR_MISSING_EXTENSION);
  EXPECT_QTL_ERROR(qtl_extension_send_unimplemented(conn_, &out_), QTL_ERR_UNIMPLEMENTED);
  EXPECT_QTL_ERROR(qtl_extension_recv_unimplemented(conn_, &out_), QTL_ERR_UNIMPLEMENTED);
}

TEST_F(QtlExtension, ParseBlocks) {
  // The same list is passed to each parse below, so the counts also show that a parse starts
  // afresh and adds nothing to earlier results.
  qtl_parsed_extensions_list parsed{};
  // No block at all parses as empty.
  EXPECT_QTL_OK(qtl_extension_list_parse(In({}), &parsed));
  EXPECT_EQ(parsed.count, 0);
  // A single byte is too short for the length field and counts as no block, not as a malformed
  // one.
  EXPECT_QTL_OK(qtl_extension_list_parse(In({0}), &parsed));
  EXPECT_EQ(parsed.count, 0);

  // Wire order kept; unknown types skipped, also twice; empty body present.
  const Bytes block = Block({Ext(51, {1, 2}), Ext(60, {}), Ext(43, {}), Ext(60, {9}), Ext(16, {7})});
  EXPECT_QTL_OK(qtl_extension_list_parse(In(block), &parsed));
  // Of the five extensions three are known: 51 in slot 12, 43 in slot 11 and 16 in slot 8. The
  // wire index counts just these, so type 16, the fifth on the wire, gets index 2.
  EXPECT_EQ(parsed.count, 3);
  // The raw blob covers the extensions without the two bytes of block length: 24 of the 26 bytes
  // here.
  EXPECT_EQ(parsed.raw.size, block.size() - 2);
  EXPECT_EQ(parsed.parsed_extensions[12].wire_index, 0);
  EXPECT_EQ(parsed.parsed_extensions[12].extension.size, 2u);
  // A pointer that is not null is what tells an extension with an empty body from one that is
  // absent, since both have size 0.
  EXPECT_NE(parsed.parsed_extensions[11].extension.data, nullptr);
  EXPECT_EQ(parsed.parsed_extensions[11].wire_index, 1);
  EXPECT_EQ(parsed.parsed_extensions[8].wire_index, 2);

  struct Bad {
    Bytes bytes;
    int error;
  };
  const Bad bad[] = {
      {Block({Ext(43, {}), Ext(43, {})}), QTL_ERR_DUPLICATE_EXTENSION},
      {{0, 5, 0, 43, 0}, QTL_ERR_BAD_MESSAGE},           // block beyond the data
      {{0, 3, 0, 43, 0}, QTL_ERR_BAD_MESSAGE},           // short extension header
      {{0, 5, 0, 43, 0, 2, 1}, QTL_ERR_BAD_MESSAGE},     // body beyond the block
  };
  for (const auto& b : bad) EXPECT_QTL_ERROR(qtl_extension_list_parse(In(b.bytes), &parsed), b.error);
  EXPECT_QTL_ERROR(qtl_extension_list_parse(nullptr, &parsed), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_extension_list_parse(In({}), nullptr), QTL_ERR_NULL);
}

TEST_F(QtlExtension, ProcessClearsSlots) {
  conn_->actual_protocol_version = QTL_TLS12;
  qtl_parsed_extensions_list parsed{};
  ASSERT_EQ(qtl_extension_list_parse(In(Block({Ext(16, {1})})), &parsed), 0);
  EXPECT_QTL_OK(qtl_extension_process(&request_ext, conn_, &parsed));
  EXPECT_EQ(calls.recv, 1);
  // Handling an extension empties its slot, which is why the same call below takes the path for a
  // missing one.
  EXPECT_EQ(parsed.parsed_extensions[8].extension.data, nullptr);
  // Now missing.
  EXPECT_QTL_OK(qtl_extension_process(&request_ext, conn_, &parsed));
  EXPECT_EQ(calls.missing, 1);

  // A slot of another type; cleared all the same.
  ASSERT_EQ(qtl_extension_list_parse(In(Block({Ext(16, {1})})), &parsed), 0);
  // Slot 8 belongs to type 16. Storing 17 there imitates a list whose slots do not fit their ids,
  // which must be refused before the receive operation runs.
  parsed.parsed_extensions[8].extension_type = 17;
  EXPECT_QTL_ERROR(qtl_extension_process(&request_ext, conn_, &parsed), QTL_ERR_INVALID_PARSED_EXTENSIONS);
  EXPECT_EQ(parsed.parsed_extensions[8].extension.data, nullptr);
  EXPECT_QTL_ERROR(qtl_extension_process(&request_ext, conn_, nullptr), QTL_ERR_NULL);

  const qtl_extension_type_list* list = nullptr;
  // The count is one past the last valid list id, so it is the smallest index that has to be
  // refused.
  EXPECT_QTL_ERROR(qtl_extension_type_list_get(QTL_EXTENSION_LIST_IDS_COUNT, &list), QTL_ERR_SAFETY);
  EXPECT_QTL_ERROR(qtl_extension_type_list_get(QTL_EXTENSION_LIST_EMPTY, nullptr), QTL_ERR_NULL);
  EXPECT_QTL_OK(qtl_extension_type_list_get(QTL_EXTENSION_LIST_EMPTY, &list));
  EXPECT_EQ(list->count, 0);
  ASSERT_EQ(qtl_extension_list_send(QTL_EXTENSION_LIST_EMPTY, conn_, &out_), 0);
  // An empty list still writes its length field.
  EXPECT_EQ(Written(&out_), (Bytes{0, 0}));
}

// A TLS 1.3 server reading a ClientHello block.
class QtlExtensionServer : public QtlExtension {
 protected:
  // The base class has made a client connection, so it is released and replaced by a server with
  // the same policy. TearDown then frees the server through the same member.
  void SetUp() override {
    QtlExtension::SetUp();
    qtl_connection_free(conn_);
    conn_ = qtl_connection_new(QTL_SERVER);
    ASSERT_NE(conn_, nullptr);
    ASSERT_EQ(qtl_connection_set_cipher_preferences(conn_, "default_tls13"), 0);
    conn_->server_protocol_version = QTL_TLS13;
  }
};

TEST_F(QtlExtensionServer, ListOrderNotWireOrder) {
  // The cookie (a response the server never asked for) comes first on the
  // wire but is processed after supported_versions.
  const Bytes block = Block({Ext(44, {0, 0}), Ext(43, {2, 3, 4})});
  EXPECT_QTL_ERROR(qtl_extension_list_recv(QTL_EXTENSION_LIST_CLIENT_HELLO, conn_, In(block)),
                   QTL_ERR_UNSUPPORTED_EXTENSION);
  // The version was already negotiated when the cookie failed, which proves that
  // supported_versions had been processed first. In wire order the cookie would have stopped the
  // call before that.
  EXPECT_EQ(conn_->actual_protocol_version, QTL_TLS13);
}

TEST_F(QtlExtensionServer, ClientSupportedVersions) {
  struct Case {
    const char* policy;
    Bytes body;
    // Versions are written as major and minor digits, so the wire bytes 3, 4 read as 34.
    int client_version, actual_version;  // -1: fails with an alert
  };
  // A body is one byte of list length followed by two-byte versions. Unknown versions such as
  // 0x7F1C or 3, 5 are passed over, and the highest shared one wins. The failing rows are, in
  // order: a version the policy does not accept, an empty list, an odd length, a length of 4 with
  // two bytes behind it, and no length byte at all.
  const Case cases[] = {
      {"default_tls13", {4, 0x7F, 0x1C, 3, 4}, 34, 34},
      {"default_tls13", {4, 3, 5, 3, 3}, 33, 33},
      {"default_tls13", {8, 3, 4, 3, 3, 3, 2, 3, 1}, 34, 34},
      {"LB-TLS-1-2-2017-01", {2, 3, 1}, -1, -1},
      {"default_tls13", {0}, -1, -1},
      {"default_tls13", {3, 3, 4, 3}, -1, -1},
      {"default_tls13", {4, 3, 4}, -1, -1},
      {"default_tls13", {}, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.body));
    ASSERT_EQ(qtl_connection_set_cipher_preferences(conn_, c.policy), 0);
    // The result of the previous case is erased, so the version checked below comes from this
    // list.
    conn_->actual_protocol_version = qtl_unknown_protocol_version;
    // A failing case leaves its alert here, and the next one expects exactly two bytes.
    ASSERT_EQ(qtl_stuffer_rewrite(&conn_->reader_alert_out), 0);
    if (c.actual_version < 0) {
      EXPECT_QTL_ERROR(qtl_extensions_client_supported_versions_recv(conn_, In(c.body)), QTL_ERR_BAD_MESSAGE);
      // A fatal protocol_version alert waits for the reader to send it.
      ASSERT_EQ(qtl_stuffer_data_available(&conn_->reader_alert_out), 2u);
      // An alert is a level and a description: 2 is fatal and 70 is protocol_version.
      EXPECT_EQ(conn_->reader_alert_out.blob.data[0], 2);
      EXPECT_EQ(conn_->reader_alert_out.blob.data[1], 70);
    } else {
      EXPECT_QTL_OK(qtl_extensions_client_supported_versions_recv(conn_, In(c.body)));
      EXPECT_EQ(conn_->client_protocol_version, c.client_version);
      EXPECT_EQ(conn_->actual_protocol_version, c.actual_version);
    }
  }
  // A TLS 1.2 server ignores the list.
  conn_->server_protocol_version = QTL_TLS12;
  // The list offers TLS 1.0 alone, which made a case above fail. Here it neither fails nor changes
  // the version.
  conn_->actual_protocol_version = QTL_TLS12;
  EXPECT_QTL_OK(qtl_extensions_client_supported_versions_recv(conn_, In({2, 3, 1})));
  EXPECT_EQ(conn_->actual_protocol_version, QTL_TLS12);
}

TEST_F(QtlExtension, ClientSendsVersionsAndReadsTheServersChoice) {
  conn_->client_protocol_version = QTL_TLS13;
  conn_->actual_protocol_version = QTL_TLS13;
  EXPECT_QTL_OK(qtl_extensions_client_supported_versions_send(conn_, &out_));
  // Type 43, extension length 9, list length 8, then the four versions from TLS 1.3 down to TLS
  // 1.0, highest first.
  EXPECT_EQ(Written(&out_), (Bytes{0, 43, 0, 9, 8, 3, 4, 3, 3, 3, 2, 3, 1}));
  // Both sizes include the four header bytes: 4 + 1 + 8 = 13 for the client's list, and 4 + 2 = 6
  // for the server's single version.
  EXPECT_EQ(qtl_extensions_client_supported_versions_size(conn_), 13);
  EXPECT_EQ(qtl_extensions_server_supported_versions_size(conn_), 6);

  conn_->actual_protocol_version = qtl_unknown_protocol_version;
  // The server cannot choose TLS 1.2 through this extension, although the client offered it. An
  // unknown version and a half version fail the same way.
  EXPECT_QTL_ERROR(qtl_extensions_server_supported_versions_recv(conn_, In({3, 3})), QTL_ERR_BAD_MESSAGE);
  EXPECT_QTL_ERROR(qtl_extensions_server_supported_versions_recv(conn_, In({3, 5})), QTL_ERR_BAD_MESSAGE);
  EXPECT_QTL_ERROR(qtl_extensions_server_supported_versions_recv(conn_, In({3})), QTL_ERR_BAD_MESSAGE);
  EXPECT_QTL_OK(qtl_extensions_server_supported_versions_recv(conn_, In({3, 4})));
  EXPECT_EQ(conn_->server_protocol_version, QTL_TLS13);

  // A TLS 1.2 client leaves supported_versions out of its ClientHello.
  ASSERT_EQ(qtl_stuffer_wipe(&out_), 0);
  conn_->client_protocol_version = QTL_TLS12;
  conn_->actual_protocol_version = QTL_TLS12;
  EXPECT_QTL_OK(qtl_extension_list_send(QTL_EXTENSION_LIST_CLIENT_HELLO, conn_, &out_));
  // The order is that of the ClientHello list. Extension 23 has an empty body and is still sent.
  EXPECT_EQ(Written(&out_), Block({RecordExt(qtl_client_supported_groups_extension, conn_),
                                   RecordExt(qtl_client_signature_algorithms_extension, conn_),
                                   RecordExt(qtl_client_ec_point_format_extension, conn_), Ext(23, {})}));
}

TEST_F(QtlExtension, HelloRetryCookieIsStoredAndEchoed) {
  conn_->client_protocol_version = QTL_TLS13;
  conn_->actual_protocol_version = QTL_TLS13;
  EXPECT_QTL_ERROR(qtl_extensions_cookie_recv(conn_, In({0, 3, 1, 2})), QTL_ERR_BAD_MESSAGE);
  EXPECT_QTL_OK(qtl_extensions_cookie_recv(conn_, In({0, 3, 1, 2, 3})));
  // The cookie is kept without its two-byte length, and the cut-off attempt before it has left no
  // bytes behind.
  EXPECT_EQ(Written(&conn_->cookie_stuffer), (Bytes{1, 2, 3}));
  // Four header bytes, two of cookie length and three of cookie.
  EXPECT_EQ(qtl_extensions_cookie_size(conn_), 9);

  // The second ClientHello carries it, after supported_versions.
  EXPECT_QTL_OK(qtl_extension_list_send(QTL_EXTENSION_LIST_CLIENT_HELLO, conn_, &out_));
  // The expected block is built after the send, so the key share must come out the same the second
  // time: the key pair made for the first output has to be reused.
  const Bytes expected = Block({Ext(43, {8, 3, 4, 3, 3, 3, 2, 3, 1}),
                                RecordExt(qtl_client_supported_groups_extension, conn_),
                                RecordExt(qtl_client_key_share_extension, conn_),
                                RecordExt(qtl_client_signature_algorithms_extension, conn_),
                                RecordExt(qtl_client_ec_point_format_extension, conn_), Ext(44, {0, 3, 1, 2, 3}),
                                Ext(23, {})});
  EXPECT_EQ(Written(&out_), expected);
}

// The single-extension entry points go through the framework's checks.
TEST_F(QtlExtension, SingleExtensionEntryPoints) {
  strcpy(conn_->server_name, "example");
  EXPECT_QTL_OK(qtl_extensions_client_server_name_send(conn_, &out_));
  // The name list takes 10 bytes: one for the name type 0, two for the name length 7, and the
  // seven characters.
  EXPECT_EQ(Written(&out_), Ext(0, {0, 10, 0, 0, 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e'}));
  // A response the client never asked for.
  EXPECT_QTL_ERROR(qtl_recv_server_status_request(conn_, In({})), QTL_ERR_UNSUPPORTED_EXTENSION);

  qtl_connection* server = qtl_connection_new(QTL_SERVER);
  ASSERT_NE(server, nullptr);
  // The body should be a single zero, the length of the renegotiation data. One byte more counts
  // as non-empty and leaves the flag unset.
  EXPECT_QTL_ERROR(qtl_recv_client_renegotiation_info(server, In({0, 0})), QTL_ERR_NON_EMPTY_RENEGOTIATION_INFO);
  EXPECT_EQ(server->secure_renegotiation, 0);
  EXPECT_QTL_OK(qtl_recv_client_renegotiation_info(server, In({0})));
  EXPECT_EQ(server->secure_renegotiation, 1);
  EXPECT_QTL_OK(qtl_recv_client_ec_point_formats(server, In({1, 0})));
  EXPECT_EQ(server->ec_point_formats_received, 1);
  qtl_connection_free(server);
}

TEST_F(QtlExtension, ServerHelloBlocks) {
  qtl_connection* server = qtl_connection_new(QTL_SERVER);
  ASSERT_NE(server, nullptr);
  // TLS 1.2 with nothing to send: no block at all.
  server->server_protocol_version = QTL_TLS12;
  server->actual_protocol_version = QTL_TLS12;
  EXPECT_QTL_OK(qtl_server_extensions_send(server, &out_));
  EXPECT_EQ(qtl_stuffer_data_available(&out_), 0u);
  // TLS 1.3 answers the client's supported_versions.
  server->server_protocol_version = QTL_TLS13;
  server->actual_protocol_version = QTL_TLS13;
  // The server answers this extension only when the client is marked as having sent it. Id 11 is
  // byte 1, bit 3.
  server->extension_requests_received[1] = 1 << 3;  // id 11
  qtl_kex_parameters& kex = server->kex_params;
  kex.server_ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
  // Stands for the key share of a client that has already been read. The server makes its own
  // share on the curve negotiated here.
  kex.client_ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
  ASSERT_EQ(qtl_ecc_evp_generate_ephemeral_key(&kex.client_ecc_params), 0);
  EXPECT_QTL_OK(qtl_server_extensions_send(server, &out_));
  const Bytes hello = Written(&out_);
  // supported_versions, then the server's x25519 share.
  ASSERT_EQ(hello.size(), 2u + 6 + 40);
  // The last 32 bytes are a fresh public key that differs from run to run, so the comparison ends
  // after the key length. The block length 46 is 6 + 40.
  EXPECT_EQ(Bytes(hello.begin(), hello.begin() + 16), (Bytes{0, 46, 0, 43, 0, 2, 3, 4, 0, 51, 0, 36, 0, 29, 0, 32}));
  qtl_connection_free(server);

  // The client reads it; a ServerHello without a block is fine too.
  conn_->client_protocol_version = QTL_TLS13;
  conn_->actual_protocol_version = QTL_TLS13;
  // Without this mark the client would refuse the server's supported_versions as an answer it
  // never asked for.
  conn_->extension_requests_sent[1] = 1 << 3;
  conn_->kex_params.client_ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
  ASSERT_EQ(qtl_ecc_evp_generate_ephemeral_key(&conn_->kex_params.client_ecc_params), 0);
  EXPECT_QTL_OK(qtl_server_extensions_recv(conn_, In(hello)));
  EXPECT_EQ(conn_->server_protocol_version, QTL_TLS13);
  EXPECT_NE(conn_->kex_params.server_ecc_params.evp_pkey, nullptr);
  EXPECT_QTL_OK(qtl_server_extensions_recv(conn_, In({})));
  // A TLS 1.2 ServerHello's key_share is not in its list: ignored.
  conn_->server_protocol_version = QTL_TLS12;
  conn_->actual_protocol_version = QTL_TLS12;
  // The body has a group but no key, so it would not pass as a key share; success shows that it
  // was not parsed.
  EXPECT_QTL_OK(qtl_server_extensions_recv(conn_, In(Block({Ext(51, {0, 29})}))));
}

}  // namespace
