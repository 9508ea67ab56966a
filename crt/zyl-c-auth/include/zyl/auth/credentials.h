// Immutable reference-counted credentials, the P-256 key derivation of
// version-4a signing, and the credentials providers that produce them.
#pragma once

#include "zyl/common/atomics.h"
#include "zyl/common/byte_buf.h"
#include "zyl/common/linked_list.h"

// Declared without a body, so users of this header hold pointers and go through the functions
// below.
struct zyl_credentials;
struct zyl_ecc_key_pair;
struct zyl_string;

// The expiration is in seconds, while the cached provider's refresh time is in milliseconds and
// zyl_io_clock_fn writes nanoseconds. Convert before comparing: 900 s is 900000 ms or 900000000000
// ns.
struct zyl_credentials* zyl_credentials_new(struct zyl_allocator* allocator, struct zyl_byte_cursor access_key_id,
                                            struct zyl_byte_cursor secret_access_key,
                                            struct zyl_byte_cursor session_token,
                                            uint64_t expiration_timepoint_seconds);
// Takes the same values in the same order as zyl_credentials_new. The three strings share one
// type, so the compiler does not notice swapped arguments.
struct zyl_credentials* zyl_credentials_new_from_string(struct zyl_allocator* allocator,
                                                        const struct zyl_string* access_key_id,
                                                        const struct zyl_string* secret_access_key,
                                                        const struct zyl_string* session_token,
                                                        uint64_t expiration_timepoint_seconds);
// Takes its own reference on the key pair; such credentials carry no secret.
struct zyl_credentials* zyl_credentials_new_ecc(struct zyl_allocator* allocator, struct zyl_byte_cursor access_key_id,
                                                struct zyl_ecc_key_pair* ecc_key, struct zyl_byte_cursor session_token,
                                                uint64_t expiration_timepoint_seconds);
// The source has to carry a secret, because the key pair is derived from the access key id and the
// secret; credentials made by zyl_credentials_new_ecc have none. Deriving twice from the same
// source gives the same key.
struct zyl_credentials* zyl_credentials_new_ecc_from_zyl_credentials(struct zyl_allocator* allocator,
                                                                     const struct zyl_credentials* credentials);
// Balance each acquire with one zyl_credentials_release, or the secret is never wiped.
struct zyl_credentials* zyl_credentials_acquire(struct zyl_credentials* credentials);
// Wipes the secret and the token before freeing them.
void zyl_credentials_release(struct zyl_credentials* credentials);

struct zyl_byte_cursor zyl_credentials_get_access_key_id(const struct zyl_credentials* credentials);
// The secret is wiped when the credentials are freed, so hold a reference for as long as the
// cursor is in use.
struct zyl_byte_cursor zyl_credentials_get_secret_access_key(const struct zyl_credentials* credentials);
struct zyl_byte_cursor zyl_credentials_get_session_token(const struct zyl_credentials* credentials);
uint64_t zyl_credentials_get_expiration_timepoint_seconds(const struct zyl_credentials* credentials);
// Credentials built around a key pair have no secret, so a signer has to choose between this and
// the secret before it starts.
struct zyl_ecc_key_pair* zyl_credentials_get_ecc_key_pair(const struct zyl_credentials* credentials);

// Deterministic: the same access key id and secret give the same key pair.
struct zyl_ecc_key_pair* zyl_ecc_key_pair_new_ecdsa_p256_key_from_zyl_credentials(
    struct zyl_allocator* allocator, const struct zyl_credentials* credentials);

// Big-endian unsigned comparison in time independent of the bytes; result -1, 0 or 1.
int zyl_be_bytes_compare_constant_time(const struct zyl_byte_buf* lhs_raw_be_bigint,
                                       const struct zyl_byte_buf* rhs_raw_be_bigint, int* comparison_result);
// Adds one in place; a carry out of the top byte is lost.
void zyl_be_bytes_add_one_constant_time(struct zyl_byte_buf* raw_be_bigint);

// Providers.

struct zyl_credentials_provider;

// Receives the outcome of a request: credentials or an error_code, together with the user_data
// given when asking.
typedef void(zyl_on_get_credentials_complete_fn)(struct zyl_credentials* credentials, int error_code,
                                                 void* user_data);
typedef void(zyl_credentials_provider_shutdown_completed_fn)(void* user_data);
// The int describes the call itself; credentials arrive through callback. A provider can thus
// answer later, after network work, without blocking the caller.
typedef int(zyl_credentials_provider_get_credentials_fn)(struct zyl_credentials_provider* provider,
                                                         zyl_on_get_credentials_complete_fn callback,
                                                         void* user_data);
typedef void(zyl_credentials_provider_destroy_fn)(struct zyl_credentials_provider* provider);

// What differs between kinds of provider. Both functions receive the common provider struct and
// find their own state through its impl pointer.
struct zyl_credentials_provider_vtable {
  zyl_credentials_provider_get_credentials_fn* get_credentials;
  zyl_credentials_provider_destroy_fn* destroy;
};

