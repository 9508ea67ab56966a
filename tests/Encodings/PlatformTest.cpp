/*
 * Checks the process-wide platform object, the path helpers, the shared library loader and the id
 * generator. The platform tests share static state, a pointer and a count that InitializePlatform
 * raises and UninitializePlatform lowers, so a test must undo each of its own calls or a later
 * opening null check fails. Loader failures arrive as exceptions, whose key and parameters small
 * helpers turn into UTF-8 strings for comparison.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <thread>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "FileTestUtil.h"
#include "IWStringConverter.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "SharedLibrary.h"
#include "SupportException.h"
#include "talvik_wstring.h"
#include "uuid.h"

using namespace Talvik::Support;

namespace {

std::string Utf8(const talvik_wstring& s) { return s.GetAsAnsiString(ENC_UTF_8); }

std::string KeyOf(const ErrorException& e) { return Utf8(e.GetMessageKeyOrText()); }

std::vector<std::string> Params(const ErrorException& e)
{
    std::vector<std::string> out;
    for (const talvik_wstring& p : e.GetMessageParams())
        out.push_back(Utf8(p));
    return out;
}

// Makes its own destruction visible by adding one to an int it does not own; that int must outlive
// the object.
class CountingWrapper : public ThreadSafeSharedObject
{
public:
    explicit CountingWrapper(int* io_deleted) : m_deleted(io_deleted) {}
    ~CountingWrapper() override { ++*m_deleted; }

private:
    int* m_deleted;
};

class WrapperFactory : public Platform::OpenSSLWrapperFactory
{
public:
    explicit WrapperFactory(int* io_deleted) : m_deleted(io_deleted) {}
    ThreadSafeSharedObject* Create() const override
    {
        // Counted in a const method, hence the mutable field; the test reads it to prove that a
        // second request did not come back here.
        ++m_created;
        CountingWrapper* w = new CountingWrapper(m_deleted);
        // The reference taken here goes out with the returned pointer, and the factory never
        // releases it.
        w->Retain();
        return w;
    }
    mutable int m_created = 0;

private:
    int* m_deleted;
};

}  // namespace

TEST(Platform, NestedInitialisationAndEcho)
{
    ASSERT_EQ(Platform::s_platform, nullptr);
    Platform* p = Platform::InitializePlatform(false);
    ASSERT_NE(p, nullptr);
    testing::internal::CaptureStderr();
    // The first call passed false and this one passes true, yet its own entry message is expected:
    // the flag takes effect before the message is written. The text shows the count before this
    // call is added, 1 and not 2.
    EXPECT_EQ(Platform::InitializePlatform(true), p);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Entering Talvik::Platform::InitializePlatform(true) with s_initCount ==1.\n");
    EXPECT_TRUE(Platform::s_traceToStdErr);

    testing::internal::CaptureStderr();
    Platform::SetLogToStdErr(false);
    Platform::LogToStdErr("only to the trace");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Two initialisations are open, so this call goes from 2 to 1 and keeps the object; the next
    // reaches 0 and clears the pointer.
    Platform::UninitializePlatform();
    EXPECT_EQ(Platform::s_platform, p);
    Platform::UninitializePlatform();
    EXPECT_EQ(Platform::s_platform, nullptr);
    // An unbalanced call does not take the count below zero.
    Platform::UninitializePlatform();
    EXPECT_EQ(Platform::s_initCount, 0);
}

// Several threads making the first platform at once all get the one platform.
TEST(Platform, ConcurrentFirstInitialisationMakesOnePlatform)
{
    ASSERT_EQ(Platform::s_platform, nullptr);
    // A race may not show in one try, so the start is repeated; the null check closing each round
    // makes the next a first initialisation again.
    for (int round = 0; round < 10; ++round) {
        std::atomic<int> ready{0};
        // One slot a thread, sized beforehand, so the threads write without a lock; the slots are
        // read after the joins.
        std::vector<Platform*> seen(4, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] {
                ++ready;
                // Holds each thread until all four have arrived, so that the calls overlap.
                // Without it the first could be done before the last one starts.
                while (ready.load() < static_cast<int>(seen.size()))
                    std::this_thread::yield();
                seen[i] = Platform::InitializePlatform(false);
            });
        for (std::thread& t : threads)
            t.join();
        ASSERT_NE(seen[0], nullptr) << "round " << round;
        for (Platform* p : seen)
            EXPECT_EQ(p, seen[0]) << "round " << round;
        EXPECT_EQ(Platform::s_initCount, 4);
        for (size_t i = 0; i < seen.size(); ++i)
            Platform::UninitializePlatform();
        ASSERT_EQ(Platform::s_platform, nullptr);
    }
}

TEST(Platform, QueriesAndOwnedObjects)
{
    Platform* p = Platform::InitializePlatform(false);
    EXPECT_EQ(Utf8(p->GetApplicationName()), "Unknown");
    EXPECT_EQ(p->GetWStringEncoding(), ENC_UTF_16LE);
    EXPECT_EQ(Utf8(p->GetDriverProcessId()), std::to_string(getpid()));
    EXPECT_EQ(Utf8(p->GetInitialValue()), std::string(getenv("HOME")));
    EXPECT_FALSE(p->GetCurrentUserName().IsNull());
    EXPECT_EQ(p->GetProcessLocale().find('-') != std::string::npos, true);
    EXPECT_EQ(Platform::GetWStringConverterOrFallback(), p->GetWStringConverter());
    IODBCStringConverter* odbc = p->GetODBCStringConverter();
    EXPECT_EQ(odbc, p->GetODBCStringConverter());

    // Must still be alive at UninitializePlatform below, where the wrapper's destructor writes to
    // it.
    int deleted = 0;
    WrapperFactory factory(&deleted);
    ThreadSafeSharedObject* w = p->GetOrCreateOpenSSLWrapper(&factory);
    EXPECT_EQ(p->GetOrCreateOpenSSLWrapper(&factory), w);
    EXPECT_EQ(factory.m_created, 1);
    Platform::UninitializePlatform();
    EXPECT_EQ(deleted, 1);
}

TEST(DirectoryUtil, FindsThisBinaryAndTellsRelativePaths)
{
    const std::string path = Utf8(DirectoryUtil::GetBinaryPath());
    const std::string dir = Utf8(DirectoryUtil::GetDirectoryPath());
    const std::string file = Utf8(DirectoryUtil::GetDriverLibFileName());
    EXPECT_EQ(file, "encodings_test");
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(dir + file, path);
    // Empty and null paths count as not relative, although they do not start with a slash.
    EXPECT_FALSE(DirectoryUtil::IsPathRelative(std::string()));
    EXPECT_TRUE(DirectoryUtil::IsPathRelative(std::string("a/b")));
    EXPECT_FALSE(DirectoryUtil::IsPathRelative(std::string("/a")));
    EXPECT_FALSE(DirectoryUtil::IsPathRelative(talvik_wstring()));
    EXPECT_TRUE(DirectoryUtil::IsPathRelative(talvik_wstring("a")));
}

TEST(SharedLibrary, LoadsCandidatesInOrder)
{
    const talvik_wstring good(ENCODINGS_TEST_LIB);
    // The quote in the bad path shows the escaping: the quoted form doubles it, the loader's own
    // text keeps it single.
    const std::vector<talvik_wstring> paths = {talvik_wstring("/no/such/lib\"x.so"), good};
    filetest::RecordingLogger log;
    SharedLibrary lib(paths, SharedLibrary::Predicate(), &log);
    EXPECT_EQ(lib.GetPath(), good);
    // One warning for the candidate that did not load, with the loader's
    // text; the base predicate accepts the next.
    const std::vector<std::string> warnings = log.Of("WARNING");
    ASSERT_EQ(warnings.size(), 1u);
    const std::string failed = "Failed to load \"/no/such/lib\"\"x.so\": /no/such/lib\"x.so: ";
    const size_t at = warnings[0].find(failed);
    ASSERT_NE(at, std::string::npos) << warnings[0];
    EXPECT_GT(warnings[0].size(), at + failed.size()) << warnings[0];
    bool accepted = false;
    for (const std::string& line : log.Of("DEBUG"))
        accepted = accepted || line.find("\"" + std::string(ENCODINGS_TEST_LIB) +
                                         "\" accepted by passed-in predicate.") != std::string::npos;
    EXPECT_TRUE(accepted);
    typedef int (*Answer)();
    Answer answer = reinterpret_cast<Answer>(lib.GetSymbol("encodings_test_answer", true));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lib.GetSymbol("no_such_symbol", false), nullptr);
    try {
        lib.GetSymbol("no_such_symbol", true);
        FAIL();
    } catch (const SupportException& e) {
        EXPECT_EQ(KeyOf(e), "LibFunctLoadErr");
        const std::vector<std::string> p = Params(e);
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[0], "\"" + std::string(ENCODINGS_TEST_LIB) + "\"");
        EXPECT_EQ(p[1], "no_such_symbol");
    }
}

TEST(SharedLibrary, RejectedAndMissingLibraries)
{
    struct RejectAll : SharedLibrary::Predicate
    {
        bool IsAcceptable(const SharedLibrary&) const override { return false; }
    };
    const std::vector<talvik_wstring> paths = {talvik_wstring(ENCODINGS_TEST_LIB),
                                               talvik_wstring("/no/such/lib\"x.so")};
    try {
        SharedLibrary lib(paths, RejectAll());
        FAIL();
    } catch (const SupportException& e) {
        EXPECT_EQ(KeyOf(e), "LibsLoadErr");
        const std::vector<std::string> p = Params(e);
        ASSERT_EQ(p.size(), 1u);
        // Both candidates are named in the order given, whether rejected by the predicate or never
        // loaded.
        EXPECT_EQ(p[0], "\"" + std::string(ENCODINGS_TEST_LIB) + "\", \"/no/such/lib\"\"x.so\"");
    }
    // The rejected library was closed again.
    EXPECT_EQ(dlopen(ENCODINGS_TEST_LIB, RTLD_NOLOAD | RTLD_LAZY), nullptr);

    try {
        SharedLibrary lib(talvik_wstring("/no/such/library.so"));
        FAIL();
    } catch (const SupportException& e) {
        EXPECT_EQ(KeyOf(e), "LibLoadErr");
        EXPECT_EQ(Params(e)[0], "\"/no/such/library.so\"");
    }
    EXPECT_EQ(SharedLibrary::GetSymbolFromProcess("no_such_symbol_in_process", false), nullptr);
    try {
        SharedLibrary::GetSymbolFromProcess("no_such_symbol_in_process", true);
        FAIL();
    } catch (const SupportException& e) {
        EXPECT_EQ(KeyOf(e), "MainProcFunctLoadErr");
    }
    // The library itself loads; what fails is the lookup of a function in it, and the error then
    // carries the translation state.
    try {
        SqlTranslation::MakeNewSqlTranslationFromPath(talvik_wstring(ENCODINGS_TEST_LIB));
        FAIL();
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.GetStateKey(), DIAG_CANT_LOAD_TRANS_DLL);
        EXPECT_EQ(KeyOf(e), "LibFunctLoadErr");
    }
}

TEST(UuidGen, IdsDifferInTheCounterOnly)
{
    unsigned char a[16], b[16];
    uuid_gen(a);
    uuid_gen(b);
    // Bytes 0 to 7 are the same in both ids; bytes 8 to 15 hold a double in native byte order that
    // grows by one a call, so no other call may come between these two.
    EXPECT_EQ(std::memcmp(a, b, 8), 0);
    EXPECT_NE(std::memcmp(a + 8, b + 8, 8), 0);
    double ca, cb;
    std::memcpy(&ca, a + 8, 8);
    std::memcpy(&cb, b + 8, 8);
    EXPECT_EQ(cb, ca + 1);
}
