// Kyber-512 after its round 2 and round 3 specifications. The arithmetic is
// plain modular arithmetic in the round documents' NTT layout; the variants
// differ in the noise of the secret (eta1), the compression of v (dv) and
// the symmetric primitives (SHAKE and SHA-3, or AES-256-CTR and SHA-2).
#include "crypto/qtl_kyber.h"

#include <openssl/evp.h>

#include <cstring>

#include "crypto/qtl_pq_crypto.h"
#include "utils/qtl_result.h"
#include "utils/qtl_safety.h"

namespace {

// Builds a key encapsulation on top of a lattice public-key encryption scheme, with one set of
// templates instantiated for three parameter sets. Sym picks the hash, PRF and XOF; SampleUniform
// and Noise turn their output into polynomials; IndCpaKeypair, IndCpaEnc and IndCpaDec encrypt;
// Keypair, Enc and Dec add the hashing and, in Dec, the re-encryption check. Coefficients stay in
// [0, q) between steps, which ToBytes and Compress rely on. The public vector and the secret
// vector are stored in NTT form, so they enter products without a transform. The only shared state
// is the read-only zeta table.
const int kN = 256;
const int kQ = 3329;
const int kK = 2;
const int kSymBytes = 32;
// 256 coefficients of 12 bits each: 256 * 12 / 8 = 384 bytes.
const int kPolyBytes = 384;
const int kEta2 = 2;
const int kDu = 10;

// Passed as a template argument by reference, so the objects need static storage and the choices
// on nineties are fixed at compile time.
struct Variant {
  int eta1;
  int dv;
  bool nineties;
};
constexpr Variant kR3 = {3, 4, false};
constexpr Variant kR2 = {2, 3, false};
constexpr Variant k90sR2 = {2, 3, true};

typedef int16_t Poly[kN];
typedef Poly PolyVec[kK];

// The remainder takes the sign of the dividend, so a negative one is lifted by q: -1 becomes 3328.
// Results are always in [0, q).
int16_t Mod(int32_t a) {
  int32_t r = a % kQ;
  return static_cast<int16_t>(r < 0 ? r + kQ : r);
}

// With both factors below q in magnitude the product is at most 3328 * 3328 = 11075584, well
// inside int32_t.
int16_t MulMod(int32_t a, int32_t b) { return Mod(a * b); }

// zetas[k] = 17^bitrev7(k) mod q.
struct Zetas {
  // Indexes 1 to 127 feed the transforms and 64 to 127 the base multiplication; z[0] is not read.
  int16_t z[128];
  Zetas() {
    for (int k = 0; k < 128; ++k) {
      int br = 0;
      // Reverses the seven bits of k: k = 1 gives 64 and k = 2 gives 32, so z[1] = 17^64 and z[64]
      // = 17. The transforms can then walk the table in sequence.
      for (int b = 0; b < 7; ++b) br |= ((k >> b) & 1) << (6 - b);
      int32_t v = 1;
      for (int e = 0; e < br; ++e) v = (v * 17) % kQ;
      z[k] = static_cast<int16_t>(v);
    }
  }
};
const Zetas& Z() {
  // Built on first use; C++ guarantees a single initialisation even when several threads arrive
  // together.
  static const Zetas zetas;
  return zetas;
}

// Symmetric primitives of a variant.
int Digest(const EVP_MD* md, const uint8_t* in, size_t in_len, uint8_t* out, size_t out_len, bool xof) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  QTL_ENSURE_REF(ctx);
  int ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1 && EVP_DigestUpdate(ctx, in, in_len) == 1;
  // Only the XOF uses out_len. A fixed digest writes its full length, so out must hold 32 or 64
  // bytes to suit md.
  if (ok) ok = xof ? EVP_DigestFinalXOF(ctx, out, out_len) == 1 : EVP_DigestFinal_ex(ctx, out, nullptr) == 1;
  // Freed before the result is checked, so a failure does not leak the context.
  EVP_MD_CTX_free(ctx);
  QTL_ENSURE(ok, QTL_ERR_PQ_CRYPTO);
  return 0;
}

