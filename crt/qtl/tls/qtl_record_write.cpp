// Record writing: one record framed, MAC-ed, padded and encrypted in place in
// the output buffer, and the size rules of outgoing records.
#include <cstring>

#include "crypto/qtl_record_algorithm.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_random.h"

namespace {

// Builds outgoing records one at a time inside conn->out and works out how large they may be. A
// write enters through the public write functions, which choose the parameter set, and WriteRecord
// then sizes, frames, authenticates and encrypts at most one payload's worth of bytes and returns
// how many it took. The sequence number, MAC state and IV live in the sending side's parameters
// and carry over from record to record, so records must be produced in sending order. The output
// buffer has to be drained before each new record. The size functions at the end serve both
// WriteRecord and callers planning their writes.
const uint16_t kEthernetMtu = 1500;
const uint16_t kIpv4Header = 20;
const uint16_t kIpv6Header = 40;
const uint16_t kTcpHeader = 20;
const uint16_t kTcpOptions = 40;
const uint16_t kTls13RecordOverheadAllowance = 256;
const uint16_t kTls12RecordOverheadAllowance = 1024;

qtl_crypto_parameters* Outgoing(const qtl_connection* conn) {
  return conn->mode == QTL_CLIENT ? conn->client : conn->server;
}

// Bytes a record adds to its payload beside the TLS 1.3 content type and the
// stitched cipher's MAC and padding.
int RecordOverhead(const qtl_connection* conn, const qtl_cipher_suite* suite, uint16_t* out) {
  QTL_ENSURE_REF(suite);
  QTL_ENSURE_REF(suite->record_alg);
  const qtl_cipher* cipher = suite->record_alg->cipher;
  QTL_ENSURE_REF(cipher);
  uint8_t mac = 0;
  QTL_TRY(qtl_hmac_digest_size(suite->record_alg->hmac_alg, &mac));
  uint16_t e = mac;
  const bool explicit_iv = conn->actual_protocol_version > QTL_TLS10;
  switch (cipher->type) {
    case QTL_CBC:
      // This byte is the CBC padding length field, present even when no padding bytes precede it.
      e += 1;
      if (explicit_iv) e += cipher->io.cbc.record_iv_size;
      break;
    case QTL_AEAD:
      e += cipher->io.aead.tag_size + cipher->io.aead.record_iv_size;
      break;
    case QTL_COMPOSITE:
      if (explicit_iv) e += cipher->io.comp.record_iv_size;
      break;
    default:
      break;
  }
  *out = e;
  return 0;
}

// The bytes [from, from + n) of the output buffer.
uint8_t* OutAt(qtl_connection* conn, uint32_t from) { return conn->out.blob.data + from; }

// Writes one record and returns the number of payload bytes consumed, which can be less than
// to_write when the fragment limit cuts it short. A caller with more data must call again with a
// larger offs once the buffer has been sent.
int WriteRecord(qtl_connection* conn, uint8_t content_type, const struct iovec* in, int in_count, size_t offs,
                size_t to_write) {
  const bool client = conn->mode == QTL_CLIENT;
  qtl_crypto_parameters* p = Outgoing(conn);
  QTL_ENSURE_REF(p);
  // These point into the parameter set rather than to copies, so every increment, MAC update and
  // IV change below is still there for the next record.
  uint8_t* seq = client ? p->client_sequence_number : p->server_sequence_number;
  qtl_hmac_state* mac = client ? &p->client_record_mac : &p->server_record_mac;
  qtl_session_key* key = client ? &p->client_key : &p->server_key;
  uint8_t* implicit_iv = client ? p->client_implicit_iv : p->server_implicit_iv;
  const qtl_cipher_suite* suite = p->cipher_suite;
  QTL_ENSURE_REF(suite);
  QTL_ENSURE_REF(suite->record_alg);
  const qtl_record_algorithm* alg = suite->record_alg;
  const qtl_cipher* cipher = alg->cipher;
  QTL_ENSURE_REF(cipher);
  // Application data is never written unprotected.
  QTL_ENSURE(!(cipher == &qtl_null_cipher && content_type == QTL_TLS_APPLICATION_DATA), QTL_ERR_ENCRYPT);

  // Decided by the record algorithm in force, not by the connection's version, so a cleartext
  // record sent under the initial parameters keeps the older framing.
  const bool tls13 = (alg->flags & QTL_TLS13_RECORD_AEAD_NONCE) != 0;
  uint8_t aad_bytes[QTL_TLS_AAD_LEN] = {0};
  qtl_blob aad{aad_bytes, static_cast<uint32_t>(tls13 ? QTL_TLS13_AAD_LEN : QTL_TLS_AAD_LEN), 0, 0};

  qtl_stuffer* out = &conn->out;
  // Writing restarts at the beginning of the buffer, so bytes not yet sent would be overwritten.
  QTL_ENSURE(qtl_stuffer_data_available(out) == 0, QTL_ERR_RECORD_STUFFER_NEEDS_DRAINING);

  const uint8_t mac_size = mac->digest_size;
  uint16_t max_payload = 0;
  QTL_TRY(qtl_record_max_write_payload_size(conn, &max_payload));
  const uint16_t data = to_write < max_payload ? static_cast<uint16_t>(to_write) : max_payload;

  uint16_t extra = 0;
  QTL_TRY(RecordOverhead(conn, suite, &extra));
  uint16_t block = 0, padding = 0;
  if (cipher->type == QTL_CBC) {
    block = cipher->io.cbc.block_size;
    QTL_ENSURE(block > 0, QTL_ERR_SAFETY);
    // extra already holds the MAC, the length byte and any explicit IV. With 100 data bytes, a
    // 20-byte MAC and a 16-byte IV, extra is 37, 137 % 16 is 9 and padding is 7, giving a fragment
    // of 144 bytes, or nine whole blocks.
    const uint16_t rem = static_cast<uint16_t>((data + extra) % block);
    padding = rem == 0 ? 0 : static_cast<uint16_t>(block - rem);
  } else if (cipher->type == QTL_COMPOSITE) {
    block = cipher->io.comp.block_size;
  }
  // The random explicit IV of a composite cipher is built in a 16-byte stack array, which a larger
  // block would overrun.
  QTL_ENSURE(block <= 16, QTL_ERR_SAFETY);

  // The MAC input order is fixed: sequence number, header fields, then payload. The peer computes
  // it the same way, so these updates cannot be rearranged.
  QTL_TRY(qtl_hmac_update(mac, seq, QTL_TLS_SEQUENCE_NUMBER_LEN));

  // The buffer is sized once for the largest record and reused; a drained
  // buffer starts again at its beginning.
  uint16_t max_record = 0;
  QTL_TRY(qtl_record_max_write_size(conn, max_payload, &max_record));
  if (out->blob.data == nullptr) QTL_TRY(qtl_stuffer_resize_if_empty(out, max_record));
  QTL_TRY(qtl_stuffer_rewrite(out));
  if (out->blob.size < max_record && out->growable && !out->tainted) QTL_TRY(qtl_stuffer_resize(out, max_record));
  const uint32_t record_start = out->write_cursor;

  QTL_TRY(qtl_stuffer_write_uint8(out, tls13 ? QTL_TLS_APPLICATION_DATA : content_type));
  QTL_TRY(qtl_record_write_protocol_version(conn));
  // The length field holds the plaintext length for now because that is what the MAC covers. It is
  // replaced with the full fragment length once the header has been fed to the MAC.
  QTL_TRY(qtl_stuffer_write_uint16(out, data));
  uint8_t* header = OutAt(conn, record_start);
  if (conn->actual_protocol_version < QTL_TLS10) {
    // SSLv3 authenticates the type and length but not the version, so the two version bytes are
    // skipped.
    QTL_TRY(qtl_hmac_update(mac, header, 1));
    QTL_TRY(qtl_hmac_update(mac, header + 3, 2));
  } else {
    QTL_TRY(qtl_hmac_update(mac, header, QTL_TLS_RECORD_HEADER_LENGTH));
  }

  const bool explicit_iv = conn->actual_protocol_version > QTL_TLS10;
  if (cipher->type == QTL_COMPOSITE) {
    int pad_and_mac = 0;
    // The stitched cipher counts the explicit IV as part of its input, and it reports back how
    // many bytes of MAC and padding it will append itself.
    const uint16_t len = static_cast<uint16_t>(data + (explicit_iv ? block : 0));
    QTL_TRY(cipher->io.comp.initial_hmac(key, seq, content_type, conn->actual_protocol_version, len, &pad_and_mac));
    QTL_ENSURE(pad_and_mac >= 0 && pad_and_mac <= 255 + 64, QTL_ERR_SAFETY);
    extra = static_cast<uint16_t>(extra + pad_and_mac);
  }
  // TLS 1.3 carries the real content type as one encrypted byte after the payload.
  if (tls13) extra += 1;
  const uint32_t fragment = static_cast<uint32_t>(data) + padding + extra;
  const uint32_t record_max = tls13 ? QTL_TLS13_MAX_RECORD_LEN : QTL_TLS_MAX_RECORD_LEN;
  QTL_ENSURE(fragment + QTL_TLS_RECORD_HEADER_LENGTH <= record_max, QTL_ERR_RECORD_LENGTH_TOO_LARGE);
  header = OutAt(conn, record_start);
  header[3] = static_cast<uint8_t>(fragment >> 8);
  header[4] = static_cast<uint8_t>(fragment);

  uint8_t nonce_bytes[16] = {0};
  qtl_blob nonce{nonce_bytes, 0, 0, 0};
  if (cipher->type == QTL_AEAD) {
    const uint8_t fixed = cipher->io.aead.fixed_iv_size;
    if (alg->flags & QTL_TLS12_AES_GCM_AEAD_NONCE) {
      QTL_ENSURE(fixed + QTL_TLS_SEQUENCE_NUMBER_LEN <= 16, QTL_ERR_SAFETY);
      // The sequence number doubles as the explicit nonce part and travels in the clear ahead of
      // the ciphertext; the fixed part stays off the wire.
      QTL_TRY(qtl_stuffer_write_bytes(out, seq, QTL_TLS_SEQUENCE_NUMBER_LEN));
      memcpy(nonce_bytes, implicit_iv, fixed);
      memcpy(nonce_bytes + fixed, seq, QTL_TLS_SEQUENCE_NUMBER_LEN);
      nonce.size = fixed + QTL_TLS_SEQUENCE_NUMBER_LEN;
    } else if ((alg->flags & QTL_TLS12_CHACHA_POLY_AEAD_NONCE) || tls13) {
      QTL_ENSURE(fixed <= 12, QTL_ERR_SAFETY);
      // The nonce is the sequence number left-padded with zeros to 12 bytes and XORed with the
      // fixed IV, so it changes with every record and nothing extra needs sending.
      memcpy(nonce_bytes + 4, seq, QTL_TLS_SEQUENCE_NUMBER_LEN);
      for (uint8_t i = 0; i < fixed; ++i) nonce_bytes[i] ^= implicit_iv[i];
      nonce.size = 12;
    } else {
      QTL_BAIL(QTL_ERR_INVALID_NONCE_TYPE);
    }
    if (tls13) {
      // The length includes the inner content type byte, since that byte is encrypted with the
      // payload.
      QTL_TRY(qtl_tls13_aead_aad_init(static_cast<uint16_t>(data + 1), cipher->io.aead.tag_size, &aad));
    } else {
      QTL_TRY(qtl_aead_aad_init(conn, seq, content_type, data, &aad));
    }
  } else if ((cipher->type == QTL_CBC || cipher->type == QTL_COMPOSITE) && explicit_iv) {
    qtl_blob iv{implicit_iv, block, 0, 0};
    // The random bytes go into the stored IV. CBC also sends them as the explicit IV, so the peer
    // decrypts from the same value.
    QTL_TRY(qtl_get_public_random_data(&iv));
    if (cipher->type == QTL_CBC) {
      QTL_TRY(qtl_stuffer_write(out, &iv));
    } else {
      // Here the bytes written are a separate random block. It is encrypted as the first block of
      // the record, while the stored IV starts the chain.
      uint8_t fresh[16];
      qtl_blob fresh_blob{fresh, block, 0, 0};
      QTL_TRY(qtl_get_public_random_data(&fresh_blob));
      QTL_TRY(qtl_stuffer_write(out, &fresh_blob));
    }
  }

  qtl_blob seq_blob{seq, QTL_TLS_SEQUENCE_NUMBER_LEN, 0, 0};
  // The MAC, nonce and additional data have already used the current number. Advancing before
  // encryption means a later failure does not leave the same number for the next record.
  QTL_TRY(qtl_increment_sequence_number(&seq_blob));

  const uint32_t payload_start = out->write_cursor;
  QTL_TRY(qtl_stuffer_writev_bytes(out, in, static_cast<size_t>(in_count), static_cast<uint32_t>(offs), data));
  QTL_TRY(qtl_hmac_update(mac, OutAt(conn, payload_start), data));
  if (mac_size > 0) {
    QTL_TRY(qtl_stuffer_reserve_space(out, mac_size));
    // Taken after the reservation, so the address is right even if making room moved the buffer.
    uint8_t* digest = OutAt(conn, out->write_cursor);
    QTL_ENSURE_REF(digest);
    QTL_TRY(qtl_hmac_digest(mac, digest, mac_size));
    QTL_TRY(qtl_stuffer_skip_write(out, mac_size));
  }
  // Clears the running MAC so that the next record starts from the key alone.
  QTL_TRY(qtl_hmac_reset(mac));
  if (tls13) QTL_TRY(qtl_stuffer_write_uint8(out, content_type));
  if (cipher->type == QTL_CBC) {
    // Writes padding + 1 bytes, all holding the value padding; the last is the length byte. A
    // padding of 7 gives eight bytes of 7.
    for (uint16_t i = 0; i <= padding; ++i) QTL_TRY(qtl_stuffer_write_uint8(out, static_cast<uint8_t>(padding)));
  }

  // Encrypt in place from just behind the header (or the explicit IV).
  uint32_t start = record_start + QTL_TLS_RECORD_HEADER_LENGTH;
  uint32_t length = static_cast<uint32_t>(data) + mac_size;
  switch (cipher->type) {
    case QTL_AEAD:
      start += cipher->io.aead.record_iv_size;
      length += cipher->io.aead.tag_size + (tls13 ? 1 : 0);
      break;
    case QTL_CBC:
      if (explicit_iv) start += block;
      length += padding + 1;
      break;
    case QTL_COMPOSITE:
      // Encryption starts right behind the header, so the length covers the explicit IV as well as
      // the MAC and padding the cipher adds.
      length = static_cast<uint32_t>(data) + extra;
      break;
    case QTL_STREAM:
      break;
    default:
      QTL_BAIL(QTL_ERR_CIPHER_TYPE);
  }
  // Comparing by subtraction, after checking start, keeps the test free of wraparound.
  QTL_ENSURE(out->blob.size >= start && out->blob.size - start >= length, QTL_ERR_RECORD_STUFFER_SIZE);
  // The AEAD tag and the composite MAC and padding are produced by encryption, so their space is
  // claimed here without being filled.
  if (start + length > out->write_cursor) QTL_TRY(qtl_stuffer_skip_write(out, start + length - out->write_cursor));
  QTL_ENSURE(out->write_cursor == start + length, QTL_ERR_SAFETY);
  qtl_blob en{OutAt(conn, start), length, 0, 0};
  QTL_ENSURE_REF(en.data);

  switch (cipher->type) {
    case QTL_CBC: {
      qtl_blob iv{implicit_iv, block, 0, 0};
      QTL_TRY(cipher->io.cbc.encrypt(key, &iv, &en, &en));
      // Up to TLS 1.0 no IV is sent, so the last ciphertext block becomes the IV of the next
      // record.
      if (!explicit_iv) {
        QTL_ENSURE(length >= block, QTL_ERR_SAFETY);
        memcpy(implicit_iv, en.data + length - block, block);
      }
      break;
    }
    case QTL_STREAM:
      QTL_TRY(cipher->io.stream.encrypt(key, &en, &en));
      break;
    case QTL_AEAD:
      QTL_TRY(cipher->io.aead.encrypt(key, &nonce, &aad, &en, &en));
      break;
    case QTL_COMPOSITE: {
      qtl_blob iv{implicit_iv, block, 0, 0};
      QTL_TRY(cipher->io.comp.encrypt(key, &iv, &en, &en));
      QTL_ENSURE(length >= block, QTL_ERR_SAFETY);
      memcpy(implicit_iv, en.data + length - block, block);
      break;
    }
    default:
      QTL_BAIL(QTL_ERR_CIPHER_TYPE);
  }
  return data;
}

}  // namespace

