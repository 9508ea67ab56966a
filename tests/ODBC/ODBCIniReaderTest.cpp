// Reads data-source entries through unixODBC's installer library, which this
// program links, so the reader finds it in the running process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <odbcinst.h>

#include "ODBCIniReader.h"
#include "OdbcIniTestUtil.h"
#include "OdbcTestUtil.h"
#include "Variant.h"

using namespace Talvik::Support;
using Talvik::ODBC::ODBCIniReader;

namespace {

std::string Value(const ConnStrValueMap& in_map, const std::string& in_key)
{
    const auto found = in_map.find(talvik_wstring(in_key));
    return found == in_map.end() ? "<missing>" : plenth_test::Utf8(found->second.GetWStringValue());
}

class ODBCIniReaderTest : public ::testing::Test {
protected:
    void TearDown() override { ODBCIniReader::UnloadODBCInstLib(); }
};

}  // namespace

TEST_F(ODBCIniReaderTest, ReadsTheSectionThroughTheLinkedInstaller)
{
    // Keep the linked library in the program.
    ASSERT_NE(reinterpret_cast<void*>(&SQLGetPrivateProfileString), nullptr);
    plenth_test::UseOdbcIni(
        "[ODBC Data Sources]\nmine=Plenth\n\n"
        "[mine]\nDriver=/nowhere/libplenth.so\n  Server  =  db.example  \nEmpty=\nPort=5439\n"
        "Label=Gr\xc3\xb6\xc3\x9f" "e\n");
    ConnStrValueMap map;
    map[talvik_wstring("PORT")] = Variant(talvik_wstring("1"));
    map[talvik_wstring("Other")] = Variant(talvik_wstring("kept"));
    ODBCIniReader::GetKeyValuePairs(ODBCIniReader::SOURCE_ODBC_INI, talvik_wstring("mine"), map);
    EXPECT_EQ(Value(map, "Driver"), "/nowhere/libplenth.so");
    EXPECT_EQ(Value(map, "Server"), "db.example");
    EXPECT_EQ(Value(map, "Empty"), "");
    EXPECT_FALSE(map.find(talvik_wstring("Empty"))->second.GetWStringValue().IsNull());
    EXPECT_EQ(Value(map, "port"), "5439");  // an existing key gets the new value
    EXPECT_EQ(Value(map, "Other"), "kept");
    EXPECT_EQ(Value(map, "Label"), "Gr\xc3\xb6\xc3\x9f" "e");  // in the application's encoding
    EXPECT_EQ(map.size(), 6u);

    ConnStrValueMap none;
    ODBCIniReader::GetKeyValuePairs(ODBCIniReader::SOURCE_ODBC_INI, talvik_wstring("absent"),
                                    none);
    EXPECT_TRUE(none.empty());
}

TEST_F(ODBCIniReaderTest, LongKeyListsAreReadWhole)
{
    for (size_t bytes : {size_t(4095), size_t(4096), size_t(9000)}) {
        plenth_test::UseOdbcIni(plenth_test::SectionWithKeyListOf("big", bytes));
        ConnStrValueMap map;
        ODBCIniReader::GetKeyValuePairs(ODBCIniReader::SOURCE_ODBC_INI, talvik_wstring("big"),
                                        map);
        size_t listBytes = 0;
        for (const auto& entry : map)
            listBytes += static_cast<size_t>(entry.first.GetLength()) + 1;
        EXPECT_EQ(listBytes, bytes);
        EXPECT_EQ(Value(map, "K10000" + std::string(54, 'x')), "v1");
    }
}

// A data source in the user file and the system file: the installer takes it
// from the user file alone, and so do the key names.
TEST_F(ODBCIniReaderTest, KeysComeFromTheFirstFileThatHoldsTheSection)
{
    plenth_test::UseOdbcIni("[both]\nSysOnly=s\nShared=fromsys\n");
    const std::string user = plenth_test::MakeTempDir("odbcuser") + "/odbc.ini";
    std::ofstream(user) << "[both]\nUserOnly=u\n  Shared = fromuser\n; Commented=x\n";
    ::setenv("ODBCINI", user.c_str(), 1);
    ConnStrValueMap map;
    ODBCIniReader::GetKeyValuePairs(ODBCIniReader::SOURCE_ODBC_INI, talvik_wstring("BOTH"), map);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(Value(map, "UserOnly"), "u");
    EXPECT_EQ(Value(map, "Shared"), "fromuser");
    EXPECT_EQ(Value(map, "SysOnly"), "<missing>");
}
