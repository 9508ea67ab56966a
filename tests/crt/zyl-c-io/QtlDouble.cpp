// The qtl test double (see QtlDouble.h).
#include "QtlDouble.h"

#include <errno.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_init.h"
#include "tls/qtl_record.h"
#include "tls/qtl_record_calls.h"
#include "utils/qtl_errors.h"

// One value per thread, like errno, so a failure on one loop's thread does not overwrite the error
// another thread is about to read.
thread_local int32_t qtl_errno = 0;

namespace qtl_double {
namespace {

// Guards the two record vectors. g_script is read by the qtl calls without it, so a test should
// change the script only while no connection is at work.
std::mutex g_mutex;
Script g_script;
std::vector<ConfigRecord> g_configs;
std::vector<ConnectionRecord> g_connections;
std::atomic<int> g_configs_alive{0};
std::atomic<int> g_connections_alive{0};
std::atomic<int> g_init_calls{0};
std::atomic<int> g_cleanup_calls{0};

// Puts the type above the value bits, where qtl_error_get_type finds it again by shifting back.
int32_t ErrorOf(int type) { return static_cast<int32_t>(type) << QTL_ERR_NUM_VALUE_BITS; }

// Returns -1 so that a qtl call can set the error and leave in one statement.
int Fail(int type) {
  qtl_errno = ErrorOf(type);
  return -1;
}

// Holds an index and not a pointer, because g_configs may move its elements when it grows.
struct FakeConfig {
  size_t record;
};

// What the qtl_connection handle really points to. Bytes from the socket gather in in until they
// make a whole frame, and the payload of data frames waits in plain until qtl_recv hands it out.
// The part that tests look at is kept apart in g_connections under record, so it can still be read
// after the connection is freed.
struct FakeConnection {
  int mode;
  FakeConfig* config = nullptr;
  qtl_recv_fn recv = nullptr;
  void* recv_ctx = nullptr;
  qtl_send_fn send = nullptr;
  void* send_ctx = nullptr;
  size_t record;
  std::string server_name;
  std::vector<std::string> protocols;
  bool protocols_set = false;
  std::string agreed;
  int state = 0;  // 0 and 1 handshake steps, 2 done, -1 failed
  std::string in;
  std::string plain;
  int alert = -1;
  uint64_t delay = 0;
};

FakeConfig* Cfg(qtl_config* config) { return reinterpret_cast<FakeConfig*>(config); }
FakeConnection* Conn(qtl_connection* conn) { return reinterpret_cast<FakeConnection*>(conn); }

// fn runs with g_mutex held, and the mutex is not recursive, so fn must not call anything that
// locks it again, such as ProtocolsOf.
template <typename Fn>
void WithConfig(qtl_config* config, Fn fn) {
  std::lock_guard<std::mutex> lock(g_mutex);
  fn(g_configs[Cfg(config)->record]);
}

template <typename Fn>
void WithConnection(FakeConnection* conn, Fn fn) {
  std::lock_guard<std::mutex> lock(g_mutex);
  fn(g_connections[conn->record]);
}

// Empty parts are kept, so "a,,b" gives "a", "" and "b", while an empty text gives no parts at
// all. The loop runs one step past the end to close the last part.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == sep) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Writes all of bytes through the send callback; -1 with an I/O error.
int WriteAll(FakeConnection* c, const std::string& bytes) {
  size_t sent = 0;
  // The callback may take fewer bytes than offered, so the loop goes on from where it stopped. A
  // result of 0 or less is an I/O error, as the double does not report being blocked on a write.
  while (sent < bytes.size()) {
    const int n = c->send(c->send_ctx, reinterpret_cast<const uint8_t*>(bytes.data()) + sent,
                          static_cast<uint32_t>(bytes.size() - sent));
    if (n <= 0) return Fail(QTL_ERR_T_IO);
    sent += static_cast<size_t>(n);
  }
  return 0;
}

// 1 with a whole frame, 0 when blocked on read, -1 on a failure.
int ReadFrame(FakeConnection* c, uint8_t* type, std::string* payload) {
  for (;;) {
    // A frame is one type byte, two length bytes with the high one first, and the payload. Frames
    // already buffered are served before the callback is asked for more, since one read can bring
    // several.
    if (c->in.size() >= 3) {
      // The casts keep a byte above 127 from turning negative. Length bytes 0x01 and 0x02 give
      // 258.
      const size_t len = (static_cast<uint8_t>(c->in[1]) << 8) | static_cast<uint8_t>(c->in[2]);
      if (c->in.size() >= 3 + len) {
        *type = static_cast<uint8_t>(c->in[0]);
        *payload = c->in.substr(3, len);
        c->in.erase(0, 3 + len);
        return 1;
      }
    }
    uint8_t buf[4096];
    const int n = c->recv(c->recv_ctx, buf, sizeof(buf));
    if (n < 0) {
      // errno is read straight after the callback, before another call can change it. A partial
      // frame stays in c->in, so the next call picks up where this one stopped.
      if (errno == EAGAIN) {
        qtl_errno = ErrorOf(QTL_ERR_T_BLOCKED);
        return 0;
      }
      return Fail(QTL_ERR_T_IO);
    }
    // 0 from the callback means that the peer ended the stream, even if part of a frame is still
    // waiting.
    if (n == 0) return Fail(QTL_ERR_T_CLOSED);
    c->in.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  }
}

// A list set on the connection wins over the config's, even when it is empty, which is why a flag
// is kept and the size is not tested.
const std::vector<std::string>& ProtocolsOf(FakeConnection* c) {
  if (c->protocols_set || c->config == nullptr) return c->protocols;
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_configs[c->config->record].protocols;
}

// State -1 makes later qtl_negotiate calls fail at once, and the scripted delay becomes visible
// through qtl_connection_get_delay.
int FailHandshake(FakeConnection* c, int type) {
  c->state = -1;
  c->delay = g_script.failure_delay_ns;
  return Fail(type);
}

// Can be called again after blocking: state 0 sends the hello, and state 1 waits for the answer,
// so a repeated call goes straight to the read and sends no second hello.
int ClientStep(FakeConnection* c, int* blocked) {
  if (c->state == 0) {
    std::string names;
    // The hello carries the server name, a newline and the protocols joined by commas, for example
    // "host\nh2,http/1.1".
    for (const std::string& p : ProtocolsOf(c)) names += (names.empty() ? "" : ",") + p;
    if (WriteAll(c, Frame(kClientHello, c->server_name + "\n" + names)) != 0) return -1;
    c->state = 1;
  }
  uint8_t type = 0;
  std::string payload;
  const int got = ReadFrame(c, &type, &payload);
  if (got == 0) {
    *blocked = QTL_BLOCKED_ON_READ;
    return -1;
  }
  // ReadFrame has already set qtl_errno, so its type is passed on and a closed stream still reads
  // as closed.
  if (got < 0) return FailHandshake(c, qtl_error_get_type(qtl_errno));
  if (type == kAlert) {
    c->alert = payload.empty() ? -1 : static_cast<uint8_t>(payload[0]);
    return FailHandshake(c, QTL_ERR_T_ALERT);
  }
  if (type != kServerHello) return FailHandshake(c, QTL_ERR_T_PROTO);
  // An empty payload means that the server found no protocol in common.
  c->agreed = payload;
  if (WriteAll(c, Frame(kFinished, "")) != 0) return -1;
  c->state = 2;
  return 0;
}

// Loops because after the reply to the hello it goes straight on to wait for the client's last
// frame. When that has not arrived, it returns blocked with state 1, and the next call resumes
// there.
int ServerStep(FakeConnection* c, int* blocked) {
  for (;;) {
    uint8_t type = 0;
    std::string payload;
    const int got = ReadFrame(c, &type, &payload);
    if (got == 0) {
      *blocked = QTL_BLOCKED_ON_READ;
      return -1;
    }
    if (got < 0) return FailHandshake(c, qtl_error_get_type(qtl_errno));
    // State and type are tested together, so a frame out of order, such as kFinished before the
    // hello, ends the handshake with a protocol error.
    if (c->state == 0 && type == kClientHello) {
      const size_t nl = payload.find('\n');
      c->server_name = payload.substr(0, nl);
      if (g_script.server_alert != 0) {
        // The result of the write is ignored because the handshake fails here either way. The
        // client then sees an alert error and this side a protocol error.
        WriteAll(c, Frame(kAlert, std::string(1, static_cast<char>(g_script.server_alert))));
        return FailHandshake(c, QTL_ERR_T_PROTO);
      }
      const std::vector<std::string> offered = Split(nl == std::string::npos ? "" : payload.substr(nl + 1), ',');
      const std::vector<std::string>& ours = ProtocolsOf(c);
      // The client's order decides, as the outer loop walks its offer and the first match is kept.
      // An offer of "h2,http/1.1" against {"http/1.1", "h2"} gives "h2".
      for (const std::string& p : offered) {
        for (const std::string& q : ours) {
          if (c->agreed.empty() && p == q) c->agreed = p;
        }
      }
      if (WriteAll(c, Frame(kServerHello, c->agreed)) != 0) return -1;
      c->state = 1;
    } else if (c->state == 1 && type == kFinished) {
      c->state = 2;
      return 0;
    } else {
      return FailHandshake(c, QTL_ERR_T_PROTO);
    }
  }
}

}  // namespace

Script& TheScript() { return g_script; }

// Configs and connections made earlier hold indices into the cleared vectors, so they must not be
// used after this. The two alive counters are left as they are, because they follow real objects
// and not records.
void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_script = Script();
  g_configs.clear();
  g_connections.clear();
  g_init_calls = 0;
  g_cleanup_calls = 0;
}

