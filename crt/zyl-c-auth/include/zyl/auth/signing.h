// Signables (what is signed), signing results (what signing adds) and the
// version-4 / 4a request signer.
#pragma once

#include "zyl/common/array_list.h"
#include "zyl/common/byte_buf.h"
#include "zyl/common/date_time.h"
#include "zyl/common/hash_table.h"

// Sets out the types a signing run passes along. A signable shows its input through one vtable:
// named properties, named lists of pairs and a payload stream. The signer reads it together with a
// config and hands its additions to the completion callback as a signing result, which
// zyl_apply_signing_result_to_http_request can take to a message. Signables and results use the
// same global names for their properties and lists, so both sides look entries up by those
// constants. As the result dies after the callback, it has to be applied or copied inside it.
struct zyl_credentials;
struct zyl_credentials_provider;
struct zyl_ecc_key_pair;
struct zyl_http_message;
struct zyl_input_stream;
struct zyl_string;
struct zyl_signable;

// Property and list names shared by signables, results and the signer.
extern const struct zyl_string* g_zyl_http_headers_property_list_name;
extern const struct zyl_string* g_zyl_http_query_params_property_list_name;
extern const struct zyl_string* g_zyl_http_method_property_name;
extern const struct zyl_string* g_zyl_http_uri_property_name;
extern const struct zyl_string* g_zyl_signature_property_name;
// Read for chunks: the text to sign of a chunk starts with the signature before it, so chunks have
// to be signed in order.
extern const struct zyl_string* g_zyl_previous_signature_property_name;
extern const struct zyl_string* g_zyl_canonical_request_property_name;

// One pair of a property list; both strings owned by the list.
struct zyl_signable_property_list_pair {
  struct zyl_byte_cursor name;
  struct zyl_byte_cursor value;
};

struct zyl_signable_vtable {
  int (*get_property)(const struct zyl_signable* signable, const struct zyl_string* name,
                      struct zyl_byte_cursor* out_value);
  // A list that comes back null with success counts as empty: the header pass then signs just what
  // the signer itself adds.
  int (*get_property_list)(const struct zyl_signable* signable, const struct zyl_string* name,
                           struct zyl_array_list** out_list);
  // Success with a null stream means there is no body, and the payload hash becomes that of zero
  // bytes. A stream that is returned has to support seeking to its start, since hashing rewinds it
  // before and after.
  int (*get_payload_stream)(const struct zyl_signable* signable, struct zyl_input_stream** out_input_stream);
  void (*destroy)(struct zyl_signable* signable);
};

struct zyl_signable {
  struct zyl_allocator* allocator;
  void* impl;
  struct zyl_signable_vtable* vtable;
};

// The request and the stream are borrowed and must outlive the signable.
struct zyl_signable* zyl_signable_new_http_request(struct zyl_allocator* allocator, struct zyl_http_message* request);
struct zyl_signable* zyl_signable_new_chunk(struct zyl_allocator* allocator, struct zyl_input_stream* chunk_data,
                                            struct zyl_byte_cursor previous_signature);
struct zyl_signable* zyl_signable_new_canonical_request(struct zyl_allocator* allocator,
                                                        struct zyl_byte_cursor canonical_request);
int zyl_signable_get_property(const struct zyl_signable* signable, const struct zyl_string* name,
                              struct zyl_byte_cursor* out_value);
int zyl_signable_get_property_list(const struct zyl_signable* signable, const struct zyl_string* name,
                                   struct zyl_array_list** out_property_list);
int zyl_signable_get_payload_stream(const struct zyl_signable* signable, struct zyl_input_stream** out_input_stream);
void zyl_signable_destroy(struct zyl_signable* signable);

// Result lists hold zyl_signing_result_property pairs of owned strings.
struct zyl_signing_result_property {
  struct zyl_string* name;
  struct zyl_string* value;
};

struct zyl_signing_result {
  struct zyl_allocator* allocator;
  struct zyl_hash_table properties;
  struct zyl_hash_table property_lists;
};

int zyl_signing_result_init(struct zyl_signing_result* result, struct zyl_allocator* allocator);
void zyl_signing_result_clean_up(struct zyl_signing_result* result);
int zyl_signing_result_set_property(struct zyl_signing_result* result, const struct zyl_string* property_name,
                                    const struct zyl_byte_cursor* property_value);
int zyl_signing_result_get_property(const struct zyl_signing_result* result, const struct zyl_string* property_name,
                                    struct zyl_string** out_property_value);
int zyl_signing_result_append_property_list(struct zyl_signing_result* result, const struct zyl_string* list_name,
                                            const struct zyl_byte_cursor* property_name,
                                            const struct zyl_byte_cursor* property_value);
void zyl_signing_result_get_property_list(const struct zyl_signing_result* result,
                                          const struct zyl_string* list_name, struct zyl_array_list** out_list);
// First pair whose name equals property_name ignoring ASCII case.
void zyl_signing_result_get_property_value_in_property_list(const struct zyl_signing_result* result,
                                                            const struct zyl_string* list_name,
                                                            const struct zyl_string* property_name,
                                                            struct zyl_string** out_value);
int zyl_apply_signing_result_to_http_request(struct zyl_http_message* request, struct zyl_allocator* allocator,
                                             const struct zyl_signing_result* result);

