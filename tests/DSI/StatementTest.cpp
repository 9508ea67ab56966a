// The statement base: property defaults, limits, similar values, names and
// the attribute map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "AttributeData.h"
#include "DSIStmtProperties.h"
#include "StatementFixture.h"

using namespace Talvik::DSI;
using conntest::ConnectionWorld;
using stmttest::Failure;
using stmttest::TestStatement;
using stmttest::U8;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;
using Talvik::Support::AttributeData;
using Talvik::Support::AttributeType;

namespace {

// Exercises the property store of a statement: its defaults, the range checks on new values,
// copying, and the static tables that relate attributes, keys, limits and names. The small helpers
// wrap a plain number as attribute data, pass it to the statement and turn the answer back into
// something easy to compare. Most limit cases run from a table, with a fresh statement per row so
// that no setting carries over. Failures are compared as text, with the message key followed by
// its parameters in brackets.
AttributeData* Native(uintptr_t in_value)
{
    return AttributeData::MakeNewUIntNativeAttributeData(in_value);
}

// The value is only lent to the statement. Holding it in a unique_ptr frees it even when
// IsValueSupported throws, as it does below for a key without limits.
bool Supported(DSIStatement& in_statement, DSIStmtPropertyKey in_key, uintptr_t in_value)
{
    std::unique_ptr<AttributeData> value(Native(in_value));
    return in_statement.IsValueSupported(in_key, value.get());
}

// The proposed value, or -1 for none.
long long Similar(DSIStatement& in_statement, DSIStmtPropertyKey in_key, uintptr_t in_value)
{
    // Both objects belong to this function: the value asked about and the newly made proposal. A
    // null proposal becomes -1, which none of the proposals expected here can equal.
    std::unique_ptr<AttributeData> value(Native(in_value));
    std::unique_ptr<AttributeData> similar(in_statement.GetNewSimilarValue(in_key, value.get()));
    return similar ? static_cast<long long>(similar->GetUIntNativeValue()) : -1;
}

}  // namespace

