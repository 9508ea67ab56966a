// Helpers of the driver-support tests: driver-ID files made by the
// independent oracle, and checks run in a child process, since the
// driver-ID reader and the product values are process-wide and set once.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "DSDirectoryUtils.h"
#include "TestEnv.h"
#include "talvik_wstring.h"

namespace didtest {

inline std::string PassPhrase()
{
    const std::string hex = PLENTH_DID_PASS_PHRASE_HEX;
    std::string text;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return text;
}

inline void WriteFile(const std::string& in_path, const std::string& in_text)
{
    std::ofstream out(in_path, std::ios::binary | std::ios::trunc);
    out << in_text;
}

inline std::string ReadFile(const std::string& in_path)
{
    std::ifstream in(in_path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string ShellQuote(const std::string& in_text)
{
    std::string q = "'";
    for (char c : in_text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Enciphers a plain text with the oracle (hashlib key derivation, openssl
// enc) into in_didPath; false when the oracle fails.
inline bool MakeDid(const std::string& in_didPath, const std::string& in_plain,
                    const std::string& in_passPhrase = PassPhrase(),
                    const std::string& in_salt = PLENTH_DID_SALT, bool in_pad = true)
{
    const std::string plainPath = in_didPath + ".xml";
    WriteFile(plainPath, in_plain);
    const std::string cmd = "python3 " PLENTH_DID_ORACLE " " + ShellQuote(in_passPhrase) + " " +
                            in_salt + " " + ShellQuote(plainPath) + " " + ShellQuote(in_didPath) +
                            (in_pad ? "" : " nopad");
    return 0 == plenth_test::RunCommand(cmd);
}

// A path below the directory of the running binary that names in_absPath:
// enough ".." to climb to the root, then the absolute path.
inline std::string RelativeFromDir(const std::string& in_dir, const std::string& in_absPath)
{
    std::string up;
    for (char c : in_dir) {
        if (c == '/')
            up += "../";
    }
    return up + in_absPath.substr(1);
}

// UTF-8 text of a string, "<NULL>" for the NULL string.
inline std::string U8(const Talvik::Support::talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string("<NULL>")
                            : in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

// The directory of this binary (the "driver library" of the tests) as an
// absolute path: the loader reports the program by the name it was started
// with, which may be relative.
inline std::string BinDir()
{
    std::string dir = U8(Talvik::DriverSupport::DSDirectoryUtils::GetDirectoryPath());
    if (dir.empty() || dir[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)))
            dir = std::string(cwd) + "/" + dir;
    }
    return dir;
}

// The driver-ID file name that start-up gives so that the file beside the
// binary is in_absPath.
inline std::string DidNameFor(const std::string& in_absPath)
{
    return RelativeFromDir(BinDir(), in_absPath);
}

// Failures found in a child; the child exits with their count.
struct ChildChecks {
    int failures = 0;
    void Check(bool in_ok, const std::string& in_what)
    {
        if (!in_ok) {
            ++failures;
            std::cerr << "FAILED: " << in_what << "\n";
        }
    }
    template <class A, class B>
    void Equal(const A& in_actual, const B& in_expected, const std::string& in_what)
    {
        if (!(in_actual == in_expected)) {
            std::ostringstream s;
            s << in_what << ": got [" << in_actual << "] expected [" << in_expected << "]";
            Check(false, s.str());
        }
    }
};

}  // namespace didtest

// Runs a body (given a ChildChecks named checks) in a forked child and fails
// the test when any check in it failed.
// The threadsafe style re-runs the test in a fresh process, so no
// process-wide value set by earlier tests reaches the child.
#define DID_IN_CHILD(...)                                                  \
    do {                                                                   \
        auto didChildBody_ = [&](::didtest::ChildChecks& checks) {         \
            (void)checks;                                                  \
            __VA_ARGS__;                                                   \
        };                                                                 \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                    \
        EXPECT_EXIT(                                                       \
            {                                                              \
                ::didtest::ChildChecks didChecks_;                         \
                didChildBody_(didChecks_);                                 \
                std::cerr.flush();                                         \
                _exit(didChecks_.failures);                                \
            },                                                             \
            ::testing::ExitedWithCode(0), "");                             \
    } while (0)
