// Config and credentials files: exact collections from the grammar's cases,
// the merge, path and profile-name resolution, credentials from a profile.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AuthTestSupport.h"
#include "TestAllocator.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/auth/credentials_json.h"
#include "zyl/auth/profile.h"
#include "zyl/auth/profile_provider.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/string.h"

namespace {

using auth_test::Cur;
using auth_test::Str;

// Checks the profile parser by flattening a parsed collection to one line of text and comparing it
// with the expected line, so a stray or lost profile, property or sub-property shows up as a
// difference. The fixture gives every test a new temporary home and clears the variables that
// steer file and profile lookup; tests then set them and write files as needed. Provider tests go
// through Fetch, which expects the callback to have run by the time the request call returns.
// Others plug in a failing allocator, an allocator that searches freed blocks, or a logger that
// records its lines, to check memory handling and that secrets stay out of both.
std::string S(const zyl_string* s) { return std::string(zyl_string_c_str(s), s->len); }

// "name[+]{prop=value<sub=v,...>;...}" with everything sorted, "+" for the
// profile prefix and "!" for an empty-valued property.
std::string Dump(const zyl_profile_collection* collection) {
  // A fatal parse yields null, which must read differently from a collection without profiles,
  // whose dump is the empty string.
  if (collection == nullptr) return "FATAL";
  // The ordered maps here and below make the output independent of the hash table's iteration
  // order.
  std::map<std::string, std::string> profiles;
  for (zyl_hash_iter it = zyl_hash_iter_begin(&collection->profiles); !zyl_hash_iter_done(&it);
       zyl_hash_iter_next(&it)) {
    const auto* profile = static_cast<const zyl_profile*>(it.element.value);
    std::map<std::string, std::string> properties;
    for (zyl_hash_iter pit = zyl_hash_iter_begin(&profile->properties); !zyl_hash_iter_done(&pit);
         zyl_hash_iter_next(&pit)) {
      const auto* property = static_cast<const zyl_profile_property*>(pit.element.value);
      std::map<std::string, std::string> subs;
      for (zyl_hash_iter sit = zyl_hash_iter_begin(&property->sub_properties); !zyl_hash_iter_done(&sit);
           zyl_hash_iter_next(&sit)) {
        subs[S(static_cast<const zyl_string*>(sit.element.key))] = S(static_cast<const zyl_string*>(sit.element.value));
      }
      // For a property with continuation lines the value holds them too, each after a line feed:
      // "tools =" followed by "  max = 10" has the value "\nmax = 10".
      std::string text = S(property->value);
      // The flag tells that nothing followed the equals sign, so the mark can come after text that
      // continuation lines added, as in "tools=\nmax = 10!<max=10,>".
      if (property->is_empty_valued) text += "!";
      if (!subs.empty()) {
        text += "<";
        for (const auto& [k, v] : subs) text += k + "=" + v + ",";
        text += ">";
      }
      properties[S(property->name)] = text;
    }
    std::string text = profile->has_profile_prefix ? "+{" : "{";
    for (const auto& [k, v] : properties) text += k + "=" + v + ";";
    profiles[S(profile->name)] = text + "}";
  }
  std::string out;
  for (const auto& [k, v] : profiles) out += k + v;
  return out;
}

// Returns a collection the caller must destroy, or null for fatal input. Only the collection uses
// the given allocator; the buffer comes from the default one, so a failing allocator affects the
// parser and not this set-up. The buffer is gone before the caller looks at the result, so the
// collection must hold its own copies of the text.
zyl_profile_collection* ParseText(const std::string& text, zyl_profile_source_type source,
                                  zyl_allocator* allocator = zyl_default_allocator()) {
  zyl_byte_buf buffer;
  zyl_byte_buf_init_copy_from_cursor(&buffer, zyl_default_allocator(), Cur(text));
  zyl_profile_collection* collection = zyl_profile_collection_new_from_buffer(allocator, &buffer, source);
  zyl_byte_buf_clean_up(&buffer);
  return collection;
}

// After a fatal parse the destroy call gets null, which it accepts.
std::string ParseDump(const std::string& text, zyl_profile_source_type source) {
  zyl_profile_collection* collection = ParseText(text, source);
  std::string out = Dump(collection);
  zyl_profile_collection_destroy(collection);
  return out;
}

// The environment is shared by the whole process, so the fixture saves it before a test and puts
// it back afterwards.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test of the fixture, so repeated initialization must be harmless.
    zyl_auth_library_init(nullptr);
    char tmpl[] = "/tmp/profiletestXXXXXX";
    // mkdtemp replaces the X characters in place, so the template must be a writable array, and it
    // is copied to home_ only after the call.
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    home_ = tmpl;
    for (const char* v : {"HOME", "ZYL_PROFILE", "ZYL_CONFIG_FILE", "ZYL_SHARED_CREDENTIALS_FILE"}) {
      const char* old = getenv(v);
      // The one-character string "\x01" stands for a variable that was not set, because an empty
      // string would look the same as a variable set to nothing.
      saved_.emplace_back(v, old == nullptr ? std::string("\x01") : std::string(old));
      unsetenv(v);
    }
    // HOME was cleared with the others; it now points to the temporary directory, so default paths
    // and "~" resolve there and not in the real home of whoever runs the tests.
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [k, v] : saved_) {
      // Setting an absent variable to an empty value would not restore it: an empty
      // ZYL_CONFIG_FILE, for one, makes the path lookup return null.
      if (v == "\x01") {
        unsetenv(k.c_str());
      } else {
        setenv(k.c_str(), v.c_str(), 1);
      }
    }
    // rmdir removes only an empty directory, so the files go first. A file that was written twice
    // or already deleted by its test just makes unlink fail, and that result is ignored.
    for (const auto& f : files_) unlink(f.c_str());
    rmdir(home_.c_str());
  }
  // Creates the file directly in the temporary home, remembers it for TearDown and returns its
  // full path.
  std::string WriteFile(const std::string& name, const std::string& text) {
    std::string path = home_ + "/" + name;
    // Mode "wb" truncates, so writing the same name again replaces the content. The provider tests
    // use this to change a file behind a live provider.
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    files_.push_back(path);
    return path;
  }
  std::string home_;
  // Pairs of variable name and former value, or "\x01" where there was none.
  std::vector<std::pair<std::string, std::string>> saved_;
  // Paths to delete; the same path may appear more than once.
  std::vector<std::string> files_;
};

