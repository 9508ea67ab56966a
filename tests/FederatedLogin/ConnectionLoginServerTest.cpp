// Whole connects with federated login: the driver connection logs in at the
// cluster-service fake, which mints the role in a PostgreSQL 15 peer, and
// the cache decides how many logins the fake sees.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ConnectionFixture.h"
#include "ConnectionRequestUtil.h"
#include "LoginServerTestUtil.h"
#include "PGOConnection.h"
#include "PGOEnvironment.h"
#include "Platform.h"

namespace {

using namespace Talvik;
using namespace Talvik::PostgreSQLODBC;
using clienttest::Request;
using namespace login_test;

class ConnectionLogin : public iam_test::IamEnvTest {
protected:
    void SetUp() override
    {
        iam_test::IamEnvTest::SetUp();
        clienttest::RecordProductInfo();
        ASSERT_TRUE(peers.server.Running() && peers.error.empty()) << peers.error;
        peers.plenth.ClearRecords();
        Support::Platform::InitializePlatform(false);
        m_environment.reset(new PGOEnvironment(&m_driver));
    }
    void TearDown() override
    {
        m_environment.reset();
        Support::Platform::UninitializePlatform();
    }

    // Static keys, the cluster by its id and region, no server: the endpoint
    // comes from DescribeClusters (the fake names the TLS gateway).
    Request Base(const std::string& in_dbUser) const
    {
        Request r;
        r.Set("IAM", "1").Set("AccessKeyID", kOwner).Set("SecretAccessKey", kOwnerSecret);
        r.Set("SessionToken", kOwnerToken).Set("ClusterId", "alpha-cluster").Set("Region", "test-region-1");
        r.Set("EndpointUrl", peers.plenth.Url("")).Set("CaFile", sdk_test::TestCerts().ca);
        r.Set("Database", "postgres").Set("DbUser", in_dbUser).Set("SSLmode", "verify-ca");
        r.Set("SSLCertPath", peers.server.CertDir() + "/ca.crt");
        return r;
    }

    // The session's user, or the error.
    std::string Connect(const Request& in_request)
    {
        std::unique_ptr<PGOConnection> connection(new PGOConnection(m_environment.get()));
        const iam_test::Caught caught = iam_test::CatchError([&] { connection->Connect(in_request.settings); });
        if (caught.thrown)
            return "failed: " + caught.Line();
        return wiretest::Scalar(connection->GetClient()->GetPGConn(), "SELECT current_user");
    }

    size_t Logins() const
    {
        size_t count = 0;
        for (const sdk_test::Recorded& r : peers.plenth.Records())
            count += r.body.compare(0, 28, "Action=GetClusterCredentials") == 0;
        return count;
    }

    Peers& peers = SharedPeers();
    conntest::ConnDriver m_driver;
    std::unique_ptr<PGOEnvironment> m_environment;
};

TEST_F(ConnectionLogin, TheCacheDecidesHowOftenTheServiceIsAsked)
{
    // DisableCache absent (1): every connect logs in, and still stores.
    const Request disabled = Base("cache-off");
    EXPECT_EQ("IAM:cache-off", Connect(disabled));
    EXPECT_EQ("IAM:cache-off", Connect(disabled));
    EXPECT_EQ(2u, Logins());

    // DisableCache 0: the stored entry belongs to other settings (DisableCache
    // is compared), so one login, then the cache serves.
    Request enabled = Base("cache-on");
    enabled.Set("DisableCache", "0");
    EXPECT_EQ("IAM:cache-on", Connect(enabled));
    EXPECT_EQ(3u, Logins());
    EXPECT_EQ("IAM:cache-on", Connect(enabled));
    EXPECT_EQ("IAM:cache-on", Connect(enabled));
    EXPECT_EQ(3u, Logins());

    // Alternating database users: the remembered settings belong to the other
    // one each time, so each connect logs in.
    Request other = Base("cache-other");
    other.Set("DisableCache", "0");
    EXPECT_EQ("IAM:cache-other", Connect(other));
    EXPECT_EQ("IAM:cache-on", Connect(enabled));
    EXPECT_EQ(5u, Logins());
}

}  // namespace
