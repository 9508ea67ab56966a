// Record reading: header parsers, the four openers that decrypt and
// authenticate a record in place in the input buffer, the AADs shared with
// the writer, the constant-time CBC check and the TLS 1.3 inner type.
#include <cstring>

#include "crypto/qtl_record_algorithm.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "utils/qtl_safety.h"

namespace {

// Size of the stack buffers that save a ciphertext block. The openers check the cipher's IV size
// against it before they copy.
const uint32_t kMaxIv = 16;
const uint32_t kMaxMac = 64;

// Leaves exactly the plaintext of payload_length bytes in the input buffer.
int CommonEnding(qtl_connection* conn, uint16_t payload_length, uint32_t explicit_iv) {
  // The openers have already read through the fragment, so the cursors go back to the start before
  // the plaintext is cut out.
  QTL_TRY(qtl_stuffer_reread(&conn->in));
  QTL_TRY(qtl_stuffer_reread(&conn->header_in));
  QTL_TRY(qtl_stuffer_skip_read(&conn->in, explicit_iv));
  const uint32_t available = qtl_stuffer_data_available(&conn->in);
  QTL_ENSURE(available >= payload_length, QTL_ERR_SAFETY);
  // Drops what follows the plaintext, such as tag, MAC or padding. For a 124-byte fragment with an
  // 8-byte explicit IV and a 16-byte tag, 116 bytes are available after the skip, the payload is
  // 100 and the last 16 are wiped.
  QTL_TRY(qtl_stuffer_wipe_n(&conn->in, available - payload_length));
  conn->in_status = QTL_PLAINTEXT;
  return 0;
}

int Increment(uint8_t* sequence_number) {
  // The blob wraps the caller's bytes without a copy, so the stored counter itself moves on.
  qtl_blob seq{sequence_number, QTL_TLS_SEQUENCE_NUMBER_LEN, 0, 0};
  return qtl_increment_sequence_number(&seq);
}

// The MAC input of a CBC or stream record: sequence number and header (for
// SSLv3 only the type and the length).
int MacHeader(qtl_connection* conn, qtl_hmac_state* mac, const uint8_t* sequence_number, const uint8_t* header) {
  // Starts a fresh MAC for this record. Callers must have put the plaintext length into header[3]
  // and header[4] first, because the length sent on the wire also counts MAC and padding.
  QTL_TRY(qtl_hmac_reset(mac));
  QTL_TRY(qtl_hmac_update(mac, sequence_number, QTL_TLS_SEQUENCE_NUMBER_LEN));
  if (conn->actual_protocol_version == QTL_SSLV3) {
    QTL_TRY(qtl_hmac_update(mac, header, 1));
    QTL_TRY(qtl_hmac_update(mac, header + 3, 2));
  } else {
    QTL_TRY(qtl_hmac_update(mac, header, QTL_TLS_RECORD_HEADER_LENGTH));
  }
  return 0;
}

}  // namespace

int qtl_record_header_parse(qtl_connection* conn, uint8_t* content_type, uint16_t* fragment_length) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(content_type);
  QTL_ENSURE_REF(fragment_length);
  qtl_stuffer* in = &conn->header_in;
  QTL_ENSURE(qtl_stuffer_data_available(in) >= QTL_TLS_RECORD_HEADER_LENGTH, QTL_ERR_BAD_MESSAGE);
  uint8_t major = 0, minor = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, content_type));
  QTL_TRY(qtl_stuffer_read_uint8(in, &major));
  QTL_TRY(qtl_stuffer_read_uint8(in, &minor));
  // Folds the two version bytes into one decimal number, the form in which versions are stored:
  // bytes 3 and 3 give 33.
  const uint32_t version = major * 10u + minor;
  if (conn->actual_protocol_version_established) {
    // TLS 1.3 records still carry the TLS 1.2 version number, so the expected value is capped
    // there. Until a version is established, whatever the record states is let through.
    const uint32_t expected = conn->actual_protocol_version < QTL_TLS12 ? conn->actual_protocol_version : QTL_TLS12;
    QTL_ENSURE(version == expected, QTL_ERR_BAD_MESSAGE);
  }
  QTL_TRY(qtl_stuffer_read_uint16(in, fragment_length));
  // Rewinds the header because the CBC, composite and stream openers read the same five bytes
  // again.
  return qtl_stuffer_reread(in);
}

