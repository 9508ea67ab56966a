// Connection settings over the scripted data store: precedence of the
// connection string, SQLConnect's arguments and the data-source entries; the
// completed and browse-result strings; browse-step checks.
#include <memory>

#include "ConnectTestUtil.h"
#include "ConnectionSettings.h"
#include "ErrorException.h"
#include "ODBCInternalException.h"

namespace odbctest {
namespace {

using Talvik::ODBC::ConnectionSettings;
using Talvik::Support::talvik_wstring;

std::string U8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8); }

// Settings objects are built directly against m_connection, and no connect call is made. The
// data-source entries and g_script supply everything else they work with.
class ConnectionSettingsTest : public ConnectTest {
protected:
    // The constructor parses the text and reads the data-source entries, and it throws on a
    // malformed string, so tests of bad input wrap this call in KeyThrown.
    std::unique_ptr<ConnectionSettings> FromString(const std::string& in_text)
    {
        return std::unique_ptr<ConnectionSettings>(
            new ConnectionSettings(talvik_wstring(in_text), *m_connection));
    }
    // Finds keys in any letter case: "server" finds the entry written as "Server". An absent key
    // gives "<missing>", an empty value "".
    static std::string Value(const ConnectionSettings& in_settings, const std::string& in_key)
    {
        const auto& master = in_settings.RetrieveAllSettings();
        const auto found = master.find(talvik_wstring(in_key));
        return found == master.end() ? "<missing>" : U8(found->second.GetWStringValue());
    }
    static ConnectionSettings::SettingsMap Map(std::initializer_list<std::pair<const char*, const char*>> in_pairs)
    {
        ConnectionSettings::SettingsMap map;
        for (const auto& pair : in_pairs)
            map[talvik_wstring(pair.first)] = Talvik::Support::Variant(std::string(pair.second));
        return map;
    }
    // The message key of the error a call throws, "" when none.
    template <typename F>
    static std::string KeyThrown(F in_call)
    {
        try {
            // Only ErrorException is caught; any other exception leaves the helper and fails the
            // test.
            in_call();
        } catch (const Talvik::Support::ErrorException& error) {
            // The key is compared and not the message text, so rewording a message does not break
            // a test.
            return U8(error.GetMessageKeyOrText());
        }
        return "";
    }
};

TEST_F(ConnectionSettingsTest, ConnectionStringBeatsTheDataSourceEntry)
{
    // The string has a repeated key and a quoted value. The first UID wins, so "a" stays and "b"
    // is dropped; inside braces the semicolon is plain text and }} stands for one }, which makes
    // the Database value a;b}c.
    std::unique_ptr<ConnectionSettings> settings = FromString("DSN=y;UID=a;uid=b;Database={a;b}}c}");
    EXPECT_FALSE(settings->IsSettingClear());
    EXPECT_EQ("a", Value(*settings, "UID"));
    EXPECT_EQ("db.example", Value(*settings, "server"));
    EXPECT_EQ("a;b}c", Value(*settings, "Database"));
    // Only settings given in the string come back, the DSN first and values quoted again where
    // needed. Server and Token from odbc.ini are left out.
    EXPECT_EQ("DSN=y;Database={a;b}}c};UID=a;", U8(settings->GetResultConnectionString()));

    // A lower-case key names the data source too.
    EXPECT_EQ("db.example", Value(*FromString("dsn=y"), "Server"));
    // DRIVER first reads no entries and leads the completed string.
    std::unique_ptr<ConnectionSettings> driverFirst = FromString("UID=u;DRIVER={X};DSN=y");
    // Whichever of DRIVER and DSN comes first decides. With DRIVER ahead, the entries of y are not
    // read even though DSN=y follows.
    EXPECT_TRUE(driverFirst->IsDriverConnString());
    EXPECT_EQ("<missing>", Value(*driverFirst, "Server"));
    EXPECT_EQ("DRIVER={X};DSN=y;UID=u;", U8(driverFirst->GetResultConnectionString()));
    std::unique_ptr<ConnectionSettings> dsnFirst = FromString("DSN=y;DRIVER={X}");
    EXPECT_EQ("db.example", Value(*dsnFirst, "Server"));
    EXPECT_EQ("DSN=y;DRIVER={X};", U8(dsnFirst->GetResultConnectionString()));
    // FILEDSN is an ordinary key here.
    EXPECT_EQ("f.dsn", Value(*FromString("DRIVER=x;FILEDSN=f.dsn"), "FILEDSN"));

    // A string must name a DSN or a DRIVER, and an opening brace must be closed; both mistakes
    // give the same error.
    EXPECT_EQ("InvalidConnStr", KeyThrown([&] { FromString("UID=a;PWD=b"); }));
    EXPECT_EQ("InvalidConnStr", KeyThrown([&] { FromString("DSN={y"); }));
}