qtl_result qtl_record_max_write_payload_size(qtl_connection* conn, uint16_t* max_fragment_size) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(max_fragment_size);
  QTL_ENSURE_RES(conn->max_outgoing_fragment_length > 0, QTL_ERR_FRAGMENT_LENGTH_TOO_SMALL);
  *max_fragment_size = conn->max_outgoing_fragment_length < QTL_TLS_MAX_PAYLOAD ? conn->max_outgoing_fragment_length
                                                                               : QTL_TLS_MAX_PAYLOAD;
  return QTL_RESULT_OK;
}

// Gives a buffer size with a generous allowance, not an exact record length. Until a version is
// negotiated the larger allowance applies: a 16384-byte fragment gives 16384 + 5 + 1024 = 17413,
// against 16645 for negotiated TLS 1.3.
qtl_result qtl_record_max_write_size(qtl_connection* conn, uint16_t max_fragment_size, uint16_t* max_record_size) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(max_record_size);
  const bool tls13 = qtl_handshake_type_check_flag(conn, NEGOTIATED) && conn->actual_protocol_version >= QTL_TLS13;
  const uint32_t size = static_cast<uint32_t>(max_fragment_size) + QTL_TLS_RECORD_HEADER_LENGTH +
                        (tls13 ? kTls13RecordOverheadAllowance : kTls12RecordOverheadAllowance);
  QTL_ENSURE_RES(size <= UINT16_MAX, QTL_ERR_INTEGER_OVERFLOW);
  *max_record_size = static_cast<uint16_t>(size);
  return QTL_RESULT_OK;
}