int Aes256Ctr(const uint8_t key[32], const uint8_t nonce[12], uint8_t* out, size_t len) {
  // The nonce fills the first 12 bytes and the block counter in the last 4 starts at zero.
  uint8_t iv[16] = {0};
  memcpy(iv, nonce, 12);
  // Encrypting zeros in place leaves the bare key stream in out.
  memset(out, 0, len);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  QTL_ENSURE_REF(ctx);
  int n = 0;
  const int ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key, iv) == 1 &&
                 EVP_EncryptUpdate(ctx, out, &n, out, static_cast<int>(len)) == 1;
  EVP_CIPHER_CTX_free(ctx);
  QTL_ENSURE(ok, QTL_ERR_PQ_CRYPTO);
  return 0;
}

template <const Variant& V>
struct Sym {
  // out may be the same buffer as in, as in Enc: the input is fully absorbed before the digest is
  // written.
  static int H(const uint8_t* in, size_t len, uint8_t out[32]) {
    return Digest(V.nineties ? EVP_sha256() : EVP_sha3_256(), in, len, out, 32, false);
  }
  static int G(const uint8_t* in, size_t len, uint8_t out[64]) {
    return Digest(V.nineties ? EVP_sha512() : EVP_sha3_512(), in, len, out, 64, false);
  }
  static int Kdf(const uint8_t* in, size_t len, uint8_t out[32]) {
    return V.nineties ? Digest(EVP_sha256(), in, len, out, 32, false) : Digest(EVP_shake256(), in, len, out, 32, true);
  }
  static int Prf(const uint8_t key[32], uint8_t nonce, uint8_t* out, size_t len) {
    if (V.nineties) {
      // The remaining nonce bytes are zero, so one key gives a distinct stream for each value of
      // nonce.
      const uint8_t n[12] = {nonce};
      return Aes256Ctr(key, n, out, len);
    }
    uint8_t in[33];
    memcpy(in, key, 32);
    in[32] = nonce;
    return Digest(EVP_shake256(), in, sizeof(in), out, len, true);
  }
  // XOF(seed, x, y): the first len bytes; a longer request repeats them.
  static int Xof(const uint8_t seed[32], uint8_t x, uint8_t y, uint8_t* out, size_t len) {
    if (V.nineties) {
      const uint8_t n[12] = {x, y};
      return Aes256Ctr(seed, n, out, len);
    }
    uint8_t in[34];
    memcpy(in, seed, 32);
    in[32] = x;
    in[33] = y;
    return Digest(EVP_shake128(), in, sizeof(in), out, len, true);
  }
};

// Uniform coefficients below q from 12-bit pieces.
template <const Variant& V>
int SampleUniform(Poly r, const uint8_t seed[32], uint8_t x, uint8_t y) {
  // 672 bytes hold 448 candidates, of which about 3329/4096, some 364, are expected to pass, so a
  // second round is rare.
  size_t len = 168 * 4;
  for (;;) {
    uint8_t buf[168 * 16];
    QTL_TRY(Sym<V>::Xof(seed, x, y, buf, len));
    int count = 0;
    for (size_t pos = 0; pos + 3 <= len && count < kN; pos += 3) {
      // Three bytes give two candidates: 0x34, 0x12, 0xAB yield 0x234 and 0xAB1.
      const uint16_t d1 = static_cast<uint16_t>(buf[pos] | ((buf[pos + 1] & 0x0F) << 8));
      const uint16_t d2 = static_cast<uint16_t>((buf[pos + 1] >> 4) | (buf[pos + 2] << 4));
      // Values of q and above are dropped rather than reduced, which would favour small
      // coefficients. The second test repeats the count check because the first candidate may have
      // filled r.
      if (d1 < kQ) r[count++] = static_cast<int16_t>(d1);
      if (d2 < kQ && count < kN) r[count++] = static_cast<int16_t>(d2);
    }
    if (count == kN) return 0;
    // Too few accepted: the length doubles from 672 to 1344 to 2688 and sampling restarts at zero.
    // The longer output begins with the same bytes, so the coefficients already found come out
    // again. A shortfall at 2688 bytes is an error.
    QTL_ENSURE(len < sizeof(buf), QTL_ERR_PQ_CRYPTO);
    len *= 2;
  }
}

