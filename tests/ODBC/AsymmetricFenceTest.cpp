// The fence pair that lets a statement's frame mark its cancelable function
// with a plain store: in the store-then-load handshake of two threads, at
// least one sees the other's store. Without the heavy side's barrier the
// light side's store may still sit in its core's buffer while its load runs
// (x86 reorders a store with a later load), and both threads read zero; so
// also without the light side's fence where the heavy side is a fence alone.
//
// The handshake is run round after round on two cores of their own, both
// sides let go by one spinning start, until enough rounds met the window:
// rounds in which both loads came while the other side's store was fresh,
// which the correct pair answers with both stores seen and a pair missing a
// side answers with both missed. Where the machine gives no such rounds (one
// core, or a scheduler that never runs the sides together) the test says so
// and skips: it cannot fail on the machine's account. It runs both pairings:
// the kernel's barrier on the heavy side, where the kernel has the command,
// and the fences alone, in a child process whose membarrier calls are refused.
#include <gtest/gtest.h>

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AsymmetricFence.h"

namespace {

using Talvik::ODBC::AsymmetricFence;

struct alignas(64) Word {
    std::atomic<long> value{0};
    long plain = 0;  // the handshake's word, read and written by the builtins alone
};

struct Outcome {
    long rounds = 0;
    long windowMet = 0;   // both loads saw the other's store, or neither did
    long bothMissed = 0;  // neither did: the fault
};

// The processors this thread may run on.
std::vector<int> AllowedCpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus;
}

void Pin(std::thread& io_thread, int in_cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(in_cpu, &set);
    pthread_setaffinity_np(io_thread.native_handle(), sizeof set, &set);
}

// Rounds until in_target of them met the window or in_maxRounds ran.
Outcome Litmus(long in_target, long in_maxRounds, const std::vector<int>& in_cpus)
{
    Word lightWord, heavyWord, go, lightDone, heavyDone, lightSaw, heavySaw, stop;
    auto side = [&](Word& in_own, Word& in_other, Word& out_saw, Word& out_done, bool in_heavy) {
        for (long r = 1;; ++r) {
            while (go.value.load(std::memory_order_acquire) != r)
                if (stop.value.load(std::memory_order_relaxed))
                    return;
            // The round's number, never reset: each side holds the other's
            // word in its cache from the round before, so the load is fast
            // while the store waits for the other core to let its copy go.
            // A plain store and load, as the frame's, at every optimisation
            // level (an unoptimised std::atomic call with the order passed
            // as a value is sequentially consistent, and would hide the
            // window).
            __atomic_store_n(&in_own.plain, r, __ATOMIC_RELAXED);
            if (in_heavy)
                AsymmetricFence::Heavy();
            else
                AsymmetricFence::Light();
            const long other = __atomic_load_n(&in_other.plain, __ATOMIC_RELAXED);
            out_saw.value.store(other == r, std::memory_order_relaxed);
            out_done.value.store(r, std::memory_order_release);
        }
    };
    std::thread light(side, std::ref(lightWord), std::ref(heavyWord), std::ref(lightSaw), std::ref(lightDone), false);
    std::thread heavy(side, std::ref(heavyWord), std::ref(lightWord), std::ref(heavySaw), std::ref(heavyDone), true);
    Pin(light, in_cpus[0]);
    Pin(heavy, in_cpus[1]);
    const pthread_t self = pthread_self();
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(in_cpus[2], &own);
    cpu_set_t before;
    pthread_getaffinity_np(self, sizeof before, &before);
    pthread_setaffinity_np(self, sizeof own, &own);
    Outcome outcome;
    for (long r = 1; r <= in_maxRounds && outcome.windowMet < in_target; ++r) {
        go.value.store(r, std::memory_order_release);
        while (lightDone.value.load(std::memory_order_acquire) != r ||
               heavyDone.value.load(std::memory_order_acquire) != r)
            std::this_thread::yield();
        const long sawHeavy = lightSaw.value.load(std::memory_order_relaxed);
        const long sawLight = heavySaw.value.load(std::memory_order_relaxed);
        ++outcome.rounds;
        // Both seen or both missed: the two sides ran together.
        if (sawHeavy == sawLight)
            ++outcome.windowMet;
        if (!sawHeavy && !sawLight)
            ++outcome.bothMissed;
    }
    stop.value.store(1, std::memory_order_relaxed);
    light.join();
    heavy.join();
    pthread_setaffinity_np(self, sizeof before, &before);
    return outcome;
}

void RunLitmus()
{
    const std::vector<int> cpus = AllowedCpus();
    if (cpus.size() < 3)
        GTEST_SKIP() << "fewer than three processors: the two sides and the coordinator never run together";
    const Outcome outcome = Litmus(2000, 1000000, cpus);
    std::printf("expedited %d: %ld rounds, %ld met the window, %ld with neither store seen\n",
                AsymmetricFence::IsExpedited(), outcome.rounds, outcome.windowMet, outcome.bothMissed);
    EXPECT_EQ(0, outcome.bothMissed) << "rounds in which neither side saw the other's store, expedited "
                                     << AsymmetricFence::IsExpedited();
    if (outcome.bothMissed == 0 && outcome.windowMet < 2000)
        GTEST_SKIP() << "only " << outcome.windowMet << " of " << outcome.rounds
                     << " rounds met the window: the machine never ran the sides together";
}

const char* const CHILD_MARK = "PLENTH_FENCE_WITHOUT_MEMBARRIER";

// membarrier answers ENOSYS in this process and the programs it runs.
bool RefuseMembarrier()
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_membarrier, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

TEST(AsymmetricFenceTest, OneSideAlwaysSeesTheOther)
{
    RunLitmus();
}

// The pairing of a kernel without the command (or valgrind): both sides are
// fences. Run in a child that the kernel refuses the command from its start,
// before the pairing is chosen.
TEST(AsymmetricFenceTest, OneSideAlwaysSeesTheOtherWithFencesAlone)
{
    if (getenv(CHILD_MARK)) {
        ASSERT_FALSE(AsymmetricFence::IsExpedited());
        RunLitmus();
        return;
    }
#if !defined(__x86_64__) || !defined(__NR_membarrier)
    GTEST_SKIP() << "the child's filter is written for x86-64 Linux";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!RefuseMembarrier())
            _exit(3);
        setenv(CHILD_MARK, "1", 1);
        char filter[] = "--gtest_filter=AsymmetricFenceTest.OneSideAlwaysSeesTheOtherWithFencesAlone";
        char self[] = "/proc/self/exe";
        char* const arguments[] = {self, filter, nullptr};
        execv(self, arguments);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status)) << "3: no filter, 4: no exec, 1: the child's litmus failed";
#endif
}

}  // namespace
