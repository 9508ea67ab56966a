// Client of the compute instance's metadata service: session tokens shared by
// all queries, a fallback to token-less requests, and per-resource getters.
#pragma once

#include "zyl/auth/credentials.h"
#include "zyl/auth/http_function_table.h"
#include "zyl/auth/imds_types.h"

// Declared by name alone, since the header just passes pointers to them.
struct zyl_allocator;
struct zyl_client_bootstrap;
struct zyl_retry_strategy;
struct zyl_imds_client;

// V2 is 0, so options cleared to zero select it without naming a version.
enum zyl_imds_protocol_version { IMDS_PROTOCOL_V2 = 0, IMDS_PROTOCOL_V1 = 1 };

// Zeroed options are valid once bootstrap is set: the version is then V2, and the null retry
// strategy and function table select the defaults.
struct zyl_imds_client_options {
  struct zyl_credentials_provider_shutdown_options shutdown_options;  // called once the client is gone
  struct zyl_client_bootstrap* bootstrap;                             // required
  struct zyl_retry_strategy* retry_strategy;                          // null: one retry with back-off
  enum zyl_imds_protocol_version imds_version;
  // A custom table needs the get-connection slot as well. The table from
  // zyl_auth_http_default_function_table leaves it null and does not suit this client.
  const struct zyl_auth_http_function_table* function_table;  // null: the metadata default
};

// The caller gives its reference back with zyl_imds_client_release.
struct zyl_imds_client* zyl_imds_client_new(struct zyl_allocator* allocator,
                                            const struct zyl_imds_client_options* options);
// Balance each acquire with one release. An unbalanced acquire keeps the client alive, and its
// shutdown callback does not run.
struct zyl_imds_client* zyl_imds_client_acquire(struct zyl_imds_client* client);
// Returning from here does not mean the client is gone. Whatever the client still uses should be
// torn down from the shutdown callback.
void zyl_imds_client_release(struct zyl_imds_client* client);

// Each returns 0 once the query has started (its callback then runs exactly
// once) or -1 with the thread's error set.
int zyl_imds_client_get_resource_async(struct zyl_imds_client* client, struct zyl_byte_cursor resource_path,
                                       zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
// The getters from here on take no resource path, unlike zyl_imds_client_get_resource_async; the
// caller supplies just the callback and its context. Memory behind user_data is freed in the
// callback after a 0 return, and by the caller itself after -1, because then no callback follows.
int zyl_imds_client_get_instance_id(struct zyl_imds_client* client,
                                    zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
// First of two steps towards credentials: the role name found here is the role_name that
// zyl_imds_client_get_credentials expects.
int zyl_imds_client_get_attached_iam_role(struct zyl_imds_client* client,
                                          zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
// Answers through the array callback, because an instance can have several groups. The callback
// type differs from the single-resource one, so one handler cannot serve both.
int zyl_imds_client_get_security_groups(struct zyl_imds_client* client,
                                        zyl_imds_client_on_get_array_callback_fn* callback, void* user_data);
// Needs the role name beforehand, usually from zyl_imds_client_get_attached_iam_role. Its callback
// type is specific to credentials, so the receiver does not parse the reply.
int zyl_imds_client_get_credentials(struct zyl_imds_client* client, struct zyl_byte_cursor role_name,
                                    zyl_imds_client_on_get_credentials_callback_fn* callback, void* user_data);
int zyl_imds_client_get_kel_id(struct zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                               void* user_data);
int zyl_imds_client_get_kel_launch_index(struct zyl_imds_client* client,
                                         zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
int zyl_imds_client_get_kel_manifest_path(struct zyl_imds_client* client,
                                          zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
int zyl_imds_client_get_instance_action(struct zyl_imds_client* client,
                                        zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
int zyl_imds_client_get_instance_type(struct zyl_imds_client* client,
                                      zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
int zyl_imds_client_get_mac_address(struct zyl_imds_client* client,
                                    zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
int zyl_imds_client_get_private_ip_address(struct zyl_imds_client* client,
                                           zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
int zyl_imds_client_get_availability_zone(struct zyl_imds_client* client,
                                          zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
// Despite the plural name this uses the single-resource callback, so a handler written for the
// array getters does not fit.
int zyl_imds_client_get_product_codes(struct zyl_imds_client* client,
                                      zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
int zyl_imds_client_get_public_key(struct zyl_imds_client* client,
                                   zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
int zyl_imds_client_get_ramdisk_id(struct zyl_imds_client* client,
                                   zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
int zyl_imds_client_get_reservation_id(struct zyl_imds_client* client,
                                       zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
// Uses the array callback, unlike zyl_imds_client_get_kel_id, which yields a single value.
int zyl_imds_client_get_ancestor_kel_ids(struct zyl_imds_client* client,
                                         zyl_imds_client_on_get_array_callback_fn* callback, void* user_data);
int zyl_imds_client_get_block_device_mapping(struct zyl_imds_client* client,
                                             zyl_imds_client_on_get_array_callback_fn* callback, void* user_data);
// The user_data parameter is the caller's context pointer, as in the other getters, and not the
// instance's user data, which arrives through the callback.
int zyl_imds_client_get_user_data(struct zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                                  void* user_data);
int zyl_imds_client_get_instance_signature(struct zyl_imds_client* client,
                                           zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data);
// Has its own callback type, so the profile reaches the caller as a structure and not as raw text.
int zyl_imds_client_get_iam_profile(struct zyl_imds_client* client,
                                    zyl_imds_client_on_get_iam_profile_callback_fn* callback, void* user_data);
// Also has its own callback type; one query can replace several of the single-value getters when
// more than one property is needed.
int zyl_imds_client_get_instance_info(struct zyl_imds_client* client,
                                      zyl_imds_client_on_get_instance_info_callback_fn* callback, void* user_data);
