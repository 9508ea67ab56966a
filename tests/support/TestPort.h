/* A loopback port for a child or listener that binds it later, safe under parallel tests.
 *
 * Binding port 0 and closing the socket hands out a port from the kernel's ephemeral
 * range, which every other process draws from too (its own "free" ports, the local end
 * of every outgoing connection): by the time the child binds, someone else may hold it.
 * Instead the port is drawn at random below the ephemeral range, skipped when a bind
 * shows it in use, and reserved across processes by a file made with O_EXCL in one
 * folder shared by every test program and script (tests/peers/test_port.py does the
 * same). A reservation older than PLENTH_PORT_STALE_SECONDS is free again; a live
 * listener is still protected by the bind test.
 *
 * Plain C, header-only, so that C and C++ test programs use it without linking more. */
#ifndef PLENTH_TEST_PORT_H
#define PLENTH_TEST_PORT_H

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define PLENTH_PORT_STALE_SECONDS 600
#define PLENTH_PORT_DEFAULT_DIR "/tmp/plenth-test-ports"

/* The folder of the reservations. Not TMPDIR: the test main points that into a folder of
 * its own process. */
static inline const char* plenth_port_dir(void) {
  const char* d = getenv("PLENTH_TEST_PORT_DIR");
  return d && *d ? d : PLENTH_PORT_DEFAULT_DIR;
}

/* Whether nothing holds the port on any local address (IPv4 or, where present, IPv6). */
static inline int plenth_port_bindable(int port) {
  int ok = 0;
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  if (fd >= 0) {
    /* A dual-stack wildcard bind fails when any IPv4 or IPv6 address holds the port. */
    struct sockaddr_in6 a6;
    int off = 0;
    memset(&a6, 0, sizeof a6);
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons((uint16_t)port);
    a6.sin6_addr = in6addr_any;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    ok = bind(fd, (struct sockaddr*)&a6, sizeof a6) == 0;
    {
      const int err = errno;
      close(fd);
      if (ok || err == EADDRINUSE) return ok;
    }
  }
  fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  {
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ok = bind(fd, (struct sockaddr*)&a, sizeof a) == 0;
  }
  close(fd);
  return ok;
}

/* The ports to draw from: [*lo, *hi). Below the ephemeral range from 15000 when that
 * leaves room, else above it, else everything from 15000 (bind test and reservations
 * still hold). */
static inline void plenth_port_range(int* lo, int* hi) {
  int first = 32768, last = 60999;
  FILE* f = fopen("/proc/sys/net/ipv4/ip_local_port_range", "r");
  if (f) {
    if (fscanf(f, "%d %d", &first, &last) != 2) first = 32768, last = 60999;
    fclose(f);
  }
  if (first - 15000 >= 1000) {
    *lo = 15000, *hi = first;
  } else if (65535 - last >= 1000) {
    *lo = last + 1, *hi = 65536;
  } else {
    *lo = 15000, *hi = 65536;
  }
}

/* Reserves the port for this caller: 1 when reserved (or reservations cannot be kept in
 * this environment), 0 when another process holds a live reservation. */
static inline int plenth_port_reserve(const char* dir, int port) {
  char path[4096];
  int attempt;
  if ((size_t)snprintf(path, sizeof path, "%s/%d", dir, port) >= sizeof path) return 1;
  for (attempt = 0; attempt < 2; ++attempt) {
    struct stat st;
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      char pid[32];
      const int n = snprintf(pid, sizeof pid, "%ld\n", (long)getpid());
      if (write(fd, pid, (size_t)n) < 0) { /* the name alone reserves */ }
      close(fd);
      return 1;
    }
    if (errno != EEXIST) return 1;
    if (stat(path, &st) != 0) continue; /* released meanwhile */
    if (time(NULL) - st.st_mtime < PLENTH_PORT_STALE_SECONDS) return 0;
    if (unlink(path) != 0 && errno != ENOENT) return 0;
  }
  return 0;
}

/* A loopback port that nothing holds and no other test process has been handed lately;
 * 0 when none could be found. */
static inline int plenth_test_port(void) {
  const char* dir = plenth_port_dir();
  struct timespec now;
  unsigned long long x;
  int lo, hi, i;
  plenth_port_range(&lo, &hi);
  if (mkdir(dir, 01777) == 0) chmod(dir, 01777); /* shared by every user's tests */
  clock_gettime(CLOCK_MONOTONIC, &now);
  x = (((unsigned long long)now.tv_nsec << 20) ^ (unsigned long long)now.tv_sec ^
       ((unsigned long long)getpid() << 40) ^ (unsigned long long)(size_t)&now) | 1;
  for (i = 0; i < 1000; ++i) {
    int port;
    x ^= x << 13, x ^= x >> 7, x ^= x << 17; /* xorshift64 */
    port = lo + (int)(x % (unsigned long long)(hi - lo));
    if (plenth_port_bindable(port) && plenth_port_reserve(dir, port)) return port;
  }
  return 0;
}

#endif /* PLENTH_TEST_PORT_H */
