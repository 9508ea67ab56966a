// AssumeRole request body, session name, XML reply and failure classes.
#include "sts_document.h"

#include <cinttypes>
#include <cstdio>

#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/string.h"
#include "zyl/common/system_info.h"
#include "zyl/common/uri.h"
#include "zyl/common/xml_parser.h"
#include "zyl/http/http.h"
#include "zyl/io/io.h"

namespace {

// Turns AssumeRole data into bytes and back without touching the network: one function builds the
// form body, one settles the session name, one reads the reply and one sorts a failure for the
// retry logic. Reading the reply is a callback walk: the parser calls OnNode, OnNode recurses into
// the wrapper elements and hands the wanted values to Keep, and a Walk on the entry function's
// stack collects them. The entry function then judges the Walk and destroys its strings, whether
// or not credentials came of it.
struct Walk {
  zyl_allocator* allocator;
  const void* log_id;
  zyl_string* access_key_id;
  zyl_string* secret_access_key;
  zyl_string* session_token;
  // Set when a node's name could not be read. That failure is already logged, so the entry
  // function skips its parser-failure branch and lets the check for the three values decide.
  bool nameless;
};

// The new string is made before the old one is destroyed, so a failed allocation leaves the slot
// as it was. Nothing is reported here: a slot that stays null is caught by the check after the
// walk. If an element occurs twice, the later value replaces the earlier one, which is wiped.
void Keep(Walk* walk, zyl_string** slot, zyl_byte_cursor body) {
  zyl_string* value = zyl_string_new_from_cursor(walk->allocator, &body);
  if (value == nullptr) return;
  zyl_string_destroy_secure(*slot);
  *slot = value;
}

bool OnNode(zyl_xml_parser* parser, zyl_xml_node* node, void* user_data) {
  auto* walk = static_cast<Walk*>(user_data);
  zyl_byte_cursor name;
  if (zyl_xml_node_get_name(node, &name) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p): While parsing credentials xml response for sts credentials provider, could not get xml "
                   "node name for function s_on_node_encountered_fn.",
                   walk->log_id);
    walk->nameless = true;
    return false;
  }
  // Wrapper names are matched at whatever level they turn up, and OnNode passes itself on for
  // their children, so the nesting order is not checked.
  if (zyl_byte_cursor_eq_c_str_ignore_case(&name, "AssumeRoleResponse") ||
      zyl_byte_cursor_eq_c_str_ignore_case(&name, "AssumeRoleResult") ||
      zyl_byte_cursor_eq_c_str_ignore_case(&name, "Credentials")) {
    return zyl_xml_node_traverse(parser, node, OnNode, walk) == ZYL_OP_SUCCESS;
  }
  // Stays null for an element with any other name; such a node is passed over without a look at
  // its children, and the walk goes on.
  zyl_string** slot = nullptr;
  if (zyl_byte_cursor_eq_c_str_ignore_case(&name, "AccessKeyId")) slot = &walk->access_key_id;
  if (zyl_byte_cursor_eq_c_str_ignore_case(&name, "SecretAccessKey")) slot = &walk->secret_access_key;
  if (zyl_byte_cursor_eq_c_str_ignore_case(&name, "SessionToken")) slot = &walk->session_token;
  if (slot != nullptr) {
    zyl_byte_cursor body;
    if (zyl_xml_node_as_body(parser, node, &body) != ZYL_OP_SUCCESS) return false;
    // Of the three values only the access key id is written to the log; the secret key and the
    // session token must stay out of it.
    if (slot == &walk->access_key_id) {
      ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): Read AccessKeyId %.*s", walk->log_id,
                     static_cast<int>(body.len), reinterpret_cast<const char*>(body.ptr));
    }
    Keep(walk, slot, body);
  }
  return true;
}

}  // namespace