// One row of the grammar table: the input text, the kind of file it is read as, and the exact
// result.
struct ParseCase {
  const char* name;
  zyl_profile_source_type source;
  // Converted from a C string, so a case cannot contain a zero byte; that input has its own test
  // below.
  const char* text;
  // In the format of Dump, with "FATAL" for a parse that returns null.
  const char* expected;
};

constexpr zyl_profile_source_type kConfig = ZYL_PST_CONFIG;
constexpr zyl_profile_source_type kCreds = ZYL_PST_CREDENTIALS;

// Bad input falls into two groups. Some of it drops only a line or a section: "k y=v" is skipped
// and the next property still counts. Some fails the whole file: "[d]\nk=v\n[e]\n  x\n" is fatal
// because the declaration of e ends property k, leaving the indented line nothing to continue. The
// file kind can decide which applies: "[dev" without its bracket is fatal in credentials, but in
// config it is already rejected for lacking the profile keyword, so only that section is lost.
const ParseCase kParseCases[] = {
    {"empty", kCreds, "", ""},
    {"only comments and blanks", kCreds, "# x\n; y\n   \n\t\n", ""},
    {"prefix with spaces in config", kConfig, "[ profile   dev ]\nk=v\n", "dev+{k=v;}"},
    {"prefix refused in credentials", kCreds, "[profile dev]\nk=v\n[ok]\na=1\n", "ok{a=1;}"},
    {"unprefixed non-default refused in config", kConfig, "[dev]\nk=v\n[default]\na=1\n", "default{a=1;}"},
    {"unprefixed accepted in credentials", kCreds, "[dev]\nk=v\n[default]\na=1\n", "default{a=1;}dev{k=v;}"},
    {"profilex is a name", kCreds, "[profilex]\nk=v\n", "profilex{k=v;}"},
    {"profile alone is a name", kConfig, "[profile]\nk=v\n[default]\n", "default{}"},
    {"prefixed default replaces unprefixed", kConfig, "[default]\na=1\n[profile default]\nb=2\n", "default+{b=2;}"},
    {"unprefixed default ignored after prefixed", kConfig, "[profile default]\nb=2\n[default]\na=1\n",
     "default+{b=2;}"},
    {"missing bracket fatal in credentials", kCreds, "[ok]\na=1\n[dev\nk=v\n", "FATAL"},
    {"invalid characters only skip", kCreds, "[dev x]\nk=v\n[ok]\na=1\n", "ok{a=1;}"},
    {"missing bracket in config is the keyword error", kConfig, "[dev\n[default]\na=1\n", "default{a=1;}"},
    {"empty name", kCreds, "[ ]\nk=v\n[ok]\n", "ok{}"},
    {"after bracket ignored", kCreds, "[dev] trailing\nk=v\n", "dev{k=v;}"},
    {"comment after spaced value", kCreds, "[d]\nkey = value ; note\n", "d{key=value;}"},
    {"comment glued to value kept", kCreds, "[d]\nkey = value;note\nk2=a#b\nk3=a #b\n",
     "d{k2=a#b;k3=a;key=value;note;}"},
    {"value keeps further equals", kCreds, "[d]\nk = a=b = c\n", "d{k=a=b = c;}"},
    {"sub-properties", kConfig, "[default]\ntools =\n  max = 10\n\tmin=1\n",
     "default{tools=\nmax = 10\nmin=1!<max=10,min=1,>;}"},
    {"sub-property overridden", kConfig, "[default]\nt=\n a=1\n a=2\n", "default{t=\na=1\na=2!<a=2,>;}"},
    {"continuation of a valued property", kCreds, "[d]\nk=v\n  more text\n", "d{k=v\nmore text;}"},
    {"continuation keeps comments", kCreds, "[d]\nk=v\n  more ; text\n", "d{k=v\nmore ; text;}"},
    {"sub-property without assignment fatal", kCreds, "[d]\nt=\n  noassign\n", "FATAL"},
    {"sub-property with bad name skipped", kCreds, "[d]\nt=\n  a b=1\n  c=2\n", "d{t=\na b=1\nc=2!<c=2,>;}"},
    {"indented declaration continues", kCreds, "[d]\nk=v\n  [dev]\n", "d{k=v\n[dev];}"},
    {"indented declaration without property fatal", kCreds, "[d]\n  [dev]\n", "FATAL"},
    {"continuation after a declaration fatal", kCreds, "[d]\nk=v\n[e]\n  x\n", "FATAL"},
    {"property before any profile fatal", kCreds, "k=v\n[d]\n", "FATAL"},
    {"property after rejected declaration skipped", kConfig, "[dev]\nk=v\n", ""},
    {"line starting with equals fatal", kCreds, "[d]\n=v\n", "FATAL"},
    {"no assignment fatal", kCreds, "[d]\nkey\n", "FATAL"},
    {"bad identifier skipped", kCreds, "[d]\nk y=v\nok=1\n", "d{ok=1;}"},
    {"later definition wins", kCreds, "[d]\nk=1\nk=2\n", "d{k=2;}"},
    {"repeated section continues", kCreds, "[d]\na=1\n[e]\n[d]\nb=2\n", "d{a=1;b=2;}e{}"},
    {"crlf", kConfig, "[default]\r\ntools =\r\n  max = 10\r\nk = v ; c\r\n",
     "default{k=v;tools=\nmax = 10!<max=10,>;}"},
    {"empty value", kCreds, "[d]\nk =   \n", "d{k=!;}"},
    {"no final newline", kCreds, "[d]\nk=v", "d{k=v;}"},
};

