// The data-store connection base: its properties and defaults, Reset, the
// settings checks, locale and data-source name, the connect-flow defaults and
// the conversion machinery it owns.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <set>
#include <vector>

#include "ConnectionFixture.h"
#include "DSIColumnMetadata.h"
#include "DSIConnProperties.h"
#include "DSIMetadataFilterFactory.h"
#include "IMetadataFilterFactory.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TalvikSettingReader.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::DSI;
using namespace conntest;
using Talvik::Support::AttributeType;
using Talvik::Support::ConnectionSetting;
using Talvik::Support::ErrorException;
using Talvik::Support::SQLState;
using Talvik::Support::Variant;
using Talvik::Support::ATTR_INT16;
using Talvik::Support::ATTR_INT32;
using Talvik::Support::ATTR_UINT16;
using Talvik::Support::ATTR_UINT32;
using Talvik::Support::ATTR_UINT_NATIVE;
using Talvik::Support::ATTR_WSTRING;

namespace {

// Runs the call and gives the ErrorException it throws ("no exception" when none).
std::string Failure(const std::function<void()>& in_call, std::string* out_state = nullptr)
{
    // Only ErrorException is caught. An exception of another type passes through to gtest and
    // fails the test, and out_state keeps its old content when nothing is thrown.
    try {
        in_call();
    } catch (ErrorException& e) {
        // A custom state takes precedence over the one looked up from the state key. The SQLState
        // temporary lives until the end of the full statement, so its characters are copied into
        // out_state before it goes away.
        if (out_state)
            *out_state = e.HasCustomState() ? e.GetCustomState().c_str()
                                            : SQLState(e.GetStateKey()).c_str();
        // The result is the message key, or the text if the exception carries one, followed by
        // each parameter in brackets: key InvalidCurrentCatalog with the parameter nope gives
        // "InvalidCurrentCatalog [nope]". The tests compare against this form.
        std::string text = U8(e.GetMessageKeyOrText());
        for (const talvik_wstring& p : e.GetMessageParams())
            text += " [" + U8(p) + "]";
        return text;
    }
    return "no exception";
}

// For keys that hold a wide string. A key without a value makes GetProperty throw, so the caller
// sees an exception and not an empty text.
std::string Text(IConnection& in_connection, DSIConnPropertyKey in_key)
{
    return U8(*in_connection.GetProperty(in_key)->GetWStringValue());
}

// The stored defaults as the connection's contract lists them, by key number:
// text, number (the conversion masks among them) or a copy of a driver property.
// Key 13 (the collation sequence) and 173 (the application encoding) are
// computed and checked on their own.
struct ListedDefault {
    int32_t key;
    AttributeType type;
    const char* text;     // ATTR_WSTRING
    uint32_t number;      // the numeric types; the driver property of a copy
    bool driverCopy;
};

// The groups add up to 184 rows: 32 texts, 28 UINT16 values, 59 nonzero and 50 zero UINT32 values,
// 5 single rows and 10 driver copies. With the two computed keys, 13 and 173, that makes the 186
// keys of the property list. A new key needs a row here, or the count in ExpectDefaults fails.
std::vector<ListedDefault> ListedDefaults()
{
    std::vector<ListedDefault> d;
    const std::pair<int32_t, const char*> texts[] = {
        {1, "Y"},  {2, "Y"},   {9, "Y"},  {10, "."},   {11, "catalog"}, {14, "Y"},  {22, ""},
        {40, "Y"}, {41, "TEXT"}, {42, "00.00.0000"}, {46, "Y"}, {55, "Y"}, {58, "\""}, {61, "N"},
        {62, ""},  {63, "Y"},  {80, "N"}, {86, "N"},   {87, "Y"},  {93, "N"},   {94, "Y"},  {96, ""},
        {97, "N"}, {99, "schema"}, {101, ""}, {102, ""}, {132, "table"}, {139, ""}, {150, "N"},
        {151, "\\"}, {167, ""}, {171, ""}};
    for (const auto& t : texts)
        d.push_back({t.first, ATTR_WSTRING, t.second, 0, false});
    const std::pair<int32_t, uint32_t> uint16s[] = {
        {8, 1},  {28, 2}, {37, 1}, {38, 1}, {56, 2}, {57, 4}, {76, 255}, {81, 256}, {89, 1}, {98, 3},
        {3, 0},  {15, 0}, {66, 0}, {68, 0}, {69, 0}, {70, 0}, {71, 0},   {72, 0},   {73, 0}, {74, 0},
        {75, 0}, {78, 0}, {83, 0}, {84, 0}, {85, 0}, {88, 0}, {136, 0},  {166, 0}};
    for (const auto& n : uint16s)
        d.push_back({n.first, ATTR_UINT16, nullptr, n.second, false});
    const std::pair<int32_t, uint32_t> uint32s[] = {
        {4, 127},    {5, 1},      {6, 256},     {12, 31},     {18, 1},      {19, 1},   {24, 4096},
        {26, 1},     {27, 3},     {43, 65535},  {45, 1},      {60, 7},      {90, 0xFFFFFF},
        {92, 127},   {95, 1},     {100, 31},    {103, 1},     {104, 0x77FFF}, {105, 31}, {131, 7},
        {133, 511},  {134, 511},  {135, 0xFFFFF}, {137, 1},   {138, 3},     {149, 3},  {154, 7},
        {158, 0x3F07}, {159, 16}, {160, 346},   {161, 16},    {162, 15},    {163, 6},  {164, 13},
        // the conversion masks, BIGINT to WVARCHAR
        {106, 0xF87FFF}, {107, 0xE40F01}, {108, 0xE47FFF}, {109, 0x1FFFFFF}, {110, 0x1E00F01},
        {111, 0xE28F01}, {112, 0xF863FF}, {113, 0xF87FFF}, {114, 0xF87FFF}, {115, 0xF87FFF},
        {116, 0xE86F1F}, {117, 0xF06F1F}, {118, 0xE40F01}, {119, 0x1FBF3FF}, {120, 0xF863FF},
        {121, 0xF87FFF}, {122, 0xF87FFF}, {123, 0xE30F01}, {124, 0xE38F01}, {125, 0xF87FFF},
        {126, 0xE40F01}, {127, 0x1FFFFFF}, {128, 0x1FFFFFF}, {129, 0x1FBF3FF}, {130, 0x1FFFFFF}};
    for (const auto& n : uint32s)
        d.push_back({n.first, ATTR_UINT32, nullptr, n.second, false});
    const int32_t uint32Zeros[] = {7,   16,  20,  21,  23,  29,  30,  31,  32,  33,  34,  35,  36,
                                   44,  47,  48,  49,  50,  51,  52,  53,  54,  59,  64,  65,  67,
                                   77,  79,  82,  140, 141, 142, 143, 144, 145, 146, 147, 148, 152,
                                   153, 155, 156, 157, 165, 172, 174, 175, 176, 177, 178};
    for (int32_t k : uint32Zeros)
        d.push_back({k, ATTR_UINT32, nullptr, 0, false});
    d.push_back({91, ATTR_INT16, nullptr, 1, false});
    d.push_back({168, ATTR_INT16, nullptr, 1, false});
    d.push_back({17, ATTR_INT32, nullptr, 0, false});
    d.push_back({25, ATTR_UINT_NATIVE, nullptr, 0, false});
    d.push_back({39, ATTR_UINT_NATIVE, nullptr, 0, false});
    // Pairs of connection key and driver property number. For example {181, 25} says that
    // connection key 181 must equal driver property 25, whatever the driver holds at that moment.
    const std::pair<int32_t, uint32_t> copies[] = {{169, 3},  {170, 5},  {179, 17}, {180, 21}, {181, 25},
                                                   {182, 26}, {183, 27}, {184, 32}, {185, 14}, {186, 15}};
    // The type follows from the key number: 169 and 170 are wide strings, 179 to 184 are UINT32,
    // and 185 and 186 are INT16. These match the types that ConnDriver puts in, because a copy
    // keeps the driver's type.
    for (const auto& c : copies)
        d.push_back({c.first, c.first < 179 ? ATTR_WSTRING : c.first < 185 ? ATTR_UINT32 : ATTR_INT16,
                     nullptr, c.second, true});
    return d;
}

// Every key holds the listed default in the listed type; the driver's
// properties are copies, not the driver's own objects.
void ExpectDefaults(ConnectionWorld& io_world)
{
    TestConnection& c = *io_world.connection;
    // Starts with the two computed keys, so that the insert below fails for a key listed twice and
    // the final size of 186 fails for a key left out.
    std::set<int32_t> listed = {13, 173};
    for (const ListedDefault& d : ListedDefaults()) {
        const DSIConnPropertyKey key = static_cast<DSIConnPropertyKey>(d.key);
        SCOPED_TRACE(U8(DSIConnProperties::GetInstance().GetPropertyName(key)));
        EXPECT_TRUE(listed.insert(d.key).second);
        AttributeData* value = c.GetProperty(key);
        // The fatal check stops this helper only. The test that called it goes on with its next
        // statement, already marked as failed.
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetType(), d.type);
        if (d.driverCopy) {
            // Read from the driver now and not from a fixed number, so the same helper works after
            // a test has changed a driver property and reset the connection.
            AttributeData* driverValue =
                io_world.driver.GetProperty(static_cast<DSIDriverPropertyKey>(d.number));
            // The values must be equal but the objects distinct. The driver frees its object when
            // Set replaces the value, which would leave a shared pointer in the connection
            // dangling.
            EXPECT_NE(value, driverValue);
            EXPECT_TRUE(*value == *driverValue);
        } else if (d.type == ATTR_WSTRING) {
            EXPECT_EQ(U8(*value->GetWStringValue()), d.text);
        } else {
            // Comparing decimal text lets one branch serve the signed, unsigned and native number
            // types. The mask 0x3F07, for example, must print as 16135. The type itself was
            // checked above.
            EXPECT_EQ(U8(value->ToString()), std::to_string(d.number));
        }
    }
    EXPECT_EQ(listed.size(), 186u);
    // The two computed keys are checked here for their type alone; DefaultsAfterConstruction
    // compares their values.
    EXPECT_EQ(c.GetProperty(DSI_CONN_COLLATION_SEQ)->GetType(), ATTR_WSTRING);
    EXPECT_EQ(c.GetProperty(DSI_CONN_APP_CHAR_ENCODING)->GetType(), ATTR_INT16);
    // Key 0 stands for no single property, so reading it must fail like a missing value, with the
    // key's name as the parameter.
    EXPECT_EQ(Failure([&] { c.GetProperty(DSI_CONN_ALL); }), "DSIConnPropNotFound [DSI_CONN_ALL]");
}

}  // namespace