int qtl_sslv2_record_header_parse(qtl_connection* conn, uint8_t* record_type, uint8_t* client_protocol_version,
                                  uint16_t* fragment_length) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(record_type);
  QTL_ENSURE_REF(client_protocol_version);
  QTL_ENSURE_REF(fragment_length);
  qtl_stuffer* in = &conn->header_in;
  QTL_ENSURE(qtl_stuffer_data_available(in) >= QTL_TLS_RECORD_HEADER_LENGTH, QTL_ERR_BAD_MESSAGE);
  uint16_t length = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &length));
  // The length counts the type and version bytes that sit in the five-byte header, so a length of
  // 40 leaves 37 bytes to fetch. Below 3 the subtraction would wrap to a huge value. The two
  // length bytes are taken as they stand, with no flag bit masked off.
  QTL_ENSURE(length >= 3, QTL_ERR_SAFETY);
  *fragment_length = static_cast<uint16_t>(length - 3);
  uint8_t major = 0, minor = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, record_type));
  QTL_TRY(qtl_stuffer_read_uint8(in, &major));
  QTL_TRY(qtl_stuffer_read_uint8(in, &minor));
  *client_protocol_version = static_cast<uint8_t>(major * 10 + minor);
  return 0;
}

qtl_result qtl_aead_aad_init(const qtl_connection* conn, const uint8_t* sequence_number, uint8_t content_type,
                             uint16_t record_length, qtl_blob* ad) {
  QTL_ENSURE_REF_RES(ad);
  // The storage belongs to the caller and nothing is allocated here, so a short buffer has to be
  // refused before the first write.
  QTL_ENSURE_RES(ad->size >= QTL_TLS_AAD_LEN, QTL_ERR_SAFETY);
  QTL_ENSURE_REF_RES(ad->data);
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(sequence_number);
  uint8_t* d = ad->data;
  memcpy(d, sequence_number, QTL_TLS_SEQUENCE_NUMBER_LEN);
  d[8] = content_type;
  // Undoes the decimal folding: 33 becomes the bytes 3 and 3.
  d[9] = static_cast<uint8_t>(conn->actual_protocol_version / 10);
  d[10] = static_cast<uint8_t>(conn->actual_protocol_version % 10);
  d[11] = static_cast<uint8_t>(record_length >> 8);
  d[12] = static_cast<uint8_t>(record_length);
  return QTL_RESULT_OK;
}

qtl_result qtl_tls13_aead_aad_init(uint16_t record_length, uint8_t tag_length, qtl_blob* ad) {
  QTL_ENSURE_RES(tag_length > 0, QTL_ERR_SAFETY);
  QTL_ENSURE_REF_RES(ad);
  QTL_ENSURE_RES(ad->size >= QTL_TLS13_AAD_LEN, QTL_ERR_SAFETY);
  QTL_ENSURE_REF_RES(ad->data);
  // The authenticated length is the one in the record header, which includes the tag. Both values
  // are widened first, so the 16-bit sum cannot wrap.
  const uint32_t length = static_cast<uint32_t>(record_length) + tag_length;
  // The ceiling is 16384 + 256 = 16640; with a 16-byte tag, record_length may reach 16624.
  QTL_ENSURE_RES(length <= (1u << 14) + 256, QTL_ERR_RECORD_LIMIT);
  uint8_t* d = ad->data;
  // The outer header of a protected TLS 1.3 record shows type application data and version 3.3
  // whatever it carries; the real type is inside the encrypted part.
  d[0] = QTL_TLS_APPLICATION_DATA;
  d[1] = 3;
  d[2] = 3;
  d[3] = static_cast<uint8_t>(length >> 8);
  d[4] = static_cast<uint8_t>(length);
  return QTL_RESULT_OK;
}