TEST_F(ProfileTest, ParsesTheGrammarCasesToExactCollections) {
  for (const auto& c : kParseCases) {
    // The case name is printed on failure, and EXPECT lets the remaining rows run after a
    // mismatch.
    EXPECT_EQ(c.expected, ParseDump(c.text, c.source)) << c.name;
  }
}

TEST_F(ProfileTest, CrlfParsesLikeLineFeeds) {
  const std::string lf = "[profile a]\nk = v\nt=\n  x = 1\n[default]\nz=9 ;c\n";
  std::string crlf;
  // Turns every line feed into a carriage return and line feed and copies the other characters, so
  // the two texts differ in line endings alone.
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(ParseDump(lf, kConfig), ParseDump(crlf, kConfig));
  // Equality alone would also hold if both parses failed, so the exact result is pinned as well.
  EXPECT_EQ("a+{k=v;t=\nx = 1!<x=1,>;}default{z=9;}", ParseDump(crlf, kConfig));
}

TEST_F(ProfileTest, TrailingNulOfTheBufferIsNotText) {
  zyl_byte_buf buffer;
  zyl_byte_buf_init_copy_from_cursor(&buffer, zyl_default_allocator(), Cur("[d]\nk=v"));
  // The text has no final newline, so the zero byte comes right after the "v". If it were read as
  // text it would end up in the value.
  zyl_byte_buf_append_null_terminator(&buffer);
  zyl_profile_collection* collection = zyl_profile_collection_new_from_buffer(zyl_default_allocator(), &buffer, kCreds);
  EXPECT_EQ("d{k=v;}", Dump(collection));
  zyl_profile_collection_destroy(collection);
  zyl_byte_buf_clean_up(&buffer);
}