// Samples the matrix directly in the NTT domain, so it is never transformed. Swapping the two
// index bytes gives the transpose from the same seed: encryption's at[i][j] equals key
// generation's a[j][i].
template <const Variant& V>
int GenMatrix(PolyVec a[kK], const uint8_t seed[32], bool transposed) {
  for (int i = 0; i < kK; ++i) {
    for (int j = 0; j < kK; ++j) {
      const uint8_t x = static_cast<uint8_t>(transposed ? i : j), y = static_cast<uint8_t>(transposed ? j : i);
      QTL_TRY(SampleUniform<V>(a[i][j], seed, x, y));
    }
  }
  return 0;
}

// Centered binomial noise with parameter eta from PRF(seed, nonce).
template <const Variant& V>
int Noise(Poly r, int eta, const uint8_t seed[32], uint8_t nonce) {
  // Sized for the largest eta, 3, which needs 192 bytes; eta 2 uses 128.
  uint8_t buf[3 * kN / 4];
  const size_t len = static_cast<size_t>(eta) * kN / 4;
  QTL_TRY(Sym<V>::Prf(seed, nonce, buf, len));
  for (int i = 0; i < kN; ++i) {
    int a = 0, b = 0;
    for (int k = 0; k < eta; ++k) {
      // Coefficient i takes 2 * eta bits, the first half added and the second subtracted. With eta
      // 2, the low bits 1, 1, 1, 0 give 2 - 1 = 1.
      const int bit_a = i * 2 * eta + k, bit_b = i * 2 * eta + eta + k;
      a += (buf[bit_a / 8] >> (bit_a % 8)) & 1;
      b += (buf[bit_b / 8] >> (bit_b % 8)) & 1;
    }
    // The difference lies in [-eta, eta]; -2 is stored as 3327.
    r[i] = Mod(a - b);
  }
  return 0;
}

// Packs two 12-bit coefficients into three bytes, the inverse of FromBytes for reduced input:
// 0x234 and 0xAB1 become 0x34, 0x12, 0xAB.
void ToBytes(uint8_t* r, const Poly a) {
  for (int i = 0; i < kN / 2; ++i) {
    const uint16_t t0 = static_cast<uint16_t>(a[2 * i]), t1 = static_cast<uint16_t>(a[2 * i + 1]);
    r[3 * i] = static_cast<uint8_t>(t0);
    r[3 * i + 1] = static_cast<uint8_t>((t0 >> 8) | (t1 << 4));
    r[3 * i + 2] = static_cast<uint8_t>(t1 >> 4);
  }
}

void FromBytes(Poly r, const uint8_t* a) {
  for (int i = 0; i < kN / 2; ++i) {
    // Twelve bits can hold up to 4095, so values from q upwards are reduced here: 4095 becomes
    // 766.
    r[2 * i] = Mod((a[3 * i] | (a[3 * i + 1] << 8)) & 0xFFF);
    r[2 * i + 1] = Mod(((a[3 * i + 1] >> 4) | (a[3 * i + 2] << 4)) & 0xFFF);
  }
}

uint32_t Compress(int16_t a, int d) {
  // Rounds a * 2^d / q to the nearest integer. The mask wraps a result of 2^d to 0, as values just
  // below q are close to 0: for d = 1, a = 3000 gives 7664 / 3329 = 2, which becomes 0.
  return ((static_cast<uint32_t>(a) << d) + kQ / 2) / kQ & ((1u << d) - 1);
}
int16_t Decompress(uint32_t t, int d) {
  // Rounds t * q / 2^d, so t = 1 with d = 1 gives 1665. The result stays below q for t under 2^d.
  return static_cast<int16_t>((t * kQ + (1u << (d - 1))) >> d);
}

