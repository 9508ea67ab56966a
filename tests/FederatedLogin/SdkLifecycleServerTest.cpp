// The SDK's shut-down by the last login client leaves the process's TLS and
// HTTP libraries usable: after each stop a TLS session to PostgreSQL opens,
// and the next client's SDK fetches the instance role from the metadata fake.
#include <gtest/gtest.h>

#include "HttpFakes.h"
#include "IAMFactory.h"
#include "IamTestUtil.h"
#include "PGOIamClient.h"
#include "WireClient.h"

namespace {

using Talvik::DriverIamSupport::IAMFactory;
using Talvik::PostgreSQLODBC::PGOIamClient;

class IamSdkLifecycle : public iam_test::IamEnvTest {
protected:
    void SetUp() override
    {
        IamEnvTest::SetUp();
        ASSERT_TRUE(fake.Start("127.0.0.1", false, false, true));
        fake.SetScript(
            R"({"PUT /latest/api/token": [{"status": 200, "body": "cycle-imds-tok"}],
                "GET /latest/meta-data/iam/security-credentials": [{"status": 200, "body": "cycle-role\n"}],
                "GET /latest/meta-data/iam/security-credentials/cycle-role": [{"status": 200, "body": )"
            R"("{\"Code\": \"Success\", \"AccessKeyId\": \"AKCYCLE\", \"SecretAccessKey\": \"cycle-secret\", )"
            R"(\"Token\": \"cycle-token\", \"Expiration\": \"2999-01-01T00:00:00Z\"}"}]})");
        env.Set("ZYL_NODEX_METADATA_SERVICE_ENDPOINT", fake.Url(""));
        env.Unset("ZYL_NODEX_METADATA_DISABLED");
    }

    sdk_test::ServiceFake fake;
};

TEST_F(IamSdkLifecycle, TlsAndHttpWorkAfterEachShutDown)
{
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::string conninfo =
        server.ConnInfo("trust_user", "sslmode=verify-ca sslrootcert=" + server.CertDir() + "/ca.crt");
    Talvik::PostgreSQLODBC::PGOSettings settings;
    settings.m_sslMode = "verify-ca";
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        {
            PGOIamClient client(settings, nullptr);
            const Zyl::Auth::ZYLCredentials role =
                IAMFactory::CreateInstanceProfileCredentialsProvider()->GetZYLCredentials();
            EXPECT_EQ("AKCYCLE", role.GetZYLAccessKeyId());
            EXPECT_EQ("cycle-token", role.GetSessionToken());
        }
        pg_conn* conn = PQconnectdb(conninfo.c_str());
        ASSERT_EQ(CONN_OK, PQstatus(conn)) << PQerrorMessage(conn);
        EXPECT_TRUE(PQsslInUse(conn));
        pg_result* result = PQexec(conn, "select 7");
        EXPECT_EQ(PGRES_TUPLES_OK, PQresultStatus(result));
        EXPECT_STREQ("7", PQgetvalue(result, 0, 0));
        PQclear(result);
        PQfinish(conn);
    }
    size_t roleReads = 0;
    for (const auto& r : fake.Records())
        roleReads += r.path == "/latest/meta-data/iam/security-credentials/cycle-role";
    EXPECT_EQ(3u, roleReads);
}

}  // namespace