// Looks up names at each of the three levels, including names that exist only at another level.
TEST_F(ProfileTest, AccessorsAndCounts) {
  zyl_profile_collection* collection = ParseText("[d]\na=1\nt=\n x=1\n y=2\n[e]\n", kCreds);
  ASSERT_NE(nullptr, collection);
  EXPECT_EQ(2u, zyl_profile_collection_get_profile_count(collection));
  zyl_string* d = zyl_string_new_from_c_str(zyl_default_allocator(), "d");
  zyl_string* t = zyl_string_new_from_c_str(zyl_default_allocator(), "t");
  zyl_string* y = zyl_string_new_from_c_str(zyl_default_allocator(), "y");
  const zyl_profile* profile = zyl_profile_collection_get_profile(collection, d);
  ASSERT_NE(nullptr, profile);
  // The count covers a and t; the indented x and y belong to t and are not counted as properties.
  EXPECT_EQ(2u, zyl_profile_get_property_count(profile));
  const zyl_profile_property* property = zyl_profile_get_property(profile, t);
  ASSERT_NE(nullptr, property);
  EXPECT_EQ(2u, zyl_profile_property_get_sub_property_count(property));
  EXPECT_EQ("2", S(zyl_profile_property_get_sub_property(property, y)));
  // "d" names a profile, so it must be found neither among the sub-properties nor, in the next
  // check, among the properties.
  EXPECT_EQ(nullptr, zyl_profile_property_get_sub_property(property, d));
  EXPECT_EQ(nullptr, zyl_profile_get_property(profile, d));
  EXPECT_EQ(nullptr, zyl_profile_collection_get_profile(collection, t));
  zyl_string_destroy(d);
  zyl_string_destroy(t);
  zyl_string_destroy(y);
  zyl_profile_collection_destroy(collection);
  // Destroying null must be a no-op, since the parse and merge helpers rely on it after a failure.
  zyl_profile_collection_destroy(nullptr);
}

TEST_F(ProfileTest, MergeCredentialsOverConfig) {
  // The two files overlap on purpose: k and tools are in both, region only in config, other only
  // in credentials, and dev has a prefix and a property here but is bare and empty there.
  zyl_profile_collection* config =
      ParseText("[default]\nregion=r1\nk=config\ntools=\n a=1\n b=2\n[profile dev]\nx=1\n", kConfig);
  zyl_profile_collection* creds = ParseText("[default]\nk=secret\ntools=\n b=3\n[other]\ny=2\n[dev]\n", kCreds);
  ASSERT_NE(nullptr, config);
  ASSERT_NE(nullptr, creds);
  zyl_profile_collection* merged = zyl_profile_collection_new_from_merge(zyl_default_allocator(), config, creds);
  ASSERT_NE(nullptr, merged);
  // The result belongs to neither file kind, so its source is none.
  EXPECT_EQ(ZYL_PST_NONE, merged->profile_source);
  // dev takes the credentials file's (absent) prefix; sub-properties merge by name.
  EXPECT_EQ("default{k=secret;region=r1;tools=\nb=3!<a=1,b=3,>;}dev{x=1;}other{y=2;}", Dump(merged));
  zyl_profile_collection_destroy(merged);

  // With one side missing the merge amounts to a copy, prefix flags included.
  merged = zyl_profile_collection_new_from_merge(zyl_default_allocator(), config, nullptr);
  EXPECT_EQ(Dump(config), Dump(merged));
  zyl_profile_collection_destroy(merged);
  merged = zyl_profile_collection_new_from_merge(zyl_default_allocator(), nullptr, nullptr);
  // Two missing sides give an empty collection and not null, which would dump as "FATAL".
  EXPECT_EQ("", Dump(merged));
  zyl_profile_collection_destroy(merged);
  zyl_profile_collection_destroy(config);
  zyl_profile_collection_destroy(creds);
}

TEST_F(ProfileTest, OutOfMemoryFailsCleanly) {
  // Repeats sub-property x so that replacing an entry is also exercised while allocations fail.
  const std::string text = "[profile a]\nk=v\nt=\n x=1\n x=2\n[default]\nz=1\n";
  zyl_profile_collection* whole = ParseText(text, kConfig);
  const std::string expected = Dump(whole);
  bool succeeded = false;
  // Raises the allocator's argument step by step until a parse returns the complete collection.
  // The limit of 200 keeps the loop finite should that never happen.
  for (size_t n = 1; n < 200 && !succeeded; ++n) {
    // A new allocator for each round, so no count carries over from the round before.
    crt_test::FailingAllocator failing(n);
    zyl_profile_collection* c = ParseText(text, kConfig, &failing.base);
    if (c != nullptr) {
      // A recoverable allocation failure never leaves a wrong collection behind silently.
      if (Dump(c) == expected) succeeded = true;
      zyl_profile_collection_destroy(c);
    }
    // Merging a collection with itself makes every profile, property and sub-property collide, and
    // the right answer is the input again. The input lives in the default allocator, so only the
    // merge's own allocations can fail.
    zyl_profile_collection* merged = zyl_profile_collection_new_from_merge(&failing.base, whole, whole);
    if (merged != nullptr) {
      // A merge must be complete or null; a partial result counts as an error here.
      EXPECT_EQ(expected, Dump(merged));
    }
    zyl_profile_collection_destroy(merged);
    // Both results are destroyed by now, so anything still live was leaked on a failure path. The
    // round number is printed to find the allocation concerned.
    EXPECT_EQ(0u, failing.live) << n;
  }
  // Without this check the test would also pass if every single parse failed.
  EXPECT_TRUE(succeeded);
  zyl_profile_collection_destroy(whole);
}