// Little-endian bit packing of d-bit values.
void Pack(uint8_t* out, const Poly a, int d) {
  const int bytes = kN * d / 8;
  // The loop below only ORs bits in, so the output must start at zero.
  memset(out, 0, static_cast<size_t>(bytes));
  for (int i = 0; i < kN; ++i) {
    const uint32_t t = Compress(a[i], d);
    for (int b = 0; b < d; ++b) {
      const int bit = i * d + b;
      out[bit / 8] = static_cast<uint8_t>(out[bit / 8] | (((t >> b) & 1) << (bit % 8)));
    }
  }
}
// Reads the bit order Pack writes, but does not restore the exact coefficients: compression has
// rounded them, and decryption tolerates that as extra noise.
void Unpack(Poly r, const uint8_t* in, int d) {
  for (int i = 0; i < kN; ++i) {
    uint32_t t = 0;
    for (int b = 0; b < d; ++b) {
      const int bit = i * d + b;
      t |= static_cast<uint32_t>((in[bit / 8] >> (bit % 8)) & 1) << b;
    }
    r[i] = Decompress(t, d);
  }
}

void Add(Poly r, const Poly a) {
  for (int i = 0; i < kN; ++i) r[i] = Mod(r[i] + a[i]);
}

// r = sum of a[j] * b[j] in the NTT domain.
void InnerProduct(Poly r, const PolyVec a, const PolyVec b) {
  // r is written before the later elements of a and b are read, so it must not overlap either
  // vector.
  Poly t;
  qtl_kyber_basemul(r, a[0], b[0]);
  for (int j = 1; j < kK; ++j) {
    qtl_kyber_basemul(t, a[j], b[j]);
    Add(r, t);
  }
}

int PolyVecBytes() { return kK * kPolyBytes; }
// The first part is 640 bytes; v adds 128 with dv = 4 (768 in total) or 96 with dv = 3 (736).
int CiphertextBytes(const Variant& v) { return kK * kN * kDu / 8 + kN * v.dv / 8; }

// Computes t = A * s + e wholly in the NTT domain. The public key is t followed by the matrix
// seed; the secret key is s.
template <const Variant& V>
int IndCpaKeypair(uint8_t* pk, uint8_t* sk) {
  uint8_t d[kSymBytes], buf[2 * kSymBytes];
  QTL_TRY(qtl_get_random_bytes(d, sizeof(d)));
  QTL_TRY(Sym<V>::G(d, sizeof(d), buf));
  // One hash output is split: the first half becomes public as the matrix seed, the second seeds
  // the noise and must stay secret.
  const uint8_t* public_seed = buf;
  const uint8_t* noise_seed = buf + kSymBytes;
  PolyVec a[kK], s, e, t;
  QTL_TRY(GenMatrix<V>(a, public_seed, false));
  uint8_t nonce = 0;
  // The nonce runs on from s (0, 1) into e (2, 3), so no two noise polynomials share a PRF stream.
  for (int i = 0; i < kK; ++i) QTL_TRY(Noise<V>(s[i], V.eta1, noise_seed, nonce++));
  for (int i = 0; i < kK; ++i) QTL_TRY(Noise<V>(e[i], V.eta1, noise_seed, nonce++));
  for (int i = 0; i < kK; ++i) {
    qtl_kyber_ntt(s[i]);
    qtl_kyber_ntt(e[i]);
  }
  for (int i = 0; i < kK; ++i) {
    InnerProduct(t[i], a[i], s);
    Add(t[i], e[i]);
  }
  for (int i = 0; i < kK; ++i) {
    ToBytes(pk + i * kPolyBytes, t[i]);
    ToBytes(sk + i * kPolyBytes, s[i]);
  }
  // public_seed points into buf, so this copy has to come before buf is cleared.
  memcpy(pk + PolyVecBytes(), public_seed, kSymBytes);
  memset(buf, 0, sizeof(buf));
  memset(s, 0, sizeof(s));
  return 0;
}

