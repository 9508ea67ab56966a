// The "verify-full" host-name check against certificates built in memory.
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <vector>

#include "WireInternal.h"
#include "WireTls.h"

namespace {

// A certificate with the given DNS names (a name may hold a NUL) and common name.
X509* MakeCert(const std::vector<std::string>& dnsNames, const char* commonName) {
  X509* x = X509_new();
  if (commonName) {
    X509_NAME* n = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  }
  // An empty list adds no extension at all. The rows that expect the common name to count, or no
  // name to be found, depend on that.
  if (!dnsNames.empty()) {
    GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
    for (const std::string& d : dnsNames) {
      GENERAL_NAME* g = GENERAL_NAME_new();
      ASN1_IA5STRING* s = ASN1_IA5STRING_new();
      // The explicit length keeps a NUL inside the name: the seven bytes of "h\0.evil" all go in,
      // where a length of -1 would stop after "h".
      ASN1_STRING_set(s, d.data(), int(d.size()));
      // The set0 call hands the string to g, and the push hands g to the list, so freeing the list
      // below frees all of them.
      GENERAL_NAME_set0_value(g, GEN_DNS, s);
      sk_GENERAL_NAME_push(names, g);
    }
    // This stores an encoded copy in the certificate, so the list still belongs to this function
    // and has to be freed here.
    X509_add1_ext_i2d(x, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT);
    GENERAL_NAMES_free(names);
  }
  return x;
}

// Lets unique_ptr release the connection on each way out of a loop pass, including the early
// return of a failed ASSERT.
struct ConnFree {
  void operator()(pg_conn* c) const { pqFreeConn(c); }
};

TEST(WireHostName, VerifyFullNameRules) {
  // Each row gives a certificate, the host asked for, the verdict and the exact message; an empty
  // message means the buffer must stay empty. The "*.example" rows show that the star stands for
  // one label: "db" fits, "a.db" does not. In the "x", "y" row the common name equals the host and
  // the check still fails, because DNS names are present.
  struct {
    std::vector<std::string> dns;
    const char* cn;
    const char* host;
    bool ok;
    const char* error;
  } cases[] = {
      {{"*.example"}, nullptr, "db.example", true, ""},
      {{"*.example"}, nullptr, "a.db.example", false,
       "server certificate for \"*.example\" does not match host name \"a.db.example\"\n"},
      {{"DB.EXAMPLE"}, nullptr, "db.example", true, ""},
      {{"*."}, nullptr, "x.", false, "server certificate for \"*.\" does not match host name \"x.\"\n"},
      {{"x", "y"}, "db.example", "db.example", false,
       "server certificate for \"x\" (and 1 other name) does not match host name \"db.example\"\n"},
      {{"x", "y", "z"}, nullptr, "h", false,
       "server certificate for \"x\" (and 2 other names) does not match host name \"h\"\n"},
      {{"x", "h"}, nullptr, "h", true, ""},
      {{}, "h.example", "h.example", true, ""},  // the common name counts without DNS names
      {{}, "other", "h", false, "server certificate for \"other\" does not match host name \"h\"\n"},
      {{}, nullptr, "h", false, "could not get server's host name from server certificate\n"},
      {{std::string("h\0.evil", 7)}, nullptr, "h", false, "SSL certificate's name contains embedded null\n"},
      {{"h"}, nullptr, "", false, "host name must be specified for a verified SSL connection\n"},
  };
  for (auto& k : cases) {
    // A new connection for each row keeps the text of an earlier mismatch out of the message
    // compared below.
    std::unique_ptr<pg_conn, ConnFree> conn(pqMakeEmptyConn());
    ASSERT_NE(nullptr, conn);
    conn->sslmode = strdup("verify-full");
    // The host is a heap copy, like the mode, so the connection never points into the table of
    // cases.
    pg_host_entry entry{CHT_HOST_NAME, strdup(k.host), nullptr, nullptr, nullptr};
    conn->hosts = static_cast<pg_host_entry*>(calloc(1, sizeof(pg_host_entry)));
    conn->hosts[0] = entry;
    conn->hostCount = 1;
    conn->whichHost = 0;
    conn->peerCert = MakeCert(k.dns, k.cn);
    // EXPECT, not ASSERT: after a mismatch the pass must still go on to free the certificate
    // below.
    EXPECT_EQ(k.ok, pgtls_verify_peer_name(conn.get())) << k.host;
    EXPECT_EQ(k.error, std::string(conn->errorMessage.chars)) << k.host;
    // Other modes never look at the name.
    free(conn->sslmode);
    // Run on the same certificate and host, so the rows that have just failed must now pass. The
    // message is not compared again, since it still holds the first call's text.
    conn->sslmode = strdup("verify-ca");
    EXPECT_TRUE(pgtls_verify_peer_name(conn.get()));
    X509_free(static_cast<X509*>(conn->peerCert));
    // Cleared because the certificate is already freed and the connection's deleter runs at the
    // end of this pass.
    conn->peerCert = nullptr;
  }
}

// Address entries (raw 4 or 16 bytes, or a wrong length) beside DNS names.
TEST(WireHostName, VerifyFullAddressEntries) {
  // Puts the addresses ahead of the DNS name in one list, so the row with both has to get past an
  // address that does not match before it reaches "localhost".
  const auto makeCert = [](const std::vector<std::string>& addresses, const char* dnsName) {
    X509* x = X509_new();
    GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
    for (const std::string& a : addresses) {
      GENERAL_NAME* g = GENERAL_NAME_new();
      ASN1_OCTET_STRING* s = ASN1_OCTET_STRING_new();
      // The bytes go in as given, with no check of their number, which is how the three-byte entry
      // gets into a certificate.
      ASN1_OCTET_STRING_set(s, reinterpret_cast<const unsigned char*>(a.data()), int(a.size()));
      GENERAL_NAME_set0_value(g, GEN_IPADD, s);
      sk_GENERAL_NAME_push(names, g);
    }
    if (dnsName) {
      GENERAL_NAME* g = GENERAL_NAME_new();
      ASN1_IA5STRING* s = ASN1_IA5STRING_new();
      ASN1_STRING_set(s, dnsName, -1);
      GENERAL_NAME_set0_value(g, GEN_DNS, s);
      sk_GENERAL_NAME_push(names, g);
    }
    X509_add1_ext_i2d(x, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT);
    GENERAL_NAMES_free(names);
    return x;
  };
  // The length is needed because the second byte is already NUL; without it the string would end
  // after 0x7f.
  const std::string loopback4("\x7f\0\0\x01", 4);
  // Fifteen zero bytes and a one make the 16 bytes of ::1.
  const std::string loopback6(std::string(15, '\0') + "\x01");
  struct {
    std::vector<std::string> addresses;
    const char* dns;
    const char* host;
    bool ok;
    const char* error;
  } cases[] = {
      {{loopback4}, nullptr, "127.0.0.1", true, ""},
      {{loopback6}, nullptr, "::1", true, ""},
      {{loopback6, loopback4}, nullptr, "127.0.0.1", true, ""},
      {{loopback4}, nullptr, "127.0.0.2", false,
       "server certificate for \"127.0.0.1\" does not match host name \"127.0.0.2\"\n"},
      // A 4-byte entry never matches an IPv6 host, nor a host name its text.
      {{loopback4}, nullptr, "::ffff:127.0.0.1", false,
       "server certificate for \"127.0.0.1\" does not match host name \"::ffff:127.0.0.1\"\n"},
      {{loopback4}, nullptr, "localhost", false,
       "server certificate for \"127.0.0.1\" does not match host name \"localhost\"\n"},
      {{loopback4}, "localhost", "localhost", true, ""},
      {{std::string("\x7f\0\x01", 3)}, nullptr, "127.0.0.1", false,
       "SSL certificate's address entry is malformed\n"},
  };
  for (auto& k : cases) {
    std::unique_ptr<pg_conn, ConnFree> conn(pqMakeEmptyConn());
    ASSERT_NE(nullptr, conn);
    conn->sslmode = strdup("verify-full");
    conn->hosts = static_cast<pg_host_entry*>(calloc(1, sizeof(pg_host_entry)));
    // The two copies are separate allocations, so no two fields share a pointer. The type is the
    // same for each row, even where the host is the name "localhost".
    conn->hosts[0] = pg_host_entry{CHT_HOST_ADDRESS, strdup(k.host), strdup(k.host), nullptr, nullptr};
    conn->hostCount = 1;
    conn->whichHost = 0;
    conn->peerCert = makeCert(k.addresses, k.dns);
    EXPECT_EQ(k.ok, pgtls_verify_peer_name(conn.get())) << k.host;
    EXPECT_EQ(k.error, std::string(conn->errorMessage.chars)) << k.host;
    X509_free(static_cast<X509*>(conn->peerCert));
    conn->peerCert = nullptr;
  }
}

}  // namespace