TEST(StatementTest, DefaultsAndTypes)
{
    ConnectionWorld world;
    TestStatement statement(world.connection.get());
    struct Case {
        DSIStmtPropertyKey key;
        AttributeType type;
        uintptr_t value;
    };
    // The type is listed beside the value because a getter must match the stored type; the one
    // 16-bit entry is read through its own getter in the loop.
    const Case cases[] = {
        {DSI_STMT_MAX_LENGTH, Talvik::Support::ATTR_UINT_NATIVE, 0},
        {DSI_STMT_MAX_ROWS, Talvik::Support::ATTR_UINT_NATIVE, 0},
        {DSI_STMT_QUERY_TIMEOUT, Talvik::Support::ATTR_UINT_NATIVE, 0},
        {DSI_STMT_ADVANCED_CURSOR_TYPES, Talvik::Support::ATTR_UINT16, 0},
        {DSI_STMT_RETRIEVE_DATA, Talvik::Support::ATTR_UINT_NATIVE, 1},
        {DSI_STMT_ROWSET_SIZE, Talvik::Support::ATTR_UINT_NATIVE, 1},
        {DSI_STMT_MAX_LENGTH_MAX_LIMIT, Talvik::Support::ATTR_UINT_NATIVE, 0xFFFFFFFFu},
        {DSI_STMT_ROWSET_SIZE_MIN_LIMIT, Talvik::Support::ATTR_UINT_NATIVE, 0},
        {DSI_STMT_NOSCAN, Talvik::Support::ATTR_UINT_NATIVE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        AttributeData* value = statement.GetProperty(c.key);
        EXPECT_EQ(c.type, value->GetType());
        if (c.type == Talvik::Support::ATTR_UINT16)
            EXPECT_EQ(c.value, value->GetUInt16Value());
        else
            EXPECT_EQ(c.value, value->GetUIntNativeValue());
    }
    DSIStmtPropertyMap copy;
    statement.ClonePropertyMap(copy);
    // DSI_STMT_ALL stands for no single property, so it is not stored, and asking for it below
    // fails like an unknown key.
    EXPECT_EQ(15u, copy.size());
    EXPECT_FALSE(copy.Contains(DSI_STMT_ALL));

    std::string state;
    EXPECT_EQ("DSIStmtPropNotFound [0]", Failure([&] { statement.GetProperty(DSI_STMT_ALL); }, &state));
    EXPECT_EQ("HY000", state);

    TestStatement empty(world.connection.get(), false);
    // The map still holds 15 entries from the first statement. It ends up empty, so cloning
    // replaces the contents of its target instead of adding to them.
    empty.ClonePropertyMap(copy);
    EXPECT_TRUE(copy.empty());
    // Without stored limits there is nothing to derive a proposal from, so the answer is none
    // rather than an error.
    EXPECT_EQ(-1, Similar(empty, DSI_STMT_MAX_ROWS, 5));
}

TEST(StatementTest, LimitTable)
{
    ConnectionWorld world;
    struct Case {
        const char* name;
        // Limits of DSI_STMT_MAX_ROWS to set; -1 leaves the default, -2 removes the key.
        long long max;
        long long min;
        // The value to try, whether it should be accepted, and the replacement to be proposed,
        // where -1 means no proposal.
        uintptr_t value;
        bool supported;
        long long similar;
    };
    // An accepted value gets no proposal. A rejected one is moved to the nearest limit: with 10 to
    // 1000, 5000 becomes 1000 and 3 becomes 10. Equal limits are the exception: with 100 and 100,
    // 50 is rejected without a proposal. A maximum of 0 means no upper limit, so the minimum of 10
    // still applies and 9 becomes 10.
    const Case cases[] = {
        {"defaults accept everything", -1, -1, 0xFFFFFFFFu, true, -1},
        {"defaults accept 0", -1, -1, 0, true, -1},
        {"equal limits accept only them", 100, 100, 100, true, -1},
        {"equal limits, below", 100, 100, 50, false, -1},
        {"equal limits, above", 100, 100, 500, false, -1},
        {"range, above", 1000, 10, 5000, false, 1000},
        {"range, below", 1000, 10, 3, false, 10},
        {"range, inside", 1000, 10, 500, true, -1},
        {"range, at the maximum", 1000, 10, 1000, true, -1},
        {"maximum 0 is none", 0, 10, 0xFFFFFFFFu, true, -1},
        {"maximum 0, below the minimum", 0, 10, 9, false, 10},
        {"minimum only", -2, 10, 9, false, 10},
        {"no limit keys at all", -2, -2, 7, true, -1},
        {"maximum only", 50, -2, 51, false, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestStatement statement(world.connection.get());
        // Negative markers are skipped here. For -1 the default limit stays, and for -2 the key is
        // dropped during the copy below.
        if (c.max >= 0)
            statement.SetProperty(DSI_STMT_MAX_ROWS_MAX_LIMIT, Native(static_cast<uintptr_t>(c.max)));
        if (c.min >= 0)
            statement.SetProperty(DSI_STMT_MAX_ROWS_MIN_LIMIT, Native(static_cast<uintptr_t>(c.min)));
        DSIStmtPropertyMap map;
        statement.ClonePropertyMap(map);
        // Removal is done by building a second statement without defaults and copying over the
        // entries except the unwanted limit keys. Each entry is cloned because the map keeps its
        // own objects.
        TestStatement limited(world.connection.get(), false);
        for (auto& entry : map)
            if (!((c.max == -2 && entry.first == DSI_STMT_MAX_ROWS_MAX_LIMIT) ||
                  (c.min == -2 && entry.first == DSI_STMT_MAX_ROWS_MIN_LIMIT)))
                limited.SetProperty(entry.first, entry.second->Clone());
        EXPECT_EQ(c.supported, Supported(limited, DSI_STMT_MAX_ROWS, c.value));
        EXPECT_EQ(c.similar, Similar(limited, DSI_STMT_MAX_ROWS, c.value));
    }

    TestStatement statement(world.connection.get());
    for (DSIStmtPropertyKey key : {DSI_STMT_MAX_LENGTH, DSI_STMT_QUERY_TIMEOUT, DSI_STMT_ROWSET_SIZE})
        for (uintptr_t v : {uintptr_t(0), uintptr_t(1), uintptr_t(0xFFFFFFFFu)})
            EXPECT_TRUE(Supported(statement, key, v)) << key << " " << v;
    // These two work as on/off switches: 0 and 1 are accepted and 2 is not, without any limit keys
    // being involved.
    for (DSIStmtPropertyKey key : {DSI_STMT_RETRIEVE_DATA, DSI_STMT_NOSCAN}) {
        EXPECT_TRUE(Supported(statement, key, 0));
        EXPECT_TRUE(Supported(statement, key, 1));
        EXPECT_FALSE(Supported(statement, key, 2));
    }
    // The two calls treat a key without limits differently: the support check throws, while the
    // request for a similar value quietly proposes nothing.
    EXPECT_EQ("DSIStmtPropLimitNotFound [4]",
              Failure([&] { Supported(statement, DSI_STMT_ADVANCED_CURSOR_TYPES, 0); }));
    EXPECT_EQ(-1, Similar(statement, DSI_STMT_ADVANCED_CURSOR_TYPES, 0));
    // A value of another type fails on its type, before the key is looked at.
    std::unique_ptr<AttributeData> wide(AttributeData::MakeNewWStringAttributeData(talvik_wstring(L"x")));
    EXPECT_THROW(statement.IsValueSupported(DSI_STMT_MAX_ROWS, wide.get()), ErrorException);
}

TEST(StatementTest, SetCloneAndCustomProperties)
{
    ConnectionWorld world;
    TestStatement statement(world.connection.get());
    statement.SetProperty(DSI_STMT_MAX_ROWS, Native(7));
    EXPECT_EQ(7u, statement.GetProperty(DSI_STMT_MAX_ROWS)->GetUIntNativeValue());
    // Setting the same key again replaces the earlier value.
    statement.SetProperty(DSI_STMT_MAX_ROWS, Native(8));
    EXPECT_EQ(8u, statement.GetProperty(DSI_STMT_MAX_ROWS)->GetUIntNativeValue());

    // The target is filled with an entry that the statement lacks and with a wrong value for one
    // that it has. After cloning, the first must be gone and the second must be 8 instead of 99,
    // which gives 15 entries and not 16.
    DSIStmtPropertyMap target;
    target.TakeOwnership(DSI_STMT_ALL, Native(1));
    target.TakeOwnership(DSI_STMT_MAX_ROWS, Native(99));
    statement.ClonePropertyMap(target);
    EXPECT_EQ(15u, target.size());
    EXPECT_FALSE(target.Contains(DSI_STMT_ALL));
    EXPECT_EQ(8u, target.Get(DSI_STMT_MAX_ROWS)->GetUIntNativeValue());
    // Different addresses show that the clone owns separate objects, so later changes to the
    // statement do not reach the map.
    EXPECT_NE(statement.GetProperty(DSI_STMT_MAX_ROWS), target.Get(DSI_STMT_MAX_ROWS));

    std::string state;
    // The base class knows no custom properties, so reading, asking for the type and setting all
    // fail with the same message. The state differs: HY092 for reading and HY000 for setting.
    EXPECT_FALSE(statement.IsCustomProperty(9));
    EXPECT_EQ("CustomPropNotFound [-5]", Failure([&] { statement.GetCustomProperty(-5); }, &state));
    EXPECT_EQ("HY092", state);
    EXPECT_EQ("CustomPropNotFound [9]", Failure([&] { statement.GetCustomPropertyType(9); }));
    EXPECT_EQ("CustomPropNotFound [9]",
              Failure([&] { statement.SetCustomProperty(9, Native(1)); }, &state));
    EXPECT_EQ("HY000", state);

    EXPECT_EQ(world.connection.get(), statement.GetParentConnection());
    // The statement hands out its connection's log rather than one of its own.
    EXPECT_EQ(world.connection->GetLog(), statement.GetLog());
    EXPECT_EQ(nullptr, statement.GetWarningListener());
}

TEST(StatementTest, AttributeMapNamesAndList)
{
    struct Row {
        long attribute;
        DSIStmtPropertyKey key;
    };
    const Row rows[] = {{0, DSI_STMT_QUERY_TIMEOUT},
                        {1, DSI_STMT_MAX_ROWS},
                        {2, DSI_STMT_NOSCAN},
                        {3, DSI_STMT_MAX_LENGTH},
                        {11, DSI_STMT_RETRIEVE_DATA}};
    for (const Row& r : rows) {
        // Starting from a key that no row expects makes a mapping that returns true without
        // writing visible.
        DSIStmtPropertyKey key = DSI_STMT_ALL;
        EXPECT_TRUE(DSIStmtProperties::MapStmtAttrKeyToDSIStmtPropKey(r.attribute, key));
        EXPECT_EQ(r.key, key);
    }
    // Attributes on both sides of the mapped numbers are refused, and the caller's key must stay
    // as it was, so a caller can preset a fallback.
    for (long attribute : {-1L, 4L, 5L, 9L, 10L, 12L, 10014L}) {
        DSIStmtPropertyKey key = DSI_STMT_ADVANCED_CURSOR_TYPES;
        EXPECT_FALSE(DSIStmtProperties::MapStmtAttrKeyToDSIStmtPropKey(attribute, key)) << attribute;
        EXPECT_EQ(DSI_STMT_ADVANCED_CURSOR_TYPES, key);
    }

    DSIStmtPropertyLimitKeys limits;
    // The pair is ordered maximum first, then minimum. This is an ASSERT because the two
    // comparisons below would otherwise read a pair that was never filled.
    ASSERT_TRUE(DSIStmtProperties::MapDSIStmtPropKeyToDSIStmtPropLimitations(DSI_STMT_ROWSET_SIZE, limits));
    EXPECT_EQ(DSI_STMT_ROWSET_SIZE_MAX_LIMIT, limits.first);
    EXPECT_EQ(DSI_STMT_ROWSET_SIZE_MIN_LIMIT, limits.second);
    EXPECT_FALSE(DSIStmtProperties::MapDSIStmtPropKeyToDSIStmtPropLimitations(DSI_STMT_NOSCAN, limits));

    const std::vector<DSIStmtPropertyKey>& list = DSIStmtProperties::GetPropertyList();
    // The list is shorter than the 15 defaults: the minimum rowset limit, for example, has a
    // default but is not listed. Code that walks the list therefore does not see every stored
    // property.
    EXPECT_EQ(13u, list.size());
    for (DSIStmtPropertyKey absent : {DSI_STMT_ALL, DSI_STMT_ROWSET_SIZE_MAX_LIMIT, DSI_STMT_ROWSET_SIZE_MIN_LIMIT})
        EXPECT_EQ(list.end(), std::find(list.begin(), list.end(), absent));
    EXPECT_EQ(15u, DSIStmtProperties::GetDefaultStatementProperties().size());

    EXPECT_EQ("DSI_STMT_ALL", U8(DSIStmtProperties::GetPropertyName(DSI_STMT_ALL)));
    EXPECT_EQ("DSI_STMT_ROWSET_SIZE_MIN_LIMIT",
              U8(DSIStmtProperties::GetPropertyName(DSI_STMT_ROWSET_SIZE_MIN_LIMIT)));
    EXPECT_EQ("DSI_STMT_NOSCAN", U8(DSIStmtProperties::GetPropertyName(DSI_STMT_NOSCAN)));
    // The two unknown keys fail on different checks. For 50 the lookup lands on an entry whose key
    // is another one, while for 200 it finds no entry at all. Either way the process ends, so a
    // caller must pass a known key.
    EXPECT_DEATH(DSIStmtProperties::GetPropertyName(static_cast<DSIStmtPropertyKey>(50)),
                 "it->first == in_key");
    EXPECT_DEATH(DSIStmtProperties::GetPropertyName(static_cast<DSIStmtPropertyKey>(200)),
                 "m_entries.end\\(\\) != it");
}