TEST(ConnectionTest, DefaultsAfterConstruction)
{
    // The members of the world are destroyed in reverse order, so the connection goes first, then
    // the environment and the driver that it refers to.
    ConnectionWorld w;
    ExpectDefaults(w);
    TestConnection& c = *w.connection;
    // The table check compares text forms. These reads go through the typed getters and the named
    // keys, so they also tie names to numbers, such as DSI_CONN_PACKET_SIZE to the row with 4096.
    EXPECT_EQ(Text(c, DSI_CONN_IDENTIFIER_QUOTE_CHAR), "\"");
    EXPECT_EQ(Text(c, DSI_CONN_SEARCH_PATTERN_ESCAPE), "\\");
    EXPECT_EQ(c.GetProperty(DSI_CONN_MAX_IDENTIFIER_LEN)->GetUInt16Value(), 255);
    EXPECT_EQ(c.GetProperty(DSI_CONN_PACKET_SIZE)->GetUInt32Value(), 4096u);
    EXPECT_EQ(c.GetProperty(DSI_CONN_NUMERIC_FUNCTIONS)->GetUInt32Value(), 0xFFFFFFu);
    EXPECT_EQ(c.GetProperty(DSI_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS)->GetUInt32Value(), 0x1FFFFFFu);
    EXPECT_EQ(c.GetProperty(DSI_CONN_SQL92_PREDICATES)->GetUInt32Value(), 0x3F07u);
    EXPECT_EQ(c.GetProperty(DSI_CONN_ODBC_SQL_CONFORMANCE)->GetInt16Value(), 1);
    EXPECT_EQ(c.GetProperty(DSI_CONN_ANSI_APP)->GetInt32Value(), 0);
    EXPECT_EQ(c.GetProperty(DSI_CONN_QUIET_MODE)->GetUIntNativeValue(), 0u);
    // The four capability groups.
    EXPECT_EQ(Text(c, DSI_CONN_CATALOG_NAME), "Y");
    EXPECT_EQ(Text(c, DSI_CONN_CATALOG_TERM), "catalog");
    EXPECT_EQ(c.GetProperty(DSI_CONN_CATALOG_USAGE)->GetUInt32Value(), 31u);
    EXPECT_EQ(c.GetProperty(DSI_CONN_ACCESS_MODE)->GetUInt32Value(), 0u);
    EXPECT_EQ(Text(c, DSI_CONN_DATA_SOURCE_READ_ONLY), "Y");
    EXPECT_EQ(Text(c, DSI_CONN_SCHEMA_TERM), "schema");
    EXPECT_EQ(c.GetProperty(DSI_CONN_MAX_SCHEMA_NAME_LEN)->GetUInt16Value(), 256);
    EXPECT_EQ(Text(c, DSI_CONN_PROCEDURE_TERM), "");
    EXPECT_EQ(Text(c, DSI_CONN_PROCEDURES), "N");
    // Computed ones.
    EXPECT_EQ(c.GetProperty(DSI_CONN_APP_CHAR_ENCODING)->GetInt16Value(),
              static_cast<int16_t>(talvik_wstring::s_appCharEncoding));
    EXPECT_EQ(Text(c, DSI_CONN_COLLATION_SEQ),
              std::string(talvik_wstring::GetEncodingName(talvik_wstring::s_databaseWCharEncoding)) +
                  "_BINARY");
    EXPECT_EQ(Text(c, DSI_CONN_DRIVER_NAME), "libplenth.so");
    EXPECT_EQ(c.GetProperty(DSI_CONN_WIDE_STRING_DATA_ENCODING)->GetInt16Value(), 6);

    // Without defaults nothing is stored.
    TestConnection bare(&w.environment, false);
    EXPECT_EQ(Failure([&] { bare.GetProperty(DSI_CONN_ACCESSIBLE_TABLES); }),
              "DSIConnPropNotFound [DSI_CONN_ACCESSIBLE_TABLES]");
}

