// Signature scheme negotiation: which schemes a connection offers and
// accepts, the scheme list of signature_algorithms and CertificateRequest,
// the scheme to sign with and the check of the scheme the peer signed with.
#pragma once

#include <cstdint>

#include "stuffer/qtl_stuffer.h"
#include "tls/qtl_signature_scheme.h"

struct qtl_connection;

#define QTL_MAX_PEER_SIG_SCHEMES 64

// A scheme list as the peer sent it (IANA values, in its order).
struct qtl_sig_scheme_list {
  uint16_t iana_list[QTL_MAX_PEER_SIG_SCHEMES];
  uint8_t len;
};

// Signer of a default scheme: the mode's numbering (server 0, client 1).
int qtl_choose_default_sig_scheme(qtl_connection* conn, const qtl_signature_scheme** out, int signer);
int qtl_tls13_default_sig_scheme(qtl_connection* conn, const qtl_signature_scheme** out);
int qtl_choose_sig_scheme_from_peer_preference_list(qtl_connection* conn, const qtl_sig_scheme_list* peer_list,
                                                    const qtl_signature_scheme** out);
int qtl_get_and_validate_negotiated_signature_scheme(qtl_connection* conn, qtl_stuffer* in,
                                                     const qtl_signature_scheme** out);
int qtl_supported_sig_schemes_count(qtl_connection* conn);
int qtl_supported_sig_scheme_list_size(qtl_connection* conn);
int qtl_send_supported_sig_scheme_list(qtl_connection* conn, qtl_stuffer* out);
int qtl_recv_supported_sig_scheme_list(qtl_stuffer* in, qtl_sig_scheme_list* list);