// Appends to a buffer the caller has initialised and stops at the first failure, leaving in it
// what was appended so far. The two caller-supplied values are URI-encoded because a raw '&' or
// '=' would split the form: a session name "a&b" goes out as "a%26b".
int zyl_sts_append_assume_role_body(zyl_byte_buf* body, zyl_byte_cursor role_qrn, zyl_byte_cursor session_name,
                                    uint16_t duration_seconds) {
  // The largest uint16_t, 65535, takes five digits and a NUL, so eight bytes are enough.
  char duration[8];
  snprintf(duration, sizeof(duration), "%u", static_cast<unsigned>(duration_seconds));
  zyl_byte_cursor prefix = zyl_byte_cursor_from_c_str("Version=2011-06-15&Action=AssumeRole&RoleQrn=");
  zyl_byte_cursor session_key = zyl_byte_cursor_from_c_str("&RoleSessionName=");
  zyl_byte_cursor duration_key = zyl_byte_cursor_from_c_str("&DurationSeconds=");
  zyl_byte_cursor duration_text = zyl_byte_cursor_from_c_str(duration);
  if (zyl_byte_buf_append_dynamic(body, &prefix) != ZYL_OP_SUCCESS ||
      zyl_byte_buf_append_encoding_uri_param(body, &role_qrn) != ZYL_OP_SUCCESS ||
      zyl_byte_buf_append_dynamic(body, &session_key) != ZYL_OP_SUCCESS ||
      zyl_byte_buf_append_encoding_uri_param(body, &session_name) != ZYL_OP_SUCCESS ||
      zyl_byte_buf_append_dynamic(body, &duration_key) != ZYL_OP_SUCCESS ||
      zyl_byte_buf_append_dynamic(body, &duration_text) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

zyl_string* zyl_sts_session_name_from_profile(zyl_allocator* allocator, const zyl_string* role_session_name) {
  zyl_string* name = nullptr;
  if (role_session_name != nullptr) {
    zyl_byte_cursor value = zyl_byte_cursor_from_string(role_session_name);
    // Only the local cursor is shortened, not the profile's string: of a 70-byte name the first 64
    // bytes are used.
    if (value.len > ZYL_STS_MAX_SESSION_NAME_LENGTH) {
      ZYL_LOGF_WARN(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                    "static: session_name property is %d bytes long, but the max is %d. Truncating",
                    static_cast<int>(value.len), ZYL_STS_MAX_SESSION_NAME_LENGTH);
      value.len = ZYL_STS_MAX_SESSION_NAME_LENGTH;
    }
    name = zyl_string_new_from_cursor(allocator, &value);
  } else {
    // Reached for a null name only, not for an empty one. The fixed text is 34 characters long, so
    // even with a ten-digit process id the name has 44, within both this array and the session
    // name limit.
    char text[64];
    snprintf(text, sizeof(text), "zyl-common-runtime-profile-config-%d", zyl_get_pid());
    name = zyl_string_new_from_c_str(allocator, text);
  }
  if (name != nullptr) {
    ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "static: computed session_name as %s", zyl_string_c_str(name));
  }
  return name;
}

zyl_credentials* zyl_sts_credentials_from_assume_role_response(zyl_allocator* allocator, zyl_byte_cursor document,
                                                              uint64_t now_seconds, uint16_t duration_seconds,
                                                              const void* log_id) {
  // A trailing NUL is no part of the document, and the XML parser would
  // reject it: a reply padded with one still parses.
  if (document.len > 0 && document.ptr[document.len - 1] == '\0') document.len -= 1;
  zyl_xml_parser_options options{document, 0};
  zyl_xml_parser* parser = zyl_xml_parser_new(allocator, &options);
  if (parser == nullptr) return nullptr;
  Walk walk{allocator, log_id, nullptr, nullptr, nullptr, false};
  zyl_credentials* credentials = nullptr;
  // A parser failure discards the values already collected, even if all three are there.
  if (zyl_xml_parser_parse(parser, OnNode, &walk) != ZYL_OP_SUCCESS && !walk.nameless) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): credentials parsing failed with error %s", log_id,
                   zyl_error_str(zyl_last_error()));
  } else if (walk.access_key_id != nullptr && walk.secret_access_key != nullptr && walk.session_token != nullptr) {
    // The expiry is reckoned from the caller's clock and the requested duration, not read from the
    // reply: a now of 1000 with a duration of 900 gives 1900.
    credentials = zyl_credentials_new_from_string(allocator, walk.access_key_id, walk.secret_access_key,
                                                  walk.session_token, now_seconds + duration_seconds);
  } else {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): credentials document was corrupted, treating as an error.",
                   log_id);
    zyl_raise_error(ZYL_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE);
  }
  zyl_xml_parser_destroy(parser);
  zyl_string_destroy(walk.access_key_id);
  zyl_string_destroy_secure(walk.secret_access_key);
  zyl_string_destroy_secure(walk.session_token);
  return credentials;
}

// The order of the tests decides. 429 comes first, so it counts as throttling whatever the error
// code; a listed transport error comes before the 4xx range, so a 403 whose connection closed
// early is transient.
zyl_retry_error_type zyl_sts_classify_failure(int http_status, int error_code) {
  if (http_status == 429) return ZYL_RETRY_ERROR_TYPE_THROTTLING;
  switch (error_code) {
    case ZYL_ERROR_HTTP_CONNECTION_CLOSED:
    case ZYL_ERROR_HTTP_SERVER_CLOSED:
    case ZYL_IO_SOCKET_CONNECTION_REFUSED:
    case ZYL_IO_SOCKET_TIMEOUT:
    case ZYL_IO_SOCKET_NETWORK_DOWN:
    case ZYL_IO_SOCKET_CLOSED:
    case ZYL_IO_SOCKET_CONNECT_ABORTED:
    case ZYL_IO_DNS_QUERY_FAILED:
    case ZYL_IO_DNS_NO_ADDRESS_FOR_HOST:
    case ZYL_IO_TLS_NEGOTIATION_TIMEOUT:
      return ZYL_RETRY_ERROR_TYPE_TRANSIENT;
    default:
      break;
  }
  // Must stay ahead of the 4xx test, which would otherwise class 408 as a client error.
  if (http_status == 408) return ZYL_RETRY_ERROR_TYPE_TRANSIENT;
  if (http_status >= 400 && http_status <= 499) return ZYL_RETRY_ERROR_TYPE_CLIENT_ERROR;
  // Takes in whatever is left: a 503, but also status 0 or 200 with an error code not listed
  // above.
  return ZYL_RETRY_ERROR_TYPE_SERVER_ERROR;
}
