// Test-output helpers; each scenario runs in a child process of its own,
// since the library keeps process-wide state and prints its summary at exit.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "TestEnv.h"
#include "tap.h"

namespace {

struct ChildRun {
    std::string out;
    std::string err;
    int status;  // exit code, or 1000 + signal
};

std::string Slurp(const std::string& in_path)
{
    std::ifstream in(in_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ChildRun InChild(const std::function<void()>& in_scenario)
{
    std::string dir = plenth_test::MakeTempDir("tap");
    std::string outPath = dir + "/out", errPath = dir + "/err";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr))
            _exit(99);
        in_scenario();
        exit(exit_status());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {Slurp(outPath), Slurp(errPath),
            WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status)};
}

tap_value I(long long in_value) { return tap_value{in_value, nullptr, nullptr}; }
tap_value S(const char* in_text) { return tap_value{0, in_text, nullptr}; }

#define OK(cond, ...) _gen_result(TAP_TRUE, I(cond), I(0), 0, nullptr, nullptr, __func__, __FILE__, __LINE__, __VA_ARGS__)

}  // namespace

TEST(TapTest, PlanShortOfTests)
{
    ChildRun r = InChild([] {
        plan_tests(3);
        OK(1, nullptr);
        OK(1, nullptr);
    });
    EXPECT_EQ("1..3\nok 1\nok 2\n# Looks like you planned 3 tests but only ran 2.\n", r.out);
    EXPECT_EQ(1, r.status);
}

TEST(TapTest, FailingIntegerComparisonShowsHexAboveThreshold)
{
    ChildRun r = InChild([] {
        plan_tests(2);
        _gen_result(TAP_INT, I(300), I(5), 0, nullptr, nullptr, "fn", "dir/file.c", 12, "big");
        _gen_result(TAP_INT, I(3), I(5), 0, nullptr, nullptr, nullptr, nullptr, 13, "small");
    });
    EXPECT_EQ("1..2\n"
              "not ok 1 - big\n"
              "#     Failed test (file.c:fn() at line 12)\n"
              "#          got: 0x12c (300)\n"
              "#     expected: 0x5 (5)\n"
              "not ok 2 - small\n"
              "#     Failed test (?:?() at line 13)\n"
              "#          got: 3\n"
              "#     expected: 5\n"
              "# Looks like you failed 2 tests of 2.\n",
              r.out);
    EXPECT_EQ(2, r.status);
}

TEST(TapTest, NamesTodoSkipAndCaseName)
{
    std::string longName(1500, 'n');
    ChildRun r = InChild([&] {
        plan_tests(6);
        OK(1, "%s", "12 34");
        tap_set_test_case_name("case");
        OK(1, "has # hash");
        tap_set_test_case_name(nullptr);
        todo_start("not yet %d", 1);
        _gen_result(TAP_TRUE, I(0), I(0), 0, nullptr, nullptr, "scenario", "t/TapTest.cpp", 77,
                    "later");
        todo_end();
        skip(2, "no %s", "network");
        OK(1, "%s", longName.c_str());
    });
    EXPECT_EQ("1..6\n"
              "#     You named your test '12 34'.  You shouldn't use numbers for your test names.\n"
              "#     Very confusing.\n"
              "ok 1 - 12 34\n"
              "ok 2 - case: has \\# hash\n"
              "not ok 3 - later # TODO not yet 1\n"
              "#     Failed (TODO) test (TapTest.cpp:scenario() at line 77)\n"
              "ok 4 # skip no network\n"
              "ok 5 # skip no network\n"
              "ok 6 - " +
                  longName + "\n",
              r.out);
    EXPECT_EQ(0, r.status);
}

