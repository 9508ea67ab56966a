// Connecting and authenticating against the real PostgreSQL 15 peer.
#include <gtest/gtest.h>
#include <pwd.h>
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>

#include <string>

#include "TestEnv.h"
#include "WireAuth.h"
#include "WireInternal.h"
#include "ConnectTestUtil.h"

using plenth_test::PgServer;
using plenth_test::SharedPgServer;
using wiretest::Conn;
using wiretest::Connect;
using wiretest::Scalar;

namespace {

std::string Port(const PgServer& s) { return std::to_string(s.Port()); }

// Crosses four roles with two TLS modes, eight logins in all, then repeats the login through the
// other connect calls. Each role stands for another way of authenticating, and the client's view
// of the session is compared with the server's.
TEST(WireConnect, LoginsPlainAndOverTls) {
  PgServer& srv = SharedPgServer();
  ASSERT_TRUE(srv.Running());
  struct {
    const char* user;
    const char* password;
    // Expected answer of PQconnectionUsedPassword: false for the trust role, because the server
    // lets it in without asking.
    bool needsPassword;
  } roles[] = {{"trust_user", nullptr, false},
               {"pw_user", "pw_user_pw", true},
               {"md5_user", "md5_user_pw", true},
               {"scram_user", "scram_user_pw", true}};
  for (auto& r : roles) {
    for (const char* mode : {"disable", "require"}) {
      std::string extra = std::string("sslmode=") + mode;
      // The trust role has a null password, which must not be appended to a std::string, so the
      // keyword is left out altogether.
      if (r.password) extra += std::string(" password=") + r.password;
      Conn c = Connect(srv.ConnInfo(r.user, extra));
      // A failed login ends the test here, since the checks below query the connection.
      ASSERT_EQ(CONN_OK, PQstatus(c.get())) << r.user << " " << mode << ": " << PQerrorMessage(c.get());
      EXPECT_EQ(r.user, Scalar(c.get(), "select current_user"));
      EXPECT_EQ(std::string(mode) == "require", PQsslInUse(c.get()) != 0);
      // PQsslInUse is only the client's word; pg_stat_ssl gives the server's record for this same
      // backend, so both ends must agree.
      EXPECT_EQ(std::string(mode) == "require" ? "t" : "f",
                Scalar(c.get(), "select ssl from pg_stat_ssl where pid = pg_backend_pid()"));
      EXPECT_EQ(r.needsPassword, PQconnectionUsedPassword(c.get()) != 0) << r.user;
      // The division clears the last two digits, so a minor release does not matter: 150004 / 100
      // * 100 gives 150000.
      EXPECT_EQ(150000, PQserverVersion(c.get()) / 100 * 100);
      EXPECT_STREQ("0", PQextendedProtocolVersion(c.get()));
      EXPECT_EQ(PQTRANS_IDLE, PQtransactionStatus(c.get()));
      EXPECT_NE(0, PQbackendPID(c.get()));
      EXPECT_STREQ("UTF8", PQparameterStatus(c.get(), "server_encoding"));
      EXPECT_STREQ("127.0.0.1", PQhost(c.get()));
      EXPECT_EQ(Port(srv), PQport(c.get()));
      EXPECT_STREQ("postgres", PQdb(c.get()));
    }
  }
  // The login form with separate arguments, and with a connection string as dbname.
  Conn l(PQsetdbLogin("127.0.0.1", Port(srv).c_str(), nullptr, nullptr, "postgres", "scram_user", "scram_user_pw"));
  ASSERT_EQ(CONN_OK, PQstatus(l.get())) << PQerrorMessage(l.get());
  EXPECT_TRUE(PQsslInUse(l.get()));  // sslmode defaults to prefer
  // The user comes from the connection string passed as dbname, while the password comes from its
  // own argument, so the login works only if the two sources are merged.
  Conn s(PQsetdbLogin(nullptr, nullptr, nullptr, nullptr, srv.ConnInfo("pw_user", "sslmode=disable").c_str(), nullptr,
                      "pw_user_pw"));
  ASSERT_EQ(CONN_OK, PQstatus(s.get())) << PQerrorMessage(s.get());
  EXPECT_FALSE(PQsslInUse(s.get()));
  EXPECT_STREQ("pw_user", PQuser(s.get()));

  // Keyword and value arrays, as the driver connects; dbname expanded as a connection string.
  std::string port = Port(srv);
  std::string dbconn = "host=127.0.0.1 port=" + port + " dbname=postgres";
  // The two arrays run in parallel and end at the null keyword. The final argument 1 of
  // PQconnectdbParams has dbname parsed as a connection string, which brings in host, port and the
  // real database name.
  const char* kw[] = {"dbname", "user", "password", "sslmode", "client_encoding", nullptr};
  const char* val[] = {dbconn.c_str(), "scram_user", "scram_user_pw", "require", "UTF8", nullptr};
  Conn p(PQconnectdbParams(kw, val, 1));
  ASSERT_EQ(CONN_OK, PQstatus(p.get())) << PQerrorMessage(p.get());
  // Without the expansion this would be the whole string in dbconn rather than the database named
  // in it.
  EXPECT_STREQ("postgres", PQdb(p.get()));
  // Returns 0 on success, unlike most of the PQ calls checked here.
  EXPECT_EQ(0, PQsetClientEncoding(p.get(), "UTF8"));
  EXPECT_EQ(PG_UTF8, PQclientEncoding(p.get()));

  // The TLS-only SCRAM role: SCRAM-SHA-256-PLUS with channel binding.
  Conn c = Connect(srv.ConnInfo("ssl_user", "password=ssl_user_pw"));
  ASSERT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());
  EXPECT_TRUE(PQsslInUse(c.get()));
}

