// Print buffers, scratch blocks and the formatting tools.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "TestEnv.h"
#include "buf.h"
#include "fmt.h"
#include "tstring.h"

namespace {

std::string Text(const BUF& b) { return std::string((const char*)b.data + b.get, b.put - b.get); }

std::string ReadFile(const std::string& path)
{
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    fclose(f);
    return out;
}

TEST(Buf, PrintfOnEmptyRecordTakes1024Bytes)
{
    BUF b = BUF_INIT;
    buf_printf(&b, "%s-%d", "abc", 42);
    EXPECT_EQ(1024u, b.size);
    EXPECT_EQ("abc-42", Text(b));
    EXPECT_EQ('\0', b.data[b.put]);  // NUL after put, not counted
    buf_printf(&b, "%c", 'x');
    EXPECT_EQ("abc-42x", Text(b));
    buf_free(&b);
}

TEST(Buf, AutomaticBufferMovesToHeapWhenTextOutgrowsIt)
{
    BUF_AUTO(b, 4096);
    ASSERT_EQ(BUF_AUTOMATIC, b.flags);
    std::string big(5000, 'q');
    buf_printf(&b, "%s", big.c_str());
    EXPECT_EQ(8192u, b.size);
    EXPECT_EQ(0, b.flags & BUF_AUTOMATIC);
    EXPECT_EQ(big, Text(b));
    BUF_AUTO_RELEASE(b);  // frees both blocks (LeakSanitizer checks)
}

TEST(Buf, SmallAutomaticBufferLivesOnTheStackUntilItGrows)
{
    BUF_AUTO(b, 100);
    EXPECT_EQ('A', static_cast<char*>(b_block)[-16]);
    buf_printf(&b, "%d", 7);  // needs 1024 free bytes: moves to the heap
    EXPECT_EQ(0, b.flags & BUF_AUTOMATIC);
    EXPECT_EQ("7", Text(b));
    BUF_AUTO_RELEASE(b);
}

TEST(Buf, FitPacksBeforeTakingStorage)
{
    BUF b = BUF_INIT;
    _buf_fit(&b, 32);
    ASSERT_EQ(32u, b.size);
    for (int i = 0; i < 20; ++i)
        b.data[i] = (unsigned char)('a' + i);
    b.put = 20;
    b.get = 10;
    unsigned char* storage = b.data;
    _buf_fit(&b, 20);
    EXPECT_EQ(storage, b.data);
    EXPECT_EQ(32u, b.size);
    EXPECT_EQ(0u, b.get);
    EXPECT_EQ(10u, b.put);
    EXPECT_EQ("klmnopqrst", Text(b));
    _buf_fit(&b, 100);  // smallest power of two >= 110
    EXPECT_EQ(128u, b.size);
    EXPECT_EQ("klmnopqrst", Text(b));
    buf_free(&b);
}

TEST(Buf, FixShrinksHeapStorageToTheUnreadBytes)
{
    BUF b = BUF_INIT;
    buf_printf(&b, "0123456789abc");
    buf_lose(&b, 3);
    ASSERT_EQ(1024u, b.size);
    buf_fix(&b);
    EXPECT_EQ(10u, b.size);
    EXPECT_EQ(0u, b.get);
    EXPECT_EQ("3456789abc", Text(b));
    buf_free(&b);
}

TEST(Buf, FillMarksTheWholeStorageUnread)
{
    BUF b = BUF_INIT;
    _buf_fit(&b, 8);
    buf_fill(&b, 'z');
    EXPECT_EQ("zzzzzzzz", Text(b));
    buf_free(&b);
}

TEST(Buf, SaveAndLoad)
{
    std::string dir = plenth_test::MakeTempDir("buf");
    std::string path = dir + "/f.txt";
    BUF b = BUF_INIT;
    EXPECT_EQ(-1, buf_save(&b, path.c_str()));  // nothing unread
    buf_printf(&b, "line one\nline two\n");
    EXPECT_EQ(0, buf_save(&b, path.c_str()));
    EXPECT_EQ(b.get, b.put);
    EXPECT_EQ("line one\nline two\n", ReadFile(path));

    BUF in = BUF_INIT;
    buf_printf(&in, "head:");
    EXPECT_EQ(0, buf_load(&in, path.c_str()));
    EXPECT_EQ("head:line one\nline two\n", Text(in));
    EXPECT_EQ(-1, buf_load(&in, (dir + "/missing").c_str()));
    buf_free(&in);
    buf_free(&b);
}

TEST(Buf, LoadDashReadsStandardInput)
{
    std::string path = plenth_test::MakeTempDir("bufin") + "/in";
    std::string content(10000, 'k');  // more than one chunk through a pipe
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fds[2];
        if (pipe(fds) != 0)
            _exit(2);
        pid_t writer = fork();
        if (writer == 0) {
            close(fds[0]);
            ssize_t left = (ssize_t)content.size();
            const char* p = content.data();
            while (left > 0) {
                ssize_t n = write(fds[1], p, (size_t)left);
                if (n <= 0)
                    _exit(3);
                left -= n;
                p += n;
            }
            _exit(0);
        }
        close(fds[1]);
        dup2(fds[0], 0);
        BUF b = BUF_INIT;
        int rc = buf_load(&b, "-");
        bool ok = rc == 0 && Text(b) == content && b.size == content.size();
        waitpid(writer, nullptr, 0);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(Buf, DumpDescribesTheRecord)
{
    std::string path = plenth_test::MakeTempDir("bufdump") + "/d";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    BUF b = BUF_INIT;
    buf_printf(&b, "AB");
    buf_dump(&b, f);
    fclose(f);
    char head[200];
    snprintf(head, sizeof head, "BUF %p { data=%p size=1024 get=0 put=2 \n", (void*)&b, (void*)b.data);
    std::string expected = std::string(head) + "  AB" + std::string(31, ' ') + "| 41 42\n}\n";
    EXPECT_EQ(expected, ReadFile(path));
    buf_free(&b);
}

TEST(BufDeath, BrokenRecordChecks)
{
    BUF b = BUF_INIT;
    _buf_fit(&b, 8);
    EXPECT_DEATH(buf_gain(&b, 9), "buf_gain:[0-9]+: failed: my->put \\+ n <= my->size");
    EXPECT_DEATH(buf_lose(&b, 1), "buf_lose:[0-9]+: failed: my->get \\+ n <= my->put");
    BUF mapped = {b.data, b.size, BUF_MAPPED, 0, 0};
    EXPECT_DEATH(_buf_fit(&mapped, 100), "failed: !buf_mapped\\(my\\)");
    buf_free(&b);
}

TEST(ScratchBlocks, MarkTellsWhereTheBlockCameFrom)
{
    char* small = static_cast<char*>(_malloca(1007));
    EXPECT_EQ('A', small[-16]);
    char* large = static_cast<char*>(_malloca(1008));
    EXPECT_EQ('M', large[-16]);
    memset(small, 1, 1007);
    memset(large, 2, 1008);
    errno = EINTR;
    _freea(small);
    _freea(large);
    EXPECT_EQ(EINTR, errno);
    EXPECT_EQ('Z', small[-16]);
    _freea(nullptr);
}

TEST(ScratchBlocksDeath, ReleasingABlockTwiceStops)
{
    char* block = static_cast<char*>(_malloca(64));
    _freea(block);
    EXPECT_DEATH(_freea(block), "_freea:[0-9]+: failed: type == 'A' \\|\\| type == 'M'");
}

TEST(Format, BoundedPrintf)
{
    char dest[8];
    EXPECT_EQ(7, talvik_sprintf(dest, 8, "%s", "1234567"));
    EXPECT_STREQ("1234567", dest);
    EXPECT_EQ(-1, talvik_sprintf(dest, 8, "%s", "12345678"));
    EXPECT_STREQ("1234567", dest);
    EXPECT_EQ(-1, talvik_sprintf(dest, 4, "%s", "hello"));
    EXPECT_STREQ("hel", dest);
    memcpy(dest, "xxxx", 5);
    EXPECT_EQ(-1, talvik_sprintf(dest, 0, "%s", "a"));
    EXPECT_STREQ("xxxx", dest);
    // Count not below size: nothing written.
    va_list none;
    auto call = [&](unsigned size, unsigned count, ...) {
        va_start(none, count);
        int r = Talvik::talvik_vsnprintf(dest, size, count, "abc", none);
        va_end(none);
        return r;
    };
    EXPECT_EQ(-1, call(4, 4));
    EXPECT_STREQ("xxxx", dest);
    EXPECT_EQ(3, call(4, 3));
    EXPECT_STREQ("abc", dest);
}

TEST(Format, AllocatingPrintf)
{
    char* out = nullptr;
    EXPECT_EQ(-1, talvik_asprintf(nullptr, "x"));
    EXPECT_EQ(5, talvik_asprintf(&out, "%d-%s", 12, "ab"));
    EXPECT_STREQ("12-ab", out);
    free(out);
    std::string big(3000, 'w');
    EXPECT_EQ(3000, talvik_asprintf(&out, "%s", big.c_str()));
    EXPECT_EQ(big, out);
    free(out);
}

TEST(Format, DigitGrouping)
{
    struct {
        uint64_t value;
        const char* text;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
                 {4294967295u, "4,294,967,295"}, {1000000000000ull, "1,000,000,000,000"},
                 {18446744073709551615ull, "18,446,744,073,709,551,615"}};
    for (const auto& c : cases) {
        char out[27];
        EXPECT_EQ((int)strlen(c.text), prettybig(out, c.value));
        EXPECT_STREQ(c.text, out);
        if (c.value <= 0xFFFFFFFFu) {
            char small[14];
            EXPECT_EQ((int)strlen(c.text), prettyint(small, (uint32_t)c.value));
            EXPECT_STREQ(c.text, small);
        }
    }
}

TEST(Format, HexDumpRows)
{
    std::string path = plenth_test::MakeTempDir("hex") + "/h";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    unsigned char bytes[17];
    for (int i = 0; i < 17; ++i)
        bytes[i] = (unsigned char)('a' + i);
    bytes[2] = 0x01;
    hexdumpf(f, bytes, 17, "lbl");
    hexdumpf(f, bytes, 0, "none");
    fclose(f);
    std::string cells = "ab.defghijklmnop q" + std::string(15, ' ');
    std::string hex = " 61 62 01 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70  71";
    EXPECT_EQ("lbl\t  " + cells + "|" + hex + "\n", ReadFile(path));
}

TEST(Format, CountsAndCountedStrings)
{
    EXPECT_EQ(3, charcount("a,b,,c", ',', -1));
    EXPECT_EQ(0, charcount("a,b", ',', 0));
    EXPECT_EQ(2, charcount("a\0a", 'a', 3));

    valvec a[3] = {{"abc", 3}, {nullptr, -1}, {"xy", 2}};
    EXPECT_EQ(5, valvec_len(a, 3));
    valvec b[3] = {{"abc", 3}, {nullptr, -1}, {"xy", 2}};
    int32_t flags[3] = {0, 0, 0};
    EXPECT_EQ(0, valvec_cmp(3, flags, a, b));
    b[2] = {"xz", 2};
    EXPECT_LT(valvec_cmp(3, flags, a, b), 0);
    b[2] = {"x", 1};
    EXPECT_EQ(1, valvec_cmp(3, flags, a, b));  // same prefix: length difference
    b[2] = {"xy", 2};
    b[1] = {nullptr, -2};
    EXPECT_EQ(-1 ^ 1 ^ 0, valvec_cmp(3, flags, a, b));
}

}  // namespace
