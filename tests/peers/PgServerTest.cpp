#include "TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <chrono>

using plenth_test::PgServer;

namespace {

bool ProcessAlive(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

}  // namespace

// The peer starts on its own port, answers over TCP and the socket, serves TLS,
// knows every role, and stops without leaving its postmaster behind.
TEST(PgServerPeer, StartsAnswersAndStopsCleanly) {
  PgServer srv;
  ASSERT_TRUE(srv.Start()) << srv.Error();
  int pid = srv.Pid();
  ASSERT_TRUE(ProcessAlive(pid));

  std::string out;
  ASSERT_EQ(srv.Psql("select 40 + 2", &out), 0) << out;
  EXPECT_EQ(out, "42\n");

  ASSERT_EQ(srv.Psql("select string_agg(rolname, ',' order by rolname) from pg_roles "
                     "where rolname like '%\\_user'", &out), 0) << out;
  EXPECT_EQ(out, "cert_user,md5_user,pw_user,scram_user,ssl_user,trust_user\n");

  ASSERT_EQ(srv.Psql("select rolpassword like 'md5%' from pg_authid where rolname = 'md5_user'",
                     &out), 0) << out;
  EXPECT_EQ(out, "t\n");

  ASSERT_EQ(srv.Psql("show ssl", &out), 0) << out;
  EXPECT_EQ(out, "on\n");

  // Password login over TCP with TLS required (hostssl line).
  std::string cmd = "PGPASSWORD=ssl_user_pw PGSSLMODE=require psql -X -A -t -h 127.0.0.1 -p " +
                    std::to_string(srv.Port()) +
                    " -U ssl_user -d postgres -c 'select ssl from pg_stat_ssl where pid = "
                    "pg_backend_pid()' 2>&1";
  ASSERT_EQ(plenth_test::RunCommand(cmd, &out), 0) << out;
  EXPECT_EQ(out, "t\n");

  srv.Stop();
  EXPECT_FALSE(ProcessAlive(pid));
  EXPECT_NE(srv.Psql("select 1"), 0);
}

// Two servers at once use different ports and folders.
TEST(PgServerPeer, TwoServersDoNotClash) {
  PgServer a, b;
  ASSERT_TRUE(a.Start()) << a.Error();
  ASSERT_TRUE(b.Start()) << b.Error();
  EXPECT_NE(a.Port(), b.Port());
  EXPECT_NE(a.Dir(), b.Dir());
  std::string out;
  EXPECT_EQ(a.Psql("select 1", &out), 0) << out;
  EXPECT_EQ(b.Psql("select 1", &out), 0) << out;
}
