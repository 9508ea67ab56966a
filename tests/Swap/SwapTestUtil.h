// Helpers of the swap and encryption tests: the platform and the library
// override for the length of a test, the stand-in crypto library, and
// running a program without a shell.
#pragma once

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform.h"
#include "TalvikSettingReader.h"

extern char** environ;

namespace swaptest {

typedef std::vector<unsigned char> Bytes;

// Bytes that differ from seed to seed.
inline Bytes Pattern(size_t in_size, unsigned in_seed)
{
    Bytes bytes(in_size);
    unsigned x = in_seed;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 16);
    }
    return bytes;
}

inline Bytes Slurp(const std::string& in_path)
{
    std::ifstream in(in_path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The platform for one test; the crypto wrapper goes with it.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Talvik::Support::Platform::InitializePlatform(false);
        OverrideLibrary("");
    }
    void TearDown() override
    {
        OverrideLibrary("");
        Talvik::Support::Platform::UninitializePlatform();
    }
    // Drops the crypto wrapper by ending and restarting the platform.
    static void RestartPlatform()
    {
        Talvik::Support::Platform::UninitializePlatform();
        Talvik::Support::Platform::InitializePlatform(false);
    }
    static void OverrideLibrary(const std::string& in_name)
    {
        Talvik::Support::TalvikSettingReader::SetSetting("OPENSSLWRAPPER_LIB_NAME", in_name, false);
    }
    // The stand-in library, reporting the release, as the only name tried.
    template <typename Fake>
    static void UseFake(const Fake& in_fake, unsigned long in_version)
    {
        in_fake.Reset(in_version);
        OverrideLibrary(in_fake.Path());
    }
};

// The stand-in library, kept loaded by the test so that its state outlives
// the wrapper.
class FakeCrypto {
public:
    explicit FakeCrypto(const char* in_path) : m_path(in_path), m_handle(dlopen(in_path, RTLD_NOW))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
    }
    ~FakeCrypto()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    FakeCrypto(const FakeCrypto&) = delete;
    FakeCrypto& operator=(const FakeCrypto&) = delete;

    template <typename F>
    F Get(const char* in_name) const
    {
        return reinterpret_cast<F>(dlsym(m_handle, in_name));
    }
    void Reset(unsigned long in_version) const { Get<void (*)(unsigned long)>("fake_reset")(in_version); }
    void SetNumLocks(int in_count) const { Get<void (*)(int)>("fake_set_num_locks")(in_count); }
    int InitCalls() const { return Get<int (*)()>("fake_init_calls")(); }
    typedef void (*LockingFunction)(int, int, const char*, int);
    LockingFunction GetLocking() const
    {
        return Get<LockingFunction (*)()>("CRYPTO_get_locking_callback")();
    }
    void SetLocking(LockingFunction in_f) const
    {
        Get<void (*)(LockingFunction)>("CRYPTO_set_locking_callback")(in_f);
    }
    void GetDynlock(void** out_create, void** out_lock, void** out_destroy) const
    {
        Get<void (*)(void**, void**, void**)>("fake_get_dynlock_callbacks")(out_create, out_lock,
                                                                             out_destroy);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    void* m_handle;
};

// Runs a program found on PATH with arguments, no shell; its exit status or -1.
inline int RunProgram(const std::vector<std::string>& in_argv)
{
    std::vector<char*> argv;
    for (const auto& a : in_argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace swaptest
