// The default hooks of the ODBC and server semantics, made by the driver.
#include <gtest/gtest.h>

#include <list>
#include <memory>

#include "DSIStmtProperties.h"
#include "IQueryExecutor.h"
#include "ODBCSemantics.h"
#include "ServerSemantics.h"
#include "StatementFixture.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/TDWGuid.h"

using namespace Talvik::DSI;
using conntest::ConnectionWorld;
using stmttest::Failure;
using stmttest::TestStatement;
using stmttest::U8;
using Talvik::Support::AttributeData;
using Talvik::Support::talvik_wstring;

namespace {

// Checks what the semantics objects made by the driver answer when nothing overrides their hooks.
// One test asks the ODBC hooks about a statement, its connection and a piece of type metadata, and
// the other asks the server hooks about version, configuration and connection acceptance.
// Out-parameters start with values that differ from the expected result, or with a marker text, so
// a hook that writes and one that leaves them alone can be told apart. LimitedSemantics overrides
// the row limit but not the matching callback, which provokes the second of the two fatal
// messages.
class LimitedSemantics : public ODBCSemantics {
public:
    uint64_t GetRowLimit(IStatement&) const override { return 10; }
};

}  // namespace

TEST(SemanticsTest, OdbcDefaults)
{
    ConnectionWorld world;
    TestStatement statement(world.connection.get());
    std::unique_ptr<ODBCSemantics> semantics(world.driver.CreateODBCSemantics());
    IConnection& connection = *world.connection;

    EXPECT_EQ(0u, semantics->GetRowLimit(statement));
    EXPECT_EQ(talvik_wstring::CASE_INSENSITIVE_DEFAULT,
              semantics->GetCaseInsensitiveBehaviourForConnSettings(connection));
    EXPECT_FALSE(semantics->AllowFakeTransactions(connection));
    EXPECT_TRUE(semantics->EnableAutoIPDByDefault(connection));
    EXPECT_TRUE(semantics->StrictFowardOnlyCursorOrientation(connection));
    unsigned short a = 0, b = 0;
    stmttest::NullExecutor executor;
    EXPECT_FALSE(semantics->HandleParameterSetStatuses(executor, &a, &b, 1));

    Talvik::Support::SqlDataTypeUtilities utilities;
    Talvik::Support::SqlTypeMetadataFactory factory(&utilities);
    Talvik::Support::AutoPtr<Talvik::Support::SqlTypeMetadata> metadata(
        factory.CreateNewSqlTypeMetadata(4, false, Talvik::Support::TDW_BUFFER_OWNED));
    EXPECT_TRUE(semantics->IsLengthKnown(*metadata));
    EXPECT_TRUE(semantics->FetchAndConvertExtraDataToComputeConvertedLength(FETCH_AND_CONVERT_COLUMN, *metadata));
    EXPECT_TRUE(semantics->FetchAndConvertExtraDataToComputeConvertedLength(FETCH_AND_CONVERT_PARAMETER, *metadata));
    // Context values 2 and -1 lie on either side of the two contexts accepted above, and the hook
    // answers false for them instead of failing.
    EXPECT_FALSE(semantics->FetchAndConvertExtraDataToComputeConvertedLength(
        static_cast<FetchAndConvertContext>(2), *metadata));
    EXPECT_FALSE(semantics->FetchAndConvertExtraDataToComputeConvertedLength(
        static_cast<FetchAndConvertContext>(-1), *metadata));

    // Both flags start true, so reading false afterwards proves that the hook wrote to them.
    bool user = true, password = true;
    semantics->SQLConnectEmptyStringAsNull(user, password);
    EXPECT_FALSE(user);
    EXPECT_FALSE(password);

    talvik_wstring value(L"kept");
    // The value goes in filled and comes back unchanged: the default hook neither replaces nor
    // clears a sensitive setting.
    semantics->GetSensitiveKeyValue(connection, talvik_wstring(L"PWD"), value, DSIConnSettingRequestMap());
    EXPECT_EQ("kept", U8(value));

    // The current catalog of the statement's connection, as a copy.
    connection.SetProperty(DSI_CONN_CURRENT_CATALOG, AttributeData::MakeNewWStringAttributeData(talvik_wstring(L"dev")));
    talvik_wstring filter = semantics->GetFilterForNullCatalog(DSI_META_TABLES, statement);
    EXPECT_EQ("dev", U8(filter));
    connection.SetProperty(DSI_CONN_CURRENT_CATALOG, AttributeData::MakeNewWStringAttributeData(talvik_wstring(L"prod")));
    EXPECT_EQ("dev", U8(filter));

    // Each death check runs its call in a child process, so this test carries on. With the default
    // limit of 0 the callback must not be reached at all; with LimitedSemantics returning 10 it is
    // reachable, and the message asks for the missing override instead.
    EXPECT_DEATH(semantics->OnRowLimitReached(statement), "Should never be called, unless GetRowLimit is overriden.");
    LimitedSemantics limited;
    EXPECT_DEATH(limited.OnRowLimitReached(statement), "OnRowLimitReached must be overriden if GetRowLimit is.");
}

TEST(SemanticsTest, ServerDefaults)
{
    ConnectionWorld world;
    std::unique_ptr<ServerSemantics> semantics(world.driver.CreateServerSemantics());
    EXPECT_TRUE(semantics->GetDSIIType() == Talvik::Support::TDWGuid());
    EXPECT_EQ("01.04.0052", U8(semantics->GetDSIIVersion()));
    EXPECT_FALSE(semantics->GetDSIIConfig().IsNull());
    EXPECT_EQ(0, semantics->GetDSIIConfig().GetLength());
    // The addresses are compared, not the texts: both getters return a reference to the same empty
    // string object.
    EXPECT_EQ(&semantics->GetDSIIConfig(), &semantics->GetServerSettingPrefix());
    std::list<talvik_wstring> offered{talvik_wstring(L"1.0"), talvik_wstring(L"2.0")};
    talvik_wstring chosen(L"untouched");
    // The result is an iterator into the caller's own list, so it can be compared with
    // offered.end(). Here end() means that no version was picked, and the chosen text keeps its
    // marker.
    EXPECT_TRUE(offered.end() ==
                semantics->NegotiateDSIIVersionOnConnection(*world.connection, offered, true, chosen));
    EXPECT_EQ("untouched", U8(chosen));
    EXPECT_TRUE(semantics->ProvideRemoteIPDuringConnect(*world.connection));
    EXPECT_FALSE(semantics->ShouldAcceptConnection(CONN_REJECTION_ON_CONNECT, *world.connection,
                                                   SupportedFeatures())
                     .m_isRejected);
}
