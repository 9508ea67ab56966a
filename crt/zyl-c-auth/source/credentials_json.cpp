// Credentials from endpoint JSON, and the metadata client's reply converters.
#include "zyl/auth/credentials_json.h"

#include <cjson/cJSON.h>

#include <cstring>

#include "imds_converters.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"

namespace {

// The metadata client logs under the subject after signing, which has no name.
constexpr zyl_log_subject_t kImdsSubject = static_cast<zyl_log_subject_t>(ZYL_LS_AUTH_SIGNING + 1);

// Logs the reason, raises the parser error and returns null, so that a caller can return its
// result directly.
zyl_credentials* ParserFailure(const char* message) {
  ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "%s", message);
  zyl_raise_error(ZYL_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE);
  return nullptr;
}

// Returns null for a missing member and for one that is not a string, so a numeric "Token": 5
// reads as absent. An empty string is returned as such and left to the caller to judge. The
// pointer belongs to the JSON tree and dies with it.
const char* StringMember(const cJSON* object, const char* name, bool case_sensitive) {
  const cJSON* item =
      case_sensitive ? cJSON_GetObjectItemCaseSensitive(object, name) : cJSON_GetObjectItem(object, name);
  return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : nullptr;
}

// Zeroes every string of the tree: replies carry keys and tokens.
void WipeJson(cJSON* item) {
  // Siblings are walked by the loop and only children recurse, so the stack depth follows the
  // nesting and not the number of members.
  for (; item != nullptr; item = item->next) {
    if (item->valuestring != nullptr) zyl_secure_zero(item->valuestring, std::strlen(item->valuestring));
    if (item->child != nullptr) WipeJson(item->child);
  }
}

// Wiping must come first, as cJSON frees its strings without clearing them. A null root is fine:
// the wipe loop does not run and cJSON_Delete accepts null.
void DeleteJson(cJSON* root) {
  WipeJson(root);
  cJSON_Delete(root);
}

// A NUL-terminated copy of the reply; the common library may count a trailing NUL in the length.
bool CopyTerminated(zyl_allocator* allocator, const zyl_byte_buf* resource, zyl_byte_buf* copy) {
  zyl_byte_cursor text = zyl_byte_cursor_from_buf(resource);
  // One trailing NUL at most is dropped, so that it does not count as part of the text.
  if (text.len > 0 && text.ptr[text.len - 1] == '\0') text.len -= 1;
  if (zyl_byte_buf_init(copy, allocator, text.len + 1) != ZYL_OP_SUCCESS) return false;
  zyl_byte_buf_append(copy, &text);
  // The terminator goes into the extra byte reserved above and is not counted in len: a 10-byte
  // reply gives len 10 in an 11-byte buffer.
  copy->buffer[copy->len] = 0;
  return true;
}

// Returns null when there is no reply, no memory or no valid JSON; the converters tell the first
// case apart by testing resource themselves. The caller frees the tree with DeleteJson.
cJSON* ParseReply(zyl_allocator* allocator, const zyl_byte_buf* resource) {
  if (resource == nullptr) return nullptr;
  zyl_byte_buf copy;
  if (!CopyTerminated(allocator, resource, &copy)) return nullptr;
  cJSON* root = cJSON_ParseWithLength(reinterpret_cast<const char*>(copy.buffer), copy.len);
  // cJSON keeps its own copies of the strings, so the text can be wiped before the tree is used.
  zyl_byte_buf_clean_up_secure(&copy);
  return root;
}

// Null becomes an empty cursor, which zyl_credentials_new takes as no token.
zyl_byte_cursor CursorOf(const char* s) {
  return s == nullptr ? zyl_byte_cursor_from_array(nullptr, 0) : zyl_byte_cursor_from_c_str(s);
}

bool ParseIso8601(const char* text, zyl_date_time* out) {
  zyl_byte_cursor cursor = zyl_byte_cursor_from_c_str(text);
  return zyl_date_time_init_from_str_cursor(out, &cursor, ZYL_DATE_FORMAT_ISO_8601) == ZYL_OP_SUCCESS;
}

// A missing member or one that is not an array leaves the list as it was, and elements that are
// not strings are skipped. The cursors pushed point into the JSON tree, so the list must not be
// read after the tree is deleted.
void ReadStringArray(const cJSON* object, const char* name, zyl_array_list* list) {
  const cJSON* array = cJSON_GetObjectItemCaseSensitive(object, name);
  if (!cJSON_IsArray(array)) return;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, array) {
    if (cJSON_IsString(element) && element->valuestring != nullptr) {
      zyl_byte_cursor cursor = zyl_byte_cursor_from_c_str(element->valuestring);
      zyl_array_list_push_back(list, &cursor);
    }
  }
}