TEST(ConnectionTest, ResetStoresEveryDefaultAgainInOrder)
{
    ConnectionWorld w;
    TestConnection& c = *w.connection;
    // Three changes that Reset has to undo or pick up: two properties with values other than their
    // defaults, and a new driver name. The connection keeps its old copy of the driver name until
    // the Reset.
    c.SetProperty(DSI_CONN_DBMS_NAME, AttributeData::MakeNewWStringAttributeData(talvik_wstring(L"Plenth")));
    c.SetProperty(DSI_CONN_TXN_CAPABLE, AttributeData::MakeNewUInt16AttributeData(2));
    w.driver.Set(DSI_DRIVER_DRIVER_NAME, AttributeData::MakeNewWStringAttributeData(talvik_wstring(L"other.so")));
    // Drops the two keys recorded by the calls above. The defaults stored during construction are
    // not in the record, since a virtual call made in a base constructor does not reach the
    // override in TestConnection.
    c.m_stored.clear();

    c.Reset();
    EXPECT_EQ(c.m_resets, 1);
    ExpectDefaults(w);
    EXPECT_EQ(Text(c, DSI_CONN_DBMS_NAME), "TEXT");
    EXPECT_EQ(Text(c, DSI_CONN_DRIVER_NAME), "other.so");

    // Through the virtual SetProperty: the capability groups first, the
    // driver's copies last, each key once.
    ASSERT_EQ(c.m_stored.size(), 186u);
    // The order is pinned for the first ten and the last ten keys. For the 166 between them only
    // their presence is checked.
    const std::vector<DSIConnPropertyKey> first(c.m_stored.begin(), c.m_stored.begin() + 10);
    EXPECT_EQ(first, (std::vector<DSIConnPropertyKey>{
                         DSI_CONN_CATALOG_NAME, DSI_CONN_CATALOG_TERM, DSI_CONN_CATALOG_USAGE,
                         DSI_CONN_ACCESS_MODE, DSI_CONN_DATA_SOURCE_READ_ONLY, DSI_CONN_SCHEMA_TERM,
                         DSI_CONN_SCHEMA_USAGE, DSI_CONN_MAX_SCHEMA_NAME_LEN,
                         DSI_CONN_PROCEDURE_TERM, DSI_CONN_PROCEDURES}));
    const std::vector<DSIConnPropertyKey> last(c.m_stored.end() - 10, c.m_stored.end());
    EXPECT_EQ(last, (std::vector<DSIConnPropertyKey>{
                        DSI_CONN_DRIVER_NAME, DSI_CONN_DRIVER_VER,
                        DSI_CONN_KEEP_NUMSTRING_LEADING_ZERO, DSI_CONN_PAD_LEADING_INTERVAL_FIELD,
                        DSI_CONN_KEEP_TIMESTAMPSTRING_FRACTION_ZERO,
                        DSI_CONN_KEEP_TIMESTRING_FRACTION_ZERO, DSI_CONN_TRUNCATE_NUMSTRING_ZERO,
                        DSI_CONN_ENABLE_DEFAULT_ENCODING_FOR_BINARY_CONVERSION,
                        DSI_CONN_STRING_DATA_ENCODING, DSI_CONN_WIDE_STRING_DATA_ENCODING}));
    // With 186 entries in the vector, 186 distinct values in the set mean that no key was stored
    // twice.
    EXPECT_EQ(std::set<DSIConnPropertyKey>(c.m_stored.begin(), c.m_stored.end()).size(), 186u);
}