// Finds the payload whose record fits in a single Ethernet-sized TCP segment. Over IPv4, 1500 - 20
// - 20 - 40 - 5 leaves 1415 bytes for the fragment; IPv6 leaves 1395.
qtl_result qtl_record_min_write_payload_size(qtl_connection* conn, uint16_t* payload_size) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(payload_size);
  const int32_t m = kEthernetMtu - (conn->ipv6 ? kIpv6Header : kIpv4Header) - kTcpHeader - kTcpOptions -
                    QTL_TLS_RECORD_HEADER_LENGTH;
  qtl_crypto_parameters* p = Outgoing(conn);
  QTL_ENSURE_REF_RES(p);
  QTL_ENSURE_REF_RES(p->cipher_suite);
  QTL_ENSURE_REF_RES(p->cipher_suite->record_alg);
  const qtl_cipher* cipher = p->cipher_suite->record_alg->cipher;
  QTL_ENSURE_REF_RES(cipher);
  const bool tls13 = conn->actual_protocol_version > QTL_TLS12;
  int32_t d = m;
  if (cipher->type == QTL_CBC || cipher->type == QTL_COMPOSITE) {
    const uint8_t block = cipher->type == QTL_CBC ? cipher->io.cbc.block_size : cipher->io.comp.block_size;
    QTL_ENSURE_RES(block > 0, QTL_ERR_SAFETY);
    // Ciphertext comes in whole blocks, so the leftover is unusable. With 16-byte blocks 1415
    // drops to 1408, and an overhead of 37 leaves a payload of 1371 that needs no padding.
    d = m - (m % block);
    if (cipher->type == QTL_COMPOSITE) d -= cipher->io.comp.mac_key_size + 1;
    if (tls13) {
      QTL_ENSURE_RES(d >= 2, QTL_ERR_FRAGMENT_LENGTH_TOO_SMALL);
      d -= 1;
    }
  } else if (tls13) {
    d = m - 1;
  }
  uint16_t e = 0;
  QTL_TRY_RES(RecordOverhead(conn, p->cipher_suite, &e));
  QTL_ENSURE_RES(static_cast<int32_t>(static_cast<uint8_t>(e)) < d, QTL_ERR_FRAGMENT_LENGTH_TOO_SMALL);
  QTL_ENSURE_RES(d - e <= kEthernetMtu, QTL_ERR_FRAGMENT_LENGTH_TOO_LARGE);
  *payload_size = static_cast<uint16_t>(d - e);
  return QTL_RESULT_OK;
}

