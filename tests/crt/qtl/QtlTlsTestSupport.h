// Set-up of the TLS configuration and connection tests: the library's
// tables, and the test PKI made once with the openssl command.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QtlHandshakeRecorder.h"
#include "QtlTestSupport.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_extension_type.h"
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

}  // namespace qtl_test
