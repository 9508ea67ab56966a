// Connection options: strings, URIs, arrays, defaults, host lists, service and password files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TestEnv.h"
#include "WireTestUtil.h"

using namespace plenth_test;

namespace {

// Parses without defaults; returns keyword -> value of the options that were set.
std::map<std::string, std::string> Parse(const std::string& text, std::string* error = nullptr) {
  char* err = nullptr;
  // On failure the result is null and the message is allocated separately, so it needs its own
  // free.
  pg_conninfo_option* opts = PQconninfoParse(text.c_str(), &err);
  std::map<std::string, std::string> out;
  if (!opts) {
    if (error) *error = err ? err : "";
    free(err);
    return out;
  }
  // The array ends at a null keyword. Unset options are left out of the map, so count tells them
  // from options set to an empty string.
  for (pg_conninfo_option* o = opts; o->keyword; o++)
    if (o->value) out[o->keyword] = o->value;
  PQconninfoFree(opts);
  return out;
}

// A connection record filled from a keyword/value string, checked with the host list built.
struct Checked {
  ConnPtr conn;
  // Stays false if parsing, filling or checking fails; the reason is then in the connection's
  // message.
  bool ok = false;
};
Checked Check(const std::string& text) {
  Checked c;
  c.conn.reset(pqMakeEmptyConn());
  // Passing the connection's own buffer lets PQerrorMessage show parse errors too. The last
  // argument adds defaults from the environment, service file and built-in values.
  pg_conninfo_option* opts = pqParseConninfo(text.c_str(), &c.conn->errorMessage, true);
  if (!opts) return c;
  bool filled = pqFillConnectionOptions(c.conn.get(), opts);
  // The connection is used long after this, so filling must have given it its own copies.
  PQconninfoFree(opts);
  // The check builds the host list but opens no socket, so host names in these tests need not
  // exist.
  c.ok = filled && pqConnectOptions2(c.conn.get());
  return c;
}

// Gives each option test an environment without these PG variables and a directory of its own,
// since both feed the defaults.
class WireOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGSSLMODE", "PGREQUIRESSL", "PGSERVICE",
                          "PGSERVICEFILE", "PGSYSCONFDIR", "PGPASSFILE", "PGPASSWORD", "PGHOSTADDR"})
      unsetenv(v);
    dir = MakeTempDir("opts");
    // Points the system-wide service file into the temporary directory, so one installed on the
    // machine cannot be picked up.
    setenv("PGSYSCONFDIR", dir.c_str(), 1);
  }
  // The default mode is 0600 because a password file open to group or others is ignored. Writing
  // an existing name replaces its content.
  std::string Write(const std::string& name, const std::string& text, mode_t mode = 0600) {
    std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is written before the
    // path is returned.
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
    return path;
  }
  std::string dir;
};

TEST_F(WireOptions, KeywordValueStrings) {
  auto o = Parse("host=a  port = 5439 dbname='my db' application_name=a\\ b");
  EXPECT_EQ(o["host"], "a");
  EXPECT_EQ(o["port"], "5439");
  EXPECT_EQ(o["dbname"], "my db");
  EXPECT_EQ(o["application_name"], "a b");
  EXPECT_EQ(o.count("sslmode"), 0u);  // no defaults here
  // The old keyword is translated, not stored: 1 becomes sslmode "require" and 0 becomes "prefer".
  EXPECT_EQ(Parse("requiressl=1")["sslmode"], "require");
  EXPECT_EQ(Parse("requiressl=0")["sslmode"], "prefer");
  EXPECT_EQ(Parse("password='it\\'s' user=''")["password"], "it's");
  EXPECT_EQ(Parse("user=''")["user"], "");

  const struct {
    const char* text;
    const char* error;
  } bad[] = {{"host", "missing \"=\" after \"host\" in connection info string\n"},
             {"host x=1", "missing \"=\" after \"host\" in connection info string\n"},
             {"host='x", "unterminated quoted string in connection info string\n"},
             {"a=1", "invalid connection option \"a\"\n"}};
  for (const auto& b : bad) {
    std::string err;
    EXPECT_TRUE(Parse(b.text, &err).empty());
    EXPECT_EQ(err, b.error) << b.text;
  }
}