// Computes u = A^T * r + e1 and v = t * r + e2 + message. The result depends only on m, pk and
// coins, which lets Dec repeat an encryption and compare.
template <const Variant& V>
int IndCpaEnc(uint8_t* c, const uint8_t m[32], const uint8_t* pk, const uint8_t coins[32]) {
  PolyVec t, at[kK], r, u;
  Poly v, k, e2, product;
  for (int i = 0; i < kK; ++i) FromBytes(t[i], pk + i * kPolyBytes);
  for (int i = 0; i < kN / 8; ++i) {
    // Each message bit becomes 0 or 1665, about q/2, the two points farthest apart modulo q.
    for (int j = 0; j < 8; ++j) k[8 * i + j] = static_cast<int16_t>(((m[i] >> j) & 1) * ((kQ + 1) / 2));
  }
  QTL_TRY(GenMatrix<V>(at, pk + PolyVecBytes(), true));
  uint8_t nonce = 0;
  PolyVec e1;
  // Nonces 0 and 1 go to r, 2 and 3 to e1, and 4 to e2. Changing this order changes the ciphertext
  // and breaks interoperability.
  for (int i = 0; i < kK; ++i) QTL_TRY(Noise<V>(r[i], V.eta1, coins, nonce++));
  for (int i = 0; i < kK; ++i) QTL_TRY(Noise<V>(e1[i], kEta2, coins, nonce++));
  QTL_TRY(Noise<V>(e2, kEta2, coins, nonce++));
  for (int i = 0; i < kK; ++i) qtl_kyber_ntt(r[i]);
  for (int i = 0; i < kK; ++i) {
    InnerProduct(u[i], at[i], r);
    // u leaves the NTT domain before the noise is added, because e1 was never transformed and
    // compression works on ordinary coefficients.
    qtl_kyber_invntt(u[i]);
    Add(u[i], e1[i]);
  }
  InnerProduct(product, t, r);
  qtl_kyber_invntt(product);
  memcpy(v, product, sizeof(v));
  Add(v, e2);
  Add(v, k);
  for (int i = 0; i < kK; ++i) Pack(c + i * kN * kDu / 8, u[i], kDu);
  Pack(c + kK * kN * kDu / 8, v, V.dv);
  memset(r, 0, sizeof(r));
  return 0;
}

// Recovers the message as v - s * u. The terms in A cancel, leaving each bit's 0 or 1665 plus
// small noise.
template <const Variant& V>
void IndCpaDec(uint8_t m[32], const uint8_t* c, const uint8_t* sk) {
  PolyVec u, s;
  Poly v, mp;
  for (int i = 0; i < kK; ++i) {
    Unpack(u[i], c + i * kN * kDu / 8, kDu);
    qtl_kyber_ntt(u[i]);
    FromBytes(s[i], sk + i * kPolyBytes);
  }
  Unpack(v, c + kK * kN * kDu / 8, V.dv);
  InnerProduct(mp, s, u);
  qtl_kyber_invntt(mp);
  memset(m, 0, 32);
  for (int i = 0; i < kN; ++i) {
    const int16_t d = Mod(v[i] - mp[i]);
    // One-bit compression picks the nearer point: 833 to 2496 decode as 1, the rest as 0.
    m[i / 8] = static_cast<uint8_t>(m[i / 8] | (Compress(d, 1) << (i % 8)));
  }
  memset(s, 0, sizeof(s));
}

