// Writing and opening single records: RFC 8448's record protection, the
// AADs, the header parsers, the size rules and the writer's and openers'
// edge cases. No socket is involved.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QtlRecordTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qtl_test::FromHex;
using qtl_test::Hex;

// Fixture for tests that pass single records between connections in memory. Connections come from
// New(), or from Pair() with traffic keys installed; Write() turns a payload into wire bytes, and
// Open() feeds such bytes to a peer and reads back the plaintext.
class QtlRecord : public ::testing::Test {
 protected:
  void SetUp() override { qtl_test::InitTls(); }
  void TearDown() override {
    // The fixture owns each connection made by New(), so a test that stops early at an ASSERT
    // still has them freed here.
    for (qtl_connection* c : conns_) qtl_connection_free(c);
  }
  qtl_connection* New(qtl_mode mode) {
    qtl_connection* c = qtl_connection_new(mode);
    EXPECT_NE(c, nullptr);
    conns_.push_back(c);
    qtl_connection_set_blinding(c, QTL_SELF_SERVICE_BLINDING);
    return c;
  }
  // A client and a server sharing keys of alg at version.
  void Pair(const qtl_cipher_suite* suite, const qtl_record_algorithm* alg, uint8_t version, qtl_connection** client,
            qtl_connection** server) {
    // Both ends receive the same two key sets, so what the client writes under ck the server can
    // open. The seed 1 for the client direction matters: CbcHandMadePadding calls KeysFor with it
    // again to get the same MAC key.
    const qtl_test::DirectionKeys ck = qtl_test::KeysFor(alg, 1), sk = qtl_test::KeysFor(alg, 2);
    *client = New(QTL_CLIENT);
    *server = New(QTL_SERVER);
    // A failed ASSERT in a helper returns from the helper only; the calling test carries on after
    // Pair().
    ASSERT_EQ(qtl_test::InstallKeys(*client, suite, alg, version, ck, sk), 0) << qtl_strerror_name(qtl_errno);
    ASSERT_EQ(qtl_test::InstallKeys(*server, suite, alg, version, ck, sk), 0) << qtl_strerror_name(qtl_errno);
  }
  // Meant for payloads that fit in one record, as the writer must report the whole payload as
  // taken. Draining the output afterwards leaves the buffer empty, which the next write needs.
  Bytes Write(qtl_connection* c, uint8_t type, const Bytes& payload) {
    qtl_blob b{const_cast<uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size()), 0, 0};
    EXPECT_EQ(qtl_record_write(c, type, &b), static_cast<int>(payload.size())) << qtl_strerror_name(qtl_errno);
    return qtl_test::TakeOutput(c);
  }
  // Opens a record; the plaintext, or nothing on failure.
  int Open(qtl_connection* c, const Bytes& record, Bytes* plain, uint8_t* type = nullptr) {
    EXPECT_EQ(qtl_test::FeedRecord(c, record), 0);
    QTL_TRY(qtl_record_parse(c));
    // For protected TLS 1.3 records the outer type is always application data, and the real type
    // sits inside the plaintext. Parsing it also strips that byte and the zero padding from c->in,
    // so it must come before the plaintext is read. A clear record such as a ChangeCipherSpec
    // keeps its outer type and its full body.
    uint8_t t = record[0];
    if (c->actual_protocol_version == QTL_TLS13 && t == QTL_TLS_APPLICATION_DATA) {
      QTL_TRY(qtl_tls13_parse_record_type(&c->in, &t));
    }
    if (type != nullptr) *type = t;
    *plain = qtl_test::InputPlaintext(c);
    return 0;
  }
  std::vector<qtl_connection*> conns_;
};