TEST_F(ProfileTest, FromFileAndUnreadableFile) {
  const std::string path = WriteFile("credentials", "[default]\nzyl_access_key_id = AK\nzyl_secret_access_key = SK\n");
  zyl_string* p = zyl_string_new_from_c_str(zyl_default_allocator(), path.c_str());
  zyl_profile_collection* collection = zyl_profile_collection_new_from_file(zyl_default_allocator(), p, kCreds);
  EXPECT_EQ("default{zyl_access_key_id=AK;zyl_secret_access_key=SK;}", Dump(collection));
  zyl_profile_collection_destroy(collection);
  zyl_string_destroy(p);

  // The directory exists but the file does not, so opening it fails; that must give null with an
  // error set, and not an empty collection.
  p = zyl_string_new_from_c_str(zyl_default_allocator(), (home_ + "/missing").c_str());
  EXPECT_EQ(nullptr, zyl_profile_collection_new_from_file(zyl_default_allocator(), p, kCreds));
  EXPECT_NE(0, zyl_last_error());
  zyl_string_destroy(p);
}

TEST_F(ProfileTest, CredentialsFromProfile) {
  // Four profiles in one file: complete, without a session token, without a secret, and with a
  // secret that is present but empty.
  zyl_profile_collection* collection = ParseText(
      "[full]\nzyl_access_key_id=AK\nzyl_secret_access_key=SK\nzyl_session_token=TOK\n"
      "[nosession]\nzyl_access_key_id=AK\nzyl_secret_access_key=SK\n"
      "[nosecret]\nzyl_access_key_id=AK\n"
      "[emptysecret]\nzyl_access_key_id=AK\nzyl_secret_access_key=\n",
      kCreds);
  ASSERT_NE(nullptr, collection);
  // The key string is needed only for the lookup. The returned profile belongs to the collection,
  // so it is valid only until the collection is destroyed.
  auto get = [&](const char* name) {
    zyl_string* s = zyl_string_new_from_c_str(zyl_default_allocator(), name);
    const zyl_profile* profile = zyl_profile_collection_get_profile(collection, s);
    zyl_string_destroy(s);
    return profile;
  };
  zyl_credentials* credentials = zyl_credentials_new_from_profile(zyl_default_allocator(), get("full"));
  ASSERT_NE(nullptr, credentials);
  EXPECT_EQ("AK", Str(zyl_credentials_get_access_key_id(credentials)));
  EXPECT_EQ("SK", Str(zyl_credentials_get_secret_access_key(credentials)));
  EXPECT_EQ("TOK", Str(zyl_credentials_get_session_token(credentials)));
  // A profile carries no expiry, and the largest value means the credentials never expire.
  EXPECT_EQ(UINT64_MAX, zyl_credentials_get_expiration_timepoint_seconds(credentials));
  zyl_credentials_release(credentials);
  credentials = zyl_credentials_new_from_profile(zyl_default_allocator(), get("nosession"));
  ASSERT_NE(nullptr, credentials);
  // The token is optional: when it is absent the credentials are still created and the token is an
  // empty cursor.
  EXPECT_EQ(0u, zyl_credentials_get_session_token(credentials).len);
  zyl_credentials_release(credentials);
  EXPECT_EQ(nullptr, zyl_credentials_new_from_profile(zyl_default_allocator(), get("nosecret")));
  // Clears the last error, so the code checked below must come from the call with the empty secret
  // and not from the one before.
  zyl_raise_error(ZYL_ERROR_SUCCESS);
  EXPECT_EQ(nullptr, zyl_credentials_new_from_profile(zyl_default_allocator(), get("emptysecret")));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  zyl_profile_collection_destroy(collection);
}

// Takes ownership of the string and destroys it, so a call can be wrapped directly in a check.
// Null becomes "NULL", which none of the expected paths or names equals.
std::string PathOf(zyl_string* s) {
  std::string out = s == nullptr ? "NULL" : S(s);
  zyl_string_destroy(s);
  return out;
}