TEST_F(ConnectionSettingsTest, SQLConnectArguments)
{
    // A default-constructed talvik_wstring stands for an argument that was not given, so the user
    // name falls back to the entry in odbc.ini.
    ConnectionSettings nullUser(talvik_wstring("y"), talvik_wstring(), talvik_wstring(), *m_connection);
    EXPECT_EQ("fromfile", Value(nullUser, "UID"));
    EXPECT_EQ("<missing>", Value(nullUser, "PWD"));
    EXPECT_FALSE(nullUser.IsDriverConnString());
    ConnectionSettings emptyUser(talvik_wstring("y"), talvik_wstring(""), talvik_wstring("p;w"),
                                 *m_connection);
    // A user name that is given but empty still counts as given and replaces "fromfile".
    EXPECT_EQ("", Value(emptyUser, "UID"));
    EXPECT_EQ("p;w", Value(emptyUser, "PWD"));
    // The completed string quotes the arguments so that it reads back whole.
    EXPECT_EQ("DSN=y;PWD={p;w};UID=;", U8(emptyUser.GetResultConnectionString()));
    // Five stars stand for a three-character password, so the masked form does not show its
    // length.
    EXPECT_EQ("DSN=y;PWD=*****;UID=;", U8(emptyUser.GetMaskedResultConnectionString()));
}

TEST_F(ConnectionSettingsTest, TheDataStoresAnswerIsMerged)
{
    // UID is required too, but the string below supplies it, so only Mode and PWD are left to ask
    // for.
    g_script.required = {"UID", "PWD", "Mode"};
    g_script.optional = {"Database", "Port"};
    g_script.values["Database"] = {"a", "b"};
    g_script.values["Mode"] = {"X", "Y"};
    g_script.labels = {{"Database", "Database name"}, {"PWD", ""}, {"Port", ""}, {"Mode", ""}};
    g_script.processed = {{"Search", "a;b"}};
    std::unique_ptr<ConnectionSettings> settings = FromString("DSN=y;UID=a");
    settings->UpdateSettings();
    EXPECT_FALSE(settings->IsRequiredUnknownSettingsEmpty());
    EXPECT_EQ("{[Mode] [PWD]}", U8(settings->GetMissingRequiredSettingsAsString()));
    EXPECT_EQ("{[PWD]}", U8(settings->GetMissingCredentialsAsString()));
    EXPECT_EQ("a;b", Value(*settings, "Search"));
    // No completed string exists while required settings are missing; the overload below writes
    // the browse request instead.
    EXPECT_EQ("GenErr", KeyThrown([&] { settings->GetResultConnectionString(); }));

    SQLWCHAR out[128] = {0};
    SQLSMALLINT length = 0;
    bool truncated = true;
    EXPECT_FALSE(settings->GetResultConnectionString(truncated, out, 128, &length));
    EXPECT_FALSE(truncated);
    // Required settings come first and optional ones carry a star. A label follows the colon, a
    // list of choices stands in braces, and ? marks a free value.
    const std::string browse = "Mode={X,Y};PWD=?;*Database:Database name={a,b};*Port=?;";
    EXPECT_EQ(browse, N(out));
    EXPECT_EQ(static_cast<SQLSMALLINT>(browse.size()), length);

    // The browse step must answer what was asked, exactly.
    EXPECT_FALSE(settings->CheckRequestCSMap(Map({})));
    // Both required settings must be answered in the same step; Mode alone is not enough.
    EXPECT_FALSE(settings->CheckRequestCSMap(Map({{"Mode", "X"}})));
    // Offered choices are compared with their case, so "x" does not match "X".
    EXPECT_FALSE(settings->CheckRequestCSMap(Map({{"Mode", "x"}, {"PWD", "p"}})));
    EXPECT_TRUE(settings->CheckRequestCSMap(Map({{"Mode", "X"}, {"PWD", "p"}})));
    EXPECT_TRUE(settings->CheckRequestCSMap(
        Map({{"Mode", "Y"}, {"PWD", "p"}, {"Database", "b"}, {"Port", "1"}})));
    // An optional setting may be left out, but once given it must be one of the offered choices,
    // here a or b.
    EXPECT_FALSE(settings->CheckRequestCSMap(Map({{"Mode", "Y"}, {"PWD", "p"}, {"Database", "c"}})));
    // A key that was never asked for, or one already set, throws an error, while a missing or
    // wrong answer only returns false.
    EXPECT_EQ("NonRequestedConnAttr",
              KeyThrown([&] { settings->CheckRequestCSMap(Map({{"Mode", "X"}, {"PWD", "p"}, {"Other", "1"}})); }));
    EXPECT_EQ("ConnAttrAlreadyPresent",
              KeyThrown([&] { settings->CheckRequestCSMap(Map({{"Mode", "X"}, {"PWD", "p"}, {"UID", "1"}})); }));

    // A refused step changes nothing; an accepted one adds what was absent.
    EXPECT_FALSE(settings->AddAdditionalSettings(talvik_wstring("Mode=Z;PWD=p")));
    EXPECT_EQ("<missing>", Value(*settings, "Mode"));
    EXPECT_TRUE(settings->AddAdditionalSettings(talvik_wstring("Mode=X;PWD={p;q}")));
    EXPECT_EQ("p;q", Value(*settings, "PWD"));
    // Accepted answers are only stored. The data store has to be asked again before the settings
    // count as complete.
    settings->UpdateSettings();
    EXPECT_TRUE(settings->IsRequiredUnknownSettingsEmpty());
    // Database and Port were offered but not answered. They do not hold up completion and do not
    // appear, while Search, which the store added, does.
    EXPECT_EQ("DSN=y;Mode=X;PWD={p;q};Search={a;b};UID=a;", U8(settings->GetResultConnectionString()));

    // A completed string that does not fit is cut and reports its length.
    std::fill(out, out + 128, 0);
    // Ten units hold nine characters and the terminator, "DSN=y;Mod". The length still reports all
    // 42 characters of the full string.
    EXPECT_TRUE(settings->GetResultConnectionString(truncated, out, 10, &length));
    EXPECT_TRUE(truncated);
    EXPECT_EQ("DSN=y;Mod", N(out));
    EXPECT_EQ(42, length);
}

