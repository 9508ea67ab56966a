// Hashes and HMAC: published vectors, random inputs in random pieces against
// Python's hashlib and hmac, and the object life rules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "PeerTools.h"
#include "zyl/cal/cal.h"
#include "zyl/cal/hash.h"
#include "zyl/cal/hmac.h"

namespace {

using crt_peer::ToHex;

// Passing data() with size() keeps the full length of keys and messages that hold zero bytes, as
// the random inputs may. The callers here keep the string alive for as long as they use the
// cursor.
zyl_byte_cursor Cur(const std::string& s) { return zyl_byte_cursor_from_array(s.data(), s.size()); }

// The library is set up once before the first test of the suite and cleaned up after the last, so
// the tests share its state. A test that changes that state, such as the SHA-256 constructor, has
// to put it back before it ends.
class CalHash : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zyl_cal_library_init(zyl_default_allocator()); }
  static void TearDownTestSuite() { zyl_cal_library_clean_up(); }
};

// The one-shot MD5, SHA-1 and SHA-256 functions share this signature, which lets one table drive
// them all. The last argument is the number of digest bytes wanted, with 0 for the whole digest.
typedef int (*ComputeFn)(zyl_allocator*, const zyl_byte_cursor*, zyl_byte_buf*, size_t);

// Runs a one-shot digest and returns it as hex. The check is an EXPECT because a GoogleTest ASSERT
// can't be used in a function that returns a value; after a failure the caller still gets the hex
// of whatever out.len covers.
std::string Compute(ComputeFn fn, const std::string& in, size_t truncate_to = 0) {
  uint8_t storage[64] = {0};
  zyl_byte_buf out = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
  zyl_byte_cursor c = Cur(in);
  EXPECT_EQ(ZYL_OP_SUCCESS, fn(zyl_default_allocator(), &c, &out, truncate_to));
  // The length comes from out.len and not from the 64-byte storage, so a digest cut to 16 bytes
  // gives 32 hex digits and extra output would show as a mismatch.
  return ToHex(storage, out.len);
}

// The HMAC counterpart of Compute, with the key as a second cursor. It can't go through ComputeFn
// because of that extra argument.
std::string Hmac(const std::string& key, const std::string& in, size_t truncate_to = 0) {
  uint8_t storage[64] = {0};
  zyl_byte_buf out = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
  zyl_byte_cursor k = Cur(key);
  zyl_byte_cursor c = Cur(in);
  EXPECT_EQ(ZYL_OP_SUCCESS, zyl_sha256_hmac_compute(zyl_default_allocator(), &k, &c, &out, truncate_to));
  return ToHex(storage, out.len);
}

