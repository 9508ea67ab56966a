/* The harness's side of the driver's step hook, for the programs that host
 * it (link with ENABLE_EXPORTS): the driver looks "Talvik_GetStepKey" up in
 * the program, finds the calling thread's record under the key, sends each
 * step's name (the record's prefix, then the name, then a NUL) on the
 * record's socket and waits for a 0 byte. Include after DMSetup.h. */
#ifndef PLENTH_TESTS_DRIVER_STEP_HOST_H
#define PLENTH_TESTS_DRIVER_STEP_HOST_H

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static pthread_key_t g_stepKey;
__attribute__((visibility("default"))) pthread_key_t* Talvik_GetStepKey(void) { return &g_stepKey; }

/* The driver's record layout: the socket, then the name's prefix ("@R:"). */
typedef struct {
    int sock;
    char prefix[16];
} StepClient;

/* The next step message's name (after the prefix's colon); 0 at the
 * socket's end. */
static int ReadStep(int in_sock, char* out_name, size_t in_size)
{
    char message[256];
    size_t used = 0;
    for (;;) {
        char c;
        const ssize_t got = recv(in_sock, &c, 1, 0);
        if (got != 1) {
            if (got < 0 && errno == EINTR)
                continue;
            return 0;
        }
        if (used + 1 < sizeof message)
            message[used++] = c;
        if (c == 0)
            break;
    }
    const char* colon = strchr(message, ':');
    snprintf(out_name, in_size, "%s", colon ? colon + 1 : message);
    return 1;
}

/* Lets the held thread go on. */
static void Answer(int in_sock)
{
    const unsigned char go = 0;
    if (send(in_sock, &go, 1, MSG_NOSIGNAL) != 1) {
        printf("FAIL the step answer did not go\n");
        _exit(1);
    }
}

/* Whether the descriptor can be read now, or within in_ms. */
static inline int Readable(int in_fd, int in_ms)
{
    struct pollfd p = {in_fd, POLLIN, 0};
    return poll(&p, 1, in_ms) > 0;
}

/* Answers the steps on in_sock until in_name comes, which is left waiting. */
static inline int HoldAt(int in_sock, const char* in_name)
{
    char step[128];
    while (ReadStep(in_sock, step, sizeof step)) {
        if (strcmp(step, in_name) == 0)
            return 1;
        Answer(in_sock);
    }
    return 0;
}

/* A record for the threads that send their steps under in_prefix ("@R:"),
 * and the harness's end of its socket; -1 when none could be made. */
static inline int OpenStepClient(StepClient* out_client, const char* in_prefix)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return -1;
    out_client->sock = pair[0];
    snprintf(out_client->prefix, sizeof out_client->prefix, "%s", in_prefix);
    return pair[1];
}

#endif