// Secret key: IND-CPA key, public key, H(public key), the rejection value z.
template <const Variant& V>
int Keypair(uint8_t* pk, uint8_t* sk) {
  QTL_TRY(IndCpaKeypair<V>(pk, sk));
  // Layout of sk: 768 bytes of s, 800 of public key, 32 of its hash and 32 of z, 1632 together.
  // Dec finds the parts by the same offsets.
  uint8_t* p = sk + PolyVecBytes();
  memcpy(p, pk, QTL_KYBER512_PUBLIC_KEY_BYTES);
  p += QTL_KYBER512_PUBLIC_KEY_BYTES;
  QTL_TRY(Sym<V>::H(pk, QTL_KYBER512_PUBLIC_KEY_BYTES, p));
  QTL_TRY(qtl_get_random_bytes(p + kSymBytes, kSymBytes));
  return 0;
}

// Derives the key and the encryption coins from the message and the public key's hash, so the
// holder of the secret key can recompute both.
template <const Variant& V>
int Enc(uint8_t* ct, uint8_t* ss, const uint8_t* pk) {
  uint8_t buf[2 * kSymBytes], kr[2 * kSymBytes];
  QTL_TRY(qtl_get_random_bytes(buf, kSymBytes));
  // The generator's output itself never goes on the wire.
  QTL_TRY(Sym<V>::H(buf, kSymBytes, buf));
  QTL_TRY(Sym<V>::H(pk, QTL_KYBER512_PUBLIC_KEY_BYTES, buf + kSymBytes));
  QTL_TRY(Sym<V>::G(buf, sizeof(buf), kr));
  QTL_TRY(IndCpaEnc<V>(ct, buf, pk, kr + kSymBytes));
  // Overwrites the coins, which are spent by now; kr then holds the pre-key and the ciphertext
  // hash, the input of Kdf.
  QTL_TRY(Sym<V>::H(ct, static_cast<size_t>(CiphertextBytes(V)), kr + kSymBytes));
  QTL_TRY(Sym<V>::Kdf(kr, sizeof(kr), ss));
  memset(buf, 0, sizeof(buf));
  memset(kr, 0, sizeof(kr));
  return 0;
}

// Decrypts, encrypts again with the recovered message and compares. A mismatch still returns 0, so
// callers learn of it only through a shared secret that differs.
template <const Variant& V>
int Dec(uint8_t* ss, const uint8_t* ct, const uint8_t* sk) {
  const uint8_t* pk = sk + PolyVecBytes();
  const uint8_t* hpk = pk + QTL_KYBER512_PUBLIC_KEY_BYTES;
  const uint8_t* z = hpk + kSymBytes;
  uint8_t buf[2 * kSymBytes], kr[2 * kSymBytes];
  // Sized for the larger round 3 ciphertext; round 2 fills 736 of the 768 bytes.
  uint8_t cmp[QTL_KYBER512_R3_CIPHERTEXT_BYTES];
  const size_t ct_len = static_cast<size_t>(CiphertextBytes(V));
  IndCpaDec<V>(buf, ct, sk);
  memcpy(buf + kSymBytes, hpk, kSymBytes);
  QTL_TRY(Sym<V>::G(buf, sizeof(buf), kr));
  QTL_TRY(IndCpaEnc<V>(cmp, buf, pk, kr + kSymBytes));
  // A ciphertext that does not re-encrypt gives the secret of z instead,
  // chosen in constant time.
  const bool equal = qtl_constant_time_equals(ct, cmp, static_cast<uint32_t>(ct_len));
  // Hashed for both outcomes, and after re-encryption has used the coins stored here.
  QTL_TRY(Sym<V>::H(ct, ct_len, kr + kSymBytes));
  QTL_TRY(qtl_constant_time_copy_or_dont(kr, z, kSymBytes, equal ? 1 : 0));
  QTL_TRY(Sym<V>::Kdf(kr, sizeof(kr), ss));
  memset(buf, 0, sizeof(buf));
  memset(kr, 0, sizeof(kr));
  return 0;
}

}  // namespace

