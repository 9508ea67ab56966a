// Set-up of the TLS configuration and connection tests: the library's
// tables, and the test PKI made once with the openssl command.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QtlHandshakeRecorder.h"
#include "QtlTestSupport.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_extension_type.h"
#include "tls/qtl_record.h"
#include "tls/qtl_security_policies.h"

namespace qtl_test {

inline void InitTls() {
  static bool done = false;
  if (done) return;
  InitQtl();
  ASSERT_EQ(qtl_cipher_suites_init(), 0);
  ASSERT_EQ(qtl_security_policies_init(), 0);
  ASSERT_EQ(qtl_config_defaults_init(), 0) << qtl_strerror_name(qtl_errno);
  ASSERT_EQ(qtl_extension_type_init(), 0);
  done = true;
}

// The folder of the test PKI (tests/crt/qtl/make_pki.sh).
inline const std::string& Pki() {
  static std::string dir;
  if (!dir.empty()) return dir;
  const char* root = std::getenv("PLENTH_TEST_TMPROOT");
  std::string base = root != nullptr ? root : "/tmp";
  mkdir(base.c_str(), 0700);
  // A folder once made is reused: its name changes whenever the set of files
  // does.
  std::string target = base + "/qtl-pki-2";
  std::string cmd = std::string("bash '") + QTL_TEST_DIR + "/make_pki.sh' '" + target + "'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "make_pki.sh failed";
  dir = target;
  return dir;
}

inline std::string ReadText(const std::string& name) {
  std::ifstream in(Pki() + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<uint8_t> ReadBytes(const std::string& name) {
  std::string s = ReadText(name);
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::string PkiPath(const std::string& name) { return Pki() + "/" + name; }

// DER bytes of every certificate in a PEM text, in order.
std::vector<std::vector<uint8_t>> DerCertificates(const std::string& pem);

// The wire form of a certificate list body: u24 length and DER per entry.
inline std::vector<uint8_t> WireChain(const std::vector<std::vector<uint8_t>>& certs) {
  std::vector<uint8_t> out;
  for (const auto& c : certs) {
    out.push_back(static_cast<uint8_t>(c.size() >> 16));
    out.push_back(static_cast<uint8_t>(c.size() >> 8));
    out.push_back(static_cast<uint8_t>(c.size()));
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

// A fixed wall clock for a configuration.
struct FixedClock {
  uint64_t now_ns;
  static int Read(void* ctx, uint64_t* out) {
    *out = static_cast<FixedClock*>(ctx)->now_ns;
    return 0;
  }
};

// A server session-ID cache in memory behind the configuration's callbacks.
// `retrieve_answer` overrides a lookup's result (-2: will answer later) and
// `short_answer` makes a hit one byte short.
struct TestSessionCache {
  std::map<std::string, std::vector<uint8_t>> entries;
  int retrieve_answer = 0;
  bool short_answer = false;
  int stores = 0, lookups = 0, deletes = 0;
  uint64_t last_ttl = 0;

  static std::string Key(const void* key, uint64_t size) { return std::string(static_cast<const char*>(key), size); }
  static int Store(qtl_connection*, void* ctx, uint64_t ttl, const void* key, uint64_t key_size, const void* value,
                   uint64_t value_size) {
    auto* self = static_cast<TestSessionCache*>(ctx);
    ++self->stores;
    self->last_ttl = ttl;
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    self->entries[Key(key, key_size)] = std::vector<uint8_t>(bytes, bytes + value_size);
    return 0;
  }
  static int Retrieve(qtl_connection*, void* ctx, const void* key, uint64_t key_size, void* value,
                      uint64_t* value_size) {
    auto* self = static_cast<TestSessionCache*>(ctx);
    ++self->lookups;
    if (self->retrieve_answer != 0) return self->retrieve_answer;
    auto it = self->entries.find(Key(key, key_size));
    if (it == self->entries.end() || it->second.size() > *value_size) return -1;
    memcpy(value, it->second.data(), it->second.size());
    *value_size = it->second.size() - (self->short_answer ? 1 : 0);
    return 0;
  }
  static int Delete(qtl_connection*, void* ctx, const void* key, uint64_t key_size) {
    auto* self = static_cast<TestSessionCache*>(ctx);
    ++self->deletes;
    self->entries.erase(Key(key, key_size));
    return 0;
  }
  // Installs the callbacks and turns the cache on.
  bool Attach(qtl_config* config) {
    return qtl_config_set_cache_store_callback(config, Store, this) == 0 &&
           qtl_config_set_cache_retrieve_callback(config, Retrieve, this) == 0 &&
           qtl_config_set_cache_delete_callback(config, Delete, this) == 0 &&
           qtl_config_set_session_cache_onoff(config, 1) == 0;
  }
};

// Sends all of `text` on a blocking connection.
inline bool SendAll(qtl_connection* conn, const std::string& text) {
  int blocked = 0;
  return qtl_send(conn, text.data(), static_cast<ssize_t>(text.size()), &blocked) ==
         static_cast<ssize_t>(text.size());
}

// Reads until `n` bytes came or the peer stopped.
inline std::string ReadUpTo(qtl_connection* conn, size_t n) {
  std::string got;
  char buf[512];
  int blocked = 0;
  while (got.size() < n) {
    const ssize_t r = qtl_recv(conn, buf, sizeof(buf), &blocked);
    if (r <= 0) break;
    got.append(buf, static_cast<size_t>(r));
  }
  return got;
}

}  // namespace qtl_test
