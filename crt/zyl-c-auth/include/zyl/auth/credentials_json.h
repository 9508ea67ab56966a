// Credentials from the JSON replies of credential endpoints.
#pragma once

#include <stdbool.h>

struct cJSON;
struct zyl_allocator;
struct zyl_credentials;

struct zyl_parse_credentials_from_json_options {
  // The first two are required; null token or expiration names skip them.
  const char* access_key_id_name;
  const char* secrete_access_key_name;
  const char* token_name;
  const char* expiration_name;
  bool token_required;
  bool expiration_required;
};

// Members are matched ignoring case. Null with
// ZYL_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE for a document of the wrong shape.
struct zyl_credentials* zyl_parse_credentials_from_cjson_object(
    struct zyl_allocator* allocator, struct cJSON* document_root,
    const struct zyl_parse_credentials_from_json_options* options);
// Wipes the parsed tree's strings before freeing it.
struct zyl_credentials* zyl_parse_credentials_from_json_document(
    struct zyl_allocator* allocator, const char* json_document,
    const struct zyl_parse_credentials_from_json_options* options);
