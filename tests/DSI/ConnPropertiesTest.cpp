// The connection property tables: names, key list and the attribute and
// information-type maps.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <set>
#include <string>

#include "DSIConnProperties.h"

using namespace Talvik::DSI;

namespace {

// Gives the key's name as a plain std::string in UTF-8, so that the tests can compare it with
// literals and collect names in a std::set.
std::string Name(DSIConnPropertyKey in_key)
{
    return DSIConnProperties::GetInstance().GetPropertyName(in_key).GetAsAnsiString(
        Talvik::Support::ENC_UTF_8);
}

}  // namespace

TEST(ConnPropertiesTest, NamesAndKeyList)
{
    const DSIConnProperties& p = DSIConnProperties::GetInstance();
    EXPECT_EQ(Name(DSI_CONN_ALL), "DSI_CONN_ALL");
    EXPECT_EQ(Name(DSI_CONN_WIDE_STRING_DATA_ENCODING), "DSI_CONN_WIDE_STRING_DATA_ENCODING");
    EXPECT_EQ(Name(DSI_CONN_COLLATION_SEQ), "DSI_CONN_COLLATION_SEQ");
    // The numbers are pinned because the checks below walk the keys by number, with 186 as the
    // last one.
    EXPECT_EQ(DSI_CONN_WIDE_STRING_DATA_ENCODING, 186);
    EXPECT_EQ(DSI_CONN_ACCESS_MODE, 16);
    EXPECT_EQ(DSI_CONN_APP_CHAR_ENCODING, 173);

    const std::vector<DSIConnPropertyKey>& list = p.GetPropertyList();
    ASSERT_EQ(list.size(), 186u);
    // The list runs in number order without gaps: index 0 holds key 1 and index 185 holds key 186.
    // DSI_CONN_ALL, key 0, has a name but is not in the list.
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i], static_cast<int>(i + 1));

    // A set drops repeats, so 187 names for the keys 0 to 186 prove that no two keys share one.
    std::set<std::string> names;
    for (int k = 0; k <= 186; ++k)
        names.insert(Name(static_cast<DSIConnPropertyKey>(k)));
    EXPECT_EQ(names.size(), 187u);
}

TEST(ConnPropertiesTest, AttributeAndInformationMaps)
{
    const DSIConnProperties& p = DSIConnProperties::GetInstance();
    struct Case {
        bool isAttribute;
        long id;
        bool found;
        DSIConnPropertyKey key;
    };
    // On a miss the out key must still read DSI_CONN_ALL, the value it holds before the call. The
    // last row adds 16 to 2^32 where long has 64 bits: cut to 32 bits the id would be 16, which is
    // SQL_DATABASE_NAME, and would be found. Where long has 32 bits the row uses id 0, also a
    // miss.
    const Case cases[] = {
        {true, 122, true, DSI_CONN_CONNECTION_STRING},
        {true, 123, true, DSI_CONN_REFRESH_MODEL},
        {true, SQL_ATTR_ACCESS_MODE, true, DSI_CONN_ACCESS_MODE},
        {true, SQL_ATTR_AUTO_IPD, true, DSI_CONN_AUTO_IPD},
        {true, SQL_ATTR_CONNECTION_DEAD, true, DSI_CONN_CONNECTION_DEAD},
        {true, SQL_ATTR_TRANSLATE_OPTION, true, DSI_CONN_TRANSLATE_OPTION},
        {true, 104, false, DSI_CONN_ALL},  // SQL_ATTR_TRACE belongs to the driver manager
        {true, 0, false, DSI_CONN_ALL},
        {false, SQL_DATABASE_NAME, true, DSI_CONN_CURRENT_CATALOG},
        {false, SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, true, DSI_CONN_MAX_ASYNC_CONCURRENT_STATEMENTS},
        {false, SQL_MAX_CONCURRENT_ACTIVITIES, true, DSI_CONN_MAX_CONCURRENT_ACTIVITIES},
        {false, SQL_CONVERT_GUID, true, DSI_CONN_SUPPORTED_SQL_GUID_CONVERSIONS},
        {false, SQL_CONVERT_INTERVAL_DAY_TIME, true, DSI_CONN_SUPPORTED_SQL_INTERVAL_DAY_TIME_CONVERSIONS},
        {false, SQL_CONVERT_INTERVAL_YEAR_MONTH, true, DSI_CONN_SUPPORTED_SQL_INTERVAL_YEAR_MONTH_CONVERSIONS},
        {false, SQL_COLLATION_SEQ, true, DSI_CONN_COLLATION_SEQ},
        {false, SQL_MAX_IDENTIFIER_LEN, true, DSI_CONN_MAX_IDENTIFIER_LEN},
        {false, SQL_DRIVER_NAME, true, DSI_CONN_DRIVER_NAME},
        {false, 2, false, DSI_CONN_ALL},  // SQL_MAX_STATEMENTS: not a connection property
        {false, 10000, false, DSI_CONN_ALL},
        // The high bits of a 64-bit long are not dropped.
        {false, static_cast<long>(sizeof(long) > 4 ? (1LL << 32) + 16 : 0), false, DSI_CONN_ALL},
    };
    for (const Case& c : cases) {
        // Puts the id into failure output, since the rows share the same source lines.
        SCOPED_TRACE(c.id);
        DSIConnPropertyKey key = DSI_CONN_ALL;
        const bool found = c.isAttribute ? p.MapConnAttrKeyToDSIConnPropKey(c.id, key)
                                         : p.MapConnInfoKeyToDSIConnPropKey(c.id, key);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(key, c.key);
    }

    // Each map sends every entry to a distinct key; count them over the id range.
    std::set<int> attrKeys;
    std::set<int> infoKeys;
    for (long id = 0; id <= 20000; ++id) {
        // It has no initial value, so it may be read only after a map returned true.
        DSIConnPropertyKey key;
        if (p.MapConnAttrKeyToDSIConnPropKey(id, key))
            attrKeys.insert(key);
        if (p.MapConnInfoKeyToDSIConnPropKey(id, key))
            infoKeys.insert(key);
    }
    EXPECT_EQ(attrKeys.size(), 15u);
    EXPECT_EQ(infoKeys.size(), 155u);
    // The keys that no information type reaches.
    std::set<int> unreached;
    for (int k = 0; k <= 186; ++k)
        if (!infoKeys.count(k))
            unreached.insert(k);
    // Sixteen keys here and sixteen from 171 to 186 make 32; taken from the 187 keys 0 to 186,
    // that leaves the 155 counted above.
    std::set<int> expected = {0, 3, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 165, 166, 167, 168};
    for (int k = 171; k <= 186; ++k)
        expected.insert(k);
    EXPECT_EQ(unreached, expected);
}
