// Pattern filters against the PostgreSQL peer: on the catalog fixture's names
// (no trailing blanks) a pattern filter answers as text LIKE ... ESCAPE '\'
// under COLLATE "C".
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CatalogFixture.h"
#include "CollationTestUtil.h"
#include "DSIMetadataFilter.h"
#include "TestEnv.h"

namespace {

using namespace Talvik::DSI;
using collation_test::Hex;
using Talvik::Support::talvik_wstring;

// Each pattern is paired with each value, 22 by 12, and PostgreSQL decides all 264 pairs in one
// query. The answers come back as a flat list in row order. The same pairs then go through
// PVMetadataFilter, once per setting of its last argument, and have to agree with that list.
TEST(CatalogServer, PatternFiltersAnswerAsTextLikeInC)
{
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::vector<std::string> patterns = {
        "ORD%", "ORD_RS", "Orders", "ORDERS", "%", "_", "a\\_b", "a\\%b", "a\\\\b", "a_b", "a%b", "%b",
        "My%", "My_Table", "%\\_%", "O%s", "", "%%", "\\%%", "%\\\\%", "_rders", "ORD\\_%"};
    const std::vector<std::string> values = {"ORDERS", "Orders", "ORD_RS", "a%b", "a_b", "a\\b",
                                             "My Table", "", "b", "ORD", "ab", "%"};
    std::string sql = "SELECT v COLLATE \"C\" LIKE p ESCAPE '\\' FROM (VALUES ";
    size_t n = 0;
    for (const std::string& p : patterns) {
        for (const std::string& v : values) {
            // Hex keeps backslashes and quotes in the data out of SQL quoting. Row n is pattern
            // index times 12 plus value index, and the loops below rely on that order.
            sql += (n ? ",(" : "(") + std::to_string(n) + ",convert_from(decode('" + Hex(v) +
                   "','hex'),'UTF8'),convert_from(decode('" + Hex(p) + "','hex'),'UTF8'))";
            ++n;
        }
    }
    sql += ") AS t(n, v, p) ORDER BY n";
    std::string out;
    ASSERT_EQ(0, server.Psql(sql, &out)) << out;
    std::vector<bool> answers;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "t" || line == "f")
            answers.push_back(line == "t");
    }
    // This has to stop the test on a mismatch, because answers is indexed without a bounds check
    // below.
    ASSERT_EQ(n, answers.size()) << out.substr(0, 2000);

    cattest::CatalogWorld w;
    size_t i = 0;
    size_t matched = 0;
    for (const std::string& p : patterns) {
        for (bool wide : {true, false}) {
            PVMetadataFilter filter(*w.connection, talvik_wstring(p), talvik_wstring(L"\\"),
                                    DSI_TAG_TABLE_NAME, wide);
            for (size_t k = 0; k < values.size(); ++k) {
                const bool expected = answers[i + k];
                // Counted in the wide pass only, so a pair counts once and the sum stays
                // comparable with n.
                matched += expected && wide;
                EXPECT_EQ(expected, static_cast<const DSIMetadataFilter&>(filter).Filter(talvik_wstring(values[k])))
                    << "pattern '" << p << "' value '" << values[k] << "' wide " << wide;
            }
        }
        i += values.size();
    }
    // Guards against a run where nearly everything is false: more than 26 of the 264 pairs must
    // match.
    EXPECT_GT(matched, n / 10);
}

}  // namespace