const ConfigRecord& LastConfig() {
  // Static, so the returned reference stays valid when there is no config. A reference to a real
  // record lasts only until the next config is added or Reset is called.
  static const ConfigRecord kNone;
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_configs.empty() ? kNone : g_configs.back();
}

int ConfigsAlive() { return g_configs_alive; }
int ConnectionsAlive() { return g_connections_alive; }
int InitCalls() { return g_init_calls; }
int CleanupCalls() { return g_cleanup_calls; }

// Returns a copy made under the lock, which a test can look through while a loop's thread goes on
// changing the records.
std::vector<ConnectionRecord> Connections() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_connections;
}

// Two length bytes allow payloads of up to 65535 bytes. A payload of 258 is written as 0x01 0x02,
// the reverse of what ReadFrame does.
std::string Frame(FrameType type, const std::string& payload) {
  std::string frame(1, static_cast<char>(type));
  frame += static_cast<char>((payload.size() >> 8) & 0xFF);
  frame += static_cast<char>(payload.size() & 0xFF);
  return frame + payload;
}

}  // namespace qtl_double

using namespace qtl_double;

int qtl_init() {
  // Counted before the script is consulted, so a failed start counts too.
  ++g_init_calls;
  return g_script.init_fails ? Fail(QTL_ERR_T_INTERNAL) : 0;
}

