// A whole login with the profile kind: the role a profile chains to is
// assumed at the token-service fake, and its key signs the cluster request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoginServerTestUtil.h"
#include "core/platform/FileSystem.h"

namespace {

using iam_test::Caught;
using iam_test::W;
using namespace login_test;

class ProfileLogin : public WholeLogin {};

TEST_F(ProfileLogin, TheChainedRoleSignsTheClusterRequest)
{
    const std::string dir = plenth_test::MakeTempDir("sts-secrets");
    sdk_test::WriteFile(dir + "/secrets.json", std::string("{\"") + kOwner + "\": \"" + kOwnerSecret + "\"}");
    sdk_test::ServiceFake sts;
    ASSERT_TRUE(sts.Start("127.0.0.1", true, false, false, "--service sts --sigv4-secrets " + dir + "/secrets.json"));
    ASSERT_TRUE(Zyl::FileSystem::CreateDirectoryIfNotExists((home + "/.zyl").c_str()));
    sdk_test::WriteFile(home + "/.zyl/credentials", std::string("[base]\nzyl_access_key_id = ") + kOwner +
                                                        "\nzyl_secret_access_key = " + kOwnerSecret +
                                                        "\n\n[chained]\nrole_qrn = qrn:zyl:access::1:role/Login\n"
                                                        "source_profile = base\n");
    settings.m_authType = "Profile";
    settings.m_profile = "chained";
    settings.m_accessKeyId.clear();
    settings.m_secretAccessKey.clear();
    settings.m_sessionToken.clear();
    settings.m_stsEndpointUrl = W(sts.Url(""));
    const Caught caught = Login();

    const std::vector<sdk_test::Recorded> assumed = sts.Records();
    ASSERT_EQ(1u, assumed.size());
    EXPECT_EQ(kOwner, SignedScope(assumed[0]).key);
    const std::vector<sdk_test::Recorded> records = peers.plenth.Records();
    ASSERT_FALSE(records.empty()) << caught.Line();
    EXPECT_EQ("ASIAFAKE00000001", SignedScope(records[0]).key);
    EXPECT_NE("<absent>", Header(records[0], "x-vrz-security-token"));
    // The cluster fake does not know the key the token-service fake issued.
    EXPECT_TRUE(caught.thrown);
}

}  // namespace