// Stops at the first required member that is missing and returns false; fields read before that
// stay set. The order of the tables therefore decides both which member is logged and how much is
// filled. The cursors stored in info point into the JSON tree.
bool ReadInstanceInfo(const cJSON* root, zyl_imds_instance_info* info) {
  struct Member {
    const char* name;
    zyl_byte_cursor* field;
    bool required;
  };
  // In reading order; arrays and pendingTime sit between as the document lists them.
  const Member before_arrays[] = {{"accountId", &info->account_id, true},
                                  {"architecture", &info->architecture, true},
                                  {"availabilityZone", &info->availability_zone, true}};
  const Member after_arrays[] = {{"imageId", &info->image_id, false},
                                 {"instanceId", &info->instance_id, true},
                                 {"instanceType", &info->instance_type, true},
                                 {"kernelId", &info->kernel_id, false},
                                 {"privateIp", &info->private_ip, false},
                                 {"ramdiskId", &info->ramdisk_id, false},
                                 {"region", &info->region, true},
                                 {"version", &info->version, true}};
  auto read = [&](const Member& m) {
    const char* value = StringMember(root, m.name, true);
    if (value == nullptr) {
      // An absent optional member leaves its field as the caller zeroed it, an empty cursor.
      if (!m.required) return true;
      ZYL_LOGF_ERROR(kImdsSubject, "Failed to parse %s from Json document for nodex instance info.", m.name);
      return false;
    }
    *m.field = CursorOf(value);
    return true;
  };
  for (const Member& m : before_arrays) {
    if (!read(m)) return false;
  }
  ReadStringArray(root, "billingProducts", &info->billing_products);
  ReadStringArray(root, "marketplaceProductCodes", &info->marketplace_product_codes);
  for (const Member& m : after_arrays) {
    if (!read(m)) return false;
  }
  // Read last, so a missing or malformed time still leaves all the other fields filled.
  const char* pending = StringMember(root, "pendingTime", true);
  if (pending == nullptr) {
    ZYL_LOGF_ERROR(kImdsSubject, "Failed to parse pendingTime from Json document for nodex instance info.");
    return false;
  }
  if (!ParseIso8601(pending, &info->pending_time)) {
    ZYL_LOGF_ERROR(kImdsSubject, "pendingTime in instance info Json document is not a valid ISO_8601 date string.");
    return false;
  }
  return true;
}

}  // namespace

// Member names come from options and are matched without regard to case. The id and secret are
// required; the token and expiration are looked up only if a name is given, and their absence is
// an error only if marked required. The tree stays with the caller and may be deleted afterwards,
// since the record has its own strings.
zyl_credentials* zyl_parse_credentials_from_cjson_object(zyl_allocator* allocator, cJSON* document_root,
                                                         const zyl_parse_credentials_from_json_options* options) {
  ZYL_FATAL_ASSERT(options->access_key_id_name != nullptr);
  ZYL_FATAL_ASSERT(options->secrete_access_key_name != nullptr);
  const char* access_key = StringMember(document_root, options->access_key_id_name, false);
  if (access_key == nullptr) return ParserFailure("Failed to parse AccessKeyId from Json document.");
  const char* secret_key = StringMember(document_root, options->secrete_access_key_name, false);
  if (secret_key == nullptr) return ParserFailure("Failed to parse SecretAccessKey from Json document.");

  const char* token = nullptr;
  if (options->token_name != nullptr) {
    token = StringMember(document_root, options->token_name, false);
    if (token == nullptr && options->token_required) return ParserFailure("Failed to parse Token from Json document.");
  }

  // Stands for credentials that do not expire and is kept whenever an optional expiration is
  // absent, empty or malformed. A valid "1970-01-02T00:00:00Z" replaces it with 86400.
  uint64_t expiration = UINT64_MAX;
  if (options->expiration_name != nullptr) {
    const char* text = StringMember(document_root, options->expiration_name, false);
    if (text == nullptr) {
      if (options->expiration_required) return ParserFailure("Failed to parse Expiration from Json document.");
    } else if (*text == '\0') {
      if (options->expiration_required) {
        return ParserFailure("Parsed an unexpected credentials json document with empty expiration.");
      }
    } else {
      zyl_date_time date;
      if (ParseIso8601(text, &date)) {
        expiration = static_cast<uint64_t>(zyl_date_time_as_epoch_secs(&date));
      } else if (options->expiration_required) {
        return ParserFailure("Expiration in Json document is not a valid ISO_8601 date string.");
      } else {
        ZYL_LOGF_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                      "Expiration in Json document is not a valid ISO_8601 date string.");
      }
    }
  }

  if (*access_key == '\0' || *secret_key == '\0') {
    return ParserFailure("Parsed an unexpected credentials json document, either access key, secret key is empty.");
  }
  // An empty optional token is treated like an absent one, so the record ends up with no token at
  // all.
  if (token != nullptr && *token == '\0') {
    if (options->token_required)
      return ParserFailure("Parsed an unexpected credentials json document with empty token.");
    token = nullptr;
  }
  zyl_credentials* credentials =
      zyl_credentials_new(allocator, zyl_byte_cursor_from_c_str(access_key), zyl_byte_cursor_from_c_str(secret_key),
                          CursorOf(token), expiration);
  if (credentials == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "Failed to allocate memory for credentials.");
  }
  return credentials;
}