TEST(ConnectionTest, FailedResetsClearTheFlagAndPassTheErrorOn)
{
    ConnectionWorld w;
    TestConnection& c = *w.connection;
    // Stands in for a driver whose own part of Reset fails. DoReset counts the call before it runs
    // this, so the failed attempt still adds one to m_resets.
    c.m_onReset = [] { throw DSIException(talvik_wstring(L"ResetFailed")); };
    // A value other than the default 4096, so that the check after the failed Reset can tell that
    // the defaults were really stored again.
    c.SetProperty(DSI_CONN_PACKET_SIZE, AttributeData::MakeNewUInt32AttributeData(1));
    EXPECT_EQ(Failure([&] { c.Reset(); }), "ResetFailed");
    // The defaults were stored before the driver's part failed.
    ExpectDefaults(w);
    c.m_onReset = nullptr;
    // This call works only if the failed Reset cleared m_isBeingReset on its way out. With the
    // flag still set, the assertion at the start of Reset would end the process.
    c.Reset();
    EXPECT_EQ(c.m_resets, 2);
    ExpectDefaults(w);

    // A driver property that went missing fails the Reset the same way.
    w.driver.Remove(DSI_DRIVER_DRIVER_VER);
    EXPECT_EQ(Failure([&] { c.Reset(); }), "DSIDriverPropNotFound");
    // The count stays at 2 because copying the driver's properties comes before DoReset, so the
    // driver's own part was not reached.
    EXPECT_EQ(c.m_resets, 2);
    w.driver.Set(DSI_DRIVER_DRIVER_VER, AttributeData::MakeNewWStringAttributeData(talvik_wstring(L"2")));
    c.Reset();
    EXPECT_EQ(c.m_resets, 3);
    // ... and a construction.
    w.driver.Remove(DSI_DRIVER_WIDE_STRING_DATA_ENCODING);
    // The constructor copies the driver's properties too, so the exception leaves it and no object
    // comes into being. The connection in w is not affected, as it holds its own copies.
    EXPECT_EQ(Failure([&] { TestConnection failed(&w.environment); }), "DSIDriverPropNotFound");
}

TEST(ConnectionDeathTest, BrokenInvariants)
{
    ConnectionWorld w;
    TestConnection& c = *w.connection;
    // DoReset runs while the flag is set, so calling Reset from it is a nested Reset and must trip
    // the assertion.
    c.m_onReset = [&] { c.Reset(); };
    // gtest runs the statement in a child process and matches the pattern against its error
    // output. The flag set there does not change the connection in this process, so c can be used
    // again for the next check. These checks need a build in which the assertions are active.
    EXPECT_DEATH(c.Reset(), "!m_isBeingReset");
    EXPECT_DEATH(c.SetProperty(DSI_CONN_USER_NAME, nullptr), "in_value");
    EXPECT_DEATH(TestConnection(nullptr), "m_environment");
}

TEST(ConnectionTest, CurrentCatalogIsCheckedOutsideReset)
{
    ConnectionWorld w;
    TestConnection& c = *w.connection;
    // The empty name is listed as bad for the last part of the test: the default catalog is empty,
    // and Reset could not store it if the check ran then.
    c.m_badCatalogs = {L"nope", L""};
    c.SetProperty(DSI_CONN_CURRENT_CATALOG, AttributeData::MakeNewWStringAttributeData(talvik_wstring(L"dev")));
    std::string state;
    // The check comes before the value is stored, so after the failure the property still reads
    // dev, the last accepted name.
    EXPECT_EQ(Failure([&] {
                  c.SetProperty(DSI_CONN_CURRENT_CATALOG,
                                AttributeData::MakeNewWStringAttributeData(talvik_wstring(L"nope")));
              }, &state),
              "InvalidCurrentCatalog [nope]");
    EXPECT_EQ(state, "3D000");
    EXPECT_EQ(Text(c, DSI_CONN_CURRENT_CATALOG), "dev");
    // A value of the wrong type is refused (and freed) too.
    EXPECT_NE(Failure([&] {
                  c.SetProperty(DSI_CONN_CURRENT_CATALOG, AttributeData::MakeNewUInt32AttributeData(1));
              }), "no exception");
    // Reset stores the empty default although the check would refuse it.
    c.Reset();
    EXPECT_EQ(Text(c, DSI_CONN_CURRENT_CATALOG), "");
}

TEST(ConnectionTest, ClonedPropertiesAreIndependent)
{
    ConnectionWorld w;
    TestConnection& c = *w.connection;
    DSIConnPropertyMap copy;
    // An entry that the connection itself does not have. It must be gone afterwards, which shows
    // that cloning replaces the target's content and does not merge into it: 186 entries, not 187.
    copy.TakeOwnership(DSI_CONN_ALL, AttributeData::MakeNewUInt32AttributeData(9));
    c.ClonePropertyMap(copy);
    EXPECT_EQ(copy.size(), 186u);
    EXPECT_FALSE(copy.Contains(DSI_CONN_ALL));
    // Changed after the clone, so the copy must still hold the empty default.
    c.SetProperty(DSI_CONN_USER_NAME, AttributeData::MakeNewWStringAttributeData(talvik_wstring(L"ann")));
    EXPECT_EQ(U8(*copy.Get(DSI_CONN_USER_NAME)->GetWStringValue()), "");
    // Equal values in separate objects. Each map frees its own, so a shared pointer would be freed
    // twice.
    EXPECT_NE(copy.Get(DSI_CONN_PACKET_SIZE), c.GetProperty(DSI_CONN_PACKET_SIZE));
    EXPECT_TRUE(*copy.Get(DSI_CONN_PACKET_SIZE) == *c.GetProperty(DSI_CONN_PACKET_SIZE));
}