TEST_F(WireOptions, Uris) {
  // The URI is split at its separators first and decoded afterwards, so %40 can put an @ into the
  // password without ending it. The brackets around the IPv6 address are dropped.
  auto o = Parse("postgresql://u:p%40ss@[::1]:5439,h2/db?sslmode=verify-full&application_name=x");
  EXPECT_EQ(o["user"], "u");
  EXPECT_EQ(o["password"], "p@ss");
  EXPECT_EQ(o["host"], "::1,h2");
  // The second host gives no port, and its empty entry is kept so that hosts and ports still match
  // by position.
  EXPECT_EQ(o["port"], "5439,");
  EXPECT_EQ(o["dbname"], "db");
  EXPECT_EQ(o["sslmode"], "verify-full");
  EXPECT_EQ(o["application_name"], "x");
  EXPECT_EQ(Parse("postgres://h/db?ssl=true")["sslmode"], "require");
  auto plain = Parse("postgresql://h1:1,h2:2");
  EXPECT_EQ(plain["host"], "h1,h2");
  EXPECT_EQ(plain["port"], "1,2");

  // %00 needs its own refusal: it is well-formed, but the decoded value is a C string and would
  // end there.
  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"postgresql://h?x=1", "invalid URI query parameter: \"x\"\n"},
      {"postgresql://h/%zz", "invalid percent-encoded token: \"%zz\"\n"},
      {"postgresql://h/a%00b", "forbidden value %00 in percent-encoded value: \"a%00b\"\n"},
      {"postgresql://h/%4", "invalid percent-encoded token: \"%4\"\n"},
      {"postgresql://[]/db", "IPv6 host address may not be empty in URI: \"postgresql://[]/db\"\n"},
      {"postgresql://[::1", "end of string reached when looking for matching \"]\" in IPv6 host address in URI: "
                            "\"postgresql://[::1\"\n"},
      {"postgresql://[::1]x", "unexpected character \"x\" at position 19 in URI (expected \":\" or \"/\"): "
                              "\"postgresql://[::1]x\"\n"},
      {"postgresql://h?a", "missing key/value separator \"=\" in URI query parameter: \"a\"\n"},
      {"postgresql://h?a=b=c", "extra key/value separator \"=\" in URI query parameter: \"a\"\n"},
  };
  // Positions count from 1: the scheme part takes 13 characters and "[::1]" five more, so the
  // stray x is at 19.
  for (const auto& b : bad) {
    std::string err;
    EXPECT_TRUE(Parse(b.text, &err).empty()) << b.text;
    EXPECT_EQ(err, b.error) << b.text;
  }
}

TEST_F(WireOptions, HostListsAndPorts) {
  Checked c = Check("host=a,b,c port=5439 user=u");
  ASSERT_TRUE(c.ok) << PQerrorMessage(c.conn.get());
  ASSERT_EQ(c.conn->hostCount, 3);
  // A single port applies to every host. Any other count must equal the number of hosts, which is
  // why two ports for three hosts fail below.
  for (int i = 0; i < 3; i++) EXPECT_STREQ(c.conn->hosts[i].port, "5439");
  EXPECT_EQ(c.conn->hosts[0].type, CHT_HOST_NAME);

  c = Check("host=a,b,c port=1,2 user=u");
  EXPECT_FALSE(c.ok);
  EXPECT_STREQ(PQerrorMessage(c.conn.get()), "could not match 2 port numbers to 3 hosts\n");
  EXPECT_EQ(c.conn->status, CONN_BAD);

  // When hostaddr is given it sets the number of hosts, so the error counts the names against the
  // two addresses.
  c = Check("hostaddr=10.0.0.1,10.0.0.2 host=x user=u");
  EXPECT_FALSE(c.ok);
  EXPECT_STREQ(PQerrorMessage(c.conn.get()), "could not match 1 host names to 2 hostaddr values\n");

  c = Check("hostaddr=10.0.0.1 user=u");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.conn->hosts[0].type, CHT_HOST_ADDRESS);

  c = Check("user=u");
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.conn->hostCount, 1);
  EXPECT_EQ(c.conn->hosts[0].type, CHT_UNIX_SOCKET);
  EXPECT_STREQ(c.conn->hosts[0].host, "/tmp");

  // A leading slash marks a socket directory. The empty entry between the commas is kept as a host
  // of its own and gets the default directory.
  c = Check("host=/var/run/sock,,other user=u");
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.conn->hostCount, 3);
  EXPECT_EQ(c.conn->hosts[0].type, CHT_UNIX_SOCKET);
  EXPECT_STREQ(c.conn->hosts[1].host, "/tmp");
  EXPECT_EQ(c.conn->hosts[1].type, CHT_UNIX_SOCKET);
  EXPECT_EQ(c.conn->hosts[2].type, CHT_HOST_NAME);
  EXPECT_TRUE(c.conn->optionsValid);
}

