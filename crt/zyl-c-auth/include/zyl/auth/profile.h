// The config and credentials files: named profiles of properties, their
// parser, the merge of both files, path and profile-name resolution.
#pragma once

#include "zyl/common/hash_table.h"

struct zyl_byte_buf;
struct zyl_byte_cursor;
struct zyl_credentials;
struct zyl_string;

enum zyl_profile_source_type { ZYL_PST_NONE = 0, ZYL_PST_CONFIG = 1, ZYL_PST_CREDENTIALS = 2 };

struct zyl_profile_property {
  struct zyl_allocator* allocator;
  struct zyl_string* name;
  struct zyl_string* value;
  // Name string to value string, both owned.
  struct zyl_hash_table sub_properties;
  bool is_empty_valued;
};

struct zyl_profile {
  struct zyl_allocator* allocator;
  struct zyl_string* name;
  // Property name (the property's own string) to property.
  struct zyl_hash_table properties;
  bool has_profile_prefix;
};

struct zyl_profile_collection {
  struct zyl_allocator* allocator;
  enum zyl_profile_source_type profile_source;
  // Profile name (the profile's own string) to profile.
  struct zyl_hash_table profiles;
};

struct zyl_profile_collection* zyl_profile_collection_new_from_file(struct zyl_allocator* allocator,
                                                                    const struct zyl_string* file_path,
                                                                    enum zyl_profile_source_type source);
struct zyl_profile_collection* zyl_profile_collection_new_from_buffer(struct zyl_allocator* allocator,
                                                                      const struct zyl_byte_buf* buffer,
                                                                      enum zyl_profile_source_type source);
// Credentials values win over config values; either source may be null.
struct zyl_profile_collection* zyl_profile_collection_new_from_merge(
    struct zyl_allocator* allocator, const struct zyl_profile_collection* config_profiles,
    const struct zyl_profile_collection* credentials_profiles);
void zyl_profile_collection_destroy(struct zyl_profile_collection* profile_collection);
const struct zyl_profile* zyl_profile_collection_get_profile(const struct zyl_profile_collection* profile_collection,
                                                             const struct zyl_string* profile_name);
size_t zyl_profile_collection_get_profile_count(const struct zyl_profile_collection* profile_collection);

struct zyl_profile* zyl_profile_new(struct zyl_allocator* allocator, const struct zyl_byte_cursor* name,
                                    bool has_profile_prefix);
void zyl_profile_destroy(struct zyl_profile* profile);
const struct zyl_profile_property* zyl_profile_get_property(const struct zyl_profile* profile,
                                                            const struct zyl_string* property_name);
size_t zyl_profile_get_property_count(const struct zyl_profile* profile);

struct zyl_profile_property* zyl_profile_property_new(struct zyl_allocator* allocator,
                                                      const struct zyl_byte_cursor* name,
                                                      const struct zyl_byte_cursor* value);
const struct zyl_string* zyl_profile_property_get_sub_property(const struct zyl_profile_property* property,
                                                               const struct zyl_string* sub_property_name);
size_t zyl_profile_property_get_sub_property_count(const struct zyl_profile_property* property);

// Needs "zyl_access_key_id" and "zyl_secret_access_key"; never expires.
struct zyl_credentials* zyl_credentials_new_from_profile(struct zyl_allocator* allocator,
                                                         const struct zyl_profile* profile);

// Override (non-null pointer) over the environment over "~/.zyl/...", with "~"
// expanded and separators normalised; null when nothing usable results.
struct zyl_string* zyl_get_credentials_file_path(struct zyl_allocator* allocator,
                                                 const struct zyl_byte_cursor* override_path);
struct zyl_string* zyl_get_config_file_path(struct zyl_allocator* allocator,
                                            const struct zyl_byte_cursor* override_path);
// "ZYL_PROFILE" over the override over "default".
struct zyl_string* zyl_get_profile_name(struct zyl_allocator* allocator, const struct zyl_byte_cursor* override_name);
