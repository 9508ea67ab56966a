// The stepping client's exchange with the step server.
#include "StepClient.h"

#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "tool.h"

namespace {

// Room for the prefix, the step name and the NUL.
const unsigned int s_messageSize = 999;

}  // namespace

void step_send(step_client* io_client, const char* in_text)
{
    if (!io_client || io_client->sock == -1)
        return;
    size_t length = std::strlen(in_text) + 1;
    ssize_t sent = send(io_client->sock, in_text, length, MSG_NOSIGNAL);
    unsigned char answer = 1;
    ssize_t received = sent < 0 ? -1 : recv(io_client->sock, &answer, 1, 0);
    if (sent < 0 || received != 1 || answer != 0) {
        close(io_client->sock);
        io_client->sock = -1;
    }
}

void step_at(step_client* io_client, const char* in_stepName)
{
    if (!io_client || io_client->sock == -1)
        return;
    char message[s_messageSize];
    size_t prefixLength = std::strlen(io_client->prefix);
    size_t nameLength = std::strlen(in_stepName);
    // Prefix, name and NUL must fit; the copy check stops the process otherwise.
    bytecopy(message, s_messageSize, io_client->prefix, static_cast<unsigned int>(prefixLength));
    bytecopy(message + prefixLength, s_messageSize - static_cast<unsigned int>(prefixLength),
             in_stepName, static_cast<unsigned int>(nameLength + 1));
    step_send(io_client, message);
}
