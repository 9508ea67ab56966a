// Null-free byte packing of sort keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "TestEnv.h"
#include "trace.h"

#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/ISortKeyGetter.h"
#include "TypedDataWrapper/SqlFixedLengthType.h"

using Talvik::Support::ErrorException;
using Talvik::Support::ISortKeyGetter;
using tdw_test::ExpectThrows;

namespace {

using Bytes = std::vector<unsigned char>;

// Exercises the packing that spreads arbitrary bytes over output bytes with the high bit set,
// seven input bits in each, which leaves 0x00 free to end a sort key. Encode and Decode size a
// buffer with the matching length function, add one 0xEE guard byte, and check that the call
// returned exactly the computed length and left the guard alone. The packing tests are built on
// these two, except the trace test, which calls the library in a forked child and reads back what
// it wrote to standard error.
Bytes Encode(const Bytes& in)
{
    Bytes out(ISortKeyGetter::GetEncodeNullsBufferLength(in.data(), static_cast<uint32_t>(in.size())) + 1, 0xEE);
    const uint32_t n = ISortKeyGetter::EncodeNulls(in.data(), static_cast<uint32_t>(in.size()), out.data(),
                                                   static_cast<uint32_t>(out.size()));
    EXPECT_EQ(n + 1, out.size());
    EXPECT_EQ(out.back(), 0xEE) << "wrote past the computed length";
    out.pop_back();
    return out;
}

// An InvalidArgument thrown by either library call passes straight through to the caller, which
// RejectsBadInput relies on. The checks are EXPECT and not ASSERT because ASSERT cannot be used in
// a function that returns a value.
Bytes Decode(const Bytes& in)
{
    Bytes out(ISortKeyGetter::GetDecodeNullsBufferLength(in.data(), static_cast<uint32_t>(in.size())) + 1, 0xEE);
    const uint32_t n = ISortKeyGetter::DecodeNulls(in.data(), static_cast<uint32_t>(in.size()), out.data(),
                                                   static_cast<uint32_t>(out.size()));
    EXPECT_EQ(n + 1, out.size());
    EXPECT_EQ(out.back(), 0xEE);
    out.pop_back();
    return out;
}

TEST(NullFreePacking, BufferLengths)
{
    // The packed length is 8n / 7 rounded up: 8 bytes are 64 bits, nine output bytes carry only
    // 63, so a tenth is needed.
    const struct { uint32_t n, encoded; } enc[] = {{0, 0}, {1, 2}, {6, 7}, {7, 8}, {8, 10}, {14, 16}, {15, 18}};
    for (const auto& c : enc)
        EXPECT_EQ(ISortKeyGetter::GetEncodeNullsBufferLength(nullptr, c.n), c.encoded) << c.n;
    EXPECT_EQ(ISortKeyGetter::GetDecodeNullsBufferLength(nullptr, 8), 7u);
    // The way back rounds down: 2 packed bytes carry 14 bits, which is one whole byte and six fill
    // bits.
    EXPECT_EQ(ISortKeyGetter::GetDecodeNullsBufferLength(nullptr, 2), 1u);
    EXPECT_EQ(ISortKeyGetter::GetDecodeNullsBufferLength(nullptr, 0), 0u);
    // Lengths whose 8n or 7m no longer fit 32 bits: formed exactly, since a
    // wrapped product would size a buffer too short for the packed bytes.
    EXPECT_EQ(ISortKeyGetter::GetEncodeNullsBufferLength(nullptr, 700000000u), 800000000u);
    // The largest length that fits: 3758096383 is 7 * 536870911 + 6, which packs to 8 * 536870911
    // + 7 = 4294967295.
    EXPECT_EQ(ISortKeyGetter::GetEncodeNullsBufferLength(nullptr, 3758096383u), 4294967295u);
    EXPECT_EQ(ISortKeyGetter::GetDecodeNullsBufferLength(nullptr, 4294967295u), 3758096383u);
    // The first length whose packed form does not fit 32 bits.
    ExpectThrows<ErrorException>([] { ISortKeyGetter::GetEncodeNullsBufferLength(nullptr, 3758096384u); },
                                 "InvalidArgument");
}

TEST(NullFreePacking, KnownImages)
{
    EXPECT_EQ(Encode({0x00}), (Bytes{0x80, 0x80}));
    // The first seven ones give 1 1111111, and the eighth goes to the top of the next group, 1
    // 1000000, with six zero fill bits.
    EXPECT_EQ(Encode({0xFF}), (Bytes{0xFF, 0xC0}));
    EXPECT_EQ(Encode({}), Bytes{});
    EXPECT_EQ(Decode({}), Bytes{});
    EXPECT_EQ(Decode({0x80, 0x80}), (Bytes{0x00}));
    EXPECT_EQ(Encode(Bytes(7, 0xFF)), Bytes(8, 0xFF));
    EXPECT_EQ(Encode(Bytes(7, 0x00)), Bytes(8, 0x80));
    // The bits 00010010 00110100 regroup as 0001001, 0001101 and 00 plus five fill bits, giving
    // 0x89, 0x8D and 0x80.
    EXPECT_EQ(Encode({0x12, 0x34}), (Bytes{0x89, 0x8D, 0x80}));
}

TEST(NullFreePacking, RejectsBadInput)
{
    // A fill bit set.
    ExpectThrows<ErrorException>([] { Decode({0x80, 0x81}); }, "InvalidArgument");
    // One byte into a group, which no encoding ends with.
    ExpectThrows<ErrorException>([] { Decode({0x80}); }, "InvalidArgument");
    // Nine bytes are one full group of eight and a lone byte, whose seven bits cannot make up an
    // input byte.
    ExpectThrows<ErrorException>([] { Decode(Bytes(9, 0x80)); }, "InvalidArgument");
    // Exactly at a group boundary ends cleanly.
    EXPECT_EQ(Decode(Bytes(16, 0x80)), Bytes(14, 0x00));
}

TEST(NullFreePacking, RandomRoundTripNoZeroAndOrder)
{
    // The fixed seed gives the same inputs on each run. Lengths run from 0 to 39, and about a
    // quarter of the bytes are forced to zero, since zeros are what the packing must hide.
    std::mt19937 rng(12345);
    std::vector<Bytes> inputs;
    for (int i = 0; i < 600; ++i) {
        Bytes b(rng() % 40);
        for (auto& x : b) x = static_cast<unsigned char>(rng() % 4 == 0 ? 0 : rng());
        inputs.push_back(b);
    }
    for (const Bytes& in : inputs) {
        const Bytes packed = Encode(in);
        ASSERT_TRUE(std::none_of(packed.begin(), packed.end(), [](unsigned char c) { return c < 0x80; }));
        ASSERT_EQ(Decode(packed), in);
    }
    // Keys made as packed bytes and a 0x00 terminator sort like the inputs.
    auto key = [](const Bytes& in) { Bytes k = Encode(in); k.push_back(0); return k; };
    for (size_t i = 0; i + 1 < inputs.size(); ++i) {
        const Bytes& a = inputs[i];
        const Bytes& b = inputs[i + 1];
        // Vector comparison is bytewise and unsigned with a prefix sorting first, the order the
        // keys have to keep.
        ASSERT_EQ(a < b, key(a) < key(b));
        ASSERT_EQ(a == b, key(a) == key(b));
    }
    // The keys are 80 C0 00 and 80 C0 80 00: at the third byte the terminator is below any packed
    // byte, so the shorter input sorts first.
    EXPECT_LT(key({0x01}), key({0x01, 0x00}));
}

// Runs the packing in a child traced at level 4 to standard error, and gives
// back what it wrote there.
std::string TracedChild()
{
    const std::string path = plenth_test::MakeTempDir("packtrace") + "/stderr";
    // Output still buffered at the fork would be copied into the child and written a second time
    // by its own flush.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
        setenv("TR4CE", "4", 1);
        // The variable is set before the mode is marked unread, so that the level is looked up
        // again and not kept from the parent.
        talvik_trace_mode.store(TRACE_MODE_UNREAD);
        const unsigned char in[1] = {0xFF};
        unsigned char packed[2], out[1];
        ISortKeyGetter::EncodeNulls(in, 1, packed, 2);
        ISortKeyGetter::DecodeNulls(packed, 2, out, 1);
        fflush(nullptr);
        // _exit leaves out exit handlers and the rest of the test run in the child, but it does
        // not flush stdio either, hence the flush just before.
        _exit(out[0] == 0xFF ? 0 : 1);
    }
    int status = 0;
    // Waiting for the child first means the file is complete when it is read.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(NullFreePacking, TraceLines)
{
    if (getenv("TR4CE"))
        GTEST_SKIP() << "TR4CE is set in the test environment";
    const std::string trace = TracedChild();
    // The lines follow 0xFF there and back: packing emits 11111111, carries one bit over and emits
    // 11000000; unpacking joins the two into 11111111 again and is left with six fill bits.
    const char* const lines[] = {
        "Curr Byte [11111111], Residue [00000001], ResidueLength[1], NonNullByte[11111111]",
        "NonNullByte[11000000]",
        "Zero Residue!",
        ("Curr NonNullByte1 [11111111], currNonNUllByte2[11000000], Residue [00000000], "
         "ResidueLength[6], Byte[11111111]"),
        "Ignored Residue [00000000], ResidueLength[6]",
    };
    size_t at = 0;
    for (const char* line : lines) {
        // Each search starts at the previous match, so the lines must appear in this order, though
        // other trace text may stand between them.
        const size_t found = trace.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << trace;
        at = found;
    }
}

// Implements just the key and length functions, so the other calls made on it reach the defaults
// inherited from ISortKeyGetter.
struct Getter : ISortKeyGetter {
    uint32_t GetSortKey(const void*, uint32_t, void*, uint32_t) override { return 0; }
    uint32_t GetSortKeyLength(const void*, uint32_t) override { return 0; }
};

TEST(ISortKeyGetterBase, Defaults)
{
    Getter g;
    EXPECT_FALSE(g.GetSortKeyProperty(Talvik::Support::SORT_KEY_FIXED_LENGTH));
    EXPECT_FALSE(g.GetSortKeyProperty(Talvik::Support::SORT_KEY_RETRIEVABLE));
    unsigned char key = 0;
    Talvik::Support::SqlFixedLengthType<int> data(nullptr);
    ExpectThrows<ErrorException>([&] { g.RetrieveData(&key, 1, data, 0, -1); }, "NotImplYet");
}

}  // namespace