// Checks MAC and padding of a decrypted record with work that does not depend on the padding
// length. Both results gather in mismatch and are judged once at the end, so the error does not
// tell which of them failed.
int qtl_verify_cbc(qtl_connection* conn, qtl_hmac_state* hmac, qtl_blob* decrypted) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(hmac);
  QTL_ENSURE_REF(decrypted);
  QTL_ENSURE_REF(decrypted->data);
  const uint32_t n = decrypted->size;
  const uint8_t* data = decrypted->data;
  const uint32_t m = hmac->digest_size;
  // At least one byte must remain beside the MAC, namely the padding length. This also keeps s - 1
  // below from wrapping.
  QTL_ENSURE(n > m, QTL_ERR_SAFETY);
  QTL_ENSURE(m <= kMaxMac, QTL_ERR_SAFETY);
  const uint32_t s = n - m;
  const uint8_t p = data[n - 1];
  // With n = 64, a 20-byte MAC and p = 11, s is 44 and payload is 32: the MAC fills bytes 32 to
  // 51, and padding with its length byte fills 52 to 63. An impossible p gives payload 0, which
  // keeps the MAC comparison inside the record.
  const uint32_t payload = s >= static_cast<uint32_t>(p) + 1 ? s - p - 1 : 0;

  QTL_TRY(qtl_hmac_update(hmac, data, payload));
  // Must be taken before the digest is finished, since it records how far the payload had filled
  // the current hash block.
  const uint32_t in_block = hmac->currently_in_hash_block;
  uint8_t check[kMaxMac];
  QTL_TRY(qtl_hmac_digest_two_compression_rounds(hmac, check, m));
  int mismatch = qtl_constant_time_equals(data + payload, check, m) ? 0 : 1;

  // Hash the bytes the MAC left out, so that the work does not depend on
  // the padding length.
  QTL_TRY(qtl_hmac_reset(hmac));
  // Brings the fresh state to the same position within a block. The content does not matter, as
  // the result is thrown away.
  QTL_TRY(qtl_hmac_update(hmac, data, in_block));
  // In the example this hashes 64 - 32 - 20 - 1 = 11 bytes. Together with the 32 payload bytes
  // that makes 43, or n - m - 1, whatever p is.
  QTL_TRY(qtl_hmac_update(hmac, data + payload + m, n - payload - m - 1));
  QTL_TRY(qtl_hmac_reset(hmac));

  // SSLv3 does not define the content of the padding bytes, so there the MAC alone decides.
  if (conn->actual_protocol_version != QTL_SSLV3) {
    // One length byte can announce at most 255 padding bytes, and no more than s - 1 fit before
    // it.
    const uint32_t limit = s - 1 < 255 ? s - 1 : 255;
    // A padding length beyond the record cannot be checked byte by byte: it
    // is a mismatch of its own (the record opener refuses it earlier).
    mismatch |= p > limit ? 1 : 0;
    // Continuing the example, limit is 43 and cutoff is 32. The loop starts at byte 20 and reaches
    // byte 52, the first padding byte, at i = 32. It runs 43 times for every p.
    const uint32_t cutoff = p > limit ? 0 : limit - p;
    for (uint32_t i = 0, j = n - 1 - limit; i < limit && j < n; ++i, ++j) {
      // Bytes before the cutoff are visited and masked out.
      const uint8_t mask = static_cast<uint8_t>(-(i >= cutoff ? 1 : 0));
      // The mask is 255 from the cutoff on and 0 before it. Differences are collected with OR
      // instead of leaving the loop, which would make the time depend on the data.
      mismatch |= (data[j] ^ p) & mask;
    }
  }
  QTL_ENSURE(mismatch == 0, QTL_ERR_CBC_VERIFY);
  return 0;
}