TEST_F(WireOptions, DefaultsAndChecks) {
  Checked c = Check("host=h user=u dbname=''");
  ASSERT_TRUE(c.ok);
  // An empty database name falls back to the user name.
  EXPECT_STREQ(c.conn->dbname, "u");
  EXPECT_STREQ(c.conn->sslmode, "prefer");
  EXPECT_STREQ(c.conn->min_tls, "0");
  EXPECT_STREQ(c.conn->server_protocol_version, "0");
  EXPECT_STREQ(c.conn->port, "5432");
  EXPECT_STREQ(c.conn->target_session_attrs, "any");

  c = Check("host=h user='' dbname=d");
  ASSERT_TRUE(c.ok);
  ASSERT_NE(c.conn->user, nullptr);
  // An empty user falls back to a name from the operating system, which differs between machines,
  // so only its presence is checked.
  EXPECT_STRNE(c.conn->user, "");

  // Values are compared with case, so "Require" is not "require".
  c = Check("host=h user=u sslmode=Require");
  EXPECT_FALSE(c.ok);
  EXPECT_STREQ(PQerrorMessage(c.conn.get()), "invalid sslmode value: \"Require\"\n");
  c = Check("host=h user=u target_session_attrs=read-only");
  EXPECT_FALSE(c.ok);
  EXPECT_STREQ(PQerrorMessage(c.conn.get()), "invalid target_session_attrs value: \"read-only\"\n");

  setenv("PGREQUIRESSL", "1", 1);
  c = Check("host=h user=u");
  EXPECT_STREQ(c.conn->sslmode, "require");
  // PGREQUIRESSL is still set to 1 here and would give "require"; PGSSLMODE takes precedence over
  // it.
  setenv("PGSSLMODE", "disable", 1);
  c = Check("host=h user=u");
  EXPECT_STREQ(c.conn->sslmode, "disable");
  unsetenv("PGSSLMODE");
  unsetenv("PGREQUIRESSL");

  setenv("PGHOST", "envhost", 1);
  setenv("PGPORT", "", 1);  // an empty value counts
  c = Check("user=u");
  EXPECT_STREQ(c.conn->host, "envhost");
  EXPECT_STREQ(c.conn->port, "");
  unsetenv("PGHOST");
  unsetenv("PGPORT");

  // Arrays: dbname expansion, later pairs override, empty values are skipped.
  const char* kw[] = {"dbname", "port", "host", nullptr};
  const char* val[] = {"host=h port=1", "2", "", nullptr};
  PQExpBufferData err;
  initPQExpBuffer(&err);
  pg_conninfo_option* opts = pqConninfoArrayParse(kw, val, &err, true, 1);
  ASSERT_NE(opts, nullptr) << err.chars;
  EXPECT_STREQ(pqConninfoGetVal(opts, "host"), "h");
  EXPECT_STREQ(pqConninfoGetVal(opts, "port"), "2");
  PQconninfoFree(opts);
  const char* kw2[] = {"nosuch", nullptr};
  const char* val2[] = {"x", nullptr};
  EXPECT_EQ(pqConninfoArrayParse(kw2, val2, &err, true, 0), nullptr);
  // The first call succeeded and left the shared buffer empty, so it holds this message alone.
  EXPECT_STREQ(err.chars, "invalid connection option \"nosuch\"\n");
  termPQExpBuffer(&err);

  // Secrets are shown masked.
  pg_conninfo_option* defs = PQconndefaults();
  ASSERT_NE(defs, nullptr);
  int n = 0;
  for (pg_conninfo_option* o = defs; o->keyword; o++, n++) {
    std::string k = o->keyword;
    if (k == "password" || k == "aad_token" || k == "proxycredentials") {
      EXPECT_STREQ(o->display, "*") << k;
    }
  }
  // Adding or removing an option changes this count and the one in the read-back test below.
  EXPECT_EQ(n, 42);
  PQconninfoFree(defs);
}