// Runs six refused logins. In four the server refuses and sends an SQLSTATE; in the two without a
// password the client gives up by itself, so the message is its own and the SQLSTATE is empty.
TEST(WireConnect, AuthenticationFailures) {
  PgServer& srv = SharedPgServer();
  struct {
    const char* user;
    const char* extra;
    const char* text;
    const char* sqlstate;
  } cases[] = {
      {"scram_user", "password=wrong", "password authentication failed for user \"scram_user\"", "28P01"},
      {"md5_user", "password=wrong", "password authentication failed for user \"md5_user\"", "28P01"},
      {"pw_user", "password=wrong", "password authentication failed for user \"pw_user\"", "28P01"},
      {"scram_user", "", "fe_sendauth: no password supplied\n", ""},
      {"md5_user", "", "fe_sendauth: no password supplied\n", ""},
      {"ssl_user", "sslmode=disable password=ssl_user_pw", "no pg_hba.conf entry", "28000"},
  };
  for (auto& k : cases) {
    Conn c = Connect(srv.ConnInfo(k.user, k.extra));
    ASSERT_EQ(CONN_BAD, PQstatus(c.get()));
    // The text is searched for as a part of the message, because the server's errors carry more
    // around it, such as the severity.
    EXPECT_NE(nullptr, strstr(PQerrorMessage(c.get()), k.text)) << PQerrorMessage(c.get());
    EXPECT_STREQ(k.sqlstate, PQsqlState(c.get())) << k.user;
    // Null here, against "0" after a completed login: the value exists only once the connection is
    // up.
    EXPECT_EQ(nullptr, PQextendedProtocolVersion(c.get()));
    EXPECT_EQ(PQTRANS_UNKNOWN, PQtransactionStatus(c.get()));
  }
  Conn c = Connect(srv.ConnInfo("scram_user"));
  // True because the server asked for a password and none was given, which is how a caller knows
  // that prompting and trying again makes sense.
  EXPECT_TRUE(PQconnectionNeedsPassword(c.get()));
}

// A password file line is host:port:database:user:password, and an asterisk matches anything. The
// first file names this server exactly and holds the right password; the second matches every
// connection with a wrong one.
TEST(WireConnect, PasswordFile) {
  PgServer& srv = SharedPgServer();
  std::string dir = plenth_test::MakeTempDir("pgpass");
  std::string good = dir + "/good", bad = dir + "/bad";
  // The default mode 0600 of WriteFile matters here: libpq's rule is to ignore a password file
  // that group or others can access.
  wiretest::WriteFile(good, "127.0.0.1:" + Port(srv) + ":postgres:scram_user:scram_user_pw\n");
  wiretest::WriteFile(bad, "*:*:*:*:not_it\n");
  Conn ok = Connect(srv.ConnInfo("scram_user", "passfile=" + good));
  EXPECT_EQ(CONN_OK, PQstatus(ok.get())) << PQerrorMessage(ok.get());
  EXPECT_STREQ("scram_user_pw", PQpass(ok.get()));
  Conn no = Connect(srv.ConnInfo("scram_user", "passfile=" + bad));
  ASSERT_EQ(CONN_BAD, PQstatus(no.get()));
  std::string msg = PQerrorMessage(no.get());
  EXPECT_NE(std::string::npos, msg.find("password authentication failed")) << msg;
  // The file is named in the error only when the password came from it, so this also shows that
  // the wildcard line was the one used.
  EXPECT_NE(std::string::npos, msg.find("password retrieved from file \"" + bad + "\"\n")) << msg;
}

