/*
 * Feeds profile text to the parser and the file loader and compares the resulting maps of named
 * profiles. Parse runs the parser on a string in memory, and PairsOf reduces its result to plain
 * maps that can be compared whole. The later tests go through real files in new temporary
 * directories, covering loading, writing with file modes, and failures. The loader carries state
 * between calls, namely its profiles and the time of the last load, so the order of steps within a
 * test matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>

#include "TestEnv.h"
#include "TestFiles.h"
#include "core/config/ZYLProfileConfigLoader.h"

namespace {

using Zyl::Auth::ZYLCredentials;
using Zyl::Config::ConfigFileProfileFSM;
using Zyl::Config::Profile;
using Zyl::Config::ProfileMap;
using Pairs = std::map<std::string, std::string>;

ProfileMap Parse(const std::string& text) {
  std::istringstream in(text);
  ConfigFileProfileFSM parser;
  parser.ParseStream(in);
  return parser.GetProfiles();
}

// Also checks on the way that each profile is stored under its own name, so every grammar case
// covers that rule too.
std::map<std::string, Pairs> PairsOf(const ProfileMap& profiles) {
  std::map<std::string, Pairs> out;
  for (const auto& p : profiles) {
    EXPECT_EQ(p.first, p.second.GetName());
    out[p.first] = p.second.GetAllKeyValPairs();
  }
  return out;
}

// A section is kept once the next header or the end of the text arrives, and only if it has pairs;
// a repeated name replaces the earlier section whole. Pairs collected under a blank header stay
// pending and join the next named section.
TEST(SdkProfileFile, Grammar) {
  struct Case {
    const char* what;
    const char* text;
    std::map<std::string, Pairs> expected;
  } cases[] = {
      {"prefixed header", "[profile dev]\nk=v\n", {{"dev", {{"k", "v"}}}}},
      {"plain header", "[dev]\nk=v", {{"dev", {{"k", "v"}}}}},
      {"padded header", "[ profile  dev ]\nk=v\n", {{" dev", {{"k", "v"}}}}},
      {"prefix inside a word", "[myprofile x]\nk=v\n", {{"myx", {{"k", "v"}}}}},
      {"header after header", "[first]\n[second]\nk=v\n", {{"first", {{"k", "v"}}}}},
      {"section without keys", "[a]\nk=v\n[empty]\n", {{"a", {{"k", "v"}}}}},
      {"lines before any header", "k=v\n# [x\nzz\n[a]\nj=w\n", {{"a", {{"j", "w"}}}}},
      {"two-character lines", "[a]\nx=\ny= \nab\n", {{"a", {{"y", ""}}}}},
      {"value with equals", "[a]\nk = a=b\n", {{"a", {{"k", "a=b"}}}}},
      {"line without equals", "[a]\nk=v\njust words\n", {{"a", {{"k", "v"}}}}},
      {"brackets in a value", "[a]\nk=v\nurl = http://[::1]/x\nz=1\n",
       {{"a", {{"k", "v"}}}, {"::1", {{"z", "1"}}}}},
      {"bracket closed before opened", "[a]\nk=v\nx] = [tail\nz=1\n", {{"a", {{"k", "v"}}}, {"tail", {{"z", "1"}}}}},
      {"duplicate sections", "[a]\nk1=v1\nk2=v2\n[b]\nq=1\n[a]\nk3=v3\n",
       {{"a", {{"k3", "v3"}}}, {"b", {{"q", "1"}}}}},
      {"keys under a blank header", "[   ]\nk=v\n[named]\nj=w\n", {{"named", {{"j", "w"}, {"k", "v"}}}}},
      {"comment-looking lines", "[a]\n# note = x\n; k=v\n", {{"a", {{"# note", "x"}, {"; k", "v"}}}}},
      {"later value wins", "[a]\nk=1\nk=2\n", {{"a", {{"k", "2"}}}}},
      {"empty stream", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, PairsOf(Parse(c.text)));
  }
}

TEST(SdkProfileFile, CrlfReadsLikeLf) {
  const std::string lf =
      "[profile dev]\nzyl_access_key_id = AKID\nzyl_secret_access_key=SECRET\nregion=eu-west-9\n\n[other]\nk=v\n";
  std::string crlf;
  // Puts a carriage return before each line feed, so both texts differ in nothing but their line
  // ends.
  for (char ch : lf) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  const ProfileMap a = Parse(lf);
  const ProfileMap b = Parse(crlf);
  // A carriage return left over would show up here at the end of a value or name.
  EXPECT_EQ(PairsOf(a), PairsOf(b));
  ASSERT_EQ(1u, b.count("dev"));
  EXPECT_EQ(ZYLCredentials("AKID", "SECRET"), b.at("dev").GetCredentials());
  EXPECT_EQ("eu-west-9", b.at("dev").GetRegion());
}

TEST(SdkProfileFile, KnownKeysFillTheProfile) {
  const ProfileMap profiles = Parse(
      "[full]\nzyl_access_key_id=A\nzyl_secret_access_key=S\nzyl_session_token=T\nregion=r\nrole_qrn=qrn:role\n"
      "external_id=ext\nsource_profile=base\ncredential_process=/bin/cred\nsso_start_url=https://sso\n"
      "sso_region=sr\nsso_account_id=123\nsso_role_name=Admin\nother=x\n"
      "[partial]\nsso_start_url=https://sso\nsso_region=sr\nregion=r2\n"
      "[secretonly]\nzyl_secret_access_key=S\nzyl_session_token=T\n"
      "[idonly]\nzyl_access_key_id=A\n");
  // A reference into the map above, which therefore has to stay alive and unchanged through the
  // checks.
  const Profile& full = profiles.at("full");
  EXPECT_EQ(ZYLCredentials("A", "S", "T"), full.GetCredentials());
  EXPECT_EQ("r", full.GetRegion());
  EXPECT_EQ("qrn:role", full.GetRoleQrn());
  EXPECT_EQ("ext", full.GetExternalId());
  EXPECT_EQ("base", full.GetSourceProfile());
  EXPECT_EQ("/bin/cred", full.GetCredentialProcess());
  EXPECT_EQ("https://sso", full.GetSsoStartUrl());
  EXPECT_EQ("sr", full.GetSsoRegion());
  EXPECT_EQ("123", full.GetSsoAccountId());
  EXPECT_EQ("Admin", full.GetSsoRoleName());
  EXPECT_EQ("x", full.GetValue("other"));
  // The raw pairs keep the twelve known keys as well as "other", 13 in total.
  EXPECT_EQ(13u, full.GetAllKeyValPairs().size());

  const Profile& partial = profiles.at("partial");
  // The SSO fields are filled as a set. Two of the four keys are present here, so the getters stay
  // empty, while GetValue still returns the raw text.
  EXPECT_TRUE(partial.GetSsoStartUrl().empty());
  EXPECT_TRUE(partial.GetSsoRegion().empty());
  EXPECT_EQ("r2", partial.GetRegion());
  EXPECT_EQ("https://sso", partial.GetValue("sso_start_url"));

  // The access key id decides: without it the secret and session token are ignored, whereas an id
  // alone gives credentials with an empty secret.
  EXPECT_TRUE(profiles.at("secretonly").GetCredentials().IsEmpty());
  EXPECT_EQ(ZYLCredentials("A", ""), profiles.at("idonly").GetCredentials());
}

// Returns a path in a new directory without creating the file, so a test can begin with a missing
// file.
std::string NewFile(const char* name) { return plenth_test::MakeTempDir("profiles") + "/" + name; }

TEST(SdkProfileFile, LoaderReadsFiles) {
  const std::string path = NewFile("credentials");
  Zyl::Config::ZYLConfigFileProfileConfigLoader loader(path);
  EXPECT_FALSE(loader.Load());
  EXPECT_TRUE(loader.GetProfiles().empty());
  // A failed load leaves the load time at zero.
  EXPECT_EQ(0, loader.LastLoadTime().Millis());

  sdk_test::WriteFile(path, "[default]\nzyl_access_key_id=A\nzyl_secret_access_key=S\n");
  EXPECT_TRUE(loader.Load());
  EXPECT_EQ(1u, loader.GetProfiles().count("default"));
  EXPECT_GT(loader.LastLoadTime().Millis(), 0);

  // A readable file without profiles is a failed load and leaves no profiles.
  sdk_test::WriteFile(path, "nothing here\n");
  EXPECT_FALSE(loader.Load());
  // The "default" profile from the earlier successful load must be gone, not kept as a stale
  // result.
  EXPECT_TRUE(loader.GetProfiles().empty());
  loader.SetFileName(path + ".missing");
  EXPECT_FALSE(loader.Load());
}

// One profile without credentials and one with most fields set, to show which lines are written
// always and which only when there is a value.
ProfileMap ProfilesToWrite() {
  ProfileMap profiles;
  Profile bare;
  bare.SetName("bare");
  profiles["bare"] = bare;
  Profile full;
  full.SetName("dev");
  full.SetCredentials(ZYLCredentials("AKID", "SECRET", "TOKEN"));
  full.SetRegion("eu-west-9");
  full.SetRoleQrn("qrn:role");
  full.SetSourceProfile("bare");
  full.SetExternalId("not written");
  full.SetAllKeyValPairs({{"other", "not written"}});
  profiles["dev"] = full;
  return profiles;
}

TEST(SdkProfileFile, PersistWritesTheFormatWithMode0600) {
  const std::string configPath = NewFile("config");
  // The second argument selects the config style, with "[profile name]" headers; without it the
  // headers are "[name]".
  Zyl::Config::ZYLConfigFileProfileConfigLoader config(configPath, true);
  const ProfileMap profiles = ProfilesToWrite();
  ASSERT_TRUE(config.PersistProfiles(profiles));
  // Profiles come out in map order, bare before dev. The two key lines are written even when
  // empty, while session token, region, role and source profile are left out when empty.
  EXPECT_EQ(
      "[profile bare]\nzyl_access_key_id=\nzyl_secret_access_key=\n\n"
      "[profile dev]\nzyl_access_key_id=AKID\nzyl_secret_access_key=SECRET\nzyl_session_token=TOKEN\n"
      "region=eu-west-9\nrole_qrn=qrn:role\nsource_profile=bare\n\n",
      sdk_test::ReadFile(configPath));
  struct stat st;
  ASSERT_EQ(0, ::stat(configPath.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777u);
  // Writing also updates the loader itself, without a separate Load().
  EXPECT_EQ(2u, config.GetProfiles().size());
  EXPECT_GT(config.LastLoadTime().Millis(), 0);

  // The written file reads back; an existing file keeps its mode.
  const std::string credentialsPath = NewFile("credentials");
  sdk_test::WriteFile(credentialsPath, "old text that is replaced\n");
  // Sets a mode other than 0600 explicitly, so neither the umask nor the mode for new files can
  // produce the expected result by chance.
  ASSERT_EQ(0, ::chmod(credentialsPath.c_str(), 0640));
  Zyl::Config::ZYLConfigFileProfileConfigLoader credentials(credentialsPath);
  ASSERT_TRUE(credentials.PersistProfiles(profiles));
  ASSERT_EQ(0, ::stat(credentialsPath.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777u);
  EXPECT_EQ(0u, sdk_test::ReadFile(credentialsPath).find("[bare]\nzyl_access_key_id=\n"));
  // A second loader is needed, because the one that wrote the file already holds the profiles in
  // memory.
  Zyl::Config::ZYLConfigFileProfileConfigLoader reader(credentialsPath);
  ASSERT_TRUE(reader.Load());
  EXPECT_EQ(ZYLCredentials("AKID", "SECRET", "TOKEN"), reader.GetProfiles().at("dev").GetCredentials());
  EXPECT_EQ("bare", reader.GetProfiles().at("dev").GetSourceProfile());
}

TEST(SdkProfileFile, PersistFailureKeepsTheProfiles) {
  const std::string dir = plenth_test::MakeTempDir("unwritable");
  // The parent directories do not exist, so opening the file for writing fails.
  Zyl::Config::ZYLConfigFileProfileConfigLoader loader(dir + "/no/such/dir/config", true);
  EXPECT_FALSE(loader.PersistProfiles(ProfilesToWrite()));
  // The profiles passed in must not be taken over when the write fails, and the load time stays
  // zero as well.
  EXPECT_TRUE(loader.GetProfiles().empty());
  EXPECT_EQ(0, loader.LastLoadTime().Millis());
}

}  // namespace
