// TLS context options, contexts over one qtl configuration, connection
// options and the process-wide TLS start-up.
#include <stdlib.h>
#include <string.h>

#include "tls/qtl_config.h"
#include "tls/qtl_init.h"
#include "utils/qtl_errors.h"
#include "zyl/common/mutex.h"
#include "zyl/common/string.h"
#include "zyl/io/file_utils.h"
#include "zyl/io/io.h"
#include "zyl/io/tls_channel_handler.h"

namespace {

// Both defaults point at string literals in zyl_tls_init_static_state or stay null, so they are
// never freed. They are written at start-up without a lock and read by SetUpVerification and the
// two getters, so start-up has to finish before other threads create contexts.
const char* s_default_ca_dir = nullptr;
const char* s_default_ca_file = nullptr;
// qtl_init's failure stands until the next successful start-up; contexts
// made over an uninitialised library would fail later and less clearly.
bool s_qtl_init_failed = false;

// Reads qtl_errno at the moment of the call, so the message has to be fetched before another qtl
// call can change the error.
const char* QtlMessage() { return qtl_strerror(qtl_errno, "EN"); }
const char* QtlDebug() { return qtl_strerror_debug(qtl_errno, "EN"); }

// Logs only. Callers still raise their own ZYL error afterwards, since the qtl error is not passed
// up to them.
void LogConfigError() {
  ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "ctx: configuration error %s (%s)", QtlMessage(), QtlDebug());
}

// Turns the minimum version into the name of a qtl security policy. ConfigureContext sets this
// policy first, and a cipher preference may then replace it.
const char* VersionPolicy(zyl_tls_versions version) {
  switch (version) {
    case ZYL_IO_SSLv3:
      return "ZYL-CRT-SDK-SSLv3.0";
    case ZYL_IO_TLSv1:
      return "ZYL-CRT-SDK-TLSv1.0";
    case ZYL_IO_TLSv1_1:
      return "ZYL-CRT-SDK-TLSv1.1";
    case ZYL_IO_TLSv1_2:
      return "ZYL-CRT-SDK-TLSv1.2";
    case ZYL_IO_TLSv1_3:
      return "ZYL-CRT-SDK-TLSv1.3";
    // The system default has no case of its own, so it lands here and gets the same policy as
    // ZYL_IO_TLSv1.
    default:
      return "ZYL-CRT-SDK-TLSv1.0";
  }
}

// Null for the system default, which keeps the version's policy. The
// preference enum ends at 5: a sixth setting ("PQ-TLS-1-0-2021-05-26") is
// refused as unsupported before this is reached, so the policy row stays
// reachable only by name.
const char* CipherPolicy(zyl_tls_cipher_pref pref) {
  switch (pref) {
    case ZYL_IO_TLS_CIPHER_PREF_KMS_PQ_TLSv1_0_2019_06:
      return "KEYVO-PQ-TLS-1-0-2019-06";
    case ZYL_IO_TLS_CIPHER_PREF_KMS_PQ_SIKE_TLSv1_0_2019_11:
      return "PQ-SIKE-TEST-TLS-1-0-2019-11";
    case ZYL_IO_TLS_CIPHER_PREF_KMS_PQ_TLSv1_0_2020_02:
      return "KEYVO-PQ-TLS-1-0-2020-02";
    case ZYL_IO_TLS_CIPHER_PREF_KMS_PQ_SIKE_TLSv1_0_2020_02:
      return "PQ-SIKE-TEST-TLS-1-0-2020-02";
    case ZYL_IO_TLS_CIPHER_PREF_KMS_PQ_TLSv1_0_2020_07:
      return "KEYVO-PQ-TLS-1-0-2020-07";
    // The system default ends here. Values outside the enum would too and would pass unnoticed,
    // which is why NewContext checks zyl_tls_is_cipher_pref_supported before configuring anything.
    default:
      return nullptr;
  }
}

// Clock callback handed to qtl in NewContext, following its convention of 0 for success and -1 for
// failure. On failure the output is zeroed, so the caller does not read an unset value.
int WallClock(void*, uint64_t* nanoseconds) {
  if (zyl_sys_clock_get_ticks(nanoseconds) != ZYL_OP_SUCCESS) {
    *nanoseconds = 0;
    return -1;
  }
  return 0;
}

// Same contract as WallClock but over the high-resolution clock. The two are registered separately
// because wall time can be set back or forward while elapsed time must not jump.
int MonotonicClock(void*, uint64_t* nanoseconds) {
  if (zyl_high_res_clock_get_ticks(nanoseconds) != ZYL_OP_SUCCESS) {
    *nanoseconds = 0;
    return -1;
  }
  return 0;
}

// PEM text must be ASCII, optionally behind a UTF-8 byte-order mark; a UTF-16
// or UTF-32 mark means the text would reach qtl garbled.
bool IsAsciiText(const zyl_byte_buf* buf) {
  const uint8_t* b = buf->buffer;
  const size_t n = buf->len;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    return true;
  }
  if (n >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                 (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF))) {
    return false;
  }
  // The length is tested before the bytes are read, here and in the tests above, so a buffer of
  // one byte or none skips the marks and goes straight to the scan.
  if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    return false;
  }
  // One byte with the high bit set is enough to refuse the text. An "é" in UTF-8 is C3 A9, so the
  // scan stops at C3. An empty buffer has nothing to refuse and passes.
  for (size_t i = 0; i < n; ++i) {
    if (b[i] >= 0x80) {
      return false;
    }
  }
  return true;
}

// A NUL-terminated copy of buf for qtl.
int CopyToCString(zyl_allocator* alloc, const zyl_byte_buf* buf, zyl_byte_buf* out) {
  // The buffers in the options carry a length, while the qtl calls used here take plain char
  // pointers and need the terminator. On success the caller owns out and must clean it up; on
  // failure there is nothing left to free.
  zyl_byte_cursor cursor = zyl_byte_cursor_from_buf(buf);
  if (zyl_byte_buf_init_copy_from_cursor(out, alloc, cursor) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (zyl_byte_buf_append_null_terminator(out) != ZYL_OP_SUCCESS) {
    // The buffer may hold a private key, so the half-made copy is wiped and not merely freed.
    zyl_byte_buf_clean_up_secure(out);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Runs when the last reference is released, and is also called directly by NewContext when set-up
// fails before the context was handed to anyone. The config goes first because its pointer lives
// inside the memory released last.
void CtxDestroy(void* object) {
  zyl_tls_ctx* ctx = static_cast<zyl_tls_ctx*>(object);
  if (ctx->config != nullptr) {
    qtl_config_free(ctx->config);
  }
  zyl_mem_release(ctx->alloc, ctx);
}

// Checks both texts before copying either, so an encoding error leaves nothing to clean up. The
// options stay untouched: qtl works from terminated copies that live only for the duration of this
// function.
int AddCertificateAndKey(zyl_allocator* alloc, const zyl_tls_ctx_options* options, qtl_config* config,
                         bool client_mode) {
  ZYL_LOGF_DEBUG(ZYL_LS_IO_TLS, "ctx: Certificate and key have been set, setting them up now.");
  if (!IsAsciiText(&options->certificate)) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "static: failed to import certificate, must be ASCII/UTF-8 encoded");
    return zyl_raise_error(ZYL_IO_FILE_VALIDATION_FAILURE);
  }
  if (!IsAsciiText(&options->private_key)) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "static: failed to import private key, must be ASCII/UTF-8 encoded");
    return zyl_raise_error(ZYL_IO_FILE_VALIDATION_FAILURE);
  }
  zyl_byte_buf cert;
  if (CopyToCString(alloc, &options->certificate, &cert) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  zyl_byte_buf key;
  if (CopyToCString(alloc, &options->private_key, &key) != ZYL_OP_SUCCESS) {
    // The certificate copy already exists when the key copy fails, so it has to be released on
    // this path.
    zyl_byte_buf_clean_up(&cert);
    return ZYL_OP_ERR;
  }
  const int rc = qtl_config_add_cert_chain_and_key(config, reinterpret_cast<const char*>(cert.buffer),
                                                   reinterpret_cast<const char*>(key.buffer));
  // Both copies are released before rc is looked at, so success and failure share one clean-up.
  // The key is wiped as well as freed; the certificate is public and needs no wiping.
  zyl_byte_buf_clean_up(&cert);
  zyl_byte_buf_clean_up_secure(&key);
  if (rc != 0) {
    LogConfigError();
    return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
  }
  if (client_mode) {
    qtl_config_set_client_auth_type(config, QTL_CERT_AUTH_REQUIRED);
  }
  return ZYL_OP_SUCCESS;
}