TEST(WireConnect, MultipleHostsFailOver) {
  PgServer& srv = SharedPgServer();
  // A port that nothing listens on: the server's port once it is stopped is not safe,
  // so take a fresh free one.
  const std::string closed = std::to_string(wiretest::FreePort());
  std::string both = "host=127.0.0.1,localhost port=" + closed + "," + Port(srv) +
                     " user=trust_user dbname=postgres sslmode=disable";
  Conn c = Connect(both);
  ASSERT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());
  EXPECT_STREQ("localhost", PQhost(c.get()));
  EXPECT_EQ(Port(srv), PQport(c.get()));
  // The refusal by the first host must not linger once the second has accepted.
  EXPECT_STREQ("", PQerrorMessage(c.get()));

  Conn bad = Connect("host=127.0.0.1,127.0.0.1 port=" + closed + "," + closed + " user=trust_user");
  ASSERT_EQ(CONN_BAD, PQstatus(bad.get()));
  std::string msg = PQerrorMessage(bad.get());
  // The message of one refused attempt. With both addresses closed it must appear twice, since
  // errors of successive hosts are appended and not replaced.
  std::string one = "could not connect to server: Connection refused\n\tIs the server running on host "
                    "\"127.0.0.1\" and accepting\n\tTCP/IP connections on port " + closed + "?\n";
  EXPECT_EQ(one + one, msg);
  EXPECT_EQ(PQPING_NO_RESPONSE, PQping(("host=127.0.0.1 port=" + closed).c_str()));
  EXPECT_EQ(PQPING_OK, PQping(srv.ConnInfo("trust_user").c_str()));
  // A ping asks only whether the server takes connections, so a wrong password still counts as OK.
  EXPECT_EQ(PQPING_OK, PQping(srv.ConnInfo("scram_user", "password=wrong").c_str()));
  // An invalid option stops the ping before anything is sent, which is reported apart from a
  // server that does not respond.
  EXPECT_EQ(PQPING_NO_ATTEMPT, PQping("sslmode=bogus"));
}

// A host that begins with a slash is a socket directory, and the port then only selects the
// socket's file name in it. The test covers a matching peer, a wrong peer name and a socket that
// does not exist.
TEST(WireConnect, UnixSocketRequirePeer) {
  PgServer& srv = SharedPgServer();
  struct stat st;
  // The server runs as the owner of its data directory, so that owner is the peer name the client
  // should find on the socket.
  ASSERT_EQ(0, stat((srv.Dir() + "/srv/data").c_str(), &st));
  struct passwd* pw = getpwuid(st.st_uid);
  ASSERT_NE(nullptr, pw);
  // Copied at once, because getpwuid returns storage that a later lookup may overwrite.
  std::string owner = pw->pw_name;
  std::string base = "host=" + srv.SocketDir() + " port=" + Port(srv) + " user=trust_user dbname=postgres";
  Conn c = Connect(base + " requirepeer=" + owner);
  ASSERT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());
  // PostgreSQL uses TLS on TCP connections only, so none is expected on the socket.
  EXPECT_FALSE(PQsslInUse(c.get()));
  EXPECT_EQ(srv.SocketDir(), PQhost(c.get()));
  Conn bad = Connect(base + " requirepeer=nobody_such");
  ASSERT_EQ(CONN_BAD, PQstatus(bad.get()));
  EXPECT_EQ("requirepeer specifies \"nobody_such\", but actual peer user name is \"" + owner + "\"\n",
            std::string(PQerrorMessage(bad.get())));
  // Nothing binds port 1 here; the number only makes the client look for a file ending in
  // .s.PGSQL.1.
  Conn missing = Connect("host=" + srv.SocketDir() + " port=1 user=trust_user");
  ASSERT_EQ(CONN_BAD, PQstatus(missing.get()));
  EXPECT_NE(nullptr, strstr(PQerrorMessage(missing.get()), ("connections on Unix domain socket \"" +
                                                             srv.SocketDir() + "/.s.PGSQL.1\"?\n").c_str()))
      << PQerrorMessage(missing.get());
}

