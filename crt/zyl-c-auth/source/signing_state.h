// The state of one signing run, shared by the canonical-request and the
// signature halves of the signer.
#pragma once

#include "zyl/auth/signing.h"
#include "zyl/common/byte_buf.h"

// Carries one signing run from its inputs to its result: the signable and the config to sign with,
// a buffer for each text derived on the way, and the callback with its userdata for the end. The
// three build functions take this state as their one argument, so what one of them derives reaches
// the next through its fields. Version 4 signing fixes their order: the string to sign contains a
// hash of the canonical request, and the authorization value contains a signature over the string
// to sign.
struct zyl_signing_state {
  struct zyl_allocator* allocator;
  const struct zyl_signable* signable;
  zyl_signing_complete_fn* on_complete;
  void* userdata;
  // Embedded by value, but members such as region and service are cursors, a pointer and a length
  // each, so copying the struct alone does not copy the bytes they point to.
  struct zyl_signing_config_zyl config;
  struct zyl_byte_buf config_string_buffer;
  struct zyl_signing_result result;
  int error_code;
  struct zyl_byte_buf canonical_request;
  struct zyl_byte_buf string_to_sign;
  struct zyl_byte_buf signed_headers;
  struct zyl_byte_buf canonical_header_block;
  struct zyl_byte_buf payload_hash;
  struct zyl_byte_buf credential_scope;
  struct zyl_byte_buf access_credential_scope;
  struct zyl_byte_buf date;
  struct zyl_byte_buf signature;
  struct zyl_byte_buf string_to_sign_payload;
  struct zyl_byte_buf scratch_buf;
  char expiration_text[32];
};

struct zyl_signing_state* zyl_signing_state_new(struct zyl_allocator* allocator,
                                                const struct zyl_signing_config_zyl* config,
                                                const struct zyl_signable* signable,
                                                zyl_signing_complete_fn* on_complete, void* userdata);
void zyl_signing_state_destroy(struct zyl_signing_state* state);

// Takes no signing state: the tables belong to no single run, so they are set up before the first
// one and cleaned up after the last.
int zyl_signing_init_signing_tables(struct zyl_allocator* allocator);
void zyl_signing_clean_up_signing_tables(void);
int zyl_signing_build_canonical_request(struct zyl_signing_state* state);
int zyl_signing_build_string_to_sign(struct zyl_signing_state* state);
int zyl_signing_build_authorization_value(struct zyl_signing_state* state);

// The algorithm name of a run, or null for an unsupported type.
const struct zyl_byte_cursor* zyl_signing_algorithm_name(enum zyl_signing_algorithm algorithm,
                                                         enum zyl_signature_type signature_type);

// Shared name constants.
extern const struct zyl_byte_cursor g_signing_name_authorization;
extern const struct zyl_byte_cursor g_signing_name_date;
extern const struct zyl_byte_cursor g_signing_name_content_sha256;
extern const struct zyl_byte_cursor g_signing_name_security_token;
extern const struct zyl_byte_cursor g_signing_name_region_set;
extern const struct zyl_byte_cursor g_signing_name_signature;
extern const struct zyl_byte_cursor g_signing_name_algorithm;
extern const struct zyl_byte_cursor g_signing_name_credential;
extern const struct zyl_byte_cursor g_signing_name_signed_headers;
extern const struct zyl_byte_cursor g_signing_name_expires;
