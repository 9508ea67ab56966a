// The profile provider: which profile, which file, role chains through the
// token-service fake (each AssumeRole signed with the keys of the link
// before), loops and the chain limit, the credential process, and the cache.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "HttpFakes.h"
#include "IAMProfileCredentialsProvider.h"
#include "IamTestUtil.h"
#include "SdkFixture.h"
#include "core/utils/StringUtils.h"

namespace {

using Talvik::DriverIamSupport::IAMConfiguration;
using Talvik::DriverIamSupport::IAMCredentials;
using Talvik::DriverIamSupport::IAMProfileCredentialsProvider;
using Zyl::Auth::ZYLCredentials;

const char kKeyA[] = "AKIDPROFILEBASE";
const char kSecretA[] = "base/secret+A";

std::string Failure(const std::function<void()>& call)
{
    const iam_test::Caught caught = iam_test::CatchError(call);
    return caught.thrown ? caught.Line() : "<no failure>";
}

std::string SigningKey(const sdk_test::Recorded& r)
{
    std::smatch m;
    return std::regex_search(r.headers, m, std::regex("Credential=([^/]+)/")) ? m[1].str() : "<unsigned>";
}

std::string Param(const std::string& body, const std::string& name)
{
    std::smatch m;
    return std::regex_search(body, m, std::regex("(^|&)" + name + "=([^&]*)")) ? m[2].str() : "<absent>";
}

class ProfileProvider : public sdk_test::StartedSdk {
protected:
    void PrepareEnvironment() override
    {
        sdk_test::WriteFile(home + "/.zyl/config",
                            "[profile proc]\ncredential_process = " + ProcessScript() +
                                "\n\n[profile cfgonly]\n"
                                "zyl_access_key_id = AKCONFIG\nzyl_secret_access_key = SKCONFIG\n");
    }
    std::string ProcessScript()
    {
        const std::string path = home + "/creds.sh";
        sdk_test::WriteFile(path,
                            "#!/bin/sh\necho '{\"Version\": 1, \"AccessKeyId\": \"AKPROCESS\", "
                            "\"SecretAccessKey\": \"SKPROCESS\", \"SessionToken\": \"TPROCESS\"}'\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    void WriteCredentials(const std::string& text) { sdk_test::WriteFile(home + "/.zyl/credentials", text); }

    void StartSts()
    {
        const std::string dir = plenth_test::MakeTempDir("secrets");
        sdk_test::WriteFile(dir + "/secrets.json", std::string("{\"") + kKeyA + "\": \"" + kSecretA + "\"}");
        ASSERT_TRUE(
            sts.Start("127.0.0.1", true, false, true, "--service sts --sigv4-secrets " + dir + "/secrets.json"));
        sts.SetScript("{}");
    }

    IAMConfiguration Bag(const std::string& profile = "") const
    {
        IAMConfiguration bag{IAMCredentials("", "", "")};
        bag.SetProfileName(profile);
        bag.SetCaFile(sdk_test::TestCerts().ca);
        if (sts.Port() != 0)
            bag.SetStsEndpointUrl(sts.Url(""));
        bag.SetStsConnectionTimeout(60000);
        return bag;
    }

    static std::string Role(int i) { return "qrn:zyl:access::210987654321:role/Link" + std::to_string(i); }

    sdk_test::ServiceFake sts;
};

TEST_F(ProfileProvider, WhichProfileAndWhichFile)
{
    WriteCredentials(
        "[default]\nzyl_access_key_id=AKDEFAULT\nzyl_secret_access_key=SKDEFAULT\n\n"
        "[fromenv]\nzyl_access_key_id=AKENV\nzyl_secret_access_key=SKENV\n\n"
        "[both]\nzyl_access_key_id=AKCRED\nzyl_secret_access_key=SKCRED\n\n"
        "[blankplugin]\nplugin_name =   \nzyl_access_key_id=AKBLANK\nzyl_secret_access_key=S\n\n"
        "[nosecret]\nzyl_access_key_id=AKONLY\n\n"
        "[custom]\nplugin_name = MyIdp\nrole_qrn = R\nzyl_access_key_id=AK\nzyl_secret_access_key=S\n");
    sdk_test::WriteFile(home + "/.zyl/config",
                        sdk_test::ReadFile(home + "/.zyl/config") +
                            "\n[profile both]\nrole_qrn = qrn:zyl:access::1:role/R\nsource_profile = default\n");
    EXPECT_EQ("AKDEFAULT", IAMProfileCredentialsProvider(nullptr, Bag()).GetZYLCredentials().GetZYLAccessKeyId());
    env.Set("ZYL_DEFAULT_PROFILE", "fromenv");
    EXPECT_EQ("AKENV", IAMProfileCredentialsProvider(nullptr, Bag()).GetZYLCredentials().GetZYLAccessKeyId());
    EXPECT_EQ("AKDEFAULT",
              IAMProfileCredentialsProvider(nullptr, Bag("default")).GetZYLCredentials().GetZYLAccessKeyId());
    // The credentials file's version wins whole: no role is assumed.
    EXPECT_EQ(ZYLCredentials("AKCRED", "SKCRED", ""),
              IAMProfileCredentialsProvider(nullptr, Bag("both")).GetZYLCredentials());
    EXPECT_EQ("AKCONFIG",
              IAMProfileCredentialsProvider(nullptr, Bag("cfgonly")).GetZYLCredentials().GetZYLAccessKeyId());
    EXPECT_EQ("AKBLANK",
              IAMProfileCredentialsProvider(nullptr, Bag("blankplugin")).GetZYLCredentials().GetZYLAccessKeyId());
    EXPECT_EQ("08S01 860 IAMConnectionError No ZYL profile found: nowhere",
              Failure([&] { IAMProfileCredentialsProvider(nullptr, Bag("nowhere")).GetZYLCredentials(); }));
    // A plug-in named in a profile is used alone; an unknown name is the external plug-in.
    EXPECT_EQ("08S01 860 IAMConnectionError Failed to retrieve SAML assertion. Please verify the connection settings.",
              Failure([&] { IAMProfileCredentialsProvider(nullptr, Bag("custom")).GetZYLCredentials(); }));
    // Keys without a secret are returned but not kept: the next call loads again and meets the loop check.
    IAMProfileCredentialsProvider partial(nullptr, Bag("nosecret"));
    EXPECT_EQ(ZYLCredentials("AKONLY", "", ""), partial.GetZYLCredentials());
    EXPECT_FALSE(partial.CanUseCachedZylCredentials());
    EXPECT_EQ("08S01 860 IAMConnectionError Chained profiles loop, please update profile settings.",
              Failure([&] { partial.GetZYLCredentials(); }));
}

TEST_F(ProfileProvider, CredentialProcessThroughTheSdk)
{
    IAMProfileCredentialsProvider provider(nullptr, Bag("proc"));
    EXPECT_EQ(ZYLCredentials("AKPROCESS", "SKPROCESS", "TPROCESS").GetZYLAccessKeyId(),
              provider.GetZYLCredentials().GetZYLAccessKeyId());
    EXPECT_EQ("TPROCESS", provider.GetZYLCredentials().GetSessionToken());
}

TEST_F(ProfileProvider, ThreeLinkRoleChainThroughTheTokenService)
{
    StartSts();
    WriteCredentials(std::string("[base]\nzyl_access_key_id=") + kKeyA + "\nzyl_secret_access_key=" + kSecretA +
                     "\n\n[l1]\nrole_qrn=" + Role(1) + "\nsource_profile=base\n\n[l2]\nrole_qrn=" + Role(2) +
                     "\nsource_profile=l1\n\n[l3]\nrole_qrn=" + Role(3) + "\nsource_profile=l2\n");
    IAMProfileCredentialsProvider provider(nullptr, Bag("l3"));
    const ZYLCredentials got = provider.GetZYLCredentials();
    EXPECT_EQ("ASIAFAKE00000003", got.GetZYLAccessKeyId());
    EXPECT_FALSE(got.GetSessionToken().empty());
    EXPECT_EQ(ZYLCredentials().GetExpiration(), got.GetExpiration());

    const std::vector<sdk_test::Recorded> records = sts.Records();
    ASSERT_EQ(3u, records.size());
    const char* signers[] = {kKeyA, "ASIAFAKE00000001", "ASIAFAKE00000002"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(signers[i], SigningKey(records[i])) << i;
        EXPECT_EQ(Zyl::Utils::StringUtils::URLEncode(Role(static_cast<int>(i) + 1).c_str()),
                  Param(records[i].body, "RoleQrn"));
        EXPECT_TRUE(std::regex_match(Param(records[i].body, "RoleSessionName"), std::regex("odbc-[0-9]{13}")))
            << records[i].body;
        EXPECT_EQ("<absent>", Param(records[i].body, "DurationSeconds"));
        EXPECT_EQ(i > 0, sdk_test::HasHeaderName(records[i].headers, "X-Vrz-Security-Token")) << i;
    }

    // A second call reads no file and calls no service.
    std::remove((home + "/.zyl/credentials").c_str());
    EXPECT_EQ(got, provider.GetZYLCredentials());
    IAMCredentials learned("", "", "");
    learned.SetDbUser("kept");
    provider.GetConnectionSettings(learned);
    EXPECT_EQ("kept", learned.GetDbUser());
    EXPECT_EQ(3u, sts.Records().size());

    // A refusal of the token service.
    WriteCredentials(std::string("[wrong]\nzyl_access_key_id=") + kKeyA +
                     "\nzyl_secret_access_key=bad\n\n"
                     "[r]\nrole_qrn=" +
                     Role(9) + "\nsource_profile=wrong\n");
    EXPECT_EQ(0u, Failure([&] {
                      IAMProfileCredentialsProvider(nullptr, Bag("r")).GetZYLCredentials();
                  }).find("08S01 860 IAMConnectionError SignatureDoesNotMatch: "));
}

TEST_F(ProfileProvider, LoopsAndTheChainLimit)
{
    StartSts();
    std::string text =
        "[self]\nrole_qrn=R\nsource_profile=self\n\n[a]\nrole_qrn=R\nsource_profile=b\n\n"
        "[b]\nrole_qrn=R\nsource_profile=a\n\n[nosource]\nrole_qrn=R\n\n";
    // p0 -> p1 -> ... -> p100 (keys): 101 profiles; q0 -> ... -> q101: 102.
    for (int i = 0; i <= 100; ++i) {
        text += "[p" + std::to_string(i) + "]\n";
        text += i == 100 ? std::string("zyl_access_key_id=") + kKeyA + "\nzyl_secret_access_key=" + kSecretA + "\n\n"
                         : "role_qrn=" + Role(i) + "\nsource_profile=p" + std::to_string(i + 1) + "\n\n";
    }
    for (int i = 0; i <= 101; ++i) {
        text += "[q" + std::to_string(i) + "]\n";
        text += i == 101 ? std::string("zyl_access_key_id=") + kKeyA + "\nzyl_secret_access_key=" + kSecretA + "\n\n"
                         : "role_qrn=" + Role(i) + "\nsource_profile=q" + std::to_string(i + 1) + "\n\n";
    }
    WriteCredentials(text);
    const std::string loop = "08S01 860 IAMConnectionError Chained profiles loop, please update profile settings.";
    EXPECT_EQ(loop, Failure([&] { IAMProfileCredentialsProvider(nullptr, Bag("self")).GetZYLCredentials(); }));
    EXPECT_EQ(loop, Failure([&] { IAMProfileCredentialsProvider(nullptr, Bag("a")).GetZYLCredentials(); }));
    EXPECT_EQ("08S01 860 IAMConnectionError No ZYL profile found: ",
              Failure([&] { IAMProfileCredentialsProvider(nullptr, Bag("nosource")).GetZYLCredentials(); }));
    EXPECT_EQ("08S01 860 IAMConnectionError Maximum chained profiles reached, please update profile settings.",
              Failure([&] { IAMProfileCredentialsProvider(nullptr, Bag("q0")).GetZYLCredentials(); }));
    EXPECT_TRUE(sts.Records().empty());
    EXPECT_EQ("ASIAFAKE00000100",
              IAMProfileCredentialsProvider(nullptr, Bag("p0")).GetZYLCredentials().GetZYLAccessKeyId());
    EXPECT_EQ(100u, sts.Records().size());
}

}  // namespace