int qtl_cleanup() {
  ++g_cleanup_calls;
  return 0;
}

qtl_config* qtl_config_new() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_configs.emplace_back();
  ++g_configs_alive;
  return reinterpret_cast<qtl_config*>(new FakeConfig{g_configs.size() - 1});
}

// Only the object goes. Its record stays in g_configs, so a test can still check how the config
// was set up.
int qtl_config_free(qtl_config* config) {
  delete Cfg(config);
  --g_configs_alive;
  return 0;
}

int qtl_config_set_wall_clock(qtl_config* config, qtl_clock_time_nanoseconds clock_fn, void* ctx) {
  uint64_t now = 0;
  // The clock is called at once, so the record says whether the callback works with its context
  // and not just that one was passed. A time of 0 counts as not working.
  const bool works = clock_fn(ctx, &now) == 0 && now > 0;
  WithConfig(config, [&](ConfigRecord& r) { r.wall_clock = works; });
  return 0;
}

int qtl_config_set_monotonic_clock(qtl_config* config, qtl_clock_time_nanoseconds clock_fn, void* ctx) {
  uint64_t now = 0;
  const bool works = clock_fn(ctx, &now) == 0 && now > 0;
  WithConfig(config, [&](ConfigRecord& r) { r.monotonic_clock = works; });
  return 0;
}

