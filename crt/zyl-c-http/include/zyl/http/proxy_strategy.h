// Authentication with an HTTP proxy: strategies (shareable factories) and
// the negotiators they make for each connection attempt.
#pragma once

#include "zyl/common/ref_count.h"
#include "zyl/http/connection.h"

struct zyl_http_proxy_strategy;
struct zyl_http_proxy_negotiator;
struct zyl_string;

typedef struct zyl_http_proxy_negotiator*(zyl_http_proxy_create_negotiator_fn)(
    struct zyl_http_proxy_strategy* strategy, struct zyl_allocator* allocator);

struct zyl_http_proxy_strategy_vtable {
  zyl_http_proxy_create_negotiator_fn* create_negotiator;
};

struct zyl_http_proxy_strategy {
  struct zyl_ref_count ref_count;
  struct zyl_http_proxy_strategy_vtable* vtable;
  void* impl;
  enum zyl_http_proxy_connection_type proxy_connection_type;
};

enum zyl_proxy_negotiation_connect_state {
  ZYL_PNCS_READY = 0,
  ZYL_PNCS_IN_PROGRESS = 1,
  ZYL_PNCS_SUCCESS = 2,
  ZYL_PNCS_FAILURE = 3,
};

enum zyl_http_proxy_negotiation_retry_directive {
  ZYL_HPNRD_STOP = 0,
  ZYL_HPNRD_NEW_CONNECTION = 1,
  ZYL_HPNRD_CURRENT_CONNECTION = 2,
};

// The CONNECT must not be sent.
typedef void(zyl_http_proxy_negotiation_terminate_fn)(struct zyl_http_message* message, int error_code,
                                                      void* internal_proxy_user_data);
// Send the CONNECT.
typedef void(zyl_http_proxy_negotiation_http_request_forward_fn)(struct zyl_http_message* message,
                                                                 void* internal_proxy_user_data);

typedef int(zyl_http_proxy_negotiation_http_request_transform_fn)(struct zyl_http_proxy_negotiator* negotiator,
                                                                  struct zyl_http_message* message);
typedef void(zyl_http_proxy_negotiation_http_request_transform_async_fn)(
    struct zyl_http_proxy_negotiator* negotiator, struct zyl_http_message* message,
    zyl_http_proxy_negotiation_terminate_fn* negotiation_termination_callback,
    zyl_http_proxy_negotiation_http_request_forward_fn* negotiation_http_request_forward_callback,
    void* internal_proxy_user_data);
typedef int(zyl_http_proxy_negotiation_connect_on_incoming_headers_fn)(struct zyl_http_proxy_negotiator* negotiator,
                                                                      enum zyl_http_header_block header_block,
                                                                      const struct zyl_http_header* header_array,
                                                                      size_t num_headers);
typedef int(zyl_http_proxy_negotiator_connect_status_fn)(struct zyl_http_proxy_negotiator* negotiator,
                                                         int status_code);
typedef int(zyl_http_proxy_negotiator_connect_on_incoming_body_fn)(struct zyl_http_proxy_negotiator* negotiator,
                                                                   const struct zyl_byte_cursor* data);
typedef enum zyl_http_proxy_negotiation_retry_directive(zyl_http_proxy_negotiator_get_retry_directive_fn)(
    struct zyl_http_proxy_negotiator* negotiator);

struct zyl_http_proxy_negotiator_forwarding_vtable {
  zyl_http_proxy_negotiation_http_request_transform_fn* forward_request_transform;
};

struct zyl_http_proxy_negotiator_tunnelling_vtable {
  zyl_http_proxy_negotiation_http_request_transform_async_fn* connect_request_transform;
  zyl_http_proxy_negotiation_connect_on_incoming_headers_fn* on_incoming_headers_callback;  // optional
  zyl_http_proxy_negotiator_connect_status_fn* on_status_callback;                         // optional
  zyl_http_proxy_negotiator_connect_on_incoming_body_fn* on_incoming_body_callback;        // optional
  zyl_http_proxy_negotiator_get_retry_directive_fn* get_retry_directive;                   // optional
};

