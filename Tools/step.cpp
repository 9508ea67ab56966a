// The test-stepping client.
#include "step.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "sock.h"
#include "tool.h"
#include "trace.h"

namespace {

// Room for "STEP", and for the prefix, the step name and the NUL.
const unsigned int s_workSize = 999;

}  // namespace

step_client* step_create(const char* in_name)
{
    const char* value = getenv("STEP");
    if (!value || !*value)
        return nullptr;
    char work[s_workSize];
    size_t length = strlen(value);
    if (length + 1 > sizeof work) {
        TALVIK_TRACE(1, "STEP is longer than %u bytes", s_workSize - 1);
        return nullptr;
    }
    memcpy(work, value, length + 1);

    char* host = nullptr;
    char* portText = nullptr;
    char* colon = strchr(work, ':');
    if (colon) {
        *colon = '\0';
        host = colon + 1;
        colon = strchr(host, ':');
        if (colon) {
            *colon = '\0';
            portText = colon + 1;
        }
    }
    int port = 0;
    if (portText) {
        // Decimal up to the first non-digit; an absurd value is no port.
        for (const char* p = portText; *p >= '0' && *p <= '9' && port <= 65535; ++p)
            port = port * 10 + (*p - '0');
        if (port > 65535)
            port = 0;
    }
    if (port == 0)
        port = STEP_DEFAULT_PORT;
    const char* name = in_name && *in_name ? in_name : work;
    if (!*name)
        return nullptr;
    if (!host || !*host || strcmp(host, "localhost") == 0)
        host = const_cast<char*>("localhost");

    sock_init();
    int skt = sock_connect(host, port, 0);
    if (skt < 0) {
        sock_exit();
        return nullptr;
    }
    size_t nameLength = strlen(name);
    step_client* client =
        static_cast<step_client*>(malloc(sizeof(int) + nameLength + 6));
    if (!client) {
        sock_close(skt);
        sock_exit();
        return nullptr;
    }
    client->sock = skt;
    snprintf(client->prefix, nameLength + 3, "@%s:", name);
    TALVIK_TRACE(2, "name=%s host=%s port=%d > skt=%d", name, host, port, skt);
    return client;
}

void step_destroy(step_client* io_client)
{
    if (!io_client)
        return;
    sock_close(io_client->sock);
    free(io_client);
    sock_exit();
}

void step_send(step_client* io_client, const char* in_text)
{
    if (!io_client || io_client->sock == -1)
        return;
    unsigned int length = (unsigned int)strlen(in_text) + 1;
    int sent = sock_send(io_client->sock, in_text, length);
    unsigned char answer = 1;
    // No answer is awaited for a step that was never sent: the server knows
    // nothing of it, and the wait would hold the thread without end.
    int received = sent < 0 ? -1 : sock_recv(io_client->sock, &answer, 1);
    if (sent < 0 || received != 1 || answer != 0) {
        TALVIK_TRACE(2, "skt=%d sent=%d received=%d answer=%u: stepping off", io_client->sock,
                     sent, received, (unsigned)answer);
        sock_close(io_client->sock);
        io_client->sock = -1;
    }
}

void step_at(step_client* io_client, const char* in_stepName)
{
    if (!io_client || io_client->sock == -1)
        return;
    char message[s_workSize];
    size_t prefixLength = strlen(io_client->prefix);
    size_t nameLength = strlen(in_stepName);
    // Prefix, name and NUL must fit; the copy check stops the process otherwise.
    bytecopy(message, s_workSize, io_client->prefix, (unsigned int)prefixLength);
    bytecopy(message + prefixLength, s_workSize - (unsigned int)prefixLength, in_stepName,
             (unsigned int)(nameLength + 1));
    step_send(io_client, message);
}