int qtl_config_set_cipher_preferences(qtl_config* config, const char* version) {
  // A refused policy leaves no record. The accepted ones are appended in call order, so the last
  // entry is the one in force.
  for (const std::string& refused : g_script.refused_policies) {
    if (refused == version) return Fail(QTL_ERR_T_USAGE);
  }
  WithConfig(config, [&](ConfigRecord& r) { r.policies.push_back(version); });
  return 0;
}

int qtl_config_add_cert_chain_and_key(qtl_config* config, const char* cert_chain_pem, const char* private_key_pem) {
  if (g_script.add_cert_fails) return Fail(QTL_ERR_T_PROTO);
  WithConfig(config, [&](ConfigRecord& r) {
    r.cert = cert_chain_pem;
    r.key = private_key_pem;
  });
  return 0;
}

int qtl_config_set_client_auth_type(qtl_config* config, qtl_cert_auth_type client_auth_type) {
  WithConfig(config, [&](ConfigRecord& r) { r.client_auth_type = client_auth_type; });
  return 0;
}

int qtl_config_set_check_stapled_ocsp_response(qtl_config* config, uint8_t check_ocsp) {
  if (g_script.ocsp_error_type != 0) return Fail(g_script.ocsp_error_type);
  WithConfig(config, [&](ConfigRecord& r) { r.ocsp_checked = check_ocsp != 0; });
  return 0;
}

int qtl_config_set_status_request_type(qtl_config* config, qtl_status_request_type type) {
  WithConfig(config, [&](ConfigRecord& r) { r.status_request_type = type; });
  return 0;
}

int qtl_config_wipe_trust_store(qtl_config* config) {
  WithConfig(config, [&](ConfigRecord& r) {
    r.trust_store_wiped = true;
    // Dropping the earlier entries leaves trusted_pems with just those added after the wipe.
    r.trusted_pems.clear();
  });
  return 0;
}

int qtl_config_set_verification_ca_location(qtl_config* config, const char* ca_pem_filename, const char* ca_dir) {
  WithConfig(config, [&](ConfigRecord& r) {
    // A null path is recorded as an empty string, because a std::string must not be built from
    // null.
    r.ca_file = ca_pem_filename != nullptr ? ca_pem_filename : "";
    r.ca_dir = ca_dir != nullptr ? ca_dir : "";
  });
  return 0;
}

int qtl_config_add_pem_to_trust_store(qtl_config* config, const char* pem) {
  WithConfig(config, [&](ConfigRecord& r) { r.trusted_pems.push_back(pem); });
  return 0;
}

int qtl_config_disable_x509_verification(qtl_config* config) {
  WithConfig(config, [&](ConfigRecord& r) { r.x509_disabled = true; });
  return 0;
}

int qtl_config_set_protocol_preferences(qtl_config* config, const char* const* protocols, int protocol_count) {
  // Copies the texts and replaces any earlier list, so the caller's array need not outlive the
  // call.
  WithConfig(config, [&](ConfigRecord& r) { r.protocols.assign(protocols, protocols + protocol_count); });
  return 0;
}