// Seven layers, with len from 128 down to 2, end in 128 pairs of coefficients, not 256 single
// values; that is why products go through qtl_kyber_basemul. The layers use 1 + 2 + ... + 64 = 127
// zetas, in table order.
void qtl_kyber_ntt(int16_t r[256]) {
  const int16_t* zetas = Z().z;
  int k = 1;
  for (int len = 128; len >= 2; len >>= 1) {
    for (int start = 0; start < kN; start += 2 * len) {
      const int16_t zeta = zetas[k++];
      for (int j = start; j < start + len; ++j) {
        const int16_t t = MulMod(zeta, r[j + len]);
        r[j + len] = Mod(r[j] - t);
        r[j] = Mod(r[j] + t);
      }
    }
  }
}

// Undoes the layers in reverse order, reading the zetas backwards from 127.
void qtl_kyber_invntt(int16_t r[256]) {
  const int16_t* zetas = Z().z;
  int k = 127;
  for (int len = 2; len <= 128; len <<= 1) {
    for (int start = 0; start < kN; start += 2 * len) {
      const int16_t zeta = zetas[k--];
      for (int j = start; j < start + len; ++j) {
        const int16_t t = r[j];
        r[j] = Mod(t + r[j + len]);
        // The zeta met in this order is the negated inverse of the one the forward layer used;
        // taking the difference as r[j + len] - t cancels the sign.
        r[j + len] = MulMod(zeta, r[j + len] - t);
      }
    }
  }
  // 128^-1 mod q.
  for (int j = 0; j < kN; ++j) r[j] = MulMod(r[j], 3303);
}

// Multiplies pairs as degree-one polynomials modulo X^2 - zeta, the second pair of each four using
// -zeta.
void qtl_kyber_basemul(int16_t r[256], const int16_t a[256], const int16_t b[256]) {
  const int16_t* zetas = Z().z;
  for (int i = 0; i < kN / 4; ++i) {
    for (int half = 0; half < 2; ++half) {
      const int o = 4 * i + 2 * half;
      const int32_t zeta = half == 0 ? zetas[64 + i] : kQ - zetas[64 + i];
      // Both results are computed before either is stored, so r may be the same array as a or b.
      const int16_t r0 = Mod(a[o] * b[o] + MulMod(MulMod(a[o + 1], b[o + 1]), zeta));
      const int16_t r1 = Mod(a[o] * b[o + 1] + a[o + 1] * b[o]);
      r[o] = r0;
      r[o + 1] = r1;
    }
  }
}

// The entry points check no lengths: buffers must have the sizes given in the header, with 768
// ciphertext bytes for round 3 and 736 for both round 2 forms.
int qtl_kyber512r3_keypair(uint8_t* pk, uint8_t* sk) { return Keypair<kR3>(pk, sk); }
int qtl_kyber512r3_enc(uint8_t* ct, uint8_t* ss, const uint8_t* pk) { return Enc<kR3>(ct, ss, pk); }
int qtl_kyber512r3_dec(uint8_t* ss, const uint8_t* ct, const uint8_t* sk) { return Dec<kR3>(ss, ct, sk); }
int qtl_kyber512r2_keypair(uint8_t* pk, uint8_t* sk) { return Keypair<kR2>(pk, sk); }
int qtl_kyber512r2_enc(uint8_t* ct, uint8_t* ss, const uint8_t* pk) { return Enc<kR2>(ct, ss, pk); }
int qtl_kyber512r2_dec(uint8_t* ss, const uint8_t* ct, const uint8_t* sk) { return Dec<kR2>(ss, ct, sk); }
int qtl_kyber51290sr2_keypair(uint8_t* pk, uint8_t* sk) { return Keypair<k90sR2>(pk, sk); }
int qtl_kyber51290sr2_enc(uint8_t* ct, uint8_t* ss, const uint8_t* pk) { return Enc<k90sR2>(ct, ss, pk); }
int qtl_kyber51290sr2_dec(uint8_t* ss, const uint8_t* ct, const uint8_t* sk) { return Dec<k90sR2>(ss, ct, sk); }