struct zyl_http_proxy_negotiator {
  struct zyl_ref_count ref_count;
  void* impl;
  union {
    struct zyl_http_proxy_negotiator_forwarding_vtable* forwarding_vtable;
    struct zyl_http_proxy_negotiator_tunnelling_vtable* tunnelling_vtable;
  } strategy_vtable;
};

struct zyl_http_proxy_strategy_basic_auth_options {
  enum zyl_http_proxy_connection_type proxy_connection_type;  // forward or tunnel
  struct zyl_byte_cursor user_name;
  struct zyl_byte_cursor password;
};

// Token callbacks return an owned string, or null with *out_error_code set.
typedef struct zyl_string*(zyl_http_proxy_negotiation_get_token_sync_fn)(void* user_data, int* out_error_code);
typedef struct zyl_string*(zyl_http_proxy_negotiation_get_challenge_token_sync_fn)(
    void* user_data, const struct zyl_byte_cursor* challenge_context, int* out_error_code);

struct zyl_http_proxy_strategy_tunneling_kerberos_options {
  zyl_http_proxy_negotiation_get_token_sync_fn* get_token;
  void* get_token_user_data;
};

struct zyl_http_proxy_strategy_tunneling_ntlm_options {
  zyl_http_proxy_negotiation_get_token_sync_fn* get_token;
  zyl_http_proxy_negotiation_get_challenge_token_sync_fn* get_challenge_token;
  void* get_challenge_token_user_data;  // of both callbacks
};

struct zyl_http_proxy_strategy_tunneling_sequence_options {
  struct zyl_http_proxy_strategy** strategies;
  uint32_t strategy_count;
};

struct zyl_http_proxy_strategy_tunneling_adaptive_options {
  struct zyl_http_proxy_strategy_tunneling_kerberos_options* kerberos_options;  // optional
  struct zyl_http_proxy_strategy_tunneling_ntlm_options* ntlm_options;          // optional
};

struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_basic_auth(
    struct zyl_allocator* allocator, struct zyl_http_proxy_strategy_basic_auth_options* config);
struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_tunneling_one_time_identity(
    struct zyl_allocator* allocator);
struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_forwarding_identity(struct zyl_allocator* allocator);
struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_tunneling_kerberos(
    struct zyl_allocator* allocator, struct zyl_http_proxy_strategy_tunneling_kerberos_options* config);
struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_tunneling_ntlm(
    struct zyl_allocator* allocator, struct zyl_http_proxy_strategy_tunneling_ntlm_options* config);
struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_tunneling_ntlm_credential(
    struct zyl_allocator* allocator, struct zyl_http_proxy_strategy_tunneling_ntlm_options* config);
struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_tunneling_sequence(
    struct zyl_allocator* allocator, struct zyl_http_proxy_strategy_tunneling_sequence_options* config);
struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_tunneling_adaptive(
    struct zyl_allocator* allocator, struct zyl_http_proxy_strategy_tunneling_adaptive_options* config);

struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_acquire(struct zyl_http_proxy_strategy* proxy_strategy);
void zyl_http_proxy_strategy_release(struct zyl_http_proxy_strategy* proxy_strategy);
struct zyl_http_proxy_negotiator* zyl_http_proxy_strategy_create_negotiator(
    struct zyl_http_proxy_strategy* strategy, struct zyl_allocator* allocator);

struct zyl_http_proxy_negotiator* zyl_http_proxy_negotiator_acquire(struct zyl_http_proxy_negotiator* negotiator);
void zyl_http_proxy_negotiator_release(struct zyl_http_proxy_negotiator* negotiator);
enum zyl_http_proxy_negotiation_retry_directive zyl_http_proxy_negotiator_get_retry_directive(
    struct zyl_http_proxy_negotiator* negotiator);
// The number of members of a sequence strategy (0 for other kinds); for tests.
size_t zyl_http_proxy_strategy_sequence_size(const struct zyl_http_proxy_strategy* strategy);