TEST_F(CalHash, PublishedDigestVectors) {
  // The lengths matter as well as the text. The 56-byte SHA inputs leave no room for the padding
  // byte and the 8-byte length in one 64-byte block (56 + 1 + 8 = 65), so they force a second
  // block; the 80-digit MD5 input crosses a block boundary with data.
  struct Case {
    ComputeFn fn;
    std::string in;
    const char* hex;
  } cases[] = {
      {zyl_md5_compute, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {zyl_md5_compute, "a", "0cc175b9c0f1b6a831c399e269772661"},
      {zyl_md5_compute, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {zyl_md5_compute, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {zyl_md5_compute, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {zyl_md5_compute, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {zyl_md5_compute, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {zyl_sha1_compute, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {zyl_sha1_compute, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {zyl_sha256_compute, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {zyl_sha256_compute, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.hex, Compute(k.fn, k.in)) << k.in;
  }
  // Truncation appends exactly the first bytes.
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223", Compute(zyl_sha256_compute, "abc", 16));
}

TEST_F(CalHash, Rfc4231Vectors) {
  // SHA-256 works on 64-byte blocks, so a 131-byte key takes the HMAC path that hashes the key
  // first and uses the digest in its place.
  const std::string aa131(131, '\xaa');
  struct Case {
    std::string key;
    std::string data;
    // 0 asks for all 32 bytes. The one case with 16 expects 32 hex digits, half the usual length.
    size_t truncate_to;
    const char* hex;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", 0, "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", 0,
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), 0,
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {crt_peer::FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'), 0,
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::string(20, '\x0c'), "Test With Truncation", 16, "a3b6167473100ee06e0c796c2955552b"},
      {aa131, "Test Using Larger Than Block-Size Key - Hash Key First", 0,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {aa131,
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       0, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.hex, Hmac(k.key, k.data, k.truncate_to)) << k.data;
  }
}

// Feeds input in random pieces through the streaming interface.
template <typename Obj, typename Update, typename Finalize>
std::string Stream(Obj* obj, const std::string& in, std::mt19937& rng, Update update, Finalize finalize) {
  size_t pos = 0;
  // Empty input skips the loop, so finalize is then called on an object that has had no update.
  while (pos < in.size()) {
    // The draw is 0 to 99, capped at what is left: for 150 bytes, draws of 80 and 99 give pieces
    // of 80 and 70. A draw of 0 sends an empty update, which must succeed and change nothing, and
    // the loop draws again.
    size_t piece = std::min(in.size() - pos, static_cast<size_t>(rng() % 100));
    zyl_byte_cursor c = zyl_byte_cursor_from_array(in.data() + pos, piece);
    EXPECT_EQ(ZYL_OP_SUCCESS, update(obj, &c));
    pos += piece;
  }
  // 32 bytes hold a SHA-256 digest or HMAC exactly, and MD5 (16) and SHA-1 (20) with room to
  // spare.
  uint8_t storage[32] = {0};
  zyl_byte_buf out = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
  EXPECT_EQ(ZYL_OP_SUCCESS, finalize(obj, &out, 0));
  return ToHex(storage, out.len);
}

TEST_F(CalHash, RandomPiecesEqualPython) {
  // The fixed seed makes a failure repeatable. The same generator later picks the piece sizes in
  // Stream, so an extra draw anywhere shifts all the pieces after it.
  std::mt19937 rng(23);
  std::vector<size_t> lengths;
  for (int i = 0; i < 40; ++i) lengths.push_back(rng() % 2000);
  std::vector<std::string> inputs = crt_peer::RandomInputs(lengths, 31);
  // Each input's first byte sets its HMAC key length (key, then message).
  std::vector<std::string> expected = crt_peer::PythonPerLine(
      "import hashlib, hmac\n"
      "n = data[0] if data else 0\n"
      "key, msg = data[1:1 + n], data[1 + n:]\n"
      "emit(' '.join([hashlib.md5(data).hexdigest(), hashlib.sha1(data).hexdigest(),\n"
      "               hashlib.sha256(data).hexdigest(), hmac.new(key, msg, 'sha256').hexdigest()]))",
      inputs);
  // Stops here on a mismatch, since the loop below indexes expected by the position of the input.
  ASSERT_EQ(inputs.size(), expected.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string& in = inputs[i];
    std::string got;
    // The order has to match the Python join above (MD5, SHA-1, SHA-256, then HMAC), because the
    // results are compared as one space-separated string.
    zyl_hash* hashes[] = {zyl_md5_new(zyl_default_allocator()), zyl_sha1_new(zyl_default_allocator()),
                          zyl_sha256_new(zyl_default_allocator())};
    for (zyl_hash* h : hashes) {
      ASSERT_NE(nullptr, h);
      got += (got.empty() ? "" : " ") + Stream(h, in, rng, zyl_hash_update, zyl_hash_finalize);
      zyl_hash_destroy(h);
    }
    // The cast matters where char is signed: a first byte of 0xC8 must give 200, as in Python, and
    // not -56 turned into a huge size_t.
    size_t n = in.empty() ? 0 : static_cast<uint8_t>(in[0]);
    // substr cuts a length that runs past the end, just as a Python slice does: 3 bytes starting
    // with 200 give a 2-byte key. The start is 0 for empty input because substr(1) on an empty
    // string throws.
    std::string key = in.substr(in.empty() ? 0 : 1, n);
    // A Python slice starting past the end is empty, but substr throws there, so the size is
    // tested first.
    std::string msg = in.size() > 1 + n ? in.substr(1 + n) : "";
    zyl_byte_cursor k = Cur(key);
    zyl_hmac* hmac = zyl_sha256_hmac_new(zyl_default_allocator(), &k);
    ASSERT_NE(nullptr, hmac);
    got += " " + Stream(hmac, msg, rng, zyl_hmac_update, zyl_hmac_finalize);
    zyl_hmac_destroy(hmac);
    EXPECT_EQ(expected[i], got) << in.size();
  }
}

// The order of calls is the point: failed finalizes come first and must leave the object usable,
// then one succeeds, and after it the object accepts nothing but destroy.
TEST_F(CalHash, ShortBufferThenFinalizeOnceOnly) {
  zyl_hash* hash = zyl_sha256_new(zyl_default_allocator());
  ASSERT_NE(nullptr, hash);
  EXPECT_STREQ("SHA256", hash->vtable->alg_name);
  EXPECT_STREQ("OpenSSL Compatible libcrypto", hash->vtable->provider);
  std::string abc = "abc";
  zyl_byte_cursor c = Cur(abc);
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_hash_update(hash, &c));
  uint8_t storage[64] = {0};
  // One byte less than the 32-byte digest, the largest capacity that must still be refused.
  zyl_byte_buf small = zyl_byte_buf_from_empty_array(storage, 31);
  EXPECT_EQ(ZYL_OP_ERR, zyl_hash_finalize(hash, &small, 0));
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());
  // With truncation the room needed is the truncated length, so 15 bytes are one short of the 16
  // asked for.
  zyl_byte_buf truncated_small = zyl_byte_buf_from_empty_array(storage, 15);
  EXPECT_EQ(ZYL_OP_ERR, zyl_hash_finalize(hash, &truncated_small, 16));
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());
  zyl_byte_buf out = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
  // The digest is still that of "abc", which shows that the two refused calls did not use up the
  // running hash.
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_hash_finalize(hash, &out, 0));
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", ToHex(storage, out.len));
  EXPECT_EQ(ZYL_OP_ERR, zyl_hash_update(hash, &c));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  // out holds 32 of its 64 bytes, so another digest would fit; the error is therefore about the
  // object's state and not about space.
  EXPECT_EQ(ZYL_OP_ERR, zyl_hash_finalize(hash, &out, 0));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  zyl_hash_destroy(hash);

  zyl_byte_cursor key = Cur(abc);
  zyl_hmac* hmac = zyl_sha256_hmac_new(zyl_default_allocator(), &key);
  ASSERT_NE(nullptr, hmac);
  EXPECT_STREQ("SHA256 HMAC", hmac->vtable->alg_name);
  EXPECT_EQ(ZYL_OP_ERR, zyl_hmac_finalize(hmac, &small, 0));
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());
  // Starts again at the front of storage, over the digest left by the hash.
  out.len = 0;
  // No update came before this, so an HMAC over an empty message must be accepted.
  EXPECT_EQ(ZYL_OP_SUCCESS, zyl_hmac_finalize(hmac, &out, 0));
  EXPECT_EQ(ZYL_OP_ERR, zyl_hmac_update(hmac, &c));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  zyl_hmac_destroy(hmac);
}

int s_replaced_calls = 0;

// Calls the default constructor directly. Going through zyl_sha256_new would come back here
// without end while this function is installed.
zyl_hash* CountingSha256(zyl_allocator* allocator) {
  ++s_replaced_calls;
  return zyl_sha256_default_new(allocator);
}

TEST_F(CalHash, ReplacedConstructorIsUsed) {
  zyl_set_sha256_new_fn(CountingSha256);
  zyl_hash* hash = zyl_sha256_new(zyl_default_allocator());
  zyl_hash_destroy(hash);
  // The one-shot function must also build its hash through the replaced constructor. That is the
  // second call counted below; the first is zyl_sha256_new above.
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Compute(zyl_sha256_compute, "abc"));
  // The replacement outlives the test, so the default goes back in before the last check.
  zyl_set_sha256_new_fn(zyl_sha256_default_new);
  EXPECT_EQ(2, s_replaced_calls);
}

// Relies on the suite's set-up having registered the library's error codes and log subjects.
TEST_F(CalHash, ErrorTableIsRegistered) {
  EXPECT_STREQ("zyl-c-cal: ZYL_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, Verify on a cryptographic signature failed.",
               zyl_error_debug_str(ZYL_ERROR_CAL_SIGNATURE_VALIDATION_FAILED));
  // Compared character by character, so "algorithim" has to stay as the table spells it.
  EXPECT_STREQ("The specified algorithim is unsupported on this platform.",
               zyl_error_str(ZYL_ERROR_CAL_UNSUPPORTED_ALGORITHM));
  EXPECT_STREQ("libcrypto_resolve", zyl_log_subject_name(ZYL_LS_CAL_LIBCRYPTO_RESOLVE));
}

}  // namespace
