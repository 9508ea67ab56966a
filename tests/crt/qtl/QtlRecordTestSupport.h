// Record-layer test set-up: a suite with a chosen record algorithm and the
// keys of both directions installed in a connection's parameters, as the
// handshake would leave them.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "QtlTlsTestSupport.h"
#include "crypto/qtl_record_algorithm.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "tls/qtl_tls13_handshake.h"

namespace qtl_test {

struct DirectionKeys {
  std::vector<uint8_t> key, iv, mac;
};

// Keys of one direction drawn from a seed, sized for the algorithm.
inline DirectionKeys KeysFor(const qtl_record_algorithm* alg, uint32_t seed) {
  DirectionKeys k;
  k.key = Pattern(alg->cipher->key_material_size, seed);
  k.iv = Pattern(16, seed + 100);
  uint8_t mac = 0;
  qtl_hmac_digest_size(alg->hmac_alg, &mac);
  if (alg->cipher->type == QTL_COMPOSITE) mac = alg->cipher->io.comp.mac_key_size;
  k.mac = Pattern(mac, seed + 200);
  return k;
}

// A copy of the suite that uses alg; kept for the life of the process.
inline qtl_cipher_suite* SuiteWith(const qtl_cipher_suite* base, const qtl_record_algorithm* alg) {
  static std::deque<qtl_cipher_suite> copies;
  copies.push_back(*base);
  copies.back().record_alg = alg;
  return &copies.back();
}

inline int SetKey(qtl_session_key* key, const qtl_record_algorithm* alg, const DirectionKeys& k, bool encrypt) {
  const qtl_cipher* c = alg->cipher;
  QTL_TRY(c->init(key));
  qtl_blob kb{const_cast<uint8_t*>(k.key.data()), static_cast<uint32_t>(k.key.size()), 0, 0};
  QTL_TRY(encrypt ? c->set_encryption_key(key, &kb) : c->set_decryption_key(key, &kb));
  if (c->type == QTL_COMPOSITE) {
    QTL_TRY(c->io.comp.set_mac_write_key(key, const_cast<uint8_t*>(k.mac.data()), static_cast<uint32_t>(k.mac.size())));
  }
  return 0;
}

// Installs suite (protected by alg) at version with the client's and the
// server's keys, and points both directions at the negotiated parameters.
inline int InstallKeys(qtl_connection* conn, const qtl_cipher_suite* base, const qtl_record_algorithm* alg,
                       uint8_t version, const DirectionKeys& client, const DirectionKeys& server) {
  conn->actual_protocol_version = version;
  conn->server_protocol_version = version;
  conn->client_protocol_version = version;
  conn->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE;
  conn->actual_protocol_version_established = 1;
  qtl_crypto_parameters* p = &conn->secure;
  p->cipher_suite = SuiteWith(base, alg);
  const bool is_client = conn->mode == QTL_CLIENT;
  QTL_TRY(SetKey(&p->client_key, alg, client, is_client));
  QTL_TRY(SetKey(&p->server_key, alg, server, !is_client));
  memcpy(p->client_implicit_iv, client.iv.data(), 16);
  memcpy(p->server_implicit_iv, server.iv.data(), 16);
  const qtl_hmac_algorithm mac_alg = alg->hmac_alg;
  const std::vector<uint8_t>& cm = alg->cipher->type == QTL_COMPOSITE ? std::vector<uint8_t>() : client.mac;
  const std::vector<uint8_t>& sm = alg->cipher->type == QTL_COMPOSITE ? std::vector<uint8_t>() : server.mac;
  QTL_TRY(qtl_hmac_init(&p->client_record_mac, mac_alg, cm.data(), static_cast<uint32_t>(cm.size())));
  QTL_TRY(qtl_hmac_init(&p->server_record_mac, mac_alg, sm.data(), static_cast<uint32_t>(sm.size())));
  memset(p->client_sequence_number, 0, 8);
  memset(p->server_sequence_number, 0, 8);
  conn->client = p;
  conn->server = p;
  return 0;
}

// The record the connection's writer leaves in its output buffer.
inline std::vector<uint8_t> TakeOutput(qtl_connection* conn) {
  const uint8_t* p = conn->out.blob.data + conn->out.read_cursor;
  std::vector<uint8_t> v(p, p + qtl_stuffer_data_available(&conn->out));
  qtl_stuffer_rewrite(&conn->out);
  return v;
}

// Feeds a record into the connection's input buffers as if it had been
// read from the wire.
inline int FeedRecord(qtl_connection* conn, const std::vector<uint8_t>& record) {
  QTL_ENSURE(record.size() >= 5, QTL_ERR_SAFETY);
  QTL_TRY(qtl_stuffer_wipe(&conn->header_in));
  QTL_TRY(qtl_stuffer_wipe(&conn->in));
  QTL_TRY(qtl_stuffer_write_bytes(&conn->header_in, record.data(), 5));
  QTL_TRY(qtl_stuffer_resize_if_empty(&conn->in, 16384));
  return qtl_stuffer_write_bytes(&conn->in, record.data() + 5, static_cast<uint32_t>(record.size() - 5));
}

inline std::vector<uint8_t> InputPlaintext(qtl_connection* conn) {
  const uint8_t* p = conn->in.blob.data + conn->in.read_cursor;
  return std::vector<uint8_t>(p, p + qtl_stuffer_data_available(&conn->in));
}

}  // namespace qtl_test
