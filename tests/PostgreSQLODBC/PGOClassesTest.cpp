// The driver's statement, environment and semantics classes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ConnectionFixture.h"
#include "ErrorException.h"
#include "IDataEngine.h"
#include "PGODBCSemantics.h"
#include "PGOConnection.h"
#include "PGOEnvironment.h"
#include "PGOStatement.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;

namespace {

// Exercises small behaviours of the driver's statement, environment and semantics objects. The
// helper runs a call that has to throw and matches the state key, the component id 101, the
// message key and the one parameter naming the part that is not available. The statement and
// semantics tests stand on a connection world whose connection has no open session, which is what
// makes creating a data engine fail. The environment test starts from a bare driver and follows
// the parent pointers from connection to environment to driver.
void ExpectNotAvailable(const std::function<void()>& in_call, const std::string& in_part)
{
    try {
        in_call();
        ADD_FAILURE() << "no exception";
    } catch (const ErrorException& e) {
        EXPECT_EQ(Talvik::Support::DIAG_OPTL_FEAT_NOT_IMPLD, e.GetStateKey());
        EXPECT_EQ(101, e.GetComponentId());
        EXPECT_EQ("PGONotAvailable", conntest::U8(e.GetLocalizableDiagnostic().GetMessageKey()));
        ASSERT_EQ(1u, e.GetLocalizableDiagnostic().GetMessageParameters().size());
        EXPECT_EQ(in_part, conntest::U8(e.GetLocalizableDiagnostic()
                                            .GetMessageParameters()[0]
                                            .GetStringForLogging()));
    }
}

}  // namespace

TEST(PGOClassesTest, StatementCursorNameStartsNull)
{
    // Declared before the statement, so it is destroyed after it: the statement refers to this
    // world's connection by raw pointer.
    conntest::ConnectionWorld world;
    PGOStatement statement(world.connection.get());
    EXPECT_TRUE(statement.GetCursorName().IsNull());
    EXPECT_EQ(0, statement.GetCursorName().GetLength());
    // Null and empty are different values here: the unset name equals a default-built string but
    // not one made from an empty std::string, although its length is 0.
    EXPECT_TRUE(statement.GetCursorName() == talvik_wstring());
    EXPECT_FALSE(statement.GetCursorName() == talvik_wstring(std::string()));
    statement.NotifyCursorNameChange(talvik_wstring("SQL_CUR1"));
    EXPECT_EQ("SQL_CUR1", conntest::U8(statement.GetCursorName()));
    EXPECT_EQ(world.connection.get(), statement.GetParentConnection());
    // The data engine needs the driver's connection with an open session.
    ExpectNotAvailable([&] { delete statement.CreateDataEngine(); }, "server session");
}

TEST(PGOClassesTest, EnvironmentMakesTheDriversConnection)
{
    conntest::ConnDriver driver;
    PGOEnvironment environment(&driver);
    EXPECT_EQ(&driver, environment.GetParentDriver());
    // The caller owns the returned connection. It is declared after the driver and the
    // environment, so it goes away before the parents it points to.
    std::unique_ptr<Talvik::DSI::IConnection> connection(environment.CreateConnection());
    EXPECT_NE(nullptr, dynamic_cast<PGOConnection*>(connection.get()));
    EXPECT_EQ(&environment, connection->GetParentEnvironment());
}

TEST(PGOClassesTest, SemanticsHooks)
{
    using namespace Talvik::Support;
    conntest::ConnectionWorld world;
    PGOStatement statement(world.connection.get());
    PGODBCSemantics semantics;
    EXPECT_TRUE(semantics.GetFilterForNullCatalog(Talvik::DSI::DSIMetadataTableID(0), statement)
                    .IsNull());

    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory factory(&utilities, ENC_UTF_8, ENC_UTF_16LE);
    for (int16_t sqlType : {-4 /* LONGVARBINARY */, -3 /* VARBINARY */, -2 /* BINARY */,
                            -1 /* LONGVARCHAR */, 12 /* VARCHAR */, 4 /* INTEGER */}) {
        AutoPtr<SqlTypeMetadata> metadata(
            factory.CreateNewSqlTypeMetadata(sqlType, false, TDW_BUFFER_OWNED));
        // Of the six types tried, -4 is the one whose length counts as unknown; -1, the long
        // character type, still counts as known.
        EXPECT_EQ(sqlType != -4, semantics.IsLengthKnown(*metadata)) << sqlType;
    }
}
