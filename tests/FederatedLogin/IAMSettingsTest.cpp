// The federated-login settings bag, the credentials it carries and the
// shared helpers: every typed accessor under its key, the fallbacks of the
// numeric getters, the Boolean text rule and tokenising.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <limits>

#include "DSProductHelper.h"
#include "IAMConfiguration.h"
#include "IAMCredentials.h"
#include "IAMUtils.h"
#include "IamTestUtil.h"

namespace {

using Talvik::DriverIamSupport::IAMConfiguration;
using Talvik::DriverIamSupport::IAMCredentials;
using Talvik::DriverIamSupport::IAMUtils;
using Talvik::Support::Variant;
using iam_test::W;

// Builds a new bag for each call, so a setting made in one case cannot leak into the next.
IAMConfiguration EmptyConfig() { return IAMConfiguration(IAMCredentials("", "", "")); }

TEST(IamCredentials, ConstructorsSetNeverExpiringKeysAndNoDatabaseFields)
{
    const IAMCredentials fromTexts("AKID", "secret", "token");
    EXPECT_EQ("AKID", fromTexts.GetAccessId());
    EXPECT_EQ("secret", fromTexts.GetSecretKey());
    EXPECT_EQ("token", fromTexts.GetSessionToken());
    // Keys given as texts carry no expiry of their own, so the latest possible time is put in.
    EXPECT_EQ(Zyl::Utils::DateTime(std::chrono::system_clock::time_point::max()),
              fromTexts.GetZYLCredentials().GetExpiration());
    EXPECT_EQ("", fromTexts.GetDbUser());
    EXPECT_EQ("", fromTexts.GetDbGroups());
    EXPECT_FALSE(fromTexts.GetForceLowercase());
    EXPECT_FALSE(fromTexts.GetAutoCreate());

    Zyl::Auth::ZYLCredentials expired("AK2", "sk2", "st2");
    // 1000 seconds after the start of 1970, long past. The constructor must take such credentials
    // as they are and not reject them.
    expired.SetExpiration(Zyl::Utils::DateTime(std::chrono::system_clock::time_point(std::chrono::seconds(1000))));
    const IAMCredentials fromPlatform(expired);
    EXPECT_EQ(expired, fromPlatform.GetZYLCredentials());
    EXPECT_EQ("", fromPlatform.GetDbUser());
    EXPECT_FALSE(fromPlatform.GetAutoCreate());
}

TEST(IamConfiguration, CredentialAccessorsForwardAndCopiesAreIndependent)
{
    IAMConfiguration config(IAMCredentials("AK", "SK", "ST"));
    // Using a proxy is off until it is asked for.
    EXPECT_FALSE(config.GetUsingHTTPSProxy());
    config.SetDbUser("dbu");
    config.SetDbGroups("g1,g2");
    config.SetForceLowercase(true);
    config.SetAutoCreate(true);
    // Replaces only the token inside the credentials. The copy below must show the new token
    // beside the unchanged AK and SK.
    config.SetSessionToken("ST2");
    // Taken after the first setters and before the last two. A store shared between the objects
    // would show "changed" and "r-1" in the copy.
    IAMConfiguration copy = config;
    config.SetDbUser("changed");
    config.SetRegion("r-1");
    EXPECT_EQ("AK", copy.GetAccessId());
    EXPECT_EQ("SK", copy.GetSecretKey());
    EXPECT_EQ("ST2", copy.GetZYLCredentials().GetSessionToken());
    EXPECT_EQ("dbu", copy.GetDbUser());
    EXPECT_EQ("g1,g2", copy.GetDbGroups());
    EXPECT_TRUE(copy.GetForceLowercase());
    EXPECT_TRUE(copy.GetAutoCreate());
    EXPECT_EQ("", copy.GetRegion());
}

TEST(IamConfiguration, TextAccessorsUseTheirKeysAndKeepUtf8)
{
    using Setter = void (IAMConfiguration::*)(const std::string&);
    using Getter = std::string (IAMConfiguration::*)() const;
    // Each row ties a key to its setter and getter through member pointers, so one loop checks
    // them all. A new text accessor needs just a row here.
    const struct {
        const char* key;
        Setter set;
        Getter get;
    } cases[] = {
        {"provider_name", &IAMConfiguration::SetProviderName, &IAMConfiguration::GetProviderName},
        {"web_identity_token", &IAMConfiguration::SetWebIdentityToken, &IAMConfiguration::GetWebIdentityToken},
        {"profile_name", &IAMConfiguration::SetProfileName, &IAMConfiguration::GetProfileName},
        {"plugin_name", &IAMConfiguration::SetPluginName, &IAMConfiguration::GetPluginName},
        {"user", &IAMConfiguration::SetUser, &IAMConfiguration::GetUser},
        {"region", &IAMConfiguration::SetRegion, &IAMConfiguration::GetRegion},
        {"password", &IAMConfiguration::SetPassword, &IAMConfiguration::GetPassword},
        {"idp_host", &IAMConfiguration::SetIdpHost, &IAMConfiguration::GetIdpHost},
        {"idp_tenant", &IAMConfiguration::SetIdpTenant, &IAMConfiguration::GetIdpTenant},
        {"client_secret", &IAMConfiguration::SetClientSecret, &IAMConfiguration::GetClientSecret},
        {"client_id", &IAMConfiguration::SetClientId, &IAMConfiguration::GetClientId},
        {"login_url", &IAMConfiguration::SetLoginURL, &IAMConfiguration::GetLoginURL},
        {"dbgroups_filter", &IAMConfiguration::SetDbGroupsFilter, &IAMConfiguration::GetDbGroupsFilter},
        {"preferred_role", &IAMConfiguration::SetPreferredRole, &IAMConfiguration::GetPreferredRole},
        {"app_id", &IAMConfiguration::SetAppId, &IAMConfiguration::GetAppId},
        {"app_name", &IAMConfiguration::SetAppName, &IAMConfiguration::GetAppName},
        {"partner_spid", &IAMConfiguration::SetPartnerSpId, &IAMConfiguration::GetPartnerSpId},
        {"loginToRp", &IAMConfiguration::SetLoginToRp, &IAMConfiguration::GetLoginToRp},
        {"CaFile", &IAMConfiguration::SetCaFile, &IAMConfiguration::GetCaFile},
        {"https_proxy_host", &IAMConfiguration::SetHTTPSProxyHost, &IAMConfiguration::GetHTTPSProxyHost},
        {"https_proxy_username", &IAMConfiguration::SetHTTPSProxyUser, &IAMConfiguration::GetHTTPSProxyUser},
        {"https_proxy_password", &IAMConfiguration::SetHTTPSProxyPassword,
         &IAMConfiguration::GetHTTPSProxyPassword},
        {"EndpointUrl", &IAMConfiguration::SetEndpointUrl, &IAMConfiguration::GetEndpointUrl},
        {"StsEndpointUrl", &IAMConfiguration::SetStsEndpointUrl, &IAMConfiguration::GetStsEndpointUrl},
        {"AuthProfile", &IAMConfiguration::SetAuthProfile, &IAMConfiguration::GetAuthProfile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        IAMConfiguration config = EmptyConfig();
        // The plug-in name is the exception: its getter answers ADFS when nothing is stored, which
        // has a test of its own.
        if (std::string(c.key) != "plugin_name") {
            EXPECT_EQ("", (config.*c.get)());
        }
        // Holds a two-byte and a three-byte UTF-8 character, to show that the text survives the
        // change to wide characters and back. The key at the end makes the value different for
        // each row.
        const std::string value = std::string("Wert \xC3\xA4\xE2\x82\xAC ") + c.key;
        (config.*c.set)(value);
        EXPECT_EQ(value, (config.*c.get)());
        // The typed accessors and GetSetting work on the same store. This pins the key itself,
        // which a setter and getter sharing one wrong key would pass unnoticed.
        const Variant stored = config.GetSetting(c.key);
        EXPECT_EQ(Variant::VARIANT_WSTRING, stored.GetValueType());
        EXPECT_EQ(value, stored.GetStringValue());
        // The key is compared with case: another spelling is another setting.
        std::string other(c.key);
        // Flips the case of the first letter, so "region" becomes "Region" and "CaFile" becomes
        // "caFile". The cast to unsigned char is needed because isupper is undefined for negative
        // values.
        other[0] = static_cast<char>(std::isupper(static_cast<unsigned char>(other[0])) ? std::tolower(other[0])
                                                                                       : std::toupper(other[0]));
        EXPECT_EQ(Variant::VARIANT_NULL, config.GetSetting(other).GetValueType());
        config.RemoveSetting(c.key);
        // A missing key gives a null Variant and no error.
        EXPECT_EQ(Variant::VARIANT_NULL, config.GetSetting(c.key).GetValueType());
    }
}

TEST(IamConfiguration, NumberAndFlagAccessorsFallBackWhenAbsentOrUnreadable)
{
    using Setter = void (IAMConfiguration::*)(uint16_t);
    using Getter = uint16_t (IAMConfiguration::*)() const;
    const struct {
        const char* key;
        Setter set;
        Getter get;
    } ports[] = {
        {"idp_port", &IAMConfiguration::SetIdpPort, &IAMConfiguration::GetIdpPort},
        {"idp_response_timeout", &IAMConfiguration::SetIdpResponseTimeout, &IAMConfiguration::GetIdpResponseTimeout},
        {"listen_port", &IAMConfiguration::SetListenPort, &IAMConfiguration::GetListenPort},
        {"https_proxy_port", &IAMConfiguration::SetHTTPSProxyPort, &IAMConfiguration::GetHTTPSProxyPort},
    };
    for (const auto& c : ports) {
        SCOPED_TRACE(c.key);
        IAMConfiguration config = EmptyConfig();
        // Zero means that no number is set. The getter gives no other sign, so a stored 0 looks
        // the same.
        EXPECT_EQ(0, (config.*c.get)());
        (config.*c.set)(65535);
        // The largest value that 16 bits can hold must come through unchanged.
        EXPECT_EQ(65535, (config.*c.get)());
        EXPECT_EQ(Variant::VARIANT_UINT16, config.GetSetting(c.key).GetValueType());
        // Text that is no number or does not fit gives 0. Of these "-1" is the telling one, since
        // a plain conversion to 16 bits would wrap it to 65535.
        for (const char* bad : {"not a number", "65536", "-1", ""}) {
            config.SetSetting(c.key, Variant(W(bad)));
            EXPECT_EQ(0, (config.*c.get)()) << bad;
        }
        // Text holding a number in range is converted on reading, so a port may also be stored as
        // text.
        config.SetSetting(c.key, Variant(W("443")));
        EXPECT_EQ(443, (config.*c.get)());
    }

    const struct {
        const char* key;
        void (IAMConfiguration::*set)(bool);
        bool (IAMConfiguration::*get)() const;
    } flags[] = {
        {"ssl_insecure", &IAMConfiguration::SetSslInsecure, &IAMConfiguration::GetSslInsecure},
        {"idp_use_https_proxy", &IAMConfiguration::SetUseProxyIdpAuth, &IAMConfiguration::GetUseProxyIdpAuth},
    };
    for (const auto& c : flags) {
        SCOPED_TRACE(c.key);
        IAMConfiguration config = EmptyConfig();
        // Both flags are off when absent, so certificate checks are not relaxed unless someone
        // asks for it.
        EXPECT_FALSE((config.*c.get)());
        (config.*c.set)(true);
        EXPECT_TRUE((config.*c.get)());
        // Kept as a Boolean and not as text, so a reader of the raw setting finds the type too.
        EXPECT_EQ(Variant::VARIANT_BOOL, config.GetSetting(c.key).GetValueType());
        (config.*c.set)(false);
        EXPECT_FALSE((config.*c.get)());
        // A text value follows the Variant rule: only the false words are false.
        config.SetSetting(c.key, Variant(W("No")));
        EXPECT_FALSE((config.*c.get)());
        // Here "yes" is true, whereas IAMUtils::ConvertStringToBool takes it as false. The two
        // rules are not interchangeable.
        config.SetSetting(c.key, Variant(W("yes")));
        EXPECT_TRUE((config.*c.get)());
    }
}

TEST(IamConfiguration, PluginNameDefaultsToAdfs)
{
    IAMConfiguration config = EmptyConfig();
    EXPECT_EQ("ADFS", config.GetPluginName());
    // An empty name counts as no name, so storing one does not switch the default off.
    config.SetPluginName("");
    EXPECT_EQ("ADFS", config.GetPluginName());
    // A given name comes back as it was written, without a change of case.
    config.SetPluginName("okta");
    EXPECT_EQ("okta", config.GetPluginName());
}

TEST(IamConfiguration, StsConnectionTimeoutKeepsSixtySecondsForNoneOrNonPositive)
{
    const int64_t max = std::numeric_limits<int64_t>::max();
    // The fallback happens on reading. Zero and negative numbers are stored as given and read as
    // 60000, while 1 is already accepted, and the largest 64-bit value is not cut down.
    const struct {
        int64_t stored;
        int64_t read;
    } cases[] = {{0, 60000}, {-1, 60000}, {std::numeric_limits<int64_t>::min(), 60000},
                 {1, 1}, {5000, 5000}, {max, max}};
    EXPECT_EQ(60000, EmptyConfig().GetStsConnectionTimeout());
    for (const auto& c : cases) {
        IAMConfiguration config = EmptyConfig();
        config.SetStsConnectionTimeout(c.stored);
        EXPECT_EQ(c.read, config.GetStsConnectionTimeout()) << c.stored;
        // The stored type is 64 bits wide, so a long timeout does not lose its upper half.
        EXPECT_EQ(Variant::VARIANT_INT64, config.GetSetting("StsConnectionTimeout").GetValueType());
    }
    IAMConfiguration config = EmptyConfig();
    // A text that is no number is treated like a missing one and raises no error.
    config.SetSetting("StsConnectionTimeout", Variant(W("soon")));
    EXPECT_EQ(60000, config.GetStsConnectionTimeout());
}

TEST(IamConfiguration, GenericSettingsInsertReplaceAndRemove)
{
    IAMConfiguration config = EmptyConfig();
    EXPECT_EQ(Variant::VARIANT_NULL, config.GetSetting("anything").GetValueType());
    // Removing a key that was never set is allowed and changes nothing.
    config.RemoveSetting("anything");
    config.SetSetting("k", Variant(W("one")));
    // A second value under the same key replaces the first, so one removal is enough to clear it.
    config.SetSetting("k", Variant(W("two")));
    EXPECT_EQ("two", config.GetSetting("k").GetStringValue());
    config.RemoveSetting("k");
    EXPECT_EQ(Variant::VARIANT_NULL, config.GetSetting("k").GetValueType());
}

TEST(IamUtils, BooleanTextRule)
{
    // Only "true", in any case, and "1" count, after blanks and tabs at the ends are cut off.
    // Blanks inside stay, so "tr ue" is false, and so is "11", because the whole text has to
    // match.
    const struct {
        const char* text;
        bool value;
    } cases[] = {{"true", true},   {"TRUE", true},  {" True\t", true}, {"1", true},      {" 1 ", true},
                 {"", false},      {"   ", false},  {"0", false},      {"false", false}, {"yes", false},
                 {"on", false},    {"t", false},    {"11", false},     {"true1", false}, {"tr ue", false}};
    for (const auto& c : cases) {
        // The wide and the narrow form have to agree on every row.
        EXPECT_EQ(c.value, IAMUtils::ConvertWStringToBool(W(c.text))) << "[" << c.text << "]";
        EXPECT_EQ(c.value, IAMUtils::ConvertStringToBool(c.text)) << "[" << c.text << "]";
    }
    // A wide string that was never given a value is read as false, like an empty text.
    EXPECT_FALSE(IAMUtils::ConvertWStringToBool(Talvik::Support::talvik_wstring()));
}

TEST(IamUtils, TokenizeKeepsEmptyPiecesAndEscapedDelimiters)
{
    // Blanks around a piece are cut off, so " a , b ," gives "a", "b" and an empty last piece.
    // Empty text still gives one piece, never an empty list. A backslash keeps the comma after it
    // inside the piece and stays in the result. A longer delimiter counts as a whole: "::" splits
    // "x::y:z" once and leaves the single colon alone.
    const struct {
        const char* text;
        const char* delimiter;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", ",", {""}},
        {"a", ",", {"a"}},
        {"a,b", ",", {"a", "b"}},
        {" a , b ,", ",", {"a", "b", ""}},
        {",", ",", {"", ""}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a\\,b,c", ",", {"a\\,b", "c"}},
        {"x::y:z", "::", {"x", "y:z"}},
        {"Gr\xC3\xBCn,Blau", ",", {"Gr\xC3\xBCn", "Blau"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pieces, IAMUtils::TokenizeSetting(W(c.text), W(c.delimiter))) << "[" << c.text << "]";
}

TEST(IamUtils, ConnectionErrorAndDefaultCaFile)
{
    // The message goes in as wide text and must come back in UTF-8, which the umlaut at its end
    // checks.
    const iam_test::Caught caught = iam_test::CatchError(
        [] { IAMUtils::ThrowConnectionExceptionWithInfo(W("Login failed \xC3\xA4"), "IAMConnectionError"); });
    ASSERT_TRUE(caught.thrown);
    EXPECT_EQ("08S01 860 IAMConnectionError Login failed \xC3\xA4", caught.Line());
    // The caught error must carry exactly one parameter.
    EXPECT_EQ(1u, caught.params.size());

    const std::string dir = iam_test::U(Talvik::DriverSupport::DSProductHelper::GetDirectoryPath());
    // The file name is appended without a separator, so the directory path has to end with one.
    EXPECT_EQ(dir + "cacerts.pem", iam_test::U(IAMUtils::GetDefaultCaFile()));
}

}  // namespace