TEST(ConnectionTest, SettingVerification)
{
    // The keys are written in one case here and asked for in another below, since lookups in the
    // setting maps ignore case.
    DSIConnSettingRequestMap settings;
    settings[talvik_wstring(L"Server")] = Variant(talvik_wstring(L"db.example"));
    settings[talvik_wstring(L"Empty")] = Variant(talvik_wstring(L""));
    DSIConnSettingResponseMap response;

    // A setting that passes adds nothing to the response, which is why the map is still empty
    // after both calls. The second passes although its value is empty, because the last argument
    // allows that.
    EXPECT_TRUE(DSIConnection::VerifyRequiredSetting(talvik_wstring(L"SERVER"), settings, response));
    EXPECT_TRUE(DSIConnection::VerifyOptionalSetting(talvik_wstring(L"empty"), settings, response, true));
    EXPECT_TRUE(response.empty());

    // Present but empty counts as missing; the suggested value is "?".
    EXPECT_FALSE(DSIConnection::VerifyRequiredSetting(talvik_wstring(L"Empty"), settings, response));
    ASSERT_EQ(response.size(), 1u);
    // The record is found whatever the case of the key, while its label keeps the spelling "Empty"
    // for display.
    ConnectionSetting* empty = response.Get(talvik_wstring(L"EMPTY"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsRequired());
    EXPECT_FALSE(empty->AllowsEmpty());
    talvik_wstring label;
    empty->GetLabel(label);
    EXPECT_EQ(U8(label), "Empty");
    ASSERT_EQ(empty->GetValues().size(), 1u);
    EXPECT_EQ(empty->GetValues()[0].GetStringValue(), "?");

    // Verifying again, in another case, replaces the record.
    const std::vector<Variant> modes = {Variant("disable"), Variant("require")};
    // This overload takes the values to offer in place of "?". It has no argument that allows an
    // empty value, so the empty setting counts as missing although it is optional.
    EXPECT_FALSE(DSIConnection::VerifyOptionalSetting(talvik_wstring(L"EMPTY"), settings, modes, response));
    ASSERT_EQ(response.size(), 1u);
    // Fetched again because the earlier pointer belongs to the record that was just replaced. The
    // size of 1 shows that "Empty" and "EMPTY" share one entry.
    ConnectionSetting* replaced = response.Get(talvik_wstring(L"empty"));
    EXPECT_TRUE(replaced->IsOptional());
    ASSERT_EQ(replaced->GetValues().size(), 2u);
    EXPECT_EQ(replaced->GetValues()[1].GetStringValue(), "require");

    // Here the key is absent, not just empty. Allowing empty values does not help then: the call
    // returns false and the record carries the permission along.
    EXPECT_FALSE(DSIConnection::VerifyOptionalSetting(talvik_wstring(L"Port"), settings, response, true));
    EXPECT_TRUE(response.Get(talvik_wstring(L"port"))->AllowsEmpty());
    EXPECT_EQ(response.size(), 2u);

    // The lookups.
    const Variant* found = nullptr;
    // Three ways to treat a missing key: GetOptionalSetting returns false,
    // GetOptionalSettingOrDefault gives back the fallback, and GetRequiredSetting throws with the
    // key as parameter and SQL state 28000.
    EXPECT_TRUE(DSIConnection::GetOptionalSetting(talvik_wstring(L"server"), settings, &found));
    EXPECT_EQ(found->GetStringValue(), "db.example");
    EXPECT_FALSE(DSIConnection::GetOptionalSetting(talvik_wstring(L"Port"), settings, &found));
    const Variant fallback("5439");
    EXPECT_EQ(DSIConnection::GetOptionalSettingOrDefault(talvik_wstring(L"Port"), settings, fallback)
                  .GetStringValue(), "5439");
    EXPECT_EQ(DSIConnection::GetRequiredSetting(talvik_wstring(L"SERVER"), settings).GetStringValue(),
              "db.example");
    std::string state;
    EXPECT_EQ(Failure([&] { DSIConnection::GetRequiredSetting(talvik_wstring(L"UID"), settings); }, &state),
              "DSIReqSettingNotFound [UID]");
    EXPECT_EQ(state, "28000");
}

TEST(ConnectionTest, LocaleAndDataSourceNameAreKeptUntilReset)
{
    ConnectionWorld w;
    TestConnection& c = *w.connection;
    // This early read matters for the rest of the test. It makes the connection look for the name
    // while it has no settings, and the empty answer is remembered.
    EXPECT_EQ(U8(c.GetDataSourceName()), "");

    DSIConnSettingRequestMap settings;
    settings[talvik_wstring(L"dsn")] = Variant(talvik_wstring(L"Sales"));
    settings[talvik_wstring(L"Locale")] = Variant(talvik_wstring(L"de-DE"));
    settings[talvik_wstring(L"PWD")] = Variant(talvik_wstring(L"secret"));
    c.SetConnectionSettings(settings);
    // The name was looked for before the settings came: not again until Reset.
    EXPECT_EQ(U8(c.GetDataSourceName()), "");
    // The locale was not read before the settings came, so this first read finds de-DE and keeps
    // it. That is why the fr-FR given next has no effect.
    EXPECT_EQ(c.GetLocale(), "de-DE");

    DSIConnSettingRequestMap other;
    other[talvik_wstring(L"LOCALE")] = Variant(talvik_wstring(L"fr-FR"));
    c.SetConnectionSettings(other);
    EXPECT_EQ(c.GetLocale(), "de-DE");

    // Makes the first map the latest one given before the Reset. Reset drops the remembered name
    // and locale but not the settings, so the next reads look again and find Sales and de-DE.
    c.SetConnectionSettings(settings);
    c.Reset();
    EXPECT_EQ(U8(c.GetDataSourceName()), "Sales");
    EXPECT_EQ(c.GetLocale(), "de-DE");

    // Only the behaviour keys and the DSN are kept.
    TestConnection fresh(&w.environment);
    fresh.SetConnectionSettings(settings);
    EXPECT_EQ(fresh.GetLocale(), "de-DE");
    // Without a locale among its settings, the connection falls back to the locale from the
    // driver's own configuration.
    TestConnection noLocale(&w.environment);
    DSIConnSettingRequestMap onlyPassword;
    onlyPassword[talvik_wstring(L"PWD")] = Variant(talvik_wstring(L"secret"));
    noLocale.SetConnectionSettings(onlyPassword);
    EXPECT_EQ(noLocale.GetLocale(), Talvik::Support::TalvikSettingReader::GetDriverLocale());
}

namespace {

// Answers the prompt with a fixed result after changing the settings.
class PromptingConnection : public TestConnection {
public:
    using TestConnection::TestConnection;
    using IConnection::Connect;
    using IConnection::PromptDialog;
    using IConnection::UpdateConnectionSettings;

    // Adds UID before it returns, whatever the answer. The map has then changed even when the
    // prompt is refused, and it is up to the caller to keep or drop the change.
    bool PromptDialog(DSIConnSettingResponseMap&, DSIConnSettingRequestMap& io_settings, void*,
                      PromptType in_type) override
    {
        io_settings[talvik_wstring(L"UID")] = Variant(talvik_wstring(L"typed"));
        m_promptType = in_type;
        return m_answer;
    }
    // Keeps only the number of settings, enough to show that the form taking a request passed its
    // map on to this one.
    void Connect(const DSIConnSettingRequestMap& in_settings) override
    {
        m_connected = in_settings.size();
    }
    // UID is required here, so a request without it leaves a UID record in the response.
    void UpdateConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                  DSIConnSettingResponseMap& io_response) override
    {
        VerifyRequiredSetting(talvik_wstring(L"UID"), in_settings, io_response);
    }

    bool m_answer = true;
    // Starts with a value other than the one the first prompt passes, so the test can see that the
    // argument arrived.
    PromptType m_promptType = PROMPT_ALL;
    size_t m_connected = 0;
};

// Records what the connection writes back.
class RecordingRequest : public ConnectionSettingsRequest {
public:
    // Notes the call as key=value in call order and leaves the settings map alone, so GetSettings
    // keeps returning what the test put in.
    void AddOrUpdateConnectionSetting(const talvik_wstring& in_key, const Variant& in_value) override
    {
        added.push_back(U8(in_key) + "=" + in_value.GetStringValue());
    }
    const DSIConnSettingRequestMap& GetSettings() const override { return settings; }
    bool IsUserInputSetting(const talvik_wstring&) const override { return false; }
    void RemoveConnectionSetting(const talvik_wstring&) override {}
    bool AreSettingsModifiable() const override { return true; }

    DSIConnSettingRequestMap settings;
    std::vector<std::string> added;
};

}  // namespace

