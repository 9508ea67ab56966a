// A test double of qtl behind the same calls the I/O library makes: it
// records what configurations are given, and its connections speak a framed
// plaintext protocol through the handler's I/O callbacks, with a scripted
// handshake (client hello, server hello with the agreed protocol, finished),
// blocked states, alerts, server names and a blinding delay. Test binaries
// link these objects instead of the TLS library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qtl_double {

// Frame kinds on the wire: a type byte, a 16-bit big-endian length, the payload.
enum FrameType : uint8_t {
  kClientHello = 'C',  // payload: server name, '\n', ALPN names joined by ','
  kServerHello = 'S',  // payload: agreed protocol (may be empty)
  kFinished = 'F',
  kData = 'D',
  kAlert = 'A',  // payload: one description byte; 0 is close_notify
};

// What the next objects do; reset by Reset().
struct Script {
  bool init_fails = false;
  std::vector<std::string> refused_policies;
  // qtl error type of a failing stapled-OCSP check; 0 lets it succeed.
  int ocsp_error_type = 0;
  bool add_cert_fails = false;
  bool set_config_fails = false;
  // A server refusing every client hello with this alert (0: accept).
  uint8_t server_alert = 0;
  // Blinding delay a connection reports after its handshake failed.
  uint64_t failure_delay_ns = 0;
  // Bytes of application data qtl_send accepts per call (0: all).
  size_t send_limit = 0;
};

struct ConfigRecord {
  std::vector<std::string> policies;
  std::string cert;
  std::string key;
  int client_auth_type = 0;
  bool ocsp_checked = false;
  int status_request_type = 0;
  bool trust_store_wiped = false;
  std::string ca_file;
  std::string ca_dir;
  std::vector<std::string> trusted_pems;
  bool x509_disabled = false;
  std::vector<std::string> protocols;
  int max_fragment_code = 0;
  bool wall_clock = false;
  bool monotonic_clock = false;
};

Script& TheScript();
void Reset();
// The record of the configuration most recently made (alive or freed).
const ConfigRecord& LastConfig();
int ConfigsAlive();
int ConnectionsAlive();
int InitCalls();
int CleanupCalls();
// Per connection, in order of creation.
struct ConnectionRecord {
  int mode = -1;
  bool blinding_self_service = false;
  std::string server_name;
  std::vector<std::string> protocols;
  int shutdown_calls = 0;
};
std::vector<ConnectionRecord> Connections();

std::string Frame(FrameType type, const std::string& payload);

}  // namespace qtl_double