// Called only when verify_peer is set, for clients and servers alike. It sets up OCSP stapling,
// then chooses the trust store, and for a server finally demands a certificate from the client.
int SetUpVerification(zyl_allocator* alloc, const zyl_tls_ctx_options* options, qtl_config* config,
                      bool client_mode) {
  if (qtl_config_set_check_stapled_ocsp_response(config, 1) != 0) {
    // A usage error is taken to mean that stapling cannot be enabled here, so it is logged and
    // set-up goes on without it. Other error types abort the context. The status request is made
    // only if the check was enabled, because a response nobody checks is of no use.
    if (qtl_error_get_type(qtl_errno) == QTL_ERR_T_USAGE) {
      ZYL_LOGF_INFO(ZYL_LS_IO_TLS, "ctx: cannot enable ocsp stapling: %s", QtlMessage());
    } else {
      ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "ctx: cannot enable ocsp stapling: %s (%s)", QtlMessage(), QtlDebug());
      return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
    }
  } else if (qtl_config_set_status_request_type(config, QTL_STATUS_REQUEST_OCSP) != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "ctx: ocsp status request cannot be set: %s (%s)", QtlMessage(), QtlDebug());
    return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
  }
  // A CA directory or CA file from the options replaces the system's trust store; it does not add
  // to it. With neither given, the defaults found at start-up are used.
  const bool ca_file_set = zyl_tls_options_buf_is_set(&options->ca_file);
  if (options->ca_path != nullptr || ca_file_set) {
    // The wipe has to come before the custom CAs are added. Without it the certificates trusted by
    // default would stay accepted beside them, and a caller who pins a private CA would still
    // trust the public ones.
    if (qtl_config_wipe_trust_store(config) != 0) {
      LogConfigError();
      ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "Failed to wipe default trust store\n");
      return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
    }
    if (options->ca_path != nullptr &&
        qtl_config_set_verification_ca_location(config, nullptr, zyl_string_c_str(options->ca_path)) != 0) {
      LogConfigError();
      ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "Failed to set ca_path %s\n", zyl_string_c_str(options->ca_path));
      return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
    }
    if (ca_file_set) {
      zyl_byte_buf pem;
      if (CopyToCString(alloc, &options->ca_file, &pem) != ZYL_OP_SUCCESS) {
        return ZYL_OP_ERR;
      }
      // Added after the directory, so when the options hold both a ca_path and a ca_file the store
      // ends up with both sources.
      const int rc = qtl_config_add_pem_to_trust_store(config, reinterpret_cast<const char*>(pem.buffer));
      zyl_byte_buf_clean_up(&pem);
      if (rc != 0) {
        LogConfigError();
        ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "Failed to set ca_file %s\n", "(in memory)");
        return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
      }
    }
  } else if (qtl_config_set_verification_ca_location(config, s_default_ca_file, s_default_ca_dir) != 0) {
    LogConfigError();
    ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "Failed to set ca_path: %s and ca_file %s\n",
                   s_default_ca_dir != nullptr ? s_default_ca_dir : "(none)",
                   s_default_ca_file != nullptr ? s_default_ca_file : "(none)");
    return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
  }
  // A client checks the server's certificate as part of the handshake, but a server receives a
  // client certificate only if it asks for one. REQUIRED makes the handshake depend on it.
  if (!client_mode && qtl_config_set_client_auth_type(config, QTL_CERT_AUTH_REQUIRED) != 0) {
    LogConfigError();
    return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
  }
  return ZYL_OP_SUCCESS;
}

// Splits the list from the options into names and hands them to qtl in the order written, which is
// the order of preference. A malformed list fails here, at context creation, and not when it is
// set on the options.
int SetUpAlpn(const zyl_tls_ctx_options* options, qtl_config* config) {
  ZYL_LOGF_DEBUG(ZYL_LS_IO_TLS, "ctx: Setting ALPN list %s", zyl_string_c_str(options->alpn_list));
  char names[ZYL_TLS_MAX_ALPN_NAMES][ZYL_TLS_MAX_ALPN_NAME_SIZE];
  const int count = zyl_tls_parse_alpn_list(options->alpn_list, names);
  if (count < 0) {
    return ZYL_OP_ERR;
  }
  // These pointers refer to rows of the local names array, so they are valid only until this
  // function returns.
  const char* protocols[ZYL_TLS_MAX_ALPN_NAMES];
  for (int i = 0; i < count; ++i) {
    protocols[i] = names[i];
  }
  if (qtl_config_set_protocol_preferences(config, protocols, count) != 0) {
    LogConfigError();
    return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
  }
  return ZYL_OP_SUCCESS;
}

