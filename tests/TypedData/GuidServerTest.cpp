// UUIDs made by the PostgreSQL peer parse and print back exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>

#include "TestEnv.h"
#include "TypedDataWrapper/TDWGuid.h"

using Talvik::Support::TDWGuid;

namespace {

// Fetches a thousand random UUIDs from the shared PostgreSQL server and takes each through TDWGuid
// twice, first from its text and then from the 16-byte sort key of that value. Both must print as
// the upper-case form of the line the server sent.
TEST(GuidServer, ThousandServerUuidsRoundTrip)
{
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    ASSERT_TRUE(server.Running()) << server.Error();
    std::string out;
    ASSERT_EQ(server.Psql("SELECT gen_random_uuid() FROM generate_series(1, 1000)", &out), 0) << out;
    std::istringstream lines(out);
    std::string line;
    std::set<std::string> seen;
    int count = 0;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        ++count;
        std::string upper = line;
        // The lambda takes unsigned char because toupper is undefined for negative values other
        // than EOF.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        TDWGuid guid(line, true);
        ASSERT_TRUE(guid.IsValid()) << line;
        ASSERT_EQ(guid.ToString(), upper) << line;
        // The key rebuilds the same value.
        unsigned char key[16];
        guid.GetSortKey(key, sizeof key);
        ASSERT_EQ(TDWGuid(key, 16u, true).ToString(), upper);
        seen.insert(upper);
    }
    EXPECT_EQ(count, 1000);
    // A repeated UUID would leave the set smaller than count.
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