int qtl_record_parse_aead(const qtl_cipher_suite* suite, qtl_connection* conn, uint8_t content_type,
                          uint16_t encrypted_length, uint8_t* implicit_iv, qtl_hmac_state*, uint8_t* sequence_number,
                          qtl_session_key* session_key) {
  const qtl_record_algorithm* alg = suite->record_alg;
  const qtl_aead_cipher& aead = alg->cipher->io.aead;
  const bool tls13 = (alg->flags & QTL_TLS13_RECORD_AEAD_NONCE) != 0;
  uint8_t aad_bytes[QTL_TLS_AAD_LEN] = {0};
  qtl_blob aad{aad_bytes, static_cast<uint32_t>(tls13 ? QTL_TLS13_AAD_LEN : QTL_TLS_AAD_LEN), 0, 0};

  // Returns a pointer into conn->in, so decryption below overwrites the ciphertext where it lies.
  uint8_t* fragment = static_cast<uint8_t*>(qtl_stuffer_raw_read(&conn->in, encrypted_length));
  QTL_ENSURE_REF(fragment);
  // The explicit part of the nonce is copied from the start of the fragment, so it must fit before
  // anything is read.
  QTL_ENSURE(encrypted_length >= aead.record_iv_size, QTL_ERR_SAFETY);

  uint8_t nonce_bytes[16] = {0};
  qtl_blob nonce{nonce_bytes, 0, 0, 0};
  if (alg->flags & QTL_TLS12_AES_GCM_AEAD_NONCE) {
    QTL_ENSURE(aead.fixed_iv_size + aead.record_iv_size <= 16, QTL_ERR_SAFETY);
    // The fixed part comes from the key schedule and the rest from the record itself; for AES-GCM
    // that is 4 + 8 = 12 bytes.
    memcpy(nonce_bytes, implicit_iv, aead.fixed_iv_size);
    memcpy(nonce_bytes + aead.fixed_iv_size, fragment, aead.record_iv_size);
    nonce.size = aead.fixed_iv_size + aead.record_iv_size;
  } else if ((alg->flags & QTL_TLS12_CHACHA_POLY_AEAD_NONCE) || tls13) {
    QTL_ENSURE(aead.fixed_iv_size <= 12, QTL_ERR_SAFETY);
    // Nothing of this nonce travels in the record. The 8-byte sequence number sits in bytes 4 to
    // 11 behind four zero bytes, and the fixed IV is XORed over it, so a skipped or repeated
    // increment makes decryption fail.
    memcpy(nonce_bytes + 4, sequence_number, QTL_TLS_SEQUENCE_NUMBER_LEN);
    for (uint8_t i = 0; i < aead.fixed_iv_size; ++i) nonce_bytes[i] ^= implicit_iv[i];
    nonce.size = 12;
  } else {
    QTL_BAIL(QTL_ERR_INVALID_NONCE_TYPE);
  }

  // Keeps the subtraction on the next line from wrapping for fragments too short to hold nonce and
  // tag.
  QTL_ENSURE(encrypted_length >= aead.record_iv_size + aead.tag_size, QTL_ERR_SAFETY);
  const uint16_t payload_length = static_cast<uint16_t>(encrypted_length - aead.record_iv_size - aead.tag_size);
  if (tls13) {
    QTL_TRY(qtl_tls13_aead_aad_init(payload_length, aead.tag_size, &aad));
  } else {
    QTL_TRY(qtl_aead_aad_init(conn, sequence_number, content_type, payload_length, &aad));
  }
  // Covers ciphertext and tag but not the explicit nonce, which is sent in the clear.
  qtl_blob en{fragment + aead.record_iv_size, static_cast<uint32_t>(encrypted_length - aead.record_iv_size), 0, 0};
  QTL_ENSURE(en.size > 0, QTL_ERR_SAFETY);
  QTL_TRY(aead.decrypt(session_key, &nonce, &aad, &en, &en));
  // Nonce and additional data needed the old number, so it moves on once the record has been
  // opened. A failed decrypt returns before this and leaves it unchanged.
  QTL_TRY(Increment(sequence_number));
  return CommonEnding(conn, payload_length, conn->actual_protocol_version >= QTL_TLS12 ? aead.record_iv_size : 0);
}

