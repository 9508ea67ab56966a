// The SCRAM client exchange against RFC 7677 values and malformed server messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "WireAuthPrimitives.h"
#include "WireInternal.h"
#include "WireScram.h"

namespace {

// Tests the SCRAM client at two levels. The first tests call the key, HMAC and verifier functions
// directly and compare them with fixed values or with each other. The later ones play the server:
// the fixture opens an exchange, keeps the client's nonce, and each test feeds replies built from
// that nonce through Step, which returns the error text. An exchange moves forward only, so a test
// that needs another first reply must free the state and set up again.
std::string B64(const uint8_t* p, int n) {
  char buf[128];
  int len = wire_b64_encode(p, n, buf);
  return std::string(buf, size_t(len));
}

TEST(Scram, Rfc7677ProofAndSignature) {
  uint8_t salt[32];
  int saltLen = wire_b64_decode("W22ZaJ0SNY7soEsUEjb6gQ==", 24, salt);
  // The 24 base64 characters end in two padding signs, which leaves 16 bytes of salt.
  ASSERT_EQ(16, saltLen);
  uint8_t salted[32], clientKey[32], storedKey[32], serverKey[32];
  // The steps build on each other: the salted password yields the client and server keys, and the
  // stored key is the hash of the client key.
  ASSERT_TRUE(pg_scram_salted_password("pencil", salt, saltLen, 4096, salted));
  ASSERT_TRUE(pg_scram_client_key(salted, clientKey));
  ASSERT_TRUE(pg_scram_H(clientKey, 32, storedKey));
  ASSERT_TRUE(pg_scram_server_key(salted, serverKey));
  // The signed text is the client's first message without its "n,," header, the server's first
  // message and the client's final one without the proof, joined by commas. "biws" is the base64
  // form of "n,,".
  const std::string auth =
      "n=user,r=rOprNGfwEbeRWgbNEkqO,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
      "s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096,c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0";
  WireHmacCtx h;
  uint8_t sig[32], proof[32], serverSig[32];
  ASSERT_TRUE(wire_hmac_init(&h, storedKey, 32) && wire_hmac_update(&h, auth.data(), auth.size()) &&
              wire_hmac_final(&h, sig));
  // A server that holds only the stored key can undo this XOR with the same signature, hash the
  // result and compare.
  for (int i = 0; i < 32; i++) proof[i] = clientKey[i] ^ sig[i];
  EXPECT_EQ("dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=", B64(proof, 32));
  // Initialising again with the server key starts a fresh HMAC, so one context serves both
  // signatures.
  ASSERT_TRUE(wire_hmac_init(&h, serverKey, 32) && wire_hmac_update(&h, auth.data(), auth.size()) &&
              wire_hmac_final(&h, serverSig));
  EXPECT_EQ("6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=", B64(serverSig, 32));

  // With salt and count fixed the whole verifier is predictable: scheme, count, salt, stored key,
  // server key.
  char* v = pg_scram_build_verifier_with("pencil", salt, saltLen, 4096);
  ASSERT_NE(nullptr, v);
  EXPECT_STREQ("SCRAM-SHA-256$4096:W22ZaJ0SNY7soEsUEjb6gQ==$WG5d8oPm3OtcPnkdi4Uo7BkeZkBFzpcXkuLmtbsT4qY=:"
               "wfPLwcE6nTWhTAmQ7tl2KeoiWGPlZqQxSrmfPwDl2dU=",
               v);
  free(v);
  v = pg_scram_build_verifier("anything");
  ASSERT_NE(nullptr, v);
  // No salt is passed in here, so only the layout is checked: 19 characters of prefix, then 24 of
  // base64 for a 16-byte salt, then the '$' at index 43.
  EXPECT_EQ(0, strncmp(v, "SCRAM-SHA-256$4096:", 19));
  EXPECT_EQ('$', v[19 + 24]);
  free(v);
}

struct ConnFree {
  void operator()(pg_conn* c) const { pqFreeConn(c); }
};

// Init fails only when SASLprep runs out of memory. A password over 1024
// bytes, like invalid UTF-8, is used as it stands, so the server judges it
// and the verifier is that of the raw bytes.
TEST(Scram, OverlongPasswordIsUsedAsItStands) {
  std::unique_ptr<pg_conn, ConnFree> conn(pqMakeEmptyConn());
  ASSERT_NE(nullptr, conn);
  // One byte over the limit of 1024.
  const std::string tooLong(1025, 'a');
  for (const char* pw : {tooLong.c_str(), "\xff\xfe"}) {
    void* st = pg_scram_init(conn.get(), pw, SCRAM_SHA_256_NAME);
    EXPECT_NE(nullptr, st);
    pg_scram_free(st);
  }
  uint8_t salt[16] = {1, 2, 3};
  char* v = pg_scram_build_verifier_with(tooLong.c_str(), salt, 16, 4096);
  ASSERT_NE(nullptr, v);
  uint8_t salted[32];
  ASSERT_TRUE(pg_scram_salted_password(tooLong.c_str(), salt, 16, 4096, salted));
  uint8_t serverKey[32];
  ASSERT_TRUE(pg_scram_server_key(salted, serverKey));
  // Salt and count are the same on both sides, so finding this server key in the verifier shows
  // that both used the same password bytes.
  EXPECT_NE(std::string::npos, std::string(v).find(B64(serverKey, 32))) << v;
  free(v);
}

class ScramExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    // When a test calls SetUp again, this frees the previous connection, so the state made from it
    // must be freed beforehand.
    conn.reset(pqMakeEmptyConn());
    ASSERT_NE(nullptr, conn);
    state = pg_scram_init(conn.get(), "pw", SCRAM_SHA_256_NAME);
    ASSERT_NE(nullptr, state);
    char* out;
    int len;
    bool done, ok;
    // No input and a length of -1 ask for the client's opening message, as the server has sent
    // nothing yet.
    pg_scram_exchange(state, nullptr, -1, &out, &len, &done, &ok);
    ASSERT_FALSE(done);
    ASSERT_NE(nullptr, out);
    first = std::string(out, size_t(len));
    free(out);
    // The prefix is eight characters long, so the nonce starts at index 8. The user name in it is
    // empty.
    ASSERT_EQ(0u, first.find("n,,n=,r="));
    nonce = first.substr(8);
  }
  // Runs before the fixture's members are destroyed, so the state goes before the connection it
  // was made with.
  void TearDown() override { pg_scram_free(state); }
  // One step; returns the error text it left.
  std::string Step(const std::string& in, bool* done, bool* ok, std::string* out = nullptr) {
    // Clears the text of the step before, so that what is returned belongs to this step alone.
    resetPQExpBuffer(&conn->errorMessage);
    char* o = nullptr;
    int len = 0;
    // Passes the real size of the string, so a NUL inside makes it differ from the C string's
    // length, which the mismatch case needs.
    pg_scram_exchange(state, in.data(), int(in.size()), &o, &len, done, ok);
    if (out && o) *out = std::string(o, size_t(len));
    free(o);
    return conn->errorMessage.chars;
  }
  std::unique_ptr<pg_conn, ConnFree> conn;
  void* state = nullptr;
  std::string first, nonce;
};