TEST(ConnectionTest, RequestFormsAndBaseConnectFlow)
{
    ConnectionWorld w;
    PromptingConnection c(&w.environment);
    RecordingRequest request;
    request.settings[talvik_wstring(L"Server")] = Variant(talvik_wstring(L"db"));
    DSIConnSettingResponseMap response;

    c.m_answer = false;
    // The form taking a request works on a copy of the settings. After a refusal the typed UID
    // must not be written back, so the record stays empty.
    EXPECT_FALSE(c.PromptDialog(response, request, nullptr, PROMPT_REQUIRED));
    EXPECT_TRUE(request.added.empty());
    EXPECT_EQ(c.m_promptType, PROMPT_REQUIRED);
    c.m_answer = true;
    EXPECT_TRUE(c.PromptDialog(response, request, nullptr, PROMPT_ALL));
    // After an accepted prompt the whole map is written back, the unchanged Server as well as the
    // new UID, in the order of the map.
    EXPECT_EQ(request.added, (std::vector<std::string>{"Server=db", "UID=typed"}));

    // The cast selects the form that takes a request. It hands the request's settings to the form
    // taking a map, which the class above overrides.
    c.Connect(static_cast<const ConnectionSettingsRequest&>(request));
    // One setting and not two, because the write-back went into the list of recorded calls and not
    // into the map.
    EXPECT_EQ(c.m_connected, 1u);
    c.UpdateConnectionSettings(static_cast<const ConnectionSettingsRequest&>(request), response);
    // The record was added under UID and is found under uid.
    EXPECT_TRUE(response.Contains(talvik_wstring(L"uid")));
    EXPECT_TRUE(c.CanPrompt(request));

    // The bases of the settings-map forms refuse.
    TestConnection& base = *w.connection;
    DSIConnSettingRequestMap settings;
    // TestConnection does not override the map form, so the request goes on to the base version,
    // which throws. A driver has to override at least one of the two forms.
    EXPECT_EQ(Failure([&] { base.Connect(request); }),
              "Connect(const ConnectionSettingsRequest& in_connSettingsRequest) must be implemented");
    EXPECT_EQ(Failure([&] { base.UpdateConnectionSettings(request, response); }),
              "UpdateConnectionSettings(const ConnectionSettingsRequest& in_connectionSettingsHelper, "
              "DSIConnSettingResponseMap& out_connectionSettings) must be implemented");
    EXPECT_EQ(Failure([&] { base.PromptDialog(response, request, nullptr, PROMPT_ALL); }),
              "Talvik::DSI::IConnection::PromptDialog not implemented");
    // The request class has defaults of its own: asking for the ODBC section fails, and
    // HasOdbcSettings tells a caller beforehand that there is none.
    EXPECT_EQ(Failure([&] { request.GetOdbcSectionSettings(); }), "FuncNotSupported");
    EXPECT_FALSE(request.HasOdbcSettings());
    // The base version adds nothing, so the empty map has to come back empty.
    base.UpdateResultConnectionString(settings);
    EXPECT_TRUE(settings.empty());

    const DefaultConnStrBehaviourMap& behaviours = base.GetDefaultConnStrBehaviour();
    ASSERT_EQ(behaviours.size(), 1u);
    EXPECT_EQ(U8(behaviours.at(DEFAULT_CONN_STR_LOCALE)), "LOCALE");

    // The connection only stores the handle and gives it back, so the address of a local object
    // will do.
    base.SetAppDialogInfo(true, &w);
    EXPECT_TRUE(base.IsDialogAllowed());
    EXPECT_EQ(base.GetParentWindowHandle(), &w);
}

TEST(ConnectionTest, SupportedValuesAndCredentialKeys)
{
    ConnectionWorld w;
    TestConnection& c = *w.connection;
    struct ValueCase {
        DSIConnPropertyKey key;
        uint32_t value;
        bool supported;
    };
    // Access mode and autocommit accept 0 and 1 and refuse 2. The other two keys in the table have
    // no such limit, so a packet size of 2 passes here.
    for (const ValueCase& v : {ValueCase{DSI_CONN_ACCESS_MODE, 0, true}, ValueCase{DSI_CONN_ACCESS_MODE, 1, true},
                               ValueCase{DSI_CONN_ACCESS_MODE, 2, false}, ValueCase{DSI_CONN_AUTOCOMMIT, 2, false},
                               ValueCase{DSI_CONN_AUTOCOMMIT, 1, true}, ValueCase{DSI_CONN_PACKET_SIZE, 2, true},
                               ValueCase{DSI_CONN_LOGIN_TIMEOUT, 99, true}}) {
        AutoPtr<AttributeData> value(AttributeData::MakeNewUInt32AttributeData(v.value));
        EXPECT_EQ(c.IsValueSupported(v.key, *value), v.supported) << v.key << " " << v.value;
        AttributeData same(v.value, AttributeData::TypeTag<Talvik::Support::ATTR_UINT32>());
        // False means that the connection offers no replacement. The value must stay as it was
        // even when it is not supported, such as 2 for the access mode.
        EXPECT_FALSE(c.GetNewSimilarValue(v.key, same));
        EXPECT_EQ(same.GetUInt32Value(), v.value);
    }
    // Case does not matter, but the whole key has to match: UIDX begins with a credential key and
    // is still refused below, as is the empty key.
    for (const wchar_t* key : {L"UID", L"uid", L"Pwd", L"pWD"}) {
        EXPECT_TRUE(c.IsCredentialAttribute(talvik_wstring(key)));
        EXPECT_TRUE(c.IsSensitiveAttribute(talvik_wstring(key)));
    }
    for (const wchar_t* key : {L"USER", L"PASSWORD", L"UIDX", L""}) {
        EXPECT_FALSE(c.IsCredentialAttribute(talvik_wstring(key)));
        EXPECT_FALSE(c.IsSensitiveAttribute(talvik_wstring(key)));
    }
}