int qtl_record_parse_cbc(const qtl_cipher_suite* suite, qtl_connection* conn, uint8_t, uint16_t encrypted_length,
                         uint8_t* implicit_iv, qtl_hmac_state* mac, uint8_t* sequence_number,
                         qtl_session_key* session_key) {
  const qtl_cbc_cipher& cbc = suite->record_alg->cipher->io.cbc;
  // Points into header_in itself, because the length bytes are rewritten below for the MAC.
  uint8_t* header = static_cast<uint8_t*>(qtl_stuffer_raw_read(&conn->header_in, QTL_TLS_RECORD_HEADER_LENGTH));
  QTL_ENSURE_REF(header);
  const uint32_t iv_size = cbc.record_iv_size;
  QTL_ENSURE(iv_size > 0 && iv_size <= kMaxIv, QTL_ERR_SAFETY);
  uint32_t length = encrypted_length;
  // From TLS 1.1 on each record brings its own IV in front of the ciphertext. Earlier versions
  // chain: the last ciphertext block of one record is the IV of the next.
  const bool explicit_iv = conn->actual_protocol_version > QTL_TLS10;
  if (explicit_iv) {
    QTL_ENSURE(length >= iv_size, QTL_ERR_SAFETY);
    QTL_TRY(qtl_stuffer_read_bytes(&conn->in, implicit_iv, iv_size));
    length -= iv_size;
  }
  uint8_t* ciphertext = static_cast<uint8_t*>(qtl_stuffer_raw_read(&conn->in, length));
  QTL_ENSURE_REF(ciphertext);
  QTL_ENSURE(length >= mac->digest_size, QTL_ERR_SAFETY);
  int32_t payload_length = static_cast<int32_t>(length - mac->digest_size);
  QTL_ENSURE(length > 0, QTL_ERR_SAFETY);
  // CBC works on whole blocks; the IV size serves as the block size here.
  QTL_ENSURE(length % iv_size == 0, QTL_ERR_SAFETY);

  uint8_t next_iv[kMaxIv];
  // Has to be saved before decrypting, which happens in place and overwrites this block.
  if (!explicit_iv) memcpy(next_iv, ciphertext + length - iv_size, iv_size);
  qtl_blob iv{implicit_iv, iv_size, 0, 0};
  qtl_blob en{ciphertext, length, 0, 0};
  QTL_TRY(cbc.decrypt(session_key, &iv, &en, &en));
  if (!explicit_iv) memcpy(implicit_iv, next_iv, iv_size);

  const uint8_t padding = ciphertext[length - 1];
  // Takes off the padding and its length byte. With length 64, a 20-byte MAC and padding 11, 44 -
  // 12 leaves 32.
  payload_length -= padding + 1;
  QTL_ENSURE(payload_length >= 0, QTL_ERR_INTEGER_OVERFLOW);

  // The sender computed the MAC over the plaintext length, so it replaces the encrypted length
  // before MacHeader reads the header.
  header[3] = static_cast<uint8_t>(payload_length >> 8);
  header[4] = static_cast<uint8_t>(payload_length);
  QTL_TRY(MacHeader(conn, mac, sequence_number, header));
  QTL_TRY(Increment(sequence_number));
  if (qtl_verify_cbc(conn, mac, &en) < 0) {
    // The record is already decrypted in place, so the buffer is emptied to keep unauthenticated
    // plaintext from being read.
    QTL_TRY(qtl_stuffer_wipe(&conn->in));
    QTL_BAIL(QTL_ERR_BAD_MESSAGE);
  }
  return CommonEnding(conn, static_cast<uint16_t>(payload_length), explicit_iv ? iv_size : 0);
}