// Embedded by value as the first member of each provider options struct here. shutdown_user_data
// has to stay valid until the callback has run.
struct zyl_credentials_provider_shutdown_options {
  zyl_credentials_provider_shutdown_completed_fn* shutdown_callback;
  void* shutdown_user_data;
};

// Common part of every kind of provider. impl is untyped, so vtable and impl must belong to the
// same kind; a mismatch compiles and then reads the wrong memory.
struct zyl_credentials_provider {
  struct zyl_credentials_provider_vtable* vtable;
  struct zyl_allocator* allocator;
  struct zyl_credentials_provider_shutdown_options shutdown_options;
  void* impl;
  // Atomic, so references can be taken and dropped on different threads.
  struct zyl_atomic_var ref_count;
};

// One pending request, kept with its callback until an answer can be given. The embedded node
// links the query itself into a list, so a query can be on one list at a time and must stay in
// memory while linked.
struct zyl_credentials_query {
  struct zyl_linked_list_node node;
  struct zyl_credentials_provider* provider;
  zyl_on_get_credentials_complete_fn* callback;
  void* user_data;
};

// Has no expiration field, unlike the arguments of zyl_credentials_new.
struct zyl_credentials_provider_static_options {
  struct zyl_credentials_provider_shutdown_options shutdown_options;
  struct zyl_byte_cursor access_key_id;
  struct zyl_byte_cursor secret_access_key;
  struct zyl_byte_cursor session_token;
};

struct zyl_credentials_provider_environment_options {
  struct zyl_credentials_provider_shutdown_options shutdown_options;
};

// Like a provider's get_credentials, with delegate_user_data in place of the provider. The two
// pointers have different owners: delegate_user_data belongs to whoever set up the delegate,
// callback_user_data to the requester, and the latter has to be passed to callback.
typedef int(zyl_credentials_provider_delegate_get_credentials_fn)(void* delegate_user_data,
                                                                  zyl_on_get_credentials_complete_fn callback,
                                                                  void* callback_user_data);

struct zyl_credentials_provider_delegate_options {
  struct zyl_credentials_provider_shutdown_options shutdown_options;
  zyl_credentials_provider_delegate_get_credentials_fn* get_credentials;
  // A bare pointer with no release function beside it; its owner keeps it valid while requests can
  // still arrive, and can use the shutdown callback to free it.
  void* delegate_user_data;
};

// Writes nanoseconds; 0 on success.
typedef int(zyl_io_clock_fn)(uint64_t* current_time);

// Wraps source and keeps its answer for a while. The 15-minute refresh of the default chain is
// 900000 in refresh_time_in_milliseconds.
struct zyl_credentials_provider_cached_options {
  struct zyl_credentials_provider_shutdown_options shutdown_options;
  struct zyl_credentials_provider* source;
  uint64_t refresh_time_in_milliseconds;
  // Both clocks have the same type, so swapping them compiles. Credentials expire in calendar
  // time, which a clock counting from an arbitrary start cannot be compared with.
  zyl_io_clock_fn* high_res_clock_fn;
  zyl_io_clock_fn* system_clock_fn;
};

// providers points to provider_count pointers, and their order matters: the earlier source is
// preferred.
struct zyl_credentials_provider_chain_options {
  struct zyl_credentials_provider_shutdown_options shutdown_options;
  struct zyl_credentials_provider* const* providers;
  size_t provider_count;
};

int zyl_credentials_provider_get_credentials(struct zyl_credentials_provider* provider,
                                             zyl_on_get_credentials_complete_fn callback, void* user_data);
struct zyl_credentials_provider* zyl_credentials_provider_acquire(struct zyl_credentials_provider* provider);
void zyl_credentials_provider_release(struct zyl_credentials_provider* provider);
// Code that holds a reference calls zyl_credentials_provider_release instead, since other holders
// may still be using the provider.
void zyl_credentials_provider_destroy(struct zyl_credentials_provider* provider);
// Takes no shutdown options, so a constructor has to store those in the provider separately.
void zyl_credentials_provider_init_base(struct zyl_credentials_provider* provider, struct zyl_allocator* allocator,
                                        struct zyl_credentials_provider_vtable* vtable, void* impl);
// Needs the provider's stored callback and user data, so it has to run before the provider's
// memory is freed.
void zyl_credentials_provider_invoke_shutdown_callback(struct zyl_credentials_provider* provider);
// Pair with zyl_credentials_query_clean_up once the query has been answered.
void zyl_credentials_query_init(struct zyl_credentials_query* query, struct zyl_credentials_provider* provider,
                                zyl_on_get_credentials_complete_fn* callback, void* user_data);
void zyl_credentials_query_clean_up(struct zyl_credentials_query* query);

struct zyl_credentials_provider* zyl_credentials_provider_new_static(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_static_options* options);
struct zyl_credentials_provider* zyl_credentials_provider_new_environment(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_environment_options* options);
struct zyl_credentials_provider* zyl_credentials_provider_new_delegate(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_delegate_options* options);
struct zyl_credentials_provider* zyl_credentials_provider_new_cached(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_cached_options* options);
struct zyl_credentials_provider* zyl_credentials_provider_new_chain(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_chain_options* options);
