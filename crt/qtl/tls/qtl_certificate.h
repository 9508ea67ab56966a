// Certificate chains and their private keys: loading from PEM, the names a
// chain answers to, the Certificate message's list and X.509 extensions.
#pragma once

#include <cstdint>

#include "crypto/qtl_pkey.h"
#include "stuffer/qtl_stuffer.h"
#include "utils/qtl_array.h"

// Models a certificate chain as a singly linked list of qtl_cert nodes and joins it, in one
// qtl_cert_chain_and_key, with the private key, the stapled data and the names that go with it.
// The handshake code works on that joined object: it reads the key type to pick a signature
// scheme, takes the OCSP response from it and hands it to qtl_send_cert_chain to write the list.
// Functions that return int report failure through that value, so their results come back through
// pointer arguments.
struct qtl_connection;

struct qtl_cert {
  qtl_pkey_type pkey_type;
  // A libcrypto curve identifier, which has a meaning only when the public key is an
  // elliptic-curve one.
  uint16_t ec_curve_nid;
  qtl_pkey public_key;
  qtl_blob raw;
  // The list runs from the head of the chain through this pointer, leaf certificate first as TLS
  // orders it.
  qtl_cert* next;
};

struct qtl_cert_chain {
  // Each certificate counts with its three-byte length: two of 1000 and 800 bytes give 1003 + 803
  // = 1806. A TLS 1.3 list is longer, as each entry there also carries an extensions block with a
  // two-byte length.
  uint32_t chain_size;  // bytes of the TLS 1.2 certificate list
  qtl_cert* head;
};

struct qtl_cert_chain_and_key {
  qtl_cert_chain* cert_chain;
  qtl_pkey* private_key;
  // An empty blob means there is nothing to staple: qtl_server_status_send then writes nothing,
  // even if the client asked for a status.
  qtl_blob ocsp_status;
  qtl_blob sct_list;
  // DNS names compare without regard to case, so a bytewise comparison with these entries needs
  // the other name in lower case too.
  qtl_array* san_names;  // of qtl_blob, lower-cased DNS names
  qtl_array* cn_names;   // of qtl_blob, lower-cased common names
  void* context;
};

qtl_cert_chain_and_key* qtl_cert_chain_and_key_new();
// Takes no lengths, so both PEM texts must be NUL-terminated strings; the _bytes variants below
// take explicit sizes instead.
int qtl_cert_chain_and_key_load_pem(qtl_cert_chain_and_key* chain_and_key, const char* chain_pem,
                                    const char* private_key_pem);
int qtl_cert_chain_and_key_load_pem_bytes(qtl_cert_chain_and_key* chain_and_key, uint8_t* chain_pem,
                                          uint32_t chain_pem_len, uint8_t* private_key_pem,
                                          uint32_t private_key_pem_len);
int qtl_cert_chain_and_key_load_public_pem_bytes(qtl_cert_chain_and_key* chain_and_key, uint8_t* chain_pem,
                                                 uint32_t chain_pem_len);
int qtl_cert_chain_and_key_set_cert_chain(qtl_cert_chain_and_key* chain_and_key, const char* chain_pem);
int qtl_cert_chain_and_key_set_cert_chain_bytes(qtl_cert_chain_and_key* chain_and_key, uint8_t* chain_pem,
                                                uint32_t len);
int qtl_cert_chain_and_key_set_cert_chain_from_stuffer(qtl_cert_chain_and_key* chain_and_key,
                                                       qtl_stuffer* chain_in_stuffer);
int qtl_cert_chain_and_key_set_private_key(qtl_cert_chain_and_key* chain_and_key, const char* private_key_pem);
int qtl_cert_chain_and_key_set_private_key_bytes(qtl_cert_chain_and_key* chain_and_key, uint8_t* private_key_pem,
                                                 uint32_t len);
int qtl_cert_chain_and_key_set_private_key_from_stuffer(qtl_cert_chain_and_key* chain_and_key,
                                                        qtl_stuffer* key_in_stuffer, qtl_stuffer* key_out_stuffer);
int qtl_cert_chain_and_key_load(qtl_cert_chain_and_key* chain_and_key);
int qtl_cert_chain_and_key_set_ocsp_data(qtl_cert_chain_and_key* chain_and_key, const uint8_t* data,
                                         uint32_t length);
int qtl_cert_chain_and_key_set_sct_list(qtl_cert_chain_and_key* chain_and_key, const uint8_t* data,
                                        uint32_t length);
int qtl_cert_chain_and_key_free(qtl_cert_chain_and_key* chain_and_key);
int qtl_cert_chain_free(qtl_cert_chain* cert_chain);
int qtl_cert_set_cert_type(qtl_cert* cert, qtl_pkey_type pkey_type);

// 1 on a match, 0 if none, -1 on failure.
int qtl_cert_chain_and_key_matches_dns_name(const qtl_cert_chain_and_key* chain_and_key, const qtl_blob* dns_name);
// Writes the list only. The one-byte request context that precedes it in TLS 1.3 has to be in the
// stuffer already, which is why the senders of both sides write it first.
int qtl_send_cert_chain(qtl_connection* conn, qtl_stuffer* out, qtl_cert_chain_and_key* chain_and_key);
// The client's answer to a certificate request when it has no chain to offer.
int qtl_send_empty_cert_chain(qtl_stuffer* out);

int qtl_cert_chain_and_key_set_ctx(qtl_cert_chain_and_key* chain_and_key, void* ctx);
void* qtl_cert_chain_and_key_get_ctx(qtl_cert_chain_and_key* chain_and_key);
qtl_pkey_type qtl_cert_chain_and_key_get_pkey_type(qtl_cert_chain_and_key* chain_and_key);
qtl_pkey* qtl_cert_chain_and_key_get_private_key(qtl_cert_chain_and_key* chain_and_key);
int qtl_cert_chain_get_length(const qtl_cert_chain_and_key* chain_and_key, uint32_t* cert_length);
int qtl_cert_chain_get_cert(const qtl_cert_chain_and_key* chain_and_key, qtl_cert** out_cert, uint32_t cert_idx);
int qtl_cert_get_der(const qtl_cert* cert, const uint8_t** out_cert_der, uint32_t* cert_length);
// Gives the size a caller needs to provide a buffer for qtl_cert_get_x509_extension_value.
int qtl_cert_get_x509_extension_value_length(qtl_cert* cert, const uint8_t* oid, uint32_t* ext_value_len);
int qtl_cert_get_x509_extension_value(qtl_cert* cert, const uint8_t* oid, uint8_t* ext_value,
                                      uint32_t* ext_value_len, bool* critical);
int qtl_cert_get_utf8_string_from_extension_data_length(const uint8_t* extension_data, uint32_t extension_len,
                                                        uint32_t* utf8_str_len);
int qtl_cert_get_utf8_string_from_extension_data(const uint8_t* extension_data, uint32_t extension_len,
                                                 uint8_t* out_data, uint32_t* out_len);

// Shared by the chain loaders.
int qtl_create_cert_chain_from_stuffer(qtl_cert_chain* cert_chain_out, qtl_stuffer* chain_in_stuffer);