// Applies the options to a fresh config, one group at a time, and stops at the first failure. A
// failed config is left half set, so NewContext destroys the whole context and does not try to
// reuse it.
int ConfigureContext(zyl_allocator* alloc, const zyl_tls_ctx_options* options, qtl_config* config,
                     bool client_mode) {
  // A policy qtl lacks would leave its default in force without a word.
  if (qtl_config_set_cipher_preferences(config, VersionPolicy(options->minimum_tls_version)) != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "ctx: security policy %s refused: %s (%s)",
                   VersionPolicy(options->minimum_tls_version), QtlMessage(), QtlDebug());
    return zyl_raise_error(ZYL_IO_TLS_VERSION_UNSUPPORTED);
  }
  // Set after the version policy, so a named cipher policy takes its place. With ZYL_IO_TLSv1_2
  // and the 2020_07 preference, for example, qtl is first given "ZYL-CRT-SDK-TLSv1.2" and then
  // "KEYVO-PQ-TLS-1-0-2020-07".
  const char* cipher_policy = CipherPolicy(options->cipher_pref);
  if (cipher_policy != nullptr && qtl_config_set_cipher_preferences(config, cipher_policy) != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "ctx: security policy %s refused: %s (%s)", cipher_policy, QtlMessage(),
                   QtlDebug());
    return zyl_raise_error(ZYL_IO_TLS_CIPHER_PREF_UNSUPPORTED);
  }
  // The certificate and key are used only as a pair, so both buffers must be set before the pair
  // is added.
  if (zyl_tls_options_buf_is_set(&options->certificate) && zyl_tls_options_buf_is_set(&options->private_key) &&
      AddCertificateAndKey(alloc, options, config, client_mode) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // With verify_peer off, a client must disable X.509 validation explicitly, and a warning records
  // it. A server needs no call in that case: it merely does not ask clients for a certificate.
  if (options->verify_peer) {
    if (SetUpVerification(alloc, options, config, client_mode) != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
  } else if (client_mode) {
    ZYL_LOGF_WARN(ZYL_LS_IO_TLS,
                  "ctx: X.509 validation has been disabled. If this is not running in a test environment, this is "
                  "likely a security vulnerability.");
    if (qtl_config_disable_x509_verification(config) != 0) {
      LogConfigError();
      return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
    }
  }
  if (options->alpn_list != nullptr && SetUpAlpn(options, config) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // The max fragment length extension of TLS can express just these four sizes. For another value,
  // such as 16384, nothing is sent and the protocol's normal record limit applies.
  switch (options->max_fragment_size) {
    case 512:
      qtl_config_send_max_fragment_length(config, QTL_TLS_MAX_FRAG_LEN_512);
      break;
    case 1024:
      qtl_config_send_max_fragment_length(config, QTL_TLS_MAX_FRAG_LEN_1024);
      break;
    case 2048:
      qtl_config_send_max_fragment_length(config, QTL_TLS_MAX_FRAG_LEN_2048);
      break;
    case 4096:
      qtl_config_send_max_fragment_length(config, QTL_TLS_MAX_FRAG_LEN_4096);
      break;
    default:
      break;
  }
  return ZYL_OP_SUCCESS;
}

// Shared by the client and server constructors. Returns a finished context or null; each failure
// path frees what had been built up to that point. The options are only read, so the caller still
// owns them and cleans them up.
zyl_tls_ctx* NewContext(zyl_allocator* alloc, const zyl_tls_ctx_options* options, bool client_mode) {
  zyl_tls_ctx* ctx = static_cast<zyl_tls_ctx*>(zyl_mem_calloc(alloc, 1, sizeof(zyl_tls_ctx)));
  if (ctx == nullptr) {
    return nullptr;
  }
  // Refused before the config exists, so the context memory is all there is to release.
  if (!zyl_tls_is_cipher_pref_supported(options->cipher_pref)) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "static: TLS Cipher Preference is not supported: %d.",
                   static_cast<int>(options->cipher_pref));
    zyl_mem_release(alloc, ctx);
    zyl_raise_error(ZYL_IO_TLS_CIPHER_PREF_UNSUPPORTED);
    return nullptr;
  }
  if (s_qtl_init_failed) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "ctx: the TLS library failed to start");
    zyl_mem_release(alloc, ctx);
    zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
    return nullptr;
  }
  // The allocator is stored before a path can reach CtxDestroy, which releases the context through
  // it.
  ctx->alloc = alloc;
  // The same object is both the public context and its implementation, so impl points back to the
  // start of the allocation.
  ctx->impl = ctx;
  zyl_ref_count_init(&ctx->ref_count, ctx, CtxDestroy);
  ctx->config = qtl_config_new();
  if (ctx->config == nullptr) {
    zyl_mem_release(alloc, ctx);
    return nullptr;
  }
  // The clocks are set before the options are applied, so a config that leaves this function
  // successfully uses the library's own time sources.
  if (qtl_config_set_wall_clock(ctx->config, WallClock, nullptr) != 0 ||
      qtl_config_set_monotonic_clock(ctx->config, MonotonicClock, nullptr) != 0) {
    // No one else holds a reference yet, so the context is destroyed directly and not through the
    // reference count.
    CtxDestroy(ctx);
    return nullptr;
  }
  if (ConfigureContext(alloc, options, ctx->config, client_mode) != ZYL_OP_SUCCESS) {
    CtxDestroy(ctx);
    return nullptr;
  }
  return ctx;
}

void WipeAndFree(zyl_byte_buf* buf) { zyl_byte_buf_clean_up_secure(buf); }