// Needs a second server whose sessions are read-only by default. It is private to this test,
// because ALTER SYSTEM changes the setting for the whole server and would disturb the tests that
// share the other one.
TEST(WireConnect, TargetSessionAttrsReadWrite) {
  PgServer& rw = SharedPgServer();
  PgServer ro;
  // The extra access rule admits nossl_user only without TLS; the fallback checks at the end
  // depend on it.
  ASSERT_TRUE(ro.Start("", "hostnossl all nossl_user 127.0.0.1/32 trust")) << ro.Error();
  ASSERT_EQ(0, ro.Psql("CREATE ROLE nossl_user LOGIN"));
  ASSERT_EQ(0, ro.Psql("ALTER SYSTEM SET default_transaction_read_only = on"));
  // A reload is enough for this setting, and sessions opened afterwards start read-only.
  ASSERT_EQ(0, ro.Psql("SELECT pg_reload_conf()"));
  // The read-only server comes first, so the client has to log in there, find it unsuitable and
  // move on. With the order reversed the test would pass without trying that step.
  std::string hosts = "host=127.0.0.1,127.0.0.1 port=" + Port(ro) + "," + Port(rw) +
                      " user=trust_user dbname=postgres sslmode=disable target_session_attrs=read-write";
  Conn c = Connect(hosts);
  ASSERT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());
  EXPECT_EQ(Port(rw), PQport(c.get()));
  EXPECT_EQ("off", Scalar(c.get(), "show transaction_read_only"));
  Conn only = Connect("host=127.0.0.1 port=" + Port(ro) +
                      " user=trust_user dbname=postgres sslmode=disable target_session_attrs=read-write");
  ASSERT_EQ(CONN_BAD, PQstatus(only.get()));
  EXPECT_EQ("could not make a writable connection to server \"127.0.0.1:" + Port(ro) + "\"\n",
            std::string(PQerrorMessage(only.get())));
  // The same server accepts the login when any session will do, so the failure above comes from
  // its read-only state and not from reaching it.
  Conn any = Connect("host=127.0.0.1 port=" + Port(ro) + " user=trust_user dbname=postgres target_session_attrs=any");
  EXPECT_EQ(CONN_OK, PQstatus(any.get())) << PQerrorMessage(any.get());

  // A role allowed only in the clear: "prefer" is refused over TLS and retries once without it.
  Conn pref = Connect("host=127.0.0.1 port=" + Port(ro) + " user=nossl_user dbname=postgres sslmode=prefer");
  ASSERT_EQ(CONN_OK, PQstatus(pref.get())) << PQerrorMessage(pref.get());
  EXPECT_FALSE(PQsslInUse(pref.get()));
  // With "require" there is no second attempt in the clear, so the refusal of the TLS attempt is
  // final.
  Conn req = Connect("host=127.0.0.1 port=" + Port(ro) + " user=nossl_user dbname=postgres sslmode=require");
  ASSERT_EQ(CONN_BAD, PQstatus(req.get()));
  EXPECT_NE(nullptr, strstr(PQerrorMessage(req.get()), "no pg_hba.conf entry")) << PQerrorMessage(req.get());
}

