#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FileTestUtil.h"
#include "OpenSslWrapper.h"
#include "SwapTestUtil.h"

using namespace Talvik::Support;
using namespace filetest;
using namespace swaptest;

namespace {

std::string Quoted(const std::string& in_name)
{
    return "\"" + in_name + "\"";
}

bool HasLine(const RecordingLogger& in_logger, const std::string& in_line)
{
    for (const auto& l : in_logger.lines)
        if (l.find(in_line) != std::string::npos)
            return true;
    return false;
}

void HostLockingFunction(int, int, const char*, int) {}

// The default names in the order they are tried. "libcrypto.so.3" and the 3.x
// releases are served beside 1.1: Debian 12 carries no other libcrypto.
const char* const kDefaultNames[] = {"libcrypto.so.1.1", "libcrypto.so.3", "libcrypto.so"};

// Which default name the loader must take on this machine, worked out with
// the dynamic loader alone: the first that opens and reports a release the
// loader serves (a pre-1.1 one only with its initialisation names). Empty
// when none does.
std::string ExpectedSystemLibrary()
{
    for (const char* name : kDefaultNames) {
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            continue;
        typedef unsigned long (*Getter)();
        Getter getter = reinterpret_cast<Getter>(dlsym(handle, "OpenSSL_version_num"));
        if (!getter)
            getter = reinterpret_cast<Getter>(dlsym(handle, "SSLeay"));
        const unsigned long v = getter ? getter() : 0;
        const bool old = 0x00908000UL <= v && v <= 0x100FFFFFUL && dlsym(handle, "OPENSSL_config") &&
                         dlsym(handle, "OPENSSL_add_all_algorithms_conf") &&
                         dlsym(handle, "ERR_load_crypto_strings");
        const bool served = (0x10100000UL <= v && v <= 0x101FFFFFUL) ||
                            (0x30000000UL <= v && v <= 0x3FFFFFFFUL);
        dlclose(handle);
        if (old || served)
            return name;
    }
    return std::string();
}

}  // namespace

class CryptoLoader : public PlatformTest {};