TEST_F(WireOptions, ConnectionOptionsReadBack) {
  Checked c = Check("host=h port=6543 user=u password=pw proxyhost=p min_tls=2");
  ASSERT_TRUE(c.ok);
  pg_conninfo_option* info = PQconninfo(c.conn.get());
  ASSERT_NE(info, nullptr);
  std::map<std::string, std::string> got;
  int n = 0;
  // Options without a value are counted but not stored, so the total stays 42 while "service" is
  // absent from the map.
  for (pg_conninfo_option* o = info; o->keyword; o++, n++)
    if (o->value) got[o->keyword] = o->value;
  PQconninfoFree(info);
  EXPECT_EQ(n, 42);
  EXPECT_EQ(got["host"], "h");
  EXPECT_EQ(got["port"], "6543");
  EXPECT_EQ(got["password"], "pw");
  EXPECT_EQ(got["proxyhost"], "p");
  EXPECT_EQ(got["min_tls"], "2");
  EXPECT_EQ(got["sslmode"], "prefer");
  EXPECT_EQ(got.count("service"), 0u);
  EXPECT_EQ(got.count("authtype"), 0u);
  EXPECT_EQ(PQconninfo(nullptr), nullptr);
}

TEST_F(WireOptions, PasswordFile) {
  // Lines hold host, port, database, user and password, and the first match wins. A backslash
  // keeps a colon from separating fields, and the password stops at the next bare colon, so "rest"
  // is dropped. The last line's carriage return is not part of its password.
  std::string pf = Write("pgpass",
                         "# comment\n"
                         "h\\:x:5432:db:u:colon\\:inside:rest\n"
                         "otherhost:*:*:*:other\n"
                         "*:*:*:*:star\r\n");
  char* p = pqPasswordFromFile("h:x", "5432", "db", "u", pf.c_str());
  EXPECT_STREQ(p, "colon:inside");
  free(p);
  p = pqPasswordFromFile("otherhost", "1", "x", "y", pf.c_str());
  EXPECT_STREQ(p, "other");
  free(p);
  p = pqPasswordFromFile("", "", "db", "u", pf.c_str());
  EXPECT_STREQ(p, "star");
  free(p);
  // The all-star line would match, yet without a database name there is no lookup.
  EXPECT_EQ(pqPasswordFromFile("h", "1", "", "u", pf.c_str()), nullptr);
  EXPECT_EQ(pqPasswordFromFile("h", "1", "d", "u", (dir + "/missing").c_str()), nullptr);

  // Through the host list: found per host, never overriding a given password.
  Checked c = Check("host=otherhost,h user=u dbname=db passfile=" + pf);
  ASSERT_TRUE(c.ok);
  EXPECT_STREQ(c.conn->hosts[0].password, "other");
  // "h" is not the "h:x" of the first entry, so this host falls through to the star line.
  EXPECT_STREQ(c.conn->hosts[1].password, "star");
  c = Check("host=otherhost user=u dbname=db password=given passfile=" + pf);
  // A password given directly stays on the connection, and the host entry is left empty.
  EXPECT_EQ(c.conn->hosts[0].password, nullptr);

  // The line would match, but mode 0640 lets the group read it, so the file is skipped with a
  // warning.
  std::string loose = Write("loose", "*:*:*:*:secret\n", 0640);
  testing::internal::CaptureStderr();
  EXPECT_EQ(pqPasswordFromFile("h", "1", "d", "u", loose.c_str()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: password file has group or world access; permissions should be u=rw (0600) or less\n");
  // The earlier capture has to be fetched before a new one starts; only one can be active.
  testing::internal::CaptureStderr();
  EXPECT_EQ(pqPasswordFromFile("h", "1", "d", "u", dir.c_str()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: password file is not a plain file\n");
}

TEST_F(WireOptions, ServiceFile) {
  // Only the lines between [svc] and the next header count, so neither the wrong host nor port 1
  // may show up. The header may be indented.
  std::string sf = Write("services",
                         "# services\n"
                         "[other]\nhost=wrong\n"
                         "  [svc]\n"
                         "host=svchost\nport=6000\n\n"
                         "[svc2]\nport=1\n");
  setenv("PGSERVICEFILE", sf.c_str(), 1);
  // Parses with defaults, because the service file is read as part of adding them. The error text
  // is copied before its buffer is released.
  auto opts = [](const std::string& text, std::string* err) {
    PQExpBufferData e;
    initPQExpBuffer(&e);
    pg_conninfo_option* o = pqParseConninfo(text.c_str(), &e, true);
    std::map<std::string, std::string> out;
    if (o) {
      for (pg_conninfo_option* p = o; p->keyword; p++)
        if (p->value) out[p->keyword] = p->value;
      PQconninfoFree(o);
    }
    if (err) *err = e.chars;
    termPQExpBuffer(&e);
    return out;
  };
  std::string err;
  auto o = opts("service=svc port=7000", &err);
  EXPECT_EQ(o["host"], "svchost");
  EXPECT_EQ(o["port"], "7000");  // the caller's value wins
  o = opts("service=nosuch", &err);
  EXPECT_TRUE(o.empty());
  EXPECT_EQ(err, "definition of service \"nosuch\" not found\n");

  Write("services", "[svc]\nhost\n");
  opts("service=svc", &err);
  EXPECT_EQ(err, "syntax error in service file, line 2\n");
  Write("services", "[svc]\nservice=x\n");
  opts("service=svc", &err);
  EXPECT_EQ(err, "nested service specifications not supported in service file, line 2\n");
  // An unknown keyword counts as a syntax error here, unlike in a connection string, where the
  // message names the option.
  Write("services", "[svc]\nbogus=1\n");
  opts("service=svc", &err);
  EXPECT_EQ(err, "syntax error in service file, line 2\n");
  // "host=" takes five characters of the line, so 249 is the longest value that passes.
  Write("services", "[svc]\nhost=" + std::string(249, 'h') + "\n");  // 254 characters
  o = opts("service=svc", &err);
  EXPECT_EQ(o["host"].size(), 249u);
  Write("services", "[svc]\nhost=" + std::string(250, 'h') + "\n");  // 255 characters
  opts("service=svc", &err);
  EXPECT_EQ(err, "line 2 too long in service file\n");

  setenv("PGSERVICEFILE", (dir + "/missing").c_str(), 1);
  opts("service=svc", &err);
  EXPECT_EQ(err, "service file not found\n");
  // While this variable is set it names the file to use; it must go before the system file can be
  // found.
  unsetenv("PGSERVICEFILE");
  // The system file in PGSYSCONFDIR.
  Write("pg_service.conf", "[sys]\ndbname=sysdb\n");
  o = opts("service=sys", &err);
  EXPECT_EQ(o["dbname"], "sysdb");
}

}  // namespace

namespace {

// Reached by the event procedure through its pass-through pointer, so it must outlive the
// connection, whose destruction is logged as well.
struct EventLog {
  std::vector<int> ids;
  bool refuseReset = false;
};

int RecordEvent(PGEventId id, void* info, void* passThrough) {
  EventLog* log = static_cast<EventLog*>(passThrough);
  // The cast serves both events heard here, because the destroy information also begins with the
  // connection pointer.
  EXPECT_NE(static_cast<PGEventConnReset*>(info)->conn, nullptr);
  log->ids.push_back(id);
  // 0 reports failure. Only the reset can be refused; the destroy event gets 1 in either case.
  return id == PGEVT_CONNRESET && log->refuseReset ? 0 : 1;
}

// A record that polls as connected, with one event procedure registered.
pg_conn* ConnWithEvent(EventLog* log) {
  pg_conn* conn = pqMakeEmptyConn();
  // The array and the name come from the C allocator because PQfinish releases them with free.
  conn->events = static_cast<PGEvent*>(calloc(1, sizeof(PGEvent)));
  conn->events[0].proc = RecordEvent;
  conn->events[0].name = strdup("recorder");
  conn->events[0].passThrough = log;
  conn->eventCount = conn->eventArraySize = 1;
  // Polling returns at once for a connection already marked good, so the reset event fires without
  // a socket.
  conn->status = CONN_OK;
  return conn;
}

}  // namespace

TEST(WireEvents, ResetAndDestroyReachTheRegisteredProcedures) {
  EventLog heard;
  pg_conn* conn = ConnWithEvent(&heard);
  EXPECT_EQ(PQresetPoll(conn), POLL_OK);
  EXPECT_EQ(PQstatus(conn), CONN_OK);
  PQfinish(conn);
  // Compared only after PQfinish, which sends the destroy event; the order of the two ids matters
  // too.
  EXPECT_EQ(heard.ids, (std::vector<int>{PGEVT_CONNRESET, PGEVT_CONNDESTROY}));

  EventLog refusing;
  refusing.refuseReset = true;
  conn = ConnWithEvent(&refusing);
  EXPECT_EQ(PQresetPoll(conn), POLL_FAILED);
  // A refusing procedure turns an otherwise good reset into a failed connection, and the message
  // names it by its registered name.
  EXPECT_EQ(PQstatus(conn), CONN_BAD);
  EXPECT_STREQ(PQerrorMessage(conn), "PGEventProc \"recorder\" failed during PGEVT_CONNRESET event\n");
  PQfinish(conn);
  // Refusing the reset does not unregister the procedure: it still hears the destroy event and can
  // release what it holds.
  EXPECT_EQ(refusing.ids, (std::vector<int>{PGEVT_CONNRESET, PGEVT_CONNDESTROY}));
}
