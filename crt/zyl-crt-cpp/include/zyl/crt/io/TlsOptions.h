// TLS context options, shared TLS contexts and per-connection TLS options
// over the I/O library's TLS layer.
#pragma once

#include <memory>

#include "zyl/crt/Types.h"
#include "zyl/io/tls_channel_handler.h"

namespace Zyl {
namespace Crt {
namespace Io {

enum class TlsMode {
  CLIENT = 0,
  SERVER = 1,
};

// How a context is to be built; owns the runtime record once initialised.
class TlsContextOptions {
 public:
  TlsContextOptions() noexcept;
  virtual ~TlsContextOptions();
  TlsContextOptions(const TlsContextOptions&) noexcept = delete;
  TlsContextOptions& operator=(const TlsContextOptions&) noexcept = delete;
  TlsContextOptions(TlsContextOptions&& other) noexcept;
  TlsContextOptions& operator=(TlsContextOptions&& other) noexcept;

  explicit operator bool() const noexcept { return m_isInit; }
  int LastError() const noexcept;

  static TlsContextOptions InitDefaultClient(Allocator* allocator = nullptr) noexcept;
  static TlsContextOptions InitClientWithMtls(const char* cert_path, const char* pkey_path,
                                              Allocator* allocator = nullptr) noexcept;
  static TlsContextOptions InitClientWithMtls(const ByteCursor& cert, const ByteCursor& pkey,
                                              Allocator* allocator = nullptr) noexcept;
  static bool IsAlpnSupported() noexcept;

  // The setters act on the record as it is, initialised or not.
  bool SetAlpnList(const char* alpn_list) noexcept;
  void SetVerifyPeer(bool verify_peer) noexcept;
  void SetMinimumTlsVersion(zyl_tls_versions minimum_tls_version);
  bool OverrideDefaultTrustStore(const char* ca_path, const char* ca_file) noexcept;
  bool OverrideDefaultTrustStore(const ByteCursor& ca) noexcept;

  const zyl_tls_ctx_options* GetUnderlyingHandle() const noexcept { return &m_options; }

 private:
  zyl_tls_ctx_options m_options;
  bool m_isInit;

  friend class TlsContext;
};

// Per-connection settings taken from a context; holds a context reference
// while initialised.
class TlsConnectionOptions final {
 public:
  TlsConnectionOptions() noexcept;
  ~TlsConnectionOptions();
  TlsConnectionOptions(const TlsConnectionOptions& options) noexcept;
  TlsConnectionOptions& operator=(const TlsConnectionOptions& options) noexcept;
  TlsConnectionOptions(TlsConnectionOptions&& options) noexcept;
  TlsConnectionOptions& operator=(TlsConnectionOptions&& options) noexcept;

  bool SetServerName(ByteCursor& server_name) noexcept;
  bool SetAlpnList(const char* alpn_list) noexcept;

  explicit operator bool() const noexcept { return isValid(); }
  int LastError() const noexcept { return m_lastError; }
  const zyl_tls_connection_options* GetUnderlyingHandle() const noexcept { return &m_tls_connection_options; }

 private:
  bool isValid() const noexcept { return m_isInit; }
  TlsConnectionOptions(zyl_tls_ctx* ctx, Allocator* allocator) noexcept;
  void CopyFrom(const TlsConnectionOptions& options) noexcept;

  zyl_tls_connection_options m_tls_connection_options;
  Allocator* m_allocator;
  int m_lastError;
  bool m_isInit;

  friend class TlsContext;
};

// A client or server context shared among copies of this object.
class TlsContext final {
 public:
  TlsContext() noexcept;
  TlsContext(TlsContextOptions& options, TlsMode mode, Allocator* allocator = nullptr) noexcept;

  // Default (uninitialised) options, with an error logged, when invalid.
  TlsConnectionOptions NewConnectionOptions() const noexcept;

  explicit operator bool() const noexcept { return isValid(); }
  int GetInitializationError() const noexcept { return m_initializationError; }
  zyl_tls_ctx* GetUnderlyingHandle() const noexcept { return m_ctx.get(); }

 private:
  bool isValid() const noexcept { return m_ctx && m_initializationError == 0; }

  std::shared_ptr<zyl_tls_ctx> m_ctx;
  int m_initializationError;
};

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl
