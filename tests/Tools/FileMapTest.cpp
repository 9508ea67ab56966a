// File maps: frame sizes, anonymous files, growing and replacing frames,
// clones, borrowed descriptors and files that cannot grow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SlickTestUtil.h"
#include "filemap.h"

namespace {

const uint64_t kPage = (uint64_t)getpagesize();

uint64_t FileSize(int in_fd)
{
    struct stat st;
    EXPECT_EQ(0, fstat(in_fd, &st));
    return (uint64_t)st.st_size;
}

int EntriesIn(const char* in_dir)
{
    DIR* d = opendir(in_dir);
    if (!d)
        return -1;
    int n = 0;
    while (struct dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
            ++n;
    closedir(d);
    return n;
}

class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const char* in_value)
    {
        const char* old = getenv("TMPDIR");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TMPDIR", in_value, 1);
    }
    ~ScopedTmpdir()
    {
        if (m_had)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool m_had;
    std::string m_old;
};

TEST(FileMap, FrameSizes)
{
    const struct {
        uint64_t framesize;
        bool ok;
    } cases[] = {{0, false}, {kPage, false}, {2 * kPage, true}, {3 * kPage, false}, {4 * kPage, true}};
    for (const auto& c : cases) {
        filemap* m = filemap_create(nullptr, c.framesize);
        EXPECT_EQ(c.ok, m != nullptr) << c.framesize;
        filemap_destroy(m);
        m = filemap_create_with_file(0, c.framesize);
        EXPECT_EQ(c.ok, m != nullptr) << c.framesize;
        filemap_destroy(m);
    }
    EXPECT_EQ(nullptr, filemap_create_with_file(-1, 2 * kPage));
    filemap_destroy(nullptr);
}

TEST(FileMap, AnonymousFileLeavesNoName)
{
    char dir[] = "/tmp/fmtestXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    {
        ScopedTmpdir tmp(dir);
        filemap* m = filemap_create(nullptr, 2 * kPage);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(0, EntriesIn(dir));
        EXPECT_EQ(1, m->owns_fd);
        filemap_destroy(m);
    }
    {
        // An empty TMPDIR means /tmp; a missing folder makes creation fail.
        ScopedTmpdir empty("");
        filemap* m = filemap_create(nullptr, 2 * kPage);
        EXPECT_NE(nullptr, m);
        filemap_destroy(m);
        ScopedTmpdir missing("/nonexistent/folder");
        EXPECT_EQ(nullptr, filemap_create(nullptr, 2 * kPage));
    }
    rmdir(dir);
}

TEST(FileMap, ViewsGrowInPlaceAndReplaceTheFrame)
{
    filemap* m = filemap_create(nullptr, 2 * kPage);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(nullptr, filemap_view(m, 0, 0));
    EXPECT_EQ(0u, FileSize(m->fd));

    char* p = (char*)filemap_view(m, 10, 100);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(kPage, filemap_size(m));
    EXPECT_EQ(0u, m->frame[0]);
    EXPECT_EQ(kPage, m->frame[1]);
    memcpy(p, "hello", 5);
    // Inside the frame: same address, nothing remapped.
    EXPECT_EQ(p + 5, filemap_view(m, 15, 20));

    char* q = (char*)filemap_view(m, 0, 3 * kPage + 1);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(0u, m->frame[0]);
    EXPECT_EQ(4 * kPage, m->frame[1]);
    EXPECT_EQ(4 * kPage, FileSize(m->fd));
    EXPECT_EQ(0, memcmp(q + 10, "hello", 5));

    char* r = (char*)filemap_view(m, 5 * kPage + 7, 10);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(5 * kPage, m->frame[0]);
    EXPECT_EQ(6 * kPage, m->frame[1]);
    memcpy(r, "far", 3);
    // A view before the start replaces the frame; the file never shrinks.
    char* s = (char*)filemap_view(m, 0, kPage);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0u, m->frame[0]);
    EXPECT_EQ(6 * kPage, filemap_size(m));
    EXPECT_EQ(0, memcmp(s + 10, "hello", 5));
    // An empty view at a page boundary past the file grows the file to it, maps nothing and
    // leaves no frame, so the next view maps afresh.
    EXPECT_EQ(nullptr, filemap_view(m, 7 * kPage, 0));
    EXPECT_EQ(7 * kPage, FileSize(m->fd));
    EXPECT_EQ(nullptr, m->addr);
    s = (char*)filemap_view(m, 0, kPage);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0, memcmp(s + 10, "hello", 5));

    char buf[3];
    EXPECT_EQ(3, pread(m->fd, buf, 3, (off_t)(5 * kPage + 7)));
    EXPECT_EQ(0, memcmp(buf, "far", 3));

    const std::string dump = Captured([m](FILE* out) { filemap_dump(m, out); });
    EXPECT_NE(std::string::npos, dump.find("{ name=<NULL> fd="));
    EXPECT_NE(std::string::npos, dump.find("frame=[0 " + std::to_string(kPage) + "]"));
    EXPECT_EQ(std::string::npos, dump.find("CLONE"));
    filemap_destroy(m);
}