TEST_F(ConnectionSettingsTest, DataStoreCallingGivenSettingsMissingIsRefused)
{
    // The store calls Server missing although odbc.ini supplies it. Asking the user again could
    // not help, so the answer is refused with an error naming the setting.
    g_script.wronglyMissing = {"Server"};
    std::unique_ptr<ConnectionSettings> settings = FromString("DSN=y;UID=a;PWD=p");
    try {
        settings->UpdateSettings();
        ADD_FAILURE() << "the answer was taken";
    } catch (const Talvik::Support::ErrorException& error) {
        // The exception is caught in the test itself, so it is posted by hand to check the state
        // and text an application would see.
        m_connection->GetDiagManager().PostError(error);
        const std::vector<Record> records = Records(m_connection->GetDiagManager());
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("08001", records[0].state);
        EXPECT_NE(std::string::npos, records[0].text.find("{[Server]}")) << records[0].text;
    }
}

TEST_F(ConnectionSettingsTest, CopiesAndBrowseResets)
{
    // An optional setting is scripted so that the copy has an unanswered request to carry besides
    // its settings.
    g_script.optional = {"Port"};
    std::unique_ptr<ConnectionSettings> settings = FromString("DSN=y;UID=a;Extra=1");
    settings->UpdateSettings();
    // Clone hands over a new object, which the unique_ptr owns. It is taken before the removal, so
    // it must not share data with the original.
    std::unique_ptr<ConnectionSettings> copy(settings->Clone());
    settings->RemoveUidPwdSettings();
    // Missing altogether and not "fromfile": this removal does not read the data-source entries
    // again.
    EXPECT_EQ("<missing>", Value(*settings, "UID"));
    EXPECT_TRUE(settings->GetOptionalUnknownSettings().empty());
    *settings = *copy;
    EXPECT_EQ("a", Value(*settings, "UID"));
    EXPECT_EQ(1u, settings->GetOptionalUnknownSettings().size());
    *settings = *settings;
    // Assigning an object to itself must not empty it.
    EXPECT_EQ("a", Value(*settings, "UID"));

    settings->RemoveExceptDSNOrDriver();
    EXPECT_EQ("<missing>", Value(*settings, "Extra"));
    // The data-source entries are read again.
    EXPECT_EQ("fromfile", Value(*settings, "UID"));
    // The UID now comes from odbc.ini and no longer from the string, so the completed string
    // leaves it out.
    EXPECT_EQ("DSN=y;", U8(settings->GetResultConnectionString()));

    ConnectionSettings empty(*m_connection);
    EXPECT_TRUE(empty.IsSettingClear());
    // With neither DSN nor DRIVER to keep, the call has to cope with an empty object and leave it
    // empty.
    empty.RemoveExceptDSNOrDriver();
    EXPECT_TRUE(empty.RetrieveAllSettings().empty());
}

}  // namespace
}  // namespace odbctest