int qtl_record_write_protocol_version(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  uint8_t version = conn->actual_protocol_version;
  // First flights go out as TLS 1.0 records, unless early data follows them.
  if (conn->server_protocol_version == qtl_unknown_protocol_version &&
      conn->early_data_state != EARLY_DATA_REQUESTED && version > QTL_TLS10) {
    version = QTL_TLS10;
  }
  // TLS 1.3 records still carry the TLS 1.2 version on the wire. The number is then split into
  // decimal digits, so 33 is sent as the bytes 3 and 3.
  if (version > QTL_TLS12) version = QTL_TLS12;
  const uint8_t bytes[2] = {static_cast<uint8_t>(version / 10), static_cast<uint8_t>(version % 10)};
  return qtl_stuffer_write_bytes(&conn->out, bytes, sizeof(bytes));
}

int qtl_record_writev(qtl_connection* conn, uint8_t content_type, const struct iovec* in, int in_count, size_t offs,
                      size_t to_write) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(in != nullptr || in_count == 0, QTL_ERR_NULL);
  QTL_ENSURE(in_count >= 0, QTL_ERR_SAFETY);
  qtl_crypto_parameters* client = conn->client;
  qtl_crypto_parameters* server = conn->server;
  // The TLS 1.3 compatibility change_cipher_spec goes out in the clear.
  if (conn->actual_protocol_version == QTL_TLS13 && content_type == QTL_TLS_CHANGE_CIPHER_SPEC) {
    // Both sides are switched, so the lookup finds the initial set in either mode, and the record
    // uses that set's sequence number without advancing the encrypted stream's.
    conn->client = &conn->initial;
    conn->server = &conn->initial;
  }
  const int rc = WriteRecord(conn, content_type, in, in_count, offs, to_write);
  // Put back on failure too: a failed record must not leave the next one
  // going out under the initial (null) parameters.
  conn->client = client;
  conn->server = server;
  return rc;
}

// Wraps the blob as a single-entry vector. The result can be smaller than in->size when the blob
// exceeds one record's payload limit.
int qtl_record_write(qtl_connection* conn, uint8_t content_type, qtl_blob* in) {
  QTL_ENSURE_REF(in);
  struct iovec iov;
  iov.iov_base = in->data;
  iov.iov_len = in->size;
  return qtl_record_writev(conn, content_type, &iov, 1, 0, in->size);
}