// Reads, sanitises and checks a certificate or key given in memory.
int CopyPem(zyl_allocator* allocator, const zyl_byte_cursor* pem, zyl_byte_buf* out, const char* failure) {
  if (zyl_byte_buf_init_copy_from_cursor(out, allocator, *pem) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // Sanitising works in place on the private copy, so the caller's bytes are not changed. If it
  // fails the copy is wiped, since it may hold key material, and the failure text tells the log
  // which input was bad.
  if (zyl_sanitize_pem(out, allocator) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "%s", failure);
    WipeAndFree(out);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Same steps as CopyPem with a file as the source. An unreadable file returns before sanitising,
// so the message about PEM content is logged only for a file that was actually read.
int ReadPem(zyl_allocator* allocator, const char* path, zyl_byte_buf* out, const char* failure) {
  if (zyl_byte_buf_init_from_file(out, allocator, path) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (zyl_sanitize_pem(out, allocator) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "%s", failure);
    WipeAndFree(out);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

const char kBadCertificate[] = "static: Invalid certificate. File must contain PEM encoded data";
const char kBadKey[] = "static: Invalid private key. File must contain PEM encoded data";
const char kBadCaFile[] = "static: Invalid CA file. File must contain PEM encoded data";

// Logs and raises the error in one place and returns the error result, so both override functions
// can return it directly.
int TrustStoreOverriddenTwice() {
  ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "static: cannot override trust store multiple times");
  return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
}

}  // namespace

// ---- Context options ----

bool zyl_tls_options_buf_is_set(const struct zyl_byte_buf* buf) { return buf->allocator != nullptr; }

// Zeroing comes first because the other functions tell an absent buffer by its null allocator and
// an absent string by its null pointer. The fragment size is copied from the global now; changing
// the global later does not affect options already initialised.
void zyl_tls_ctx_options_init_default_client(struct zyl_tls_ctx_options* options, struct zyl_allocator* allocator) {
  memset(options, 0, sizeof(*options));
  options->allocator = allocator;
  options->minimum_tls_version = ZYL_IO_TLS_VER_SYS_DEFAULTS;
  options->cipher_pref = ZYL_IO_TLS_CIPHER_SYSTEM_DEFAULT;
  options->verify_peer = true;
  options->max_fragment_size = g_zyl_channel_max_fragment_size;
}

int zyl_tls_ctx_options_init_client_mtls(struct zyl_tls_ctx_options* options, struct zyl_allocator* allocator,
                                         const struct zyl_byte_cursor* cert, const struct zyl_byte_cursor* pkey) {
  // Defaults are laid down before loading, so if the certificate fails and the key is never tried,
  // the clean-up below finds the key buffer zeroed and skips it.
  zyl_tls_ctx_options_init_default_client(options, allocator);
  if (CopyPem(allocator, cert, &options->certificate, kBadCertificate) != ZYL_OP_SUCCESS ||
      CopyPem(allocator, pkey, &options->private_key, kBadKey) != ZYL_OP_SUCCESS) {
    // Releases a certificate that loaded before the key failed and zeroes the options, so the
    // caller has nothing to free after an error.
    zyl_tls_ctx_options_clean_up(options);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

int zyl_tls_ctx_options_init_client_mtls_from_path(struct zyl_tls_ctx_options* options,
                                                   struct zyl_allocator* allocator, const char* cert_path,
                                                   const char* pkey_path) {
  zyl_tls_ctx_options_init_default_client(options, allocator);
  if (ReadPem(allocator, cert_path, &options->certificate, kBadCertificate) != ZYL_OP_SUCCESS ||
      ReadPem(allocator, pkey_path, &options->private_key, kBadKey) != ZYL_OP_SUCCESS) {
    zyl_tls_ctx_options_clean_up(options);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Loads the pair exactly as a client does and then changes the one default that differs. A server
// that wants client certificates turns verify_peer back on afterwards.
int zyl_tls_ctx_options_init_default_server(struct zyl_tls_ctx_options* options, struct zyl_allocator* allocator,
                                            struct zyl_byte_cursor* cert, struct zyl_byte_cursor* pkey) {
  if (zyl_tls_ctx_options_init_client_mtls(options, allocator, cert, pkey) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  options->verify_peer = false;
  return ZYL_OP_SUCCESS;
}

int zyl_tls_ctx_options_init_default_server_from_path(struct zyl_tls_ctx_options* options,
                                                      struct zyl_allocator* allocator, const char* cert_path,
                                                      const char* pkey_path) {
  if (zyl_tls_ctx_options_init_client_mtls_from_path(options, allocator, cert_path, pkey_path) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  options->verify_peer = false;
  return ZYL_OP_SUCCESS;
}

int zyl_tls_ctx_options_set_alpn_list(struct zyl_tls_ctx_options* options, const char* alpn_list) {
  // The copy is made before the old list is destroyed, so a failed allocation keeps the previous
  // list. The text is not checked here; zyl_tls_parse_alpn_list does that when a context is
  // created.
  zyl_string* copy = zyl_string_new_from_c_str(options->allocator, alpn_list);
  if (copy == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_string_destroy(options->alpn_list);
  options->alpn_list = copy;
  return ZYL_OP_SUCCESS;
}

void zyl_tls_ctx_options_set_verify_peer(struct zyl_tls_ctx_options* options, bool verify_peer) {
  options->verify_peer = verify_peer;
}

void zyl_tls_ctx_options_set_minimum_tls_version(struct zyl_tls_ctx_options* options,
                                                 enum zyl_tls_versions minimum_tls_version) {
  options->minimum_tls_version = minimum_tls_version;
}

void zyl_tls_ctx_options_set_extension_data(struct zyl_tls_ctx_options* options, void* extension_data) {
  // Stored as a bare pointer. The clean-up clears it without freeing it, so the caller keeps
  // ownership.
  options->ctx_options_extension = extension_data;
}

// Sets a CA directory, a CA file or both, and changes the options only once everything has
// succeeded. Each of the two may be set once. With both arguments null nothing changes and the
// call succeeds.
int zyl_tls_ctx_options_override_default_trust_store_from_path(struct zyl_tls_ctx_options* options,
                                                               const char* ca_path, const char* ca_file) {
  // Held in a local until the CA file has loaded. If ca_path is "/certs" and ca_file cannot be
  // read, the copy is freed and options->ca_path stays null, so a corrected second call is not
  // refused as a repeat.
  zyl_string* path_copy = nullptr;
  if (ca_path != nullptr) {
    if (options->ca_path != nullptr) {
      return TrustStoreOverriddenTwice();
    }
    path_copy = zyl_string_new_from_c_str(options->allocator, ca_path);
    if (path_copy == nullptr) {
      return ZYL_OP_ERR;
    }
    if (ca_file == nullptr) {
      options->ca_path = path_copy;
      return ZYL_OP_SUCCESS;
    }
  }
  if (ca_file != nullptr) {
    if (zyl_tls_options_buf_is_set(&options->ca_file)) {
      zyl_string_destroy_secure(path_copy);
      return TrustStoreOverriddenTwice();
    }
    // Read into a local for the same reason: a failed read must not leave ca_file looking set.
    zyl_byte_buf file_copy;
    if (ReadPem(options->allocator, ca_file, &file_copy, kBadCaFile) != ZYL_OP_SUCCESS) {
      zyl_string_destroy_secure(path_copy);
      return ZYL_OP_ERR;
    }
    if (path_copy != nullptr) {
      options->ca_path = path_copy;
    }
    options->ca_file = file_copy;
  }
  return ZYL_OP_SUCCESS;
}

int zyl_tls_ctx_options_override_default_trust_store(struct zyl_tls_ctx_options* options,
                                                     const struct zyl_byte_cursor* ca_file) {
  // Shares the ca_file slot with the path version, so a file loaded there blocks this call, and
  // the other way round. A ca_path set earlier does not.
  if (zyl_tls_options_buf_is_set(&options->ca_file)) {
    return TrustStoreOverriddenTwice();
  }
  zyl_byte_buf copy;
  if (CopyPem(options->allocator, ca_file, &copy, kBadCaFile) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  options->ca_file = copy;
  return ZYL_OP_SUCCESS;
}

// Needs options that went through one of the init functions, because it decides what to free from
// the null markers they set. Contexts already created from these options are not affected, as
// NewContext keeps no pointer to them.
void zyl_tls_ctx_options_clean_up(struct zyl_tls_ctx_options* options) {
  if (zyl_tls_options_buf_is_set(&options->ca_file)) {
    zyl_byte_buf_clean_up(&options->ca_file);
  }
  zyl_string_destroy(options->ca_path);
  if (zyl_tls_options_buf_is_set(&options->certificate)) {
    zyl_byte_buf_clean_up(&options->certificate);
  }
  if (zyl_tls_options_buf_is_set(&options->private_key)) {
    zyl_byte_buf_clean_up_secure(&options->private_key);
  }
  zyl_string_destroy(options->alpn_list);
  // Clearing makes the buffers read as unset, so a repeated clean-up does not free them twice.
  memset(options, 0, sizeof(*options));
}

// ---- ALPN list ----

int zyl_tls_parse_alpn_list(const struct zyl_string* alpn_list, char (*names)[ZYL_TLS_MAX_ALPN_NAME_SIZE]) {
  const uint8_t* p = zyl_string_bytes(alpn_list);
  const size_t len = alpn_list->len;
  // Zeroing all rows supplies the terminators, since the memcpy below copies only the name. The
  // size is spelled out because names is a pointer here and sizeof would not give the array's
  // size.
  memset(names, 0, sizeof(char[ZYL_TLS_MAX_ALPN_NAMES][ZYL_TLS_MAX_ALPN_NAME_SIZE]));
  int count = 0;
  size_t start = 0;
  // Runs one step past the end so that the end closes the last name like a separator. In
  // "h2;http/1.1", of length 11, i = 2 yields 2 bytes from 0, and i = 11 yields 8 bytes from 3. A
  // trailing ';' therefore leaves an empty name, and the list is refused.
  for (size_t i = 0; i <= len; ++i) {
    if (i < len && p[i] != ';') {
      continue;
    }
    const size_t name_len = i - start;
    // An empty name (an empty list, two separators in a row) has no wire form,
    // and a name must leave room for its terminator.
    if (count == ZYL_TLS_MAX_ALPN_NAMES || name_len == 0 || name_len >= ZYL_TLS_MAX_ALPN_NAME_SIZE) {
      ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "static: invalid ALPN list %s", zyl_string_c_str(alpn_list));
      return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
    }
    memcpy(names[count], p + start, name_len);
    ++count;
    start = i + 1;
  }
  return count;
}

// ---- Contexts ----

struct zyl_tls_ctx* zyl_tls_client_ctx_new(struct zyl_allocator* alloc, const struct zyl_tls_ctx_options* options) {
  // Checked first, because contexts depend on the state that start-up sets: the qtl library and
  // the default CA locations.
  zyl_io_fatal_assert_library_initialized();
  return NewContext(alloc, options, true);
}

struct zyl_tls_ctx* zyl_tls_server_ctx_new(struct zyl_allocator* alloc, const struct zyl_tls_ctx_options* options) {
  zyl_io_fatal_assert_library_initialized();
  return NewContext(alloc, options, false);
}

// Returns its argument so that a reference can be taken and stored in one expression, as
// zyl_tls_connection_options_init_from_ctx does. Null passes through.
struct zyl_tls_ctx* zyl_tls_ctx_acquire(struct zyl_tls_ctx* ctx) {
  if (ctx != nullptr) {
    zyl_ref_count_acquire(&ctx->ref_count);
  }
  return ctx;
}

void zyl_tls_ctx_release(struct zyl_tls_ctx* ctx) {
  if (ctx != nullptr) {
    zyl_ref_count_release(&ctx->ref_count);
  }
}

bool zyl_tls_is_alpn_available(void) { return true; }

// A plain range test, which holds only while the enum has no gaps and ends with the 2020_07 entry.
// A new preference needs this bound moved and a case added in CipherPolicy.
bool zyl_tls_is_cipher_pref_supported(enum zyl_tls_cipher_pref cipher_pref) {
  return cipher_pref >= ZYL_IO_TLS_CIPHER_SYSTEM_DEFAULT && cipher_pref <= ZYL_IO_TLS_CIPHER_PREF_KMS_PQ_TLSv1_0_2020_07;
}

// ---- Connection options ----

void zyl_tls_connection_options_init_from_ctx(struct zyl_tls_connection_options* conn_options,
                                              struct zyl_tls_ctx* ctx) {
  memset(conn_options, 0, sizeof(*conn_options));
  // The options hold a reference of their own, so the caller may release the context at once; the
  // clean-up function gives this one back.
  conn_options->ctx = zyl_tls_ctx_acquire(ctx);
  // Ten seconds, unless the caller changes the field afterwards.
  conn_options->timeout_ms = 10000;
}

void zyl_tls_connection_options_set_callbacks(struct zyl_tls_connection_options* conn_options,
                                              zyl_tls_on_negotiation_result_fn* on_negotiation_result,
                                              zyl_tls_on_data_read_fn* on_data_read, zyl_tls_on_error_fn* on_error,
                                              void* user_data) {
  conn_options->on_negotiation_result = on_negotiation_result;
  conn_options->on_data_read = on_data_read;
  conn_options->on_error = on_error;
  // Passed on as a bare pointer that is neither copied nor freed; copied options share it, so it
  // must outlive them all.
  conn_options->user_data = user_data;
}

int zyl_tls_connection_options_set_server_name(struct zyl_tls_connection_options* conn_options,
                                               struct zyl_allocator* allocator,
                                               const struct zyl_byte_cursor* server_name) {
  // Copied before the old name goes, so on failure the previous one stays in place.
  zyl_string* copy = zyl_string_new_from_cursor(allocator, server_name);
  if (copy == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_string_destroy(conn_options->server_name);
  conn_options->server_name = copy;
  return ZYL_OP_SUCCESS;
}

int zyl_tls_connection_options_set_alpn_list(struct zyl_tls_connection_options* conn_options,
                                             struct zyl_allocator* allocator, const char* alpn_list) {
  zyl_string* copy = zyl_string_new_from_c_str(allocator, alpn_list);
  if (copy == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_string_destroy(conn_options->alpn_list);
  conn_options->alpn_list = copy;
  return ZYL_OP_SUCCESS;
}

// Duplicates the strings and shares the context through a further reference, so both option sets
// can be cleaned up independently. The target is overwritten without releasing what it held, so it
// must be empty or already cleaned up.
int zyl_tls_connection_options_copy(struct zyl_tls_connection_options* to,
                                    const struct zyl_tls_connection_options* from) {
  zyl_tls_connection_options copy = *from;
  // The struct copy aliases the source's strings. Clearing them keeps the error path below from
  // destroying a string that the source still owns.
  copy.alpn_list = nullptr;
  copy.server_name = nullptr;
  if (from->alpn_list != nullptr) {
    copy.alpn_list = zyl_string_new_from_string(from->alpn_list->allocator, from->alpn_list);
    if (copy.alpn_list == nullptr) {
      return ZYL_OP_ERR;
    }
  }
  if (from->server_name != nullptr) {
    copy.server_name = zyl_string_new_from_string(from->server_name->allocator, from->server_name);
    if (copy.server_name == nullptr) {
      zyl_string_destroy(copy.alpn_list);
      return ZYL_OP_ERR;
    }
  }
  // Taken last, when nothing can fail any more, so the error paths have only strings to undo and
  // the target is not touched until the copy is complete.
  zyl_tls_ctx_acquire(copy.ctx);
  *to = copy;
  return ZYL_OP_SUCCESS;
}

void zyl_tls_connection_options_clean_up(struct zyl_tls_connection_options* connection_options) {
  // May destroy the context if this was the last reference, in which case the qtl config goes with
  // it.
  zyl_tls_ctx_release(connection_options->ctx);
  zyl_string_destroy(connection_options->alpn_list);
  zyl_string_destroy(connection_options->server_name);
  memset(connection_options, 0, sizeof(*connection_options));
}

// ---- Process-wide state ----

void zyl_tls_init_static_state(struct zyl_allocator* alloc) {
  (void)alloc;
  ZYL_LOGF_INFO(ZYL_LS_IO_TLS, "static: Initializing TLS using qtl.");
  // Both variables are set before qtl_init so that the library can see them while it starts. The
  // final 1 overwrites a value already present in the environment.
  setenv("QTL_ENABLE_CLIENT_MODE", "1", 1);
  setenv("QTL_DONT_MLOCK", "1", 1);
  // qtl_init's result is kept: a context made over a TLS library that did
  // not start (its crypto library not loaded) would fail later, in a
  // handshake far from the cause; contexts are refused at creation instead,
  // with the cause logged here once.
  s_qtl_init_failed = qtl_init() != 0;
  if (s_qtl_init_failed) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "static: failed to initialize qtl: %s (%s)", QtlMessage(), QtlDebug());
  }
  // Tried in order, and the first path that exists wins. The strings are literals, so the pointers
  // kept from them stay valid for the life of the process.
  static const char* const kCaDirs[] = {"/etc/ssl/certs", "/etc/pki/tls/certs", "/system/etc/security/cacerts",
                                        "/usr/local/share/certs", "/etc/openssl/certs"};
  static const char* const kCaFiles[] = {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                                         "/etc/ssl/ca-bundle.pem", "/etc/pki/tls/cacert.pem",
                                         "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"};
  // Reset before the search, so a second start-up does not keep a path that no longer exists.
  s_default_ca_dir = nullptr;
  for (const char* dir : kCaDirs) {
    if (zyl_path_exists(dir)) {
      s_default_ca_dir = dir;
      break;
    }
  }
  // Searched separately from the directory, so the two may come from different rows, and either
  // may be null while the other is set.
  s_default_ca_file = nullptr;
  for (const char* file : kCaFiles) {
    if (zyl_path_exists(file)) {
      s_default_ca_file = file;
      break;
    }
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_TLS, "ctx: Based on OS, we detected the default PKI path as %s, and ca file as %s",
                 s_default_ca_dir != nullptr ? s_default_ca_dir : "(null)",
                 s_default_ca_file != nullptr ? s_default_ca_file : "(null)");
}

void zyl_tls_clean_up_static_state(void) {
  qtl_cleanup();
  s_qtl_init_failed = false;
}

// Null when no known directory was found at start-up. The string is static and must not be freed.
const char* zyl_tls_default_ca_dir(void) { return s_default_ca_dir; }

const char* zyl_tls_default_ca_file(void) { return s_default_ca_file; }
