// Sessions through the start-up gateway for result-set tests: the
// process-wide type singletons a loaded driver would make, and settings with
// small, fixed type-mapping sizes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ClientTestUtil.h"
#include "GatewayUtil.h"
#include "PGOClient.h"
#include "PGOResultSet.h"
#include "PGOResultSetInterface.h"
#include "PGOResults.h"
#include "PGOSettings.h"
#include "SingletonWrapperT.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace clienttest {

class ResultSetServerTest : public GatewayTest {
protected:
    static void SetUpTestSuite()
    {
        GatewayTest::SetUpTestSuite();
        using Talvik::Support::SingletonWrapperT;
        using Talvik::Support::SqlDataTypeUtilities;
        using Talvik::Support::SqlTypeMetadataFactory;
        if (!SingletonWrapperT<SqlDataTypeUtilities>::HasInstance())
            SingletonWrapperT<SqlDataTypeUtilities>::SetInstance(new SqlDataTypeUtilities());
        if (!SingletonWrapperT<SqlTypeMetadataFactory>::HasInstance())
            SingletonWrapperT<SqlTypeMetadataFactory>::SetInstance(new SqlTypeMetadataFactory());
    }
    void SetUp() override
    {
        m_settings = Settings("127.0.0.1", s_port, "scram_user", "scram_user_pw");
        m_settings.m_maxVarchar = 255;
        m_settings.m_maxLongVarchar = 8190;
        m_settings.m_maxBytea = 255;
        m_settings.m_odbc3 = true;
    }
    // A session whose results the factory makes (borrowed; it outlives the session).
    std::unique_ptr<Talvik::PostgreSQLODBC::PGOClient> Open(
        Talvik::PostgreSQLODBC::IPGOResultSetFactory& in_factory)
    {
        std::unique_ptr<Talvik::PostgreSQLODBC::PGOClient> client(
            new Talvik::PostgreSQLODBC::PGOClient(m_settings, nullptr, nullptr));
        client->SetResultSetFactory(&in_factory);
        return client;
    }
    // Runs the text and drops its results.
    void Exec(Talvik::PostgreSQLODBC::PGOClient& in_client, const std::string& in_sql)
    {
        in_client.ExecuteDirect(in_sql, ++m_number, true);
        in_client.FinishExecution(m_number);
    }

    Talvik::PostgreSQLODBC::PGOSettings m_settings;
    int m_number = 0;
};

// The first result of the text in a result list, as the executor makes it;
// null when the text gave no result.
inline Talvik::PostgreSQLODBC::PGOResultSet* StartResults(
    Talvik::PostgreSQLODBC::PGOClient& in_client, Talvik::PostgreSQLODBC::PGOResults& io_results,
    const std::string& in_sql, int in_number)
{
    io_results.SetClient(&in_client);
    Talvik::PostgreSQLODBC::IPGOResultSet* first = in_client.ExecuteDirect(in_sql, in_number, false);
    if (!first)
        return nullptr;
    auto* set = static_cast<Talvik::PostgreSQLODBC::PGOResultSet*>(first);
    io_results.AddResult(static_cast<Talvik::DSI::IResult*>(set));
    set->SetOwningResults(&io_results);
    return set;
}

// "in_from" to "in_to" as texts.
inline std::vector<std::string> NumberTexts(int in_from, int in_to)
{
    std::vector<std::string> numbers;
    for (int i = in_from; i <= in_to; ++i)
        numbers.push_back(std::to_string(i));
    return numbers;
}

}  // namespace clienttest
