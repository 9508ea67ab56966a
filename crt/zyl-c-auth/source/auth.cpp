// Auth library start-up: error block, log subjects, signing tables and the
// JSON allocation hooks.
#include "zyl/auth/auth.h"

#include <cjson/cJSON.h>

#include "signing_state.h"
#include "zyl/cal/cal.h"
#include "zyl/common/allocator.h"
#include "zyl/http/http.h"

namespace {

// Brings the library up and takes it down again, and holds the state both need: a flag and the
// allocator. Start-up picks the allocator, starts the zyl_cal and zyl_http libraries on it,
// registers the static error and log lists, fills the signing tables and routes cJSON's memory
// through that same allocator. Clean-up undoes these steps in reverse. Start-up has to come before
// signing, because the header and parameter checks look names up in those tables.
#define AUTH_ERROR(C, ES) ZYL_DEFINE_ERROR_INFO(C, ES, "zyl-authlib")

const zyl_error_info s_errors[] = {
    AUTH_ERROR(ZYL_AUTH_PROFILE_PARSE_RECOVERABLE_ERROR, "Recoverable error while parsing an zyl profile file"),
    AUTH_ERROR(ZYL_AUTH_PROFILE_PARSE_FATAL_ERROR, "Fatal error while parsing an zyl profile file"),
    AUTH_ERROR(ZYL_AUTH_SIGNING_UNSUPPORTED_ALGORITHM,
               "Attempt to sign an http request with an unusupported version of the ZYL signing protocol"),
    AUTH_ERROR(ZYL_AUTH_SIGNING_MISMATCHED_CONFIGURATION,
               "Attempt to sign an http request with a signing configuration unrecognized by the invoked signer"),
    AUTH_ERROR(ZYL_AUTH_SIGNING_NO_CREDENTIALS, "Attempt to sign an http request without credentials"),
    AUTH_ERROR(ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_QUERY_PARAM,
               "Attempt to sign an http request that includes a query param that signing may add"),
    AUTH_ERROR(ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER,
               "Attempt to sign an http request that includes a header that signing may add"),
    AUTH_ERROR(ZYL_AUTH_SIGNING_INVALID_CONFIGURATION,
               "Attempt to sign an http request with an invalid signing configuration"),
    AUTH_ERROR(ZYL_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT,
               "Valid credentials could not be sourced from process environment"),
    AUTH_ERROR(ZYL_AUTH_CREDENTIALS_PROVIDER_INVALID_DELEGATE,
               "Valid credentials could not be sourced from the provided vtable"),
    AUTH_ERROR(ZYL_AUTH_CREDENTIALS_PROVIDER_PROFILE_SOURCE_FAILURE,
               "Valid credentials could not be sourced by a profile provider"),
    AUTH_ERROR(ZYL_AUTH_CREDENTIALS_PROVIDER_IMDS_SOURCE_FAILURE,
               "Valid credentials could not be sourced by the IMDS provider"),
    AUTH_ERROR(ZYL_AUTH_CREDENTIALS_PROVIDER_STS_SOURCE_FAILURE,
               "Valid credentials could not be sourced by the STS provider"),
    AUTH_ERROR(ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE,
               "Unsuccessful status code returned from credentials-fetching http request"),
    AUTH_ERROR(ZYL_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE,
               "Invalid response document encountered while querying credentials via http"),
    AUTH_ERROR(ZYL_AUTH_CREDENTIALS_PROVIDER_KONTEL_SOURCE_FAILURE,
               "Valid credentials could not be sourced by the Kontel provider"),
    AUTH_ERROR(ZYL_AUTH_CREDENTIALS_PROVIDER_X509_SOURCE_FAILURE,
               "Valid credentials could not be sourced by the X509 provider"),
    AUTH_ERROR(ZYL_AUTH_CREDENTIALS_PROVIDER_PROCESS_SOURCE_FAILURE,
               "Valid credentials could not be sourced by the process provider"),
    AUTH_ERROR(ZYL_AUTH_CREDENTIALS_PROVIDER_STS_WEB_IDENTITY_SOURCE_FAILURE,
               "Valid credentials could not be sourced by the sts web identity provider"),
    AUTH_ERROR(ZYL_AUTH_SIGNING_UNSUPPORTED_SIGNATURE_TYPE, "Attempt to sign using an unusupported signature type"),
    AUTH_ERROR(ZYL_AUTH_SIGNING_MISSING_PREVIOUS_SIGNATURE,
               "Attempt to sign a streaming item without supplying a previous signature"),
    AUTH_ERROR(ZYL_AUTH_SIGNING_INVALID_CREDENTIALS, "Attempt to perform a signing operation with invalid credentials"),
    AUTH_ERROR(ZYL_AUTH_CANONICAL_REQUEST_MISMATCH,
               "Expected canonical request did not match the computed canonical request"),
    AUTH_ERROR(ZYL_AUTH_SIGV4A_SIGNATURE_VALIDATION_FAILURE,
               "The supplied sigv4a signature was not a valid signature for the hashed string to sign"),
};

// Registering and unregistering both get this list's address, so it and the array behind it have
// static storage.
const zyl_error_info_list s_error_list = {s_errors, static_cast<uint16_t>(ZYL_ARRAY_SIZE(s_errors))};

const zyl_log_subject_info s_subjects[] = {
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_AUTH_GENERAL, "AuthGeneral",
                                "Subject for zyl-authlib logging that defies categorization."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_AUTH_PROFILE, "AuthProfile", "Subject for config profile related logging."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "AuthCredentialsProvider",
                                "Subject for credentials provider related logging."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_AUTH_SIGNING, "AuthSigning", "Subject for ZYL request signing logging."),
};

