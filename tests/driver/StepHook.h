/* The driver's step hook hosted by a test program: the driver finds the
 * calling thread's record under the key the program exports, sends each
 * step's name (the record's prefix, then the point's name, then a 0 byte) on
 * the record's socket and waits for a 0 byte back. Include once per program,
 * after DMThreaded.h. */
#pragma once

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

static pthread_key_t g_stepKey;
__attribute__((visibility("default"))) pthread_key_t* Talvik_GetStepKey(void) { return &g_stepKey; }

/* The driver's record layout: the socket, then the name's prefix. */
typedef struct {
    int sock;
    char prefix[16];
} StepClient;

/* The next step message's name (after the prefix); 0 at the socket's end. */
static int ReadStep(int in_sock, char* out_name, size_t in_size)
{
    char message[256];
    size_t used = 0;
    for (;;) {
        char c;
        if (recv(in_sock, &c, 1, 0) != 1)
            return 0;
        if (used + 1 < sizeof message)
            message[used++] = c;
        if (c == 0)
            break;
    }
    const char* colon = strchr(message, ':');
    snprintf(out_name, in_size, "%s", colon ? colon + 1 : message);
    return 1;
}

/* Lets the thread held at its step go on. */
static void Answer(int in_sock)
{
    const unsigned char go = 0;
    if (send(in_sock, &go, 1, MSG_NOSIGNAL) != 1)
        Fail("the step answer did not go");
}
