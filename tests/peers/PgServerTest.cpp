#include "TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// A test process that dies without stopping its server leaves it running; the
// next sweep stops it and removes its folder, and leaves a live owner's alone.
TEST(PgServerPeer, ServerOfAKilledTestIsStoppedByTheNextSweep) {
  int toParent[2];
  ASSERT_EQ(::pipe(toParent), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(toParent[0]);
    PgServer srv;
    std::string line = srv.Start() ? srv.Dir() + "\n" : "\n";
    if (::write(toParent[1], line.data(), line.size()) < 0) ::_exit(1);
    for (;;) ::pause();  // killed by the parent, PgServer's destructor never runs
  }
  ::close(toParent[1]);
  std::string dir;
  char c;
  while (::read(toParent[0], &c, 1) == 1 && c != '\n') dir += c;
  ::close(toParent[0]);
  ASSERT_FALSE(dir.empty()) << "the child's server did not start";

  std::ifstream pidFile(dir + "/srv/data/postmaster.pid");
  int pid = 0;
  pidFile >> pid;
  ASSERT_TRUE(ProcessAlive(pid));

  plenth_test::StopOrphanedPgServers();
  EXPECT_TRUE(ProcessAlive(pid)) << "a live owner's server was stopped";
  struct stat st;
  EXPECT_EQ(::stat(dir.c_str(), &st), 0);

  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(ProcessAlive(pid)) << "the server went with its owner";

  plenth_test::StopOrphanedPgServers();
  // A parallel test program's sweep may hold the folder: wait for it, then look again.
  int fd = ::open((dir + "/owner").c_str(), O_RDONLY);
  if (fd >= 0) {
    ::flock(fd, LOCK_EX);
    ::close(fd);
    plenth_test::StopOrphanedPgServers();
  }
  EXPECT_FALSE(ProcessAlive(pid));
  EXPECT_NE(::stat(dir.c_str(), &st), 0);
}

// An owner that dies while the start script runs leaves the script working:
// the sweep keeps the folder until the script is done, then removes it.
TEST(PgServerPeer, SweepWaitsForAStartScriptThatStillRuns) {
  char templ[] = "/tmp/plenth-pg.XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const std::string dir = templ;
  // A stand-in start script that runs until its input closes.
  const std::string script = plenth_test::MakeTempDir("starter") + "/pgserver.sh";
  { std::ofstream(script) << "read line\n"; }
  int toScript[2];
  ASSERT_EQ(::pipe(toScript), 0);
  pid_t starter = ::fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    ::dup2(toScript[0], 0);
    ::close(toScript[0]);
    ::close(toScript[1]);
    const std::string srv = dir + "/srv";
    ::execl("/bin/bash", "bash", script.c_str(), "start", srv.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(toScript[0]);
  // Once bash runs, its command line names the script and the folder.
  const std::string wanted = std::string("bash") + '\0' + script + '\0' + "start" + '\0';
  for (std::string cmdline; cmdline.compare(0, wanted.size(), wanted) != 0;) {
    std::ifstream f("/proc/" + std::to_string(starter) + "/cmdline", std::ios::binary);
    cmdline.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (cmdline.compare(0, wanted.size(), wanted) != 0) std::this_thread::yield();
  }
  // Only then the mark of an owner that has ended: until it is there, no sweep
  // (also of a parallel test program) takes the folder.
  pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  { std::ofstream(dir + "/owner") << gone << " 1\n"; }

  plenth_test::StopOrphanedPgServers();
  struct stat st;
  EXPECT_EQ(::stat(dir.c_str(), &st), 0) << "the folder went while its start script ran";

  ::close(toScript[1]);
  ASSERT_EQ(::waitpid(starter, nullptr, 0), starter);
  plenth_test::StopOrphanedPgServers();
  // A parallel test program's sweep may hold the folder: wait for it, then look again.
  int fd = ::open((dir + "/owner").c_str(), O_RDONLY);
  if (fd >= 0) {
    ::flock(fd, LOCK_EX);
    ::close(fd);
    plenth_test::StopOrphanedPgServers();
  }
  EXPECT_NE(::stat(dir.c_str(), &st), 0) << "the folder stayed after its start script ended";
  plenth_test::RunCommand("rm -rf '" + dir + "'");
}
