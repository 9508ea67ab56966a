/*
 * Runs the client side of a SCRAM-SHA-256 login and builds password verifiers. After
 * pg_scram_init, pg_scram_exchange is called once without server input and then once for each of
 * the two server messages; pg_scram_free ends the exchange. Each step keeps its messages in the
 * fe_scram_state, because the client proof and the server signature are both computed over their
 * exact text. Failures inside the exchange are appended to the connection's errorMessage. The
 * verifier functions need no connection and share only the key derivation.
 */
#include "WireScram.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "WireAuthPrimitives.h"
#include "WireInternal.h"
#include "WireSaslPrep.h"
#include "WireTls.h"

namespace {

// The state moves forward only when a step has completed; a failed step leaves it where it was and
// reports done without success.
enum ScramStep { FE_SCRAM_INIT = 0, FE_SCRAM_NONCE_SENT = 1, FE_SCRAM_PROOF_SENT = 2, FE_SCRAM_FINISHED = 3 };

// Allocated zeroed, so pointers not yet filled are null and pg_scram_free can release a partly
// built state. It owns its strings and the salt, but conn is borrowed and must stay valid during
// the exchange.
struct fe_scram_state {
  ScramStep state;
  pg_conn* conn;
  char* password;
  char* sasl_mechanism;
  // Filled by BuildClientFinal and used again by VerifyServerSignature, so the slow derivation
  // runs once per login.
  uint8_t SaltedPassword[SCRAM_KEY_LEN];
  char* client_nonce;
  char* client_first_message_bare;
  char* client_final_message_without_proof;
  char* server_first_message;
  uint8_t* salt;
  int saltlen;
  int iterations;
  // The combined nonce from the server, which begins with client_nonce and is sent back whole.
  char* nonce;
  char* server_final_message;
  uint8_t ServerSignature[SCRAM_KEY_LEN];
  bool verified;
};

void SetError(fe_scram_state* st, const char* text) { appendPQExpBufferStr(&st->conn->errorMessage, text); }

// Copies with malloc because the state and the callers release these strings with free(). Null
// means out of memory.
char* Dup(const std::string& s) {
  char* p = static_cast<char*>(malloc(s.size() + 1));
  if (p) memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// The buffer starts at the estimated size and is cut to the count the encoder returns.
std::string B64(const uint8_t* data, int len) {
  std::string s(size_t(wire_b64_enc_len(len)) + 1, '\0');
  int n = wire_b64_encode(data, len, &s[0]);
  s.resize(size_t(n));
  return s;
}

// False means that a step of the HMAC failed; callers in the exchange report it as out of memory.
bool Hmac(const uint8_t* key, size_t keylen, const void* data, size_t len, uint8_t out[SCRAM_KEY_LEN]) {
  WireHmacCtx c;
  if (!wire_hmac_init(&c, key, keylen)) return false;
  if (!wire_hmac_update(&c, data, len)) {
    wire_hmac_free(&c);
    return false;
  }
  return wire_hmac_final(&c, out);
}

// Reads "<attr>=<value>" at *input up to the next "," or the end and advances past it.
// Returns the value (within the buffer, NUL-terminated in place) or null with a message.
char* ReadAttrValue(char** input, char attr, PQExpBuffer err) {
  char* begin = *input;
  if (*begin != attr) {
    appendPQExpBuffer(err, "malformed SCRAM message (attribute \"%c\" expected)\n", attr);
    return nullptr;
  }
  begin++;
  if (*begin != '=') {
    appendPQExpBuffer(err, "malformed SCRAM message (expected character \"=\" for attribute \"%c\")\n", attr);
    return nullptr;
  }
  begin++;
  // Only a comma ends a value, so "=" padding in base64 stays part of it. For "r=abc,s=QUI=" the
  // first call returns "abc" and leaves *input at "s". At the end of the text *input rests on the
  // NUL, so a further read fails with "attribute expected".
  char* end = begin;
  while (*end && *end != ',') end++;
  if (*end) {
    *end = '\0';
    *input = end + 1;
  } else {
    *input = end;
  }
  return begin;
}

bool BuildClientFirst(fe_scram_state* st, std::string* out) {
  uint8_t raw[SCRAM_RAW_NONCE_LEN];
  if (!wire_strong_random(raw, sizeof raw)) {
    SetError(st, "could not generate nonce\n");
    return false;
  }
  // Base64 contains no comma, so the nonce cannot break the attribute list.
  std::string nonce = B64(raw, sizeof raw);
  st->client_nonce = Dup(nonce);
  if (!st->client_nonce) {
    SetError(st, "out of memory\n");
    return false;
  }
  const char* header;
  // This choice is repeated in the "c=" attribute of BuildClientFinal. The mechanism and sslInUse
  // must not change in between, or the two messages would contradict each other.
  if (strcmp(st->sasl_mechanism, SCRAM_SHA_256_PLUS_NAME) == 0)
    header = "p=tls-server-end-point";
  else
    header = st->conn->sslInUse ? "y" : "n";
  // The user name is left empty because PostgreSQL takes it from the startup message.
  std::string bare = "n=,r=" + nonce;
  // Stored without the channel binding header, since the authenticated text begins at "n=".
  st->client_first_message_bare = Dup(bare);
  if (!st->client_first_message_bare) {
    SetError(st, "out of memory\n");
    return false;
  }
  *out = std::string(header) + ",," + bare;
  return true;
}

bool ReadServerFirst(fe_scram_state* st, const char* input) {
  st->server_first_message = strdup(input);
  // ReadAttrValue overwrites commas with NULs, so parsing uses a scratch copy.
  // server_first_message must keep the text as received for the HMAC input.
  char* work = strdup(input);
  if (!st->server_first_message || !work) {
    free(work);
    SetError(st, "out of memory\n");
    return false;
  }
  PQExpBuffer err = &st->conn->errorMessage;
  char* p = work;
  bool ok = false;
  do {
    char* nonce = ReadAttrValue(&p, 'r', err);
    if (!nonce) break;
    // The server must extend the nonce sent in the first message; a different beginning means the
    // reply does not belong to this exchange.
    if (strlen(nonce) < strlen(st->client_nonce) ||
        memcmp(nonce, st->client_nonce, strlen(st->client_nonce)) != 0) {
      SetError(st, "invalid SCRAM response (nonce mismatch)\n");
      break;
    }
    st->nonce = strdup(nonce);
    if (!st->nonce) {
      SetError(st, "out of memory\n");
      break;
    }
    char* salt = ReadAttrValue(&p, 's', err);
    if (!salt) break;
    int slen = int(strlen(salt));
    // The extra byte keeps the size above zero for an empty salt, where malloc(0) could return
    // null and look like a lack of memory.
    st->salt = static_cast<uint8_t*>(malloc(size_t(wire_b64_dec_len(slen)) + 1));
    if (!st->salt) {
      SetError(st, "out of memory\n");
      break;
    }
    st->saltlen = wire_b64_decode(salt, slen, st->salt);
    if (st->saltlen < 0) {
      SetError(st, "malformed SCRAM message (invalid salt)\n");
      break;
    }
    char* iter = ReadAttrValue(&p, 'i', err);
    if (!iter) break;
    char* endp;
    errno = 0;
    long v = strtol(iter, &endp, 10);
    // strtol would accept leading spaces and signs, so the first character must be a digit; this
    // also refuses an empty value. "4096x" fails on endp, and "0" on the range. The upper limit
    // keeps the conversion to int exact where long has 64 bits.
    if (*iter < '0' || *iter > '9' || *endp != '\0' || v <= 0 || errno == ERANGE || v > 0x7fffffffL) {
      SetError(st, "malformed SCRAM message (invalid iteration count)\n");
      break;
    }
    st->iterations = int(v);
    if (*p != '\0') SetError(st, "malformed SCRAM message (garbage at end of server-first-message)\n");
    ok = true;
  } while (false);
  free(work);
  return ok;
}

// Needs the nonce, salt and iteration count from ReadServerFirst. The message is first built and
// stored without its proof, because the proof is computed over that text, and only then is "p="
// added.
bool BuildClientFinal(fe_scram_state* st, std::string* out) {
  std::string msg = "c=";
  if (strcmp(st->sasl_mechanism, SCRAM_SHA_256_PLUS_NAME) == 0) {
    size_t hashLen = 0;
    char* hash = pgtls_get_peer_certificate_hash(st->conn, &hashLen);
    if (!hash) return false;
    std::string cb = "p=tls-server-end-point,,";
    // The hash is raw binary and may contain zero bytes, so it is appended by length.
    cb.append(hash, hashLen);
    free(hash);
    msg += B64(reinterpret_cast<const uint8_t*>(cb.data()), int(cb.size()));
  } else {
    msg += st->conn->sslInUse ? "eSws" : "biws";
  }
  msg += ",r=";
  msg += st->nonce;
  st->client_final_message_without_proof = Dup(msg);
  if (!st->client_final_message_without_proof) {
    SetError(st, "out of memory\n");
    return false;
  }
  // VerifyServerSignature must join the same three texts in the same order; a difference of one
  // byte would make the signatures disagree.
  std::string auth = std::string(st->client_first_message_bare) + "," + st->server_first_message + "," + msg;
  uint8_t clientKey[SCRAM_KEY_LEN], storedKey[SCRAM_KEY_LEN], sig[SCRAM_KEY_LEN], proof[SCRAM_KEY_LEN];
  bool timedOut = false;
  if (!pg_scram_salted_password(st->password, st->salt, st->saltlen, st->iterations, st->SaltedPassword,
                                st->conn->connectDeadlineMs, &timedOut)) {
    SetError(st, timedOut ? "timeout expired\n" : "out of memory\n");
    return false;
  }
  // The stored key is the hash of the client key, and it keys the HMAC over the joined messages.
  if (!pg_scram_client_key(st->SaltedPassword, clientKey) || !pg_scram_H(clientKey, SCRAM_KEY_LEN, storedKey) ||
      !Hmac(storedKey, SCRAM_KEY_LEN, auth.data(), auth.size(), sig)) {
    SetError(st, "out of memory\n");
    return false;
  }
  // XOR lets a server that holds the stored key recover the client key: 0x5A ^ 0x0F gives 0x55,
  // and 0x55 ^ 0x0F gives 0x5A again. It can then hash the result and compare.
  for (int i = 0; i < SCRAM_KEY_LEN; i++) proof[i] = clientKey[i] ^ sig[i];
  OPENSSL_cleanse(clientKey, sizeof clientKey);
  msg += ",p=";
  msg += B64(proof, SCRAM_KEY_LEN);
  *out = msg;
  return true;
}

bool ReadServerFinal(fe_scram_state* st, const char* input) {
  st->server_final_message = strdup(input);
  char* work = strdup(input);
  if (!st->server_final_message || !work) {
    free(work);
    SetError(st, "out of memory\n");
    return false;
  }
  PQExpBuffer err = &st->conn->errorMessage;
  bool ok = false;
  char* p = work;
  do {
    // An "e" attribute is the server's refusal. Its text goes into the error message and the step
    // fails.
    if (*p == 'e') {
      char* e = ReadAttrValue(&p, 'e', err);
      if (!e) break;
      appendPQExpBuffer(err, "error received from server in SCRAM exchange: %s\n", e);
      break;
    }
    char* v = ReadAttrValue(&p, 'v', err);
    if (!v) break;
    if (*p != '\0') SetError(st, "malformed SCRAM message (garbage at end of server-final-message)\n");
    int vlen = int(strlen(v));
    uint8_t* dec = static_cast<uint8_t*>(malloc(size_t(wire_b64_dec_len(vlen)) + 1));
    if (!dec) {
      SetError(st, "out of memory\n");
      break;
    }
    int n = wire_b64_decode(v, vlen, dec);
    // One test covers both a decoding error and a wrong length. Decoding into a separate buffer
    // means that ServerSignature receives exactly SCRAM_KEY_LEN bytes.
    if (n != SCRAM_KEY_LEN) {
      free(dec);
      SetError(st, "malformed SCRAM message (invalid server signature)\n");
      break;
    }
    memcpy(st->ServerSignature, dec, SCRAM_KEY_LEN);
    free(dec);
    ok = true;
  } while (false);
  free(work);
  return ok;
}

// Proves that the server knows the verifier too. False means the computation failed and leaves
// *match untouched; a wrong signature returns true with *match false. CRYPTO_memcmp takes the same
// time wherever the bytes differ.
bool VerifyServerSignature(fe_scram_state* st, bool* match) {
  uint8_t serverKey[SCRAM_KEY_LEN], expected[SCRAM_KEY_LEN];
  std::string auth = std::string(st->client_first_message_bare) + "," + st->server_first_message + "," +
                     st->client_final_message_without_proof;
  if (!pg_scram_server_key(st->SaltedPassword, serverKey) ||
      !Hmac(serverKey, SCRAM_KEY_LEN, auth.data(), auth.size(), expected))
    return false;
  *match = CRYPTO_memcmp(expected, st->ServerSignature, SCRAM_KEY_LEN) == 0;
  return true;
}

}  // namespace

bool pg_scram_H(const uint8_t* in, int len, uint8_t out[SCRAM_KEY_LEN]) { return wire_sha256(in, size_t(len), out); }

// A deadlineMs of 0 or less means no time limit, and timedOut may be null. On false, out must not
// be used as a key.
bool pg_scram_salted_password(const char* password, const uint8_t* salt, int saltlen, int iterations,
                              uint8_t out[SCRAM_KEY_LEN], long long deadlineMs, bool* timedOut) {
  if (timedOut) *timedOut = false;
  size_t plen = strlen(password);
  const uint8_t* key = reinterpret_cast<const uint8_t*>(password);
  // U1 = HMAC(password, salt + INT(1)); Ui = HMAC(password, Ui-1); result = XOR of all.
  uint8_t* first = static_cast<uint8_t*>(malloc(size_t(saltlen) + 4));
  if (!first) return false;
  if (saltlen) memcpy(first, salt, size_t(saltlen));
  // The block number 1 as four big-endian bytes. With a 16-byte salt these are bytes 16 to 19, and
  // the first HMAC covers 20 bytes. One block is enough because the key is as long as one HMAC
  // result.
  first[saltlen] = 0;
  first[saltlen + 1] = 0;
  first[saltlen + 2] = 0;
  first[saltlen + 3] = 1;
  uint8_t u[SCRAM_KEY_LEN];
  bool ok = Hmac(key, plen, first, size_t(saltlen) + 4, u);
  free(first);
  if (!ok) return false;
  memcpy(out, u, SCRAM_KEY_LEN);
  // out already holds U1, so counting starts at 2 and an iteration count of 1 skips the loop. With
  // 4096 rounds and a deadline the clock is read four times, first at round 1024.
  for (int i = 2; i <= iterations; i++) {
    // A server can ask for 2^31-1 rounds: the clock is read every 1024 of them.
    if (deadlineMs > 0 && (i & 1023) == 0 && pqNowMs() >= deadlineMs) {
      OPENSSL_cleanse(u, sizeof u);
      OPENSSL_cleanse(out, SCRAM_KEY_LEN);
      if (timedOut) *timedOut = true;
      return false;
    }
    // u is both input and output; the input is handed over in the update step before the final
    // step writes the result.
    if (!Hmac(key, plen, u, SCRAM_KEY_LEN, u)) return false;
    for (int j = 0; j < SCRAM_KEY_LEN; j++) out[j] ^= u[j];
  }
  OPENSSL_cleanse(u, sizeof u);
  return true;
}

// The length 10 leaves out the terminating NUL of the label. The label is the only difference from
// the server key, and both must match what the server uses.
bool pg_scram_client_key(const uint8_t salted[SCRAM_KEY_LEN], uint8_t out[SCRAM_KEY_LEN]) {
  return Hmac(salted, SCRAM_KEY_LEN, "Client Key", 10, out);
}

bool pg_scram_server_key(const uint8_t salted[SCRAM_KEY_LEN], uint8_t out[SCRAM_KEY_LEN]) {
  return Hmac(salted, SCRAM_KEY_LEN, "Server Key", 10, out);
}

// FE_SCRAM_FINISHED alone is not enough, as it is also reached when the signature was wrong. A
// null state counts as not verified.
bool pg_scram_verified(const void* state) {
  const fe_scram_state* st = static_cast<const fe_scram_state*>(state);
  return st && st->state == FE_SCRAM_FINISHED && st->verified;
}

// Returns null only when memory runs out. The password is copied, so the caller's text is not
// needed afterwards.
void* pg_scram_init(pg_conn* conn, const char* password, const char* sasl_mechanism) {
  fe_scram_state* st = static_cast<fe_scram_state*>(calloc(1, sizeof(fe_scram_state)));
  if (!st) return nullptr;
  st->conn = conn;
  st->state = FE_SCRAM_INIT;
  st->sasl_mechanism = strdup(sasl_mechanism);
  if (!st->sasl_mechanism) {
    pg_scram_free(st);
    return nullptr;
  }
  char* prepared = nullptr;
  int rc = wire_saslprep(password, &prepared);
  if (rc == WIRE_SASLPREP_OOM) {
    pg_scram_free(st);
    return nullptr;
  }
  // Invalid UTF-8, a prohibited character or an overlong password: the
  // password as it stands, for the server to judge.
  if (rc != WIRE_SASLPREP_SUCCESS) {
    prepared = strdup(password);
    if (!prepared) {
      pg_scram_free(st);
      return nullptr;
    }
  }
  st->password = prepared;
  return st;
}

void pg_scram_free(void* opaq) {
  fe_scram_state* st = static_cast<fe_scram_state*>(opaq);
  if (!st) return;
  if (st->password) {
    // The wipe has to come before free() and uses strlen, so the password must still be
    // NUL-terminated here.
    OPENSSL_cleanse(st->password, strlen(st->password));
    free(st->password);
  }
  OPENSSL_cleanse(st->SaltedPassword, sizeof st->SaltedPassword);
  free(st->sasl_mechanism);
  free(st->client_nonce);
  free(st->client_first_message_bare);
  free(st->client_final_message_without_proof);
  free(st->server_first_message);
  free(st->salt);
  free(st->nonce);
  free(st->server_final_message);
  free(st);
}

// *output is allocated with malloc and belongs to the caller. While *done is false, the output is
// to be sent and the next server message passed in; *done without *success means the login failed.
void pg_scram_exchange(void* opaq, const char* input, int inputlen, char** output, int* outputlen, bool* done,
                       bool* success) {
  fe_scram_state* st = static_cast<fe_scram_state*>(opaq);
  *output = nullptr;
  *outputlen = 0;
  *done = false;
  *success = false;

  if (st->state != FE_SCRAM_INIT) {
    if (!input || inputlen == 0) {
      SetError(st, "malformed SCRAM message (empty message)\n");
      *done = true;
      return;
    }
    // Later steps treat the input as a C string, so an embedded NUL would silently cut the
    // message. The byte at input[inputlen] must be readable and zero.
    if (size_t(inputlen) != strnlen(input, size_t(inputlen)) || input[inputlen] != '\0') {
      SetError(st, "malformed SCRAM message (length mismatch)\n");
      *done = true;
      return;
    }
  }

  std::string out;
  switch (st->state) {
    case FE_SCRAM_INIT:
      if (!BuildClientFirst(st, &out)) break;
      *output = Dup(out);
      if (!*output) {
        SetError(st, "out of memory\n");
        break;
      }
      *outputlen = int(out.size());
      st->state = FE_SCRAM_NONCE_SENT;
      return;
    case FE_SCRAM_NONCE_SENT:
      if (!ReadServerFirst(st, input)) break;
      if (!BuildClientFinal(st, &out)) break;
      *output = Dup(out);
      if (!*output) {
        SetError(st, "out of memory\n");
        break;
      }
      *outputlen = int(out.size());
      st->state = FE_SCRAM_PROOF_SENT;
      return;
    case FE_SCRAM_PROOF_SENT: {
      if (!ReadServerFinal(st, input)) break;
      bool match = false;
      if (!VerifyServerSignature(st, &match)) {
        SetError(st, "out of memory\n");
        break;
      }
      if (!match) SetError(st, "incorrect server signature\n");
      st->verified = match;
      *success = match;
      *done = true;
      // Set for a mismatch as well, since the exchange is over either way; verified keeps the
      // outcome.
      st->state = FE_SCRAM_FINISHED;
      return;
    }
    // Reached when another message is passed in after the exchange has finished.
    default:
      SetError(st, "invalid SCRAM exchange state\n");
      break;
  }
  *done = true;
  *success = false;
}

// Gives "SCRAM-SHA-256$<iterations>:<salt>$<stored key>:<server key>" with the last three in
// base64, or null on failure. The caller frees it with free().
char* pg_scram_build_verifier_with(const char* password, const uint8_t* salt, int saltlen, int iterations) {
  char* prepared = nullptr;
  int rc = wire_saslprep(password, &prepared);
  if (rc == WIRE_SASLPREP_OOM) return nullptr;
  // Falls back to the password as given, just as pg_scram_init does, so that a later login derives
  // the same keys.
  const char* pw = rc == WIRE_SASLPREP_SUCCESS ? prepared : password;
  uint8_t salted[SCRAM_KEY_LEN], clientKey[SCRAM_KEY_LEN], storedKey[SCRAM_KEY_LEN], serverKey[SCRAM_KEY_LEN];
  bool ok = pg_scram_salted_password(pw, salt, saltlen, iterations, salted) && pg_scram_client_key(salted, clientKey) &&
            pg_scram_H(clientKey, SCRAM_KEY_LEN, storedKey) && pg_scram_server_key(salted, serverKey);
  // Secrets are wiped before ok is tested, so that the failure path clears them too.
  if (prepared) {
    OPENSSL_cleanse(prepared, strlen(prepared));
    free(prepared);
  }
  OPENSSL_cleanse(salted, sizeof salted);
  OPENSSL_cleanse(clientKey, sizeof clientKey);
  if (!ok) return nullptr;
  std::string v = "SCRAM-SHA-256$" + std::to_string(iterations) + ":" + B64(salt, saltlen) + "$" +
                  B64(storedKey, SCRAM_KEY_LEN) + ":" + B64(serverKey, SCRAM_KEY_LEN);
  return Dup(v);
}

// A new random salt for each call gives equal passwords different verifiers.
char* pg_scram_build_verifier(const char* password) {
  uint8_t salt[SCRAM_DEFAULT_SALT_LEN];
  if (!wire_strong_random(salt, sizeof salt)) return nullptr;
  return pg_scram_build_verifier_with(password, salt, sizeof salt, SCRAM_DEFAULT_ITERATIONS);
}