TEST(TapTest, StringKinds)
{
    ChildRun r = InChild([] {
        plan_no_plan();
        _gen_result(TAP_STR, S("abc"), S("abc"), 0, nullptr, nullptr, "f", "f.c", 1, "eq");
        _gen_result(TAP_STR, S("abc"), S(nullptr), 0, nullptr, nullptr, "f", "f.c", 2, "null");
        _gen_result(TAP_STRN, S("abcdef"), S("abcxyz"), 3, nullptr, nullptr, "f", "f.c", 3, "n");
        _gen_result(TAP_STRN, S("abcdef"), S("abxyz"), 3, nullptr, nullptr, "f", "f.c", 4, "n2");
        _gen_result(TAP_CONTAINS, S("haystack"), S("st"), 0, nullptr, nullptr, "f", "f.c", 5, "in");
        _gen_result(TAP_CONTAINS, S("haystack"), S("zz"), 0, nullptr, nullptr, "f", "f.c", 6, "out");
        _gen_result(
            TAP_CMP, tap_value{0, nullptr, "x"}, tap_value{0, nullptr, "y"}, 0,
            [](const void* a, const void* b) { return *(const char*)a - *(const char*)b; },
            [](const void* v) { return (const char*)v; }, "f", "f.c", 7, "cmp");
    });
    EXPECT_EQ("ok 1 - eq\n"
              "not ok 2 - null\n"
              "#     Failed test (f.c:f() at line 2)\n"
              "#          got: \"abc\"\n"
              "#     expected: \"(null)\"\n"
              "ok 3 - n\n"
              "not ok 4 - n2\n"
              "#     Failed test (f.c:f() at line 4)\n"
              "#          got: abc\n"
              "#     expected: abx\n"
              "ok 5 - in\n"
              "not ok 6 - out\n"
              "#     Failed test (f.c:f() at line 6)\n"
              "#                     got: \"haystack\"\n"
              "#     expected to contain: \"zz\"\n"
              "not ok 7 - cmp\n"
              "#     Failed test (f.c:f() at line 7)\n"
              "#          got: x\n"
              "#     expected: y\n"
              "1..7\n"
              "# Looks like you failed 4 tests of 7.\n",
              r.out);
    EXPECT_EQ(4, r.status);
}

TEST(TapTest, PlanningErrorsAndEarlyExit)
{
    ChildRun twice = InChild([] {
        plan_tests(1);
        plan_tests(1);
    });
    EXPECT_EQ("You tried to plan twice!\n", twice.err);
    EXPECT_EQ(255, twice.status);
    EXPECT_NE(std::string::npos, twice.out.find("# Looks like your test died just after 0."));

    ChildRun zero = InChild([] { plan_tests(0); });
    EXPECT_EQ("You said to run 0 tests!  You've got to run something.\n", zero.err);
    EXPECT_EQ(255, zero.status);

    ChildRun first = InChild([] {
        tap_plan(5, TAP_EXIT_ON_FAILURE, nullptr);
        OK(1, "a");
        OK(0, "b");
        OK(1, "c");
    });
    EXPECT_EQ(2, first.status);
    EXPECT_EQ(std::string::npos, first.out.find("ok 3"));

    ChildRun extra = InChild([] {
        plan_tests(1);
        OK(1, "a");
        OK(0, "b");
    });
    EXPECT_NE(std::string::npos, extra.out.find("# Looks like you planned 1 tests but ran 1 extra.\n"
                                                "# Looks like you failed 1 tests of 2 run.\n"));
    EXPECT_EQ(1, extra.status);

    ChildRun nothing = InChild([] { diag("hello %d", 1); });
    EXPECT_EQ("# hello 1\n# Looks like your test died before it could output anything.\n",
              nothing.out);

    ChildRun skipped = InChild([] { plan_skip_all("no peer"); });
    EXPECT_EQ("1..0 # Skip no peer\n", skipped.out);
    EXPECT_EQ(0, skipped.status);
}

TEST(TapTest, DebugModeReportsInterrupts)
{
    ChildRun r = InChild([] {
        signal(SIGINT, SIG_DFL);
        tap_plan(2, TAP_DEBUG, nullptr);
        OK(1, "a");
        raise(SIGINT);
        OK(1, "never");
    });
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.out.find("ok 1 - a\n"
                                            "# tap_debug_sig_hander(sig=2):\n"
                                            "#     default handling: exiting with an error\n"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("never"));
}
