// qtl_peer: the TLS library's client or server as a command-line peer, for
// scripts and relays that drive our side the way they drive s_client and
// s_server. One connection (the server: --count of them, one after the
// other); after each it prints a report of `key value` lines to stdout and a
// blank line.
//
//   qtl_peer client --connect PORT [--host 127.0.0.1] [options]
//   qtl_peer server --listen PORT|0 [--port-file FILE] [--count N] [options]
//
// Options:
//   --policy NAME         security policy (default "default_tls13")
//   --cert PEM --key PEM  our chain (leaf first) and its key
//   --ca PEM              trusted roots; on the server it also asks for a
//                         client certificate (--client-auth required|optional)
//   --dhparams PEM        DH parameters (server)
//   --alpn a,b            ALPN list in preference order
//   --servername NAME     the client's server_name (and the name checked)
//   --stop-at MESSAGE     negotiate only until MESSAGE (e.g. SERVER_CERT)
//   --send TEXT           send TEXT ("\n" in it is a line end) after the
//                         handshake; the client then reads --read N bytes
//                         (default: as many as were sent; "eof": until the
//                         peer closes), the server closes (or echoes)
//   --echo                server: send back what arrives until the peer closes
//   --tickets             session tickets on (the server makes a ticket key)
//   --sess-out FILE       client: store the session after the exchange
//   --sess-in FILE        client: offer the session stored in FILE
//
// Report keys: handshake (ok|failed), error, alert, last_message, version,
// cipher, curve, kem_group, alpn, server_name, hello_retry, resumed,
// client_cert, data (what was read), closed. Exit status: 0 when every
// connection completed, 1 when one failed, 2 for bad usage.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_calls.h"
#include "tls/qtl_init.h"
#include "tls/qtl_record.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_session_state.h"
#include "utils/qtl_errors.h"

namespace {

// A read length that stands for "until the peer closes". The numbers --read accepts end at 1 <<
// 20, so a typed length can't be mistaken for it.
constexpr long kUntilClosed = 1L << 30;

// The parsed command line. A port of -1 means the option was not given, which differs from 0, a
// valid --listen value that lets the kernel choose. Likewise read is -1 when --read is absent, so
// that --read 0 can still ask for no bytes.
struct Options {
  std::string mode;
  std::string host = "127.0.0.1";
  int connect_port = -1;
  int listen_port = -1;
  std::string port_file;
  int count = 1;
  std::string policy = "default_tls13";
  std::string cert, key, ca, dhparams, client_auth = "required";
  std::vector<std::string> alpn;
  std::string servername;
  std::string stop_at;
  std::string send;
  long read = -1;
  bool echo = false;
  bool tickets = false;
  std::string sess_out, sess_in;
};

// Indexed by qtl_message_type: Run casts the index of a matching name straight to the enum, so
// SERVER_CERT at index 2 stands for message type 2. The order must therefore follow the enum.
const char* const kMessageNames[] = {
    "CLIENT_HELLO",       "SERVER_HELLO",
    "SERVER_CERT",        "SERVER_NEW_SESSION_TICKET",
    "SERVER_CERT_STATUS", "SERVER_KEY",
    "SERVER_CERT_REQ",    "SERVER_HELLO_DONE",
    "CLIENT_CERT",        "CLIENT_KEY",
    "CLIENT_CERT_VERIFY", "CLIENT_CHANGE_CIPHER_SPEC",
    "CLIENT_FINISHED",    "SERVER_CHANGE_CIPHER_SPEC",
    "SERVER_FINISHED",    "ENCRYPTED_EXTENSIONS",
    "SERVER_CERT_VERIFY", "HELLO_RETRY_MSG",
    "END_OF_EARLY_DATA",  "APPLICATION_DATA",
};
// This catches a missing or surplus name, but not two names in the wrong order.
static_assert(sizeof(kMessageNames) / sizeof(kMessageNames[0]) == QTL_MESSAGE_TYPE_COUNT, "one name per message");

// Returns the exit status for bad usage, so that main can return the call directly.
int Usage(const std::string& why) {
  std::fprintf(stderr, "qtl_peer: %s\nusage: qtl_peer client --connect PORT | server --listen PORT [options]\n",
               why.c_str());
  return 2;
}

// Reads the whole file as bytes. False means it could not be opened, and *out is then unchanged;
// an empty file gives true and an empty string, which is why Run tests the session for emptiness
// itself.
bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

// Accepts a whole decimal number from 0 to 65535 and leaves *port alone otherwise. "443x" fails
// because strtol stops at the x, and "" because it reads no digit. 0 passes here; Parse then
// refuses it for --connect.
bool ParsePort(const char* text, int* port) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 65535) return false;
  *port = static_cast<int>(v);
  return true;
}