// RFC 8448 section 3: the application traffic keys of the simple 1-RTT
// handshake and the records written under them.
TEST_F(QtlRecord, Rfc8448ApplicationRecords) {
  qtl_test::DirectionKeys client{FromHex("17422dda596ed5d9acd890e3c63f5051"), FromHex("5b78923dee08579033e523d9"), {}};
  qtl_test::DirectionKeys server{FromHex("9f02283b6c9c07efc26bb9f2ac92e356"), FromHex("cf782b88dd83549aadf1e984"), {}};
  // The keys are 16 bytes and the IVs 12; resize() appends four zero bytes to each IV. The MAC
  // keys stay empty because an AEAD needs none.
  client.iv.resize(16);
  server.iv.resize(16);
  const qtl_record_algorithm* alg = &qtl_tls13_record_alg_aes128_gcm;
  qtl_connection* c = New(QTL_CLIENT);
  qtl_connection* s = New(QTL_SERVER);
  ASSERT_EQ(qtl_test::InstallKeys(c, &qtl_tls13_aes_128_gcm_sha256, alg, QTL_TLS13, client, server), 0);
  ASSERT_EQ(qtl_test::InstallKeys(s, &qtl_tls13_aes_128_gcm_sha256, alg, QTL_TLS13, client, server), 0);
  // The server's first record under these keys was its NewSessionTicket.
  s->secure.server_sequence_number[7] = 1;
  // Each end keeps its own copy of both counters, so the writer's and the reader's must be moved
  // together. Byte 7 is the lowest byte of the big-endian number.
  c->secure.server_sequence_number[7] = 1;

  // The payload is the bytes 0x00 to 0x31.
  Bytes payload(50);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i);
  const std::string client_data =
      "1703030043a23f7054b62c94d0affafe8228ba55cbefacea42f914aa66bcab3f2b9819a8a5b46b395bd54a9a20441e2b62974e1f5a"
      "6292a2977014bd1e3deae63aeebb21694915e4";
  const std::string client_alert = "1703030013c9872760655666b74d7ff1153efd6db6d0b0e3";
  const std::string server_alert = "1703030013b58fd67166ebf599d24720cfbe7efa7a8864a9";
  // 72 bytes are 5 of header, 50 of payload, 1 inner type and 16 of tag; the header's length 0x43
  // is 67, all but the header. The nonce depends on the sequence number, so this record must be
  // written first and the alert second to match the expected bytes.
  EXPECT_EQ(Hex(Write(c, QTL_TLS_APPLICATION_DATA, payload).data(), 72), client_data);
  EXPECT_EQ(qtl_test::Hex(Write(c, QTL_TLS_ALERT, {1, 0}).data(), 24), client_alert);

  Bytes plain;
  uint8_t type = 0;
  ASSERT_EQ(Open(s, FromHex(client_data), &plain, &type), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(plain, payload);
  EXPECT_EQ(type, QTL_TLS_APPLICATION_DATA);
  // Records must be opened in the order they were written, since the reader's counter moves on
  // with each one. The outer type byte here is 0x17, so the alert type can only come from inside
  // the record.
  ASSERT_EQ(Open(s, FromHex(client_alert), &plain, &type), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(plain, (Bytes{1, 0}));
  EXPECT_EQ(type, QTL_TLS_ALERT);

  // The server's alert after its echo (sequence number 2).
  s->secure.server_sequence_number[7] = 2;
  // The server's record with sequence number 1 is not replayed, so both the writing and the
  // reading counter skip over it.
  c->secure.server_sequence_number[7] = 2;
  EXPECT_EQ(Hex(Write(s, QTL_TLS_ALERT, {1, 0}).data(), 24), server_alert);
  ASSERT_EQ(Open(c, FromHex(server_alert), &plain, &type), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(type, QTL_TLS_ALERT);
}

// Below TLS 1.3 the additional data is 13 bytes: sequence number, type, version and length. In TLS
// 1.3 it is just the 5-byte record header, whose length counts the tag.
TEST_F(QtlRecord, AdditionalData) {
  qtl_connection* c = New(QTL_CLIENT);
  c->actual_protocol_version = QTL_TLS12;
  uint8_t seq[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  uint8_t ad[13];
  qtl_blob adb{ad, 13, 0, 0};
  EXPECT_QTL_OK(qtl_aead_aad_init(c, seq, 23, 5, &adb));
  // Reads as sequence number 1, type 0x17 (23), version 3,3 and length 5.
  EXPECT_EQ(Hex(ad, 13), "00000000000000011703030005");
  // One byte less than the 13 needed, so the call must refuse rather than write a partial value.
  qtl_blob short_ad{ad, 12, 0, 0};
  EXPECT_QTL_ERROR(qtl_aead_aad_init(c, seq, 23, 5, &short_ad), QTL_ERR_SAFETY);

  qtl_blob ad13{ad, 5, 0, 0};
  // 16624 + 16 = 16640 = 0x4100, which is 16384 + 256 and the largest length accepted. One more
  // byte of content gives 16641 and is refused below.
  EXPECT_QTL_OK(qtl_tls13_aead_aad_init(16624, 16, &ad13));
  EXPECT_EQ(Hex(ad, 5), "1703034100");
  EXPECT_QTL_ERROR(qtl_tls13_aead_aad_init(16625, 16, &ad13), QTL_ERR_RECORD_LIMIT);
  // A tag length of zero and a null output blob are both refused, even with a small content
  // length.
  EXPECT_QTL_ERROR(qtl_tls13_aead_aad_init(10, 0, &ad13), QTL_ERR_SAFETY);
  EXPECT_QTL_ERROR(qtl_tls13_aead_aad_init(10, 16, nullptr), QTL_ERR_NULL);
}

// The version bytes are checked only once a version is established; before that, a first record
// may carry other version bytes. The parser decodes the length without capping it, as the 65535
// row shows.
TEST_F(QtlRecord, HeaderParsing) {
  qtl_connection* c = New(QTL_CLIENT);
  struct Case {
    const char* name;
    uint8_t version;
    bool negotiated;
    Bytes header;
    // Zero means that parsing must succeed; only then are the type and the length compared.
    int32_t error;
    uint16_t length;
  };
  const Case cases[] = {
      {"four bytes", QTL_TLS12, false, {22, 3, 3, 0}, QTL_ERR_BAD_MESSAGE, 0},
      {"any version before negotiation", QTL_TLS12, false, {22, 3, 1, 0, 9}, 0, 9},
      {"TLS 1.0 bytes after TLS 1.2", QTL_TLS12, true, {23, 3, 1, 0, 9}, QTL_ERR_BAD_MESSAGE, 0},
      {"TLS 1.2 bytes after TLS 1.2", QTL_TLS12, true, {23, 3, 3, 0, 9}, 0, 9},
      {"TLS 1.3 records say 3,3", QTL_TLS13, true, {23, 3, 3, 0x40, 0x11}, 0, 16401},
      {"TLS 1.3 refuses 3,4", QTL_TLS13, true, {23, 3, 4, 0, 1}, QTL_ERR_BAD_MESSAGE, 0},
      {"65535 passes", QTL_TLS12, true, {23, 3, 3, 0xFF, 0xFF}, 0, 65535},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c->actual_protocol_version = k.version;
    c->actual_protocol_version_established = k.negotiated ? 1 : 0;
    // All rows share one connection, so the bytes of the previous header have to be cleared first.
    ASSERT_EQ(qtl_stuffer_wipe(&c->header_in), 0);
    ASSERT_EQ(qtl_stuffer_write_bytes(&c->header_in, k.header.data(), static_cast<uint32_t>(k.header.size())), 0);
    uint8_t type = 0;
    uint16_t length = 0;
    if (k.error != 0) {
      EXPECT_QTL_ERROR(qtl_record_header_parse(c, &type, &length), k.error);
    } else {
      EXPECT_QTL_OK(qtl_record_header_parse(c, &type, &length));
      EXPECT_EQ(type, k.header[0]);
      EXPECT_EQ(length, k.length);
      // Parsing rewinds the header, so its five bytes can be read again afterwards.
      EXPECT_EQ(c->header_in.read_cursor, 0u);
    }
  }
  // SSLv2 form: the length counts the type and version bytes.
  uint8_t type = 0, version = 0;
  uint16_t length = 0;
  ASSERT_EQ(qtl_stuffer_wipe(&c->header_in), 0);
  // 0x002E is 46; taking off the type byte and the two version bytes leaves 43 bytes still to be
  // read.
  const uint8_t v2[] = {0x00, 0x2E, 1, 3, 1};
  ASSERT_EQ(qtl_stuffer_write_bytes(&c->header_in, v2, 5), 0);
  EXPECT_QTL_OK(qtl_sslv2_record_header_parse(c, &type, &version, &length));
  EXPECT_EQ(type, 1);
  EXPECT_EQ(version, QTL_TLS10);
  EXPECT_EQ(length, 0x2E - 3);
  // A length of 2 is less than the three bytes it must cover, and subtracting them would go below
  // zero, so it is refused.
  const uint8_t v2_short[] = {0x00, 0x02, 1, 3, 1};
  ASSERT_EQ(qtl_stuffer_wipe(&c->header_in), 0);
  ASSERT_EQ(qtl_stuffer_write_bytes(&c->header_in, v2_short, 5), 0);
  EXPECT_QTL_ERROR(qtl_sslv2_record_header_parse(c, &type, &version, &length), QTL_ERR_SAFETY);
}

// A TLS 1.3 plaintext is the content, then one nonzero type byte, then any number of zero bytes.
// The parser searches back from the end for the type.
TEST_F(QtlRecord, Tls13InnerContentType) {
  qtl_stuffer s{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&s, 0), 0);
  const Bytes inner = {'h', 'e', 'l', 'l', 'o', 23, 0, 0, 0};
  ASSERT_EQ(qtl_stuffer_write_bytes(&s, inner.data(), static_cast<uint32_t>(inner.size())), 0);
  uint8_t type = 0;
  EXPECT_QTL_OK(qtl_tls13_parse_record_type(&s, &type));
  EXPECT_EQ(type, 23);
  // Of the nine bytes, three zeros and the type are dropped, leaving the five of the content.
  EXPECT_EQ(qtl_stuffer_data_available(&s), 5u);
  EXPECT_EQ(memcmp(s.blob.data, "hello", 5), 0);

  ASSERT_EQ(qtl_stuffer_wipe(&s), 0);
  // With nothing but zeros there is no type byte to find, so the backward search runs out of data.
  const Bytes zeros(8, 0);
  ASSERT_EQ(qtl_stuffer_write_bytes(&s, zeros.data(), 8), 0);
  EXPECT_QTL_ERROR(qtl_tls13_parse_record_type(&s, &type), QTL_ERR_STUFFER_OUT_OF_DATA);

  // 16384 bytes of content with its type pass; one more does not.
  for (uint32_t content : {16384u, 16385u}) {
    ASSERT_EQ(qtl_stuffer_wipe(&s), 0);
    Bytes big(content, 'x');
    big.push_back(23);
    ASSERT_EQ(qtl_stuffer_write_bytes(&s, big.data(), static_cast<uint32_t>(big.size())), 0);
    if (content == 16384) {
      EXPECT_QTL_OK(qtl_tls13_parse_record_type(&s, &type));
    } else {
      EXPECT_QTL_ERROR(qtl_tls13_parse_record_type(&s, &type), QTL_ERR_MAX_INNER_PLAINTEXT_SIZE);
    }
  }
  ASSERT_EQ(qtl_stuffer_wipe(&s), 0);
  // The type is the first byte, so the content is empty and everything after it is padding. The
  // refusal therefore rests on the total of 16402 bytes, not on the size of the content.
  Bytes too_long(16402, 0);
  too_long[0] = 23;
  ASSERT_EQ(qtl_stuffer_write_bytes(&s, too_long.data(), static_cast<uint32_t>(too_long.size())), 0);
  EXPECT_QTL_ERROR(qtl_tls13_parse_record_type(&s, &type), QTL_ERR_MAX_INNER_PLAINTEXT_SIZE);
  // The stuffer belongs to this test and not to a connection, so TearDown() does not free it.
  qtl_stuffer_free(&s);
}

TEST_F(QtlRecord, WriterEdgeCases) {
  qtl_connection *c = nullptr, *s = nullptr;
  Pair(&qtl_ecdhe_rsa_with_aes_128_gcm_sha256, &qtl_record_alg_aes128_gcm, QTL_TLS12, &c, &s);

  // The explicit nonce is the sequence number before its increment.
  c->secure.client_sequence_number[7] = 41;
  Bytes r = Write(c, QTL_TLS_APPLICATION_DATA, Bytes(10, 'a'));
  // Header, explicit nonce, payload and tag: 39 bytes in all.
  ASSERT_EQ(r.size(), 5u + 8 + 10 + 16);
  // The length 0x22 is 34 = 8 + 10 + 16, and the nonce ends in 0x29, which is 41.
  EXPECT_EQ(Hex(r.data(), 13), "17030300220000000000000029");
  EXPECT_EQ(c->secure.client_sequence_number[7], 42);

  // More than the largest payload: one record of exactly that payload.
  ASSERT_EQ(qtl_connection_set_max_fragment_length(c, 512), 0);
  c->max_outgoing_fragment_length = 512;
  Bytes big(2000, 'b');
  qtl_blob bb{big.data(), 2000, 0, 0};
  // The return value counts payload bytes taken, not bytes on the wire: 512 of the 2000, with the
  // rest left to the caller. Write() expects the whole payload to be taken, so the writer is
  // called directly.
  EXPECT_EQ(qtl_record_write(c, QTL_TLS_APPLICATION_DATA, &bb), 512);
  EXPECT_EQ(qtl_test::TakeOutput(c).size(), 5u + 8 + 512 + 16);
  c->max_outgoing_fragment_length = 0;
  // The refused write leaves nothing in the output buffer, as the next write succeeds without a
  // drain in between.
  EXPECT_QTL_ERROR(qtl_record_write(c, QTL_TLS_APPLICATION_DATA, &bb), QTL_ERR_FRAGMENT_LENGTH_TOO_SMALL);
  c->max_outgoing_fragment_length = QTL_TLS_MAXIMUM_FRAGMENT_LENGTH;
  // The limit now exceeds 2000, so the whole payload fits in one record. Its output stays in the
  // buffer for the next check.
  EXPECT_EQ(qtl_record_write(c, QTL_TLS_APPLICATION_DATA, &bb), 2000);

  // A record waiting in the buffer must be sent first.
  EXPECT_QTL_ERROR(qtl_record_write(c, QTL_TLS_APPLICATION_DATA, &bb), QTL_ERR_RECORD_STUFFER_NEEDS_DRAINING);
  qtl_test::TakeOutput(c);

  // An empty payload is still tagged.
  Bytes empty = Write(c, QTL_TLS_APPLICATION_DATA, {});
  EXPECT_EQ(empty.size(), 5u + 8 + 16);

  // Application data is never written under the null cipher.
  qtl_connection* fresh = New(QTL_CLIENT);
  EXPECT_QTL_ERROR(qtl_record_write(fresh, QTL_TLS_APPLICATION_DATA, &bb), QTL_ERR_ENCRYPT);
  // Before the server's version is known a client says TLS 1.0, unless
  // early data is requested.
  fresh->actual_protocol_version = QTL_TLS13;
  Bytes hello = Write(fresh, QTL_TLS_HANDSHAKE, {1, 0, 0, 0});
  EXPECT_EQ(Hex(hello.data(), 5), "1603010004");
  fresh->early_data_state = EARLY_DATA_REQUESTED;
  hello = Write(fresh, QTL_TLS_HANDSHAKE, {1, 0, 0, 0});
  EXPECT_EQ(Hex(hello.data(), 5), "1603030004");
}

TEST_F(QtlRecord, Tls13ChangeCipherSpecInTheClear) {
  qtl_connection *c = nullptr, *s = nullptr;
  Pair(&qtl_tls13_aes_128_gcm_sha256, &qtl_tls13_record_alg_aes128_gcm, QTL_TLS13, &c, &s);
  // Five header bytes and the single payload byte: neither an inner type nor a tag is added,
  // although traffic keys are installed.
  EXPECT_EQ(Hex(Write(c, QTL_TLS_CHANGE_CIPHER_SPEC, {1}).data(), 6), "140303000101");
  // The clear record must not leave the writer on other parameters, or the application data that
  // follows would go out unprotected.
  EXPECT_EQ(c->client, &c->secure);
  Bytes r = Write(c, QTL_TLS_APPLICATION_DATA, {'x'});
  // One byte of content, one of inner type and the 16-byte tag follow the header.
  EXPECT_EQ(r.size(), 5u + 1 + 1 + 16);
  EXPECT_EQ(r[0], 23);

  // The receiver opens a clear CCS with the initial parameters, and the
  // protected record with the traffic keys.
  Bytes plain;
  uint8_t type = 0;
  ASSERT_EQ(Open(s, FromHex("140303000101"), &plain, &type), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(plain, Bytes{1});
  ASSERT_EQ(Open(s, r, &plain, &type), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(plain, Bytes{'x'});
  // Application data in the clear is refused.
  qtl_connection* fresh = New(QTL_SERVER);
  EXPECT_QTL_ERROR(Open(fresh, FromHex("170301000101"), &plain), QTL_ERR_DECRYPT);
  EXPECT_QTL_OK(Open(fresh, FromHex("160301000101"), &plain));
}

TEST_F(QtlRecord, CbcPaddingAndChecks) {
  qtl_connection *c = nullptr, *s = nullptr;
  Pair(&qtl_rsa_with_aes_128_cbc_sha, &qtl_record_alg_aes128_sha, QTL_TLS12, &c, &s);
  // 11 bytes + 20 MAC + 1 = 32: padding value 0, a single padding byte.
  Bytes r = Write(c, QTL_TLS_APPLICATION_DATA, Bytes(11, 'p'));
  // Header, the explicit IV that TLS 1.2 sends with each CBC record, and two cipher blocks.
  ASSERT_EQ(r.size(), 5u + 16 + 32);
  Bytes plain;
  ASSERT_EQ(Open(s, r, &plain), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(plain, Bytes(11, 'p'));

  // Tampered records: the check reports a bad message whatever failed, and
  // a padding length beyond the record is an overflow.
  for (int which = 0; which < 3; ++which) {
    Bytes rec = Write(c, QTL_TLS_APPLICATION_DATA, Bytes(11, 'p'));
    if (which == 0) rec[5 + 16 + 3] ^= 1;  // payload: MAC mismatch
    if (which == 1) rec[5] ^= 1;           // IV: first block garbled
    // The record is 53 bytes, so this is index 33, byte 12 of the first cipher block, which starts
    // at 21. In CBC the change garbles that whole block on decryption and flips one bit of the
    // second, inside the MAC. None of the three changes reaches the last plaintext byte, which
    // holds the padding length.
    if (which == 2) rec[rec.size() - 20] ^= 1;
    EXPECT_TRUE(qtl_failed(Open(s, rec, &plain))) << which;
    EXPECT_TRUE(qtl_errno == QTL_ERR_BAD_MESSAGE || qtl_errno == QTL_ERR_INTEGER_OVERFLOW) << which;
  }
  // A one-byte body cannot even hold the 16-byte IV.
  EXPECT_QTL_ERROR(Open(s, FromHex("1703030001aa"), &plain), QTL_ERR_SAFETY);
}

// Hand-made TLS 1.2 CBC records: a padding length beyond the record is an
// overflow found before the MAC; a wrong padding byte a bad message.
TEST_F(QtlRecord, CbcHandMadePadding) {
  qtl_connection *c = nullptr, *s = nullptr;
  Pair(&qtl_rsa_with_aes_128_cbc_sha, &qtl_record_alg_aes128_sha, QTL_TLS12, &c, &s);
  // Derives the client keys again with the arguments Pair() used, because the MAC has to be
  // computed by hand here.
  const qtl_test::DirectionKeys ck = qtl_test::KeysFor(&qtl_record_alg_aes128_sha, 1);
  struct Case {
    const char* name;
    uint8_t last;       // padding length byte
    uint8_t filler;     // the other padding bytes
    int32_t error;
  };
  const Case cases[] = {{"claims 200 bytes", 200, 200, QTL_ERR_INTEGER_OVERFLOW},
                        {"wrong padding byte", 10, 9, QTL_ERR_BAD_MESSAGE},
                        {"good padding", 10, 10, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // 1 + 20 + 11 = 32 bytes: a payload byte, its MAC, 11 padding bytes.
    const uint8_t seq[8] = {0};
    // The length covered by the MAC is that of the payload, 1, and not the 48 that the record on
    // the wire carries.
    uint8_t header[5] = {23, 3, 3, 0, 1};
    Bytes plain = {'z'};
    qtl_hmac_state mac{};
    ASSERT_EQ(qtl_hmac_new(&mac), 0);
    // The MAC runs over the sequence number, the header and the payload, in that order; the
    // padding is not covered.
    ASSERT_EQ(qtl_hmac_init(&mac, QTL_HMAC_SHA1, ck.mac.data(), 20), 0);
    ASSERT_EQ(qtl_hmac_update(&mac, seq, 8), 0);
    ASSERT_EQ(qtl_hmac_update(&mac, header, 5), 0);
    ASSERT_EQ(qtl_hmac_update(&mac, plain.data(), 1), 0);
    uint8_t digest[20];
    ASSERT_EQ(qtl_hmac_digest(&mac, digest, 20), 0);
    qtl_hmac_free(&mac);
    plain.insert(plain.end(), digest, digest + 20);
    for (int i = 0; i < 10; ++i) plain.push_back(k.filler);
    // The length byte comes last and does not count itself: ten filler bytes and a 10 make 11
    // bytes. A claim of 200 cannot fit in 32 bytes.
    plain.push_back(k.last);
    Bytes iv = qtl_test::Pattern(16, 77);
    Bytes cipher = plain;
    qtl_blob ivb{iv.data(), 16, 0, 0}, io{cipher.data(), 32, 0, 0};
    // Encrypts in place with the client's own write key, so the server can open the result like
    // any record from its peer.
    ASSERT_EQ(qtl_aes128.io.cbc.encrypt(&c->secure.client_key, &ivb, &io, &io), 0);
    // 48 = 16 bytes of IV + 32 of ciphertext.
    Bytes rec = {23, 3, 3, 0, 48};
    rec.insert(rec.end(), iv.begin(), iv.end());
    rec.insert(rec.end(), cipher.begin(), cipher.end());
    // Each MAC was computed for sequence number 0, so the server's counter is put back for every
    // row; otherwise the good row would fail once an earlier one had moved it.
    memset(s->secure.client_sequence_number, 0, 8);
    Bytes out;
    if (k.error == 0) {
      ASSERT_EQ(Open(s, rec, &out), 0) << qtl_strerror_name(qtl_errno);
      EXPECT_EQ(out, Bytes{'z'});
    } else {
      EXPECT_QTL_ERROR(Open(s, rec, &out), k.error);
    }
  }
}

// The constant-time check itself on hand-made plaintexts.
TEST_F(QtlRecord, VerifyCbc) {
  qtl_connection* c = New(QTL_CLIENT);
  // The MAC here covers the payload alone, with no sequence number or header, because the check is
  // called without a record around it.
  const Bytes key(20, 7);
  qtl_hmac_state mac{};
  ASSERT_EQ(qtl_hmac_new(&mac), 0);
  struct Case {
    const char* name;
    uint8_t version;
    uint8_t padding;
    // TLS requires each padding byte to equal the padding length; SSLv3 looks only at the length,
    // so 0x99 passes there.
    uint8_t filler;  // value of the padding bytes
    bool ok;
  };
  const Case cases[] = {
      {"TLS padding", QTL_TLS12, 5, 5, true},
      {"wrong padding byte", QTL_TLS12, 5, 4, false},
      {"SSLv3 ignores the bytes", QTL_SSLV3, 5, 0x99, true},
      {"no padding", QTL_TLS12, 0, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c->actual_protocol_version = k.version;
    const Bytes payload = qtl_test::Pattern(30, 3);
    uint8_t digest[20];
    ASSERT_EQ(qtl_hmac_init(&mac, QTL_HMAC_SHA1, key.data(), 20), 0);
    ASSERT_EQ(qtl_hmac_update(&mac, payload.data(), 30), 0);
    ASSERT_EQ(qtl_hmac_digest(&mac, digest, 20), 0);
    Bytes rec = payload;
    rec.insert(rec.end(), digest, digest + 20);
    for (int i = 0; i < k.padding; ++i) rec.push_back(k.filler);
    // The plaintext is payload, MAC, filler and length byte: 30 + 20 + 5 + 1 = 56 bytes, or 51
    // without padding.
    rec.push_back(k.padding);
    // The check continues from the state it is given, so the state must be keyed again and hold no
    // data from the digest above.
    ASSERT_EQ(qtl_hmac_init(&mac, QTL_HMAC_SHA1, key.data(), 20), 0);
    // The blob points into rec without copying, so the byte changed further down is seen by the
    // second check.
    qtl_blob b{rec.data(), static_cast<uint32_t>(rec.size()), 0, 0};
    if (k.ok) {
      EXPECT_QTL_OK(qtl_verify_cbc(c, &mac, &b));
    } else {
      EXPECT_QTL_ERROR(qtl_verify_cbc(c, &mac, &b), QTL_ERR_CBC_VERIFY);
    }
    // A wrong MAC byte fails too.
    rec[31] ^= 1;
    ASSERT_EQ(qtl_hmac_init(&mac, QTL_HMAC_SHA1, key.data(), 20), 0);
    EXPECT_QTL_ERROR(qtl_verify_cbc(c, &mac, &b), QTL_ERR_CBC_VERIFY);
  }
  qtl_hmac_free(&mac);
}

// The minimum payload is what remains of a fixed record size once the cipher's overhead is taken
// off. IPv6 leaves 20 bytes less than IPv4.
TEST_F(QtlRecord, MinimumPayloadSizes) {
  struct Case {
    const qtl_cipher_suite* suite;
    const qtl_record_algorithm* alg;
    uint8_t version;
    bool ipv6;
    uint16_t expected;
  };
  // Worked results: AES-GCM 1391 over IPv4 and 1371 over IPv6, TLS 1.3 1398, ChaCha20-Poly1305
  // 1399, as it sends no explicit nonce. For CBC, 1415 is rounded down to 88 blocks of 16 = 1408,
  // giving 1371 in TLS 1.2 and 1387 in TLS 1.0, which sends no IV with the record.
  const Case cases[] = {
      // AEAD below TLS 1.3: 1415 minus tag and explicit nonce.
      {&qtl_ecdhe_rsa_with_aes_128_gcm_sha256, &qtl_record_alg_aes128_gcm, QTL_TLS12, false, 1415 - 24},
      {&qtl_ecdhe_rsa_with_aes_128_gcm_sha256, &qtl_record_alg_aes128_gcm, QTL_TLS12, true, 1395 - 24},
      // TLS 1.3: one byte less for the inner type.
      {&qtl_tls13_aes_128_gcm_sha256, &qtl_tls13_record_alg_aes128_gcm, QTL_TLS13, false, 1414 - 16},
      {&qtl_ecdhe_rsa_with_chacha20_poly1305_sha256, &qtl_record_alg_chacha20_poly1305, QTL_TLS12, false, 1415 - 16},
      // CBC: whole blocks, minus MAC, padding byte and IV.
      {&qtl_rsa_with_aes_128_cbc_sha, &qtl_record_alg_aes128_sha, QTL_TLS12, false, 1408 - 20 - 1 - 16},
      {&qtl_rsa_with_aes_128_cbc_sha, &qtl_record_alg_aes128_sha, QTL_TLS10, false, 1408 - 20 - 1},
  };
  for (const Case& k : cases) {
    qtl_connection *c = nullptr, *s = nullptr;
    Pair(k.suite, k.alg, k.version, &c, &s);
    // Must be set before the size is asked for, since the address family changes the result.
    c->ipv6 = k.ipv6;
    uint16_t size = 0;
    EXPECT_QTL_OK(qtl_record_min_write_payload_size(c, &size));
    EXPECT_EQ(size, k.expected) << k.suite->name << " " << int(k.version) << (k.ipv6 ? " v6" : " v4");
  }
  qtl_connection* c = New(QTL_CLIENT);
  uint16_t size = 0;
  EXPECT_QTL_OK(qtl_record_max_write_size(c, 16384, &size));
  // 1029 is the 5-byte header plus 1024 bytes allowed for protection.
  EXPECT_EQ(size, 16384 + 1029);
  c->actual_protocol_version = QTL_TLS13;
  // With TLS 1.3 and a negotiated handshake the allowance drops to 256 bytes plus the header, the
  // same 256 that separates 16640 from 16384 in the AdditionalData test.
  c->handshake.handshake_type = NEGOTIATED;
  EXPECT_QTL_OK(qtl_record_max_write_size(c, 16384, &size));
  EXPECT_EQ(size, 16384 + 261);
}

}  // namespace