TEST(ConnectionTest, UnsupportedOperationsOfTheBase)
{
    ConnectionWorld w;
    TestConnection& c = *w.connection;
    std::string state;
    // The base has no transactions of its own, so the three calls must fail alike, with the
    // general state HY000.
    for (const std::function<void()>& call : std::vector<std::function<void()>>{
             [&] { c.BeginTransaction(); }, [&] { c.Commit(); }, [&] { c.Rollback(); }}) {
        EXPECT_EQ(Failure(call, &state), "FuncNotSupported");
        EXPECT_EQ(state, "HY000");
    }
    EXPECT_FALSE(c.IsCustomProperty(5));
    // The number of the property becomes the message parameter, with its sign for a negative one.
    EXPECT_EQ(Failure([&] { c.GetCustomProperty(5); }), "CustomPropNotFound [5]");
    EXPECT_EQ(Failure([&] { c.GetCustomPropertyType(-3); }), "CustomPropNotFound [-3]");
    // The value is freed before the failure (the sanitizer build sees a leak).
    EXPECT_EQ(Failure([&] { c.SetCustomProperty(7, AttributeData::MakeNewUInt32AttributeData(1)); }),
              "CustomPropNotFound [7]");

    talvik_wstring native;
    // The base hands the text through, so the ODBC escape is still there and a driver that needs
    // another form must override the method.
    c.ToNativeSQL(talvik_wstring(L"SELECT {fn NOW()}"), native);
    EXPECT_EQ(U8(native), "SELECT {fn NOW()}");
    // The base versions have nothing to show for themselves; the calls just must not throw.
    c.OnCancel();
    c.ClearCancel();
    EXPECT_TRUE(c.GetConnectionSettingInfo().empty());
    // The qualified call goes past the override in TestConnection to the base version, which
    // accepts the name.
    EXPECT_TRUE(c.DSIConnection::IsValidCatalog(talvik_wstring(L"nope")));
    // The default filter factory makes filters over this connection.
    auto* filters = dynamic_cast<Talvik::DSI::DSIDefaultMetadataFilterFactory*>(c.GetMetadataFilterFactory());
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(filters->GetConnection(), &c);
}

namespace {

// Counts its destructions in an int that belongs to the test, because the object is gone when the
// count is read. That int must outlive the factory.
struct CountingFilterFactory : Talvik::DSI::DSIDefaultMetadataFilterFactory {
    CountingFilterFactory(Talvik::DSI::IConnection* in_connection, int& io_deleted)
        : DSIDefaultMetadataFilterFactory(in_connection), deleted(io_deleted)
    {
    }
    ~CountingFilterFactory() override { ++deleted; }
    int& deleted;
};

class FilterConnection : public TestConnection {
public:
    FilterConnection(IEnvironment* in_environment, int& io_deleted)
        : TestConnection(in_environment), deleted(io_deleted)
    {
    }
    // Counts before it decides what to return, so attempts that give null are counted too. The
    // caller takes over the new object and has to free it.
    IMetadataFilterFactory* CreateMetadataFilterFactory() override
    {
        ++made;
        return giveNull ? nullptr : new CountingFilterFactory(this, deleted);
    }
    bool giveNull = false;
    int made = 0;
    int& deleted;
};

}  // namespace

TEST(ConnectionTest, FilterFactoryIsMadeOnceAndOwned)
{
    ConnectionWorld w;
    int deleted = 0;
    {
        // The inner block ends the connection's life before the last count is checked, which shows
        // who frees the factory.
        FilterConnection c(&w.environment, deleted);
        IMetadataFilterFactory* first = c.GetMetadataFilterFactory();
        EXPECT_EQ(c.GetMetadataFilterFactory(), first);
        // Reset does not drop the factory, so callers may keep the pointer for as long as the
        // connection lives.
        c.Reset();
        EXPECT_EQ(c.GetMetadataFilterFactory(), first);
        EXPECT_EQ(c.made, 1);
        EXPECT_EQ(deleted, 0);
    }
    // One deletion for one factory: the connection frees it exactly once, in its destructor.
    EXPECT_EQ(deleted, 1);

    FilterConnection nothing(&w.environment, deleted);
    nothing.giveNull = true;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Failure([&] { nothing.GetMetadataFilterFactory(); }),
                  "GenErr1 [Talvik::DSI::DSIConnection::GetMetadataFilterFactory returned NULL]");
    }
    // A null result is reported as an error and not remembered, so the second call asks
    // CreateMetadataFilterFactory again.
    EXPECT_EQ(nothing.made, 2);
}