// Configuration.

enum zyl_signing_config_type : int { ZYL_SIGNING_CONFIG_ZYL = 1 };

// V4 puts the region into the credential scope. The asymmetric form leaves it out there and signs
// it as X-Vrz-Region-Set instead, so the config's region is then the value of that header or
// parameter.
enum zyl_signing_algorithm : int {
  ZYL_SIGNING_ALGORITHM_V4 = 0,
  ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC = 1,
};

// Picks the shape of the text that is signed. The two HTTP kinds build a canonical request from
// the message, the chunk kind chains on the previous signature, and the two canonical-request
// kinds take a finished text. The event kind ends with
// ZYL_AUTH_SIGNING_UNSUPPORTED_SIGNATURE_TYPE.
enum zyl_signature_type : int {
  ZYL_ST_HTTP_REQUEST_HEADERS = 0,
  ZYL_ST_HTTP_REQUEST_QUERY_PARAMS = 1,
  ZYL_ST_HTTP_REQUEST_CHUNK = 2,
  ZYL_ST_HTTP_REQUEST_EVENT = 3,
  ZYL_ST_CANONICAL_REQUEST_HEADERS = 4,
  ZYL_ST_CANONICAL_REQUEST_QUERY_PARAMS = 5,
};

enum zyl_signed_body_header_type : int {
  ZYL_SBHT_NONE = 0,
  ZYL_SBHT_X_VRZ_CONTENT_SHA256 = 1,
};

// False keeps a request header out of the signature. It is asked before the built-in skip list, so
// true can't bring back a skipped header such as User-Agent, and it isn't asked about headers the
// signer adds.
typedef bool(zyl_should_sign_header_fn)(const struct zyl_byte_cursor* name, void* userdata);

struct zyl_signing_config_flags {
  // Encodes the path once more for the canonical request: "%20" in the request's path becomes
  // "%2520" there.
  uint32_t use_double_uri_encode : 1;
  uint32_t should_normalize_uri_path : 1;
  // When set, the token still goes into the result but is left out of the signed text; when clear,
  // it is signed too.
  uint32_t omit_session_token : 1;
};

struct zyl_signing_config_zyl {
  enum zyl_signing_config_type config_type;
  enum zyl_signing_algorithm algorithm;
  enum zyl_signature_type signature_type;
  struct zyl_byte_cursor region;
  struct zyl_byte_cursor service;
  struct zyl_date_time date;
  zyl_should_sign_header_fn* should_sign_header;
  void* should_sign_header_ud;
  struct zyl_signing_config_flags flags;
  // When not empty, taken as the payload hash as it stands, and the body isn't read. Empty means
  // the hash is computed from the payload stream.
  struct zyl_byte_cursor signed_body_value;
  // Has an effect for ZYL_ST_HTTP_REQUEST_HEADERS; query signing adds no such parameter.
  enum zyl_signed_body_header_type signed_body_header;
  // Has to be set by the time the canonical request is built, because the access key id and
  // session token are read from it.
  struct zyl_credentials* credentials;
  struct zyl_credentials_provider* credentials_provider;
  // Zero leaves X-Vrz-Expires out of a query-signed request.
  uint64_t expiration_in_seconds;
};

extern const struct zyl_byte_cursor g_zyl_signed_body_value_empty_sha256;
extern const struct zyl_byte_cursor g_zyl_signed_body_value_unsigned_payload;
extern const struct zyl_byte_cursor g_zyl_signed_body_value_streaming_zyl4_hmac_sha256_payload;
extern const struct zyl_byte_cursor g_zyl_signed_body_value_streaming_zyl4_ecdsa_p256_sha256_payload;
extern const struct zyl_byte_cursor g_zyl_signed_body_value_streaming_zyl4_hmac_sha256_events;

// The result belongs to the run and is destroyed right after the callback.
typedef void(zyl_signing_complete_fn)(struct zyl_signing_result* result, int error_code, void* userdata);

// 0 when the run started (the callback runs exactly once, maybe before this
// returns); -1 with an error raised and no callback.
int zyl_sign_request_zyl(struct zyl_allocator* allocator, const struct zyl_signable* signable,
                         const struct zyl_signing_config_zyl* config, zyl_signing_complete_fn* on_complete,
                         void* userdata);
int zyl_validate_zyl_signing_config_zyl(const struct zyl_signing_config_zyl* config);
const char* zyl_signing_algorithm_to_string(enum zyl_signing_algorithm algorithm);
struct zyl_byte_cursor zyl_trim_padded_sigv4a_signature(struct zyl_byte_cursor signature);
int zyl_validate_v4a_authorization_value(struct zyl_allocator* allocator, struct zyl_ecc_key_pair* ecc_key,
                                         struct zyl_byte_cursor string_to_sign_cursor,
                                         struct zyl_byte_cursor signature_value_cursor);
int zyl_verify_sigv4a_signing(struct zyl_allocator* allocator, const struct zyl_signable* signable,
                              const struct zyl_signing_config_zyl* config,
                              struct zyl_byte_cursor expected_canonical_request_cursor,
                              struct zyl_byte_cursor signature_cursor, struct zyl_byte_cursor ecc_key_pub_x,
                              struct zyl_byte_cursor ecc_key_pub_y);