int qtl_record_parse_composite(const qtl_cipher_suite* suite, qtl_connection* conn, uint8_t content_type,
                               uint16_t encrypted_length, uint8_t* implicit_iv, qtl_hmac_state* mac,
                               uint8_t* sequence_number, qtl_session_key* session_key) {
  const qtl_composite_cipher& comp = suite->record_alg->cipher->io.comp;
  uint8_t* header = static_cast<uint8_t*>(qtl_stuffer_raw_read(&conn->header_in, QTL_TLS_RECORD_HEADER_LENGTH));
  QTL_ENSURE_REF(header);
  uint8_t* fragment = static_cast<uint8_t*>(qtl_stuffer_raw_read(&conn->in, encrypted_length));
  QTL_ENSURE_REF(fragment);
  QTL_ENSURE(encrypted_length >= mac->digest_size, QTL_ERR_SAFETY);
  int32_t payload_length = encrypted_length - mac->digest_size;
  int extra = 0;
  // The cipher handles MAC and decryption together, which is why neither MacHeader nor
  // qtl_verify_cbc is called here. It is told the record's details before decrypting and reports
  // in extra how many more bytes do not belong to the payload.
  QTL_TRY(comp.initial_hmac(session_key, sequence_number, content_type, conn->actual_protocol_version,
                            static_cast<uint16_t>(payload_length), &extra));
  QTL_ENSURE(extra >= 0 && payload_length >= extra, QTL_ERR_SAFETY);
  payload_length -= extra;
  const bool explicit_iv = conn->actual_protocol_version > QTL_TLS10;
  if (explicit_iv) {
    payload_length -= comp.record_iv_size;
    QTL_ENSURE(payload_length >= 0, QTL_ERR_INTEGER_OVERFLOW);
  }
  const uint32_t iv_size = comp.record_iv_size;
  QTL_ENSURE(iv_size > 0 && iv_size <= kMaxIv, QTL_ERR_SAFETY);
  QTL_ENSURE(encrypted_length > 0 && encrypted_length % iv_size == 0, QTL_ERR_SAFETY);
  uint8_t next_iv[kMaxIv];
  // Saved before the in-place decrypt destroys it, then stored as the IV for the next record.
  memcpy(next_iv, fragment + encrypted_length - iv_size, iv_size);
  qtl_blob iv{implicit_iv, iv_size, 0, 0};
  qtl_blob en{fragment, encrypted_length, 0, 0};
  QTL_TRY(comp.decrypt(session_key, &iv, &en, &en));
  memcpy(implicit_iv, next_iv, iv_size);
  // The last decrypted byte is the padding length; the added 1 is that byte itself.
  payload_length -= fragment[encrypted_length - 1] + 1;
  QTL_ENSURE(payload_length >= 0, QTL_ERR_INTEGER_OVERFLOW);
  QTL_TRY(Increment(sequence_number));
  return CommonEnding(conn, static_cast<uint16_t>(payload_length), explicit_iv ? iv_size : 0);
}

int qtl_record_parse_stream(const qtl_cipher_suite* suite, qtl_connection* conn, uint8_t, uint16_t encrypted_length,
                            uint8_t*, qtl_hmac_state* mac, uint8_t* sequence_number, qtl_session_key* session_key) {
  uint8_t* header = static_cast<uint8_t*>(qtl_stuffer_raw_read(&conn->header_in, QTL_TLS_RECORD_HEADER_LENGTH));
  QTL_ENSURE_REF(header);
  uint8_t* fragment = static_cast<uint8_t*>(qtl_stuffer_raw_read(&conn->in, encrypted_length));
  QTL_ENSURE_REF(fragment);
  const uint32_t m = mac->digest_size;
  QTL_ENSURE(encrypted_length >= m, QTL_ERR_SAFETY);
  qtl_blob en{fragment, encrypted_length, 0, 0};
  QTL_TRY(suite->record_alg->cipher->io.stream.decrypt(session_key, &en, &en));
  // A stream record has no IV or padding, just payload followed by MAC. Of 120 bytes with a
  // 20-byte MAC, 100 are payload and the MAC starts at offset 100.
  const uint16_t payload_length = static_cast<uint16_t>(encrypted_length - m);
  header[3] = static_cast<uint8_t>(payload_length >> 8);
  header[4] = static_cast<uint8_t>(payload_length);
  QTL_TRY(MacHeader(conn, mac, sequence_number, header));
  // MacHeader has already taken in the old number, so the counter may advance before the MAC is
  // checked.
  QTL_TRY(Increment(sequence_number));
  QTL_TRY(qtl_hmac_update(mac, fragment, payload_length));
  QTL_ENSURE(m <= kMaxMac, QTL_ERR_SAFETY);
  uint8_t check[kMaxMac];
  QTL_TRY(qtl_hmac_digest(mac, check, m));
  if (qtl_hmac_digest_verify(check, fragment + payload_length, m) < 0) {
    // Removes the decrypted but unauthenticated bytes before the error is returned.
    QTL_TRY(qtl_stuffer_wipe(&conn->in));
    QTL_BAIL(QTL_ERR_BAD_MESSAGE);
  }
  QTL_TRY(qtl_hmac_reset(mac));
  return CommonEnding(conn, payload_length, 0);
}