int qtl_config_send_max_fragment_length(qtl_config* config, qtl_max_frag_len mfl_code) {
  WithConfig(config, [&](ConfigRecord& r) { r.max_fragment_code = mfl_code; });
  return 0;
}

qtl_connection* qtl_connection_new(qtl_mode mode) {
  auto* c = new FakeConnection;
  c->mode = mode;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_connections.emplace_back();
    g_connections.back().mode = mode;
    c->record = g_connections.size() - 1;
  }
  ++g_connections_alive;
  return reinterpret_cast<qtl_connection*>(c);
}

int qtl_connection_free(qtl_connection* conn) {
  delete Conn(conn);
  --g_connections_alive;
  return 0;
}

int qtl_connection_set_config(qtl_connection* conn, qtl_config* config) {
  if (g_script.set_config_fails) return Fail(QTL_ERR_T_USAGE);
  // Only the pointer is kept, and ProtocolsOf follows it during the handshake, so the config must
  // live at least that long.
  Conn(conn)->config = Cfg(config);
  return 0;
}

int qtl_connection_set_recv_cb(qtl_connection* conn, qtl_recv_fn recv) {
  Conn(conn)->recv = recv;
  return 0;
}

int qtl_connection_set_send_cb(qtl_connection* conn, qtl_send_fn send) {
  Conn(conn)->send = send;
  return 0;
}

int qtl_connection_set_recv_ctx(qtl_connection* conn, void* ctx) {
  Conn(conn)->recv_ctx = ctx;
  return 0;
}

int qtl_connection_set_send_ctx(qtl_connection* conn, void* ctx) {
  Conn(conn)->send_ctx = ctx;
  return 0;
}

int qtl_connection_set_blinding(qtl_connection* conn, int blinding) {
  WithConnection(Conn(conn), [&](ConnectionRecord& r) { r.blinding_self_service = blinding == 1; });
  return 0;
}

uint64_t qtl_connection_get_delay(qtl_connection* conn) { return Conn(conn)->delay; }

int qtl_connection_set_protocol_preferences(qtl_connection* conn, const char* const* protocols, int protocol_count) {
  FakeConnection* c = Conn(conn);
  c->protocols.assign(protocols, protocols + protocol_count);
  c->protocols_set = true;
  WithConnection(c, [&](ConnectionRecord& r) { r.protocols = c->protocols; });
  return 0;
}

int qtl_set_server_name(qtl_connection* conn, const char* server_name) {
  FakeConnection* c = Conn(conn);
  // Refused on a server, and for names over 255 bytes: 255 passes and 256 does not.
  if (c->mode != QTL_CLIENT || strlen(server_name) > 255) return Fail(QTL_ERR_T_USAGE);
  c->server_name = server_name;
  WithConnection(c, [&](ConnectionRecord& r) { r.server_name = server_name; });
  return 0;
}

// On a server the name comes from the client's hello, so it is null until that has been read. The
// pointer goes into the connection's own string and ends with it.
const char* qtl_get_server_name(qtl_connection* conn) {
  FakeConnection* c = Conn(conn);
  return c->server_name.empty() ? nullptr : c->server_name.c_str();
}

const char* qtl_get_application_protocol(qtl_connection* conn) {
  FakeConnection* c = Conn(conn);
  return c->agreed.empty() ? nullptr : c->agreed.c_str();
}

int qtl_connection_get_alert(qtl_connection* conn) { return Conn(conn)->alert; }

int qtl_negotiate(qtl_connection* conn, int* blocked) {
  FakeConnection* c = Conn(conn);
  *blocked = QTL_NOT_BLOCKED;
  // A finished handshake can be asked for again without harm. A failed one keeps failing and does
  // not touch the callbacks.
  if (c->state == 2) return 0;
  if (c->state < 0) return Fail(QTL_ERR_T_PROTO);
  return c->mode == QTL_CLIENT ? ClientStep(c, blocked) : ServerStep(c, blocked);
}