TEST(ConnectionTest, ConversionMachineryAndFlags)
{
    ConnectionWorld w;
    TestConnection& c = *w.connection;
    // The connection itself is the source of the conversion flags. Converting it once to the
    // interface gives the pointer that the factories must hold and through which the flags are
    // read below.
    Talvik::Support::IConversionFlagsSource* asFlags = &c;

    // The cast succeeds only if the connection got its converter factory from the utility factory
    // that the driver makes.
    auto* converters = dynamic_cast<TestConverterFactory*>(c.GetSqlConverterFactory());
    ASSERT_NE(converters, nullptr);
    EXPECT_EQ(converters->GetConversionFlagsSource(), asFlags);
    ASSERT_NE(c.GetTypeConversionInfo(), nullptr);
    // The converter factory and the connection must share one object here, not hold equal ones.
    EXPECT_EQ(&converters->GetTypeConversionInfo(), c.GetTypeConversionInfo());
    ASSERT_NE(c.GetSqlTypeMetadataFactory(), nullptr);
    EXPECT_EQ(c.GetSqlTypeMetadataFactory()->GetConversionFlagsSource(), asFlags);
    EXPECT_NE(c.GetSqlDataFactory(), nullptr);
    EXPECT_NE(c.GetSqlDataTypeUtilities(), nullptr);
    EXPECT_NE(c.GetSqlCDataTypeUtilities(), nullptr);
    EXPECT_NE(c.GetSqlCDataPool(), nullptr);
    // The metadata factories must use the connection's own utilities objects, so that there is one
    // set of them for the whole connection.
    EXPECT_EQ(c.GetSqlCTypeMetadataFactory()->GetSqlCDataTypeUtilities(), c.GetSqlCDataTypeUtilities());
    EXPECT_EQ(c.GetSqlTypeMetadataFactory()->GetSqlDataTypeUtilities(), c.GetSqlDataTypeUtilities());
    // The connection has no message source or log of its own. Both come through the environment
    // from the driver.
    EXPECT_EQ(c.GetMessageSource().Get(), w.driver.source.Get());
    EXPECT_EQ(c.GetLog(), &w.driver.log);
    EXPECT_EQ(c.GetParentEnvironment(), &w.environment);

    // Each flag follows its own property, read as UINT32.
    struct Flag {
        DSIConnPropertyKey key;
        // A pointer to a member function, so that one loop can call the five differently named
        // reads.
        bool (Talvik::Support::IConversionFlagsSource::*read)();
    };
    const Flag flags[] = {
        {DSI_CONN_KEEP_NUMSTRING_LEADING_ZERO, &Talvik::Support::IConversionFlagsSource::ShouldNumericToStringKeepLeadingZero},
        {DSI_CONN_TRUNCATE_NUMSTRING_ZERO, &Talvik::Support::IConversionFlagsSource::ShouldNumericToStringTruncateZero},
        {DSI_CONN_PAD_LEADING_INTERVAL_FIELD, &Talvik::Support::IConversionFlagsSource::IsPaddingIntervalLeadingField},
        {DSI_CONN_KEEP_TIMESTAMPSTRING_FRACTION_ZERO, &Talvik::Support::IConversionFlagsSource::IsKeepTimestampZeroFraction},
        {DSI_CONN_KEEP_TIMESTRING_FRACTION_ZERO, &Talvik::Support::IConversionFlagsSource::IsKeepTimeZeroFraction},
    };
    for (const Flag& on : flags) {
        c.SetProperty(on.key, AttributeData::MakeNewUInt32AttributeData(1));
        // With one property set to 1, its own read must be true and the other four false. A read
        // tied to the wrong key would show up here.
        for (const Flag& f : flags)
            EXPECT_EQ((asFlags->*f.read)(), f.key == on.key) << on.key << " " << f.key;
        // Only the value 1 counts as on. The 2 also leaves this flag off for the next round, which
        // expects just one flag to be on.
        c.SetProperty(on.key, AttributeData::MakeNewUInt32AttributeData(2));
        EXPECT_FALSE((asFlags->*on.read)());
    }
    // The driver's flag becomes the connection's at the next Reset.
    w.driver.Set(DSI_DRIVER_NUMERIC_TO_STRING_TRUNCATE_ZERO, AttributeData::MakeNewUInt32AttributeData(1));
    // Until here the driver's new value has no effect on the connection. Reset copies it over the
    // 2 that the loop left behind, and the flag reads true.
    c.Reset();
    EXPECT_TRUE(asFlags->ShouldNumericToStringTruncateZero());
}

TEST(ConnectionTest, CCharEncodingIsAppliedOnceUntilReset)
{
    ConnectionWorld w;
    TestConnection& c = *w.connection;
    // Set before the metadata factory is first asked for, since that first request applies the
    // property's encoding to the factory.
    c.SetProperty(DSI_CONN_APP_CHAR_ENCODING, AttributeData::MakeNewInt16AttributeData(Talvik::Support::ENC_UTF_16LE));
    EXPECT_EQ(c.GetSqlCTypeMetadataFactory()->GetCCharEncoding(), Talvik::Support::ENC_UTF_16LE);
    c.SetProperty(DSI_CONN_APP_CHAR_ENCODING, AttributeData::MakeNewInt16AttributeData(Talvik::Support::ENC_UTF_32LE));
    // The property now says UTF-32LE, but the encoding was already applied, so the factory keeps
    // UTF-16LE.
    EXPECT_EQ(c.GetSqlCTypeMetadataFactory()->GetCCharEncoding(), Talvik::Support::ENC_UTF_16LE);
    c.Reset();
    // Reset puts the default back into the property and lets the encoding be applied once more, so
    // the next request gives the application's encoding and not the UTF-32LE set before.
    EXPECT_EQ(c.GetSqlCTypeMetadataFactory()->GetCCharEncoding(), talvik_wstring::s_appCharEncoding);
}

TEST(ConnectionTest, CollationSequenceFollowsTheDefaultCollation)
{
    ConnectionWorld w;
    TestConnection& c = *w.connection;
    // The encoding is shared by the whole process and other tests work out their expected values
    // from it. It is put back right after the call, before the result is checked.
    const Talvik::Support::EncodingType saved = talvik_wstring::s_databaseWCharEncoding;
    talvik_wstring::s_databaseWCharEncoding = Talvik::Support::ENC_UTF_16LE;
    talvik_wstring sequence;
    // Called directly because the stored property was computed at construction, with the encoding
    // of that time, and would not show the change.
    c.FindDefaultCollationSeq(sequence);
    talvik_wstring::s_databaseWCharEncoding = saved;
    EXPECT_EQ(U8(sequence), std::string(talvik_wstring::GetEncodingName(Talvik::Support::ENC_UTF_16LE)) +
                                "_BINARY");
}
