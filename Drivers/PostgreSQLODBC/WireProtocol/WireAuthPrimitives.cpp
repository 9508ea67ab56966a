/*
 * Supplies the hashing, encoding and random bytes that the authentication code builds on. MD5 and
 * Base64 are computed here, while SHA-2 and random bytes come from OpenSSL, with HMAC-SHA-256
 * layered on the SHA wrapper. The SHA and HMAC contexts follow the order init, update, final;
 * final releases the OpenSSL context, and the free calls serve exchanges that stop early.
 * Functions returning bool give false on failure, and their output must not be used then.
 */
#include "WireAuthPrimitives.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>

namespace {

// ---- MD5 ----

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

const uint32_t kMd5T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Left-rotation counts by step; each run of 16 steps repeats one group of four. They lie between 4
// and 23, so neither shift in Rotl reaches the full 32 bits, which would be undefined.
const int kMd5S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Folds one 64-byte block into the running state. The words are assembled byte by byte, lowest
// byte first, so the result does not depend on the host's byte order or on the alignment of p.
void Md5Block(uint32_t st[4], const uint8_t* p) {
  uint32_t x[16];
  for (int i = 0; i < 16; i++)
    x[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
           uint32_t(p[4 * i + 3]) << 24;
  uint32_t a = st[0], b = st[1], c = st[2], d = st[3];
  for (int i = 0; i < 64; i++) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      // g picks the message word for the step. Each group of 16 steps reads all 16 words once in
      // its own order: step 16 takes word 81 % 16 = 1 and step 17 takes word 86 % 16 = 6.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kMd5T[i] + x[g], kMd5S[i]);
    a = t;
  }
  // The block's result is added to the state it started from, which chains the blocks together.
  st[0] += a;
  st[1] += b;
  st[2] += c;
  st[3] += d;
}

const char kHex[] = "0123456789abcdef";

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kB64. '=' gives -1 like any other foreign character, so the decoder has to look
// for padding before it calls this.
int B64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool wire_md5_bytes(const void* buf, size_t len, uint8_t out[16]) {
  // Padded copy: 0x80, zeros to 56 mod 64, then the bit length (64-bit little-endian).
  size_t padded = ((len + 8) / 64 + 1) * 64;
  // The 0x80 byte and the 8 length bytes must fit behind the data. 55 bytes still fit one block of
  // 64; 56 bytes need 128.
  uint8_t* m = static_cast<uint8_t*>(malloc(padded));
  if (!m) return false;
  if (len) memcpy(m, buf, len);
  m[len] = 0x80;
  memset(m + len + 1, 0, padded - len - 1);
  uint64_t bits = uint64_t(len) * 8;
  for (int i = 0; i < 8; i++) m[padded - 8 + i] = uint8_t(bits >> (8 * i));
  uint32_t st[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (size_t off = 0; off < padded; off += 64) Md5Block(st, m + off);
  free(m);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) out[4 * i + j] = uint8_t(st[i] >> (8 * j));
  return true;
}

bool wire_md5_hex(const void* buf, size_t len, char out[33]) {
  uint8_t d[16];
  if (!wire_md5_bytes(buf, len, d)) return false;
  for (int i = 0; i < 16; i++) {
    out[2 * i] = kHex[d[i] >> 4];
    out[2 * i + 1] = kHex[d[i] & 15];
  }
  out[32] = '\0';
  return true;
}

bool wire_md5_password(const char* password, const char* salt, size_t saltLen, char out[36]) {
  size_t plen = strlen(password);
  // The extra byte keeps the request above zero when password and salt are both empty; malloc(0)
  // may return null, which would look like a failure.
  char* tmp = static_cast<char*>(malloc(plen + saltLen + 1));
  if (!tmp) return false;
  memcpy(tmp, password, plen);
  if (saltLen) memcpy(tmp + plen, salt, saltLen);
  // The prefix is written before the hash is known to have worked, so on failure out holds no
  // usable string.
  memcpy(out, "md5", 3);
  bool ok = wire_md5_hex(tmp, plen + saltLen, out + 3);
  // The buffer held the password: clear it before giving it back.
  OPENSSL_cleanse(tmp, plen + saltLen);
  free(tmp);
  return ok;
}

// ---- SHA-2 ----

bool wire_sha_init(WireShaCtx* c, WireShaType type) {
  const EVP_MD* md = nullptr;
  switch (type) {
    case WIRE_SHA224: md = EVP_sha224(); break;
    case WIRE_SHA256: md = EVP_sha256(); break;
    case WIRE_SHA384: md = EVP_sha384(); break;
    case WIRE_SHA512: md = EVP_sha512(); break;
  }
  c->ctx = EVP_MD_CTX_new();
  if (!c->ctx) return false;
  if (EVP_DigestInit_ex(c->ctx, md, nullptr) != 1) {
    wire_sha_free(c);
    return false;
  }
  return true;
}

bool wire_sha_update(WireShaCtx* c, const void* data, size_t len) {
  // The context is null after a failed init or a finished digest, and an update then reports
  // failure.
  return c->ctx && EVP_DigestUpdate(c->ctx, data, len) == 1;
}

// Ends the context whether or not the digest succeeds; another digest needs a new init. out must
// have room for the full digest of the type chosen at init.
bool wire_sha_final(WireShaCtx* c, uint8_t* out) {
  if (!c->ctx) return false;
  bool ok = EVP_DigestFinal_ex(c->ctx, out, nullptr) == 1;
  wire_sha_free(c);
  return ok;
}

// May be called repeatedly, since the pointer is cleared, but only after wire_sha_init has set it
// once.
void wire_sha_free(WireShaCtx* c) {
  EVP_MD_CTX_free(c->ctx);
  c->ctx = nullptr;
}

bool wire_sha256(const void* data, size_t len, uint8_t out[WIRE_SHA256_LEN]) {
  WireShaCtx c;
  if (!wire_sha_init(&c, WIRE_SHA256)) return false;
  if (!wire_sha_update(&c, data, len)) {
    wire_sha_free(&c);
    return false;
  }
  return wire_sha_final(&c, out);
}

// ---- HMAC-SHA-256 ----

bool wire_hmac_init(WireHmacCtx* c, const void* key, size_t keyLen) {
  uint8_t k[64];
  memset(k, 0, sizeof k);
  // HMAC works on a key of exactly one 64-byte block. A longer key is replaced by its hash, so 100
  // bytes become 32 bytes and 32 zeros; a shorter one is padded with zeros.
  if (keyLen > 64) {
    if (!wire_sha256(key, keyLen, k)) return false;
  } else if (keyLen) {
    memcpy(k, key, keyLen);
  }
  uint8_t ipad[64];
  for (int i = 0; i < 64; i++) {
    ipad[i] = k[i] ^ 0x36;
    // The outer pad is kept in the context because wire_hmac_final needs it after the key itself
    // has been wiped.
    c->opad[i] = k[i] ^ 0x5c;
  }
  OPENSSL_cleanse(k, sizeof k);
  bool ok = wire_sha_init(&c->inner, WIRE_SHA256) && wire_sha_update(&c->inner, ipad, 64);
  OPENSSL_cleanse(ipad, sizeof ipad);
  if (!ok) wire_hmac_free(c);
  return ok;
}

bool wire_hmac_update(WireHmacCtx* c, const void* data, size_t len) {
  return wire_sha_update(&c->inner, data, len);
}

bool wire_hmac_final(WireHmacCtx* c, uint8_t out[WIRE_SHA256_LEN]) {
  uint8_t h[WIRE_SHA256_LEN];
  if (!wire_sha_final(&c->inner, h)) return false;
  WireShaCtx outer;
  // The outer hash covers the outer pad and the inner digest. The pad is wiped afterwards, so the
  // context cannot give a second result without a new init.
  bool ok = wire_sha_init(&outer, WIRE_SHA256) && wire_sha_update(&outer, c->opad, 64) &&
            wire_sha_update(&outer, h, sizeof h) && wire_sha_final(&outer, out);
  wire_sha_free(&outer);
  OPENSSL_cleanse(c->opad, sizeof c->opad);
  return ok;
}

void wire_hmac_free(WireHmacCtx* c) {
  wire_sha_free(&c->inner);
  OPENSSL_cleanse(c->opad, sizeof c->opad);
}

// ---- Base64 ----

int wire_b64_enc_len(int srclen) { return (srclen + 2) * 4 / 3; }
// An upper bound that ignores padding: 4 characters give 3, although "TWE=" decodes to 2 bytes.
// wire_b64_decode returns the real count.
int wire_b64_dec_len(int srclen) { return srclen * 3 / 4; }

// Returns the number of characters written and adds no NUL; a caller that wants a string must end
// it and leave room for that. The two bytes "Ma" become "TWE=".
int wire_b64_encode(const uint8_t* src, int len, char* dst) {
  char* p = dst;
  int i = 0;
  for (; i + 3 <= len; i += 3) {
    uint32_t v = uint32_t(src[i]) << 16 | uint32_t(src[i + 1]) << 8 | src[i + 2];
    *p++ = kB64[(v >> 18) & 63];
    *p++ = kB64[(v >> 12) & 63];
    *p++ = kB64[(v >> 6) & 63];
    *p++ = kB64[v & 63];
  }
  if (len - i == 1) {
    uint32_t v = uint32_t(src[i]) << 16;
    *p++ = kB64[(v >> 18) & 63];
    *p++ = kB64[(v >> 12) & 63];
    *p++ = '=';
    *p++ = '=';
  } else if (len - i == 2) {
    uint32_t v = uint32_t(src[i]) << 16 | uint32_t(src[i + 1]) << 8;
    *p++ = kB64[(v >> 18) & 63];
    *p++ = kB64[(v >> 12) & 63];
    *p++ = kB64[(v >> 6) & 63];
    *p++ = '=';
  }
  return int(p - dst);
}

// Accepts only whole quartets, with padding at the very end and no spaces or line breaks. "TWE="
// has the values 19, 22 and 4: 19 << 2 | 22 >> 4 is 77 and (22 & 15) << 4 | 4 >> 2 is 97, the
// bytes of "Ma". Empty input gives 0. A result of -1 can come after earlier quartets were already
// written to dst.
int wire_b64_decode(const char* src, int len, uint8_t* dst) {
  if (len % 4 != 0) return -1;
  uint8_t* p = dst;
  for (int i = 0; i < len; i += 4) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(src + i);
    int v0 = B64Value(q[0]), v1 = B64Value(q[1]);
    if (v0 < 0 || v1 < 0) return -1;
    bool last = i + 4 == len;
    if (q[2] == '=') {
      // Two padding characters: one byte, only in the last quartet.
      if (q[3] != '=' || !last) return -1;
      *p++ = uint8_t(v0 << 2 | v1 >> 4);
      continue;
    }
    int v2 = B64Value(q[2]);
    if (v2 < 0) return -1;
    if (q[3] == '=') {
      if (!last) return -1;
      *p++ = uint8_t(v0 << 2 | v1 >> 4);
      *p++ = uint8_t((v1 & 15) << 4 | v2 >> 2);
      continue;
    }
    int v3 = B64Value(q[3]);
    if (v3 < 0) return -1;
    *p++ = uint8_t(v0 << 2 | v1 >> 4);
    *p++ = uint8_t((v1 & 15) << 4 | v2 >> 2);
    *p++ = uint8_t((v2 & 3) << 6 | v3);
  }
  return int(p - dst);
}

// ---- Random ----

bool wire_strong_random(void* buf, size_t len) {
  // Polls for entropy at most 8 times while the generator reports that it is not seeded. Giving up
  // is no error in itself: the result of RAND_bytes decides.
  for (int i = 0; i < 8 && RAND_status() != 1; i++) {
    if (RAND_poll() != 1) break;
  }
  // len is narrowed to int, so requests must stay within INT_MAX.
  return RAND_bytes(static_cast<unsigned char*>(buf), int(len)) == 1;
}