TEST_F(ScramExchange, ClientFirstMessage) {
  EXPECT_EQ(24u, nonce.size());
  uint8_t raw[32];
  // 24 characters without padding carry 24 / 4 * 3 = 18 random bytes.
  EXPECT_EQ(18, wire_b64_decode(nonce.data(), 24, raw));
}

TEST_F(ScramExchange, MalformedServerFirst) {
  // Most rows get one field further than the row before. The "x" after N is the server's own part
  // of the nonce, so these rows pass the nonce check and fail on a later field.
  struct {
    std::string msg;
    const char* error;
  } cases[] = {
      {"", "malformed SCRAM message (empty message)\n"},
      {"x=1", "malformed SCRAM message (attribute \"r\" expected)\n"},
      {"rN", "malformed SCRAM message (expected character \"=\" for attribute \"r\")\n"},
      {"r=other,s=QUJD,i=1", "invalid SCRAM response (nonce mismatch)\n"},
      {"r=Nx,s=Q,i=1", "malformed SCRAM message (invalid salt)\n"},
      {"r=Nx,s=QUJD,i=0", "malformed SCRAM message (invalid iteration count)\n"},
      {"r=Nx,s=QUJD,i=12a", "malformed SCRAM message (invalid iteration count)\n"},
      {"r=Nx,s=QUJD", "malformed SCRAM message (attribute \"i\" expected)\n"},
  };
  // "N" stands for the client's nonce of each new exchange.
  for (auto& c : cases) {
    // A failed step ends the exchange, so each row needs a new one, and with it a new nonce.
    pg_scram_free(state);
    SetUp();
    std::string msg = c.msg;
    size_t at = msg.find('N');
    if (at != std::string::npos && msg.rfind("r", 0) == 0) msg.replace(at, 1, nonce);
    // Both start at the opposite of what is expected, so the checks below fail if the step leaves
    // them untouched.
    bool done = false, ok = true;
    EXPECT_EQ(c.error, Step(msg, &done, &ok)) << msg;
    EXPECT_TRUE(done);
    EXPECT_FALSE(ok);
  }
  // A NUL inside the message.
  pg_scram_free(state);
  SetUp();
  bool done, ok;
  std::string withNul = "r=" + nonce + "x,s=QUJD,i=1";
  // Index 3 is the nonce's second character, just after "r=" and the first one.
  withNul[3] = '\0';
  EXPECT_EQ("malformed SCRAM message (length mismatch)\n", Step(withNul, &done, &ok));
  EXPECT_TRUE(done);
}

TEST_F(ScramExchange, GarbageAfterTheIterationCountGoesOn) {
  bool done = true, ok = true;
  std::string out;
  // The step leaves an error text and still goes on: done turns false and the client's final
  // message comes out, with the full nonce repeated.
  EXPECT_EQ("malformed SCRAM message (garbage at end of server-first-message)\n",
            Step("r=" + nonce + "x,s=QUJD,i=2,extra=1", &done, &ok, &out));
  EXPECT_FALSE(done);
  EXPECT_EQ(0u, out.find("c=biws,r=" + nonce + "x,p="));
  // Four base64 characters give three bytes, too few for a 32-byte signature, so the exchange ends
  // here without success.
  EXPECT_EQ("malformed SCRAM message (invalid server signature)\n", Step("v=QUJD", &done, &ok));
  EXPECT_TRUE(done);
  EXPECT_FALSE(ok);
}

}  // namespace