int qtl_record_parse(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  uint8_t content_type = 0;
  uint16_t encrypted_length = 0;
  QTL_TRY(qtl_record_header_parse(conn, &content_type, &encrypted_length));

  // Kept so that the swap below can be undone; the swap serves just to pick the parameters for
  // this one record.
  qtl_crypto_parameters* client = conn->client;
  qtl_crypto_parameters* server = conn->server;
  // TLS 1.3 change_cipher_spec and alert records in the clear are opened
  // with the initial parameters; encrypted alerts arrive as type 23.
  if (conn->actual_protocol_version == QTL_TLS13 &&
      (content_type == QTL_TLS_CHANGE_CIPHER_SPEC || content_type == QTL_TLS_ALERT)) {
    conn->client = &conn->initial;
    conn->server = &conn->initial;
  }
  const bool client_mode = conn->mode == QTL_CLIENT;
  // A client opens what the server protected and a server what the client protected, so the peer's
  // side is chosen here and in the selections below.
  qtl_crypto_parameters* p = client_mode ? conn->server : conn->client;
  // Restored before any check that can return, so a failure below cannot leave the connection on
  // the initial parameters.
  conn->client = client;
  conn->server = server;
  QTL_ENSURE_REF(p);
  const qtl_cipher_suite* suite = p->cipher_suite;
  uint8_t* implicit_iv = client_mode ? p->server_implicit_iv : p->client_implicit_iv;
  qtl_hmac_state* mac = client_mode ? &p->server_record_mac : &p->client_record_mac;
  uint8_t* sequence_number = client_mode ? p->server_sequence_number : p->client_sequence_number;
  qtl_session_key* key = client_mode ? &p->server_key : &p->client_key;
  QTL_ENSURE_REF(suite);
  QTL_ENSURE_REF(suite->record_alg);
  const qtl_cipher* cipher = suite->record_alg->cipher;
  QTL_ENSURE_REF(cipher);
  // Application data is never accepted unprotected.
  QTL_ENSURE(!(cipher == &qtl_null_cipher && content_type == QTL_TLS_APPLICATION_DATA), QTL_ERR_DECRYPT);

  // The cipher's type decides how a record is laid out, and with it which opener can take it
  // apart.
  switch (cipher->type) {
    case QTL_STREAM:
      return qtl_record_parse_stream(suite, conn, content_type, encrypted_length, implicit_iv, mac, sequence_number,
                                     key);
    case QTL_CBC:
      return qtl_record_parse_cbc(suite, conn, content_type, encrypted_length, implicit_iv, mac, sequence_number,
                                  key);
    case QTL_AEAD:
      return qtl_record_parse_aead(suite, conn, content_type, encrypted_length, implicit_iv, mac, sequence_number,
                                   key);
    case QTL_COMPOSITE:
      return qtl_record_parse_composite(suite, conn, content_type, encrypted_length, implicit_iv, mac,
                                        sequence_number, key);
    default:
      QTL_BAIL(QTL_ERR_CIPHER_TYPE);
  }
}

int qtl_tls13_parse_record_type(qtl_stuffer* stuffer, uint8_t* record_type) {
  QTL_ENSURE_REF(stuffer);
  QTL_ENSURE_REF(record_type);
  // Limits the scan below, which wipes one byte per step, to records of a permitted size.
  QTL_ENSURE(qtl_stuffer_data_available(stuffer) <= QTL_TLS13_MAX_INNER_PLAINTEXT, QTL_ERR_MAX_INNER_PLAINTEXT_SIZE);
  *record_type = 0;
  // Zero padding, then the content type, from the end.
  while (*record_type == 0) {
    // Content made up of zeros alone has no type. The loop then runs out of bytes and fails here
    // instead of reading before the buffer.
    QTL_ENSURE(qtl_stuffer_data_available(stuffer) > 0, QTL_ERR_STUFFER_OUT_OF_DATA);
    *record_type = stuffer->blob.data[stuffer->write_cursor - 1];
    // The type byte is wiped as well. Two content bytes followed by 23, 0, 0 lose three bytes: the
    // type is 23 and the two content bytes remain.
    QTL_TRY(qtl_stuffer_wipe_n(stuffer, 1));
  }
  QTL_TRY(qtl_stuffer_reread(stuffer));
  // The first check left room for type and padding; now that they are gone, the content itself
  // must keep to 16384 bytes.
  QTL_ENSURE(qtl_stuffer_data_available(stuffer) <= QTL_TLS_MAX_PAYLOAD, QTL_ERR_MAX_INNER_PLAINTEXT_SIZE);
  return 0;
}
