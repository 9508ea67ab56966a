// The installer library loaded by name: this program links none, so the
// running process offers no SQLGetPrivateProfileString and the "ODBCInstLib"
// setting decides.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "ODBCIniReader.h"
#include "ODBCInternalException.h"
#include "OdbcIniTestUtil.h"
#include "OdbcTestUtil.h"
#include "TalvikSettingReader.h"
#include "TestMessageSource.h"
#include "Variant.h"

using namespace Talvik::Support;
using Talvik::ODBC::ODBCIniReader;
using Talvik::ODBC::ODBCInternalException;

namespace {

// Reads a data-source section with an installer library that the reader has to load by the name in
// its setting. SetUp proves that the process offers no such function and writes the ini file, then
// a test names candidate libraries and calls Read, which turns a failure into its message text.
// The loaded library and the setting are process-wide, so TearDown clears both; otherwise one
// test's library would serve the next.
class IodbcReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(dlsym(RTLD_DEFAULT, "SQLGetPrivateProfileString"), nullptr)
            << "this program must not link an installer library";
        // Three keys, one with blanks around its value and one without a value; both must arrive,
        // trimmed and empty.
        plenth_test::UseOdbcIni("[mine]\nDriver=/nowhere/libplenth.so\nHost   =  h1  \nEmpty=\n");
    }
    void TearDown() override
    {
        ODBCIniReader::UnloadODBCInstLib();
        TalvikSettingReader::SetODBCInstLib("");
    }

    // An empty string means success. Only the reader's own exception type is caught, so any other
    // one fails the test.
    std::string Read(ConnStrValueMap& out_map)
    {
        try {
            ODBCIniReader::GetKeyValuePairs(ODBCIniReader::SOURCE_ODBC_INI, talvik_wstring("mine"),
                                            out_map);
            return "";
        } catch (ODBCInternalException& e) {
            EXPECT_EQ(e.GetStateKey(), DIAG_GENERAL_ERROR);
            return plenth_test::Utf8(e.GetMessageText(&m_source, "en-US"));
        }
    }

    plenth_test::TestMessageSource m_source;
};

}  // namespace

TEST_F(IodbcReaderTest, IodbcInstallerNamedAfterAMissingName)
{
    // Candidates are separated by colons and tried in order; the first cannot be loaded, so the
    // search has to go on to the second.
    TalvikSettingReader::SetODBCInstLib("libplenth-missing.so.9:libiodbcinst.so.2");
    ConnStrValueMap map;
    ASSERT_EQ(Read(map), "");
    // The size is checked before the lookups because operator[] would add a missing key.
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(plenth_test::Utf8(map[talvik_wstring("Driver")].GetWStringValue()),
              "/nowhere/libplenth.so");
    EXPECT_EQ(plenth_test::Utf8(map[talvik_wstring("Host")].GetWStringValue()), "h1");
    EXPECT_EQ(plenth_test::Utf8(map[talvik_wstring("Empty")].GetWStringValue()), "");
    // Loaded once: a changed setting matters only after an unload.
    TalvikSettingReader::SetODBCInstLib("libplenth-missing.so.9");
    ConnStrValueMap again;
    EXPECT_EQ(Read(again), "");
    EXPECT_EQ(again.size(), 3u);
    ODBCIniReader::UnloadODBCInstLib();
    EXPECT_NE(Read(again), "");
}

TEST_F(IodbcReaderTest, NoUsableLibraryNamesTheCandidatesAndIsTriedAgain)
{
    TalvikSettingReader::SetODBCInstLib("libplenth-missing-a.so:libplenth-missing-b.so");
    ConnStrValueMap map;
    const std::string text = Read(map);
    EXPECT_NE(text.find("No installer library offers SQLGetPrivateProfileString: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("libplenth-missing-a.so"), std::string::npos) << text;
    EXPECT_NE(text.find("libplenth-missing-b.so"), std::string::npos) << text;
    // A failed load leaves the caller's map as it was.
    EXPECT_TRUE(map.empty());

    // No unload comes in between: unlike a loaded library, a failure is not remembered.
    TalvikSettingReader::SetODBCInstLib("libiodbcinst.so.2");
    EXPECT_EQ(Read(map), "");
    EXPECT_EQ(map.size(), 3u);
}

// The installer keeps every key-list answer in a cache it never frees (some
// 200 bytes a call, two calls a connect): the key names come from the files
// and no key list is asked of the installer, also for a section no file
// holds. Every list is read whole.
TEST_F(IodbcReaderTest, KeyListsAreNeverAskedOfTheInstaller)
{
    TalvikSettingReader::SetODBCInstLib(PLENTH_COUNTING_INSTALLER);
    // Opening the same path again yields the instance the reader uses, so both see one counter.
    // RTLD_LOCAL keeps its symbols out of the process-wide lookup that SetUp checks.
    void* installer = dlopen(PLENTH_COUNTING_INSTALLER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(installer, nullptr) << dlerror();
    typedef int (*TakeReads)(int*, int);
    TakeReads takeReads = reinterpret_cast<TakeReads>(dlsym(installer, "plenth_take_key_list_reads"));
    ASSERT_NE(takeReads, nullptr);

    // The lengths lie far below, just below, at and far above 4096 bytes, where a fixed buffer
    // would cut a list.
    for (size_t listBytes : {size_t(20), size_t(4095), size_t(4096), size_t(20000)}) {
        plenth_test::UseOdbcIni(plenth_test::SectionWithKeyListOf("mine", listBytes) +
                                "[other]\nNotMine=1\n");
        takeReads(nullptr, 0);
        ConnStrValueMap map;
        ASSERT_EQ(Read(map), "") << listBytes;
        // Each name counts with its terminating zero, as in an installer's key list: "Host" would
        // be 5. A leaked "NotMine" would add 8.
        size_t readBytes = 0;
        for (const auto& entry : map)
            readBytes += static_cast<size_t>(entry.first.GetLength()) + 1;
        EXPECT_EQ(readBytes, listBytes);
        EXPECT_EQ(plenth_test::Utf8(map.begin()->second.GetWStringValue()), "v1");
        ConnStrValueMap none;
        ODBCIniReader::GetKeyValuePairs(ODBCIniReader::SOURCE_ODBC_INI, talvik_wstring("ODBC"),
                                        none);
        EXPECT_TRUE(none.empty());
        int sizes[16];
        // Zero covers both reads of this round, that of the existing section and that of the
        // absent one.
        EXPECT_EQ(takeReads(sizes, 16), 0) << listBytes;
    }
    dlclose(installer);
}