TEST(FileMap, CloneIsReadOnlyAndSeesTheFileSize)
{
    filemap* m = filemap_create(nullptr, 2 * kPage);
    ASSERT_NE(nullptr, m);
    char* p = (char*)filemap_view(m, 0, 2 * kPage);
    ASSERT_NE(nullptr, p);
    memcpy(p + kPage, "clone", 5);
    filemap* c = filemap_clone(m);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(FILEMAP_CLONE, c->flags);
    EXPECT_EQ(nullptr, c->addr);
    ASSERT_NE(nullptr, filemap_view(m, 0, 3 * kPage));
    EXPECT_EQ(3 * kPage, filemap_size(c));
    const char* q = (const char*)filemap_view(c, kPage, 5);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(0, memcmp(q, "clone", 5));
    EXPECT_EQ(nullptr, filemap_view(c, 3 * kPage, 1));
    EXPECT_EQ(3 * kPage, FileSize(m->fd));
    EXPECT_NE(std::string::npos, Captured([c](FILE* out) { filemap_dump(c, out); }).find(" CLONE }\n"));
    filemap_destroy(c);
    filemap_destroy(m);
}

TEST(FileMap, BorrowedDescriptorStaysOpen)
{
    char path[] = "/tmp/fmfileXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_NE(-1, fd);
    unlink(path);
    filemap* m = filemap_create_with_file(fd, 2 * kPage);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(0, m->owns_fd);
    ASSERT_NE(nullptr, filemap_view(m, 0, 1));
    filemap_destroy(m);
    EXPECT_NE(-1, fcntl(fd, F_GETFD));
    EXPECT_EQ(kPage, FileSize(fd));
    close(fd);
}

TEST(FileMap, NamedFileIsMade)
{
    char dir[] = "/tmp/fmnameXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string path = std::string(dir) + "/map";
    filemap* m = filemap_create(path.c_str(), 2 * kPage);
    ASSERT_NE(nullptr, m);
    ASSERT_NE(nullptr, filemap_view(m, 5, 5));
    filemap_destroy(m);
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ((off_t)kPage, st.st_size);
    unlink(path.c_str());
    rmdir(dir);
}

TEST(FileMap, FileThatCannotGrowAnswersNull)
{
    const pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        filemap* m = filemap_create(nullptr, 2 * kPage);
        if (!m || !filemap_view(m, 0, kPage))
            _exit(2);
        struct rlimit lim = {(rlim_t)(2 * kPage), (rlim_t)(2 * kPage)};
        setrlimit(RLIMIT_FSIZE, &lim);
        void* before = m->addr;
        if (filemap_view(m, 0, 8 * kPage) != nullptr)
            _exit(3);
        // A failed extension keeps the previous frame.
        if (m->addr != before || m->frame[1] != kPage || filemap_size(m) != kPage)
            _exit(4);
        if (!filemap_view(m, 0, 2 * kPage))
            _exit(5);
        filemap_destroy(m);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
