// Hermetic test environment and the PostgreSQL peer fixture.
#pragma once

#include <map>
#include <string>

namespace plenth_test {

// The per-process scratch folder made by the test main; HOME, TMPDIR, ODBCSYSINI,
// ODBCINI and TALVIKINI point into it.
const std::string& ScratchDir();

// Makes a fresh, empty folder under the scratch folder.
std::string MakeTempDir(const std::string& prefix);

// Runs a shell command, returns its exit status; its standard output goes to *out.
int RunCommand(const std::string& cmd, std::string* out = nullptr);

// A throwaway PostgreSQL 15 server started by tests/peers/pgserver.sh.
class PgServer {
 public:
  PgServer() = default;
  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // Starts the server; extra postgresql.conf and pg_hba.conf lines may be given.
  // Returns false (with the script's output in Error()) when it cannot start.
  bool Start(const std::string& extraConf = "", const std::string& extraHba = "");
  void Stop();

  bool Running() const { return m_port != 0; }
  int Port() const { return m_port; }
  const std::string& Host() const { return m_host; }
  const std::string& SocketDir() const { return m_sockDir; }
  const std::string& CertDir() const { return m_certDir; }
  const std::string& Dir() const { return m_dir; }
  const std::string& Error() const { return m_error; }
  // The server's process id from its pid file, 0 when none.
  int Pid() const;

  // Runs SQL as the superuser through psql over the Unix socket; returns psql's exit status.
  int Psql(const std::string& sql, std::string* out = nullptr) const;

  // A conninfo string for a role (libpq keyword form) over TCP.
  std::string ConnInfo(const std::string& user, const std::string& extra = "") const;

 private:
  std::string m_dir;
  std::string m_host;
  std::string m_sockDir;
  std::string m_certDir;
  std::string m_error;
  int m_port = 0;
};

// Stops and removes every server folder this fixture made whose owning test
// process has ended (an aborted test leaves its server running); returns how many.
// Start() and the end of every test program call it.
int StopOrphanedPgServers();

// One server shared by every test of a process, started on first use.
PgServer& SharedPgServer();

}  // namespace plenth_test