// Takes NUL-terminated text. The whole tree, secrets included, is wiped before returning, whether
// or not credentials could be made from it.
zyl_credentials* zyl_parse_credentials_from_json_document(zyl_allocator* allocator, const char* json_document,
                                                          const zyl_parse_credentials_from_json_options* options) {
  cJSON* root = cJSON_Parse(json_document);
  if (root == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "Failed to parse document as Json document.");
    return nullptr;
  }
  zyl_credentials* credentials = zyl_parse_credentials_from_cjson_object(allocator, root, options);
  DeleteJson(root);
  return credentials;
}

// Splits the reply at newlines and calls the callback exactly once on every path. The cursors
// point into resource and the list is torn down on return, so the callback must copy what it wants
// to keep. With an error code or no reply the list is empty.
void zyl_imds_convert_line_list(zyl_allocator* allocator, const zyl_byte_buf* resource, int error_code,
                                zyl_imds_client_on_get_array_callback_fn* callback, void* user_data) {
  zyl_array_list lines;
  if (zyl_array_list_init_dynamic(&lines, allocator, 10, sizeof(zyl_byte_cursor)) != ZYL_OP_SUCCESS) {
    // The callback still needs a valid list to look at, so it gets an empty static one that owns
    // no memory. An error passed in takes precedence over the allocation error.
    zyl_array_list_init_static(&lines, nullptr, 0, sizeof(zyl_byte_cursor));
    callback(&lines, error_code != 0 ? error_code : zyl_last_error(), user_data);
    return;
  }
  if (error_code == 0 && resource != nullptr) {
    zyl_byte_cursor rest = zyl_byte_cursor_from_buf(resource);
    if (rest.len > 0 && rest.ptr[rest.len - 1] == '\0') rest.len -= 1;
    while (rest.len > 0) {
      const void* hit = std::memchr(rest.ptr, '\n', rest.len);
      const size_t n = hit == nullptr ? rest.len : static_cast<size_t>(static_cast<const uint8_t*>(hit) - rest.ptr);
      zyl_byte_cursor line = zyl_byte_cursor_from_array(rest.ptr, n);
      // A list cut short is not delivered: it is emptied and the error goes to the callback
      // instead.
      if (zyl_array_list_push_back(&lines, &line) != ZYL_OP_SUCCESS) {
        zyl_array_list_clear(&lines);
        error_code = zyl_last_error();
        break;
      }
      if (hit == nullptr) break;
      // Steps over the newline itself. "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a",
      // because nothing is left after its newline.
      rest = zyl_byte_cursor_from_array(rest.ptr + n + 1, rest.len - n - 1);
    }
  }
  callback(&lines, error_code, user_data);
  if (lines.data != nullptr) zyl_secure_zero(lines.data, lines.current_size);
  zyl_array_list_clean_up(&lines);
}

// Parses the reply with all four members required and lends the result to the callback. error_code
// is passed on unchanged, so a reply that cannot be parsed arrives as null credentials with code
// 0; the callback has to check the pointer too.
void zyl_imds_convert_credentials(zyl_allocator* allocator, const zyl_byte_buf* resource, int error_code,
                                  zyl_imds_client_on_get_credentials_callback_fn* callback, void* user_data) {
  zyl_credentials* credentials = nullptr;
  if (error_code == 0 && resource != nullptr) {
    zyl_byte_buf copy;
    // The document parser reads up to a NUL, which the reply buffer need not have, hence the
    // terminated copy. It holds the secret and is wiped after use.
    if (CopyTerminated(allocator, resource, &copy)) {
      zyl_parse_credentials_from_json_options options{"AccessKeyId", "SecretAccessKey", "Token", "Expiration", true,
                                                      true};
      credentials =
          zyl_parse_credentials_from_json_document(allocator, reinterpret_cast<const char*>(copy.buffer), &options);
      zyl_byte_buf_clean_up_secure(&copy);
    }
  }
  callback(credentials, error_code, user_data);
  // Drops the creation reference, so a callback that wants to keep the credentials must acquire
  // them. Null is accepted.
  zyl_credentials_release(credentials);
}

