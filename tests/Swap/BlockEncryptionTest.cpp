/*
 * Tests the AES-256 block cipher that encrypts swap file blocks. A block call takes a block
 * number, an input with its length and an output with its capacity; the number becomes the CBC
 * initialisation vector, so the result depends on key, number and data. The tests cover sizes,
 * round trips, refused lengths and a comparison with the openssl program. The last one swaps in a
 * fake library to see how failures are reported.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "FileTestUtil.h"
#include "OpenSslAes256BlockEncryption.h"
#include "SwapTestUtil.h"
#include "TestEnv.h"

using namespace Talvik::Support;
using namespace filetest;
using namespace swaptest;

namespace {

// The cipher under a key the test chooses.
class KnownKeyEncryption : public OpenSslAes256BlockEncryption {
public:
    // The base constructor has already drawn a random key when this body runs, so the replacement
    // has to come here. The array reference lets only a key of exactly KEY_SIZE bytes compile.
    explicit KnownKeyEncryption(const unsigned char (&in_key)[KEY_SIZE])
        : OpenSslAes256BlockEncryption(nullptr)
    {
        ReplaceKeyForTesting(in_key);
    }
};

// Gives two digits for each byte, high half first, so 0x0A becomes "0a". The openssl program takes
// its -K and -iv values in this form.
std::string Hex(const unsigned char* in_bytes, size_t in_size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < in_size; ++i) {
        text += digits[in_bytes[i] >> 4];
        text += digits[in_bytes[i] & 15];
    }
    return text;
}

void WriteFile(const std::string& in_path, const Bytes& in_bytes)
{
    // The stream closes when the function returns, so a program started afterwards finds the bytes
    // on disk.
    std::ofstream out(in_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(in_bytes.data()), static_cast<std::streamsize>(in_bytes.size()));
}

}  // namespace

class BlockEncryption : public PlatformTest {};

TEST_F(BlockEncryption, EncryptedSizeRoundsUpToTheCipherBlock)
{
    OpenSslAes256BlockEncryption aes(nullptr);
    // Pairs of plain and encrypted length. An exact multiple of 16 gets no extra padding block: 16
    // stays 16, while 4097 needs 257 cipher blocks, which is 4112.
    const uint64_t cases[][2] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {4096, 4096}, {4097, 4112}};
    for (const auto& c : cases)
        EXPECT_EQ(aes.ComputeEncryptedSize(c[0]), c[1]) << c[0];
}

TEST_F(BlockEncryption, RoundTripsAndDependsOnKeyAndNumber)
{
    // Each object draws its own random key when constructed, which is why the two disagree below.
    OpenSslAes256BlockEncryption one(nullptr);
    OpenSslAes256BlockEncryption other(nullptr);
    const Bytes plain = Pattern(4096, 7);
    Bytes a(4096), b(4096), c(4096), back(4096);

    EXPECT_EQ(one.EncryptBlock(8192, plain.data(), 4096, a.data(), 4096), 4096u);
    EXPECT_NE(a, plain);
    EXPECT_EQ(one.DecryptBlock(8192, a.data(), 4096, back.data(), 4096), 4096u);
    EXPECT_EQ(back, plain);

    // Same object, number and input: same output. Another key: other output,
    // and decrypting it with the wrong key succeeds with other bytes.
    EXPECT_EQ(one.EncryptBlock(8192, plain.data(), 4096, b.data(), 4096), 4096u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(other.EncryptBlock(8192, plain.data(), 4096, c.data(), 4096), 4096u);
    EXPECT_NE(a, c);
    EXPECT_EQ(other.DecryptBlock(8192, a.data(), 4096, back.data(), 4096), 4096u);
    EXPECT_NE(back, plain);

    // Another block number changes the first cipher block only.
    EXPECT_EQ(one.DecryptBlock(4096, a.data(), 4096, back.data(), 4096), 4096u);
    // In CBC the vector is mixed into the first 16 bytes alone; later ones depend on the preceding
    // ciphertext, which is unchanged here.
    EXPECT_NE(Bytes(back.begin(), back.begin() + 16), Bytes(plain.begin(), plain.begin() + 16));
    EXPECT_EQ(Bytes(back.begin() + 16, back.end()), Bytes(plain.begin() + 16, plain.end()));
}

TEST_F(BlockEncryption, LengthsItRefuses)
{
    OpenSslAes256BlockEncryption aes(nullptr);
    // Both buffers really hold 4096 bytes; the capacity in a case is only what the call is told.
    Bytes in(4096, 1), out(4096);
    struct Case {
        const char* label;
        bool encrypt;
        uint64_t length;
        uint64_t capacity;
        const char* place;
        const char* problem;  // null: the library's text, not checked
    };
    // Encrypting 10 bytes needs 16, so a capacity of 15 fails the size check. With 16 that check
    // passes and the library refuses the partial cipher block, since padding is off. Decryption
    // refuses a length of 0, and 4095 because it is no multiple of 16.
    const Case cases[] = {
        {"10 into 15", true, 10, 15, "OpenSslAes256BlockEncryption::EncryptBlock", "Output buffer too short"},
        {"10 into 16", true, 10, 16, "EVP_EncryptFinal_ex(context.Get(), outputPtr, &operationLength)", nullptr},
        {"decrypt 0", false, 0, 4096, "OpenSslAes256BlockEncryption::DecryptBlock",
         "Invalid input buffer length or output buffer too short"},
        {"decrypt 4095", false, 4095, 4096, "OpenSslAes256BlockEncryption::DecryptBlock",
         "Invalid input buffer length or output buffer too short"},
        {"decrypt into 4095", false, 4096, 4095, "OpenSslAes256BlockEncryption::DecryptBlock",
         "Invalid input buffer length or output buffer too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Caught caught = CatchError([&] {
            if (c.encrypt)
                aes.EncryptBlock(0, in.data(), c.length, out.data(), c.capacity);
            else
                aes.DecryptBlock(0, in.data(), c.length, out.data(), c.capacity);
        });
        EXPECT_EQ(caught.key, "SwapFileEncryptErr");
        EXPECT_EQ(caught.state, DIAG_GENERAL_ERROR);
        // This has to stop the test on a mismatch, as both entries are indexed below.
        ASSERT_EQ(caught.params.size(), 2u);
        EXPECT_EQ(caught.params[0], c.place);
        if (c.problem) {
            EXPECT_EQ(caught.params[1], c.problem);
        } else {
            EXPECT_FALSE(caught.params[1].empty());
        }
    }
}

// Under a known key a block is exactly what the openssl tool makes of it
// with the block number as initialisation vector, and the tool's output
// decrypts back.
TEST_F(BlockEncryption, MatchesTheOpensslTool)
{
    unsigned char key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<unsigned char>(0xA0 + i);
    KnownKeyEncryption aes(key);
    const std::string dir = plenth_test::MakeTempDir("aes-tool");
    // The third number has eight different bytes and so exposes a wrong byte order; -1 covers the
    // negative range.
    for (int64_t number : {int64_t(0), int64_t(4096), int64_t(0x0102030405060708LL), int64_t(-1)}) {
        SCOPED_TRACE(number);
        const Bytes plain = Pattern(4096, static_cast<unsigned>(number));
        Bytes ours(4096);
        ASSERT_EQ(aes.EncryptBlock(number, plain.data(), 4096, ours.data(), 4096), 4096u);

        // The number fills the first eight bytes, lowest byte first, and the rest stay zero: 4096
        // gives 00 10 00 and so on. The cast to unsigned makes the shifts of -1 bring in zeros.
        unsigned char iv[16] = {0};
        for (int i = 0; i < 8; ++i)
            iv[i] = static_cast<unsigned char>(static_cast<uint64_t>(number) >> (8 * i));
        WriteFile(dir + "/plain", plain);
        // Without -nopad the tool would append a padding block and write 4112 bytes instead of
        // 4096.
        ASSERT_EQ(RunProgram({"openssl", "enc", "-aes-256-cbc", "-nopad", "-K", Hex(key, 32), "-iv",
                              Hex(iv, 16), "-in", dir + "/plain", "-out", dir + "/cipher"}),
                  0);
        const Bytes theirs = Slurp(dir + "/cipher");
        EXPECT_EQ(ours, theirs);

        Bytes back(4096);
        ASSERT_EQ(aes.DecryptBlock(number, theirs.data(), 4096, back.data(), 4096), 4096u);
        EXPECT_EQ(back, plain);
    }
}

// A library whose random source or cipher fails: the key cannot be drawn, or
// each block call reports the library's text.
TEST_F(BlockEncryption, LibraryFailuresAreReported)
{
    FakeCrypto fake(PLENTH_FAKE_CRYPTO_FULL);
    UseFake(fake, 0x1010100fUL);
    fake.Get<void (*)(int)>("fake_set_rand_result")(0);
    Caught caught = CatchError([] { OpenSslAes256BlockEncryption aes(nullptr); });
    EXPECT_EQ(caught.key, "SwapFileEncryptErr");
    EXPECT_EQ(caught.params,
              (std::vector<std::string>{"RAND_bytes(m_value, sizeof(m_value))", "fake error 42"}));
    caught = CatchError([] { BlockEncryptionFactory::CreateDefaultBlockEncryption(nullptr); });
    EXPECT_EQ(caught.key, "SwapFileEncryptErr");

    // The random source must work again before the next object is built, or its constructor would
    // throw outside CatchError.
    fake.Get<void (*)(int)>("fake_set_rand_result")(1);
    OpenSslAes256BlockEncryption aes(nullptr);
    // A length of 16 is valid in both directions, so the calls get past the length checks and
    // reach the library.
    Bytes in(16), out(16);
    caught = CatchError([&] { aes.EncryptBlock(0, in.data(), 16, out.data(), 16); });
    EXPECT_EQ(caught.params, (std::vector<std::string>{"EVP_CIPHER_CTX_new", "fake error 42"}));
    caught = CatchError([&] { aes.DecryptBlock(0, in.data(), 16, out.data(), 16); });
    EXPECT_EQ(caught.params, (std::vector<std::string>{"EVP_CIPHER_CTX_new", "fake error 42"}));
}