// Parses argv into `o`; an empty string when it is valid, else the reason.
std::string Parse(int argc, char** argv, Options* o) {
  if (argc < 2) return "no mode";
  o->mode = argv[1];
  if (o->mode != "client" && o->mode != "server") return "mode must be client or server";
  // Options whose value is stored as plain text, mapped to the field of *o they fill. Given twice,
  // such an option keeps its last value, while --alpn adds to its list.
  const std::map<std::string, std::string*> texts = {
      {"--host", &o->host},
      {"--port-file", &o->port_file},
      {"--policy", &o->policy},
      {"--cert", &o->cert},
      {"--key", &o->key},
      {"--ca", &o->ca},
      {"--dhparams", &o->dhparams},
      {"--client-auth", &o->client_auth},
      {"--servername", &o->servername},
      {"--stop-at", &o->stop_at},
      {"--send", &o->send},
      {"--sess-out", &o->sess_out},
      {"--sess-in", &o->sess_in},
  };
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // The flags without a value come first, so that one at the end of the line does not fail the
    // check for a value below.
    if (arg == "--echo") {
      o->echo = true;
      continue;
    }
    if (arg == "--tickets") {
      o->tickets = true;
      continue;
    }
    if (i + 1 >= argc) return arg + " needs a value";
    // The next argument is taken as the value whatever it looks like, so --host --echo sets the
    // host to "--echo".
    const char* value = argv[++i];
    auto it = texts.find(arg);
    if (it != texts.end()) {
      *it->second = value;
    } else if (arg == "--connect") {
      if (!ParsePort(value, &o->connect_port)) return "bad port";
    } else if (arg == "--listen") {
      if (!ParsePort(value, &o->listen_port)) return "bad port";
    } else if (arg == "--read" && std::string(value) == "eof") {
      o->read = kUntilClosed;
    } else if (arg == "--count" || arg == "--read") {
      char* end = nullptr;
      const long v = std::strtol(value, &end, 10);
      if (end == value || *end != '\0' || v < 0 || v > 1 << 20) return "bad " + arg;
      if (arg == "--count") {
        o->count = static_cast<int>(v);
      } else {
        o->read = v;
      }
    } else if (arg == "--alpn") {
      std::stringstream ss(value);
      std::string name;
      // Empty items are dropped: "h2,,http/1.1" gives two protocols.
      while (std::getline(ss, name, ',')) {
        if (!name.empty()) o->alpn.push_back(name);
      }
    } else {
      return "unknown option " + arg;
    }
  }
  // Checked after the loop, since the options may come in any order.
  if (o->mode == "client" && o->connect_port <= 0) return "client needs --connect";
  if (o->mode == "server" && o->listen_port < 0) return "server needs --listen";
  if (o->mode == "server" && o->cert.empty()) return "server needs --cert and --key";
  for (size_t at = o->send.find("\\n"); at != std::string::npos; at = o->send.find("\\n", at + 1)) {
    o->send.replace(at, 2, "\n");
  }
  // Reached by both modes: a client may have no certificate at all, but neither mode may have only
  // half of the pair.
  if (o->cert.empty() != o->key.empty()) return "--cert and --key go together";
  if (o->client_auth != "required" && o->client_auth != "optional") return "--client-auth: required or optional";
  return "";
}

const char* VersionName(int v) {
  switch (v) {
    case 30:
      return "SSLv3";
    case 31:
      return "TLS1.0";
    case 32:
      return "TLS1.1";
    case 33:
      return "TLS1.2";
    case 34:
      return "TLS1.3";
    default:
      return "none";
  }
}

// Gives a report line a value even when the library has no string for it. The result is a copy
// that lives until the end of the calling printf statement, so its c_str() can be used there.
std::string OrNone(const char* s) { return s != nullptr && *s != '\0' ? s : "none"; }

// One configuration and the connections that run on it, one after the other. Configure must
// succeed before the first Run. The options are held by reference and must outlive the Peer; main
// declares them first for that.
class Peer {
 public:
  explicit Peer(const Options& o) : o_(o) {}
  ~Peer() { qtl_config_free(config_); }

