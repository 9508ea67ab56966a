#!/usr/bin/env python3
"""scripts/deps.sh waits for the package manager's locks that another process holds.

    apt_lock_wait.py SOURCE_ROOT

This process holds the package manager's locks (POSIX locks, as apt-get takes them)
while plenth_install_packages installs a small package that is missing:
- dpkg's (/var/lib/dpkg/lock-frontend and /var/lib/dpkg/lock) or the package lists'
  (/var/lib/apt/lists/lock) with a bound of one second: it gives up, naming the lock and
  this process as its holder, and the package stays missing;
- dpkg's locks with the default bound: it says once that it waits and for whom; only
  then are the locks released, and it installs the package.
The package is removed again afterwards, and its download when apt's cache did not
have it. Runs as root where apt-get can fetch the package; exits 77 (skipped) otherwise.
"""
import fcntl
import glob
import os
import select
import shutil
import signal
import subprocess
import sys
import time

ROOT = sys.argv[1]
# Small, depends only on libc6, and nothing the project uses.
PACKAGE = "ascii"
DPKG_LOCKS = ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock")
CACHE = "/var/cache/apt/archives"
# The whole test, apt-get update twice included.
DEADLINE = time.monotonic() + 240
SKIP = 77

failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text, flush=True)


def skip(text):
    print("SKIP " + text, flush=True)
    sys.exit(SKIP)


def installed():
    out = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", PACKAGE],
                         capture_output=True, text=True)
    return out.returncode == 0 and out.stdout == "installed"


def cached():
    return glob.glob(os.path.join(CACHE, PACKAGE + "_*.deb"))


class Locks:
    """Lock files (dpkg's two by default) locked as apt-get locks them, until release()."""

    def __init__(self, paths=DPKG_LOCKS):
        self.fds = []
        try:
            for path in paths:
                fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o640)
                self.fds.append(fd)
                fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            self.release()
            skip("another process holds the package manager's lock")

    def release(self):
        for fd in self.fds:
            os.close(fd)
        self.fds = []


class Installer:
    """plenth_install_packages PACKAGE in a bash of its own, stdout and stderr as one,
    under the shell options of scripts/test.sh and scripts/demo.sh."""

    def __init__(self, bound=None):
        setting = "plenth_apt_lock_timeout=%d; " % bound if bound is not None else ""
        script = ('set -euo pipefail; . "$1/scripts/deps.sh"; ' + setting
                  + 'plenth_install_packages "$2"')
        self.proc = subprocess.Popen(["bash", "-c", script, "bash", ROOT, PACKAGE],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.pending = b""
        self.lines = []

    def line(self):
        """The next line it prints, or None at its end or past the test's deadline."""
        while b"\n" not in self.pending:
            left = DEADLINE - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                fail("the installer was still running at the test's deadline; it printed:\n"
                     + "".join(self.lines))
                return None
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                if self.pending:
                    self.pending += b"\n"
                    break
                return None
            self.pending += chunk
        text, self.pending = self.pending.split(b"\n", 1)
        text = text.decode(errors="replace") + "\n"
        self.lines.append(text)
        print("  | " + text, end="", flush=True)
        return text

    def finish(self):
        """Reads it to its end; its exit status, or None when it had to be stopped."""
        while self.line() is not None:
            pass
        try:
            return self.proc.wait(timeout=max(DEADLINE - time.monotonic(), 0))
        except subprocess.TimeoutExpired:
            fail("the installer did not end by the test's deadline")
            self.stop()
            return None

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()

    def output(self):
        return "".join(self.lines)


def waiting_lines(installer):
    return [l for l in installer.lines if l.startswith("waiting up to")]


def holder_named(text):
    # The holder is this process, named by its pid and its command line.
    return "process %d (" % os.getpid() in text and "apt_lock_wait.py" in text


# The locks held past the bound: the apt-get step that stops, and the lock it names.
# apt-get waits for dpkg's locks itself; the package lists' lock deps.sh waits for.
PAST_THE_BOUND = [
    (DPKG_LOCKS, "install", "/var/lib/dpkg/lock-frontend"),
    (("/var/lib/apt/lists/lock",), "update", "/var/lib/apt/lists/lock"),
]


def gives_up_past_the_bound(paths, step, named):
    locks = Locks(paths)
    installer = Installer(bound=1)
    try:
        rc = installer.finish()
    finally:
        installer.stop()
        locks.release()
    out = installer.output()
    if rc == 0:
        fail("installing with %s held for longer than the bound succeeded" % named)
    waits = waiting_lines(installer)
    if len(waits) != 1 or not holder_named(waits[0]) or named not in waits[0]:
        fail("expected one line saying that it waits for %s, held by this process, got:\n%s"
             % (named, out))
    gave_up = [l for l in installer.lines if l.startswith("apt-get %s failed after" % step)]
    if len(gave_up) != 1 or not holder_named(gave_up[0]) or named not in gave_up[0]:
        fail("expected one line naming %s and this process as its holder when apt-get %s "
             "gave up, got:\n%s" % (named, step, out))
    if installed():
        fail(PACKAGE + " was installed although the locks were held")


def waits_then_installs():
    locks = Locks()
    installer = Installer()
    try:
        line = installer.line()
        while line is not None and not line.startswith("waiting up to"):
            line = installer.line()
        if line is None:
            fail("the installer ended without saying that it waits for the lock")
        elif not holder_named(line):
            fail("the waiting line does not name this process as the holder: " + line)
        # Only now that it waits.
        locks.release()
        rc = installer.finish()
    finally:
        installer.stop()
        locks.release()
    if rc != 0:
        fail("installing after the locks were released ended with %s:\n%s"
             % (rc, installer.output()))
    if len(waiting_lines(installer)) != 1:
        fail("expected one line saying that it waits, got:\n" + installer.output())
    if not installed():
        fail(PACKAGE + " is not installed after the installer ended")


def main():
    if os.geteuid() != 0:
        skip("not root")
    if not (shutil.which("apt-get") and shutil.which("dpkg-query")):
        skip("no apt-get here")
    if installed():
        skip(PACKAGE + " is installed already: nothing to install")
    was_cached = bool(cached())
    # Fetched beforehand, so that apt-get cannot reach its sources is a skip, not a
    # failure; the install under test then takes it from the cache.
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    fetch = subprocess.run(["apt-get", "install", "--download-only", "-y", "-qq",
                            "--no-install-recommends", PACKAGE],
                           env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=120)
    if fetch.returncode != 0:
        skip("apt-get cannot fetch %s here: %s" % (PACKAGE, fetch.stderr.strip()))
    try:
        for paths, step, named in PAST_THE_BOUND:
            print("== %s held past the bound" % " and ".join(paths), flush=True)
            gives_up_past_the_bound(paths, step, named)
        print("== the locks released once it waits", flush=True)
        waits_then_installs()
    finally:
        if installed():
            subprocess.run(["dpkg", "--purge", PACKAGE], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=120)
        if not was_cached:
            for deb in cached():
                os.remove(deb)
    if installed():
        fail(PACKAGE + " is still installed after the test removed it")
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