const zyl_log_subject_info_list s_subject_list = {s_subjects, ZYL_ARRAY_SIZE(s_subjects)};

// A flag and not a counter: a second init does nothing, and one clean-up shuts the library down
// however many inits came before.
bool s_library_initialized = false;
// Null outside the span from init to clean-up. The JSON hooks read it on each call, since cJSON
// passes them no context.
zyl_allocator* s_library_allocator = nullptr;

void* s_cJSONAlloc(size_t sz) { return zyl_mem_acquire(s_library_allocator, sz); }

// Has to see the same allocator that s_cJSONAlloc used, so a tree made before clean-up has to be
// deleted before it.
void s_cJSONFree(void* ptr) { zyl_mem_release(s_library_allocator, ptr); }

}  // namespace

// A later call returns early, so its allocator is ignored even when it differs from the first.
void zyl_auth_library_init(struct zyl_allocator* allocator) {
  if (s_library_initialized) {
    return;
  }
  s_library_allocator = allocator != nullptr ? allocator : zyl_default_allocator();
  // Dependencies come first: signing uses zyl_cal for its SHA-256 hashes.
  zyl_cal_library_init(s_library_allocator);
  zyl_http_library_init(s_library_allocator);
  zyl_register_error_info(&s_error_list);
  zyl_register_log_subject_info_list(&s_subject_list);
  // Init returns nothing, so a table that can't be filled ends the process here instead of leaving
  // the header checks without their names.
  ZYL_FATAL_ASSERT(zyl_signing_init_signing_tables(s_library_allocator) == ZYL_OP_SUCCESS);
  // A local will do, since cJSON copies the function pointers. With hooks other than malloc and
  // free, cJSON also stops using realloc, so a growing buffer is allocated, copied and released
  // through these two functions.
  cJSON_Hooks hooks = {s_cJSONAlloc, s_cJSONFree};
  cJSON_InitHooks(&hooks);
  s_library_initialized = true;
}

void zyl_auth_library_clean_up(void) {
  if (!s_library_initialized) {
    return;
  }
  s_library_initialized = false;
  // No later tree may be freed through an allocator that is about to go.
  cJSON_InitHooks(nullptr);
  // The tables and lists go while the libraries below them and the allocator still work; the
  // allocator is forgotten last.
  zyl_signing_clean_up_signing_tables();
  zyl_unregister_log_subject_info_list(&s_subject_list);
  zyl_unregister_error_info(&s_error_list);
  zyl_http_library_clean_up();
  zyl_cal_library_clean_up();
  s_library_allocator = nullptr;
}

// Falls back to the default allocator before init and after clean-up, so it can return different
// allocators over time. Keep the pointer used to acquire memory and release through that one.
struct zyl_allocator* zyl_auth_library_allocator(void) {
  return s_library_allocator != nullptr ? s_library_allocator : zyl_default_allocator();
}