  // The configuration both modes share; an empty string or the failure.
  std::string Configure() {
    config_ = qtl_config_new();
    if (config_ == nullptr) return "qtl_config_new";
    std::string text, key;
    if (!o_.cert.empty()) {
      if (!ReadFile(o_.cert, &text) || !ReadFile(o_.key, &key)) return "cannot read --cert/--key";
      if (qtl_config_add_cert_chain_and_key(config_, text.c_str(), key.c_str()) != 0) return "certificate";
    }
    if (!o_.ca.empty()) {
      if (!ReadFile(o_.ca, &text)) return "cannot read --ca";
      if (qtl_config_add_pem_to_trust_store(config_, text.c_str()) != 0) return "trust store";
      // Client authentication is set only inside the --ca branch, so --client-auth has no effect
      // on a server without trusted roots.
      if (o_.mode == "server" &&
          qtl_config_set_client_auth_type(
              config_, o_.client_auth == "required" ? QTL_CERT_AUTH_REQUIRED : QTL_CERT_AUTH_OPTIONAL) != 0) {
        return "client auth";
      }
    }
    if (!o_.dhparams.empty()) {
      if (!ReadFile(o_.dhparams, &text) || qtl_config_add_dhparams(config_, text.c_str()) != 0) return "dhparams";
    }
    if (o_.tickets) {
      if (qtl_config_set_session_tickets_onoff(config_, 1) != 0) return "session tickets";
      // The client only needs tickets switched on; the key that protects them belongs to the
      // server. It is drawn anew at each start, so a ticket can be resumed only with the process
      // that issued it: use --count 2 or more.
      if (o_.mode == "server") {
        uint8_t material[32];
        std::ifstream random("/dev/urandom", std::ios::binary);
        if (!random.read(reinterpret_cast<char*>(material), sizeof(material))) return "no random ticket key";
        const int rc =
            qtl_config_add_ticket_crypto_key(config_, reinterpret_cast<const uint8_t*>("qtl_peer"), 8, material,
                                             sizeof(material), static_cast<uint64_t>(std::time(nullptr)));
        std::memset(material, 0, sizeof(material));
        if (rc != 0) return "ticket key";
      }
    }
    return "";
  }

  // One connection over `fd`; true when it completed.
  bool Run(int fd) {
    // Each call makes its own connection object and frees it on the way out, through Fail or at
    // the end. The descriptor stays the caller's to close.
    qtl_connection* conn = qtl_connection_new(o_.mode == "client" ? QTL_CLIENT : QTL_SERVER);
    if (conn == nullptr) return Fail(nullptr, "qtl_connection_new");
    // Failures are reported at once; the blinding wait is the caller's.
    bool ok = qtl_connection_set_config(conn, config_) == 0 &&
              qtl_connection_set_blinding(conn, QTL_SELF_SERVICE_BLINDING) == 0 &&
              qtl_connection_set_cipher_preferences(conn, o_.policy.c_str()) == 0 &&
              qtl_connection_set_fd(conn, fd) == 0;
    if (!ok) return Fail(conn, "setup");
    if (!o_.servername.empty() && qtl_set_server_name(conn, o_.servername.c_str()) != 0) return Fail(conn, "name");
    if (!o_.alpn.empty()) {
      // The pointers refer to the strings in o_.alpn, which stay unchanged during the call.
      std::vector<const char*> names;
      for (const std::string& n : o_.alpn) names.push_back(n.c_str());
      if (qtl_connection_set_protocol_preferences(conn, names.data(), static_cast<int>(names.size())) != 0) {
        return Fail(conn, "alpn");
      }
    }
    if (!o_.sess_in.empty()) {
      std::string session;
      if (!ReadFile(o_.sess_in, &session) || session.empty() ||
          qtl_connection_set_session(conn, reinterpret_cast<const uint8_t*>(session.data()), session.size()) != 0) {
        return Fail(conn, "session file");
      }
    }
    int blocked = 0;
    bool done = false;
    if (!o_.stop_at.empty()) {
      int target = -1;
      for (int m = 0; m < QTL_MESSAGE_TYPE_COUNT; ++m) {
        if (o_.stop_at == kMessageNames[m]) target = m;
      }
      // The name is checked only here, not in Parse, so a misspelt one shows up as a failed
      // handshake with exit status 1, not as bad usage.
      if (target < 0) return Fail(conn, "unknown message " + o_.stop_at);
      done = !qtl_failed(qtl_negotiate_until_message(conn, &blocked, static_cast<qtl_message_type>(target)));
    } else {
      done = qtl_negotiate(conn, &blocked) == 0;
    }
    const int32_t error = done ? 0 : qtl_errno;
    std::printf("handshake %s\n", done ? "ok" : "failed");
    if (!done) std::printf("error %s\n", qtl_strerror_name(error));
    // Reported after a failure too: the last message and the alert tell how far the handshake got.
    ReportState(conn);
    // A handshake halted by --stop-at has no application keys agreed for an exchange, so data is
    // skipped, as is the shutdown below.
    if (done && o_.stop_at.empty()) done = Exchange(conn);
    // Comes after the exchange because a TLS 1.3 server sends its tickets after the handshake, and
    // the client takes them in while reading. Without --send the client reads nothing.
    if (done && !o_.sess_out.empty()) done = StoreSession(conn);
    std::printf("\n");
    // When stdout is a pipe it is buffered, and a script would otherwise wait for a report while
    // the server already waits in accept. Flushing before the shutdown also keeps a slow peer from
    // delaying it.
    std::fflush(stdout);
    // The result is ignored: whether the connection completed is already decided.
    if (o_.stop_at.empty()) qtl_shutdown(conn, &blocked);
    qtl_connection_free(conn);
    return done;
  }