// An override comes before the environment variable, which comes before the default below the home
// directory.
TEST_F(ProfileTest, FilePathResolution) {
  zyl_allocator* a = zyl_default_allocator();
  EXPECT_EQ(home_ + "/.zyl/credentials", PathOf(zyl_get_credentials_file_path(a, nullptr)));
  EXPECT_EQ(home_ + "/.zyl/config", PathOf(zyl_get_config_file_path(a, nullptr)));
  setenv("ZYL_SHARED_CREDENTIALS_FILE", "~/x/y", 1);
  // The variable holds \data\file; backslashes are turned into the platform's separator.
  setenv("ZYL_CONFIG_FILE", "\\data\\file", 1);
  EXPECT_EQ(home_ + "/x/y", PathOf(zyl_get_credentials_file_path(a, nullptr)));
  EXPECT_EQ("/data/file", PathOf(zyl_get_config_file_path(a, nullptr)));
  // "~user" stays as it is because the tilde is expanded only when it stands alone or a separator
  // follows. The backslash further on is still converted.
  zyl_byte_cursor override_path = Cur("~user/z\\w");
  EXPECT_EQ("~user/z/w", PathOf(zyl_get_credentials_file_path(a, &override_path)));
  override_path = Cur("~");
  EXPECT_EQ(home_, PathOf(zyl_get_config_file_path(a, &override_path)));
  override_path = Cur("a~/b");
  // A tilde that is not the first character is ordinary text.
  EXPECT_EQ("a~/b", PathOf(zyl_get_config_file_path(a, &override_path)));
  setenv("ZYL_CONFIG_FILE", "", 1);
  // A variable set to an empty string does not fall back to the default path; there is no path at
  // all.
  EXPECT_EQ("NULL", PathOf(zyl_get_config_file_path(a, nullptr)));
  unsetenv("HOME");
  // ZYL_SHARED_CREDENTIALS_FILE still holds "~/x/y" from above, so it is the tilde expansion that
  // fails without HOME.
  EXPECT_EQ("NULL", PathOf(zyl_get_credentials_file_path(a, nullptr)));
  override_path = Cur("/abs/path");
  // A path without a tilde never needs HOME, so it still resolves.
  EXPECT_EQ("/abs/path", PathOf(zyl_get_credentials_file_path(a, &override_path)));
}

// The order differs from that of the file paths: the environment variable beats the override, and
// "default" is used when neither is given.
TEST_F(ProfileTest, ProfileName) {
  zyl_allocator* a = zyl_default_allocator();
  EXPECT_EQ("default", PathOf(zyl_get_profile_name(a, nullptr)));
  zyl_byte_cursor dev = Cur("dev");
  EXPECT_EQ("dev", PathOf(zyl_get_profile_name(a, &dev)));
  setenv("ZYL_PROFILE", "ci", 1);
  EXPECT_EQ("ci", PathOf(zyl_get_profile_name(a, &dev)));
  EXPECT_EQ("ci", PathOf(zyl_get_profile_name(a, nullptr)));
}

// Outcome of one request. The error starts at -1, so a callback that never ran cannot pass for
// success, which is 0.
struct Fetched {
  int calls = 0;
  int error = -1;
  std::string akid;
  std::string secret;
};

// Copies the keys into strings, so the test keeps no reference to the credentials. On failure the
// credentials are null and both strings become empty.
void OnFetched(zyl_credentials* credentials, int error_code, void* user_data) {
  auto* out = static_cast<Fetched*>(user_data);
  ++out->calls;
  out->error = error_code;
  out->akid = credentials == nullptr ? "" : Str(zyl_credentials_get_access_key_id(credentials));
  out->secret = credentials == nullptr ? "" : Str(zyl_credentials_get_secret_access_key(credentials));
}

// Counts calls, so a test can tell a missing shutdown notice from a repeated one.
void OnShutdown(void* user_data) { ++*static_cast<int*>(user_data); }

// The callback writes to a local, which is why it must run exactly once before this returns. A
// failed fetch still returns 0 from the request; its error arrives through the callback.
Fetched Fetch(zyl_credentials_provider* provider) {
  Fetched out;
  EXPECT_EQ(0, zyl_credentials_provider_get_credentials(provider, OnFetched, &out));
  EXPECT_EQ(1, out.calls);
  return out;
}

TEST_F(ProfileTest, ProfileProviderReadsTheFilesOnEveryRequest) {
  const std::string credentials_path = WriteFile("creds",
                                                 "[default]\nzyl_access_key_id=AK\nzyl_secret_access_key=SK\n"
                                                 "[dev]\nzyl_access_key_id=DEVAK\nzyl_secret_access_key=DSK\n");
  // Gives dev a second secret, to show later which file wins.
  const std::string config_path = WriteFile("config", "[profile dev]\nzyl_secret_access_key=CONFIGSK\nregion=r\n");
  int shutdowns = 0;
  zyl_credentials_provider_profile_options options{};
  options.shutdown_options = {OnShutdown, &shutdowns};
  options.credentials_file_name_override = Cur(credentials_path);
  options.config_file_name_override = Cur(config_path);
  // An empty override is none: the default profile.
  options.profile_name_override = zyl_byte_cursor_from_array("", 0);
  zyl_credentials_provider* provider = zyl_credentials_provider_new_profile(zyl_default_allocator(), &options);
  ASSERT_NE(nullptr, provider);
  Fetched first = Fetch(provider);
  EXPECT_EQ(0, first.error);
  EXPECT_EQ("AK", first.akid);

  // Replaces the file under a provider that has already answered once; a provider that kept the
  // parsed profiles would still say AK.
  WriteFile("creds", "[default]\nzyl_access_key_id=AK2\nzyl_secret_access_key=SK2\n");
  EXPECT_EQ("AK2", Fetch(provider).akid);
  // With the credentials file gone, the config file alone has only dev, so the default profile can
  // no longer be served.
  unlink(credentials_path.c_str());
  Fetched gone = Fetch(provider);
  EXPECT_NE(0, gone.error);
  EXPECT_EQ("", gone.akid);
  // Neither the failed request nor the earlier ones may trigger the shutdown callback; only the
  // release below does.
  EXPECT_EQ(0, shutdowns);
  zyl_credentials_provider_release(provider);
  EXPECT_EQ(1, shutdowns);

  // The credentials file wins over the config file within a profile.
  WriteFile("creds", "[dev]\nzyl_access_key_id=DEVAK\nzyl_secret_access_key=DSK\n");
  options.profile_name_override = Cur("dev");
  // Drops the callback, so the counter from the first provider is no longer involved.
  options.shutdown_options = {};
  provider = zyl_credentials_provider_new_profile(zyl_default_allocator(), &options);
  ASSERT_NE(nullptr, provider);
  Fetched dev = Fetch(provider);
  EXPECT_EQ("DEVAK", dev.akid);
  // The config file offers CONFIGSK for the same profile and key, and it must lose.
  EXPECT_EQ("DSK", dev.secret);
  zyl_credentials_provider_release(provider);

  // The profile-name variable wins over the override; a missing profile says why.
  setenv("ZYL_PROFILE", "nosuch", 1);
  // Clears the last error, so the code checked below comes from this constructor.
  zyl_raise_error(ZYL_ERROR_SUCCESS);
  EXPECT_EQ(nullptr, zyl_credentials_provider_new_profile(zyl_default_allocator(), &options));
  EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_PROFILE_SOURCE_FAILURE, zyl_last_error());
}

