// Procedural threads, flags, child programs and the parallel loop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "TestEnv.h"
#include "thread.h"

namespace {

void* Double(void* in_arg) { return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(in_arg) * 2); }

struct Seen {
    std::vector<std::atomic<int>> hits;
    explicit Seen(unsigned n) : hits(n) {}
};

void Hit(void* in_data, unsigned int in_index)
{
    static_cast<Seen*>(in_data)->hits.at(in_index).fetch_add(1);
}

}  // namespace

TEST(ThreadToolsTest, StartAndJoin)
{
    thread_s* t = thread_start(&Double, reinterpret_cast<void*>(21));
    ASSERT_NE(nullptr, t);
    errno = EBADF;
    EXPECT_EQ(reinterpret_cast<void*>(42), thread_result(t));
    EXPECT_EQ(0, errno);
    EXPECT_EQ(nullptr, thread_result(nullptr));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_GE(thread_hardware_concurrency(), 1u);

    static std::atomic<int> ran{0};
    ran = 0;
    ASSERT_EQ(0, thread_spawn([](void*) -> void* { ran = 1; return nullptr; }, nullptr));
    for (int i = 0; i < 500 && !ran; ++i)
        usleep(10000);
    EXPECT_EQ(1, ran.load());
}

TEST(ThreadToolsTest, JoiningOneselfStopsTheProcess)
{
    static std::atomic<thread_s*> self{nullptr};
    auto joinSelf = [](void*) -> void* {
        while (!self.load())
            usleep(1000);
        return thread_result(self.load());
    };
    EXPECT_DEATH(
        {
            self = thread_start(joinSelf, nullptr);
            sleep(30);
        },
        "pthread_equal");
}

TEST(ThreadToolsTest, WarpHandsOutEveryIndexOnce)
{
    for (unsigned threads : {1u, 2u, 8u}) {
        for (unsigned count : {0u, 1u, 3u, 5u, 1000u}) {
            Seen seen(count);
            warp(&Hit, &seen, count, threads);
            for (unsigned i = 0; i < count; ++i)
                EXPECT_EQ(1, seen.hits[i].load()) << count << " on " << threads << " at " << i;
        }
    }
}

TEST(ThreadToolsTest, FlagsWakeOrTimeOut)
{
    flag_s* flag = flag_create();
    ASSERT_NE(nullptr, flag);
    EXPECT_EQ(1, flag_watch(flag, 0.2));  // nobody wakes it
    std::atomic<bool> stop{false};
    std::thread waker([&] {
        while (!stop) {
            flag_any(flag);
            usleep(5000);
        }
    });
    EXPECT_EQ(0, flag_watch(flag, 30.0));
    stop = true;
    waker.join();
    flag_all(flag);  // lost: nobody waits
    flag_destroy(flag);
    flag_destroy(nullptr);
}

TEST(ThreadToolsTest, ChildrenGetArgumentsUnchangedAndReportHowTheyEnded)
{
    std::string out = plenth_test::MakeTempDir("prog") + "/args";
    // Quotes, blanks, ';' and '$' reach the child as they are: no shell reads them.
    const char* argv[] = {"sh", "-c", "for a; do printf '%s\\n' \"$a\"; done > \"$0\"",
                          out.c_str(), "it's \"quoted\"", "a b;rm -rf x", "$HOME", nullptr};
    // The output path is the script's $0, the texts after it its arguments.
    pid_t pid = prog_start("sh", argv);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(0, prog_result(pid));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ("it's \"quoted\"\na b;rm -rf x\n$HOME\n", text.str());

    const char* exit3[] = {"sh", "-c", "exit 3", nullptr};
    EXPECT_EQ(3, prog_result(prog_spawn("sh", exit3)));
    const char* sleeper[] = {"sleep", "30", nullptr};
    pid = prog_start("sleep", sleeper);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(0, prog_cancel(pid));
    EXPECT_EQ(128 + SIGTERM, prog_result(pid));
    EXPECT_EQ(255, prog_result(prog_start("/no/such/program", nullptr)));
    EXPECT_LT(prog_result(pid), 0);  // already reaped
}