 private:
  // Ends a connection that failed before its handshake began. It prints a complete short report
  // with its blank line, so readers still find one report per connection, and frees conn, which
  // the caller must not use again.
  bool Fail(qtl_connection* conn, const std::string& what) {
    std::printf("handshake failed\nerror %s (%s)\n\n", qtl_strerror_name(qtl_errno), what.c_str());
    std::fflush(stdout);
    qtl_connection_free(conn);
    return false;
  }

  static void ReportState(qtl_connection* conn) {
    std::printf("last_message %s\n", qtl_connection_get_last_message_name(conn));
    const int alert = qtl_connection_get_alert(conn);
    // A negative value means there is no alert; 0 is a real one, close_notify.
    if (alert >= 0) std::printf("alert %d\n", alert);
    std::printf("version %s\n", VersionName(qtl_connection_get_actual_protocol_version(conn)));
    std::printf("cipher %s\n", OrNone(qtl_connection_get_cipher(conn)).c_str());
    std::printf("curve %s\n", OrNone(qtl_connection_get_curve(conn)).c_str());
    std::printf("kem_group %s\n", OrNone(qtl_connection_get_kem_group_name(conn)).c_str());
    std::printf("alpn %s\n", OrNone(qtl_get_application_protocol(conn)).c_str());
    std::printf("server_name %s\n", OrNone(qtl_get_server_name(conn)).c_str());
    std::printf("hello_retry %d\n", qtl_is_hello_retry_handshake(conn) ? 1 : 0);
    // Compared with 1 so that a negative error result is reported as 0.
    std::printf("resumed %d\n", qtl_connection_is_session_resumed(conn) == 1 ? 1 : 0);
    std::printf("client_cert %d\n", qtl_connection_client_cert_used(conn) == 1 ? 1 : 0);
  }

  // Application data: the client's --send and --read, the server's --echo.
  bool Exchange(qtl_connection* conn) {
    int blocked = 0;
    char buf[4096];
    if (o_.mode == "server") {
      // The server speaks first: its --send text goes out before any echo. A short send counts as
      // a failure.
      if (!o_.send.empty() &&
          qtl_send(conn, o_.send.data(), static_cast<ssize_t>(o_.send.size()), &blocked) !=
              static_cast<ssize_t>(o_.send.size())) {
        return ReadFailed(conn);
      }
      if (!o_.echo) return true;
      for (;;) {
        const ssize_t n = qtl_recv(conn, buf, sizeof(buf), &blocked);
        // 0 means that the peer has closed, the normal end of an echo.
        if (n == 0) break;
        if (n < 0) return ReadFailed(conn);
        if (qtl_send(conn, buf, n, &blocked) != n) return ReadFailed(conn);
      }
      std::printf("closed 1\n");
      return true;
    }
    // A client without --send stops here, even when --read was given.
    if (o_.send.empty()) return true;
    const ssize_t sent = qtl_send(conn, o_.send.data(), static_cast<ssize_t>(o_.send.size()), &blocked);
    if (sent != static_cast<ssize_t>(o_.send.size())) return ReadFailed(conn);
    // With --send ping and no --read this is 4, the length of an echo; --read eof makes it
    // kUntilClosed.
    const size_t want = o_.read >= 0 ? static_cast<size_t>(o_.read) : o_.send.size();
    std::string got;
    bool ok = true;
    while (got.size() < want) {
      // Never asks for more than is still wanted: for 5000 bytes the first call may return up to
      // 4096, and after a full one the next asks for 904.
      const ssize_t n = qtl_recv(conn, buf, std::min(sizeof(buf), want - got.size()), &blocked);
      if (n == 0) break;
      if (n < 0) {
        ok = ReadFailed(conn);
        break;
      }
      got.append(buf, static_cast<size_t>(n));
    }
    std::string shown;
    // Line ends are written as \n again, so the data stays on one report line.
    for (char c : got) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::printf("data %s\n", shown.c_str());
    // An early close ends the loop without an error, but still fails the connection when fewer
    // bytes came than wanted, unless reading until the close was asked for.
    return ok && (got.size() == want || want == kUntilClosed);
  }