// Changes the passwords of two shared roles, by client-made verifiers and by plain text, and
// checks that logins still work. The original passwords have to be restored before it ends, since
// other tests log in with them.
TEST(WireConnect, SaslPrepAndVerifiers) {
  PgServer& srv = SharedPgServer();
  Conn admin = Connect(srv.ConnInfo("postgres", "sslmode=disable"));
  ASSERT_EQ(CONN_OK, PQstatus(admin.get())) << PQerrorMessage(admin.get());
  // "I<soft hyphen>X<ROMAN NUMERAL NINE>": both sides prepare it to "IXIX".
  const std::string raw = "I\xc2\xadX\xe2\x85\xa8";
  char* v = PQencryptPasswordConn(admin.get(), raw.c_str(), "scram_user", nullptr);  // server's default: scram
  ASSERT_NE(nullptr, v) << PQerrorMessage(admin.get());
  // The 19 characters compared are the mechanism name, the dollar sign, the iteration count 4096
  // and the colon; the random salt follows, so no more can be fixed.
  EXPECT_EQ(0, strncmp(v, "SCRAM-SHA-256$4096:", 19)) << v;
  // The verifier can stand inside the quotes as it is: it consists of the mechanism name, digits,
  // base64 text and separators, none of them a quote.
  pg_result* r = PQexec(admin.get(), (std::string("ALTER ROLE scram_user PASSWORD '") + v + "'").c_str());
  EXPECT_EQ(PGRES_COMMAND_OK, PQresultStatus(r)) << PQresultErrorMessage(r);
  PQclear(r);
  PQfreemem(v);
  // The raw and the prepared spelling must both log in, which holds only if the client prepares
  // the password for the verifier and for the login in the same way.
  for (const std::string& pw : {raw, std::string("IXIX")}) {
    Conn c = Connect(srv.ConnInfo("scram_user", "password=" + pw));
    EXPECT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());
  }
  // A password set by the server itself in its plain form.
  r = PQexec(admin.get(), ("ALTER ROLE scram_user PASSWORD '" + raw + "'").c_str());
  PQclear(r);
  // This time the server derived the verifier from the raw text, so logging in with the prepared
  // form shows that both sides prepare it alike.
  Conn c = Connect(srv.ConnInfo("scram_user", "password=IXIX"));
  EXPECT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());

  // MD5 verifier for the MD5 role.
  char* m = PQencryptPasswordConn(admin.get(), "fresh_md5", "md5_user", "md5");
  ASSERT_NE(nullptr, m);
  // An MD5 verifier is "md5" and 32 hexadecimal digits, 3 + 32 = 35 characters. The user name is
  // part of the hash, so it serves md5_user only.
  EXPECT_EQ(35u, strlen(m));
  r = PQexec(admin.get(), (std::string("ALTER ROLE md5_user PASSWORD '") + m + "'").c_str());
  EXPECT_EQ(PGRES_COMMAND_OK, PQresultStatus(r)) << PQresultErrorMessage(r);
  PQclear(r);
  PQfreemem(m);
  Conn md = Connect(srv.ConnInfo("md5_user", "password=fresh_md5"));
  EXPECT_EQ(CONN_OK, PQstatus(md.get())) << PQerrorMessage(md.get());

  // Put the roles back for the other tests of this process.
  for (const char* sql : {"ALTER ROLE scram_user PASSWORD 'scram_user_pw'", "SET password_encryption = 'md5'",
                          "ALTER ROLE md5_user PASSWORD 'md5_user_pw'", "RESET password_encryption"}) {
    // The order counts: scram_user is reset under the server's default, then the session switches
    // to md5 for md5_user, which would otherwise be stored with a SCRAM verifier. All of it runs
    // on one connection because SET lasts only for its session.
    r = PQexec(admin.get(), sql);
    EXPECT_EQ(PGRES_COMMAND_OK, PQresultStatus(r)) << sql;
    PQclear(r);
  }

  // An unknown algorithm gives null, with the reason left on the connection.
  EXPECT_EQ(nullptr, PQencryptPasswordConn(admin.get(), "x", "u", "sha1"));
  EXPECT_STREQ("unrecognized password encryption algorithm \"sha1\"\n", PQerrorMessage(admin.get()));
  char* on = PQencryptPasswordConn(admin.get(), "x", "u", "on");
  char* direct = PQencryptPassword("x", "u");
  // "on" is an old name for md5, the form PQencryptPassword makes. The two strings can be compared
  // because MD5 verifiers have no random salt.
  EXPECT_STREQ(direct, on);
  PQfreemem(on);
  PQfreemem(direct);
}

// Drives a started connection to its end; the last poll result.
PostgresPollingStatusType Drive(pg_conn* raw, int* steps = nullptr) {
  // After PQconnectStart the caller must act as if the last poll had asked for writing, so the
  // first wait is for a writable socket.
  PostgresPollingStatusType st = POLL_WRITING;
  int n = 0;
  // When the loop ends in success or failure, n is the number of PQconnectPoll calls, as the
  // increment is skipped then. The limit of 1000 keeps a connection that never settles from
  // hanging the test.
  while (st != POLL_OK && st != POLL_FAILED && n++ < 1000) {
    // The socket is asked for on each round because a retry or the next address may open a new
    // one.
    struct pollfd p = {PQsocket(raw), short(st == POLL_READING ? POLLIN : POLLOUT), 0};
    // Ten seconds without an event count as failure; on this path steps is left untouched.
    if (poll(&p, 1, 10000) != 1) return POLL_FAILED;
    st = PQconnectPoll(raw);
  }
  if (steps) *steps = n;
  return st;
}

