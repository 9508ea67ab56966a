#!/usr/bin/env python3
"""Loopback ports for children and listeners that bind them later, safe under parallel tests.

The same picker as tests/support/TestPort.h: a random port below the kernel's ephemeral
range, skipped when a bind shows it in use, reserved across processes by a file made
with O_EXCL in a shared folder; reservations older than STALE_SECONDS are free again.
Run it to print ports (one a line, `test_port.py [COUNT]`), or import pick().
"""
import errno
import os
import random
import socket
import sys
import time

STALE_SECONDS = 600
# Not TMPDIR: the test main points that into a folder of its own process.
DEFAULT_DIR = "/tmp/plenth-test-ports"


def port_dir():
    return os.environ.get("PLENTH_TEST_PORT_DIR") or DEFAULT_DIR


def bindable(port):
    """Whether nothing holds the port on any local address."""
    try:
        s = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
    except OSError:
        s = None
    if s is not None:
        with s:
            try:
                s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
                s.bind(("::", port))
                return True
            except OSError as e:
                if e.errno == errno.EADDRINUSE:
                    return False
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        try:
            s.bind(("0.0.0.0", port))
            return True
        except OSError:
            return False


def port_range():
    first, last = 32768, 60999
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            first, last = (int(v) for v in f.read().split()[:2])
    except (OSError, ValueError):
        pass
    if first - 15000 >= 1000:
        return 15000, first
    if 65535 - last >= 1000:
        return last + 1, 65536
    return 15000, 65536


def reserve(folder, port):
    path = os.path.join(folder, str(port))
    for _ in range(2):
        try:
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        except FileExistsError:
            try:
                if time.time() - os.stat(path).st_mtime < STALE_SECONDS:
                    return False
                os.unlink(path)
            except FileNotFoundError:
                pass
            except OSError:
                return False
            continue
        except OSError:
            return True  # no reservations here: the bind test alone
        os.write(fd, b"%d\n" % os.getpid())
        os.close(fd)
        return True
    return False


def pick():
    folder = port_dir()
    try:
        os.mkdir(folder, 0o1777)
        os.chmod(folder, 0o1777)
    except OSError:
        pass
    lo, hi = port_range()
    rng = random.SystemRandom()
    for _ in range(1000):
        port = rng.randrange(lo, hi)
        if bindable(port) and reserve(folder, port):
            return port
    raise SystemExit("test_port.py: no free port")


if __name__ == "__main__":
    for _ in range(int(sys.argv[1]) if len(sys.argv) > 1 else 1):
        print(pick())