// Reads the three members of the profile and calls the callback once, whatever happens. The
// outcome of parsing does not change error_code: a rejected reply shows up as empty id and name
// cursors.
void zyl_imds_convert_iam_profile(zyl_allocator* allocator, const zyl_byte_buf* resource, int error_code,
                                  zyl_imds_client_on_get_iam_profile_callback_fn* callback, void* user_data) {
  zyl_imds_iam_profile profile;
  // Every failure below still hands profile to the callback, so its fields need defined values
  // from the start.
  std::memset(&profile, 0, sizeof(profile));
  cJSON* root = ParseReply(allocator, resource);
  if (resource != nullptr && root == nullptr) {
    ZYL_LOGF_ERROR(kImdsSubject, "Failed to parse document as Json document for iam profile.");
  } else if (root != nullptr) {
    const char* last_updated = StringMember(root, "LastUpdated", true);
    const char* qrn = StringMember(root, "InstanceProfileQrn", true);
    const char* id = StringMember(root, "InstanceProfileId", true);
    if (last_updated == nullptr) {
      ZYL_LOGF_ERROR(kImdsSubject, "Failed to parse LastUpdated from Json document for iam profile.");
    } else if (qrn == nullptr) {
      ZYL_LOGF_ERROR(kImdsSubject, "Failed to parse InstanceProfileQrn from Json document for iam profile.");
    } else if (id == nullptr) {
      ZYL_LOGF_ERROR(kImdsSubject, "Failed to parse InstanceProfileId from Json document for iam profile.");
    } else if (*last_updated == '\0' || *qrn == '\0' || *id == '\0') {
      ZYL_LOGF_ERROR(kImdsSubject, "Parsed an unexpected Json document fro iam profile.");
    } else if (!ParseIso8601(last_updated, &profile.last_updated)) {
      ZYL_LOGF_ERROR(kImdsSubject, "LastUpdate in iam profile Json document is not a valid ISO_8601 date string.");
    } else {
      // Set only after all checks have passed, so the callback sees both cursors or neither.
      profile.instance_profile_qrn = CursorOf(qrn);
      profile.instance_profile_id = CursorOf(id);
    }
  }
  callback(&profile, error_code, user_data);
  // The cursors in profile point into this tree, so it has to outlive the callback.
  DeleteJson(root);
}

// The info passed to the callback may be only partly filled: ReadInstanceInfo stops at the first
// missing required member and logs it, and error_code is passed on as received.
void zyl_imds_convert_instance_info(zyl_allocator* allocator, const zyl_byte_buf* resource, int error_code,
                                    zyl_imds_client_on_get_instance_info_callback_fn* callback, void* user_data) {
  zyl_imds_instance_info info;
  // Has to precede the list set-up: if the first list fails, the second is never initialised, yet
  // both are cleaned up at the end.
  std::memset(&info, 0, sizeof(info));
  const bool lists =
      zyl_array_list_init_dynamic(&info.billing_products, allocator, 10, sizeof(zyl_byte_cursor)) == ZYL_OP_SUCCESS &&
      zyl_array_list_init_dynamic(&info.marketplace_product_codes, allocator, 10, sizeof(zyl_byte_cursor)) ==
          ZYL_OP_SUCCESS;
  // Without both lists the reply is not parsed at all, and the callback gets an info with no
  // members read.
  cJSON* root = lists ? ParseReply(allocator, resource) : nullptr;
  if (lists && resource != nullptr && root == nullptr) {
    ZYL_LOGF_ERROR(kImdsSubject, "Failed to parse document as Json document for nodex instance info.");
  } else if (root != nullptr) {
    ReadInstanceInfo(root, &info);
  }
  callback(&info, error_code, user_data);
  // The lists and the tree are released only after the callback returns; the list entries and the
  // string fields all point into the tree.
  zyl_array_list_clean_up(&info.billing_products);
  zyl_array_list_clean_up(&info.marketplace_product_codes);
  DeleteJson(root);
}