ssize_t qtl_recv(qtl_connection* conn, void* buf, ssize_t size, int* blocked) {
  FakeConnection* c = Conn(conn);
  *blocked = QTL_BLOCKED_ON_READ;
  if (c->state != 2) return Fail(QTL_ERR_T_USAGE);
  // Reads on until there is something to hand out. An empty data frame must not end the loop,
  // because a result of 0 tells the caller that the peer has closed.
  while (c->plain.empty()) {
    uint8_t type = 0;
    std::string payload;
    const int got = ReadFrame(c, &type, &payload);
    if (got <= 0) return -1;
    if (type == kAlert) {
      c->alert = payload.empty() ? -1 : static_cast<uint8_t>(payload[0]);
      // Alert 0 is the one qtl_shutdown sends, so it is an orderly end and not an error.
      if (c->alert == 0) {
        *blocked = QTL_NOT_BLOCKED;
        return 0;
      }
      return Fail(QTL_ERR_T_ALERT);
    }
    if (type != kData) return Fail(QTL_ERR_T_PROTO);
    c->plain += payload;
  }
  // What does not fit stays in plain. With 16384 bytes waiting and room for 1000, the call returns
  // 1000, and the other 15384 are served later without a new read.
  const size_t n = c->plain.size() < static_cast<size_t>(size) ? c->plain.size() : static_cast<size_t>(size);
  memcpy(buf, c->plain.data(), n);
  c->plain.erase(0, n);
  *blocked = QTL_NOT_BLOCKED;
  return static_cast<ssize_t>(n);
}

ssize_t qtl_send(qtl_connection* conn, const void* buf, ssize_t size, int* blocked) {
  FakeConnection* c = Conn(conn);
  *blocked = QTL_NOT_BLOCKED;
  if (c->state != 2) return Fail(QTL_ERR_T_USAGE);
  size_t accepted = static_cast<size_t>(size);
  // Lets a script force short writes: the result is then below size, and the caller has to send
  // the rest itself.
  if (g_script.send_limit != 0 && accepted > g_script.send_limit) accepted = g_script.send_limit;
  const char* bytes = static_cast<const char*>(buf);
  std::string wire;
  // Splits the data into frames of at most 16384 bytes, which also keeps each length within its
  // two bytes. 40000 bytes become frames of 16384, 16384 and 7232.
  for (size_t at = 0; at < accepted; at += 16384) {
    const size_t n = accepted - at < 16384 ? accepted - at : 16384;
    wire += Frame(kData, std::string(bytes + at, n));
  }
  if (WriteAll(c, wire) != 0) return -1;
  return static_cast<ssize_t>(accepted);
}

int qtl_shutdown(qtl_connection* conn, int* blocked) {
  FakeConnection* c = Conn(conn);
  *blocked = QTL_NOT_BLOCKED;
  WithConnection(c, [](ConnectionRecord& r) { ++r.shutdown_calls; });
  // Built with a count because the literal "\0" would convert to an empty string, and the peer
  // would then read no alert code.
  return WriteAll(c, Frame(kAlert, std::string(1, '\0')));
}

int qtl_error_get_type(int32_t error) { return error >> QTL_ERR_NUM_VALUE_BITS; }

const char* qtl_strerror(int32_t error, const char*) {
  static const char* const kNames[] = {"ok", "io", "closed", "blocked", "alert", "protocol", "internal", "usage"};
  const int type = qtl_error_get_type(error);
  // The type is checked against both ends of the table, so an error with a type of 8 or more, or a
  // negative one, gets "unknown".
  return type >= 0 && type < 8 ? kNames[type] : "unknown";
}

const char* qtl_strerror_debug(int32_t, const char*) { return "Error encountered in QtlDouble.cpp"; }