// Without an override the default names are tried in order and the first
// usable one is taken, whatever this machine has; later calls share the one
// wrapper. With none usable the failure names all three.
TEST_F(CryptoLoader, FindsTheSystemLibraryOnce)
{
    const std::string expected = ExpectedSystemLibrary();
    if (expected.empty()) {
        Caught c = CatchError([] { OpenSslWrapper::GetInstance(nullptr); });
        EXPECT_EQ(c.key, "LibsLoadErr");
        EXPECT_EQ(c.params, std::vector<std::string>{Quoted(kDefaultNames[0]) + ", " +
                                                     Quoted(kDefaultNames[1]) + ", " +
                                                     Quoted(kDefaultNames[2])});
        return;
    }
    SharedPtr<const OpenSslWrapper> first = OpenSslWrapper::GetInstance(nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(Utf8(first->GetPath()), expected);
    SharedPtr<const OpenSslWrapper> second = OpenSslWrapper::GetInstance(nullptr);
    EXPECT_EQ(first.Get(), second.Get());
    // The platform's holder keeps one reference, each caller one more.
    EXPECT_EQ(first->GetRefCount(), 3);
    unsigned char bytes[16] = {0};
    EXPECT_EQ(first->RAND_bytes(bytes, 16), 1);
}

// A wrapper outlives the platform while a user still holds it.
TEST_F(CryptoLoader, UserKeepsTheWrapperAfterPlatformEnds)
{
    SharedPtr<const OpenSslWrapper> wrapper = OpenSslWrapper::GetInstance(nullptr);
    RestartPlatform();
    EXPECT_EQ(wrapper->GetRefCount(), 1);
    EXPECT_NE(wrapper->EVP_aes_256_cbc(), nullptr);
    SharedPtr<const OpenSslWrapper> fresh = OpenSslWrapper::GetInstance(nullptr);
    EXPECT_NE(fresh.Get(), wrapper.Get());
}

TEST_F(CryptoLoader, OverrideIsTheOnlyNameTried)
{
    FakeCrypto fake(PLENTH_FAKE_CRYPTO_FULL);
    UseFake(fake, 0x1010100fUL);
    RecordingLogger logger;
    SharedPtr<const OpenSslWrapper> wrapper = OpenSslWrapper::GetInstance(&logger);
    EXPECT_EQ(Utf8(wrapper->GetPath()), fake.Path());
    EXPECT_TRUE(HasLine(logger, "INFO Talvik::Support::OpenSslWrapper::GetLibNames: OpenSSL library "
                                "name was overriden to " + Quoted(fake.Path())));
    EXPECT_TRUE(HasLine(logger, Quoted(fake.Path()) + " -> OpenSSL_version_num() => 0x1010100F"));
    EXPECT_EQ(fake.InitCalls(), 0);

    // A rejected override fails naming that name alone.
    RestartPlatform();
    fake.Reset(0x10200000UL);
    Caught c = CatchError([] { OpenSslWrapper::GetInstance(nullptr); });
    EXPECT_EQ(c.key, "LibsLoadErr");
    EXPECT_EQ(c.params, std::vector<std::string>{Quoted(fake.Path())});
}

// Which releases are taken, which are prepared first, which are refused.
TEST_F(CryptoLoader, ReleaseNumbers)
{
    FakeCrypto fake(PLENTH_FAKE_CRYPTO_FULL);
    OverrideLibrary(fake.Path());
    // 3.x is accepted as 1.1 is (no preparation), for the reason at kDefaultNames.
    const struct {
        unsigned long version;
        bool accepted;
        bool prepared;
    } cases[] = {
        {0x00907FFFUL, false, false}, {0x00908000UL, true, true},  {0x1000214fUL, true, true},
        {0x100FFFFFUL, true, true},   {0x10100000UL, true, false}, {0x101FFFFFUL, true, false},
        {0x10200000UL, false, false}, {0x2FFFFFFFUL, false, false}, {0x30000000UL, true, false},
        {0x300000b0UL, true, false},  {0x40000000UL, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        fake.Reset(c.version);
        Caught caught = CatchError([] { OpenSslWrapper::GetInstance(nullptr); });
        EXPECT_EQ(caught.thrown, !c.accepted);
        if (caught.thrown) {
            EXPECT_EQ(caught.key, "LibsLoadErr");
        }
        EXPECT_EQ(fake.InitCalls(), c.prepared ? 3 : 0);
        EXPECT_EQ(fake.GetLocking() != nullptr, c.prepared);
        RestartPlatform();
        // The wrapper's end takes its callbacks out again.
        EXPECT_EQ(fake.GetLocking(), nullptr);
    }
}

TEST_F(CryptoLoader, LibrariesThatCannotServe)
{
    struct Case {
        std::string name;
        const char* key;
        std::vector<std::string> params;
        const char* warning;  // a line the logger must have, or null
    };
    FakeCrypto noAes128(PLENTH_FAKE_CRYPTO_NO_AES128);
    noAes128.Reset(0x1010100fUL);
    FakeCrypto noInit(PLENTH_FAKE_CRYPTO_NO_INIT);
    noInit.Reset(0x1000214fUL);
    const Case cases[] = {
        {"/nonexistent/libcrypto-missing.so", "LibsLoadErr", {"\"/nonexistent/libcrypto-missing.so\""},
         nullptr},
        {"/nonexistent/a\"b.so", "LibsLoadErr", {"\"/nonexistent/a\"\"b.so\""}, nullptr},
        {"libm.so.6", "LibsLoadErr", {"\"libm.so.6\""},
         "Couldn't resolve any OpenSSL version getter function, can't determine library version of "
         "\"libm.so.6\"."},
        {noInit.Path(), "LibsLoadErr", {Quoted(noInit.Path())},
         nullptr},
        {noAes128.Path(), "LibFunctLoadErr", {Quoted(noAes128.Path()), "EVP_aes_128_cbc"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverrideLibrary(c.name);
        RecordingLogger logger;
        Caught caught = CatchError([&] { OpenSslWrapper::GetInstance(&logger); });
        EXPECT_EQ(caught.key, c.key);
        ASSERT_GE(caught.params.size(), c.params.size());
        for (size_t i = 0; i < c.params.size(); ++i)
            EXPECT_EQ(caught.params[i], c.params[i]);
        if (c.warning) {
            EXPECT_TRUE(HasLine(logger, std::string("WARNING <Anonymous Namespace>::LibPred::"
                                                    "IsAcceptable: ") + c.warning));
        }
    }
    // The pre-1.1 library without its initialisation names the first missing symbol.
    OverrideLibrary(noInit.Path());
    RecordingLogger logger;
    CatchError([&] { OpenSslWrapper::GetInstance(&logger); });
    EXPECT_TRUE(HasLine(logger, "WARNING <Anonymous Namespace>::LibPred::InitOldLib: Couldn't resolve "
                                "OPENSSL_config in " + Quoted(noInit.Path()) +
                                ", so cannot initialize pre-1.1 OpenSSL library."));
    // After the failures the platform still serves the system library.
    OverrideLibrary("");
    EXPECT_TRUE(OpenSslWrapper::GetInstance(nullptr));
}

TEST_F(CryptoLoader, OlderReleaseReadsItsVersionFromSSLeay)
{
    FakeCrypto fake(PLENTH_FAKE_CRYPTO_SSLEAY);
    UseFake(fake, 0x1000214fUL);
    RecordingLogger logger;
    SharedPtr<const OpenSslWrapper> wrapper = OpenSslWrapper::GetInstance(&logger);
    EXPECT_TRUE(HasLine(logger, Quoted(fake.Path()) + " -> SSLeay() => 0x1000214F"));
    EXPECT_EQ(fake.InitCalls(), 3);
    EXPECT_NE(fake.GetLocking(), nullptr);
}

// A 1.0 library without the whole set of locking symbols is used without
// callbacks; one whose locking the host already set keeps the host's.
TEST_F(CryptoLoader, LockingLeftAloneWhenItCannotOrNeedNotBeInstalled)
{
    {
        FakeCrypto fake(PLENTH_FAKE_CRYPTO_NO_DYNLOCK_LOCK);
        UseFake(fake, 0x1000214fUL);
        RecordingLogger logger;
        EXPECT_TRUE(OpenSslWrapper::GetInstance(&logger));
        EXPECT_TRUE(HasLine(logger, "WARNING Support::OpenSslWrapper::OpenSSLLockingCallbacks::"
                                    "AllCallbacksResolved: Couldn't resolve "
                                    "CRYPTO_set_dynlock_lock_callback from " + Quoted(fake.Path())));
        EXPECT_EQ(fake.InitCalls(), 3);
        EXPECT_EQ(fake.GetLocking(), nullptr);
        RestartPlatform();
    }
    FakeCrypto fake(PLENTH_FAKE_CRYPTO_FULL);
    fake.Reset(0x1000214fUL);
    fake.SetLocking(&HostLockingFunction);
    OverrideLibrary(fake.Path());
    EXPECT_TRUE(OpenSslWrapper::GetInstance(nullptr));
    void *create, *lock, *destroy;
    fake.GetDynlock(&create, &lock, &destroy);
    EXPECT_EQ(create, nullptr);
    RestartPlatform();
    EXPECT_EQ(fake.GetLocking(), &HostLockingFunction);
}

// Another component that replaced the locking callback after us keeps it,
// and the other three stay as well.
TEST_F(CryptoLoader, ReplacedCallbackIsNotUnset)
{
    FakeCrypto fake(PLENTH_FAKE_CRYPTO_FULL);
    UseFake(fake, 0x1000214fUL);
    EXPECT_TRUE(OpenSslWrapper::GetInstance(nullptr));
    fake.SetLocking(&HostLockingFunction);
    RestartPlatform();
    EXPECT_EQ(fake.GetLocking(), &HostLockingFunction);
    void *create, *lock, *destroy;
    fake.GetDynlock(&create, &lock, &destroy);
    EXPECT_NE(create, nullptr);
    EXPECT_NE(lock, nullptr);
    EXPECT_NE(destroy, nullptr);
}

// The installed callbacks lock real mutexes: two threads never hold one lock
// number at once, and dynamic locks are made, used and destroyed.
TEST_F(CryptoLoader, InstalledCallbacksSerialise)
{
    FakeCrypto fake(PLENTH_FAKE_CRYPTO_FULL);
    UseFake(fake, 0x1000214fUL);
    ASSERT_TRUE(OpenSslWrapper::GetInstance(nullptr));
    FakeCrypto::LockingFunction locking = fake.GetLocking();
    ASSERT_NE(locking, nullptr);

    std::atomic<int> inside(0);
    std::atomic<bool> overlap(false);
    auto worker = [&] {
        for (int i = 0; i < 2000; ++i) {
            locking(1 | 8, 41, __FILE__, __LINE__);
            if (++inside != 1)
                overlap = true;
            --inside;
            locking(2 | 8, 41, __FILE__, __LINE__);
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_FALSE(overlap);

    void *create, *lock, *destroy;
    fake.GetDynlock(&create, &lock, &destroy);
    auto made = reinterpret_cast<OpenSsl::DynLockValue* (*)(const char*, int)>(create)(__FILE__, 1);
    ASSERT_NE(made, nullptr);
    auto use = reinterpret_cast<void (*)(int, OpenSsl::DynLockValue*, const char*, int)>(lock);
    use(1, made, __FILE__, 1);
    use(1, made, __FILE__, 1);  // recursive
    use(2, made, __FILE__, 1);
    use(2, made, __FILE__, 1);
    reinterpret_cast<void (*)(OpenSsl::DynLockValue*, const char*, int)>(destroy)(made, __FILE__, 1);

    EXPECT_DEATH(locking(4, 1, __FILE__, __LINE__), "Invalid mode passed from within openSSL 4");
}

// The lock table outlives the wrapper: a second wrapper over a library with
// the same lock count takes it over, one with another count gets a new one.
TEST_F(CryptoLoader, SecondWrapperReusesTheLockTable)
{
    FakeCrypto fake(PLENTH_FAKE_CRYPTO_FULL);
    UseFake(fake, 0x1000214fUL);
    ASSERT_TRUE(OpenSslWrapper::GetInstance(nullptr));
    const std::pair<const void*, int32_t> first = OpenSslWrapper::GetLockTable();
    ASSERT_NE(first.first, nullptr);
    EXPECT_EQ(first.second, 41);
    RestartPlatform();
    EXPECT_EQ(OpenSslWrapper::GetLockTable(), first);

    UseFake(fake, 0x1000214fUL);
    ASSERT_TRUE(OpenSslWrapper::GetInstance(nullptr));
    EXPECT_EQ(OpenSslWrapper::GetLockTable(), first);
    EXPECT_NE(fake.GetLocking(), nullptr);
    RestartPlatform();

    UseFake(fake, 0x1000214fUL);
    fake.SetNumLocks(7);
    ASSERT_TRUE(OpenSslWrapper::GetInstance(nullptr));
    EXPECT_EQ(OpenSslWrapper::GetLockTable().second, 7);
    FakeCrypto::LockingFunction locking = fake.GetLocking();
    ASSERT_NE(locking, nullptr);
    locking(1, 7, __FILE__, __LINE__);
    locking(2, 7, __FILE__, __LINE__);
    EXPECT_DEATH(locking(1, 8, __FILE__, __LINE__), "Invalid lock number passed from within openSSL 8");
}