// Covers a clear-text password and an MD5 response, the two forms in which a secret could show up
// in a trace file.
TEST(WireConnect, ProtocolTraceMasksPasswords) {
  PgServer& srv = SharedPgServer();
  for (const char* user : {"pw_user", "md5_user"}) {
    std::string pw = std::string(user) + "_pw";
    Conn c(PQconnectStart(srv.ConnInfo(user, "sslmode=disable password=" + pw).c_str()));
    ASSERT_NE(CONN_BAD, PQstatus(c.get()));
    std::string path = plenth_test::MakeTempDir("trace") + "/trace.txt";
    FILE* f = fopen(path.c_str(), "w");
    // Tracing has to start before Drive, which sends the password message; a blocking connect
    // would leave no moment to switch it on.
    PQtrace(c.get(), f);
    ASSERT_EQ(POLL_OK, Drive(c.get())) << PQerrorMessage(c.get());
    // The connection outlives the file, so it must let go of the handle before fclose.
    PQuntrace(c.get());
    fclose(f);
    std::string text;
    ASSERT_EQ(0, plenth_test::RunCommand("cat " + path, &text));
    // The mask proves that the password message was traced at all; without it the two absence
    // checks below could pass on an empty file.
    EXPECT_NE(std::string::npos, text.find("To backend> *****")) << text;
    EXPECT_EQ(std::string::npos, text.find(pw)) << text;
    // An MD5 response is "md5" with 32 hexadecimal digits, and that must stay out of the trace as
    // well.
    EXPECT_FALSE(std::regex_search(text, std::regex("md5[0-9a-f]{32}"))) << text;
  }
}

// Over TLS the client takes SCRAM-SHA-256-PLUS with tls-server-end-point channel binding
// (the server checks the binding data); in the clear plain SCRAM-SHA-256 without binding.
TEST(WireConnect, ScramChannelBindingOverTls) {
  PgServer& srv = SharedPgServer();
  struct {
    const char* mode;
    // The quotes belong to the text searched for: the closing one keeps the plain name from
    // matching inside the PLUS name.
    const char* mechanism;
    // Start of the client's first SCRAM message. "p=" names the channel binding in use and "n"
    // says there is none; the user name after "n=" is empty because PostgreSQL takes it from the
    // start-up packet.
    const char* header;
  } cases[] = {{"require", "\"SCRAM-SHA-256-PLUS\"", "p=tls-server-end-point,,n=,r="},
               {"disable", "\"SCRAM-SHA-256\"", "n,,n=,r="}};
  for (auto& k : cases) {
    Conn c(PQconnectStart(srv.ConnInfo("scram_user", std::string("password=scram_user_pw sslmode=") + k.mode).c_str()));
    std::string path = plenth_test::MakeTempDir("trace") + "/trace.txt";
    FILE* f = fopen(path.c_str(), "w");
    PQtrace(c.get(), f);
    ASSERT_EQ(POLL_OK, Drive(c.get())) << PQerrorMessage(c.get());
    PQuntrace(c.get());
    fclose(f);
    std::string text;
    ASSERT_EQ(0, plenth_test::RunCommand("cat " + path, &text));
    EXPECT_NE(std::string::npos, text.find(k.mechanism)) << text;
    EXPECT_NE(std::string::npos, text.find(k.header)) << text;
  }
}

