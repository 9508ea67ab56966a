// TLS sessions against the real PostgreSQL 15 peer (ssl = on).
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <string>

#include "TestEnv.h"
#include "ConnectTestUtil.h"
#include "WireTls.h"

using plenth_test::PgServer;
using plenth_test::SharedPgServer;
using wiretest::Conn;
using wiretest::Connect;

namespace {

// Each row pairs connection options with an expected outcome, and Check opens a real connection
// from them and compares status, TLS use or error text. Three tests build such tables around
// certificate files: server verification, client keys and revocation lists. They share one running
// server and write the files they need into temporary directories. The last test looks at the
// OpenSSL session behind an open connection, then starts a second server limited to old TLS
// versions to provoke a refusal.
struct TlsCase {
  std::string user;
  std::string extra;
  bool ok;
  bool ssl;           // when ok
  std::string error;  // when not ok: the exact text, or a part of it after '~'
};

// An ASSERT that fails here returns from Check only, so the caller's loop still runs its remaining
// rows. The options are printed with the failure because they are what tells one row from another.
void Check(const PgServer& srv, const TlsCase& k) {
  Conn c = Connect(srv.ConnInfo(k.user, k.extra));
  if (k.ok) {
    ASSERT_EQ(CONN_OK, PQstatus(c.get())) << k.extra << ": " << PQerrorMessage(c.get());
    // Status alone cannot tell the modes apart: "allow" and "prefer" both succeed with or without
    // TLS, so the row states which one it must be.
    EXPECT_EQ(k.ssl, PQsslInUse(c.get()) != 0) << k.extra;
    // A round trip shows that the session carries queries, not just that start-up finished.
    EXPECT_EQ("1", wiretest::Scalar(c.get(), "select 1"));
    return;
  }
  ASSERT_EQ(CONN_BAD, PQstatus(c.get())) << k.extra;
  std::string msg = PQerrorMessage(c.get());
  // The marker is cut off before the search: "~no pg_hba.conf entry" looks for "no pg_hba.conf
  // entry" anywhere in the message. Without it the whole text must match, including the final
  // newline.
  if (!k.error.empty() && k.error[0] == '~')
    EXPECT_NE(std::string::npos, msg.find(k.error.substr(1))) << k.extra << ": " << msg;
  else
    EXPECT_EQ(k.error, msg) << k.extra;
}

TEST(WireTls, SslModesAndVerification) {
  PgServer& srv = SharedPgServer();
  ASSERT_TRUE(srv.Running());
  const std::string ca = srv.CertDir() + "/ca.crt", other = srv.CertDir() + "/other-ca.crt";
  // A root file that exists but holds no certificate: there is nothing to trust, so verification
  // must fail just as it does with the wrong CA.
  std::string empty = plenth_test::MakeTempDir("tls") + "/empty.crt";
  wiretest::WriteFile(empty, "");
  const TlsCase cases[] = {
      {"trust_user", "sslmode=disable", true, false, ""},
      {"trust_user", "sslmode=allow", true, false, ""},
      {"trust_user", "sslmode=prefer", true, true, ""},
      {"trust_user", "sslmode=require", true, true, ""},
      {"trust_user", "sslmode=require sslrootcert=" + other, true, true, ""},  // never checked
      {"trust_user", "sslmode=verify-ca sslrootcert=" + ca, true, true, ""},
      {"trust_user", "sslmode=verify-ca sslrootcert=" + other, false, false, "~SSL error: certificate verify failed\n"},
      {"trust_user", "sslmode=verify-ca ssldefaultrootcert=" + ca, true, true, ""},
      {"trust_user", "sslmode=verify-ca ssldefaultrootcert=" + empty, false, false,
       "~SSL error: certificate verify failed\n"},
      {"trust_user", "sslmode=verify-ca", false, false,
       "SSL certificate verification failed because the certificate is missing or incorrect.\n"},
      // The certificate names localhost, 127.0.0.1 and ::1.
      {"trust_user", "sslmode=verify-full sslrootcert=" + ca, true, true, ""},
      {"trust_user", "sslmode=verify-full hostaddr=127.0.0.1 host=127.0.0.2 sslrootcert=" + ca, false, false,
       "server certificate for \"localhost\" (and 2 other names) does not match host name \"127.0.0.2\"\n"},
      {"trust_user", "sslmode=verify-full hostaddr=127.0.0.1 host=localhost sslrootcert=" + ca, true, true, ""},
      {"trust_user", "sslmode=verify-full hostaddr=127.0.0.1 host=LOCALHOST sslrootcert=" + ca, true, true, ""},
      {"trust_user", "sslmode=verify-full host='' hostaddr=127.0.0.1 sslrootcert=" + ca, false, false,
       "host name must be specified for a verified SSL connection\n"},
      // A TLS-only role: "allow" first tries in the clear, then retries with TLS.
      {"ssl_user", "sslmode=allow password=ssl_user_pw", true, true, ""},
      {"ssl_user", "sslmode=disable password=ssl_user_pw", false, false, "~no pg_hba.conf entry"},
  };
  for (const TlsCase& k : cases) Check(srv, k);
}

TEST(WireTls, ClientCertificates) {
  PgServer& srv = SharedPgServer();
  const std::string d = srv.CertDir();
  std::string dir = plenth_test::MakeTempDir("keys");
  std::string key = dir + "/client.key", loose = dir + "/loose.key";
  std::string text;
  ASSERT_EQ(0, plenth_test::RunCommand("cat " + d + "/client.key", &text));
  wiretest::WriteFile(key, text, 0600);
  // The same key bytes as above with group read added, so the file mode is the only thing that can
  // cause the refusal.
  wiretest::WriteFile(loose, text, 0640);
  std::string other = dir + "/other.key";
  ASSERT_EQ(0, plenth_test::RunCommand("openssl genrsa 2048 2>/dev/null", &text));
  // A valid key that does not belong to client.crt. Mode 0600 gets it past the permission check,
  // so the failure comes from the comparison with the certificate.
  wiretest::WriteFile(other, text, 0600);
  // Ends in "sslkey=" so that a row only has to append a path or an engine name.
  const std::string cert = "sslmode=require sslcert=" + d + "/client.crt sslkey=";
  const TlsCase cases[] = {
      {"cert_user", cert + key, true, true, ""},
      {"cert_user", cert + loose, false, false,
       "private key file has group or world access; permissions should be u=rw (0600) or less\n"},
      {"cert_user", cert + dir + "/none.key", false, false, "certificate present, but not private key file\n"},
      // "engine:key" names a key held by a TLS engine.
      {"cert_user", cert + "nosuch_engine:key1", false, false, "~could not load SSL engine \"nosuch_engine\": "},
      // The library compares the key with the certificate while loading it.
      {"cert_user", cert + other, false, false, "could not load private key file: key values mismatch\n"},
      {"cert_user", "sslmode=require sslcert=" + dir + "/none.crt", false, false,
       "~connection requires a valid client certificate"},
  };
  for (const TlsCase& k : cases) Check(srv, k);

  // "prefer": a TLS set-up that fails (the loose key) is retried once without TLS.
  Check(srv, {"trust_user", "sslmode=prefer sslcert=" + d + "/client.crt sslkey=" + loose, true, false, ""});
}

TEST(WireTls, RevocationList) {
  PgServer& srv = SharedPgServer();
  const std::string d = srv.CertDir();
  // The CA database and both lists live here, so the revocation exists only in these files and the
  // shared server goes on using its certificate in other tests.
  std::string dir = plenth_test::MakeTempDir("crl");
  // Order matters: clean.crl is generated while index.txt is still empty, -revoke then records the
  // server certificate there, and the second -gencrl lists it. With "set -e" a failing step fails
  // the whole command, and 2>&1 keeps the openssl messages for the assertion below.
  std::string script =
      "set -e; cd " + dir + "; printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=index.txt\\ncrlnumber=crlnumber\\n"
      "default_md=sha256\\ndefault_crl_days=30\\n' > ca.cnf; touch index.txt; echo 01 > crlnumber;"
      "openssl ca -batch -config ca.cnf -keyfile " + d + "/ca.key -cert " + d + "/ca.crt -gencrl -out clean.crl 2>&1;"
      "openssl ca -batch -config ca.cnf -keyfile " + d + "/ca.key -cert " + d + "/ca.crt -revoke " + d +
      "/server.crt 2>&1; openssl ca -batch -config ca.cnf -keyfile " + d + "/ca.key -cert " + d +
      "/ca.crt -gencrl -out revoked.crl 2>&1";
  std::string out;
  ASSERT_EQ(0, plenth_test::RunCommand(script, &out)) << out;
  const std::string base = "sslmode=verify-ca sslrootcert=" + d + "/ca.crt sslcrl=";
  const TlsCase cases[] = {
      {"trust_user", base + dir + "/clean.crl", true, true, ""},
      {"trust_user", base + dir + "/revoked.crl", false, false, "~SSL error: certificate verify failed\n"},
      // Named but not loadable: the connection fails rather than going on unchecked.
      {"trust_user", base + dir + "/missing.crl", false, false,
       "~could not load SSL certificate revocation list \"" + dir + "/missing.crl\": "},
      // Outside the verify modes the list is loaded but the certificate is not checked.
      {"trust_user", "sslmode=require sslcrl=" + dir + "/revoked.crl", true, true, ""},
  };
  for (const TlsCase& k : cases) Check(srv, k);
}

TEST(WireTls, MinimumVersionAndAttributes) {
  PgServer& srv = SharedPgServer();
  // Pairs a min_tls setting with the floor OpenSSL should report, where 0 means that no explicit
  // minimum is set.
  struct {
    const char* minTls;
    int want;
  } mins[] = {{"0", 0}, {"1", TLS1_1_VERSION}, {"2", TLS1_2_VERSION}};
  for (auto& m : mins) {
    Conn c = Connect(srv.ConnInfo("trust_user", std::string("sslmode=require min_tls=") + m.minTls));
    ASSERT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());
    SSL* ssl = static_cast<SSL*>(PQgetssl(c.get()));
    ASSERT_NE(nullptr, ssl);
    // Reads the configured minimum, not the negotiated version. A server that offers TLS 1.3 would
    // lead to the same negotiated version for all three settings and hide a wrong floor.
    EXPECT_EQ(m.want, SSL_get_min_proto_version(ssl)) << m.minTls;
  }
  Conn c = Connect(srv.ConnInfo("trust_user", "sslmode=require"));
  ASSERT_EQ(CONN_OK, PQstatus(c.get()));
  EXPECT_STREQ("OpenSSL", PQsslAttribute(c.get(), "library"));
  EXPECT_STREQ("TLSv1.3", PQsslAttribute(c.get(), "protocol"));
  EXPECT_STREQ("off", PQsslAttribute(c.get(), "compression"));
  EXPECT_STREQ("256", PQsslAttribute(c.get(), "key_bits"));
  EXPECT_NE(nullptr, PQsslAttribute(c.get(), "cipher"));
  EXPECT_EQ(nullptr, PQsslAttribute(c.get(), "nonsense"));
  EXPECT_EQ(PQgetssl(c.get()), PQsslStruct(c.get(), "OpenSSL"));
  EXPECT_EQ(nullptr, PQsslStruct(c.get(), "other"));
  // The list ends with a null pointer: five names at indexes 0 to 4, then the terminator at 5.
  const char* const* names = PQsslAttributeNames(c.get());
  EXPECT_STREQ("library", names[0]);
  EXPECT_STREQ("protocol", names[4]);
  EXPECT_EQ(nullptr, names[5]);
  Conn plain = Connect(srv.ConnInfo("trust_user", "sslmode=disable"));
  EXPECT_EQ(nullptr, PQsslAttribute(plain.get(), "compression"));

  // A server that offers nothing newer than TLS 1.1 is refused with min_tls 2.
  PgServer old;
  // OpenSSL's higher security levels rule out these old versions, so the server needs level 0 to
  // offer them at all.
  ASSERT_TRUE(old.Start("ssl_min_protocol_version = 'TLSv1'\nssl_max_protocol_version = 'TLSv1.1'\n"
                        "ssl_ciphers = 'DEFAULT:@SECLEVEL=0'"))
      << old.Error();
  Conn refused = Connect(old.ConnInfo("trust_user", "sslmode=require min_tls=2"));
  ASSERT_EQ(CONN_BAD, PQstatus(refused.get()));
  // Compares just the 11 characters of "SSL error: ", because the rest of the text comes from
  // OpenSSL.
  EXPECT_EQ(0, strncmp(PQerrorMessage(refused.get()), "SSL error: ", 11)) << PQerrorMessage(refused.get());
}

}  // namespace
