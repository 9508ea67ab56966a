// Procedural threads, flags, child programs and the parallel loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TestEnv.h"
#include "TraceCapture.h"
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
    // Two minutes at most, which no busy machine needs.
    for (int i = 0; i < 12000 && !ran; ++i)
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

// Each worker traces its start once: the count of those lines is the
// number of workers the loop started.
TEST(ThreadToolsTest, WarpStartsNoMoreWorkersThanIndices)
{
    const struct {
        unsigned count, threads, workers;
    } cases[] = {{3, 8, 3}, {5, 2, 2}, {1, 1, 1}};
    for (const auto& c : cases) {
        Seen seen(c.count);
        std::string text;
        {
            plenth_test::TraceCapture trace(3);
            warp(&Hit, &seen, c.count, c.threads);
            text = trace.Text();
        }
        std::istringstream lines(text);
        unsigned starts = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("weft:", 0) == 0 && line.find("\tstart ") != std::string::npos)
                ++starts;
        EXPECT_EQ(c.workers, starts) << c.count << " on " << c.threads << "\n" << text;
    }
}

TEST(ThreadToolsTest, FlagsWakeOrTimeOut)
{
    flag_s* flag = flag_create();
    ASSERT_NE(nullptr, flag);
    // Nobody wakes it: it returns at its deadline, never before. The wait's
    // deadline is on the system clock, so the same clock measures it; a
    // busy machine can only make the wait longer. The deadline is held as a
    // double of the epoch seconds, a fraction of a microsecond coarse.
    const auto before = std::chrono::system_clock::now();
    EXPECT_EQ(1, flag_watch(flag, 0.5));
    EXPECT_GE(std::chrono::system_clock::now() - before, std::chrono::microseconds(499999));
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
    const std::string dir = plenth_test::MakeTempDir("prog");
    const std::string out = dir + "/args";
    const std::string script = dir + "/print-argument";
    {
        std::ofstream file(script);
        file << "#!/bin/sh\nprintf '%s|%s\\n' \"$0\" \"$1\" > '" << out << "'\n";
    }
    ASSERT_EQ(0, chmod(script.c_str(), 0700));
    // Quotes, blanks, ';' and '$' reach the child as they are: no shell reads
    // the argument, and the program's name is argument zero.
    pid_t pid = prog_start(script.c_str(), "it's \"quoted\" a b;rm -rf x $HOME");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(0, prog_result(pid));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(script + "|it's \"quoted\" a b;rm -rf x $HOME\n", text.str());

    const std::string exit3 = dir + "/exit-3";
    {
        std::ofstream file(exit3);
        file << "#!/bin/sh\nexit 3\n";
    }
    ASSERT_EQ(0, chmod(exit3.c_str(), 0700));
    EXPECT_EQ(3, prog_result(prog_spawn(exit3.c_str(), nullptr)));
    pid = prog_start("sleep", "30");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(0, prog_cancel(pid));
    EXPECT_EQ(128 + SIGTERM, prog_result(pid));
    EXPECT_EQ(255, prog_result(prog_start("/no/such/program", nullptr)));
    EXPECT_LT(prog_result(pid), 0);  // already reaped
}