  // Serves failed sends as well as reads. Unlike Fail it neither ends the report nor frees the
  // connection, since Run still does both.
  static bool ReadFailed(qtl_connection* conn) {
    std::printf("error %s\n", qtl_strerror_name(qtl_errno));
    const int alert = qtl_connection_get_alert(conn);
    if (alert >= 0) std::printf("alert %d\n", alert);
    return false;
  }

  bool StoreSession(qtl_connection* conn) {
    const int length = qtl_connection_get_session_length(conn);
    std::vector<uint8_t> session(static_cast<size_t>(length > 0 ? length : 0));
    // No session to store makes the connection count as failed, and the output file is not
    // touched.
    if (length <= 0 || qtl_connection_get_session(conn, session.data(), session.size()) <= 0) {
      std::printf("session none\n");
      return false;
    }
    std::ofstream out(o_.sess_out, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(session.data()), static_cast<std::streamsize>(session.size()));
    std::printf("session %d\n", length);
    return static_cast<bool>(out);
  }

  const Options& o_;
  qtl_config* config_ = nullptr;
};

// The host must be a dotted IPv4 address; inet_pton does not resolve names.
sockaddr_in Loopback(const std::string& host, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  return addr;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const std::string why = Parse(argc, argv, &o);
  if (!why.empty()) return Usage(why);
  // Writing to a socket the peer has closed would otherwise kill the process; now the send fails
  // and is reported.
  signal(SIGPIPE, SIG_IGN);
  if (qtl_init() != 0) {
    std::fprintf(stderr, "qtl_peer: qtl_init: %s\n", qtl_strerror_name(qtl_errno));
    return 1;
  }
  Peer peer(o);
  const std::string config_error = peer.Configure();
  if (!config_error.empty()) {
    std::fprintf(stderr, "qtl_peer: %s: %s\n", config_error.c_str(), qtl_strerror_name(qtl_errno));
    return 2;
  }
  if (o.mode == "client") {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(o.host, o.connect_port);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      std::fprintf(stderr, "qtl_peer: cannot connect to %s:%d\n", o.host.c_str(), o.connect_port);
      return 1;
    }
    const bool ok = peer.Run(fd);
    close(fd);
    return ok ? 0 : 1;
  }
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  // Lets a restarted server bind a fixed port while old connections on it are still in TIME_WAIT.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in addr = Loopback("127.0.0.1", o.listen_port);
  socklen_t len = sizeof(addr);
  // getsockname replaces the requested port in addr with the bound one, which matters for --listen
  // 0.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      listen(listener, 8) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::fprintf(stderr, "qtl_peer: cannot listen on 127.0.0.1:%d\n", o.listen_port);
    return 1;
  }
  const int port = ntohs(addr.sin_port);
  if (!o.port_file.empty()) {
    // Written whole under another name, then renamed: a reader never sees half.
    const std::string tmp = o.port_file + ".tmp";
    // The temporary stream closes at the end of this statement, so the port is written out before
    // the rename. The socket already listens, so whoever reads the file can connect at once.
    std::ofstream(tmp) << port << "\n";
    if (std::rename(tmp.c_str(), o.port_file.c_str()) != 0) return 1;
  }
  std::printf("listening %d\n\n", port);
  std::fflush(stdout);
  bool all_ok = true;
  for (int i = 0; i < o.count; ++i) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return 1;
    // Run stands first so that an earlier failure does not short-circuit it: the remaining
    // connections are still served.
    all_ok = peer.Run(fd) && all_ok;
    close(fd);
  }
  close(listener);
  return all_ok ? 0 : 1;
}