TEST(WireConnect, NonBlockingStartAndTimeouts) {
  PgServer& srv = SharedPgServer();
  pg_conn* raw = PQconnectStart(srv.ConnInfo("scram_user", "password=scram_user_pw sslmode=require").c_str());
  // The owner is set before the first check, so an assertion that leaves the test early still
  // closes the connection; raw only borrows it.
  Conn c(raw);
  ASSERT_NE(CONN_BAD, PQstatus(raw)) << PQerrorMessage(raw);
  int steps = 0;
  ASSERT_EQ(POLL_OK, Drive(raw, &steps)) << PQerrorMessage(raw);
  EXPECT_EQ(CONN_OK, PQstatus(raw));
  EXPECT_GT(steps, 3);  // TLS and SCRAM took several round trips
  EXPECT_EQ("scram_user", Scalar(raw, "select current_user"));

  // A server that accepts and never answers: connect_timeout 1 waits 2 seconds per address.
  int port = 0;
  // Declared before the connection below, so the connection is closed first and the child is ended
  // last.
  wiretest::Child silent;
  ASSERT_TRUE(wiretest::StartSilentServer(&silent, &port));
  // Taken after the child is listening, so a slow start of the child is not counted as waiting
  // time.
  auto start = std::chrono::steady_clock::now();
  Conn t = Connect("host=127.0.0.1 port=" + std::to_string(port) + " sslmode=disable connect_timeout=1 user=u");
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(CONN_BAD, PQstatus(t.get()));
  EXPECT_EQ("timeout expired\n", std::string(PQerrorMessage(t.get())));
  // Slightly under the expected two seconds, to leave room for timer rounding.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(62));  // the silent server never answers
}

// The service's start-up parameters: a stock server refuses them, the gateway in front of
// it takes them off, and every other parameter and the cancel key pass through.
TEST(WireConnect, ServiceParametersThroughTheGateway) {
  PgServer& srv = SharedPgServer();
  // Begins with a space so that it can be appended straight to a connection string, as the gateway
  // login below does.
  const std::string params =
      " client_protocol_version=2 driver_version=1.4.52.1000 os_version=Linux plugin_name=none"
      " idp_type=AzureAD provider_name=prov application_name=wiretest sslmode=disable password=scram_user_pw";
  Conn direct(PQconnectStart(srv.ConnInfo("scram_user", params).c_str()));
  std::string path = plenth_test::MakeTempDir("trace") + "/trace.txt";
  FILE* f = fopen(path.c_str(), "w");
  PQtrace(direct.get(), f);
  EXPECT_EQ(POLL_FAILED, Drive(direct.get()));
  PQuntrace(direct.get());
  fclose(f);
  // SQLSTATE 42704 means undefined object, here the first parameter the server does not know.
  EXPECT_STREQ("42704", PQsqlState(direct.get()));
  EXPECT_NE(nullptr, strstr(PQerrorMessage(direct.get()), "unrecognized configuration parameter \"client_protocol_version\""))
      << PQerrorMessage(direct.get());
  // The first refusal (42704 with application_name sent) is retried once without it.
  std::string trace;
  ASSERT_EQ(0, plenth_test::RunCommand("cat " + path, &trace));
  // Counts occurrences in the trace, moving on by one character after each hit.
  auto count = [&](const std::string& what) {
    int n = 0;
    for (size_t at = trace.find(what); at != std::string::npos; at = trace.find(what, at + 1)) n++;
    return n;
  };
  // The explicit lengths keep the embedded zero bytes, at which a plain literal would be cut off:
  // 4 + 1 + 10 + 1 + 8 = 24.
  EXPECT_EQ(2, count(std::string("user\0scram_user\0database", 24))) << trace;  // two start-up packets
  EXPECT_EQ(1, count(std::string("application_name\0wiretest", 25))) << trace;  // only the first names it

  int port = 0;
  std::string record = plenth_test::MakeTempDir("gw") + "/startup.bin";
  wiretest::Child gw;
  ASSERT_TRUE(gw.StartOnFreePort(
      [&](int p) {
        // Built anew for each port tried, since the gateway has to listen on the very port that
        // StartOnFreePort waits for.
        return "python3 " + std::string(PLENTH_PEERS_SOURCE_DIR) + "/startup_gateway.py --port " +
               std::to_string(p) + " --upstream-port " + Port(srv) + " --record " + record;
      },
      &port));
  Conn c = Connect("host=127.0.0.1 port=" + std::to_string(port) + " user=scram_user dbname=postgres" + params);
  ASSERT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());
  // The name survives only if the first start-up packet was accepted, because a retry would have
  // dropped it.
  EXPECT_EQ("wiretest", Scalar(c.get(), "show application_name"));
  std::string sent;
  ASSERT_EQ(0, plenth_test::RunCommand("cat " + record, &sent));
  // The gateway's record shows the parameters as the client sent them, side by side and in order,
  // before they were taken off.
  EXPECT_NE(std::string::npos, sent.find(std::string("idp_type\0AzureAD\0provider_name\0prov\0", 36)));
}

}  // namespace
