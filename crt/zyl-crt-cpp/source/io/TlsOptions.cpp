// TLS context options, contexts and connection options over the I/O
// library's TLS layer.
#include "zyl/crt/io/TlsOptions.h"

#include <string.h>

#include "zyl/crt/Api.h"
#include "zyl/io/io.h"

namespace Zyl {
namespace Crt {
namespace Io {

namespace {

// Wraps the I/O library's C structs for TLS options and contexts in C++ objects that clean them
// up. A caller gets a TlsContextOptions from one of the Init functions, builds a TlsContext from
// it, and asks that context for TlsConnectionOptions. In both options classes m_isInit records
// whether the struct holds something to clean up; a move copies the struct's bytes, then zeroes
// the source and clears its flag, so one object does the clean-up. Failures show as a false
// return, an unset flag or a stored error code.
Allocator* OrDefault(Allocator* allocator) { return allocator != nullptr ? allocator : g_allocator; }

}  // namespace

// ---- TlsContextOptions ----

TlsContextOptions::TlsContextOptions() noexcept : m_isInit(false) { memset(&m_options, 0, sizeof(m_options)); }

TlsContextOptions::~TlsContextOptions() {
  if (m_isInit) {
    zyl_tls_ctx_options_clean_up(&m_options);
  }
}

// The struct is copied byte for byte, so pointers inside it would sit in both objects. Zeroing the
// source and clearing its flag keeps its destructor from freeing what this object took over.
TlsContextOptions::TlsContextOptions(TlsContextOptions&& other) noexcept
    : m_options(other.m_options), m_isInit(other.m_isInit) {
  memset(&other.m_options, 0, sizeof(other.m_options));
  other.m_isInit = false;
}

// On a self-move the clean-up would destroy the very options about to be copied, hence the address
// check. Otherwise the old struct is cleaned up before it is overwritten, or what it held would
// leak.
TlsContextOptions& TlsContextOptions::operator=(TlsContextOptions&& other) noexcept {
  if (this != &other) {
    if (m_isInit) {
      zyl_tls_ctx_options_clean_up(&m_options);
    }
    m_options = other.m_options;
    m_isInit = other.m_isInit;
    memset(&other.m_options, 0, sizeof(other.m_options));
    other.m_isInit = false;
  }
  return *this;
}

// The code is fetched when asked for, not kept in the object, so call this straight after the
// failing call.
int TlsContextOptions::LastError() const noexcept { return LastErrorOrUnknown(); }

TlsContextOptions TlsContextOptions::InitDefaultClient(Allocator* allocator) noexcept {
  TlsContextOptions options;
  // This call gives no status to test, so the flag is set unconditionally, unlike in the two mTLS
  // variants.
  zyl_tls_ctx_options_init_default_client(&options.m_options, OrDefault(allocator));
  options.m_isInit = true;
  return options;
}

TlsContextOptions TlsContextOptions::InitClientWithMtls(const char* cert_path, const char* pkey_path,
                                                        Allocator* allocator) noexcept {
  TlsContextOptions options;
  // If loading fails the flag stays false, and the returned object's destructor leaves the struct
  // alone.
  options.m_isInit = zyl_tls_ctx_options_init_client_mtls_from_path(&options.m_options, OrDefault(allocator), cert_path,
                                                                    pkey_path) == ZYL_OP_SUCCESS;
  return options;
}

TlsContextOptions TlsContextOptions::InitClientWithMtls(const ByteCursor& cert, const ByteCursor& pkey,
                                                        Allocator* allocator) noexcept {
  TlsContextOptions options;
  options.m_isInit =
      zyl_tls_ctx_options_init_client_mtls(&options.m_options, OrDefault(allocator), &cert, &pkey) == ZYL_OP_SUCCESS;
  return options;
}

bool TlsContextOptions::IsAlpnSupported() noexcept { return zyl_tls_is_alpn_available(); }

bool TlsContextOptions::SetAlpnList(const char* alpn_list) noexcept {
  return zyl_tls_ctx_options_set_alpn_list(&m_options, alpn_list) == ZYL_OP_SUCCESS;
}

void TlsContextOptions::SetVerifyPeer(bool verify_peer) noexcept {
  zyl_tls_ctx_options_set_verify_peer(&m_options, verify_peer);
}

void TlsContextOptions::SetMinimumTlsVersion(zyl_tls_versions minimum_tls_version) {
  zyl_tls_ctx_options_set_minimum_tls_version(&m_options, minimum_tls_version);
}

bool TlsContextOptions::OverrideDefaultTrustStore(const char* ca_path, const char* ca_file) noexcept {
  return zyl_tls_ctx_options_override_default_trust_store_from_path(&m_options, ca_path, ca_file) == ZYL_OP_SUCCESS;
}

bool TlsContextOptions::OverrideDefaultTrustStore(const ByteCursor& ca) noexcept {
  return zyl_tls_ctx_options_override_default_trust_store(&m_options, &ca) == ZYL_OP_SUCCESS;
}

// ---- TlsConnectionOptions ----

TlsConnectionOptions::TlsConnectionOptions() noexcept : m_allocator(nullptr), m_lastError(0), m_isInit(false) {
  memset(&m_tls_connection_options, 0, sizeof(m_tls_connection_options));
}

TlsConnectionOptions::TlsConnectionOptions(zyl_tls_ctx* ctx, Allocator* allocator) noexcept
    : m_allocator(allocator), m_lastError(0), m_isInit(true) {
  zyl_tls_connection_options_init_from_ctx(&m_tls_connection_options, ctx);
}

TlsConnectionOptions::~TlsConnectionOptions() {
  if (m_isInit) {
    zyl_tls_connection_options_clean_up(&m_tls_connection_options);
  }
}

// Expects an uninitialised target: the callers clean up and clear the flag first, since the old
// struct is overwritten here without a clean-up. An uninitialised source changes nothing; a failed
// copy leaves m_isInit false and stores the error.
void TlsConnectionOptions::CopyFrom(const TlsConnectionOptions& options) noexcept {
  if (!options.m_isInit) {
    return;
  }
  m_allocator = options.m_allocator;
  if (zyl_tls_connection_options_copy(&m_tls_connection_options, &options.m_tls_connection_options) == ZYL_OP_SUCCESS) {
    m_isInit = true;
  } else {
    m_lastError = LastErrorOrUnknown();
  }
}

TlsConnectionOptions::TlsConnectionOptions(const TlsConnectionOptions& options) noexcept : TlsConnectionOptions() {
  CopyFrom(options);
}

TlsConnectionOptions& TlsConnectionOptions::operator=(const TlsConnectionOptions& options) noexcept {
  if (this != &options) {
    if (m_isInit) {
      zyl_tls_connection_options_clean_up(&m_tls_connection_options);
    }
    // Must come before CopyFrom, which can set the flag but not clear it. Left true, a failed copy
    // would make the destructor clean up the same struct a second time.
    m_isInit = false;
    m_lastError = 0;
    CopyFrom(options);
  }
  return *this;
}

TlsConnectionOptions::TlsConnectionOptions(TlsConnectionOptions&& options) noexcept : TlsConnectionOptions() {
  if (options.m_isInit) {
    m_tls_connection_options = options.m_tls_connection_options;
    m_allocator = options.m_allocator;
    m_isInit = true;
    memset(&options.m_tls_connection_options, 0, sizeof(options.m_tls_connection_options));
    options.m_isInit = false;
  }
}

TlsConnectionOptions& TlsConnectionOptions::operator=(TlsConnectionOptions&& options) noexcept {
  if (this != &options) {
    if (m_isInit) {
      zyl_tls_connection_options_clean_up(&m_tls_connection_options);
    }
    m_isInit = false;
    // An uninitialised source still empties the target, because the clean-up above has already
    // run.
    if (options.m_isInit) {
      m_tls_connection_options = options.m_tls_connection_options;
      m_allocator = options.m_allocator;
      m_isInit = true;
      memset(&options.m_tls_connection_options, 0, sizeof(options.m_tls_connection_options));
      options.m_isInit = false;
    }
  }
  return *this;
}

bool TlsConnectionOptions::SetServerName(ByteCursor& server_name) noexcept {
  // An uninitialised object stops before the library call; the stored error is then whatever
  // LastErrorOrUnknown gives at that moment.
  if (!m_isInit || zyl_tls_connection_options_set_server_name(&m_tls_connection_options, m_allocator, &server_name) !=
                       ZYL_OP_SUCCESS) {
    m_lastError = LastErrorOrUnknown();
    return false;
  }
  return true;
}

bool TlsConnectionOptions::SetAlpnList(const char* alpn_list) noexcept {
  if (!m_isInit ||
      zyl_tls_connection_options_set_alpn_list(&m_tls_connection_options, m_allocator, alpn_list) != ZYL_OP_SUCCESS) {
    m_lastError = LastErrorOrUnknown();
    return false;
  }
  return true;
}

// ---- TlsContext ----

TlsContext::TlsContext() noexcept : m_initializationError(0) {}

TlsContext::TlsContext(TlsContextOptions& options, TlsMode mode, Allocator* allocator) noexcept
    : m_initializationError(0) {
  Allocator* alloc = OrDefault(allocator);
  // Any mode other than CLIENT builds a server context.
  zyl_tls_ctx* ctx = mode == TlsMode::CLIENT ? zyl_tls_client_ctx_new(alloc, &options.m_options)
                                             : zyl_tls_server_ctx_new(alloc, &options.m_options);
  if (ctx == nullptr) {
    m_initializationError = LastErrorOrUnknown();
    return;
  }
  // The release function goes in as the deleter, so the context is given back to the library
  // instead of being deleted.
  m_ctx.reset(ctx, zyl_tls_ctx_release);
}

TlsConnectionOptions TlsContext::NewConnectionOptions() const noexcept {
  // Comes first because the last line reads the allocator through m_ctx.
  if (!isValid()) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_TLS, "Trying to call TlsContext::NewConnectionOptions from an invalid TlsContext.");
    return TlsConnectionOptions();
  }
  return TlsConnectionOptions(m_ctx.get(), m_ctx->alloc);
}

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl
