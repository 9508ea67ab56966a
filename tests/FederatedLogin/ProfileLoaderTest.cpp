// The profile file loader: the line grammar's edges as fixture files, and
// writing profiles back.
#include <gtest/gtest.h>

#include <string>

#include "IAMProfileConfigLoader.h"
#include "TestEnv.h"
#include "TestFiles.h"

namespace {

using Talvik::DriverIamSupport::IAMConfigFileProfileConfigLoader;
using Talvik::DriverIamSupport::IAMProfile;
using Talvik::DriverIamSupport::IAMProfileConfigLoader;

// "name[key=value;...](access/secret/token role<-source @region)" per profile.
std::string Dump(const IAMProfileConfigLoader::Profiles& in_profiles)
{
    // The map key and the profile's own name are both printed, so a difference between the two
    // would show up in the comparison.
    std::string out;
    for (const auto& entry : in_profiles) {
        const IAMProfile& p = entry.second;
        out += "<" + entry.first + ">" + p.m_name + "[";
        for (const auto& kv : p.m_keyValues)
            out += kv.first + "=" + kv.second + ";";
        out += "](" + p.m_credentials.GetZYLAccessKeyId() + "/" + p.m_credentials.GetZYLSecretKey() + "/" +
               p.m_credentials.GetSessionToken() + " " + p.m_roleQrn + "<-" + p.m_sourceProfile + " @" + p.m_region +
               ")";
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so each test works in a directory of its own.
class ProfileLoader : public ::testing::Test {
protected:
    // Writes the text to the fixture's file and reads it back through a new loader, so no profile
    // carries over from one case to the next.
    std::string Load(const std::string& in_text, bool* out_loaded = nullptr)
    {
        const std::string file = dir + "/profiles";
        sdk_test::WriteFile(file, in_text);
        IAMConfigFileProfileConfigLoader loader(file, false);
        const bool loaded = loader.Load();
        if (out_loaded != nullptr)
            *out_loaded = loaded;
        // Holds for each text passed in: Load reports success exactly when it has at least one
        // profile.
        EXPECT_EQ(loaded, !loader.GetProfiles().empty());
        return Dump(loader.GetProfiles());
    }
    std::string dir = plenth_test::MakeTempDir("profiles");
};

TEST_F(ProfileLoader, LineGrammarEdges)
{
    // Lines under three characters are skipped, hence "a=" vanishes; with CR LF, "a=\r" has three
    // and is stored with a blank value. Empty pieces around equals signs are dropped and two must
    // remain: "k==v" is a pair, while "j = a=b" gives three and is ignored.
    struct Case {
        const char* name;
        const char* text;
        // In the format of Dump, where a tail without credentials, role, source and region may be
        // left out.
        const char* profiles;
    } cases[] = {
        {"prefix in either file", "[profile dev]\nk=v\n", "<dev>dev[k=v;](// <- @)"},
        {"one leading blank left", "[ profile  dev ]\nk=v\n", "< dev> dev[k=v;](// <- @)"},
        {"bare word profile", "[profile]\nk=v\n", "<profile>profile[k=v;](// <- @)"},
        {"every profile removed", "[profile a profile b]\nk=v\n", "<a b>a b[k=v;](// <- @)"},
        {"short lines skipped", "[x]\n[]\na=\nk=v\n", "<x>x[k=v;](// <- @)"},
        {"header after header is lost", "[a]\n[b]\nk=v\n", "<a>a[k=v;](// <- @)"},
        {"lines before the first header", "k=v\nzz=1\n[a]\nq=2\n", "<a>a[q=2;](// <- @)"},
        {"key = [x] is a header", "[a]\nk=v\nkey = [x]\nm=n\n", "<a>a[k=v;]<x>x[m=n;]"},
        {"keys lower-cased, values kept", "[Dev]\nKey = Value\nKEY2=Value\n",
         "<Dev>Dev[key=Value;key2=Value;](// <- @)"},
        {"split at every equals sign", "[a]\nk==v\nj = a=b\nt=tok==\n", "<a>a[k=v;t=tok;](// <- @)"},
        {"one piece ignored, blank key kept", "[a]\nkey =\n=value\n = w\n", "<a>a[=w;](// <- @)"},
        {"no comment syntax", "[a]\n#x = 1\n;y=2\n", "<a>a[#x=1;;y=2;](// <- @)"},
        {"secret without key id", "[a]\nzyl_secret_access_key=S\n", "<a>a[zyl_secret_access_key=S;](// <- @)"},
        {"the five fields",
         "[a]\nzyl_access_key_id = AK\nzyl_secret_access_key=SK\nzyl_session_token=T\nregion=r1\nrole_qrn=R\n"
         "source_profile=b\n",
         "<a>a[region=r1;role_qrn=R;source_profile=b;zyl_access_key_id=AK;zyl_secret_access_key=SK;"
         "zyl_session_token=T;](AK/SK/T R<-b @r1)"},
        {"same name twice: the second whole", "[a]\nx=1\ny=2\n[a]\nz=3\n", "<a>a[z=3;](// <- @)"},
        {"closing bracket first", "[a]\nk=v\n]x[yz\nm=n\n", "<a>a[k=v;]<yz>yz[m=n;](// <- @)"},
        {"CR LF line ends", "[a]\r\nk=v\r\na=\r\n[]\r\nq=1\r\n", "<a>a[a=;k=v;](// <- @)"},
        {"non-ASCII kept", "[\xC3\xA4]\n\xC3\x84K=\xC3\xA4\n", "<\xC3\xA4>\xC3\xA4[\xC3\x84k=\xC3\xA4;](// <- @)"},
    };
    for (const Case& c : cases) {
        // The profiles' text gives only names and pairs for brevity.
        std::string got = Load(c.text);
        std::string want = c.profiles;
        // The empty tail is 10 characters long and shrinks to "]" on both sides, so expectations
        // with and without it compare equal. A filled tail stays, so the case with the five fields
        // still checks them. The loop ends because the replacement does not contain the search
        // text.
        for (size_t at; (at = got.find("](// <- @)")) != std::string::npos;)
            got.replace(at, 10, "]");
        for (size_t at; (at = want.find("](// <- @)")) != std::string::npos;)
            want.replace(at, 10, "]");
        EXPECT_EQ(want, got) << c.name;
    }
    // Starts as true so that the false checked below must come from Load.
    bool loaded = true;
    // A header without any pair after it makes no profile, and "nothing here" has no equals sign.
    EXPECT_EQ("", Load("[a]\n[b]\nnothing here\n", &loaded));
    EXPECT_FALSE(loaded);
    IAMConfigFileProfileConfigLoader missing(dir + "/absent", true);
    EXPECT_FALSE(missing.Load());
}

TEST_F(ProfileLoader, PersistRoundTrip)
{
    IAMProfileConfigLoader::Profiles profiles;
    IAMProfile a;
    a.m_name = "a";
    a.m_credentials = Zyl::Auth::ZYLCredentials("AK", "SK", "");
    a.m_region = "r1";
    // Only the fixed fields are written, so this pair must be absent from the file and from what
    // is read back.
    a.m_keyValues["other"] = "not written";
    IAMProfile b;
    b.m_name = "b";
    // A token without a key id: it is written, but cannot come back as credentials.
    b.m_credentials = Zyl::Auth::ZYLCredentials("", "", "TOK");
    b.m_roleQrn = "qrn:zyl:access::1:role/R";
    b.m_sourceProfile = "a";
    profiles["a"] = a;
    profiles["b"] = b;

    const std::string file = dir + "/config";
    IAMConfigFileProfileConfigLoader writer(file, true);
    ASSERT_TRUE(writer.PersistProfiles(profiles));
    // A successful write also makes the given profiles the loader's own, without a Load.
    EXPECT_EQ(2u, writer.GetProfiles().size());
    // The key id and secret lines appear even when empty, whereas token, region, role and source
    // are left out when empty. A blank line ends each profile.
    EXPECT_EQ(
        "[profile a]\nzyl_access_key_id=AK\nzyl_secret_access_key=SK\nregion=r1\n\n"
        "[profile b]\nzyl_access_key_id=\nzyl_secret_access_key=\nzyl_session_token=TOK\n"
        "role_qrn=qrn:zyl:access::1:role/R\nsource_profile=a\n\n",
        sdk_test::ReadFile(file));
    // A new loader, so the result comes from the file and not from what the writer holds.
    IAMConfigFileProfileConfigLoader reader(file, true);
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(
        "<a>a[region=r1;zyl_access_key_id=AK;zyl_secret_access_key=SK;](AK/SK/ <- @r1)"
        // "key=" lines are one piece and read back as nothing: without its key id b has no credentials.
        "<b>b[role_qrn=qrn:zyl:access::1:role/R;source_profile=a;zyl_session_token=TOK;]"
        "(// qrn:zyl:access::1:role/R<-a @)",
        Dump(reader.GetProfiles()));
    // The file has no expiration, so credentials read from it carry the default one.
    EXPECT_EQ(Zyl::Auth::ZYLCredentials().GetExpiration(), reader.GetProfiles().at("a").m_credentials.GetExpiration());

    // The parent directory does not exist, so the write fails, and the loader must not take over
    // profiles it could not store.
    IAMConfigFileProfileConfigLoader unwritable(dir + "/no/such/dir/config", false);
    EXPECT_FALSE(unwritable.PersistProfiles(profiles));
    EXPECT_TRUE(unwritable.GetProfiles().empty());
}

}  // namespace