TEST_F(ProfileTest, ProfileProviderRefusals) {
  zyl_credentials_provider_profile_options options{};
  // Neither file exists yet, so there is no profile to build on and the constructor itself must
  // fail.
  const std::string none1 = home_ + "/none1";
  const std::string none2 = home_ + "/none2";
  options.credentials_file_name_override = Cur(none1);
  options.config_file_name_override = Cur(none2);
  zyl_raise_error(ZYL_ERROR_SUCCESS);
  EXPECT_EQ(nullptr, zyl_credentials_provider_new_profile(zyl_default_allocator(), &options));
  EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_PROFILE_SOURCE_FAILURE, zyl_last_error());

  // The default profile names a role and takes its source keys from base. The keys are valid, so
  // the refusal is due to the options, which have no bootstrap.
  const std::string path = WriteFile("creds",
                                     "[default]\nrole_qrn=qrn:role/r\nsource_profile=base\n"
                                     "[base]\nzyl_access_key_id=AK\nzyl_secret_access_key=SK\n");
  options.credentials_file_name_override = Cur(path);
  zyl_raise_error(ZYL_ERROR_SUCCESS);
  // A role needs a bootstrap to reach the token service.
  EXPECT_EQ(nullptr, zyl_credentials_provider_new_profile(zyl_default_allocator(), &options));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());

  // A profile without keys gives a provider whose requests fail.
  WriteFile("creds", "[default]\nregion=r\n");
  // This is the path the config override has pointed to since the start, so from here on both
  // files exist.
  WriteFile("none2", "[default]\nother=1\n");
  zyl_credentials_provider* provider = zyl_credentials_provider_new_profile(zyl_default_allocator(), &options);
  ASSERT_NE(nullptr, provider);
  Fetched out = Fetch(provider);
  // The constructor checks that the profile exists, but missing keys are noticed only when
  // credentials are requested.
  EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_PROFILE_SOURCE_FAILURE, out.error);
  zyl_credentials_provider_release(provider);
}

// Looks into every block handed back for the secrets before freeing it.
struct ScanningAllocator {
  zyl_allocator base;
  // Requested size of every block not yet freed. The scan takes its length from here, and an empty
  // map means nothing leaked.
  std::map<void*, size_t> sizes;
  std::vector<std::string> secrets;
  // Goes up once for each secret found in a freed block, so a block holding two secrets counts
  // twice.
  int hits = 0;

  // The static functions find their way back through the impl pointer, which is this object's own
  // address, so the object must not be copied or moved while in use.
  ScanningAllocator() : base{Acquire, Release, nullptr, nullptr, this} {}

  static void* Acquire(zyl_allocator* a, size_t size) {
    auto* self = static_cast<ScanningAllocator*>(a->impl);
    // malloc(0) may return null, which would look like a failed allocation, so at least one byte
    // is requested; the map still records 0.
    void* p = std::malloc(size == 0 ? 1 : size);
    self->sizes[p] = size;
    return p;
  }
  static void Release(zyl_allocator* a, void* p) {
    auto* self = static_cast<ScanningAllocator*>(a->impl);
    // Read before the entry is erased, as the scan below needs the length.
    const size_t size = self->sizes[p];
    self->sizes.erase(p);
    for (const auto& secret : self->secrets) {
      // Searches the raw bytes, so a secret is found at any offset and next to zero bytes. This
      // has to happen before std::free, after which the block must not be read.
      if (size >= secret.size() && memmem(p, size, secret.data(), secret.size()) != nullptr) ++self->hits;
    }
    std::free(p);
  }
};

