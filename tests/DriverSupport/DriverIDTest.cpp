// The driver-ID reader against files made by an independent writer (hashlib
// key derivation and the openssl command), and the writer tool against it.
#include <gtest/gtest.h>

#include <unistd.h>

#include "DidTestUtil.h"
#include "DriverID.h"

using Talvik::DriverSupport::DriverID;
using Talvik::Support::talvik_wstring;
using namespace didtest;

namespace {

class DriverIDFiles : public ::testing::Test {
protected:
    void SetUp() override { m_dir = plenth_test::MakeTempDir("did"); }
    std::string Path(const std::string& in_name) const { return m_dir + "/" + in_name; }
    std::string m_dir;
};

struct Case {
    const char* name;
    std::string plain;
    // key, expected value ("<NULL>" for absent)
    std::vector<std::pair<std::string, std::string>> expected;
    bool pad;
};

TEST_F(DriverIDFiles, EdgeCasesOfTheCollectionRule)
{
    // 48 bytes of plain text: the cipher text ends with a whole padding block.
    const std::string sixteens = "<r><a>012345</a><b>abcdefghijk</b><c>xyz</c></r>";
    ASSERT_EQ(0u, sixteens.size() % 16);
    const std::vector<Case> cases = {
        {"multiple_of_16", sixteens, {{"a", "012345"}, {"b", "abcdefghijk"}, {"c", "xyz"}}, true},
        {"duplicate", "<r><k>first</k><k>second</k></r>", {{"k", "second"}, {"r", "<NULL>"}}, true},
        {"two_lines", "<r>\n  <vendor-name>Example\nCo</vendor-name>\n</r>\n",
         {{"vendor-name", "ExampleCo"}}, true},
        {"outer_blanks", "<r><v>  Example Co \t</v></r>", {{"v", "Example Co"}}, true},
        {"empty_element", "<r><vendor-name id=\"1\"/><x a=\"b\">t</x></r>",
         {{"vendor-name", ""}, {"x", "t"}}, true},
        {"key_case", "<r><Vendor-Name>Big</Vendor-Name></r>",
         {{"Vendor-Name", "Big"}, {"vendor-name", "<NULL>"}}, true},
        {"broken_half_way", "<r><a>1</a><b>2</b><c>3</d><e>4</e></r>",
         {{"a", "1"}, {"b", "2"}, {"c", "<NULL>"}, {"e", "<NULL>"}}, true},
        {"utf8_value", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><n>Caf\xc3\xa9</n></r>",
         {{"n", "Caf\xc3\xa9"}}, true},
        // Written without padding (a multiple of 16): the last block is kept.
        {"unpadded", "<r><a>1234567</a></r>           ", {{"a", "1234567"}}, false},
        // Files read in more than one read: the padding block alone in the
        // second read (4,080 plain bytes), and a value across two reads.
        {"one_read_and_padding", "<r><a>" + std::string(4080 - 22, 'x') + "</a><b>2</b></r>",
         {{"a", std::string(4080 - 22, 'x')}, {"b", "2"}}, true},
        {"value_across_reads", "<r><a>" + std::string(9000, 'y') + "</a><b>2</b></r>",
         {{"a", std::string(9000, 'y')}, {"b", "2"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(std::string(c.name) + ".did");
        ASSERT_TRUE(MakeDid(path, c.plain, PassPhrase(), PLENTH_DID_SALT, c.pad));
        DriverID id{talvik_wstring(path)};
        for (const auto& kv : c.expected) {
            EXPECT_EQ(kv.second,
                      U8(DriverID::GetDriverIDValue(talvik_wstring(path), talvik_wstring(kv.first), &id)))
                << kv.first;
        }
        for (const auto& kv : id.GetValues()) {
            const std::string value = U8(kv.second);
            EXPECT_EQ(std::string::npos, value.find_first_of(std::string("\n\x01\x10", 3))) << value;
        }
    }
}

TEST_F(DriverIDFiles, MissingEmptyAndDamagedFilesGiveNoValues)
{
    DriverID missing{talvik_wstring(Path("absent.did"))};
    EXPECT_TRUE(missing.GetValues().empty());

    WriteFile(Path("empty.did"), "");
    DriverID empty{talvik_wstring(Path("empty.did"))};
    EXPECT_TRUE(empty.GetValues().empty());

    // A cut file: its whole blocks are deciphered, the tail dropped; what was
    // read before the damage may stay, nothing beyond it is invented.
    ASSERT_TRUE(MakeDid(Path("full.did"), "<r><a>1</a><b>2</b><c>3</c><d>4</d><e>5</e></r>"));
    const std::string cipher = ReadFile(Path("full.did"));
    WriteFile(Path("cut.did"), cipher.substr(0, cipher.size() - 5));
    DriverID cut{talvik_wstring(Path("cut.did"))};
    EXPECT_EQ("1", U8(DriverID::GetDriverIDValue(talvik_wstring(), talvik_wstring("a"), &cut)));
    EXPECT_EQ("<NULL>", U8(DriverID::GetDriverIDValue(talvik_wstring(), talvik_wstring("e"), &cut)));

    // Other key material deciphers into no XML.
    ASSERT_TRUE(MakeDid(Path("other.did"), "<r><a>1</a></r>", "Xe4$gU8t+Fo1=Wc7~Zi2?Bm6_Ek3;Ga5"));
    DriverID other{talvik_wstring(Path("other.did"))};
    EXPECT_TRUE(other.GetValues().empty());
    ASSERT_TRUE(MakeDid(Path("salt.did"), "<r><a>1</a></r>", PassPhrase(), "0000000000000000"));
    DriverID salt{talvik_wstring(Path("salt.did"))};
    EXPECT_TRUE(salt.GetValues().empty());
}

TEST_F(DriverIDFiles, WriterToolMatchesTheOracleByteForByte)
{
    const std::string plain = "<?xml version=\"1.0\"?>\n<driver>\n  <vendor-name>Example Co</vendor-name>\n"
                              "  <min-tls>1.2</min-tls>\n</driver>\n";
    ASSERT_TRUE(MakeDid(Path("oracle.did"), plain));
    WriteFile(Path("plain.xml"), plain);
    ASSERT_EQ(0, plenth_test::RunCommand(std::string(PLENTH_DID_WRITER) + " " + Path("plain.xml") +
                                         " " + Path("tool.did")));
    EXPECT_EQ(ReadFile(Path("oracle.did")), ReadFile(Path("tool.did")));
    ASSERT_EQ(0, plenth_test::RunCommand("cat " + Path("plain.xml") + " | " PLENTH_DID_WRITER " - " +
                                         Path("stdin.did")));
    EXPECT_EQ(ReadFile(Path("oracle.did")), ReadFile(Path("stdin.did")));
    EXPECT_NE(0, plenth_test::RunCommand(std::string(PLENTH_DID_WRITER) + " " + Path("none.xml") +
                                         " " + Path("x.did") + " 2>/dev/null"));
}

using DriverIDProcess = DriverIDFiles;

TEST_F(DriverIDProcess, NoFileMeansNoValuesAndNoFile)
{
    const std::string path = Path("absent.did");
    DID_IN_CHILD({
        checks.Check(!DriverID::HasDIDFile(talvik_wstring(path)), "HasDIDFile without a file");
        checks.Check(DriverID::GetDriverIDValue(talvik_wstring(path), talvik_wstring("vendor-name"), nullptr)
                         .IsNull(),
                     "no value");
    });
}

TEST_F(DriverIDProcess, FirstPathWinsForTheProcess)
{
    const std::string first = Path("first.did");
    const std::string second = Path("second.did");
    ASSERT_TRUE(MakeDid(first, "<r><k>one</k></r>"));
    ASSERT_TRUE(MakeDid(second, "<r><k>two</k><j>x</j></r>"));
    DID_IN_CHILD({
        checks.Equal(U8(DriverID::GetDriverIDValue(talvik_wstring(first), talvik_wstring("k"), nullptr)),
                     std::string("one"), "first file");
        checks.Equal(U8(DriverID::GetDriverIDValue(talvik_wstring(second), talvik_wstring("k"), nullptr)),
                     std::string("one"), "second path ignored");
        checks.Check(DriverID::GetDriverIDValue(talvik_wstring(second), talvik_wstring("j"), nullptr).IsNull(),
                     "second file never read");
        checks.Check(DriverID::HasDIDFile(talvik_wstring(second)), "HasDIDFile");
    });
}

TEST_F(DriverIDProcess, OtherPassPhraseHasAFileButNoValues)
{
    const std::string path = Path("other.did");
    ASSERT_TRUE(MakeDid(path, "<r><vendor-name>V</vendor-name></r>", "Ze4$gU8t+Fo1=Wc7~Zi2?Bm6_Ek3;Ga5"));
    DID_IN_CHILD({
        checks.Check(DriverID::GetDriverIDValue(talvik_wstring(path), talvik_wstring("vendor-name"), nullptr)
                         .IsNull(),
                     "no value");
        checks.Check(DriverID::HasDIDFile(talvik_wstring(path)), "HasDIDFile");
    });
}

TEST_F(DriverIDProcess, EmptyFileCountsAsFound)
{
    const std::string path = Path("empty.did");
    WriteFile(path, "");
    DID_IN_CHILD({ checks.Check(DriverID::HasDIDFile(talvik_wstring(path)), "HasDIDFile"); });
}

}  // namespace