TEST_F(ProfileTest, ReleasedBlocksHoldNoSecrets) {
  ScanningAllocator scanning;
  // The first two are in the credentials file. The third is only in the config file and loses in
  // the merge, so replaced values must be wiped too.
  scanning.secrets = {"SK-SECRET-123", "TOKEN-XYZ-987", "SK-OLD-456"};
  // The token also appears in a sub-property, which puts it in the text of the property long and
  // in the value of x.
  const std::string credentials_path =
      WriteFile("creds",
                "[default]\nzyl_access_key_id=AK\nzyl_secret_access_key=SK-SECRET-123\n"
                "zyl_session_token=TOKEN-XYZ-987\nlong=\n x=TOKEN-XYZ-987\n");
  const std::string config_path = WriteFile("config", "[default]\nzyl_secret_access_key=SK-OLD-456\n");
  zyl_credentials_provider_profile_options options{};
  options.credentials_file_name_override = Cur(credentials_path);
  options.config_file_name_override = Cur(config_path);
  zyl_credentials_provider* provider = zyl_credentials_provider_new_profile(&scanning.base, &options);
  ASSERT_NE(nullptr, provider);
  Fetched out = Fetch(provider);
  // Proves that the secret really passed through the provider; otherwise finding no hits would
  // mean nothing. The copy in out is a std::string and does not use the scanning allocator.
  EXPECT_EQ("SK-SECRET-123", out.secret);
  zyl_credentials_provider_release(provider);

  zyl_parse_credentials_from_json_options json_options{"AccessKeyId", "SecretAccessKey", "Token", nullptr, true, false};
  // Sends the same secrets through the JSON parser and the same allocator, so the final checks
  // cover both ways in.
  zyl_credentials* credentials = zyl_parse_credentials_from_json_document(
      &scanning.base, R"({"AccessKeyId":"AK","SecretAccessKey":"SK-SECRET-123","Token":"TOKEN-XYZ-987"})",
      &json_options);
  ASSERT_NE(nullptr, credentials);
  zyl_credentials_release(credentials);
  // A leaked block is never scanned, so the count of hits only means something if every block has
  // been released.
  EXPECT_TRUE(scanning.sizes.empty());
  EXPECT_EQ(0, scanning.hits);
}

// A global, so that the plain callback function can reach it; the test clears it before use.
std::string g_log;

// Formats the message in full, as a real log would show it. Lines longer than 1023 characters are
// cut.
int CaptureLog(zyl_logger*, zyl_log_level, zyl_log_subject_t, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  g_log += line;
  g_log += "\n";
  return 0;
}
// Reports the most detailed level for every subject, so no message is filtered out before it is
// captured.
zyl_log_level CaptureLevel(zyl_logger*, zyl_log_subject_t) { return ZYL_LL_TRACE; }
void CaptureCleanUp(zyl_logger*) {}
const zyl_logger_vtable kCaptureVtable = {CaptureLog, CaptureLevel, CaptureCleanUp, nullptr};

TEST_F(ProfileTest, LogsNeverShowValues) {
  zyl_logger capture{&kCaptureVtable, zyl_default_allocator(), nullptr};
  zyl_logger* previous = zyl_logger_get();
  g_log.clear();
  zyl_logger_set(&capture);
  // The line "bad line" must draw a complaint without failing the parse, because the merge below
  // needs this collection to have a key to replace.
  zyl_profile_collection* config = ParseText("[default]\nzyl_secret_access_key=OLD-SECRET\nbad line\n", kConfig);
  zyl_profile_collection* creds = ParseText("[default]\nzyl_secret_access_key=NEW-SECRET\n", kCreds);
  zyl_profile_collection* merged = zyl_profile_collection_new_from_merge(zyl_default_allocator(), config, creds);
  // The capturing logger is a local, so the old one goes back before the checks and before
  // anything can log through a dead object.
  zyl_logger_set(previous);
  // Shows that the replacement was logged and masked. Without a message like this, an empty log
  // would pass the last check.
  EXPECT_NE(std::string::npos,
            g_log.find("property \"zyl_secret_access_key\" has value \"*****\" replaced during merge"));
  EXPECT_NE(std::string::npos, g_log.find("Property definition does not begin with a valid identifier"));
  // Both values contain "SECRET" in capitals. The search is case-sensitive, so the key name
  // zyl_secret_access_key does not match it.
  EXPECT_EQ(std::string::npos, g_log.find("SECRET")) << g_log;
  zyl_profile_collection_destroy(merged);
  zyl_profile_collection_destroy(config);
  zyl_profile_collection_destroy(creds);
}

}  // namespace
